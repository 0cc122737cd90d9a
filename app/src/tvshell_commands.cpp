// tvshell's own debug-console commands. Each runs on the console's thread and calls the toolkit as
// the application does; the console answers with the handler's result (0, or -1 for a refused line).
#include "tvshell_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Utility.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace tvshell {
namespace {

constexpr TVInputSrcID kTerrestrialDigital = 113;
constexpr uint32_t kTerrestrialNetwork = 0;
constexpr uint32_t kServicesPerNumber = 8;

void TuneUsage() { std::printf("tune NNN: tune the terrestrial digital service of three-digit number NNN\n"); }

// "tune NNN": the first service of that number in the terrestrial channel table.
int Tune(int argc, char** argv) {
  if (argc != 2) return -1;
  char* end = nullptr;
  const long number = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || number < 1 || number > 999) {
    APP_TRACE(0, "tvshell: tune: '%s' is not a three-digit channel number\n", argv[1]);
    return -1;
  }
  TTK_ChanStruct chans[kServicesPerNumber];
  std::memset(chans, 0, sizeof chans);
  uint32_t count = kServicesPerNumber;
  const uint32_t found = Corv_Ttk_Chan_Get_ServicesBy3DigitNum(kTerrestrialNetwork, static_cast<uint16_t>(number),
                                                               chans, &count);
  if ((found != TTK_OK && found != TTK_ERR_TOO_SMALL) || count == 0) {
    APP_TRACE(0, "tvshell: tune: no terrestrial service %03ld\n", number);
    return -1;
  }
  APP_TRACE(0, "tvshell: tune: %03ld\n", number);
  if (Corv_Ttk_Input_GetCurSrcID(0) != kTerrestrialDigital && Corv_Ttk_Input_SetSrcByID(0, kTerrestrialDigital) != TTK_OK) {
    APP_TRACE(0, "tvshell: tune: terrestrial digital could not be selected\n");
    return -1;
  }
  return Corv_Ttk_Chan_TuneChannel(0, &chans[0]) == TTK_OK ? 0 : -1;
}

}  // namespace

void InstallCommands() {
  static const DebugOnlineCmd tune = {{'t', 'u', 'n', 'e', 0, 0, 0, 0}, Tune, TuneUsage};
  // The table keeps the record for the life of the process; a second registration is refused.
  Debug_Online_Server_RegistCmd(&tune);
}

}  // namespace tvshell
