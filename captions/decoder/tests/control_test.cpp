// The control decoders: every C0, C1 and CSI form this set takes, the ones it refuses, and
// controls cut short by the end of the body. Each case hands the decoder exactly the body bytes
// (a heap block of that size), so a read past them is caught by the address sanitizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageCapture.h"
#include "cc_internal.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;
using Decoder = int (*)(uint32_t, const uint8_t*, uint32_t*, uint32_t*, uint32_t*);

// One table row: the bytes handed to a decoder and what it must answer. Run feeds body in as the
// whole input, then compares the result, the words written and the bytes taken. Rows are filled by
// position, so a change in the order of these fields shifts the meaning of every table below.
struct Case {
  Bytes body;
  int result;
  // The first word packs the number of parameter words in its top byte, the control code in the
  // next and, for CSI, the final byte in the third. So {0x1C, 0x41, 0x42} gives 0x021C0000, 1, 2,
  // and CSI "7 S" gives 0x019B5300, 7.
  Words entry;        // control id and parameters; empty for no entry
  uint32_t consumed;  // on success
  std::string line;   // a log line the refusal prints ("" none checked)
};

// Holds the module's trace level at 0 while a table runs; the level is a global, so each test
// saves it first and puts it back at the end.
class Controls : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = trace_levels[CC_TRACE_MODULE];
    trace_levels[CC_TRACE_MODULE] = 0;
  }
  void TearDown() override { trace_levels[CC_TRACE_MODULE] = saved_; }

  // Serves all three decoders, since they share one signature. Both sizes work in two directions:
  // code_size goes in as the bytes available and comes back as the bytes consumed, control_size
  // goes in as the bytes of room and comes back as the bytes written.
  void Run(Decoder decode, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.body));
      // A new capture for each row, so a line logged by an earlier row can't satisfy this one.
      utiltest::MessageCapture log;
      Bytes body = c.body;  // exactly the body, nothing after it
      uint32_t code_size = static_cast<uint32_t>(body.size());
      // The fill makes a word that the decoder counts but never writes show up as 0xEEEEEEEE in
      // the comparison.
      uint32_t control[5] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
      uint32_t control_size = 20;
      const int result = decode(CC_TYPE_CAPTION, body.data(), &code_size, control, &control_size);
      EXPECT_EQ(result, c.result);
      // Sizes and entry are compared only on success, so the 0 and {} of a refused row say nothing
      // about what the decoder leaves in its outputs.
      if (result == CC_RESULT_OK) {
        EXPECT_EQ(code_size, c.consumed);
        EXPECT_EQ(control_size, c.entry.size() * 4);
        // The range is taken from the size the decoder reported, in bytes, hence the division by
        // 4.
        EXPECT_EQ(Words(control, control + control_size / 4), c.entry);
      }
      if (!c.line.empty()) {
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        // A refusal that names its cause must also log this general line.
        EXPECT_TRUE(log.Contains("Function Error!"));
      }
    }
  }

 private:
  int saved_ = 0;
};

// Parameter bytes start at 0x40 and only their low six bits are kept: 0x7F gives 63, 0x40 gives 0,
// and 0x3F is refused. Code 0x00 succeeds with nothing written but still takes its byte. Bytes
// after a complete control stay unread, so {0x1C, 0x7F, 0x40, 0x41} consumes 3 of its 4.
TEST_F(Controls, C0FunctionsAndTheirEntries) {
  // A designation gives two words, the target (0x28 to 0x2B) and the set. The set is the final
  // byte, plus 0x100 when 0x24 is present and plus 0x200 when 0x20 precedes the final byte, so 1B
  // 24 28 20 40 gives 0x28 and 0x340. With 0x24 and no target byte the target is 0x28: 1B 24 42
  // gives 0x28 and 0x142.
  Run(_CCDec_Arib_DecodeC0Control,
      {
          {{0x0D}, 0, {0x000D0000}, 1, ""},
          {{0x00}, 0, {}, 1, ""},
          {{0x08}, 0, {0x00080000}, 1, ""},
          {{0x09}, 0, {0x00090000}, 1, ""},
          {{0x0A}, 0, {0x000A0000}, 1, ""},
          {{0x0B}, 0, {0x000B0000}, 1, ""},
          {{0x0C}, 0, {0x000C0000}, 1, ""},
          {{0x0E}, 0, {0x000E0000}, 1, ""},
          {{0x0F, 0x41}, 0, {0x000F0000}, 1, ""},
          {{0x1C, 0x41, 0x42}, 0, {0x021C0000, 1, 2}, 3, ""},
          {{0x1C, 0x7F, 0x40, 0x41}, 0, {0x021C0000, 63, 0}, 3, ""},
          {{0x1C, 0x41, 0x3F}, CC_ERR_INVALID_DATA, {}, 0, ""},
          {{0x16, 0x7F}, 0, {0x01160000, 63}, 2, ""},
          {{0x16, 0x3F}, CC_ERR_INVALID_DATA, {}, 0, ""},
          // Escape sequences: invocations and designations.
          {{0x1B, 0x6E}, 0, {0x001B6E00}, 2, ""},
          {{0x1B, 0x6F}, 0, {0x001B6F00}, 2, ""},
          {{0x1B, 0x7E}, 0, {0x001B7E00}, 2, ""},
          {{0x1B, 0x7D}, 0, {0x001B7D00}, 2, ""},
          {{0x1B, 0x7C}, 0, {0x001B7C00}, 2, ""},
          {{0x1B, 0x24, 0x42, 0x30}, 0, {0x021B0000, 0x28, 0x142}, 3, ""},
          {{0x1B, 0x24, 0x29, 0x42}, 0, {0x021B0000, 0x29, 0x142}, 4, ""},
          {{0x1B, 0x29, 0x4A}, 0, {0x021B0000, 0x29, 0x4A}, 3, ""},
          {{0x1B, 0x2A, 0x30}, 0, {0x021B0000, 0x2A, 0x30}, 3, ""},
          {{0x1B, 0x2B, 0x31}, 0, {0x021B0000, 0x2B, 0x31}, 3, ""},
          {{0x1B, 0x28, 0x20, 0x41}, 0, {0x021B0000, 0x28, 0x241}, 4, ""},
          {{0x1B, 0x24, 0x28, 0x20, 0x40}, 0, {0x021B0000, 0x28, 0x340}, 5, ""},
          {{0x1B, 0x24, 0x2B, 0x3B}, 0, {0x021B0000, 0x2B, 0x13B}, 4, ""},
          // The macro set designated explicitly is the macro set both sides know.
          {{0x1B, 0x2B, 0x20, 0x70}, 0, {0x021B0000, 0x2B, CC_SET_MACRO}, 4, ""},
          {{0x1B, 0x24, 0x20, 0x40}, CC_ERR_INVALID_DATA, {}, 0, ""},
          {{0x1B, 0x2C, 0x41}, CC_ERR_INVALID_DATA, {}, 0, ""},
          {{0x1B, 0x41}, CC_ERR_INVALID_DATA, {}, 0, ""},
      });
}

// With the 12 codes accepted above, these 20 make up all of 0x00 to 0x1F.
TEST_F(Controls, C0BytesThatAreRefused) {
  std::vector<Case> cases;
  for (uint8_t b : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17, 0x18,
                    0x19, 0x1A, 0x1D, 0x1E, 0x1F})
    cases.push_back({{b, 0x41, 0x41}, CC_ERR_INVALID_DATA, {}, 0, ""});
  Run(_CCDec_Arib_DecodeC0Control, cases);
}

// Each body stops where another byte is due, so the decoder has to check the remaining length
// before each read. 1B 24 28 20 gets as far as the final byte before it runs out.
TEST_F(Controls, C0CutShortByTheEndOfTheBody) {
  Run(_CCDec_Arib_DecodeC0Control, {
                                       {{0x16}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x1C, 0x41}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x1C}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x1B}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x1B, 0x28}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x1B, 0x24, 0x28, 0x20}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                   });
}

// Together the rows cover 0x80 to 0x9F except 0x9B, the lead byte of the CSI sequences, which have
// their own decoder.
TEST_F(Controls, C1FunctionsAndTheirEntries) {
  std::vector<Case> cases;
  // These codes take no parameter, so the count in the top byte is 0: 0x87 gives 0x00870000.
  for (uint8_t b = 0x80; b <= 0x8A; b++) cases.push_back({{b}, 0, {static_cast<uint32_t>(b) << 16}, 1, ""});
  cases.push_back({{0x99}, 0, {0x00990000}, 1, ""});
  cases.push_back({{0x9A}, 0, {0x009A0000}, 1, ""});
  // Some parameters are kept whole (8B 45 gives 0x45), others lose their high bits (98 45 gives
  // 5). After 0x90, a first byte of 0x20 selects the palette form, marked by a 1 in the low byte
  // of the first word: 90 20 43 gives 0x01900001, 3. A wait of 0 writes no entry, yet its three
  // bytes are consumed.
  const std::vector<Case> more = {
      {{0x8B, 0x41}, 0, {0x018B0000, 0x41}, 2, ""},
      {{0x8B, 0x44}, 0, {0x018B0000, 0x44}, 2, ""},
      {{0x8B, 0x45}, 0, {0x018B0000, 0x45}, 2, ""},
      {{0x8B, 0x60}, CC_ERR_INVALID_DATA, {}, 0, "SZX Error! P1=0x60"},
      {{0x90, 0x20, 0x43}, 0, {0x01900001, 3}, 3, ""},
      {{0x90, 0x52}, 0, {0x01900000, 0x52}, 2, ""},
      {{0x90, 0x48}, 0, {0x01900000, 0x48}, 2, ""},
      {{0x90, 0x44}, CC_ERR_INVALID_DATA, {}, 0, "COL Fore Color Error! P1=0x44"},
      {{0x90, 0x30}, CC_ERR_INVALID_DATA, {}, 0, "COL Error! P1=0x30"},
      {{0x90, 0x20, 0x48}, CC_ERR_INVALID_DATA, {}, 0, "COL Palette Number Error! P2=0x48"},
      {{0x91, 0x40}, 0, {0x01910000, 0x40}, 2, ""},
      {{0x91, 0x4F}, 0, {0x01910000, 0x4F}, 2, ""},
      {{0x91, 0x41}, CC_ERR_INVALID_DATA, {}, 0, "FLC Error! P1=0x41"},
      {{0x92, 0x40}, CC_ERR_INVALID_DATA, {}, 0, "CDC Error!"},
      {{0x93, 0x40}, 0, {0x01930000, 0x40}, 2, ""},
      {{0x93, 0x41}, 0, {0x01930000, 0x41}, 2, ""},
      {{0x93, 0x42}, CC_ERR_INVALID_DATA, {}, 0, "POL Error! P1=0x42"},
      {{0x94, 0x40}, CC_ERR_INVALID_DATA, {}, 0, "WMM Error!"},
      {{0x95, 0x40}, CC_ERR_INVALID_DATA, {}, 0, "MACRO Error!"},
      {{0x97, 0x40}, 0, {0x01970000, 0x40}, 2, ""},
      {{0x97, 0x4F}, 0, {0x01970000, 0x4F}, 2, ""},
      {{0x97, 0x50}, CC_ERR_INVALID_DATA, {}, 0, "HLC Error! P1=0x50"},
      {{0x98, 0x45}, 0, {0x01980000, 5}, 2, ""},
      {{0x98, 0x40}, 0, {0x01980000, 0}, 2, ""},
      {{0x98, 0x3F}, CC_ERR_INVALID_DATA, {}, 0, "RPC Repeat Number Error!(1) P1=0x3f"},
      // TIME: the wait form only; a wait of 0 leaves nothing.
      {{0x9D, 0x20, 0x4A}, 0, {0x019D0000, 10}, 3, ""},
      {{0x9D, 0x20, 0x40}, 0, {}, 3, ""},
      {{0x9D, 0x21, 0x41}, CC_ERR_INVALID_DATA, {}, 0, "TIME Error! P1=0x21"},
      {{0x9D, 0x20, 0x3F}, CC_ERR_INVALID_DATA, {}, 0, "TIME Wait Time Error!(1) P2=0x3f"},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  // Codes with no function in this decoder share one log line that names the code, unlike 0x92,
  // 0x94 and 0x95 above, which are refused with a line of their own.
  for (uint8_t b : {0x8C, 0x8D, 0x8E, 0x8F, 0x96, 0x9C, 0x9E, 0x9F}) {
    char line[64];
    std::snprintf(line, sizeof line, "C1 Control Code Error! C1=0x%02x", b);
    // The row's std::string copies the text, so the buffer can be reused on the next pass.
    cases.push_back({{b, 0x40}, CC_ERR_INVALID_DATA, {}, 0, line});
  }
  Run(_CCDec_Arib_DecodeC1Control, cases);
}

// The rows 90 20 and 9D 20 have a valid first byte that calls for a second, so one length check at
// the start of the control isn't enough.
TEST_F(Controls, C1CutShortByTheEndOfTheBody) {
  Run(_CCDec_Arib_DecodeC1Control, {
                                       {{0x8B}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x90}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x90, 0x20}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x91}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x93}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x97}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x98}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x9D}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                       {{0x9D, 0x20}, CC_ERR_INVALID_DATA, {}, 0, ""},
                                   });
}

// Puts the lead byte 0x9B before the text and adds no terminator, so a sequence consumed whole
// takes the text length plus 1: "7 S" takes 4 bytes.
Bytes Csi(const std::string& text) {
  Bytes b = {0x9B};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// A parameter left out counts as 0 where the function allows it: "620 V" gives 620, 0 and ";449 a"
// gives 0, 449, while "S" alone is refused. Truncation differs from C0 and C1: the call succeeds,
// writes a single word of 0 and consumes the rest, so "620;48" takes all 7 bytes.
TEST_F(Controls, CsiSequencesAndTheirRanges) {
  Run(_CCDec_Arib_DecodeCsiControl,
      {
          {Csi("7 S"), 0, {0x019B5300, 7}, 4, ""},
          {Csi("10 S"), 0, {0x019B5300, 10}, 5, ""},
          {Csi("6 S"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("S"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("620;480 V"), 0, {0x029B5600, 620, 480}, 10, ""},
          {Csi("620 V"), 0, {0x029B5600, 620, 0}, 6, ""},
          {Csi("24;24 W"), 0, {0x029B5700, 24, 24}, 8, ""},
          {Csi("36;36 W"), 0, {0x029B5700, 36, 36}, 8, ""},
          {Csi("24;30 W"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("22;22 W"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("4 X"), 0, {0x019B5800, 4}, 4, ""},
          {Csi("24 Y"), 0, {0x019B5900, 24}, 5, ""},
          {Csi("170;30 _"), 0, {0x029B5F00, 170, 30}, 9, ""},
          {Csi("170;449 a"), 0, {0x029B6100, 170, 449}, 10, ""},
          {Csi(";449 a"), 0, {0x029B6100, 0, 449}, 7, ""},
          {Csi("1;0000 c"), 0, {0x029B6300, 1, 0}, 9, ""},
          {Csi("0 c"), 0, {0x029B6300, 0, 0}, 4, ""},
          {Csi("1;127 c"), 0, {0x029B6300, 1, 127}, 8, ""},
          {Csi("1;128 c"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("2;0 c"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("4;10 g"), 0, {0x029B6700, 4, 10}, 7, ""},
          {Csi("5;10 g"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("13 h"), 0, {0x019B6800, 13}, 5, ""},
          {Csi("14 h"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("8 n"), 0, {0x019B6E00, 8}, 4, ""},
          {Csi("128 n"), CC_ERR_INVALID_DATA, {}, 0, ""},
          {Csi("1;2;3;4;5 V"), CC_ERR_NULL_POINTER, {}, 0, ""},
          {Csi("?"), CC_ERR_INVALID_DATA, {}, 0, "CSI Parameter Code Error! Param=0x3f"},
          {Csi(" j"), CC_ERR_INVALID_DATA, {}, 0, "CSI End Code Error! F=0x6a"},
          {Csi(" @"), CC_ERR_INVALID_DATA, {}, 0, "CSI End Code Error! F=0x40"},
          // Cut short: an empty entry that takes the rest of the body.
          {Csi("1"), 0, {0}, 2, ""},
          {Csi("620;48"), 0, {0}, 7, ""},
          {Csi(""), 0, {0}, 1, ""},
      });
}

TEST_F(Controls, CsiFunctionsThisSetRefuses) {
  const std::vector<std::pair<char, std::string>> refused = {
      {'B', "GSM Error!"}, {'T', "CCC Error!"}, {'[', "PLD Error!"}, {'\\', "PLU Error!"},
      {']', "GAA Error!"}, {'^', "SRC Error!"}, {'b', "TCC Error!"}, {'d', "MDF Error!"},
      {'e', "CFS Error!"}, {'f', "XCS Error!"}, {'i', "ACS Error!"}, {'o', "SCS Error!"}};
  std::vector<Case> cases;
  // One parameter and a space make each sequence well formed, so only the final byte can cause the
  // refusal. The log must name the function, where an unknown final byte gives "CSI End Code
  // Error!" instead.
  for (const auto& r : refused) cases.push_back({Csi(std::string("1 ") + r.first), CC_ERR_INVALID_DATA, {}, 0, r.second});
  Run(_CCDec_Arib_DecodeCsiControl, cases);
}

// The body opens with a C0 code, which the C1 and CSI decoders don't handle, so the argument
// checks must give their result whatever the lead byte is.
TEST(ControlArguments, NullsTypesSizesAndRoom) {
  const Decoder decoders[] = {_CCDec_Arib_DecodeC0Control, _CCDec_Arib_DecodeC1Control, _CCDec_Arib_DecodeCsiControl};
  const uint8_t body[] = {0x1C, 0x41, 0x42};
  for (Decoder d : decoders) {
    uint32_t control[5];
    uint32_t code = 3, room = 20;
    EXPECT_EQ(d(1, nullptr, &code, control, &room), CC_ERR_NULL_POINTER);
    EXPECT_EQ(d(1, body, nullptr, control, &room), CC_ERR_NULL_POINTER);
    EXPECT_EQ(d(1, body, &code, nullptr, &room), CC_ERR_NULL_POINTER);
    EXPECT_EQ(d(1, body, &code, control, nullptr), CC_ERR_NULL_POINTER);
    // Type 1 goes through in the calls at the end of this test; 2 is refused.
    EXPECT_EQ(d(2, body, &code, control, &room), CC_ERR_INVALID_ARGUMENT);
    code = 0;
    EXPECT_EQ(d(1, body, &code, control, &room), CC_ERR_INVALID_ARGUMENT);
    // This is 0x8000 + 1. The array holds only 3 bytes, so the size must be refused before it is
    // used for reading.
    code = 32769;
    EXPECT_EQ(d(1, body, &code, control, &room), CC_ERR_INVALID_ARGUMENT);
    // Back to a valid size, so that the room of 0 is the only thing left to refuse.
    code = 3;
    room = 0;
    EXPECT_EQ(d(1, body, &code, control, &room), CC_ERR_INVALID_ARGUMENT);
  }
  // An entry needs 4 + 4n bytes of room.
  uint32_t control[5];
  // Two parameters need 4 + 4 * 2 = 12 bytes, so 11 is one short.
  uint32_t code = 3, room = 11;
  EXPECT_EQ(_CCDec_Arib_DecodeC0Control(1, body, &code, control, &room), CC_ERR_INVALID_DATA);
  const uint8_t sdf[] = {0x9B, '1', ';', '2', ' ', 'V'};
  code = sizeof sdf;
  // Enough for one parameter, but this sequence has two.
  room = 8;
  utiltest::MessageCapture log;
  EXPECT_EQ(_CCDec_Arib_DecodeCsiControl(1, sdf, &code, control, &room), CC_ERR_INVALID_DATA);
  EXPECT_TRUE(log.Contains("Output Data Size Check Error!"));
  // Both sizes are also outputs, so they are set again after the failed call.
  code = sizeof sdf;
  room = 12;
  EXPECT_EQ(_CCDec_Arib_DecodeCsiControl(1, sdf, &code, control, &room), CC_RESULT_OK);
  // An exact fit is accepted, and the size written equals the room given.
  EXPECT_EQ(room, 12u);
}

}  // namespace
