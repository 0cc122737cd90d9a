// The message-box and Ethernet settings data sets over the recording fake.
#include <iconv.h>

#include <cstring>

#include "DAppMediaOption.h"
#include "DAppMessageBox.h"
#include "menu_set_bench.h"

namespace {

using menutest::AppTest;
using menutest::TextOf;

// EUC-JP text as UTF-8, converted by iconv; empty when it is not valid EUC-JP.
std::string Utf8OfEucJp(const std::string& euc) {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  // Four bytes for each input byte leave room for the longer UTF-8 forms, and the extra four keep
  // the buffer non-empty, so `out[0]` is there even for empty input.
  std::string out(euc.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(euc.data());
  size_t inLeft = euc.size();
  char* o = &out[0];
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // iconv returns -1 for an invalid or cut-off sequence. The empty result then makes a comparison
  // with a non-empty expected text fail.
  if (r == static_cast<size_t>(-1) || inLeft != 0) return "";
  // iconv lowers `outLeft` as it writes, so the difference is the number of bytes produced.
  out.resize(out.size() - outLeft);
  return out;
}

class MessageBoxTest : public AppTest {
 protected:
  datatest::SlotBench bench{"DataMessageBox"};
  // Members are initialised in the order of declaration, so the bench must stay above the box,
  // whose constructor takes its slot. Both are built before SetUp resets the fake.
  DAppMessageBox* box = new DAppMessageBox(&bench.slot());
};

TEST_F(MessageBoxTest, SignalErrorMessageNumbers) {
  struct Case {
    int code;
    int message;
  };
  // Codes 2 to 6 become the code plus 14, so 2 gives 16 and 6 gives 20. Every other code tried,
  // below, above or negative, falls back to 200.
  const Case cases[] = {{0, 200}, {1, 200}, {2, 16}, {3, 17}, {4, 18}, {5, 19}, {6, 20}, {7, 200}, {11, 200}, {-1, 200}};
  for (const Case& c : cases) {
    appfake::on::APP_Msg_GetDispErrorCode = [&] { return c.code; };
    EXPECT_EQ(bench.slot().GetInteger(0, DMessageBox::kMessageID), c.message) << c.code;
  }
}

// Temporary services: three-digit numbers, the first three of at most 27.
TEST_F(MessageBoxTest, TemporaryServicesText) {
  struct Case {
    std::vector<uint16_t> channels;
    int count;  // what the application answers
    const char* text;
  };
  // A single number stands without padding; several get two spaces in front and four between them.
  // With {7, 45, 300, 9} the fourth number is dropped, and a count of 0 or -1 gives an empty text.
  const Case cases[] = {
      {{}, 0, ""},
      {{5}, 1, "005"},
      {{5, 123}, 2, "  005    123"},
      {{7, 45, 300, 9}, 4, "  007    045    300"},
      {{1, 2, 3}, -1, ""},
      // A count beyond the list's 27 places: only the list is read.
      {{11, 22, 33}, 1000, "  011    022    033"},
  };
  for (const Case& c : cases) {
    // The hook writes only the listed channels but returns the count separately, so a case can
    // claim 1000 entries while filling three.
    appfake::on::APP_Msg_GetTempServiceChList = [&](uint16_t* list) {
      for (size_t i = 0; i < c.channels.size(); ++i) list[i] = c.channels[i];
      return c.count;
    };
    box->SetSpecialService();
    const menutest::Text t = TextOf(bench.slot(), DMessageBox::kSpecialService);
    EXPECT_EQ(t.bytes, c.text) << c.count;
    EXPECT_EQ(t.encoding, 25);
  }
}

TEST_F(MessageBoxTest, ChannelOffersInEnglish) {
  struct Case {
    int channel;
    const char* ews;
    const char* relay;
  };
  // The channel is padded with zeros to three digits: 7 becomes 007, 45 becomes 045, and 123 stays
  // as it is.
  const Case cases[] = {
      {7, "Emergency info is on channel 007, do you want to tune that channel?",
       "Channel 007 is current event relay channel. do you want to tune that?"},
      {45, "Emergency info is on channel 045, do you want to tune that channel?",
       "Channel 045 is current event relay channel. do you want to tune that?"},
      {123, "Emergency info is on channel 123, do you want to tune that channel?",
       "Channel 123 is current event relay channel. do you want to tune that?"},
  };
  appfake::on::APP_SYS_GetOSDLanguage = [](int32_t* language) {
    *language = 0;  // English
    return 0;
  };
  appfake::on::APP_Chan_GetEWSChanServiceID = [] { return 0x5c38; };
  appfake::on::Corv_Ttk_SYS_Get_Arib_Network = [](uint32_t* network) {
    *network = 2;
    return 0u;
  };
  for (const Case& c : cases) {
    // Only the service id and the network from the two hooks above lead to the channel. Any other
    // pair answers -5, so the expected text also proves that both values were passed on, in this
    // order.
    appfake::on::APP_Chan_GetChanNumberByServiceID = [&](int network, int serviceId) {
      return serviceId == 0x5c38 && network == 2 ? c.channel : -5;
    };
    appfake::on::APP_Chan_GetEventDelayChan = [&] { return c.channel; };
    EXPECT_EQ(TextOf(bench.slot(), DMessageBox::kEWSChannel).bytes, c.ews);
    EXPECT_EQ(TextOf(bench.slot(), DMessageBox::kEventRelayChannel).bytes, c.relay);
  }
}

// Any other OSD language shows the Japanese offers, valid EUC-JP as iconv reads it.
TEST_F(MessageBoxTest, ChannelOffersInJapanese) {
  // 23 stands for any language other than 0, the value that selects English.
  appfake::on::APP_SYS_GetOSDLanguage = [](int32_t* language) {
    *language = 23;
    return 0;
  };
  // The arguments are ignored here, since the English test already checks the lookup.
  appfake::on::APP_Chan_GetChanNumberByServiceID = [](int, int) { return 7; };
  appfake::on::APP_Chan_GetEventDelayChan = [] { return 12; };
  const menutest::Text ews = TextOf(bench.slot(), DMessageBox::kEWSChannel);
  EXPECT_EQ(ews.encoding, 25);
  EXPECT_EQ(Utf8OfEucJp(ews.bytes), "緊急警報放送をチャンネル007で受信しています。このチャンネルに切り替えますか？");
  EXPECT_EQ(Utf8OfEucJp(TextOf(bench.slot(), DMessageBox::kEventRelayChannel).bytes),
            "チャンネル012でイベントリレーを行っています。このチャンネルに切り替えますか？");
}

TEST_F(MessageBoxTest, DownloadDate) {
  // Static, because the hook hands out its address and a lambda without captures can still name
  // it. The fourth and the last value do not appear in the text, and numbers below ten are padded
  // with a space: 3 becomes " 3".
  static const AribDateTime at = {2026, 3, 4, 3, 5, 6, 0};
  appfake::on::APP_Time_GetESDownloadTimeForESMessage = [] { return &at; };
  EXPECT_EQ(TextOf(bench.slot(), DMessageBox::kESDownload).bytes, "2026- 3- 4  5: 6");
  // Without a date the field still answers a string, an empty one; a field that has no text, such
  // as kStringID, answers null.
  appfake::on::APP_Time_GetESDownloadTimeForESMessage = [] { return static_cast<const AribDateTime*>(nullptr); };
  const menutest::Text none = TextOf(bench.slot(), DMessageBox::kESDownload);
  EXPECT_FALSE(none.null);
  EXPECT_EQ(none.bytes, "");
  EXPECT_TRUE(TextOf(bench.slot(), DMessageBox::kStringID).null);
}

TEST_F(MessageBoxTest, UserAnswers) {
  struct Case {
    int field;
    int value;
    std::vector<std::string> calls;
  };
  // Both 0 and 2 cancel the message, while 1 makes no call. An empty list means that no
  // application call at all may be recorded.
  const Case cases[] = {
      {DMessageBox::kOKCancel, 0, {"APP_Msg_UserCancelDispMsg()"}},
      {DMessageBox::kOKCancel, 2, {"APP_Msg_UserCancelDispMsg()"}},
      {DMessageBox::kOKCancel, 1, {}},
      {DMessageBox::kTuneEWS, 1, {"APP_Chan_TuneEWSChan()"}},
      {DMessageBox::kTuneEWS, 0, {"APP_Chan_DontTuneEWSChan()"}},
      {DMessageBox::kTuneEWS, 2, {}},
      {DMessageBox::kCancelSpecialService, 0, {"APP_Msg_CancelTempServiceMsg()"}},
      {DMessageBox::kCancelSpecialService, 1, {}},
      {DMessageBox::kTuneEventRelay, 1, {"APP_Chan_TuneEventDelayChan()"}},
      {DMessageBox::kTuneEventRelay, 0, {"APP_Chan_DontTuneEventDelayChan()"}},
      {DMessageBox::kIsUserSet, 1, {}},
  };
  for (const Case& c : cases) {
    // Drops the calls of the case before, as the whole record is compared below.
    appfake::Reset();
    bench.slot().SetInteger(0, c.field, c.value);
    EXPECT_EQ(appfake::Calls(), c.calls) << c.field << " = " << c.value;
  }
  // Reads back the 1 written by the table's last row, so that row must remain and no later one may
  // write this field.
  EXPECT_EQ(bench.slot().GetInteger(0, DMessageBox::kIsUserSet), 1);
  bench.slot().SetInteger(0, DMessageBox::kIsUserSet, 0);
  EXPECT_EQ(bench.slot().GetInteger(0, DMessageBox::kIsUserSet), 0);
}

// ---------------------------------------------------------------------------------------------

class MediaOptionTest : public AppTest {
 protected:
  void SetUp() override {
    // The base goes first, since its reset gives a fresh fake and the hooks below have to be set
    // on that one.
    AppTest::SetUp();
    appfake::on::APP_SYS_GetIPlist = [this](uint8_t* list) {
      std::memcpy(list, inUse, sizeof inUse);
      return 0;
    };
    appfake::on::APP_SYS_GetDNSIP = [this](uint8_t* dns) {
      std::memcpy(dns, dnsInUse, sizeof dnsInUse);
      return 0;
    };
    // Takes 12 bytes: address, mask and gateway, four each. The DNS hook below stores its 8 bytes
    // in the same vector, so a test must check `applied` after each event, before the next
    // overwrites it.
    appfake::on::APP_SYS_SetIPlist = [this](const uint8_t* list) {
      applied.assign(list, list + 12);
      return 0;
    };
    appfake::on::APP_SYS_SetDNSIP = [this](const uint8_t* dns) {
      applied.assign(dns, dns + 8);
      return 0;
    };
    // Created after the hooks, because the constructor already asks the application for settings.
    option = new DAppMediaOption(&bench.slot());
  }
  // For both types 0 means by hand and 1 automatic. The values are captured by copy, as the hooks
  // outlive this call.
  void Type(int ip, int dns) {
    appfake::on::APP_SYS_GetIPEthType = [ip] { return ip; };
    appfake::on::APP_SYS_GetDNSType = [dns](int32_t* type) {
      *type = dns;
      return 0;
    };
  }
  // Relies on the four fields of a group having consecutive numbers, starting at `first`.
  void Enter(int first, const uint8_t (&bytes)[4]) {
    for (int i = 0; i < 4; ++i) bench.slot().SetInteger(0, first + i, bytes[i]);
  }

  uint8_t inUse[12] = {192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 1};
  uint8_t dnsInUse[8] = {8, 8, 4, 4, 1, 1, 1, 1};
  std::vector<uint8_t> applied;
  datatest::SlotBench bench{"DataMediaOption"};
  DAppMediaOption* option = nullptr;
};

// Values 1 to 4 of a group show the setting in use, 5 to 8 the user's edit.
TEST_F(MediaOptionTest, InUseBesideTheEdit) {
  bench.slot().SetInteger(0, DMediaOption::kIPAddress5, 192);
  EXPECT_EQ(bench.slot().GetInteger(0, DMediaOption::kIPAddress5), 192);
  // The write must leave no trace: the first case below still expects 192, the first byte of
  // `inUse`.
  bench.slot().SetInteger(0, DMediaOption::kIPAddress1, 7);  // the edit of a shown value
  struct Case {
    int field;
    int value;
  };
  // Shown values follow the byte order of the two arrays: kIPGateway4 is the last of the 12 bytes,
  // 1, and kIPDNSSecond1 the fifth of the 8. An edit not yet made, such as kIPAddress6, reads 0.
  const Case cases[] = {{DMediaOption::kIPAddress1, 192},   {DMediaOption::kIPAddress4, 20},
                        {DMediaOption::kIPMask3, 255},      {DMediaOption::kIPMask4, 0},
                        {DMediaOption::kIPGateway4, 1},     {DMediaOption::kIPDNSPrimary1, 8},
                        {DMediaOption::kIPDNSPrimary3, 4},  {DMediaOption::kIPDNSSecond1, 1},
                        {DMediaOption::kMASK, 0},           {DMediaOption::kIP, 0},
                        {DMediaOption::kIPAddress6, 0}};
  for (const Case& c : cases) EXPECT_EQ(bench.slot().GetInteger(0, c.field), c.value) << c.field;
  bench.slot().SetInteger(0, DMediaOption::kMASK, 5);
  EXPECT_EQ(bench.slot().GetInteger(0, DMediaOption::kMASK), 0);
}

TEST_F(MediaOptionTest, ManualAddressIsAppliedOnlyByHand) {
  Enter(DMediaOption::kIPAddress5, {10, 0, 0, 7});
  Enter(DMediaOption::kIPMask5, {255, 255, 0, 0});
  Enter(DMediaOption::kIPGateway5, {10, 0, 0, 1});
  Enter(DMediaOption::kIPDNSPrimary5, {9, 9, 9, 9});
  Enter(DMediaOption::kIPDNSSecond5, {4, 3, 2, 1});

  // Only the application's answers change between the two halves of this test, so the types are
  // asked for when the event arrives, not remembered from the start.
  Type(1, 1);  // automatic
  int result = 5;
  // The event counts as handled, returning 1, even when nothing is applied, and `result` keeps its
  // 5.
  EXPECT_EQ(option->OnEvent(73, &result), 1);
  EXPECT_EQ(option->OnEvent(0xf0000022, &result), 1);
  EXPECT_TRUE(appfake::CallsTo("APP_SYS_SetIPlist").empty());
  EXPECT_TRUE(appfake::CallsTo("APP_SYS_SetDNSIP").empty());
  EXPECT_EQ(result, 5);

  Type(0, 0);  // by hand
  EXPECT_EQ(option->OnEvent(73, &result), 1);
  EXPECT_EQ(applied, (std::vector<uint8_t>{10, 0, 0, 7, 255, 255, 0, 0, 10, 0, 0, 1}));
  EXPECT_EQ(option->OnEvent(0xf0000022, &result), 1);
  EXPECT_EQ(applied, (std::vector<uint8_t>{9, 9, 9, 9, 4, 3, 2, 1}));
  // An event the set does not handle returns 0.
  EXPECT_EQ(option->OnEvent(0xf0000023, &result), 0);
}

TEST_F(MediaOptionTest, TypesAreReadAtStartAndAppliedByEvents) {
  Type(0, 1);
  // The fixture's own set was built before the types were chosen, so a second one is needed to see
  // them read at construction.
  datatest::SlotBench other("DataMediaOption");
  auto* fresh = new DAppMediaOption(&other.slot());
  EXPECT_EQ(other.slot().GetInteger(0, DMediaOption::kIPAuto), 0);
  EXPECT_EQ(other.slot().GetInteger(0, DMediaOption::kDNSAuto), 1);
  other.slot().SetInteger(0, DMediaOption::kIPAuto, 1);
  other.slot().SetInteger(0, DMediaOption::kDNSAuto, 0);
  // Clears the calls made so far, leaving only those of the two events in the record. The edited
  // types live in the set and survive this.
  appfake::Reset();
  int result = 0;
  EXPECT_EQ(fresh->OnEvent(0xf000003b, &result), 1);
  EXPECT_EQ(result, 1);
  // Set back so that the 0 expected after the second event is not confused with the 1 left by the
  // first.
  result = 0;
  EXPECT_EQ(fresh->OnEvent(0xf0000040, &result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(appfake::Calls(), (std::vector<std::string>{"APP_SYS_SetDNSType(0)", "APP_SYS_SetIPEthType(1)"}));
}

TEST_F(MediaOptionTest, ConnectionTestAnswersTheRoot) {
  auto* osd = new menutest::RecordingOsd;
  _OSD = osd;
  struct Case {
    int value;
    int connected;
    std::vector<unsigned int> commands;
  };
  // Writing 1 runs the test and sends one command, 0xf0000000 when connected and 0xf0000001 when
  // not. Writing 0 sends none, even though the connection would succeed.
  const Case cases[] = {{1, 1, {0xf0000000}}, {1, 0, {0xf0000001}}, {0, 1, {}}};
  for (const Case& c : cases) {
    osd->commands.clear();
    appfake::on::APP_SYS_Ethtest = [&] { return c.connected; };
    bench.slot().SetInteger(0, DMediaOption::kConnectTest, c.value);
    EXPECT_EQ(osd->commands, c.commands);
  }
}

TEST_F(MediaOptionTest, MacAddressText) {
  // The bytes 00, 11 to 14 and fe show that each is written as two lower-case hex digits, with a
  // leading zero where needed.
  appfake::on::APP_SYS_GetMACAddress = [](int n) { return n == 0 ? 0x00 : n == 5 ? 0xfe : 0x10 + n; };
  const menutest::Text mac = TextOf(bench.slot(), DMediaOption::kMACAddress);
  EXPECT_EQ(mac.bytes, "00-11-12-13-14-fe");
  EXPECT_EQ(mac.encoding, 25);
  EXPECT_TRUE(TextOf(bench.slot(), DMediaOption::kIPAuto).null);
}

}  // namespace
