// The cases of messages_state_cases.h.
#include "messages_state_cases.h"

#include "pelo_data/DBoardInfo.h"

namespace datatest {
namespace {

template <class D>
peloxx::IDataSet* Make(unsigned int itemCount, peloxx::IDataSlot* slot) {
  return new D(itemCount, slot);
}

// index, name, type, max, max length
const std::vector<FieldCase> kBoardInfo = {
    {0, "InfoName", kString, 0, 40},             {1, "InfoContent", kString, 0, 500},
    {2, "CurrentInfo", kInteger, 100, 0},        {3, "TotalInfo", kInteger, 100, 0},
    {4, "Delete", kInteger, 1, 0},
};

}  // namespace

const std::vector<SetCase>& MessagesAndStateCases() {
  // Each set on its slot with the count the start-up gives it (board information and mail are
  // built with 0 items under their application classes), with a few items where that count is 0
  // so that their storage is exercised too; the strings with and without a slot.
  static const std::vector<SetCase> cases = {
      // class, slot, items, any name is field 0, fields, constructor
      {"DBoardInfo", "DataBoardInfo", 0, false, kBoardInfo, &Make<DBoardInfo>},
      {"DBoardInfo", "DataBoardInfo", 3, false, kBoardInfo, &Make<DBoardInfo>},
  };
  return cases;
}

}  // namespace datatest
