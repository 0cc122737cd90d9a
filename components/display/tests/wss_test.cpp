// The wide-screen-signalling decoder from libDisplay on the simulated video processor: slicer
// polls and their confirmation, the style tables, automatic style on the device, the analog
// slicer's time-out and the 525-line CRC against a CRC-6 computed here by polynomial division.
#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "display/vbi.h"
#include "platform/clock.h"
#include "wss.h"

namespace displaytest {
namespace {

// A device that records the styles it is given and whose automatic style the test switches.
class StyleDevice : public FakeDevice {
 public:
  static StyleDevice* Make(uint32_t id, uint32_t signal) {
    TIDevice* device = nullptr;
    ZunoCreator<ZunoObjNoLock<StyleDevice>>::CreateInstance(nullptr, IID_TIDevice, reinterpret_cast<void**>(&device));
    auto* made = static_cast<StyleDevice*>(device);
    made->name = "style";
    made->id = id;
    made->signal = signal;
    return made;
  }
  uint8_t IsAutoStyle(EOutputType) override { return autoStyle; }
  ZuResult SetStyle(EOutputType output, uint32_t style) override {
    EXPECT_EQ(OUTPUT_MP, output);
    styles.push_back(style);
    return ZU_OK;
  }
  uint8_t autoStyle = 1;
  std::vector<uint32_t> styles;
};

class Wss : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TWSS, IID_TIWSS, reinterpret_cast<void**>(&wss)));
  }
  void TearDown() override {
    if (wss) wss->Release();
    wss = nullptr;
    if (device) device->Drop();
    device = nullptr;
    Chain::TearDown();
  }
  // The analog decoder's slicer reporting these bytes (its new-data bit set).
  void Analog(uint8_t b0, uint8_t b1, uint8_t b2) {
    vp->Set(13, 0x65, 0x02);
    vp->Set(13, 0x6D, b0);
    vp->Set(13, 0x6E, b1);
    vp->Set(13, 0x6F, b2);
  }
  void Component(uint8_t b0, uint8_t b1, uint8_t b2) {
    vp->Set(30, 12, b0);
    vp->Set(30, 11, b1);
    vp->Set(30, 10, b2);
  }
  void StartOn(uint32_t id, uint32_t signal) {
    device = StyleDevice::Make(id, signal);
    ASSERT_EQ(ZU_OK, wss->Start(timers, device));
    timer = timers->IdOf(static_cast<TIEventHandler*>(static_cast<TWSS*>(wss)), 30);
    ASSERT_NE(0u, timer);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; i++) timers->Tick(timer);
  }
  uint32_t Style() {
    uint32_t style = 0;
    const ZuResult r = wss->GetStyle(&style);
    EXPECT_EQ(style == WSS_NO_STYLE ? ZU_E_FAIL : ZU_OK, r);
    return style;
  }

  plat::ScopedManualClock clock;
  TIWSS* wss = nullptr;
  StyleDevice* device = nullptr;
  uint32_t timer = 0;
};

TEST_F(Wss, DataIsConfirmedOnTheSecondUnchangedPoll) {
  for (uint8_t path : {0, 1}) {
    SCOPED_TRACE(path ? "component-video slicer" : "analog slicer");
    const uint8_t first = path ? 0x09 : 0x08;  // differs from what the decoder holds
    if (path) Component(first, 0x48, 0x00);
    else Analog(first, 0x48, 0x00);
    uint8_t bytes[3] = {};
    std::vector<int> answers;
    for (int i = 0; i < 6; i++) answers.push_back(wss->GetWSSRawData(bytes, path));
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0, 1, 0}), answers);
    EXPECT_EQ(first, bytes[0]);
    EXPECT_EQ(0x48, bytes[1]);
    if (path) Component(0x01, 0x48, 0x00);
    else Analog(0x01, 0x48, 0x00);
    EXPECT_EQ(0, wss->GetWSSRawData(bytes, path)) << "a change starts the count again";
    EXPECT_EQ(0, wss->GetWSSRawData(bytes, path));
    EXPECT_EQ(1, wss->GetWSSRawData(bytes, path));
    EXPECT_EQ(0x01, bytes[0]);
  }
  // The analog slicer's data is acknowledged after each read.
  const auto writes = vp->Writes(13);
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(sim::VideoProcessorModel::Write(13, 0x65, 0x22), writes[0]);
  EXPECT_EQ(sim::VideoProcessorModel::Write(13, 0x65, 0x02), writes[1]);
}

TEST_F(Wss, StableZerosAreNoData) {
  StartOn(DEVICE_PARVO, 0x20003);
  Analog(0x00, 0x08, 0x00);
  Ticks(3);
  EXPECT_EQ(0x00090007u, Style());
  Analog(0x00, 0x00, 0x00);
  Ticks(3);
  EXPECT_EQ(WSS_NO_STYLE, Style());
  uint8_t bytes[3] = {0xAA, 0xAA, 0xAA};
  EXPECT_EQ(0, wss->GetWSSRawData(bytes, 0));
  EXPECT_EQ(0xAA, bytes[0]);
  EXPECT_EQ((std::vector<uint32_t>{WSS_AUTO_STYLE, 0x00090007, WSS_AUTO_STYLE}), device->styles);
}

TEST_F(Wss, StylesOf625LineLabels) {
  StartOn(DEVICE_PARVO, 0x20003);  // PAL: a 625-line code
  const struct {
    uint8_t key;
    uint32_t style;
  } rows[] = {
      {0x08, 0x00090007}, {0x01, 0x00090005}, {0x02, 0x00090005}, {0x0B, 0x00090004}, {0x04, 0x00090003},
      {0x0E, 0x00090007}, {0x07, 0x00090001}, {0x00, 0x00090007}, {0x0D, WSS_NO_STYLE}, {0x03, WSS_NO_STYLE},
      {0x0F, WSS_NO_STYLE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    // Byte 0 keeps the data non-zero for the "no label" key; the high nibble of byte 1 is not read.
    Analog(0x40, uint8_t(0xA0 | row.key), 0x00);
    Ticks(3);
    EXPECT_EQ(row.style, Style());
    ASSERT_FALSE(device->styles.empty());
    EXPECT_EQ(row.style == WSS_NO_STYLE ? WSS_AUTO_STYLE : row.style, device->styles.back());
  }
}

TEST_F(Wss, StylesOf525LineAndThirdClassData) {
  // 525-line data carries its CRC in bits 14 to 19.
  auto with_crc = [](uint16_t data, uint8_t* bytes) {
    for (uint8_t crc = 0; crc < 64; crc++) {
      bytes[0] = uint8_t(data);
      bytes[1] = uint8_t(((data >> 8) & 0x3F) | ((crc & 0x03) << 6));
      bytes[2] = uint8_t(crc >> 2);
      if (kdCheck525WSSCRC(bytes)) return;
    }
    ADD_FAILURE() << "no CRC passes";
  };
  StartOn(DEVICE_PARVO, 0x20002);  // NTSC: a 525-line code
  const struct {
    uint16_t data;
    uint32_t style;
  } rows525[] = {{0x100, 0x00090007}, {0x101, 0x00090001}, {0x102, 0x00090007}, {0x103, WSS_NO_STYLE}};
  for (const auto& row : rows525) {
    SCOPED_TRACE(row.data);
    uint8_t b[3];
    with_crc(row.data, b);
    Analog(b[0], b[1], b[2]);
    Ticks(3);
    EXPECT_EQ(row.style, Style());
    Analog(b[0], b[1], uint8_t(b[2] ^ 0x01));
    Ticks(3);
    EXPECT_EQ(WSS_NO_STYLE, Style()) << "a broken CRC gives no style";
  }
  wss->Stop(timers);
  device->Drop();
  device = nullptr;
  StartOn(DEVICE_HDSCALER, 0x20009);  // 480i component video: the third class, its own slicer
  for (const auto& row : {std::make_pair(0x00, 0x00090007u), std::make_pair(0x80, 0x00090001u),
                          std::make_pair(0x40, WSS_NO_STYLE)}) {
    Component(uint8_t(row.first), 0x01, 0x00);
    Ticks(3);
    EXPECT_EQ(row.second, Style());
  }
}

TEST_F(Wss, ADeviceOutOfAutomaticStyleKeepsItsStyle) {
  StartOn(DEVICE_PARVO, 0x20003);
  device->autoStyle = 0;
  Analog(0x40, 0x07, 0x00);
  Ticks(6);
  EXPECT_EQ(0x00090001u, Style());
  EXPECT_TRUE(device->styles.empty());
  device->autoStyle = 1;
  Ticks(1);
  EXPECT_EQ((std::vector<uint32_t>{0x00090001}), device->styles) << "applied at the first tick in automatic style";
  Ticks(3);
  EXPECT_EQ(1u, device->styles.size()) << "the same style is not set again";
}

TEST_F(Wss, AnalogDataIsClearedAfterTwoSecondsOfSilence) {
  auto* decoder = static_cast<TWSS*>(wss);
  Analog(0x40, 0x08, 0x00);
  decoder->CheckWSS(0);
  vp->Set(13, 0x65, 0x00);  // no new data from now on
  clock->AdvanceMs(2000);
  EXPECT_EQ(0, decoder->CheckWSS(0));
  clock->AdvanceMs(1);
  EXPECT_EQ(1, decoder->CheckWSS(0)) << "cleared";
  Analog(0x40, 0x08, 0x00);
  EXPECT_EQ(0, decoder->CheckWSS(0)) << "the same data again is a change from the cleared bytes";
  EXPECT_EQ(0, decoder->CheckWSS(0));
  EXPECT_EQ(1, decoder->CheckWSS(0));
}

// The CRC-6 of IEC 61880 by long division over GF(2): the 14 data bits, bit 0 first as the highest
// power, with the first six inverted (the all-ones preset), times x^6, modulo x^6 + x + 1. The
// remainder's x^5 coefficient is sent first.
uint8_t Crc6ByDivision(uint16_t data) {
  uint32_t dividend = 0;
  for (int i = 0; i < 14; i++) dividend = (dividend << 1) | ((data >> i) & 1u);
  dividend ^= 0x3Fu << 8;  // preset
  dividend <<= 6;
  const uint32_t generator = 0x43;  // x^6 + x + 1
  for (int bit = 19; bit >= 6; bit--)
    if (dividend & (1u << bit)) dividend ^= generator << (bit - 6);
  return uint8_t(dividend & 0x3F);
}

TEST(Wss525Crc, AgreesWithPolynomialDivisionOverEveryWord) {
  int mismatches = 0;
  for (uint32_t data = 0; data < (1u << 14); data++) {
    const uint8_t r = Crc6ByDivision(uint16_t(data));
    uint32_t sent = 0;  // word bits 14 to 19: r5 first
    for (int i = 0; i < 6; i++) sent |= ((r >> (5 - i)) & 1u) << i;
    const uint32_t word = data | sent << 14;
    uint8_t bytes[3] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16)};
    if (!kdCheck525WSSCRC(bytes)) mismatches++;
    bytes[2] ^= 0x02;
    if (kdCheck525WSSCRC(bytes)) mismatches++;
    bytes[2] ^= 0x02;
    bytes[2] |= 0x80;
    if (kdCheck525WSSCRC(bytes)) mismatches++;
  }
  EXPECT_EQ(0, mismatches);
}

TEST_F(Wss, ASecondStartStopsTheFirstTimerAndTheDestructorTheLast) {
  device = StyleDevice::Make(DEVICE_PARVO, 0x20003);
  ASSERT_EQ(ZU_OK, wss->Start(timers, device));
  ASSERT_EQ(ZU_OK, wss->Start(timers, device));
  EXPECT_EQ(1u, timers->Of(static_cast<TIEventHandler*>(static_cast<TWSS*>(wss))).size());
  uint32_t style = 0;
  EXPECT_EQ(ZU_E_FAIL, wss->GetStyle(&style)) << "no data yet";
  wss->Release();
  wss = nullptr;
  EXPECT_TRUE(timers->running.empty()) << "no tick reaches a freed decoder";
}

TEST_F(Wss, AStoppedDecoderHasNoStyle) {
  StartOn(DEVICE_PARVO, 0x20003);
  Analog(0x40, 0x08, 0x00);
  Ticks(3);
  EXPECT_EQ(0x00090007u, Style());
  EXPECT_EQ(ZU_OK, wss->Stop(timers));
  EXPECT_TRUE(timers->running.empty());
  EXPECT_EQ(WSS_NO_STYLE, Style());
}

}  // namespace
}  // namespace displaytest
