// The per-channel attributes kept in the channel tables: lock and skip of any tuner channel, and of
// analog channels the automatic fine tuning, the fine-tune offset, the picture and tuner-audio modes,
// the key number and the physical channel. Setters write under the record lock and mark the
// changed table for the configuration store.
#include "ttk_chan_internal.h"

namespace {

constexpr uint32_t kBadIndex = 10;

// The check of a lock, skip or key-number operation: the validity check's result passed back, 10
// for an index outside the table; 0 with `entry` set.
uint32_t TunerEntry(TTK_ChanStruct* chan, TTK_ChanEntry** entry) {
  const uint32_t r = TTK_Chan_CheckValid(chan);
  if (r != 0) return r;
  *entry = ttk::chan::EntryOf(*chan);
  return *entry != nullptr ? 0 : kBadIndex;
}

// The check of an AFC or mode operation: 1 for anything but an analog channel.
uint32_t AnalogEntry(TTK_ChanStruct* chan, TTK_ChanEntry** entry) {
  if (TTK_Chan_CheckValid(chan) != 0 || !TTK_Chan_IsAnalog(chan)) return 1;
  *entry = ttk::chan::EntryOf(*chan);
  return *entry != nullptr ? 0 : kBadIndex;
}

// The check of the key-number operations: the validity check's result, then 1 with the assertion
// line for a digital channel.
uint32_t KeyEntry(TTK_ChanStruct* chan, TTK_ChanEntry** entry) {
  const uint32_t r = TTK_Chan_CheckValid(chan);
  if (r != 0) return r;
  if (!TTK_Chan_IsAnalog(chan)) {
    TTK_ASSERT_REPORT_TEXT("0");
    return 1;
  }
  *entry = ttk::chan::EntryOf(*chan);
  return *entry != nullptr ? 0 : kBadIndex;
}

// The configuration item holding a channel type's table.
TTK_CfgItem ItemOf(uint32_t chan_type) {
  switch (chan_type) {
    case TV_AIR_DIGITAL:
      return TTK_CFG_ISDBT;
    case TV_BS_DIGITAL:
      return TTK_CFG_BS;
    case TV_CS_DIGITAL:
      return TTK_CFG_CS;
    default:
      return TTK_CFG_ANALOG;
  }
}

uint8_t FlagOf(const TTK_ChanEntry* e, uint32_t bit) {
  return (__atomic_load_n(&e->flags, __ATOMIC_ACQUIRE) & bit) != 0 ? 1 : 0;
}

// Sets or clears (bit 0 of `value`) a flag of a tuner channel's entry under the record lock, and
// marks the table of the channel's own network for saving.
uint32_t WriteTunerFlag(TTK_ChanStruct* chan, uint32_t value, uint32_t bit) {
  TTK_ChanEntry* e = nullptr;
  const uint32_t r = TunerEntry(chan, &e);
  if (r != 0) return r;
  {
    ttk::SysLock lock;
    ttk::chan::SetEntryFlag(e, bit, (value & 1) != 0);
  }
  Corv_Ttk_CFG_SaveSingleInfo(ItemOf(chan->ChanType));
  return 0;
}

// Reads a flag of the entry that `check` finds for the record.
uint32_t ReadFlag(TTK_ChanStruct* chan, uint8_t* out, uint32_t bit,
                  uint32_t (*check)(TTK_ChanStruct*, TTK_ChanEntry**)) {
  TTK_ChanEntry* e = nullptr;
  const uint32_t r = check(chan, &e);
  if (r != 0) return r;
  *out = FlagOf(e, bit);
  return 0;
}

// Writes a field of an analog channel's entry under the record lock and marks the analog table.
uint32_t WriteAnalogField(TTK_ChanStruct* chan, uint32_t TTK_ChanEntry::*field, uint32_t value) {
  TTK_ChanEntry* e = nullptr;
  const uint32_t r = AnalogEntry(chan, &e);
  if (r != 0) return r;
  {
    ttk::SysLock lock;
    e->*field = value;
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG);
  return 0;
}

uint32_t ReadAnalogField(TTK_ChanStruct* chan, uint32_t TTK_ChanEntry::*field, uint32_t* out) {
  TTK_ChanEntry* e = nullptr;
  const uint32_t r = AnalogEntry(chan, &e);
  if (r != 0) return r;
  *out = e->*field;
  return 0;
}

}  // namespace

extern "C" {

uint32_t Corv_Ttk_Chan_SetLock(TTK_ChanStruct* pChanStruct, uint32_t lock) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr, "pChanStruct != ((void *)0)", 1501u);
  // Marks the channel's own network: a lock of a digital channel reaches its settings file.
  return WriteTunerFlag(pChanStruct, lock, TTK_CHAN_LOCKED);
}

uint32_t Corv_Ttk_Chan_GetLock(TTK_ChanStruct* pChanStruct, uint8_t* pbLock) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr && pbLock != nullptr,
                   "(pChanStruct != ((void *)0)) &&(pbLock != ((void *)0))", 1501u);
  return ReadFlag(pChanStruct, pbLock, TTK_CHAN_LOCKED, TunerEntry);
}

uint32_t Corv_Ttk_Chan_SetSkip(TTK_ChanStruct* pChannel, uint32_t skip) {
  TTK_CHAN_REQUIRE(pChannel != nullptr, "pChannel != ((void *)0)", 1501u);
  return WriteTunerFlag(pChannel, skip, TTK_CHAN_BSKIP);
}

uint32_t Corv_Ttk_Chan_GetSkip(TTK_ChanStruct* pChannel, uint8_t* pbSkip) {
  TTK_CHAN_REQUIRE(pChannel != nullptr && pbSkip != nullptr,
                   "(pChannel != ((void *)0)) && (pbSkip != ((void *)0))", 1501u);
  return ReadFlag(pChannel, pbSkip, TTK_CHAN_BSKIP, TunerEntry);
}

uint32_t Corv_Ttk_Chan_SetATVAFC(TTK_ChanStruct* pChanStruct, uint32_t afc) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr, "pChanStruct != ((void *)0)", 1501u);
  TTK_ChanEntry* e = nullptr;
  const uint32_t r = AnalogEntry(pChanStruct, &e);
  if (r != 0) return r;
  {
    ttk::SysLock lock;
    ttk::chan::SetEntryFlag(e, TTK_CHAN_AFT, (afc & 1) != 0);
    if ((afc & 0xFF) != 0) e->FineTune = 0;
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG);
  return 0;
}

uint32_t Corv_Ttk_Chan_GetATVAFC(TTK_ChanStruct* pChanStruct, uint8_t* pbAFC) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr && pbAFC != nullptr,
                   "(pChanStruct != ((void *)0)) && (pbAFC != ((void *)0))", 1501u);
  return ReadFlag(pChanStruct, pbAFC, TTK_CHAN_AFT, AnalogEntry);
}

uint32_t Corv_Ttk_Chan_GetFreqKHZ(TTK_ChanStruct* pChanStruct, uint32_t* pFreqKHZ) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr && pFreqKHZ != nullptr,
                   "(pChanStruct != ((void *)0)) && (pFreqKHZ != ((void *)0))", 1501u);
  const uint32_t r = TTK_Chan_CheckValid(pChanStruct);
  if (r != 0) return r;
  *pFreqKHZ = 0xFFFFFFFFu;
  if (!TTK_Chan_IsAnalog(pChanStruct)) {
    TTK_ASSERT_REPORT_TEXT("0");
    return 1;
  }
  const TTK_ChanEntry* e = ttk::chan::EntryOf(*pChanStruct);
  if (e == nullptr) return kBadIndex;
  *pFreqKHZ = static_cast<uint32_t>(e->FineTune);
  return 0;
}

uint32_t Corv_Ttk_Chan_SetATVPictureMode(TTK_ChanStruct* pChannel, uint32_t mode) {
  TTK_CHAN_REQUIRE(pChannel != nullptr, "pChannel != ((void *)0)", 1501u);
  return WriteAnalogField(pChannel, &TTK_ChanEntry::AnalogPictureMode, mode);
}

uint32_t Corv_Ttk_Chan_GetATVPictureMode(TTK_ChanStruct* pChannel, uint32_t* pAnalogPictureMode) {
  TTK_CHAN_REQUIRE(pChannel != nullptr && pAnalogPictureMode != nullptr,
                   "(pChannel != ((void *)0)) && (pAnalogPictureMode != ((void *)0))", 1501u);
  return ReadAnalogField(pChannel, &TTK_ChanEntry::AnalogPictureMode, pAnalogPictureMode);
}

uint32_t Corv_Ttk_Chan_SetATVTunerAudioMode(TTK_ChanStruct* pChannel, uint32_t mode) {
  TTK_CHAN_REQUIRE(pChannel != nullptr, "pChannel != ((void *)0)", 1501u);
  return WriteAnalogField(pChannel, &TTK_ChanEntry::AnalogChanAudioMode, mode);
}

uint32_t Corv_Ttk_Chan_GetATVTunerAudioMode(TTK_ChanStruct* pChannel, uint32_t* pTunerAudioMode) {
  TTK_CHAN_REQUIRE(pChannel != nullptr && pTunerAudioMode != nullptr,
                   "(pChannel != ((void *)0)) && (pTunerAudioMode != ((void *)0))", 1501u);
  return ReadAnalogField(pChannel, &TTK_ChanEntry::AnalogChanAudioMode, pTunerAudioMode);
}

uint32_t Corv_Ttk_Chan_SetATVKeyNumPhyNo(TTK_ChanStruct chan, uint8_t key_num, uint8_t phy_no) {
  TTK_ChanEntry* e = nullptr;
  const uint32_t r = KeyEntry(&chan, &e);
  if (r != 0) return r;
  TTK_LOG(3, "Key Num = %d, PhyNo = %d, Type = %s\n", key_num, phy_no,
          chan.ChanType == TV_CABLE_ANALOG ? "CABLE" : "AIR");
  {
    ttk::SysLock lock;
    e->keynum = key_num;
    e->ChanNo = phy_no;
    ttk::chan::SetEntryFlag(e, TTK_CHAN_CABLE, chan.ChanType == TV_CABLE_ANALOG);
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG);
  return 0;
}

uint32_t Corv_Ttk_Chan_GetATVKeyNumPhyNo(TTK_ChanStruct chan, uint8_t* key_num, uint8_t* phy_no) {
  TTK_CHAN_REQUIRE(key_num != nullptr && phy_no != nullptr, "(pKeyNum != ((void *)0)) && (pPhyNo != ((void *)0))",
                   1501u);
  TTK_ChanEntry* e = nullptr;
  const uint32_t r = KeyEntry(&chan, &e);
  if (r != 0) return r;
  *key_num = static_cast<uint8_t>(e->keynum);
  *phy_no = e->ChanNo;
  return 0;
}

}  // extern "C"
