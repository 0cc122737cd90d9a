// Each tool that starts the set's libraries (and with them System V queues and semaphores) run three
// copies at a time, ten rounds, as separate processes started without the test's private key base
// and folder: every copy must find keys of its own, and every output must equal that of a run alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "carousel.h"
#include "tvtest/tvtest.h"

namespace {

struct Tool {
  const char* name;
  std::vector<std::string> argv;  // run in a folder of its own
  const char* product;            // a file the run writes in its folder, compared too ("" none)
  // The tool's own lines, when its standard output also carries the libraries' start-up lines
  // (thread ids, in whatever order the threads start): lines that begin with one of these, sorted.
  std::vector<std::string> own_lines = {};
};

struct Outcome {
  int status = -1;
  std::string out, product;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the tool in `dir`, standard output and error into files there, without the test's private
// TV_ROOT and TV_IPC_BASE (as a user starts it).
pid_t Start(const Tool& tool, const std::string& dir) {
  std::vector<char*> argv;
  for (const std::string& a : tool.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = dir + "/stdout", err = dir + "/stderr";
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0) _exit(127);
  unsetenv("TV_ROOT");
  unsetenv("TV_IPC_BASE");
  execv(argv[0], argv.data());
  _exit(127);
}

Outcome Finish(pid_t pid, const Tool& tool, const std::string& dir) {
  Outcome r;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = Slurp(dir + "/stdout");
  if (!tool.own_lines.empty()) {
    std::vector<std::string> kept;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      for (const std::string& start : tool.own_lines)
        if (line.compare(0, start.size(), start) == 0) kept.push_back(line);
    std::sort(kept.begin(), kept.end());
    r.out.clear();
    for (const std::string& line : kept) r.out += line + "\n";
  }
  if (*tool.product) r.product = Slurp(dir + "/" + tool.product);
  return r;
}

// Claim segments of the given processes still in /proc/sysvipc/shm (creator pid, fifth column).
// The shared-memory segments now on the machine, by id, with their creators' pids.
std::map<long, long> Segments() {
  std::map<long, long> segments;
  std::ifstream in("/proc/sysvipc/shm");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    long key, id, perms, size, cpid;
    if (f >> key >> id >> perms >> size >> cpid) segments[id] = cpid;
  }
  return segments;
}

// The segments made by one of `pids` that were not there `before`. A segment left by a process long
// gone (a killed run) may carry a creator pid the system has since given to one of the copies: only
// the segments made during the runs count.
std::set<long> SegmentsLeftBy(const std::set<long>& pids, const std::map<long, long>& before) {
  std::set<long> left;
  for (const auto& [id, cpid] : Segments())
    if (!before.count(id) && pids.count(cpid)) left.insert(cpid);
  return left;
}

class SideBySide : public ::testing::TestWithParam<int> {};

std::vector<Tool> Tools() {
  const std::string net = TV_TEST_NETWORK_DIR;
  return {
      {"epgdump", {EPGDUMP_PROGRAM, tvtest::FixturePath("nak1114-ariblib/test_aa.ts")}, ""},
      {"epgdump-network", {EPGDUMP_PROGRAM, "--map", net + "/channels.map", "uhf16"}, ""},
      {"captiondump", {CAPTIONDUMP_PROGRAM, tvtest::FixturePath("johnoneil-arib/maho_koukou.es")}, ""},
      {"carouseldump",
       {CAROUSELDUMP_PROGRAM, "--pid", "0x76A", "--tag", "0x40", "--dii", tvtest::Root() + "/dii.sec", "--out", "modules",
        tvtest::FixturePath("tsduck-test/test-203.1.ts")},
       "",
       {"component=", "3 modules written"}},
      {"captionshot", {CAPTIONSHOT_PROGRAM, "shot.png", "字幕の並行テスト"}, "shot.png"},
  };
}

TEST_P(SideBySide, ThreeCopiesAtATimeGiveTheOutputOfARunAlone) {
  TV_REQUIRE_FIXTURE(aa, "nak1114-ariblib/test_aa.ts");
  TV_REQUIRE_FIXTURE(es, "johnoneil-arib/maho_koukou.es");
  TV_REQUIRE_FIXTURE(carousel_ts, "tsduck-test/test-203.1.ts");
  {
    // The DSM-CC capture is a DVB carousel: an ARIB-profile DII of its module table goes first.
    carousel::Dii d;
    d.download_id = 0x0000000A;
    d.modules = {{1, 133, 125, {carousel::Compressed(294)}},
                 {2, 379138, 125, {carousel::Compressed(756113)}},
                 {3, 29806, 125, {carousel::Compressed(31946)}}};
    const std::vector<uint8_t> dii = carousel::DiiSection(d);
    tvtest::WriteFile(tvtest::Root() + "/dii.sec", dii.data(), dii.size());
  }
  const Tool tool = Tools()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(tool.name);
  const std::string base = tvtest::Root() + "/" + tool.name;
  mkdir(base.c_str(), 0700);
  const std::string alone_dir = base + "/alone";
  mkdir(alone_dir.c_str(), 0700);
  const Outcome alone = Finish(Start(tool, alone_dir), tool, alone_dir);
  ASSERT_EQ(alone.status, 0) << Slurp(alone_dir + "/stderr");
  ASSERT_FALSE(alone.out.empty() && alone.product.empty());

  std::set<long> pids;
  const std::map<long, long> before = Segments();
  for (int round = 0; round < 10; round++) {
    std::vector<std::string> dirs;
    std::vector<pid_t> started;
    for (int copy = 0; copy < 3; copy++) {
      dirs.push_back(base + "/" + std::to_string(round) + "-" + std::to_string(copy));
      mkdir(dirs.back().c_str(), 0700);
      started.push_back(Start(tool, dirs.back()));
      ASSERT_GT(started.back(), 0);
      pids.insert(started.back());
    }
    for (int copy = 0; copy < 3; copy++) {
      SCOPED_TRACE("round " + std::to_string(round) + " copy " + std::to_string(copy));
      const Outcome r = Finish(started[static_cast<size_t>(copy)], tool, dirs[static_cast<size_t>(copy)]);
      EXPECT_EQ(r.status, 0) << Slurp(dirs[static_cast<size_t>(copy)] + "/stderr");
      EXPECT_TRUE(r.out == alone.out) << "output differs from the run alone:\n" << r.out;
      EXPECT_TRUE(r.product == alone.product) << "written file differs from the run alone";
    }
  }
  // Each copy gave its key range back at its end.
  EXPECT_TRUE(SegmentsLeftBy(pids, before).empty());
}

INSTANTIATE_TEST_SUITE_P(Tools, SideBySide, ::testing::Range(0, 5), [](const auto& info) {
  std::string n = Tools()[static_cast<size_t>(info.param)].name;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
});

}  // namespace
