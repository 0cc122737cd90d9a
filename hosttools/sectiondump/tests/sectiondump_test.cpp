// The section-dump tool on a real capture: the sections of the PSI/SI PIDs and of the PMTs the PAT
// names, each line checked against an independent reading of the file.
#include "sectiondump.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dump_run.h"
#include "platform/crc.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sections per PID from whole packets (payload unit start, pointer field, continuation).
std::map<uint16_t, std::vector<Bytes>> Sections(const Bytes& ts) {
  std::map<uint16_t, Bytes> open;
  std::map<uint16_t, std::vector<Bytes>> out;
  auto want = [](const Bytes& b) { return b.size() < 3 ? size_t(0) : ((((b[1] & 0x0Fu) << 8) | b[2]) + 3); };
  auto take = [&](uint16_t pid, Bytes& b, const uint8_t* d, size_t n) {
    size_t i = 0;
    for (; i < n; i++) {
      b.push_back(d[i]);
      if (want(b) && b.size() == want(b)) {
        out[pid].push_back(b);
        b.clear();
        return i + 1;
      }
    }
    return i;
  };
  std::map<uint16_t, bool> active;
  for (size_t off = 0; off + 188 <= ts.size(); off += 188) {
    const uint8_t* p = &ts[off];
    if ((p[3] >> 6) || !(p[3] & 0x10)) continue;
    uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    size_t at = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    const uint8_t* d = p + at;
    size_t n = 188 - at;
    if (p[1] & 0x40) {
      size_t ptr = d[0];
      d++;
      n--;
      if (active[pid]) take(pid, open[pid], d, ptr);
      open[pid].clear();
      d += ptr;
      n -= ptr;
      while (n && d[0] != 0xFF) {
        open[pid].clear();
        size_t used = take(pid, open[pid], d, n);
        active[pid] = !open[pid].empty();
        d += used;
        n -= used;
      }
    } else if (active[pid]) {
      take(pid, open[pid], d, n);
      active[pid] = !open[pid].empty();
    }
  }
  return out;
}

using dumprun::RunDump;
using dumprun::SectionLines;

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(SectionDump, EverySectionOfTheBsCaptureIsPrinted) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  sectiondump::Options o;
  o.file = path;
  int status = -1;
  std::string text = RunDump(o, &status);
  ASSERT_EQ(status, 0);
  // Expected: every section of the SI PIDs and of the three PMT PIDs, in the file's order per PID.
  auto ref = Sections(tvtest::ReadFile(path));
  std::vector<std::string> want;
  size_t total = 0;
  for (uint16_t pid : {0x0000, 0x0010, 0x0012, 0x0101, 0x0201, 0x0203}) {
    ASSERT_FALSE(ref[pid].empty()) << pid;
    for (const Bytes& s : ref[pid]) {
      char line[200];
      std::snprintf(line, sizeof line, "pid=0x%04x table_id=0x%02x ext=0x%04x version=%u section=%u/%u length=%zu crc=%s\n",
                    pid, s[0], (s[3] << 8) | s[4], (s[5] >> 1) & 0x1F, s[6], s[7], s.size(),
                    plat::Crc32Mpeg2(s.data(), s.size()) == 0 ? "ok" : "bad");
      EXPECT_NE(text.find(line), std::string::npos) << line << text;
      total++;
    }
  }
  EXPECT_NE(text.find(std::to_string(total) + " sections; packets 580, sync errors 0"), std::string::npos) << text;
}

// Every form of a section's line, against the same line printed by snprintf: the long form at the
// edges of its fields (PID 0x1ffe, table 0xfe, extension 0xffff, version 31, section 255/255, a section of
// 4,096 bytes), and the short one: a TDT has no CRC ("-"), a TOT's is checked ("ok", "bad").
TEST(SectionDump, EachFieldOfALineIsPrintedAsThePrintfFormatWould) {
  auto short_section = [](uint8_t table_id, Bytes body, bool crc, bool crc_ok) {
    const size_t length = body.size() + (crc ? 4 : 0);
    Bytes s = {table_id, uint8_t(0x70 | (length >> 8)), uint8_t(length)};
    s.insert(s.end(), body.begin(), body.end());
    if (crc) {
      uint32_t c = plat::Crc32Mpeg2(s.data(), s.size()) ^ (crc_ok ? 0 : 1);
      for (int i = 0; i < 4; i++) s.push_back(uint8_t(c >> (24 - 8 * i)));
    }
    return s;
  };
  const Bytes utc = {0xE8, 0x9B, 0x12, 0x34, 0x56};
  const Bytes tot_body = {0xE8, 0x9B, 0x12, 0x34, 0x56, 0xF0, 0x00};
  const std::vector<std::pair<uint16_t, Bytes>> sections = {
      {0x1FFE, tvtest::LongSection(0xFE, 0xFFFF, 31, 255, 255, Bytes(4096 - 12, 0x5A))},
      {0x0014, short_section(0x70, utc, false, false)},
      {0x0014, short_section(0x73, tot_body, true, true)},
      {0x0014, short_section(0x73, tot_body, true, false)},
      {0x0000, tvtest::LongSection(0x00, 0x0000, 0, 0, 0, {})},
  };
  Bytes ts;
  std::map<uint16_t, uint8_t> cc;
  std::vector<std::string> want;
  for (const auto& [pid, s] : sections) {
    const Bytes packets = tvtest::Packetize(s, pid, &cc[pid]);
    ts.insert(ts.end(), packets.begin(), packets.end());
    char line[200];
    const bool crc = plat::Crc32Mpeg2(s.data(), s.size()) == 0;
    if (s[1] & 0x80)
      std::snprintf(line, sizeof line, "pid=0x%04x table_id=0x%02x ext=0x%04x version=%u section=%u/%u length=%zu crc=%s",
                    pid, s[0], (s[3] << 8) | s[4], (s[5] >> 1) & 0x1F, s[6], s[7], s.size(), crc ? "ok" : "bad");
    else
      std::snprintf(line, sizeof line, "pid=0x%04x table_id=0x%02x length=%zu crc=%s", pid, s[0], s.size(),
                    s[0] == 0x73 ? (crc ? "ok" : "bad") : "-");
    want.push_back(line);
  }
  const std::string path = tvtest::Root() + "/line-forms.ts";
  tvtest::WriteFile(path, ts.data(), ts.size());
  sectiondump::Options o;
  o.file = path;
  o.pids = {0x1FFE, 0x0014, 0x0000};
  o.follow_pat = false;
  int status = -1;
  const std::string text = RunDump(o, &status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(SectionLines(text), want) << text;
}

// One interrupt serves the filters of several PIDs in the order of their ids; the lines still come
// in the stream's order, with single-section filters and with ring filters alike.
TEST(SectionDump, SectionsOfSeveralPidsArePrintedInTheStreamsOrderInBothModes) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  sectiondump::Options o;
  o.file = path;
  int status = -1;
  const std::string single = RunDump(o, &status);
  ASSERT_EQ(status, 0);
  // In the file: the PAT first, then two EIT sections (0x12), the PMT on 0x0101, a third EIT
  // section, and the NIT (0x10) last, though its filter has a lower id than the others.
  const std::vector<std::string> lines = SectionLines(single);
  ASSERT_EQ(lines.size(), 8u) << single;
  const char* pids[] = {"0x0000", "0x0012", "0x0012", "0x0101", "0x0012", "0x0201", "0x0203", "0x0010"};
  for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i].rfind(std::string("pid=") + pids[i] + " ", 0), 0u) << single;
  o.ring = true;
  for (int run = 0; run < 3; run++) {
    const std::string ring = RunDump(o, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ring, single) << run;
  }
}

// The PAT comes again and again: its next copies name PMTs already followed and the play goes on
// with every section of every copy; a copy naming a new program starts its PMT filter before the
// packet after it. In both modes, the lines in the stream's order.
TEST(SectionDump, EveryCopyOfAPatAndItsPmtsIsPrintedAndANewProgramIsFollowed) {
  struct Program {
    uint16_t number, pid;
  };
  auto pat = [](uint8_t version, const std::vector<Program>& programs) {
    Bytes body;
    for (const Program& p : programs)
      body.insert(body.end(), {uint8_t(p.number >> 8), uint8_t(p.number), uint8_t(0xE0 | (p.pid >> 8)), uint8_t(p.pid)});
    return tvtest::LongSection(0x00, 0x0001, version, 0, 0, body);
  };
  auto pmt = [](uint16_t number) { return tvtest::LongSection(0x02, number, 0, 0, 0, {0xE1, 0x00, 0xF0, 0x00}); };
  // (PAT version, programs) per copy: the same three times, then one more program, then the same.
  const std::vector<std::pair<uint8_t, std::vector<Program>>> copies = {
      {0, {{1, 0x0100}}}, {0, {{1, 0x0100}}}, {0, {{1, 0x0100}}}, {1, {{1, 0x0100}, {2, 0x0110}}}, {1, {{1, 0x0100}, {2, 0x0110}}}};
  Bytes ts;
  std::map<uint16_t, uint8_t> cc;
  std::vector<std::string> want;
  auto add = [&](uint16_t pid, const Bytes& section) {
    const Bytes packets = tvtest::Packetize(section, pid, &cc[pid]);
    ts.insert(ts.end(), packets.begin(), packets.end());
    char line[160];
    std::snprintf(line, sizeof line, "pid=0x%04x table_id=0x%02x ext=0x%04x version=%u section=0/0 length=%zu crc=ok", pid,
                  section[0], (section[3] << 8) | section[4], (section[5] >> 1) & 0x1F, section.size());
    want.push_back(line);
  };
  for (const auto& [version, programs] : copies) {
    add(0x0000, pat(version, programs));
    for (const Program& p : programs) add(p.pid, pmt(p.number));
  }
  const std::string path = tvtest::Root() + "/pat-again.ts";
  tvtest::WriteFile(path, ts.data(), ts.size());
  for (bool ring : {false, true}) {
    SCOPED_TRACE(ring ? "ring" : "single");
    sectiondump::Options o;
    o.file = path;
    o.ring = ring;
    int status = -1;
    const std::string text = RunDump(o, &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_EQ(SectionLines(text), want) << text;
    EXPECT_NE(text.find(std::to_string(want.size()) + " sections; packets " + std::to_string(ts.size() / 188) + ","),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("missed 0,"), std::string::npos) << text;
  }
}

TEST(SectionDump, AStreamWithOnePcrPlayedAtItsPaceLosesNothing) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  sectiondump::Options o;
  o.file = path;
  int status = -1;
  const std::string stepped = RunDump(o, &status);
  ASSERT_EQ(status, 0);
  o.pcr_paced = true;
  std::string errors;
  const std::string paced = RunDump(o, &status, &errors);
  ASSERT_EQ(status, 0) << errors;
  EXPECT_EQ(SectionLines(paced).size(), 8u) << paced;
  EXPECT_EQ(SectionLines(paced), SectionLines(stepped));
  EXPECT_NE(errors.find("has fewer than two PCRs: played as fast as consumed"), std::string::npos) << errors;
}

TEST(SectionDump, ThePathStopsWholeAfterEachRunAndASecondRunGivesTheSame) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  sectiondump::Options o;
  o.file = path;
  int first_status = -1, second_status = -1;
  // Joined: the kernel may list the thread for a moment after the join returned.
  auto joined = [] { return tvtest::WaitFor([] { return tvtest::ThreadsNamed("SIIntrThrd") == 0; }); };
  const std::string first = RunDump(o, &first_status);
  EXPECT_TRUE(joined()) << "the interrupt thread was joined";
  const std::string second = RunDump(o, &second_status);
  EXPECT_TRUE(joined());
  ASSERT_EQ(first_status, 0);
  ASSERT_EQ(second_status, 0);
  EXPECT_EQ(second, first);
}

// The carousel capture repeats a packet's continuity counter with other bytes: a whole DSI in a
// packet that is not a duplicate. Every DSI of the file is printed, and every break is counted.
TEST(SectionDump, ARepeatedCounterWithOtherBytesIsABreakAndItsSectionIsKept) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-203.1.ts");
  const Bytes ts = tvtest::ReadFile(path);
  // From the file: the DSIs (message id 0x1006, each whole in the packet that starts it), and the
  // breaks of the counter (a repeat counts only when the bytes differ).
  size_t dsi = 0, breaks = 0;
  const uint8_t* prev = nullptr;
  for (size_t off = 0; off + 188 <= ts.size(); off += 188) {
    const uint8_t* p = &ts[off];
    const uint8_t* s = p + 5 + p[4];
    if ((p[1] & 0x40) && s[0] == 0x3B && s[10] == 0x10 && s[11] == 0x06) dsi++;
    if (prev) {
      const int cc = p[3] & 0x0F, last = prev[3] & 0x0F;
      if (cc != ((last + 1) & 0x0F) && !(cc == last && std::memcmp(p, prev, 188) == 0)) breaks++;
    }
    prev = p;
  }
  ASSERT_GT(dsi, 90u);
  sectiondump::Options o;
  o.file = path;
  o.pids = {0x076A};
  int status = -1;
  const std::string text = RunDump(o, &status);
  ASSERT_EQ(status, 0);
  size_t printed = 0;
  for (const std::string& line : SectionLines(text))
    if (line.find("table_id=0x3b") != std::string::npos && line.find("length=112") != std::string::npos) printed++;
  EXPECT_EQ(printed, dsi);
  EXPECT_NE(text.find("continuity errors " + std::to_string(breaks) + ","), std::string::npos) << breaks << text;
  EXPECT_NE(text.find("duplicates 0,"), std::string::npos) << text;
}

// Packets of PIDs no filter watches are counted as dropped.
TEST(SectionDump, PacketsOfPidsNobodyWatchesAreCounted) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  const Bytes ts = tvtest::ReadFile(path);
  size_t others = 0;
  for (size_t off = 0; off + 188 <= ts.size(); off += 188) others += (((ts[off + 1] & 0x1F) << 8) | ts[off + 2]) != 0;
  sectiondump::Options o;
  o.file = path;
  o.pids = {0x0000};
  o.follow_pat = false;
  int status = -1;
  const std::string text = RunDump(o, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(SectionLines(text).size(), 1u) << text;
  EXPECT_NE(text.find("not watched " + std::to_string(others) + ","), std::string::npos) << others << text;
}

// The program: section lines and the count on standard output, the libraries' start-up lines on
// standard error; without TV_ROOT it plays on a board of its own.
TEST(SectionDump, TheProgramPrintsOnlySectionsOnStandardOutput) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  const std::string err_path = tvtest::Root() + "/stderr.txt";
  const std::string command = std::string("env -u TV_ROOT TMPDIR='") + tvtest::Root() + "' '" + SECTIONDUMP_PROGRAM +
                              "' '" + path + "' 2>'" + err_path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << out;
  std::istringstream lines(out);
  size_t sections = 0, counts = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("pid=0x", 0) == 0) sections++;
    else if (line.find(" sections; packets ") != std::string::npos) counts++;
    else ADD_FAILURE() << "not a section line: \"" << line << "\"";
  }
  EXPECT_EQ(sections, 8u);
  EXPECT_EQ(counts, 1u);
  std::ifstream err(err_path);
  std::stringstream e;
  e << err.rdbuf();
  EXPECT_NE(e.str().find("tablefeed lib version=0.2.2"), std::string::npos) << e.str();
  // Its own board folder went with it.
  for (const std::string& name : ListDir(tvtest::Root()))
    EXPECT_EQ(name.rfind("sectiondump-", 0), std::string::npos) << name;
}

TEST(SectionDump, Arguments) {
  const char* good[] = {"sectiondump", "--pid", "0x12", "--ring", "--chip", "0x8901", "x.ts"};
  sectiondump::Options o;
  FILE* err = std::tmpfile();
  ASSERT_TRUE(sectiondump::ParseArguments(7, const_cast<char**>(good), &o, err));
  EXPECT_EQ(o.pids, std::vector<uint16_t>{0x12});
  EXPECT_TRUE(o.ring);
  EXPECT_EQ(o.chip, 0x8901);
  const char* bad_pid[] = {"sectiondump", "--pid", "0x2000", "x.ts"};
  sectiondump::Options o2;
  EXPECT_FALSE(sectiondump::ParseArguments(4, const_cast<char**>(bad_pid), &o2, err));
  const char* no_file[] = {"sectiondump", "--ring"};
  sectiondump::Options o3;
  EXPECT_FALSE(sectiondump::ParseArguments(2, const_cast<char**>(no_file), &o3, err));
  std::fclose(err);
  sectiondump::Options missing;
  missing.file = tvtest::Root() + "/none.ts";
  int status = 0;
  RunDump(missing, &status);
  EXPECT_EQ(status, 1);
}

// A section whose last packet the file does not hold is counted as cut by the end; a whole one is
// printed and nothing is counted cut.
TEST(SectionDump, ASectionCutByTheEndOfTheFileIsCounted) {
  const Bytes body(400, 0x5A);
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    uint8_t cc = 0;
    Bytes ts = tvtest::Packetize(tvtest::LongSection(0x42, 1, 0, 0, 0, body), 0x0011, &cc);
    ASSERT_EQ(ts.size(), 3u * 188);
    if (cut) ts.resize(2 * 188);
    const std::string path = tvtest::Root() + (cut ? "/cut.ts" : "/whole.ts");
    tvtest::WriteFile(path, ts.data(), ts.size());
    sectiondump::Options o;
    o.file = path;
    int status = -1;
    const std::string text = RunDump(o, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find(cut ? "0 sections; packets 2," : "1 sections; packets 3,"), std::string::npos) << text;
    EXPECT_NE(text.find(cut ? ", cut by the end 1\n" : ", cut by the end 0\n"), std::string::npos) << text;
  }
}

}  // namespace
