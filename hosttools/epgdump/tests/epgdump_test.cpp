// epgdump run as a program on real captures; its lines compared with the captures' expected texts
// (nak1114/ariblib's strings, tsduck's dump) and with libdvbpsi and libaribb24's reading of the
// generated BS stream, which were made without this set's code; damaged captures and their counts.
#include <sys/types.h>  // libdvbpsi's descriptor header uses ssize_t

extern "C" {  // libaribb24's and libdvbpsi's headers declare C functions without saying so
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/psi.h>
// Exported by libdvbpsi (its table decoder's step for one section) but declared in no installed header.
void dvbpsi_eit_sections_decode(dvbpsi_eit_t* p_eit, dvbpsi_psi_section_t* p_section);
}
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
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
  std::string out, err;  // err: epgdump's own lines on standard error
};

// `feed`, when given, is a shell command whose output reaches epgdump through a pipe.
Outcome Epgdump(const std::string& args, const std::string& feed = "") {
  static int runs = 0;
  const std::string err_file = tvtest::Root() + "/epgdump-" + std::to_string(runs++) + ".err";
  const std::string command =
      (feed.empty() ? "" : feed + " | ") + std::string(EPGDUMP_PROGRAM) + " " + args + " 2>" + err_file;
  FILE* p = popen(command.c_str(), "r");
  Outcome r = {-1, "", ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err_file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("epgdump: ", 0) == 0) r.err += line + "\n";
  return r;
}

std::vector<std::vector<std::string>> Lines(const std::string& out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.push_back("");  // an empty last field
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
    else if (cp == 0x3000)  // the set writes an ASCII space where libaribb24 writes the ideographic one
      out += ' ';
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

  // An unknown channel of the map is an error.
  const Outcome r = Epgdump("--map " TV_TEST_NETWORK_DIR "/channels.map uhf99");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
}

TEST(Epgdump, BadInputGivesAClearErrorAndNoLines) {
  struct Case {
    std::string args;
  } cases[] = {{""}, {"/nonexistent/stream.ts"}, {"--chan 300 x.ts"}, {"--what x.ts"}, {"/dev/null"},
               {"--map /nonexistent/channels.map uhf13"}, {"--map " TV_TEST_NETWORK_DIR "/channels.map"},
               {"--chan 13 --map " TV_TEST_NETWORK_DIR "/channels.map uhf13"}, {"--network mars x.ts"},
               {"--network bs --map " TV_TEST_NETWORK_DIR "/channels.map bs1"}};
  for (const Case& c : cases) {
    const Outcome r = Epgdump(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
}

// ------------------------------------------------------------------------------- BS and CS

// libdvbpsi's reading of a stream's EIT on PID 0x12, each text through libaribb24: the lines
// epgdump should print for the stream's own services (present and following from 0x4E, the
// schedule from 0x50 to 0x57), in its line form.
struct Independent {
  std::map<std::pair<uint8_t, uint16_t>, std::map<uint16_t, std::vector<std::string>>> tables;  // (table, sid)
};
Independent* g_independent = nullptr;

std::string Libaribb24(const uint8_t* p, size_t n) {
  arib_instance_t* instance = arib_instance_new(nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  arib_initialize_decoder(decoder);
  std::vector<char> out(n * 8 + 64, 0);
  const size_t length = arib_decode_buffer(decoder, p, n, out.data(), out.size());
  arib_finalize_decoder(decoder);
  arib_instance_destroy(instance);
  return std::string(out.data(), length);
}

std::string Bcd(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02x", v & 0xFF);
  return b;
}

void OnEit(void*, dvbpsi_eit_t* eit) {
  auto& events = g_independent->tables[{eit->i_table_id, eit->i_extension}];
  for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next) {
    const int64_t mjd = static_cast<int64_t>(e->i_start_time >> 24);
    const time_t day = static_cast<time_t>((mjd - 40587) * 86400);
    struct tm t;
    gmtime_r(&day, &t);
    char start[32];
    std::snprintf(start, sizeof start, "%04d-%02d-%02d %s:%s:%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  Bcd(unsigned(e->i_start_time >> 16)).c_str(), Bcd(unsigned(e->i_start_time >> 8)).c_str(),
                  Bcd(unsigned(e->i_start_time)).c_str());
    const std::string duration =
        Bcd(e->i_duration >> 16) + ":" + Bcd(e->i_duration >> 8) + ":" + Bcd(e->i_duration);
    std::string genres, name, text;
    for (dvbpsi_descriptor_t* d = e->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag == 0x4D) {
        if (dvbpsi_short_event_dr_t* dr = dvbpsi_DecodeShortEventDr(d)) {
          name = Libaribb24(dr->i_event_name, dr->i_event_name_length);
          text = Libaribb24(dr->i_text, dr->i_text_length);
        }
      } else if (d->i_tag == 0x54) {
        if (dvbpsi_content_dr_t* dr = dvbpsi_DecodeContentDr(d))
          for (int i = 0; i < dr->i_contents_number; i++)
            genres += (genres.empty() ? "" : ",") + Bcd(dr->p_content[i].i_type);
      }
    }
    char id[8];
    std::snprintf(id, sizeof id, "%04x", e->i_event_id);
    events[e->i_event_id] = {id, start, duration, genres.empty() ? "-" : genres, Fold(name), Fold(text)};
  }
  dvbpsi_eit_delete(eit);
}

// The sections of PID 0x12 as they stand in the packets (the captures here have no damage).
std::vector<std::vector<uint8_t>> EitSectionsOf(const std::vector<uint8_t>& ts) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> current;
  auto take = [&](const uint8_t* d, size_t n) {
    current.insert(current.end(), d, d + n);
    while (current.size() >= 3 && current[0] != 0xFF) {
      const size_t length = 3u + ((current[1] & 0x0Fu) << 8 | current[2]);
      if (current.size() < length) return;
      out.emplace_back(current.begin(), current.begin() + long(length));
      current.erase(current.begin(), current.begin() + long(length));
    }
    if (!current.empty() && current[0] == 0xFF) current.clear();
  };
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if (((p[1] & 0x1F) << 8 | p[2]) != 0x12 || !(p[3] & 0x10)) continue;
    const size_t o = 4 + ((p[3] & 0x20) ? 1u + p[4] : 0u);
    if (o >= 188) continue;
    if (p[1] & 0x40) {
      const size_t pointer = p[o];
      if (o + 1 + pointer > 188) continue;
      take(p + o + 1, pointer);
      current.clear();
      take(p + o + 1 + pointer, 188 - o - 1 - pointer);
    } else {
      take(p + o, 188 - o);
    }
  }
  return out;
}

Independent ReadEit(const std::string& path) {
  Independent seen;
  g_independent = &seen;
  // Each section on its own through libdvbpsi's EIT decoder: a capture may hold one section of a
  // table, which the table decoder would wait on for ever.
  for (std::vector<uint8_t>& s : EitSectionsOf(tvtest::ReadFile(path))) {
    if (s[0] < 0x4E || s[0] > 0x6F || s.size() < 18) continue;
    dvbpsi_psi_section_t section = {};
    section.i_table_id = s[0];
    section.b_syntax_indicator = true;
    section.i_length = static_cast<uint16_t>(s.size() - 3);
    section.i_extension = static_cast<uint16_t>(s[3] << 8 | s[4]);
    section.i_version = (s[5] >> 1) & 0x1F;
    section.b_current_next = s[5] & 1;
    section.i_number = s[6];
    section.i_last_number = s[7];
    section.p_data = s.data();
    section.p_payload_start = s.data() + 8;
    section.p_payload_end = s.data() + s.size() - 4;
    dvbpsi_eit_t* eit = dvbpsi_eit_new(s[0], section.i_extension, section.i_version, section.b_current_next,
                                       static_cast<uint16_t>(s[8] << 8 | s[9]), static_cast<uint16_t>(s[10] << 8 | s[11]),
                                       s[12], s[13]);
    dvbpsi_eit_sections_decode(eit, &section);
    OnEit(nullptr, eit);
  }
  g_independent = nullptr;
  return seen;
}

// The generated BS stream, as a file and as a channel of the map: the present and following event
// of each service and its whole schedule, each event as libdvbpsi and libaribb24 read it.
TEST(Epgdump, TheGeneratedBsStreamGivesEveryEventAsAnIndependentReadingDoes) {
  const Independent want = ReadEit(TV_TEST_NETWORK_DIR "/bs1.ts");
  std::vector<std::vector<std::string>> expected;
  size_t schedule = 0;
  std::set<uint16_t> services;
  for (const auto& t : want.tables) services.insert(t.first.second);
  for (uint16_t sid : services) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", sid);
    const auto pf = want.tables.find({0x4E, sid});
    if (pf != want.tables.end()) {
      // Section 0 holds the present event, section 1 the following one: their events in order.
      ASSERT_EQ(pf->second.size(), 2u);
      std::vector<std::vector<std::string>> pair;
      for (const auto& e : pf->second) pair.push_back(e.second);
      std::sort(pair.begin(), pair.end(), [](auto& a, auto& b) { return a[1] < b[1]; });
      for (size_t i = 0; i < 2; i++) {
        std::vector<std::string> l = {hex, i == 0 ? "p" : "f"};
        l.insert(l.end(), pair[i].begin(), pair[i].end());
        expected.push_back(l);
      }
    }
    std::vector<std::vector<std::string>> events;
    for (uint8_t table = 0x50; table <= 0x57; table++) {
      const auto it = want.tables.find({table, sid});
      if (it == want.tables.end()) continue;
      for (const auto& e : it->second) events.push_back(e.second);
    }
    std::sort(events.begin(), events.end(), [](auto& a, auto& b) { return a[1] < b[1]; });
    for (const auto& e : events) {
      std::vector<std::string> l = {hex, "s"};
      l.insert(l.end(), e.begin(), e.end());
      expected.push_back(l);
      schedule++;
    }
  }
  EXPECT_EQ(schedule, 288u);  // 8 days of hour-long and two-hour events of the two services

  for (const std::string& args : {std::string(TV_TEST_NETWORK_DIR "/bs1.ts"),
                                 std::string("--map " TV_TEST_NETWORK_DIR "/channels.map bs1")}) {
    SCOPED_TRACE(args);
    const Outcome r = Epgdump(args);
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    for (auto& l : lines) {
      ASSERT_EQ(l.size(), 8u);
      l[6] = Fold(l[6]);
      l[7] = Fold(l[7]);
    }
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  }
}

// A BS capture that carries only other streams' EIT: their events, marked as another stream's,
// with the schedule of each as libdvbpsi and libaribb24 read it; a present/following table without
// its present section is said to have given nothing.
TEST(Epgdump, OtherStreamsEventsOfABsCaptureAreMarkedAsSuch) {
  TV_REQUIRE_FIXTURE(ts, "tsduck-test/test-101.ts");
  const Independent want = ReadEit(ts);
  std::vector<std::vector<std::string>> expected;
  for (const auto& t : want.tables) {
    if (t.first.first < 0x60 || t.first.first > 0x67) continue;
    for (const auto& e : t.second) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04x", t.first.second);
      std::vector<std::string> l = {hex, "S"};
      l.insert(l.end(), e.second.begin(), e.second.end());
      expected.push_back(l);
    }
  }
  ASSERT_FALSE(expected.empty());
  const Outcome r = Epgdump(ts);
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = Lines(r.out);
  // libaribb24 leaves out a space that ends a text.
  auto trim = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  for (auto& l : lines) {
    ASSERT_EQ(l.size(), 8u);
    l[6] = trim(Fold(l[6]));
    l[7] = trim(Fold(l[7]));
  }
  for (auto& l : expected) l[7] = trim(l[7]);
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
  EXPECT_NE(r.err.find("events of other streams of the BS network"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("present/following sections of 1 services gave no event"), std::string::npos) << r.err;
  // Taken as terrestrial, the other streams' events are left out, and said to be.
  const Outcome t = Epgdump("--network terrestrial " + ts);
  EXPECT_EQ(t.status, 1);
  EXPECT_TRUE(t.out.empty());
  EXPECT_NE(t.err.find("EIT of other streams (3 services) left out"), std::string::npos) << t.err;
  EXPECT_NE(t.err.find("carries no EIT of the actual stream"), std::string::npos) << t.err;
}

// ------------------------------------------------------------------------------- damage

// The packets of PID 0x12 of a stream: index, and whether a section starts in it.
struct EitPacket {
  size_t index;
  bool start;
};
std::vector<EitPacket> EitPackets(const std::vector<uint8_t>& ts) {
  std::vector<EitPacket> out;
  for (size_t i = 0; (i + 1) * 188 <= ts.size(); i++) {
    const uint8_t* p = &ts[i * 188];
    if (((p[1] & 0x1F) << 8 | p[2]) == 0x12) out.push_back({i, (p[1] & 0x40) != 0});
  }
  return out;
}

// An EIT packet in the middle of a section, from the middle of the stream on: neither it nor the
// next EIT packet starts a section.
size_t MidSection(const std::vector<EitPacket>& eit) {
  for (size_t k = eit.size() / 2; k + 1 < eit.size(); k++)
    if (!eit[k].start && !eit[k + 1].start) return eit[k].index;
  return 0;
}

TEST(Epgdump, DamagedCapturesGiveWhatCouldBeReadAndACountPerKind) {
  const std::string clean_path = TV_TEST_NETWORK_DIR "/uhf16.ts";
  const std::vector<uint8_t> clean = tvtest::ReadFile(clean_path);
  const Outcome whole = Epgdump(clean_path);
  ASSERT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err.find("damage"), std::string::npos) << whole.err;
  const auto whole_lines = Lines(whole.out);
  const std::vector<EitPacket> eit = EitPackets(clean);
  const size_t mid = MidSection(eit);
  ASSERT_GT(mid, 0u);
  // The last section that starts in one packet and runs on into the next ones.
  size_t last_long = 0;
  for (size_t k = 0; k + 1 < eit.size(); k++)
    if (eit[k].start && !eit[k + 1].start) last_long = eit[k].index;
  ASSERT_GT(last_long, 0u);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> spoil;
    const char* count;
  } cases[] = {
      {"a byte of a section's body changed", [&](auto* ts) { (*ts)[mid * 188 + 100] ^= 0x55; },
       "epgdump: damage: 1 EIT sections refused by their CRC\n"},
      {"a packet inside a section lost",
       [&](auto* ts) { ts->erase(ts->begin() + long(mid * 188), ts->begin() + long((mid + 1) * 188)); },
       "epgdump: damage: 1 continuity breaks on the EIT PID"},
      {"a section length past 4096 bytes",
       [&](auto* ts) {
         uint8_t* p = &(*ts)[last_long * 188];
         const size_t at = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
         p[at + 1 + p[at] + 1] |= 0x0F;  // section_length's high bits: 0xFxx, past 4093
         p[at + 1 + p[at] + 2] = 0xFF;
       },
       "epgdump: damage: 1 EIT sections refused by their length\n"},
      {"the file ends inside a section", [&](auto* ts) { ts->resize((last_long + 1) * 188); },
       "epgdump: damage: 1 EIT sections cut by the end of the file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> ts = clean;
    c.spoil(&ts);
    const std::string path = tvtest::Root() + "/damaged.ts";
    tvtest::WriteFile(path, ts.data(), ts.size());
    const Outcome r = Epgdump(path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.count), std::string::npos) << r.err;
    // What it could read: lines of the whole stream, most of them; nothing made up.
    const auto lines = Lines(r.out);
    EXPECT_GT(lines.size(), whole_lines.size() / 2);
    for (const auto& l : lines)
      EXPECT_NE(std::find(whole_lines.begin(), whole_lines.end(), l), whole_lines.end()) << l[0] << " " << l[2];
  }
}

// When the damage leaves nothing to read the exit status is 1, and the message says why.
TEST(Epgdump, DamageThatLeavesNothingIsAnErrorThatSaysSo) {
  TV_REQUIRE_FIXTURE(aa, "nak1114-ariblib/test_aa.ts");
  TV_REQUIRE_FIXTURE(bin, "tsduck-test/test-062.tstables.bin");
  std::vector<uint8_t> ts = tvtest::ReadFile(aa);
  ASSERT_EQ(ts.size(), 5u * 188);
  ts.erase(ts.begin() + 2 * 188, ts.begin() + 3 * 188);  // its one section loses a packet
  const std::string broken = tvtest::Root() + "/broken.ts";
  tvtest::WriteFile(broken, ts.data(), ts.size());
  const Outcome r = Epgdump(broken);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("epgdump: damage: 1 continuity breaks"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no EIT section of " + broken + " could be read"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("carries no EIT"), std::string::npos) << r.err;

  // A file of sections whose last one is cut: the others are read, the cut one counted.
  std::vector<uint8_t> sections = tvtest::ReadFile(bin);
  sections.resize(sections.size() - 10);
  const std::string cut = tvtest::Root() + "/cut.bin";
  tvtest::WriteFile(cut, sections.data(), sections.size());
  const Outcome c = Epgdump("--sections " + cut);
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_FALSE(c.out.empty());
  EXPECT_NE(c.err.find("epgdump: damage: 1 EIT sections cut by the end of the file"), std::string::npos) << c.err;
}

}  // namespace

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The lines of every capture the tests play, byte for byte as this tool wrote them when they were
// stored (tests/expected; written again with `epgdump ARGS > tests/expected/NAME.out` where the
// output is meant to change): a change of the way the input is read or carried changes none of them.
// The same input through a pipe gives the same lines.
TEST(Epgdump, EveryCaptureGivesItsStoredLinesFromAFileAndFromAPipe) {
  TV_REQUIRE_FIXTURE(aa, "nak1114-ariblib/test_aa.ts");
  TV_REQUIRE_FIXTURE(tables, "tsduck-test/test-062.tstables.bin");
  TV_REQUIRE_FIXTURE(bs, "tsduck-test/test-101.ts");
  const std::string net = TV_TEST_NETWORK_DIR "/";
  const struct {
    const char* expected;
    std::string options;  // before the input
    std::string input;
  } cases[] = {
      {"aa", "", aa},
      {"s062", "--sections", tables},
      {"s062j", "--json --sections", tables},
      {"t101", "", bs},
      {"uhf13", "--chan 13", net + "uhf13.ts"},
      {"uhf16", "--chan 16", net + "uhf16.ts"},
      {"uhf21", "--chan 21", net + "uhf21.ts"},
      {"bs1", "", net + "bs1.ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    std::ifstream probe(c.input);
    if (!probe) {
      ADD_FAILURE() << c.input << " is missing";
      continue;
    }
    const std::string want = FileText(std::string(EPGDUMP_EXPECTED_DIR "/") + c.expected + ".out");
    ASSERT_FALSE(want.empty());
    const Outcome file = Epgdump(c.options + " " + c.input);
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_TRUE(file.out == want) << "the lines differ from the stored ones";
    const Outcome pipe = Epgdump(c.options + " /dev/stdin", "cat " + c.input);
    EXPECT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_TRUE(pipe.out == want) << "the lines through a pipe differ from the stored ones";
  }
  // The channels of the map name the same streams.
  EXPECT_EQ(Epgdump("--map " TV_TEST_NETWORK_DIR "/channels.map uhf16").out,
            FileText(EPGDUMP_EXPECTED_DIR "/uhf16.out"));
}

// A long capture (a generated channel repeated through a pipe) is read in blocks: the resident
// size does not grow with its length, and the lines are those of the short capture. Copies of the
// tool run side by side on the same input.
TEST(Epgdump, ALongCaptureThroughAPipeIsReadInBoundedMemoryWithTheShortOnesLines) {
  const std::string input = TV_TEST_NETWORK_DIR "/uhf16.ts";  // 1.3 MB
  const std::string want = FileText(EPGDUMP_EXPECTED_DIR "/uhf16.out");
  const std::string out = tvtest::Root() + "/long-";
  // As users run it: without the test's board settings each copy takes a board of its own.
  auto command = [&](int copies, int run) {
    return "for i in $(seq " + std::to_string(copies) + "); do cat " + input + "; done | env -u TV_ROOT -u TV_IPC_BASE " +
           EPGDUMP_PROGRAM " --chan 16 /dev/stdin >" + out + std::to_string(run) + " 2>/dev/null";
  };
  int status = -1;
  const long short_kb = tvtest::PeakResidentKb(command(1, 0), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(FileText(out + "0"), want);
  // 16 copies (21 MB): held whole, the input alone would add more than 20 MB.
  const long long_kb = tvtest::PeakResidentKb(command(16, 1), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(FileText(out + "1"), want);
  EXPECT_LT(long_kb - short_kb, 12 * 1024) << short_kb << " KB for one copy, " << long_kb << " KB for sixteen";

  // Three at once.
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
    EXPECT_EQ(FileText(out + std::to_string(i + 2)), want) << "copy " << i;
  }
}
