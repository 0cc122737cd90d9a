// The board GPIO against the simulated register block: pin modes and levels, PWM, pin share, audio
// input select, the board's inputs, and the input selection's side effects.
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "VDLGpio.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

class Gpio : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    ASSERT_EQ(CorVeltraRegMap(), 0);
    for (size_t i = 0; i < kSaved.size(); i++) saved_[i] = Reg(kSaved[i]);
  }
  void TearDown() override {
    for (size_t i = 0; i < kSaved.size(); i++) Set(kSaved[i], saved_[i]);
    VdlTest::TearDown();
  }
  static uint16_t Reg(uint32_t offset) { return *reinterpret_cast<volatile uint16_t*>(REG1b00BASE + offset); }
  static void Set(uint32_t offset, uint16_t v) { *reinterpret_cast<volatile uint16_t*>(REG1b00BASE + offset) = v; }
  // The registers these tests touch: the GPIO block, pin share, audio select and their neighbours.
  static std::vector<uint32_t> Saved() {
    std::vector<uint32_t> r = {0x001A, 0x0024, 0x0082, 0x0086};
    for (uint32_t o = 0x5500; o < 0x5600; o += 2) r.push_back(o);
    return r;
  }
  static uint16_t Mode(int pin) { return (Reg(0x5500 + 0x20 * (pin / 8)) >> (2 * (pin % 8))) & 3; }
  static int Level(int pin) { return (Reg(0x5502 + 0x20 * (pin / 8)) >> (pin % 8)) & 1; }
  static void SetInputLevel(int pin, int level) {
    const uint32_t r = 0x5502 + 0x20 * (pin / 8);
    const uint16_t bit = static_cast<uint16_t>(1u << (8 + pin % 8));
    Set(r, static_cast<uint16_t>(level ? (Reg(r) | bit) : (Reg(r) & ~bit)));
  }

  const std::vector<uint32_t> kSaved = Saved();
  std::vector<uint16_t> saved_ = std::vector<uint16_t>(kSaved.size());
};

TEST_F(Gpio, StartUpThroughTheLayer) {
  Set(0x001A, 0x0000);
  Set(0x0086, 0x000F);
  Set(0x0024, 0x0000);
  VDLStartParam param = {};
  param.BoardVariant = 6;
  ASSERT_EQ(pVDL->Init(&param), VDL_OK);
  EXPECT_EQ(Reg(0x001A), 0x0D00);  // profile 13
  EXPECT_EQ(Reg(0x0086), 0x0003);
  EXPECT_EQ(Reg(0x0024), 0x0004);
  // Amplifier on (power-down low), both line outputs muted, backlight off (high); all outputs now.
  struct Pin {
    int pin, level;
  } pins[] = {{48, 0}, {40, 1}, {46, 1}, {59, 1}};
  for (const Pin& p : pins) {
    EXPECT_EQ(Mode(p.pin), 1) << p.pin;
    EXPECT_EQ(Level(p.pin), p.level) << p.pin;
  }
  // A second start-up leaves the pin share alone.
  Set(0x001A, 0x0500);
  const uint16_t profile = 12;
  EXPECT_EQ(Corv_Veltra_GPIO_Init(&profile), 0);
  EXPECT_EQ(Reg(0x001A), 0x0500);
}

TEST_F(Gpio, PinShareProfile14) {
  Set(0x001A, 0x1234);
  EXPECT_EQ(Corv_Veltra_GPIO_SetPinShare(14), 0);
  EXPECT_EQ(Reg(0x001A), 0x1E32);
  EXPECT_TRUE(log_->Contains("New 1b000_001a value:0x1e32"));
}

TEST_F(Gpio, PinsAreProgrammedForWhatTheyDo) {
  ASSERT_EQ(GPIO_Init(nullptr), VDL_OK);
  // The backlight's pin drives low for on.
  ASSERT_EQ(VDLGPIO.Slot[10](1, 0, 0, 0, 0), VDL_OK);
  EXPECT_EQ(Level(59), 0);
  ASSERT_EQ(VDLGPIO.Slot[11](0, 0, 0, 0, 0), VDL_OK);  // timing controller off: pin 60 high
  EXPECT_EQ(Mode(60), 1);
  EXPECT_EQ(Level(60), 1);
  // A pin already an output is not programmed again.
  const uint16_t modes = Reg(0x55E0);
  Set(0x55E0, static_cast<uint16_t>(modes | 0x8000));  // pin 63's bits, which nobody uses
  ASSERT_EQ(VDLGPIO.Slot[10](0, 0, 0, 0, 0), VDL_OK);
  EXPECT_EQ(Reg(0x55E0), modes | 0x8000);
  EXPECT_EQ(Level(59), 1);

  // The headphone socket reads low when plugged; the pin becomes an input.
  uint8_t plugged = 9;
  SetInputLevel(50, 0);
  ASSERT_EQ(VDLGPIO.Slot[12](reinterpret_cast<uintptr_t>(&plugged), 0, 0, 0, 0), VDL_OK);
  EXPECT_EQ(plugged, 1);
  EXPECT_EQ(Mode(50), 0);
  SetInputLevel(50, 1);
  ASSERT_EQ(VDLGPIO.Slot[12](reinterpret_cast<uintptr_t>(&plugged), 0, 0, 0, 0), VDL_OK);
  EXPECT_EQ(plugged, 0);
  uint8_t lnb = 9;
  SetInputLevel(51, 1);
  ASSERT_EQ(VDLGPIO.Slot[13](reinterpret_cast<uintptr_t>(&lnb), 0, 0, 0, 0), VDL_OK);
  EXPECT_EQ(lnb, 1);

  // Line mutes: line 1 is pin 40, line 0 pin 46; the LNB supply pin 43.
  ASSERT_EQ(VDLGPIO.Slot[17](0, 1, 0, 0, 0), VDL_OK);
  EXPECT_EQ(Level(40), 0);
  EXPECT_EQ(Level(46), 1);
  ASSERT_EQ(VDLGPIO.Slot[14](1, 0, 0, 0, 0), VDL_OK);
  EXPECT_EQ(Level(43), 1);

  // PWM on pin 57: first value high byte, second in bits 6-0, bit 7 kept.
  Set(0x55E8, 0x0080);
  ASSERT_EQ(VDLGPIO.Slot[9](0x12, 0xFF, 0, 0, 0), VDL_OK);
  EXPECT_EQ(Mode(57), 2);
  EXPECT_EQ(Reg(0x55E8), 0x12FF);
}

TEST_F(Gpio, PinsOutsideTheChipAreRefused) {
  ASSERT_EQ(GPIO_Init(nullptr), VDL_OK);
  const uint16_t before = Reg(0x5502);
  EXPECT_EQ(Corv_Veltra_GPIO_SetPort(64, 1), -1);
  EXPECT_TRUE(log_->Contains("(GPIO_Port< _Veltra_GPIO_MAX_) && (GPIO_Port >= 0)"));
  EXPECT_EQ(Corv_Veltra_GPIO_SetPort(-1, 1), -1);
  uint8_t v = 0;
  EXPECT_EQ(Corv_Veltra_GPIO_GetPort(64, &v), -1);
  EXPECT_EQ(Corv_Veltra_GPIO_GetPort(3, nullptr), -1);
  EXPECT_TRUE(log_->Contains("pbValue != ((void *)0)"));
  EXPECT_EQ(Corv_Veltra_GPIO_PWM_SetPort(70, 1, 1), 0);
  EXPECT_EQ(Veltra_Reg_Config(64, 1), -1);
  EXPECT_TRUE(log_->Contains("Bad GPIO value 64"));
  EXPECT_EQ(Reg(0x5502), before);
}

TEST_F(Gpio, TheBoardsInputs) {
  struct Case {
    uint32_t id;
    VDL_RESULT valid, video;
    int32_t path;
    uint32_t channel;
    VDL_RESULT audio;
    uint32_t audio_path;  // 77: left as it was
  } cases[] = {
      {101, 0, 0, 1, 2, 0, 8},      {111, 0, 0, 1, 2, 0, 8},     {113, 0, 0, 128, 0, 0, 2},
      {155, 0, 0, 128, 0, 0, 2},    {302, 0, 0, 1, 1, 0, 6},     {351, 0, 0, 1, 3, 0, 5},
      {401, 0, 0, 2, 4, 0, 5},      {402, 1, 1, -1, 7, 0, 6},    {451, 0, 0, 2, 5, 0, 7},
      {502, 0, 0, 19, 6, 0, 3},     {553, 0, 0, 19, 6, 0, 7},    {601, 0, 0, 128, 0, 0, 2},
      {602, 1, 0, 128, 0, 1, 77},   {900, 0, 0, -1, 7, 0, 12},   {303, 1, 1, -1, 7, 1, 77},
      {0, 1, 1, -1, 7, 1, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(VDLGPIO.Slot[5](0, c.id, 0, 0, 0), c.valid);
    int32_t path = 55;
    uint32_t channel = 55, audio = 77;
    EXPECT_EQ(VDLGPIO.Slot[1](1, c.id, reinterpret_cast<uintptr_t>(&path), reinterpret_cast<uintptr_t>(&channel), 0),
              c.video);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(channel, c.channel);
    EXPECT_EQ(VDLGPIO.Slot[2](0, c.id, reinterpret_cast<uintptr_t>(&audio), 0, 0), c.audio);
    EXPECT_EQ(audio, c.audio_path);
  }
  EXPECT_TRUE(log_->Contains("This input is not supported, id=402"));
}

TEST_F(Gpio, SelectingAnInputSetsTheHdmiPortAndTheTunerSupply) {
  ASSERT_EQ(GPIO_Init(nullptr), VDL_OK);
  struct Case {
    uint32_t id;
    uint8_t port;
    int tuner_power;
  } cases[] = {{552, 1, 0}, {111, 0, 1}, {501, 3, 0}, {553, 2, 0}, {154, 0, 0}, {113, 0, 1}, {900, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(VDLGPIO.Slot[3](0, c.id, 0, 0, 0), VDL_OK);
    EXPECT_EQ(vdl::HdmiSwitchPort(), c.port);
    EXPECT_EQ(Level(52), c.tuner_power);
  }
  EXPECT_EQ(VDLGPIO.Slot[3](1, 501, 0, 0, 0), VDL_NOT_SUPPORTED);
  EXPECT_EQ(vdl::HdmiSwitchPort(), 0);
}

TEST_F(Gpio, AudioInputSelect) {
  struct Case {
    uint32_t id;
    uint16_t after;  // from 0xFFFF
  } cases[] = {{113, 0xC81F}, {155, 0xC81F}, {502, 0xCC3F}, {551, 0xFFFF}, {301, 0xFFFF}};
  for (const Case& c : cases) {
    Set(0x0082, 0xFFFF);
    ASSERT_EQ(VDLGPIO.Slot[4](0, c.id, 0, 0, 0), VDL_OK);
    EXPECT_EQ(Reg(0x0082), c.after) << c.id;
  }
}

// The source switch with the board's own table: an HDMI input reaches its port, the path record
// and the tuner module's supply.
TEST_F(Gpio, TheSwitchUsesTheBoardTable) {
  ASSERT_EQ(pVDL->Init(nullptr), VDL_OK);
  ASSERT_EQ(pVDL->Switch->SelectTVSource(0, 501), VDL_OK);
  EXPECT_EQ(SavedPath[0].InputID, 501u);
  EXPECT_EQ(SavedPath[0].Path, 19u);
  EXPECT_EQ(SavedPath[0].Channel, 6u);
  EXPECT_EQ(vdl::HdmiSwitchPort(), 3);
  EXPECT_EQ(Level(52), 0);
  EXPECT_EQ(VDL_Comm_GetAudioGrpID(0), 5);
  // An input the board lacks leaves the window as it was.
  EXPECT_EQ(pVDL->Switch->SelectTVSource(0, 402), VDL_FAILED);
  EXPECT_EQ(SavedPath[0].InputID, 501u);
}

// Two threads driving pins of one register group (the LNB supply, 43, and the line mute, 40) never
// lose each other's levels: each read-modify-write of the block runs whole.
TEST_F(Gpio, PinsOfOneGroupFromTwoThreads) {
  ASSERT_EQ(GPIO_Init(nullptr), VDL_OK);
  std::thread lnb([] {
    for (int i = 0; i < 2000; i++) GPIO_LNBPower_Enable(static_cast<uint8_t>(i & 1));
  });
  for (int i = 0; i < 2000; i++) GPIO_SetAudioLineMute(static_cast<uint8_t>(i & 1), 1);
  lnb.join();
  EXPECT_EQ(Level(43), 1);
  EXPECT_EQ(Level(40), 1);
}

}  // namespace
}  // namespace vdltest
