// The cases of messages_state_cases.h.
#include "messages_state_cases.h"

#include "pelo_data/DBoardInfo.h"
#include "pelo_data/DMail.h"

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

const std::vector<FieldCase> kMail = {
    {0, "CurrentMail", kInteger, 100, 0},        {1, "TotalMail", kInteger, 100, 0},
    {2, "MailName", kString, 0, 60},             {3, "MailContent", kString, 0, 500},
    {4, "Delete", kInteger, 1, 0},               {5, "IsOpen", kInteger, 1, 0},
    {6, "IsUnReadMail", kInteger, 1, 0},         {7, "DisplayContent", kString, 0, 500},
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
      {"DMail", "DataMail", 0, false, kMail, &Make<DMail>},
      {"DMail", "DataMail", 3, false, kMail, &Make<DMail>},
  };
  return cases;
}

}  // namespace datatest
