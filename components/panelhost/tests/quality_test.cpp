// The picture-quality entries against the fake quality items: the command and backlight tables,
// the getters' widths, the calibration item bound by the first call, freeze requests.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

// Notes the output and flag of each message it is handed. It lives on the test's stack, so it has
// to be unregistered before the test returns.
class FreezeRecorder : public TIEventHandler {
 public:
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  // No count is kept: the recorder is a local object, so Release must not delete it.
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* m) override {
    // Words 1 and 3 carry the second and third arguments of VexoSetVideoFreeze; the flag is cut to
    // a byte.
    messages.push_back({uint32_t(m->Word(1)), uint8_t(m->Word(3))});
    return ZU_OK;
  }
  std::vector<std::pair<uint32_t, uint8_t>> messages;  // {output, flag}
};

class Quality : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    fake->ClearJournal();
  }
  // Both values outlast a single test. Without the reset, a freeze test's first request could
  // equal the last one and be dropped, and the backlight test would not find its initial 100.
  void TearDown() override {
    VexoSetVideoFreeze(0, 0, 0);        // the library's last request back to none
    VexoBackLightSetAttr(15, 100);      // and the backlight's remembered value
    Client::TearDown();
  }
};

TEST_F(Quality, PictureCommandsReachTheirItems) {
  // The setting 0x132 is cut to 0x32, which the backlight rows show as decimal 50. Command 24
  // makes two calls, 45 sets the level before attribute 1213, and 2 and 47 reach no item.
  const struct {
    uint32_t command;
    std::vector<std::string> calls;
  } cases[] = {
      {1, {"quality.nr Write 0 0x32"}},
      {3, {"quality.blackextension Write 0 0x32"}},
      {4, {"quality.whiteextension Write 0 0x32"}},
      {5, {"quality.bluestretch Write 0 0x32"}},
      {7, {"quality.dci Write 0 0x32"}},
      {12, {"quality.colorskin Write 0 0x32"}},
      {20, {"quality.mpegnr Write 0 0x32"}},
      {21, {"quality.memc Write 0 0x32"}},
      {22, {"quality.moviedetect Write 0 0x32"}},
      {44, {"quality.sres Write 0 0x32"}},
      {24, {"quality.backlight Set 1213 50", "quality.backlight Set 1207 50"}},
      {45, {"quality.backlight SetLevel 255", "quality.backlight Set 1213 50"}},
      {46, {"quality.backlight Set 1205 50"}},
      {2, {}},
      {47, {}},
  };
  for (const auto& c : cases) {
    fake->ClearJournal();
    VexoSetPictureCmd(0, c.command, 0x132);  // only the setting's low byte counts
    EXPECT_EQ(c.calls, Calls()) << c.command;
  }
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Quality, BacklightAttributesAndTheRememberedValue) {
  VexoBackLightSetAttr(0, 0);  // before any attribute 15: 100
  // Row order matters: attribute 15 stores 7, and the attribute 0 row after it must then write 7
  // to 1213 instead of 100. Its level is 255 because the value is not zero; the opening call with
  // 0 gave level 0.
  const struct {
    uint32_t attr;
    std::vector<std::string> calls;
  } cases[] = {
      {1, {"quality.backlight Set 1200 7"}},   {6, {"quality.backlight Set 1205 7"}},
      {8, {"quality.backlight Set 1207 7"}},   {13, {"quality.backlight Set 1211 7"}},
      {14, {"quality.backlight Set 1212 7"}},  {15, {"quality.backlight Set 1213 7"}},
      {0, {"quality.backlight SetLevel 255", "quality.backlight Set 1213 7"}},
      {2, {}}, {5, {}}, {7, {}}, {9, {}}, {12, {}}, {16, {}},
  };
  // Read before the loop, whose first step clears the journal.
  std::vector<std::string> first = Calls();
  EXPECT_EQ((std::vector<std::string>{"quality.backlight SetLevel 0", "quality.backlight Set 1213 100"}), first);
  for (const auto& c : cases) {
    fake->ClearJournal();
    VexoBackLightSetAttr(c.attr, 7);
    EXPECT_EQ(c.calls, Calls()) << c.attr;
  }
}

TEST_F(Quality, UserSettingsAndTheGettersWidths) {
  VexoSetContrast(0, 2, 0x10203);  // 16 bits of the value
  // The last two arguments are cut to their low byte, so 0x303 and 0x404 arrive as 3 and 4.
  VexoSetHueSatByHSCB(0, 1, 2, 0x303, 0x404);
  VexoSetScreenColor(0, 0x01123456);
  // Hue comes back 16 bits wide, sharpness and saturation 8 bits: 0x5678 against 0x78.
  EXPECT_EQ(0x5678, VexoGetHue(0, 1));
  EXPECT_EQ(0x78, VexoGetSharpness(0, 1));
  EXPECT_EQ(0x78, VexoGetSaturation(0, 1));
  EXPECT_EQ((std::vector<std::string>{"quality.contrast Write 2 0x203", "quality.hue SetHueSaturation 1 2 3 4",
                                      "quality.screencolor Write 0 0x1123456", "quality.hue Read 1",
                                      "quality.sharpness Read 1", "quality.saturation Read 1"}),
            Calls());

  // With the item blocked, the getter returns 0 and the setter does nothing more than log, one
  // record for each failed lookup.
  ServiceTest()->BlockModule("hyx.quality.contrast", 1);
  LogCapture logs;
  EXPECT_EQ(0, VexoGetContrast(0, 1));
  VexoSetContrastByHSCB(0, 1, 2, 3);
  EXPECT_EQ((std::vector<std::string>{"Client DisplayAPI FATAL: GetModule hyx.quality.contrast failed",
                                      "Client DisplayAPI FATAL: GetModule hyx.quality.contrast failed"}),
            logs.Stop());
}

TEST_F(Quality, TheFirstCalibrationCallOnlyBindsTheItem) {
  uint8_t a = 0xAA, b = 0xBB, c = 0xCC;
  VexoCalibSetPCTarget(1, 2, 3);  // binds; nothing set
  EXPECT_TRUE(Calls().empty());
  VexoCalibSetPCTarget(1, 2, 3);  // byte 0 the third, 1 the first, 2 the second
  VexoCalibGetPCTarget(&a, &b, &c);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), (std::vector<uint8_t>{a, b, c}));
  VexoCalibSetSCARTTargetYUV(4, 5, 6);
  VexoCalibTune(1, 9, &a, &b, &c);  // channel 1: bytes 13 to 15
  EXPECT_EQ((std::vector<uint8_t>{21, 31, 11}), (std::vector<uint8_t>{a, b, c}));
  LogCapture logs;
  // Channel 3 is refused before the item is reached: one log record, no Tune call in the journal,
  // and the three outputs keep their earlier values.
  VexoCalibTune(3, 0, &a, &b, &c);
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: Channel ID Error!"}, logs.Stop());
  EXPECT_EQ((std::vector<uint8_t>{21, 31, 11}), (std::vector<uint8_t>{a, b, c}));
  EXPECT_EQ((std::vector<std::string>{"quality.calibration SetPCTarget 030102", "quality.calibration GetPCTarget",
                                      "quality.calibration SetPCTargetYUV 060405", "quality.calibration Tune 1 9"}),
            Calls());

  // A new start forgets the item: the first call binds again.
  VexoClientFinal();
  ASSERT_EQ(1, Start());
  fake->ClearJournal();
  // A marker: if it survives the call, the getter only bound the item and wrote nothing.
  a = 0xAA;
  VexoCalibGetPCTarget(&a, &b, &c);
  EXPECT_EQ(0xAA, a);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Quality, AFreezeRequestEqualToTheLastIsDropped) {
  void* manager = nullptr;
  ASSERT_EQ(ZU_OK, GetModuleService()->GetModule("hyx.messagemanager", IID_TIMessageManager, &manager));
  FreezeRecorder recorder;
  static_cast<TIMessageManager*>(manager)->RegisterHandler(18, &recorder);
  // The second request repeats the first and sends no message. The third differs in output and
  // flag, so two messages remain.
  VexoSetVideoFreeze(0, 0, 1);
  VexoSetVideoFreeze(0, 0, 1);
  VexoSetVideoFreeze(0, 1, 0);
  // This has to happen before the recorder goes out of scope, all the more because TearDown makes
  // a freeze request of its own.
  static_cast<TIMessageManager*>(manager)->UnregisterHandler(18, &recorder);
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint8_t>>{{0, 1}, {1, 0}}), recorder.messages);
}

// Kind 0 switched on sets attribute 2 to 2 and kind 2 switched off sets it to 5, while kind 1
// leaves no call. The journal marks both calls as made outside the lock.
TEST_F(Quality, FilmModeGoesToTheMotionAttributeExceptKindOne) {
  VexoSetFilmMode(0, 0, 1);
  VexoSetFilmMode(0, 1, 1);
  VexoSetFilmMode(0, 2, 0);
  EXPECT_EQ((std::vector<std::string>{"pq MVSetAttr 2 2 (unlocked)", "pq MVSetAttr 2 5 (unlocked)"}), Calls());
}

}  // namespace
}  // namespace paneltest
