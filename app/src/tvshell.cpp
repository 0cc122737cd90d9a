// tvshell <board description>: the main program of the set.
#include "tvshell_captions.h"
#include "tvshell_main.h"

int main(int argc, char** argv) {
  return tvshell::Main(argc, argv, [](const AppInitParam& param) {
    tvshell::StartCaptions(param);
    tvshell::AtStop(tvshell::StopCaptions);
  });
}
