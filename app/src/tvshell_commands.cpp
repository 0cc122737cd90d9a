// tvshell's own debug-console commands. Each runs on the console's thread and calls the toolkit or
// the application's services as the set does; the console answers with the handler's result (0, or
// -1 for a refused line).
#include "tvshell_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "APP_input.h"
#include "APP_scan.h"
#include "Utility.h"
#include "VDLFrontEnd.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace tvshell {
namespace {

constexpr uint32_t kServicesPerNumber = 8;

// The digital networks the console names: "tune NNN" is terrestrial, "tune bs NNN" BS.
struct Network {
  const char* word;  // the console's word for it (none for terrestrial)
  const char* shown;
  TVInputSrcID source;
  uint32_t network;  // the toolkit's ARIB network
  uint32_t logo_type;  // the logo download's type (0: the network has none)
};
constexpr Network kTerrestrial = {nullptr, "terrestrial", static_cast<TVInputSrcID>(113), 0, 0};
constexpr Network kBs = {"bs", "BS", static_cast<TVInputSrcID>(154), 1, 1};
constexpr Network kCs = {"cs", "CS", static_cast<TVInputSrcID>(155), 2, 2};
constexpr const Network* kNamed[] = {&kBs, &kCs};

const Network* NamedNetwork(const char* word) {
  for (const Network* n : kNamed)
    if (std::strcmp(word, n->word) == 0) return n;
  return nullptr;
}

// The main window on the network's source, switched as the source key switches it.
bool SelectSource(const Network& n, const char* command) {
  if (Corv_Ttk_Input_GetCurSrcID(0) == n.source) return true;
  // A source without a channel yet (before its first scan) is selected all the same; the switch
  // then answers -1 for the channel it could not tune.
  APP_Input_SetSource(0, static_cast<int>(n.source));
  if (Corv_Ttk_Input_GetCurSrcID(0) == n.source) return true;
  APP_TRACE(0, "tvshell: %s: %s digital could not be selected\n", command, n.shown);
  return false;
}

void TuneUsage() {
  std::printf("tune NNN: tune the terrestrial digital service of three-digit number NNN\n");
  std::printf("tune bs NNN: tune the BS digital service of three-digit number NNN (the BS list a scan stored)\n");
}

// "tune [bs] NNN": the first service of that number in the network's channel table.
int Tune(int argc, char** argv) {
  const Network* n = &kTerrestrial;
  if (argc == 3) {
    n = NamedNetwork(argv[1]);
    if (n != &kBs) return -1;  // the CS paths have no console tune
  } else if (argc != 2) {
    return -1;
  }
  const char* digits = argv[argc - 1];
  char* end = nullptr;
  const long number = std::strtol(digits, &end, 10);
  if (end == digits || *end != '\0' || number < 1 || number > 999) {
    APP_TRACE(0, "tvshell: tune: '%s' is not a three-digit channel number\n", digits);
    return -1;
  }
  TTK_ChanStruct chans[kServicesPerNumber];
  std::memset(chans, 0, sizeof chans);
  uint32_t count = kServicesPerNumber;
  const uint32_t found = Corv_Ttk_Chan_Get_ServicesBy3DigitNum(n->network, static_cast<uint16_t>(number), chans, &count);
  if ((found != TTK_OK && found != TTK_ERR_TOO_SMALL) || count == 0) {
    APP_TRACE(0, "tvshell: tune: no %s service %03ld\n", n->shown, number);
    return -1;
  }
  APP_TRACE(0, "tvshell: tune: %s%s%03ld\n", n->word ? n->word : "", n->word ? " " : "", number);
  if (!SelectSource(*n, "tune")) return -1;
  return Corv_Ttk_Chan_TuneChannel(0, &chans[0]) == TTK_OK ? 0 : -1;
}

void ScanUsage() {
  std::printf("scan bs: switch to BS digital and scan its transponders as the scan menu does (the list is stored)\n");
}

// "scan bs": the scan service's automatic scan of the network; the command ends with the scan.
int Scan(int argc, char** argv) {
  const Network* n = argc == 2 ? NamedNetwork(argv[1]) : nullptr;
  if (n != &kBs) return -1;
  if (!SelectSource(*n, "scan")) return -1;
  APP_TRACE(0, "tvshell: scan: scanning the %s transponders\n", n->shown);
  if (APP_Scan_StartAutoScan(0) != 0) {
    APP_TRACE(0, "tvshell: scan: the %s scan could not start\n", n->shown);
    return -1;
  }
  APP_Scan_WaitAutoScanEnd();
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  if (Corv_Ttk_Chan_GetDefaultChannel(n->source, 255, &chan) != TTK_OK) {
    APP_TRACE(0, "tvshell: scan: the %s scan found no service\n", n->shown);
    return -1;
  }
  APP_TRACE(0, "tvshell: scan: the %s scan is stored (first service %03u)\n", n->shown,
            static_cast<unsigned>(chan.chan_3digit_num));
  return 0;
}

void LogoUsage() {
  std::printf("logo monitor bs|cs on|off: switch the broadcasters' logo announcements (SDTT) watch on or off\n");
  std::printf("logo download bs|cs [stop]: start (or stop) the announced logo download, as the logo wake-up does\n");
}

// "logo monitor bs on": the SDTT watch the set's rotating download monitor keeps on BS; "logo
// download bs": the download the set starts when it wakes up at the announced logo time. The
// download's end comes as the toolkit's report (reason 44) and shows in the log.
int Logo(int argc, char** argv) {
  if (argc < 3) return -1;
  const Network* n = NamedNetwork(argv[2]);
  if (n == nullptr || n->logo_type == 0) return -1;
  if (std::strcmp(argv[1], "monitor") == 0 && argc == 4) {
    const bool on = std::strcmp(argv[3], "on") == 0;
    if (!on && std::strcmp(argv[3], "off") != 0) return -1;
    const uint32_t r = Corv_Ttk_BSCSLogo_StartDownload(on ? 1 : 0, n->logo_type);
    APP_TRACE(0, "tvshell: logo: %s logo announcements watched: %s (result %u)\n", n->shown, on ? "on" : "off", r);
    return r == 0 ? 0 : -1;
  }
  if (std::strcmp(argv[1], "download") == 0 && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "stop") == 0))) {
    const bool start = argc == 3;
    const uint32_t r = Corv_Ttk_BSCSLogo_Download(n->logo_type, start ? 1 : 0);
    APP_TRACE(0, "tvshell: logo: %s logo download %s (result %u)\n", n->shown, start ? "started" : "stopped", r);
    return r == 0 ? 0 : -1;
  }
  return -1;
}

}  // namespace

void SourceUsage() {
  std::printf("source ID: switch the main window to input source ID as the source keys do (113 terrestrial,\n"
              "  154 BS, 155 CS, 301 and above the external inputs); a tuner source tunes its last channel\n");
}

// "source ID": APP_Input_SetSource on the main window; the log line gives its result.
int Source(int argc, char** argv) {
  if (argc != 2) return -1;
  char* end = nullptr;
  const long id = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || id < 100 || id > 999) return -1;
  const int result = APP_Input_SetSource(0, static_cast<int>(id));
  APP_TRACE(0, "tvshell: source %ld: result %d\n", id, result);
  return result == 0 ? 0 : -1;
}

void I2cUsage() {
  std::printf("i2c ADDR REG...: read registers of a chip of the tuner module's bus (/dev/i2c-1; 8-bit\n"
              "  address, 0x20 the terrestrial demodulator, 0x22 the BS/CS one) through the display layer\n");
}

// "i2c 0x20 3 30 31": one log line per register, "tvshell: i2c 1 0x20 reg 3 = 112".
int I2c(int argc, char** argv) {
  if (argc < 3) return -1;
  char* end = nullptr;
  const long address = std::strtol(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0' || address < 0 || address > 0xFF) return -1;
  for (int i = 2; i < argc; i++) {
    const long reg = std::strtol(argv[i], &end, 0);
    if (end == argv[i] || *end != '\0' || reg < 0 || reg > 0xFF) return -1;
  }
  VDL_FrontEndLock();
  for (int i = 2; i < argc; i++) {
    const long reg = std::strtol(argv[i], nullptr, 0);
    const unsigned value = I2cReadOneRegister(static_cast<uint8_t>(address), static_cast<uint8_t>(reg));
    APP_TRACE(0, "tvshell: i2c 1 0x%02lx reg %ld = %u\n", address, reg, value);
  }
  VDL_FrontEndUnlock();
  return 0;
}

void InstallCommands() {
  static const DebugOnlineCmd tune = {{'t', 'u', 'n', 'e', 0, 0, 0, 0}, Tune, TuneUsage};
  static const DebugOnlineCmd scan = {{'s', 'c', 'a', 'n', 0, 0, 0, 0}, Scan, ScanUsage};
  static const DebugOnlineCmd logo = {{'l', 'o', 'g', 'o', 0, 0, 0, 0}, Logo, LogoUsage};
  static const DebugOnlineCmd source = {{'s', 'o', 'u', 'r', 'c', 'e', 0, 0}, Source, SourceUsage};
  static const DebugOnlineCmd i2c = {{'i', '2', 'c', 0, 0, 0, 0, 0}, I2c, I2cUsage};
  // The table keeps the records for the life of the process; a second registration is refused.
  Debug_Online_Server_RegistCmd(&tune);
  Debug_Online_Server_RegistCmd(&scan);
  Debug_Online_Server_RegistCmd(&logo);
  Debug_Online_Server_RegistCmd(&source);
  Debug_Online_Server_RegistCmd(&i2c);
}

void OnLogoReport(uint32_t reason, const TTK_UIParam* param) {
  if (param == nullptr) return;
  if (reason == _SDTT_RESULT_INFO_ && param->SDTTInfoParam.SDTTInfo) {
    const TTK_SDTTResult& info = *param->SDTTInfoParam.SDTTInfo;
    APP_TRACE(0, "tvshell: download announced: result %u, maker 0x%02x, model 0x%02x\n", info.result,
              static_cast<unsigned>(info.maker_id), static_cast<unsigned>(info.model_id));
  } else if (reason == _BSCSLOGO_UPDATE_STATUS) {
    APP_TRACE(0, "tvshell: logo download ended: result %u, type %u\n", param->bscslogoUpdateStatus.ret,
              param->bscslogoUpdateStatus.kind);
  }
}

}  // namespace tvshell
