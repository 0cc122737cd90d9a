// The field table of DFactoryWB.
#include "pelo_data/DFactoryWB.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DFactoryWB::kRedGain,       "RedGain",       FieldType::kInteger, -255, 255, 0},
    {DFactoryWB::kRedOffset1,    "RedOffset1",    FieldType::kInteger, -255, 255, 0},
    {DFactoryWB::kRedOffset2,    "RedOffset2",    FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kGreenGain,     "GreenGain",     FieldType::kInteger, -255, 255, 0},
    {DFactoryWB::kGreenOffset1,  "GreenOffset1",  FieldType::kInteger, -255, 255, 0},
    {DFactoryWB::kGreenOffset2,  "GreenOffset2",  FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kBlueGain,      "BlueGain",      FieldType::kInteger, -255, 255, 0},
    {DFactoryWB::kBlueOffset1,   "BlueOffset1",   FieldType::kInteger, -255, 255, 0},
    {DFactoryWB::kBlueOffset2,   "BlueOffset2",   FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kRGainNormal,   "RGainNormal",   FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kROffsetNormal, "ROffsetNormal", FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kGGainNormal,   "GGainNormal",   FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kGOffsetNormal, "GOffsetNormal", FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kBGainNormal,   "BGainNormal",   FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kBOffsetNormal, "BOffsetNormal", FieldType::kInteger, 0,    255, 0},
    {DFactoryWB::kWBIndex,       "WBIndex",       FieldType::kInteger, 0,    9,   0},
};

// The first nine rows go by colour in threes: gain, first offset, second offset. Green is the
// second colour, so GreenOffset1 is at 3 + 1 = 4. The six Normal rows follow in pairs of gain and
// offset, from position 9 to 14, and WBIndex comes last.
PELO_DATA_TABLE(DFactoryWB, pelodata::NameRule::kCompare, kRows);

}  // namespace

// Gains and first offsets are signed, while second offsets and all Normal fields start at 0. A
// RedGain of -20 is valid, but copying it to RGainNormal would fall below that field's minimum.
DFactoryWB::DFactoryWB(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
