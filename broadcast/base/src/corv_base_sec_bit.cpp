// BIT handling: the broadcaster information table of the tuned terrestrial stream (the network's SI
// parameters and, per broadcaster, its extended broadcaster descriptor and SI parameters), analysed
// once per start on the SI callback thread; and the fixed broadcaster ids of BS and CS services.
//
// gSiAribBitMut guards gAribBit: the analysis writes it under the lock and the getters read it
// under the lock.
#include <cstring>

#include "base_internal.h"

pthread_mutex_t gSiAribBitMut = PTHREAD_MUTEX_INITIALIZER;
AribBit gAribBit;

namespace {

const char kBaseSource[] = "src/corv_base_sec_bit";
// Highest index of broadcasters; entrycount is never left above it, so it can index the array
// directly.
constexpr uint32_t kLastEntry = ARIB_BIT_MAX_BROADCASTERS - 1;

uint8_t sBitSection[SI_SECTION_MAX];  // SI callback thread

// An SI parameter descriptor body, stored raw.
void SiParameterDescrAnalyze(plat::ByteReader d, uint8_t out[256]) {
  // Cleared first, so a shorter descriptor leaves no bytes of an earlier one behind it; when the
  // tag repeats, the last one stays.
  std::memset(out, 0, 256);
  d.Copy(out, d.size());
}

// An extended broadcaster descriptor of a terrestrial broadcaster into `e`; another type is skipped,
// a descriptor too short for its counts is skipped whole.
void ExtendBroadcastDescrAnalyze(plat::ByteReader d, AribBitBroadcaster* e) {
  const uint8_t type = d.U8() >> 4;
  if (!d.ok() || type != 1) return;
  // Filled as a copy, so a descriptor that runs out of bytes leaves the entry as it was.
  AribBitBroadcaster r = *e;
  r.terrestrial_broadcaster_id = d.U16();
  const uint8_t counts = d.U8();
  // One byte holds both counts: 0x21 means two affiliation ids and one network and broadcaster
  // pair. Neither can exceed 15.
  r.affiliation_id_num = counts >> 4;
  r.broadcaster_id_num = counts & 0x0F;
  d.Copy(r.affiliation_id, r.affiliation_id_num);
  for (int k = 0; k < r.broadcaster_id_num; k++) {
    r.original_network_id[k] = d.U16();
    r.broadcaster_id[k] = d.U8();
  }
  if (!d.ok()) {
    Base_LogOverflow();
    return;
  }
  *e = r;
}

}  // namespace

// One BIT section into `bit` (the caller holds gSiAribBitMut when it is gAribBit).
void Base_BitAnalyzeSection(const uint8_t* b, uint32_t size, AribBit* bit) {
  // The fixed header and the first descriptor length take bytes 0 to 9, and some are read below
  // without the reader's bounds check.
  if (size < 10) {
    Base_LogOverflow();
    return;
  }
  const uint32_t length = Base_SectionLength(b, size);
  bit->original_network_id = static_cast<uint16_t>((b[3] << 8) | b[4]);
  // The version is the five bits above the lowest one: 0xC7 gives 3.
  bit->version_number = (b[5] >> 1) & 0x1F;
  bit->section_number = b[6];
  bit->last_section_number = b[7];
  // The length counts from byte 3, so 11 is the least possible: five header bytes, two for the
  // first descriptor length and four of CRC.
  if (length < 11) {
    BASE_LOG(2, "too short,len=%d\n", static_cast<int>(length));
    return;
  }
  if (length + 3 > size) {
    Base_LogOverflow();
    return;
  }
  plat::ByteReader r(b, length + 3 - 4);  // without the CRC
  r.Seek(8);
  const uint16_t first_length = r.U16() & 0x0FFF;
  plat::ByteReader first = r.Sub(first_length);
  if (!r.ok()) {
    Base_LogOverflow();
    return;
  }
  bool whole = true;
  Base_ForEachDescriptor(first, [&](uint8_t tag, plat::ByteReader d) {
    if (tag == 0xD7) SiParameterDescrAnalyze(d, bit->si_parameter);
  });
  while (r.remaining() > 0) {
    const uint8_t id = r.U8();
    const uint16_t descriptors_length = r.U16() & 0x0FFF;
    plat::ByteReader descriptors = r.Sub(descriptors_length);
    if (!r.ok()) {
      Base_LogOverflow();
      whole = false;
      break;
    }
    bit->broadcaster_id = id;
    // entrycount carries on from the section before, so the sections of one start append to one
    // list; only a new start empties it.
    AribBitBroadcaster& e = bit->broadcasters[bit->entrycount];
    Base_ForEachDescriptor(descriptors, [&](uint8_t tag, plat::ByteReader d) {
      if (tag == 0xCE) ExtendBroadcastDescrAnalyze(d, &e);
      else if (tag == 0xD7) SiParameterDescrAnalyze(d, e.si_parameter);
    });
    // The count is held at the last index, so a later section still writes inside the array; the
    // rest of this section is not read.
    if (++bit->entrycount > kLastEntry) {
      bit->entrycount = kLastEntry;
      BASE_LOG(0, "ERROR!!!!, BIT overflow!!!\n");
      bit->valid = 1;
      return;
    }
  }
  // A section that breaks off in the loop does not set valid, but the entries read before the
  // break stay counted.
  if (whole) bit->valid = 1;
}

extern "C" {

// Returns 1 when the filter runs and 0 otherwise. The record is cleared before the filter starts,
// so no section of the new stream can be wiped and no entry of the old one survives.
int _si_Arib_BitStart(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy < 0) {
    BASE_LOG(2, "BIT start chan fail=%d\n", phy);
    return 0;
  }
  {
    BaseLock lock(&gSiAribBitMut);
    std::memset(&gAribBit, 0, sizeof gAribBit);
  }
  BaseFilter f;
  std::memset(&f, 0, sizeof f);
  f.desc = SiFilterSpec{0x0024, 15, 0, 0, 0, 0};
  f.pattern.pattern[0] = 0xC4;
  f.pattern.equalmask[0] = 0xFF;
  f.pattern.pattern[1] = 0x80;
  f.pattern.equalmask[1] = 0x80;
  // Bit 0 of byte 5 is the current/next indicator, so tables announced for later are not let
  // through.
  f.pattern.pattern[5] = 0x01;
  f.pattern.equalmask[5] = 0x01;
  f.pattern.dontcare = 14;
  const int result = Base_StartFilter(phy, SI_BIT, f);
  if (result != SI_OK) {
    BASE_LOG(2, "BIT start fail(%d), ret=%ld\n", phy, static_cast<long>(result));
    return 0;
  }
  return 1;
}

int _si_Arib_BitStop(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (Corv_Si_Arib_StopSecFilter(SI_BIT) != SI_OK) {
    BASE_LOG(2, "BIT Stop Filtering Fault\n");
    return 0;
  }
  Corv_Si_Arib_FlushSectionData(phy, SI_BIT);
  return 1;
}

// The result is 1 even for a refused section; what was taken shows only in the record's valid and
// entrycount.
int _si_Arib_BitAnalyze(const uint8_t* section, uint32_t size) {
  if (!section) return 1;
  BaseLock lock(&gSiAribBitMut);
  Base_BitAnalyzeSection(section, size, &gAribBit);
  return 1;
}

// Reads from number 0 up to the first one that cannot be fetched, then stops the filter, even if
// nothing was read. Another analysis therefore needs a new _si_Arib_BitStart.
int Si_Arib_NotifyBitUpdate(int) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  for (int n = 0; n <= 0xFF; n++) {
    uint32_t size = 0;
    if (Corv_Si_Arib_GetSectionData(phy, SI_BIT, n, sBitSection, sizeof sBitSection, &size) != SI_OK) break;
    _si_Arib_BitAnalyze(sBitSection, size);
  }
  _si_Arib_BitStop();
  return 0;
}

void _si_Arib_BitGetRecord(AribBit* copy) {
  if (!copy) return;
  BaseLock lock(&gSiAribBitMut);
  *copy = gAribBit;
}

// Gives the id of the last broadcaster analysed, or 1 while the record is not valid. The result is
// 1 in every case, so it does not tell the two apart.
int _si_Arib_GetBroadcasterId(uint8_t* id) {
  if (!id) return 1;
  BaseLock lock(&gSiAribBitMut);
  *id = gAribBit.valid ? gAribBit.broadcaster_id : 1;
  return 1;
}

// Reads the first entry only. The id is 0 if that broadcaster had no usable terrestrial
// descriptor; on a result of 0 nothing is written.
int _si_Arib_GetTerrestrialBoardcasterId(uint32_t* id) {
  BaseLock lock(&gSiAribBitMut);
  if (gAribBit.entrycount == 0 || !id) return 0;
  *id = gAribBit.broadcasters[0].terrestrial_broadcaster_id;
  return 1;
}

// Returns how many ids of the first entry were copied, 0 also meaning none. The count comes from
// four bits, so room for 15 is enough.
int _si_Arib_GetAffiliateId(uint8_t* ids) {
  BaseLock lock(&gSiAribBitMut);
  if (gAribBit.entrycount == 0) {
    BASE_LOG(2, "fail, entrycount=0\n");
    return 0;
  }
  if (!ids) return 0;
  const AribBitBroadcaster& e = gAribBit.broadcasters[0];
  for (int k = 0; k < e.affiliation_id_num; k++) {
    if (k >= 16) {
      BASE_LOG(2, "fail, index overflow\n");
      return 0;
    }
    ids[k] = e.affiliation_id[k];
  }
  return e.affiliation_id_num;
}

int Corv_Base_GetBSBroadcasterId(int32_t service_id, uint8_t* id) {
  if (!id) return 0;
  *id = 0;
  // Refused before the folding below, which would turn it into 160 and give id 4.
  if (service_id == 760) {
    BASE_LOG(2, "wrong serviceid=760\n");
    return 0;
  }
  if (service_id == 908) {
    *id = 4;
    return 1;
  }
  int32_t n = service_id;
  // Folds the higher number blocks onto the lowest, testing the highest first because each test
  // also holds for the blocks above: 455 becomes 155, which gives id 3.
  if (n >= 901) n -= 900;
  else if (n >= 601) n -= 600;
  else if (n >= 301) n -= 300;
  // The first matching row wins, so 220 to 229 must stay ahead of the open-ended row from 210: 225
  // gives 10, 230 gives 20. Numbers below 10 match nothing.
  static const struct {
    int32_t low, high;
    uint8_t id;
  } kRanges[] = {{220, 229, 10}, {210, 0x7FFFFFFF, 20}, {200, 209, 8}, {190, 199, 7}, {180, 189, 6},
                 {170, 179, 5},  {160, 169, 4},         {150, 159, 3}, {140, 149, 2}, {100, 139, 1},
                 {40, 99, 15},   {30, 39, 12},          {20, 29, 15},  {10, 19, 14}};
  for (const auto& r : kRanges)
    if (n >= r.low && n <= r.high) {
      *id = r.id;
      return 1;
    }
  return 0;
}

int Corv_Base_GetCSBroadcasterId(uint32_t service_id, uint8_t* id) {
  if (!id) return 0;
  *id = 0;
  static const struct {
    uint8_t id;
    // Sized for the longest row. Shorter rows are filled up with zeros, which the search skips so
    // that service id 0 finds no broadcaster.
    uint16_t services[11];
  } kTable[] = {
      {4, {1, 100, 228, 233, 259, 312, 322, 331, 800, 801, 802}},
      {5, {194, 334}},
      {6, {123, 220, 221, 222, 223, 224}},
      {7, {232, 310, 311, 343}},
      {8, {55}},
      {10, {91, 92}},
      {11, {110, 260, 303, 323, 324, 352, 353, 354, 360, 361}},
      {12, {250, 251, 252, 253, 254, 255, 256}},
      {13, {177, 226, 261, 313, 333, 342}},
      {14, {101, 290}},
      {16, {183, 258, 292, 302, 332, 340, 341}},
      {17, {160, 161, 185, 293, 301, 304, 325, 330, 351}},
      {18, {147, 257, 291, 300, 320, 321, 350}},
  };
  for (const auto& row : kTable)
    for (uint16_t s : row.services)
      if (s != 0 && s == service_id) {
        *id = row.id;
        return 1;
      }
  return 0;
}

}  // extern "C"
