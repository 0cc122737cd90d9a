// The channel record and the channel tables: the predicates, the same-channel test, the validity
// check, the physical channel and the service disable, over the real channel layer.
#include <cstring>

#include "corv_ttk_chan.h"
#include "ttk_fakes.h"
#include "tvtest/tvtest.h"

namespace {

// Every test starts from empty tables and leaves them so.
class ChanRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    std::memset(&sysInfo, 0, sizeof sysInfo);
    ttkfake::Reset();
  }
  static TTK_ChanStruct Chan(uint32_t type, uint32_t index = 1) {
    TTK_ChanStruct c{};
    c.ChanType = type;
    c.ProgIndex = index;
    return c;
  }
};

TEST_F(ChanRecordTest, PredicatesOverEveryType) {
  // Columns: IsChan CATV AATV Analog ADTV BS CS Digital AirTV Cable CableTV CDTV
  struct Case {
    uint32_t type;
    uint32_t want[12];
  } cases[] = {
      {0, {1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}}, {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}},
      {2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {3, {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0}},
      {4, {1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0}}, {5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {8, {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0}}, {9, {1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  uint32_t (*const preds[12])(TTK_ChanStruct*) = {
      TTK_Chan_IsChan,    TTK_Chan_IsCATV,       TTK_Chan_IsAATV,         TTK_Chan_IsAnalog,
      TTK_Chan_IsADTV,    TTK_Chan_IsBS,         TTK_Chan_IsCS,           TTK_Chan_IsDigital,
      Corv_Ttk_Chan_IsAirTV, Corv_Ttk_Chan_IsCable, Corv_Ttk_Chan_IsCableTV, Corv_Ttk_Chan_IsCDTV};
  for (const Case& c : cases) {
    TTK_ChanStruct chan = Chan(c.type);
    for (int p = 0; p < 12; p++) EXPECT_EQ(c.want[p], preds[p](&chan)) << "type " << c.type << " predicate " << p;
    EXPECT_EQ(c.want[0] ? 0u : 1u, TTK_Chan_CheckValid(&chan)) << c.type;
  }
}

}  // namespace
