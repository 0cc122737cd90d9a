// The frame of every entry: before the start each one logs its lookup and returns its failure
// value; traces; the display lock is free whatever path an entry took; default attributes; the
// UMAC agent; an exception of a component stays inside the entry.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "client_fixture.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

// Calls the client's entries and judges them from outside: by their results, the log records
// captured around the call, the calls the fake library journaled and the state of the display lock
// afterwards. The first two tests walk tables of entries without starting the client, so component
// lookups fail there; the others start it first and then script a missing module, an unknown id or
// a throwing component. The fixture adds a lock probe that uses a second thread and a lookup of
// the attribute handler.
class Frame : public Client {
 protected:
  // The lock is free and another thread takes it at once.
  void ExpectLockFree() {
    // If this thread still held the lock, the thread below would wait for it and join would not
    // return; the ASSERT leaves the helper first, so a kept lock shows as a failure and not as a
    // hang.
    ASSERT_EQ(0, hyx_vexo_sem_held());
    bool taken = false;
    std::thread other([&] {
      hyx_vexo_sem_request();
      taken = true;
      hyx_vexo_sem_release();
    });
    other.join();
    EXPECT_TRUE(taken);
  }
  // Returns null if the lookup fails without writing its output, since the result code is not
  // looked at. The interface id and the cast must name the same interface, as void* carries no
  // type.
  TIHXDHandler* Handler() {
    void* handler = nullptr;
    GetModuleService()->GetModule("hyx.hxdhandler", IID_TIHXDHandler, &handler);
    return static_cast<TIHXDHandler*>(handler);
  }
};

const TFetchMpegFormat kFetch = [] { return static_cast<const tagMpegFormat*>(nullptr); };
void NoFrame(void*) {}

// Results are held in 64 bits so that -1 can stand for "no result" without meeting a real one: a
// uint32_t 0xFFFFFFFF would stay 4294967295.
struct EntryCase {
  const char* name;
  std::function<int64_t()> call;  // the entry's result; -1 for an entry without one
  int64_t result;
  const char* record;
};

TEST_F(Frame, BeforeTheStartEveryComponentEntryLogsItsLookupAndReturnsItsFailureValue) {
  const char* const kHandler = "Client DisplayAPI FATAL: GetModule hyx.hxdhandler failed";
  const char* const kSources = "Client DisplayAPI FATAL: GetModule hyx.sourcemanager failed";
  const char* const kMPEG = "Client DisplayAPI FATAL: GetModule hyx.device.mpeg failed";
  const char* const kHDMI = "Client DisplayAPI FATAL: GetModule hyx.device.hdmi failed";
  const char* const kMessages = "Client DisplayAPI FATAL: GetModule hyx.messagemanager failed";
  const char* const kMEMC = "Client DisplayAPI FATAL: Can not get module hyx.quality.memc";
  const char* const kAudio = "aud_drvUlbi AudioDrv FATAL: Module service not initialized in aud_drv";
  uint32_t value = 0x77;
  // The comma operator runs the entry and then yields -1 or the word it wrote. For the audio
  // getters, which answer through a pointer, this shows what failure does to the word:
  // BexaAudioGetAttr is expected to zero it, the project getters to leave the 0x55 set before the
  // call.
  const EntryCase cases[] = {
      {"VexoGetDefaultAttr", [&] { return VexoGetDefaultAttr(3, &value); }, 0, kHandler},
      {"VexoSetDefaultAttr", [] { return VexoSetDefaultAttr(3, 1); }, 0, kHandler},
      {"VexoUMACAgentInitial", [] { return VexoUMACAgentInitial(), -1; }, -1, kHandler},
      {"VexoSetMPSource", [] { return VexoSetMPSource(0, 1, 0, 0), -1; }, -1, kSources},
      {"VexoSetPIPSource", [] { return VexoSetPIPSource(0, 1, 0, 0), -1; }, -1, kSources},
      {"VexoSetDisplaySwap", [] { return VexoSetDisplaySwap(0, 0, 0), -1; }, -1, kSources},
      {"VexoSetRFInputer", [] { return VexoSetRFInputer(0, 0, 1, 1, 1, 208), -1; }, -1,
       "Client DisplayAPI FATAL: GetModule pMessageManager, pSourceManager failed"},
      {"VexoSetDTVChannelChange", [] { return VexoSetDTVChannelChange(0, 0), -1; }, -1, kSources},
      {"VexoSetScreenCoverColor", [] { return VexoSetScreenCoverColor(0, 0, 0x01FF0000), -1; }, -1, kSources},
      {"VexoGetSyncPolarity", [] { return int64_t(VexoGetSyncPolarity(0, 0)); }, 0, kSources},
      {"VexoSetVeltraModeDetectFun", [] { return VexoSetVeltraModeDetectFun(kFetch, 0), -1; }, -1, kSources},
      {"VexoSetCVBSOutSource", [] { return VexoSetCVBSOutSource(0, 0, 1), -1; }, -1, kSources},
      {"VexoSetCVBSOutSignal", [] { return VexoSetCVBSOutSignal(0, 188), -1; }, -1, kSources},
      {"VexoSetMHEGOSDPlane", [] { return VexoSetMHEGOSDPlane(1), -1; }, -1, kMPEG},
      {"VexoSetMHEGOSDAddr", [] { return VexoSetMHEGOSDAddr(0, 0x1000), -1; }, -1, kMPEG},
      {"VexoMHEGOnOff", [] { return VexoMHEGOnOff(0, 1), -1; }, -1, kMPEG},
      {"VexoBMLOnOff", [] { return VexoBMLOnOff(0, 1), -1; }, -1, kMPEG},
      {"VexoSetHDMIEQToggle", [] { return VexoSetHDMIEQToggle(nullptr), -1; }, -1, kHDMI},
      {"VexoSetMEMCLevel", [] { return VexoSetMEMCLevel(2), -1; }, -1, kMEMC},
      {"SetMEMCMode", [] { return SetMEMCMode(2), -1; }, -1, kMEMC},
      {"VexoSetADCMuxType", [] { return int64_t(VexoSetADCMuxType(2)); }, 0, kHandler},
      {"VexoInstallVsyncCallback", [] { return int64_t(VexoInstallVsyncCallback(&NoFrame, nullptr)); }, 0, kMessages},
      {"VexoUninstallVsyncCallback", [] { return int64_t(VexoUninstallVsyncCallback(&NoFrame, nullptr)); }, 0, kMessages},
      {"BexaAudioDrvInit", [] { return BexaAudioDrvInit(0), -1; }, -1, kAudio},
      {"BexaAudioSetAttr", [] { return BexaAudioSetAttr(78, 1), -1; }, -1, kAudio},
      {"BexaAudioGetAttr", [&] { return BexaAudioGetAttr(78, &value), int64_t(value); }, 0, kAudio},
      {"AudProjectSetAttr", [] { return AudProjectSetAttr(1, 1), -1; }, -1, kAudio},
      {"AudProjectGetAttr", [&] { return AudProjectGetAttr(1, &value), int64_t(value); }, 0x55, kAudio},
      {"VEXOAudProjectSetAttr", [] { return VEXOAudProjectSetAttr(1, 1), -1; }, -1, kAudio},
      {"VEXOAudProjectGetAttr", [&] { return VEXOAudProjectGetAttr(1, &value), int64_t(value); }, 0x55, kAudio},
      {"AudProjectSetLimitVolume", [] { return AudProjectSetLimitVolume(1), -1; }, -1, kAudio},
      {"kdAudioInstallNotifier", [] { return kdAudioInstallNotifier(nullptr), -1; }, -1, kAudio},
      {"kdAudioInstallStreamhubCallBackExt", [] { return kdAudioInstallStreamhubCallBackExt(nullptr), -1; }, -1, kAudio},
      {"kdAudioWriteBackToLipSyncExt", [] { return kdAudioWriteBackToLipSyncExt(nullptr, 0, nullptr), -1; }, -1, kAudio},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, because the lambdas share this word by reference and an earlier
    // getter may have changed it.
    value = 0x55;
    LogCapture logs;
    EXPECT_EQ(c.result, c.call());
    std::vector<std::string> records = logs.Stop();
    // The audio entries that log the attribute first (INFO, not shown at FATAL) log the same.
    EXPECT_EQ(std::vector<std::string>{c.record}, records);
    ExpectLockFree();
  }
  // One check covers the whole loop: with its lookup failed, no entry may have reached a component
  // of the fake library.
  EXPECT_TRUE(fake->Journal().empty());
}

TEST_F(Frame, EntriesTraceUnderTheirNamesAndTheTraceOnlyGettersReturnZero) {
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_FINE;
  const struct {
    std::function<int64_t()> call;
    const char* traced;  // "" for an entry that does not trace
    // Here too, -1 stands for an entry without a result. The register read is multiplied by 0, so
    // its case holds whatever the register contains.
    int64_t result;
  } cases[] = {
      {[] { return kdSetHDMIHotPlugHandler(nullptr), -1; }, "kdSetHDMIHotPlugHandler", -1},
      {[] { return VexoSetTTWindow(1), -1; }, "VexoSetTTWindow", -1},
      {[] { return VexoSetDVMode(3, 1), -1; }, "VexoSetDVMode", -1},
      {[] { return VexoSetDVVM(3, 1), -1; }, "VexoSetDVVM", -1},
      {[] { return VexoSetWhiteBalance(3, 9), -1; }, "VexoSetWhiteBalance", -1},
      {[] { return VexoSetScart2Out(3, 1), -1; }, "VexoSetScart2Out", -1},
      {[] { return int64_t(VexoGetCVBSNoise(3)); }, "VexoGetCVBSNoise", 0},
      {[] { return VexoSetAFDMode(3, 1), -1; }, "VexoSetAFDMode", -1},
      {[] { return VexoConfigFunction(3, 1, 1), -1; }, "VexoConfigFunction", -1},
      {[] { return VexoSetBlackLevel(3, 1), -1; }, "VexoSetBlackLevel", -1},
      {[] { return VexoAutoCalibration(3, 1), -1; }, "VexoAutoCalibration", -1},
      {[] { return VexoAutoTuneWhiteBalance(3, 1), -1; }, "VexoAutoTuneWhiteBalance", -1},
      {[] { return VexoSetVGAClock(3, 1344), -1; }, "VexoSetVGAClock", -1},
      {[] { return int64_t(VexoGetVGAClock(3)); }, "VexoGetVGAClock", 0},
      {[] { return VexoSetVGAPhase(3, 17), -1; }, "VexoSetVGAPhase", -1},
      {[] { return int64_t(VexoGetVGAPhase(0x7FFFFFFF)); }, "VexoGetVGAPhase", 0},
      {[] { return SetDVSetManualAPL(3, 1, 2), -1; }, "SetDVSetManualAPL", -1},
      {[] { return VexoGetWindowLocation(3, 1), -1; }, "VexoGetWindowLocation", -1},
      {[] { return VexoInitVBI(3, 1), -1; }, "VexoInitVBI", -1},
      {[] { return VexoSetNoSignalBlueScreen(3, 1, 1), -1; }, "VexoSetNoSignalBlueScreen", -1},
      // entries traced under another name
      {[] { return VexoBMLOnOff(0, 1), -1; }, "VexoMHEGOnOff", -1},
      {[] { return VexoSetMEMCLevel(1), -1; }, "VexoSetMEMCMode", -1},
      {[] { return int64_t(VexoGetSyncPolarity(0, 0)); }, "VexoGetSignalSyncStatus", 0},
      {[] {
         uint16_t r, g, b;
         return VexoGetADCRGBOffset(0, &r, &g, &b), -1;
       },
       "VexoSetADCRGBOffset", -1},
      // entries that do not trace
      {[] { return int64_t(VexoGetMHEGOSDAddr(4)); }, "", 0},
      {[] { return int64_t(VexoReadRegister(0, 0x20, 0x31)) * 0; }, "", 0},
      {[] { return VexoSetWSS625Out(0), -1; }, "", -1},
      {[] { return int64_t(kdAudioGetTvSystem()); }, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.traced);
    LogCapture logs;
    EXPECT_EQ(c.result, c.call());
    std::vector<std::string> traces;
    // Keeps the records that start with the nine characters "client.h ". Since the client is not
    // started, entries such as VexoBMLOnOff also log a failed lookup under "Client ", which the
    // comparison must not see.
    for (const std::string& r : logs.Stop())
      if (r.compare(0, 9, "client.h ") == 0) traces.push_back(r);
    if (*c.traced) {
      // The pair has to appear once and in this order, so an entry that leaves early on a failed
      // lookup must still log OUT.
      EXPECT_EQ((std::vector<std::string>{std::string("client.h DisplayAPI FINE: ") + c.traced + " IN",
                                          std::string("client.h DisplayAPI FINE: ") + c.traced + " OUT"}),
                traces);
    } else {
      EXPECT_TRUE(traces.empty());
    }
  }
}

TEST_F(Frame, DefaultAttributesGoToTheHandlerWithoutTheLock) {
  ASSERT_EQ(1, Start());
  // Drops what Start journaled, so the three calls counted below are one for each entry called
  // here.
  fake->ClearJournal();
  EXPECT_EQ(1, VexoSetDefaultAttr(0x77, 5));
  uint32_t value = 0;
  EXPECT_EQ(1, VexoGetDefaultAttr(0x77, &value));
  EXPECT_EQ(5u, value);
  EXPECT_EQ(0, VexoGetDefaultAttr(0x78, &value));  // the database has no default for it
  const std::vector<FakeCall> calls = fake->Calls();
  ASSERT_EQ(3u, calls.size());
  for (const FakeCall& c : calls) EXPECT_FALSE(c.locked) << c.text;

  ServiceTest()->BlockModule("hyx.hxdhandler", 1);
  // Differs from the stored 5 and from 0, so the check below proves that a failed lookup leaves
  // the caller's word alone.
  value = 0x99;
  LogCapture logs;
  EXPECT_EQ(0, VexoGetDefaultAttr(0x77, &value));
  EXPECT_EQ(0x99u, value);
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: GetModule hyx.hxdhandler failed"}, logs.Stop());
}

TEST_F(Frame, TheUMACAgentModuleIsWrittenAndForgetsItsStateUnderTheLock) {
  ASSERT_EQ(1, Start());
  ASSERT_EQ(0x400u, Named("dwUMACAgent"));
  // Fetched before the journal is cleared, because this lookup goes through the journaling handler
  // too and would add another "hxd GetModule 0x400".
  TIHXDModule* agent = Handler()->GetModule(0x400);
  ASSERT_NE(nullptr, agent);
  fake->ClearJournal();
  VexoUMACAgentInitial();
  const std::vector<FakeCall> calls = fake->Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("hxd WriteModule 0x400 0", calls[0].text);
  EXPECT_EQ("hxd GetModule 0x400", calls[1].text);
  EXPECT_TRUE(calls[0].locked && calls[1].locked);
  // The pointer taken earlier is to the module the entry worked on, so its own counter shows the
  // one write even though the state has been reset.
  EXPECT_EQ(1u, agent->GetWriteCount());
  EXPECT_EQ(0xFFFFFFFFu, agent->GetCurrentState());  // written, then forgotten

  // An agent id the database does not know: written (and refused), nothing else.
  GetModuleService()->SetDwordValue("dwUMACAgent", 0x999);
  LogCapture logs;
  VexoUMACAgentInitial();
  ExpectLockFree();
}

TEST_F(Frame, AnExceptionOfAComponentStaysInsideTheEntry) {
  ASSERT_EQ(1, Start());
  // Matched by prefix, so one script makes SetOutputDevice throw for both entries below, whatever
  // arguments they pass.
  fake->SetThrowing("sourcemanager SetOutputDevice");
  LogCapture logs;
  VexoSetMPSource(0, 1, 0, 0);
  VexoSetCVBSOutSource(0, 0, 1);
  // Each record names the entry that contained the exception, and the second shows that the client
  // still reaches the component after the first failure.
  EXPECT_EQ((std::vector<std::string>{
                "Client DisplayAPI FATAL: VexoSetMPSource: a component failed with an exception",
                "Client DisplayAPI FATAL: VexoSetCVBSOutSource: a component failed with an exception"}),
            logs.Stop());
  ExpectLockFree();

  fake->SetThrowing("audio GetAttr");
  // The entry has no result, so the word is how its caller learns of the failure: 0x55 must become
  // 0, the same as before the start.
  uint32_t value = 0x55;
  BexaAudioGetAttr(1, &value);
  EXPECT_EQ(0u, value);
  ExpectLockFree();

  // The client is shut down first so that the next Start runs its setup again and reaches
  // VEXOReset, where the exception must turn into the result 0.
  EXPECT_EQ(0, VexoClientFinal());
  fake->SetThrowing("chip VEXOReset");
  EXPECT_EQ(0, Start());
  ExpectLockFree();
}

}  // namespace
}  // namespace paneltest
