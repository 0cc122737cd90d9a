// Frequency lists: the channel relocation module every receiver downloads becomes an
// AribFrequencyList, one file per broadcast area under /etc/arib with an index of the areas that
// have one; lists of areas no service is in any more are removed. Reading is bounded by the
// module's own length and the received length; writing by the caller's record and its 50 slots.
#include <cstdio>
#include <cstring>

#include "base_internal.h"
#include "platform/bytes.h"

namespace {

const char kBaseSource[] = "src/corv_base_ddl";

// Held through the parsing in DDL_FrequencyListAnalyse, so modules are analysed one at a time.
pthread_mutex_t gDdlMut = PTHREAD_MUTEX_INITIALIZER;

// Subtracted from the caller's capacity to find how many entries fit behind these three fields.
constexpr uint32_t kListHeader = 12;  // area_code, list_version, entry_num
constexpr const char* kIndexPath = "/etc/arib/FrequencyList_Index";

// Only prints. Execution goes on, so each caller has to return an error itself.
void AssertFailed(int line, const char* expr) {
  std::printf("\nfile %s: line %d: assertion `%s' failed!\n", kBaseSource, line, expr);
  std::fflush(stdout);
}

// The area is written in decimal, so area 23 gives /etc/arib/FrequencyList_23. The longest name,
// for 65535, fits easily in the callers' 64 bytes.
void ListPath(char* path, size_t size, uint16_t area) {
  std::snprintf(path, size, "/etc/arib/FrequencyList_%d", static_cast<int>(area));
}

// 1 a channel that starts, 4 an undetermined side, 3 a channel that ends, 2 a move.
uint8_t ChangeType(uint8_t old_ch, uint8_t new_ch) {
  // The order decides mixed cases, as the old side is tested first: old 0xFF with new 0xFE gives
  // 1, old 0xFE with new 0xFF gives 4. Two ordinary channels, such as 20 and 25, give 2.
  if (old_ch == 0xFF) return 1;
  if (old_ch == 0xFE) return 4;
  if (new_ch == 0xFF) return 3;
  if (new_ch == 0xFE) return 4;
  return 2;
}

// Compares only the channels and powers in bytes 9 to 12. Network, date and offsets play no part.
bool SameChange(const AribFrequencyInfo& e, const uint8_t* detail) {
  return e.old_phy_ch == detail[9] && e.old_transmission_power == detail[10] && e.new_phy_ch == detail[11] &&
         e.new_transmission_power == detail[12];
}

// All slots are written, whatever area_num says, so the file has one fixed size. UnpackIndex must
// read in the same order.
void PackIndex(const AribFrequencyListIndex* index, uint8_t out[ARIB_FREQ_INDEX_FILE_SIZE]) {
  plat::ByteWriter w(out, ARIB_FREQ_INDEX_FILE_SIZE);
  w.U16(index->area_num);
  for (uint16_t code : index->area_code) w.U16(code);
}

void UnpackIndex(const uint8_t in[ARIB_FREQ_INDEX_FILE_SIZE], AribFrequencyListIndex* index) {
  plat::ByteReader r(in, ARIB_FREQ_INDEX_FILE_SIZE);
  index->area_num = r.U16();
  for (uint16_t& code : index->area_code) code = r.U16();
}

}  // namespace

extern "C" {

// The file format is the order of these writes: three 32-bit words, then 32 bytes for each slot,
// with detail_b ahead of detail_a. DDL_UnpackFrequencyList must mirror any change, and files
// already stored would no longer match.
void DDL_PackFrequencyList(const AribFrequencyList* list, uint8_t out[ARIB_FREQ_LIST_FILE_SIZE]) {
  plat::ByteWriter w(out, ARIB_FREQ_LIST_FILE_SIZE);
  const uint32_t n = list->entry_num < ARIB_FREQ_LIST_ENTRIES ? list->entry_num : ARIB_FREQ_LIST_ENTRIES;
  w.U32(list->area_code);
  w.U32(list->list_version);
  w.U32(n);
  for (uint32_t i = 0; i < ARIB_FREQ_LIST_ENTRIES; i++) {
    // Slots past the count are written as zeros, so leftovers in the caller's record don't reach
    // the file.
    AribFrequencyInfo e = {};
    if (i < n) e = list->entries[i];
    w.U16(e.network_id);
    w.U16(e.ts_id);
    w.U16(e.terrestrial_id);
    w.U8(e.version);
    w.U8(e.change_type);
    w.U32(e.detail_b);
    w.U32(e.detail_a);
    w.U16(e.start_date.year);
    w.U8(e.start_date.month);
    w.U8(e.start_date.day);
    w.U8(e.start_date.week);
    w.U8(e.start_date.hour);
    w.U8(e.start_date.min);
    w.U8(e.start_date.sec);
    const uint8_t tail[8] = {e.day_offset, e.hour_offset,           e.duration,   e.detail_c,
                             e.old_phy_ch, e.old_transmission_power, e.new_phy_ch, e.new_transmission_power};
    w.Bytes(tail, sizeof tail);
  }
}

void DDL_UnpackFrequencyList(const uint8_t in[ARIB_FREQ_LIST_FILE_SIZE], AribFrequencyList* list) {
  plat::ByteReader r(in, ARIB_FREQ_LIST_FILE_SIZE);
  list->area_code = r.U32();
  list->list_version = r.U32();
  const uint32_t n = r.U32();
  // A damaged count is cut to the number of slots, so code that loops up to entry_num stays inside
  // the array.
  list->entry_num = n < ARIB_FREQ_LIST_ENTRIES ? n : ARIB_FREQ_LIST_ENTRIES;
  for (AribFrequencyInfo& e : list->entries) {
    e.network_id = r.U16();
    e.ts_id = r.U16();
    e.terrestrial_id = r.U16();
    e.version = r.U8();
    e.change_type = r.U8();
    e.detail_b = r.U32();
    e.detail_a = r.U32();
    e.start_date.year = r.U16();
    e.start_date.month = r.U8();
    e.start_date.day = r.U8();
    e.start_date.week = r.U8();
    e.start_date.hour = r.U8();
    e.start_date.min = r.U8();
    e.start_date.sec = r.U8();
    e.day_offset = r.U8();
    e.hour_offset = r.U8();
    e.duration = r.U8();
    e.detail_c = r.U8();
    e.old_phy_ch = r.U8();
    e.old_transmission_power = r.U8();
    e.new_phy_ch = r.U8();
    e.new_transmission_power = r.U8();
  }
}

// Returns list on success and null on failure. The three header fields are set only at the end, so
// after a failure they keep their old values, but some entries may already be overwritten.
AribFrequencyList* DDL_FrequencyListAnalyse(const uint8_t* module, uint32_t len, AribFrequencyList* list,
                                            uint32_t capacity) {
  // Capacity is in bytes. It must cover the module's length as well as the record's header.
  if (!module || len == 0 || !list || capacity < len || capacity < kListHeader) {
    BASE_LOG(2, "Input error\n");
    return nullptr;
  }
  BaseLock lock(&gDdlMut);
  plat::ByteReader head(module, len);
  const uint8_t area_code = head.U8();
  const uint16_t module_len = head.U16();
  BASE_LOG(5, "area code is %d\n", area_code);
  // The test of ok() has to come first: with fewer than 3 bytes, len - 3 would wrap to a huge
  // value. Bytes beyond the stated module length are accepted and ignored.
  if (!head.ok() || module_len > len - 3) {
    BASE_LOG(2, "input length error\n");
    return nullptr;
  }
  // Everything after the length field, and nothing past it.
  plat::ByteReader r(module + 3, module_len);
  const uint8_t list_version = r.U8();
  // Only the low 12 bits hold the count: 0xF003 means 3 networks.
  const uint16_t networks = r.U16() & 0x0FFF;
  if (!r.ok()) {
    Base_LogOverflow();
    return nullptr;
  }
  // Room in the caller's record, and in the 50 slots of a file.
  uint32_t room = (capacity - kListHeader) / sizeof(AribFrequencyInfo);
  // A capacity of exactly 12 leaves room for 0 entries. The module is then still checked to its
  // end, but nothing is stored.
  if (room > ARIB_FREQ_LIST_ENTRIES) room = ARIB_FREQ_LIST_ENTRIES;
  uint32_t count = 0;
  for (uint16_t n = 0; n < networks; n++) {
    const uint16_t network_id = r.U16();
    const uint16_t ts_id = r.U16();
    const uint8_t version = r.U8();
    const uint16_t terrestrial_id = r.U16();
    // The low 4 bits give the number of one-byte ids, so 0xF2 skips 2 bytes.
    r.Skip(r.U8() & 0x0F);  // affiliation ids
    const uint8_t schedules = r.U8();
    for (uint8_t s = 0; s < schedules && r.ok(); s++) {
      const uint16_t mjd = r.U16();
      const uint8_t duration = r.U8();
      const uint16_t details = r.U16();
      // The converter takes five bytes, date then time. The schedule carries only a date, so the
      // time bytes are 0.
      const uint8_t mjd_time[5] = {static_cast<uint8_t>(mjd >> 8), static_cast<uint8_t>(mjd), 0, 0, 0};
      AribDateTime date = {};
      _si_Arib_MJD_JTCtoDateTime(mjd_time, &date);
      for (uint16_t d = 0; d < details; d++) {
        // Each detail is 13 bytes: 0 to 2 detail_a, 3 to 5 detail_b, 6 and 7 the offsets, 8
        // detail_c, 9 to 12 the old and new channel with their powers. Null means that the data
        // ran out; the loops end and the check after them rejects the module.
        const uint8_t* detail = r.Bytes(13);
        if (!detail) break;
        // The first detail of a schedule is stored without a search. Later ones are skipped if an
        // entry with the same channels and powers exists, including entries from earlier schedules
        // and networks.
        if (d != 0 && count != 0) {
          bool seen = false;
          for (uint32_t i = 0; i < count && !seen; i++) seen = SameChange(list->entries[i], detail);
          if (seen) continue;
          BASE_LOG(5, "Add new frequency information.\n");
        }
        // Reading goes on even when the record is full, so the position stays right and the rest
        // of the module is still checked.
        if (count >= room) continue;  // no room left: the entry is dropped, not counted
        AribFrequencyInfo& e = list->entries[count++];
        e.network_id = network_id;
        e.ts_id = ts_id;
        e.terrestrial_id = terrestrial_id;
        e.version = version;
        e.change_type = ChangeType(detail[9], detail[11]);
        // Three bytes, highest first: 01 02 03 becomes 0x010203.
        e.detail_a = (uint32_t(detail[0]) << 16) | (uint32_t(detail[1]) << 8) | detail[2];
        e.detail_b = (uint32_t(detail[3]) << 16) | (uint32_t(detail[4]) << 8) | detail[5];
        e.start_date = date;
        e.start_date.hour = e.start_date.min = e.start_date.sec = 0;
        e.day_offset = detail[6];
        e.hour_offset = detail[7];
        e.duration = duration;
        e.detail_c = detail[8];
        e.old_phy_ch = detail[9];
        e.old_transmission_power = detail[10];
        e.new_phy_ch = detail[11];
        e.new_transmission_power = detail[12];
      }
    }
    // Each unchanged channel takes 8 bytes, so a count of 3 skips 24. Both skips are needed to
    // reach the next network.
    r.Skip(8u * r.U16());  // unchanged channels
    r.Skip(r.U8());        // text
    if (!r.ok()) {
      Base_LogOverflow();
      return nullptr;
    }
  }
  list->area_code = area_code;
  list->list_version = list_version;
  list->entry_num = count;
  BASE_LOG(5, "frequency list number is %d.\n", static_cast<int>(count));
  return list;
}

int DDL_LoadFrequencyListIndex(AribFrequencyListIndex* pFreqListAreas) {
  if (!pFreqListAreas) {
    AssertFailed(__LINE__, "pFreqListAreas");
    return 2;
  }
  BASE_LOG(5, "filename is %s\n", kIndexPath);
  uint8_t bytes[ARIB_FREQ_INDEX_FILE_SIZE];
  uint32_t size = sizeof bytes;
  const int result = Arib_ComFileRead(bytes, &size, kIndexPath);
  // The caller's index is changed only after a successful read.
  if (result == ARIB_SUCCESS) UnpackIndex(bytes, pFreqListAreas);
  return result;
}

int DDL_SaveFrequencyListIndex(const AribFrequencyListIndex* pFreqListAreas) {
  if (!pFreqListAreas) {
    AssertFailed(__LINE__, "pFreqListAreas!=((void *)0)");
    return 2;
  }
  BASE_LOG(5, "filename is %s\n", kIndexPath);
  uint8_t bytes[ARIB_FREQ_INDEX_FILE_SIZE];
  PackIndex(pFreqListAreas, bytes);
  uint32_t size = sizeof bytes;
  return Arib_ComFileWrite(bytes, &size, kIndexPath);
}

int DDL_LoadFrequencyList(AribFrequencyList* pOutFreqList, uint16_t area) {
  if (!pOutFreqList) {
    AssertFailed(__LINE__, "pOutFreqList");
    return 2;
  }
  char path[64];
  ListPath(path, sizeof path, area);
  BASE_LOG(5, "filename is %s\n", path);
  uint8_t bytes[ARIB_FREQ_LIST_FILE_SIZE];
  uint32_t size = sizeof bytes;
  const int result = Arib_ComFileRead(bytes, &size, path);
  if (result == ARIB_SUCCESS) DDL_UnpackFrequencyList(bytes, pOutFreqList);
  return result;
}

int DDL_SaveFrequencyList(const AribFrequencyList* pFreqList, uint16_t area) {
  if (!pFreqList) {
    AssertFailed(__LINE__, "pFreqList");
    return 1501;
  }
  char path[64];
  ListPath(path, sizeof path, area);
  BASE_LOG(5, "filename is %s\n", path);
  uint8_t bytes[ARIB_FREQ_LIST_FILE_SIZE];
  DDL_PackFrequencyList(pFreqList, bytes);
  uint32_t size = sizeof bytes;
  return Arib_ComFileWrite(bytes, &size, path);
}

int DDL_RemoveFrequencyLists(void) {
  AribFrequencyListIndex index = {};
  if (DDL_LoadFrequencyListIndex(&index) != ARIB_SUCCESS) {
    BASE_LOG(2, "No Frequency List Index\n");
    // Without an index the run goes on with an empty one: no list is removed, and the code at the
    // end removes the index path.
    index = AribFrequencyListIndex{};
  }
  // A count this high is taken as damage. Nothing is removed, and the loop below doesn't run with
  // it.
  if (index.area_num >= 63) {
    BASE_LOG(2, "Area number saved in flash error(%d)\n", index.area_num);
    return 0;
  }
  uint16_t areas[ARIB_FREQ_INDEX_AREAS] = {};
  // Holds the room in areas on the way in and the number of areas found on the way out.
  uint32_t area_count = ARIB_FREQ_INDEX_AREAS;
  if (Base_Sel().GetAreaCodeInAllService(areas, &area_count) != 0) {
    BASE_LOG(2, "Get services area number failure, we will remove all repack information\n");
    area_count = 0;
  }
  // Keeps the search below inside areas, whatever count the hook reported.
  if (area_count > ARIB_FREQ_INDEX_AREAS) area_count = ARIB_FREQ_INDEX_AREAS;
  BASE_LOG(5, "areasNumForFL:%d,areaNumber:%d\n", index.area_num, static_cast<int>(area_count));
  // Collects the areas to keep in their old order. With 5, 9 and 12 in the index and services only
  // in 9, the files for 5 and 12 are removed and kept holds just 9.
  AribFrequencyListIndex kept = {};
  for (uint16_t i = 0; i < index.area_num; i++) {
    const uint16_t area = index.area_code[i];
    bool used = false;
    for (uint32_t j = 0; j < area_count && !used; j++) used = areas[j] == area;
    if (used) {
      BASE_LOG(5, "Found current area:%d\n", area);
      kept.area_code[kept.area_num++] = area;
      BASE_LOG(5, "We should keep %d areas,areasNumAfterRemove:%d\n", kept.area_num, kept.area_num);
      continue;
    }
    char path[64];
    ListPath(path, sizeof path, area);
    BASE_LOG(5, "filename is %s\n", path);
    Arib_ComFileRemove(path);
  }
  // An empty index is not saved. Its file is removed instead, and a later run treats the failed
  // load as an empty index.
  if (kept.area_num == 0) {
    BASE_LOG(5, "filename is %s\n", kIndexPath);
    Arib_ComFileRemove(kIndexPath);
  } else {
    BASE_LOG(5, "Resave frequencyIndex, areaNumber is %d\n", kept.area_num);
    DDL_SaveFrequencyListIndex(&kept);
  }
  return 0;
}

}  // extern "C"
