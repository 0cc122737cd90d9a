/*
 * Stands in for the channel module, the caption decoder and the display layer's tuner and switch:
 * most fakes write their arguments as one line of text and answer from a single shared Script. A
 * test fills the script through Scripted(), has InstallDisplayLayer() lead pVDL to the recording
 * tables, runs the toolkit code and compares the lines. The lines go through ttkfake::AppendCall,
 * so they stand in one order with whatever else is appended there. Script and call list are
 * separate state, and a test has to reset both.
 */
#include "ttk_tuner_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "VDLVideo.h"
#include "ttk_fakes.h"

namespace {

tunerfake::Script gScript;

// Tests compare these lines character by character, so a changed format string breaks their
// expectations. vsnprintf cuts a line at 159 characters instead of overrunning the buffer.
void Record(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ttkfake::AppendCall(line);
}

VDL_RESULT SetTunerByChanNo(uint32_t window, uint32_t type, uint32_t chan) {
  Record("SetTunerByChanNo %u %u %u", window, type, chan);
  return gScript.by_chan_result;
}
VDL_RESULT SetTunerByFreq(uint32_t window, uint32_t type, uint32_t chan, int32_t freq) {
  Record("SetTunerByFreq %u %u %u %d", window, type, chan, freq);
  return gScript.by_freq_result;
}
// The request word is read from the caller's record before answering, so a test can check what was
// asked for. The strength is filled in even when state_result is a failure.
VDL_RESULT GetStateInfo(uint32_t window, uint32_t type, TunerStateInfo* info) {
  Record("GetStateInfo %u %u", window, type);
  gScript.state_request = info->Flags;
  info->SignalStrength = gScript.strength;
  return gScript.state_result;
}
VDL_RESULT SetScanMode(uint32_t window, uint8_t mode) {
  Record("SetScanMode %u %u", window, mode);
  return gScript.scan_mode_result;
}
VDL_RESULT SetDmxPath(uint32_t window, uint32_t id) {
  Record("SetDmxPath %u %u", window, id);
  return gScript.dmx_path_result;
}
VDL_RESULT SelectTVSource(uint32_t window, uint32_t id) {
  Record("SelectTVSource %u %u", window, id);
  return gScript.select_source_result;
}

// The tables live at namespace scope because pVDL keeps pointing at them after
// InstallDisplayLayer() has returned.
VDLTuner_t gTuner{};
VDLSwitch_t gSwitch{};
VDLRoutine_t gRoutine{};


}  // namespace

namespace tunerfake {

Script& Scripted() { return gScript; }

TTK_ChanStruct Chan(uint32_t type, uint32_t index, uint32_t service_type, uint16_t number, uint8_t branch, uint16_t tsid) {
  TTK_ChanStruct c;
  std::memset(&c, 0, sizeof c);
  c.ChanType = type;
  c.ProgIndex = index;
  c.serviceType = service_type;
  c.chan_3digit_num = number;
  c.branch_num = branch;
  c.tsid = tsid;
  return c;
}

// Each table is first set back to its initial value, so only the entries assigned here lead to a
// fake. Code under test that starts using another entry needs a fake added here.
void InstallDisplayLayer() {
  gTuner = VDLTuner_t{};
  gTuner.SetTunerByChanNo = SetTunerByChanNo;
  gTuner.SetTunerByFreq = SetTunerByFreq;
  gTuner.GetStateInfo = GetStateInfo;
  gTuner.SetScanMode = SetScanMode;
  gTuner.SetDmxPath = SetDmxPath;
  gSwitch = VDLSwitch_t{};
  gSwitch.SelectTVSource = SelectTVSource;
  gRoutine = VDLRoutine_t{};
  gRoutine.Tuner = &gTuner;
  gRoutine.Switch = &gSwitch;
  pVDL = &gRoutine;
}

}  // namespace tunerfake

extern "C" {

uint32_t TTK_Chan_TuningChannel_Arib(uint32_t window, uint32_t mode, const TTK_TuneRecord* record) {
  Record("TuningChannel %u %u %u-%u", window, mode, record->chan_3digit_num, record->branch_num);
  return gScript.air_tune_result;
}
// The combined word is logged in hex so that both halves can be read: stream 0x4010 with number
// 103 (0x67) shows as 0x40100067.
uint32_t TTK_Chan_Tune_Sat_Channel(uint32_t window, uint32_t path, uint32_t ts_and_number, uint8_t branch) {
  Record("TuneSat %u %u %#x %u", window, path, ts_and_number, branch);
  return gScript.sat_tune_result;
}
// Only ProgIndex is written, and the index is not checked against the table, so a test can hand
// out 114 on purpose. When nothing is found the caller's record stays as it was.
uint32_t Corv_Ttk_Chan_GetATVByPhyNo(uint8_t phy_chan, TTK_ChanStruct* chan) {
  Record("GetATVByPhyNo %u type=%u", phy_chan, chan->ChanType);
  if (!gScript.atv_found) return 1;
  chan->ProgIndex = gScript.atv_index;
  return 0;
}
uint32_t Corv_Ttk_Chan_TuneChannel(uint32_t window, TTK_ChanStruct* chan) {
  Record("TuneChannel %u type=%u index=%u number=%u", window, chan->ChanType, chan->ProgIndex, chan->chan_3digit_num);
  return 0;
}
uint32_t TTK_Chan_BeforeChange(uint32_t window) {
  Record("BeforeChange %u", window);
  return 0;
}
uint32_t TTK_Chan_AfterChange(uint32_t window) {
  Record("AfterChange %u", window);
  return 0;
}
// A source without an entry answers 1 and leaves the record alone; the third argument is logged
// but does not affect the lookup.
uint32_t Corv_Ttk_Chan_GetLatestChannel(uint32_t window, uint32_t source, uint32_t any, TTK_ChanStruct* chan) {
  Record("GetLatestChannel %u %u %u", window, source, any);
  auto it = gScript.latest.find(source);
  if (it == gScript.latest.end()) return 1;
  *chan = it->second;
  return 0;
}
uint32_t Corv_Ttk_Chan_GetDefaultChannel(uint32_t source, uint32_t any, TTK_ChanStruct* chan) {
  Record("GetDefaultChannel %u %u", source, any);
  auto it = gScript.defaults.find(source);
  // In a fresh script this status is 7, which differs from the 1 of the latest-channel lookup, so
  // a caller's result shows which lookup failed.
  if (it == gScript.defaults.end()) return gScript.default_missing_status;
  *chan = it->second;
  return 0;
}
// Leaves no line in the call list, and takes its answer from ttkfake's script, not from this one.
uint32_t Corv_Ttk_SYS_GetCurrentCSPath(uint32_t* path) {
  *path = ttkfake::Scripted().cs_path;
  return 0;
}
uint32_t TTK_Data_Get_ParentRatingInfo(TTK_ChanStruct chan, TTK_UIParam* record) {
  Record("GetParentRating type=%u", chan.ChanType);
  // A fresh script has 1 here, so tests get no rating unless they set the result to 0. The record
  // is not touched in that case.
  if (gScript.rating_result) return gScript.rating_result;
  record->ParentalControl.source = gScript.rating_source;
  record->ParentalControl.privateID = gScript.rating_version;
  return 0;
}
// Both PIDs are written whatever the result. The result is 1 only when both are 8191, so a caller
// that gets 0 must still check each PID by itself.
uint32_t Corv_Ttk_CC_GetPid(uint16_t* caption_pid, uint16_t* superimpose_pid) {
  *caption_pid = gScript.caption_pid;
  *superimpose_pid = gScript.superimpose_pid;
  return gScript.caption_pid == 8191 && gScript.superimpose_pid == 8191 ? 1 : 0;
}
// As the channel module: at most 15 entries are written, the count says how many the PMT holds.
uint32_t Corv_Ttk_Arib_GetDefaultContent(TTK_DefaultContentEntry* entries, uint8_t* count) {
  if (gScript.content_result) return gScript.content_result;
  size_t n = gScript.content.size() < TTK_DEFAULT_CONTENT_MAX ? gScript.content.size() : TTK_DEFAULT_CONTENT_MAX;
  // With 16 scripted entries 15 are copied but the count says 16, so a caller that trusts the
  // count alone would read past its array.
  for (size_t i = 0; i < n; i++) entries[i] = gScript.content[i];
  *count = static_cast<uint8_t>(gScript.content.size());
  return 0;
}
uint32_t TTK_ClearAVStatus(void) {
  Record("ClearAVStatus");
  return 0;
}
uint32_t Corv_Ttk_Arib_SetPCRPid(void) {
  Record("SetPCRPid");
  return gScript.pcr_result;
}
uint32_t Corv_base_CCDecStartCaption(int32_t window, uint32_t type, uint16_t pid, uint8_t flag) {
  Record("StartCaption %d %u %#x %u", window, type, pid, flag);
  return 0;
}
void Peer_PowerOnInit(void) { Record("Peer_PowerOnInit"); }
uint32_t Corv_Base_EitCheckCurEventRelay(void) {
  Record("EitCheckCurEventRelay");
  return 0;
}
void VDLVideo_Wait_init_thread_finish(void) { Record("WaitDisplayInit"); }
// Linked with the callback module; these tests never find a service.
uint32_t Corv_Ttk_Chan_Get_ChanByServiceID(uint32_t network, uint32_t service_id, TTK_ChanStruct*) {
  Record("ChanByServiceID %u %u", network, service_id);
  return 1;
}

}  // extern "C"
