// The channel change and the framing of other tuner work (scans, signal measurement, downloads):
// what belongs to the old service stops, the tune is handed to the tuner, the record becomes current.
#include <sys/times.h>

#include "ttk_chan_internal.h"

namespace {

// The record a deferred change tunes.
TTK_ChanStruct gRecoverChan{};

constexpr uint16_t kNoPid = 8191;

void LogBootTime() {
  struct tms t;
  TTK_LOG(2, "boottime=%d.\n", static_cast<int>(times(&t)));
}

bool OnDigitalSource() { return Corv_Ttk_Input_IsDTVID(Corv_Ttk_Input_GetCurSrcID(0)) != 0; }

// Stops the decoding of the caption types the viewer has switched on.
void StopCaptions() {
  if (sysInfo.UserPref.caption_on) Corv_base_CCDecStopCaption(0, 1, 0);
  if (sysInfo.UserPref.superimpose_on) Corv_base_CCDecStopCaption(0, 0, 0);
}

// The tune of a record by its type; 1 for a type without a tuner.
uint32_t TuneByType(uint32_t window, TTK_ChanStruct* chan) {
  switch (chan->ChanType) {
    case TV_CABLE_ANALOG:
    case TV_AIR_ANALOG: {
      uint32_t fine = 0;  // the entry's signed offset, handed on as the tuner takes it
      if (Corv_Ttk_Chan_GetFreqKHZ(chan, &fine) != 0) fine = 0;
      return TTK_Tuner_TuneAnalogChan(window, chan, fine, 0);
    }
    case TV_AIR_DIGITAL:
      return TTK_Tuner_TuneAirDigitalChan(window, chan, 0);
    case TV_BS_DIGITAL:
    case TV_CS_DIGITAL:
      return TTK_Tuner_TuneBSCSDigitalChan(window, chan);
    default:
      TTK_LOG(6, "unhandled channel type\n");
      return 1;
  }
}

}  // namespace

extern "C" {

uint32_t TTK_Chan_BeforeTuneChan(uint32_t window) {
  Corv_Ttk_BG_PauseAllService();
  if (OnDigitalSource()) {
    LogBootTime();
    TTK_Tuner_StartEIT(window, 0);
    StopCaptions();
    LogBootTime();
  }
  TV_Browser_Act_Before_TuneChannel();
  LogBootTime();
  TTK_SetNextAudioPidIndex(0);
  Corv_Ttk_AV_ConfigureDualMonoMode(0, 1);
  Corv_Streamhub_AudioMute(1);
  LogBootTime();
  ttk::SetParentalState({0, 0, 0});
  return 0;
}

uint32_t TTK_Chan_AfterTuneChan(uint32_t) {
  Corv_Ttk_BG_ResumeAllService();
  TV_Browser_Act_After_TuneChannel();
  return 0;
}

uint32_t Corv_Ttk_Chan_TuneChannel(uint32_t window, TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", 1501u);
  TTK_LOG(2, "Tune channel by struct is called: %s %d %d %d-%d-%d\n", window == 0 ? "MP" : "PIP", chan->ChanType,
          chan->ProgIndex, chan->chan_3digit_num, chan->tsid, chan->branch_num);
  TTK_Chan_BeforeTuneChan(window);
  TTK_SetAVStatus();
  const uint32_t result = TuneByType(window, chan);
  // The end of a digital tune may have started the new service's audio and video meanwhile.
  if (TTK_CheckAVStatus() == 1) {
    TTK_LOG(1, "\033[31;1mAV has started, no need to stop.\033[0m\n");
  } else {
    TTK_LOG(1, "\033[31;1mAV need be stopped, stop it.\033[0m\n");
    Corv_Ttk_AV_Stop(0, 1);
  }
  TTK_ClearAVStatus();
  TTK_Chan_Update(window, chan);
  TTK_Chan_AfterTuneChan(window);
  return result;
}

uint32_t TTK_Chan_BeforeChange(uint32_t window) {
  Corv_Ttk_BG_PauseAllService();
  if (OnDigitalSource()) {
    Corv_Ttk_AV_Stop(0, 1);
    TTK_Tuner_StartEIT(window, 0);
    StopCaptions();
  }
  TV_Browser_Act_Before_TuneChannel();
  return 0;
}

uint32_t TTK_Chan_AfterChange(uint32_t window) {
  Corv_Ttk_BG_ResumeAllService();
  if (OnDigitalSource()) TTK_Tuner_StartEIT(window, 1);
  const bool caption = sysInfo.UserPref.caption_on != 0;
  const bool superimpose = sysInfo.UserPref.superimpose_on != 0;
  if (caption || superimpose) {
    uint16_t caption_pid = kNoPid;
    uint16_t superimpose_pid = kNoPid;
    Corv_Ttk_CC_GetPid(&caption_pid, &superimpose_pid);
    if (caption && caption_pid != kNoPid) Corv_base_CCDecStartCaption(0, 1, caption_pid, 0);
    if (superimpose && superimpose_pid != kNoPid) Corv_base_CCDecStartCaption(0, 0, superimpose_pid, 0);
  }
  return 0;
}

uint32_t TTK_Chan_BeforeRecover(TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", 1501u);
  gRecoverChan = *chan;
  Corv_Ttk_BG_PauseAllService();
  if (OnDigitalSource()) {
    Corv_Ttk_AV_Stop(0, 1);
    TTK_Tuner_StartEIT(0, 0);
    if (Corv_Ttk_CCDec_GetState()) Corv_base_CCDecStopCaption(0, 1, 0);
  }
  TV_Browser_Act_Before_TuneChannel();
  return 0;
}

uint32_t Corv_Ttk_Chan_Recover(void) {
  TTK_ChanStruct chan = gRecoverChan;
  const uint32_t result = TuneByType(0, &chan);
  TTK_Chan_Update(0, &chan);
  TTK_Chan_AfterTuneChan(0);
  return result;
}

}  // extern "C"
