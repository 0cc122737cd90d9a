// The user settings store: first start and restore, refused stored copies, saves that write only
// changes, the stored layout against an independent Python decoder, the accessors, the menu's
// restore, the one-touch key maps, failed writes and concurrent setters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "APP_config.h"
#include "Utility.h"
#include "config_fakes.h"
#include "config_internal.h"
#include "platform/bytes.h"
#include "tvtest/tvtest.h"

namespace {

// Drives the settings store through its public calls and checks three things: what it returns,
// what it writes to its two files, and which calls reach the fakes. The fixture starts each test
// with no files, empty records and default fake answers, and Restart() imitates a new program
// start by dropping memory but keeping the files. Stored bytes are read back through the store's
// reader or through a separate Python decoder, so a layout error made equally in writing and
// reading still shows. The write counters tell a skipped save from a real one, and are mostly
// compared as differences.
const std::string& InfoPath() {
  static const std::string path = tvtest::Root() + APP_CFG_INFO_FILE;
  return path;
}
// The path is built on the first call and kept for the run, as for the settings file.
const std::string& BacklightPath() {
  static const std::string path = tvtest::Root() + APP_CFG_BACKLIGHT_FILE;
  return path;
}

// stat() succeeds for a folder as well, so this says only that something has the name, not that it
// is a regular file.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The stored record (without the store's header).
std::vector<uint8_t> StoredRecord(const char* file, unsigned int size) {
  // The 16 spare bytes leave room for a copy that is too long, so its real length comes back and a
  // size check on the result can fail.
  std::vector<uint8_t> record(size + 16);
  // Goes in as the room in the buffer and comes back as the number of bytes stored.
  unsigned int length = static_cast<unsigned int>(record.size());
  // A failed read gives an empty vector. Callers assert the size before indexing, so a missing
  // file ends the test there.
  if (Corv_Util_ReadConfigLength(file, record.data(), &length) != 0) return {};
  record.resize(length);
  return record;
}

// Runs the independent decoder over a file; its "name value" lines.
std::map<std::string, std::string> PythonDecode(const std::string& path, int header = 4) {
  std::map<std::string, std::string> fields;
  // The quotes keep a path with spaces as one shell argument, so the path itself must not contain
  // a single quote. The header argument is 4 for files written by the store and 0 for a bare
  // record.
  const std::string command = "/usr/bin/python3 " CONFIG_LAYOUT_CHECK " '" + path + "' " + std::to_string(header);
  FILE* pipe = ::popen(command.c_str(), "r");
  // Without a pipe the map stays empty, so a test that looks up "exit" gets an empty text and
  // fails its comparison with "0".
  if (!pipe) return fields;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t space = text.find(' ');
    // Splits at the first space: "OSDLanguage 23" becomes the key OSDLanguage with the value 23. A
    // line without a space is dropped.
    if (space == std::string::npos) continue;
    fields[text.substr(0, space)] = text.substr(space + 1);
  }
  const int status = ::pclose(pipe);
  // The exit code is kept among the fields under a name of its own. A decoder ended by a signal
  // gives -1, which differs from each real exit code.
  fields["exit"] = std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return fields;
}

// Writes the high half of each byte first, two digits per byte. The code "1000001" with its ending
// zero, n = 8, gives 3130303030303100.
std::string Hex(const void* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; i++) {
    const uint8_t b = static_cast<const uint8_t*>(data)[i];
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Cleans up on both sides of a test, so neither an earlier run nor a failed test leaves state
// behind. unlink() does not remove a folder, so rmdir() follows it for the test that puts a folder
// in the file's place. Both calls may fail when nothing is there, and their results are ignored.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { Fresh(); }
  // A set with nothing stored, as the program starts.
  static void Fresh() {
    ::unlink(InfoPath().c_str());
    ::rmdir(InfoPath().c_str());
    ::unlink(BacklightPath().c_str());
    appcfg::ClearForTest();
    cfgfake::Reset();
  }
  // The next start of the program: the records in memory are gone, the files stay.
  static void Restart() {
    // Only the recorded calls are cleared with the records. The answers a test has set stay valid
    // for the next start.
    appcfg::ClearForTest();
    cfgfake::ClearCalls();
  }
  static int32_t Get(int (*getter)(int32_t*)) {
    // An unlikely start value, so a getter that returns 0 without writing its output shows up in
    // the comparison that follows.
    int32_t value = -12345;
    EXPECT_EQ(getter(&value), 0);
    return value;
  }
};

// ------------------------------------------------------------------ first start and restore

TEST_F(ConfigTest, FirstStartAppliesTheDefaultsAndWritesBothFiles) {
  // With neither file present, Init has to fall back to the defaults and store both records
  // itself, since the test makes no save call.
  APP_CFG_Init();
  EXPECT_STREQ(APP_CFG_GetZipCode(), "1000001");
  EXPECT_EQ(Get(APP_CFG_GetOSDLanguage), 23);
  EXPECT_EQ(Get(APP_CFG_GetLastTVSource), 111);
  EXPECT_EQ(Get(APP_CFG_GetDigitalArea), 23);
  ASSERT_TRUE(Exists(InfoPath()));
  ASSERT_TRUE(Exists(BacklightPath()));
  // Exactly one write per record: the defaults are stored once, not once per field.
  EXPECT_EQ(appcfg::InfoWrites(), 1u);
  EXPECT_EQ(appcfg::BacklightWrites(), 1u);
  EXPECT_EQ(cfgfake::CallsTo("Peer_ReceiverInfoSet"),
            std::vector<std::string>{"Peer_ReceiverInfoSet(0x1c7, 0x1b, 1000001)"});

  // What the file holds, read by a decoder we did not write with the store.
  auto stored = PythonDecode(InfoPath());
  // Checked first because a decoder that did not run leaves the other fields empty, and their
  // failures would then say little.
  EXPECT_EQ(stored["exit"], "0");
  EXPECT_EQ(stored["StoreWord"], std::to_string(0x12121212));
  // Eight bytes are compared, so the zero after the seven digits has to be stored too.
  EXPECT_EQ(stored["ZipCode"], Hex("1000001", 8));
  EXPECT_EQ(stored["OSDLanguage"], "23");
  EXPECT_EQ(stored["LastTVSource"], "111");
  EXPECT_EQ(stored["DTVSPDIFOutMode"], "3");
  // The hour and minute are fixed at 13:00, while the day is taken from the toolkit's clock. The
  // fake clock says day 16 at 9:41, so the two sources cannot be confused.
  EXPECT_EQ(stored["AutoTurnOnTime.hour"], "13");
  EXPECT_EQ(stored["AutoTurnOnTime.min"], "0");
  EXPECT_EQ(stored["AutoTurnOnTime.day"], "16");
  EXPECT_EQ(stored["Reserved788[1]"], "100");
  EXPECT_EQ(stored["BSKeyMap[0]"], "101");

  const std::vector<uint8_t> backlight = StoredRecord(APP_CFG_BACKLIGHT_FILE, APP_CFG_BACKLIGHT_SIZE);
  ASSERT_EQ(backlight.size(), APP_CFG_BACKLIGHT_SIZE);
  // The record is five big-endian words: the store word, then four levels. Word 2, at bytes 8 to
  // 11, is the one whose default is 100.
  const uint32_t expected[5] = {0x68686666, 40, 100, 40, 40};
  for (int i = 0; i < 5; i++) EXPECT_EQ(plat::LoadBe32(&backlight[4 * i]), expected[i]) << "word " << i;
}

TEST_F(ConfigTest, SecondStartReadsTheStoredCopyBackAndWritesNothing) {
  APP_CFG_Init();
  APP_CFG_SetLastTVSource(113);
  APP_CFG_SetZipCode("2220001");
  APP_CFG_SetVideoStandardBacklight(77);
  // Saves explicitly, so the 77 is on disk whether or not the setter stores it.
  Backlight_CFG_SaveInfo();
  // The whole file is kept for comparison, which also catches a rewrite that the counters would
  // miss.
  const std::vector<uint8_t> before = tvtest::ReadFile(InfoPath());

  Restart();
  APP_CFG_Init();
  EXPECT_EQ(Get(APP_CFG_GetLastTVSource), 113);
  EXPECT_STREQ(APP_CFG_GetZipCode(), "2220001");
  EXPECT_EQ(Get(APP_CFG_GetVideoStandardBacklight), 77);
  // Restart() also sets the write counters back, so zero here means that the restore wrote nothing
  // at all.
  EXPECT_EQ(appcfg::InfoWrites(), 0u);
  EXPECT_EQ(appcfg::BacklightWrites(), 0u);
  EXPECT_EQ(tvtest::ReadFile(InfoPath()), before);
  // Applying the defaults sets the audio output mode, as the menu restore test shows, so the
  // missing call proves that this path was not taken.
  EXPECT_TRUE(cfgfake::CallsTo("Corv_Ttk_Audio_SetAudioOutMode").empty()) << "no defaults on a restore";
}

// A stored copy is taken only whole: exactly the record's size and the store word.
TEST_F(ConfigTest, RefusedStoredCopiesGiveTheDefaults) {
  APPInfo valid;
  // Clears the fields that the test does not set, so the encoded bytes are the same on each run.
  std::memset(&valid, 0, sizeof valid);
  valid.StoreWord = APP_CFG_INFO_WORD;
  valid.LastTVSource = 501;
  // Copies eight bytes: seven digits and the ending zero of the literal.
  std::memcpy(valid.ZipCode, "5550005", 8);
  std::vector<uint8_t> good(APP_CFG_INFO_SIZE);
  appcfg::EncodeInfo(valid, good.data());

  struct Case {
    const char* what;
    std::vector<uint8_t> stored;
  };
  std::vector<Case> cases;
  cases.push_back({"foreign store word", good});
  // Changes the first byte of the store word from 0x12 to 0x13 and leaves the size right, so the
  // word alone must cause the refusal.
  cases.back().stored[0] = 0x13;
  // Here the store word is intact and the size is wrong by one, and the next case does the same in
  // the other direction. A check for a minimum size only would let one of them through.
  cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  cases.push_back({"one byte long", good});
  cases.back().stored.push_back(0);
  cases.push_back({"empty", {}});
  cases.push_back({"only the store word", std::vector<uint8_t>(good.begin(), good.begin() + 4)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous pass ended with a valid file and filled records, so each case needs a clean
    // start.
    Fresh();
    ASSERT_EQ(Corv_Util_WriteConfig(APP_CFG_INFO_FILE, c.stored.data(), static_cast<unsigned>(c.stored.size())), 0);
    // The direct restore reports the refusal. Init then meets the same file, and has to apply the
    // defaults and replace it.
    EXPECT_EQ(APP_CFG_RestoreInfo(), -1);
    APP_CFG_Init();
    EXPECT_STREQ(APP_CFG_GetZipCode(), "1000001");
    EXPECT_EQ(Get(APP_CFG_GetLastTVSource), 111);
    EXPECT_EQ(StoredRecord(APP_CFG_INFO_FILE, APP_CFG_INFO_SIZE).size(), APP_CFG_INFO_SIZE) << "rewritten whole";
  }

  // The same record, whole, is taken.
  Fresh();
  // The control for the cases above: the unaltered bytes are accepted, so those refusals come from
  // the altered word or size and not from the way the record was built.
  ASSERT_EQ(Corv_Util_WriteConfig(APP_CFG_INFO_FILE, good.data(), APP_CFG_INFO_SIZE), 0);
  EXPECT_EQ(APP_CFG_RestoreInfo(), 0);
  EXPECT_EQ(Get(APP_CFG_GetLastTVSource), 501);
  EXPECT_STREQ(APP_CFG_GetZipCode(), "5550005");
}

TEST_F(ConfigTest, BacklightRecordRefusesAForeignWordOrSize) {
  // Four different levels, so the getter's 12 shows that the dynamic level is read from the second
  // of them and not from a neighbour.
  APPBacklightInfo valid{APP_CFG_BACKLIGHT_WORD, 11, 12, 13, 14};
  uint8_t good[APP_CFG_BACKLIGHT_SIZE];
  appcfg::EncodeBacklight(valid, good);
  ASSERT_EQ(Corv_Util_WriteConfig(APP_CFG_BACKLIGHT_FILE, good, sizeof good), 0);
  EXPECT_EQ(Backlight_CFG_Init(), 0);
  EXPECT_EQ(Get(APP_CFG_GetVideoDynimicBacklight), 12);

  // Flips the lowest bit of the store word's last byte, turning 0x68686666 into 0x68686667.
  good[3] ^= 1;
  ASSERT_EQ(Corv_Util_WriteConfig(APP_CFG_BACKLIGHT_FILE, good, sizeof good), 0);
  // The accepted record is still in memory. Without the restart, the getter below could return the
  // old 12 whatever the restore did.
  Restart();
  EXPECT_EQ(Backlight_CFG_Init(), -1);
  // 100 is the default for this level, so a refused record is replaced by the defaults and not
  // left empty.
  EXPECT_EQ(Get(APP_CFG_GetVideoDynimicBacklight), 100);
  ASSERT_EQ(Corv_Util_WriteConfig(APP_CFG_BACKLIGHT_FILE, good, sizeof good - 1), 0);
  EXPECT_EQ(Backlgith_CFG_RestoreInfo(), -1);
}

// ------------------------------------------------------------------ saves

TEST_F(ConfigTest, UnchangedSavesWriteNothing) {
  APP_CFG_Init();
  // Init has already written once, so the later checks count from here.
  const uint32_t writes = appcfg::InfoWrites();
  APP_CFG_SaveInfo();
  APP_CFG_SaveInfo();
  APP_CFG_SetLastTVSource(111);
  APP_CFG_SetBSCSPower(1);        // always saves; the record is unchanged
  APP_CFG_SetZipCode("1000001");  // the same 7 characters, whatever follows
  APP_CFG_SetZipCode("1000001-and-more");
  // Rebuilds the table from the fixed defaults it already holds, so the save after it finds
  // nothing new to store.
  APP_CFG_ResetBSDirectKeyMap();
  APP_CFG_SaveInfo();
  EXPECT_EQ(appcfg::InfoWrites(), writes);

  APP_CFG_SetLastTVSource(154);
  APP_CFG_SetLastTVSource(154);
  // The first call changes 111 to 154 and is stored. The second finds 154 already there, so the
  // count rises by one and not by two.
  EXPECT_EQ(appcfg::InfoWrites(), writes + 1);

  // A missing stored copy is written again by the next save, changed or not.
  ASSERT_EQ(::unlink(InfoPath().c_str()), 0);
  // The record has not changed since its last write, so comparing contents alone would skip this
  // save. The store must also notice that the file is gone.
  APP_CFG_SaveInfo();
  EXPECT_EQ(appcfg::InfoWrites(), writes + 2);
  EXPECT_TRUE(Exists(InfoPath()));
}

// A write that fails is reported, tried again, and the next save writes the record.
TEST_F(ConfigTest, AFailedWriteIsReportedAndTheNextSaveWrites) {
  APP_CFG_Init();
  // The file has to go first, because mkdir() fails while something has that name.
  ASSERT_EQ(::unlink(InfoPath().c_str()), 0);
  ASSERT_EQ(::mkdir(InfoPath().c_str(), 0755), 0);  // the store cannot replace a folder
  const uint32_t writes = appcfg::InfoWrites();
  // The record is unchanged here as well. The save is attempted because no readable stored copy
  // exists, and its failure reaches the caller.
  EXPECT_EQ(APP_CFG_SaveInfo(), -1);
  // The setter reports success for the change in memory although its own save cannot succeed. The
  // value reaches the file only with a later save.
  EXPECT_EQ(APP_CFG_SetLastTVSource(155), 0);  // kept in memory
  // The counter covers completed writes, so the failed attempts leave it as it was.
  EXPECT_EQ(appcfg::InfoWrites(), writes);

  ASSERT_EQ(::rmdir(InfoPath().c_str()), 0);
  EXPECT_EQ(APP_CFG_SaveInfo(), 0);
  EXPECT_EQ(appcfg::InfoWrites(), writes + 1);
  // Drops the records from memory, so the 155 read below can only come from the file.
  Restart();
  EXPECT_EQ(APP_CFG_RestoreInfo(), 0);
  EXPECT_EQ(Get(APP_CFG_GetLastTVSource), 155);
}

// ------------------------------------------------------------------ stored layout

// Every field gets its own value; the independent decoder must find each at its offset.
TEST_F(ConfigTest, PythonDecoderFindsEveryFieldAtItsOffset) {
  APPInfo r;
  std::memset(&r, 0, sizeof r);
  std::map<std::string, std::string> want;
  // The first word has the bytes 01 02 03 04 and the second 02 03 04 05. Four different bytes
  // expose a wrong byte order, and a value of its own for each word exposes a wrong offset.
  uint32_t next = 0x01020304;
  auto word = [&](uint32_t& field, const std::string& name) {
    field = next;
    next += 0x01010101;
    want[name] = std::to_string(field);
  };
  // The byte fields take the values 0x81 to 0xC5 without wrapping. All have the top bit set, so a
  // decoder that reads them as signed would print negative numbers.
  uint8_t next_byte = 0x81;
  auto byte = [&](uint8_t& field, const std::string& name) {
    field = next_byte++;
    want[name] = std::to_string(field);
  };
  // Names each element as the decoder prints it, for example AspectRatio[0] to AspectRatio[5].
  auto words = [&](uint32_t* field, int n, const std::string& name) {
    for (int i = 0; i < n; i++) word(field[i], name + "[" + std::to_string(i) + "]");
  };
  // A byte array is expected as a single hex text and not as one entry per element.
  auto bytes = [&](void* field, size_t n, const std::string& name) {
    for (size_t i = 0; i < n; i++) static_cast<uint8_t*>(field)[i] = next_byte++;
    want[name] = Hex(field, n);
  };
  // The two dates differ only in the year. 0x1234 has two unlike bytes, so swapping them would
  // give 0x3412 and fail. Each date adds seven entries to the expected map.
  auto date = [&](AribDateTime& t, const std::string& name, uint16_t year) {
    t = AribDateTime{year, 11, 29, 6, 23, 58, 59};
    const char* parts[] = {"year", "month", "day", "week", "hour", "min", "sec"};
    const unsigned values[] = {year, 11, 29, 6, 23, 58, 59};
    for (int i = 0; i < 7; i++) want[name + "." + parts[i]] = std::to_string(values[i]);
  };
  // This puts 0x01020304 in the store word, not the value a restore accepts. Encoding does not
  // mind, and the proper word is set before the record is decoded.
  word(r.StoreWord, "StoreWord");
  byte(r.BlueScreenEnable, "BlueScreenEnable");
  words(r.AspectRatio, 6, "AspectRatio");
  word(r.AutoTurnOffMode, "AutoTurnOffMode");
  date(r.AutoTurnOffTime, "AutoTurnOffTime", 2031);
  word(r.AutoTurnOnMode, "AutoTurnOnMode");
  date(r.AutoTurnOnTime, "AutoTurnOnTime", 0x1234);
  bytes(r.ZipCode, 8, "ZipCode");
  word(r.DigitalArea, "DigitalArea");
  word(r.AnalogArea, "AnalogArea");
  byte(r.SDSetting, "SDSetting");
  byte(r.CCSetting, "CCSetting");
  word(r.CCLanguage, "CCLanguage");
  word(r.SDLanguage, "SDLanguage");
  byte(r.AutoDownLoad, "AutoDownLoad");
  word(r.BSCSPower, "BSCSPower");
  word(r.CommSetting0, "CommSetting0");
  word(r.CommPhoneSetting4, "CommPhoneSetting4");
  word(r.CommSetting1, "CommSetting1");
  word(r.CommSetting2, "CommSetting2");
  word(r.Reserved108, "Reserved108");
  word(r.CommPhoneSetting5, "CommPhoneSetting5");
  word(r.Reserved116, "Reserved116");
  words(r.ISDBTKeyMap, 13, "ISDBTKeyMap");
  words(r.BSKeyMap, 13, "BSKeyMap");
  words(r.ISDBTValidKeyMap, 13, "ISDBTValidKeyMap");
  words(r.BSValidKeyMap, 13, "BSValidKeyMap");
  words(r.CS1KeyMap, 13, "CS1KeyMap");
  words(r.CS1ValidKeyMap, 13, "CS1ValidKeyMap");
  words(r.CS2KeyMap, 13, "CS2KeyMap");
  words(r.CS2ValidKeyMap, 13, "CS2ValidKeyMap");
  words(r.ATVKeyMap, 13, "ATVKeyMap");
  words(r.ATVValidKeyMap, 13, "ATVValidKeyMap");
  word(r.OSDTimeOutMode, "OSDTimeOutMode");
  word(r.OSDTransparency, "OSDTransparency");
  word(r.OSDLanguage, "OSDLanguage");
  byte(r.LastCSSource, "LastCSSource");
  word(r.LastTVSource, "LastTVSource");
  word(r.DigitalServiceType, "DigitalServiceType");
  word(r.IPEthType, "IPEthType");
  word(r.ProxyUsage, "ProxyUsage");
  word(r.DNSType, "DNSType");
  bytes(r.UserIPList, 16, "UserIPList");
  bytes(r.CurIPList, 16, "CurIPList");
  bytes(r.UserDNS, 8, "UserDNS");
  bytes(r.AutoDNS, 8, "AutoDNS");
  word(r.ProxyAddress, "ProxyAddress");
  word(r.ProxyPort, "ProxyPort");
  word(r.PowerConsumption, "PowerConsumption");
  byte(r.bEPGDownLoadFromStandby, "bEPGDownLoadFromStandby");
  byte(r.RainBroadcast, "RainBroadcast");
  word(r.NoiseReduction, "NoiseReduction");
  byte(r.DCI, "DCI");
  byte(r.CinemaMode, "CinemaMode");
  byte(r.DynamicBacklight, "DynamicBacklight");
  word(r.ESDownloadTime, "ESDownloadTime");
  word(r.BSLogoDownloadTime, "BSLogoDownloadTime");
  word(r.CSLogoDownloadTime, "CSLogoDownloadTime");
  word(r.FLDownloadTime, "FLDownloadTime");
  word(r.DTVSPDIFOutMode, "DTVSPDIFOutMode");
  word(r.LNBFlag, "LNBFlag");
  word(r.DTVInfoSet, "DTVInfoSet");
  word(r.ATVDualAudio, "ATVDualAudio");
  word(r.DTVDualAudio, "DTVDualAudio");
  byte(r.EPGDownloadFinished, "EPGDownloadFinished");
  byte(r.ExbibionGuiderEnable, "ExbibionGuiderEnable");
  byte(r.RepackScheduleFlag, "RepackScheduleFlag");
  words(r.Reserved788, 4, "Reserved788");
  word(r.RepackChannelStatus, "RepackChannelStatus");

  uint8_t encoded[APP_CFG_INFO_SIZE];
  appcfg::EncodeInfo(r, encoded);
  const std::string path = tvtest::Root() + "/layout.bin";
  tvtest::WriteFile(path, encoded, sizeof encoded);
  // The file holds the bare record, so the decoder is told to skip no header.
  auto decoded = PythonDecode(path, 0);
  EXPECT_EQ(decoded["exit"], "0");
  // The exit code is not a field of the record. With it removed, the maps must match both ways: a
  // field that only the decoder knows, or only this test fills, is a failure.
  decoded.erase("exit");
  EXPECT_EQ(decoded, want);

  // The record's own reading gives back the same bytes.
  r.StoreWord = APP_CFG_INFO_WORD;
  appcfg::EncodeInfo(r, encoded);
  // Left without initial values on purpose of the check: DecodeInfo must fill each field that the
  // second encoding reads.
  APPInfo back;
  ASSERT_TRUE(appcfg::DecodeInfo(encoded, sizeof encoded, &back));
  uint8_t again[APP_CFG_INFO_SIZE];
  appcfg::EncodeInfo(back, again);
  // Compares the encoded bytes and not the two structs, whose padding may differ.
  EXPECT_EQ(0, std::memcmp(encoded, again, sizeof encoded));
}

// ------------------------------------------------------------------ accessors

TEST_F(ConfigTest, AccessorKindsKeepTheirRules) {
  APP_CFG_Init();
  // Moves the language away from its default 23. Otherwise the case that turns 5 into 23 would
  // change nothing and make no write.
  APP_CFG_SetOSDLanguage(0);
  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
    std::function<int64_t()> read;  // the field afterwards
    int64_t value;
    uint32_t writes;  // stored writes the call makes
  };
  // The start value 0xEE differs from the expected 1, so a getter that does not write is noticed.
  auto blue = [] {
    uint8_t v = 0xEE;
    APP_CFG_GetBlueScreenEnable(&v);
    return int64_t{v};
  };
  auto language = [] { return int64_t{Get(APP_CFG_GetOSDLanguage)}; };
  // Shared by the aspect getter cases and not reset between them. It stays -7 through the groups
  // that have no ratio, until group 2 writes 10.
  int32_t aspect_out = -7;
  auto aspect = [&aspect_out] { return int64_t{aspect_out}; };
  // The setter cases leave other group numbers in the fake, so the reader switches back to group 2
  // before it reads that group's ratio.
  auto group2 = [] {
    cfgfake::Answers().video_group = 2;
    int32_t v = 0;
    APP_CFG_GetAspectRatio(&v);
    return int64_t{v};
  };
  auto comm3 = [] {
    int32_t v = -7;
    APP_CFG_GetCommSetting(3, &v);
    return int64_t{v};
  };
  auto group = [](int32_t g) { cfgfake::Answers().video_group = g; };
  // The cases run in order on one record, and several rely on the one before. Setting 0x101 stores
  // 1, so 0x201, whose low byte is also 1, makes no write. Likewise, the repeated ratio 4 counts
  // as unchanged only because the previous case stored it. A new case must be placed with this in
  // mind.
  const std::vector<Case> cases = {
      {"byte setter keeps the low byte", [] { return APP_CFG_SetBlueScreenEnable(0x101); }, 0, blue, 1, 1},
      {"byte setter compares the low byte", [] { return APP_CFG_SetBlueScreenEnable(0x201); }, 0, blue, 1, 0},
      {"language 5 becomes 23", [] { return APP_CFG_SetOSDLanguage(5); }, -1, language, 23, 1},
      {"language 0 is kept", [] { return APP_CFG_SetOSDLanguage(0); }, 0, language, 0, 1},
      {"aspect get, unknown path", [&] { group(-1); return APP_CFG_GetAspectRatio(&aspect_out); }, 1, aspect, -7, 0},
      {"aspect get, group 7", [&] { group(7); return APP_CFG_GetAspectRatio(&aspect_out); }, 0, aspect, -7, 0},
      {"aspect get, group 6 has no word", [&] { group(6); return APP_CFG_GetAspectRatio(&aspect_out); }, 1, aspect, -7, 0},
      {"aspect get, group 2", [&] { group(2); return APP_CFG_GetAspectRatio(&aspect_out); }, 0, aspect, 10, 0},
      {"aspect set, unknown path", [&] { group(-1); return APP_CFG_SetAspectRatio(4); }, 1, group2, 10, 0},
      {"aspect set, group 7", [&] { group(7); return APP_CFG_SetAspectRatio(4); }, 0, group2, 10, 0},
      {"aspect set, group 9", [&] { group(9); return APP_CFG_SetAspectRatio(4); }, 1, group2, 10, 0},
      {"aspect set, group 2", [&] { group(2); return APP_CFG_SetAspectRatio(4); }, 0, group2, 4, 1},
      {"aspect set, same ratio", [&] { group(2); return APP_CFG_SetAspectRatio(4); }, 0, group2, 4, 0},
      {"communication item 3 is ignored", [] { return APP_CFG_SetCommSetting(3, 9); }, 0, comm3, -7, 0},
      {"communication item 2", [] { return APP_CFG_SetCommSetting(2, 9); },
       0, [] { int32_t v = 0; APP_CFG_GetCommSetting(2, &v); return int64_t{v}; }, 9, 1},
      {"telephone item 5", [] { return APP_CFG_SetCommPhoneSetting(5, 6); },
       0, [] { int32_t v = 0; APP_CFG_GetCommPhoneSetting(5, &v); return int64_t{v}; }, 6, 1},
      {"telephone item 1 is ignored", [] { return APP_CFG_SetCommPhoneSetting(1, 6); },
       0, [] { int32_t v = -7; APP_CFG_GetCommPhoneSetting(1, &v); return int64_t{v}; }, -7, 0},
      {"standard backlight 0 refused", [] { return APP_CFG_SetVideoStandardBacklight(0); },
       -1, [] { return int64_t{Get(APP_CFG_GetVideoStandardBacklight)}; }, 40, 0},
      {"dynamic backlight kept, not saved", [] { return APP_CFG_SetVideoDynimicBacklight(90); },
       0, [] { return int64_t{Get(APP_CFG_GetVideoDynimicBacklight)}; }, 90, 0},
      {"null output", [] { return APP_CFG_GetLastTVSource(nullptr); },
       -1, [] { return int64_t{Get(APP_CFG_GetLastTVSource)}; }, 111, 0},
      {"null postal code", [] { return APP_CFG_SetZipCode(nullptr); },
       -1, [] { return int64_t{APP_CFG_GetZipCode()[0]}; }, '1', 0},
      {"short postal code", [] { return APP_CFG_SetZipCode("12"); }, 0,
       [] { return int64_t{std::memcmp(APP_CFG_GetZipCode(), "12\0\0\0\0\0", 8)}; }, 0, 1},
      {"value getter of a byte", [] { return APP_CFG_SetRainBroadcast(0x300); }, 0,
       [] { return int64_t{APP_CFG_GetRainBroadcast()}; }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t writes = appcfg::InfoWrites();
    EXPECT_EQ(c.call(), c.result);
    // Taken before the field is read, so the difference covers only the call being tested.
    EXPECT_EQ(appcfg::InfoWrites() - writes, c.writes);
    EXPECT_EQ(c.read(), c.value);
  }
  // The aspect word of group 2 lies at offset 16.
  EXPECT_EQ(PythonDecode(InfoPath())["AspectRatio[2]"], "4");
}

TEST_F(ConfigTest, VideoBacklightFollowsThePictureMode) {
  APP_CFG_Init();
  const uint32_t writes = appcfg::BacklightWrites();
  // Mode 3 starts at 100 and the others at 40, so mode 3 is seen to use a level of its own even
  // before anything is set.
  const struct {
    int32_t mode;
    int32_t before;  // the mode's default
  } modes[] = {{0, 40}, {1, 40}, {2, 40}, {3, 100}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    cfgfake::Answers().picture_mode = m.mode;
    EXPECT_EQ(Get(APP_CFG_GetVideoBacklight), m.before);
    // Gives the modes 60, 61, 62 and 63, so each stored word can be traced back to the mode that
    // wrote it.
    EXPECT_EQ(APP_CFG_SetVideoBacklight(60 + m.mode), 0);
    EXPECT_EQ(Get(APP_CFG_GetVideoBacklight), 60 + m.mode);
  }
  EXPECT_EQ(appcfg::BacklightWrites(), writes + 4);
  const std::vector<uint8_t> stored = StoredRecord(APP_CFG_BACKLIGHT_FILE, APP_CFG_BACKLIGHT_SIZE);
  ASSERT_EQ(stored.size(), APP_CFG_BACKLIGHT_SIZE);
  // The words are not in mode order. After the store word come the levels for modes 1, 3, 2 and 0,
  // at offsets 4, 8, 12 and 16.
  EXPECT_EQ(plat::LoadBe32(&stored[4]), 61u);   // mode 1
  EXPECT_EQ(plat::LoadBe32(&stored[8]), 63u);   // mode 3
  EXPECT_EQ(plat::LoadBe32(&stored[12]), 62u);  // mode 2
  EXPECT_EQ(plat::LoadBe32(&stored[16]), 60u);  // mode 0

  // Mode 5 has no level. Both calls still return 0, but the output keeps its -3 and nothing is
  // stored, so the return value alone does not tell a caller that a level was found.
  cfgfake::Answers().picture_mode = 5;
  int32_t out = -3;
  EXPECT_EQ(APP_CFG_GetVideoBacklight(&out), 0);
  EXPECT_EQ(out, -3);
  EXPECT_EQ(APP_CFG_SetVideoBacklight(99), 0);
  EXPECT_EQ(appcfg::BacklightWrites(), writes + 4);
}

// ------------------------------------------------------------------ the menu's restore

TEST_F(ConfigTest, MenuRestoreKeepsPostalCodeLanguageAndKeysAndAppliesTheRest) {
  // Moves both kinds of setting away from their defaults: those the restore must keep and those it
  // must put back. A field still at its default would pass either way.
  APP_CFG_Init();
  APP_CFG_SetZipCode("2220001");
  APP_CFG_SetOSDLanguage(0);
  APP_CFG_SetLNBFlag(1);
  APP_CFG_SetLastTVSource(154);
  APP_CFG_SetBlueScreenEnable(1);
  APP_CFG_SetCommSetting(1, 7);
  const AribDateTime old_turn_on{2020, 1, 2, 4, 7, 30, 0};
  APP_CFG_SetAutoTurnOnTime(&old_turn_on);
  APP_CFG_GetBSDirectKeyMapPointer()[1] = 999;
  APP_CFG_GetValidISDBTDirectKeyMapPointer()[3] = 0x400;
  APP_CFG_GetATVDirectKeyMapPointer()[12] = 0;
  // The key maps were changed through pointers into the record, which no setter sees, so they need
  // a save of their own.
  APP_CFG_SaveInfo();
  APP_CFG_SetVideoStandardBacklight(77);
  // Drops the calls made by the setup, so the list compared below holds only those of the restore.
  cfgfake::ClearCalls();

  EXPECT_EQ(APP_CFG_UserMenuRestoreDefaultInfo(), 0);

  EXPECT_STREQ(APP_CFG_GetZipCode(), "2220001");
  EXPECT_EQ(Get(APP_CFG_GetOSDLanguage), 0);
  EXPECT_EQ(Get(APP_CFG_GetLNBFlag), 1);
  EXPECT_EQ(APP_CFG_GetBSDirectKeyMapPointer()[1], 999u);
  EXPECT_EQ(APP_CFG_GetValidISDBTDirectKeyMapPointer()[3], 0x400u);
  EXPECT_EQ(APP_CFG_GetATVDirectKeyMapPointer()[12], 0u);
  EXPECT_EQ(Get(APP_CFG_GetLastTVSource), 111);
  EXPECT_EQ(Get(APP_CFG_GetVideoStandardBacklight), 40);
  AribDateTime turn_on{};
  ASSERT_EQ(APP_CFG_GetAutoTurnOnTime(&turn_on), 0);
  // The new turn-on time takes its date and seconds from the fake clock and only its hour and
  // minute from the defaults. Nothing of the old 7:30 in 2020 may remain.
  const AribDateTime& now = cfgfake::Answers().now;
  EXPECT_EQ(turn_on.year, now.year);
  EXPECT_EQ(turn_on.month, now.month);
  EXPECT_EQ(turn_on.day, now.day);
  EXPECT_EQ(turn_on.week, now.week);
  EXPECT_EQ(turn_on.hour, 13);
  EXPECT_EQ(turn_on.min, 0);
  EXPECT_EQ(turn_on.sec, now.sec);

  // The complete list in order, so an extra, missing or moved call fails. The postal code passed
  // on is the kept 2220001, not the default. The name servers are set but no address list, because
  // the fake link is down. The picture backlight is read as 55 and set again for window 0.
  const std::vector<std::string> applied = {
      "Corv_Ttk_Time_GetSystemTime()",
      "Corv_Ttk_Audio_SetAudioOutMode(3)",
      "dtpPara_SetDNS(0.0.0.0.0.0.0.0)",
      "APP_Video_SetBlueScreenEnable(0)",
      "APP_Video_SetAspectRatio(10)",
      "APP_SYS_SetZipCode(2220001)",
      "APP_SYS_SetDigitalArea(23)",
      "APP_CC_SetCCLanguage(0)",
      "APP_CC_SetSDLanguage(0)",
      "APP_CC_SetCCDecoder(0)",
      "APP_CC_SetSDDecoder(0)",
      "APP_SYS_SetBSCSPower(1)",
      "APP_SYS_SetCommSetting(0, 0)",
      "APP_SYS_SetCommSetting(2, 1)",
      "APP_SYS_SetCommSetting(1, 2)",
      "APP_SYS_SetCommPhoneSetting(4, 0)",
      "APP_SYS_SetCommPhoneSetting(5, 0)",
      "APP_Video_GetBacklight()",
      "APP_Video_SetBacklight(0, 55)",
      "APP_SYS_SetOSDTransparency(0)",
      "APP_SYS_SetPowerConsumption(0)",
  };
  EXPECT_EQ(cfgfake::Calls(), applied);

  // Both records are stored as they are now.
  Restart();
  // The test has not saved since the restore, so finding these values in the files shows that the
  // restore stores both records itself.
  ASSERT_EQ(APP_CFG_RestoreInfo(), 0);
  EXPECT_STREQ(APP_CFG_GetZipCode(), "2220001");
  EXPECT_EQ(Get(APP_CFG_GetLastTVSource), 111);
  ASSERT_EQ(Backlgith_CFG_RestoreInfo(), 0);
  EXPECT_EQ(Get(APP_CFG_GetVideoStandardBacklight), 40);
}

TEST_F(ConfigTest, DefaultsApplyTheAddressListOnlyWithALink) {
  // The loop value is both the fake link state and the expected number of address list calls: none
  // without a link, one with it.
  for (int linked : {0, 1}) {
    SCOPED_TRACE(linked);
    // Clears the calls of the previous pass, so the counts below belong to one restore.
    cfgfake::Reset();
    cfgfake::Answers().eth_linked = linked;
    APP_CFG_RestoreDefaultInfo(0x101);  // only the low byte counts: a full restore
    EXPECT_EQ(cfgfake::CallsTo("dtpPara_SetPriEthType").size(), static_cast<size_t>(linked));
    EXPECT_EQ(cfgfake::CallsTo("dtpPara_SetDNS").size(), 1u);
    EXPECT_STREQ(APP_CFG_GetZipCode(), "1000001");
  }
  // Only the pass with a link is left in the list here. The single entry shows mode 1 and sixteen
  // zero octets.
  EXPECT_EQ(cfgfake::CallsTo("dtpPara_SetPriEthType"),
            std::vector<std::string>{"dtpPara_SetPriEthType(1, 0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0)"});
  EXPECT_FALSE(Exists(InfoPath())) << "a defaults restore does not save";
}

// ------------------------------------------------------------------ one-touch key maps

TEST_F(ConfigTest, FullDefaultsFillTheFixedKeyMaps) {
  // Called without Init, so the tables can come only from the defaults and not from a stored copy.
  APP_CFG_RestoreDefaultInfo(1);
  struct Entry {
    const char* what;
    uint32_t* (*map)(void);
    uint32_t* (*valid)(void);
    int key;
    uint32_t value;
  };
  // Each row is checked in the key map and in its valid map, which start out equal. In these rows,
  // BS key 0 has the same 101 as key 1, and CS2 keys 11 and 12 are empty.
  const Entry entries[] = {
      {"BS key 0", APP_CFG_GetBSDirectKeyMapPointer, APP_CFG_GetValidBSDirectKeyMapPointer, 0, 101},
      {"BS key 1", APP_CFG_GetBSDirectKeyMapPointer, APP_CFG_GetValidBSDirectKeyMapPointer, 1, 101},
      {"BS key 12", APP_CFG_GetBSDirectKeyMapPointer, APP_CFG_GetValidBSDirectKeyMapPointer, 12, 222},
      {"CS1 key 5", APP_CFG_GetCS1DirectKeyMapPointer, APP_CFG_GetValidCS1DirectKeyMapPointer, 5, 55},
      {"CS1 key 1", APP_CFG_GetCS1DirectKeyMapPointer, APP_CFG_GetValidCS1DirectKeyMapPointer, 1, 1},
      {"CS2 key 4", APP_CFG_GetCS2DirectKeyMapPointer, APP_CFG_GetValidCS2DirectKeyMapPointer, 4, 300},
      {"CS2 key 11", APP_CFG_GetCS2DirectKeyMapPointer, APP_CFG_GetValidCS2DirectKeyMapPointer, 11, 0},
      {"CS2 key 12", APP_CFG_GetCS2DirectKeyMapPointer, APP_CFG_GetValidCS2DirectKeyMapPointer, 12, 0},
      {"terrestrial key 1", APP_CFG_GetISDBTDirectKeyMapPointer, APP_CFG_GetValidISDBTDirectKeyMapPointer, 1, 0},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(e.map()[e.key], e.value);
    EXPECT_EQ(e.valid()[e.key], e.value);
  }
  // The analog tables map each key to its own number, entry 0 included.
  for (uint32_t key = 0; key < APP_CFG_KEYMAP_ENTRIES; key++) {
    EXPECT_EQ(APP_CFG_GetATVDirectKeyMapPointer()[key], key);
    EXPECT_EQ(APP_CFG_GetValidATVDirectKeyMapPointer()[key], key);
  }
  // The pointers are the record's own tables: what a caller writes is what a save stores.
  APP_CFG_GetCS2DirectKeyMapPointer()[2] = 0x5a5;
  APP_CFG_SaveInfo();
  EXPECT_EQ(PythonDecode(InfoPath())["CS2KeyMap[2]"], std::to_string(0x5a5));
}

TEST_F(ConfigTest, TerrestrialRebuildTakesOnlyUsableChannels) {
  APP_CFG_Init();
  // A reference into the fake's answers, so the entries added below take effect at once.
  auto& keys = cfgfake::Answers().keys;
  // The values are, in order: has channel, has information, has service id, rate type, service id.
  // Keys with no entry, such as 3 and 6, have no channel at all.
  keys[1] = {true, true, true, 0, 0x0400};
  keys[2] = {true, true, true, 1, 0x0401};   // a rate-type-1 service
  keys[4] = {true, false, true, 0, 0x0403};  // no information record
  keys[5] = {true, true, false, 0, 0x0404};  // no service id
  // Rate type 2 is accepted, so the rule leaves out type 1 and does not demand type 0.
  keys[12] = {true, true, true, 2, 0x0408};
  // Two different marks for entry 0, so the check can tell that each table kept its own value.
  APP_CFG_GetISDBTDirectKeyMapPointer()[0] = 77;
  APP_CFG_GetValidISDBTDirectKeyMapPointer()[0] = 78;
  for (int key = 1; key <= 12; key++) {
    // Old values in all twelve entries. The rebuild has to clear the unusable keys to 0, not just
    // fill in the usable ones.
    APP_CFG_GetISDBTDirectKeyMapPointer()[key] = 50;
    APP_CFG_GetValidISDBTDirectKeyMapPointer()[key] = 50;
  }
  APP_CFG_SaveInfo();
  // Taken after the save, so it holds the old tables that the comparison at the end expects to
  // find unchanged.
  const std::vector<uint8_t> stored = tvtest::ReadFile(InfoPath());
  const uint32_t writes = appcfg::InfoWrites();

  EXPECT_EQ(APP_CFG_ResetISDBTDirectKeyMap(), 0);
  const uint32_t* map = APP_CFG_GetISDBTDirectKeyMapPointer();
  const uint32_t* valid = APP_CFG_GetValidISDBTDirectKeyMapPointer();
  EXPECT_EQ(map[0], 77u) << "entry 0 is left";
  EXPECT_EQ(valid[0], 78u);
  for (uint32_t key = 1; key <= 12; key++) {
    SCOPED_TRACE(key);
    // Only 1 and 12 pass all the conditions. Key 2 fails on its rate type, 4 on its information, 5
    // on its service id, and the rest have no channel.
    const bool usable = key == 1 || key == 12;
    EXPECT_EQ(map[key], usable ? key : 0u);
    // The map holds the key number and the valid map the service id, so key 12 gives 12 and
    // 0x0408. The fake's map is indexed for usable keys only, because operator[] would add an
    // entry for a missing key.
    EXPECT_EQ(valid[key], usable ? keys[key].service_id : 0u);
  }
  // One lookup for each of the keys 1 to 12 and none for entry 0.
  EXPECT_EQ(cfgfake::CallsTo("Corv_Ttk_Chan_Get_ChanByRctlID").size(), 12u);

  // No reset saves: the stored copy still has the previous tables.
  APP_CFG_ResetBSDirectKeyMap();
  APP_CFG_ResetCS1DirectKeyMap();
  APP_CFG_ResetCS2DirectKeyMap();
  APP_CFG_ResetATVDirectKeyMap();
  EXPECT_EQ(appcfg::InfoWrites(), writes);
  EXPECT_EQ(tvtest::ReadFile(InfoPath()), stored);
}

// ------------------------------------------------------------------ other entries

TEST_F(ConfigTest, ToolkitResetLeavesTheRecords) {
  APP_CFG_Init();
  APP_CFG_SetLastTVSource(501);
  const uint32_t writes = appcfg::InfoWrites();
  // Init makes calls of its own, which would otherwise precede the single one expected here.
  cfgfake::ClearCalls();
  EXPECT_EQ(APP_CFG_Reset(), 0);
  EXPECT_EQ(cfgfake::Calls(), std::vector<std::string>{"Corv_Ttk_CFG_Reset()"});
  EXPECT_EQ(Get(APP_CFG_GetLastTVSource), 501);
  EXPECT_EQ(appcfg::InfoWrites(), writes);
  EXPECT_EQ(APP_ModemInfoInit(), 0);
}

// Setters on several threads: each change is followed by its own save, so the last save stores a
// record holding every change (saves encode the record in the order they write it).
TEST_F(ConfigTest, ConcurrentSettersLeaveTheNewestRecordStored) {
  APP_CFG_Init();
  // A constant expression, so the thread functions can use it without capturing it.
  constexpr int kRounds = 60;
  std::vector<std::thread> threads;
  threads.emplace_back([] {
    // Each thread has fields that no other thread sets, so their final values do not depend on how
    // the threads interleave. This one ends at 60.
    for (int i = 1; i <= kRounds; i++) APP_CFG_SetESDownloadTime(static_cast<uint32_t>(i));
  });
  threads.emplace_back([] {
    for (int i = 1; i <= kRounds; i++) APP_CFG_SetBSLogoDownloadTime(static_cast<uint32_t>(1000 + i));
  });
  threads.emplace_back([] {
    // The item is the remainder of the round by 3, so the last values are 60 for item 0, 58 for
    // item 1 and 59 for item 2.
    for (int i = 1; i <= kRounds; i++) APP_CFG_SetCommSetting(i % 3, i);
  });
  threads.emplace_back([] {
    for (int i = 1; i <= kRounds; i++) {
      int32_t v = 0;
      APP_CFG_GetLastTVSource(&v);
      // Switches between two values, so each round is a real change that needs a save. Sixty
      // rounds from 111 end at 111 again.
      APP_CFG_SetLastTVSource(v == 111 ? 113u : 111u);
    }
  });
  // All setters and their saves have to be finished before the file and the records are compared.
  for (std::thread& t : threads) t.join();

  const std::vector<uint8_t> stored = StoredRecord(APP_CFG_INFO_FILE, APP_CFG_INFO_SIZE);
  ASSERT_EQ(stored.size(), APP_CFG_INFO_SIZE);
  APPInfo on_disk;
  // Decoding checks the size and the store word. The comparisons after it show whether an older
  // record was written over a newer one.
  ASSERT_TRUE(appcfg::DecodeInfo(stored.data(), stored.size(), &on_disk));
  EXPECT_EQ(on_disk.ESDownloadTime, APP_CFG_GetESDownloadTime());
  EXPECT_EQ(on_disk.ESDownloadTime, static_cast<uint32_t>(kRounds));
  EXPECT_EQ(on_disk.BSLogoDownloadTime, 1000u + kRounds);
  EXPECT_EQ(static_cast<int32_t>(on_disk.LastTVSource), Get(APP_CFG_GetLastTVSource));
  for (int item = 0; item < 3; item++) {
    int32_t v = 0;
    APP_CFG_GetCommSetting(item, &v);
    const uint32_t stored = item == 0 ? on_disk.CommSetting0 : item == 1 ? on_disk.CommSetting1 : on_disk.CommSetting2;
    // Compared with the value in memory, so a change that was made but missed by the last save
    // shows as a difference.
    EXPECT_EQ(static_cast<int32_t>(stored), v);
  }
}

}  // namespace
