// The "TTK" debug component driven through the debug server's command lines, the status prints
// and the background clock calibration.
#include <cstring>
#include <string>
#include <vector>

#include "Utility.h"
#include "ttk_debug_fakes.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// The toolkit's log lines while it lives, at the given trace level.
class LogCapture {
 public:
  // The old level is stored in the initialiser list, before the body overwrites it. The sink
  // receives this object's address, so the object must stay where it is while it listens.
  explicit LogCapture(int level) : saved_(trace_levels[TTK_TRACE_MODULE]) {
    trace_levels[TTK_TRACE_MODULE] = level;
    MessageSetSink(Sink, this);
  }
  // The sink is removed first, since it holds a pointer to this object and must not be called once
  // the lines are gone.
  ~LogCapture() {
    MessageSetSink(nullptr, nullptr);
    trace_levels[TTK_TRACE_MODULE] = saved_;
  }
  // A copy would not be the object the sink writes to, and its destructor would remove the sink
  // while the first capture is still in use.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // The lines without their line break, the first of each message without its "file:... func:...  "
  // header.
  std::vector<std::string> Lines() const { return lines_; }
  // Looks for the text within one captured message at a time; a text spread over two messages is
  // not found.
  bool Has(const std::string& text) const {
    for (const std::string& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static void Sink(int module, int, const char* line, void* context) {
    if (module != TTK_TRACE_MODULE) return;
    std::string text(line);
    // Only one final line break is removed. Breaks inside a message stay, so a message of several
    // lines remains one entry.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // The header ends at the first two spaces in a row: "file:a func:b  text" is kept as "text". A
    // line that does not start with "file:", or has no double space, is kept whole.
    const size_t at = text.rfind("file:", 0) == 0 ? text.find("  ") : std::string::npos;
    static_cast<LogCapture*>(context)->lines_.push_back(at == std::string::npos ? text : text.substr(at + 2));
  }
  int saved_;
  std::vector<std::string> lines_;
};

class DebugCommandTest : public ::testing::Test {
 protected:
  // Registration outlasts a single test, so it is done once for the suite. Its output is captured
  // in order to check the success message.
  static void SetUpTestSuite() {
    testing::internal::CaptureStdout();
    ASSERT_EQ(0u, TTK_Debug_Online_Init());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("TTK Utility register SUCCESS\n"));
  }
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // The commands read the global record directly, so it is zeroed along with the fakes; a test
  // sets only what it wants printed.
  static void Clean() {
    dbgfake::Reset();
    std::memset(&sysInfo, 0, sizeof sysInfo);
  }
  // Runs a console line; its result and what it printed.
  static int Run(const std::string& line, std::string* out) {
    // The capture surrounds just the command and ends before returning, so calls can follow each
    // other and each result has its own text.
    testing::internal::CaptureStdout();
    const int result = Debug_Online_Server_RunLine(line.c_str());
    *out = testing::internal::GetCapturedStdout();
    return result;
  }
};

TEST_F(DebugCommandTest, TheComponentIsRegisteredOnceUnderItsName) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(0u, TTK_Debug_Online_Init()) << "a second start-up finds it registered";
  EXPECT_EQ("TTK Utility register SUCCESS\n", testing::internal::GetCapturedStdout());
  // The same name with a different handler, given as eight characters padded with zeros. The
  // toolkit's own second start returns 0, whereas this foreign registration is turned down with
  // -1.
  static const DebugOnlineCmd other = {{'T', 'T', 'K', 0, 0, 0, 0, 0}, [](int, char**) { return 0; }, nullptr};
  EXPECT_EQ(-1, Debug_Online_Server_RegistCmd(&other)) << "the name is taken";
}

// Each line with its result, the calls it made and a text its output holds. A result of -1 always
// prints the usage text and calls nothing.
TEST_F(DebugCommandTest, CommandLinesActOrAreRefusedWithTheUsage) {
  struct Case {
    const char* line;
    int result;
    Calls calls;
    const char* printed;
  };
  // Words match in any letter case. A PID is read as decimal up to the first other character, so
  // "0x10" gives 0 and "12abc" gives 12; both '=' and ':' separate it from its name. 8191 is the
  // largest PID accepted. 4294967397 is 2^32 + 101 and would turn into the valid PID 101 if it
  // were cut to 32 bits before the range check.
  const Case cases[] = {
      {"TTK", -1, {}, ""},
      {"TTK bogus GET", -1, {}, ""},
      {"TTK source", -1, {}, ""},
      {"TTK source SET", -1, {}, ""},
      {"TTK source SET BS", 0, {"SetSrc 0 154"}, ""},
      {"TTK source set cs", 0, {"SetSrc 0 155"}, ""},
      {"TTK SOURCE Set isdbt", 0, {"SetSrc 0 113"}, ""},
      {"TTK source SET HDMI", -1, {}, ""},
      {"TTK source PUT BS", -1, {}, ""},
      {"TTK wincover black", 0, {"WindowColor 0 0xff000000"}, ""},
      {"TTK wv b", 0, {"WindowColor 0 0xff000000"}, ""},
      {"TTK WV NO", 0, {"WindowColor 0 0x0"}, ""},
      {"TTK wincover nocolor", 0, {"WindowColor 0 0x0"}, ""},
      {"TTK wv", -1, {}, ""},
      {"TTK wv red", -1, {}, ""},
      {"TTK aMu en", 0, {}, ""},
      {"TTK audiomute DISABLE", 0, {}, ""},
      {"TTK amu dis", 0, {}, ""},
      {"TTK aMu", -1, {}, ""},
      {"TTK aMu loud", -1, {}, ""},
      {"TTK av", -1, {}, ""},
      {"TTK av stop", 0, {"AV_Stop 0 0"}, ""},
      {"TTK av stop now", -1, {}, ""},  // four words
      {"TTK av stop now please", 0, {"AV_Stop 0 0"}, ""},
      {"TTK av pause", -1, {}, ""},
      {"TTK av setPid Vpid=100 Apid=101", 0, {"AV_Start 0 100 101 0"}, "Set videopid=100,audiopid=101.\n"},
      {"TTK av SETP vpid=0x10 APID=7", 0, {"AV_Start 0 0 7 0"}, "Set videopid=0,audiopid=7.\n"},
      {"TTK av setPid Vpid:12abc Apid=8191", 0, {"AV_Start 0 12 8191 0"}, "Set videopid=12,audiopid=8191.\n"},
      {"TTK av setPid Vpid Apid=", 0, {"AV_Start 0 0 0 0"}, "Set videopid=0,audiopid=0.\n"},
      {"TTK av setPid Vpid=100", -1, {}, ""},  // four words
      {"TTK av setPid", -1, {}, ""},
      {"TTK av setPid Apid=101 Vpid=100", -1, {}, ""},
      {"TTK av setPid Vpi=100 Apid=101", -1, {}, ""},
      {"TTK av setPid Vpid=8192 Apid=101", -1, {}, ""},  // past the 13-bit PID range
      {"TTK av setPid Vpid=100 Apid=4294967397", -1, {}, ""},
      {"TTK chan get", -1, {}, ""},
      {"TTK chan put BS", -1, {}, ""},
      {"TTK chan get TV", -1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Without this the calls of earlier lines would pile up and the exact comparison would fail
    // from the second acting line on.
    dbgfake::Reset();
    std::string out;
    EXPECT_EQ(c.result, Run(c.line, &out));
    EXPECT_EQ(c.calls, dbgfake::Calls());
    // An empty text is found in every output, so for those cases this check passes and the other
    // three do the work.
    EXPECT_NE(std::string::npos, out.find(c.printed));
    // Works in both directions: a refused line must print the usage text, and an accepted one must
    // not.
    EXPECT_EQ(c.result == -1, out.find("Usage:\n") != std::string::npos) << out;
  }
}

TEST_F(DebugCommandTest, TheUsageTextNamesEveryCommand) {
  std::string out;
  // The bare component name prints nothing but the usage text, so the output can be compared in
  // full, including the order of the commands.
  ASSERT_EQ(-1, Run("TTK", &out));
  EXPECT_EQ(
      "Usage:\n"
      "TTK source GET: to check TV source\n"
      "TTK source SET BS/CS/ISDBT: to set TV source\n"
      "TTK wincover(wv) black(b): Set main window cover to black\n"
      "TTK wincover(wv) nocolor(no): Set main window cover to NOColor\n"
      "TTK audiomute(aMu) enable(en): Set loud speaker mute\n"
      "TTK audiomute(aMu) disable(dis): Disable loud speaker mute\n"
      "TTK av stop: Stop playing A/V\n"
      "TTK av getPid(getP): Get curret A/V pid from PMT\n"
      "TTK av setPid(setP) Vpid=x Apid=y: Set curret playing V/A pid by given x/y\n"
      "TTK chan get BS/CS/ISDBT: Get channel information for source\n",
      out);
}

TEST_F(DebugCommandTest, SourceGetNamesTheMainWindowsSource) {
  const std::pair<uint32_t, const char*> cases[] = {
      {154, "BS.\n"}, {155, "CS.\n"}, {113, "ISDBT.\n"}, {111, "Analog source"}, {501, "Analog source"}};
  for (const auto& c : cases) {
    dbgfake::Scripted().source[0] = c.first;
    // Window 1 shows 113 throughout, so a command that read the wrong window would answer ISDBT
    // for the other four sources.
    dbgfake::Scripted().source[1] = 113;
    std::string out;
    EXPECT_EQ(0, Run("TTK source get", &out));
    EXPECT_EQ(c.second, out) << c.first;
  }
}

// Fills the three fields the PID search depends on and leaves the remainder at zero.
TTK_DefaultContentEntry Content(uint8_t kind, uint8_t tag, uint16_t pid) { return {kind, tag, pid, 0, 0, 0}; }

TEST_F(DebugCommandTest, GetPidReportsTheLowestTaggedVideoAndAudio) {
  struct Case {
    const char* name;
    uint32_t result;
    std::vector<TTK_DefaultContentEntry> content;
    int expected;
    const char* printed;
  };
  // Kind 1 supplies the video and kind 2 the audio. Tag 0x10 beats 0x11 although it comes later,
  // giving 0x110 = 272; with equal tags the earlier 0x201 = 513 stays. The unreadable case hands
  // out a usable video entry, yet must print zeros, because the result code counts before the
  // entries.
  const Case cases[] = {
      {"audio tags 0x11 then 0x10", 0,
       {Content(1, 0x00, 0x100), Content(2, 0x11, 0x111), Content(2, 0x10, 0x110)}, 0,
       "video_pid=256, audio_pid=272.\n"},
      {"equal tags: the first", 0, {Content(1, 0x02, 0x201), Content(1, 0x02, 0x202)}, 0,
       "video_pid=513, audio_pid=0.\n"},
      {"tag 0xFF and kind 6 skipped", 0,
       {Content(1, 0xFF, 0x1FF), Content(6, 0x00, 0x600), Content(2, 0x12, 0x112), Content(3, 0x30, 0x130)}, 0,
       "video_pid=0, audio_pid=274.\n"},
      {"no content", 0, {}, 0, "video_pid=0, audio_pid=0.\n"},
      {"unreadable", 1, {Content(1, 0x00, 0x100)}, -1, "video_pid=0, audio_pid=0.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dbgfake::Reset();
    dbgfake::Scripted().content_result = c.result;
    dbgfake::Scripted().content = c.content;
    std::string out;
    EXPECT_EQ(c.expected, Run("TTK av getP", &out));
    // The output must begin with the PIDs; in the failing case the usage text may follow them, so
    // equality would be too strict.
    EXPECT_EQ(0u, out.find(c.printed)) << out;
    EXPECT_TRUE(dbgfake::Calls().empty());
  }
}

// Only the first 15 entries are walked, however many the content claims.
TEST_F(DebugCommandTest, GetPidWalksAtMostFifteenEntries) {
  // The sixteenth entry has the lowest tag and would win with 0x110 = 272 if it were read. The
  // expected 288 is 0x120, from the fifteen before it.
  std::vector<TTK_DefaultContentEntry> content(15, Content(2, 0x20, 0x120));
  content.push_back(Content(2, 0x10, 0x110));
  dbgfake::Scripted().content = content;
  std::string out;
  EXPECT_EQ(0, Run("TTK av getPid", &out));
  EXPECT_EQ("video_pid=0, audio_pid=288.\n", out);
}

// The values are given by position and must follow the field order of TTK_ChanEntry. The entry's
// own index is left at 0, so the row numbers 1 and 2 expected in the dumps can only come from the
// position in the table.
TTK_ChanEntry Entry(uint8_t chan_no, uint16_t keynum, uint32_t flags, uint16_t network, uint16_t ts, uint16_t service,
                    uint8_t type, uint8_t key, uint8_t branch) {
  return {0, chan_no, keynum, flags, 0, 0, 0, branch, 0, network, ts, service, type, key, 0, {}, 0, 0, 0, 0};
}

// Sets the channel fields that are printed, again by position; the three fields in between and at
// the end stay zero.
TTK_ChanStruct Chan(uint32_t type, uint32_t service_type, uint16_t number, uint8_t branch, uint16_t tsid,
                    uint32_t index) {
  return {type, service_type, number, branch, 0, tsid, 0, index, 0};
}

TEST_F(DebugCommandTest, ChanGetIsdbtDumpsTheTableTheLatestAndTheCurrentChannel) {
  // A total of 2 covers slots 1 and 2; slot 0 is not a channel and must not appear in the dump.
  sysInfo.AirChanTotal = 2;
  sysInfo.AirChan[1] = Entry(27, 11, TTK_CHAN_VALID, 0x7FE0, 0x7FE0, 0x400, 1, 1, 0);
  sysInfo.AirChan[2] = Entry(27, 12, TTK_CHAN_VALID | TTK_CHAN_BSKIP, 0x7FE0, 0x7FE0, 0x408, 192, 2, 1);
  sysInfo.LastAirDTV[0] = Chan(4, 1, 11, 0, 0x7FE0, 1);
  // Matches the second row, while the latest channel matches the first, so mixing up the two
  // sections would show. 0x7FE0 is printed as 32736, and service types 1 and 192 as Video and
  // Data.
  sysInfo.CurrentChan = Chan(4, 192, 12, 1, 0x7FE0, 2);
  std::string out;
  EXPECT_EQ(0, Run("TTK chan get isdbt", &out));
  EXPECT_EQ(
      "index networkID phyNo tsID 3digit-num serviceType serviceID RMCTL-key Skip Valid branchNum\n"
      "  1    32736     27  32736      11        Video       1024         1    0    1         0\n"
      "  2    32736     27  32736      12         Data       1032         2    1    1         1\n"
      "\n"
      "The latest channel:\n"
      "index tsID ChanType ServiceType 3digit-num BranchNum\n"
      "  1  32736   AirDTV      Video          11         0\n"
      "\n"
      "Current channel:\n"
      "index tsID ChanType ServiceType 3digit-num BranchNum\n"
      "  2  32736   AirDTV       Data          12         1\n"
      "\n",
      out);
}

TEST_F(DebugCommandTest, ChanGetBsNamesNetworksAndSkipsToTheCurrentChannelWhenEmpty) {
  sysInfo.BSChanTotal = 2;
  sysInfo.BSChan[1] = Entry(15, 101, TTK_CHAN_VALID, 4, 16625, 101, 1, 0, 0);
  // Network 5 and service type 99 have no name in this dump. "Unknown" fills the seven characters
  // of the network column, which is why it touches the row number.
  sysInfo.BSChan[2] = Entry(15, 102, 0, 5, 16625, 102, 99, 0, 0);
  std::string out;
  EXPECT_EQ(0, Run("TTK chan get BS", &out));
  EXPECT_NE(std::string::npos,
            out.find("index network phyNo tsID 3digit-num serviceType serviceID RMCTL-key Skip Valid\n"
                     "  1     BS     15  16625     101        Video        101         0    0    1\n"
                     "  2Unknown     15  16625     102      Unknown        102         0    0    0\n"
                     "\nThe latest channel:\nNo latest channel\n"))
      << out;

  // The two entries are still in the table, so the total alone decides that it is empty. For BS
  // the section on the latest channel is then left out as well.
  sysInfo.BSChanTotal = 0;
  EXPECT_EQ(0, Run("TTK chan get BS", &out));
  EXPECT_EQ("No BS channel info\n\nCurrent channel:\nNo channel\n", out);
}

TEST_F(DebugCommandTest, ChanGetCsWithAnEmptyTableStillShowsTheLatestCsChannels) {
  // Slot 2 of the last CS channels is the one shown as CS2. The CS1 part has nothing to show and
  // says so, which proves that the two are looked up separately.
  sysInfo.LastCSDTV[2] = Chan(9, 7, 333, 0, 24, 5);
  std::string out;
  EXPECT_EQ(0, Run("TTK chan get cs", &out));
  EXPECT_EQ(
      "No CS channel info\n"
      "\n"
      "The latest channel:\n"
      "No latest CS1 channel\n"
      "index network tsID ChanType ServiceType 3digit-num BranchNum\n"
      "  5    CS2      24       CS    Unknown         333         0\n"
      "\n"
      "Current channel:\n"
      "No channel\n",
      out);
}

// A count past the table's 199 channels prints 199 rows and reads nothing beyond.
TEST_F(DebugCommandTest, ChanGetStopsAtTheTablesEnd) {
  sysInfo.AirChanTotal = 5000;
  std::string out;
  EXPECT_EQ(0, Run("TTK chan get ISDBT", &out));
  size_t rows = 0;
  // Counts line breaks, so each blank line adds one to the number of rows.
  for (size_t at = out.find("\n"); at != std::string::npos; at = out.find("\n", at + 1)) rows++;
  // Header, 199 rows, then the latest and current channels' six lines.
  EXPECT_EQ(1u + 199u + 6u, rows) << out.substr(0, 300);
  // The row number is right-aligned in three characters, so a three-digit number directly follows
  // the line break. Row 199 must be there and row 200 must not.
  EXPECT_NE(std::string::npos, out.find("\n199"));
  EXPECT_EQ(std::string::npos, out.find("\n200"));
}

// ---------------------------------------------------------------- status prints

class StatusPrintTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // Besides the record, these tests change the bookings and may mark items for saving, so both are
  // cleared to keep one test from affecting another.
  static void Clean() {
    std::memset(&sysInfo, 0, sizeof sysInfo);
    std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
    Total_Booked_Event = 0;
    ttk::ForgetPendingItems();
    dbgfake::Reset();
  }
};

TEST_F(StatusPrintTest, AChannelRecordPrintsByItsType) {
  struct Case {
    TTK_ChanStruct chan;
    const char* line;
  };
  const Case cases[] = {
      {Chan(0, 0, 13, 0, 0, 13), "TV_CABLE_ANALOG: ProgIndex:13, KEY_num:13"},
      {Chan(3, 0, 4, 0, 0, 4), "TV_AIR_ANALOG: ProgIndex:4, KEY_num:4"},
      {Chan(4, 1, 11, 2, 0x7FE0, 3), "TV_AIR_DIGITAL: ProgIndex:3, ServiceType:1, Branch_num:2, Chan_3digit_num:11, tsid:32736"},
      {Chan(8, 192, 101, 0, 16625, 1), "TV_BS_DIGITAL: ProgIndex:1, ServiceType:192, Branch_num:0, Chan_3digit_num:101, tsid:16625"},
      {Chan(9, 2, 333, 1, 24, 5), "TV_CS_DIGITAL: ProgIndex:5, ServiceType:2, Branch_num:1, Chan_3digit_num:333, tsid:24"},
      {Chan(6, 0, 0, 0, 0, 0), "AV Input"},
      {Chan(7, 0, 0, 0, 0, 0), "HDMI Input"},
      {Chan(1, 0, 0, 0, 0, 0), "unhandled channel type:1"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so the comparison also catches a second line printed for the
    // same channel.
    LogCapture log(4);
    TTK_Util_PrintChanStruct(&c.chan);
    EXPECT_EQ(std::vector<std::string>{c.line}, log.Lines());
  }
  // At level 1 the null pointer and the unknown type are still reported while the ordinary channel
  // line is dropped, leaving two lines from three calls.
  LogCapture log(1);
  TTK_Util_PrintChanStruct(nullptr);
  TTK_Util_PrintChanStruct(&cases[2].chan);  // level 4: not at level 1
  TTK_Util_PrintChanStruct(&cases[7].chan);
  EXPECT_EQ((std::vector<std::string>{"NULL pointer", "unhandled channel type:1"}), log.Lines());
}

TEST_F(StatusPrintTest, DateAndAnalogEntryPrints) {
  LogCapture log(4);
  // The weekday comes between the day and the hour: 2 is the weekday and 9 the hour.
  TTK_Util_Print_SysDate(AribDateTime{2026, 12, 15, 2, 9, 30, 5});
  sysInfo.AnalogChan[5] = Entry(5, 7, TTK_CHAN_VALID, 0, 0, 0, 0, 0, 0);
  // A negative value checks that fine tuning is printed as a signed number.
  sysInfo.AnalogChan[5].FineTune = -3;
  sysInfo.AnalogChan[6] = Entry(6, 8, 0, 0, 0, 0, 0, 0, 0);
  TTK_Util_Print_AnalogChanInfo(5);
  TTK_Util_Print_AnalogChanInfo(6);                   // not valid: nothing
  TTK_Util_Print_AnalogChanInfo(TTK_ANALOG_ENTRIES);  // past the table: nothing
  EXPECT_EQ((std::vector<std::string>{"YY-MM-DD:2026-12-15, Week:2 HH-MM-SS: 9-30-5",
                                      "No 5, valid=1, ChanNo=5, keynum=7, ShowNum=7, FineTune=-3"}),
            log.Lines());
}

// The dynamic information save prints the image it writes, field by field as the file holds them.
TEST_F(StatusPrintTest, TheDynamicSavePrintsItsImage) {
  // Each record below has its own type, number and index, so a line that printed another record's
  // fields would not match.
  sysInfo.CurSrcID = 154;
  sysInfo.PrevSrcID = 113;
  sysInfo.CurrentChan = Chan(8, 1, 101, 0, 16625, 1);
  sysInfo.LastAirATV = Chan(3, 0, 4, 0, 0, 4);
  sysInfo.LastAirDTV[0] = Chan(4, 1, 11, 2, 0x7FE0, 3);
  sysInfo.LastBSDTV[0] = Chan(8, 192, 103, 1, 16626, 2);
  sysInfo.LastCSDTV[0] = Chan(9, 2, 333, 1, 24, 5);
  LogCapture log(4);
  TTK_CFG_SaveDynamicInfo();
  // The six parts are expected in a single message with no line breaks between them, because the
  // search does not join separate messages.
  EXPECT_TRUE(log.Has(
      "Current InputID: 154,\tPrevInputID: 113\t[Analog=111, AirDigital=113, BS=154, CS=155]"
      "Current Chan: \t\tChanType:8\tProgIndex:1\t3digit_num:101\tbranch_num:0,\ttsid:16625"
      "LastAnalogChan Chan: \tChanType:3\tProgIndex:4"
      "LastAirDigital Chan: \tChanType:4\tProgIndex:3\t3digit_num:11"
      "LastBS Chan: \t\tChanType:8\tProgIndex:2\t3digit_num:103\tbranch_num:1,\ttsid:16626"
      "LastCS Chan: \t\tChanType:9\tProgIndex:5\t3digit_num:333\tbranch_num:1,\ttsid:24"))
      << (log.Lines().empty() ? "" : log.Lines()[0]);
  // The fixture's clean-up does not delete files, so the file written by this save is removed
  // here.
  std::remove((tvtest::Root() + ttk::kDynamicFile).c_str());
}

TEST_F(StatusPrintTest, BookingsPrintTheirChannelAndStart) {
  TTK_BookRecord r{};
  r.start = AribDateTime{2026, 12, 24, 4, 21, 0, 0};
  r.chan = Chan(4, 1, 11, 0, 0x7FE0, 3);
  LogCapture log(4);
  ASSERT_EQ(0u, Corv_Ttk_Booking_SetEvent(&r, 1));
  const std::vector<std::string> lines = log.Lines();
  // Gives the position of an exactly matching line, or -1 when there is none. Positions make it
  // possible to check the order and not just the presence of lines.
  auto at = [&](const std::string& text) {
    for (size_t i = 0; i < lines.size(); i++)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  };
  const int header = at("BookProgramGroup No.0");
  // The next two checks count from the header, so they mean nothing without it; the test stops
  // here if it was not printed.
  ASSERT_GE(header, 0);
  EXPECT_EQ(header + 1,
            at("TV_AIR_DIGITAL: ProgIndex:3, ServiceType:1, Branch_num:0, Chan_3digit_num:11, tsid:32736"));
  EXPECT_EQ(header + 2, at("YY-MM-DD:2026-12-24, Week:4 HH-MM-SS: 21-0-0"));
}

TEST_F(StatusPrintTest, SysInfoListsTheSourcesAndTheMainChannelWhateverTheLevel) {
  sysInfo.nViSrc = 2;
  sysInfo.ViSrc[0] = TTK_InputSrcEntry{0, 113, 0, "DTV Air Tuner", 1, {}};
  sysInfo.ViSrc[1] = TTK_InputSrcEntry{1, 501, 6, "HDMI 1", 0, {}};
  // Fills all 48 characters and leaves no terminating zero. The print must stop at the field's
  // length; the expected line has exactly 48 letters before the comma.
  std::memset(sysInfo.ViSrc[1].Desc, 'x', sizeof sysInfo.ViSrc[1].Desc);  // not terminated
  sysInfo.CurrentChan = Chan(7, 0, 0, 0, 0, 0);
  LogCapture log(4);
  // Set after the capture has saved the earlier level, so its destructor still restores the right
  // one. At level 0 the heading for the current channel appears, but not the "HDMI Input" line of
  // the channel itself.
  trace_levels[TTK_TRACE_MODULE] = 0;
  EXPECT_EQ(0u, TTK_DispSysInfo());
  EXPECT_EQ((std::vector<std::string>{"Input index:0, id:113 Desc:DTV Air Tuner, Enable:1",
                                      "Input index:1, id:501 Desc:" + std::string(48, 'x') + ", Enable:0",
                                      "CURCHAN(_MAIN_WIN_):"}),
            log.Lines());
}

// ---------------------------------------------------------------- clock calibration

// The clock's calibration has nothing to do but say so; what is looked at is whether it is asked.
TEST(BackgroundCalibrateTest, CalibratesOnlyWhileAWindowShowsADigitalTuner) {
  struct Case {
    uint32_t main, pip;
    bool calibrates;
  };
  // The digital tuners are 113, 154 and 155, and one of them in either window is enough. 112,
  // right next to 113, must not count as one.
  const Case cases[] = {
      {113, 900, true},  {154, 501, true},  {155, 111, true},  // window 0 digital
      {111, 113, true},  {501, 155, true},  {900, 154, true},  // window 0 not, window 1 digital
      {111, 110, false}, {501, 900, false}, {900, 900, false}, {112, 451, false},
  };
  for (const Case& c : cases) {
    // This test has no fixture, so it clears the fakes before each case and once more after the
    // last.
    dbgfake::Reset();
    dbgfake::Scripted().source[0] = c.main;
    dbgfake::Scripted().source[1] = c.pip;
    LogCapture log(6);
    TTK_BG_CalibrateTime();
    int asked = 0;
    // Counts exact matches, so the expected 1 also rules out that one call asks the clock twice.
    for (const std::string& line : log.Lines()) asked += line == "The clock follows the TOT, nothing to calibrate.";
    EXPECT_EQ(c.calibrates ? 1 : 0, asked) << c.main << " " << c.pip;
  }
  dbgfake::Reset();
}

}  // namespace
