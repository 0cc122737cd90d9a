// The toolkit's start-up, power modes, small system operations, the display-layer routine check and
// the application's callback, against recording fakes of the neighbours and the real SI and base
// libraries in the test's TV_ROOT.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "board.h"
#include "Utility.h"
#include "corv_si.h"
#include "platform/paths.h"
#include "tablefeed.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_sys.h"
#include "ttk_sys_fakes.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// Raises the toolkit's trace level for the test's life.
using ttkfake::TraceLevel;

// Toolkit state lives in globals and files that outlast a test, so the same cleaning runs before
// and after each one; a test that stops early cannot leak into the next.
class SysTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override {
    Clean();
    // Start-up registers the toolkit's dispatcher with the real base library, which the fakes'
    // Reset does not touch, so the registration is taken back here.
    Corv_Arib_BaseRegistercallback(nullptr);
    Corv_Base_SetEpgHooks(nullptr);
  }
  static void Clean() {
    ttk::ResetStartup();
    ttk::ForgetUICallback();
    ttk::ForgetPendingItems();
    ttksysfake::Reset();
    ttkfake::Reset();
    // Runs before the service table is rebuilt, so that the new table starts with nothing held.
    while (TTK_BG_IsPaused()) {  // undo what a test left paused or disabled
      Corv_Ttk_BG_ResumeAllService();
      TTK_BG_DisableAllService(0);
    }
    TTK_BG_InitServiceList();
    TTK_Arib_EITPfInfoSizeInit();
    std::memset(&sysInfo, 0, sizeof sysInfo);
    std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
    Total_Booked_Event = 0;
    // With these files gone, a start-up cannot restore settings saved by an earlier test. A file
    // that does not exist just makes unlink fail, which is ignored.
    for (const char* f : {ttk::kAnalogFile, ttk::kUserPrefFile, ttk::kDynamicFile, ttk::kSourceFile,
                          ttk::kBookingFile, ttk::kIsdbtFile, ttk::kBsFile, ttk::kCsFile})
      unlink(plat::Path(f).c_str());
  }
  // Both phases with the application's values; the calls made so far are forgotten.
  // (Without the simulated demultiplexer the section-filter step fails; the start-up goes on.)
  static void StartUp() {
    VDLStartParam param = {};
    param.PanelType = 3;
    // Phase one comes first because it clears sysInfo; run after the main start-up it would wipe
    // the restored configuration. In the call below, 1 and 2 are the terrestrial source and
    // format, 3 and 4 the satellite pair, 16 and 48 the service list sizes, and 11 to 15 the
    // caption parameters.
    Corv_Ttk_SYS_Init_phase_1(&param);
    Corv_Ttk_SYS_Init(1, 2, 3, 4, 16, 48, 11, 12, 13, 14, 15);
    ttk::ForgetPendingItems();  // the defaults the restore marked
    // This also empties the display slots the start-up had filled with defaults. After StartUp
    // only Misc Power and Video SetDebug hold routines, and a test that needs the others must run
    // the routine check again.
    ttksysfake::Reset();
    ttkfake::Reset();
  }
  // The calls of the fakes without the input module's queries.
  static Calls Made() {
    Calls made;
    for (const std::string& c : ttksysfake::Calls())
      if (c.rfind("Input_", 0) != 0) made.push_back(c);
    return made;
  }
};

// ------------------------------------------------------------------ start-up

TEST_F(SysTest, StartUpRunsItsStepsInOrder) {
  tftest::Board board;  // the section filters' demultiplexer
  // Seeds values the start-up has to replace: 77 here, 0x5A through the size cache and an interval
  // of 300 below. Without them the later checks for 0, zeros and 10000 could pass on state nobody
  // touched.
  sysInfo.nViSrc = 77;
  uint8_t cache[TTK_EITPF_SIZE_CACHE];
  std::memset(cache, 0x5A, sizeof cache);
  TTK_Arib_SetEITPfInfoSize(cache);
  ASSERT_EQ(0u, Corv_Ttk_BG_SetServiceInterval(TTK_BG_SAVE_SYSINFO, 300));

  VDLStartParam param = {};
  param.PanelType = 3;
  EXPECT_EQ(0u, Corv_Ttk_SYS_Init_phase_1(&param));
  EXPECT_EQ(0, sysInfo.nViSrc);  // the record was cleared
  EXPECT_EQ(Calls({"VDL_Init 3"}), Made());

  utiltest::MessageCapture log;
  TraceLevel trace(1);
  EXPECT_EQ(0u, Corv_Ttk_SYS_Init(1, 2, 3, 4, 16, 48, 11, 12, 13, 14, 15));
  EXPECT_FALSE(log.Contains("Start-up step"));
  // The third and fourth caption parameters travel swapped.
  EXPECT_EQ(Calls({"VDL_Init 3", "Debug_Online_Init", "AV_Init 1 2", "selArib_InstallHooks", "Epg_FillBaseHooks 1",
                   "Initialize_Arib 11 12 14 13 15 1", "Satellite_Init", "LoadServiceInfo 16 48", "SW_Init"}),
            Made());
  EXPECT_TRUE(log.Contains("ISDBT: Source: 1, Format: 2!!!"));
  EXPECT_TRUE(log.Contains("BS: Source: 3, Format: 4!!!"));

  // The steps of the toolkit itself: the display slots are filled, the size cache cleared, the
  // configuration restored, the background table built again.
  EXPECT_EQ(1u, TTK_SYS_VDLIsNull(ttksysfake::gVideo.SetBMLVideoWindow));
  uint8_t got[TTK_EITPF_SIZE_CACHE];
  ASSERT_EQ(0u, Corv_Ttk_Arib_GetEITPfInfoSize(got));
  EXPECT_EQ(std::vector<uint8_t>(sizeof got, 0), std::vector<uint8_t>(got, got + sizeof got));
  // Phase one had set this to 0, so a positive value can only come from the restore in the second
  // phase.
  EXPECT_GT(sysInfo.nViSrc, 0);
  uint32_t msec = 0;
  ASSERT_EQ(0u, Corv_Ttk_BG_GetServiceInterval(TTK_BG_SAVE_SYSINFO, &msec));
  EXPECT_EQ(10000u, msec);

  // The base library now hands its events to the toolkit's dispatcher.
  ttksysfake::Reset();
  // The Reset above emptied the list, so the single expected line can only stem from this
  // notification.
  EXPECT_EQ(0, Corv_Arib_BaseNotify(20, nullptr));
  EXPECT_EQ(Calls({"BaseEvent 20"}), Made());
}

TEST_F(SysTest, SecondStartUpReturnsTwoAndRunsNoStep) {
  StartUp();
  utiltest::MessageCapture log;
  TraceLevel trace(1);
  // The version line goes to standard output and the complaint to the message log, so both are
  // captured.
  testing::internal::CaptureStdout();
  EXPECT_EQ(2u, Corv_Ttk_SYS_Init(1, 2, 3, 4, 16, 48, 11, 12, 13, 14, 15));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("arib tvtoolkit lib version=1.06"));
  EXPECT_TRUE(log.Contains("Should NOT call Corv_Ttk_SYS_Init more than one time!"));
  // StartUp forgot its own calls, so an empty list means the second start-up reached none of the
  // recording fakes.
  EXPECT_EQ(Calls{}, Made());
}

// The section filters are shut down once at the orderly stop, by whoever brought them up: the A/V
// core when its start did (its stop shuts them down), else the toolkit's own start-up step.
TEST_F(SysTest, TheStopShutsTheSectionFiltersDownOnce) {
  for (const bool av_core_owns : {true, false}) {
    tftest::Board board;
    ttkfake::Scripted().exit_stops_section_filters = av_core_owns;
    StartUp();
    ASSERT_EQ(1, Corv_Tablefeed_IsInit(0));
    utiltest::MessageCapture log;
    EXPECT_EQ(0u, Corv_Ttk_SYS_Exit());
    EXPECT_EQ(0, Corv_Tablefeed_IsInit(0)) << av_core_owns;
    // The error would appear if both the A/V core and the toolkit tried to shut the filters down.
    EXPECT_FALSE(log.Contains("DmxSecShutdown Error")) << av_core_owns;
    EXPECT_EQ(0u, Corv_Ttk_SYS_Exit());  // stopped: a second stop does nothing
    // The script is put back by hand and Clean resets the start-up state, so the second round
    // begins as a first start-up with the other owner.
    ttkfake::Scripted() = ttkfake::Script{};
    Clean();
  }
}

TEST_F(SysTest, AFailedStepIsLoggedAndReportedAndTheRestRuns) {
  const struct {
    // The first name is the key given to SetResult, the second the wording the toolkit uses for
    // the same step in its log.
    const char* fake;
    const char* step;
  } cases[] = {{"Debug_Online_Init", "debug commands"}, {"AV_Init", "A/V"},
               {"Initialize_Arib", "broadcast stack"},   {"Satellite_Init", "satellite database"},
               {"LoadServiceInfo", "service list"},      {"SW_Init", "software download"}};
  for (const auto& c : cases) {
    // Drops the failure set for the previous case and the started state; otherwise the next
    // Corv_Ttk_SYS_Init would return 2 without running a step.
    Clean();
    ttksysfake::SetResult(c.fake, 1);
    Corv_Ttk_SYS_Init_phase_1(nullptr);
    utiltest::MessageCapture log;
    TraceLevel trace(1);
    // No simulated demultiplexer is set up here, so the section-filter step fails as well and
    // contributes to the 1. The log line naming the step is what ties each case to its own
    // failure.
    EXPECT_EQ(1u, Corv_Ttk_SYS_Init(1, 2, 3, 4, 16, 48, 11, 12, 13, 14, 15)) << c.fake;
    EXPECT_TRUE(log.Contains(std::string("Start-up step ") + c.step + " failed!")) << c.fake;
    // SW_Init is the last recorded step of a full start-up, so finding it at the end shows the run
    // went through to its end.
    EXPECT_EQ("SW_Init", Made().back()) << c.fake;
    // Started all the same: the power modes work.
    EXPECT_EQ(0u, Corv_Ttk_SYS_Power(0)) << c.fake;
  }
}

TEST_F(SysTest, ADisplayLayerWithoutTablesIsAFailedStep) {
  // Init has to go as well, because the fake Init called in phase one would link the five tables
  // into the root again.
  ttksysfake::gRoot = VDLRoutine_t{};  // no Init, no tables
  Corv_Ttk_SYS_Init_phase_1(nullptr);
  utiltest::MessageCapture log;
  TraceLevel trace(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(1u, Corv_Ttk_SYS_Init(1, 2, 3, 4, 16, 48, 11, 12, 13, 14, 15));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStdout().find("VDL must support Audio, Video, Tuner, Switch\n"));
  EXPECT_TRUE(log.Contains("Start-up step display routines failed!"));
  EXPECT_EQ("SW_Init", Made().back());
}

// ------------------------------------------------------------------ power

TEST_F(SysTest, PowerBeforeStartUpIsRefused) {
  utiltest::MessageCapture log;
  TraceLevel trace(1);
  // Clean has left the toolkit not started, so both modes are refused with 1 before the display
  // layer is reached.
  EXPECT_EQ(1u, Corv_Ttk_SYS_Power(0));
  EXPECT_EQ(1u, Corv_Ttk_SYS_Power(1));
  EXPECT_TRUE(log.Contains("Call TV_SYS_Init first please"));
  EXPECT_EQ(Calls{}, Made());
}

TEST_F(SysTest, PowerModes) {
  // Item 9 (the sources, bit 9) is marked before each mode: modes 1, 2 and 4 write it before the
  // display layer's Power runs; modes 1 and 2 stop the main window's A/V after it.
  const struct {
    uint32_t mode;
    Calls calls;
  } cases[] = {
      {0, {"Power 0 pending 0x200"}},
      {1, {"Power 1 pending 0x0", "AV_Stop 0"}},
      {2, {"Power 2 pending 0x0", "AV_Stop 0"}},
      {3, {"Power 3 pending 0x200"}},
      {4, {"Power 4 pending 0x0"}},
      {5, {"Power 5 pending 0x200"}},
      {7, {}},  // not asleep
      {8, {}},
      {0xFFFFFFFF, {}},
  };
  for (const auto& c : cases) {
    Clean();
    // A fresh start for each mode keeps one mode's effects out of the next. StartUp also forgets
    // the pending items, so the save request below leaves exactly bit 9, which is 1 << 9 = 0x200.
    StartUp();
    ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_SOURCE));
    utiltest::MessageCapture log;
    TraceLevel trace(1);
    EXPECT_EQ(0u, Corv_Ttk_SYS_Power(c.mode)) << c.mode;
    EXPECT_EQ(c.calls, Made()) << c.mode;
    // Mode 7 is known and merely has nothing to do when the set is not asleep, so it stays silent.
    // 8 and 0xFFFFFFFF are logged as unhandled, yet the call still answers 0.
    EXPECT_EQ(c.mode >= 8, log.Contains("unhandled PowerMode")) << c.mode;
    ttk::ForgetPendingItems();
  }
}

TEST_F(SysTest, PowerModeOneKeepsAnItemWhoseFileCannotBeWritten) {
  StartUp();
  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_SOURCE));
  // A directory where the store writes its temporary file makes the write fail.
  const std::string blocker = plat::Path(ttk::kSourceFile) + ".tmp" + std::to_string(getpid());
  // The name has to match the store's temporary file exactly, including this process's id, or the
  // write would succeed and the test would prove nothing.
  ASSERT_EQ(0, mkdir(blocker.c_str(), 0700));
  EXPECT_EQ(0u, Corv_Ttk_SYS_Power(1));
  // Removed ahead of the check below, so later tests can write the source file again whatever the
  // outcome.
  rmdir(blocker.c_str());
  // Bit 9 is still set when Power runs, so the failed write kept the item marked. It neither stops
  // the mode change nor the A/V stop after it.
  EXPECT_EQ(Calls({"Power 1 pending 0x200", "AV_Stop 0"}), Made());
}

// A clock chip that counts how often the clock's offset is taken from it (it reports nothing).
int gClockReads = 0;
int CountedRead(TTK_ClockChipRecord*) {
  gClockReads++;
  return 1;
}

TEST_F(SysTest, SleepAndWake) {
  StartUp();
  // Only the routine CountedRead stands for is supplied; the other two members stay null.
  const ttk::ClockChip chip = {nullptr, CountedRead, nullptr};
  ttk::SetClockChip(&chip);
  gClockReads = 0;
  // mode, display-layer call (empty: none), sleep state after, background services held, clock
  // offset taken again
  const struct {
    uint32_t mode;
    const char* call;
    uint32_t state;
    uint32_t held;
    int clock_reads;
  } steps[] = {
      {7, "", 8, 0, 0}, {6, "Power 6 pending 0x0", 6, 1, 0}, {6, "", 6, 1, 0}, {7, "Power 7 pending 0x0", 7, 0, 1},
      {7, "", 7, 0, 0}, {6, "Power 6 pending 0x0", 6, 1, 0}, {7, "Power 7 pending 0x0", 7, 0, 1},
  };
  int i = 0;
  // The steps form one sequence. The first 7 finds the set awake in state 8 and does nothing; 6
  // puts it to sleep and holds the background services; a second 6 is ignored; 7 wakes it,
  // releases them and reads the clock once; a second 7 is ignored. The last two steps show that
  // the cycle can be repeated.
  for (const auto& s : steps) {
    // Clears the fakes' list only. The sleep state belongs to the toolkit and has to carry over
    // from step to step.
    ttksysfake::Reset();
    gClockReads = 0;
    EXPECT_EQ(0u, Corv_Ttk_SYS_Power(s.mode)) << i;
    EXPECT_EQ(*s.call ? Calls({s.call}) : Calls{}, Made()) << i;
    EXPECT_EQ(s.state, ttk::SleepState()) << i;
    EXPECT_EQ(s.held, TTK_BG_IsPaused()) << i;
    EXPECT_EQ(s.clock_reads, gClockReads) << i;
    i++;
  }
  // The chip record is a local of this test, so it is taken out before the test returns.
  ttk::SetClockChip(nullptr);
}

// ------------------------------------------------------------------ small system operations

TEST_F(SysTest, DebugDisplayPausesTheBackgroundByItsLowByte) {
  const struct {
    uint32_t on;
    const char* call;
    uint32_t paused;
  } cases[] = {{1, "SetDebug 1", 1}, {0x100, "SetDebug 0", 0}, {0x1FF, "SetDebug 255", 1}, {0, "SetDebug 0", 0}};
  // Only the low byte counts: 0x100 has a low byte of 0 and switches off although the value is not
  // zero, while 0x1FF gives 255 and switches on. The order matters too, since each off case
  // releases the pause of the on case before it.
  for (const auto& c : cases) {
    ttksysfake::Reset();
    EXPECT_EQ(0u, Corv_Ttk_SYS_DebugDisplay(c.on)) << c.on;
    EXPECT_EQ(Calls({c.call}), Made()) << c.on;
    EXPECT_EQ(c.paused, TTK_BG_IsPaused()) << c.on;
  }
}

TEST_F(SysTest, DebugDisplayOnADefaultedSlotStillAnswersZero) {
  // Emptied so that the check on the next line puts a default routine there. That default prints
  // its message and returns 1, but the operation does not pass this on.
  ttksysfake::gVideo.SetDebug = nullptr;
  ASSERT_EQ(0u, TTK_SYS_CheckVDLNULLRoutine());
  testing::internal::CaptureStdout();
  EXPECT_EQ(0u, Corv_Ttk_SYS_DebugDisplay(1));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("This routine is not supported\n"));
  // Switching off again releases the background pause that the first call took.
  EXPECT_EQ(0u, Corv_Ttk_SYS_DebugDisplay(0));
}

// The A/V core's routine behind the demultiplexer's input selection, run in-process.
using TsInputs = std::vector<std::pair<uint32_t, uint32_t>>;
TsInputs gTsInputs;
void SetTSInput(const uint32_t* args, uint32_t* results) {
  // Keeps the second and third argument, which the test compares with the input and format given
  // at start-up.
  gTsInputs.emplace_back(args[1], args[2]);
  results[0] = 1;
  results[1] = 1;
}

TEST_F(SysTest, TSPathTakesTheSatellitePairForBSAndCS) {
  ASSERT_EQ(0, Corv_Util_CPUComm_Init(1));
  ASSERT_EQ(0, Corv_Util_CPUComm_InstallRoutine("Streamhub_SetTSInput", SetTSInput));
  StartUp();  // terrestrial input 1 format 2, satellite input 3 format 4
  const struct {
    uint32_t network, path;
    std::pair<uint32_t, uint32_t> input;
  } cases[] = {{0, 5, {1, 2}}, {1, 6, {3, 4}}, {2, 7, {3, 4}}};
  // The terrestrial and satellite pairs share no number, so the recorded pair shows which one was
  // chosen: network 0 gives 1 and 2, networks 1 and 2 both give 3 and 4.
  for (const auto& c : cases) {
    gTsInputs.clear();
    EXPECT_EQ(0u, Corv_Ttk_SYS_SetTSPath(c.network, c.path));
    EXPECT_EQ(TsInputs({c.input}), gTsInputs) << c.network;
    // Starts at -1, so a query that wrote nothing could not match 5, 6 or 7.
    int path = -1;
    Corv_Si_Arib_GetTSPath(static_cast<int>(c.network), &path);
    EXPECT_EQ(static_cast<int>(c.path), path) << c.network;
  }
  // The paths are kept by the real SI library, which Clean does not reset, so all three networks
  // are set to 0 by hand.
  for (int network = 0; network < 3; network++) Corv_Si_Arib_ConfigTSPath(network, 0);
  Corv_Util_CPUComm_Exit();
}

TEST_F(SysTest, DataBroadcastRunsOnDigitalTunerSourcesOnly) {
  const struct {
    uint32_t source, available;
  } cases[] = {{113, 1}, {154, 1}, {155, 1}, {111, 0}, {110, 0}, {501, 0}, {900, 0}};
  for (const auto& c : cases) {
    // The expected answers follow the fake's IsDTVID, which accepts 113, 154 and 155; 900 is the
    // source a Reset leaves behind.
    ttksysfake::SetCurrentSource(c.source);
    EXPECT_EQ(c.available, Corv_Ttk_SYS_BMLAvailable()) << c.source;
  }
}

TEST_F(SysTest, SmallOperations) {
  // Three different non-zero totals, so that clearing the wrong one shows; the BS total must still
  // be 9 after the other two are cleared.
  sysInfo.AirChanTotal = 12;
  sysInfo.CSChanTotal = 30;
  sysInfo.BSChanTotal = 9;
  EXPECT_EQ(0u, TTK_CFG_ClearAirChanTotal());
  EXPECT_EQ(0u, sysInfo.AirChanTotal);
  EXPECT_EQ(0u, TTK_CFG_ClearCSChanTotal());
  EXPECT_EQ(0u, sysInfo.CSChanTotal);
  EXPECT_EQ(9u, sysInfo.BSChanTotal);
  EXPECT_EQ(0u, Corv_Ttk_CFG_SetBMLGraphicMode(1, 2));
  EXPECT_EQ(Calls({"BML_ConfigGraphicForHD 1 2"}), Made());
}

// ------------------------------------------------------------------ display-layer routine check

using RoutineCheckTest = SysTest;

TEST_F(RoutineCheckTest, EveryEmptySlotKnownGetsTheDefaultOnce) {
  utiltest::MessageCapture log;
  TraceLevel trace(4);
  EXPECT_EQ(0u, TTK_SYS_CheckVDLNULLRoutine());
  // 8 Misc, 8 Tuner, 7 Switch, 24 Audio, 44 Video; Misc Power and Video SetDebug hold routines.
  EXPECT_EQ(89u, log.Count(" is NULL, set to default!!!"));
  EXPECT_TRUE(log.Contains("pVDL->Misc->GetPowerOnStauts is NULL, set to default!!!"));
  EXPECT_TRUE(log.Contains("pVDL->Video->SetBMLVideoWindow is NULL, set to default!!!"));
  EXPECT_TRUE(log.Contains("pVDL->Audio->SetEIAJMode is NULL, set to default!!!"));
  EXPECT_TRUE(log.Contains("pVDL->Switch->DetectDVIHDMISource is NULL, set to default!!!"));
  EXPECT_TRUE(log.Contains("pVDL->Tuner->SetDmxPath is NULL, set to default!!!"));
  // The trailing space ends the slot's name in the message, so a longer name that merely begins
  // with Power or SetDebug would not match.
  EXPECT_FALSE(log.Contains("pVDL->Misc->Power "));
  EXPECT_FALSE(log.Contains("pVDL->Video->SetDebug "));
  // Routines in place stay; the slots behind the known ones are not touched.
  EXPECT_EQ(0u, TTK_SYS_VDLIsNull(ttksysfake::gMisc.Power));
  EXPECT_EQ(0u, TTK_SYS_VDLIsNull(ttksysfake::gVideo.SetDebug));
  EXPECT_EQ(nullptr, ttksysfake::gVideo.SetLVDS);
  EXPECT_EQ(nullptr, ttksysfake::gVideo.Init);
  EXPECT_EQ(nullptr, ttksysfake::gAudio.Init);
  EXPECT_EQ(nullptr, ttksysfake::gTuner.Init);
  EXPECT_EQ(nullptr, ttksysfake::gSwitch.Init);

  log.Clear();
  // A slot holding a default is no longer null, so a second pass finds nothing to fill and logs
  // nothing. The check can therefore run repeatedly.
  EXPECT_EQ(0u, TTK_SYS_CheckVDLNULLRoutine());
  EXPECT_EQ(0u, log.Count(" is NULL, set to default!!!"));
}

TEST_F(RoutineCheckTest, AllNinetyOneSlotsAreKnownToTheNullTest) {
  // Empties the two slots that Reset fills, which raises the number of defaults from 89 to 91.
  ttksysfake::gMisc.Power = nullptr;
  ttksysfake::gVideo.SetDebug = nullptr;
  utiltest::MessageCapture log;
  TraceLevel trace(4);
  ASSERT_EQ(0u, TTK_SYS_CheckVDLNULLRoutine());
  EXPECT_EQ(91u, log.Count(" is NULL, set to default!!!"));
  // Every slot examined, read back through the tables, is one of the defaults.
  size_t defaulted = 0;
  // Walks a table as a plain run of routine pointers, which relies on the examined slots standing
  // first in each table, without gaps and with the same size. A slot added among them shifts the
  // rest, and the counts passed below have to follow.
  auto count = [&](const void* table, size_t slots) {
    for (size_t i = 0; i < slots; i++) {
      TTK_AnyRoutine r;
      std::memcpy(&r, static_cast<const char*>(table) + i * sizeof r, sizeof r);
      defaulted += TTK_SYS_VDLIsNull(r);
    }
  };
  count(&ttksysfake::gMisc, 8);
  count(&ttksysfake::gTuner, 8);
  count(&ttksysfake::gSwitch, 7);
  count(&ttksysfake::gAudio, 24);
  count(&ttksysfake::gVideo, 44);
  EXPECT_EQ(91u, defaulted);
  // The function asks whether a routine is one of the defaults, not whether the pointer is empty:
  // null answers 0, and so does a real routine.
  EXPECT_EQ(0u, TTK_SYS_VDLIsNull(static_cast<TTK_AnyRoutine>(nullptr)));
  EXPECT_EQ(0u, TTK_SYS_VDLIsNull(reinterpret_cast<TTK_AnyRoutine>(&Corv_Ttk_SYS_Power)));
}

TEST_F(RoutineCheckTest, AMissingTableFillsNothing) {
  for (int missing = 0; missing < 5; missing++) {
    // Links again the table that the previous round took away, so exactly one is missing each
    // time.
    SetUp();
    switch (missing) {
      case 0: ttksysfake::gRoot.Misc = nullptr; break;
      case 1: ttksysfake::gRoot.Video = nullptr; break;
      case 2: ttksysfake::gRoot.Tuner = nullptr; break;
      case 3: ttksysfake::gRoot.Audio = nullptr; break;
      case 4: ttksysfake::gRoot.Switch = nullptr; break;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(1u, TTK_SYS_CheckVDLNULLRoutine()) << missing;
    EXPECT_EQ("VDL must support Audio, Video, Tuner, Switch\n", testing::internal::GetCapturedStdout()) << missing;
    // These stay empty even when their own table is present, for instance Misc when only Switch is
    // missing: all five tables are looked at before the first slot is filled.
    EXPECT_EQ(nullptr, ttksysfake::gMisc.SetTime) << missing;
    EXPECT_EQ(nullptr, ttksysfake::gVideo.SetBMLVideoWindow) << missing;
    EXPECT_EQ(nullptr, ttksysfake::gAudio.SetWoofer) << missing;
  }
}

TEST_F(RoutineCheckTest, DefaultedSlotsAnswerOneThroughTheirOwnSignature) {
  ASSERT_EQ(0u, TTK_SYS_CheckVDLNULLRoutine());
  VDLClockRecord clock = {};
  // A value other than 0 or 1, so that a default writing either through its pointer would be
  // noticed.
  uint32_t offer = 7;
  int32_t value = 0;
  TunerStateInfo state = {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(1u, pVDL->Audio->SetWoofer(0, 5));
  EXPECT_EQ(1u, pVDL->Audio->GetVolume(0, &value));
  EXPECT_EQ(1u, pVDL->Audio->GetMaxEIAJMode(&offer));
  EXPECT_EQ(1u, pVDL->Misc->SetTime(&clock));
  EXPECT_EQ(1u, pVDL->Misc->SetAlarmTime(1, &clock));
  EXPECT_EQ(1u, pVDL->Tuner->GetStateInfo(0, 3, &state));
  EXPECT_EQ(1u, pVDL->Switch->SelectTVSource(0, 113));
  EXPECT_EQ(1u, pVDL->Video->SetWindowColor(0, 0xFF000000u, 0, 0, 0));
  const std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  // Each search starts one character past the last hit, so every message is counted once: eight
  // calls, eight messages.
  for (size_t at = out.find("This routine is not supported\n"); at != std::string::npos;
       at = out.find("This routine is not supported\n", at + 1))
    lines++;
  EXPECT_EQ(8u, lines);
  EXPECT_EQ(7u, offer);  // nothing written
  // Each signature has its own default; all of them are known.
  EXPECT_NE(reinterpret_cast<TTK_AnyRoutine>(pVDL->Audio->SetWoofer),
            reinterpret_cast<TTK_AnyRoutine>(pVDL->Audio->GetWoofer));
  // SetWoofer and GetWoofer hold different routines, and both are recognised, so the null test has
  // to know one default for each signature.
  EXPECT_EQ(1u, TTK_SYS_VDLIsNull(pVDL->Audio->SetWoofer));
  EXPECT_EQ(1u, TTK_SYS_VDLIsNull(pVDL->Audio->GetWoofer));
  EXPECT_EQ(1u, TTK_SYS_VDLIsNull(pVDL->Misc->GetTime));
}

// ------------------------------------------------------------------ the application's callback

struct Received {
  // The pointer is kept to check identity, and the contents are copied during the call, because
  // the raiser's record need not exist any more when the test looks at it.
  uint32_t reason;
  TTK_UIParam* param;
  TTK_UIParam copy;
};
// Global because the callback is a plain function that receives no context of its own.
std::vector<Received> gFirst;
std::vector<Received> gSecond;

void First(uint32_t reason, TTK_UIParam* param) {
  Received r{reason, param, {}};
  // A reason may come without a record, as the _NEW_PROGRAM_ case does; the copy then stays
  // zeroed.
  if (param) r.copy = *param;
  gFirst.push_back(r);
}
// Keeps no contents, as the tests only ask whether it was called at all.
void Second(uint32_t reason, TTK_UIParam* param) { gSecond.push_back({reason, param, {}}); }

class CallbackTest : public SysTest {
 protected:
  void SetUp() override {
    SysTest::SetUp();
    gFirst.clear();
    gSecond.clear();
  }
  void TearDown() override {
    gFirst.clear();
    gSecond.clear();
    SysTest::TearDown();
  }
};

TEST_F(CallbackTest, AReasonBeforeInstallationIsDropped) {
  utiltest::MessageCapture log;
  TraceLevel trace(3);
  TTK_UIParam param = {};
  EXPECT_EQ(1u, TTK_UICallback(_CHANNEL_TUNE_, &param));
  EXPECT_TRUE(log.Contains("Please install TTK UICallback [reason:7]"));
  ASSERT_EQ(0u, Corv_Ttk_SYS_InstallUICallback(First));
  EXPECT_TRUE(gFirst.empty());  // not kept for later
}

TEST_F(CallbackTest, OnlyTheFirstInstallationHolds) {
  testing::internal::CaptureStdout();
  // A refused null does not use up the single installation: First is still accepted right after
  // it.
  EXPECT_EQ(1501u, Corv_Ttk_SYS_InstallUICallback(nullptr));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Routine != ((void *)0) failed"));
  EXPECT_EQ(0u, Corv_Ttk_SYS_InstallUICallback(First));
  utiltest::MessageCapture log;
  TraceLevel trace(3);
  EXPECT_EQ(1u, Corv_Ttk_SYS_InstallUICallback(Second));
  EXPECT_TRUE(log.Contains("U cant install UI callback routine second time!"));

  TTK_UIParam param = {};
  param.ChannelTune.result = 23;
  EXPECT_EQ(0u, TTK_UICallback(_CHANNEL_TUNE_, &param));
  EXPECT_EQ(0u, TTK_UICallback(_NEW_PROGRAM_, nullptr));
  ASSERT_EQ(2u, gFirst.size());
  EXPECT_EQ(7u, gFirst[0].reason);
  EXPECT_EQ(&param, gFirst[0].param);  // the raiser's record itself, no copy
  EXPECT_EQ(23u, gFirst[0].copy.ChannelTune.result);
  EXPECT_EQ(3u, gFirst[1].reason);
  EXPECT_EQ(nullptr, gFirst[1].param);
  // The rejected routine has not been added beside the first one either.
  EXPECT_TRUE(gSecond.empty());
}

TEST_F(CallbackTest, DataBroadcastTuneRequests) {
  ASSERT_EQ(0u, Corv_Ttk_SYS_InstallUICallback(First));
  TTK_ChanStruct chan = {};
  chan.ChanType = 8;
  chan.serviceType = 1;
  chan.chan_3digit_num = 101;
  chan.ProgIndex = 4;
  ttksysfake::SetLookupChannel(chan);
  const struct {
    // The third number is the lookup's result code, so 0 means the channel was found. In the first
    // row 0x10400 keeps its low 16 bits, 0x400, and is looked up as 1024; 0x65 is 101. Sources
    // 113, 154 and 155 become networks 0, 1 and 2.
    uint32_t source, service, found;
    Calls lookups;
    bool raised;
  } cases[] = {
      {113, 0x10400, 0, {"ChanByServiceID 0 1024"}, true},  // only the low 16 bits are a service id
      {154, 0x65, 0, {"ChanByServiceID 1 101"}, true},
      {155, 0x65, 0, {"ChanByServiceID 2 101"}, true},
      {154, 0x66, 1, {"ChanByServiceID 1 102"}, false},  // not in the BS table
      {301, 0x65, 0, {}, false},                           // an AV input
      {111, 0x65, 0, {}, false},
  };
  for (const auto& c : cases) {
    // Reset also zeroes the lookup channel, so it is set again for each row. The installed
    // callback is the toolkit's own state and stays in place throughout.
    ttksysfake::Reset();
    ttksysfake::SetLookupChannel(chan);
    ttksysfake::SetResult("ChanByServiceID", c.found);
    gFirst.clear();
    utiltest::MessageCapture log;
    TraceLevel trace(1);
    Corv_Ttk_Browser_NotifyBrowserChan(c.source, c.service);
    EXPECT_EQ(c.lookups, Made()) << c.source;
    // The message belongs to sources that have no lookup at all. A lookup that finds nothing, as
    // for service 102, raises no reason and does not log this message either.
    EXPECT_EQ(c.lookups.empty(), log.Contains("Not support sourceID:" + std::to_string(c.source) + ".")) << c.source;
    ASSERT_EQ(c.raised ? 1u : 0u, gFirst.size()) << c.source;
    if (c.raised) {
      EXPECT_EQ(45u, gFirst[0].reason);
      EXPECT_EQ(0, std::memcmp(&chan, &gFirst[0].copy.BMLTuneChannel, sizeof chan));
    }
  }
}

TEST_F(CallbackTest, SizeCacheCopiesWholeAndClears) {
  uint8_t in[TTK_EITPF_SIZE_CACHE];
  // Neighbouring bytes differ by 7 modulo 256 (1, 8, 15 and so on), so a copy that is shifted or
  // cut short cannot compare equal.
  for (size_t i = 0; i < sizeof in; i++) in[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(0u, TTK_Arib_SetEITPfInfoSize(in));
  // One byte longer than the cache; the 0xEE behind the end shows whether the copy runs over.
  uint8_t out[TTK_EITPF_SIZE_CACHE + 1];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(0u, Corv_Ttk_Arib_GetEITPfInfoSize(out));
  EXPECT_EQ(0, std::memcmp(in, out, sizeof in));
  EXPECT_EQ(0xEE, out[TTK_EITPF_SIZE_CACHE]);  // not a byte more
  ASSERT_EQ(0u, TTK_Arib_EITPfInfoSizeInit());
  ASSERT_EQ(0u, Corv_Ttk_Arib_GetEITPfInfoSize(out));
  EXPECT_EQ(std::vector<uint8_t>(TTK_EITPF_SIZE_CACHE, 0), std::vector<uint8_t>(out, out + TTK_EITPF_SIZE_CACHE));
  testing::internal::CaptureStdout();
  // A null buffer is refused with 1501 in both directions. The complaints go to standard output
  // and are captured just to keep them out of the test's output.
  EXPECT_EQ(1501u, Corv_Ttk_Arib_GetEITPfInfoSize(nullptr));
  EXPECT_EQ(1501u, TTK_Arib_SetEITPfInfoSize(nullptr));
  testing::internal::GetCapturedStdout();
}

// The records the application reads field by field, at the places the reasons fix.
TEST(UIParamLayout, RecordsSitWhereTheApplicationReadsThem) {
  const struct {
    const char* field;
    // Offsets and whole sizes share one column, both in bytes. A member inserted or widened
    // changes the rows behind it: status at 32 and connect_time at 34 leave two bytes between
    // their starts, so a four-byte status would fail the next row.
    size_t offset, expected;
  } cases[] = {
      {"PPP status", offsetof(TTK_PPPStatusRecord, status), 32},
      {"PPP connect time", offsetof(TTK_PPPStatusRecord, connect_time), 34},
      {"PPP status time", offsetof(TTK_PPPStatusRecord, status_time), 42},
      {"PPP channel", offsetof(TTK_PPPStatusRecord, chan), 52},
      {"PPP size", sizeof(TTK_PPPStatusRecord), 76},
      {"EWS area codes", offsetof(TTK_UIParam, EWSInfo.EWS_area_code), 6},
      {"parental ratings", offsetof(TTK_UIParam, ParentalControl.rating), 9},
      {"parental size", sizeof(TTK_UIParam::ParentalControl), 1036},
      {"EIT update code", offsetof(TTK_UIParam, EITUpdate.code), 4},
      {"book flag", offsetof(TTK_UIParam, BookEvent.flag), 24},
      {"service list error", offsetof(TTK_UIParam, ServiceListError.error), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.offset) << c.field;
}

}  // namespace
