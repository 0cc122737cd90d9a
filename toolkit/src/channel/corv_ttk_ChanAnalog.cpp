// The analog channel table: a found channel written in, its fine tuning, and the lookups by
// physical channel, table index and key number.
#include "VDL.h"
#include "ttk_chan_internal.h"

namespace {

// Entry 0 stands outside the valid range, so a ProgIndex of 0 is refused and the searches below
// begin at entry 1.
constexpr uint32_t kFirstAnalog = 1;
constexpr uint32_t kLastAnalog = TTK_ANALOG_ENTRIES - 1;  // 113

bool IsAnalogType(uint32_t type) { return type == TV_CABLE_ANALOG || type == TV_AIR_ANALOG; }

// The record of analog entry `index`: cable or air by the entry's flag, the key number.
void FillFromEntry(TTK_ChanStruct* chan, uint32_t index) {
  // The index is not checked here, so the caller must have brought it into 1 to 113 first. Fields
  // other than the three set below keep what the caller's record held.
  const TTK_ChanEntry& e = sysInfo.AnalogChan[index];
  chan->ChanType = (e.flags & TTK_CHAN_CABLE) ? TV_CABLE_ANALOG : TV_AIR_ANALOG;
  chan->ProgIndex = index;
  chan->chan_3digit_num = e.keynum;
}

}  // namespace

extern "C" {

// ProgIndex selects the entry: 1 to 113 are accepted, while 0 or 114 return 10 before anything is
// written or saved. An entry already filled is overwritten.
uint32_t Corv_Ttk_Chan_AddAnalogChan(TTK_ChanStruct chan, uint8_t phy_chan, int32_t fine_tune) {
  TTK_ChanEntry* e = chan.ProgIndex >= kFirstAnalog && chan.ProgIndex <= kLastAnalog
                         ? &sysInfo.AnalogChan[chan.ProgIndex]
                         : nullptr;
  if (e == nullptr) {
    TTK_LOG(1, "progrex index(%d) error.\n", chan.ProgIndex);
    return 10;
  }
  {
    ttk::SysLock lock;
    e->ChanNo = phy_chan;
    e->FineTune = fine_tune;
    // A nonzero offset switches the entry's AFT flag off. An offset of 0 leaves the flag as it
    // was, so adding a channel over an entry with the flag cleared does not set it again.
    if (fine_tune != 0) ttk::chan::SetEntryFlag(e, TTK_CHAN_AFT, false);
    ttk::chan::SetEntryFlag(e, TTK_CHAN_VALID, true);
    // The flag is written both ways, so a cable entry reused for an air channel loses its old
    // mark. FillFromEntry later derives the channel type from this bit alone.
    ttk::chan::SetEntryFlag(e, TTK_CHAN_CABLE, chan.ChanType == TV_CABLE_ANALOG);
    e->keynum = chan.chan_3digit_num;
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG);
  return 0;
}

uint32_t Corv_Ttk_Chan_ClearATVFineTune(void) {
  {
    ttk::SysLock lock;
    for (uint32_t i = kFirstAnalog; i <= kLastAnalog; i++) {
      ttk::chan::SetEntryFlag(&sysInfo.AnalogChan[i], TTK_CHAN_AFT, false);
      sysInfo.AnalogChan[i].FineTune = 0;
    }
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG);
  return 0;
}

uint32_t Corv_Ttk_Chan_GetATVFineTune(TTK_ChanStruct chan, int32_t* pFineTuneFreq) {
  TTK_CHAN_REQUIRE(pFineTuneFreq != nullptr, "(pFineTuneFreq!=((void *)0))", 1501u);
  if (!IsAnalogType(chan.ChanType)) return 1;
  const TTK_ChanEntry* e = ttk::chan::EntryOf(chan);
  if (e == nullptr) return 10;
  *pFineTuneFreq = e->FineTune;
  return 0;
}

uint32_t Corv_Ttk_Chan_SetATVFineTune(TTK_ChanStruct chan, int32_t fine_tune) {
  if (!IsAnalogType(chan.ChanType)) return 1;
  TTK_ChanEntry* e = ttk::chan::EntryOf(chan);
  if (e == nullptr) return 10;
  // The physical number is copied under the same lock that stores the offset, so the tuner call
  // can run after the lock is released.
  uint8_t phy = 0;
  {
    ttk::SysLock lock;
    ttk::chan::SetEntryFlag(e, TTK_CHAN_AFT, false);
    e->FineTune = fine_tune;
    phy = e->ChanNo;
  }
  // The offset is heard at once, whether or not the channel is the current one.
  const VDLTuner_t* tuner = pVDL != nullptr ? pVDL->Tuner : nullptr;
  // With no tuner routine present the offset is still stored and saved, and the result is still 0.
  if (tuner != nullptr && tuner->SetTunerByFreq != nullptr)
    tuner->SetTunerByFreq(0, chan.ChanType == TV_AIR_ANALOG ? 2 : 0, phy, fine_tune);
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG);
  return 0;
}

// ChanType is an input here: the caller sets it to cable or air analog before the call, and with
// another type the search ends in 7. The record is left unchanged when nothing matches.
uint32_t Corv_Ttk_Chan_GetATVByPhyNo(uint8_t phy_chan, TTK_ChanStruct* pChanStruct) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr, "(pChanStruct != ((void *)0))", 1501u);
  for (uint32_t i = kFirstAnalog; i <= kLastAnalog; i++) {
    const TTK_ChanEntry& e = sysInfo.AnalogChan[i];
    TTK_LOG(4, "PhyNo=%d, AnalogChanPhyNo(%d)=%d\n", phy_chan, i, e.ChanNo);
    if (e.ChanNo != phy_chan) continue;
    const bool cable = (e.flags & TTK_CHAN_CABLE) != 0;
    const bool accepted = (pChanStruct->ChanType == TV_CABLE_ANALOG && cable) ||
                          (pChanStruct->ChanType == TV_AIR_ANALOG && !cable);
    // Cable and air entries can carry the same physical number. If air channel 5 is wanted and the
    // first entry with number 5 is a cable one, the search goes on to the next.
    if (!accepted) continue;
    FillFromEntry(pChanStruct, i);
    return 0;
  }
  return 7;
}

uint32_t Corv_Ttk_Chan_GetATVByIndex(uint32_t index, TTK_ChanStruct* pChanStruct) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr, "(pChanStruct != ((void *)0))", 1501u);
  *pChanStruct = TTK_ChanStruct{};
  // The record is already cleared at this point, so a refused index returns 7 with a zeroed record
  // rather than the caller's old contents.
  if (index < kFirstAnalog || index > kLastAnalog) return 7;
  FillFromEntry(pChanStruct, index);
  return 0;
}

uint32_t Corv_Ttk_Chan_GetATVByKeyNo(uint8_t key_no, TTK_ChanStruct* pChanStruct) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr, "(pChanStruct != ((void *)0))", 1501u);
  *pChanStruct = TTK_ChanStruct{};
  for (uint32_t i = kFirstAnalog; i <= kLastAnalog; i++) {
    TTK_LOG(4, "KeyNo=%d, AnalogChanKeyNum(%d)=%d\n", key_no, i, sysInfo.AnalogChan[i].keynum);
    // When several entries share a key number, the one with the lowest index is returned.
    if (sysInfo.AnalogChan[i].keynum != key_no) continue;
    FillFromEntry(pChanStruct, i);
    return 0;
  }
  return 7;
}

}  // extern "C"
