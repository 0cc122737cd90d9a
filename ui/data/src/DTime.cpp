// The field table of DTime.
#include "pelo_data/DTime.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DTime::kTimeMode,       "TimeMode",       FieldType::kInteger, 0,    1,    0},
    {DTime::kTimeZone,       "TimeZone",       FieldType::kInteger, 0,    2,    0},
    {DTime::kDaylightSaving, "DaylightSaving", FieldType::kInteger, 0,    1,    0},
    {DTime::kYear,           "Year",           FieldType::kInteger, 1950, 2100, 0},
    {DTime::kMonth,          "Month",          FieldType::kInteger, 1,    12,   0},
    {DTime::kDay,            "Day",            FieldType::kInteger, 1,    31,   0},
    {DTime::kHour,           "Hour",           FieldType::kInteger, 0,    11,   0},
    {DTime::kMinute,         "Minute",         FieldType::kInteger, 0,    59,   0},
    {DTime::kAMPM,           "AMPM",           FieldType::kInteger, 0,    1,    0},
    {DTime::kSleepTime,      "SleepTime",      FieldType::kInteger, 0,    4,    0},
    {DTime::kCurrentTime,    "CurrentTime",    FieldType::kString,  0,    0,    20},
    {DTime::kOnTimerFunc,    "OnTimerFunc",    FieldType::kInteger, 0,    1,    0},
    {DTime::kCountDown,      "CountDown",      FieldType::kInteger, 0,    60,   0},
};

// Hour stops at 11, so it needs AMPM beside it: twelve hours times two halves make the 24 hours of
// a day. Year, Month and Day start above zero, so zeroed values are out of range for them. Each
// row limits its own field alone, which means day 31 fits even when Month is 2.
PELO_DATA_TABLE(DTime, pelodata::NameRule::kCompare, kRows);

}  // namespace

// No clock is read here; the base receives the table, count and slot.
DTime::DTime(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
