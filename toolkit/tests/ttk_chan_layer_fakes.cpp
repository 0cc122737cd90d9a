// Fakes of entries of the channel layer that are built beside these files: the EIT collection and
// the caption control, the selection requests, the next-audio index and the PAT's temporary
// services. Each is an ordinary definition in this file, which the test programs that take it list
// among their sources; the library's file that defines the same entry must stay out of those
// programs (a link that pulls it in fails on the duplicate name).
#include <cstdio>

#include "ttk_chan_fakes.h"
#include "ttk_neighbours.h"

namespace {

// Records a call into the shared call list.
constexpr auto Line = ttkfake::AppendLinef;

// A tune request: its end may have started audio and video before the request returns.
uint32_t Requested() {
  if (chanfake::Scripted().av_started_by_tune) TTK_ClearAVStatus();
  return chanfake::Scripted().tune_result;
}

}  // namespace

extern "C" {

uint32_t TTK_Arib_StartCollectEitInfo(uint32_t kind) {
  Line("StartEit %u", kind);
  return 0;
}

uint32_t TTK_Arib_StopCollectEitInfo(uint32_t kind) {
  Line("StopEit %u", kind);
  return 0;
}

uint32_t TTK_Chan_TuningChannel_Arib(uint32_t window, uint32_t mode,
                                                           const TTK_TuneRecord* record) {
  Line("TuningChannel %u %u %u-%u paused=%u", window, mode, record->chan_3digit_num, record->branch_num,
       TTK_BG_IsPaused());
  return Requested();
}

uint32_t TTK_Chan_Tune_Sat_Channel(uint32_t window, uint32_t path, uint32_t ts_and_number,
                                                         uint8_t branch) {
  Line("TuneSat %u %u %#x %u paused=%u", window, path, ts_and_number, branch, TTK_BG_IsPaused());
  return Requested();
}

void TTK_SetNextAudioPidIndex(uint32_t index) { Line("SetNextAudioPidIndex %u", index); }

uint32_t Corv_Ttk_CC_GetPid(uint16_t* caption_pid, uint16_t* superimpose_pid) {
  Line("CC_GetPid");
  *caption_pid = chanfake::Scripted().caption_pid;
  *superimpose_pid = chanfake::Scripted().superimpose_pid;
  return *caption_pid != 8191 || *superimpose_pid != 8191 ? 0 : 1;
}

uint8_t Corv_Ttk_CCDec_GetState(void) { return chanfake::Scripted().caption_state; }

uint32_t Corv_Ttk_Arib_GetTemporaryServiceInfo(AribPatSpecial* info) {
  const chanfake::Script& s = chanfake::Scripted();
  if (s.temporary_result != 0) return s.temporary_result;
  info->fnum = static_cast<uint8_t>(s.temporary_services.size());
  for (size_t i = 0; i < s.temporary_services.size() && i < ARIB_PAT_MAX_PROGRAMS; i++)
    info->entries[i].service_id = s.temporary_services[i];
  return 0;
}

// The current PMT's components and default content, the PCR start, the parental rating, the
// lookup by service id: the core's tune end and A/V modules reach them; these tests never get there.
uint32_t Corv_Ttk_AV_GetComponentInfo_Arib(TTK_ComponentInfo*, uint16_t*) { return 1; }
uint32_t Corv_Ttk_Arib_GetDefaultContent(TTK_DefaultContentEntry*, uint8_t*) { return 1; }
uint32_t Corv_Ttk_Arib_SetPCRPid(void) { return 1; }
uint32_t TTK_Data_Get_ParentRatingInfo(TTK_ChanStruct, TTK_UIParam*) { return 1; }
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t, uint32_t, TTK_ChanStruct*) { return 1; }

}  // extern "C"
