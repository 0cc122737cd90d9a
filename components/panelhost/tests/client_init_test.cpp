// Start-up and shut-down of the display side: the calls in their order, the text on standard
// error, the chip's start-up registers, the picture-quality algorithms, the failures that end a
// start, a missing database, a second start after the end, and vertical-sync callbacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "client_fixture.h"
#include "hyxrt/hyx_os.h"
#include "sim/regbus.h"
#include "tvtest/tvtest.h"

namespace paneltest {
namespace {

class ClientInit : public Client {};

std::atomic<int> g_hotPlugPort{-1};
void HotPlug(uint8_t port) { g_hotPlugPort = port; }

// The writes between two journaled calls (markers that start with the texts given).
std::vector<RegWrite> Between(const std::vector<RegWrite>& trace, const std::string& from, const std::string& to) {
  std::vector<RegWrite> out;
  bool inside = false;
  for (const RegWrite& w : trace) {
    if (!w.marker.empty()) {
      if (w.marker.compare(0, from.size(), from) == 0) inside = true;
      else if (inside && w.marker.compare(0, to.size(), to) == 0) break;
      continue;
    }
    if (inside) out.push_back(w);
  }
  return out;
}

TEST_F(ClientInit, CallsInOrderTheTextOnStandardErrorAndTheStartupRegisters) {
  // Register contents the start-up changes bit by bit.
  SetChipByte(0x1502883E, 0xFF);
  SetChipByte(kPage20 + 0x9F, 0x01);
  SetChipByte(kPage0 + 0x7D, 0x40);
  sim::WritePhys(0x15022064, 4, 0x12345678);
  g_hotPlugPort = -1;
  VexoSetHDMIHotPlug(&HotPlug);  // before start-up: kept
  EXPECT_TRUE(fake->Journal().empty());

  testing::internal::CaptureStderr();
  ASSERT_EQ(1, Start());
  EXPECT_EQ(
      "\x1b[36;1;4mFileName      : /Misc/database.Mvb\nPanel host test database\x1b[0m"
      "\x1b[36;1;4mHYX System library V1.12, HYX Display library V1.4\n\x1b[0m",
      testing::internal::GetCapturedStderr());

  const std::vector<std::string> expected = {
      "hxd Activate",
      "hxd GetHXDDescription",
      // the settings database of panel 1 (row 1)
      "hxd SetDefaultAttr 0x101 0x11",
      "hxd SetDefaultAttr 0x102 0x12",
      "hxd SetDefaultAttr 0x8 0x80",
      "hxd WriteModule 0x501 0",
      "hxd WriteModule 0x502 0",
      "hxd WriteModule 0x301 0",
      // the chip reset, after "PIPDisplayWindow" was stored
      "custom Activate",
      "chip Activate",
      "chip VEXOReset PIPDisplayWindow=3",
      // the six picture algorithms, looked up, then started
      "quality Activate",
      "quality.bbd Activate",
      "quality.vlpf Activate",
      "quality.sres Activate",
      "quality.moviedetect Activate",
      "quality.dci Activate",
      "quality.backlight Activate",
      "quality.bbd Init 227",
      "quality.vlpf Init null",
      "quality.moviedetect Init null",
      "quality.moviedetect Enable",
      "quality.moviedetect SetLevel 0",
      "quality.dci Init null",
      "quality.backlight Init null",
      "pq SetPQCallback both",
      "audio Activate",
      // the hot-plug handler given before start-up
      "device Activate",
      "device.hdmi Activate",
      "device.hdmi kdSetHDMIHotPlugHandler handler",
  };
  EXPECT_EQ(expected, fake->Journal());
  EXPECT_EQ(7, g_hotPlugPort.load());
  TIModuleServiceTest* test = ServiceTest();
  ASSERT_NE(nullptr, test);
  EXPECT_EQ(1u, test->GetLookupCount("hyx.timeservice"));
  EXPECT_EQ(1u, test->GetLookupCount("hyx.messagemanager"));

  const std::vector<RegWrite> trace = Trace();
  // The gamma table is switched on between the chip reset and the picture algorithms.
  EXPECT_EQ((std::vector<RegWrite>{{kPage0 + 0x7D, 1, 0x41, ""}}),
            Between(trace, "chip VEXOReset", "quality Activate"));
  // The chip's start-up registers end the start, in this order.
  std::vector<RegWrite> startup = {{0x1502883E, 1, 0xF9, ""}, {kPage20 + 0x9F, 1, 0x07, ""}};
  for (uint32_t i = 0; i < 9; i++) {
    startup.push_back({0x15028D01 + 3 * i, 1, 0x00, ""});
    startup.push_back({0x15028D02 + 3 * i, 1, 0x80, ""});
    startup.push_back({0x15028D03 + 3 * i, 1, 0x80, ""});
  }
  startup.push_back({0x15028D00, 1, 0x16, ""});
  startup.push_back({0x15022064, 4, 0x12345671, ""});
  ASSERT_GE(trace.size(), startup.size());
  EXPECT_EQ(startup, std::vector<RegWrite>(trace.end() - long(startup.size()), trace.end()));
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(ClientInit, WithAPictureAlgorithmMissingNoneIsStarted) {
  for (const char* missing : {"bbd", "vlpf", "sres", "moviedetect", "dci", "backlight"}) {
    SCOPED_TRACE(missing);
    fake->Reset();
    fake->SetMissing(std::string("hyx.quality.") + missing, true);
    LogCapture logs;
    ASSERT_EQ(1, Start());
    EXPECT_TRUE(logs.Stop().empty());  // nothing is logged for them
    for (const std::string& call : fake->Journal()) {
      EXPECT_EQ(std::string::npos, call.find(" Init")) << call;
      EXPECT_EQ(std::string::npos, call.find(" Enable")) << call;
      EXPECT_EQ(std::string::npos, call.find(" SetLevel")) << call;
    }
    EXPECT_EQ(0, VexoClientFinal());
  }
}

TEST_F(ClientInit, AMissingModuleEndsTheStartWithItsLookupText) {
  const struct {
    const char* missing;
    const char* record;
    const char* lastCall;  // what the start reached
  } cases[] = {
      {"hyx.hxdhandler", "Client DisplayAPI FATAL: GetModule hyx.hxdhandler failed", "hxd Activate"},
      {"hyx.custom.chip", "Client DisplayAPI FATAL: GetModule hyx.custom.chip failed", "custom Activate"},
      {"hyx.timeservice", "Client DisplayAPI FATAL: GetModule hyx.timeservice failed", "audio Activate"},
      {"hyx.messagemanager", "Client DisplayAPI FATAL: GetModule hyx.messagemanager failed", "audio Activate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    fake->Reset();
    fake->SetMissing(c.missing, true);
    // The system services are real: they are blocked in the module service once it exists.
    if (std::string(c.missing).find("hyx.hxd") != 0 && std::string(c.missing).find("hyx.custom") != 0) {
      fake->SetMissing("hyx.custom.chip", true);
      ASSERT_EQ(0, Start());
      ASSERT_NE(nullptr, ServiceTest());
      ServiceTest()->BlockModule(c.missing, 1);
      fake->SetMissing("hyx.custom.chip", false);
      fake->ClearJournal();
    }
    LogCapture logs;
    EXPECT_EQ(0, Start());
    const std::vector<std::string> records = logs.Stop();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(c.record, records.back());
    ASSERT_FALSE(fake->Journal().empty());
    EXPECT_EQ(c.lastCall, fake->Journal().back());
    EXPECT_EQ(0, hyx_vexo_sem_held());
    EXPECT_EQ(0, VexoClientFinal());
  }
}

TEST_F(ClientInit, WithoutADatabaseTheStartFailsAndTheNextOneReusesTheService) {
  ASSERT_EQ(0, unlink((tvtest::Root() + "/Misc/database.Mvb").c_str()));
  LogCapture logs;
  EXPECT_EQ(0, Start());
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: Can not open Mvb Data File:/opt/Mvb/database.Mvb"},
            logs.Stop());
  TIModuleService* service = GetModuleService();
  ASSERT_NE(nullptr, service);
  const uint32_t serial = service->GetSerial();
  EXPECT_TRUE(fake->Journal().empty());

  // The default file serves when the one named does not exist.
  WriteDatabase(Database(), "/opt/Mvb/database.Mvb");
  EXPECT_EQ(1, VexoClientInit("/Misc/none.Mvb", 1, 1, 0));
  EXPECT_EQ(service, GetModuleService());
  EXPECT_EQ(serial, GetModuleService()->GetSerial());
  const char* path = nullptr;
  ASSERT_EQ(ZU_OK, service->GetStringValue("MvbFile", &path));
  EXPECT_STREQ("/opt/Mvb/database.Mvb", path);
  EXPECT_EQ(0x404u, Named("dwLVDSFormatID"));
}

TEST_F(ClientInit, AfterTheEndNothingOfTheOldServiceIsUsedAndAStartWorksAgain) {
  ASSERT_EQ(1, Start());
  const uint32_t firstSerial = GetModuleService()->GetSerial();
  const TPQCallback pq = fake->PQCallback();
  ASSERT_NE(nullptr, pq.writeModule);
  EXPECT_EQ(1, pq.writeModule(0x300, 0));  // through the module helper to the handler
  BexaAudioSetAttr(74, 1);
  EXPECT_EQ(0, VexoClientFinal());
  EXPECT_EQ(nullptr, GetModuleService());

  fake->ClearJournal();
  LogCapture logs;
  BexaAudioSetAttr(74, 2);           // the shim's cached driver is gone with the service
  EXPECT_EQ(0, pq.writeModule(0x300, 0));  // so is the module helper
  VexoSetMPSource(0, 1, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"aud_drvUlbi AudioDrv FATAL: Module service not initialized in aud_drv",
                                      "Client DisplayAPI FATAL: GetModule hyx.sourcemanager failed"}),
            logs.Stop());
  EXPECT_TRUE(fake->Journal().empty());

  ASSERT_EQ(1, Start());
  ASSERT_NE(nullptr, GetModuleService());
  EXPECT_NE(firstSerial, GetModuleService()->GetSerial());
  fake->ClearJournal();
  BexaAudioSetAttr(74, 3);
  VexoSetMPSource(0, 1, 0, 0);
  EXPECT_EQ(1, fake->PQCallback().writeModule(0x300, 0));
  EXPECT_EQ((std::vector<std::string>{"audio SetAttr 74 0x3", "sourcemanager Activate",
                                      "sourcemanager SetOutputDevice 0 0x10005", "hxd WriteModule 0x300 0"}),
            fake->Journal());
}

TEST_F(ClientInit, AHotPlugHandlerAfterTheStartGoesStraightToTheHDMIInput) {
  ASSERT_EQ(1, Start());
  fake->ClearJournal();
  g_hotPlugPort = -1;
  VexoSetHDMIHotPlug(&HotPlug);
  VexoSetHDMIEQToggle(nullptr);
  EXPECT_EQ((std::vector<std::string>{"device.hdmi kdSetHDMIHotPlugHandler handler",
                                      "device.hdmi kdSetHDMIEQToggleHandler null"}),
            fake->Journal());
  EXPECT_EQ(7, g_hotPlugPort.load());
}

// Vertical-sync callbacks: the message manager that the start started calls them once a frame of
// the board's display, under the display lock.
struct Frames {
  std::atomic<int> count{0};
  std::atomic<int> unlocked{0};
};
void CountFrame(void* data) {
  auto* frames = static_cast<Frames*>(data);
  if (!hyx_vexo_sem_held()) frames->unlocked++;
  frames->count++;
}

TEST_F(ClientInit, VerticalSyncCallbacksRunOnceAFrameUntilRemoved) {
  Frames kept, removed;
  EXPECT_EQ(0, VexoInstallVsyncCallback(&CountFrame, &kept));  // before the start
  ASSERT_EQ(1, Start());
  ASSERT_EQ(1, VexoInstallVsyncCallback(&CountFrame, &kept));
  ASSERT_EQ(1, VexoInstallVsyncCallback(&CountFrame, &removed));
  ASSERT_TRUE(tvtest::WaitFor([&] { return removed.count >= 2; }));
  ASSERT_EQ(1, VexoUninstallVsyncCallback(&CountFrame, &removed));
  const int removedFrames = removed.count, keptFrames = kept.count;
  ASSERT_TRUE(tvtest::WaitFor([&] { return kept.count >= keptFrames + 3; }));
  EXPECT_EQ(removedFrames, removed.count);
  EXPECT_EQ(0, kept.unlocked + removed.unlocked);
  EXPECT_EQ(1, VexoUninstallVsyncCallback(&CountFrame, &kept));
}

}  // namespace
}  // namespace paneltest
