// Conversion of ARIB 8-unit character bytes to UCS-2: the Kanji table cell by cell against glibc's
// EUC-JP-MS converter, the additional symbols against libaribb24 on the same bytes, and the rules
// of the one-byte sets, the DRCS codes and bad bytes; then the same through a drawn run.
extern "C" {  // libaribb24's headers are plain C without linkage blocks
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}
#include <iconv.h>

#include <map>

#include "caption_fixture.h"

namespace captest {
namespace {

using aribcc::CaptionTextState;

// Our conversion of a run with G0 designated to `set` and invoked into GL (G1 alphanumeric in GR).
std::vector<uint16_t> Convert(int set, const std::vector<uint8_t>& bytes, uint32_t direction = 0,
                              std::vector<uint8_t>* sets = nullptr) {
  static CaptionTextState state;
  aribcc::ResetTextState(&state);
  state.g_sets[0] = uint32_t(set);
  state.gl_set = 0;
  state.gr_set = 1;
  state.direction = direction;
  std::vector<uint16_t> out(bytes.size() + 1);
  std::vector<uint8_t> code_sets(bytes.size() + 1);
  const int n = aribcc::ConvertAribText(&state, bytes.data(), int(bytes.size()), out.data(), code_sets.data(),
                                        int(out.size()));
  out.resize(size_t(n));
  code_sets.resize(size_t(n));
  if (sets) *sets = code_sets;
  return out;
}

uint16_t Kanji(int code) {
  const auto u = Convert(1, {uint8_t(code >> 8), uint8_t(code)});
  return u.size() == 1 ? u[0] : 0;
}

// glibc's EUC-JP-MS: the one BMP character of a JIS code, or 0.
class EucJpMs {
 public:
  EucJpMs() : cd_(iconv_open("UTF-16LE", "EUC-JP-MS")) {}
  ~EucJpMs() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  uint16_t One(int code) {
    char in[2] = {char((code >> 8) | 0x80), char((code & 0xFF) | 0x80)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 2, ol = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &ip, &il, &op, &ol) == size_t(-1) || sizeof out - ol != 2) return 0;
    return uint16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
  }

 private:
  iconv_t cd_;
};

TEST(Conversion, KanjiRowsMatchEucJpMsButTheBroadcastForms) {
  EucJpMs iconv;
  ASSERT_TRUE(iconv.ok()) << "glibc has no EUC-JP-MS converter";
  // Where broadcast text differs from the Microsoft forms.
  const std::map<int, uint16_t> exceptions = {{0x2142, 0x2016}};
  int compared = 0;
  for (int first = 0x21; first <= 0x74; first++) {
    if (first >= 0x29 && first <= 0x2F) continue;  // rows 9-15: not in the table
    for (int second = 0x21; second <= 0x7E; second++) {
      const int code = (first << 8) | second;
      const auto e = exceptions.find(code);
      const uint16_t want = e != exceptions.end() ? e->second : iconv.One(code);
      ASSERT_EQ(Kanji(code), want) << std::hex << "code 0x" << code;
      compared += want != 0;
    }
  }
  EXPECT_GT(compared, 6800);
  // The forms broadcast text uses, as EUC-JP-MS has them too.
  EXPECT_EQ(Kanji(0x2131), 0xFFE3);
  EXPECT_EQ(Kanji(0x2141), 0xFF5E);
  EXPECT_EQ(Kanji(0x215D), 0xFF0D);
  EXPECT_EQ(Kanji(0x2421), 0x3041);
  EXPECT_EQ(Kanji(0x3021), 0x4E9C);
}

// libaribb24's reading of bytes from its initial state: the code points of its UTF-8 answer.
std::vector<uint32_t> Aribb24Bytes(arib_decoder_t* decoder, const std::vector<uint8_t>& in) {
  arib_initialize_decoder(decoder);
  char out[64] = {};
  const size_t n = arib_decode_buffer(decoder, in.data(), in.size(), out, sizeof out);
  std::vector<uint32_t> points;
  for (size_t i = 0; i < n;) {
    const uint8_t b = uint8_t(out[i]);
    const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    uint32_t v = len == 1 ? b : b & (0x3F >> (len - 1));
    for (int k = 1; k < len && i + k < n; k++) v = (v << 6) | (uint8_t(out[i + k]) & 0x3F);
    points.push_back(v);
    i += size_t(len);
  }
  return points;
}

// Two Kanji-set bytes (the initial G0).
std::vector<uint32_t> Aribb24(arib_decoder_t* decoder, int code) {
  return Aribb24Bytes(decoder, {uint8_t(code >> 8), uint8_t(code)});
}

TEST(Conversion, AdditionalSymbolsAgreeWithLibaribb24) {
  arib_instance_t* instance = arib_instance_new(nullptr);
  ASSERT_NE(instance, nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  // Cells where libaribb24 answers with another BMP character than the standard's symbol.
  const std::map<int, uint16_t> ours_differ = {
      {0x7A23, 0x2757},  // heavy exclamation mark (libaribb24: ophiuchus)
      {0x7A40, 0x2B55},  // heavy large circle (libaribb24: the Uranus sign)
      {0x7B22, 0x2B56}, {0x7B23, 0x2B57}, {0x7B24, 0x2B58}, {0x7B25, 0x2B59},  // heavy ovals and circles
  };
  int bmp = 0, beyond = 0;
  for (int first = 0x7A; first <= 0x7E; first++)
    for (int second = 0x21; second <= 0x7E; second++) {
      const int code = (first << 8) | second;
      const uint16_t ours = Kanji(code);
      SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << code << " ours U+" << ours);
      // Every cell has a character: the symbol's, or the private-use cell of its position.
      const uint16_t private_use = uint16_t(0xE500 + 94 * (first - 0x7A) + (second - 0x21));
      const std::vector<uint32_t> theirs = Aribb24(decoder, code);
      if (theirs.size() != 1) {
        EXPECT_TRUE(ours == private_use || ours < 0xE000 || ours > 0xF8FF);
        continue;
      }
      if (theirs[0] > 0xFFFF) {
        EXPECT_EQ(ours, private_use);
        beyond++;
      } else {
        const auto e = ours_differ.find(code);
        EXPECT_EQ(ours, e != ours_differ.end() ? e->second : theirs[0]);
        bmp++;
      }
    }
  EXPECT_GT(bmp, 150);
  EXPECT_GT(beyond, 100);
  arib_instance_destroy(instance);
  // The cells the format names.
  EXPECT_EQ(Kanji(0x7D21), 0x322A);
  EXPECT_EQ(Kanji(0x7E21), 0x2160);
  EXPECT_EQ(Kanji(0x7E7D), 0x325B);
  EXPECT_EQ(Kanji(0x7A50), 0xE52F);  // [HV]: beyond the BMP
}

// Bytes after a designation of the set with final byte F into G0 (invoked into GL).
std::vector<uint32_t> Aribb24InSet(arib_decoder_t* decoder, uint8_t final_byte, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> in = {0x1B, 0x28, final_byte};
  in.insert(in.end(), bytes.begin(), bytes.end());
  return Aribb24Bytes(decoder, in);
}

// Every cell of the hiragana and katakana sets, the tails after the kana included (0x79, the
// prolonged sound mark, among them), as libaribb24 reads the same bytes.
TEST(Conversion, KanaSetsAgreeWithLibaribb24) {
  arib_instance_t* instance = arib_instance_new(nullptr);
  ASSERT_NE(instance, nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  struct Set {
    int ours;
    uint8_t final_byte;
  };
  int compared = 0;
  for (const Set set : {Set{3, 0x30}, Set{4, 0x31}, Set{10, 0x37}, Set{11, 0x38}}) {
    for (int c = 0x21; c <= 0x7E; c++) {
      SCOPED_TRACE(testing::Message() << "set " << set.ours << std::hex << " cell 0x" << c);
      const std::vector<uint32_t> theirs = Aribb24InSet(decoder, set.final_byte, {uint8_t(c)});
      ASSERT_EQ(theirs.size(), 1u);
      const std::vector<uint16_t> ours = Convert(set.ours, {uint8_t(c)});
      ASSERT_EQ(ours.size(), 1u);
      const bool hiragana = set.ours == 3 || set.ours == 10;
      if (hiragana && c >= 0x74 && c <= 0x76) {
        // Cells the hiragana set leaves empty (the katakana set has its small and voiced forms
        // there): libaribb24 writes an ideographic space, we the kana beside its katakana form.
        EXPECT_EQ(theirs[0], 0x3000u);
        continue;
      }
      EXPECT_EQ(ours[0], theirs[0]);
      compared++;
    }
  }
  EXPECT_EQ(compared, 4 * 94 - 2 * 3);
  arib_instance_destroy(instance);
}

TEST(Conversion, OneByteSetsDrcsAndBadBytes) {
  struct Case {
    const char* what;
    int set;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> want;
    uint32_t direction = 0;
  };
  const std::vector<Case> cases = {
      {"alphanumeric", 2, {0x41, 0x5C, 0x7E, 0x21}, {0xFF21, 0xFFE5, 0xFFE3, 0xFF01}},
      {"proportional alphanumeric", 9, {0x30}, {0xFF10}},
      {"hiragana and its tails", 3, {0x22, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F},
       {0x3042, 0x309D, 0x309E, 0x30FC, 0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x25A0}},
      {"katakana and its tails", 4, {0x22, 0x77, 0x78, 0x7A}, {0x30A2, 0x30FD, 0x30FE, 0x3002}},
      {"proportional katakana", 11, {0x76}, {0x30F6}},
      {"JIS X 0201 katakana", 12, {0x21, 0x5F}, {0xFF61, 0xFF9F}},
      {"mosaic gives nothing", 5, {0x21, 0x22}, {}},
      {"macro and the compatible planes give spaces", 29, {0x21}, {0x0020}},
      {"additional symbols set", 32, {0x21, 0x21}, {0x0020, 0x0020}},
      {"DRCS-0 two bytes", 13, {0x21, 0x41}, {0x2141}},
      {"DRCS-1", 14, {0x41}, {0xF041}},
      {"DRCS-15", 28, {0x21}, {0xFE21}},
      {"Kanji", 1, {0x30, 0x21, 0x30, 0x22}, {0x4E9C, 0x5516}},
      {"Kanji row 85 and rows 9-15 hold nothing", 1, {0x75, 0x21, 0x29, 0x21, 0x2F, 0x7E}, {}},
      {"a second byte out of range", 1, {0x21, 0x7F}, {}},
      {"a control byte ends the run", 2, {0x41, 0x1B, 0x42}, {0xFF21}},
      {"GR bytes use the G-set in GR", 1, {0xC1, 0xC2}, {0xFF21, 0xFF22}},
      {"vertical writing turns the triangles", 1, {0x7C, 0x50, 0x7C, 0x51}, {0x25BC, 0x25B2}, 1},
      {"horizontal writing keeps them", 1, {0x7C, 0x50, 0x7C, 0x51}, {0x25B6, 0x25C0}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> got;
    const std::string out = Output([&] { got = Convert(c.set, c.bytes, c.direction); });
    EXPECT_EQ(got, c.want) << c.what;
    if (std::string(c.what) == "a second byte out of range") {
      EXPECT_NE(out.find("ERROR Func:arib_unicode_map   invalide text = 127"), std::string::npos) << out;
    }
  }
  std::vector<uint8_t> sets;
  Convert(14, {0x41}, 0, &sets);
  EXPECT_EQ(sets, std::vector<uint8_t>{14});
}

// The same rules on the drawn path: the characters the engine is asked to draw.
TEST_F(Captions, DrawnRunsReachTheEngineConverted) {
  Window(1, 0, 0, 0, 960, 540);
  Designate(1, 1, 2, 3, 4, 0, 2);  // G0 Kanji in GL, G2 hiragana in GR
  RecordCalls(true);
  EXPECT_EQ(Text(1, {0x30, 0x21, 0xA2, 0xF7}), 1);
  std::vector<EngineCall> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, std::u16string({0x4E9C, 0x3042, 0x309D}));
  // An escape inside the run: nothing of it is drawn.
  EXPECT_EQ(Text(1, {0x30, 0x21, 0x1B, 0x30, 0x22}), 1);
  EXPECT_TRUE(TakeCalls().empty());
}

}  // namespace
}  // namespace captest
