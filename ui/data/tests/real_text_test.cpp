// Real Japanese text from a broadcast's tables (the TS name and the event names of a capture's
// dump, without the enclosed symbols EUC-JP lacks), in EUC-JP made by iconv: it round-trips through
// the guide's and the search's text fields, and a text cut inside a character still converts
// (Convert2Unicode, encoding 25) to iconv's characters, reading no byte past the cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_set_harness.h"
#include "pelo_data/DEPGDetail.h"
#include "pelo_data/DEPGSerlist.h"
#include "pelo_data/DPSResult.h"
#include "real_text.h"
#include "tvtest/tvtest.h"

namespace datatest {
namespace {

class RealText : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = tvtest::FixturePath("tsduck-test/test-062.tstabdump.txt");
    if (path.empty()) GTEST_SKIP() << "fixture not available";
    tsNames_ = QuotedValues(path, "TS name");
    eventNames_ = QuotedValues(path, "Event name");
    ASSERT_EQ(tsNames_.size(), 1u);
    ASSERT_EQ(eventNames_.size(), 2u);
  }
  std::vector<std::string> tsNames_, eventNames_;
};

TEST_F(RealText, NamesRoundTripThroughTheGuidesAndTheSearchsFields) {
  SlotBench detail("DataEPGDetail"), serlist("DataEPGSerlist"), result("DataPSResult");
  new DEPGDetail(1, &detail.slot());
  new DEPGSerlist(6, &serlist.slot());
  new DPSResult(512, &result.slot());
  struct {
    SlotBench* bench;
    int item, field;
    const std::string* text;
  } rows[] = {
      {&detail, 0, DEPGDetail::kSerName, &tsNames_[0]},     {&serlist, 5, DEPGSerlist::kSerName, &tsNames_[0]},
      {&detail, 0, DEPGDetail::kEventName, &eventNames_[0]}, {&detail, 0, DEPGDetail::kEventName, &eventNames_[1]},
      {&result, 511, DPSResult::kTitle, &eventNames_[0]},    {&result, 511, DPSResult::kTitle, &eventNames_[1]},
  };
  for (const auto& row : rows) ExpectRoundTrip(row.bench->slot(), row.item, row.field, *row.text);
}

TEST_F(RealText, ATextCutInsideACharacterConvertsItsWholeCharactersAndNoMore) {
  SlotBench result("DataPSResult");
  new DPSResult(512, &result.slot());
  const std::string& longName = eventNames_[0].size() > eventNames_[1].size() ? eventNames_[0] : eventNames_[1];
  ExpectCutInsideACharacter(result.slot(), 0, DPSResult::kName, longName);
}

}  // namespace
}  // namespace datatest
