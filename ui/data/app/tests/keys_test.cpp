// Key handling over a recording root object: which code reaches the UI description (or which
// command the handler sends itself), what is consumed, and what the application is asked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_fake.h"
#include "app_globals.h"
#include "pelo/data.h"
#include "pelo_app.h"
#include "pelo_data/DAudio.h"
#include "pelo_data/DMessageBox.h"
#include "pelo_data/DScan.h"
#include "pelo_keys.h"
#include "pelo_testing/stand_ins.h"
#include "platform/clock.h"
#include "tvtest/tvtest.h"

namespace {

// Lower-case digits with a 0x prefix: the expected commands in the tables must be written in just
// this form, since they are compared as text.
std::string Hex(unsigned int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%#x", v);
  return text;
}

// A root object that records the commands it runs and serves real slots with generated sets.
class RecordingRoot : public peloxx::PELOObject<pelotest::OsdStandIn, RecordingRoot> {
 public:
  // The data sets are attached to their slots and not kept here, so the tests reach them through
  // GetDataSlot.
  RecordingRoot() {
    new DAudio(1, Slot("DataAudio"));
    new DScan(1, Slot("DataScan"));
    new DMessageBox(1, Slot("DataMessageBox"));
  }
  ~RecordingRoot() override {
    // Gives back the hold that Slot took on each slot.
    for (auto& s : slots_) s.second->Release();
  }
  peloxx::IDataSlot* GetDataSlot(const char* name) override {
    auto it = slots_.find(name);
    // Only the three names made in the constructor are found; others give null.
    return it == slots_.end() ? nullptr : it->second;
  }
  int Command(unsigned int id) override {
    commands.push_back(Hex(id));
    // The test chooses the answer, so it can see how the handler turns the engine's result into
    // its own.
    return answer;
  }
  void Open(unsigned char, unsigned short, unsigned short, unsigned short width, unsigned short height) override {
    commands.push_back("Open " + std::to_string(width) + "x" + std::to_string(height));
  }
  void Close(unsigned char scene) override { commands.push_back("Close " + std::to_string(scene)); }
  void Show(unsigned char scene) override { commands.push_back("Show " + std::to_string(scene)); }
  void Hide(unsigned char scene) override { commands.push_back("Hide " + std::to_string(scene)); }
  void Disable(unsigned char scene) override { commands.push_back("Disable " + std::to_string(scene)); }
  void SetSceneBackground(unsigned char, unsigned int, unsigned char) override { commands.push_back("Background"); }
  void Update(bool repaint, bool) override {
    // Only a repaint is recorded, so plain updates do not disturb the expected command lists.
    if (repaint) commands.push_back("Repaint");
  }

  std::vector<std::string> commands;
  int answer = 1;

 private:
  peloxx::IDataSlot* Slot(const char* name) {
    auto* slot = new peloxx::DataSlot(name);
    slot->Hold();
    slots_[name] = slot;
    return slot;
  }
  std::map<std::string, peloxx::IDataSlot*> slots_;
};

// The state a case starts from.
struct State {
  // The defaults describe a set in normal use: a TV input, no menu flags and no special mode. A
  // case changes just the fields it is about.
  unsigned int flags = 0;
  bool scanning = false;
  bool serviceMode = false;
  bool falsePowerOff = false;
  bool fastSwitching = false;
  bool ageing = false;
  bool dtv = false;
  bool dtvReady = true;
  bool tv = true;
};

// One row of a table: the codes are sent in order under the given state, and the root's record is
// compared with `commands` as a whole, so an extra command fails the case as much as a lost one.
struct KeyCase {
  const char* what;
  State state;
  std::vector<unsigned int> codes;
  std::vector<std::string> commands;  // what the root object ran, in order
  std::vector<int> results = {};      // Pelo_HandleEvent's answers; empty: not checked
};

// Runs Pelo_HandleEvent against a recording root installed as the global _OSD, with a jumping
// clock so that waits take no real time. Apply turns a State into handlers, and Run sends one
// table row and checks it. Tests that do not use Run call Apply first when the handler's questions
// need known answers.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);  // the handler's waits pass at once, moving the clock on
    appfake::Reset();
    root_ = new RecordingRoot;
    _OSD = root_;
  }
  void TearDown() override {
    _OSD = nullptr;
    appfake::Reset();
    // The clock is a member of the fixture, so the global pointer to it has to go before the
    // fixture does.
    plat::SetClock(nullptr);
  }
  // The total wait since the fixture was made, not since the last key. Tests with several waits
  // therefore expect growing sums.
  uint64_t WaitedMs() { return (clock_.MonotonicNs() - start_ns_) / 1000000u; }
  void Apply(const State& s) {
    // Each handler captures its own copy of the value, so the State may be gone by the time a key
    // is handled. A mask matches when it shares at least one bit with the flags.
    appfake::on::APP_SYS_UI_Flag_Exist = [f = s.flags](unsigned int mask) { return (f & mask) ? 1 : 0; };
    appfake::on::APP_SYS_UI_Flag_HasUI = [f = s.flags] { return f ? 1 : 0; };
    appfake::on::APP_Scan_IsScanning = [v = s.scanning] { return v ? 1 : 0; };
    appfake::on::APP_SYS_IsServiceMode = [v = s.serviceMode] { return v ? 1 : 0; };
    appfake::on::APP_SYS_IsSystemInFalsePowerOffMode = [v = s.falsePowerOff] { return v ? 1 : 0; };
    appfake::on::APP_Chan_IsFastSwitching = [v = s.fastSwitching] { return v ? 1 : 0; };
    appfake::on::APP_FAC_GetAgingMode = [v = s.ageing](uint8_t* out) {
      *out = v ? 1 : 0;
      return 0;
    };
    appfake::on::APP_Win_IsDTV = [v = s.dtv](int) { return v ? 1 : 0; };
    appfake::on::APP_SYS_GetDTVSourceInitStatus = [v = s.dtvReady] { return v ? 1 : 0; };
    appfake::on::APP_Win_IsTV = [v = s.tv](int) { return v ? 1 : 0; };
  }
  void Run(const KeyCase& c) {
    SCOPED_TRACE(c.what);
    // Only the root's record starts afresh for each case. What the handler remembers between keys
    // is carried into the next case, and so is the log of application calls.
    root_->commands.clear();
    Apply(c.state);
    std::vector<int> results;
    for (unsigned int code : c.codes) results.push_back(Pelo_HandleEvent(code));
    EXPECT_EQ(root_->commands, c.commands);
    if (!c.results.empty()) {
      EXPECT_EQ(results, c.results);
    }
  }

  plat::JumpingClock clock_{0};
  // Initialised from clock_, so it must stay declared after it.
  uint64_t start_ns_ = clock_.MonotonicNs();
  RecordingRoot* root_ = nullptr;
};

TEST_F(Keys, FiltersRemapsAndPassesKeysOn) {
  State scanning;
  scanning.scanning = true;
  State service;
  service.serviceMode = true;
  State falseOff;
  falseOff.falsePowerOff = true;
  State remote;
  remote.flags = 0x104131;
  State guide;
  guide.flags = 0x1000000;
  State ageing;
  ageing.ageing = true;
  State external;
  external.tv = false;
  State dtvNotReady;
  dtvNotReady.dtv = true;
  dtvNotReady.dtvReady = false;
  // Dropping a code looks different by state: a scan or ageing sends nothing, while service mode
  // and false power-off send 0x3fff01 in its place. Held keys carry the bit 0x1000000: 0x1100007
  // reaches the root as 0x100007, unless the guide's flag is set, which keeps the bit. The two
  // channel keys on the unready digital source produce a single 0x200102, and both count as
  // handled.
  const KeyCase cases[] = {
      {"during a scan only the exit key passes", scanning, {0x100016, 0x100012, 0x1100016, 0x1100007},
       {"0x100016"}, {1, 1, 1, 1}},
      {"during a scan notifications go on", scanning, {0x200002}, {"0xf0000020"}, {1}},
      {"service mode drops other codes", service, {0x100020, 0x200002}, {"0x3fff01", "0x3fff01"}},
      {"service mode keeps its power-on events", service, {0x101203, 0x101205}, {"0x101203", "0x101205"}},
      {"false power-off drops other codes", falseOff, {0x100020, 0x20002c}, {"0x3fff01", "0xf0000048", "0x20002c"}},
      {"five keys remapped with the remote-key flags", remote, {0x100101, 0x100102, 0x100103, 0x100104, 0x100105},
       {"0x100009", "0x100008", "0x100007", "0x100006", "0x10000b"}},
      {"five keys remapped without", State{}, {0x100101, 0x100102, 0x100103, 0x100104, 0x100105},
       {"0x100014", "0x100015", "0x100012", "0x100013", "0x100011"}},
      {"a held channel key is consumed", State{}, {0x1100010}, {}, {1}},
      {"a held arrow goes on without its repeat bit", State{}, {0x1100007}, {"0x100007"}},
      {"the guide keeps the repeat bit", guide, {0x1100007}, {"0x1100007"}},
      {"ageing lets only its own key through", ageing, {0x100012, 0x200002, 0x10023c}, {"0x10023c"}, {1, 1, 1}},
      {"external input: tuner keys become notices", external, {0x100010, 0x100012}, {"0x200100", "0x200101"}},
      {"digital source not ready: channel keys wait", dtvNotReady, {0x100012, 0x100092}, {"0x200102"}, {1, 1}},
      {"remapped source keys", State{}, {0x100256, 0x100265, 0x100260}, {"0x10007f", "0x100028", "0x100088"}},
      {"stand-by key", State{}, {0x100017}, {}, {1}},
  };
  for (const KeyCase& c : cases) Run(c);
}

TEST_F(Keys, NotificationsBecomeCommands) {
  State banner;
  banner.flags = 0x8000;
  // A notice can end in three ways: replaced by a command (0x200002), sent on after its command
  // (0x200030 follows 0xf0200005), or handled without a trace at the root. Rows without results
  // check only the commands.
  const KeyCase cases[] = {
      {"plain command notices", State{}, {0x200002, 0x200003, 0x20000c, 0x200039, 0x20003e, 0x200046},
       {"0xf0000020", "0xf0000021", "0xf0200011", "0xfcf00005", "0xfcf00012", "0xfcf00021"}, {1, 1, 1, 1, 1, 1}},
      {"notices passed on after their command", State{}, {0x200030, 0x200032}, {"0xf0200005", "0x200030", "0xf000005c",
       "0x200032"}},
      {"consumed quietly", State{}, {0x200001, 0x200005, 0x20001d}, {}, {1, 1, 1}},
      {"no lock screen without the flag", State{}, {0x200007}, {}},
      {"banner notice", banner, {0x200004}, {"0xf000002c"}},
      {"signal levels", State{}, {0x200020, 0x200021}, {"0x50", "0x51"}},
  };
  for (const KeyCase& c : cases) Run(c);
}

TEST_F(Keys, TheEnginesAnswerCountsByItsLowByte) {
  Apply(State{});
  // Both answers are non-zero, but 0x100 has a low byte of 0 and counts as not handled, while
  // 0x101 has 1 and counts as handled.
  root_->answer = 0x100;
  EXPECT_EQ(Pelo_HandleEvent(0x100010), 0);
  root_->answer = 0x101;
  EXPECT_EQ(Pelo_HandleEvent(0x100010), 1);
  // Dynamic contrast off under the menu flags, on otherwise, before and after the command.
  EXPECT_EQ(appfake::CallsTo("APP_Video_SetDCIDynamicEnable"),
            (std::vector<std::string>{"APP_Video_SetDCIDynamicEnable(0, 1)", "APP_Video_SetDCIDynamicEnable(0, 1)",
                                      "APP_Video_SetDCIDynamicEnable(0, 1)", "APP_Video_SetDCIDynamicEnable(0, 1)"}));
}

TEST_F(Keys, FiveHeldChannelKeysDuringAFastSwitchMakeOneSwitch) {
  State fast;
  fast.fastSwitching = true;
  Apply(fast);
  // The code has the repeat bit, and the switch is asked for without it, as 0x100012. The expected
  // text goes through to_string because the call log prints the number in decimal.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Pelo_HandleEvent(0x1100012), 1) << i;
  EXPECT_EQ(appfake::CallsTo("APP_Chan_FastChanSwtich"),
            std::vector<std::string>{"APP_Chan_FastChanSwtich(" + std::to_string(0x100012) + ")"});
  EXPECT_EQ(root_->commands, std::vector<std::string>{"0xf000002c"});  // the switch's banner notice
  // A plain number key switches at once; any other key waits.
  root_->commands.clear();
  // This switch is the second entry in the log, which was not cleared. The key after it, 0x100010,
  // is consumed but adds neither a switch nor a banner notice.
  EXPECT_EQ(Pelo_HandleEvent(0x100019), 1);
  EXPECT_EQ(Pelo_HandleEvent(0x100010), 1);
  EXPECT_EQ(appfake::CallsTo("APP_Chan_FastChanSwtich").size(), 2u);
  EXPECT_EQ(root_->commands, std::vector<std::string>{"0xf000002c"});
}

TEST_F(Keys, TheVolumeKeyStepsThroughThreeVolumes) {
  Apply(State{});
  peloxx::IDataSlot* audio = root_->GetDataSlot("DataAudio");
  // Starting from 70 the key gives 100, then 30, then 70 again, so three presses come back to the
  // start. Each press also runs 0xfcf00000 before the key itself is passed on.
  audio->SetInteger(0, DAudio::kLSVolume, 70);
  std::vector<int> volumes;
  for (int i = 0; i < 3; ++i) {
    Pelo_HandleEvent(0x100240);
    volumes.push_back(audio->GetInteger(0, DAudio::kLSVolume));
  }
  EXPECT_EQ(volumes, (std::vector<int>{100, 30, 70}));
  EXPECT_EQ(root_->commands, (std::vector<std::string>{"0xfcf00000", "0x100240", "0xfcf00000", "0x100240",
                                                       "0xfcf00000", "0x100240"}));
}

TEST_F(Keys, TheMuteKeyUnmutesFirst) {
  Apply(State{});
  // The set reports that it is muted, so the key clears the mute (the second argument 0) and stops
  // there: nothing reaches the root.
  appfake::on::APP_Audio_GetUserMute = [](int, int32_t* out) {
    *out = 1;
    return 0;
  };
  EXPECT_EQ(Pelo_HandleEvent(0x100087), 1);
  EXPECT_EQ(appfake::CallsTo("APP_Audio_SetUserMute"), std::vector<std::string>{"APP_Audio_SetUserMute(0, 0)"});
  EXPECT_TRUE(root_->commands.empty());
}

TEST_F(Keys, TheServiceSequencesReplaceTheirFifthKey) {
  Apply(State{});
  // The order of the rows matters, since the handler's progress lasts from row to row. The first
  // row ends with its sequence still armed, as the repeated last key gives 0xfcf000f0 again. The
  // second row then shows that 0x100010 disarms it, after which 0x100009 passes as an ordinary
  // key. In the last row the doubled 0x100006 breaks the sequence, so its final key is not
  // replaced.
  const KeyCase cases[] = {
      {"first sequence", State{}, {0x100022, 0x100006, 0x100007, 0x100008, 0x100009, 0x100009},
       {"0x100022", "0x100006", "0x100007", "0x100008", "0xfcf000f0", "0xfcf000f0"}},
      {"another key disarms", State{}, {0x100010, 0x100009}, {"0x100010", "0x100009"}},
      {"second sequence", State{}, {0x100022, 0x100009, 0x100008, 0x100007, 0x100006},
       {"0x100022", "0x100009", "0x100008", "0x100007", "0xfcf000f1"}},
      {"a wrong key on the way", State{}, {0x100022, 0x100006, 0x100006, 0x100008, 0x100009},
       {"0x100022", "0x100006", "0x100006", "0x100008", "0x100009"}},
  };
  for (const KeyCase& c : cases) Run(c);
}

TEST_F(Keys, TestCodesAndMessages) {
  Apply(State{});
  // The test code's last digit becomes the message type, 5 here, and 0x20000b is then posted. The
  // notify call is a fake, so the loop below sends 0x20000b by hand.
  Pelo_HandleEvent(0x200405);
  EXPECT_EQ(appfake::CallsAmong({"APP_Msg_SetDispMsgsType", "APP_SYS_SendNotify"}),
            (std::vector<std::string>{"APP_Msg_SetDispMsgsType(5)", "APP_SYS_SendNotify(" + std::to_string(0x20000b) +
                                                                         ")"}));
  // Message types on a ready digital source with no menu open.
  const std::pair<int, std::vector<std::string>> messages[] = {
      {1, {"0xf0200010"}}, {2, {"0xf0200008"}}, {4, {"0xf0000027"}}, {6, {"0xf0200009"}}, {7, {"0xf0000059"}},
      {9, {}}};
  for (const auto& m : messages) {
    root_->commands.clear();
    appfake::on::APP_Win_IsDTV = [](int) { return 1; };
    appfake::on::APP_Msg_GetDispMsgsType = [t = m.first] { return t; };
    EXPECT_EQ(Pelo_HandleEvent(0x20000b), 1);
    EXPECT_EQ(root_->commands, m.second) << m.first;
  }
  // The contrast report to the input drivers.
  std::vector<unsigned char> sent;
  // The record is copied during the call, as it belongs to the caller; the checks below need all
  // 30 bytes.
  appfake::on::InOut_SendOutput = [&](unsigned char* record) {
    sent.assign(record, record + 30);
    return 0;
  };
  appfake::on::APP_Video_GetContrast = [](int, int32_t* out) {
    *out = 0x1234;
    return 0;
  };
  Pelo_HandleEvent(0x101301);
  std::vector<unsigned char> want(30, 0);
  want[0] = 10;
  want[1] = 'P';
  // Only the low byte of the contrast is reported: 0x1234 arrives as 0x34. The comparison also
  // requires the bytes after it to be zero.
  want[2] = 0x34;
  EXPECT_EQ(sent, want);
  // The microcontroller read test stays off without its debug setting.
  Pelo_HandleEvent(0x200302);
  EXPECT_TRUE(appfake::CallsTo("InOut_Ioctl").empty());
}

TEST_F(Keys, SourceKeysCloseAnOpenMenuFirstAndWait) {
  State menu;
  menu.flags = 1;
  Apply(menu);
  EXPECT_EQ(Pelo_HandleEvent(0x10007f), 1);
  // The menu is closed by 0xf000005b before the key is passed on, and the handler waits 1000 ms on
  // the way.
  EXPECT_EQ(root_->commands, (std::vector<std::string>{"0xf000005b", "0x10007f"}));
  EXPECT_EQ(WaitedMs(), 1000u);
  // With the analog tuner disabled in the input-source table its key skips the preamble.
  root_->commands.clear();
  t_InputSourceEnable[0].enabled = 0;
  EXPECT_EQ(Pelo_HandleEvent(0x10007f), 1);
  EXPECT_EQ(root_->commands, std::vector<std::string>{"0x10007f"});
  // Still 1000, because WaitedMs counts from the start of the test: the second key added no wait.
  EXPECT_EQ(WaitedMs(), 1000u);
  // The booked channel's notice waits 2000 ms between closing the menu and tuning.
  root_->commands.clear();
  appfake::on::APP_Chan_TuneBookChan = [this] {
    // Checked inside the tuning call, since a check afterwards could not tell whether the wait
    // came before it. The first key's 1000 ms and the 2000 ms here make 3000.
    EXPECT_EQ(WaitedMs(), 3000u);
    return 0;
  };
  EXPECT_EQ(Pelo_HandleEvent(0x200024), 1);
  EXPECT_EQ(root_->commands, (std::vector<std::string>{"0xf000005b", "0xf0000034"}));
  EXPECT_EQ(appfake::CallsTo("APP_Chan_TuneBookChan").size(), 1u);
}

TEST_F(Keys, TheMicrocontrollerReadTestRunsOnlyWithItsDebugSetting) {
  Apply(State{});
  int reads = 0;
  // Stands in for the driver: it checks the request code, writes a version into the caller's
  // integer and counts the read.
  appfake::on::InOut_Ioctl = [&](unsigned int code, void* argument) {
    EXPECT_EQ(code, 0x15f0c004u);
    *static_cast<int32_t*>(argument) = 0x010203;
    ++reads;
    return 0;
  };
  // The board description of the working folder switches it on.
  const std::string folder = tvtest::Root() + "/debug-board";
  tvtest::WriteFile(folder + "/Misc/system.cfg", "[Debug]\nMCUReadTest = 1\n");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The setting is looked up relative to the working folder, so the test moves there. The old
  // folder was noted above for the way back.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  // Its 20000 version lines go to standard output: kept out of the test's own.
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(saved, 0);
  ASSERT_GE(null, 0);
  dup2(null, 1);
  Pelo_HandleEvent(0x200302);
  // The version lines still in the buffer must be flushed while descriptor 1 points to /dev/null.
  // After the dup2 below they would appear in the test's output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  EXPECT_EQ(reads, 20000);
  // With the setting at 0 the same code adds no reads, so the count stays at 20000. The file is
  // therefore read again for each event and not remembered from the first.
  tvtest::WriteFile(folder + "/Misc/system.cfg", "[Debug]\nMCUReadTest = 0\n");
  Pelo_HandleEvent(0x200302);
  EXPECT_EQ(reads, 20000);
  EXPECT_EQ(chdir(here), 0);
}

TEST_F(Keys, TheOsdEntriesCloseRestoreAndDisable) {
  EXPECT_EQ(Pelo_CloseOSD(), 0);
  EXPECT_EQ(Pelo_RestoreOSD(), 0);
  EXPECT_EQ(Pelo_DisableOSD(), 0);
  // The three calls share one record. Closing gives "Hide 0" and "Close 0"; restoring runs from
  // "Open 960x550" to "Show 0", repainting before the scene is shown; disabling gives the last two
  // entries.
  EXPECT_EQ(root_->commands, (std::vector<std::string>{"Hide 0", "Close 0", "Open 960x550", "0xf000002a", "Background",
                                                       "Repaint", "Show 0", "Hide 0", "Disable 0"}));
}

// A set that runs without a UI hands no key on, but its power events act as with a UI: the power
// key goes to stand-by when the power-on check leaves it, the check takes the power key and the
// microcontroller's power events (the false power-off and its resume), and the false power-off's
// end takes the set to stand-by.
TEST_F(Keys, WithoutAUiOnlyThePowerEventsAct) {
  _OSD = nullptr;
  // The check on power events has its default answer here and leaves the key alone, so the handler
  // itself asks for stand-by.
  EXPECT_EQ(Pelo_HandleEvent(0x100017), 1);
  EXPECT_EQ(appfake::CallsTo("APP_Power_SetPowerMode"), std::vector<std::string>{"APP_Power_SetPowerMode(1)"});
  // Clears the call log, so that the stand-by request above does not count in the checks that
  // follow.
  appfake::Reset();
  appfake::on::APP_SYS_CheckPowerOnEvent = [](unsigned int) { return 0; };  // the check took the event
  // All five codes are answered with 1, but only the first three are put to the check, which gives
  // the 3 calls expected below. As the check takes them, no stand-by is requested.
  for (unsigned int code : {0x100017u, 0x101206u, 0x101200u, 0x100009u, 0x20001au}) EXPECT_EQ(Pelo_HandleEvent(code), 1);
  EXPECT_EQ(appfake::CallsTo("APP_SYS_CheckPowerOnEvent").size(), 3u);
  EXPECT_TRUE(appfake::CallsTo("APP_Power_SetPowerMode").empty());
  // The check's handler is still in place and would take a power event, yet this notice leads to
  // stand-by.
  EXPECT_EQ(Pelo_HandleEvent(0x200027), 1);
  EXPECT_EQ(appfake::CallsTo("APP_Power_SetPowerMode"), std::vector<std::string>{"APP_Power_SetPowerMode(1)"});
}

}  // namespace
