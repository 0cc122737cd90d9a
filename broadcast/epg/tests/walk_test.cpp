// The schedule walks over the SI library's EIT store: arguments, the table and segment of a day
// and hour, one event a call with the continuation flag, empty segments and the service's kind.
#include <gtest/gtest.h>

#include "epg_testutil.h"

namespace epgtest {
namespace {

constexpr int kPhy = 13;
constexpr uint16_t kTv = 0x0400, kData = 0x0401;

class Walks : public ::testing::Test {
 protected:
  Walks() : store_(2016, 1, 18, 6), storage_(EPG_STORAGE_SIZE) {
    EitStore::ListService(kTv, kPhy);
    EitStore::ListService(kData, kPhy);
    g_sel.terrestrial[{kPhy, kTv}] = 0x01;
    g_sel.terrestrial[{kPhy, kData}] = 0xC0;
  }
  // A section of `service` in the store whose events carry these ids.
  void Store(uint8_t table_id, uint8_t number, uint8_t segment_last, std::vector<uint16_t> events,
             uint16_t service = kTv) {
    EitHead h;
    h.table_id = table_id;
    h.service_id = service;
    h.section_number = number;
    h.segment_last = segment_last;
    std::vector<Event> list;
    for (uint16_t id : events) list.push_back({id, Desc(0x4D, {'j', 'p', 'n', 1, static_cast<uint8_t>(id), 0})});
    store_.Store(kPhy, {Eit(h, list)}, table_id);
  }
  int Tv(int16_t day, int16_t g_time, int8_t type = 1, uint16_t service = kTv) {
    return Corv_Base_EitTVServiceParse(storage_.data(), kPhy, service, day, g_time, type, &flag_, header_);
  }
  int Data(int16_t day, int16_t g_time, int8_t type = 1, uint16_t service = kData) {
    return Corv_Base_EitDataServiceParse(storage_.data(), kPhy, service, day, g_time, type, &flag_, header_);
  }
  uint16_t EventId() { return U16(storage_.data() + EPG_EI_EVENT_ID); }

  EitStore store_;
  std::vector<uint8_t> storage_;
  uint8_t header_[EPG_EVENT_HEADER_SIZE] = {};
  uint8_t flag_ = 0;
};

TEST_F(Walks, BadArgumentsAreRefusedBeforeAnyFetch) {
  struct Case {
    uint8_t flag;
    int16_t day, g_time;
    int8_t type;
    int result;
  } cases[] = {
      {2, 1, 6, 1, EPG_SCH_BAD_ARGUMENT},  {0, 0, 6, 1, EPG_SCH_BAD_ARGUMENT},  {0, 9, 6, 1, EPG_SCH_BAD_ARGUMENT},
      {0, 1, 24, 1, EPG_SCH_BAD_ARGUMENT}, {0, 1, -1, 1, EPG_SCH_BAD_ARGUMENT}, {0, 1, 6, 3, EPG_SCH_BAD_ARGUMENT},
      {0, 1, 6, 0, EPG_SCH_BAD_ARGUMENT},  {1, 1, 6, 1, EPG_SCH_BAD_ARGUMENT},  // a continuation without a walk
      {0, 1, 6, 1, 1},                                                          // nothing stored
  };
  for (const Case& c : cases) {
    flag_ = c.flag;
    EXPECT_EQ(Tv(c.day, c.g_time, c.type), c.result) << int(c.flag) << " " << c.day << " " << c.g_time;
  }
  flag_ = 0;
  EXPECT_EQ(Corv_Base_EitTVServiceParse(nullptr, kPhy, kTv, 1, 6, 1, &flag_, header_), 1);
}

TEST_F(Walks, DayHourAndTypeChooseTheTableAndSegment) {
  Store(0x50, 56, 56, {0x0156});   // day 1, 21:00
  Store(0x50, 224, 224, {0x0424}); // day 4, 12:00
  Store(0x51, 32, 32, {0x0532});   // day 5, 12:00
  Store(0x58, 224, 224, {0x0824}); // extended, day 4
  Store(0x59, 32, 32, {0x0932});   // extended, day 5
  struct Case {
    int16_t day, g_time;
    int8_t type;
    uint16_t event;
  } cases[] = {{1, 23, 1, 0x0156}, {1, 21, 1, 0x0156}, {4, 12, 1, 0x0424}, {5, 14, 1, 0x0532},
               {4, 13, 2, 0x0824}, {5, 12, 2, 0x0932}};
  for (const Case& c : cases) {
    flag_ = 0;
    ASSERT_EQ(Tv(c.day, c.g_time, c.type), 0) << c.day << " " << c.g_time << " " << int(c.type);
    EXPECT_EQ(EventId(), c.event);
    EXPECT_EQ(flag_, 0);
  }
}

TEST_F(Walks, OneEventACallWhileTheFlagPromisesMore) {
  Store(0x50, 32, 33, {1, 2});
  Store(0x50, 33, 33, {3, 4});
  std::vector<int> flags, events, services;
  flag_ = 0;
  for (int call = 0; call < 4; call++) {
    ASSERT_EQ(Tv(1, call ? 13 : 12), 0) << call;  // another hour of the same segment continues
    flags.push_back(flag_);
    events.push_back(EventId());
    services.push_back(U16(storage_.data() + EPG_EI_SERVICE_ID));
    EXPECT_EQ(U16(header_ + EPG_HDR_TSID), 0);
    EXPECT_EQ(U16(header_ + EPG_HDR_SERVICE_ID), kTv);
    EXPECT_EQ(U32(header_ + EPG_HDR_TOTAL_SIZE), 16u + 292);
  }
  EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(events, (std::vector<int>{1, 2, 3, 4}));
  // Events after the first of a section still carry the section's service.
  EXPECT_EQ(services, (std::vector<int>(4, kTv)));
  // The walk is over: a continuation is refused.
  flag_ = 1;
  EXPECT_EQ(Tv(1, 12), EPG_SCH_BAD_ARGUMENT);
}

TEST_F(Walks, AContinuationMustKeepItsArguments) {
  Store(0x50, 32, 33, {1, 2});
  flag_ = 0;
  ASSERT_EQ(Tv(1, 12), 0);
  ASSERT_EQ(flag_, 1);
  EXPECT_EQ(Tv(1, 15), EPG_SCH_BAD_ARGUMENT);  // another segment
  EXPECT_EQ(Tv(2, 12), EPG_SCH_BAD_ARGUMENT);
  EXPECT_EQ(Tv(1, 12, 2), EPG_SCH_BAD_ARGUMENT);
  std::vector<uint8_t> other(EPG_STORAGE_SIZE);
  EXPECT_EQ(Corv_Base_EitTVServiceParse(other.data(), kPhy, kTv, 1, 12, 1, &flag_, header_), EPG_SCH_BAD_ARGUMENT);
  EXPECT_EQ(Corv_Base_EitTVServiceParse(storage_.data(), kPhy + 1, kTv, 1, 12, 1, &flag_, header_),
            EPG_SCH_BAD_ARGUMENT);
  // The refused calls did not move the walk.
  ASSERT_EQ(Tv(1, 12), 0);
  EXPECT_EQ(EventId(), 2);
  EXPECT_EQ(flag_, 0);
}

TEST_F(Walks, ASegmentWithoutEventsEndsTheWalk) {
  Store(0x50, 40, 40, {});
  flag_ = 0;
  std::memset(header_, 0xEE, sizeof(header_));
  EXPECT_EQ(Tv(1, 15), EPG_SCH_NO_EVENT);
  EXPECT_EQ(flag_, 0);
  EXPECT_EQ(U16(header_ + EPG_HDR_TSID), 0);
  EXPECT_EQ(U16(header_ + EPG_HDR_SERVICE_ID), 0);
}

TEST_F(Walks, EachWalkTakesOnlyItsKindOfService) {
  Store(0x50, 32, 32, {7}, kData);
  Store(0x50, 32, 32, {8}, kTv);
  flag_ = 0;
  EXPECT_EQ(Tv(1, 12, 1, kData), EPG_SCH_NOT_OF_KIND);
  EXPECT_EQ(Data(1, 12, 1, kTv), EPG_SCH_NOT_OF_KIND);
  std::memset(header_, 0xEE, sizeof(header_));
  ASSERT_EQ(Data(1, 12), 0);
  EXPECT_EQ(EventId(), 7);
  // The data walk leaves the header's identifiers as the caller set them.
  EXPECT_EQ(U16(header_ + EPG_HDR_TSID), 0xEEEE);
  EXPECT_EQ(U32(header_ + EPG_HDR_TOTAL_SIZE), 16u + 292);
  // A service the selection manager does not know on that channel fails.
  EXPECT_EQ(Tv(1, 12, 1, 0x0999), 1);
}

TEST_F(Walks, ASatelliteServiceUnknownToTheDatabaseIsNotOfEitherKind) {
  g_sel.satellite[{1, 0x0101}] = 0x01;
  flag_ = 0;
  EXPECT_EQ(Corv_Base_BSEitTVServiceParse(storage_.data(), 0x4010, 0x0102, 1, 12, 1, &flag_, header_),
            EPG_SCH_NOT_OF_KIND);
  EXPECT_EQ(Corv_Base_BSEitDataServiceParse(storage_.data(), 0x4010, 0x0101, 1, 12, 1, &flag_, header_),
            EPG_SCH_NOT_OF_KIND);
  // Known and of the walk's kind: the fetch finds nothing stored.
  EXPECT_EQ(Corv_Base_BSEitTVServiceParse(storage_.data(), 0x4010, 0x0101, 1, 12, 1, &flag_, header_), 1);
}

}  // namespace
}  // namespace epgtest
