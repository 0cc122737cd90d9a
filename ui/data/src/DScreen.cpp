// The field table of DScreen.
#include "pelo_data/DScreen.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DScreen::kScreenMode,  "ScreenMode",  FieldType::kInteger, 0, 4,   0},
    {DScreen::kHPosition,   "HPosition",   FieldType::kInteger, 0, 20,  0},
    {DScreen::kVPosition,   "VPosition",   FieldType::kInteger, 0, 20,  0},
    {DScreen::kClock,       "Clock",       FieldType::kInteger, 0, 20,  0},
    {DScreen::kPhase,       "Phase",       FieldType::kInteger, 0, 100, 0},
    {DScreen::kPIPOnOff,    "PIPOnOff",    FieldType::kInteger, 0, 1,   0},
    {DScreen::kPIPPosition, "PIPPosition", FieldType::kInteger, 0, 3,   0},
    {DScreen::kHZoom,       "HZoom",       FieldType::kInteger, 0, 20,  0},
    {DScreen::kVZoom,       "VZoom",       FieldType::kInteger, 0, 20,  0},
};

// All nine rows are whole numbers, so the maximum length column is 0 throughout. The ranges are
// not uniform: Phase goes up to 100, while the positions, zooms and Clock stop at 20, so a value
// cannot be copied between them unscaled.
PELO_DATA_TABLE(DScreen, pelodata::NameRule::kCompare, kRows);

}  // namespace

// The base does the set-up from the table; nothing is left for the body.
DScreen::DScreen(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
