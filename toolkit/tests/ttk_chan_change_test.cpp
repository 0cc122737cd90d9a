// The current channel and the channel change: the order of the steps for each kind of record, what
// a digital source adds, the A/V stop, the update of the current and last channels and its save.
#include <unistd.h>

#include <algorithm>

#include "ttk_chan_fakes.h"

namespace {

using Lines = std::vector<std::string>;

// Drives whole channel changes, the update of the current record, the frame around other tuner
// work and the deferred change, then compares the lines the fakes recorded with the expected
// order. Each test sets the source and the viewer's switches in the global sysInfo, scripts the
// fakes where needed, acts, and reads back the call list, sysInfo or both. The cases of a loop
// share that state, so a case sets or clears what it depends on before it acts. A save is seen
// only as the presence of the dynamic settings file, which the fixture removes before each test.
bool DynamicSaved() { return access(plat::Path(ttk::kDynamicFile).c_str(), F_OK) == 0; }

class ChanChangeTest : public chanfake::ChanLayerTest {
 protected:
  // The base step comes first because it zeroes sysInfo and takes the tuner table away; run later,
  // it would wipe the entries and the table set up here.
  void SetUp() override {
    ChanLayerTest::SetUp();
    chanfake::InstallTuner();
    Analog(12, 12, 12, false);
    // Matches the number in Terrestrial(): 0x0121 is 289 in decimal, hence "289-1" in the expected
    // tune lines.
    Digital(TV_AIR_DIGITAL, 3, 1, 0x0400).keynum = 0x0121;
    Digital(TV_AIR_DIGITAL, 4, 2, 0x0410, TTK_CHAN_RADIO).keynum = 0x0122;
    Digital(TV_BS_DIGITAL, 2, 1, 0x0101).ts_id = 0x4010;
    // Network 7 decides that this service is filed in the CS2 slot. The CS record used below gives
    // only type, index and number, so the network has to come from this entry.
    Digital(TV_CS_DIGITAL, 1, 1, 0x0055).network_id = 7;
  }
  static TTK_ChanStruct Terrestrial() { return Chan(4, 3, 0x0121, 1); }
  // The satellite tune gets tsid and number in one word: 0x4010 in the high half and 0x0101 in the
  // low half give 0x40100101. Service type 1 is what files the record in the TV slot too once it
  // is the old channel.
  static TTK_ChanStruct Bs() {
    TTK_ChanStruct c = Chan(8, 2, 0x0101);
    c.tsid = 0x4010;
    c.serviceType = 1;
    return c;
  }
};

// The middle figure of a StopCaption line is the type: 1 goes with the caption switch, 0 with the
// superimpose switch. These two stops are all that sets this list apart from kOtherBefore.
const Lines kDigitalBefore = {"StopCaption 0 1 0", "StopCaption 0 0 0", "BrowserHalt", "SetNextAudioPidIndex 0",
                              "SetAudioDualMonoMode 0 1", "AudioMute 1"};
const Lines kOtherBefore = {"BrowserHalt", "SetNextAudioPidIndex 0", "SetAudioDualMonoMode 0 1", "AudioMute 1"};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The whole change for each kind of record, with both caption switches on: EIT and caption stops
// only when a digital source was current, the tune with the background services paused, the A/V
// stop, and the after-tune hook once they are resumed.
TEST_F(ChanChangeTest, EachKindOfRecordChangesInTheOrderOfItsSteps) {
  struct Case {
    const char* name;
    uint32_t source;
    TTK_ChanStruct chan;
    // A nonzero result does not mean that nothing happened: the AV input gives 1 and makes no tune
    // request, yet its video is stopped, the after-tune hook runs and its record becomes current.
    uint32_t result;
    // The fakes read the pause state at the moment of the request, so paused=1 inside a tune line
    // proves that the tune runs between pause and resume. The digital rows stop audio and video,
    // the other two only video.
    Lines calls;
  } cases[] = {
      {"analog", 111, Chan(3, 12, 12), 0,
       Join({kOtherBefore, {"SetTunerByChanNo 0 2 12 paused=1", "StopVideo 0", "BrowserAfterTune"}})},
      {"terrestrial", 113, Terrestrial(), 0,
       Join({{"StopEit 1", "StopEit 2"},
             kDigitalBefore,
             {"TuningChannel 0 0 289-1 paused=1", "StopAudio 0 0", "StopVideo 0", "BrowserAfterTune"}})},
      {"BS", 154, Bs(), 0,
       Join({{"StopEit 1", "StopEit 2", "StopEit 3", "StopEit 4"},
             kDigitalBefore,
             {"TuneSat 0 1 0x40100101 0 paused=1", "StopAudio 0 0", "StopVideo 0", "BrowserAfterTune"}})},
      {"AV input", 301, Chan(6, 0), 1, Join({kOtherBefore, {"StopVideo 0", "BrowserAfterTune"}})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    sysInfo.UserPref.caption_on = 1;
    sysInfo.UserPref.superimpose_on = 1;
    sysInfo.CurSrcID = c.source;
    // Starts from nonzero values so that the zero sum checked after the change can only come from
    // a reset.
    ttk::SetParentalState({3, 113, 1});
    Clear();
    EXPECT_EQ(c.result, Corv_Ttk_Chan_TuneChannel(0, &c.chan));
    EXPECT_EQ(c.calls, Calls());
    EXPECT_EQ(0u, TTK_BG_IsPaused()) << "every pause resumed";
    // The flag is not put back between cases, and the next case still expects its stops. A 1 left
    // by the previous change must therefore not suppress the A/V stop of the following one.
    EXPECT_EQ(1u, TTK_CheckAVStatus());
    EXPECT_TRUE(Corv_Ttk_Chan_IsSameChan(&sysInfo.CurrentChan, &c.chan));
    const ttk::ParentalState parental = ttk::GetParentalState();
    EXPECT_EQ(0u, parental.version + parental.source + parental.in_force) << "parental state reset";
  }
}

TEST_F(ChanChangeTest, CaptionStopsFollowTheViewersSwitches) {
  sysInfo.CurSrcID = 113;
  for (int on = 0; on < 4; on++) {
    // Bit 0 is the caption switch and bit 1 the superimpose switch. With on = 2 captions are off
    // and superimpose is on, so only "StopCaption 0 0 0" may appear.
    sysInfo.UserPref.caption_on = on & 1;
    sysInfo.UserPref.superimpose_on = (on >> 1) & 1;
    Clear();
    TTK_ChanStruct chan = Terrestrial();
    Corv_Ttk_Chan_TuneChannel(0, &chan);
    const Lines calls = Calls();
    EXPECT_EQ((on & 1) != 0, std::count(calls.begin(), calls.end(), "StopCaption 0 1 0") == 1) << on;
    EXPECT_EQ((on & 2) != 0, std::count(calls.begin(), calls.end(), "StopCaption 0 0 0") == 1) << on;
  }
}

// The tune's end arrived while the request was in flight and started audio and video.
TEST_F(ChanChangeTest, NoAVStopWhenTheTuneEndStartedAudioAndVideoMeanwhile) {
  sysInfo.CurSrcID = 113;
  // Makes the fake request call TTK_ClearAVStatus before it returns, as a tune end arriving early
  // would. The change has to look at the flag after the request, or it would stop the audio and
  // video just started.
  chanfake::Scripted().av_started_by_tune = true;
  TTK_ChanStruct chan = Terrestrial();
  EXPECT_EQ(0u, Corv_Ttk_Chan_TuneChannel(0, &chan));
  const Lines calls = Calls();
  EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "StopVideo 0"));
  EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "StopAudio 0 0"));
  EXPECT_EQ(1u, TTK_CheckAVStatus());
}

TEST_F(ChanChangeTest, FailedTuneStillMakesTheRecordCurrentAndSavesIt) {
  sysInfo.CurSrcID = 113;
  sysInfo.CurrentChan = Bs();
  // The fake terrestrial request returns this code, and the change must hand it on unaltered while
  // still doing its remaining steps.
  chanfake::Scripted().tune_result = 23;
  TTK_ChanStruct chan = Terrestrial();
  EXPECT_EQ(23u, Corv_Ttk_Chan_TuneChannel(0, &chan));
  EXPECT_TRUE(Corv_Ttk_Chan_IsSameChan(&sysInfo.CurrentChan, &chan));
  EXPECT_TRUE(Corv_Ttk_Chan_IsSameChan(&sysInfo.LastBSDTV[TTK_LAST_CHAN], &sysInfo.LastBSDTV[TTK_LAST_TV_CHAN]));
  // The comparison above would also hold for two empty slots; index 2 shows that the old BS record
  // really was filed.
  EXPECT_EQ(2u, sysInfo.LastBSDTV[TTK_LAST_CHAN].ProgIndex);
  EXPECT_TRUE(DynamicSaved());
  const Lines calls = Calls();
  EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "StopVideo 0"));
  EXPECT_EQ(0u, TTK_BG_IsPaused());
}

// The same channel again: the change runs, the update stops at the comparison.
TEST_F(ChanChangeTest, SameChannelIsNotSavedAgain) {
  sysInfo.CurSrcID = 113;
  sysInfo.CurrentChan = Terrestrial();
  TTK_ChanStruct chan = Terrestrial();
  chan.tsid = 0x7FE0;  // not compared
  EXPECT_EQ(0u, Corv_Ttk_Chan_TuneChannel(0, &chan));
  EXPECT_FALSE(DynamicSaved());
  EXPECT_EQ(0u, sysInfo.LastAirDTV[TTK_LAST_CHAN].ProgIndex);
  // The new record carries 0x7FE0 here, so a 0 proves that the update left before copying it.
  EXPECT_EQ(0, sysInfo.CurrentChan.tsid) << "the current record kept";

  chan.branch_num = 2;  // another branch is another channel
  // Calls the update without a tune. Only the branch differs, 1 against 2, and that is enough to
  // file the old record, replace the current one and save.
  EXPECT_EQ(0u, TTK_Chan_Update(0, &chan));
  EXPECT_TRUE(DynamicSaved());
  EXPECT_EQ(3u, sysInfo.LastAirDTV[TTK_LAST_CHAN].ProgIndex);
  EXPECT_EQ(2, sysInfo.CurrentChan.branch_num);
}

// The old channel is filed as the last of its own network (and kind of service).
TEST_F(ChanChangeTest, UpdateFilesTheOldChannelAsTheLastOfItsNetwork) {
  TTK_ChanStruct radio = Chan(4, 4, 0x0122);
  radio.serviceType = 2;
  TTK_ChanStruct cs = Chan(9, 1, 0x0055);
  struct Case {
    const char* name;
    TTK_ChanStruct old;
    // A row lists just the slots it needs; the remaining pointers are null and the check loop
    // skips them. The AV input and HDMI rows list none, so nothing may be filed for them.
    const TTK_ChanStruct* filed[3];  // where the old record must be afterwards
  } cases[] = {
      {"analog", Chan(3, 12, 12), {&sysInfo.LastAirATV}},
      {"cable", Chan(0, 12, 12), {&sysInfo.LastAirATV}},
      {"terrestrial radio",
       radio,
       {&sysInfo.LastAirDTV[TTK_LAST_CHAN], &sysInfo.LastAirDTV[TTK_LAST_AUDIO_CHAN]}},
      {"BS", Bs(), {&sysInfo.LastBSDTV[TTK_LAST_CHAN], &sysInfo.LastBSDTV[TTK_LAST_TV_CHAN]}},
      {"CS on network 7", cs, {&sysInfo.LastCSDTV[TTK_LAST_CHAN], &sysInfo.LastCSDTV[TTK_LAST_CS2_CHAN]}},
      {"AV input", Chan(6, 0), {}},
      {"HDMI", Chan(7, 0), {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the last records in each round, since the count below would otherwise include what
    // an earlier case filed.
    std::memset(sysInfo.LastAirDTV, 0, sizeof sysInfo.LastAirDTV);
    std::memset(sysInfo.LastBSDTV, 0, sizeof sysInfo.LastBSDTV);
    std::memset(sysInfo.LastCSDTV, 0, sizeof sysInfo.LastCSDTV);
    sysInfo.LastAirATV = TTK_ChanStruct{};
    sysInfo.CurrentChan = c.old;
    // Must differ from each old record, or the update would stop at the comparison. From the AV
    // input row it differs only in the index, 1 against 0.
    TTK_ChanStruct next = Chan(6, 1);
    EXPECT_EQ(0u, TTK_Chan_Update(0, &next));
    size_t filed = 0;
    for (const TTK_ChanStruct* where : c.filed) {
      if (where == nullptr) continue;
      filed++;
      // Compares the whole record, because Corv_Ttk_Chan_IsSameChan passes over fields such as the
      // TS id and would miss a partial copy.
      EXPECT_EQ(0, std::memcmp(where, &c.old, sizeof c.old));
    }
    // Counts the filled slots to catch a stray filing. Terrestrial radio expects 2, the last
    // channel and the audio slot; a copy in the TV slot as well would make 3.
    size_t nonempty = (sysInfo.LastAirATV.ChanType || sysInfo.LastAirATV.ProgIndex) ? 1 : 0;
    for (const TTK_ChanStruct& l : sysInfo.LastAirDTV) nonempty += l.ProgIndex ? 1 : 0;
    for (const TTK_ChanStruct& l : sysInfo.LastBSDTV) nonempty += l.ProgIndex ? 1 : 0;
    for (const TTK_ChanStruct& l : sysInfo.LastCSDTV) nonempty += l.ProgIndex ? 1 : 0;
    EXPECT_EQ(filed, nonempty) << "no other last record touched";
    EXPECT_TRUE(Corv_Ttk_Chan_IsSameChan(&sysInfo.CurrentChan, &next));
  }
}

TEST_F(ChanChangeTest, FineTunedAnalogChannelIsTunedByItsOffset) {
  sysInfo.CurSrcID = 111;
  // A nonzero offset without the AFT flag selects the tune by frequency, with the offset as the
  // last figure of the line. Once the flag is set below, the same -1 is still in the entry but the
  // tune goes by number.
  sysInfo.AnalogChan[12].FineTune = -1;
  TTK_ChanStruct chan = Chan(3, 12, 12);
  EXPECT_EQ(0u, Corv_Ttk_Chan_TuneChannel(0, &chan));
  const Lines calls = Calls();
  EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "SetTunerByFreq 0 2 12 -1"));
  sysInfo.AnalogChan[12].flags |= TTK_CHAN_AFT;  // automatic fine tuning: by channel number
  Clear();
  chan = Chan(3, 12, 12);
  Corv_Ttk_Chan_TuneChannel(0, &chan);
  const Lines by_number = Calls();
  // A match at position 0 means "starts with", which leaves the pause state at the end of the line
  // out of the comparison.
  EXPECT_EQ(1, std::count_if(by_number.begin(), by_number.end(),
                             [](const std::string& l) { return l.rfind("SetTunerByChanNo 0 2 12", 0) == 0; }));
}

TEST_F(ChanChangeTest, LastChannelOfTheCurrentSource) {
  sysInfo.LastAirATV = Chan(3, 12, 12);
  sysInfo.LastAirDTV[TTK_LAST_CHAN] = Terrestrial();
  sysInfo.LastBSDTV[TTK_LAST_CHAN] = Bs();
  sysInfo.LastCSDTV[TTK_LAST_CHAN] = Chan(9, 1, 0x0055);
  struct Case {
    uint32_t source;
    const TTK_ChanStruct* want;
  } cases[] = {{111, &sysInfo.LastAirATV},
               {113, &sysInfo.LastAirDTV[TTK_LAST_CHAN]},
               {154, &sysInfo.LastBSDTV[TTK_LAST_CHAN]},
               {155, &sysInfo.LastCSDTV[TTK_LAST_CHAN]},
               {301, nullptr}};
  for (const Case& c : cases) {
    sysInfo.CurSrcID = c.source;
    // A marker that none of the last records holds. Source 301 has no last channel, and the call
    // still returns 0, so only the untouched 77 tells the caller that nothing was found.
    TTK_ChanStruct got = Chan(7, 77);
    EXPECT_EQ(0u, Corv_Ttk_Chan_GetLastChan(0, &got)) << c.source;
    if (c.want) {
      EXPECT_EQ(0, std::memcmp(c.want, &got, sizeof got)) << c.source;
    } else {
      EXPECT_EQ(77u, got.ProgIndex) << "left as it was";
    }
  }
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetLastChan(0, nullptr));
  EXPECT_EQ(1501u, Corv_Ttk_Chan_GetCurrentChan(0, nullptr));
}

// Other tuner work is framed by a before and an after step, always paired.
TEST_F(ChanChangeTest, BeforeAndAfterChangeFrameOtherTunerWork) {
  struct Case {
    const char* name;
    uint32_t source;
    uint8_t caption_on, superimpose_on;
    // 8191 stands for no stream. In the BS row the superimpose PID has that value, so only the
    // caption decoder is started again although both switches are on. With both switches off the
    // PIDs are not even asked for.
    uint16_t caption_pid, superimpose_pid;
    Lines before, after;
  } cases[] = {
      {"terrestrial, both captions", 113, 1, 1, 0x130, 0x138,
       {"StopAudio 0 0", "StopVideo 0", "StopEit 1", "StopEit 2", "StopCaption 0 1 0", "StopCaption 0 0 0",
        "BrowserHalt"},
       {"StartEit 1", "StartEit 2", "CC_GetPid", "StartCaption 0 1 0x130 0", "StartCaption 0 0 0x138 0"}},
      {"BS, captions only, no superimpose stream", 154, 1, 1, 0x130, 8191,
       {"StopAudio 0 0", "StopVideo 0", "StopEit 1", "StopEit 2", "StopEit 3", "StopEit 4", "StopCaption 0 1 0",
        "StopCaption 0 0 0", "BrowserHalt"},
       {"StartEit 1", "StartEit 2", "StartEit 3", "StartEit 4", "CC_GetPid", "StartCaption 0 1 0x130 0"}},
      {"terrestrial, captions off", 113, 0, 0, 0x130, 0x138,
       {"StopAudio 0 0", "StopVideo 0", "StopEit 1", "StopEit 2", "BrowserHalt"}, {"StartEit 1", "StartEit 2"}},
      {"analog", 111, 1, 1, 0x130, 0x138, {"BrowserHalt"}, {"CC_GetPid", "StartCaption 0 1 0x130 0",
                                                           "StartCaption 0 0 0x138 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sysInfo.CurSrcID = c.source;
    sysInfo.UserPref.caption_on = c.caption_on;
    sysInfo.UserPref.superimpose_on = c.superimpose_on;
    chanfake::Scripted().caption_pid = c.caption_pid;
    chanfake::Scripted().superimpose_pid = c.superimpose_pid;
    // After this call TTK_CheckAVStatus is expected to read 0, whereas a full change leaves it at
    // 1. The check below thus shows that the before step stops audio and video without touching
    // the flag.
    TTK_SetAVStatus();
    Clear();
    EXPECT_EQ(0u, TTK_Chan_BeforeChange(0));
    EXPECT_EQ(c.before, Calls());
    // The pause is held from the before step until the after step, so a before step without its
    // partner would leave the background services paused.
    EXPECT_EQ(1u, TTK_BG_IsPaused());
    EXPECT_EQ(0u, TTK_CheckAVStatus()) << "the flag is the channel change's";
    Clear();
    EXPECT_EQ(0u, TTK_Chan_AfterChange(0));
    EXPECT_EQ(c.after, Calls());
    EXPECT_EQ(0u, TTK_BG_IsPaused());
  }
}

TEST_F(ChanChangeTest, DeferredChangeStopsTheOldServiceThenTunesTheKeptRecord) {
  sysInfo.CurSrcID = 113;
  sysInfo.UserPref.superimpose_on = 1;  // only the decoder's own state counts here
  // State 1 asks for the caption stop alone. The superimpose switch is on, but no "StopCaption 0 0
  // 0" is expected, unlike in the direct change, which goes by the switches.
  chanfake::Scripted().caption_state = 1;
  TTK_ChanStruct chan = Terrestrial();
  EXPECT_EQ(0u, TTK_Chan_BeforeRecover(&chan));
  chan.branch_num = 9;  // the kept copy is tuned
  EXPECT_EQ((Lines{"StopAudio 0 0", "StopVideo 0", "StopEit 1", "StopEit 2", "StopCaption 0 1 0", "BrowserHalt"}),
            Calls());
  Clear();
  // Takes no record, so the before step must have run first. The line shows 289-1 and not 289-9,
  // which proves a copy was kept. The stops are not repeated, because the before step has made
  // them.
  EXPECT_EQ(0u, Corv_Ttk_Chan_Recover());
  EXPECT_EQ((Lines{"TuningChannel 0 0 289-1 paused=1", "BrowserAfterTune"}), Calls());
  EXPECT_EQ(1, sysInfo.CurrentChan.branch_num);
  EXPECT_EQ(0u, TTK_BG_IsPaused());
}

}  // namespace

namespace {

// A null record is reported and refused where the change would otherwise crash.
TEST_F(ChanChangeTest, NullRecordsAreRefused) {
  sysInfo.CurSrcID = 113;
  EXPECT_EQ(1501u, Corv_Ttk_Chan_TuneChannel(0, nullptr));
  EXPECT_EQ(1501u, TTK_Chan_Update(0, nullptr));
  EXPECT_EQ(1501u, TTK_Chan_BeforeRecover(nullptr));
  EXPECT_EQ(1501u, TTK_Chan_InvertCurrentCSPath(nullptr));
  TTK_ChanStruct chan = Terrestrial();
  EXPECT_EQ(0u, Corv_Ttk_Chan_IsSameChan(&chan, nullptr));
  TTK_Chan_SetLastAirATV(0, nullptr);
  TTK_Chan_SetLastAirDTV(0, nullptr);
  TTK_Chan_SetLastBSDTV(0, nullptr);
  TTK_Chan_SetLastCSDTV(0, nullptr);
  EXPECT_TRUE(Calls().empty()) << "nothing stopped, nothing tuned";
  EXPECT_EQ(0u, TTK_BG_IsPaused());
  // Starts at 9 so that the 1 must have been written by the call. The refused inversion has to
  // check its pointer before it flips the path; otherwise 0 would be read here.
  uint32_t path = 9;
  Corv_Ttk_SYS_GetCurrentCSPath(&path);
  EXPECT_EQ(1u, path) << "the CS path kept";
}

}  // namespace

namespace {

// A current record that names no entry (index 0) is not kept as a last channel: the settings'
// defaults, which set the last analog channel and then make the default current, keep it.
TEST_F(ChanChangeTest, CurrentRecordWithoutEntryIsNotKeptAsLastChannel) {
  sysInfo.LastAirATV = Chan(3, 12, 12);
  sysInfo.LastAirDTV[TTK_LAST_CHAN] = Terrestrial();
  // Types 0 and 3 would overwrite the last analog channel and type 4 the last terrestrial one, if
  // their index 0 were not refused.
  for (TTK_ChanStruct old : {Chan(0, 0), Chan(3, 0), Chan(4, 0)}) {
    sysInfo.CurrentChan = old;
    TTK_ChanStruct next = Bs();
    ASSERT_EQ(0u, TTK_Chan_Update(0, &next));
    EXPECT_EQ(12u, sysInfo.LastAirATV.ProgIndex) << old.ChanType;
    EXPECT_EQ(3u, sysInfo.LastAirDTV[TTK_LAST_CHAN].ProgIndex) << old.ChanType;
    EXPECT_TRUE(Corv_Ttk_Chan_IsSameChan(&sysInfo.CurrentChan, &next));
  }

  // After the wipe the current record is type 0 with index 0, which counts as a cable channel.
  // Filing it while the defaults make their own channel current would replace the last analog
  // channel they have just set.
  std::memset(&sysInfo, 0, sizeof sysInfo);
  ASSERT_EQ(0u, TTK_CFG_RestoreDefaultDynamicInfo());
  EXPECT_EQ(3u, sysInfo.LastAirATV.ChanType);
  EXPECT_EQ(1u, sysInfo.LastAirATV.ProgIndex);
  TTK_ChanStruct latest{};
  ASSERT_EQ(0u, Corv_Ttk_Chan_GetLatestChannel(0, 111, 255, &latest));
  EXPECT_EQ(1u, latest.ProgIndex);
  EXPECT_EQ(4u, sysInfo.CurrentChan.ChanType);
  EXPECT_EQ(1u, sysInfo.CurrentChan.serviceType);
}

}  // namespace
