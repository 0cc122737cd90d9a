// The cases of channel_reception_cases.h.
#include "channel_reception_cases.h"

#include "pelo_data/DArea.h"
#include "pelo_data/DBanner.h"
#include "pelo_data/DChannel.h"
#include "pelo_data/DScan.h"
#include "pelo_data/DSource.h"
#include "pelo_data/DStatus.h"

namespace datatest {
namespace {

// C++ gives no address for a constructor, so this wraps one in a plain function. Every
// instantiation has the same signature, which lets one column of the case table hold &Make<DArea>
// beside &Make<DStatus>. The object comes from a bare new, so nothing here frees it.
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

// An integer row carries its maximum and a length of 0, a text row the reverse. The length is the
// declared one; the storage keeps one character more, so CurrentTime with 8 keeps 9 characters of
// a longer text. The spelling NextDescrption in row 16 is the name the set answers to: the
// well-spelt form is expected to be unknown, so correcting it here would make the checks fail.
const std::vector<FieldCase> kBanner = {
    {0, "LCN", kInteger, 999, 0},                {1, "ChannelName", kString, 0, 20},
    {2, "ChannelType", kString, 0, 20},          {3, "NetworkName", kString, 0, 20},
    {4, "SignalFormat", kString, 0, 20},         {5, "AudioChannel", kString, 0, 20},
    {6, "Rating", kString, 0, 20},               {7, "CurrentEvent", kString, 0, 100},
    {8, "CurrentContent", kString, 0, 100},      {9, "CurrentEventTime", kString, 0, 40},
    {10, "NextEvent", kString, 0, 20},           {11, "NextContent", kString, 0, 100},
    {12, "NextEventTime", kString, 0, 40},       {13, "Description", kString, 0, 200},
    {14, "PrefName", kString, 0, 20},            {15, "MultiLangName", kString, 0, 20},
    {16, "NextDescrption", kString, 0, 100},     {17, "DComponentVideo", kString, 0, 20},
    {18, "DComponentAudio", kString, 0, 20},     {19, "DComponentSubtitle", kString, 0, 20},
    {20, "SubtitleTeletext", kString, 0, 30},    {21, "RunningStatus", kString, 0, 20},
    {22, "PageIndex", kInteger, 1, 0},           {23, "SIInfo", kString, 0, 100},
    {24, "RawData", kInteger, 10000, 0},         {25, "Position", kInteger, 11, 0},
    {26, "CurrentTime", kString, 0, 8},          {27, "OneNumChannel", kInteger, 20, 0},
    {28, "ThreeNumChannel", kString, 0, 20},     {29, "Source", kString, 0, 10},
    {30, "ChannelNum", kString, 0, 10},          {31, "ServiceLogo", kInteger, 1, 0},
    {32, "IsOneKeySource", kInteger, 10, 0},     {33, "ChannelSuffix", kInteger, 12, 0},
    {34, "OverlapChanNum", kInteger, 13, 0},     {35, "InputChannelNumIndex", kInteger, 100, 0},
};

// Row 7 has no name and no type but must stay. Tests find a value at item times the number of rows
// plus the field index, so each index needs its row: without this one, everything from Delete on
// would move down by one. It also counts towards the 18 fields the set reports.
const std::vector<FieldCase> kChannel = {
    {0, "PhysicalNum", kInteger, 100, 0},  {1, "Number", kString, 0, 20},
    {2, "Name", kString, 0, 50},           {3, "IsFavorite", kInteger, 1, 0},
    {4, "IsSkipped", kInteger, 1, 0},      {5, "IsLocked", kInteger, 1, 0},
    {6, "Type", kInteger, 2, 0},           {7, nullptr, kNone, 0, 0},
    {8, "Delete", kInteger, 1, 0},         {9, "Position", kInteger, 12, 0},
    {10, "FineTune", kInteger, 20, 0},     {11, "Broadcast", kString, 0, 8},
    {12, "Index", kInteger, 120, 0},       {13, "SerLogo", kInteger, 1, 0},
    {14, "ATVFocusItem", kInteger, 200, 0}, {15, "DTVFocusItem", kInteger, 999, 0},
    {16, "Reset", kInteger, 1, 0},         {17, "IsTvCableAnalog", kInteger, 1, 0},
};

// The optional last value is the minimum, given here for two fields: -20 for AnaFineTune and 1 for
// ISDBChannel. The limits are what the set reports, not what it enforces; an AnaFineTune of -25 is
// stored and read back unchanged.
const std::vector<FieldCase> kScan = {
    {0, "Progress", kInteger, 100, 0},         {1, "FoundCount", kInteger, 100, 0},
    {2, "TVMode", kInteger, 1, 0},             {3, "ManualChanNum", kInteger, 99, 0},
    {4, "ManualChanFreq", kInteger, 999999, 0}, {5, "ManualChanPrefix", kInteger, 2, 0},
    {6, "AnaProgNo", kInteger, 99, 0},         {7, "AnaSoundSys", kInteger, 4, 0},
    {8, "AnaBand", kInteger, 1, 0},            {9, "AnaChannel", kInteger, 999, 0},
    {10, "AnaFineTune", kInteger, 20, 0, -20}, {11, "AnaDirection", kInteger, 2, 0},
    {12, "BSCSPowerSupply", kInteger, 1, 0},   {13, "DigitalLevel", kInteger, 100, 0},
    {14, "BSCSChannel", kInteger, 18, 0},      {15, "ISDBChannel", kInteger, 113, 0, 1},
    {16, "AnaPosition", kInteger, 11, 0},      {17, "AnaBroadcast", kString, 0, 8},
    {18, "IsInitialScan", kInteger, 1, 0},
};

// Both fields are integers, so this set has no text storage to check. As elsewhere the maximum
// does not bound what is stored: a NameID of 500 is kept although 100 is reported.
const std::vector<FieldCase> kSource = {
    {0, "NameID", kInteger, 100, 0},
    {1, "IsValid", kInteger, 1, 0},
};

// CurrentMPSource is the one field here with a minimum, and its range of 100 to 600 leaves out 0.
// CurrentMPSourceString is an integer in spite of its name, with values up to 2, so it must not be
// turned into a text row.
const std::vector<FieldCase> kStatus = {
    {0, "IsMenuOpen", kInteger, 999, 0},           {1, "IsDTVMode", kInteger, 1, 0},
    {2, "IsPCMode", kInteger, 1, 0},               {3, "CurrentChannel", kInteger, 500, 0},
    {4, "CurrentFavChannel", kInteger, 100, 0},    {5, "CurrentMPSource", kInteger, 600, 0, 100},
    {6, "CurrentPPSource", kInteger, 100, 0},      {7, "CurrentCVBSOut1", kInteger, 100, 0},
    {8, "CurrentCVBSOut2", kInteger, 100, 0},      {9, "Modulation", kString, 0, 20},
    {10, "Quality", kInteger, 100, 0},             {11, "QualityIndex", kInteger, 2, 0},
    {12, "QualityText", kString, 0, 20},           {13, "SignalStrength", kInteger, 100, 0},
    {14, "SignalStrengthIndex", kInteger, 2, 0},   {15, "SignalStrengthText", kString, 0, 20},
    {16, "TPSDemod", kString, 0, 30},              {17, "TPSNIT", kString, 0, 30},
    {18, "BitErrorRate", kString, 0, 30},          {19, "CN", kString, 0, 30},
    {20, "UncorrectedPackets", kString, 0, 30},    {21, "PlayTime", kString, 0, 20},
    {22, "FavMode", kInteger, 1, 0},               {23, "EpgStatus", kInteger, 1, 0},
    {24, "OsdOpen", kInteger, 5, 0},               {25, "Frequency", kString, 0, 20},
    {26, "ProgramTableFlag", kInteger, 1, 0},      {27, "ProgramTable", kInteger, 4, 0},
    {28, "ServiceType", kInteger, 4, 0},           {29, "EPGCurrentWeekday", kInteger, 7, 0},
    {30, "EPGSelectedWeekday", kInteger, 7, 0},    {31, "CurrentArea", kInteger, 100, 0},
    {32, "CurrentTopArea", kInteger, 100, 0},      {33, "ClearMenuFlag", kInteger, 999, 0},
    {34, "CurrentMPSourceIndex", kInteger, 100, 0}, {35, "CurrentMPSourceString", kInteger, 2, 0},
    {36, "IsSetLastSource", kInteger, 1, 0},
};

}  // namespace

// The list is built on the first call and then shared. It reads the tables above, which are
// themselves filled during start-up, so a static initialiser in another source file must not call
// this: the tables might still be empty. Within a class the order of rows matters, because a
// lookup without an item count takes the first one; the start-up count therefore comes before the
// count used to exercise storage, as with DBanner's 0 before its 2. Tests also ask for exact
// counts, such as DScan with 1, and fail if that row is gone.
const std::vector<SetCase>& ChannelAndReceptionCases() {
  // Each set on its slot with the count the start-up gives it (the banner, scan, source and
  // status sets are built with 0 items under their application classes), and with a few items so
  // that their storage is exercised too.
  static const std::vector<SetCase> cases = {
      // class, slot, items, any name is field 0, fields, constructor
      {"DArea", "DataArea", 1, false, kArea, &Make<DArea>},
      {"DBanner", "DataBanner", 0, false, kBanner, &Make<DBanner>},
      {"DBanner", "DataBanner", 2, false, kBanner, &Make<DBanner>},
      {"DChannel", "DataChannel", 113, false, kChannel, &Make<DChannel>},
      {"DScan", "DataScan", 0, false, kScan, &Make<DScan>},
      {"DScan", "DataScan", 1, false, kScan, &Make<DScan>},
      {"DSource", "DataSourceMP", 0, false, kSource, &Make<DSource>},
      {"DSource", "DataSourceMP", 3, false, kSource, &Make<DSource>},
      {"DStatus", "DataStatus", 0, false, kStatus, &Make<DStatus>},
      {"DStatus", "DataStatus", 2, false, kStatus, &Make<DStatus>},
  };
  // The list lives until the program ends, so callers may keep references to single cases.
  return cases;
}

}  // namespace datatest
