// The audio entries: one lookup of the audio driver for each of its two interfaces, the lock
// around attribute calls, the callbacks passed through, and a missing driver.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

class Audio : public Client {};

// These two only supply non-null addresses; the journal notes that a function arrived, and the
// test expects nothing from their bodies.
void Notifier(EM_VEXOAUD_Notify, UN_VEXOAUD_NotifyParam) {}
void SOCData(uint8_t*, uint32_t, TOSOCAUDINFO*) {}

TEST_F(Audio, TheDriverIsLookedUpOnceAndEveryCallForwarded) {
  ASSERT_EQ(1, Start());
  TIModuleServiceTest* test = ServiceTest();
  // The start already performs the first lookup, so the entries below must get by without adding
  // to this count.
  EXPECT_EQ(1u, test->GetLookupCount("hyx.audio"));  // by the start
  fake->ClearJournal();
  fake->SetAudioValue(0x1234);
  // The attribute lines are logged at INFO, so the level is set to let the capture see them.
  HYX_LogManager::GetLogger("AudioDrv")->level = HYX_LOG_INFO;
  LogCapture logs;
  BexaAudioSetAttr(74, 1);
  BexaAudioSetAttr(0x153, 2);  // attribute 0x53: only the low byte counts
  uint32_t value = 0;
  BexaAudioGetAttr(78, &value);
  EXPECT_EQ(0x1234u, value);
  kdAudioInstallNotifier(&Notifier);
  kdAudioInstallStreamhubCallBackExt(&SOCData);
  uint8_t data[8] = {};
  kdAudioWriteBackToLipSyncExt(data, sizeof data, nullptr);
  // Still one after six calls: the driver found at the start is kept and used again.
  EXPECT_EQ(1u, test->GetLookupCount("hyx.audio"));

  AudProjectSetAttr(5, 6);  // the project interface: its own first lookup
  value = 0;
  AudProjectGetAttr(7, &value);
  EXPECT_EQ(0x1234u, value);
  VEXOAudProjectSetAttr(8, 9);
  VEXOAudProjectGetAttr(10, &value);
  // Only the low byte counts here too: 0x101 reaches the driver as 1.
  AudProjectSetLimitVolume(0x101);
  EXPECT_EQ(2u, test->GetLookupCount("hyx.audio"));

  // Calls marked "(unlocked)" were made without the display lock. The Bexa and AudProject
  // attribute calls hold it; the installers, the lip-sync write and the VEXOAudProject pair do
  // not.
  EXPECT_EQ((std::vector<std::string>{
                "audio SetAttr 74 0x1", "audio SetAttr 83 0x2", "audio GetAttr 78",
                "audio Install_NotifierFunc function (unlocked)", "audio Install_SOCDataFunc function (unlocked)",
                "audio WriteLipExt 8 (unlocked)", "audio ProjSetAttr 5 0x6", "audio ProjGetAttr 7",
                "audio ProjSetAttr 8 0x9 (unlocked)", "audio ProjGetAttr 10 (unlocked)", "audio ProjSetAVLStatus 1"}),
            Calls());
  // The log prints attributes in hexadecimal and the journal in decimal, so 74 appears as 4A and
  // 78 as 4E. The VEXOAudProject calls and the volume limit log nothing.
  EXPECT_EQ((std::vector<std::string>{"aud_drvUlbi AudioDrv INFO: ucAttr: 4A, dwVal: 1",
                                      "aud_drvUlbi AudioDrv INFO: ucAttr: 53, dwVal: 2",
                                      "aud_drvUlbi AudioDrv INFO: ucAttr: 4E, *pdwVal: 1234",
                                      "aud_drvUlbi AudioDrv INFO: ucAttr: 5, dwVal: 6",
                                      "aud_drvUlbi AudioDrv INFO: ucAttr: 7, *pdwVal: 1234"}),
            logs.Stop());
  // Each lock taken by the entries has been given back.
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Audio, AMissingDriverLeavesTheValueZeroAndIsLookedUpAgain) {
  fake->SetMissing("hyx.audio", true);
  ASSERT_EQ(1, Start());
  TIModuleServiceTest* test = ServiceTest();
  // Taken after the start, whose own failed lookups are not the subject here; the later counts are
  // relative to it.
  const uint32_t lookups = test->GetLookupCount("hyx.audio");
  uint32_t value = 0x55;
  LogCapture logs;
  BexaAudioGetAttr(78, &value);
  // This entry clears the value before it looks for the driver, so 0x55 does not survive.
  EXPECT_EQ(0u, value);
  value = 0x55;
  AudProjectGetAttr(7, &value);  // not cleared first
  EXPECT_EQ(0x55u, value);
  EXPECT_EQ((std::vector<std::string>{"aud_drvUlbi AudioDrv FATAL: GetModule hyx.audio failed",
                                      "aud_drvUlbi AudioDrv FATAL: GetModule hyx.audio failed"}),
            logs.Stop());
  // One lookup for each failed call: a failure is not remembered, which lets a driver that turns
  // up later be found.
  EXPECT_EQ(lookups + 2, test->GetLookupCount("hyx.audio"));

  fake->SetMissing("hyx.audio", false);
  fake->SetAudioValue(9);
  BexaAudioGetAttr(78, &value);
  BexaAudioGetAttr(78, &value);
  EXPECT_EQ(9u, value);
  // Of the last two reads only the first looks the driver up, which makes two failures plus one
  // success.
  EXPECT_EQ(lookups + 3, test->GetLookupCount("hyx.audio"));
}

TEST_F(Audio, BeforeTheSettingsHandOverTheServiceTheAttributeIsLoggedAndNothingSet) {
  HYX_LogManager::GetLogger("AudioDrv")->level = HYX_LOG_INFO;
  LogCapture logs;
  // Start() has not run, so there is no module service. The INFO line comes first because the
  // attribute is logged before the service is checked.
  BexaAudioSetAttr(74, 1);
  EXPECT_EQ((std::vector<std::string>{"aud_drvUlbi AudioDrv INFO: ucAttr: 4A, dwVal: 1",
                                      "aud_drvUlbi AudioDrv FATAL: Module service not initialized in aud_drv"}),
            logs.Stop());
  // The entries that do nothing.
  EXPECT_EQ(0, kdAudioGetTvSystem());
  kdAudioWriteBackToLipSync();
  kdAudioInstallStreamhubCallBack(nullptr);
  kdAudioInstallFreqChangeNotifier(nullptr);
  kdAudioInstallDataFormatchangeNotifier(nullptr);
  VexoSetAudioDataFormatchangeHandler(nullptr);
  VexoExtAudioDemoSpecify(1);
  // Covers the attribute call above as well: nothing at all reached the driver.
  EXPECT_TRUE(fake->Journal().empty());
}

}  // namespace
}  // namespace paneltest
