// epgdump run as a program on real captures; its lines compared with the captures' expected texts
// (nak1114/ariblib's strings, tsduck's dump), which were made without this set's code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tsgen.h"
#include "tvtest/tvtest.h"

namespace {

struct Outcome {
  int status;
  std::string out;
};

Outcome Epgdump(const std::string& args) {
  const std::string command = std::string(EPGDUMP_PROGRAM) + " " + args + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  Outcome r = {-1, ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::vector<std::string>> Lines(const std::string& out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// Texts as compared: the set draws the alphanumeric code set as full-width forms (its hyphen as the
// kanji set's dash, JIS 1-29) and maps JIS 1-33 to U+FF5E, where tsduck narrows alphanumerics to
// ASCII and the ariblib strings write U+301C; both sides are folded to ASCII for those characters.
// Half-width katakana, which the generator codes in the katakana set, fold to the full-width forms
// the set draws. Everything else must match exactly.
std::string Fold(const std::string& s) {
  // U+FF61 to U+FF9F, as full-width forms.
  static const char* const kKana[] = {
      "。", "「", "」", "、", "・", "ヲ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ", "ョ", "ッ", "ー",
      "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
      "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
      "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "゛", "゜"};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n && i + k < s.size(); k++) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 0xFF01 && cp <= 0xFF5E)
      out += static_cast<char>(cp - 0xFEE0);
    else if (cp >= 0xFF61 && cp <= 0xFF9F)
      out += kKana[cp - 0xFF61];
    else if (cp == 0x301C)
      out += '~';
    else if (cp == 0x2015)
      out += '-';
    else
      out += s.substr(i, n);
    i += n;
  }
  return out;
}

// The quoted value after `key` on the dump's line.
std::string Quoted(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + "\"");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 1;
  return line.substr(from, line.rfind('"') - from);
}

TEST(Epgdump, TheScheduleOfACaptureGivesTheStringsItsParserExpects) {
  TV_REQUIRE_FIXTURE(ts, "nak1114-ariblib/test_aa.ts");
  TV_REQUIRE_FIXTURE(tsv, "nak1114-ariblib/test_aa.ts.expected.tsv");
  const Outcome r = Epgdump(ts);
  ASSERT_EQ(r.status, 0);
  const auto lines = Lines(r.out);
  std::vector<std::pair<std::string, std::string>> expected;
  std::ifstream in(tsv);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string index, name, text;
    std::getline(f, index, '\t');
    std::getline(f, name, '\t');
    std::getline(f, text, '\t');
    expected.push_back({name, text});
  }
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(lines[i].size(), 8u);
    EXPECT_EQ(lines[i][0], "5c68");
    EXPECT_EQ(lines[i][1], "s");
    char id[8];
    std::snprintf(id, sizeof id, "%04zx", 0x0A5B + i);
    EXPECT_EQ(lines[i][2], id);
    EXPECT_EQ(lines[i][3].substr(0, 10), "2016-01-18");
    EXPECT_EQ(Fold(lines[i][6]), Fold(expected[i].first));
    EXPECT_EQ(Fold(lines[i][7]), Fold(expected[i].second));
  }
}

TEST(Epgdump, PresentAndFollowingOfCapturedSectionsGiveTsducksDump) {
  TV_REQUIRE_FIXTURE(bin, "tsduck-test/test-062.tstables.bin");
  TV_REQUIRE_FIXTURE(dump, "tsduck-test/test-062.tstabdump.txt");
  // tsduck's event lines of the present/following tables, in the dump's order (service, section).
  struct Want {
    std::string id, start, duration, name, text;
  };
  std::vector<Want> want;
  std::ifstream in(dump);
  bool pf = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("* ", 0) == 0) pf = line.rfind("* EIT p/f Actual", 0) == 0;
    if (!pf) continue;
    unsigned id = 0;
    int y, mo, d, h, mi, s;
    if (std::sscanf(line.c_str(), "  - Event Id: 0x%x", &id) == 1) {
      char b[8];
      std::snprintf(b, sizeof b, "%04x", id);
      want.push_back({b, "", "", "", ""});
    } else if (!want.empty() && std::sscanf(line.c_str(), "    Start JST: %d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) {
      char b[32];
      std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
      want.back().start = b;
    } else if (!want.empty() && line.rfind("    Duration: ", 0) == 0) {
      want.back().duration = line.substr(14);
    } else if (!want.empty() && want.back().name.empty() && line.find("Event name: \"") != std::string::npos) {
      want.back().name = Quoted(line, "Event name: ");
    } else if (!want.empty() && want.back().text.empty() && line.find("      Description: \"") == 0) {
      want.back().text = Quoted(line, "Description: ");
    }
  }
  ASSERT_EQ(want.size(), 4u);

  const Outcome r = Epgdump("--sections " + bin);
  ASSERT_EQ(r.status, 0);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u);
  const char* services[] = {"4800", "4800", "4801", "4801"};
  const char* kinds[] = {"p", "f", "p", "f"};
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(lines[i].size(), 8u);
    EXPECT_EQ(lines[i][0], services[i]);
    EXPECT_EQ(lines[i][1], kinds[i]);
    EXPECT_EQ(lines[i][2], want[i].id);
    EXPECT_EQ(lines[i][3], want[i].start);
    EXPECT_EQ(lines[i][4], want[i].duration);
    EXPECT_EQ(Fold(lines[i][6]), Fold(want[i].name));
    EXPECT_EQ(Fold(lines[i][7]), Fold(want[i].text));
  }
  EXPECT_EQ(lines[0][5], "00,01,10");  // news, weather, sports news

  const Outcome j = Epgdump("--json --sections " + bin);
  ASSERT_EQ(j.status, 0);
  EXPECT_EQ(j.out.front(), '[');
  EXPECT_NE(j.out.find("\"service_id\":18432,\"kind\":\"p\",\"event_id\":3805"), std::string::npos);
  EXPECT_NE(j.out.find("\"genres\":[0,1,16]"), std::string::npos);
}

// A channel of the generated network, named in its channel map: the lines give, per service, the
// present and following events at the network's start and the schedule, as the generator made them.
// Every schedule line is the generated event, in the generated order, and every generated event is
// there: the stream plays as a broadcast reaches the set, so no section is lost on the way.
TEST(Epgdump, AChannelOfTheGeneratedNetworkGivesTheGeneratedEvents) {
  tsgen::Network network;
  std::string error;
  ASSERT_TRUE(tsgen::LoadDescription(TSGEN_EXAMPLES_DIR "/network.ini", &network, &error)) << error;
  auto hex4 = [](unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v);
    return std::string(b);
  };
  auto line = [&](const tsgen::Service& s, const char* kind, const tsgen::Event& e) {
    char duration[16];
    std::snprintf(duration, sizeof duration, "%02u:%02u:%02u", e.duration / 3600, e.duration / 60 % 60, e.duration % 60);
    std::string genre = "-";
    if (e.genre != 0xFF) genre = hex4(e.genre).substr(2);
    return std::vector<std::string>{hex4(s.id), kind, hex4(e.id), tsgen::FormatTime(e.start), duration, genre,
                                    Fold(e.name), Fold(e.text)};
  };
  int streams = 0;
  for (const tsgen::TransportStream& ts : network.streams) {
    if (ts.system != tsgen::System::kTerrestrial) continue;
    SCOPED_TRACE(ts.label);
    streams++;
    const Outcome r = Epgdump("--map " TV_TEST_NETWORK_DIR "/channels.map " + ts.label);
    ASSERT_EQ(r.status, 0);
    auto lines = Lines(r.out);
    for (auto& l : lines) {
      ASSERT_EQ(l.size(), 8u);
      l[6] = Fold(l[6]);
      l[7] = Fold(l[7]);
    }
    size_t at = 0;
    std::vector<const tsgen::Service*> services;
    for (const tsgen::Service& s : ts.services) services.push_back(&s);
    std::sort(services.begin(), services.end(), [](auto* a, auto* b) { return a->id < b->id; });
    for (const tsgen::Service* s : services) {
      SCOPED_TRACE(s->label);
      if (s->events.empty()) continue;
      if (s->eit_pf) {
        size_t now = 0;
        while (now < s->events.size() && s->events[now].start + s->events[now].duration <= network.start) now++;
        ASSERT_LT(now + 1, s->events.size());
        ASSERT_LT(at + 1, lines.size());
        EXPECT_EQ(lines[at++], line(*s, "p", s->events[now]));
        EXPECT_EQ(lines[at++], line(*s, "f", s->events[now + 1]));
      }
      if (!s->eit_schedule) continue;
      size_t event = 0, walked = 0;
      for (; at < lines.size() && lines[at][0] == hex4(s->id) && lines[at][1] == "s"; at++, walked++) {
        while (event < s->events.size() && hex4(s->events[event].id) != lines[at][2]) event++;
        ASSERT_LT(event, s->events.size()) << "line " << at << " out of order or not generated";
        EXPECT_EQ(lines[at], line(*s, "s", s->events[event]));
        event++;
      }
      EXPECT_EQ(walked, s->events.size()) << "every generated event";
    }
    EXPECT_EQ(at, lines.size()) << "lines of no generated service";
  }
  EXPECT_EQ(streams, 3);

  // Only terrestrial channels of the map play; an unknown one is an error.
  for (const char* label : {"bs1", "uhf99"}) {
    const Outcome r = Epgdump("--map " TV_TEST_NETWORK_DIR "/channels.map " + std::string(label));
    EXPECT_EQ(r.status, 1) << label;
    EXPECT_TRUE(r.out.empty()) << label;
  }
}

TEST(Epgdump, BadInputGivesAClearErrorAndNoLines) {
  struct Case {
    std::string args;
  } cases[] = {{""}, {"/nonexistent/stream.ts"}, {"--chan 300 x.ts"}, {"--what x.ts"}, {"/dev/null"},
               {"--map /nonexistent/channels.map uhf13"}, {"--map " TV_TEST_NETWORK_DIR "/channels.map"},
               {"--chan 13 --map " TV_TEST_NETWORK_DIR "/channels.map uhf13"}};
  for (const Case& c : cases) {
    const Outcome r = Epgdump(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
}

}  // namespace
