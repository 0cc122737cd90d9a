// The sections the board's path delivers equal libdvbpsi's, sorted, on small versions of the
// benchmark's streams (the captures they are built from).
#include <algorithm>
#include <map>

#include "demux_path.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace {

struct Case {
  const char* name;
  const char* file;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the capture's name in
// place of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SameSectionsAsDvbpsi : public testing::TestWithParam<Case> {};

TEST_P(SameSectionsAsDvbpsi, SortedListsAreEqual) {
  TV_REQUIRE_FIXTURE(path, GetParam().file);
  const demuxpath::Bytes ts = tvtest::ReadFile(path);
  const std::set<uint16_t> pids = demuxpath::SectionPids(ts, 16);
  ASSERT_FALSE(pids.empty());
  demuxpath::Tally want = demuxpath::Dvbpsi(ts, pids, true);
  // An empty reference would equal an empty result, so at least one section is needed for the
  // comparison to mean anything.
  ASSERT_GT(want.sections, 0u);
  std::string error;
  demuxpath::Tally got = demuxpath::OurPath(ts, pids, 1, true, &error);
  ASSERT_EQ(error, "");
  // Only the content is compared, not the order of delivery; std::set_difference below also needs
  // both lists sorted.
  std::sort(want.kept.begin(), want.kept.end());
  std::sort(got.kept.begin(), got.kept.end());
  auto per_pid = [](const demuxpath::Tally& t) {
    std::map<uint16_t, size_t> n;
    for (const demuxpath::Section& s : t.kept) n[s.pid]++;
    return n;
  };
  EXPECT_EQ(per_pid(got), per_pid(want));
  EXPECT_EQ(got.sections, want.sections);
  // Compared as a bool, so a failure does not print the bytes of both lists; show names the first
  // differences instead.
  EXPECT_TRUE(got.kept == want.kept);
  std::vector<demuxpath::Section> extra, missing;
  // std::set_difference respects duplicates: a section kept three times by one side and twice by
  // the other leaves one entry.
  std::set_difference(got.kept.begin(), got.kept.end(), want.kept.begin(), want.kept.end(), std::back_inserter(extra));
  std::set_difference(want.kept.begin(), want.kept.end(), got.kept.begin(), got.kept.end(), std::back_inserter(missing));
  // Reports up to four sections per list and nothing for an empty one; for a section that ends in
  // a CRC, crc 0 means it matches.
  auto show = [](const char* what, const std::vector<demuxpath::Section>& v) {
    for (size_t i = 0; i < v.size() && i < 4; i++)
      ADD_FAILURE() << what << " pid " << v[i].pid << " table " << int(v[i].bytes[0]) << " length " << v[i].bytes.size()
                    << " syntax " << (v[i].bytes[1] >> 7) << " crc " << plat::Crc32Mpeg2(v[i].bytes.data(), v[i].bytes.size());
  };
  show("only ours:", extra);
  show("only libdvbpsi's:", missing);
}

INSTANTIATE_TEST_SUITE_P(Streams, SameSectionsAsDvbpsi,
                         testing::Values(Case{"bs_few_sections", "tsduck-test/test-101.ts"},
                                         Case{"dsmcc_4k_sections", "tsduck-test/test-203.1.ts"},
                                         Case{"small_sit_sections", "tsduck-test/test-186.2.ts"}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
