// The cases of channel_reception_cases.h.
#include "channel_reception_cases.h"

#include "pelo_data/DArea.h"

namespace datatest {
namespace {

template <class D>
peloxx::IDataSet* Make(unsigned int itemCount, peloxx::IDataSlot* slot) {
  return new D(itemCount, slot);
}

// index, name, type, max, max length[, min]
const std::vector<FieldCase> kArea = {
    {0, "AreaTop", kInteger, 9, 0}, {1, "Area1", kInteger, 6, 0}, {2, "Area2", kInteger, 5, 0},
    {3, "Area3", kInteger, 7, 0},   {4, "Area4", kInteger, 4, 0}, {5, "Area5", kInteger, 3, 0},
    {6, "Area6", kInteger, 5, 0},   {7, "Area7", kInteger, 4, 0}, {8, "Area8", kInteger, 3, 0},
    {9, "Area9", kInteger, 7, 0},
};

}  // namespace

const std::vector<SetCase>& ChannelAndReceptionCases() {
  // Each set on its slot with the count the start-up gives it (the banner, scan, source and
  // status sets are built with 0 items under their application classes), and with a few items so
  // that their storage is exercised too.
  static const std::vector<SetCase> cases = {
      // class, slot, items, any name is field 0, fields, constructor
      {"DArea", "DataArea", 1, false, kArea, &Make<DArea>},
  };
  return cases;
}

}  // namespace datatest
