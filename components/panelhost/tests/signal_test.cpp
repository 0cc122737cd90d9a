// The signal entries: the analog decoder's detection masks, the HDMI signal and status of the
// picture shown, the caller's handlers reaching the components, and missing components.
#include <gtest/gtest.h>

#include <cstring>

#include "client_fixture.h"
#include <algorithm>

#include "display/component_common.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

// Calls the client's signal entries on a started client and compares the component calls they
// cause, the values they return and the structures they fill. SetUp starts the client and empties
// the journal, so Calls lists what the test itself caused. Tests steer the components through
// fake: SetSignal gives a device its signal and SetOutput puts a device on the main picture (0) or
// the sub picture (1), an empty name taking it away. These settings have to come before the call
// under test, and several tests build on the outputs set a few lines earlier.
class Signal : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a client that
    // did not start.
    ASSERT_EQ(1, Start());
    fake->ClearJournal();
  }
};

TEST_F(Signal, DetectionMasksEnableTheirColourSystems) {
  // Calls are expected from the lowest bit up: mask 0x24 has bits 2 and 5 set and gives 0x20002,
  // then 0x20003. DisableMode 0xFF comes first, so that systems enabled by an earlier mask do not
  // stay on. Just the low byte counts, which makes 0x124 the same as 0x24.
  const struct {
    uint32_t mask;
    std::vector<std::string> calls;
  } cases[] = {
      {0x24, {"device.parvo DisableMode 0xFF", "device.parvo EnableMode 0x20002", "device.parvo EnableMode 0x20003"}},
      {0x40, {"device.parvo DisableMode 0xFF", "device.parvo EnableMode 0x20008"}},
      {0x80, {"device.parvo EnableMode 0xFF"}},  // above 0x40: all, whatever the bits
      {0x41, {"device.parvo EnableMode 0xFF"}},
      {0x3F,
       {"device.parvo DisableMode 0xFF", "device.parvo EnableMode 0x20005", "device.parvo EnableMode 0x20007",
        "device.parvo EnableMode 0x20002", "device.parvo EnableMode 0x20004", "device.parvo EnableMode 0x20006",
        "device.parvo EnableMode 0x20003"}},
      {0, {"device.parvo DisableMode 0xFF"}},
      {0x124, {"device.parvo DisableMode 0xFF", "device.parvo EnableMode 0x20002", "device.parvo EnableMode 0x20003"}},
  };
  for (const auto& c : cases) {
    fake->ClearJournal();
    VexoSetParvoDetectSignal(0, c.mask);
    EXPECT_EQ(c.calls, Calls()) << std::hex << c.mask;
  }
  // The entry after those of bits 0 to 6 holds 0xFF, the code the masks above 0x40 send.
  EXPECT_EQ(0xFFu, dwParvoEnableMap[7]);
}

TEST_F(Signal, TheHDMISignalComesBackInTheCallersVideoCodeOnlyFromTheMainPicture) {
  fake->SetSignal("hdmi", 0x2000B);
  fake->SetOutput(0, "hdmi");
  EXPECT_EQ(131, VexoGetHDMIMode(0));  // the video code, not the PC code 243
  fake->SetSignal("hdmi", 0x20011);    // no caller's code
  EXPECT_EQ(0, VexoGetHDMIMode(0));

  // Back to a signal that has a code; otherwise the 0 expected next could come from the signal
  // instead of the choice of picture.
  fake->SetSignal("hdmi", 0x2000B);
  fake->SetOutput(0, "mpeg");
  fake->SetOutput(1, "hdmi");
  EXPECT_EQ(0, VexoGetHDMIMode(0));  // the main picture has a device: the sub picture's is not asked
  fake->SetOutput(0, "");
  EXPECT_EQ(131, VexoGetHDMIMode(0));
}

TEST_F(Signal, TheHDMIStatusIsFilledFieldByFieldOrZeroed) {
  TVexoHDMIStatus status;
  // The 0xAA fill makes a byte the call leaves alone visible in the memcmp below.
  memset(&status, 0xAA, sizeof status);
  VexoGetHDMIStatus(0, &status);  // no device on either output
  const TVexoHDMIStatus zero = {};
  EXPECT_EQ(0, memcmp(&zero, &status, sizeof status));

  // With the main picture empty, the status is taken from the sub picture's device, unlike the
  // audio mode further down.
  fake->SetOutput(1, "hdmi");
  VexoGetHDMIStatus(0, &status);
  EXPECT_EQ(1, status.isHDMI);
  EXPECT_EQ(16u, status.videoFormat);
  EXPECT_EQ(48000u, status.audioSampleRate);
  EXPECT_EQ(2, status.audioFormat);  // the low byte

  uint8_t mode = 0xAA;
  EXPECT_EQ(0u, VexoGetHDMIAudioMode(0, &mode));  // only the main picture counts
  EXPECT_EQ(0, mode);
  fake->SetOutput(0, "hdmi");
  EXPECT_EQ(0u, VexoGetHDMIAudioMode(0, &mode));  // 0 also when it writes 1
  EXPECT_EQ(1, mode);

  fake->ClearJournal();
  // The component receives the low byte: 0x105 arrives as 5.
  VexoSetHDMIFormat(0, 0x105);
  EXPECT_EQ(std::vector<std::string>{"device.hdmi SetHDMIVideoFormat 5"}, Calls());
}

// These are just addresses to install; their empty bodies are not what the test checks.
void Changing(int) {}
void Changed(int, int) {}
void ToFromDVI(int) {}

TEST_F(Signal, HandlersAreInstalledUnderTheLockAndNullRemoves) {
  VexoSetVideoSignalChangingHandler(&Changing);
  VexoSetVideoSignalChangedHandler(&Changed);
  VexoSetHDMIToFromDVIHandler(&ToFromDVI);
  VexoSetVideoSignalChangedHandler(nullptr);
  // The journal tells a handler from null, so the last entry shows that null is passed on to the
  // component and not dropped by the client.
  EXPECT_EQ((std::vector<std::string>{"sourcemanager SetBeforeSignalChangeCallBack handler",
                                      "sourcemanager SetAfterSignalChangeCallback handler",
                                      "device.hdmi SetHDMIToFromDVIHandler handler",
                                      "sourcemanager SetAfterSignalChangeCallback null"}),
            Calls());
}

// Free-run messages as {output, requester, flag}.
class FreeRunRecorder : public TIEventHandler {
 public:
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  // References are not counted, because the recorder lives on the test's stack and nothing may
  // delete it.
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* m) override {
    // Word 4 is cut to its low byte here, so the flag 0x101 is recorded as 1.
    messages.push_back({m->Word(1), m->Word(3), m->Word(4) & 0xFF});
    return ZU_OK;
  }
  std::vector<std::vector<uintptr_t>> messages;
};

TEST_F(Signal, OutputStatusFreeRunAndTheHDMIFlagRegister) {
  EXPECT_EQ(0, VexoGetSignalSyncStatus(1));  // no sub picture
  fake->SetOutput(1, "parvo");
  EXPECT_EQ(1, VexoGetSignalSyncStatus(1));
  EXPECT_EQ(60, VexoGetCRTCFrameRate(0));

  void* manager = nullptr;
  ASSERT_EQ(ZU_OK, GetModuleService()->GetModule("hyx.messagemanager", IID_TIMessageManager, &manager));
  FreeRunRecorder recorder;
  static_cast<TIMessageManager*>(manager)->RegisterHandler(9, &recorder);
  // Runs while the recorder is already registered: a message sent without a main device would
  // appear as an extra entry in the list compared below.
  VexoSyncLockEnable(0, 1);  // no device on the main picture: nothing
  fake->SetOutput(0, "mpeg");
  VexoSyncLockEnable(0, 0x101);
  // The recorder has to be unregistered before the test returns, or the message manager would keep
  // a pointer to a destroyed object while the client is torn down.
  static_cast<TIMessageManager*>(manager)->UnregisterHandler(9, &recorder);
  EXPECT_EQ((std::vector<std::vector<uintptr_t>>{{0, 0, 1}}), recorder.messages);

  uint8_t isHDMI = 0xAA;
  // The client reads the flag from register 0x15 of logical page 0x2B. The values 0x03 and 0x02
  // differ in bit 0 alone, so that bit decides the answer while bit 1 stays set.
  kdSetVyroLogicalPage(0x2B);
  kdWriteIndexPort(0x15, 0x03);
  VexoGetHDMIorDVI(&isHDMI);
  EXPECT_EQ(1, isHDMI);
  kdWriteIndexPort(0x15, 0x02);
  VexoGetHDMIorDVI(&isHDMI);
  EXPECT_EQ(0, isHDMI);
}

TEST_F(Signal, MissingComponentsGiveTheFailureValues) {
  // The decoder is blocked after SetUp has started the client, so the three calls below meet the
  // failure and not the start.
  ServiceTest()->BlockModule("hyx.device.parvo", 1);
  TComponentCommon::ForgetUniqueModules();
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_FATAL;
  fake->ClearJournal();
  LogCapture logs;
  // The failure values differ: 0xFF for the colour system, where 0 is returned for the signal.
  EXPECT_EQ(0xFF, VexoGetColorSystem(0));
  EXPECT_EQ(0, VexoGetParvoSignal(0));
  VexoSetParvoDetectSignal(0, 4);
  const std::vector<std::string> records = logs.Stop();
  EXPECT_TRUE(Calls().empty());
  // The three texts differ in their capital letter or their ending, and whole records are
  // compared, so each one has to be logged exactly as written.
  EXPECT_NE(records.end(), std::find(records.begin(), records.end(), "Client DisplayAPI FATAL: get hyx.device.parvo failed"));
  EXPECT_NE(records.end(), std::find(records.begin(), records.end(), "Client DisplayAPI FATAL: Get hyx.device.parvo failed"));
  EXPECT_NE(records.end(), std::find(records.begin(), records.end(), "Client DisplayAPI FATAL: get hyx.device.parvo"));
  // The display lock must be given back on the failure paths too; a count left above 0 here would
  // mean an early return that kept it.
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
