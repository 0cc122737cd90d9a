// CDT logo reception: the broadcaster logo of the current service, filtered by the download data id
// the SDT names for it, collected section by section (one section per logo type), analysed into a
// chain of records in a fixed arena, and served to the toolkit by logo type.
//
// Collection runs on the SI callback thread under gSiAribLogoMut; the analysis on the selection task
// holds gSiAribLogoMut and, per section, gSiAribCdtMut (always in that order); the retrieval runs on
// the toolkit's thread under gSiAribCdtMut. The start and the stop clear under both locks.
//
// The arena's records link by 32-bit offsets into the arena (0 for none: no record lies at the
// arena's start but the first node), so the records keep their sizes: node 32 bytes, logo
// transmission record 16, logo record 12. Every allocation is bounded by the arena: a section that
// does not fit is refused.
#include <cstring>

#include "base_internal.h"

uint16_t download_data_id = 0;
uint8_t logo_type_info = 0;

namespace {

const char kBaseSource[] = "src/corv_base_sec_cdt";

constexpr int kSlots = 6;
constexpr uint32_t kArenaSize = 6200;
constexpr int32_t kNoNode = -1;

pthread_mutex_t gSiAribLogoMut = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gSiAribCdtMut = PTHREAD_MUTEX_INITIALIZER;

// One analysed section.
struct CdtInfo {
  uint16_t download_data_id;
  uint8_t version_number;
  uint8_t current_next_indicator;
  uint16_t section_number;
  uint16_t last_section_number;
  uint16_t original_network_id;
  uint8_t data_type;
  uint8_t reserved1;
  uint16_t descriptor_loop_length;
  uint16_t reserved2;
  uint32_t logo_transmission;  // offset of a CdtLogoTransmission, 0 for none
  uint32_t logo;               // offset of the CdtLogoData
  uint32_t pnext;              // where the next node is placed, 0 at the end of the chain
  uint32_t reserved3;
};
struct CdtLogoTransmission {
  uint8_t logo_transmission_type;
  uint8_t reserved1;
  uint16_t logo_id;
  uint16_t logo_version;
  uint16_t download_data_id;
  uint32_t logo_char;  // offset of the characters
  uint16_t logo_char_length;
  uint16_t reserved2;
};
struct CdtLogoData {
  uint8_t logo_type;
  uint8_t reserved;
  uint16_t logo_id;
  uint16_t logo_version;
  uint16_t data_size;
  uint32_t data;  // offset of the data_size bytes
};
static_assert(sizeof(CdtInfo) == 32 && sizeof(CdtLogoTransmission) == 16 && sizeof(CdtLogoData) == 12,
              "the arena records keep their sizes");

// The section store, under gSiAribLogoMut.
struct Slot {
  uint8_t received;
  uint8_t bytes[SI_SECTION_MAX];
  uint32_t size;
};
Slot sCdtSlots[kSlots];

// The arena, under gSiAribCdtMut.
uint8_t CdtParseData[kArenaSize];
uint32_t CDTParseStorage_ptr = 0;
int32_t cdtinfo = kNoNode;
uint8_t sCdtVersion = 0;

template <typename T>
T Load(uint32_t offset) {
  T t;
  std::memcpy(&t, CdtParseData + offset, sizeof t);
  return t;
}
template <typename T>
void Store(uint32_t offset, const T& t) {
  std::memcpy(CdtParseData + offset, &t, sizeof t);
}

// True when `n` bytes at `offset` lie inside the arena.
bool InArena(uint32_t offset, uint32_t n) { return offset <= kArenaSize && n <= kArenaSize - offset; }

// Bump allocation: the offset of `n` bytes, or false when they do not fit.
bool Allocate(uint32_t n, uint32_t* offset) {
  if (n > kArenaSize - CDTParseStorage_ptr) return false;
  *offset = CDTParseStorage_ptr;
  CDTParseStorage_ptr += n;
  return true;
}

void ClearSlots() {
  for (Slot& s : sCdtSlots) {
    s.received = 0;
    s.size = 0;
  }
}

void ClearArena() {
  std::memset(CdtParseData, 0, sizeof CdtParseData);
  CDTParseStorage_ptr = 0;
  cdtinfo = kNoNode;
}

int32_t Channel() { return Base_Sel().GetPhysicalChan(); }

BaseFilter CdtFilter(uint16_t id) {
  BaseFilter f;
  std::memset(&f, 0, sizeof f);
  f.desc = SiFilterSpec{0x0029, 15, 1, 0, 0, 0};
  f.pattern.pattern[0] = 0xC8;
  f.pattern.pattern[3] = static_cast<uint8_t>(id >> 8);
  f.pattern.pattern[4] = static_cast<uint8_t>(id);
  f.pattern.equalmask[0] = f.pattern.equalmask[3] = f.pattern.equalmask[4] = 0xFF;
  f.pattern.dontcare = 15;
  return f;
}

// The logo transmission descriptor of the CDT's loop into a new record; false when it does not fit.
bool LogotransportDescAnalyze(plat::ByteReader loop, CdtInfo* node) {
  uint32_t at = 0;
  if (!Allocate(sizeof(CdtLogoTransmission), &at)) return false;
  CdtLogoTransmission t = {};
  node->logo_transmission = at;
  const uint8_t tag = loop.U8();
  const uint8_t length = loop.U8();
  plat::ByteReader d = loop.Sub(length);
  if (!loop.ok()) return false;
  if (tag != 0xCF) {
    BASE_LOG(2, "CDT:logotransmisson_desc tag ERROR!\n");
    Store(at, t);
    return true;
  }
  t.logo_transmission_type = d.U8();
  if (t.logo_transmission_type == 1 || t.logo_transmission_type == 2) {
    t.logo_id = d.U16() & 0x01FF;
    if (t.logo_transmission_type == 1) {
      t.logo_version = d.U16() & 0x0FFF;
      t.download_data_id = d.U16();
    }
  } else if (t.logo_transmission_type == 3) {
    t.logo_char_length = static_cast<uint16_t>(length - 1);
    const uint8_t* chars = d.Bytes(t.logo_char_length);
    if (!chars || !Allocate(t.logo_char_length, &t.logo_char)) return false;
    std::memcpy(CdtParseData + t.logo_char, chars, t.logo_char_length);
  }
  if (!d.ok()) return false;
  Store(at, t);
  return true;
}

}  // namespace

// One CDT section into the chain (the caller holds gSiAribCdtMut): 0, or 1 when it was refused and
// the chain left as it was.
int Base_CdtAnalyzeSection(const uint8_t* b, uint32_t size) {
  const int32_t prev_node = cdtinfo;
  const uint32_t prev_storage = CDTParseStorage_ptr;
  auto reject = [&](const char* why) {
    BASE_LOG(2, "%s", why);
    cdtinfo = prev_node;
    CDTParseStorage_ptr = prev_storage;
    return 1;
  };
  if (size < 13) return reject("buffer overflow\n");
  // Node placement: the head, or where the current node says the next one goes.
  uint32_t node_at = 0;
  if (cdtinfo != kNoNode && Load<CdtInfo>(static_cast<uint32_t>(cdtinfo)).pnext != 0) {
    node_at = Load<CdtInfo>(static_cast<uint32_t>(cdtinfo)).pnext;
    if (node_at != CDTParseStorage_ptr || !Allocate(sizeof(CdtInfo), &node_at)) return reject("buffer overflow\n");
  } else if (CDTParseStorage_ptr < sizeof(CdtInfo)) {
    CDTParseStorage_ptr = sizeof(CdtInfo);
  }
  if (!(b[1] & 0x80)) return reject("CDT:section_syntax_indicator ERROR!\n");
  if (!(b[5] & 0x01)) return reject("CDT:current_next_indicator ERROR!\n");
  if (b[7] < b[6]) return reject("CDT:section_number ERROR!\n");
  const uint32_t length = Base_SectionLength(b, size);
  if (length >= 4094) return reject("CDT:section_length ERROR!\n");
  if (length + 3 > size || length < 14) return reject("buffer overflow\n");
  plat::ByteReader r(b, length + 3 - 4);  // without the CRC
  CdtInfo node = {};
  r.Seek(3);
  node.download_data_id = r.U16();
  const uint8_t v = r.U8();
  node.version_number = (v >> 1) & 0x1F;
  node.current_next_indicator = v & 1;
  node.section_number = r.U8();
  node.last_section_number = r.U8();
  node.original_network_id = r.U16();
  node.data_type = r.U8();
  node.descriptor_loop_length = r.U16() & 0x0FFF;
  plat::ByteReader loop = r.Sub(node.descriptor_loop_length);
  if (!r.ok()) return reject("buffer overflow\n");
  if (node.descriptor_loop_length != 0 && !LogotransportDescAnalyze(loop, &node)) return reject("buffer overflow\n");
  // The logo data module.
  CdtLogoData logo = {};
  uint32_t logo_at = 0;
  logo.logo_type = r.U8();
  logo.logo_id = r.U16() & 0x01FF;
  logo.logo_version = r.U16() & 0x0FFF;
  logo.data_size = r.U16();
  const uint8_t* data = r.Bytes(logo.data_size);
  if (!r.ok() || !data || !Allocate(sizeof logo, &logo_at) || !Allocate(logo.data_size, &logo.data))
    return reject("buffer overflow\n");
  std::memcpy(CdtParseData + logo.data, data, logo.data_size);
  CDTParseStorage_ptr = (CDTParseStorage_ptr + 3u) & ~3u;
  if (CDTParseStorage_ptr > kArenaSize) CDTParseStorage_ptr = kArenaSize;
  Store(logo_at, logo);
  node.logo = logo_at;
  node.pnext = CDTParseStorage_ptr;
  Store(node_at, node);
  cdtinfo = static_cast<int32_t>(node_at);
  sCdtVersion = node.version_number;
  if (node.section_number < kSlots) logo_type_info |= static_cast<uint8_t>(1u << node.section_number);
  return 0;
}

// Clears the arena for a fresh analysis (tests and the fuzz target).
void Base_CdtBeginChain() {
  BaseLock logo(&gSiAribLogoMut);
  BaseLock cdt(&gSiAribCdtMut);
  ClearArena();
  cdtinfo = 0;
  CDTParseStorage_ptr = sizeof(CdtInfo);
  logo_type_info = 0;
}

int Base_CdtAnalyzeLocked(const uint8_t* b, uint32_t size) {
  BaseLock cdt(&gSiAribCdtMut);
  return Base_CdtAnalyzeSection(b, size);
}

extern "C" {

int _prgArib_CdtStart(void) {
  {
    BaseLock logo(&gSiAribLogoMut);
    BaseLock cdt(&gSiAribCdtMut);
    ClearSlots();
    ClearArena();
    logo_type_info = 0;
  }
  const uint16_t cur = Base_Sel().GetServiceId();
  SdtLogoInfo list[ARIB_SDT_MAX_SERVICES] = {};
  uint8_t count = 0;
  if (!_si_Arib_GetLogoInfoListFromSDT(&count, list)) return 1;
  if (count > ARIB_SDT_MAX_SERVICES) {
    BASE_LOG(2, "buffer overflow\n");
    return 1;
  }
  for (int i = 0; i < count; i++) {
    const SdtLogoInfo& e = list[i];
    if (e.service_id != cur) continue;
    if (e.logo_transmission_type == 1) {
      download_data_id = e.download_data_id;
      break;
    }
    if (e.logo_transmission_type == 2) {
      for (int j = 0; j < count; j++)
        if (list[j].logo_transmission_type == 1 && list[j].logo_id == e.logo_id) {
          download_data_id = list[j].download_data_id;
          break;
        }
      continue;
    }
    return 1;  // the simple logo comes in the SDT itself
  }
  const int32_t phy = Channel();
  if (Base_StartFilter(phy, SI_CDT, CdtFilter(download_data_id)) != SI_OK) {
    BASE_LOG(2, "CDT:Corv_Si_Arib_StartSecFilter failed*------------\n");
    return 1;
  }
  return 0;
}

int Si_Arib_NotifyCdtUpdate(int tabletype) {
  const int32_t phy = Channel();
  bool complete = false;
  {
    BaseLock logo(&gSiAribLogoMut);
    logo_type_info = 0;
    int last = 0;
    for (int n = 0; n < kSlots; n++) {
      Slot& slot = sCdtSlots[n];
      slot.received = 0;
      slot.size = 0;
      if (Corv_Si_Arib_GetSectionData(phy, tabletype, n, slot.bytes, sizeof slot.bytes, &slot.size) != SI_OK ||
          slot.size < 8) {
        BASE_LOG(2, "CDT:GET CDT section data FAIL sec_num = %d\n", n);
        ClearSlots();
        BaseLock cdt(&gSiAribCdtMut);
        ClearArena();
        logo_type_info = 0;
        return 0;
      }
      slot.received = 1;
      if (n == 0) last = slot.bytes[7];
      if (n + 1 > last) {
        complete = true;
        break;
      }
    }
    if (!complete) {
      BASE_LOG(2, "buffer overflow\n");
      ClearSlots();
      BaseLock cdt(&gSiAribCdtMut);
      ClearArena();
      logo_type_info = 0;
      return 0;
    }
  }
  if (Corv_Si_Arib_StopSecFilter(tabletype) != SI_OK) BASE_LOG(2, "CDT Stop Filtering Fault\n");
  Arib_SelMessageSend(MSGTYPE_SEL_CDT, nullptr, 0);
  return 0;
}

int _prgArib_SiCdtSecdata(void) {
  uint8_t types = 0;
  bool complete = false;
  {
    BaseLock logo(&gSiAribLogoMut);
    {
      BaseLock cdt(&gSiAribCdtMut);
      ClearArena();
      cdtinfo = 0;
      CDTParseStorage_ptr = sizeof(CdtInfo);
    }
    int last = 0;
    for (int n = 0, count = 0; n < kSlots && !complete; n++) {
      const Slot& slot = sCdtSlots[n];
      if (slot.received) {
        BaseLock cdt(&gSiAribCdtMut);
        if (Base_CdtAnalyzeSection(slot.bytes, slot.size) != 0) break;
        last = Load<CdtInfo>(static_cast<uint32_t>(cdtinfo)).last_section_number;
      }
      count++;
      complete = count > last;
    }
    BaseLock cdt(&gSiAribCdtMut);
    if (complete) {
      CdtInfo end = Load<CdtInfo>(static_cast<uint32_t>(cdtinfo));
      end.pnext = 0;
      Store(static_cast<uint32_t>(cdtinfo), end);
      cdtinfo = 0;
      types = logo_type_info;
    } else {
      BASE_LOG(2, "CDT:CDT data parse error!\n");
      ClearSlots();
      ClearArena();
    }
  }
  if (!complete) {
    // Start over from the SDT's list.
    _prgArib_CdtStart();
    return 1;
  }
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFYLOGO_INDEX, &types);
  const int32_t phy = Channel();
  Corv_Si_Arib_FlushSectionData(phy, SI_CDT);
  // Only a current section of another version passes.
  BaseFilter f = CdtFilter(download_data_id);
  f.pattern.pattern[5] = static_cast<uint8_t>(sCdtVersion * 2 + 1);
  f.pattern.equalmask[5] = 0x01;
  f.pattern.notequalmask[5] = 0x3E;
  f.pattern.dontcare = 14;
  if (Base_StartFilter(phy, SI_CDT, f) != SI_OK) {
    BASE_LOG(2, "CDT:Corv_Si_Arib_StartSecFilter failed*------------\n");
    return 1;
  }
  return 0;
}

int _prgArib_SiGetCdtLogoData(TTK_LogoRequest* request) {
  if (!request) return 1;
  BaseLock cdt(&gSiAribCdtMut);
  if (cdtinfo == kNoNode) {
    BASE_LOG(2, "CDT:This DataBase do not yet acquire data\n");
    return 1;
  }
  // The chain runs from the head to the node whose pnext is 0. While a table is being analysed the
  // last node still names where the next one will go, and what a refused section left there is not
  // a record: every offset and length is checked against the arena before it is read.
  uint32_t at = 0;
  for (int hops = 0; hops < kSlots; hops++) {
    if (!InArena(at, sizeof(CdtInfo))) break;
    const CdtInfo node = Load<CdtInfo>(at);
    if (node.section_number == request->logo_type) {
      request->original_network_id = node.original_network_id;
      if (node.logo_transmission) {
        // The descriptor's own fields, and its characters as the data.
        if (!InArena(node.logo_transmission, sizeof(CdtLogoTransmission))) break;
        const CdtLogoTransmission t = Load<CdtLogoTransmission>(node.logo_transmission);
        if (t.logo_char_length && !InArena(t.logo_char, t.logo_char_length)) break;
        request->logo_id = t.logo_id;
        request->logo_version = t.logo_version;
        request->data_size = t.logo_char_length;
        if (request->data && t.logo_char_length) std::memcpy(request->data, CdtParseData + t.logo_char, t.logo_char_length);
      } else {
        if (!InArena(node.logo, sizeof(CdtLogoData))) break;
        const CdtLogoData logo = Load<CdtLogoData>(node.logo);
        if (logo.data_size > ARIB_CDT_LOGO_MAX || !InArena(logo.data, logo.data_size)) break;
        request->logo_id = logo.logo_id;
        request->logo_version = logo.logo_version;
        request->data_size = logo.data_size;
        if (request->data) std::memcpy(request->data, CdtParseData + logo.data, logo.data_size);
      }
      return 0;
    }
    if (node.pnext == 0) break;
    at = node.pnext;
  }
  cdtinfo = 0;
  return 1;
}

int _si_Arib_CdtStop(void) {
  const int32_t phy = Channel();
  const int result = Corv_Si_Arib_StopSecFilter(SI_CDT);
  {
    BaseLock logo(&gSiAribLogoMut);
    BaseLock cdt(&gSiAribCdtMut);
    ClearArena();
    ClearSlots();
    logo_type_info = 0;
  }
  if (result != SI_OK) {
    BASE_LOG(2, "CDT Stop Filtering Fault\n");
    return 0;
  }
  Corv_Si_Arib_FlushSectionData(phy, SI_CDT);
  return 1;
}

}  // extern "C"
