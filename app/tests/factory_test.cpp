// The factory settings store: first start and panel-dependent defaults, restore of a stored,
// foreign, short or long record, saves only on change, the watchdog command, the download-time
// slots, the stored layout and a failed write.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APP_factory.h"
#include "factory_fakes.h"
#include "factory_internal.h"
#include "platform/paths.h"

namespace {

using factory_test::Calls;
using factory_test::CallsStartingWith;

// Tells what the store wrote from the captured log lines, and builds known records to put in its
// files. Since the log is cleared neither by FreshSet nor by fac::ResetStore, the counts cover the
// whole test, across simulated restarts.
class FactoryStore : public factory_test::StoreTest {
 protected:
  FacInfo Info() {
    FacInfo info;
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns one.
    EXPECT_EQ(APP_FAC_GetInfo(&info), 0);
    return info;
  }
  // Matches the text anywhere in a line and counts a line once, however often the text occurs in
  // it.
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(LogLines().begin(), LogLines().end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  // Lines for failed attempts contain the first text too, so they are subtracted. One good write
  // followed by three failed attempts gives 4 - 3 = 1.
  int FacWrites() const { return Count("Write /etc/arib/FacInfo ") - Count("Write /etc/arib/FacInfo failed"); }
  int PanelWrites() const { return Count("Write /etc/backup/PanelWBCfg ") - Count("Write /etc/backup/PanelWBCfg failed"); }
  // A record with every field away from its default, encoded with the given store word.
  static FacInfo Distinct() {
    FacInfo f;
    // Clears the padding along with the fields, because tests compare whole records with memcmp.
    std::memset(&f, 0, sizeof f);
    f.AudioDelay = 7;
    f.Spread = 1;
    for (int i = 0; i < 10; i++) f.Bright[i] = 1000 + i;
    f.PowerMode = 5;
    f.AgingMode = 1;
    f.FacOption = 9;
    f.AgeLimit = 16;
    // Copies exactly four characters with no terminator, so the field has to be read with an
    // explicit length.
    std::memcpy(f.Passwd, "8264", 4);
    f.PrescaleI2SADIN = 1;
    f.SpreadValue = 9;
    f.EPGDownloadTime[1].hour = 23;
    f.Hotel.HotelMode = 1;
    // A negative value shows that the sign survives the single stored byte: -5 is stored as 256 -
    // 5 = 251, or 0xfb.
    f.Hotel.MaxVolume = -5;
    f.Hotel.HotelSetChan.chan_3digit_num = 0x123;
    f.Hotel.SourceLock = 0xfff;
    f.ADCCalib[2].ROffset = 0xbeef;
    f.ADCCalib[0].RGain = 0x81;
    f.LogoIndex = 9;
    f.PanelTypeIndex = 9;
    f.WatchdogFlag = 1;
    f.EPGDownloadLastTime.year = 2026;
    f.MacUpdated = 1;
    return f;
  }
  // Takes the record by value, so setting the store word here does not touch the caller's copy.
  // Distinct() leaves that word 0, and tests that compare against it must set it themselves.
  static std::vector<uint8_t> Encoded(FacInfo f, uint32_t word) {
    f.StoreWord = word;
    std::vector<uint8_t> bytes(APP_FAC_RECORD_SIZE);
    APP_FAC_EncodeInfo(&f, bytes.data());
    return bytes;
  }
};

TEST_F(FactoryStore, FirstStartWithPanel4WritesDefaultsThatTheNextStartReadsBack) {
  Board(4);
  ASSERT_EQ(APP_FAC_Init(), 0);
  const FacInfo f = Info();
  EXPECT_EQ(f.LogoIndex, 4);
  EXPECT_EQ(f.PanelTypeIndex, 4);
  uint8_t wb = 0, minmax = 0;
  ASSERT_EQ(APP_FAC_GetPanelWBIndex(&wb, &minmax), 0);
  EXPECT_EQ(wb, 1);
  EXPECT_EQ(minmax, 1);
  // Panel 4 has its own tables, so neither the restore nor the defaults send the notice that other
  // panels cause.
  EXPECT_TRUE(CallsStartingWith("notify").empty());
  EXPECT_EQ(APP_FAC_IsDefaultGenerated(), 1);
  EXPECT_EQ(f.PowerMode, 2u);
  EXPECT_EQ(f.PrescaleI2SADIN, 15u);
  EXPECT_EQ(f.PrescaleADC, 18u);
  EXPECT_EQ(f.PrescaleDEMOD, 18u);
  EXPECT_EQ(f.PrescaleHeadPhone, 60u);
  EXPECT_EQ(f.SpreadValue, 3u);
  EXPECT_EQ(f.Hotel.MaxVolume, 100);
  EXPECT_EQ(f.Hotel.StartVolume, 30);
  EXPECT_EQ(f.Hotel.initsource, 2);
  EXPECT_EQ(f.Hotel.SourceLock, 0x8A0u);
  EXPECT_EQ(f.AgingBrightness, 50);
  EXPECT_EQ(f.AgingContrast, 50);
  EXPECT_EQ(std::string(f.Passwd, 4), "0000");
  EXPECT_EQ(Calls().back(), "APP_FAC_InitMacAddr");
  // The defaults are written whole, with the panel record.
  EXPECT_EQ(FacWrites(), 1);
  const std::vector<uint8_t> file = File("/etc/arib/FacInfo");
  ASSERT_EQ(file.size(), 4 + APP_FAC_RECORD_SIZE);
  // The file is a 4-byte header followed by the record, so file bytes 4 to 7 hold the store word,
  // high byte first.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 4, file.begin() + 8), (std::vector<uint8_t>{0x5a, 0xa5, 0x00, 0x02}));
  const std::vector<uint8_t> panel = File("/etc/backup/PanelWBCfg");
  ASSERT_EQ(panel.size(), 4 + 2u);
  EXPECT_EQ(panel[4], 1);
  EXPECT_EQ(panel[5], 1);
  // The next start (a fresh process) reads them back unchanged and writes nothing.
  fac::ResetStore();
  ASSERT_EQ(APP_FAC_Init(), 0);
  FacInfo again = Info();
  // Both sides are copies taken from the store, one before and one after the simulated restart, so
  // a field lost in encoding or decoding shows up here.
  EXPECT_EQ(std::memcmp(&again, &f, sizeof f), 0);
  EXPECT_EQ(APP_FAC_IsDefaultGenerated(), 0);
  EXPECT_EQ(Count("Use Saved Fac Setting"), 1);
  // The count still includes the first start's write, so 1 means that the second start added none.
  EXPECT_EQ(FacWrites(), 1);
  EXPECT_EQ(File("/etc/arib/FacInfo"), file);
}

// Each row is run as a first start. Panel 8 shows the effect of the logo select: 0 gives logo 3
// and 1 gives logo 1. Among these rows only panels 4 and 5 expect table index 1.
TEST_F(FactoryStore, BootLogoAndPanelTablesFollowThePanelType) {
  struct Case {
    int panel, logo_select, logo, tables;
  };
  const Case cases[] = {{4, 0, 4, 1}, {5, 0, 3, 1}, {8, 0, 3, 0}, {8, 1, 1, 0}, {0, 0, 3, 0}, {3, 1, 4, 0},
                        {6, 0, 4, 0}, {7, 0, 4, 0}, {10, 0, 4, 0}, {2, 0, 1, 0}, {9, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("panel " + std::to_string(c.panel) + " logo select " + std::to_string(c.logo_select));
    // Without this the next row would restore the record that the previous row saved, instead of
    // making defaults for its own panel. It also clears the recorded notices, which are counted
    // per row.
    FreshSet();
    Board(c.panel, c.logo_select);
    APP_FAC_Init();
    const FacInfo f = Info();
    EXPECT_EQ(f.LogoIndex, c.logo);
    EXPECT_EQ(f.PanelTypeIndex, c.panel);
    // Starts from 9, which no row expects, so a getter that leaves its outputs alone fails the
    // checks.
    uint8_t wb = 9, minmax = 9;
    APP_FAC_GetPanelWBIndex(&wb, &minmax);
    EXPECT_EQ(wb, c.tables);
    EXPECT_EQ(minmax, c.tables);
    // Panels without their own tables are announced (by the restore and by the defaults).
    const size_t notices = c.tables ? 0 : 2;
    EXPECT_EQ(CallsStartingWith("notify 0x20003e").size(), notices);
  }
}

TEST_F(FactoryStore, AStoredRecordIsRestoredWhole) {
  Board(4);
  StoreRecord("/etc/arib/FacInfo", Encoded(Distinct(), APP_FAC_STORE_WORD));
  // The two index values differ so that swapped bytes would be noticed.
  StoreRecord("/etc/backup/PanelWBCfg", {3, 7});
  ASSERT_EQ(APP_FAC_RestoreInfo(), 0);
  FacInfo expected = Distinct();
  // Distinct() has 0 here, while the restored record carries the word it was encoded with.
  expected.StoreWord = APP_FAC_STORE_WORD;
  const FacInfo f = Info();
  EXPECT_EQ(std::memcmp(&f, &expected, sizeof f), 0) << "the record differs after a restore";
  uint8_t wb = 0, minmax = 0;
  APP_FAC_GetPanelWBIndex(&wb, &minmax);
  EXPECT_EQ(wb, 3);
  EXPECT_EQ(minmax, 7);
  EXPECT_EQ(Count("Use Saved Fac Setting"), 1);
  EXPECT_EQ(APP_FAC_IsDefaultGenerated(), 0);
  // Saving it again writes nothing: the stored copy is the same.
  ASSERT_EQ(APP_FAC_SaveInfo(), 0);
  EXPECT_EQ(FacWrites(), 0);
  EXPECT_EQ(PanelWrites(), 0);
}

// The record has the right size but the wrong store word. The restore reports -1, yet the
// brightness table, age limit and ADC calibration still come from the file, because the defaults
// that follow do not overwrite them. A change to the order of decoding, checking the word and
// filling defaults can break this.
TEST_F(FactoryStore, AForeignStoreWordGivesDefaultsButKeepsBrightnessAgeLimitAndADC) {
  Board(4);
  StoreRecord("/etc/arib/FacInfo", Encoded(Distinct(), 0x12121212));
  ASSERT_EQ(APP_FAC_RestoreInfo(), -1);
  ASSERT_EQ(APP_FAC_Init(), 0);
  const FacInfo f = Info();
  const FacInfo d = Distinct();
  EXPECT_EQ(std::memcmp(f.Bright, d.Bright, sizeof f.Bright), 0);
  EXPECT_EQ(f.AgeLimit, 16u);
  EXPECT_EQ(std::memcmp(f.ADCCalib, d.ADCCalib, sizeof f.ADCCalib), 0);
  // Every field with a default has it.
  EXPECT_EQ(f.AudioDelay, 0u);
  EXPECT_EQ(f.PowerMode, 2u);
  EXPECT_EQ(f.AgingMode, 0);
  EXPECT_EQ(f.FacOption, 0);
  EXPECT_EQ(std::string(f.Passwd, 4), "0000");
  EXPECT_EQ(f.PrescaleI2SADIN, 15u);
  EXPECT_EQ(f.SpreadValue, 3u);
  // The stored record had hour 23 in this slot, so 12 proves that the default replaced it.
  EXPECT_EQ(f.EPGDownloadTime[1].hour, 12);
  EXPECT_EQ(f.Hotel.HotelMode, 0);
  EXPECT_EQ(f.Hotel.MaxVolume, 100);
  EXPECT_EQ(f.Hotel.HotelSetChan.chan_3digit_num, 0);
  EXPECT_EQ(f.Hotel.SourceLock, 0x8A0u);
  EXPECT_EQ(f.LogoIndex, 4);
  EXPECT_EQ(f.PanelTypeIndex, 4);
  EXPECT_EQ(f.WatchdogFlag, 0);
  EXPECT_EQ(f.EPGDownloadLastTime.year, 0);
  EXPECT_EQ(f.MacUpdated, 0);
}

TEST_F(FactoryStore, ARecordOfAnotherSizeIsNotTaken) {
  // A full record is 224 bytes. The sizes cover an empty record, the store word alone, one byte
  // less, one byte more and exactly double.
  for (size_t size : {size_t{0}, size_t{4}, size_t{223}, size_t{225}, size_t{448}}) {
    SCOPED_TRACE(size);
    FreshSet();
    Board(4);
    std::vector<uint8_t> record = Encoded(Distinct(), APP_FAC_STORE_WORD);
    // Shrinking cuts the valid record and growing pads it with 0x55. From 4 bytes up the store
    // word stays valid, so it is the size that gets the record refused.
    record.resize(size, 0x55);
    StoreRecord("/etc/arib/FacInfo", record);
    EXPECT_EQ(APP_FAC_RestoreInfo(), -1);
    APP_FAC_RestoreDefaultInfo();
    const FacInfo f = Info();
    // Nothing of the stored bytes reached the record: the kept fields are still a fresh process's.
    EXPECT_EQ(f.Bright[0], 0);
    EXPECT_EQ(f.AgeLimit, 0u);
    EXPECT_EQ(f.ADCCalib[0].RGain, 0);
  }
}

TEST_F(FactoryStore, SettersWriteOnlyWhatChanged) {
  Board(4);
  APP_FAC_Init();
  // The first start has already written its defaults once, so this is the baseline for the counts
  // below.
  ASSERT_EQ(FacWrites(), 1);
  // "On change" setters with the value held return at once; "save" setters save, and the save
  // finds nothing changed.
  EXPECT_EQ(APP_FAC_SetLogoIndex(4), 0);
  EXPECT_EQ(APP_FAC_SetPanelTypeIndex(4), 0);
  EXPECT_EQ(APP_FAC_SetAgeLimit(0), 0);
  EXPECT_EQ(APP_FAC_SetFacOption(0), 0);
  EXPECT_EQ(APP_FAC_SetBackLightPolarity(0), 0);
  EXPECT_EQ(APP_FAC_SetPasswd("0000"), 0);
  EXPECT_EQ(APP_FAC_SetAudioDelay(0), 0);
  EXPECT_EQ(APP_FAC_SetBackLightEnable(0), 0);
  EXPECT_EQ(APP_FAC_SetUsbSwitch(0), 0);
  EXPECT_EQ(FacWrites(), 1);
  EXPECT_EQ(PanelWrites(), 1);
  // A change writes the record once.
  EXPECT_EQ(APP_FAC_SetAgeLimit(12), 0);
  EXPECT_EQ(FacWrites(), 2);
  int32_t age = 0;
  APP_FAC_GetAgeLimit(&age);
  EXPECT_EQ(age, 12);
  const std::vector<uint8_t> file = File("/etc/arib/FacInfo");
  // 4 header bytes plus the 224-byte record.
  ASSERT_EQ(file.size(), 228u);
  EXPECT_EQ(file[4 + 68 + 3], 12);  // big-endian at record offset 68
}

// The flag is saved only when it changes, but the command goes out on each call, even for a
// repeated value. Flag 1 sends 276 and flag 0 sends 20, so an early return for an unchanged flag
// would lose the second command.
TEST_F(FactoryStore, TheWatchdogCommandIsSentEveryTime) {
  Board(4);
  APP_FAC_Init();
  EXPECT_EQ(APP_FAC_SetWatchdogFlag(1), 0);
  EXPECT_EQ(APP_FAC_SetWatchdogFlag(1), 0);
  EXPECT_EQ(APP_FAC_SetWatchdogFlag(0), 0);
  EXPECT_EQ(CallsStartingWith("InOut_Ioctl"),
            (std::vector<std::string>{"InOut_Ioctl 0x25f34004 276", "InOut_Ioctl 0x25f34004 276",
                                      "InOut_Ioctl 0x25f34004 20"}));
  EXPECT_EQ(FacWrites(), 3);  // the defaults, then 1 once (the repeated 1 changed nothing), then 0
  int32_t flag = 7;
  APP_FAC_GetWatchdogFlag(&flag);
  EXPECT_EQ(flag, 0);
}

TEST_F(FactoryStore, PowerModeAndFactoryModeReachTheirModules) {
  Board(4);
  APP_FAC_Init();
  // Drops the MAC call recorded during APP_FAC_Init, so that the whole call list can be compared
  // below.
  factory_test::ResetFakes();
  EXPECT_EQ(APP_FAC_SetPower(1), 0);
  EXPECT_EQ(APP_FAC_SetFacMMode(1), 0);
  EXPECT_EQ(APP_FAC_SetFacMMode(1), 0);
  // Comparing the full list also shows that nothing else was called. The repeated factory mode
  // call reaches VDL_Power again.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_Power_SetPowerOnMode 1", "VDL_Power 1", "VDL_Power 1"}));
  int32_t power = 0;
  uint8_t mmode = 0;
  APP_FAC_GetPower(&power);
  APP_FAC_GetFacMMode(&mmode);
  EXPECT_EQ(power, 1);
  EXPECT_EQ(mmode, 1);
}

TEST_F(FactoryStore, DownloadTimeSlotsHoldHourAndMinute) {
  Board(4);
  APP_FAC_Init();
  int32_t time[2] = {-1, -1};
  ASSERT_EQ(APP_FAC_GetEPGDownloadTime(time, 2), 0);
  // Slot 2 still holds its default here, 20:00.
  EXPECT_EQ(time[0], 20);
  EXPECT_EQ(time[1], 0);
  // Slots other than 0, 1, 2 mean slot 0, when set and when read.
  ASSERT_EQ(APP_FAC_SetEPGDownloadTime(5, 30, 7), 0);
  APP_FAC_GetEPGDownloadTime(time, 0);
  EXPECT_EQ(time[0], 5);
  EXPECT_EQ(time[1], 30);
  APP_FAC_GetEPGDownloadTime(time, -3);
  EXPECT_EQ(time[0], 5);
  EXPECT_EQ(CallsStartingWith("APP_CFG_SetEPGDownloadFinished"),
            std::vector<std::string>{"APP_CFG_SetEPGDownloadFinished 0"});
  // Stored as the slot's date-time record: hour at byte 5, minute at byte 6 (record offset 108).
  const std::vector<uint8_t> file = File("/etc/arib/FacInfo");
  ASSERT_EQ(file.size(), 228u);
  // Slot records are 8 bytes apart, at record offsets 108, 116 and 124. The last two still hold
  // their default hours, 12 and 20, so the write to slot 0 did not spill over.
  EXPECT_EQ(file[4 + 108 + 5], 5);
  EXPECT_EQ(file[4 + 108 + 6], 30);
  EXPECT_EQ(file[4 + 116 + 5], 12);
  EXPECT_EQ(file[4 + 124 + 5], 20);
}

// These offsets are the file format, which other programs also read, so a field that moves here
// makes files already stored unreadable or misread.
TEST_F(FactoryStore, TheStoredLayoutPlacesEachFieldAtItsOffset) {
  FacInfo f = Distinct();
  const std::vector<uint8_t> b = Encoded(f, APP_FAC_STORE_WORD);
  // Reads four bytes, high byte first. The casts come before the shifts because a byte would
  // otherwise be promoted to int, and a high bit shifted by 24 could overflow it.
  auto u32 = [&](size_t at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; };
  EXPECT_EQ(u32(0), APP_FAC_STORE_WORD);
  EXPECT_EQ(u32(4), 7u);
  EXPECT_EQ(u32(12), 1000u);
  // Ten 4-byte brightness values start at 12, so the last is at 12 + 9 * 4 = 48.
  EXPECT_EQ(u32(48), 1009u);
  EXPECT_EQ(u32(52), 5u);
  EXPECT_EQ(b[56], 1);
  EXPECT_EQ(b[57], 9);
  EXPECT_EQ(u32(68), 16u);
  EXPECT_EQ(std::string(b.begin() + 72, b.begin() + 76), "8264");
  EXPECT_EQ(u32(76), 1u);
  EXPECT_EQ(u32(104), 9u);
  EXPECT_EQ(b[116 + 5], 23);
  EXPECT_EQ(b[132], 1);
  EXPECT_EQ(b[133], 0xfb);
  // The channel number 0x123 takes two bytes, high byte first: 0x01, then 0x23.
  EXPECT_EQ(b[136 + 8], 0x01);
  EXPECT_EQ(b[136 + 9], 0x23);
  EXPECT_EQ(u32(168), 0xfffu);
  EXPECT_EQ(b[176], 0x81);
  // Calibration entries are 10 bytes long: entry 0 starts at 176 and entry 2 at 176 + 2 * 10 =
  // 196.
  EXPECT_EQ(b[196 + 4], 0xbe);
  EXPECT_EQ(b[196 + 5], 0xef);
  EXPECT_EQ(b[208], 9);
  EXPECT_EQ(b[209], 9);
  EXPECT_EQ(b[211], 1);
  EXPECT_EQ(b[212], 2026 >> 8);
  EXPECT_EQ(b[213], 2026 & 0xff);
  EXPECT_EQ(b[220], 1);
  // Decoding gives the record back; other sizes are refused.
  FacInfo back;
  ASSERT_EQ(APP_FAC_DecodeInfo(b.data(), static_cast<unsigned>(b.size()), &back), 0);
  // Encoded() set the word on its own copy, so f needs it too before the comparison.
  f.StoreWord = APP_FAC_STORE_WORD;
  EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);
  EXPECT_EQ(APP_FAC_DecodeInfo(b.data(), 223, &back), -1);
  EXPECT_EQ(APP_FAC_DecodeInfo(nullptr, 224, &back), -1);
}

TEST_F(FactoryStore, NullPointersAreRefusedWithTheAssertionLine) {
  Board(4);
  APP_FAC_Init();
  // The assertion line goes to standard output, not to the log sink, so it has to be captured
  // separately.
  testing::internal::CaptureStdout();
  EXPECT_EQ(APP_FAC_GetAudioDelay(nullptr), -1);
  EXPECT_EQ(APP_FAC_GetBright(nullptr), -1);
  EXPECT_EQ(APP_FAC_SetBright(nullptr), -1);
  EXPECT_EQ(APP_FAC_GetPasswd(nullptr), -1);
  EXPECT_EQ(APP_FAC_SetPasswd(nullptr), -1);
  EXPECT_EQ(APP_FAC_GetEPGDownloadTime(nullptr, 0), -1);
  EXPECT_EQ(APP_FAC_SetEPGDownloadLastTime(nullptr), -1);
  EXPECT_EQ(APP_FAC_GetWatchdogFlag(nullptr), -1);
  EXPECT_EQ(APP_FAC_GetAgingMode(nullptr), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ASSERT corv_failed"), std::string::npos);
  EXPECT_NE(out.find("Routine:APP_FAC_SetPasswd, Passwd failed"), std::string::npos);
  // The refused setters must not have saved anything.
  EXPECT_EQ(FacWrites(), 1);  // the first start's defaults only
}

TEST_F(FactoryStore, BoardDescriptionReadersUseTheirDocumentedValuesForMissingKeys) {
  BoardWithout("[OSD]\nWidth = 1366\n");
  EXPECT_EQ(APP_FAC_GetPanelId(), 4);
  EXPECT_EQ(App_FAC_GetLogoSelect(), 0);
  EXPECT_EQ(APP_FAC_GetStructureType(), 0);
  EXPECT_EQ(APP_FAC_GetATVSourceCFG(), 1);
  // The message counts are taken before the board file is replaced, while each value has been read
  // just once.
  EXPECT_EQ(Count("Get PanelID failed!!"), 1);
  EXPECT_EQ(Count("Get ATVCFG failed!!"), 1);
  // Board() has already written "ATV = 1", so this text adds a second [Source] section, and the
  // test relies on its 0 being the value used.
  Board(8, 1, "[Source]\nATV = 0\n");
  EXPECT_EQ(APP_FAC_GetPanelId(), 8);
  EXPECT_EQ(App_FAC_GetLogoSelect(), 1);
  // Without an analog tuner the hotel block locks the analog source too.
  APP_FAC_RestoreDefaultInfo();
  // The usual default 0x8A0 with the lowest bit set as well, for the analog source.
  EXPECT_EQ(Info().Hotel.SourceLock, 0x8A1u);
}

TEST_F(FactoryStore, AFailedWriteIsLoggedTriedAgainAndReported) {
  Board(4);
  APP_FAC_Init();
  // A folder in the file's place: every write fails.
  const std::string path = plat::Path("/etc/arib/FacInfo");
  // The file from the first start has to go before a folder can take its name.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  // The new age limit stays in memory although the save fails; the later save can therefore still
  // find a difference and write it.
  EXPECT_EQ(APP_FAC_SetAgeLimit(9), -1);
  EXPECT_EQ(Count("Write /etc/arib/FacInfo failed (attempt 1 of 3)"), 1);
  EXPECT_EQ(Count("Write /etc/arib/FacInfo failed (attempt 3 of 3)"), 1);
  EXPECT_EQ(FacWrites(), 1);
  ASSERT_EQ(rmdir(path.c_str()), 0);
  // Once the place is free the next save writes the change.
  EXPECT_EQ(APP_FAC_SaveInfo(), 0);
  // The first start's write plus this one; the failed attempts in between cancel out in
  // FacWrites().
  EXPECT_EQ(FacWrites(), 2);
}

TEST_F(FactoryStore, AMissingMacFileIsRebuilt) {
  Board(4);
  // Set before APP_FAC_Init, which reads this answer and calls the rebuild when it is not 0.
  factory_test::MacInitResult() = -1;
  APP_FAC_Init();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_FAC_InitMacAddr", "APP_FAC_RestoreMacAddr"}));
}

// The enabled-source count the source-list rebuild stores is kept with the store: read back, and
// gone with a fresh process's store; nothing is written for it.
TEST_F(FactoryStore, TheSourceListCountIsKeptInMemoryWithTheStore) {
  int32_t count = -1;
  EXPECT_EQ(APP_FAC_GetSourceListsCount(&count), 0);
  EXPECT_EQ(count, 0);
  fac::SetSourceListsCount(9);
  EXPECT_EQ(APP_FAC_GetSourceListsCount(&count), 0);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(APP_FAC_GetSourceListsCount(nullptr), -1);
  // SetUp removed the file and no step here saves, so it must still be missing.
  EXPECT_TRUE(File("/etc/arib/FacInfo").empty());
  fac::ResetStore();
  EXPECT_EQ(APP_FAC_GetSourceListsCount(&count), 0);
  EXPECT_EQ(count, 0);
}

}  // namespace
