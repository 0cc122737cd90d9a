// Descriptions in, files out: faults named by their line with every old file left as it was, and a
// good description written as streams and a channel map the simulated front end reads.
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "sim/channel_map.h"
#include "tsgen.h"
#include "tsgen_testutil.h"
#include "tvtest/tvtest.h"

namespace {

const std::string kBase =
    "[network]\n"
    "id = 0x7FE0\n"
    "name = テスト\n"
    "start = 2026-12-14 09:00:00\n"
    "duration = 1\n"
    "\n"
    "[ts t]\n"
    "id = 0x7FE0\n"
    "name = テスト\n"
    "channel = 13\n"
    "\n"
    "[service a]\n"
    "ts = t\n"
    "id = 0x0400\n"
    "name = テスト１\n"
    "pmt_pid = 0x1FC8\n"
    "video = 0x0111\n"
    "audio = 0x0112\n"
    "schedule = 60\n";

// One plus the newlines before the first match, so the first line is 1. Only the first match
// counts: a marker must not occur earlier in the text, which is why some cases use several words
// or lines as theirs.
int LineOf(const std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// A folder that can't be opened gives the empty set, the same as an empty folder. Names that begin
// with a dot are left out, "." and ".." among them.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// A file that can't be opened reads as an empty string, so a deleted "old stream" fails the
// comparison just as a changed one does.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each case appends its fault to a good description and expects the exact message with its line.
// Some faults show only when the tables are built, so parsing and generating are tried together
// and either may report.
TEST(TsgenDescription, FaultsNameTheirLineAndLeaveEveryFileAsItWas) {
  const std::string folder = tvtest::Root() + "/desc";
  const std::string out = tvtest::Root() + "/out";
  // A PNG signature and padding: a logo too large for one CDT section.
  std::string big_logo("\x89PNG\r\n\x1a\n", 8);
  // The signature is padded to 4085 bytes; the expected message gives 4109 for the whole CDT, 24
  // bytes more than the logo and 13 over the 4096 limit.
  big_logo.resize(4085, '\0');
  tvtest::WriteFile(folder + "/big.png", big_logo);
  // The two small logos have the same length, 13 bytes, and differ only in their last five, so the
  // case of two logos in one table turns on their contents and not on their size.
  tvtest::WriteFile(folder + "/small.png", std::string("\x89PNG\r\n\x1a\nsmall", 13));
  tvtest::WriteFile(folder + "/other.png", std::string("\x89PNG\r\n\x1a\nother", 13));
  // Sixteen services with distinct ids and PMT PIDs, written in decimal (1280 to 1295 and 4096 to
  // 4111), so that nothing but the size of the SDT can be at fault. With [service a] the stream
  // has seventeen.
  std::string many_services;
  for (int i = 0; i < 16; i++)
    many_services += "[service s" + std::to_string(i) + "]\nts = t\nid = " + std::to_string(0x500 + i) +
                     "\npmt_pid = " + std::to_string(0x1000 + i) +
                     "\nname = とても長いサービスの名前です、とても長いサービスの名前です、とても長い\n";
  struct Case {
    const char* what;
    std::string text;
    const char* marker;  // the line the error names
    std::string error;
  } cases[] = {
      {"an unknown key", kBase + "colour = red\n", "colour", "unknown key 'colour' in [service a]"},
      {"an unknown section", kBase + "[stream x]\nid = 1\n", "[stream x]", "unknown section [stream x]"},
      {"a PID used twice", kBase + "[service b]\nts = t\nid = 0x0401\npmt_pid = 0x1FC9\nvideo = 0x0112\n",
       "video = 0x0112", "PID 0x0112 of a component of [service b] is already a component of [service a]"},
      {"a PMT on a table's PID", kBase + "[service b]\nts = t\nid = 0x0401\npmt_pid = 0x0029\n", "[service b]",
       "PID 0x0029 of the PMT of [service b] is already the CDT"},
      {"a PMT below 0x0020", kBase + "[service b]\nts = t\nid = 0x0401\npmt_pid = 0x0001\n", "[service b]",
       "pmt_pid is 0x0020 to 0x1FFE"},
      {"a PCR on the TOT's PID", kBase + "pcr_pid = 0x0014\n", "[service a]",
       "PID 0x0014 of the PCR of [service a] is already the TOT"},
      {"an SDT past 1024 bytes", kBase + many_services, "[ts t]",
       "the SDT of [ts t] would take 1056 bytes, more than a section's 1024"},
      {"a CDT past 4096 bytes", kBase + "logo = big.png\n", "logo = big.png",
       "the CDT of the logo would take 4109 bytes, more than a section's 4096"},
      {"two logos of one type in one table",
       kBase + "logo = small.png\nlogo_id = 1\n[service b]\nts = t\nid = 0x0401\npmt_pid = 0x1FC9\n"
               "logo = other.png\nlogo_id = 2\nlogo_download_id = 1\n",
       "logo = other.png", "download data id 1 already carries another logo of type 5"},
      {"a logo download whose service has no carousel",
       kBase + "logo = small.png\n[download]\nts = t\nservice = 0x0400\nstart = 2026-12-14 09:00\nlogo_modules = LOGO\n",
       "[download]", "logo_modules: service 1024 of [ts t] has no carousel component"},
      {"a logo download without logos",
       kBase + "carousel = 0x0140\n[download]\nts = t\nservice = 0x0400\nstart = 2026-12-14 09:00\n"
               "logo_modules = LOGO\n",
       "[download]", "logo_modules: no service of the network has a logo"},
      {"a logo module name that is not ASCII",
       kBase + "[download]\nts = t\nstart = 2026-12-14 09:00\nlogo_modules = ロゴ\n", "logo_modules",
       "logo_modules is a module name of 1 to 32 printable ASCII characters"},
      {"a notice's body location", kBase + "[notice]\nid = 1\nlocation = 3\n", "location = 3",
       "location is 1 or 2, not '3'"},
      {"a segment of more than eight sections",
       kBase + "[service b]\nts = t\nid = 0x0401\npmt_pid = 0x1FC9\nschedule = 1\nschedule_title = "
               "長い題名の番組、長い題名の番組、長い題名の番組、長い題名の番組、長い題名の番組、長い題名の番組\n",
       "[service b]", "the events of one three-hour segment need more than eight sections"},
      {"a day that does not exist", kBase + "[event]\nservice = a\nstart = 2026-02-30 09:00\nduration = 30\nname = x\n",
       "start = 2026-02-30", "start is \"YYYY-MM-DD HH:MM:SS\" Japan time, not '2026-02-30 09:00'"},
      {"a character without a code", kBase + "provider = 😀\n", "provider",
       "provider: character U+1F600 has no ARIB code"},
      {"overlapping events",
       kBase + "[event]\nservice = a\nstart = 2026-12-14 09:00\nduration = 30\nname = x\n"
               "[event]\nservice = a\nstart = 2026-12-14 09:20\nduration = 30\nname = y\n",
       "[event]\nservice = a\nstart = 2026-12-14 09:20", "the event overlaps the one of line 20"},
      {"an event of no service", kBase + "[event]\nservice = b\nstart = 2026-12-14 09:00\nduration = 30\nname = x\n",
       "[event]", "no [service b]"},
      {"a required key missing", kBase + "[service b]\nts = t\nid = 0x0401\n", "[service b]",
       "[service b] needs pmt_pid"},
      {"a line of nothing", kBase + "just words\n", "just words",
       "expected \"key = value\", a [section] or a comment"},
  };
  for (const Case& c : cases) {
    // The old files are written anew for each case, so a file damaged by one case can't make the
    // next one fail as well.
    tvtest::WriteFile(out + "/t.ts", "old stream");
    tvtest::WriteFile(out + "/channels.map", "old map");
    tsgen::Network n;
    std::string error;
    // Generate runs only on a description that parsed, so the error is the one of the stage that
    // failed first.
    bool ok = tsgen::ParseDescription(c.text, folder, &n, &error) && tsgen::Generate(n, out, &error);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(error, "line " + std::to_string(LineOf(c.text, c.marker)) + ": " + c.error) << c.what;
    EXPECT_TRUE(Read(out + "/t.ts") == "old stream") << c.what;
    EXPECT_TRUE(Read(out + "/channels.map") == "old map") << c.what;
    // The whole listing is compared, so a new stream or a leftover partial file with a visible
    // name fails the case even when both old files are intact.
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"channels.map", "t.ts"})) << c.what;
  }
}

// Runs the built program itself, since the path in front of the line number, the output stream and
// the exit status are not covered by calling the library.
TEST(TsgenDescription, TheToolNamesTheFileAndLineAndFailsWithoutWriting) {
  const std::string desc = tvtest::Root() + "/bad.ini";
  tvtest::WriteFile(desc, kBase + "colour = red\n");
  const std::string out = tvtest::Root() + "/tool";
  // The shell folds standard error into the pipe, because popen hands back standard output only.
  const std::string command = std::string(TSGEN_BINARY) + " -o " + out + " " + desc + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512] = {};
  const size_t n = fread(buf, 1, sizeof buf - 1, p);
  // pclose waits for the tool and returns its wait status, which is 0 only after a normal exit
  // with code 0.
  const int status = pclose(p);
  EXPECT_NE(status, 0);
  EXPECT_EQ(std::string(buf, n), "tsgen: " + desc + ":20: unknown key 'colour' in [service a]\n");
  // Holds whether the output folder was never made or was made and left empty, as FilesIn gives
  // the same set for both.
  EXPECT_TRUE(FilesIn(out).empty());
}

// Writes the example network afresh and reads the map with the simulated front end's own loader,
// so the two sides must agree on its format as well as on the values.
TEST(TsgenDescription, TheStreamsAndTheirChannelMapAreWrittenAsDescribed) {
  const tsgen::Network n = tsgentest::ExampleNetwork();
  const std::string out = tvtest::Root() + "/net";
  std::string error;
  std::vector<tsgen::StreamSummary> summaries;
  ASSERT_TRUE(tsgen::Generate(n, out, &error, &summaries)) << error;
  EXPECT_EQ(FilesIn(out), (std::set<std::string>{"bs1.ts", "channels.map", "uhf13.ts", "uhf16.ts", "uhf21.ts"}));
  sim::ChannelMap map;
  ASSERT_TRUE(map.Load(out + "/channels.map", &error)) << error;
  struct Want {
    const char* name;
    sim::DeliverySystem system;
    // The terrestrial values are centre frequencies rounded to a whole kHz: channel 13 is 473 1/7
    // MHz, so 473143, and each channel further adds 6000, which gives 491143 for channel 16.
    uint32_t khz;
    double level, cn;
  } want[] = {
      {"uhf13", sim::DeliverySystem::kTerrestrial, 473143, 62.5, 31},
      {"uhf16", sim::DeliverySystem::kTerrestrial, 491143, 58, 27.5},
      {"uhf21", sim::DeliverySystem::kTerrestrial, 521143, 55, 24},
      {"bs1", sim::DeliverySystem::kBs, 1049480, 70, 15},
  };
  // The count must hold before the loop, which uses one index for the map's channels, the wanted
  // values and the summaries; all three have to be in the order of the network's streams.
  ASSERT_EQ(map.channels().size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    const sim::ChannelMapEntry& c = map.channels()[i];
    EXPECT_EQ(c.name, want[i].name);
    EXPECT_EQ(c.system, want[i].system);
    EXPECT_EQ(c.frequency_khz, want[i].khz);
    EXPECT_EQ(c.file, out + "/" + want[i].name + ".ts");
    EXPECT_DOUBLE_EQ(c.level_dbuv, want[i].level);
    EXPECT_DOUBLE_EQ(c.cn_db, want[i].cn);
    const std::vector<uint8_t> ts = tvtest::ReadFile(c.file);
    // A whole number of packets is asserted first so that the sync byte loop below steps from
    // packet to packet up to the exact end.
    ASSERT_EQ(ts.size() % 188, 0u) << c.file;
    EXPECT_EQ(ts.size() / 188, summaries[i].packets);
    // An assertion, so a stream that loses its alignment stops at the first bad packet and names
    // it instead of reporting every later one.
    for (size_t p = 0; p < ts.size(); p += 188) ASSERT_EQ(ts[p], 0x47) << c.file << " packet " << p / 188;
    // Twice the longest interval (30 s) and one second of phases.
    EXPECT_DOUBLE_EQ(summaries[i].seconds, 61);
  }
  // The build's copy is the same network.
  EXPECT_TRUE(Read(out + "/uhf13.ts") == Read(TV_TEST_NETWORK_DIR "/uhf13.ts"));
}

}  // namespace
