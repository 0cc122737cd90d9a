// Power-on restore: brings the main window back to the source and channel of the last power-off
// (or the start source and channel the application asks for), then starts the background thread.
//
// Runs once on the main thread during start-up, after the configuration was restored. The tunes
// go to the channel module; their ends arrive later as base events.
#include <cstring>

#include "VDL.h"
#include "VDLVideo.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

constexpr uint32_t kAnalogAir = 111;
constexpr uint32_t kNoChannelIndex = 0xFFFFFFFFu;

bool TemporaryService(uint32_t service_type) { return service_type >= 0xA1 && service_type <= 0xA3; }

// The last channel of a source, else its default one: 0, or the default lookup's status.
uint32_t LatestOrDefault(uint32_t source, TTK_ChanStruct* chan) {
  if (Corv_Ttk_Chan_GetLatestChannel(0, source, 255, chan) == 0) return 0;
  return Corv_Ttk_Chan_GetDefaultChannel(source, 255, chan);
}

// Pre-tunes the front end to the physical channel of a table entry. An index the table cannot hold
// is not read; the tune that follows is the channel module's to refuse.
void PreTune(uint32_t kind, const TTK_ChanEntry* table, uint32_t entries, uint32_t index) {
  if (index >= entries) {
    TTK_LOG(1, "Channel index %u out of table, no pre-tune\n", static_cast<unsigned>(index));
    return;
  }
  uint8_t chan_no;
  {
    ttk::SysLock lock;
    chan_no = table[index].ChanNo;
  }
  const VDLTuner_t* tuner = pVDL ? pVDL->Tuner : nullptr;
  if (tuner && tuner->SetTunerByChanNo) tuner->SetTunerByChanNo(0, kind, chan_no);
}

// The CS path of the channel's entry made current before the channel is recorded.
void FollowCsPath(uint32_t index) {
  if (index == 0 || index >= TTK_DIGITAL_ENTRIES) return;
  TTK_ChanEntry entry;
  {
    ttk::SysLock lock;
    entry = sysInfo.CSChan[index];
  }
  int path = TTK_Chan_GetCurrentCSPath(entry);
  uint32_t current = 0;
  Corv_Ttk_SYS_GetCurrentCSPath(&current);
  if (path == static_cast<int>(current)) return;
  uint32_t switched = 0;
  TTK_Chan_InvertCurrentCSPath(&switched);
  TTK_LOG(1, "Current_CSPath:%d.\n", static_cast<int>(current));
}

}  // namespace

extern "C" {

uint32_t TTK_CFG_RestoreInitWindow(TTK_ChanStruct* chan, uint32_t input_index) {
  TTK_LOG(5, "Channel Type:%d\t Index: %d\n", static_cast<int>(chan->ChanType), static_cast<int>(chan->ProgIndex));
  if (chan->ProgIndex == kNoChannelIndex) chan->ProgIndex = 0;
  uint32_t index = chan->ProgIndex;
  switch (chan->ChanType) {
    case 0:
    case 3: {
      uint32_t kind = chan->ChanType == 0 ? 0 : 2;
      PreTune(kind, sysInfo.AnalogChan, TTK_ANALOG_ENTRIES, index);
      TTK_Result switched = Corv_Ttk_Input_SetSrcByID(0, kAnalogAir);
      TTK_Chan_SetLastAirATV(0, chan);
      if (switched == TTK_OK) Corv_Ttk_Chan_TuneChannel(0, chan);
      return 0;
    }
    case 4:
      PreTune(3, sysInfo.AirChan, TTK_DIGITAL_ENTRIES, index);
      if (Corv_Ttk_Input_SetSrcByID(0, 113) == TTK_OK) {
        TTK_Chan_SetLastAirDTV(0, chan);
        Corv_Ttk_Chan_TuneChannel(0, chan);
      } else {
        TTK_LOG(3, "Start Digital TV(Type=%d) Failed!\n", static_cast<int>(chan->ChanType));
      }
      return 0;
    case 6:
    case 7:
      TTK_Input_SysSetSrcByIndex(0, input_index);
      Corv_Ttk_Chan_TuneChannel(0, chan);
      return 0;
    case 8: {
      PreTune(5, sysInfo.BSChan, TTK_DIGITAL_ENTRIES, index);
      TTK_Result switched = Corv_Ttk_Input_SetSrcByID(0, 154);
      TTK_Chan_SetLastBSDTV(0, chan);
      if (switched == TTK_OK) Corv_Ttk_Chan_TuneChannel(0, chan);
      return 0;
    }
    case 9: {
      PreTune(7, sysInfo.CSChan, TTK_DIGITAL_ENTRIES, index);
      TTK_Result switched = Corv_Ttk_Input_SetSrcByID(0, 155);
      FollowCsPath(index);
      TTK_Chan_SetLastCSDTV(0, chan);
      if (switched == TTK_OK) Corv_Ttk_Chan_TuneChannel(0, chan);
      return 0;
    }
    default:
      break;
  }
  TTK_LOG(1, "unhandled channel type=%d\n", static_cast<int>(chan->ChanType));
  if (input_index >= sysInfo.nViSrc && input_index != TTK_INPUT_INDEX_NONE) {
    TTK_LOG(1, "Invalid TV input index.\n");
    return 0;
  }
  TTK_LOG(1, "TV source index is %d.\n", static_cast<int>(input_index));
  TVInputSrcID id = TTK_Input_GetIDByIndex(input_index);
  if (Corv_Ttk_Input_SetSrcByID(0, id) != TTK_OK) return 0;
  if (Corv_Ttk_Chan_GetLatestChannel(0, id, 255, chan) == 0) {
    Corv_Ttk_Chan_TuneChannel(0, chan);
    return 0;
  }
  uint32_t found = Corv_Ttk_Chan_GetDefaultChannel(id, 255, chan);
  if (found == 0) Corv_Ttk_Chan_TuneChannel(0, chan);
  return found;
}

TTK_Result Corv_Ttk_CFG_RestoreSystem(const TTK_StartMode* pStartMode) {
  if (!pStartMode) {
    TTK_ASSERT_REPORT(pStartMode != ((void *)0));
    return TTK_ERR_NULL;
  }
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  uint32_t status = 0;
  uint32_t input_index;
  uint32_t source = pStartMode->start_source;
  if (source == TTK_START_SOURCE_LAST) {
    source = sysInfo.CurSrcID;
    input_index = TTK_Input_GetIndexByID(source);
    Corv_Ttk_Chan_GetCurrentChan(0, &chan);
    TTK_LOG(1, "DefaultInputID: %d\t DefaultChan=%d\n", static_cast<int>(source), static_cast<int>(chan.ProgIndex));
  } else {
    input_index = TTK_Input_GetIndexByID(source);
    if (pStartMode->start_chan) {
      chan = *pStartMode->start_chan;
    } else {
      TTK_ChanStruct current;
      std::memset(&current, 0, sizeof current);
      Corv_Ttk_Chan_GetCurrentChan(0, &current);
      if (sysInfo.CurSrcID == source && !TemporaryService(current.serviceType)) {
        chan = current;
      } else {
        switch (source) {
          case 110: {
            ttk::SysLock lock;
            chan = sysInfo.LastAirATV;
            break;
          }
          case 111:
          case 154:
          case 155:
            status = LatestOrDefault(source, &chan);
            break;
          case 113: {
            ttk::SysLock lock;
            chan = sysInfo.LastAirDTV[0];
            break;
          }
          default:
            chan.ChanType = 6;
            break;
        }
      }
    }
  }
  if (input_index >= sysInfo.nViSrc || input_index >= TTK_MAX_SOURCES) {
    TTK_LOG(1, "Find MP bad input index:%d\n", static_cast<int>(input_index));
    input_index = TTK_Input_GetIndexByID(kAnalogAir);
    chan.ChanType = 3;
  } else if (TTK_Input_IsAVIndex(input_index)) {
    chan.ChanType = 6;
  }
  VDLVideo_Wait_init_thread_finish();
  Peer_PowerOnInit();
  uint32_t window_status = TTK_CFG_RestoreInitWindow(&chan, input_index);
  if (status == 0) status = window_status;
  TTK_BG_StartServiceThread();
  return status;
}

}  // extern "C"
