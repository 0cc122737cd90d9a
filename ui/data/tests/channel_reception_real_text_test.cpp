// Real names in the channel list and the banner: the service names of the shared test network
// (the description tsgen builds its streams from) and the long event name of a capture's dump, in
// EUC-JP made by iconv. The names round-trip; the event name, longer than the banner's following
// event field, is cut inside a character and converts no further than the kept bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "data_set_harness.h"
#include "pelo_data/DBanner.h"
#include "pelo_data/DChannel.h"
#include "real_text.h"
#include "tvtest/tvtest.h"

namespace datatest {
namespace {

// The "name" of every [service ...] section of the network description, in EUC-JP.
std::vector<std::string> ServiceNames() {
  std::ifstream in(TSGEN_EXAMPLES_DIR "/network.ini");
  EXPECT_TRUE(in.good());
  std::vector<std::string> names;
  bool inService = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') inService = line.compare(0, 9, "[service ") == 0;
    if (!inService || line.compare(0, 7, "name = ") != 0) continue;
    std::string euc;
    EXPECT_TRUE(Iconv("EUC-JP", "UTF-8", line.substr(7), &euc)) << line;
    names.push_back(euc);
  }
  return names;
}

TEST(ChannelAndBannerRealText, TheTestNetworksServiceNamesRoundTrip) {
  const std::vector<std::string> names = ServiceNames();
  for (const char* expected : {"テスト総合１", "テスト教育１", "テストテレビ"}) {
    std::string euc;
    ASSERT_TRUE(Iconv("EUC-JP", "UTF-8", expected, &euc));
    EXPECT_NE(std::find(names.begin(), names.end(), euc), names.end()) << expected;
  }
  SlotBench channels("DataChannel"), banner("DataBanner");
  new DChannel(113, &channels.slot());
  new DBanner(1, &banner.slot());
  int item = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(item);
    ExpectRoundTrip(channels.slot(), item, DChannel::kName, name);
    ExpectRoundTrip(channels.slot(), 112 - item, DChannel::kName, name);
    ExpectRoundTrip(banner.slot(), 0, DBanner::kChannelName, name);
    ++item;
  }
}

TEST(ChannelAndBannerRealText, ALongEventNameIsCutInsideACharacterInTheFollowingEvent) {
  const std::string path = tvtest::FixturePath("tsduck-test/test-062.tstabdump.txt");
  if (path.empty()) GTEST_SKIP() << "fixture not available";
  const std::vector<std::string> events = QuotedValues(path, "Event name");
  ASSERT_EQ(events.size(), 2u);
  const std::string& longName = events[0].size() > events[1].size() ? events[0] : events[1];
  SlotBench banner("DataBanner");
  new DBanner(1, &banner.slot());
  ExpectCutInsideACharacter(banner.slot(), 0, DBanner::kNextEvent, longName);
}

}  // namespace
}  // namespace datatest
