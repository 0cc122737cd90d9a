#include <signal.h>

#include "serialbridge/SerialBridge.h"

namespace {

void OnSignal(int) { SerialBridge_Stop(); }

}  // namespace

// SIGTERM and SIGINT end the bridge through its orderly stop.
int main(int argc, char** argv) {
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  return SerialBridge_Main(argc, argv);
}
