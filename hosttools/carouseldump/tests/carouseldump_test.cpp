// The carousel dump on the fixtures' DSM-CC capture, with an ARIB-profile DII built from the
// capture's module table: the modules written are the fixture's module files byte for byte.
#include "carouseldump.h"
#include "first_look.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "carousel.h"
#include "tvtest/tvtest.h"

namespace {

using carousel::Bytes;

std::string Capture(const carouseldump::Options& options, int* status, std::string* errors = nullptr) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  char* error_text = nullptr;
  size_t error_size = 0;
  FILE* err = errors ? open_memstream(&error_text, &error_size) : stderr;
  *status = carouseldump::Run(options, out, err);
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  if (errors) {
    std::fclose(err);
    errors->assign(error_text, error_size);
    std::free(error_text);
  }
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

constexpr uint16_t kPid = 0x76A;

// A small carousel of three modules (one, three and two blocks) on kPid: its DII, and the packets of
// its blocks in order, one continuity counter for all.
struct SmallCarousel {
  carousel::Dii dii;
  std::vector<Bytes> modules;
  std::vector<Bytes> packets;  // the packets of each block section, in order
  std::vector<size_t> first_packet_of_block;

  SmallCarousel() {
    dii.download_id = 0x0000000A;
    dii.modules = {{1, 100, 3, {}}, {2, 10000, 3, {}}, {3, 5000, 3, {}}};
    uint8_t cc = 0;
    for (uint16_t id = 1; id <= 3; id++) {
      Bytes module(dii.modules[id - 1].size);
      for (size_t i = 0; i < module.size(); i++) module[i] = static_cast<uint8_t>(i * 7 + id);
      modules.push_back(module);
      for (const Bytes& block : carousel::Blocks(id, 3, module, dii.download_id)) {
        first_packet_of_block.push_back(packets.size());
        const Bytes ts = tvtest::Packetize(block, kPid, &cc);
        for (size_t at = 0; at < ts.size(); at += 188) packets.emplace_back(ts.begin() + at, ts.begin() + at + 188);
      }
    }
  }
  static Bytes Join(const std::vector<Bytes>& packets) {
    Bytes out;
    for (const Bytes& p : packets) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

carouseldump::Options SmallOptions(const std::string& name, const Bytes& ts, const Bytes& dii) {
  carouseldump::Options options;
  options.file = tvtest::Root() + "/" + name + ".ts";
  tvtest::WriteFile(options.file, ts.data(), ts.size());
  options.pid = kPid;
  options.tag = 0x40;
  if (!dii.empty()) {
    options.dii = tvtest::Root() + "/" + name + ".dii";
    tvtest::WriteFile(options.dii, dii.data(), dii.size());
  }
  options.out_dir = tvtest::Root() + "/" + name;
  return options;
}

TEST(CarouselDump, TheCapturesModulesAreWrittenInflated) {
  TV_REQUIRE_FIXTURE(ts, "tsduck-test/test-203.1.ts");
  carousel::Dii d;
  d.download_id = 0x0000000A;
  d.modules = {{1, 133, 125, {carousel::Compressed(294)}},
               {2, 379138, 125, {carousel::Compressed(756113)}},
               {3, 29806, 125, {carousel::Compressed(31946)}}};
  const std::string dii = tvtest::Root() + "/dii.sec";
  const Bytes section = carousel::DiiSection(d);
  tvtest::WriteFile(dii, section.data(), section.size());

  carouseldump::Options options;
  options.file = ts;
  options.pid = 0x76A;
  options.tag = 0x40;
  options.dii = dii;
  options.out_dir = tvtest::Root() + "/modules";
  int status = -1;
  const std::string listing = Capture(options, &status);
  EXPECT_EQ(status, 0) << listing;
  EXPECT_NE(listing.find("3 modules written"), std::string::npos) << listing;
  EXPECT_NE(listing.find("component=0x40 download_id=0x0000000A data_event=0 modules=3\n"), std::string::npos)
      << listing;
  const struct {
    int id;
    const char* line;
  } modules[] = {{1, "component=0x40 module=0x0001 version=125 size=133 original=294 compressed=yes written"},
                 {2, "component=0x40 module=0x0002 version=125 size=379138 original=756113 compressed=yes written"},
                 {3, "component=0x40 module=0x0003 version=125 size=29806 original=31946 compressed=yes written"}};
  for (const auto& m : modules) {
    EXPECT_NE(listing.find(m.line), std::string::npos) << m.line << "\n" << listing;
    char name[64];
    std::snprintf(name, sizeof name, "tsduck-test/test-203.1.module_%04d.bin", m.id);
    TV_REQUIRE_FIXTURE(expected_path, name);
    const Bytes expected = tvtest::ReadFile(expected_path);
    char file[32];
    std::snprintf(file, sizeof file, "/40_%04X.bin", m.id);
    EXPECT_EQ(tvtest::ReadFile(options.out_dir + file), expected) << m.id;
    char crc[32];
    std::snprintf(crc, sizeof crc, "crc32=0x%08lx", crc32(0, expected.data(), static_cast<uInt>(expected.size())));
    EXPECT_NE(listing.find(crc), std::string::npos) << "zlib's CRC of the fixture file, module " << m.id;
  }
}

// Damaged copies of a small capture: what could be read is written, every module the DII announced
// is listed with its state, and each kind of damage gets one line on standard error.
TEST(CarouselDump, DamagedCapturesGiveWhatCouldBeReadAndOneLinePerKindOfDamage) {
  const SmallCarousel c;
  const Bytes dii = carousel::DiiSection(c.dii);
  const size_t module2_block1 = c.first_packet_of_block[2], module3_block1 = c.first_packet_of_block[5];
  struct Case {
    const char* name;
    Bytes ts;
    bool inject_dii;
    int status;
    std::vector<std::string> states;  // of modules 1 to 3; empty: no DII held
    std::vector<std::string> damage;  // what standard error says, a line each
  };
  std::vector<Case> cases;
  cases.push_back({"whole", SmallCarousel::Join(c.packets), true, 0, {"written", "written", "written"}, {}});
  {
    std::vector<Bytes> p = c.packets;
    p[module3_block1][0] = 0;  // the sync byte of the last block's first packet
    cases.push_back({"zeroed_sync", SmallCarousel::Join(p), true, 1,
                     {"written", "written", "incomplete: 2 of 2 blocks missing"},
                     {"damaged packets dropped"}});
  }
  {
    Bytes ts = SmallCarousel::Join(c.packets);
    ts.insert(ts.begin() + static_cast<long>((module2_block1 + 2) * 188 + 100), 50, 0x47);
    cases.push_back({"inserted_bytes", ts, true, 1, {"written", "incomplete: 1 of 3 blocks missing", "written"},
                     {"damaged packets dropped"}});
  }
  {
    Bytes ts = SmallCarousel::Join(c.packets);
    ts.resize(ts.size() - 100);
    cases.push_back({"truncated", ts, true, 1, {"written", "written", "incomplete: 1 of 2 blocks missing"},
                     {"the file ends inside a packet (88 bytes of it)"}});
  }
  {
    Bytes bad = dii;
    bad[bad.size() - 1] ^= 0xFF;
    uint8_t cc = 0;
    Bytes ts = tvtest::Packetize(bad, kPid, &cc);
    cases.push_back({"bad_crc_dii", ts, false, 1, {}, {"sections with a bad CRC dropped"}});
  }
  {
    std::vector<Bytes> p = c.packets;
    p.erase(p.begin() + static_cast<long>(module2_block1), p.begin() + static_cast<long>(c.first_packet_of_block[3]));
    cases.push_back({"missing_block", SmallCarousel::Join(p), true, 1,
                     {"written", "incomplete: 1 of 3 blocks missing", "written"}, {"continuity breaks"}});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const carouseldump::Options options = SmallOptions(k.name, k.ts, k.inject_dii ? dii : Bytes());
    int status = -1;
    std::string errors;
    const std::string listing = Capture(options, &status, &errors);
    EXPECT_EQ(status, k.status) << listing << errors;
    if (k.states.empty()) {
      EXPECT_EQ(listing.find("module="), std::string::npos) << listing;
      EXPECT_NE(errors.find("carouseldump: no DII received for component 0x40"), std::string::npos) << errors;
    } else {
      EXPECT_NE(listing.find("component=0x40 download_id=0x0000000A data_event=0 modules=3\n"), std::string::npos)
          << listing;
    }
    for (size_t i = 0; i < k.states.size(); i++) {
      char line[160];
      std::snprintf(line, sizeof line, "component=0x40 module=0x%04zX version=3 size=%zu original=%zu compressed=no %s",
                    i + 1, c.modules[i].size(), c.modules[i].size(), k.states[i].c_str());
      EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
      char file[32];
      std::snprintf(file, sizeof file, "/40_%04zX.bin", i + 1);
      if (k.states[i] == "written") {
        EXPECT_EQ(tvtest::ReadFile(options.out_dir + file), c.modules[i]) << file;
      }
    }
    std::set<std::string> kinds;
    for (const std::string& line : Lines(errors)) {
      if (line.rfind("carouseldump: damage: ", 0) != 0) continue;
      const std::string kind = line.substr(line.find(' ', 22) + 1);
      EXPECT_TRUE(kinds.insert(kind).second) << "one line a kind: " << line;
    }
    for (const std::string& d : k.damage) EXPECT_NE(errors.find(d), std::string::npos) << d << "\n" << errors;
    if (k.damage.empty()) {
      EXPECT_TRUE(kinds.empty()) << errors;
    }
  }
}

// A DII file that cannot be a DII is refused at once, with the reason.
TEST(CarouselDump, ABadDiiFileIsRefusedAtOnceWithTheReason) {
  const SmallCarousel c;
  Bytes dii = carousel::DiiSection(c.dii);
  const Bytes ts = SmallCarousel::Join(c.packets);
  struct Case {
    const char* name;
    size_t at;  // the byte changed, or cut to (cut)
    bool cut;
    const char* reason;
  } cases[] = {{"crc", 30, false, "bad CRC"}, {"table", 0, false, "not a DII section (table id 0x3B)"},
               {"short", 40, true, "its section length does not match the file's size"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Bytes bad = dii;
    if (k.cut) bad.resize(k.at);
    else bad[k.at] ^= 0x01;
    const carouseldump::Options options = SmallOptions(std::string("refused_") + k.name, ts, bad);
    int status = -1;
    std::string errors;
    const std::string listing = Capture(options, &status, &errors);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, "carouseldump: the DII section of " + options.dii + " is refused: " + k.reason + "\n");
    EXPECT_EQ(listing, "");
  }
}

// The program as users run it: its standard output is the listing alone (the libraries' banners go
// to standard error), and --verbose adds the engine's trace there.
TEST(CarouselDump, TheProgramsOutputIsTheListingAndVerboseShowsTheTrace) {
  const SmallCarousel c;
  const carouseldump::Options options =
      SmallOptions("program", SmallCarousel::Join(c.packets), carousel::DiiSection(c.dii));
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    const std::string out_path = tvtest::Root() + "/program.out", err_path = tvtest::Root() + "/program.err";
    const std::string command = std::string("'") + CAROUSELDUMP_PATH + "' --pid 0x76A --tag 0x40 --dii '" + options.dii +
                                "' --out '" + options.out_dir + "' " + (verbose ? "--verbose " : "") + "'" +
                                options.file + "' > '" + out_path + "' 2> '" + err_path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint8_t> out = tvtest::ReadFile(out_path), err = tvtest::ReadFile(err_path);
    const std::vector<std::string> lines = Lines(std::string(out.begin(), out.end()));
    ASSERT_EQ(lines.size(), 5u) << std::string(out.begin(), out.end());
    for (size_t i = 0; i + 1 < lines.size(); i++) EXPECT_EQ(lines[i].rfind("component=0x40 ", 0), 0u) << lines[i];
    EXPECT_EQ(lines.back(), "3 modules written to " + options.out_dir + ", 0 incomplete");
    const std::string errors(err.begin(), err.end());
    EXPECT_EQ(errors.find("<DS:"), verbose ? errors.find("<DS:") : std::string::npos) << errors;
    if (verbose) {
      EXPECT_NE(errors.find("<DS:DD> Module[40/0003]All Received"), std::string::npos) << errors;
    }
  }
}

// ------------------------------------------------------------------ stored lines, pipes, long inputs

std::string TextOf(const std::string& path) {
  const Bytes bytes = tvtest::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

struct Outcome {
  int status = -1;
  std::string out, err;  // err: the tool's own lines ("carouseldump: ...")
};

// The program as users run it; `feed`, when given, is a shell command whose output reaches it
// through a pipe.
Outcome Program(const std::string& args, const std::string& feed = "") {
  static int runs = 0;
  const std::string err_file = tvtest::Root() + "/carouseldump-" + std::to_string(runs++) + ".err";
  const std::string command = (feed.empty() ? "" : feed + " | ") + std::string(CAROUSELDUMP_PATH) + " " + args +
                              " 2>'" + err_file + "'";
  Outcome r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (const std::string& line : Lines(TextOf(err_file)))
    if (line.rfind("carouseldump: ", 0) == 0) r.err += line + "\n";
  return r;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// The ARIB-profile DII of the fixture's carousel (as the first test builds it), written to a file.
std::string Dii203() {
  carousel::Dii d;
  d.download_id = 0x0000000A;
  d.modules = {{1, 133, 125, {carousel::Compressed(294)}},
               {2, 379138, 125, {carousel::Compressed(756113)}},
               {3, 29806, 125, {carousel::Compressed(31946)}}};
  const std::string path = tvtest::Root() + "/dii203.sec";
  const Bytes section = carousel::DiiSection(d);
  tvtest::WriteFile(path, section.data(), section.size());
  return path;
}

// The listing and the tool's lines on standard error for every capture it is tested on, byte for
// byte as it wrote them when they were stored (tests/expected; @OUT@ stands for the module folder),
// from the file and from a pipe. The service found from the capture's PAT and PMT gives the listing
// of the one given by --pid.
TEST(CarouselDump, EveryCaptureGivesItsStoredListingFromAFileAndFromAPipe) {
  TV_REQUIRE_FIXTURE(capture, "tsduck-test/test-203.1.ts");
  const std::string dir = tvtest::Root(), dii = Dii203();
  // The capture after a PAT and a PMT that name its carousel (PID 0x76A, tag 0x40).
  Bytes with_pmt;
  {
    uint8_t pat_cc = 0, pmt_cc = 0;
    const Bytes pat = tvtest::LongSection(0x00, 0x0001, 0, 0, 0, {0x04, 0x00, 0xE1, 0x00});
    const Bytes pmt = carousel::Pmt({carousel::Data(kPid, 0x40, true)});
    // Twice: a section is taken once the next one on its PID starts.
    for (int i = 0; i < 2; i++) {
      const Bytes pat_packets = tvtest::Packetize(pat, 0x0000, &pat_cc);
      const Bytes pmt_packets = tvtest::Packetize(pmt, 0x0100, &pmt_cc);
      with_pmt.insert(with_pmt.end(), pat_packets.begin(), pat_packets.end());
      with_pmt.insert(with_pmt.end(), pmt_packets.begin(), pmt_packets.end());
    }
    const Bytes ts = tvtest::ReadFile(capture);
    with_pmt.insert(with_pmt.end(), ts.begin(), ts.end());
    tvtest::WriteFile(dir + "/with_pmt.ts", with_pmt.data(), with_pmt.size());
  }
  struct Case {
    std::string expected;  // the stored listing and lines on standard error (empty: no listing)
    std::string options;   // before the input
    std::string input;
    int status;
    std::string error;  // when not stored: the one line on standard error, after "carouseldump: "
  };
  std::vector<Case> cases = {
      {"test-203.1-dii", "--pid 0x76A --tag 0x40 --dii '" + dii + "'", capture, 0, ""},
      {"test-203.1", "--pid 0x76A --tag 0x40", capture, 1, ""},
      {"test-203.1-dii", "--dii '" + dii + "'", dir + "/with_pmt.ts", 0, ""},
  };
  for (const char* name : {"nak1114-ariblib/test_aa.ts", "tsduck-test/test-101.ts", "tsduck-test/test-181.ts",
                           "tsduck-test/test-186.1.ts", "tsduck-test/test-186.2.ts", "tsduck-test/test-203.1.ts",
                           "tsduck-test/test-208.1.ts", "tsduck-test/test-208.2.ts"})
    cases.push_back({"", "", tvtest::FixturePath(name), 1, "no PMT with a data carousel in @IN@ (give --pid)"});
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.input);
    ASSERT_FALSE(c.input.empty());
    for (const bool pipe : {false, true}) {
      const std::string out_dir = dir + "/modules-" + std::to_string(run++);
      const std::string input = pipe ? "/dev/stdin" : c.input;
      const Outcome r = Program(c.options + " --out '" + out_dir + "' '" + input + "'",
                                pipe ? "cat '" + c.input + "'" : "");
      EXPECT_EQ(r.status, c.status) << (pipe ? "pipe" : "file") << "\n" << r.err;
      if (c.expected.empty()) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "carouseldump: " + Replace(c.error, "@IN@", input) + "\n");
        continue;
      }
      const std::string base = std::string(CAROUSELDUMP_EXPECTED_DIR "/") + c.expected;
      EXPECT_EQ(r.out, Replace(TextOf(base + ".out"), "@OUT@", out_dir)) << (pipe ? "pipe" : "file");
      EXPECT_EQ(r.err, TextOf(base + ".err")) << (pipe ? "pipe" : "file");
    }
  }
}

// A long capture (the fixture sixteen times, 19 MB) through a pipe is read in blocks: the resident
// size does not grow with its length, and the listing is that of the short one. Copies of the tool
// run side by side on the same input, each with a board of its own.
TEST(CarouselDump, ALongCaptureThroughAPipeIsReadInBoundedMemoryWithTheShortOnesListing) {
  TV_REQUIRE_FIXTURE(capture, "tsduck-test/test-203.1.ts");
  const std::string dir = tvtest::Root(), dii = Dii203();
  auto command = [&](int copies, int run) {
    return "for i in $(seq " + std::to_string(copies) + "); do cat '" + capture +
           "'; done | env -u TV_ROOT -u TV_IPC_BASE " CAROUSELDUMP_PATH " --pid 0x76A --tag 0x40 --dii '" + dii +
           "' --out '" + dir + "/long-" + std::to_string(run) + "' /dev/stdin > '" + dir + "/long-" +
           std::to_string(run) + ".out' 2>/dev/null";
  };
  auto want = [&](int run) {
    return Replace(TextOf(CAROUSELDUMP_EXPECTED_DIR "/test-203.1-dii.out"), "@OUT@",
                   dir + "/long-" + std::to_string(run));
  };
  int status = -1;
  const long short_kb = tvtest::PeakResidentKb(command(1, 0), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(TextOf(dir + "/long-0.out"), want(0));
  const long long_kb = tvtest::PeakResidentKb(command(16, 1), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(TextOf(dir + "/long-1.out"), want(1));
  // Held whole, the input alone would add 18 MB.
  EXPECT_LT(long_kb - short_kb, 8 * 1024) << short_kb << " KB for one copy, " << long_kb << " KB for sixteen";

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
    EXPECT_EQ(TextOf(dir + "/long-" + std::to_string(i + 2) + ".out"), want(int(i) + 2)) << "copy " << i;
  }
}

// The first look given the capture in pieces of every size, as blocks of a long capture or a pipe
// bring it: the service, every PID's first counter and the length are those of the whole capture
// looked at once, whatever the cuts; intact, with a damaged start, with damage inside.
TEST(CarouselDump, TheFirstLookInPiecesOfEverySizeSeesWhatTheWholeCaptureShows) {
  const SmallCarousel c;
  Bytes ts;
  {
    uint8_t pat_cc = 0, pmt_cc = 0;
    const Bytes pat = tvtest::LongSection(0x00, 0x0001, 0, 0, 0, {0x04, 0x00, 0xE1, 0x00});
    const Bytes pmt = carousel::Pmt({carousel::Data(kPid, 0x40, true)});
    for (int i = 0; i < 2; i++) {
      const Bytes pat_packets = tvtest::Packetize(pat, 0x0000, &pat_cc);
      const Bytes pmt_packets = tvtest::Packetize(pmt, 0x0100, &pmt_cc);
      ts.insert(ts.end(), pat_packets.begin(), pat_packets.end());
      ts.insert(ts.end(), pmt_packets.begin(), pmt_packets.end());
    }
    const Bytes blocks = SmallCarousel::Join(c.packets);
    ts.insert(ts.end(), blocks.begin(), blocks.end());
  }
  struct Case {
    const char* name;
    Bytes ts;
    bool service;
  };
  std::vector<Case> cases = {{"intact", ts, true}};
  Bytes damaged_start(ts.begin() + 77, ts.end());
  // The service is looked for in packets 188 bytes apart from the first byte, as before: a capture
  // whose start is cut inside a packet needs --pid.
  cases.push_back({"damaged start", damaged_start, false});
  Bytes inside = ts;
  inside[188 * 6] = 0;
  inside.insert(inside.begin() + 188 * 8 + 50, 30, uint8_t(0x47));
  inside.resize(inside.size() - 100);
  cases.push_back({"damage inside, cut end", inside, true});
  cases.push_back({"no PAT", Bytes(ts.begin() + 188 * 4, ts.end()), false});

  auto look = [](const Bytes& input, const std::vector<size_t>& sizes) {
    auto l = std::make_unique<carouseldump::FirstLook>();
    size_t at = 0;
    for (size_t i = 0; at < input.size(); i++) {
      const size_t n = i < sizes.size() ? std::min(sizes[i], input.size() - at) : input.size() - at;
      if (n) std::memcpy(l->Space(n), input.data() + at, n);
      l->Take(n);
      at += n;
    }
    l->End();
    return l;
  };
  std::mt19937 random(76);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto whole = look(k.ts, {});
    Bytes pmt;
    int entry = -1, entry_pid = -1;
    ASSERT_EQ(whole->Service(&pmt, &entry, &entry_pid), k.service);
    if (k.service) {
      EXPECT_EQ(entry, 0x40);
      EXPECT_EQ(entry_pid, kPid);
    }
    std::vector<std::vector<size_t>> cuts;
    for (const size_t largest : {size_t(1), size_t(5), size_t(200), size_t(3000)}) {
      cuts.emplace_back();
      for (size_t sum = 0; sum < k.ts.size(); sum += cuts.back().back()) cuts.back().push_back(1 + random() % largest);
    }
    for (size_t cut = 0; cut < 1200 && cut < k.ts.size(); cut += 7) cuts.push_back({cut});
    for (const std::vector<size_t>& sizes : cuts) {
      const auto pieces = look(k.ts, sizes);
      Bytes pmt2;
      int entry2 = -1, entry_pid2 = -1;
      EXPECT_EQ(pieces->Service(&pmt2, &entry2, &entry_pid2), k.service);
      EXPECT_EQ(pmt2, pmt);
      EXPECT_EQ(entry2, entry);
      EXPECT_EQ(entry_pid2, entry_pid);
      EXPECT_EQ(pieces->size(), k.ts.size());
      for (int pid : {0x0000, 0x0100, int(kPid), 0x1FFF})
        EXPECT_EQ(pieces->FirstCounter(pid), whole->FirstCounter(pid)) << pid;
      if (testing::Test::HasFailure()) return;
    }
  }
}

// The listing asks the engine about the components the PMT names, so they must all be found: a
// stream identifier of every stream (data carousel or not), none made up; a descriptor loop that
// claims more than the section holds is read up to the section's end and no further.
TEST(CarouselDump, TheComponentsListedAreEveryOneThePmtNames) {
  struct Case {
    const char* name;
    Bytes pmt;
    std::set<int> tags;
  };
  const Case cases[] = {
      {"streams of every kind",
       carousel::Pmt({{0x02, 0x100, {carousel::Tag(0x00)}}, carousel::Data(0x76A, 0x40, true),
                      carousel::Data(0x76B, 0x41), {0x0F, 0x110, {}}}),
       {0x00, 0x40, 0x41}},
      {"no stream identifier", carousel::Pmt({{0x0D, 0x76A, {}}}), {}},
      // Stream 0x0D on 0x76A with a loop of 0xFFF bytes: a tag, an empty descriptor, then a lone
      // byte where the next descriptor's length would be past the end.
      {"loop past the end",
       {0x02, 0xB0, 0x14, 0x04, 0x00, 0xC1, 0x00, 0x00, 0xE1, 0xFF, 0xF0, 0x00, 0x0D, 0xE7, 0x6A, 0xFF, 0xFF, 0x52,
        0x01, 0x43, 0x00, 0x00, 0x07},
       {0x43}},
      {"too short for a PMT", {0x02, 0xB0, 0x05}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<bool> named = carouseldump::ComponentTags(c.pmt);
    ASSERT_EQ(named.size(), 256u) << c.name;
    std::set<int> found;
    for (int tag = 0; tag < 256; tag++)
      if (named[size_t(tag)]) found.insert(tag);
    EXPECT_EQ(found, c.tags) << c.name;
  }
}

TEST(CarouselDump, ArgumentsAreChecked) {
  carouseldump::Options options;
  const char* bad[][3] = {{"carouseldump", "--pid", "0x2000"}, {"carouseldump", "--tag", "300"},
                          {"carouseldump", "--bogus", "x"}};
  for (auto& args : bad) EXPECT_FALSE(carouseldump::ParseArguments(3, const_cast<char**>(args), &options, stderr));
  const char* none[] = {"carouseldump"};
  EXPECT_FALSE(carouseldump::ParseArguments(1, const_cast<char**>(none), &options, stderr));
  options = carouseldump::Options();
  options.file = tvtest::Root() + "/missing.ts";
  int status = 0;
  Capture(options, &status);
  EXPECT_EQ(status, 1);
}

}  // namespace
