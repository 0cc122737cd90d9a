// The toolkit's online debug component "TTK": command lines typed at the debug console check or
// switch the TV source, cover the main window, stop or restart A/V on given PIDs, show the PIDs of
// the service's default content and dump the digital channel tables.
//
// The console is the Utility library's (off unless enabled, local only); the handler runs on its
// thread and calls the same toolkit operations as the application. Nothing here takes a path.
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

// Turns the words of a console line into toolkit calls and printed tables. TTK_Debug_Online_Init
// hands the Utility library a record holding Command and Usage; Command picks a handler by the
// second word, and the handler checks the remaining words before it acts. A handler answers 0 for
// a line it carried out or accepted and -1 otherwise, and Command answers -1 with the usage text.
// The channel dumps read the shared sysInfo tables directly, while PIDs, source and current
// channel come from toolkit calls. The state kept here between commands is whether registration
// has succeeded.
constexpr char kName[] = "TTK";
// These three ids must agree with the predicates in corv_ttk_InputCheck.cpp, which class 113 as
// air digital, 154 as BS and 155 as CS.
constexpr uint32_t kSrcIsdbt = 113;
constexpr uint32_t kSrcBs = 154;
constexpr uint32_t kSrcCs = 155;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kNoColour = 0;
// The highest PID the 13-bit field of a transport stream packet can carry, 8191 in decimal.
constexpr uint32_t kMaxPid = 0x1FFF;
// Serves twice in GetPid: it marks entries to skip, and it is the starting value that a real tag
// has to undercut.
constexpr uint8_t kNoTag = 0xFF;

// Case is ignored, so "GET", "get" and "aMu", "amu" are the same word to the handlers.
bool Is(const char* word, const char* keyword) { return strcasecmp(word, keyword) == 0; }
bool IsEither(const char* word, const char* a, const char* b) { return Is(word, a) || Is(word, b); }

const char* ChanTypeName(uint32_t type) {
  switch (type) {
    case 0: return "Cable";
    case 3: return "AirATV";
    case 4: return "AirDTV";
    case 8: return "BS";
    case 9: return "CS";
    default: return "Unknown";
  }
}

const char* ServiceTypeName(uint32_t type) {
  switch (type) {
    case 1: return "Video";
    case 2: return "Audio";
    case 161: return "SPVideo";
    case 162: return "SPAudio";
    case 163: return "SPData";
    case 164: return "ENService";
    case 165: return "PROImage";
    case 166: return "PROVoice";
    case 167: return "PROData";
    case 170: return "BOOKMARK";
    case 192: return "Data";
    default: return "Unknown";
  }
}

const char* NetworkName(uint32_t network_id) {
  switch (network_id) {
    case 4: return "BS";
    case 6: return "CS1";
    case 7: return "CS2";
    default: return "Unknown";
  }
}

// Gives 1 or 0 rather than the masked bit, whose own value could be any power of two and would
// spoil the Skip and Valid columns.
int Flag(const TTK_ChanEntry& e, uint32_t bit) { return (e.flags & bit) ? 1 : 0; }

// Flushes its own output because the console also receives it as a separate callback, outside
// Command.
void Usage() {
  std::printf("Usage:\n");
  std::printf("%s %s %s: to check TV source\n", kName, "source", "GET");
  std::printf("%s %s %s BS/CS/ISDBT: to set TV source\n", kName, "source", "SET");
  std::printf("%s %s(%s) %s(%s): Set main window cover to black\n", kName, "wincover", "wv", "black", "b");
  std::printf("%s %s(%s) %s(%s): Set main window cover to NOColor\n", kName, "wincover", "wv", "nocolor", "no");
  std::printf("%s %s(%s) %s(%s): Set loud speaker mute\n", kName, "audiomute", "aMu", "enable", "en");
  std::printf("%s %s(%s) %s(%s): Disable loud speaker mute\n", kName, "audiomute", "aMu", "disable", "dis");
  std::printf("%s %s %s: Stop playing A/V\n", kName, "av", "stop");
  std::printf("%s %s %s(%s): Get curret A/V pid from PMT\n", kName, "av", "getPid", "getP");
  std::printf("%s %s %s(%s) %s=x %s=y: Set curret playing V/A pid by given x/y\n", kName, "av", "setPid", "setP",
              "Vpid", "Apid");
  std::printf("%s %s %s BS/CS/ISDBT: Get channel information for source\n", kName, "chan", "get");
  std::fflush(stdout);
}

// ---------------------------------------------------------------- source

int Source(int argc, char** argv) {
  if (argc < 3) return -1;
  // GET is settled before the fourth word is looked at, so it needs three words where SET needs
  // four.
  if (Is(argv[2], "GET")) {
    switch (Corv_Ttk_Input_GetCurSrcID(0)) {
      case kSrcBs: std::printf("BS.\n"); break;
      case kSrcCs: std::printf("CS.\n"); break;
      case kSrcIsdbt: std::printf("ISDBT.\n"); break;
      default: std::printf("Analog source"); break;
    }
    return 0;
  }
  // Past this test argv[3] exists; the comparisons below depend on it.
  if (!Is(argv[2], "SET") || argc < 4) return -1;
  uint32_t id;
  if (Is(argv[3], "BS")) id = kSrcBs;
  else if (Is(argv[3], "CS")) id = kSrcCs;
  else if (Is(argv[3], "ISDBT")) id = kSrcIsdbt;
  else return -1;
  Corv_Ttk_Input_SetSrcByID(0, id);
  return 0;
}

// ---------------------------------------------------------------- window cover, speaker mute

int WinCover(int argc, char** argv) {
  if (argc < 3) return -1;
  if (IsEither(argv[2], "black", "b")) Corv_Ttk_Disp_SetWindowColor(0, kBlack);
  else if (IsEither(argv[2], "nocolor", "no")) Corv_Ttk_Disp_SetWindowColor(0, kNoColour);
  else return -1;
  return 0;
}

// Accepted as the usage lines announce it; the speaker mute stays the application's.
int AudioMute(int argc, char** argv) {
  if (argc < 3) return -1;
  // Both || bind tighter than ?:, so any of the four spellings gives 0 and another word gives -1,
  // which brings up the usage.
  return IsEither(argv[2], "enable", "en") || IsEither(argv[2], "disable", "dis") ? 0 : -1;
}

// ---------------------------------------------------------------- A/V

void PrintPids(uint32_t video, uint32_t audio) {
  // The casts match %lu, since uint32_t need not be unsigned long.
  std::printf("video_pid=%lu, audio_pid=%lu.\n", static_cast<unsigned long>(video), static_cast<unsigned long>(audio));
}

// Picks one video and one audio PID from the default content: for each of the two kinds the entry
// with the lowest component tag wins, and on equal tags the earlier one stays.
int GetPid() {
  TTK_DefaultContentEntry entries[TTK_DEFAULT_CONTENT_MAX];
  // An entry the call leaves unfilled keeps kind 0, which none of the branches below accepts.
  std::memset(entries, 0, sizeof entries);
  uint8_t count = 0;
  const uint32_t result = Corv_Ttk_Arib_GetDefaultContent(entries, &count);
  TTK_LOG(5, "Get %d Contents!\n", count);
  // A failed query still prints a line with both PIDs 0, and its -1 makes Command add the usage.
  if (result != 0) {
    PrintPids(0, 0);
    return -1;
  }
  // The reported count is capped so that the loop cannot run past the local array.
  const uint32_t n = count < TTK_DEFAULT_CONTENT_MAX ? count : TTK_DEFAULT_CONTENT_MAX;
  uint32_t video = 0, audio = 0;
  uint8_t video_tag = kNoTag, audio_tag = kNoTag;
  static const char* const kOther[] = {"_TVSI_ST_CC", "_TVSI_CCSUPER", "_TVSI_CURSEL"};
  for (uint32_t i = 0; i < n; i++) {
    const TTK_DefaultContentEntry& e = entries[i];
    // Dropping kinds from 6 up also keeps the kOther lookup in bounds: kinds 3, 4 and 5 map to its
    // entries 0, 1 and 2.
    if (e.component_tag == kNoTag || e.kind >= 6) continue;
    // With video tags 2, 0, 1 in that order, 2 beats the initial 0xFF, 0 beats 2, and 1 is passed
    // over, so the PID of tag 0 is printed.
    if (e.kind == 1 && e.component_tag < video_tag) {
      video_tag = e.component_tag;
      video = e.pid;
      TTK_LOG(5, "GetDefaultContent(VideoPid = 0x%x)\n", static_cast<unsigned>(video));
    } else if (e.kind == 2 && e.component_tag < audio_tag) {
      audio_tag = e.component_tag;
      audio = e.pid;
      TTK_LOG(5, "GetDefaultContent(AudioPid = 0x%x)\n", static_cast<unsigned>(audio));
    } else if (e.kind >= 3) {
      TTK_LOG(5, "GetDefaultContent(tempContent[%d].fComponentTag = %s)\n", static_cast<int>(i), kOther[e.kind - 3]);
    }
  }
  // A kind that had no usable entry is shown as PID 0.
  PrintPids(video, audio);
  return 0;
}

// The PID a "Vpid=x" or "Apid=y" word carries: the decimal digits from its sixth character on (the
// fifth, the "=", is not looked at); a word without them gives 0. False for a word of another
// name or a PID past 0x1FFF.
bool PidOf(const char* word, const char* name, uint32_t* pid) {
  if (strncasecmp(word, name, 4) != 0) return false;
  uint32_t value = 0;
  // For a word of four letters such as "Vpid", word + 5 would lie beyond the terminator, so the
  // length is tested first.
  if (std::strlen(word) > 5) {
    for (const char* c = word + 5; *c >= '0' && *c <= '9'; c++) {
      value = value * 10 + static_cast<uint32_t>(*c - '0');
      // Testing after each digit rules out overflow: the value is at most 8191 before the next
      // step, hence at most 81919 after it. "Vpid=8191" passes, "Vpid=8192" fails on its last
      // digit, and "Vpid=0x100" stops at the x and gives 0.
      if (value > kMaxPid) return false;
    }
  }
  *pid = value;
  return true;
}

int SetPid(int argc, char** argv) {
  if (argc < 5) return -1;
  uint32_t video = 0, audio = 0;
  // The order is fixed, video word first. Both words are parsed before anything is started, so a
  // bad audio word leaves playback untouched.
  if (!PidOf(argv[3], "Vpid", &video) || !PidOf(argv[4], "Apid", &audio)) return -1;
  std::printf("Set videopid=%lu,audiopid=%lu.\n", static_cast<unsigned long>(video), static_cast<unsigned long>(audio));
  // Flushed before the start call, so the line is visible even while that call is still running.
  std::fflush(stdout);
  Corv_Ttk_AV_Start(0, video, audio, 0);
  return 0;
}

int Av(int argc, char** argv) {
  // No form has exactly four words: stop and getPid take three, setPid takes five. "TTK av setPid
  // Vpid=256" is therefore refused here.
  if (argc < 3 || argc == 4) return -1;
  if (Is(argv[2], "stop")) {
    Corv_Ttk_AV_Stop(0, 0);
    return 0;
  }
  if (IsEither(argv[2], "getPid", "getP")) return GetPid();
  if (IsEither(argv[2], "setPid", "setP")) return SetPid(argc, argv);
  return -1;
}

// ---------------------------------------------------------------- channel tables

// A channel under its title: "index ... BranchNum" and its row, or `none` for programme index 0.
void PrintChannel(const char* title, const TTK_ChanStruct& chan, const char* none, const char* row_end) {
  std::printf("\n%s\n", title);
  // Index 0 means no channel, in keeping with the tables, whose rows are printed from index 1.
  if (chan.ProgIndex == 0) {
    std::printf("%s\n", none);
    return;
  }
  std::printf("index tsID ChanType ServiceType 3digit-num BranchNum\n");
  std::printf("%3lu%7d%9s%11s%12d%10d%s", static_cast<unsigned long>(chan.ProgIndex), chan.tsid,
              ChanTypeName(chan.ChanType), ServiceTypeName(chan.serviceType), chan.chan_3digit_num, chan.branch_num,
              row_end);
}

void PrintLatest(const TTK_ChanStruct& last) { PrintChannel("The latest channel:", last, "No latest channel", "\n"); }

void DumpIsdbt() {
  const uint32_t total = sysInfo.AirChanTotal;
  if (total == 0) {
    std::printf("No ISDBT channel info\n");
    return;
  }
  std::printf("index networkID phyNo tsID 3digit-num serviceType serviceID RMCTL-key Skip Valid branchNum\n");
  // Rows run from 1 to last inclusive, so a total of 3 prints entries 1, 2 and 3. At the cap,
  // entry TTK_MAX_DIGITAL_CHANNELS itself is read, and the table must have that slot.
  const uint32_t last = total < TTK_MAX_DIGITAL_CHANNELS ? total : TTK_MAX_DIGITAL_CHANNELS;
  for (uint32_t i = 1; i <= last; i++) {
    const TTK_ChanEntry& e = sysInfo.AirChan[i];
    std::printf("%3d%9d%7d%7d%8d%13s%11d%10d%5d%5d%10d\n", static_cast<int>(i), e.network_id, e.ChanNo, e.ts_id,
                e.keynum, ServiceTypeName(e.service_type), e.service_id, e.remote_control_key_id,
                Flag(e, TTK_CHAN_BSKIP), Flag(e, TTK_CHAN_VALID), e.branch_num);
  }
  PrintLatest(sysInfo.LastAirDTV[0]);
}

// The BS or CS table; false when it is empty.
bool DumpSatellite(const TTK_ChanEntry* table, uint32_t total, const char* empty) {
  if (total == 0) {
    std::printf("%s\n", empty);
    // DumpBs uses this answer to leave out the latest channel; DumpCs ignores it.
    return false;
  }
  std::printf("index network phyNo tsID 3digit-num serviceType serviceID RMCTL-key Skip Valid\n");
  const uint32_t last = total < TTK_MAX_DIGITAL_CHANNELS ? total : TTK_MAX_DIGITAL_CHANNELS;
  for (uint32_t i = 1; i <= last; i++) {
    const TTK_ChanEntry& e = table[i];
    std::printf("%3d%7s%7d%7d%8d%13s%11d%10d%5d%5d\n", static_cast<int>(i), NetworkName(e.network_id), e.ChanNo,
                e.ts_id, e.keynum, ServiceTypeName(e.service_type), e.service_id, e.remote_control_key_id,
                Flag(e, TTK_CHAN_BSKIP), Flag(e, TTK_CHAN_VALID));
  }
  return true;
}

void DumpBs() {
  if (DumpSatellite(sysInfo.BSChan, sysInfo.BSChanTotal, "No BS channel info")) PrintLatest(sysInfo.LastBSDTV[0]);
}

void DumpCs() {
  // Unlike the BS dump, the latest channels follow even when the table is empty.
  DumpSatellite(sysInfo.CSChan, sysInfo.CSChanTotal, "No CS channel info");
  std::printf("\nThe latest channel:\n");
  // CS keeps a latest channel per network, in slots 1 and 2. The printed network name comes from
  // the slot, not from the record.
  for (int path = 1; path <= 2; path++) {
    const TTK_ChanStruct& last = sysInfo.LastCSDTV[path];
    const char* name = path == 1 ? "CS1" : "CS2";
    if (last.ProgIndex == 0) {
      std::printf("No latest %s channel\n", name);
      // An empty CS1 slot must not hide CS2, so the loop goes on.
      continue;
    }
    std::printf("index network tsID ChanType ServiceType 3digit-num BranchNum\n");
    std::printf("%3lu%7s%8d%9s%11s%12d%10d\n", static_cast<unsigned long>(last.ProgIndex), name, last.tsid,
                ChanTypeName(last.ChanType), ServiceTypeName(last.serviceType), last.chan_3digit_num,
                last.branch_num);
  }
}

void PrintCurrent() {
  TTK_ChanStruct current;
  // If the call fills nothing in, ProgIndex stays 0 and "No channel" is printed.
  std::memset(&current, 0, sizeof current);
  Corv_Ttk_Chan_GetCurrentChan(0, &current);
  PrintChannel("Current channel:", current, "No channel", "\n\n");
}

int Chan(int argc, char** argv) {
  if (argc < 4 || !Is(argv[2], "get")) return -1;
  if (Is(argv[3], "ISDBT")) DumpIsdbt();
  else if (Is(argv[3], "BS")) DumpBs();
  else if (Is(argv[3], "CS")) DumpCs();
  else return -1;
  // Follows whichever table was asked for, an empty one included; an empty table still counts as
  // success and brings no usage.
  PrintCurrent();
  return 0;
}

// ---------------------------------------------------------------- the component

int Command(int argc, char** argv) {
  // Starts as failure, so a missing or unknown command word falls through to the usage.
  int result = -1;
  if (argc >= 2 && argv && argv[1]) {
    const char* command = argv[1];
    if (Is(command, "source")) result = Source(argc, argv);
    else if (IsEither(command, "wincover", "wv")) result = WinCover(argc, argv);
    else if (IsEither(command, "audiomute", "aMu")) result = AudioMute(argc, argv);
    else if (Is(command, "av")) result = Av(argc, argv);
    else if (Is(command, "chan")) result = Chan(argc, argv);
  }
  // Handlers mostly leave their output buffered; this flush pushes it out before any usage text.
  std::fflush(stdout);
  if (result != 0) Usage();
  return result;
}

// Set only once registration has succeeded, so a failed attempt is tried again at the next
// start-up.
std::atomic<bool> gRegistered{false};

}  // namespace

extern "C" uint32_t TTK_Debug_Online_Init(void) {
  // Static because the library is given its address, which has to outlast this call. The name
  // fills an eight-byte field padded with zeros.
  static const DebugOnlineCmd command = {{'T', 'T', 'K', 0, 0, 0, 0, 0}, Command, Usage};
  // The record is registered once and stays for the life of the process; a later start-up finds it.
  int result = gRegistered.load() ? 0 : Debug_Online_Server_RegistCmd(&command);
  if (result == 0) {
    gRegistered.store(true);
    std::printf("%s Utility register SUCCESS\n", kName);
  } else {
    std::printf("%s Utility register FAILED\n", kName);
  }
  std::fflush(stdout);
  // 0 means registered, now or earlier. A negative library result wraps, so -1 reaches the caller
  // as 0xFFFFFFFF; test against 0, not for a sign.
  return static_cast<uint32_t>(result);
}
