// NIT handling: the network information table of the tuned stream, kept in one record that the
// service list and the scan are built from (names, remote control key, delivery parameters and the
// services with their three-digit channel numbers).
//
// The arrival check runs on the SI callback thread, the analysis and the start on the selection
// task, the time-out on the cyclic thread. gSiAribNitMut guards the time-out counter and the record;
// the arrival and the analysis read sections into buffers of their own.
#include <cstring>

#include "base_internal.h"

// Collects the network information table section by section and turns it into one record. The
// start clears the record and opens a section filter; an arrival walks the stored sections from
// number 0 and messages the selection task once the last one is present. The analysis reads the
// same sections again, merges their descriptors into the record, derives the channel numbers and
// reopens the filter for another version. A tick counter, armed by the start on request, sends a
// time-out message if the table does not complete first.
pthread_mutex_t gSiAribNitMut = PTHREAD_MUTEX_INITIALIZER;
AribNitService gSiAribNitService;

namespace {

const char kBaseSource[] = "src/corv_base_sec_nit";
// Counted in calls of _si_Arib_NitCycle: the start sets the counter to 0, each call adds one, and
// the call that reaches 201 reports the time-out.
constexpr int32_t kNitTimeout = 201;
constexpr int kEngineeringService = 0xA4;

BaseFilter sNitFilter;                         // selection task
uint8_t sNitSection[kBaseSectionBuffer];       // the analysis (selection task)
uint8_t sNitArrival[kBaseSectionBuffer];       // the arrival check (SI callback thread)
int32_t sSiAribNitTime = -1;                   // under gSiAribNitMut

// The entry of a service id among the first `limit` entries, appending one when `append_below`
// leaves room; null when the id is dropped.
AribNitServiceEntry* Service(AribNitService* rec, uint16_t id, int limit, int append_below) {
  // The callers pass the same number for both bounds, so an entry is appended only after the
  // existing ones were compared, and an id gets a single entry however many descriptors name it.
  const int n = rec->fService_num;
  for (int i = 0; i < n && i < limit; i++)
    if (rec->SSService[i].fservice_id == id) return &rec->SSService[i];
  if (n >= ARIB_NIT_MAX_SERVICES || n >= append_below) return nullptr;
  AribNitServiceEntry* e = &rec->SSService[rec->fService_num++];
  e->fservice_id = id;
  return e;
}

void NitDespServiceList(plat::ByteReader d, AribNitService* rec) {
  if (d.size() < 2) return;
  const size_t n = d.size() / 3;
  if (n > ARIB_NIT_MAX_SERVICES)
    BASE_LOG(1, "max service number: %d, _SEC_ARIB_MAX_NUM_SERVICE_CH: %d\n", static_cast<int>(n),
             ARIB_NIT_MAX_SERVICES);
  for (size_t i = 0; i < n && i < ARIB_NIT_MAX_SERVICES; i++) {
    const uint16_t id = d.U16();
    const uint8_t type = d.U8();
    if (AribNitServiceEntry* e = Service(rec, id, ARIB_NIT_MAX_SERVICES, ARIB_NIT_MAX_SERVICES)) e->fservice_type = type;
  }
}

void NitDespPart(plat::ByteReader d, AribNitService* rec) {
  if (d.size() == 0) BASE_LOG(3, "too short!\n");
  for (size_t i = 0; i < d.size() / 2 && i < ARIB_NIT_MAX_SERVICES; i++) {
    const uint16_t id = d.U16();
    if (AribNitServiceEntry* e = Service(rec, id, ARIB_NIT_MAX_SERVICES, ARIB_NIT_MAX_SERVICES))
      e->partial_reception = 1;
  }
}

void NitDespTSInfo(plat::ByteReader d, AribNitService* rec) {
  if (d.size() < 2) {
    BASE_LOG(3, "too short!\n");
    return;
  }
  const uint8_t key = d.U8();
  const uint8_t b = d.U8();
  // The upper six bits are the name length and the lower two the number of transmission types:
  // 0x2A gives a 10-byte name and 2 types.
  const uint8_t name_length = b >> 2;
  if (name_length >= 21) {
    BASE_LOG(1, "buffer overflow, TS_Name length: %d\n", name_length);
    return;
  }
  // The name goes through a local buffer so that a descriptor cut short leaves the key and the
  // name in the record as they were.
  uint8_t name[21] = {};
  if (!d.Copy(name, name_length)) {
    Base_LogOverflow();
    return;
  }
  rec->fRemoconNumber = key;
  std::memcpy(rec->ts_name, name, name_length);
  rec->tsnamelen = name_length;
  BASE_LOG(3, "gSiAribNitService.fRemoconNumber=%d,tsnamelen=%d\n\n", key, name_length);
  for (int loop = 0; loop < (b & 3); loop++) {
    const uint8_t type_info = d.U8();
    const uint8_t count = d.U8();
    if (!d.ok()) {
      Base_LogOverflow();
      return;
    }
    for (int j = 0; j < count; j++) {
      const uint16_t id = d.U16();
      if (!d.ok()) {
        Base_LogOverflow();
        return;
      }
      // A refused id is skipped with continue, not break: the remaining ids must still be read, or
      // the next transmission type would start at the wrong byte.
      AribNitServiceEntry* e =
          j < ARIB_NIT_TSINFO_SERVICES ? Service(rec, id, ARIB_NIT_TSINFO_SERVICES, ARIB_NIT_TSINFO_SERVICES) : nullptr;
      if (!e) {
        BASE_LOG(2, "buffer overflow\n");
        continue;
      }
      e->transmission_type_info = type_info;
    }
  }
}

void NitDespDelivery(plat::ByteReader d, AribNitService* rec) {
  if (d.size() < 4 || rec->delivery_num >= ARIB_NIT_MAX_DELIVERY) return;
  const uint8_t b0 = d.U8();
  const uint8_t b1 = d.U8();
  AribNitDelivery& e = rec->delivery[rec->delivery_num++];
  // Twelve bits of area code, then two of guard interval and two of mode: bytes 0x5A 0xB9 give
  // area 0x5AB, guard interval 2 and mode 1.
  e.area_code = static_cast<uint16_t>((b0 << 4) | (b1 >> 4));
  e.guard_interval = (b1 >> 2) & 3;
  e.transmission_mode = b1 & 3;
  e.frequency = d.U16();
}

// Needs the complete record, because the service type and the remote control key come from
// different descriptors, possibly in different sections.
void ChannelNumbers(AribNitService* rec) {
  for (int i = 0; i < rec->fService_num && i < ARIB_NIT_MAX_SERVICES; i++) {
    AribNitServiceEntry& e = rec->SSService[i];
    const uint16_t s = e.fservice_id;
    BASE_LOG(3, "SSService[%d].fservice_id=%d\n", i, s);
    BASE_LOG(3, "SSService[%d].fservice_type=%d\n", i, (s >> 7) & 3);
    BASE_LOG(3, "SSService[%d].fRemoconNumber=%d\n", i, rec->fRemoconNumber);
    BASE_LOG(3, "SSService[%d].BIT.service_no=%d\n", i, s & 7);
    if (e.fservice_type == kEngineeringService) {
      e.fChannnel.fCh = s;
      BASE_LOG(7, "direct,Service[%d].fChannnel.fCh=%d\n", i, e.fChannnel.fCh);
    } else {
      // Id 0x0581 with key 5: the low three bits give 1, bits 7 and 8 give 3, so the number is 1 +
      // 1 + 600 + 50 = 652.
      e.fChannnel.fCh = static_cast<uint16_t>((s & 7) + 1 + 200 * ((s >> 7) & 3) + 10 * rec->fRemoconNumber);
      BASE_LOG(2, "compute, Service[%d].fChannnel.fCh=%d\n\n", i, e.fChannnel.fCh);
    }
  }
}

// Checks the section bytes the arrival and the analysis rely on: false when it is not whole.
bool SectionOk(const uint8_t* b, uint32_t size) {
  // The length counts the bytes after the first three, hence the + 3. The size test has to come
  // before b[6] and b[7] are read; the last section number may not be below the section's own.
  const uint32_t length = Base_SectionLength(b, size);
  return size >= 8 && length < kBaseSectionBuffer - 2 && length + 3 <= size && b[7] >= b[6];
}

int32_t Channel() { return Base_Sel().GetPhysicalChan(); }

}  // namespace

// Takes no lock; the caller guards the record. Fields are written as they are read, so a false
// return can leave the record partly updated.
bool Base_NitParseSection(const uint8_t* b, uint32_t size, AribNitService* rec) {
  const uint32_t length = Base_SectionLength(b, size);
  if (length < 9 || length + 3 > size) {
    Base_LogOverflow();
    return false;
  }
  plat::ByteReader r(b, length + 3 - 4);  // without the CRC
  r.Seek(3);
  rec->network_id = r.U16();
  r.Seek(8);
  const uint16_t network_length = r.U16() & 0x0FFF;
  plat::ByteReader network = r.Sub(network_length);
  if (!r.ok()) {
    Base_LogOverflow();
    return false;
  }
  Base_ForEachDescriptor(network, [&](uint8_t tag, plat::ByteReader d) {
    if (tag == 0x40) {
      // A longer name is cut to 20 bytes; clearing the field first keeps the tail of a longer
      // earlier name from showing.
      const size_t n = d.size() > 20 ? 20 : d.size();
      std::memset(rec->network_name, 0, sizeof rec->network_name);
      d.Copy(rec->network_name, n);
      rec->netnamelen = static_cast<uint8_t>(n);
    } else if (tag == 0xFE && d.size() >= 1) {
      const uint8_t v = d.U8();
      rec->broadcasting_flag = v >> 6;
      rec->broadcasting_identifier = v & 0x3F;
    }
  });
  const uint16_t ts_loop_length = r.U16() & 0x0FFF;
  plat::ByteReader ts_loop = r.Sub(ts_loop_length);
  if (!r.ok()) {
    Base_LogOverflow();
    return false;
  }
  if (ts_loop_length == 0) return true;
  // The first transport stream of the loop: the tuned one.
  rec->ts_id = ts_loop.U16();
  rec->original_network_id = ts_loop.U16();
  const uint16_t descriptors_length = ts_loop.U16() & 0x0FFF;
  plat::ByteReader descriptors = ts_loop.Sub(descriptors_length);
  if (!ts_loop.ok()) {
    Base_LogOverflow();
    return false;
  }
  Base_ForEachDescriptor(descriptors, [&](uint8_t tag, plat::ByteReader d) {
    switch (tag) {
      case 0xCD: NitDespTSInfo(d, rec); break;
      case 0xFA: NitDespDelivery(d, rec); break;
      case 0xFB: NitDespPart(d, rec); break;
      case 0x41: NitDespServiceList(d, rec); break;
      default: break;
    }
  });
  return true;
}

void Base_NitChannelNumbers(AribNitService* rec) { ChannelNumbers(rec); }

int32_t Base_NitTime() {
  BaseLock lock(&gSiAribNitMut);
  return sSiAribNitTime;
}

extern "C" {

int _si_Arib_NitStart(uint8_t timeout) {
  const int32_t phy = Channel();
  Base_PrintTick("Nit start(%d)\n", phy);
  if (phy < 0) return 0;
  {
    BaseLock lock(&gSiAribNitMut);
    // Done before the filter opens, so nothing of the previous stream is mixed into the new table;
    // the record stays cleared if the filter fails to start.
    gSiAribNitService = AribNitService{};
  }
  std::memset(&sNitFilter, 0, sizeof sNitFilter);
  sNitFilter.desc = SiFilterSpec{0x0010, 15, 0, 0, 0, 0};
  sNitFilter.pattern.pattern[0] = 0x40;
  sNitFilter.pattern.equalmask[0] = 0xFF;
  sNitFilter.pattern.pattern[1] = 0x80;
  sNitFilter.pattern.equalmask[1] = 0x80;
  sNitFilter.pattern.pattern[5] = 0x01;
  sNitFilter.pattern.equalmask[5] = 0x01;
  sNitFilter.pattern.dontcare = 14;
  const int result = Base_StartFilter(phy, SI_NIT, sNitFilter);
  BaseLock lock(&gSiAribNitMut);
  if (result != SI_OK) {
    sSiAribNitTime = -1;
    return 0;
  }
  sSiAribNitTime = timeout == 1 ? 0 : -1;
  return 1;
}

// Changes only the version byte of the filter, so it relies on _si_Arib_NitStart for the table id
// and on the analysis for the last section read.
int _si_Arib_NitReStart(void) {
  const int32_t phy = Channel();
  Base_PrintTick("Nit re start(%d)\n", phy);
  if (phy < 0) return 0;
  if (Corv_Si_Arib_StopSecFilter(SI_NIT) != SI_OK) return 0;
  // Only a section of another version passes.
  sNitFilter.pattern.pattern[5] = sNitSection[5];
  sNitFilter.pattern.equalmask[5] = 0x01;
  // 0x3E covers the five version bits: after byte 0xC5, version 2, a section passes only when its
  // version is not 2.
  sNitFilter.pattern.notequalmask[5] = 0x3E;
  sNitFilter.pattern.dontcare = 14;
  if (Base_StartFilter(phy, SI_NIT, sNitFilter) != SI_OK) {
    BaseLock lock(&gSiAribNitMut);
    sSiAribNitTime = -1;
    return 0;
  }
  return 1;
}

int _si_Arib_NitStop(void) {
  const int32_t phy = Channel();
  {
    BaseLock lock(&gSiAribNitMut);
    sSiAribNitTime = -1;
  }
  if (Corv_Si_Arib_StopSecFilter(SI_NIT) != SI_OK) {
    BASE_LOG(2, "stop NIT fault!\n");
    return 0;
  }
  BASE_LOG(5, "stop NIT OK!\n");
  Corv_Si_Arib_FlushSectionData(phy, SI_NIT);
  return 1;
}

int Si_Arib_NotifyNitUpdate(int) {
  BASE_LOG(1, "NIT come! \n");
  for (int n = 0; n <= 0xFF; n++) {
    const int32_t phy = Channel();
    if (phy < 0) return 0;
    uint32_t size = 0;
    // The first absent or incomplete section ends the check without a message; the next arrival
    // starts again from section 0. With last section number 2, sections 0, 1 and 2 must be
    // readable.
    if (Corv_Si_Arib_GetSectionData(phy, SI_NIT, n, sNitArrival, sizeof sNitArrival, &size) != SI_OK ||
        !SectionOk(sNitArrival, size))
      return 0;
    Base_PrintTick("Nit recieve(%d)\n", n);
    if (sNitArrival[6] == sNitArrival[7]) {
      Arib_SelMessageSend(MSGTYPE_SEL_NIT, sNitArrival, 16);
      BaseLock lock(&gSiAribNitMut);
      sSiAribNitTime = -1;
      return 0;
    }
  }
  return 0;
}

void _si_Arib_NitCycle(void) {
  uint8_t head[16];
  {
    BaseLock lock(&gSiAribNitMut);
    if (sSiAribNitTime < 0) return;
    if (++sSiAribNitTime < kNitTimeout) return;
    // Disarming under the lock makes this a single report per start; the message itself is sent
    // after the lock is released.
    sSiAribNitTime = -1;
    std::memcpy(head, sNitArrival, sizeof head);
  }
  Arib_SelMessageSend(MSGTYPE_SEL_NIT_TIMEOUT, head, sizeof head);
  Base_PrintTick("Nit recieve timeout\n");
}

int _si_Arib_NitAnalize(void) {
  const int32_t phy = Channel();
  BASE_LOG(1, "Nit Analyze (phychan=%d)\n", phy);
  if (phy < 0) return 1;
  for (int n = 0; n <= 0xFF; n++) {
    uint32_t size = 0;
    // A missing section ends the analysis early: no channel numbers are computed and the filter is
    // not reopened.
    if (Corv_Si_Arib_GetSectionData(phy, SI_NIT, n, sNitSection, sizeof sNitSection, &size) != SI_OK ||
        !SectionOk(sNitSection, size)) {
      BASE_LOG(3, "Nit Analyze done (phychan=%d)\n", phy);
      return 1;
    }
    {
      BaseLock lock(&gSiAribNitMut);
      Base_NitParseSection(sNitSection, size, &gSiAribNitService);
    }
    // Leaving here keeps the last section in sNitSection, whose version byte the restart below
    // uses.
    if (sNitSection[6] == sNitSection[7]) break;
  }
  int services;
  {
    BaseLock lock(&gSiAribNitMut);
    ChannelNumbers(&gSiAribNitService);
    services = gSiAribNitService.fService_num;
  }
  BASE_LOG(1, "Nit, fService_num=%d\n", services);
  // Called with the mutex released, since the restart locks it itself when the filter fails.
  _si_Arib_NitReStart();
  BASE_LOG(3, "Nit Analyze done (phychan=%d)\n", phy);
  return 1;
}

uint16_t _si_Arib_NitGetNetworkID(void) {
  uint16_t id;
  {
    BaseLock lock(&gSiAribNitMut);
    id = gSiAribNitService.network_id;
  }
  Base_PrintTick("Nit Network ID=0x%d\n", id);
  return id;
}

void _si_Arib_NitGetService(AribNitService* copy) {
  if (!copy) return;
  // Copying the whole record under the lock keeps a section being parsed from showing up half
  // applied.
  BaseLock lock(&gSiAribNitMut);
  *copy = gSiAribNitService;
}

}  // extern "C"
