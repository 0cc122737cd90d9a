// The CS bulletin-board list and the factory menu's fields, texts and events, over the recording
// fake of the application calls.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "APP_system.h"
#include "InOut.h"
#include "factory_bench.h"
#include "tvtest/tvtest.h"

namespace {

using factorytest::Text;
using factorytest::TextOf;
using factorytest::TakeUpdates;

// The encoding number a Text carries beside its bytes. The expectations below name both, so the
// right bytes under the wrong number do not match.
constexpr int kEucJp = 25;
// The number reported with the compile time and the release version. The other texts checked here
// come with kEucJp.
constexpr int kPlain = 0;

// UTF-8 text as iconv converts it to EUC-JP (not our conversion).
std::string EucJpOf(const std::string& utf8) {
  // iconv_open takes the target encoding first and the source second; swapping the two would read
  // the UTF-8 text as EUC-JP.
  iconv_t cd = iconv_open("EUC-JP", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // iconv wants a writable input pointer, so the text is copied. The output gets twice the input
  // plus 8 bytes, which is ample: a kana takes three bytes in UTF-8 and two in EUC-JP.
  std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
  char* inp = &in[0];
  char* outp = &out[0];
  size_t inLeft = in.size(), outLeft = out.size();
  // iconv moves both pointers and counts both sizes down as it converts, and answers -1 when it
  // meets a sequence it cannot convert or runs out of room.
  EXPECT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  // outLeft is now the unused room, so the difference is the number of bytes written. Without the
  // cut the zero padding would stay in the string and break the comparisons.
  out.resize(out.size() - outLeft);
  return out;
}

// ----------------------------------------------------------------------------- bulletin boards

class BulletinBoard : public factorytest::FactoryBench {
 protected:
  // The base bench is set up first, then the store's answers are installed, and the data set is
  // made and bound last, so whatever it asks on the way already meets these answers.
  void SetUp() override {
    FactoryBench::SetUp();
    // The counts are read through this at each call, so a test can change cs1 or cs2 after SetUp
    // and the store answers the new number.
    appfake::on::APP_CSBoard_GetNumberOfCS1BoardMessage = [this] { return cs1; };
    appfake::on::APP_CSBoard_GetNumberOfCS2BoardMessage = [this] { return cs2; };
    // Each message's text names its path, number and part.
    auto texts = [](const char* path, const char* part) {
      // The two captured pointers are string literals, so they stay valid after SetUp returns,
      // when the data set calls the fake.
      return [path, part](int number, char* text, int* length) {
        const std::string t = std::string(path) + " " + part + " " + std::to_string(number);
        // The terminator is copied too, but the length leaves it out: "CS1 title 1" writes 12
        // bytes and answers 11.
        std::memcpy(text, t.c_str(), t.size() + 1);
        *length = static_cast<int>(t.size());
        return 0;
      };
    };
    // Four separate fakes with four different texts: a title taken for a content, or one path for
    // the other, shows up in the text itself.
    appfake::on::APP_CSBoard_GetCS1BoardInfoTitleByIndex = texts("CS1", "title");
    appfake::on::APP_CSBoard_GetCS1BoardInfoContentByIndex = texts("CS1", "text");
    appfake::on::APP_CSBoard_GetCS2BoardInfoTitleByIndex = texts("CS2", "title");
    appfake::on::APP_CSBoard_GetCS2BoardInfoContentByIndex = texts("CS2", "text");
    board_ = new DAppBoardInfo(&boardBench_.slot());
    boardBench_.Bind();
    // Takes the updates that making and binding the set may have raised, so the tests count from
    // zero.
    TakeUpdates(boardBench_);
  }

  // Three and two messages give a list of five: items 0 to 2 are CS1 messages 1 to 3, items 3 and
  // 4 are CS2 messages 1 and 2.
  int cs1 = 3;
  int cs2 = 2;
  DAppBoardInfo* board_ = nullptr;
};

// The list is counted from 0 and the store's messages from 1. Item 3 follows three CS1 messages,
// so it is CS2 message 3 - 3 + 1 = 1, while its position in the whole list is 3 + 1 = 4.
TEST_F(BulletinBoard, TheListHoldsBothPathsWithCs1First) {
  ASSERT_EQ(board_->GetItemCount(), 5);
  struct Case {
    int item;
    Text title, text;
    int position;
  };
  // Takes both ends of each path except the CS2 join's neighbours twice: items 2 and 3 sit on
  // either side of the change from CS1 to CS2. Items 5 and -1 lie just outside the list and read
  // as empty text and position 0.
  const Case cases[] = {
      {0, {"CS1 title 1", kEucJp}, {"CS1 text 1", kEucJp}, 1},
      {2, {"CS1 title 3", kEucJp}, {"CS1 text 3", kEucJp}, 3},
      {3, {"CS2 title 1", kEucJp}, {"CS2 text 1", kEucJp}, 4},
      {4, {"CS2 title 2", kEucJp}, {"CS2 text 2", kEucJp}, 5},
      {5, {"", kEucJp}, {"", kEucJp}, 0},  // past the list
      {-1, {"", kEucJp}, {"", kEucJp}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(TextOf(*board_, c.item, DBoardInfo::kInfoName), c.title);
    EXPECT_EQ(TextOf(*board_, c.item, DBoardInfo::kInfoContent), c.text);
    EXPECT_EQ(board_->GetInteger(c.item, DBoardInfo::kCurrentInfo), c.position);
    // The total is the length of the joined list, not of one path, and reads 0 for an item outside
    // the list.
    EXPECT_EQ(board_->GetInteger(c.item, DBoardInfo::kTotalInfo), c.position ? 5 : 0);
    // kDelete acts on a write; reading it answers 0 for items inside and outside the list.
    EXPECT_EQ(board_->GetInteger(c.item, DBoardInfo::kDelete), 0);
    // The position is a number field, so asking for it as text gives an empty text, still marked
    // EUC-JP.
    EXPECT_EQ(TextOf(*board_, c.item, DBoardInfo::kCurrentInfo), (Text{"", kEucJp}));
  }
  // The store is asked with the whole buffer.
  appfake::Reset();
  // Starts at 0, so the check at the end also fails when the store is not asked for the title at
  // all.
  int asked = 0;
  // Reset dropped the fakes installed by SetUp as well as the recorded calls, so the CS1 count has
  // to be installed again.
  appfake::on::APP_CSBoard_GetNumberOfCS1BoardMessage = [this] { return cs1; };
  // The length goes both ways: on entry it holds the room in the buffer, on return the length of
  // the text. It has to be noted before it is overwritten.
  appfake::on::APP_CSBoard_GetCS2BoardInfoTitleByIndex = [&asked](int, char* text, int* length) {
    asked = *length;
    text[0] = '\0';
    *length = 0;
    return 0;
  };
  TextOf(*board_, 3, DBoardInfo::kInfoName);
  EXPECT_EQ(asked, DAppBoardInfo::kTextBytes);
}

// A delete is translated to the path's own numbering like a read: item 4 becomes CS2 message 4 - 3
// + 1 = 2, item 1 becomes CS1 message 2.
TEST_F(BulletinBoard, DeleteRemovesTheMessageFromItsPathAndRedraws) {
  // The loop's Reset takes the count fakes away, after which the store reports no messages. The
  // deletes still expect the split of three and two, so they rest on counts the data set took
  // before the loop.
  ASSERT_EQ(board_->GetItemCount(), 5);
  struct Case {
    int item;
    std::vector<std::string> deletes;
    size_t updates;
  };
  // The items outside the list expect neither a delete nor a redraw, so a stray write leaves the
  // store and the screen alone.
  const Case cases[] = {
      {4, {"APP_CSBoard_DelCS2BoardInfoByIndex(2)"}, 1},
      {3, {"APP_CSBoard_DelCS2BoardInfoByIndex(1)"}, 1},
      {1, {"APP_CSBoard_DelCS1BoardInfoByIndex(2)"}, 1},
      {5, {}, 0},
      {-1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    appfake::Reset();
    // The write itself is the request: the value 0 deletes here, so the field is not a flag that
    // has to be set to 1.
    board_->SetInteger(c.item, DBoardInfo::kDelete, 0);
    EXPECT_EQ(appfake::CallsAmong({"APP_CSBoard_DelCS1BoardInfoByIndex", "APP_CSBoard_DelCS2BoardInfoByIndex"}),
              c.deletes);
    // Taking the updates also clears them, so each case counts its own redraw.
    EXPECT_EQ(TakeUpdates(boardBench_), c.updates);
  }
  // Other fields delete nothing.
  appfake::Reset();
  // Item 1 exists, so it is the field and not the item that keeps this write from reaching the
  // store.
  board_->SetInteger(1, DBoardInfo::kCurrentInfo, 1);
  EXPECT_TRUE(appfake::Calls().empty());
}

// The answered length is the smallest of three bounds: what the store says, the room before the
// buffer's last byte, and the place of the terminator. A negative length counts as 0.
TEST_F(BulletinBoard, ATextLengthNeverPassesTheBufferOrItsTerminator) {
  cs1 = 1;
  cs2 = 0;
  // The counts changed after SetUp, so the list is counted again before its texts are read.
  ASSERT_EQ(board_->GetItemCount(), 1);
  // length and filled are set apart on purpose: the first is what the store claims, the second
  // what it really wrote.
  struct Case {
    const char* name;
    int result;
    int length;          // the length the store answers
    size_t filled;       // bytes of 'x' it writes (then a terminator, within the buffer)
    unsigned int bytes;  // the length the data set answers
  };
  // In the second case the store claims kTextBytes but the last byte is the terminator, so
  // kTextBytes - 1 bytes remain. With a claim of 50 and ten bytes written the terminator decides
  // and the answer is 10; with -4 the three bytes written are ignored.
  const Case cases[] = {
      {"as stored", 0, 5, 5, 5},
      // A text that did not fit: the store cuts it with a 0 in the last byte and answers the size.
      {"cut at the buffer", 0, DAppBoardInfo::kTextBytes, DAppBoardInfo::kTextBytes - 1,
       DAppBoardInfo::kTextBytes - 1},
      {"a length past the buffer", 0, 100000, 10, 10},
      {"a length past the text", 0, 50, 10, 10},
      {"a negative length", 0, -4, 3, 0},
      {"an unknown message", -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    appfake::on::APP_CSBoard_GetCS1BoardInfoContentByIndex = [&c](int, char* text, int* length) {
      // filled is at most kTextBytes - 1, so the terminator on the next line lands on the buffer's
      // last byte at the latest.
      std::memset(text, 'x', c.filled);
      text[c.filled] = '\0';
      *length = c.length;
      // A result of -1 says that the message is unknown; the expected answer is then an empty text
      // that still carries the EUC-JP number.
      return c.result;
    };
    const Text got = TextOf(*board_, 0, DBoardInfo::kInfoContent);
    EXPECT_EQ(got.bytes, std::string(c.bytes, 'x'));
    EXPECT_EQ(got.encoding, kEucJp);
  }
}

// With no messages item 0 is already outside the list, so a read gives an empty text and a delete
// must not reach the store.
TEST_F(BulletinBoard, AStoreWithoutMessagesGivesAnEmptyList) {
  appfake::Reset();  // the fake's own answers: no messages
  EXPECT_EQ(board_->GetItemCount(), 0);
  EXPECT_EQ(TextOf(*board_, 0, DBoardInfo::kInfoName), (Text{"", kEucJp}));
  board_->SetInteger(0, DBoardInfo::kDelete, 1);
  EXPECT_TRUE(appfake::CallsTo("APP_CSBoard_DelCS1BoardInfoByIndex").empty());
  // A negative count is an empty path.
  appfake::on::APP_CSBoard_GetNumberOfCS1BoardMessage = [] { return -1; };
  // Adding the raw counts would give -1 + 2 = 1 and hide a CS2 message; taking the negative count
  // as 0 gives 2.
  appfake::on::APP_CSBoard_GetNumberOfCS2BoardMessage = [] { return 2; };
  EXPECT_EQ(board_->GetItemCount(), 2);
}

// ----------------------------------------------------------------------------- factory menu

class FactoryMenu : public factorytest::FactoryBench {
 protected:
  // Making the sets can call the application, for example to load the download times, so the
  // record is cleared afterwards and the tests see their own calls alone. Reset also drops
  // installed answers, so a test installs its own after this.
  void SetUp() override {
    FactoryBench::SetUp();
    MakeFactorySets();
    appfake::Reset();
  }
  // Goes through the global at each call, so a test that makes another menu has to store it in
  // data_Wizard before using this.
  DAppFactory& Menu() { return *data_Wizard; }
};

TEST_F(FactoryMenu, ReportsOneItem) { EXPECT_EQ(Menu().GetItemCount(), 1); }

// A field served by one getter and one setter of the factory store: the read answers the getter's
// value, a write calls the setter with the value and nothing else.
struct Forwarded {
  // The field number is what the slot interface passes; the two names are the calls expected in
  // the fake's record.
  int field;
  const char* getter;
  const char* setter;
  // Points at the fake's replaceable getter, so one loop can install an answer for each row. The
  // setter needs none, because its recorded argument is enough.
  std::function<int(int32_t*)>* on;
};

// Each row ties one field to one getter and setter pair. A new forwarded field needs a row here,
// with the hook of the same getter it names.
TEST_F(FactoryMenu, ForwardedFieldsReadAndWriteTheFactoryStore) {
  namespace on = appfake::on;
  const Forwarded cases[] = {
      {DFactory::kSourceATV, "APP_FAC_Hotel_GetATVlock", "APP_FAC_Hotel_SetATVlock", &on::APP_FAC_Hotel_GetATVlock},
      {DFactory::kSourceDTV, "APP_FAC_Hotel_GetDTVlock", "APP_FAC_Hotel_SetDTVlock", &on::APP_FAC_Hotel_GetDTVlock},
      {DFactory::kSourceComposite1, "APP_FAC_Hotel_GetAVlock", "APP_FAC_Hotel_SetAVlock", &on::APP_FAC_Hotel_GetAVlock},
      {DFactory::kSourceSVideo, "APP_FAC_Hotel_GetSVlock", "APP_FAC_Hotel_SetSVlock", &on::APP_FAC_Hotel_GetSVlock},
      {DFactory::kSourcePC, "APP_FAC_Hotel_GetVGAlock", "APP_FAC_Hotel_SetVGAlock", &on::APP_FAC_Hotel_GetVGAlock},
      {DFactory::kSourceHDMI1, "APP_FAC_Hotel_GetHDMI1lock", "APP_FAC_Hotel_SetHDMI1lock", &on::APP_FAC_Hotel_GetHDMI1lock},
      {DFactory::kSourceHDMI2, "APP_FAC_Hotel_GetHDMI2lock", "APP_FAC_Hotel_SetHDMI2lock", &on::APP_FAC_Hotel_GetHDMI2lock},
      {DFactory::kSourceBS, "APP_FAC_Hotel_GetBSlock", "APP_FAC_Hotel_SetBSlock", &on::APP_FAC_Hotel_GetBSlock},
      {DFactory::kSourceCS, "APP_FAC_Hotel_GetCSlock", "APP_FAC_Hotel_SetCSlock", &on::APP_FAC_Hotel_GetCSlock},
      {DFactory::kSourceDSub, "APP_FAC_Hotel_GetD5lock", "APP_FAC_Hotel_SetD5lock", &on::APP_FAC_Hotel_GetD5lock},
      {DFactory::kSourceDSub2, "APP_FAC_Hotel_GetD52lock", "APP_FAC_Hotel_SetD52lock", &on::APP_FAC_Hotel_GetD52lock},
      {DFactory::kSourceHDMI3, "APP_FAC_Hotel_GetHDMI3lock", "APP_FAC_Hotel_SetHDMI3lock", &on::APP_FAC_Hotel_GetHDMI3lock},
      {DFactory::kPanelSelection, "APP_FAC_GetPanelTypeIndex", "APP_FAC_SetPanelTypeIndex", &on::APP_FAC_GetPanelTypeIndex},
      {DFactory::kSSCValue, "APP_FAC_GetSpreadValue", "APP_FAC_SetSpreadValue", &on::APP_FAC_GetSpreadValue},
      {DFactory::kI2SPrescale, "APP_FAC_GetAudio_Prescale_I2SA_DIN", "APP_FAC_SetAudio_Prescale_I2SA_DIN",
       &on::APP_FAC_GetAudio_Prescale_I2SA_DIN},
      {DFactory::kADCPrescale, "APP_FAC_GetAudio_Prescale_ADC", "APP_FAC_SetAudio_Prescale_ADC",
       &on::APP_FAC_GetAudio_Prescale_ADC},
      {DFactory::kTVDemPrescale, "APP_FAC_GetAudio_Prescale_DEMOD", "APP_FAC_SetAudio_Prescale_DEMOD",
       &on::APP_FAC_GetAudio_Prescale_DEMOD},
      {DFactory::kHeadphonePrescale, "APP_FAC_GetAudio_Prescale_HeadPhone", "APP_FAC_SetAudio_Prescale_HeadPhone",
       &on::APP_FAC_GetAudio_Prescale_HeadPhone},
      {DFactory::kHotelMode, "APP_FAC_Hotel_GetHotelMode", "APP_FAC_Hotel_SetHotelMode", &on::APP_FAC_Hotel_GetHotelMode},
      {DFactory::kPowerState, "APP_FAC_GetPower", "APP_FAC_SetPower", &on::APP_FAC_GetPower},
      {DFactory::kMaxVolume, "APP_FAC_Hotel_GetMaxVol", "APP_FAC_Hotel_SetMaxVol", &on::APP_FAC_Hotel_GetMaxVol},
      {DFactory::kKeyLock, "APP_FAC_Hotel_GetPanelkeys", "APP_FAC_Hotel_SetPanelkeys", &on::APP_FAC_Hotel_GetPanelkeys},
      {DFactory::kSetupMenuDisable, "APP_FAC_Hotel_GetSetupMenuDisable", "APP_FAC_Hotel_SetSetupMenuDisable",
       &on::APP_FAC_Hotel_GetSetupMenuDisable},
      {DFactory::kADCROffset, "APP_FAC_GetADCCalibROffset", "APP_FAC_SetADCCalibROffset", &on::APP_FAC_GetADCCalibROffset},
      {DFactory::kADCGOffset, "APP_FAC_GetADCCalibGOffset", "APP_FAC_SetADCCalibGOffset", &on::APP_FAC_GetADCCalibGOffset},
      {DFactory::kADCBOffset, "APP_FAC_GetADCCalibBOffset", "APP_FAC_SetADCCalibBOffset", &on::APP_FAC_GetADCCalibBOffset},
      {DFactory::kADCRGain, "APP_FAC_GetADCCalibRGain", "APP_FAC_SetADCCalibRGain", &on::APP_FAC_GetADCCalibRGain},
      {DFactory::kADCGGain, "APP_FAC_GetADCCalibGGain", "APP_FAC_SetADCCalibGGain", &on::APP_FAC_GetADCCalibGGain},
      {DFactory::kADCBGain, "APP_FAC_GetADCCalibBGain", "APP_FAC_SetADCCalibBGain", &on::APP_FAC_GetADCCalibBGain},
      {DFactory::kVolumePreset, "APP_FAC_Hotel_GetInitVol", "APP_FAC_Hotel_SetInitVol", &on::APP_FAC_Hotel_GetInitVol},
      {DFactory::kMenuKey, "APP_FAC_Hotel_GetMenuKeymode", "APP_FAC_Hotel_SetMenuKeymode", &on::APP_FAC_Hotel_GetMenuKeymode},
      {DFactory::kLogo, "APP_FAC_GetLogo", "APP_FAC_SetLogo", &on::APP_FAC_GetLogo},
      {DFactory::kOSDs, "APP_FAC_Hotel_GetDisplock", "APP_FAC_Hotel_SetDisplock", &on::APP_FAC_Hotel_GetDisplock},
      {DFactory::kAutoPowerOff, "APP_FAC_Hotel_GetAutoPowerOff", "APP_FAC_Hotel_SetAutoPowerOff",
       &on::APP_FAC_Hotel_GetAutoPowerOff},
      {DFactory::kAudioInterlock, "APP_FAC_Hotel_GetSpeaklock", "APP_FAC_Hotel_SetSpeaklock", &on::APP_FAC_Hotel_GetSpeaklock},
      {DFactory::kPowerConsumption, "APP_FAC_GetBackLightEnable", "APP_FAC_SetBackLightEnable",
       &on::APP_FAC_GetBackLightEnable},
      {DFactory::kWatchDog, "APP_FAC_GetWatchdogFlag", "APP_FAC_SetWatchdogFlag", &on::APP_FAC_GetWatchdogFlag},
  };
  // Each row gets its own number: the first reads 101 and writes -101, the next 102 and -102. A
  // value left over from an earlier row can't pass for the right one.
  int value = 100;
  for (const Forwarded& c : cases) {
    SCOPED_TRACE(c.getter);
    ++value;
    *c.on = [value](int32_t* out) {
      *out = value;
      return 0;
    };
    // The calls are not reset between rows; the record's length is noted and just the calls added
    // after it are compared.
    const size_t before = appfake::Calls().size();
    EXPECT_EQ(Menu().GetInteger(0, c.field), value);
    // The negated value differs from the one just read, so a write that passed on the getter's
    // value would be seen. It also shows that forwarded values are not clamped.
    Menu().SetInteger(0, c.field, -value);
    const std::vector<std::string> made(appfake::Calls().begin() + static_cast<long>(before), appfake::Calls().end());
    // The record writes a pointer argument as "&". The exact list also fixes the order and shows
    // that a write does not read the store first.
    EXPECT_EQ(made, (std::vector<std::string>{std::string(c.getter) + "(&)",
                                              std::string(c.setter) + "(" + std::to_string(-value) + ")"}));
    *c.on = nullptr;
  }
  EXPECT_EQ(TakeUpdates(factoryBench_), 0u);  // forwarded writes redraw nothing
}

// Settings 0, 1 and 2 pass unchanged; anything else becomes 1, in both directions. A stored 7
// therefore reads 1, and writing 7 stores 1.
TEST_F(FactoryMenu, ColourTemperatureKeepsThreeSettings) {
  struct Case {
    int stored, read, written, set;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 1, 3, 1}, {-1, 1, -1, 1}, {7, 1, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    appfake::Reset();
    appfake::on::APP_Video_GetColorTemp = [&c](int32_t* out) {
      *out = c.stored;
      return 0;
    };
    EXPECT_EQ(Menu().GetInteger(0, DFactory::kColorTempSettings), c.read);
    Menu().SetInteger(0, DFactory::kColorTempSettings, c.written);
    // The store receives the corrected number, so a value out of range is not kept there.
    EXPECT_EQ(appfake::CallsTo("APP_Video_SetColorTemp"),
              std::vector<std::string>{"APP_Video_SetColorTemp(" + std::to_string(c.set) + ")"});
  }
}

// A record is three numbers: mode, item and value. The menu fills in the first two for a read and
// the store adds the third; for a write the menu fills in all three.
TEST_F(FactoryMenu, PictureAndToneValuesGoThroughTheModeRecord) {
  struct Case {
    int field;
    bool picture;
    int mode, item;
  };
  // The item numbers do not follow the order on the menu: contrast is 0 and brightness 1, bass 0
  // and treble 1. The mode numbers also differ by kind: the standard mode is 1 for both, but tone
  // has a mode 0 and picture starts at 1 here.
  const Case cases[] = {
      {DFactory::kSTD_Bri, true, 1, 1},        {DFactory::kSTD_Ctr, true, 1, 0},
      {DFactory::kSTD_Color, true, 1, 2},      {DFactory::kSTD_Hue, true, 1, 3},
      {DFactory::kSTD_Sharp, true, 1, 4},      {DFactory::kMovie_Bri, true, 2, 1},
      {DFactory::kMovie_Sharp, true, 2, 4},    {DFactory::kVivid_Ctr, true, 3, 0},
      {DFactory::kVivid_Sharp, true, 3, 4},    {DFactory::kSTD_Treble, false, 1, 1},
      {DFactory::kSTD_Bass, false, 1, 0},      {DFactory::kMusic_Treble, false, 0, 1},
      {DFactory::kMusic_Bass, false, 0, 0},    {DFactory::kVoice_Treble, false, 2, 1},
      {DFactory::kVoice_Bass, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<int32_t> asked, written;
    auto get = [&asked](int32_t* record) {
      // Two numbers are kept, because the third is the store's to fill and holds nothing the menu
      // has promised.
      asked.assign(record, record + 2);
      // The answer is built from the question, so a wrong mode or item changes it: mode 3, item 4
      // gives 40 + 30 + 4 = 74.
      record[2] = 40 + record[0] * 10 + record[1];
      return 0;
    };
    auto set = [&written](int32_t* record) {
      written.assign(record, record + 3);
      return 0;
    };
    appfake::Reset();
    // Just one pair is installed after the Reset, so a tone field that asked the picture store
    // would not get the expected value.
    if (c.picture) {
      appfake::on::APP_FAC_GetPMData = get;
      appfake::on::APP_FAC_SetPMData = set;
    } else {
      appfake::on::APP_FAC_GetAMData = get;
      appfake::on::APP_FAC_SetAMData = set;
    }
    EXPECT_EQ(Menu().GetInteger(0, c.field), 40 + c.mode * 10 + c.item);
    EXPECT_EQ(asked, (std::vector<int32_t>{c.mode, c.item}));
    Menu().SetInteger(0, c.field, 77);
    EXPECT_EQ(written, (std::vector<int32_t>{c.mode, c.item, 77}));
    // One read and one write make two calls, so setting a value does not fetch the old record
    // first.
    EXPECT_EQ(appfake::Calls().size(), 2u);
  }
}

// These values live in the menu object: they can be read back, but no write reaches the
// application.
TEST_F(FactoryMenu, MenuValuesOfItsOwnAreKeptAndNotSaved) {
  struct Case {
    int field;
    int initial;
  };
  const Case cases[] = {
      {DFactory::kIsFac, 0},          {DFactory::kChannel, 19},
      {DFactory::kFacOptionIndex, 0}, {DFactory::kMsgstringindex, 0},
      {DFactory::kIsSelectableWBIndex, 0}, {DFactory::kMACAddrStart1, 0},
      {DFactory::kMACAddrStart6, 0},  {DFactory::kMACAddrEnd1, 0},
      {DFactory::kMACAddrEnd6, 0},    {DFactory::kAudioPrescaleTuningIndex, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(Menu().GetInteger(0, c.field), c.initial);
    // The written value holds the field's number, so two fields sharing one place would overwrite
    // each other.
    Menu().SetInteger(0, c.field, 1000 + c.field);
  }
  // A second loop, after all the writes, is what reveals such sharing; reading each field straight
  // after its own write would not.
  for (const Case& c : cases) EXPECT_EQ(Menu().GetInteger(0, c.field), 1000 + c.field) << c.field;
  EXPECT_TRUE(appfake::Calls().empty());
  // Fields the menu does not serve read 0 and keep nothing.
  const int unserved[] = {DFactory::kDemo3D, DFactory::kUnnamed28, DFactory::kFactoryMode, DFactory::kSourceCS2, 148, -1};
  // 148 and -1 are passed as plain numbers to show that a field the menu does not know is ignored
  // like the named ones.
  for (int field : unserved) {
    Menu().SetInteger(0, field, 5);
    EXPECT_EQ(Menu().GetInteger(0, field), 0) << field;
  }
  EXPECT_TRUE(appfake::Calls().empty());
}

// The byte is read unsigned: 0xa5 answers 165, not a negative number. When the store reports -1
// the answer is 0, though the fake has already written 7.
TEST_F(FactoryMenu, FactoryOptionReadsTheStoredByteOnlyWhenTheReadWorked) {
  appfake::on::APP_FAC_GetFacOption = [](uint8_t* out) {
    *out = 0xa5;
    return 0;
  };
  EXPECT_EQ(Menu().GetInteger(0, DFactory::kFacOption_Fac), 0xa5);
  appfake::on::APP_FAC_GetFacOption = [](uint8_t* out) {
    *out = 7;
    return -1;
  };
  EXPECT_EQ(Menu().GetInteger(0, DFactory::kFacOption_Fac), 0);
  appfake::Reset();
  // The store takes one byte, so the low byte of the value is passed on: 0x301 becomes 1.
  Menu().SetInteger(0, DFactory::kFacOption_Fac, 0x301);
  EXPECT_EQ(appfake::Calls(), std::vector<std::string>{"APP_FAC_SetFacOption(1)"});
}

// Unlike the forwarded fields, these writes ask for a redraw.
TEST_F(FactoryMenu, StartSourceAndLogoWritesRedrawTheMenu) {
  struct Case {
    int field, value;
    std::vector<std::string> calls;
  };
  // Writing the start source also sets the start channel to 0, because a channel kept from the
  // former source may not fit the new one. 13 is still accepted, while 20 and -1 are stored as
  // source 0.
  const Case cases[] = {
      {DFactory::kInitSource, 3, {"APP_FAC_Hotel_SetInitsource(3)", "APP_FAC_Hotel_SetInitChan(0)"}},
      {DFactory::kInitSource, 13, {"APP_FAC_Hotel_SetInitsource(13)", "APP_FAC_Hotel_SetInitChan(0)"}},
      // Out of range: no start source, and the start channel goes back to its default.
      {DFactory::kInitSource, 20, {"APP_FAC_Hotel_SetInitsource(0)", "APP_FAC_Hotel_SetInitChan(0)"}},
      {DFactory::kInitSource, -1, {"APP_FAC_Hotel_SetInitsource(0)", "APP_FAC_Hotel_SetInitChan(0)"}},
      {DFactory::kLogoIndex, 4, {"APP_FAC_SetLogoIndex(4)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    appfake::Reset();
    Menu().SetInteger(0, c.field, c.value);
    EXPECT_EQ(appfake::Calls(), c.calls);
    // One redraw per write, even where the write makes two calls to the store.
    EXPECT_EQ(TakeUpdates(factoryBench_), 1u);
  }
}

// The form depends on the source. For source 1, channels from 63 up are shown as "C" and the
// number less 50, so 63 is C13 and 70 is C20; lower ones get a leading 0, as in 05 and 062.
// Sources 2, 3 and 5 show three digits, as in 005.
TEST_F(FactoryMenu, HotelStartChannelText) {
  struct Case {
    int source, channel;
    const char* text;
  };
  // Channel 0 reads "Last" for sources 1 and 4. Sources 0 and 6 have no start channel, so the text
  // is empty whatever the channel.
  const Case cases[] = {
      {1, 70, "C20"}, {1, 5, "05"},   {1, 0, "Last"}, {1, 20, "020"}, {1, 62, "062"},  {1, 63, "C13"},
      {3, 5, "005"},  {2, 42, "042"}, {5, 151, "151"}, {4, 0, "Last"}, {0, 5, ""},       {6, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + "/" + std::to_string(c.channel));
    appfake::on::APP_FAC_Hotel_GetInitsource = [&c](int32_t* out) {
      *out = c.source;
      return 0;
    };
    appfake::on::APP_FAC_Hotel_GetInitChan = [&c](int32_t* out) {
      *out = c.channel;
      return 0;
    };
    EXPECT_EQ(TextOf(Menu(), 0, DFactory::kInitChannel), (Text{c.text, kEucJp}));
  }
}

// The panel type picks the model, and for some panels the structure type or the logo choice picks
// between variants of the label.
TEST_F(FactoryMenu, VersionLabelByPanel) {
  struct Case {
    int panel, structure, logo;
    const char* label;
  };
  // Panel 0 needs both: structure 1 has its own label, while structure 0 is split by the logo.
  // Panels 5, 6 and 7 keep their label with logo 1. A panel without a label, -1 included, reads as
  // a single space and not as an empty text.
  const Case cases[] = {
      {0, 1, 1, "RV-101_E001_Brevant"},      {0, 0, 1, "RV-102/D_E011_Orvik"},
      {0, 0, 0, "RV-102/D_E010_Brevant"},    {3, 0, 2, "RV-104/D_E010_Orvik"},
      {3, 1, 0, "RV-104/D_E009_Brevant"},    {4, 0, 1, "RV-105/D_E012_Orvik"},
      {4, 0, 0, "RV-105/D_E011_Brevant"},    {5, 0, 1, "RV-103_E009_Brevant"},
      {6, 0, 1, "RV-106_E002_Brevant"},      {7, 0, 1, "RV-105(1)/D_E003_Brevant"},
      {8, 0, 1, "RV-102(31)_E002_Orvik"},    {8, 0, 0, "RV-102(31)_E003_Brevant"},
      {10, 0, 0, "RV-107_E001_Brevant"},     {2, 0, 0, " "},
      {9, 0, 1, " "},                        {-1, 0, 0, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    appfake::on::APP_FAC_GetPanelTypeIndex = [&c](int32_t* out) {
      *out = c.panel;
      return 0;
    };
    appfake::on::APP_FAC_GetStructureType = [&c] { return c.structure; };
    // Installed for each case together with the other two, since one label can depend on all three
    // answers.
    appfake::on::App_FAC_GetLogoSelect = [&c] { return c.logo; };
    EXPECT_EQ(TextOf(Menu(), 0, DFactory::kSoftwareVersion), (Text{c.label, kEucJp}));
  }
}

TEST_F(FactoryMenu, LogoNameInEucJp) {
  // The Japanese name as iconv writes it in EUC-JP.
  const std::string japanese = EucJpOf("しばらくお、、、");
  // Checks the converter against fixed bytes before the name is used as an expectation: eight
  // characters of two bytes each. If iconv failed here, the cases below would compare against a
  // wrong text.
  ASSERT_EQ(japanese, "\xa4\xb7\xa4\xd0\xa4\xe9\xa4\xaf\xa4\xaa\xa1\xa2\xa1\xa2\xa1\xa2");
  struct Case {
    int index, select;
    std::string name;
  };
  // Index 1 is the one where the logo choice matters: 1 gives the Latin name, 0 and 2 the Japanese
  // one. For 0, 6 and 8 the answer is the four-letter word NULL, a real text and not a missing
  // one.
  const Case cases[] = {
      {1, 1, "Orvik"}, {1, 0, japanese}, {1, 2, japanese}, {2, 1, "Orvik"}, {3, 0, "Brevnat"},
      {5, 0, "Brevnat"}, {7, 1, "Orvik"}, {6, 1, "NULL"},  {0, 0, "NULL"},  {8, 1, "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.select));
    appfake::on::APP_FAC_GetLogoIndex = [&c](int32_t* out) {
      *out = c.index;
      return 0;
    };
    appfake::on::App_FAC_GetLogoSelect = [&c] { return c.select; };
    EXPECT_EQ(TextOf(Menu(), 0, DFactory::kLogoName), (Text{c.name, kEucJp}));
  }
}

// The version texts come from the application's own reader of the board description (its Revision
// section) and the microcontroller's version word.
TEST_F(FactoryMenu, IdentificationTexts) {
  appfake::on::APP_GetVersionTime = [](char* text) {
    std::strcpy(text, "Dec 15 2026 20:00:00");
    return 0;
  };
  // Answers the one request for the version and refuses other codes and a null argument. The word
  // holds one part in each byte, so 0x010203 reads as "1.2.3".
  appfake::on::InOut_Ioctl = [](unsigned int code, void* argument) {
    if (code != IOCTL_MCU_GET_MCU_VERSION || !argument) return -1;
    *static_cast<int32_t*>(argument) = 0x010203;
    return 0;
  };
  const std::string board = tvtest::Root() + "/identification.cfg";
  {
    // The inner block closes the stream, so the file is complete on disk before the reader opens
    // it.
    std::ofstream out(board);
    out << "[Revision]\nVersionNo = revision\nMode = release-mode\nES = es-firmware\n"
           "Bootloader = boot-loader\nKernel = kernel\nJW = jw\n";
  }
  AppInitParam param = {};
  // The reader has to run before the texts are asked for, since they come from what it took from
  // the file. ASSERT stops the test here, because the cases mean nothing without it.
  ASSERT_EQ(APP_SYS_ParamInit(board.c_str(), &param), 0);
  struct Case {
    int field;
    Text text;
  };
  // The last three rows are fields without a text: a number field, one the menu does not serve and
  // one outside the known numbers. They give an empty EUC-JP text.
  const Case cases[] = {
      {DFactory::kCompileTime, {"Dec 15 2026 20:00:00", kPlain}},
      {DFactory::kReleaseMode, {"release-mode", kEucJp}},
      {DFactory::kESFirmware, {"es-firmware", kEucJp}},
      {DFactory::kBootloader, {"boot-loader", kEucJp}},
      {DFactory::kKernel, {"kernel", kEucJp}},
      {DFactory::kMCU, {"1.2.3", kEucJp}},
      {DFactory::kJW, {"jw", kEucJp}},
      {DFactory::kReleaseVersion, {"revision", kPlain}},
      {DFactory::kDemo3D, {"", kEucJp}},
      {DFactory::kDLHour, {"", kEucJp}},
      {148, {"", kEucJp}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(Menu(), 0, c.field), c.text) << c.field;
}

TEST_F(FactoryMenu, CompileTimeReadsNoFurtherThanItsBuffer) {
  // A version time that fills the whole buffer without a terminator is cut before its last byte.
  appfake::on::APP_GetVersionTime = [](char* text) {
    // Writes the full 32 bytes and no terminator, so a reader that trusted the text to end would
    // run on past the buffer. The answer is 31 characters.
    std::memset(text, '7', 32);
    return 0;
  };
  EXPECT_EQ(TextOf(Menu(), 0, DFactory::kCompileTime), (Text{std::string(31, '7'), kPlain}));
}

// ----------------------------------------------------------------------------- download times

TEST_F(FactoryMenu, DownloadTimesLoadAsTwelveHourValues) {
  // Each row is an hour in the 24-hour form and a minute: an evening, a morning and a noon time.
  // 21:30 loads as 9, 30 and afternoon 1; 9:05 keeps its hour with afternoon 0; 12:00 loads as
  // hour 0 with afternoon 1.
  const int32_t stored[3][2] = {{21, 30}, {9, 5}, {12, 0}};
  appfake::on::APP_FAC_GetEPGDownloadTime = [&stored](int32_t* time, int32_t slot) {
    time[0] = stored[slot][0];
    time[1] = stored[slot][1];
    return 0;
  };
  // The menu loads the times while it is made, and the bench's own menu was made before this fake
  // was installed, so a second one is needed.
  auto* menu = new DAppFactory(&factoryBench_.slot());  // replaces the first on the slot
  data_Wizard = menu;
  struct Case {
    int hour, minute, afternoon;
    int expectHour, expectMinute, expectAfternoon;
  };
  const Case cases[] = {
      {DFactory::kDLHour, DFactory::kDLMinute, DFactory::kDLAMPM, 9, 30, 1},
      {DFactory::kDLHour2, DFactory::kDLMinute2, DFactory::kDLAMPM2, 9, 5, 0},
      {DFactory::kDLHour3, DFactory::kDLMinute3, DFactory::kDLAMPM3, 0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menu->GetInteger(0, c.hour), c.expectHour);
    EXPECT_EQ(menu->GetInteger(0, c.minute), c.expectMinute);
    EXPECT_EQ(menu->GetInteger(0, c.afternoon), c.expectAfternoon);
  }
}

// Editing a time changes the menu alone. Event 0x90000036 writes the time of the chosen slot, and
// 0x90000037 reads it back from the store.
TEST_F(FactoryMenu, DownloadTimeIsStoredOnlyByItsEvent) {
  appfake::on::APP_FAC_GetEPGDownloadTime = [](int32_t* time, int32_t) {
    time[0] = 21;
    time[1] = 30;
    return 0;
  };
  auto* menu = new DAppFactory(&factoryBench_.slot());
  data_Wizard = menu;
  // Drops the reads made by the new menu, and with them the installed answer. The times it loaded
  // stay in the menu.
  appfake::Reset();
  int result = 0;
  struct Case {
    int optionIndex;
    std::vector<std::string> stores;
  };
  // 21:30 of slot 1 goes back as it came; the menu's option index chooses the slot.
  const Case cases[] = {
      {6, {"APP_FAC_SetEPGDownloadTime(21, 30, 0)"}},
      {7, {"APP_FAC_SetEPGDownloadTime(21, 30, 1)"}},
      {8, {"APP_FAC_SetEPGDownloadTime(21, 30, 2)"}},
      {5, {}},
      {9, {}},
  };
  for (const Case& c : cases) {
    appfake::Reset();
    menu->SetInteger(0, DFactory::kFacOptionIndex, c.optionIndex);
    EXPECT_EQ(menu->OnEvent(0x90000036, &result), 0);
    EXPECT_EQ(appfake::Calls(), c.stores) << c.optionIndex;
  }
  // An edit is kept in the shared value until the event stores it; 3 pm becomes 15.
  appfake::Reset();
  // The hour, minute and afternoon fields are three parts of one time: 3, 45 and afternoon 1 give
  // 3 + 12 = 15 and are stored as 15:45.
  menu->SetInteger(0, DFactory::kDLHour2, 3);
  menu->SetInteger(0, DFactory::kDLMinute2, 45);
  menu->SetInteger(0, DFactory::kDLAMPM2, 1);
  EXPECT_TRUE(appfake::Calls().empty());
  menu->SetInteger(0, DFactory::kFacOptionIndex, 7);
  menu->OnEvent(0x90000036, &result);
  EXPECT_EQ(appfake::Calls(), std::vector<std::string>{"APP_FAC_SetEPGDownloadTime(15, 45, 1)"});
  // Reloading slot 2 brings back the stored time.
  appfake::Reset();
  // The Reset before this removed the former answer, so it is installed again for the reload.
  appfake::on::APP_FAC_GetEPGDownloadTime = [](int32_t* time, int32_t) {
    time[0] = 21;
    time[1] = 30;
    return 0;
  };
  // The option index is still 7 from the store above, so the reload asks for slot 1 and replaces
  // the edited 15:45 with 21:30.
  menu->OnEvent(0x90000037, &result);
  EXPECT_EQ(appfake::Calls(), std::vector<std::string>{"APP_FAC_GetEPGDownloadTime(&, 1)"});
  EXPECT_EQ(menu->GetInteger(0, DFactory::kDLHour2), 9);
  EXPECT_EQ(menu->GetInteger(0, DFactory::kDLMinute2), 30);
  EXPECT_EQ(menu->GetInteger(0, DFactory::kDLAMPM2), 1);
}

// ----------------------------------------------------------------------------- events

TEST_F(FactoryMenu, EventsRunTheirFactoryAction) {
  // returns tells the caller what to do next: 0 lets the event go on to later listeners, 1 ends it
  // here. It is independent of result, the answer written for whoever raised the event.
  struct Case {
    unsigned int event;
    std::vector<std::string> calls;
    int result;  // -7: not written
    int returns;
    size_t updates;
    std::vector<unsigned int> commands;
  };
  // Calibration and the manual search write an answer yet return 0, while the EEPROM action
  // returns 1 and writes none. The three channel presets also send command 0x100016 to the root
  // object. The last three events are not the menu's and leave everything untouched.
  const Case cases[] = {
      {0xF0000041, {"APP_FAC_InitSourceLists()"}, -7, 0, 0, {}},
      {0x90000030, {"APP_FAC_RestoreDefaultInfo()"}, -7, 1, 1, {}},
      {0x90000031, {"APP_FAC_EEPROMInit()"}, -7, 1, 0, {}},
      {0x90000032, {"APP_FAC_USBTest()"}, -7, 1, 0, {}},
      {0x90000035, {"APP_FAC_StartADCCalib()"}, 1, 0, 1, {}},
      {0xF0000058, {"APP_FAC_ManualSearch(19)"}, 1, 0, 0, {}},
      {0xFCF00001, {"APP_Chan_ATVPresetEastport()"}, -7, 0, 0, {0x100016}},
      {0xFCF00002, {"APP_FAC_DTVChanPreset()"}, -7, 0, 0, {0x100016}},
      {0xFCF00013, {"APP_Chan_ATVPresetWestport()"}, -7, 0, 0, {0x100016}},
      {0xFCF00003, {"APP_FAC_UpdateMacAddr()"}, -7, 0, 0, {}},
      {0xFCF00009, {"APP_FAC_HotelInfoCopy()"}, -7, 0, 0, {}},
      {0xFCF00014, {"APP_FAC_MacAddrInitFileCreate(&, &)"}, -7, 0, 0, {}},
      {0xFCF00015, {"APP_FAC_SaveMACDataToUSB()"}, -7, 0, 0, {}},
      {0xFCF00016, {"APP_FAC_RestoreMACDataFromUSB()"}, -7, 0, 0, {}},
      {0xF0000001, {}, -7, 0, 0, {}},
      {0x90000038, {}, -7, 0, 0, {}},
      {0xF1000004, {}, -7, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    appfake::Reset();
    // Reset clears the application calls but not the root object's commands, which would otherwise
    // carry over from a preset to the next case.
    root_->commands.clear();
    // -7 is a value no action answers, so finding it afterwards proves that the result was not
    // written.
    int result = -7;
    EXPECT_EQ(Menu().OnEvent(c.event, &result), c.returns);
    EXPECT_EQ(appfake::Calls(), c.calls);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(TakeUpdates(factoryBench_), c.updates);
    EXPECT_EQ(root_->commands, c.commands);
  }
}

TEST_F(FactoryMenu, CalibrationAnswersWhetherItWorked) {
  int result = -7;
  // A failed calibration answers 0 instead of 1. The return value stays 0, so later listeners
  // still receive the event.
  appfake::on::APP_FAC_StartADCCalib = [] { return -1; };
  EXPECT_EQ(Menu().OnEvent(0x90000035, &result), 0);
  EXPECT_EQ(result, 0);
}

// Sources 1 and 5 step and sources 0 and 6 do not, the same limits within which the start channel
// has a text.
TEST_F(FactoryMenu, StartChannelStepsOnlyForATunerStartSource) {
  struct Case {
    unsigned int event;
    int source;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {0x90000033, 1, {"APP_FAC_Hotel_SetInitChan(-1)"}}, {0x90000034, 1, {"APP_FAC_Hotel_SetInitChan(1)"}},
      {0x90000034, 5, {"APP_FAC_Hotel_SetInitChan(1)"}},  {0x90000033, 0, {}},
      {0x90000034, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    appfake::Reset();
    appfake::on::APP_FAC_Hotel_GetInitsource = [&c](int32_t* out) {
      *out = c.source;
      return 0;
    };
    int result = -7;
    // The event is owned and the menu redrawn even when the source allows no step.
    EXPECT_EQ(Menu().OnEvent(c.event, &result), 1);
    // Looks at this call alone, because the event also has to read the start source.
    EXPECT_EQ(appfake::CallsTo("APP_FAC_Hotel_SetInitChan"), c.steps);
    EXPECT_EQ(result, -7);
    EXPECT_EQ(TakeUpdates(factoryBench_), 1u);
  }
}

// The six bytes of each address are six separate menu fields, handed to the file maker as two
// arrays.
TEST_F(FactoryMenu, MacAddressFileTakesTheMenusRange) {
  const int start[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01};
  const int end[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xfe};
  for (int i = 0; i < 6; ++i) {
    // Counts up from the first field, so the six field numbers of an address have to stay
    // consecutive and in order. The addresses differ in the last byte, which tells start from end.
    Menu().SetInteger(0, DFactory::kMACAddrStart1 + i, start[i]);
    Menu().SetInteger(0, DFactory::kMACAddrEnd1 + i, end[i]);
  }
  std::vector<int32_t> gotStart, gotEnd;
  appfake::on::APP_FAC_MacAddrInitFileCreate = [&](int32_t* s, int32_t* e) {
    // The fake gets bare pointers, so it copies six numbers from each during the call; the arrays
    // need not outlive it.
    gotStart.assign(s, s + 6);
    gotEnd.assign(e, e + 6);
    return 0;
  };
  int result = 0;
  Menu().OnEvent(0xFCF00014, &result);
  EXPECT_EQ(gotStart, std::vector<int32_t>(start, start + 6));
  EXPECT_EQ(gotEnd, std::vector<int32_t>(end, end + 6));
}

// The event carries no channel of its own, so it takes the one last written to the field; 44
// differs from the initial 19, which shows that the field is used.
TEST_F(FactoryMenu, ManualSearchUsesTheMenusChannel) {
  Menu().SetInteger(0, DFactory::kChannel, 44);
  int result = 0;
  Menu().OnEvent(0xF0000058, &result);
  EXPECT_EQ(appfake::Calls(), std::vector<std::string>{"APP_FAC_ManualSearch(44)"});
  EXPECT_EQ(result, 1);
}

TEST_F(FactoryMenu, WithoutARootObjectThePresetsSendNoCommand) {
  // The presets send their command through this global, so it has to be checked before use. The
  // preset itself still runs and the event still returns 0.
  _OSD = nullptr;
  int result = 0;
  EXPECT_EQ(Menu().OnEvent(0xFCF00002, &result), 0);
  EXPECT_EQ(appfake::Calls(), std::vector<std::string>{"APP_FAC_DTVChanPreset()"});
}

}  // namespace
