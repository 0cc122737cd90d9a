#include "serialbridge/SerialBridge.h"

int main(int argc, char** argv) { return SerialBridge_Main(argc, argv); }
