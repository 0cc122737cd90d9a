// captiondump on the shared caption captures: the text the real decoder and renderer hand the
// graphics engine, per presentation, against another decoder's rendering of the same streams (the
// .es.txt files), and the tool's pictures and errors as a newcomer meets them.
//
// Normalisation, the same on both sides: control tokens of the .es.txt dropped (<...>, and the DRCS
// block art between <DRCS set=...> and </DRCS>), white space dropped (a space is a control here
// and a character there), NFKC; then the known differences below, where the other decoder writes
// a character otherwise than our cells do.
//
// Alignment: each management data group prints one line per language there, so the .es.txt splits
// into segments at those lines; a segment must equal, in order, the text of every presentation of
// the data groups between those management groups. Bilingual captures are played once per
// language and the presentations merged; the decoder presents only the group (A or B) whose
// management data is in force, which is the group of the statements that follow it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

extern "C" {
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
#include <aribb24/parser.h>
}

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/crc.h"
#include "caption_streams.h"
#include "png_maker.h"
#include "simgfx/gfx.h"
#include "tvtest/graphics_board.h"
#include "tvtest/tvtest.h"

namespace {

using captiontest::EsUnits;
using captiontest::TsOfEs;

struct Shown {
  size_t packet = 0;
  bool management = false;
  std::string controls, text;
};

// The value of a string field of one of the tool's JSON lines.
std::string JsonString(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\":\"";
  size_t at = line.find(tag);
  if (at == std::string::npos) return {};
  std::string out;
  for (at += tag.size(); at < line.size() && line[at] != '"'; at++) {
    if (line[at] != '\\' || at + 1 >= line.size()) {
      out.push_back(line[at]);
      continue;
    }
    const char e = line[++at];
    if (e == 'u' && at + 4 < line.size()) {
      out.push_back(char(std::stoi(line.substr(at + 1, 4), nullptr, 16)));
      at += 4;
    } else {
      out.push_back(e);
    }
  }
  return out;
}

// The tool's standard output and status; its standard error into `errors`.
// `feed`, when given, is a shell command put before the tool's (one that writes a named pipe in the
// background).
std::string RunTool(const std::string& arguments, int* status, const std::string& errors = "/dev/null",
                    const std::string& feed = "") {
  std::string out;
  FILE* pipe = popen((feed + std::string(CAPTIONDUMP_PATH) + " " + arguments + " 2>'" + errors + "'").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int s = pclose(pipe);
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::vector<Shown> Dump(const std::string& path, const std::string& language) {
  int status = -1;
  const std::string out = RunTool("--json --all --language " + language + " '" + path + "'", &status);
  EXPECT_EQ(status, 0) << path;
  std::vector<Shown> shown;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    Shown s;
    s.packet = std::stoul(line.substr(line.find("\"packet\":") + 9));
    s.management = line.find("\"management\":true") != std::string::npos;
    s.controls = JsonString(line, "controls");
    s.text = JsonString(line, "text");
    shown.push_back(s);
  }
  return shown;
}

// The data groups of a caption elementary stream: their id and, for management data, the number
// of languages.
struct Group {
  uint8_t id;
  int languages;
};
std::vector<Group> Groups(const std::vector<uint8_t>& es) {
  std::vector<Group> groups;
  plat::ByteReader in(es.data(), es.size());
  while (in.remaining() > 0) {
    in.Skip(2);
    in.Skip(in.U8() & 0x0F);
    const uint8_t* header = in.Bytes(5);
    if (!header) break;
    const uint16_t size = plat::LoadBe16(header + 3);
    const uint8_t* data = in.Bytes(size + 2u);
    if (!data) break;
    const uint8_t id = header[0] >> 2;
    groups.push_back({id, (id & 0x0F) == 0 && size >= 2 ? data[1] : 0});
  }
  return groups;
}

// Where the other decoder writes a character otherwise than our cells: both forms are written as
// ours on both sides (before NFKC), since the text alone does not say which set a character came
// from.
struct Difference {
  const char* theirs;
  const char* ours;
  const char* why;
};
const Difference kKnownDifferences[] = {
    {"\u301C", "\uFF5E", "wave dash (Kanji 1-33): U+301C there, U+FF5E here"},
    {"\u266B", "\u266C", "additional symbol 0x7A56 (beamed notes): U+266B there, U+266C here"},
    {"\u25FB", "\u3013", "a DRCS of the second set: written U+25FB there, our placeholder here"},
    {"\u2048", "\u2049", "an additional symbol: U+2048 (?!) there, U+2049 (!?) in our table"},
    {"\u2212", "\uFF0D", "minus sign (Kanji 1-61): U+2212 there, U+FF0D here"},
    {"\u3065\u30E9", "\u30C5\u30E9", "katakana 0x45 written as hiragana \u3065 there; the \u30E9 after it shows the "
                                       "katakana set in force"},
};

std::u16string Nfkc(const std::string& utf8) {
  UErrorCode error = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(error);
  icu::UnicodeString s = nfkc->normalize(icu::UnicodeString::fromUTF8(utf8), error);
  EXPECT_TRUE(U_SUCCESS(error));
  std::string out;
  s.toUTF8String(out);
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), size_t(s.length()));
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  icu::UnicodeString(s.data(), int32_t(s.size())).toUTF8String(out);
  return out;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// NFKC, white space dropped; first the known differences written our way, unless `differences`
// is false.
std::string Normalise(std::string utf8, bool differences = true) {
  if (differences)
    for (const Difference& d : kKnownDifferences) utf8 = Replace(utf8, d.theirs, d.ours);
  const std::u16string s = Nfkc(utf8);
  std::u16string kept;
  for (char16_t c : s)
    if (!u_isUWhiteSpace(c)) kept.push_back(c);
  return Utf8(kept);
}

// Whether a '<' starts a token of the other tool (ASCII up to its '>'), not text such as "<今年は...>".
bool Token(const std::string& lines, size_t at) {
  const size_t end = lines.find('>', at);
  if (end == std::string::npos) return false;
  for (size_t i = at; i < end; i++)
    if (static_cast<unsigned char>(lines[i]) >= 0x80 || lines[i] == '\n') return false;
  return true;
}

// The .es.txt's text with its tokens dropped: DRCS uses become our placeholder U+3013.
std::string TextOfLines(const std::string& lines) {
  std::string out;
  size_t at = 0;
  while (at < lines.size()) {
    if (lines.compare(at, 10, "<DRCS set=") == 0) {
      const size_t end = lines.find("</DRCS>", at);
      at = end == std::string::npos ? lines.size() : end + 7;
    } else if (lines.compare(at, 11, "<DRCS group") == 0) {
      out += "\u3013";
      at = lines.find('>', at) + 1;
    } else if (lines.compare(at, 11, "DRCS group ") == 0 && lines.find(": id: ", at) < lines.find('<', at)) {
      // A two-byte DRCS written as plain text: "DRCS group 3: id: 100."
      out += "\u3013";
      at = lines.find('.', at) + 1;
    } else if (lines[at] == '<' && at + 1 < lines.size() && isalpha(static_cast<unsigned char>(lines[at + 1])) &&
               Token(lines, at)) {
      at = lines.find('>', at) + 1;
    } else {
      out.push_back(lines[at++]);
    }
  }
  return out;
}

class Captures : public testing::TestWithParam<const char*> {};

TEST_P(Captures, TextOfEveryPresentationEqualsTheOtherDecoders) {
  const std::string name = GetParam();
  TV_REQUIRE_FIXTURE(es_path, "johnoneil-arib/" + name);
  TV_REQUIRE_FIXTURE(txt_path, "johnoneil-arib/" + name + ".txt");
  const std::vector<Group> groups = Groups(tvtest::ReadFile(es_path));
  const std::vector<uint8_t> raw = tvtest::ReadFile(txt_path);
  const std::string txt(raw.begin(), raw.end());

  // The fixture's segments: split at the management lines, each management group taking as many
  // lines as it names languages.
  const std::string marker = "<Closed caption management data for language: ";
  std::vector<std::string> marks;  // the text between management lines
  {
    size_t at = 0, next;
    std::string current;
    while ((next = txt.find(marker, at)) != std::string::npos) {
      current += txt.substr(at, next - at);
      marks.push_back(current);
      current.clear();
      at = txt.find('\n', next);
      at = at == std::string::npos ? txt.size() : at + 1;
    }
    marks.push_back(current + txt.substr(at));
  }
  std::vector<std::string> theirs(1, marks[0]);
  size_t line = 1;
  bool english = false;
  for (const Group& g : groups) {
    if ((g.id & 0x0F) != 0) continue;
    english = english || g.languages > 1;
    std::string segment;
    for (int l = 0; l < g.languages && line < marks.size(); l++) segment += marks[line++];
    theirs.push_back(segment);
  }
  // Where the other tool failed on a data group it printed a traceback, read the statement again
  // and lost the next management line: those segments are not compared, and an empty one stands
  // in for the lost line so that the segments after line up again.
  std::set<size_t> damaged;
  const std::string traceback = "Exception thrown while parsing data group";
  for (size_t k = 0; k < theirs.size(); k++) {
    if (theirs[k].find(traceback) == std::string::npos) continue;
    damaged.insert({k, k + 1, k + 2});
    if (k + 2 <= theirs.size()) theirs.insert(theirs.begin() + std::ptrdiff_t(k + 2), std::string());
    k += 2;
  }
  EXPECT_EQ(line, marks.size()) << "management lines left over";

  // Our presentations, both languages merged where the capture has two.
  std::map<size_t, std::string> ours;  // packet -> text
  std::set<size_t> presented;
  for (const std::string& language : english ? std::vector<std::string>{"jpn", "eng"} : std::vector<std::string>{"jpn"})
    for (const Shown& s : Dump(es_path, language)) {
      // A packet presented in both plays (language 1 where the other is not announced) counts once.
      if (presented.count(s.packet) && language != "jpn") continue;
      ours[s.packet] += s.text;
      presented.insert(s.packet);
    }

  std::vector<std::string> mine(theirs.size());
  std::vector<bool> whole(theirs.size(), true);
  size_t segment = 0;
  int announced = 0;  // languages of the management data in force
  for (size_t p = 0; p < groups.size(); p++) {
    if ((groups[p].id & 0x0F) == 0) {
      segment++;
      announced = groups[p].languages;
    }
    if (segment >= mine.size()) break;
    if (ours.count(p)) mine[segment] += ours[p];
    // A statement of an announced language not presented: the segment cannot be compared. (One of
    // a language not announced is never presented; what it would draw shows as a difference.)
    else if ((groups[p].id & 0x0F) != 0 && (groups[p].id & 0x0F) <= announced) whole[segment] = false;
    else if ((groups[p].id & 0x0F) != 0 && announced == 0) whole[segment] = false;
  }
  size_t compared = 0, skipped = 0, failures = 0;
  for (size_t k = 0; k < theirs.size(); k++) {
    if (damaged.count(k)) continue;
    if (!whole[k]) {
      skipped++;
      continue;
    }
    compared++;
    const std::string want = Normalise(TextOfLines(theirs[k])), got = Normalise(mine[k]);
    if (want != got && ++failures <= 5)
      ADD_FAILURE() << "segment " << k << "\n  theirs: " << want << "\n  ours:   " << got << "\n  raw: " << theirs[k];
  }
  EXPECT_EQ(failures, 0u) << "of " << compared << " segments";
  // Only statements before the first management data of their group go unpresented.
  EXPECT_LE(skipped, 3u) << "of " << theirs.size();
}

// Every DRCS pattern the decoder stores in the renderer, its dots against the other tool's block
// art ('█' a dot that is not background), and every pattern of the art stored.
TEST_P(Captures, DrcsPatternsEqualTheBlockArt) {
  const std::string name = GetParam();
  TV_REQUIRE_FIXTURE(es_path, "johnoneil-arib/" + name);
  TV_REQUIRE_FIXTURE(txt_path, "johnoneil-arib/" + name + ".txt");
  const std::vector<uint8_t> raw = tvtest::ReadFile(txt_path);
  const std::string txt(raw.begin(), raw.end());
  if (txt.find("<DRCS set=") == std::string::npos) GTEST_SKIP() << "no DRCS in this capture";
  std::set<std::string> theirs;  // "set code\nrows"
  const std::string open = "<DRCS set=\"";
  for (size_t at = 0; (at = txt.find(open, at)) != std::string::npos;) {
    const int set = std::stoi(txt.substr(at + open.size()));
    const size_t id = txt.find("id=\"", at) + 4;
    const int code = std::stoi(txt.substr(id));
    const size_t body = txt.find('\n', at) + 1, end = txt.find("</DRCS>", at);
    theirs.insert(std::to_string(set) + " " + std::to_string(code) + "\n" + txt.substr(body, end - body));
    at = end;
  }
  std::set<std::string> ours;
  bool eighteen = false;
  bool english = txt.find("language: eng>") != std::string::npos;
  for (const std::string& language : english ? std::vector<std::string>{"jpn", "eng"} : std::vector<std::string>{"jpn"}) {
    int status = -1;
    const std::string out = RunTool("--drcs --all --language " + language + " '" + es_path + "'", &status);
    EXPECT_EQ(status, 0);
    for (size_t at = 0; (at = out.find("\n  DRCS-", at)) != std::string::npos;) {
      at += 8;
      int set = 0, code = 0, width = 0, height = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + at, "%d 0x%x %dx%d", &set, &code, &width, &height), 4);
      eighteen = eighteen || width == 18;
      std::string art = std::to_string(set) + " " + std::to_string(code) + "\n";
      size_t row = out.find('\n', at) + 1;
      for (int r = 0; r < height; r++) {
        const size_t next = out.find('\n', row);
        const icu::UnicodeString line = icu::UnicodeString::fromUTF8(out.substr(row + 2, next - row - 2));
        for (int32_t i = 0; i < line.length(); i++) art += line[i] == u' ' ? " " : "\u2588";
        art += "\n";
        row = next + 1;
      }
      EXPECT_TRUE(theirs.count(art)) << "a pattern the other tool does not show:\n" << art;
      ours.insert(art);
      at = row - 1;
    }
  }
  for (const std::string& art : theirs) EXPECT_TRUE(ours.count(art)) << "not stored:\n" << art;
  if (name == "aijin.es") {
    EXPECT_TRUE(eighteen) << "the 18 x 36 patterns";
  }
}

// Chosen presentations composed by the simulated board against golden pictures: ruby in small
// size and a yellow speaker line with medium-size brackets (chibi_maruko_chan #4), and a DRCS
// character beside ruby and text in the 620 x 480 window of ace_of_diamond (#364). Tolerance: a channel may
// stray by 8 and one pixel in 500 by more (glyph edges of another FreeType build).
TEST(CaptionPictures, ChosenPresentationsMatchTheirGoldens) {
  struct Case {
    const char* stream;
    const char* picture;
    const char* golden;
  };
  const Case cases[] = {
      {"chibi_maruko_chan.es", "000004.png", "chibi_maruko_chan_4.png"},
      {"ace_of_diamond_subs_pid276.es", "000364.png", "ace_of_diamond_364.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    TV_REQUIRE_FIXTURE(path, std::string("johnoneil-arib/") + c.stream);
    const std::string dir = tvtest::Root() + "/pictures-" + c.stream;
    int status = -1;
    RunTool("--png '" + dir + "' '" + path + "'", &status);
    ASSERT_EQ(status, 0);
    simgfx::Image image;
    ASSERT_TRUE(simgfx::ReadPng(dir + "/" + c.picture, &image));
    tvtest::ExpectMatchesGolden(image, std::string(CAPTIONDUMP_GOLDEN_DIR) + "/" + c.golden,
                                {8, image.width * image.height / 500});
  }
}

// ------------------------------------------------------------------ whole-chain pictures of made streams

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
void Put(Bytes* b, uint32_t v, int bytes) {
  for (int k = bytes - 1; k >= 0; k--) b->push_back(uint8_t(v >> (8 * k)));
}
// CSI with its parameters (digits and ';') and final byte.
Bytes Csi(const std::string& parameters, uint8_t final_byte) {
  Bytes b = {0x9B};
  b.insert(b.end(), parameters.begin(), parameters.end());
  b.push_back(0x20);
  b.push_back(final_byte);
  return b;
}
Bytes Unit(uint8_t parameter, const Bytes& data) {
  Bytes u = {0x1F, parameter};
  Put(&u, uint32_t(data.size()), 3);
  u.insert(u.end(), data.begin(), data.end());
  return u;
}
// One PES data unit of a caption elementary stream: header, data group (id, version 0, no links,
// size, data, CRC-16).
Bytes EsUnit(uint8_t group_id, const Bytes& data) {
  Bytes g = {uint8_t(group_id << 2), 0, 0};
  Put(&g, uint32_t(data.size()), 2);
  g.insert(g.end(), data.begin(), data.end());
  Put(&g, plat::Crc16Ccitt(g.data(), g.size()), 2);
  return Cat({{0x80, 0xFF, 0xF0}, g});
}
// Management data of group A: one language "jpn", display format 10, roll-up on request.
Bytes Management(bool rollup) {
  return EsUnit(0x00, {0x3F, 0x01, 0x1A, 'j', 'p', 'n', uint8_t(0xA0 | (rollup ? 1 : 0)), 0x00, 0x00, 0x00});
}
// Statement data of language 1 with its data units.
Bytes Statement(const Bytes& units) {
  Bytes d = {0x3F};
  Put(&d, uint32_t(units.size()), 3);
  d.insert(d.end(), units.begin(), units.end());
  return EsUnit(0x01, d);
}
// The screen as the captures set it up (720 x 480, a 620 x 416 window at 50,32, 36-dot
// characters) and the active position at a row and column.
Bytes Screen(int row, int column) {
  return Cat({Csi("9", 0x53), Csi("620;416", 0x56), Csi("50;32", 0x5F), Csi("4", 0x58), Csi("16", 0x59),
              Csi("36;36", 0x57), {0x1C, uint8_t(0x40 + row), uint8_t(0x40 + column)}});
}
// Hiragana in GR (the initial G2), one byte each.
Bytes Kana(std::initializer_list<uint8_t> cells) {
  Bytes b;
  for (uint8_t c : cells) b.push_back(uint8_t(0x80 | c));
  return b;
}

// An 8-bit palette picture of 200 x 90 in the caption palette's first sixteen colours (index 8
// transparent, as in the caption palette): a disc of stripes in the full-level and the 170-level
// colours with a white band across it, the video showing round it. (Its rows are large enough
// that libpng keeps zlib's 32 KB window, the only one the decoder takes.)
Bytes DiscPicture() {
  captest::PngRecipe recipe;
  recipe.width = 200, recipe.height = 90;
  recipe.colour_type = PNG_COLOR_TYPE_PALETTE, recipe.bit_depth = 8;
  for (int i = 0; i < 16; i++) {
    const int level = i < 8 ? 255 : 170;
    const int k = i < 8 ? i : i == 8 ? 0 : i - 8;
    recipe.palette.push_back({png_byte(k & 1 ? level : 0), png_byte(k & 2 ? level : 0), png_byte(k & 4 ? level : 0)});
  }
  for (int y = 0; y < recipe.height; y++)
    for (int x = 0; x < recipe.width; x++) {
      const int dx = x - 100, dy = y - 45;
      uint8_t index = 8;
      if (dx * dx + dy * dy < 43 * 43) {
        const int stripe = (x / 12) % 14;
        index = uint8_t(stripe < 7 ? stripe + 1 : stripe + 2);  // 1-7, then 9-15
        if (std::abs(dx - dy) < 5) index = 7;
      }
      recipe.samples.push_back(index);
    }
  return captest::MakePng(recipe);
}

// Made streams through the whole chain (the real decoder and its display walk, the renderer, the
// graphics engine, the simulated board's composition), each picture against a golden one that was
// looked at: an edge ornament (red edging round white text, then none), a roll-up (three
// statements of one line each, the first two rolled up above the third), a DRCS character of
// four gradations between kana in yellow, and a bitmap above a line of text in the caption's
// window (drawn in that window and presented with the text).
TEST(CaptionPictures, MadeStreamsThroughTheWholeChainMatchTheirGoldens) {
  // A DRCS-1 pattern 0x21 of 36 x 36 dots: rings of the four levels round the centre.
  Bytes pattern;
  for (int bit = 0, byte = 0, i = 0; i < 36 * 36; i++) {
    const int dx = i % 36 - 18, dy = i / 36 - 18;
    const int level = 3 - std::min(3, (dx * dx + dy * dy) / 90);
    byte = (byte << 2) | level;
    bit += 2;
    if (bit == 8) pattern.push_back(uint8_t(byte)), bit = 0, byte = 0;
  }
  const Bytes drcs = Cat({{0x01, 0x41, 0x21, 0x01, 0x01, 0x02, 36, 36}, pattern});
  struct Case {
    const char* name;
    Bytes es;
    const char* picture;
  };
  const Case cases[] = {
      {"edge_ornament",
       Cat({Management(false),
            Statement(Unit(0x20, Cat({Screen(5, 2), Csi("1;1", 0x63), {0x30, 0x21}, Kana({0x22, 0x24, 0x26}),
                                      Csi("0", 0x63), Kana({0x28, 0x2A})})))}),
       "000001.png"},
      {"roll_up",
       Cat({Management(true), Statement(Unit(0x20, Cat({Screen(7, 2), Kana({0x24, 0x41}), {0x0D}}))),
            Statement(Unit(0x20, Cat({Kana({0x4B, 0x22}), {0x0D}}))),
            Statement(Unit(0x20, Cat({Kana({0x35, 0x73}), {0x0D}})))}),
       "000003.png"},
      {"drcs",
       Cat({Management(false),
            Statement(Cat({Unit(0x30, drcs),
                           Unit(0x20, Cat({Screen(5, 2), {0x83}, Kana({0x22}), {0x1B, 0x29, 0x20, 0x41, 0x0E, 0x21, 0x0F},
                                           Kana({0x24})}))}))}),
       "000001.png"},
      {"bitmap",
       Cat({Management(false), Statement(Cat({Unit(0x20, Cat({Screen(7, 2), Kana({0x22, 0x24, 0x26, 0x28, 0x2A})})),
                                              Unit(0x35, captest::BitmapUnit(210, 60, {}, DiscPicture()))}))}),
       "000001.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string es = tvtest::Root() + "/" + c.name + ".es";
    tvtest::WriteFile(es, c.es.data(), c.es.size());
    const std::string dir = tvtest::Root() + "/pictures-" + c.name;
    int status = -1;
    const std::string errors = tvtest::Root() + "/errors-" + c.name;
    const std::string out = RunTool("--png '" + dir + "' '" + es + "'", &status, errors);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(tvtest::ReadFile(errors).size(), 0u) << out;
    EXPECT_EQ(out.find("refused"), std::string::npos) << out;
    simgfx::Image image;
    ASSERT_TRUE(simgfx::ReadPng(dir + "/" + c.picture, &image)) << out;
    tvtest::ExpectMatchesGolden(image, std::string(CAPTIONDUMP_GOLDEN_DIR) + "/" + c.name + ".png",
                                {8, image.width * image.height / 500});
  }
}

// A bitmap whose picture data is damaged past the checks of the decoder (a byte of its image data
// changed, so its chunk's CRC fails) draws nothing: the listing says it was refused and standard
// error counts it.
TEST(CaptionPictures, ARefusedBitmapIsToldOf) {
  Bytes png = DiscPicture();
  const std::string idat = "IDAT";
  const auto at = std::search(png.begin(), png.end(), idat.begin(), idat.end());
  ASSERT_LT(at + 20, png.end());
  at[20] ^= 0x55;
  const Bytes es = Cat({Management(false), Statement(Cat({Unit(0x20, Screen(7, 2)),
                                                          Unit(0x35, captest::BitmapUnit(0, 0, {}, png))}))});
  const std::string path = tvtest::Root() + "/early_bitmap.es";
  tvtest::WriteFile(path, es.data(), es.size());
  const std::string errors = tvtest::Root() + "/errors-early_bitmap";
  int status = -1;
  const std::string out = RunTool("--all '" + path + "'", &status, errors);
  EXPECT_NE(out.find("{bitmap refused}"), std::string::npos) << out;
  const std::vector<uint8_t> e = tvtest::ReadFile(errors);
  const std::string said(e.begin(), e.end());
  EXPECT_NE(said.find("1 bitmaps could not be drawn"), std::string::npos) << said;
}

// chibi_maruko_chan.es against the SRT file another tool made of the same broadcast, line breaks
// included: our lines break where a position control (APS, ACPS, APR) starts a new one, and ruby
// (small-size text over the line) is left out, as the SRT leaves it out. Same normalisation, and
// where the SRT writes in words or other marks what the broadcast sends as a symbol or a DRCS:
const Difference kSrtDifferences[] = {
    {"\u2192", "\u27A1", "arrow at the end of a continued line: U+2192 there, the broadcast's U+27A1 here"},
    {"\u266A\u266A", "\u266C", "notes: two U+266A there, one additional symbol here"},
    {"[TEL]", "\u260E", "telephone: written in words there, the additional symbol here"},
    {"[\u30C6\u30EC\u30D3]", "\u3013", "a television (DRCS): written in words there"},
    {"[\u30DE\u30A4\u30AF]", "\u3013", "a microphone (DRCS): written in words there"},
    {"\u226A", "\u269F", "voice from off screen: U+226A there, the additional symbol U+269F here"},
};

std::vector<std::string> SrtLines(const std::string& text, bool ours) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Normalise(text.substr(at, end - at));
    for (const Difference& d : kSrtDifferences) line = Replace(line, Normalise(d.theirs), Normalise(d.ours));
    if (!line.empty() || !ours) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

TEST(CaptionSrt, ChibiMarukoChanLinesEqualTheSrtCues) {
  TV_REQUIRE_FIXTURE(es_path, "johnoneil-arib/chibi_maruko_chan.es");
  TV_REQUIRE_FIXTURE(srt_path, "johnoneil-arib/Chibi_Maruko-chan_(2014.02.23).srt");
  // The SRT's text lines, cue by cue (number and times dropped).
  const std::vector<uint8_t> raw = tvtest::ReadFile(srt_path);
  std::string srt(raw.begin(), raw.end());
  if (srt.compare(0, 3, "\xEF\xBB\xBF") == 0) srt.erase(0, 3);
  srt = Replace(srt, "\r", "");
  std::vector<std::string> theirs;
  std::vector<size_t> cue_of;  // the cue of each line
  size_t cue = 0;
  for (size_t at = 0; at < srt.size();) {
    size_t end = srt.find("\n\n", at);
    if (end == std::string::npos) end = srt.size();
    const std::string block = srt.substr(at, end - at);
    at = end + 2;
    const size_t text = block.find('\n', block.find("-->"));
    if (text == std::string::npos) continue;
    cue++;
    for (const std::string& line : SrtLines(block.substr(text + 1), false))
      if (!line.empty()) theirs.push_back(line), cue_of.push_back(cue);
  }
  // Ours: each presentation's controls and text split into lines, ruby left out.
  std::vector<std::string> ours;
  for (const Shown& s : Dump(es_path, "jpn")) {
    std::string lines;
    bool ruby = false;
    for (size_t at = 0; at < s.controls.size();) {
      if (s.controls[at] != '{') {
        const size_t end = std::min(s.controls.find('{', at), s.controls.size());
        if (!ruby) lines += s.controls.substr(at, end - at);
        at = end;
        continue;
      }
      const size_t end = s.controls.find('}', at) + 1;
      const std::string token = s.controls.substr(at, end - at);
      at = end;
      if (token.compare(0, 4, "{APS") == 0 || token.compare(0, 5, "{ACPS") == 0 || token == "{APR}") lines += "\n";
      else if (token == "{small}") ruby = true;
      else if (token == "{normal}" || token == "{medium}") ruby = false;
    }
    for (const std::string& line : SrtLines(lines, true)) ours.push_back(line);
  }
  ASSERT_FALSE(ours.empty());
  size_t i = 0;
  for (; i < ours.size() && i < theirs.size(); i++)
    ASSERT_EQ(ours[i], theirs[i]) << "line " << i << " (cue " << cue_of[i] << ")";
  EXPECT_EQ(i, ours.size()) << "our lines past the SRT's end";
  // The SRT runs on into the next programme (its opening, from 00:30:32): those cues alone are not
  // in the capture, and they start at a cue of their own.
  ASSERT_LT(i, theirs.size());
  EXPECT_EQ(theirs[i], Normalise("\uFF08\u30B5\u30B6\u30A8\uFF09\u30B5\u30B6\u30A8\u3067\u3054\u3056\u3044\u307E\u3059\u3002"));
  EXPECT_NE(cue_of[i], cue_of[i - 1]);
  EXPECT_EQ(cue - cue_of[i] + 1, 7u) << "cues of the next programme";
}

// libaribb24, a third decoder, on the same PES data: the text of each statement we presented
// equals its text after the same normalisation (it too writes a DRCS character as U+3013).

TEST(CaptionAribb24, StatementTextEqualsLibaribb24s) {
  for (const char* name : {"chibi_maruko_chan.es", "detective_conan_846.es", "pokemon-2023.es"}) {
    SCOPED_TRACE(name);
    TV_REQUIRE_FIXTURE(path, std::string("johnoneil-arib/") + name);
    const std::vector<uint8_t> es = tvtest::ReadFile(path);
    const std::vector<std::pair<size_t, size_t>> units = EsUnits(es);
    size_t compared = 0, failures = 0;
    for (const Shown& s : Dump(path, "jpn")) {
      if (s.management || s.packet >= units.size()) continue;
      // A parser of its own for each packet: libaribb24's keeps the last data group version and
      // drops a group that repeats it.
      arib_instance_t* instance = arib_instance_new(nullptr);
      ASSERT_NE(instance, nullptr);
      arib_parser_t* parser = arib_get_parser(instance);
      arib_decoder_t* decoder = arib_get_decoder(instance);
      arib_parse_pes(parser, es.data() + units[s.packet].first, units[s.packet].second);
      size_t size = 0;
      const unsigned char* data = arib_parser_get_data(parser, &size);
      std::string theirs;
      if (data && size > 0) {
        std::vector<char> text(size * 8 + 64, 0);
        arib_initialize_decoder_a_profile(decoder);
        const size_t n = arib_decode_buffer(decoder, data, size, text.data(), text.size());
        arib_finalize_decoder(decoder);
        theirs.assign(text.data(), n);
      }
      arib_instance_destroy(instance);
      const std::string& ours = s.text;
      compared++;
      if (Normalise(theirs) != Normalise(ours) && ++failures <= 5)
        ADD_FAILURE() << "packet " << s.packet << "\n  libaribb24: " << Normalise(theirs) << "\n  ours:       "
                      << Normalise(ours);
    }
    EXPECT_EQ(failures, 0u) << "of " << compared << " statements";
    EXPECT_GT(compared, 100u);
  }
}

// aribb24.js (npm), a second decoder written apart from libaribb24, on the same PES data: the
// text of each statement we presented equals its text, both NFKC with white space dropped. It
// writes every character of these captures as our cells do (the prolonged sound mark, the wave
// dash, the additional symbols), so none of the other decoders' conventions is mapped here; a DRCS
// character is U+3013 on both sides.

// aribb24.js's text of each statement of a caption elementary stream: unit index -> (data group
// language, text).
std::map<size_t, std::pair<int, std::string>> Aribb24jsStatements(const std::string& es_path) {
  std::map<size_t, std::pair<int, std::string>> out;
  const std::string command =
      std::string("node '") + TV_ARIBB24JS_SCRIPT + "' '" + TV_ARIBB24JS_DIR + "' '" + es_path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string all;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) all.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at);
    const std::string line = all.substr(at, end - at);
    at = end == std::string::npos ? all.size() : end + 1;
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    out[std::stoul(line.substr(0, tab1))] = {std::stoi(line.substr(tab1 + 1)),
                                            JsonString("{\"t\":" + line.substr(tab2 + 1), "t")};
  }
  return out;
}

TEST(CaptionAribb24js, StatementTextEqualsAribb24jss) {
  struct stat st;
  if (stat(TV_ARIBB24JS_DIR "/package.json", &st) != 0 || std::system("node --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "aribb24.js (npm) or node not available";
  for (const char* name : {"ace_of_diamond_subs_pid276.es", "aijin.es", "chibi_maruko_chan.es",
                           "detective_conan_846.es", "pokemon-2023.es", "samurai_flamenco_13.es"}) {
    SCOPED_TRACE(name);
    TV_REQUIRE_FIXTURE(path, std::string("johnoneil-arib/") + name);
    const auto theirs = Aribb24jsStatements(path);
    ASSERT_FALSE(theirs.empty());
    size_t compared = 0, failures = 0;
    for (const Shown& s : Dump(path, "jpn")) {
      if (s.management) continue;
      const auto t = theirs.find(s.packet);
      ASSERT_NE(t, theirs.end()) << "packet " << s.packet << " is no statement to aribb24.js";
      EXPECT_EQ(t->second.first, 1) << "packet " << s.packet << ": a statement of another language";
      const std::string& want = t->second.second;
      const std::string& got = s.text;
      compared++;
      if (Normalise(want, false) != Normalise(got, false) && ++failures <= 5)
        ADD_FAILURE() << "packet " << s.packet << "\n  aribb24.js: " << Normalise(want, false)
                      << "\n  ours:       " << Normalise(got, false);
    }
    EXPECT_EQ(failures, 0u) << "of " << compared << " statements";
    EXPECT_GT(compared, 100u);
  }
}

// ------------------------------------------------------------------ damage and failures

// The tool's standard output, standard error and status.
struct ToolRun {
  std::string out, err;
  int status = -1;
};
ToolRun RunBoth(const std::string& arguments, const std::string& feed = "") {
  const std::string err_path = tvtest::Root() + "/captiondump.stderr";
  ToolRun r;
  r.out = RunTool(arguments, &r.status, err_path, feed);
  const std::vector<uint8_t> err = tvtest::ReadFile(err_path);
  r.err.assign(err.begin(), err.end());
  return r;
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Text lines of the plain output without their packet numbers and times: what was shown.
std::vector<std::string> Shown(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    const size_t bar = line.find(" | ");
    lines.push_back(bar == std::string::npos ? line : line.substr(bar));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

// Whether `part` is `whole` with at most `missing` lines left out.
bool WithAtMost(const std::vector<std::string>& whole, const std::vector<std::string>& part, size_t missing) {
  size_t i = 0;
  for (const std::string& line : part) {
    while (i < whole.size() && whole[i] != line) i++;
    if (i == whole.size()) return false;
    i++;
  }
  return part.size() + missing >= whole.size();
}

// A damaged transport stream is read on past the damage: what could be read is shown, every kind
// of damage gets one line on standard error, and the status says the stream was not whole.
TEST(CaptionDamage, DamagedTransportStreamsShowWhatCouldBeRead) {
  TV_REQUIRE_FIXTURE(es_path, "johnoneil-arib/detective_conan_846.es");
  const std::vector<uint8_t> intact = TsOfEs(tvtest::ReadFile(es_path));
  ASSERT_GT(intact.size(), 188u * 40);
  const std::string dir = tvtest::Root();
  tvtest::WriteFile(dir + "/intact.ts", intact.data(), intact.size());
  const ToolRun good = RunBoth("'" + dir + "/intact.ts'");
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err, "");
  const std::vector<std::string> all = Shown(good.out);
  ASSERT_GT(all.size(), 100u);
  // The same text as the elementary stream it was made of.
  EXPECT_EQ(Shown(RunBoth("'" + es_path + "'").out), all);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
    std::vector<std::string> lines;  // standard error, one line each
    size_t missing;                  // shown lines that may be lost
  };
  const std::vector<Case> cases = {
      {"a zeroed sync byte", [](std::vector<uint8_t>* ts) { (*ts)[188 * 10] = 0; },
       {"sync lost 1 times, 188 bytes skipped", "1 caption PES packets lost bytes to the damage and were dropped"}, 1},
      {"50 bytes inserted between packets",
       [](std::vector<uint8_t>* ts) { ts->insert(ts->begin() + 188 * 20, 50, uint8_t(0x55)); },
       {"sync lost 1 times, 50 bytes skipped", "1 caption PES packets lost bytes to the damage and were dropped"}, 1},
      {"50 bytes inserted inside a packet",
       [](std::vector<uint8_t>* ts) { ts->insert(ts->begin() + 188 * 20 + 100, 50, uint8_t(0x47)); },
       {"sync lost 1 times, 50 bytes skipped", "1 caption PES packets lost bytes to the damage and were dropped"}, 1},
      {"a damaged start", [](std::vector<uint8_t>* ts) { ts->erase(ts->begin(), ts->begin() + 77); },
       {"sync lost 1 times, 111 bytes skipped"}, 1},
      {"a cut last packet", [](std::vector<uint8_t>* ts) { ts->resize(ts->size() - 88); },
       {"the last packet is cut short (100 bytes)"}, 1},
      {"two kinds at once",
       [](std::vector<uint8_t>* ts) {
         (*ts)[188 * 30] = 0x46;
         (*ts)[188 * 31] = 0;
         ts->resize(ts->size() - 88);
       },
       {"sync lost 1 times, 376 bytes skipped", "1 caption PES packets lost bytes to the damage and were dropped", "the last packet is cut short (100 bytes)"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> ts = intact;
    c.damage(&ts);
    const std::string path = dir + "/damaged.ts";
    tvtest::WriteFile(path, ts.data(), ts.size());
    const ToolRun r = RunBoth("'" + path + "'");
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> shown = Shown(r.out);
    EXPECT_TRUE(WithAtMost(all, shown, c.missing)) << shown.size() << " of " << all.size() << " lines";
    std::string want;
    for (const std::string& line : c.lines) want += "captiondump: " + path + ": " + line + "\n";
    EXPECT_EQ(r.err, want);
  }
}

// Every failure says so on standard error, in one line, with a status that is not 0.
TEST(CaptionDamage, EveryFailureSaysSoInOneLine) {
  TV_REQUIRE_FIXTURE(es_path, "johnoneil-arib/maho_koukou.es");
  const std::string dir = tvtest::Root();
  tvtest::WriteFile(dir + "/empty.es", "");
  tvtest::WriteFile(dir + "/a_file", "x");
  std::vector<uint8_t> cut = tvtest::ReadFile(es_path);
  cut.resize(cut.size() / 2 + 3);
  tvtest::WriteFile(dir + "/cut.es", cut.data(), cut.size());
  std::vector<uint8_t> noise(188 * 20, 0x11);
  tvtest::WriteFile(dir + "/noise.ts", noise.data(), noise.size());
  struct Case {
    std::string arguments;
    std::string line;  // the start of the one line on standard error
  };
  const std::vector<Case> cases = {
      {"'" + dir + "/empty.es'", "captiondump: " + dir + "/empty.es: no caption packet in it"},
      {"'" + dir + "/missing.es'", "captiondump: cannot read " + dir + "/missing.es"},
      {"--png '" + dir + "/a_file/x' '" + es_path + "'", "captiondump: cannot make the picture folder " + dir + "/a_file/x: "},
      {"--png '" + dir + "/a_file' '" + es_path + "'", "captiondump: cannot make the picture folder " + dir + "/a_file: "},
      {"--language xyz '" + es_path + "'", "captiondump: unknown language \"xyz\""},
      {"'" + dir + "/cut.es'", "captiondump: " + dir + "/cut.es: caption elementary stream broken at byte "},
      {"'" + dir + "/noise.ts'", "captiondump: " + dir + "/noise.ts: not a transport stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun r = RunBoth(c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.compare(0, c.line.size(), c.line), 0) << r.err;
  }
  // A picture folder that cannot be written: the pictures lost are counted.
  if (geteuid() != 0) {
    const std::string locked = dir + "/locked";
    mkdir(locked.c_str(), 0555);
    const ToolRun r = RunBoth("--png '" + locked + "' '" + es_path + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pictures could not be written into " + locked), std::string::npos) << r.err;
    chmod(locked.c_str(), 0755);
  }
}

// ------------------------------------------------------------------ stored lines, pipes, long inputs

std::string TextOf(const std::string& path) {
  const std::vector<uint8_t> bytes = tvtest::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The transport streams made of a fixture's caption stream (TsOfEs): whole, and damaged as the
// stored lines were made from them.
void WriteConanStreams(const std::string& dir) {
  const std::string es = tvtest::FixturePath("johnoneil-arib/detective_conan_846.es");
  const std::vector<uint8_t> intact = TsOfEs(tvtest::ReadFile(es));
  tvtest::WriteFile(dir + "/conan_ts_intact.ts", intact.data(), intact.size());
  std::vector<uint8_t> damaged = intact;
  damaged[188 * 30] = 0x46;
  damaged[188 * 31] = 0;
  damaged.resize(damaged.size() - 88);
  tvtest::WriteFile(dir + "/conan_ts_damaged.ts", damaged.data(), damaged.size());
  std::vector<uint8_t> shifted = intact;
  shifted.insert(shifted.begin() + 188 * 20 + 100, 50, uint8_t(0x47));
  shifted.erase(shifted.begin(), shifted.begin() + 77);
  tvtest::WriteFile(dir + "/conan_ts_shifted.ts", shifted.data(), shifted.size());
}

// The lines of every capture the tool is tested on, byte for byte as it wrote them when they were
// stored (tests/expected; written again with `captiondump ARGS FILE > tests/expected/NAME.out` where
// the output is meant to change), and its lines on standard error: from the file, and from a pipe
// (a named one, so that its name tells a transport stream from an elementary stream).
TEST(CaptionStored, EveryCaptureGivesItsStoredLinesFromAFileAndFromAPipe) {
  TV_REQUIRE_FIXTURE(conan, "johnoneil-arib/detective_conan_846.es");
  const std::string dir = tvtest::Root();
  WriteConanStreams(dir);
  struct Case {
    std::string expected;  // the stored lines (empty: none on standard output)
    std::string arguments;
    std::string input;
    int status;
    std::vector<std::string> errors;  // after "captiondump: INPUT: "
  };
  std::vector<Case> cases;
  for (const char* name : {"ace_of_diamond_subs_pid276", "aibou", "aijin", "chibi_maruko_chan",
                           "chibi_maruko_chan_11May2014", "detective_conan_846", "dragonball-61", "gaki_defence_force",
                           "maho_koukou", "one_piss", "pokemon-2023", "samurai_flamenco_13", "sangatsu-no-lion-4",
                           "toriko_subs"})
    cases.push_back({name, "", tvtest::FixturePath(std::string("johnoneil-arib/") + name + ".es"), 0, {}});
  for (const char* name : {"detective_conan_846", "maho_koukou", "pokemon-2023"})
    cases.push_back({std::string(name) + ".json", "--json --all --drcs",
                     tvtest::FixturePath(std::string("johnoneil-arib/") + name + ".es"), 0, {}});
  cases.push_back({"conan_ts_intact", "", dir + "/conan_ts_intact.ts", 0, {}});
  cases.push_back({"conan_ts_damaged", "", dir + "/conan_ts_damaged.ts", 1,
                   {"sync lost 1 times, 376 bytes skipped", "1 caption PES packets lost bytes to the damage and were dropped",
                    "the last packet is cut short (100 bytes)"}});
  cases.push_back({"conan_ts_shifted", "", dir + "/conan_ts_shifted.ts", 1,
                   {"sync lost 2 times, 161 bytes skipped", "1 caption PES packets lost bytes to the damage and were dropped"}});
  for (const char* name : {"tsduck-test/test-101.ts", "tsduck-test/test-203.1.ts"})
    cases.push_back({"", "", tvtest::FixturePath(name), 1, {"no caption PES packet in the transport stream"}});
  int fifos = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_FALSE(c.input.empty());
    const std::string want = c.expected.empty() ? "" : TextOf(CAPTIONDUMP_EXPECTED_DIR "/" + c.expected + ".out");
    const std::string fifo = dir + "/pipe-" + std::to_string(fifos++) + c.input.substr(c.input.rfind('.'));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {c.input, fifo}) {
      const std::string feed = path == fifo ? "cat '" + c.input + "' > '" + fifo + "' & " : "";
      const ToolRun r = RunBoth(c.arguments + " '" + path + "'", feed);
      EXPECT_EQ(r.status, c.status) << path;
      EXPECT_TRUE(r.out == want) << path << ": the lines differ from the stored ones";
      std::string errors;
      for (const std::string& line : c.errors) errors += "captiondump: " + path + ": " + line + "\n";
      EXPECT_EQ(r.err, errors);
    }
  }
}

// A long capture through a pipe is read in blocks: the resident size does not grow with its length,
// and the lines are those of the short one. The capture: a caption stream as a transport stream,
// then a stream without captions (a fixture) sixteen times (19 MB). Copies of the tool run side by
// side on the same input, each with a board of its own.
TEST(CaptionStored, ALongCaptureThroughAPipeIsReadInBoundedMemoryWithTheShortOnesLines) {
  TV_REQUIRE_FIXTURE(conan, "johnoneil-arib/detective_conan_846.es");
  TV_REQUIRE_FIXTURE(filler, "tsduck-test/test-203.1.ts");
  const std::string dir = tvtest::Root();
  WriteConanStreams(dir);
  const std::string want = TextOf(CAPTIONDUMP_EXPECTED_DIR "/conan_ts_intact.out");
  auto command = [&](int copies, int run) {
    const std::string fifo = dir + "/long-" + std::to_string(run) + ".ts";
    const std::string out = dir + "/long-" + std::to_string(run) + ".out";
    return "mkfifo '" + fifo + "' && { cat '" + dir + "/conan_ts_intact.ts'; for i in $(seq " + std::to_string(copies) +
           "); do cat '" + filler + "'; done; } > '" + fifo + "' & env -u TV_ROOT -u TV_IPC_BASE " CAPTIONDUMP_PATH " '" +
           fifo + "' > '" + out + "' 2>/dev/null; s=$?; wait; exit $s";
  };
  int status = -1;
  const long short_kb = tvtest::PeakResidentKb(command(0, 0), &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(TextOf(dir + "/long-0.out") == want);
  const long long_kb = tvtest::PeakResidentKb(command(16, 1), &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(TextOf(dir + "/long-1.out") == want);
  // Held whole, the input alone would add 19 MB.
  EXPECT_LT(long_kb - short_kb, 8 * 1024) << short_kb << " KB for the caption stream alone, " << long_kb
                                          << " KB with the long rest";

  std::vector<pid_t> runs;
  for (int run = 2; run < 5; run++) {
    const pid_t child = fork();
    if (child == 0) {
      execl("/bin/sh", "sh", "-c", command(2, run).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    runs.push_back(child);
  }
  for (size_t i = 0; i < runs.size(); i++) {
    int raw = 0;
    ASSERT_EQ(waitpid(runs[i], &raw, 0), runs[i]);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    EXPECT_TRUE(TextOf(dir + "/long-" + std::to_string(i + 2) + ".out") == want) << "copy " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Captures,
                         testing::Values("ace_of_diamond_subs_pid276.es", "aibou.es", "aijin.es",
                                         "chibi_maruko_chan.es", "chibi_maruko_chan_11May2014.es",
                                         "detective_conan_846.es", "dragonball-61.es", "gaki_defence_force.es",
                                         "one_piss.es", "pokemon-2023.es", "samurai_flamenco_13.es",
                                         "sangatsu-no-lion-4.es", "toriko_subs.es"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
