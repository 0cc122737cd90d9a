// The channel record's predicates, the same-channel test, the validity check and the physical
// channel number.
#include "ttk_chan_internal.h"

namespace {

// A null record: the assertion line and false.
#define TTK_PRED_CHECK(chan) TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", 0u)

bool TypeIs(const TTK_ChanStruct* chan, uint32_t type) { return chan->ChanType == type; }

// TV_CABLE_DIGITAL is not in this set, so such a record is not digital for TTK_Chan_IsDigital, nor
// for the audio and video tests built on AudioFlag.
bool DigitalType(uint32_t type) { return type == TV_AIR_DIGITAL || type == TV_BS_DIGITAL || type == TV_CS_DIGITAL; }

// The bAudio flag of a digital record's entry: -1 when the record is not a digital channel of
// `only_type` (any digital type when 0) or its entry lies outside the table.
int AudioFlag(const TTK_ChanStruct* chan, uint32_t only_type) {
  if (!DigitalType(chan->ChanType) || (only_type != 0 && chan->ChanType != only_type)) return -1;
  const TTK_ChanEntry* e = ttk::chan::EntryOf(*chan);
  if (e == nullptr) return -1;
  // The callers compare with exactly 1 or 0. A result of -1 therefore makes both the audio and the
  // video test false, and one is not simply the opposite of the other.
  return (e->flags & TTK_CHAN_RADIO) ? 1 : 0;
}

}  // namespace

extern "C" {

// This list of types is what TTK_Chan_CheckValid rests on. TV_AV_INPUT and TV_CABLE_DIGITAL are
// not in it and give 0.
uint32_t TTK_Chan_IsChan(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  switch (chan->ChanType) {
    case TV_CABLE_ANALOG:
    case TV_AIR_ANALOG:
    case TV_AIR_DIGITAL:
    case TV_BS_DIGITAL:
    case TV_CS_DIGITAL:
      return 1;
    default:
      return 0;
  }
}

uint32_t TTK_Chan_IsCATV(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_CABLE_ANALOG);
}

uint32_t TTK_Chan_IsAATV(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_AIR_ANALOG);
}

// Null needs no check here because both tests called make it themselves and return false.
uint32_t TTK_Chan_IsAnalog(TTK_ChanStruct* chan) { return TTK_Chan_IsAATV(chan) || TTK_Chan_IsCATV(chan); }

uint32_t TTK_Chan_IsADTV(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_AIR_DIGITAL);
}

uint32_t TTK_Chan_IsBS(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_BS_DIGITAL);
}

uint32_t TTK_Chan_IsCS(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_CS_DIGITAL);
}

uint32_t TTK_Chan_IsDigital(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return DigitalType(chan->ChanType);
}

// The type alone decides, so an air digital radio service counts as air television here too.
uint32_t Corv_Ttk_Chan_IsAirTV(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TTK_Chan_IsAATV(chan) || TTK_Chan_IsADTV(chan);
}

uint32_t Corv_Ttk_Chan_IsAir(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return Corv_Ttk_Chan_IsAirTV(chan) || Corv_Ttk_Chan_IsADAudio(chan);
}

// The answer comes from the radio flag of the table entry, not from the serviceType in the record.
// The record must therefore carry a ProgIndex that lies inside its table.
uint32_t Corv_Ttk_Chan_IsDigitalAudio(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return AudioFlag(chan, 0) == 1;
}

// A digital service whose entry exists and lacks the radio flag counts as video, whatever its
// service type.
uint32_t Corv_Ttk_Chan_IsDigitalVideo(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return AudioFlag(chan, 0) == 0;
}

uint32_t Corv_Ttk_Chan_IsADAudio(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return AudioFlag(chan, TV_AIR_DIGITAL) == 1;
}

uint32_t Corv_Ttk_Chan_IsADVideo(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return AudioFlag(chan, TV_AIR_DIGITAL) == 0;
}

// Digital cable is accepted here although TTK_Chan_IsChan refuses it, so a record can be cable and
// still fail TTK_Chan_CheckValid.
uint32_t Corv_Ttk_Chan_IsCable(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_CABLE_ANALOG) || TypeIs(chan, TV_CABLE_DIGITAL);
}

// No cable television service is kept apart from the analog cable channels.
uint32_t Corv_Ttk_Chan_IsCableTV(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return 0;
}

uint32_t Corv_Ttk_Chan_IsCDTV(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_CABLE_DIGITAL);
}

// The channel tables hold no entries for TV_CABLE_DIGITAL, so there is no radio flag to consult
// and the type alone decides.
uint32_t Corv_Ttk_Chan_IsCDVideo(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_CABLE_DIGITAL);
}

uint32_t Corv_Ttk_Chan_IsCDAudio(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  return TypeIs(chan, TV_CABLE_DIGITAL);
}

uint32_t Corv_Ttk_Chan_IsFavorite(TTK_ChanStruct* chan) {
  TTK_PRED_CHECK(chan);
  if (TTK_Chan_CheckValid(chan) != 0) return 0;
  // The favourite mark is kept in the table entry, not in the record, so a record of valid type
  // whose index is out of range is reported as no favourite.
  const TTK_ChanEntry* e = ttk::chan::EntryOf(*chan);
  return e != nullptr && (e->flags & TTK_CHAN_FAVOURITE) != 0;
}

// Both pointers must be valid, as neither is checked. The service type and tsid are not compared,
// so records differing only in those are the same channel.
uint32_t Corv_Ttk_Chan_IsSameChan(TTK_ChanStruct* a, TTK_ChanStruct* b) {
  if (a->ChanType != b->ChanType || a->ProgIndex != b->ProgIndex || a->chan_3digit_num != b->chan_3digit_num)
    return 0;
  // The branch number separates channels only on air digital: number 11 branch 0 and number 11
  // branch 1 differ there, while two BS records with those values are the same.
  if (a->ChanType == TV_AIR_DIGITAL && a->branch_num != b->branch_num) return 0;
  return 1;
}

// The sense is reversed against TTK_Chan_IsChan: 0 means valid and 1 means not. Only the type is
// tested, so a valid record may still have an index without an entry.
uint32_t TTK_Chan_CheckValid(TTK_ChanStruct* chan) {
  TTK_CHAN_REQUIRE(chan != nullptr, "pChanStruct != ((void *)0)", 1501u);
  return TTK_Chan_IsChan(chan) ? 0 : 1;
}

uint32_t Corv_Ttk_Chan_GetPhyNo(TTK_ChanStruct* pChanStruct, uint32_t* pPhyNo) {
  TTK_CHAN_REQUIRE(pChanStruct != nullptr && pPhyNo != nullptr,
                   "(pChanStruct != ((void *)0)) && (pPhyNo != ((void *)0))", 1501u);
  TTK_LOG(6, "TV_Chan_GetPhyNo to TV_Chan_CheckValid\n");
  uint32_t r = TTK_Chan_CheckValid(pChanStruct);
  if (r != 0) return r;
  *pPhyNo = 0xFFFFFFFFu;
  // From here on a failure leaves 0xFFFFFFFF in the output. The earlier returns, for a null
  // pointer or an invalid type, leave it untouched.
  const TTK_ChanEntry* e = ttk::chan::EntryOf(*pChanStruct);
  if (e == nullptr) return 10;
  *pPhyNo = e->ChanNo;
  return 0;
}

}  // extern "C"
