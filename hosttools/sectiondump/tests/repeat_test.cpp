// The section-dump tool on a capture repeated to many batches: it prints while the library's thread
// still takes up what waits, so the lines of a long play must still be every section, in the
// stream's order, as the short capture's lines come once per copy.
#include <string>
#include <vector>

#include "demux_path.h"
#include "dump_run.h"
#include "sectiondump.h"
#include "tvtest/tvtest.h"

namespace {

std::vector<std::string> DumpLines(const std::string& path, bool ring, std::string* all) {
  sectiondump::Options o;
  o.file = path;
  o.ring = ring;
  int status = -1;
  std::string errors;
  *all = dumprun::RunDump(o, &status, &errors);
  EXPECT_EQ(status, 0) << errors;
  return dumprun::SectionLines(*all);
}

struct Case {
  const char* name;
  const char* file;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RepeatedCapture : public testing::TestWithParam<Case> {};

TEST_P(RepeatedCapture, PrintsTheShortCapturesLinesOncePerCopyInBothModes) {
  TV_REQUIRE_FIXTURE(path, GetParam().file);
  const demuxpath::Bytes ts = tvtest::ReadFile(path);
  // Some 40,000 packets: ten batches of the source and more.
  const demuxpath::Bytes repeated = demuxpath::Repeat(ts, 40000 * 188);
  const size_t copies = repeated.size() / ts.size();
  const std::string long_path = tvtest::Root() + "/repeated.ts";
  tvtest::WriteFile(long_path, repeated.data(), repeated.size());
  for (bool ring : {false, true}) {
    SCOPED_TRACE(ring ? "ring" : "single");
    std::string short_text, long_text;
    const std::vector<std::string> once = DumpLines(path, ring, &short_text);
    ASSERT_FALSE(once.empty()) << short_text;
    std::vector<std::string> want;
    for (size_t i = 0; i < copies; i++) want.insert(want.end(), once.begin(), once.end());
    const std::vector<std::string> got = DumpLines(long_path, ring, &long_text);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << long_text.substr(0, 4000);
    EXPECT_NE(long_text.find(std::to_string(want.size()) + " sections; packets " + std::to_string(repeated.size() / 188) +
                             ","),
              std::string::npos)
        << long_text.substr(long_text.size() > 400 ? long_text.size() - 400 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Captures, RepeatedCapture,
                         testing::Values(Case{"bs_few_sections", "tsduck-test/test-101.ts"},
                                         Case{"small_sit_sections", "tsduck-test/test-186.2.ts"}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
