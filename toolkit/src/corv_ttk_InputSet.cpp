// Input sources: the source switches.
//
// A switch to a digital tuner first routes the demultiplexer to that tuner and sets the transport-
// stream path and the SI library's network; then the old source's A/V and caption decoding stop,
// the display layer selects the new source, the source is recorded and what the new source needs
// (EIT collection, the analog sound-mode check) starts again. The background services stay paused
// from the step before the change to the step after it.
//
// Switches come from the application, the power-on restore, the tuner operations and the
// background thread; one lock makes them follow one another.
#include <sys/times.h>

#include <mutex>

#include "VDL.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

std::recursive_mutex gSwitchLock;

constexpr uint32_t kEitKinds = 4;

const char* CsPathName(uint32_t path) { return path == 0 ? "_ARIB_SAT_CS1_" : "_ARIB_SAT_CS2_"; }

long BootTime() { return static_cast<long>(times(nullptr)); }

// The digital network of a tuner id (0 terrestrial, 1 BS, 2 CS), or -1.
int NetworkOf(TVInputSrcID id) {
  switch (id) {
    case 113: return 0;
    case 154: return 1;
    case 155: return 2;
    default: return -1;
  }
}

// First part of both switches by id: the demultiplexer and transport-stream paths of a digital
// tuner, then the id's position. 0 with *index set, 1 when the display layer refused the path,
// 1510 for an id that is not in the list.
TTK_Result PrepareSource(uint32_t window, TVInputSrcID id, uint32_t* index) {
  int network = NetworkOf(id);
  if (network >= 0) {
    const VDLTuner_t* tuner = pVDL ? pVDL->Tuner : nullptr;
    if (!tuner || !tuner->SetDmxPath || tuner->SetDmxPath(window, id) != VDL_OK) {
      TTK_LOG(1, "Set tv input path error.\n");
      return TTK_FAIL;
    }
    Corv_Ttk_SYS_SetTSPath(static_cast<uint32_t>(network), 0);
    Corv_Ttk_SYS_Set_Arib_Network(static_cast<uint32_t>(network));
  } else {
    TTK_LOG(1, "Not support digital network");
  }
  *index = TTK_Input_GetIndexByID(id);
  if (*index == TTK_INPUT_INDEX_INVALID) {
    TTK_LOG(1, "meet invalid tv input source ID:%d\n", static_cast<int>(id));
    return TTK_ERR_NO_SUCH_SOURCE;
  }
  return TTK_OK;
}

uint32_t SelectSource(uint32_t window, TVInputSrcID id) {
  const VDLSwitch_t* sw = pVDL ? pVDL->Switch : nullptr;
  if (!sw || !sw->SelectTVSource) return VDL_FAILED;
  return sw->SelectTVSource(window, id);
}

// Stops the caption decoders that the user has switched on.
void StopCaptions() {
  if (sysInfo.UserPref.caption_on) Corv_base_CCDecStopCaption(0, 1, 0);
  if (sysInfo.UserPref.superimpose_on) Corv_base_CCDecStopCaption(0, 0, 0);
}

void MakeCurrent(uint32_t window, uint32_t chan_type) {
  TTK_ChanStruct chan{};
  chan.ChanType = chan_type;
  TTK_Chan_Update(window, &chan);
}

}  // namespace

extern "C" {

TTK_Result Corv_Ttk_Input_SetSrcByID(uint32_t window, TVInputSrcID id) {
  std::lock_guard<std::recursive_mutex> lock(gSwitchLock);
  uint32_t index = 0;
  TTK_Result result = PrepareSource(window, id, &index);
  if (result != TTK_OK) return result;
  TTK_LOG(4, "source ID=%d, sourceIndex=%d\n", static_cast<int>(id), static_cast<int>(index));
  return TTK_Input_SysSetSrcByIndex(window, index);
}

TTK_Result TTK_Input_SysSetSrcByIndex(uint32_t window, uint32_t index) {
  std::lock_guard<std::recursive_mutex> lock(gSwitchLock);
  TTK_LOG(6, "WinType=%d, input index:%d, nvids:%d\n", static_cast<int>(window), static_cast<int>(index),
          sysInfo.nViSrc);
  if (index >= sysInfo.nViSrc && index != TTK_INPUT_INDEX_NONE) {
    TTK_LOG(1, "Invalid TV input index.\n");
    return TTK_FAIL;
  }
  uint32_t current = TTK_Input_GetCurIndex(window);
  TTK_Input_BeforeChange(window);
  if (TTK_Input_IsDTVIndex(current)) {
    Corv_Ttk_AV_Stop(window, 0);
    TTK_LOG(2, "boottime=%ld.\n", BootTime());
    if (!TTK_Input_IsDTVIndex(index)) StopCaptions();
    TTK_LOG(2, "boottime=%ld.\n", BootTime());
  }
  MakeCurrent(0, 255);
  TVInputSrcID id = TTK_Input_GetIDByIndex(index);
  SelectSource(window, id);
  if (index == current && id == 155) {
    uint32_t path = 0;
    TTK_Chan_InvertCurrentCSPath(&path);
    TTK_LOG(4, "Switch to %s now!\n", CsPathName(path));
  }
  TTK_Input_UpdateSrcIndex(window, index);
  TTK_Input_AfterChange(window);
  TTK_LOG(2, "boottime=%ld.\n", BootTime());
  return TTK_OK;
}

TTK_Result TTK_Input_SetSrcByID(uint32_t window, TVInputSrcID id) {
  std::lock_guard<std::recursive_mutex> lock(gSwitchLock);
  uint32_t index = 0;
  TTK_Result result = PrepareSource(window, id, &index);
  if (result != TTK_OK) return result;
  TTK_Input_BeforeChange(window);
  if (Corv_Ttk_Input_IsDTVID(sysInfo.CurSrcID)) {
    Corv_Ttk_AV_Stop(window, 0);
    StopCaptions();
  }
  uint32_t selected = SelectSource(window, id);
  sysInfo.CurSrcID = id;
  TTK_Input_AfterChange(window);
  return selected;
}

TTK_Result TTK_Input_UpdateSrcIndex(uint32_t window, uint32_t index) {
  std::lock_guard<std::recursive_mutex> lock(gSwitchLock);
  TVInputSrcID id = TTK_Input_GetIDByIndex(index);
  if (sysInfo.CurSrcID == id) return TTK_OK;
  sysInfo.PrevSrcID = sysInfo.CurSrcID;
  sysInfo.CurSrcID = id;
  if (Corv_Ttk_Input_IsAVID(id)) MakeCurrent(window, 6);
  else if (Corv_Ttk_Input_IsATVID(id)) MakeCurrent(window, 3);
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC);
  return TTK_OK;
}

TTK_Result TTK_Input_BeforeChange(uint32_t) {
  Corv_Ttk_BG_PauseAllService();
  if (Corv_Ttk_Input_IsAirAnalogTVID(sysInfo.CurSrcID)) TTK_BG_EnableService(TTK_BG_EIAJ, 0);
  TV_Browser_Act_Before_TuneChannel();
  return TTK_OK;
}

TTK_Result TTK_Input_AfterChange(uint32_t) {
  TTK_BG_InsertFastService(TTK_BG_SIGNAL_FORMAT);
  TVInputSrcID id = sysInfo.CurSrcID;
  if (Corv_Ttk_Input_IsDTVID(id)) {
    // Present/following and schedule of the actual stream; other streams beyond the terrestrial.
    uint32_t kinds = Corv_Ttk_Input_IsAirDigitalTVID(id) ? 2 : kEitKinds;
    for (uint32_t kind = 1; kind <= kinds; kind++) TTK_Arib_StartCollectEitInfo(kind);
  } else {
    for (uint32_t kind = 1; kind <= kEitKinds; kind++) TTK_Arib_StopCollectEitInfo(kind);
  }
  if (Corv_Ttk_Input_IsAirAnalogTVID(id)) TTK_BG_EnableService(TTK_BG_EIAJ, 1);
  Corv_Ttk_BG_ResumeAllService();
  return TTK_OK;
}

}  // extern "C"
