// Hotel mode: the source-lock table and its rows, the mode sent to the microcontroller simulator
// behind the serial bridge, the start source and channel, the start-channel steps over a channel
// order of the toolkit double, and the factory record's copy to and from the simulated USB stick.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "APP_factory.h"
#include "APP_input.h"
#include "InOut.h"
#include "factory_internal.h"
#include "hotel_fakes.h"
#include "link_bench.h"
#include "platform/paths.h"
#include "platform/usbstick.h"
#include "toolkit_double.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Go through plat::Path whenever this name is used: the literal path is the one on the set, and
// the tests read, write and unlink the path that the platform layer returns for it.
constexpr char kFacFile[] = "/etc/arib/FacInfo";
// Notice codes the copy is expected to leave in hotelfake::S().notices. Each copy must give
// exactly one of them, so the lists are compared whole and a second notice would fail the test.
constexpr uint32_t kUsbFailed = 0x20003B, kUsbExported = 0x20003C, kUsbImported = 0x20003D;

// Reads the record back through the public getter. The check is non-fatal because ASSERT cannot be
// used in a function that returns a value; the caller goes on with whatever was filled in.
FacInfo Record() {
  FacInfo info;
  EXPECT_EQ(APP_FAC_GetInfo(&info), 0);
  return info;
}

// Puts values straight into the hotel part of the record without going through its setters. That
// lets a test start from states a setter would refuse or react to, such as a lock word of 0xFFB or
// a volume cap of -5.
template <typename F>
void EditHotel(F edit) {
  fac::Edit([&](FacInfo& info, uint8_t*) { edit(info.Hotel); });
}

// The set's stored file as the configuration calls write it: 4-byte header, then the record.
Bytes StoredFile(const FacInfo& info) {
  // These four bytes are compared on import: the damaged-stick test changes the last one from 1 to
  // 2 and expects a refusal.
  Bytes file = {'C', 'F', 'G', 1};
  // Sized before encoding, because the encoder writes through a raw pointer behind the header and
  // cannot grow the vector.
  file.resize(4 + APP_FAC_RECORD_SIZE);
  APP_FAC_EncodeInfo(&info, file.data() + 4);
  return file;
}

// Gives each test a freshly saved default record, a board with an analog tuner and empty fakes.
// Derived fixtures call this SetUp first and this TearDown last.
class Hotel : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    cwd_ = here;
    ASSERT_EQ(::chdir(tvtest::Root().c_str()), 0);  // ./Misc/system.cfg of the test's board
    // Written before the defaults are restored, since the default lock word differs between ATV =
    // 1 and ATV = 0.
    Board(1);
    ::unlink(plat::Path(kFacFile).c_str());
    // The file goes first and the store's state after it, so nothing an earlier test stored is
    // carried into the defaults saved next.
    fac::ResetStore();
    APP_FAC_RestoreDefaultInfo();
    ASSERT_EQ(APP_FAC_SaveInfo(), 0);
    // The fakes are cleared last, so that calls made while the defaults were restored and saved do
    // not show up in a test's expectations.
    hotelfake::Reset();
    ttkdouble::Reset();
  }
  // The stick switches and the working directory outlive the fixture object, so they are put back
  // here, also for tests that never touched them. Otherwise one test's mount failure would carry
  // over into the next.
  void TearDown() override {
    UsbStick_Unmount();
    UsbStick_SimSetMountFailure(0);
    UsbStick_SimSetNoStick(0);
    fac::ResetStore();
    ASSERT_EQ(::chdir(cwd_.c_str()), 0);
  }
  // Replaces the whole board file with this one key. A test may call it again halfway, as the
  // defaults test does to take the analog tuner away.
  static void Board(int atv) {
    tvtest::WriteFile("Misc/system.cfg", "[Source]\nATV = " + std::to_string(atv) + "\n");
  }

  // Directory to return to in TearDown, taken before SetUp changes into the test root.
  std::string cwd_;
};

// ---------------------------------------------------------------- the source locks

TEST_F(Hotel, LockSettersKeepTheWordAndTheRowsOfTheSourceTable) {
  using Setter = int (*)(int32_t);
  using Getter = int (*)(int32_t*);
  // One setter call: the lock word before and after, and the rows of the source list that follow
  // it. CS has one bit (3) but two rows (3 and 4), so from there on the row is the bit plus one:
  // S-video is bit 5 and row 6, HDMI 3 is bit 11 and row 12.
  struct Case {
    const char* name;
    uint32_t word_before;
    Setter set;
    Getter get;
    int32_t value;
    uint32_t word_after;
    std::vector<int> rows;  // the rows the setter switches
    // For a refused lock this is 1, the same as an untouched row: with 0xFFB only bit 2 is clear,
    // so locking BS as well would give 0xFFF and leave nothing to select.
    int enabled;            // their flag afterwards
  } cases[] = {
      {"CS locks both CS rows", 0x000, APP_FAC_Hotel_SetCSlock, APP_FAC_Hotel_GetCSlock, 1, 0x008, {3, 4}, 0},
      {"CS unlocked again", 0x008, APP_FAC_Hotel_SetCSlock, APP_FAC_Hotel_GetCSlock, 0, 0x000, {3, 4}, 1},
      {"any non-zero value locks", 0x8A0, APP_FAC_Hotel_SetATVlock, APP_FAC_Hotel_GetATVlock, 7, 0x8A1, {0}, 0},
      {"S-video", 0x000, APP_FAC_Hotel_SetSVlock, APP_FAC_Hotel_GetSVlock, 1, 0x020, {6}, 0},
      {"second component", 0x000, APP_FAC_Hotel_SetD52lock, APP_FAC_Hotel_GetD52lock, 1, 0x080, {8}, 0},
      {"PC", 0x000, APP_FAC_Hotel_SetVGAlock, APP_FAC_Hotel_GetVGAlock, 1, 0x100, {9}, 0},
      {"HDMI 3", 0x000, APP_FAC_Hotel_SetHDMI3lock, APP_FAC_Hotel_GetHDMI3lock, 1, 0x800, {12}, 0},
      // The last selectable source stays selectable: its bit stays clear and its row enabled.
      {"BS as the last source", 0xFFB, APP_FAC_Hotel_SetBSlock, APP_FAC_Hotel_GetBSlock, 1, 0xFFB, {2}, 1},
      {"analog TV as the last source", 0xFFE, APP_FAC_Hotel_SetATVlock, APP_FAC_Hotel_GetATVlock, 1, 0xFFE, {0}, 1},
      {"CS as the last source", 0xFF7, APP_FAC_Hotel_SetCSlock, APP_FAC_Hotel_GetCSlock, 1, 0xFF7, {3, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset puts the rows back to 1, which is what the row loop below expects of each row the
    // setter does not own.
    hotelfake::Reset();
    // Setting the word this way does not switch rows. With 0x8A0 before and analog TV locked, the
    // word becomes 0x8A1 but row 0 alone goes to 0; the rows of the bits already set stay at 1.
    EditHotel([&](HotelInfo& h) { h.SourceLock = c.word_before; });
    EXPECT_EQ(c.set(c.value), 0);
    EXPECT_EQ(Record().Hotel.SourceLock, c.word_after);
    // Start values that no getter should give, so a getter that returns 0 without writing its
    // result is noticed.
    int32_t whole = -1, bit = -1;
    EXPECT_EQ(APP_FAC_Hotel_GetSourceslock(&whole), 0);
    EXPECT_EQ(static_cast<uint32_t>(whole), c.word_after);
    EXPECT_EQ(c.get(&bit), 0);
    // The getter gives a plain 0 or 1, the opposite of the row flag: a lock set with 7 reads back
    // as 1, and a refused lock reads back as 0.
    EXPECT_EQ(bit, c.enabled ? 0 : 1);
    for (int row = 0; row < APP_INPUT_SOURCE_ROWS; row++) {
      const bool switched = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
      EXPECT_EQ(hotelfake::S().rows[row], switched ? c.enabled : 1) << "row " << row;
    }
    // Saved: the stored file holds the word (record offset 168, big-endian).
    const Bytes file = tvtest::ReadFile(plat::Path(kFacFile));
    // Fatal, because the bytes below are indexed without a further check.
    ASSERT_EQ(file.size(), 4u + APP_FAC_RECORD_SIZE);
    // The word takes record bytes 168 to 171, highest first, so its low half is at 170 and 171.
    // For 0x8A1 these hold 0x08 and 0xA1.
    EXPECT_EQ(file[4 + 170] << 8 | file[4 + 171], static_cast<int>(c.word_after & 0xFFFF));
  }
  EXPECT_EQ(APP_FAC_Hotel_GetBSlock(nullptr), -1);
  EXPECT_EQ(APP_FAC_Hotel_GetSourceslock(nullptr), -1);
}

TEST_F(Hotel, TheDefaultsLockAnalogTvOnlyWithoutAnAnalogTuner) {
  for (int atv : {1, 0}) {
    SCOPED_TRACE(atv);
    Board(atv);
    // Each value differs from the default expected below, so a field the restore left alone would
    // show. PowerMode and UsbSwitch lie outside the hotel part and must be reset all the same.
    fac::Edit([](FacInfo& info, uint8_t*) {
      info.PowerMode = 0;
      info.UsbSwitch = 1;
      info.Hotel.HotelMode = 1;
      info.Hotel.SpeakerLock = 1;
    });
    EXPECT_EQ(APP_FAC_RestoreDefaultHotelInfo(), 0);
    const FacInfo info = Record();
    // 0x8A0 is bits 5, 7 and 11: S-video, the second component input and HDMI 3 are locked by
    // default. Without an analog tuner bit 0 joins them, giving 0x8A1.
    EXPECT_EQ(info.Hotel.SourceLock, atv == 1 ? 0x8A0u : 0x8A1u);
    EXPECT_EQ(info.Hotel.HotelMode, 0);
    EXPECT_EQ(info.Hotel.MaxVolume, 100);
    EXPECT_EQ(info.Hotel.StartVolume, 30);
    EXPECT_EQ(info.Hotel.initsource, 2);
    EXPECT_EQ(info.Hotel.SpeakerLock, 0);
    EXPECT_EQ(info.PowerMode, 2u);
    EXPECT_EQ(info.UsbSwitch, 0);
  }
}

// Each plain setter stores its byte and saves only a changed value; the getter reads it back signed.
TEST_F(Hotel, FieldSettersSaveOnlyAChangedValue) {
  // One byte-sized field per row. The offset counts from the start of the record, so the stored
  // file has the byte four places further on.
  struct Case {
    const char* name;
    int (*set)(int32_t);
    int (*get)(int32_t*);
    size_t offset;  // record offset of the byte
  } cases[] = {
      {"menu-key mode", APP_FAC_Hotel_SetMenuKeymode, APP_FAC_Hotel_GetMenuKeymode, 161},
      {"boot-logo switch", APP_FAC_SetLogo, APP_FAC_GetLogo, 162},
      {"display lock", APP_FAC_Hotel_SetDisplock, APP_FAC_Hotel_GetDisplock, 163},
      {"auto power-off", APP_FAC_Hotel_SetAutoPowerOff, APP_FAC_Hotel_GetAutoPowerOff, 164},
      {"speaker lock", APP_FAC_Hotel_SetSpeaklock, APP_FAC_Hotel_GetSpeaklock, 172},
      {"setup-menu disable", APP_FAC_Hotel_SetSetupMenuDisable, APP_FAC_Hotel_GetSetupMenuDisable, 173},
      {"start source", APP_FAC_Hotel_SetInitsource, APP_FAC_Hotel_GetInitsource, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted relative to the current total, as the rows before this one have written records too.
    const int writes = fac::RecordWrites();
    // A negative value shows the signedness at both ends: it is stored as one byte, 0xFD, and must
    // come back as -3 and not as 253.
    EXPECT_EQ(c.set(-3), 0);
    EXPECT_EQ(fac::RecordWrites(), writes + 1);
    // The same value again must not cause another write of the record.
    EXPECT_EQ(c.set(-3), 0);
    EXPECT_EQ(fac::RecordWrites(), writes + 1);
    int32_t value = 0;
    EXPECT_EQ(c.get(&value), 0);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(c.get(nullptr), -1);
    const Bytes file = tvtest::ReadFile(plat::Path(kFacFile));
    ASSERT_EQ(file.size(), 4u + APP_FAC_RECORD_SIZE);
    EXPECT_EQ(file[4 + c.offset], 0xFD);
  }
  // One call for the whole loop: the speaker lock takes effect when it changes, and the repeated
  // set adds no second call. The value arrives as the unsigned byte, 256 - 3 = 253.
  EXPECT_EQ(hotelfake::CallsStartingWith("APP_Audio_SetSpeakerOutLock"),
            (std::vector<std::string>{"APP_Audio_SetSpeakerOutLock 253"}));
}

// ---------------------------------------------------------------- the mode on the microcontroller

class HotelOnBoard : public Hotel {
 protected:
  // The base set-up comes first, so the bench starts with the working directory and the store
  // already in place. The simulator belongs to the bench; sim_ just points to it.
  void SetUp() override {
    Hotel::SetUp();
    ASSERT_TRUE(bench_.Start());
    sim_ = &bench_.sim();
  }
  // Reverse order of SetUp: the bench stops before the store is reset and the working directory
  // changes back.
  void TearDown() override {
    bench_.Stop();
    Hotel::TearDown();
  }
  // Waits until the simulator has taken the commands sent so far.
  bool Holds(int key_lock, int power_on_mode) {
    // Both values have to hold in the same state. The commands travel over the serial bridge and
    // may arrive after the setter has returned, so comparing the state directly would be a race;
    // if they never arrive, the wait ends with false.
    return sim_->WaitFor(
        [&](const mcusim::McuState& s) { return s.key_lock == key_lock && s.power_on_mode == power_on_mode; }, 10000);
  }

  mcusim::LinkBench bench_;
  mcusim::McuSim* sim_ = nullptr;
};

TEST_F(HotelOnBoard, ModeOnLocksKeysAndVolumeAndModeOffReleasesThem) {
  // 7 is a marker: switching the mode on must leave the power-on mode alone, and switching it off
  // must set it to 2. Starting from 2 would hide both.
  sim_->Update([](mcusim::McuState& s) { s.power_on_mode = 7; });
  // Distinct numbers, so a mix-up of two fields would show: the cap 60 becomes the scale, and 25
  // goes to both volumes.
  EditHotel([](HotelInfo& h) {
    h.PanelKeyLock = 5;
    h.SpeakerLock = 1;
    h.MaxVolume = 60;
    h.StartVolume = 25;
  });
  ASSERT_EQ(APP_FAC_Hotel_SetHotelMode(1), 0);
  EXPECT_TRUE(Holds(5, 7)) << sim_->Describe();
  EXPECT_EQ(hotelfake::S().volume_scale, 60);
  EXPECT_EQ(hotelfake::S().volume[0], 25);
  EXPECT_EQ(hotelfake::S().volume[1], 25);
  EXPECT_EQ(hotelfake::S().speaker_lock, 1);
  EXPECT_EQ(Record().Hotel.HotelMode, 1);

  // The panel keys reach the microcontroller at once in hotel mode.
  ASSERT_EQ(APP_FAC_Hotel_SetPanelkeys(3), 0);
  EXPECT_TRUE(Holds(3, 7)) << sim_->Describe();

  hotelfake::S().volume[0] = 22;  // the user turned the sound down meanwhile
  // Drops what switching on recorded, so the volume calls and the rebuild count below belong to
  // switching off alone.
  hotelfake::S().calls.clear();
  hotelfake::S().source_list_rebuilds = 0;
  ASSERT_EQ(APP_FAC_Hotel_SetHotelMode(0), 0);
  EXPECT_TRUE(Holds(0, 2)) << sim_->Describe();
  EXPECT_EQ(hotelfake::S().volume_scale, 100);
  EXPECT_EQ(hotelfake::S().speaker_lock, 0);
  // Switching off sends each output its own current volume again, now against a scale of 100. Had
  // it used the start volume, the first call would carry 25 and not the user's 22.
  EXPECT_EQ(hotelfake::CallsStartingWith("VDL_Ext_Audio_SetVolume"),
            (std::vector<std::string>{"VDL_Ext_Audio_SetVolume 0 22", "VDL_Ext_Audio_SetVolume 1 25"}));
  EXPECT_EQ(hotelfake::S().source_list_rebuilds, 1);
  EXPECT_EQ(Record().Hotel.HotelMode, 0);

  // Outside hotel mode the panel keys are only stored.
  ASSERT_EQ(APP_FAC_Hotel_SetPanelkeys(9), 0);
  int32_t keys = 0;
  EXPECT_EQ(APP_FAC_Hotel_GetPanelkeys(&keys), 0);
  EXPECT_EQ(keys, 9);
  // The mode applied again sends the key lock and the power-on mode once more, keys still 0.
  const int before = sim_->State().commands;
  ASSERT_EQ(APP_FAC_Hotel_SetHotelMode(0), 0);
  // The key lock is already 0 and the power-on mode already 2, so Holds(0, 2) alone would succeed
  // before anything was sent. Waiting for two more commands proves that the mode really went out
  // again.
  EXPECT_TRUE(sim_->WaitFor([&](const mcusim::McuState& s) { return s.commands >= before + 2; }, 10000))
      << sim_->Describe();
  EXPECT_TRUE(Holds(0, 2)) << sim_->Describe();
  int nines = 0;  // key-lock commands (0x17) carrying the stored 9
  // Looks through all commands the simulator has recorded in this test. The size check comes first
  // because a command may consist of a single byte.
  for (const auto& command : sim_->Commands()) nines += command.size() > 1 && command[0] == 0x17 && command[1] == 9;
  EXPECT_EQ(nines, 0);
}

// ---------------------------------------------------------------- volume data

TEST_F(Hotel, VolumeSettersApplyOnlyWhatTheModeAsks) {
  // The start volume is applied in either mode. The maximum is applied only in hotel mode, and
  // only when it differs from the stored 100.
  struct Case {
    const char* name;
    int8_t mode;
    int (*set)(int32_t);
    int32_t value;
    bool applied;
  } cases[] = {
      {"start volume, hotel off", 0, APP_FAC_Hotel_SetInitVol, 44, true},
      {"maximum, hotel off", 0, APP_FAC_Hotel_SetMaxVol, 70, false},
      {"maximum, hotel on", 1, APP_FAC_Hotel_SetMaxVol, 70, true},
      {"maximum unchanged", 1, APP_FAC_Hotel_SetMaxVol, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditHotel([&](HotelInfo& h) {
      h.HotelMode = c.mode;
      h.MaxVolume = 100;
      h.StartVolume = 30;
    });
    // Resets the fake after the edit, leaving volume_scale at -1. Any other value afterwards means
    // the setter passed volume data on.
    hotelfake::Reset();
    EXPECT_EQ(c.set(c.value), 0);
    EXPECT_EQ(hotelfake::S().volume_scale != -1, c.applied);
  }
}

// The volume cap is a percentage the display layer scales by: a stored byte outside 0..100 (signed,
// so a damaged record may hold -5) is held to the range instead of wrapping to a huge scale.
TEST_F(Hotel, TheVolumeCapStaysAPercentage) {
  const struct {
    int8_t stored;
    int32_t cap;
  } cases[] = {{60, 60}, {0, 0}, {100, 100}, {-5, 0}, {127, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Stored past the setter, as a damaged record would be: 127, the largest signed byte, must
    // come out as 100, and -5 as 0.
    EditHotel([&](HotelInfo& h) { h.MaxVolume = c.stored; });
    hotelfake::Reset();
    EXPECT_EQ(APP_FAC_Hotel_AdjustVolData(), 0);
    EXPECT_EQ(hotelfake::S().volume_scale, c.cap);
  }
}

// ---------------------------------------------------------------- start source and channel

TEST_F(Hotel, StartUpGivesTheHotelSourceAndChannelAndRebuildsTheSourceList) {
  // Satellite channel 101 serves as the stored start channel. The current channel is terrestrial
  // 21, so the number in the result tells which of the two was taken.
  const TTK_ChanStruct bs = ttkdouble::AddSat(TV_BS_DIGITAL, 101);
  ttkdouble::S().current = ttkdouble::AddAir(21, 0x400);
  // Source 1000 with a channel of zeros is the answer when there is no hotel start: mode not
  // exactly 1, or a code outside the table, such as 0 or 14. The CS rows store the BS channel on
  // purpose: the type must follow the start code while the number 101 stays.
  struct Case {
    const char* name;
    int8_t mode, code;
    bool stored;  // a start channel is stored
    int32_t source;
    uint32_t chan_type;
    uint16_t number;
    // CS path chosen through the input layer: code 4 gives 0 and code 5 gives 1. It stays -1 when
    // no path is chosen.
    int last_cs;
  } cases[] = {
      {"hotel off", 0, 3, true, 1000, 0, 0, -1},
      {"a mode other than 1", 2, 3, true, 1000, 0, 0, -1},
      {"BS with its start channel", 1, 3, true, 154, TV_BS_DIGITAL, 101, -1},
      {"terrestrial without one: the current channel", 1, 2, false, 113, TV_AIR_DIGITAL, 21, -1},
      {"CS path 1", 1, 5, true, 155, TV_CS_DIGITAL, 101, 1},
      {"CS path 0", 1, 4, true, 155, TV_CS_DIGITAL, 101, 0},
      {"an external input", 1, 11, true, 501, 0, 0, -1},
      {"code 0", 1, 0, true, 1000, 0, 0, -1},
      {"code 14", 1, 14, true, 1000, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditHotel([&](HotelInfo& h) {
      h.HotelMode = c.mode;
      h.initsource = c.code;
      h.HotelSetChan = c.stored ? bs : TTK_ChanStruct{};
    });
    hotelfake::Reset();
    int32_t source = -1;
    TTK_ChanStruct channel;
    // Filled with junk, so the function has to write the zeros itself for the comparison below to
    // hold.
    std::memset(&channel, 0xAA, sizeof channel);
    ASSERT_EQ(APP_FAC_Hotel_Init(&source, &channel), 0);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(channel.ChanType, c.chan_type);
    EXPECT_EQ(channel.chan_3digit_num, c.number);
    if (c.number == 0) {
      TTK_ChanStruct zero{};
      EXPECT_EQ(std::memcmp(&channel, &zero, sizeof zero), 0);
    }
    EXPECT_EQ(hotelfake::S().last_cs_source, c.last_cs);
    // Checked in each case, also with hotel mode off: the rebuild does not depend on a start
    // source being found.
    EXPECT_EQ(hotelfake::S().source_list_rebuilds, 1);  // the start-up's source-list rebuild
  }
  EXPECT_EQ(APP_FAC_Hotel_Init(nullptr, nullptr), -1);
}

TEST_F(Hotel, TheRestoredChannelTakesTheTypeOfItsStartSource) {
  // A start channel of the other analog kind: start source 1 must not turn cable into air.
  TTK_ChanStruct analog{};
  analog.ChanType = TV_CABLE_ANALOG;
  analog.ProgIndex = 4;
  EditHotel([](HotelInfo& h) { h.initsource = 1; });
  TTK_ChanStruct stored = analog;
  EditHotel([&](HotelInfo& h) { h.HotelSetChan = stored; });
  TTK_ChanStruct out{};
  ASSERT_EQ(APP_FAC_Hotel_GetRestoreChan(&out), 0);
  EXPECT_EQ(out.ChanType, TV_CABLE_ANALOG);  // cable analog stays
  // A digital type does not fit start source 1, so it comes back as air analog.
  stored.ChanType = TV_AIR_DIGITAL;
  EditHotel([&](HotelInfo& h) { h.HotelSetChan = stored; });
  ASSERT_EQ(APP_FAC_Hotel_GetRestoreChan(&out), 0);
  EXPECT_EQ(out.ChanType, TV_AIR_ANALOG);
  // Code 6 has no channel to restore, and the call must say so although a channel is still stored.
  EditHotel([](HotelInfo& h) { h.initsource = 6; });
  EXPECT_EQ(APP_FAC_Hotel_GetRestoreChan(&out), -1);
  EXPECT_EQ(APP_FAC_Hotel_GetRestoreChan(nullptr), -1);
}

// Three channels D, M, L in the toolkit's order: forward from no start channel runs
// empty -> D -> M -> L -> empty -> D, backward the other way round.
TEST_F(Hotel, StartChannelStepsOverTheChannelOrderAndBackToNone) {
  ttkdouble::AddAir(11, 0x401);
  ttkdouble::AddAir(21, 0x402);
  ttkdouble::AddAir(31, 0x403);
  // Terrestrial start source and a channel of zeros, which stands for "no start channel" and reads
  // back as number 0.
  EditHotel([](HotelInfo& h) {
    h.initsource = 2;
    h.HotelSetChan = TTK_ChanStruct{};
  });
  // Each step starts from the channel the step before it stored, so the calls below form one chain
  // and their order matters.
  auto Numbers = [](int32_t direction, int steps) {
    std::vector<int32_t> seen;
    for (int i = 0; i < steps; i++) {
      EXPECT_EQ(APP_FAC_Hotel_SetInitChan(direction), 0);
      int32_t number = -1;
      EXPECT_EQ(APP_FAC_Hotel_GetInitChan(&number), 0);
      seen.push_back(number);
    }
    return seen;
  };
  EXPECT_EQ(Numbers(1, 5), (std::vector<int32_t>{11, 21, 31, 0, 11}));
  EXPECT_EQ(Record().Hotel.HotelSetChan.ChanType, TV_AIR_DIGITAL);
  // Goes on from 11, where the forward run ended: back past the first channel to none, then 31,
  // 21, 11 and none again.
  EXPECT_EQ(Numbers(-1, 5), (std::vector<int32_t>{0, 31, 21, 11, 0}));
  // Direction 0 from no start channel takes the first one, 11.
  EXPECT_EQ(Numbers(0, 1), (std::vector<int32_t>{11}));
  // Stored: the file holds the three-digit number at record offset 144 (136 + 8).
  const Bytes file = tvtest::ReadFile(plat::Path(kFacFile));
  ASSERT_EQ(file.size(), 4u + APP_FAC_RECORD_SIZE);
  // The channel starts at record offset 136 with its number 8 bytes in, high byte first: 0x00,
  // 0x0B.
  EXPECT_EQ(file[4 + 144] << 8 | file[4 + 145], 11);
}

TEST_F(Hotel, StartChannelOfTheOtherCsPathLeavesThePathAsItWas) {
  ttkdouble::AddSat(TV_CS_DIGITAL, 55, 1, 1);
  // The toolkit is on path 0 while start code 5 asks for path 1, so the search has to switch.
  ttkdouble::S().cs_path = 0;
  EditHotel([](HotelInfo& h) { h.initsource = 5; });
  ASSERT_EQ(APP_FAC_Hotel_SetInitChan(0), 0);
  // The order counts: over to path 1 for the search, then back to the path that was set before.
  // Without the second call the toolkit would stay on the other path.
  EXPECT_EQ(ttkdouble::CallsTo("Corv_Ttk_SYS_SetCurrentCSPath"),
            (std::vector<std::string>{"Corv_Ttk_SYS_SetCurrentCSPath(1)", "Corv_Ttk_SYS_SetCurrentCSPath(0)"}));
  EXPECT_EQ(ttkdouble::S().cs_path, 0u);
  EXPECT_EQ(Record().Hotel.HotelSetChan.chan_3digit_num, 55);
  // A start source without a channel order stores no start channel.
  EditHotel([](HotelInfo& h) { h.initsource = 9; });
  // Channel 55 is still stored from the step above. The call succeeds and must clear it, as a
  // channel would not fit this source.
  ASSERT_EQ(APP_FAC_Hotel_SetInitChan(1), 0);
  TTK_ChanStruct zero{};
  const TTK_ChanStruct stored = Record().Hotel.HotelSetChan;
  EXPECT_EQ(std::memcmp(&stored, &zero, sizeof zero), 0);
}

// ---------------------------------------------------------------- the USB stick

class HotelUsb : public Hotel {
 protected:
  // The record is removed from the medium, so each test starts with an empty stick and puts its
  // own file there if it needs one.
  void SetUp() override {
    Hotel::SetUp();
    ASSERT_EQ(UsbStick_SimInsert(), 0);
    ::unlink(OnStick().c_str());
  }
  // Path on the medium itself and not below the mount point, so a test can prepare and read the
  // stick while it is not mounted.
  static std::string OnStick() { return std::string(UsbStick_SimMediumPath()) + "/FacInfo"; }
  static bool MountPointGone() {
    struct stat st;
    // lstat does not follow links, so a dangling link left at the mount point still counts as
    // present.
    return ::lstat(plat::Path("/etc/usb").c_str(), &st) != 0;
  }
};

TEST_F(HotelUsb, AStickWithoutTheRecordReceivesTheSetsRecord) {
  const Bytes set_file = tvtest::ReadFile(plat::Path(kFacFile));
  // Makes sure there is a real record to compare with; two empty results would be equal as well.
  ASSERT_EQ(set_file.size(), 4u + APP_FAC_RECORD_SIZE);
  EXPECT_EQ(APP_FAC_HotelInfoCopy(), 0);
  EXPECT_EQ(hotelfake::S().notices, (std::vector<uint32_t>{kUsbExported}));
  EXPECT_EQ(tvtest::ReadFile(OnStick()), set_file);
  EXPECT_TRUE(MountPointGone());
}

TEST_F(HotelUsb, AStickWithAGoodRecordGivesItToTheSet) {
  FacInfo other = Record();
  // The import accepts a record only with this store word; the damaged-stick test flips one bit of
  // it and is refused.
  other.StoreWord = APP_FAC_STORE_WORD;
  other.Hotel.HotelMode = 1;
  other.Hotel.SourceLock = 0x123;
  other.AgeLimit = 12;
  const Bytes stick = StoredFile(other);
  tvtest::WriteFile(OnStick(), stick.data(), stick.size());
  EXPECT_EQ(APP_FAC_HotelInfoCopy(), 0);
  EXPECT_EQ(hotelfake::S().notices, (std::vector<uint32_t>{kUsbImported}));
  EXPECT_EQ(tvtest::ReadFile(plat::Path(kFacFile)), stick);
  EXPECT_TRUE(MountPointGone());
  // The next save of any factory field keeps the imported record.
  ASSERT_EQ(APP_FAC_Hotel_SetDisplock(1), 0);
  FacInfo saved;
  const Bytes file = tvtest::ReadFile(plat::Path(kFacFile));
  ASSERT_EQ(file.size(), 4u + APP_FAC_RECORD_SIZE);
  // Decoded from the file's own bytes rather than asked from the getter, which would show the
  // memory copy.
  ASSERT_EQ(APP_FAC_DecodeInfo(file.data() + 4, APP_FAC_RECORD_SIZE, &saved), 0);
  EXPECT_EQ(saved.Hotel.HotelMode, 1);
  EXPECT_EQ(saved.Hotel.SourceLock, 0x123u);
  EXPECT_EQ(saved.AgeLimit, 12u);
  EXPECT_EQ(saved.Hotel.DisplayLock, 1);
}

// Anything but a whole record of this store is refused with 0x20003B, and the set's file keeps its
// content byte for byte.
TEST_F(HotelUsb, ADamagedRecordOnTheStickChangesNothing) {
  FacInfo good = Record();
  good.StoreWord = APP_FAC_STORE_WORD;
  // Marks the stick's record: should a damaged copy get through, the set's mode would turn from 0
  // to 1.
  good.Hotel.HotelMode = 1;
  const Bytes whole = StoredFile(good);
  // Each case breaks one thing in an otherwise good file: its length, the header's last byte or
  // the store word. One byte too many is refused just like one too few.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", Bytes(whole.begin(), whole.begin() + 4)},
      {"one byte short", Bytes(whole.begin(), whole.end() - 1)},
      {"one byte long", [&] { Bytes b = whole; b.push_back(0); return b; }()},
      {"another header", [&] { Bytes b = whole; b[3] = 2; return b; }()},
      {"another store word", [&] { Bytes b = whole; b[4 + 3] ^= 1; return b; }()},
      {"the record without its header", Bytes(whole.begin() + 4, whole.end())},
  };
  const Bytes before = tvtest::ReadFile(plat::Path(kFacFile));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hotelfake::Reset();
    tvtest::WriteFile(OnStick(), c.bytes.data(), c.bytes.size());
    // A refused record still returns 0, since the stick itself was mounted; the failure shows in
    // the notice. Only a failed mount returns -1, as in the next test.
    EXPECT_EQ(APP_FAC_HotelInfoCopy(), 0);
    EXPECT_EQ(hotelfake::S().notices, (std::vector<uint32_t>{kUsbFailed}));
    EXPECT_EQ(tvtest::ReadFile(plat::Path(kFacFile)), before);
    EXPECT_EQ(Record().Hotel.HotelMode, 0);
    EXPECT_TRUE(MountPointGone());
  }
}

TEST_F(HotelUsb, AStickThatCannotBeMountedIsReported) {
  struct Case {
    const char* name;
    int no_stick, mount_fails;
  } cases[] = {{"mount failure", 0, 1}, {"no stick", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hotelfake::Reset();
    // Both switches are set in each round, so the second case also clears the mount failure of the
    // first.
    ASSERT_EQ(UsbStick_SimSetNoStick(c.no_stick), 0);
    ASSERT_EQ(UsbStick_SimSetMountFailure(c.mount_fails), 0);
    EXPECT_EQ(APP_FAC_HotelInfoCopy(), -1);
    EXPECT_EQ(hotelfake::S().notices, (std::vector<uint32_t>{kUsbFailed}));
    EXPECT_TRUE(MountPointGone());
  }
  EXPECT_NE(::access(OnStick().c_str(), F_OK), 0);  // nothing written to the stick
}

TEST_F(HotelUsb, AnExportWithoutAStoredRecordIsReported) {
  ::unlink(plat::Path(kFacFile).c_str());
  // Neither side has a record now: the empty stick asks for an export, and the set has no file to
  // give. The stick was usable, so the result is 0 with the failure notice.
  EXPECT_EQ(APP_FAC_HotelInfoCopy(), 0);
  EXPECT_EQ(hotelfake::S().notices, (std::vector<uint32_t>{kUsbFailed}));
}

}  // namespace
