// The NIT of a satellite network into gAribSatNit, with the transponder tables that turn a
// delivery descriptor's centre frequency into a physical channel number.
#include <cstring>

#include "aribsat_internal.h"
#include "platform/bytes.h"

namespace {
// Fills the shared gAribSatNit from NIT sections. Arib_Sat_NitParse checks the header, walks the
// network descriptors and then the TS loop, and hands known tags to small parsers; the TS-level
// ones write through sCurTs. TS entries are appended, so Arib_Sat_NitInit has to run before the
// first section of a table and not between its sections. The delivery parser looks up its channel
// in the frequency tables kept here. No lock is taken here; the scan code calls in with Sat_Mutex
// held.
[[maybe_unused]] const char kSatSource[] = "corv_aribsatnit.cpp";

// The TS entry the descriptor parsers fill.
AribSatNitTs* sCurTs = nullptr;

// Walks a descriptor loop: `fn(tag, body, length)` for each descriptor lying wholly inside it.
template <typename Fn>
void WalkDescriptors(plat::ByteReader loop, Fn fn) {
  while (loop.remaining() >= 2) {
    const uint8_t tag = loop.U8();
    const uint8_t length = loop.U8();
    const uint8_t* body = loop.Bytes(length);
    // An overlong descriptor ends the walk, since the next tag cannot be located; descriptors
    // before it have already taken effect.
    if (!body) break;
    fn(tag, body, length);
  }
}

void NetworkNameParse(const uint8_t* body, uint32_t length) {
  // Clamped so that the copy stays within ARIB_SAT_NAME bytes; the name is stored as raw bytes and
  // networknamelen tells how many were written.
  if (length > ARIB_SAT_NAME) {
    SAT_LOG(3, "network name len too large,%d\n", static_cast<int>(length));
    length = ARIB_SAT_NAME;
  }
  std::memcpy(gAribSatNit.networkname, body, length);
  gAribSatNit.networknamelen = static_cast<uint8_t>(length);
}

void SystemManageParse(const uint8_t* body, uint32_t length) {
  if (length < 1) return;
  // The top two bits are the flag and the low six the id: 0x7F gives flag 1 and id 0x3F.
  gAribSatNit.broadcasting_flag = body[0] >> 6;
  gAribSatNit.broadcasting_id = body[0] & 0x3F;
  gAribSatNit.sysmanage_present = 1;
}

void ServiceListParse(const uint8_t* body, uint32_t length) {
  AribSatNitTs& ts = *sCurTs;
  // The count restarts here, so a second service list in the same TS replaces the first.
  ts.service_count = 0;
  // Entries are three bytes, and a partial one at the end is dropped: length 7 gives two services.
  for (uint32_t at = 0; at + 3 <= length; at += 3) {
    if (ts.service_count >= SAT_NIT_MAX_SERVICES) {
      SAT_LOG(3, "Nit short of service space=%d\n", ts.service_count);
      break;
    }
    ts.services[ts.service_count].service_id = plat::LoadBe16(body + at);
    ts.services[ts.service_count].service_type = body[at + 2];
    ts.service_count++;
  }
}

void SatelliteDeliveryParse(uint32_t networkType, const uint8_t* body, uint32_t length) {
  if (length < 11) return;
  AribSatNitTs& ts = *sCurTs;
  ts.frequency = plat::LoadBe32(body);
  ts.orbital_position = plat::LoadBe16(body + 4);
  // One byte holds three fields: 0xE8 gives west_east 1, polarisation 3 and modulation 8.
  ts.west_east = body[6] >> 7;
  ts.polarisation = (body[6] >> 5) & 0x03;
  ts.modulation = body[6] & 0x1F;
  // The last four bytes hold seven BCD digits of symbol rate and the FEC nibble: 0x0028860B gives
  // 0x0028860 and fec_inner 0xB.
  ts.symbol_rate = (plat::LoadBe32(body + 7) & ~0x0Fu) >> 4;
  ts.fec_inner = body[10] & 0x0F;
  AribSatFreqRow row;
  // The BCD frequency must equal a table row exactly. Otherwise phychan is 0, which ScanCreateList
  // reads as unknown, leaving a record's channel alone.
  if (Arib_Sat_NitGetInfoByCenterFreq(networkType, ts.frequency, &row) == 0) {
    ts.phychan = row.phychan;
  } else {
    ts.phychan = 0;
    SAT_LOG(3, "phychanno=0\n");
  }
}

int Lookup(uint32_t networkType, bool byFrequency, uint32_t value, AribSatFreqRow* out) {
  const AribSatFreqRow* rows = networkType == ARIB_SAT_BS   ? AribSatNitBSFreqMap
                               : networkType == ARIB_SAT_CS ? AribSatNitCSFreqMap
                                                            : nullptr;
  if (!rows || !out) {
    SAT_LOG(2, "invalid type!\n");
    return ARIB_SAT_FREQ_NOT_FOUND;
  }
  // The row with phychan 0 ends the table, so each table needs one and a search for channel 0
  // finds nothing. On failure *out is untouched.
  for (; rows->phychan != 0; rows++) {
    if ((byFrequency ? rows->frequency : rows->phychan) == value) {
      *out = *rows;
      return 0;
    }
  }
  if (byFrequency) SAT_LOG(3, "fail get info!\n");
  return ARIB_SAT_FREQ_NOT_FOUND;
}

}  // namespace

AribSatNit gAribSatNit;
// 0xFFFF means no version is stored yet; real versions have five bits and cannot equal it.
int16_t nit_version = static_cast<int16_t>(0xFFFF);

// Centre frequency as the delivery descriptor writes it (BCD GHz, five decimals); the IF is the
// centre frequency less the 10,678 MHz of the dish's converter.
const AribSatFreqRow AribSatNitBSFreqMap[] = {
    {1, 0x01172748, 1049.48f},  {3, 0x01176584, 1087.84f},  {5, 0x01180420, 1126.20f},
    {7, 0x01184256, 1164.56f},  {9, 0x01188092, 1202.92f},  {11, 0x01191928, 1241.28f},
    {13, 0x01195764, 1279.64f}, {15, 0x01199600, 1318.00f}, {17, 0x01203436, 1356.36f},
    {19, 0x01207272, 1394.72f}, {21, 0x01211108, 1433.08f}, {23, 0x01214944, 1471.44f},
    {0, 0, 0.0f}};
// 0x01229100 reads as 12.29100 GHz, or 12,291 MHz; less 10,678 that is the 1613.0 of the first
// row.
const AribSatFreqRow AribSatNitCSFreqMap[] = {
    {2, 0x01229100, 1613.0f},  {4, 0x01233100, 1653.0f},  {6, 0x01237100, 1693.0f},
    {8, 0x01241100, 1733.0f},  {10, 0x01245100, 1773.0f}, {12, 0x01249100, 1813.0f},
    {14, 0x01253100, 1853.0f}, {16, 0x01257100, 1893.0f}, {18, 0x01261100, 1933.0f},
    {20, 0x01265100, 1973.0f}, {22, 0x01269100, 2013.0f}, {24, 0x01273100, 2053.0f},
    {0, 0, 0.0f}};

// Zeroing ts_count is enough to drop the old TS entries, as each is cleared when reused.
// nit_version is kept, so update parses can still compare against it.
void Arib_Sat_NitInit(void) {
  gAribSatNit.valid = 0;
  gAribSatNit.ts_count = 0;
  gAribSatNit.sysmanage_present = 0;
  gAribSatNit.networkname[0] = 0;
  gAribSatNit.networkname[1] = 0;
}

int Arib_Sat_NitGetInfoByCenterFreq(uint32_t networkType, uint32_t frequency, AribSatFreqRow* out) {
  return Lookup(networkType, true, frequency, out);
}

int Arib_Sat_NitGetInfoByPhyChanNum(uint32_t networkType, uint32_t phyChan, AribSatFreqRow* out) {
  return Lookup(networkType, false, phyChan, out);
}

int Arib_Sat_NitParse(uint32_t networkType, uint32_t parseMode, const uint8_t* section, uint32_t size) {
  // Ten bytes cover the header and the network loop length, so the fixed-offset reads below stay
  // inside the buffer.
  if (!section || size < 10) {
    SAT_LOG(2, "nit too strange, len=%d\n", static_cast<int>(size));
    return SAT_NIT_BAD_LENGTH;
  }
  const uint8_t table_id = section[0];
  const uint32_t length = ((section[1] & 0x0F) << 8) | section[2];
  const uint16_t network_id = plat::LoadBe16(section + 3);
  const uint8_t version = (section[5] >> 1) & 0x1F;
  // Mode 1 is the update parse, which skips a table whose version is already known. nit_version is
  // only read here; Arib_Sat_ScanNitParse stores it.
  if (parseMode == 1) {
    if (nit_version != static_cast<int16_t>(0xFFFF) && (nit_version & 0x1F) == version) {
      SAT_LOG(3, "Current version is same with previous one(%d), return only\n", version);
      return SAT_PARSE_SAME_VERSION;
    }
    SAT_LOG(3, "Current version %d,previous version:%d\n", version, nit_version);
  }
  if (table_id != 0x40 && table_id != 0x41) {
    SAT_LOG(2, "bad tableId=0x%x\n", table_id);
    return SAT_NIT_BAD_TABLE;
  }
  if (length < 19 || length > 1024) {
    SAT_LOG(2, "nit too strange, len=%d\n", static_cast<int>(length));
    return SAT_NIT_BAD_LENGTH;
  }
  gAribSatNit.networkid = network_id;
  gAribSatNit.version = version;
  // The loops end at the CRC, or where the bytes handed over end.
  const uint32_t end = length + 3 - 4;
  // The length field leaves out its own first three bytes but counts the four CRC bytes: length
  // 100 ends the loops at offset 99.
  plat::ByteReader r(section, size < end ? size : end);
  r.Seek(8);
  const uint16_t network_loop = r.U16() & 0x0FFF;
  // A loop length larger than what is left is cut down, so a truncated section still yields its
  // leading descriptors.
  WalkDescriptors(r.Sub(network_loop < r.remaining() ? network_loop : r.remaining()),
                  [](uint8_t tag, const uint8_t* body, uint32_t n) {
                    if (tag == 0x40) NetworkNameParse(body, n);
                    else if (tag == 0xFE) SystemManageParse(body, n);
                  });
  const uint16_t ts_loop_length = r.U16() & 0x0FFF;
  plat::ByteReader ts_loop = r.Sub(ts_loop_length < r.remaining() ? ts_loop_length : r.remaining());
  while (ts_loop.remaining() >= 6) {
    // The count runs on from earlier sections. When the array is full the rest is dropped, and the
    // store is still marked valid.
    if (gAribSatNit.ts_count >= SAT_NIT_MAX_TS) {
      SAT_LOG(2, "Nit short of entry,%d\n", gAribSatNit.ts_count);
      break;
    }
    AribSatNitTs& ts = gAribSatNit.ts[gAribSatNit.ts_count];
    // A TS lacking a service list or delivery descriptor must read as zero services and channel 0,
    // not as an older entry's values.
    std::memset(&ts, 0, sizeof ts);
    ts.tsid = ts_loop.U16();
    ts.orignetid = ts_loop.U16();
    SAT_LOG(4, "NITentry=%d,tsid=0x%x,orignetid=0x%x\n", gAribSatNit.ts_count, ts.tsid, ts.orignetid);
    const uint16_t descriptors = ts_loop.U16() & 0x0FFF;
    sCurTs = &ts;
    WalkDescriptors(ts_loop.Sub(descriptors < ts_loop.remaining() ? descriptors : ts_loop.remaining()),
                    [networkType](uint8_t tag, const uint8_t* body, uint32_t n) {
                      if (tag == 0x41) ServiceListParse(body, n);
                      else if (tag == 0x43) SatelliteDeliveryParse(networkType, body, n);
                    });
    sCurTs = nullptr;
    gAribSatNit.ts_count++;
  }
  gAribSatNit.valid = 1;
  return 0;
}
