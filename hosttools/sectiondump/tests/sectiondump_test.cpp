// The section-dump tool on a real capture: the sections of the PSI/SI PIDs and of the PMTs the PAT
// names, each line checked against an independent reading of the file.
#include "sectiondump.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/crc.h"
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

std::string RunDump(const sectiondump::Options& o, int* status) {
  FILE* out = std::tmpfile();
  *status = sectiondump::Run(o, out, stderr);
  std::rewind(out);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  std::fclose(out);
  return text;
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

}  // namespace
