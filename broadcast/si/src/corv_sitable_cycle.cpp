// Checking fetched sections, and rebuilding the sections of cycle-mode filters from the blocks the
// section-filter library delivers (sections laid on 16-byte boundaries, the last one possibly cut
// and continued in the next block).
#include <cstring>
#include <mutex>

#include "platform/crc.h"
#include "si_eit_seam.h"
#include "si_internal.h"

namespace {

// Takes the data delivered for a section filter and hands complete, checked sections to
// Si_Arib_TableRealHandle. Si_Arib_TableHandleData reads the filter's settings and picks one of
// two paths: a buffer holding one section is checked and passed on directly, while cycle-mode
// blocks are appended to the filter's SiCycle entry and cut into sections there. An entry has to
// be booked with Si_Arib_TableGetCycleData before cycle blocks arrive, and Si_Arib_TableCycleInit
// has to run before any booking. Booking, freeing and rebuilding share g_cycle_lock.
const char kSiSource[] = "src/corv_sitable";

// An entry with filterid -1 is free. left counts from the start of area, so left - align is the
// number of bytes kept from earlier blocks.
SiCycleData SiCycle[SI_CYCLE_ENTRIES];
// Booking and use of the entries; recursive because the handlers reached from a rebuild may start
// or stop filters.
std::recursive_mutex* g_cycle_lock = new std::recursive_mutex;

// Lives on the stack of Si_Arib_TableHandleData, which works because the sink is called before
// that function returns.
struct HandleContext {
  int filterid;
  int msgtype;
  uint32_t chanword;
  uint32_t dataword;
};

void ToRealHandle(const uint8_t* section, uint32_t size, void* context) {
  auto* c = static_cast<HandleContext*>(context);
  Si_Arib_TableRealHandle(c->filterid, c->msgtype, c->chanword, c->dataword, section, size);
}

// Passing -1 finds the first free entry. Callers hold g_cycle_lock while they use the result.
SiCycleData* EntryOf(int filterid) {
  for (SiCycleData& e : SiCycle)
    if (e.filterid == filterid) return &e;
  return nullptr;
}

// Whether a section passes the filter's table-id byte (when the filter compares it).
bool TableIdMatches(const SecFilterPattern& p, uint8_t tid) {
  // The equal mask selects the bits that count: with pattern 0x4E and mask 0xFE, 0x4F passes
  // (difference 0x01, masked to 0) and 0x50 does not (difference 0x1E).
  if (p.dontcare >= 20) return true;
  return ((tid ^ p.pattern[0]) & p.equalmask[0]) == 0;
}

}  // namespace

void Si_Arib_TableCycleReset(SiCycleData* entry) { entry->left = entry->align; }

void Si_Arib_TableCycleInit() {
  std::lock_guard<std::recursive_mutex> lock(*g_cycle_lock);
  for (int i = 0; i < SI_CYCLE_ENTRIES; i++) {
    SiCycleData& e = SiCycle[i];
    e.filterid = -1;
    e.serviceid = -1;
    // Distance from area to the next 16-byte address: an address ending in 8 gives 8, an aligned
    // one gives 0 through the outer modulo. Data starts at area + align, so area needs room for up
    // to 15 bytes besides SI_CYCLE_DATA.
    e.align = static_cast<int32_t>((16 - reinterpret_cast<uintptr_t>(e.area) % 16) % 16);
    e.left = e.align;
    SI_TRACE(4, "%d align=%d,addr=%p,%p\n", i, e.align, static_cast<void*>(e.area), static_cast<void*>(e.area + e.align));
  }
}

int Si_Arib_TableGetCycleData(int filterid) {
  std::lock_guard<std::recursive_mutex> lock(*g_cycle_lock);
  // A filter that still holds an entry (restarted without a stop) keeps it, emptied.
  SiCycleData* e = EntryOf(filterid);
  // No entry of its own, so take a free one; when none is left the booking fails with -1.
  if (!e) e = EntryOf(-1);
  if (!e || filterid < 0) {
    SI_TRACE(2, "filerid=%d error!\n", filterid);
    return -1;
  }
  e->filterid = filterid;
  e->serviceid = -1;
  Si_Arib_TableCycleReset(e);
  SI_TRACE(4, "filterid=%d set left=%d,addr=%p\n", filterid, e->left, static_cast<void*>(e->area));
  return static_cast<int>(e - SiCycle);
}

int Si_Arib_TableFreeCycleData(int filterid) {
  std::lock_guard<std::recursive_mutex> lock(*g_cycle_lock);
  // The sign test matters because EntryOf(-1) would return a free entry and report it as released.
  SiCycleData* e = filterid >= 0 ? EntryOf(filterid) : nullptr;
  if (!e) {
    SI_TRACE(6, "filerid=%d not cycle mode!\n", filterid);
    return -1;
  }
  e->filterid = -1;
  e->serviceid = -1;
  Si_Arib_TableCycleReset(e);
  SI_TRACE(5, "reset %d left=%d\n", static_cast<int>(e - SiCycle), e->left);
  return 0;
}

// Gives the offset where the following section should start: header and body end at offset + 3 +
// section_length, rounded up to 16. Offset 16 with length 50 ends at 69, so the result is 80; an
// end already on a boundary stays put.
uint32_t Si_Arib_TableCheckSectBoundary(uint32_t offset, uint32_t section_length) {
  uint32_t next = (offset + 3 + section_length + 15) & ~15u;
  SI_TRACE(4, "aligned offset=%d\n", static_cast<int>(next));
  return next;
}

// Returns 0 for a good section and a nonzero value otherwise; all ones also stands for input too
// short to check.
uint32_t Si_Arib_CheckCRC(const uint8_t* section, uint32_t size) {
  if (!section || size < 3) return 0xFFFFFFFFu;
  const uint32_t seclen = Si_Arib_TableGetSectLen(section);
  // A CRC_32 field needs four bytes, and the section must lie inside what was delivered.
  if (seclen < 4 || seclen + 3 > size) return 0xFFFFFFFFu;
  // The sum runs over the section including its own CRC_32 field, which makes the remainder 0 when
  // nothing was damaged.
  const uint32_t crc = plat::Crc32Mpeg2(section, seclen + 3);
  if (crc) SI_TRACE(5, "section crc=%lx bad, tid=%x,indicator=0x%x\n", static_cast<unsigned long>(crc), section[0], section[1]);
  else SI_TRACE(6, "section crc OK=%lx, tid=%x,indicator=0x%x\n", static_cast<unsigned long>(crc), section[0], section[1]);
  return crc;
}

// Appends the block to the kept bytes, then walks from section to section. With 64 bytes in hand
// and a section of length 40 at offset 0, the next start is 48; if the table id stands there, 43
// bytes go to the sink. If the section at 48 has length 60, it would reach 112, so its 16 bytes
// move to the front and left becomes align + 16. The sink gets a pointer into area, whose contents
// later blocks overwrite.
void Si_Arib_TableCycleRebuild(SiCycleData* e, uint8_t tid, int filterid, const uint8_t* block, uint32_t length,
                               SiSectionSink sink, void* context) {
  SI_TRACE(4, "handle cycle mode filterid=%d,left=%d IN!\n\n", filterid, e->left);
  const uint32_t kept = static_cast<uint32_t>(e->left - e->align);
  // Bytes beyond the buffer's capacity are cut from the end of the new block; what was kept stays
  // whole.
  if (kept + length > SI_CYCLE_DATA) {
    SI_TRACE(2, "size=%d,left=%d is too large!\n", static_cast<int>(length), e->left);
    length = SI_CYCLE_DATA - kept;
  }
  uint8_t* base = e->area + e->align;
  if (length) std::memcpy(base + kept, block, length);
  const uint32_t total = kept + length;
  SI_TRACE(4, "tableid=0x%x,left=%d,size=%d,bufsize=%d,align=%d\n", tid, e->left, static_cast<int>(length),
           static_cast<int>(total), e->align);
  if (total == 0) return;
  uint32_t offset = 0;
  for (;;) {
    const void* hit = offset < total ? std::memchr(base + offset, tid, total - offset) : nullptr;
    if (!hit) {
      // Lost synchronisation: everything kept is dropped and rebuilding starts afresh.
      SI_TRACE(5, "fail finding tid=0x%x!\n", tid);
      Si_Arib_TableCycleReset(e);
      return;
    }
    offset = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - base);
    SI_TRACE(4, "find correct tableid=0x%x at offset=%d\n", tid, static_cast<int>(offset));
    // Sections start on 16-byte boundaries, so the same byte value elsewhere is payload and the
    // search resumes one byte later.
    if (offset % 16 != 0) {
      SI_TRACE(4, "unsync offset=%d,addr=%p,tableid=0x%x\n", static_cast<int>(offset), static_cast<void*>(base + offset), tid);
      SI_TRACE(5, "skip fake tableid byte!\n");
      offset++;
      continue;
    }
    // The length field lies within the first three bytes; with fewer present the section is kept
    // until more arrives.
    if (offset + 3 <= total) {
      const uint32_t seclen = Si_Arib_TableGetSectLen(base + offset);
      const uint32_t next = Si_Arib_TableCheckSectBoundary(offset, seclen);
      SI_TRACE(4, "check offset=%d,addr=%p,totalseclen=%d,tableid=0x%x\n", static_cast<int>(offset),
               static_cast<void*>(base + offset), static_cast<int>(seclen), tid);
      // A section is accepted once the byte at the next boundary is present and equals the table
      // id. One that ends exactly at total therefore waits for the next block.
      if (next < total) {
        if (base[next] != tid) {
          SI_TRACE(4, "unsync 2, buffer[%d+%d] != tableid[0x%x]!\n", static_cast<int>(offset),
                   static_cast<int>(next - offset), tid);
          offset++;
          continue;
        }
        SI_TRACE(4, "sync, buffer[%d+%d] = tableid[0x%x]!\n", static_cast<int>(offset), static_cast<int>(next - offset), tid);
        const uint8_t* section = base + offset;
        // The padding up to the next boundary is left out. The section lies inside the buffer,
        // since next is at least offset + size and below total.
        const uint32_t size = seclen + 3;
        SI_TRACE(5, "send section,filterid=%d at offset=%d,addr=%p,seclen=%d!\n", filterid, static_cast<int>(offset),
                 static_cast<const void*>(section), static_cast<int>(seclen));
        // A damaged or already known section is skipped without a message.
        if (size >= kSiMinLongSection && !Si_Arib_TableIsDupEitSection(section) && Si_Arib_CheckCRC(section, size) == 0)
          sink(section, size, context);
        offset = next;
        continue;
      }
    }
    // The section runs past what arrived: keep it at the front for the next block.
    SI_TRACE(4, "offset=%d is too large than size=%d!\n", static_cast<int>(offset), static_cast<int>(total));
    const uint32_t remain = total - offset;
    // With the buffer full from offset 0, the next block would be cut to nothing and the walk
    // could not advance, so the entry is emptied.
    if (remain >= SI_CYCLE_DATA) {
      SI_TRACE(5, "bad, filterid=%d,sav=%d\n\n", filterid, static_cast<int>(remain));
      Si_Arib_TableCycleReset(e);
      return;
    }
    // Source and destination can overlap, which memmove allows and memcpy does not.
    std::memmove(base, base + offset, remain);
    e->left = e->align + static_cast<int32_t>(remain);
    SI_TRACE(4, "good,filterid=%d,cp left=%d to addr=%p\n\n", filterid, e->left, static_cast<void*>(base));
    return;
  }
}

// Returns the section's full size, or 0 to drop it. Bytes after the section are ignored: a
// 188-byte buffer with section length 100 yields 103. The length test comes first so that the
// header is not read from a shorter buffer.
uint32_t Si_Arib_TableCheckSection(int filterid, const uint8_t* buffer, uint32_t length, const SecFilterPattern& pattern) {
  if (length < 3 || Si_Arib_TableGetSectLen(buffer) + 3 > length) {
    SI_TRACE(1, "section of table 0x%x longer than its buffer=%d, dropped\n", length ? buffer[0] : 0,
             static_cast<int>(length));
    return 0;
  }
  if (Si_Arib_CheckCRC(buffer, length) != 0) {
    SI_TRACE(1, "CRC error:table 0x%x\n", buffer[0]);
    return 0;
  }
  if (!TableIdMatches(pattern, buffer[0])) {
    SI_TRACE(1, "table 0x%x is not the table of filterid=%d (0x%x), dropped\n", buffer[0], filterid, pattern.pattern[0]);
    return 0;
  }
  return Si_Arib_TableGetSectLen(buffer) + 3;
}

void Si_Arib_TableHandleData(int filterid, const uint8_t* buffer, uint32_t length, int msgtype, uint32_t chanword,
                             uint32_t dataword) {
  SI_TRACE(6, "filterid=%d IN!\n", filterid);
  if (filterid < 0 || filterid >= SI_MAX_FILTERS) {
    SI_TRACE(2, "invalid filterid=%d IN!\n", filterid);
    return;
  }
  SecFilterSettings settings;
  SecFilterPattern pattern;
  if (Corv_Tablefeed_GetSecFilterInfo(dmxid, filterid, &settings, &pattern) != TABLEFEED_OK) {
    SI_TRACE(2, "invalid section filterinfo=%d IN!\n", filterid);
    return;
  }
  HandleContext context = {filterid, msgtype, chanword, dataword};
  // These two settings deliver one section per call and need neither an entry nor the lock.
  if (settings.isCycle == 0 || settings.isCycle == 1) {
    if (uint32_t size = Si_Arib_TableCheckSection(filterid, buffer, length, pattern)) ToRealHandle(buffer, size, &context);
    return;
  }
  // Held through the rebuild and the sink calls, so another thread cannot rebook the entry
  // meanwhile.
  std::lock_guard<std::recursive_mutex> lock(*g_cycle_lock);
  SiCycleData* e = EntryOf(filterid);
  if (!e) {
    SI_TRACE(2, "no get filterid=%d\n", filterid);
    return;
  }
  // The rebuild looks for pattern[0] as an exact byte; the equal mask plays no part here.
  Si_Arib_TableCycleRebuild(e, pattern.pattern[0], filterid, buffer, length, ToRealHandle, &context);
}
