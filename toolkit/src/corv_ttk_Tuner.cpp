// Tuner control: a channel record becomes a tune on its network's path (selection task,
// satellite selection or the display layer's analog tuner), and the end of a digital tune starts
// captions, the default audio and video, PCR and EIT collection and tells the application.
//
// Also here: the switch between the two quality levels of a hierarchical service, the tuner state
// and signal strength of the signal-level screens, and the analog scan's key bookkeeping.
//
// The tunes run on their callers' threads, the tuning end on the thread that raises the base event.
// The PIDs are guarded by the A/V module, the default content by the channel module.
#include <cstring>
#include <mutex>

#include <unistd.h>

#include "VDL.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

// 8191 is 0x1FFF, the null-packet PID of an MPEG transport stream, so no caption stream can carry
// it. It serves as the "nothing there" value in StartCaptions.
constexpr uint32_t kNoPid = 8191;
constexpr uint8_t kNoTag = 0xFF;
constexpr uint32_t kAnalogKeys = 114;
constexpr uint8_t kLastSearchedKey = 112;  // key 113 is never handed out by the search

// Result of the last digital tune that ended, 0 until the first one does. It is set before the
// application callback runs, so LastTuningResult agrees with the result the callback carries.
uint32_t gLastTuningResult = 0;

// Guards ScanKeyUsed. Where the system lock is needed as well, as in TTK_Scan_SkipUnmarkedKeys,
// this mutex is taken first; keep that order in new code, or two threads could block each other.
std::mutex gScanKeyMutex;
uint8_t ScanKeyUsed[kAnalogKeys];

// Null while the display layer's table is not there. The wrappers below turn a missing table or a
// missing entry into VDL_FAILED, so their callers need no test of their own.
const VDLTuner_t* Tuner() { return pVDL ? pVDL->Tuner : nullptr; }

VDL_RESULT SetTunerByChanNo(uint32_t window, uint32_t type, uint32_t chan) {
  const VDLTuner_t* t = Tuner();
  return t && t->SetTunerByChanNo ? t->SetTunerByChanNo(window, type, chan) : VDL_FAILED;
}

VDL_RESULT SetTunerByFreq(uint32_t window, uint32_t type, uint32_t chan, uint32_t freq) {
  const VDLTuner_t* t = Tuner();
  return t && t->SetTunerByFreq ? t->SetTunerByFreq(window, type, chan, static_cast<int32_t>(freq)) : VDL_FAILED;
}

VDL_RESULT GetStateInfo(uint32_t type, TunerStateInfo* info) {
  const VDLTuner_t* t = Tuner();
  return t && t->GetStateInfo ? t->GetStateInfo(0, type, info) : VDL_FAILED;
}

bool OnTunerSource() { return Corv_Ttk_Input_IsTVID(Corv_Ttk_Input_GetCurSrcID(0)) != 0; }

// The current default content; `count` is how many entries to walk (0 on failure).
uint32_t QueryDefaultContent(TTK_DefaultContentEntry* entries, uint32_t* count) {
  uint8_t n = 0;
  // The reported number is cut to TTK_DEFAULT_CONTENT_MAX because callers pass arrays of that
  // size; a larger count would walk them off the end. On failure the count is 0, so the loops
  // simply do not run.
  uint32_t result = Corv_Ttk_Arib_GetDefaultContent(entries, &n);
  *count = result == 0 ? (n < TTK_DEFAULT_CONTENT_MAX ? n : TTK_DEFAULT_CONTENT_MAX) : 0;
  return result;
}

// Asks for the rating only while the held state has both version and source at zero; once either
// is set, later tuning ends return at once. A failed lookup stores nothing, so the next tuning end
// tries again.
void CheckParentalRating() {
  const ttk::ParentalState taken = ttk::GetParentalState();
  if (taken.version != 0 || taken.source != 0) return;
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  Corv_Ttk_Chan_GetCurrentChan(0, &chan);
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  if (TTK_Data_Get_ParentRatingInfo(chan, &param) != 0) return;
  ttk::SetParentalState({param.ParentalControl.privateID, param.ParentalControl.source, 1});
  TTK_LOG(1, "gCurentPControlVersion=0x%x.", static_cast<unsigned>(param.ParentalControl.privateID));
  TTK_UICallback(_PARENTAL_CONTROL_, &param);
}

void StartCaptions() {
  // Preset to "no PID", so a query that leaves either one untouched starts nothing for it. Each
  // stream also needs its own user preference; the second argument of the start call tells
  // captions (1) from superimpose (0).
  uint16_t caption = kNoPid, superimpose = kNoPid;
  Corv_Ttk_CC_GetPid(&caption, &superimpose);
  if (sysInfo.UserPref.caption_on && caption != kNoPid) Corv_base_CCDecStartCaption(0, 1, caption, 0);
  if (sysInfo.UserPref.superimpose_on && superimpose != kNoPid) Corv_base_CCDecStartCaption(0, 0, superimpose, 0);
}

}  // namespace

namespace ttk {
uint32_t LastTuningResult() { return gLastTuningResult; }
// Clears all 114 marks. The end-of-scan pass resets only keys 1 to 112, so a mark on key 0 or 113
// lasts until this runs.
void ClearScanKeyMarks() {
  std::lock_guard<std::mutex> lock(gScanKeyMutex);
  std::memset(ScanKeyUsed, 0, sizeof ScanKeyUsed);
}
}  // namespace ttk

extern "C" {

// Maps a record's channel type to the tuner type the display layer expects, for example air
// digital 4 to 3 and BS 8 to 5. Types without a tuner, such as the AV (6) and HDMI (7) inputs,
// give TTK_TUNER_NONE, which callers have to test for.
uint32_t TTK_Tuner_GetTypeByChanType(uint32_t chan_type) {
  switch (chan_type) {
    case 0: return 0;
    case 3: return 2;
    case 4: return 3;
    case 8: return 5;
    case 9: return 7;
    default: return TTK_TUNER_NONE;
  }
}

TTK_Result TTK_Tuner_TuneAirDigitalChan(uint32_t window, const TTK_ChanStruct* chan, uint8_t switch_source) {
  if (!chan) {
    TTK_ASSERT_REPORT(pChan != ((void *)0));
    return TTK_ERR_NULL;
  }
  TTK_TuneRecord record{chan->chan_3digit_num, chan->branch_num, 0};
  // Source 113 is air digital. With switch_source set, a failed switch ends the request before
  // anything is selected; without it the mismatch is only logged and the selection request still
  // goes out on the current source.
  if (!Corv_Ttk_Input_IsAirDigitalTVID(Corv_Ttk_Input_GetCurSrcID(window))) {
    if (switch_source) {
      if (Corv_Ttk_Input_SetSrcByID(window, 113) != TTK_OK) return TTK_FAIL;
    } else {
      TTK_LOG(1, "Not in Air Digital Path, need to set Source first!");
    }
  }
  Corv_Si_Arib_BrowserChangeFilterNum(1);
  uint32_t result = TTK_Chan_TuningChannel_Arib(window, 0, &record);
  if (result != TTK_OK) {
    TTK_LOG(1, "* Selection request was failed %d!", static_cast<int>(result));
    return result;
  }
  return TTK_OK;
}

TTK_Result TTK_Tuner_TuneBSCSDigitalChan(uint32_t window, const TTK_ChanStruct* chan) {
  if (!chan) {
    TTK_ASSERT_REPORT(pChan != ((void *)0));
    return TTK_ERR_NULL;
  }
  // The source is never switched here: the window must already be on BS for channel type 8 or on
  // CS for type 9. Any other pairing returns TTK_FAIL before a tune is requested.
  TVInputSrcID source = Corv_Ttk_Input_GetCurSrcID(window);
  uint32_t path;
  if (chan->ChanType == 8 && Corv_Ttk_Input_IsBSDigitalID(source)) path = 1;
  else if (chan->ChanType == 9 && Corv_Ttk_Input_IsCSDigitalID(source)) path = 2;
  else return TTK_FAIL;
  if (path == 1 && chan->chan_3digit_num == 103) {
    Corv_Si_Arib_BrowserChangeFilterNum(1);
    TTK_LOG(3, "Special Code for BS 103: Change Filter Num=1 !");
  }
  // The transport stream id fills the upper 16 bits and the channel number the lower ones: tsid
  // 0x4010 with number 103 (0x67) gives 0x40100067.
  uint32_t ts_and_number = (static_cast<uint32_t>(chan->tsid) << 16) | chan->chan_3digit_num;
  uint32_t result = TTK_Chan_Tune_Sat_Channel(window, path, ts_and_number, chan->branch_num);
  // TTK_OK means only that the request was taken. Captions, audio and video start later, in
  // TTK_Chan_NotifyTuningChanEnd_Arib.
  if (result == TTK_OK) TTK_LOG(4, "Waiting for TV_Chan_NotifyTuningChanEnd_Arib come!");
  return result;
}

TTK_Result TTK_Tuner_TuneAnalogChan(uint32_t window, const TTK_ChanStruct* chan, uint32_t freq_khz,
                                    uint8_t switch_source) {
  if (!chan) {
    TTK_ASSERT_REPORT(pChan != ((void *)0));
    return TTK_ERR_NULL;
  }
  if (switch_source) {
    TTK_Result switched = Corv_Ttk_Input_SetSrcByID(window, 111);
    if (switched != TTK_OK) return switched;
  }
  // ProgIndex indexes sysInfo.AnalogChan below, so only 0 to 113 may pass.
  if (chan->ProgIndex >= kAnalogKeys) {
    TTK_LOG(1, "progrex index(%d) error.", static_cast<int>(chan->ProgIndex));
    return 7;
  }
  uint32_t type = chan->ChanType == 3 ? 2 : 0;
  TTK_ChanEntry entry;
  {
    // The entry is copied under the lock and the tuner called after its release, so other users of
    // sysInfo do not wait for the hardware.
    ttk::SysLock lock;
    entry = sysInfo.AnalogChan[chan->ProgIndex];
  }
  // The given frequency is used only when the entry lacks the AFT flag and the frequency is not 0;
  // otherwise the channel number alone decides.
  if (!(entry.flags & TTK_CHAN_AFT) && freq_khz != 0) SetTunerByFreq(window, type, entry.ChanNo, freq_khz);
  else SetTunerByChanNo(window, type, entry.ChanNo);
  return TTK_OK;
}

// Tunes by physical channel number. Tuner type 0 goes straight to the tuner and leaves its
// settings in entry 0; type 2 looks the number up in the channel list, stores the fine tune there
// and tunes through the normal channel path. Other types are refused.
TTK_Result Corv_Ttk_Chan_TuneAnalogChan(uint32_t window, uint32_t tuner_type, uint8_t phy_chan, uint32_t fine_tune) {
  if (tuner_type == 0) {
    TTK_LOG(4, "Store this PhyChanNo(%d) in Channel0, tune over directly", phy_chan);
    VDL_RESULT tuned = SetTunerByFreq(window, 0, phy_chan, fine_tune);
    {
      ttk::SysLock lock;
      TTK_ChanEntry& scratch = sysInfo.AnalogChan[0];
      scratch.ChanNo = phy_chan;
      scratch.FineTune = static_cast<int32_t>(fine_tune);
      // Bits 26 to 30 are cleared before bit 31 and the valid and cable marks are set. The other
      // bits keep what the previous use of entry 0 left in them.
      scratch.flags = (scratch.flags & ~0x7C000000u) | 0x80000000u | TTK_CHAN_VALID | TTK_CHAN_CABLE;
      scratch.index = 0;
      scratch.keynum = 0;
    }
    return tuned != VDL_OK ? TTK_FAIL : TTK_OK;
  }
  if (tuner_type == 2) {
    TTK_ChanStruct chan;
    std::memset(&chan, 0, sizeof chan);
    chan.ChanType = 3;
    // The lookup's index is bounded before the entry is written.
    if (Corv_Ttk_Chan_GetATVByPhyNo(phy_chan, &chan) != 0 || chan.ProgIndex >= kAnalogKeys) {
      // A channel that is not in the list is still tuned, but TTK_FAIL tells the caller that no
      // entry was updated with the fine tune.
      TTK_LOG(4, "Haven't found this PhyChanNo(%d) in Channel List, tune over directly", phy_chan);
      SetTunerByFreq(window, 2, phy_chan, fine_tune);
      return TTK_FAIL;
    }
    {
      // The fine tune is stored before the channel is tuned, and the lock is dropped in between so
      // that it is not held during the tune.
      ttk::SysLock lock;
      sysInfo.AnalogChan[chan.ProgIndex].FineTune = static_cast<int32_t>(fine_tune);
    }
    Corv_Ttk_Chan_TuneChannel(0, &chan);
    return TTK_OK;
  }
  TTK_LOG(1, "Tuner Type %d not Supported!", static_cast<int>(tuner_type));
  return TTK_FAIL;
}

TTK_Result Corv_Ttk_Tuner_GetStateInfo(uint32_t tuner_type, TunerStateInfo* pTunerInfo) {
  if (!pTunerInfo) {
    TTK_ASSERT_REPORT((pTunerInfo!=((void *)0)));
    return TTK_ERR_NULL;
  }
  if (!OnTunerSource()) {
    TTK_LOG(1, "Current Not In TV Path");
    return TTK_ERR_NOT_MAIN_WIN;
  }
  return GetStateInfo(tuner_type, pTunerInfo);
}

// Measures by really tuning window 0 to chan_no, and does not itself tune back afterwards. The
// output is zeroed before the source check, so callers read 0 when the window is not on a TV
// source.
TTK_Result Corv_Ttk_Tuner_GetSignalStrength(uint32_t tuner_type, uint8_t chan_no, uint16_t* pnStrength) {
  if (!pnStrength) {
    TTK_ASSERT_REPORT(pnStrength != ((void *)0));
    return TTK_ERR_NULL;
  }
  *pnStrength = 0;
  if (!OnTunerSource()) {
    TTK_LOG(1, "Current Not In TV Path");
    return TTK_ERR_NOT_MAIN_WIN;
  }
  // Opens a bracket that TTK_Chan_AfterChange closes. The failed-tune path closes it too, and a
  // new early return after this point must do the same.
  TTK_Chan_BeforeChange(0);
  if (SetTunerByChanNo(0, tuner_type, chan_no) != VDL_OK) {
    TTK_Chan_AfterChange(0);
    TTK_LOG(3, "Tune Chan %d Failed!", chan_no);
    return TTK_FAIL;
  }
  TunerStateInfo info;
  // Zeroed so that a query which fills in nothing yields a strength of 0 instead of leftover stack
  // contents.
  std::memset(&info, 0, sizeof info);
  info.Flags = TUNER_INFO_STRENGTH;  // bit 28 of the request word
  VDL_RESULT result = GetStateInfo(tuner_type, &info);
  *pnStrength = static_cast<uint16_t>(info.SignalStrength);
  TTK_Chan_AfterChange(0);
  return result;
}

TTK_Result TTK_Tuner_SetScanMode(uint32_t window, uint8_t mode) {
  const VDLTuner_t* t = Tuner();
  return t && t->SetScanMode ? t->SetScanMode(window, mode) : VDL_FAILED;
}

// Runs when a digital tune has ended. Captions and default content start only on success, while
// EIT collection and the application callback follow a failed tune as well, so the application
// always learns the result.
void TTK_Chan_NotifyTuningChanEnd_Arib(uint32_t result, uint32_t) {
  CheckParentalRating();
  gLastTuningResult = result;
  TTK_LOG(4, "TuneRetCode:%d,result:%d.PID=%d", static_cast<int>(gLastTuningResult), static_cast<int>(result),
          static_cast<int>(getpid()));
  if (result == TTK_OK) {
    TTK_LOG(4, "Return Success !");
    StartCaptions();
    TTK_Tuner_StartDefaultContent();
  } else {
    TTK_LOG(1, "Return NG! ret=%d", static_cast<int>(result));
  }
  TTK_Tuner_StartEIT(0, 1);
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.ChannelTune.result = gLastTuningResult;
  TTK_UICallback(_CHANNEL_TUNE_, &param);
  Corv_Base_EitCheckCurEventRelay();
}

// Picks one video and one audio stream from the default content, restarts playback with them and
// then sets the PCR PID. The PCR step runs even if no stream was found, and its result is what the
// caller gets.
TTK_Result TTK_Tuner_StartDefaultContent(void) {
  TTK_DefaultContentEntry entries[TTK_DEFAULT_CONTENT_MAX];
  std::memset(entries, 0, sizeof entries);
  uint32_t count = 0;
  QueryDefaultContent(entries, &count);
  uint32_t video = 0, audio = 0;
  uint8_t video_tag = 255, audio_tag = 255;
  for (uint32_t i = 0; i < count; i++) {
    const TTK_DefaultContentEntry& e = entries[i];
    if (e.component_tag == kNoTag) continue;
    if (e.kind == 1) {
      // The lowest component tag wins: with video tags 1 and 0 the stream tagged 0 is taken,
      // whatever the order. On equal tags the first entry stays, since the comparison is strict.
      if (e.component_tag < video_tag) {
        video_tag = e.component_tag;
        video = e.pid;
      }
    } else if (e.kind == 2) {
      if (e.component_tag < audio_tag) {
        audio_tag = e.component_tag;
        audio = e.pid;
      }
    } else {
      TTK_LOG(5, "ES Kind=%d, Tag=%d, Pid=0x%x", e.kind, e.component_tag, e.pid);
    }
  }
  TTK_ClearAVStatus();
  if (video == 0 && audio == 0) {
    TTK_LOG(1, "ARIB bad AV PID,A=%d,V=%d", static_cast<int>(audio), static_cast<int>(video));
  } else {
    uint32_t playing_video = 0, playing_audio = 0;
    Corv_Ttk_AV_Arib_GetCurrentPlayingPid(0, &playing_video);
    Corv_Ttk_AV_Arib_GetCurrentPlayingPid(1, &playing_audio);
    // Playback is stopped only if a stream is running, but the start below happens in both cases.
    if (playing_video == 0 && playing_audio == 0) {
      TTK_LOG(4, "AV has been stopped.");
    } else {
      Corv_Ttk_AV_Stop(0, 1);
      TTK_LOG(4, "Restart AV, audio_pid=0x%x, video_pid=0x%x", static_cast<unsigned>(audio),
              static_cast<unsigned>(video));
    }
    if (Corv_Ttk_AV_Start(0, video, audio, 1) != TTK_OK) TTK_LOG(1, "TV_AV_Start FAIL!!");
  }
  return Corv_Ttk_Arib_SetPCRPid();
}

// Restarts the streams at the other quality level of the service. Whichever path is taken, the
// return value is that of the default content query.
TTK_Result TTK_Tuner_StartContentByQualityType(uint32_t quality_type) {
  TTK_DefaultContentEntry entries[TTK_DEFAULT_CONTENT_MAX];
  std::memset(entries, 0, sizeof entries);
  uint32_t count = 0;
  uint32_t result = QueryDefaultContent(entries, &count);
  uint32_t video = 0, audio = 0;
  if (count == 0) {
    TTK_LOG(3, "ARIB bad AV PID,A=%d,V=%d", 0, 0);
    return result;
  }
  // The numbering is crossed: quality type 0 asks for entries of level 1, any other type for level
  // 0.
  uint8_t wanted_level = quality_type == 0 ? 1 : 0;
  bool have_video = false, have_audio = false;
  uint8_t video_level = 0, audio_level = 0;
  for (uint32_t i = 0; i < count; i++) {
    const TTK_DefaultContentEntry& e = entries[i];
    if (e.component_tag == kNoTag || e.quality != wanted_level) continue;
    // Leaves out PID 0, which carries the program association table, and 0x1FFF, the null packets.
    // If several entries pass, the last one of each kind is used, unlike the lowest-tag rule of
    // TTK_Tuner_StartDefaultContent.
    if (e.pid < 1 || e.pid > 0x1FFE) continue;
    if (e.kind == 1) {
      video = e.pid;
      video_level = e.quality;
      have_video = true;
    } else if (e.kind == 2) {
      audio = e.pid;
      audio_level = e.quality;
      have_audio = true;
    }
  }
  if (!have_video && !have_audio) {
    TTK_LOG(3, "ARIB bad AV PID,A=%d,V=%d", static_cast<int>(audio), static_cast<int>(video));
    return result;
  }
  TTK_LOG(5, "Quality video=%d audio=%d", video_level, audio_level);
  // Each stream is restarted only if the wanted level has it, so a level that lists video alone
  // leaves the running audio untouched.
  if (have_audio) {
    Corv_Ttk_AV_StopAudio(0);
    Corv_Ttk_AV_StartAudio(0, audio, 0);
  }
  if (have_video) {
    TTK_AV_StopVideo(0);
    TTK_AV_StartVideo(0, video);
  }
  Corv_Ttk_Arib_SetPCRPid();
  TTK_LOG(4, "TV_AV_START VideoPid=0x%x,AudioPid=0x%x", static_cast<unsigned>(video), static_cast<unsigned>(audio));
  return result;
}

TTK_Result Corv_Ttk_Chan_TuneChanByQualityType(uint32_t quality_type) {
  return TTK_Tuner_StartContentByQualityType(quality_type);
}

// Gives 1 only if video is listed at both level 0 and level 1; audio entries do not count. A
// failed query leaves nothing to walk and gives 0.
uint32_t Corv_Ttk_Chan_HasOtherQuality(void) {
  TTK_DefaultContentEntry entries[TTK_DEFAULT_CONTENT_MAX];
  std::memset(entries, 0, sizeof entries);
  uint32_t count = 0;
  QueryDefaultContent(entries, &count);
  bool level0 = false, level1 = false;
  for (uint32_t i = 0; i < count; i++) {
    const TTK_DefaultContentEntry& e = entries[i];
    TTK_LOG(4, "ES Kind=%d, Quality=%d, Pid=0x%x, Ref Pid=0x%x", e.kind, e.quality, e.pid, e.ref_pid);
    if (e.kind != 1 || e.component_tag == kNoTag) continue;
    if (e.quality == 0) level0 = true;
    if (e.quality == 1) level1 = true;
  }
  return level0 && level1 ? 1 : 0;
}

TTK_Result TTK_Tuner_StartEIT(uint32_t window, uint8_t start) {
  TTK_LOG(3, "eit start=%d", start);
  // Only the value 1 starts collection; any other value stops it.
  uint32_t (*step)(uint32_t) = start == 1 ? TTK_Arib_StartCollectEitInfo : TTK_Arib_StopCollectEitInfo;
  step(1);
  step(2);
  // Steps 1 and 2 apply to every source, 3 and 4 only when the window is not on air digital.
  if (!Corv_Ttk_Input_IsAirDigitalTVID(Corv_Ttk_Input_GetCurSrcID(window))) {
    step(3);
    step(4);
  }
  return TTK_OK;
}

// A key below 114 is marked and returned even if it was marked already. Any larger value asks for
// the first free key: with 1 and 2 marked, 255 gives 3. When 1 to 112 are all taken the answer is
// 0, a key the search never hands out.
uint8_t TTK_Scan_MarkAnalogKey(uint8_t key) {
  std::lock_guard<std::mutex> lock(gScanKeyMutex);
  if (key < kAnalogKeys) {
    ScanKeyUsed[key] = 1;
    return key;
  }
  for (uint8_t k = 1; k <= kLastSearchedKey; k++) {
    if (!ScanKeyUsed[k]) {
      ScanKeyUsed[k] = 1;
      return k;
    }
  }
  return 0;
}

// Closes a scan: keys it did not mark get the skip flag, and marks are used up on the way, so the
// next scan finds 1 to 112 unmarked. The skip flag is only added here, never removed.
uint32_t TTK_Scan_SkipUnmarkedKeys(void) {
  std::lock_guard<std::mutex> lock(gScanKeyMutex);
  ttk::SysLock sys;
  for (uint8_t k = 1; k <= kLastSearchedKey; k++) {
    if (ScanKeyUsed[k]) ScanKeyUsed[k] = 0;
    else sysInfo.AnalogChan[k].flags |= TTK_CHAN_BSKIP;
  }
  return kLastSearchedKey + 1;
}

}  // extern "C"
