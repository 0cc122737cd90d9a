// The caption captures of real broadcasts: every data group of every stream decodes, the
// languages and DRCS units are those the fixture README counts, and the controls of each statement
// agree, in order, with the control tokens another decoder printed for the same stream (its
// `.es.txt`): CSI sequences with their parameters, CS, APS, character sizes and colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "cc_testutil.h"
#include "tvtest/tvtest.h"

namespace cctest {
namespace {

struct Stream {
  const char* file;
  bool expected;  // has a .es.txt
  std::vector<std::string> languages;
  size_t drcs_units;
  // Tokens the other decoder gets wrong: controls after a DRCS character it does not print, and
  // tokens of a statement it prints twice.
  size_t swallowed = 0;
  size_t repeated = 0;
};

// From the fixture README.
const Stream kStreams[] = {
    {"ace_of_diamond_subs_pid276.es", true, {"jpn", "eng"}, 16},
    {"aibou.es", true, {"jpn"}, 4},
    // The other decoder takes four controls for second bytes of DRCS characters, and prints one
    // statement (21 controls) twice after a data group it failed to parse.
    {"aijin.es", true, {"jpn", "eng"}, 34, 4, 21},
    {"chibi_maruko_chan.es", true, {"jpn"}, 9},
    {"chibi_maruko_chan_11May2014.es", true, {"jpn"}, 0},
    {"detective_conan_846.es", true, {"jpn"}, 11},
    {"dragonball-61.es", true, {"jpn"}, 0},
    {"gaki_defence_force.es", true, {"jpn"}, 6},
    {"maho_koukou.es", false, {"jpn"}, 0},
    {"one_piss.es", true, {"jpn"}, 6},
    {"pokemon-2023.es", true, {"jpn"}, 86},
    {"samurai_flamenco_13.es", true, {"jpn"}, 6},
    {"sangatsu-no-lion-4.es", true, {"jpn", "eng"}, 2},
    {"toriko_subs.es", true, {"jpn"}, 0},
};

// A control as the other decoder names it; "" for controls it does not print.
std::string Token(const std::vector<uint32_t>& entry) {
  const uint32_t id = entry[0];
  const uint32_t code = (id >> 16) & 0xFF;
  if (code == 0x0C) return "CS";
  if (code == 0x1C && entry.size() == 3) return "APS " + std::to_string(entry[1]) + "," + std::to_string(entry[2]);
  if (code == 0x88) return "SSZ";
  if (code == 0x89) return "MSZ";
  if (code == 0x8A) return "NSZ";
  static const char* const kColours[] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
  if (code >= 0x80 && code <= 0x87 && (id & 0xFF) == 0) return kColours[code - 0x80];
  if (code == 0x9B) {
    // Parameters without the trailing zeros the decoder fills in.
    size_t n = entry.size();
    while (n > 1 && entry[n - 1] == 0) n--;
    std::string t = std::string("CSI ") + static_cast<char>((id >> 8) & 0xFF);
    for (size_t i = 1; i < n; i++) t += (i == 1 ? " " : ";") + std::to_string(entry[i]);
    return t;
  }
  return "";
}

// The same tokens from the other decoder's text. Text may hold '<' too: only the names of
// controls are taken.
std::vector<std::string> ExpectedTokens(const std::string& text) {
  static const std::pair<const char*, const char*> kNamed[] = {
      {"<clear screen>", "CS"}, {"<Small Text>", "SSZ"}, {"<Medium Text>", "MSZ"}, {"<Normal Text>", "NSZ"},
      {"<black>", "black"},     {"<red>", "red"},        {"<green>", "green"},     {"<yellow>", "yellow"},
      {"<blue>", "blue"},       {"<magenta>", "magenta"}, {"<cyan>", "cyan"},     {"<white>", "white"}};
  std::vector<std::string> tokens;
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    const size_t close = text.find('>', at);
    if (close == std::string::npos) break;
    const std::string tag = text.substr(at, close - at + 1);
    bool named = false;
    for (const auto& n : kNamed) {
      if (tag == n.first) {
        tokens.push_back(n.second);
        named = true;
      }
    }
    unsigned row = 0, column = 0;
    char tail = 0;
    if (named) {
    } else if (tag.compare(0, 5, "<CS:\"") == 0 && tag.size() >= 9 && tag[tag.size() - 2] == '"' &&
               tag[tag.size() - 4] == ' ') {
      // <CS:"620;480 V">: the parameters without the trailing zeros, and the final byte.
      std::vector<uint32_t> values;
      std::stringstream in(tag.substr(5, tag.size() - 9));
      std::string part;
      while (std::getline(in, part, ';')) values.push_back(part.empty() ? 0 : static_cast<uint32_t>(std::stoul(part)));
      while (!values.empty() && values.back() == 0) values.pop_back();
      std::string t = std::string("CSI ") + tag[tag.size() - 3];
      for (size_t i = 0; i < values.size(); i++) t += (i == 0 ? " " : ";") + std::to_string(values[i]);
      tokens.push_back(t);
    } else if (std::sscanf(tag.c_str(), "<Screen Posiiton to %u,%u%c", &row, &column, &tail) == 3 && tail == '>') {
      tokens.push_back("APS " + std::to_string(row) + "," + std::to_string(column));
    }
    at = close == at ? at + 1 : (named || tag.find('<', 1) == std::string::npos ? close + 1 : at + 1);
  }
  return tokens;
}

class Streams : public DecoderTest, public testing::WithParamInterface<Stream> {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    Pools();
  }
};

// Each data group through the stages of the decode thread, every statement whatever its language
// and group, so that all of them can be set against the other decoder's text; then the whole
// data group step as the decode thread runs it, its presentations handed back as the display
// thread does.
TEST_P(Streams, EveryDataGroupDecodesAndTheControlsAgree) {
  const Stream& s = GetParam();
  TV_REQUIRE_FIXTURE(path, std::string("johnoneil-arib/") + s.file);
  const std::vector<Bytes> groups = EsGroups(tvtest::ReadFile(path));
  ASSERT_FALSE(groups.empty());
  const uint32_t type = CC_TYPE_CAPTION;
  std::vector<std::string> tokens;
  std::vector<std::string> languages;
  size_t drcs = 0;
  size_t statements = 0;
  uint64_t pcr = 900000;
  // Streams may start with statements: the first management data is in force from the start.
  for (const Bytes& g : groups) {
    if ((g[0] >> 2 & 0x0F) != 0) continue;
    CCDataGroupHeader header = {static_cast<uint8_t>(g[0] >> 2), 0, 0, 0, static_cast<uint16_t>((g[3] << 8) | g[4])};
    const uint8_t* loop = nullptr;
    uint32_t loop_length = 0;
    ASSERT_EQ(_CCDec_Arib_DecodeManagement(type, &header, g.data() + 5, header.data_group_size, &loop, &loop_length),
              CC_RESULT_OK);
    break;
  }
  for (size_t g = 0; g < groups.size(); g++) {
    SCOPED_TRACE(g);
    Bytes group(groups[g].begin(), groups[g].end() - 2);  // without the CRC
    CCDataGroupHeader header = {static_cast<uint8_t>(group[0] >> 2), static_cast<uint8_t>(group[0] & 3), group[1],
                                group[2], static_cast<uint16_t>((group[3] << 8) | group[4])};
    const uint8_t number = header.data_group_id & 0x0F;
    const uint8_t* loop = nullptr;
    uint32_t loop_length = 0;
    if (number == 0) {
      ASSERT_EQ(_CCDec_Arib_DecodeManagement(type, &header, group.data() + 5, header.data_group_size, &loop,
                                             &loop_length),
                CC_RESULT_OK);
      CCManagementRecord record;
      ASSERT_EQ(CCDec_Arib_GetManagement(type, &record), CC_RESULT_OK);
      for (int i = 0; i < record.num_languages; i++) {
        const std::string code = record.languages[i].ISO_639_language_code;
        if (std::find(languages.begin(), languages.end(), code) == languages.end()) languages.push_back(code);
      }
    } else {
      // Select the language the statement is for.
      CCManagementRecord record;
      ASSERT_EQ(CCDec_Arib_GetManagement(type, &record), CC_RESULT_OK);
      bool found = false;
      for (int i = 0; i < record.num_languages; i++) {
        if (record.languages[i].language_tag + 1 != number) continue;
        gCaptionLanguage[type] = std::string(record.languages[i].ISO_639_language_code) == "eng" ? 1 : 0;
        found = true;
      }
      if (found) {
        ASSERT_EQ(_CCDec_Arib_DecodeStatement(type, &header, group.data() + 5, header.data_group_size, &loop,
                                              &loop_length),
                  CC_RESULT_OK);
      } else {
        // A language the management data does not announce (the decoder drops these): its data
        // unit loop straight from the statement header (TMD 0, no STM).
        const uint8_t* data = group.data() + 5;
        ASSERT_EQ(data[0] >> 6, 0);
        loop_length = (data[1] << 16) | (data[2] << 8) | data[3];
        loop = data + 4;
        ASSERT_LE(loop_length + 4u, header.data_group_size);
      }
      statements++;
    }
    void* unit_group = nullptr;
    uint32_t length = 0;
    if (loop_length > 0) {
      ASSERT_EQ(_CCDec_Arib_DecodeDataUnitLoop(type, loop, loop_length, &unit_group, &length), CC_RESULT_OK);
    }
    if (unit_group) {
      std::vector<Record> records;
      ASSERT_TRUE(ParseUnitGroup(static_cast<const uint8_t*>(unit_group), length, &records));
      for (const Record& r : records) {
        if (r.parameter == CC_UNIT_DRCS_1BYTE) drcs++;
        if (r.parameter != CC_UNIT_STATEMENT_BODY || number == 0) continue;
        std::vector<Block> blocks;
        ASSERT_TRUE(ParseBlocks(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), &blocks));
        for (const Block& b : blocks)
          for (const auto& entry : b.controls) {
            const std::string t = Token(entry);
            if (!t.empty()) tokens.push_back(t);
          }
      }
      ASSERT_EQ(CCCom_Arib_FreePESPtr(type, unit_group), CC_RESULT_OK);
    }

    // The whole step, presented at once (PTS = PCR).
    gCaptionLanguage[type] = 0;
    SetPcr(pcr);
    const int result = _CCDec_Arib_DecodeDataGroup(type, group.data(), static_cast<uint32_t>(group.size()), pcr);
    ASSERT_TRUE(result == CC_RESULT_OK) << result;
    pcr += 9000;
    clock().AdvanceMs(100);
    CCCom_Arib_TimerCheck(type);
    for (const Msg& m : Drain(CCDISP_MS_QID)) {
      if (m.type != MSGTYPE_CC_DISP_PARSE) continue;
      ASSERT_EQ(m.data.size(), static_cast<size_t>(CC_DISP_PARSE_MSG_SIZE));
      uint32_t offset = 0;
      std::memcpy(&offset, m.data.data() + 4, 4);
      void* block = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(CCCom_Arib_GetPESPtr(type, offset, &block, &size), CC_RESULT_OK);
      std::vector<Record> records;
      EXPECT_TRUE(ParseUnitGroup(static_cast<const uint8_t*>(block), size, &records));
      ASSERT_EQ(CCCom_Arib_FreePESPtr(type, block), CC_RESULT_OK);
    }
    ASSERT_EQ(CcTimerEntries(type), 0u);
    ASSERT_EQ(CcPoolBlocksInUse(type), 0u);
  }
  EXPECT_GT(statements, 0u);
  EXPECT_EQ(languages, s.languages);
  EXPECT_EQ(drcs, s.drcs_units);
  if (!s.expected) return;
  TV_REQUIRE_FIXTURE(text_path, std::string("johnoneil-arib/") + s.file + ".txt");
  const Bytes text = tvtest::ReadFile(text_path);
  const std::vector<std::string> expected = ExpectedTokens(std::string(text.begin(), text.end()));
  ASSERT_FALSE(expected.empty());
  // In order. Two faults of the other decoder are passed over and counted (see kStreams): a
  // control right after a one-byte DRCS character it takes as the character's second byte, and the
  // statement it prints a second time when it picks up again after a data group it failed on.
  // Anything else fails the test.
  auto same_from = [&](size_t i, size_t j) {
    for (size_t k = 0; k < 4; k++) {
      if (i + k >= tokens.size() || j + k >= expected.size()) return i + k == tokens.size() && j + k == expected.size();
      if (tokens[i + k] != expected[j + k]) return false;
    }
    return true;
  };
  size_t i = 0, j = 0, swallowed = 0, repeated = 0;
  bool lost = false;
  while (i < tokens.size() && j < expected.size() && !lost) {
    if (tokens[i] == expected[j]) {
      i++, j++;
    } else if (same_from(i + 1, j)) {
      swallowed++, i++;
    } else {
      size_t skip = 1;
      while (skip <= 24 && !same_from(i, j + skip)) skip++;
      if (skip > 24) {
        lost = true;
        break;
      }
      repeated += skip;
      j += skip;
    }
  }
  EXPECT_FALSE(lost) << "decoded token " << i << " (" << tokens[i] << ") against the other decoder's " << j << " ("
                     << expected[j] << ")";
  EXPECT_EQ(i, tokens.size());
  EXPECT_EQ(j, expected.size());
  EXPECT_EQ(swallowed, s.swallowed);
  EXPECT_EQ(repeated, s.repeated);
}

INSTANTIATE_TEST_SUITE_P(Captures, Streams, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<Stream>& info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.size() - 3);
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace cctest

namespace cctest {
namespace {

// Damaged copies of real data groups (bytes changed, lengths cut) through the check at reception
// and the decoding: whatever they hold, the heap, the pool and the timer queue end where they were.
TEST_F(DecoderTest, FiftyThousandDamagedGroupsLeaveNothingBehind) {
  TV_REQUIRE_FIXTURE(path, "johnoneil-arib/aijin.es");
  const std::vector<Bytes> groups = EsGroups(tvtest::ReadFile(path));
  ASSERT_GT(groups.size(), 100u);
  Pools();
  const size_t heap = Corv_Util_MallocInUse("BASE");
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int n = 0; n < 50000; n++) {
    Bytes group = groups[next() % groups.size()];
    for (int k = 1 + next() % 4; k > 0; k--) group[next() % group.size()] = static_cast<uint8_t>(next());
    if (next() % 4 == 0) group.resize(next() % group.size() + 1);
    uint64_t time = 0;
    const uint8_t* data = nullptr;
    _SI_Arib_CheckCCPESDataGroup(CC_TYPE_CAPTION, group.data(), static_cast<uint32_t>(group.size()), &time, &data,
                                 static_cast<uint32_t>(group.size()) + 17);
    if (group.size() >= 5) {
      const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(group.size()), ((group[3] << 8) | group[4]) + 5u);
      _CCDec_Arib_DecodeDataGroup(CC_TYPE_CAPTION, group.data(), length, 0);
    }
    if (n % 100 == 99) {
      ASSERT_EQ(CCCom_Arib_ClearTimer(CC_TYPE_CAPTION), CC_RESULT_OK);
      ASSERT_EQ(CCCom_Arib_ClearPESPtr(CC_TYPE_CAPTION), CC_RESULT_OK);
    }
  }
  ASSERT_EQ(CCCom_Arib_ClearTimer(CC_TYPE_CAPTION), CC_RESULT_OK);
  ASSERT_EQ(CCCom_Arib_ClearPESPtr(CC_TYPE_CAPTION), CC_RESULT_OK);
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 0u);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_CAPTION), 0u);
  EXPECT_EQ(Corv_Util_MallocInUse("BASE"), heap);
}

}  // namespace
}  // namespace cctest
