// The set-up menus: settings read and written through the application, the PIN and post-code
// entries (PINs never logged, never copied past what was given), the menu language and its string
// table, the audio-mode texts and the set-up events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DAppSetup.h"
#include "Utility.h"
#include "app_fake.h"
#include "APP_system.h"
#include "app_root.h"

namespace {

// The texts of the log lines written while it lives.
class LogCapture {
 public:
  // saved_ has already taken the old level from its default initializer when this body raises it.
  // The sink gets this object's address, so the object has to stay in place until the destructor
  // removes it.
  LogCapture() {
    trace_levels[3] = 10;
    MessageSetSink(&LogCapture::Sink, this);
  }
  ~LogCapture() {
    // The sink goes first, so no line can arrive for an object that is being destroyed.
    MessageSetSink(nullptr, nullptr);
    trace_levels[3] = saved_;
  }
  std::string All() const { return text_; }

 private:
  // Keeps each line's text after the "file:... [line] func:...  " header.
  static void Sink(int, int, const char* line, void* self) {
    // Cutting the header matters to the PIN test, which searches for single digits: a line number
    // in the brackets would match. The text starts after the first double space following "
    // func:". A line without such a header is kept whole, so nothing escapes the search.
    std::string text(line);
    const size_t func = text.find(" func:");
    const size_t body = func == std::string::npos ? std::string::npos : text.find("  ", func);
    static_cast<LogCapture*>(self)->text_ += body == std::string::npos ? text : text.substr(body + 2);
  }
  std::string text_;
  // Read when the member is initialized, before the constructor's body changes the entry.
  int saved_ = trace_levels[3];
};

// Builds a fresh data set in the "DataSetup" slot for each test, over a reset fake and an
// installed root.
class SetupData : public ::testing::Test {
 protected:
  void SetUp() override {
    appfake::Reset();
    // Installed before the data set is constructed, so a read made during construction gets this
    // code too.
    appfake::on::APP_SYS_GetZipCode = [] { return "1500001"; };
    setup_ = new DAppSetup(&root_->Slot("DataSetup"));
  }
  void TearDown() override { appfake::Reset(); }
  void Language(int language) {
    appfake::on::APP_SYS_GetOSDLanguage = [language](int32_t* out) {
      *out = language;
      return 0;
    };
  }
  std::string String(int field, int* encoding = nullptr) { return apptest::TextOf(*setup_, 0, field, encoding); }
  // Reads by index for a fixed count, so zero characters are kept in the string instead of ending
  // it.
  std::string Chars(int field, unsigned int count) {
    std::string s;
    for (unsigned int i = 0; i < count; ++i) s += static_cast<char>(setup_->GetChar(0, field, i));
    return s;
  }
  // Calls through the IEventListener base, the interface by which events are delivered. The return
  // value tells whether the event was owned; the result is only written by events that have an
  // answer.
  int Event(unsigned int event, int* result) { return static_cast<peloxx::IEventListener&>(*setup_).OnEvent(event, result); }

  apptest::InstalledRoot root_;
  DAppSetup* setup_ = nullptr;
};

TEST_F(SetupData, TypedPinDigitsFillFourPlacesThenStartOver) {
  // The index 9 is passed for all four digits and is ignored: the entry's own cursor picks the
  // place and wraps to 0 after the fourth.
  for (char c : std::string("1234")) setup_->SetChar(0, DSetup::kInputPIN, 9, static_cast<unsigned char>(c));
  EXPECT_EQ(Chars(DSetup::kInputPIN, 4), "1234");
  EXPECT_EQ(setup_->InputCursor(), 0);
  // With the cursor back at 0, one more digit replaces the first place only: 1234 becomes 7234 and
  // the cursor moves to 1.
  setup_->SetChar(0, DSetup::kInputPIN, 0, '7');
  EXPECT_EQ(Chars(DSetup::kInputPIN, 4), "7234");
  EXPECT_EQ(setup_->InputCursor(), 1);
  for (char c : std::string("9876")) setup_->SetChar(0, DSetup::kConfirmPIN, 0, static_cast<unsigned char>(c));
  EXPECT_EQ(String(DSetup::kConfirmPIN), "9876");
  int result = 0;
  // Moves the confirm cursor off 0. The input cursor is already at 1, so event 81 has to bring
  // both back.
  setup_->SetChar(0, DSetup::kConfirmPIN, 0, '5');
  EXPECT_EQ(Event(81, &result), 1);
  EXPECT_EQ(setup_->InputCursor(), 0);
  EXPECT_EQ(setup_->ConfirmCursor(), 0);
}

TEST_F(SetupData, APinStringCopiesAtMostTheBytesGiven) {
  const char longer[] = "123456789";
  // The first four bytes are taken and missing ones become zero: 9 bytes give 1234 and 2 give 12
  // followed by two zeros. A null pointer counts as no bytes even with a length of 4. The expected
  // strings are built with a length so that their zeros are kept.
  struct Case {
    const char* data;
    unsigned int bytes;
    std::string pin;
  } cases[] = {{longer, 9, "1234"}, {longer, 2, std::string("12\0\0", 4)}, {longer, 0, std::string(4, '\0')},
               {nullptr, 4, std::string(4, '\0')}, {"4321", 4, "4321"}};
  for (const Case& c : cases) {
    // Fills the four places first, so a short string that failed to clear the rest would leave a z
    // behind.
    setup_->SetString(0, DSetup::kInputPIN, "zzzz", 4, peloxx::TextEncoding(0));
    setup_->SetString(0, DSetup::kInputPIN, c.data, c.bytes, peloxx::TextEncoding(0));
    EXPECT_EQ(String(DSetup::kInputPIN), c.pin) << c.bytes;
    setup_->SetString(0, DSetup::kConfirmPIN, c.data, c.bytes, peloxx::TextEncoding(0));
    EXPECT_EQ(String(DSetup::kConfirmPIN), c.pin) << c.bytes;
  }
  // The new parental PIN reaches the application terminated, whatever the engine handed in.
  std::string handed;
  // The assignment reads up to the terminating zero. The text handed in runs on after its fourth
  // byte, so getting exactly 1234 shows that a terminated copy was passed.
  appfake::on::APP_SYS_SetPWD = [&handed](const char* pin) {
    handed = pin;
    return 0;
  };
  setup_->SetString(0, DSetup::kParentalPIN, longer, 4, peloxx::TextEncoding(0));
  EXPECT_EQ(handed, "1234");
}

TEST_F(SetupData, PinsNeverReachTheLog) {
  LogCapture log;
  // PIN digits from 5 up, apart from the entry places (0 to 3) the log may show.
  appfake::on::APP_SYS_GetPWD = [](char* pin) {
    // Four digits and the terminating zero, so the caller's buffer has to hold at least five
    // bytes.
    std::strcpy(pin, "8965");
    return 0;
  };
  for (char c : std::string("5798")) setup_->SetChar(0, DSetup::kInputPIN, 0, static_cast<unsigned char>(c));
  for (char c : std::string("6879")) setup_->SetChar(0, DSetup::kConfirmPIN, 0, static_cast<unsigned char>(c));
  // Reading the PINs must not log them either, so the three reads are made while the log is being
  // captured.
  EXPECT_EQ(String(DSetup::kParentalPIN), "8965");
  EXPECT_EQ(String(DSetup::kInputPIN), "5798");
  EXPECT_EQ(String(DSetup::kConfirmPIN), "6879");
  setup_->SetString(0, DSetup::kParentalPIN, "9586", 4, peloxx::TextEncoding(0));
  int result = 0;
  Event(36, &result);
  const std::string text = log.All();
  EXPECT_NE(text.find("pin"), std::string::npos);  // the events are logged
  // Whole PINs are searched as well as single digits, since the entries are typed one digit at a
  // time and a log line could give away one place.
  for (const char* pin : {"8965", "5798", "6879", "9586", "5", "6", "7", "8", "9"}) {
    EXPECT_EQ(text.find(pin), std::string::npos) << pin << " in:\n" << text;
  }
  // The fake records a text argument by its length alone, so these entries show four characters
  // passed without holding the PIN.
  EXPECT_EQ(appfake::CallsAmong({"APP_SYS_SetPWD", "APP_SYS_CheckPWD"}),
            (std::vector<std::string>{"APP_SYS_SetPWD(<text 4>)", "APP_SYS_CheckPWD(<text 4>)"}));
}

TEST_F(SetupData, TheMasterPinIsNeverShown) {
  // Empties the call record after the fixture's set-up, so the check below covers only the read of
  // the field.
  appfake::Reset();
  int encoding = -1;
  EXPECT_EQ(String(DSetup::kSuperPIN, &encoding), "");
  EXPECT_EQ(encoding, 0);
  EXPECT_TRUE(appfake::Calls().empty());
}

TEST_F(SetupData, AFailedParentalPinReadShowsNothing) {
  appfake::on::APP_SYS_GetPWD = [](char* pin) {
    // The buffer is filled although the call fails, to show that the return value decides and the
    // text is dropped.
    std::strcpy(pin, "1111");
    return -1;
  };
  int encoding = -1;
  EXPECT_EQ(String(DSetup::kParentalPIN, &encoding), "");
  EXPECT_EQ(encoding, 0);
}

TEST_F(SetupData, MenuLanguageSelectsItsStringTable) {
  // Value 1 selects table 79 and OSD language 0; value 0 selects table 80 and language 23. The
  // unknown 5 also sets language 23 but loads no table, so the -1 set before the write is still
  // there.
  struct Case {
    int value;
    int table;
    std::string osd;
  } cases[] = {{1, 79, "APP_SYS_SetOSDLanguage(0)"}, {0, 80, "APP_SYS_SetOSDLanguage(23)"}, {5, -1, "APP_SYS_SetOSDLanguage(23)"}};
  for (const Case& c : cases) {
    appfake::Reset();
    root_->resource().stringTable = -1;
    const int updates = root_->updates;
    setup_->SetInteger(0, DSetup::kMenuLanguage, c.value);
    EXPECT_EQ(root_->resource().stringTable, c.table) << c.value;
    EXPECT_EQ(appfake::CallsTo("APP_SYS_SetOSDLanguage"), std::vector<std::string>{c.osd});
    // Each write asks for exactly one update of the root, with repaint and without waiting, and
    // the unknown value does so too.
    EXPECT_EQ(root_->updates, updates + 1);
    EXPECT_TRUE(root_->lastRepaint);
    EXPECT_FALSE(root_->lastWait);
  }
  // The way back is the reverse of the write: language 0 reads as 1 and 23 as 0.
  Language(0);
  EXPECT_EQ(setup_->GetInteger(0, DSetup::kMenuLanguage), 1);
  Language(23);
  EXPECT_EQ(setup_->GetInteger(0, DSetup::kMenuLanguage), 0);
}

TEST_F(SetupData, SettingsReadFromTheApplication) {
  appfake::on::APP_SYS_GetPowerConsumption = [] { return 1; };
  appfake::on::APP_Time_GetAutoTurnOffMode = [](int32_t* mode) {
    *mode = 1;
    return 0;
  };
  appfake::on::APP_SYS_GetParentControl = [] { return 9; };
  appfake::on::APP_SYS_GetEPGDownloadStatus = [] { return 1; };
  appfake::on::APP_SYS_GetAutoDownLoad = [] { return 0; };
  // Together with the language below it forms one menu value: decoder on and language 2 read as 2
  // + 1 = 3, which leaves 0 for off.
  appfake::on::APP_CC_GetCCDecoder = [] { return 1; };
  appfake::on::APP_CC_GetCCLanguage = [] { return 2; };
  appfake::on::APP_SYS_GetDigitalServiceType = [](int32_t* type) {
    *type = 192;
    return 0;
  };
  appfake::on::APP_SYS_GetRainBroadcast = [] { return 1; };
  appfake::on::APP_SYS_GetRepackChannelStatus = [](int32_t* s) {
    *s = 2;
    return 0;
  };
  // Power consumption, auto power off, air download and rain broadcast are inverted between menu
  // and application, so a stored 1 reads 0 and a stored 0 reads 1. Service type 192 reads as TV
  // plus data, value 1. The fields without an answer here read 0.
  struct Case {
    int field, value;
  } cases[] = {{DSetup::kPowerConsumption, 0}, {DSetup::kAutoPowerOff, 0}, {DSetup::kAgeLimitation, 9},
               {DSetup::kReceiveEPGStandby, 1}, {DSetup::kAirDownload, 1},  {DSetup::kCCSwitch, 3},
               {DSetup::kSuperimposeData, 0},  {DSetup::kTVDataSwitch, 1},  {DSetup::kRainSwitch, 0},
               {DSetup::kFLDLStatus, 2},       {DSetup::kMultiAudio, 0},    {DSetup::kCountry, 0}};
  for (const Case& c : cases) EXPECT_EQ(setup_->GetInteger(0, c.field), c.value) << c.field;
  // 7 is not a known status and reads as 0.
  appfake::on::APP_SYS_GetRepackChannelStatus = [](int32_t* s) {
    *s = 7;
    return 0;
  };
  EXPECT_EQ(setup_->GetInteger(0, DSetup::kFLDLStatus), 0);
  appfake::on::APP_SYS_GetDigitalServiceType = nullptr;  // not a digital source
  EXPECT_EQ(setup_->GetInteger(0, DSetup::kTVDataSwitch), 0);
}

TEST_F(SetupData, SettingsWrittenToTheApplication) {
  // The inversions of the read table hold here as well. Caption value 3 sets language 2 before the
  // decoder is turned on, and 0 only turns the decoder off. Status 3 is out of range and is sent
  // as 0.
  struct Case {
    int field, value;
    std::vector<std::string> calls;
  } cases[] = {
      {DSetup::kPowerConsumption, 1, {"APP_SYS_SetPowerConsumption(0)"}},
      {DSetup::kAutoPowerOff, 0, {"APP_Time_SetAutoTurnOffMode(1)"}},
      {DSetup::kAutoPowerOff, 1, {"APP_Time_SetAutoTurnOffMode(0)"}},
      {DSetup::kAgeLimitation, 12, {"APP_SYS_SetParentControl(12)"}},
      {DSetup::kReceiveEPGStandby, 1, {"APP_SYS_SetEPGDownloadStatus(1)"}},
      {DSetup::kAirDownload, 1, {"APP_SYS_SetAutoDownLoad(0)"}},
      {DSetup::kCCSwitch, 3, {"APP_CC_SetCCLanguage(2)", "APP_CC_SetCCDecoder(1)"}},
      {DSetup::kCCSwitch, 0, {"APP_CC_SetCCDecoder(0)"}},
      {DSetup::kSuperimposeData, 1, {"APP_CC_SetSDLanguage(0)", "APP_CC_SetSDDecoder(1)"}},
      {DSetup::kTVDataSwitch, 0, {"APP_SYS_SetDigitalServiceType(1)"}},
      {DSetup::kTVDataSwitch, 1, {"APP_SYS_SetDigitalServiceType(192)"}},
      {DSetup::kRainSwitch, 0, {"APP_SYS_SetRainBroadcast(1)"}},
      {DSetup::kFLDLStatus, 2, {"APP_SYS_SetRepackChannelStatus(2)"}},
      {DSetup::kFLDLStatus, 3, {"APP_SYS_SetRepackChannelStatus(0)"}},
      {DSetup::kMultiAudio, 1, {}},
      {DSetup::kMailDisplayFlag, 1, {}},
  };
  for (const Case& c : cases) {
    appfake::Reset();
    setup_->SetInteger(0, c.field, c.value);
    EXPECT_EQ(appfake::Calls(), c.calls) << c.field << "=" << c.value;
  }
  // The flag made no application call in the table above, so this 1 comes from the data set
  // itself.
  EXPECT_EQ(setup_->GetInteger(0, DSetup::kMailDisplayFlag), 1);
}

TEST_F(SetupData, PostCodeFromTheApplicationOrZeros) {
  EXPECT_EQ(Chars(DSetup::kPostCode, 7), "1500001");
  // Flag 0 replaces the code with seven zeros for a new entry; flag 1, further down, loads the
  // application's code again.
  setup_->SetInteger(0, DSetup::kPostCodeFlag, 0);
  EXPECT_EQ(Chars(DSetup::kPostCode, 7), "0000000");
  // Unlike the PIN entries, the post code uses the index it is given, so 9 lands in the third
  // place.
  setup_->SetChar(0, DSetup::kPostCode, 2, '9');
  setup_->SetChar(0, DSetup::kPostCode, 7, '9');  // past the code
  EXPECT_EQ(Chars(DSetup::kPostCode, 7), "0090000");
  int result = 0;
  EXPECT_EQ(Event(5, &result), 1);
  EXPECT_EQ(appfake::CallsTo("APP_SYS_SetZipCode"), std::vector<std::string>{"APP_SYS_SetZipCode(<text 7>)"});
  appfake::on::APP_SYS_GetZipCode = [] { return "12345678901"; };  // longer than a post code
  setup_->SetInteger(0, DSetup::kPostCodeFlag, 1);
  // Puts a known digit in the first PIN place. Had more than seven characters of the long code
  // been kept, index 7 would answer 8 instead of this 4.
  setup_->SetChar(0, DSetup::kInputPIN, 0, '4');
  EXPECT_EQ(Chars(DSetup::kPostCode, 8), "12345674");  // index 7 answers the first PIN place
  // A null answer is taken as an empty code, so the first character reads as zero.
  appfake::on::APP_SYS_GetZipCode = [] { return static_cast<const char*>(nullptr); };
  setup_->SetInteger(0, DSetup::kPostCodeFlag, 1);
  EXPECT_EQ(Chars(DSetup::kPostCode, 1), std::string(1, '\0'));
}

TEST_F(SetupData, AudioModeTextsAndTheNoAudioMessage) {
  // 113 selects the digital audio text; 111, used below, selects the analogue one.
  appfake::on::APP_Input_GetInputSrcID = [](int) { return 113; };
  appfake::on::APP_Audio_GetDTVAudioMode = [] { return "Stereo"; };
  int encoding = -1;
  EXPECT_EQ(String(DSetup::kMultiAudio, &encoding), "Stereo");
  EXPECT_EQ(encoding, 3);
  // Without a handler there is no mode text, and the message in the menu language takes its place.
  // The encoding changes with it, from 3 to 25.
  appfake::on::APP_Audio_GetDTVAudioMode = nullptr;
  Language(0);
  EXPECT_EQ(String(DSetup::kMultiAudio, &encoding), "No Audio Selection");
  EXPECT_EQ(encoding, 25);
  Language(23);
  // The expected text is converted to EUC-JP because the data set returns bytes in that encoding,
  // not in the source file's.
  EXPECT_EQ(String(DSetup::kMultiAudioNotSupport, &encoding), apptest::Iconv("EUC-JP", "切換えられる音声がありません"));
  EXPECT_EQ(encoding, 25);
  appfake::on::APP_Input_GetInputSrcID = [](int) { return 111; };
  appfake::on::APP_Audio_GetATVEIAJMode = [] { return "Mono"; };
  EXPECT_EQ(String(DSetup::kMultiAudio), "Mono");

  // The next mode follows the source the text was last read on, and redraws the set-up slot.
  appfake::Reset();
  // The reset above also removed the source handler, so the analogue call expected below can only
  // come from the source remembered at the last text read.
  const int updates = root_->Slot("DataSetup").updates;
  int result = 0;
  EXPECT_EQ(Event(23, &result), 1);
  EXPECT_EQ(appfake::CallsAmong({"APP_Audio_SelectNextATVEIAJMode", "APP_Audio_SelectNextDTVAudioMode"}),
            std::vector<std::string>{"APP_Audio_SelectNextATVEIAJMode()"});
  EXPECT_EQ(root_->Slot("DataSetup").updates, updates + 1);
}

TEST_F(SetupData, TextsOfFieldsWithoutOne) {
  // These fields have no text, yet the encoding is still written: 25 replaces the preset -1.
  for (int field : {0, 19, 23, 28, 30, 31, 33, 36, 48, 50}) {
    int encoding = -1;
    EXPECT_EQ(String(field, &encoding), "") << field;
    EXPECT_EQ(encoding, 25) << field;
  }
  EXPECT_EQ(String(DSetup::kSoftwareVersion), APP_SYS_GetSWVersion());
}

TEST_F(SetupData, EventsAndTheirAnswers) {
  // Owned events return 1 but may leave the result alone, as 6, 7 and 24 do. Events 25, 48 and 90
  // answer 0 here. The last four are not owned: they return 0, make no call and keep the 7.
  struct Case {
    unsigned int event;
    int owned;
    int result;  // with the result preset to 7
    std::vector<std::string> calls;
  } cases[] = {
      {6, 1, 7, {"APP_SYS_StartEPGUpdate()"}},
      {7, 1, 7, {"APP_SYS_CancelEPGUpdate()"}},
      {24, 1, 7, {"APP_Audio_UpdateATVEIAJMode()"}},
      {25, 1, 0, {}},
      {48, 1, 0, {"APP_Audio_GetDTVAudioMode()"}},
      {90, 1, 0, {"APP_Chan_FindDataChan()"}},
      {8, 0, 7, {}},
      {4, 0, 7, {}},
      {91, 0, 7, {}},
      {0xf0000005, 0, 7, {}},
  };
  for (const Case& c : cases) {
    appfake::Reset();
    int result = 7;
    EXPECT_EQ(Event(c.event, &result), c.owned) << c.event;
    EXPECT_EQ(result, c.result) << c.event;
    EXPECT_EQ(appfake::Calls(), c.calls) << c.event;
  }
  appfake::Reset();
  // Here 0 means that a data channel was found, so event 90 answers 1; likewise a mode text
  // instead of none turns the answer of event 48 to 1.
  appfake::on::APP_Chan_FindDataChan = [] { return 0; };
  appfake::on::APP_Audio_GetDTVAudioMode = [] { return "Main"; };
  int result = 7;
  Event(90, &result);
  EXPECT_EQ(result, 1);
  Event(48, &result);
  EXPECT_EQ(result, 1);
}

}  // namespace
