// The field table of DScan.
#include "pelo_data/DScan.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DScan::kProgress,         "Progress",         FieldType::kInteger, 0, 100, 0},
    {DScan::kFoundCount,       "FoundCount",       FieldType::kInteger, 0, 100, 0},
    {DScan::kTVMode,           "TVMode",           FieldType::kInteger, 0, 1, 0},
    {DScan::kManualChanNum,    "ManualChanNum",    FieldType::kInteger, 0, 99, 0},
    {DScan::kManualChanFreq,   "ManualChanFreq",   FieldType::kInteger, 0, 999999, 0},
    {DScan::kManualChanPrefix, "ManualChanPrefix", FieldType::kInteger, 0, 2, 0},
    {DScan::kAnaProgNo,        "AnaProgNo",        FieldType::kInteger, 0, 99, 0},
    {DScan::kAnaSoundSys,      "AnaSoundSys",      FieldType::kInteger, 0, 4, 0},
    {DScan::kAnaBand,          "AnaBand",          FieldType::kInteger, 0, 1, 0},
    {DScan::kAnaChannel,       "AnaChannel",       FieldType::kInteger, 0, 999, 0},
    {DScan::kAnaFineTune,      "AnaFineTune",      FieldType::kInteger, -20, 20, 0},
    {DScan::kAnaDirection,     "AnaDirection",     FieldType::kInteger, 0, 2, 0},
    {DScan::kBSCSPowerSupply,  "BSCSPowerSupply",  FieldType::kInteger, 0, 1, 0},
    {DScan::kDigitalLevel,     "DigitalLevel",     FieldType::kInteger, 0, 100, 0},
    {DScan::kBSCSChannel,      "BSCSChannel",      FieldType::kInteger, 0, 18, 0},
    {DScan::kISDBChannel,      "ISDBChannel",      FieldType::kInteger, 1, 113, 0},
    {DScan::kAnaPosition,      "AnaPosition",      FieldType::kInteger, 0, 11, 0},
    {DScan::kAnaBroadcast,     "AnaBroadcast",     FieldType::kString,  0, 0, 8},
    {DScan::kIsInitialScan,    "IsInitialScan",    FieldType::kInteger, 0, 1, 0},
};

// Two rows break the usual minimum of zero. AnaFineTune runs from -20 to 20, giving 41 steps with
// 0 in the middle, so its value must be kept in a signed type. ISDBChannel starts at 1 and ends at
// 113, so a zeroed value lies outside its range. AnaBroadcast is the one text row, with 8
// characters at most.
PELO_DATA_TABLE(DScan, pelodata::NameRule::kCompare, kRows);

}  // namespace

// The table describes the fields of a single item, and itemCount says how many such items the set
// is asked for. Adding a row therefore affects each item in the set, not just the first.
DScan::DScan(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
