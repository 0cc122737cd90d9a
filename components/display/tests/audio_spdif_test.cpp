// The SPDIF channel status against the IEC 60958-3 consumer format: the fields the driver fills,
// read back bit by bit from the five page-47 registers.
#include "audio_fixture.h"

namespace audiotest {
namespace {

using VP = sim::VideoProcessorModel;

class Spdif : public AudioLayer {
 protected:
  // Channel-status bit n as the registers hold it: bit n % 8 of register 112 + n / 8.
  int Bit(int n) const { return (vp->Get(47, uint8_t(112 + n / 8)) >> (n % 8)) & 1; }
  // Bits first..last, first bit first, as IEC 60958-3 writes them ("0100").
  std::string Bits(int first, int last) const {
    std::string s;
    for (int n = first; n <= last; n++) s += char('0' + Bit(n));
    return s;
  }
};

TEST_F(Spdif, DefaultIsConsumerPcm48kHz16Bit) {
  // Bits 2 (copyright) and 15 (generation) are not the driver's: they keep what they had.
  for (uint8_t& b : s_SPDIFStatus) b = 0xFF;
  kdDefaultSPDIFStatus();
  EXPECT_EQ(0x02, s_SPDIFStatus[3]);
  EXPECT_EQ(0x02, s_SPDIFStatus[4]);
  const std::vector<VP::Access> expected = {VP::WriteIndexed(47, 112, 0x04), VP::WriteIndexed(47, 113, 0x80),
                                            VP::WriteIndexed(47, 114, 0x00), VP::WriteIndexed(47, 115, 0x02),
                                            VP::WriteIndexed(47, 116, 0x02)};
  EXPECT_EQ(expected, Writes()) << VP::Describe(Writes());
  EXPECT_EQ("0", Bits(0, 0));        // consumer use
  EXPECT_EQ("0", Bits(1, 1));        // linear PCM
  EXPECT_EQ("0100", Bits(24, 27));   // 48 kHz
  EXPECT_EQ("0100", Bits(32, 35));   // maximum 20 bits, word length 16 bits
}

TEST_F(Spdif, CategoryAndFrequencyFollowTheSourceChannel) {
  struct Case {
    uint8_t spdifInput;
    uint8_t input;      // of that channel
    uint32_t rate;      // of channel 2
    const char* category;   // bits 8..14
    const char* frequency;  // bits 24..27
  };
  const Case cases[] = {
      {0, AUD_INPUT_DIG, 48000, "0010011", "0100"},   // category 100
      {0, AUD_INPUT_HDMI, 32000, "0010011", "0100"},  // only channel 2's HDMI rate counts
      {0, 3, 48000, "0000000", "0100"},               // an analog line input: general
      {1, AUD_INPUT_DIG2, 48000, "0000000", "0100"},
      {2, AUD_INPUT_HDMI, 48000, "0010011", "0100"},
      {2, AUD_INPUT_HDMI, 32000, "0010011", "1100"},  // 32 kHz
      {2, AUD_INPUT_HDMI, 44100, "0010011", "0000"},  // 44.1 kHz
      {2, AUD_INPUT_HDMI, 96000, "0010011", "0100"},  // others are sent as 48 kHz
      {2, AUD_INPUT_DIG, 44100, "0010011", "0100"},
      {3, AUD_INPUT_DIG, 44100, "0000000", "0100"},   // the spare channel is no source
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.spdifInput) << " " << int(c.input) << " " << c.rate);
    kdAudioResetRecords();
    s_AudioCommon.ucSPDIFInput = c.spdifInput;
    s_AudioStructArray[c.spdifInput].ucInput = c.input;
    s_AudioStructArray[2].dwSampleRate = c.rate;
    if (c.spdifInput != 2) s_AudioStructArray[2].ucInput = AUD_INPUT_HDMI;
    kdUpdateSPDIFStatus();
    EXPECT_EQ(c.spdifInput, kdGetSPDIFInput());
    EXPECT_EQ(c.category, Bits(8, 14));
    EXPECT_EQ(c.frequency, Bits(24, 27));
    EXPECT_EQ("0100", Bits(32, 35));
    EXPECT_EQ("00000000", Bits(16, 23));  // source and channel number unspecified
    EXPECT_EQ("0000", Bits(36, 39));
  }
}

TEST_F(Spdif, StatusBitReplacesOneBit) {
  uint8_t buffer[5] = {0x00, 0xFF, 0, 0, 0};
  kdSetStatusBit(buffer, 9, 0);
  kdSetStatusBit(buffer, 3, 1);
  kdSetStatusBit(buffer, 39, 1);
  kdSetStatusBit(buffer, 40, 1);  // beyond the 40 bits: nothing
  EXPECT_EQ(0x08, buffer[0]);
  EXPECT_EQ(0xFD, buffer[1]);
  EXPECT_EQ(0x80, buffer[4]);
}

}  // namespace
}  // namespace audiotest
