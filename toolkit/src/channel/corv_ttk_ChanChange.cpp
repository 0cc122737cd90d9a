// The current channel and the channel change.
#include <mutex>

#include "ttk_chan_internal.h"

namespace {

// Guards every read and write of the current channel made through the two accessors.
std::mutex gChanMutex;

}  // namespace

extern "C" {

// The whole record is copied under the mutex, so a reader going through
// Corv_Ttk_Chan_GetCurrentChan gets either the old channel or the new one, not a mixture of the
// two.
uint32_t TTK_Chan_SetCurrentChan(uint32_t, TTK_ChanStruct chan) {
  {
    std::lock_guard<std::mutex> lock(gChanMutex);
    sysInfo.CurrentChan = chan;
  }
  TTK_LOG(5, "Set current chan, chantype=%d,chan_3digit_num=0x%x\n", chan.ChanType, chan.chan_3digit_num);
  return 0;
}

uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t, TTK_ChanStruct* pCurChan) {
  TTK_CHAN_REQUIRE(pCurChan != nullptr, "pCurChan", 1501u);
  {
    std::lock_guard<std::mutex> lock(gChanMutex);
    *pCurChan = sysInfo.CurrentChan;
  }
  TTK_LOG(5, "get current chan, chantype=%d,chan_3digit_num=0x%x\n", pCurChan->ChanType, pCurChan->chan_3digit_num);
  return 0;
}

uint32_t Corv_Ttk_Chan_GetLastChan(uint32_t, TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", 1501u);
  // The source is read once, so the switch and the log line work on the same value even if the
  // source changes meanwhile.
  const uint32_t source = sysInfo.CurSrcID;
  switch (source) {
    case 111:
      *chan = sysInfo.LastAirATV;
      break;
    case 113:
      *chan = sysInfo.LastAirDTV[TTK_LAST_CHAN];
      break;
    case 154:
      *chan = sysInfo.LastBSDTV[TTK_LAST_CHAN];
      break;
    case 155:
      *chan = sysInfo.LastCSDTV[TTK_LAST_CHAN];
      break;
    default:
      // An unlisted source leaves the caller's record untouched and the function still returns 0,
      // so the result alone does not tell the two cases apart.
      TTK_LOG(4, "Unsupport Channel Type: %d\n", source);
      break;
  }
  return 0;
}

static void LogRecord(const TTK_ChanStruct& c) {
  TTK_LOG(1, "ChanType=%d, servertype=%d, ProgIndex=%d, branch_num=%d, 3digit_num=%d, tsid=%d\n", c.ChanType,
          c.serviceType, c.ProgIndex, c.branch_num, c.chan_3digit_num, c.tsid);
}

// The channel being left is filed as the last one of its network, then the new one becomes
// current. The pointer is used at once, so it must not be null.
uint32_t TTK_Chan_Update(uint32_t window, TTK_ChanStruct* chan) {
  LogRecord(*chan);
  TTK_ChanStruct old{};
  Corv_Ttk_Chan_GetCurrentChan(window, &old);
  // Selecting the current channel again must not file it as the last channel, and it causes no
  // save either.
  if (Corv_Ttk_Chan_IsSameChan(&old, chan)) {
    TTK_LOG(1, "Same Chan, skip save!\n");
    return 0;
  }
  // The type of the old channel picks the store. Going from a BS channel to an air one files the
  // BS channel in LastBSDTV; the new air channel is filed only when it is left in turn.
  switch (old.ChanType) {
    case TV_CABLE_ANALOG:
    case TV_AIR_ANALOG:
      TTK_Chan_SetLastAirATV(window, &old);
      break;
    case TV_AIR_DIGITAL:
      TTK_Chan_SetLastAirDTV(window, &old);
      break;
    case TV_BS_DIGITAL:
      TTK_Chan_SetLastBSDTV(window, &old);
      break;
    case TV_CS_DIGITAL:
      TTK_Chan_SetLastCSDTV(window, &old);
      break;
    case TV_AV_INPUT:
      TTK_LOG(4, "Switch to AV Input, Current Channel Type: TV_AV_INPUT");
      break;
    default:
      TTK_LOG(4, "Not support Channel Type: %d\n", old.ChanType);
      break;
  }
  TTK_Chan_SetCurrentChan(window, *chan);
  LogRecord(*chan);
  // The save comes last, once both the filed channel and the new current one are in place.
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC);
  return 0;
}

}  // extern "C"
