// The cases of messages_state_cases.h.
#include "messages_state_cases.h"

#include "pelo_data/DBoardInfo.h"
#include "pelo_data/DMail.h"
#include "pelo_data/DMediaOption.h"
#include "pelo_data/DMessageBox.h"
#include "pelo_data/DString.h"
#include "pelo_data/DVariable.h"

namespace datatest {
namespace {

// Builds the expected picture of six data set classes as plain rows, so that one loop in a test
// can cover them all. Each table lists a class's fields by index, and MessagesAndStateCases joins
// a table to a class name, a slot name, an item count and a pointer to an instance of Make. Make
// hides the concrete class behind one signature, so it needs every D to take (itemCount, slot) and
// to convert to IDataSet. Cases of one class share their table: a changed row in kMail alters what
// both the 0-item and the 3-item case expect.
template <class D>
peloxx::IDataSet* Make(unsigned int itemCount, peloxx::IDataSlot* slot) {
  // A bare pointer goes back and nothing here deletes it. A set built on a slot is kept by that
  // slot's reference; with a null slot the returned pointer is the only handle on the object.
  return new D(itemCount, slot);
}

// index, name, type, max, max length
const std::vector<FieldCase> kBoardInfo = {
    {0, "InfoName", kString, 0, 40},             {1, "InfoContent", kString, 0, 500},
    {2, "CurrentInfo", kInteger, 100, 0},        {3, "TotalInfo", kInteger, 100, 0},
    {4, "Delete", kInteger, 1, 0},
};

// An integer row carries its greatest value and a max length of 0; a text row carries a greatest
// value of 0 and its length. The capacity in bytes is one more than that length: MailName has 60,
// so a text of 70 bytes is kept as 61.
const std::vector<FieldCase> kMail = {
    {0, "CurrentMail", kInteger, 100, 0},        {1, "TotalMail", kInteger, 100, 0},
    {2, "MailName", kString, 0, 60},             {3, "MailContent", kString, 0, 500},
    {4, "Delete", kInteger, 1, 0},               {5, "IsOpen", kInteger, 1, 0},
    {6, "IsUnReadMail", kInteger, 1, 0},         {7, "DisplayContent", kString, 0, 500},
};

// The numbered parts run in blocks of eight: address from 5, mask from 13, gateway from 23,
// primary DNS from 32, second DNS from 40. IPDNSSecond8 is thus 40 + 7 = 47. The texts MASK and IP
// sit at 21 and 22, between mask and gateway, so a block's start cannot be worked out from the
// previous block alone.
const std::vector<FieldCase> kMediaOption = {
    {0, "MultiMediaOption", kInteger, 2, 0},     {1, "MediaOption", kInteger, 3, 0},
    {2, "MultiMediaFlag", kInteger, 1, 0},       {3, "Loading", kInteger, 1, 0},
    {4, "IPAuto", kInteger, 1, 0},               {5, "IPAddress1", kInteger, 255, 0},
    {6, "IPAddress2", kInteger, 255, 0},         {7, "IPAddress3", kInteger, 255, 0},
    {8, "IPAddress4", kInteger, 255, 0},         {9, "IPAddress5", kInteger, 255, 0},
    {10, "IPAddress6", kInteger, 255, 0},        {11, "IPAddress7", kInteger, 255, 0},
    {12, "IPAddress8", kInteger, 255, 0},        {13, "IPMask1", kInteger, 255, 0},
    {14, "IPMask2", kInteger, 255, 0},           {15, "IPMask3", kInteger, 255, 0},
    {16, "IPMask4", kInteger, 255, 0},           {17, "IPMask5", kInteger, 255, 0},
    {18, "IPMask6", kInteger, 255, 0},           {19, "IPMask7", kInteger, 255, 0},
    {20, "IPMask8", kInteger, 255, 0},           {21, "MASK", kString, 0, 32},
    {22, "IP", kString, 0, 32},                  {23, "IPGateway1", kInteger, 255, 0},
    {24, "IPGateway2", kInteger, 255, 0},        {25, "IPGateway3", kInteger, 255, 0},
    {26, "IPGateway4", kInteger, 255, 0},        {27, "IPGateway5", kInteger, 255, 0},
    {28, "IPGateway6", kInteger, 255, 0},        {29, "IPGateway7", kInteger, 255, 0},
    {30, "IPGateway8", kInteger, 255, 0},        {31, "DNSAuto", kInteger, 1, 0},
    {32, "IPDNSPrimary1", kInteger, 255, 0},     {33, "IPDNSPrimary2", kInteger, 255, 0},
    {34, "IPDNSPrimary3", kInteger, 255, 0},     {35, "IPDNSPrimary4", kInteger, 255, 0},
    {36, "IPDNSPrimary5", kInteger, 255, 0},     {37, "IPDNSPrimary6", kInteger, 255, 0},
    {38, "IPDNSPrimary7", kInteger, 255, 0},     {39, "IPDNSPrimary8", kInteger, 255, 0},
    {40, "IPDNSSecond1", kInteger, 255, 0},      {41, "IPDNSSecond2", kInteger, 255, 0},
    {42, "IPDNSSecond3", kInteger, 255, 0},      {43, "IPDNSSecond4", kInteger, 255, 0},
    {44, "IPDNSSecond5", kInteger, 255, 0},      {45, "IPDNSSecond6", kInteger, 255, 0},
    {46, "IPDNSSecond7", kInteger, 255, 0},      {47, "IPDNSSecond8", kInteger, 255, 0},
    {48, "MACAddress", kString, 0, 20},          {49, "ConnectTest", kInteger, 1, 0},
};

// Eight indices have no name, yet keep their rows so that a row's position stays equal to its
// field index and the count stays 20. Their name is nullptr, which must be checked before it is
// used as a C string.
const std::vector<FieldCase> kMessageBox = {
    {0, "MessageID", kInteger, 500, 0},          {1, "MessageInfo", kString, 0, 30},
    {2, nullptr, kNone, 0, 0},                   {3, nullptr, kNone, 0, 0},
    {4, "StringID", kInteger, 100, 0},           {5, nullptr, kNone, 0, 0},
    {6, nullptr, kNone, 0, 0},                   {7, "OKCancel", kInteger, 1, 0},
    {8, nullptr, kNone, 0, 0},                   {9, nullptr, kNone, 0, 0},
    {10, nullptr, kNone, 0, 0},                  {11, nullptr, kNone, 0, 0},
    {12, "SpecialService", kString, 0, 100},     {13, "EWSChannel", kString, 0, 100},
    {14, "EventRelayChannel", kString, 0, 20},   {15, "TuneEWS", kInteger, 1, 0},
    {16, "CancelSpecialService", kInteger, 1, 0}, {17, "TuneEventRelay", kInteger, 1, 0},
    {18, "ESDownload", kString, 0, 100},         {19, "IsUserSet", kInteger, 1, 0},
};

// One row is enough because the cases using it set the flag that any name selects field 0. Only
// the exact name "Text" is reported as a text; "text" also gives index 0 but the integer type.
const std::vector<FieldCase> kStringList = {
    {0, "Text", kString, 0, 16},
};

// Indices run from 0 to 38, so 39 is the first one outside the set. The spelling counts:
// "Numberhelpinfoindicateindex" has its lower-case letters on purpose, since names are compared
// exactly and another spelling falls back to index 0.
const std::vector<FieldCase> kVariable = {
    {0, "VideoTuningIndex", kInteger, 100, 0},   {1, "AudioTuningIndex", kInteger, 100, 0},
    {2, "VideoAdvanceTuningIndex", kInteger, 100, 0}, {3, "AudioAdvanceTuningIndex", kInteger, 100, 0},
    {4, "AudioEqualizerTuningIndex", kInteger, 100, 0}, {5, "PCTuningIndex", kInteger, 100, 0},
    {6, "SetupTuningIndex", kInteger, 100, 0},   {7, "CCTuningIndex", kInteger, 100, 0},
    {8, "CurrentTimeTuningIndex", kInteger, 100, 0}, {9, "TimeSettingTuningIndex", kInteger, 100, 0},
    {10, "TVTuningIndex", kInteger, 100, 0},     {11, "SetupMPAATuningIndex", kInteger, 100, 0},
    {12, "SetupTVratingTuning", kInteger, 100, 0}, {13, "SetupParentControlTuningIndex", kInteger, 100, 0},
    {14, "Password1", kString, 0, 6},            {15, "Password2", kString, 0, 6},
    {16, "ChannelListCurrentColumn", kInteger, 100, 0}, {17, "ChannelFavCurrentColumn", kInteger, 100, 0},
    {18, "MainMenuIndex", kInteger, 100, 0},     {19, "SelectCountryIndex", kInteger, 100, 0},
    {20, "SubtitleLanguage1Index", kInteger, 100, 0}, {21, "SubtitleLanguage2Index", kInteger, 100, 0},
    {22, "SubtitleLanguage3Index", kInteger, 100, 0}, {23, "MultiMediaMenuIndex", kInteger, 3, 0},
    {24, "ManualSettingIndex", kInteger, 3, 0},  {25, "IsCancelKey", kInteger, 1, 0},
    {26, "IsMultiAudioSupport", kInteger, 1, 0}, {27, "MailHelpInfoIndex", kInteger, 1, 0},
    {28, "ChannelListHelpInfoIndex", kInteger, 3, 0}, {29, "LANSettingHelpInfoIndex", kInteger, 2, 0},
    {30, "ScanMenuIndex", kInteger, 1, 0},       {31, "OtherHelpInfoIndex", kInteger, 100, 0},
    {32, "PSHelpInfoIndex", kInteger, 100, 0},   {33, "SignalLevelHelpInfoIndex", kInteger, 100, 0},
    {34, "HotelHelpInfoIndex", kInteger, 100, 0}, {35, "Numberhelpinfoindicateindex", kInteger, 2, 0},
    {36, "InputChanNumIndex", kInteger, 100, 0}, {37, "LNBMessage", kInteger, 100, 0},
    {38, "InitialConformButton", kInteger, 1, 0},
};

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep
// references to its elements. It reads the tables above, which must already be constructed; calls
// from a running test meet that. The order matters too: a search by class name alone takes the
// first match, which for DBoardInfo, DMail and DString is the case with 0 items.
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
      {"DMediaOption", "DataMediaOption", 1, false, kMediaOption, &Make<DMediaOption>},
      {"DMessageBox", "DataMessageBox", 1, false, kMessageBox, &Make<DMessageBox>},
      {"DString", "DataString", 0, true, kStringList, &Make<DString>},
      {"DString", "DataString", 4, true, kStringList, &Make<DString>},
      {"DString", nullptr, 0, true, kStringList, &Make<DString>},
      {"DString", nullptr, 4, true, kStringList, &Make<DString>},
      {"DVariable", "DataVariable", 1, false, kVariable, &Make<DVariable>},
  };
  return cases;
}

}  // namespace datatest
