// DownloadDataBlock reception: planning which modules of a stored DII to fetch (with buffers taken
// at once, evicting cache entries when memory is short), the DDB filter of each carousel, placing
// each block at its final place in its module, and handing complete modules to the cache.
#include <cstring>

#include "dsm_internal.h"
#include "dsmevent.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmddb";
// Free memory, 1 MiB, that has to remain after the buffers of a locked module have been taken.
constexpr int32_t kReserve = 1048576;
constexpr int32_t kGatherMax = 258;

inline uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
// Puts the component tag above the 16-bit module id: tag 0x40 and module 0x0012 give 0x400012.
inline uint32_t Key(uint32_t tag, int32_t id) { return ((tag & 0xFF) << 16) | (static_cast<uint32_t>(id) & 0xFFFF); }

// Retries after each successful eviction until the allocation fits or nothing more can be given
// up. Cache entries go first; module list entries without a request go only when mayDrop is set. A
// result of 0 means no memory was found.
DsmHandle AllocEvicting(int32_t n, bool mayDrop) {
  DsmHandle h = DsmMem_AllocHandle(n);
  while (!h && DsmCache_AllocCacheArea() == 0) h = DsmMem_AllocHandle(n);
  while (!h && mayDrop && DsmCache_DeleteNoReqModuleList() == 0) {
    DSM_TRACE("<DS:FT> !!!! Module List Delete !!!!\n");
    h = DsmMem_AllocHandle(n);
  }
  return h;
}

// Ends a failed planning pass. The filter is stopped only if the slot was already running on this
// PID, and the component's module list is reset, so entries planned earlier in the same pass do
// not stay behind.
int StartError(const char* what, uint32_t pid, int slot, uint32_t tag) {
  DSM_TRACE("DDBStartErr[%s]\n", what);
  if (gDsmccDDBPID[slot] == pid) {
    DsmccPeer_FilterStop(pid, 0x3C);
    gDsmccDDBPID[slot] = DSM_NO_PID;
  }
  DsmCache_ResetModuleList(static_cast<int32_t>(tag));
  return DSMCC_E_GENERIC;
}

// A lock that cannot be kept: the request goes, and the browser learns of it.
void LockFailed(const char* pass, uint32_t tag, int32_t id, uint32_t size, int32_t requestPix, int32_t kind) {
  if (requestPix) DsmReq_DeleteRequestAt(requestPix);
  // The kind is the request priority reduced to 255, 127 or -1. An exclusive lock reports -3 and a
  // plain lock -1, while a request of kind -1 reports nothing.
  if (kind == 255) {
    DSM_TRACE("<DS:FT> !!!!LockEx Error(NoMemory) %s comp:%x mod:%x len:%d\n", pass, tag, static_cast<unsigned>(id),
              static_cast<int>(size));
    DsmFil_StopFileringEx(static_cast<int32_t>(tag));
    DsmCache_AddEvent(Key(tag, id), -3);
  } else if (kind == 127) {
    DSM_TRACE("<DS:FT> !!!!Lock Error(NoMemory) %s comp:%x mod:%x len:%d\n", pass, tag, static_cast<unsigned>(id),
              static_cast<int>(size));
    DsmCache_AddEvent(Key(tag, id), -1);
  }
}

}  // namespace

// Evicts first and measures afterwards, so it should be called only once memory is known to be
// short. Returns 1 as soon as need bytes are free, and 0 when neither the cache nor the
// unrequested module entries can give more.
int free_memory_alloc(int32_t need) {
  while (DsmCache_AllocCacheArea() == 0)
    if (DsmReq_GetFreeMemory() >= need) return 1;
  while (DsmCache_DeleteNoReqModuleList() == 0)
    if (DsmReq_GetFreeMemory() >= need) return 1;
  return 0;
}

// Fills the entry from the stored DII. With update set, the entry already owns buffers of the old
// size, so a different size is refused; otherwise the blocks would no longer fit them.
int DsmFil_SetDDBGetParam(DsmccModuleListItem* item, const DsmccDIIBuffer* b, int32_t moduleId, int update) {
  if (!b || !b->currentLength) return DSMCC_E_GENERIC;
  uint32_t size = 0;
  int32_t version = -1;
  const int r = DsmDII_GetModuleInfo(b->current, b->currentLength, moduleId, &size, &version);
  if (r != 0) return r;
  if (size > DSM_MODULE_MAX || (update && size != item->size)) return DSMCC_E_GENERIC;
  item->size = size;
  item->version = static_cast<int16_t>(version);
  // Rounds up: DSM_BLOCK + 1 bytes need two blocks, and an empty module needs none.
  item->blockCount = (size + DSM_BLOCK - 1) / DSM_BLOCK;
  const uint8_t* d = nullptr;
  int32_t n = 0;
  // The copy below adds no terminator, so the array is zeroed first. Longer type strings are cut
  // at 259 bytes.
  std::memset(item->mime, 0, sizeof item->mime);
  if (DsmDII_GetDescriptor(b->current, b->currentLength, 0x01, moduleId, &d, &n) == 0)
    std::memcpy(item->mime, d, static_cast<size_t>(n < 259 ? n : 259));
  else
    std::strcpy(item->mime, "multipart/mixed");
  item->compressed = 0;
  item->originalSize = size;
  // Only a body of exactly five bytes starting with 0 marks the module as compressed; the other
  // four are its unpacked size. For example 00 00 01 00 00 gives 65536. In other cases the
  // unpacked size equals the module size.
  if (DsmDII_GetDescriptor(b->current, b->currentLength, 0xC2, moduleId, &d, &n) == 0 && n == 5 && d[0] == 0) {
    item->compressed = 1;
    item->originalSize = Be32(d + 1);
  }
  return 0;
}

// Goes through the modules of the DII, keeps what is still usable, creates reception entries for
// the rest and then starts, keeps or stops the block filter. Returns 0 while blocks are awaited,
// 50 when nothing is left to fetch, and another value on failure.
int start_ddb_carousel(int slot, uint32_t pid, int32_t count, DsmccDIIBuffer* b, uint32_t tag) {
  bool kept = false;
  // A filter already on this PID goes on running while the plan is refreshed, so no blocks are
  // missed through a restart. A slot still on another PID is stopped first.
  if (gDsmccDDBPID[slot] == pid) {
    DSM_TRACE("<DS:FT> DDB Filter AlreadyStarted...UpDateParameter\n");
    kept = true;
  } else if (gDsmccDDBPID[slot] != DSM_NO_PID) {
    DSM_TRACE("<DS:FT> FilterRunning in OtherPID Stop&Restart/Now:%04X/New:%04X\n", gDsmccDDBPID[slot], pid);
    DsmccPeer_FilterStop(gDsmccDDBPID[slot], 0x3C);
    gDsmccDDBPID[slot] = DSM_NO_PID;
  }
  int toReceive = 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t id = 0;
    if (DsmDII_GetModuleID(b->current, b->currentLength, i, &id) != 0) return StartError("ModuleIDUnGet", pid, slot, tag);
    int32_t v = -1;
    // Result 10 means the module is unchanged: it is skipped unless it is missing from the cache
    // and somebody has requested it. Result 1 means the DII no longer lists it, so its entry is
    // deleted. Otherwise v is the version to receive.
    const int cv = DsmDII_CheckVersion(b, id, &v);
    int32_t cpix = DsmCache_Find(tag, id);
    if (cv == 10) {
      if (cpix) {
        DSM_TRACE("<DS:FT> Module[%02X/%04X] is Same\n", tag & 0xFF, static_cast<unsigned>(id));
        continue;
      }
      if (!DsmReq_FindRequest(tag, id)) continue;
    } else if (cv == 1) {
      DsmCache_DeleteModule(tag, id);
      continue;
    }
    if (cpix) {
      if (DsmCache_CheckModulePriority(cpix)) continue;  // locked modules are never fetched again
      const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix);
      // The version alone is not enough; a cached copy from another data event is stale as well.
      // When both match, waiting requests are marked as received without any fetching.
      if (c.version == v && c.dataEventBits == b->dataEventBits) {
        DsmReq_ChangeReceiveStatus(tag, id, 2);
        continue;
      }
      const int32_t rpix = DsmReq_FindRequest(tag, id);
      // Set when some request for this module already has status 2. The cached copy then stays in
      // place instead of being deleted.
      bool done = false;
      DSM_FOR_EACH(&gDsmccReqList, q) {
        const DsmccRequest r = DsmList_Get<DsmccRequest>(&gDsmccReqList, q);
        done |= r.fComponentTag == static_cast<uint8_t>(tag) && r.fModuleID == id && r.fStatus == 2;
      }
      if (done) {
        DSM_TRACE("<DS:FT> Module NotDelete[inRequested]/URI[%02X/%04X]\n", tag & 0xFF, static_cast<unsigned>(id));
      } else {
        DSM_TRACE(rpix ? "<DS:FT> Module Delete[inReqReceiving]/URI[%02X/%04X]\n"
                       : "<DS:FT> Module Delete[UpDateModule]/URI[%02X/%04X]\n",
                  tag & 0xFF, static_cast<unsigned>(id));
        DsmCache_Delete(tag, id);
      }
    }
    int32_t mpix = DsmCache_GetModuleList(tag, id);
    if (mpix) {
      DsmccModuleListItem m = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, mpix);
      // Blocks collected for another version or data event cannot be mixed with new ones, so the
      // entry is dropped and a new one is built below. A version of -1 matches any version here.
      if ((m.version != -1 && m.version != v) || m.dataEventBits != b->dataEventBits) {
        DSM_TRACE("<DS:FT> Module Version Changed. Realloc Module List. comp:%x mod:%x\n", tag, static_cast<unsigned>(id));
        DsmCache_DeleteModule(tag, id);
        mpix = 0;
      } else if (m.version == v && m.receivedBlocks == m.blockCount) {
        DSM_TRACE("<DS:FT> Module[%02X/%04X]All Received\n", tag & 0xFF, static_cast<unsigned>(id));
        DsmDDB_CreateModuleData(mpix);
        int32_t complete = 0;
        // When the completed entries equal the listed ones, the component has no block outstanding
        // and its filter can stop.
        if (DsmCache_GetModuleListCnt(tag, &complete) == complete) {
          DSM_TRACE("<DS:FT> StopDDBFilter[%02X] in start_cache_checkFunc\n", tag & 0xFF);
          DsmFil_StopDDBFilter(static_cast<int32_t>(tag));
        }
        DsmReq_ChangeReceiveStatus(tag, id, 2);
        continue;
      } else {
        // A partly received module keeps its buffers and its received blocks; only the parameters
        // from the DII are refreshed.
        if (DsmFil_SetDDBGetParam(&m, b, id, 1) != 0) return StartError("DDBParamUnGet", pid, slot, tag);
        DsmList_Put(&gDsmccModuleList, mpix, m);
        toReceive++;
        continue;
      }
    }
    // A new reception entry.
    DsmccModuleListItem m;
    std::memset(&m, 0, sizeof m);
    if (DsmFil_SetDDBGetParam(&m, b, id, 0) != 0) return StartError("DDBParamUnGet", pid, slot, tag);
    // Slot 2 is the background carousel. It may not push anything out of memory: if the unpacked
    // size does not fit, its DII is stopped and each component is set to state 11, which the state
    // 10 of a new table undoes.
    if (slot == 2 && static_cast<uint32_t>(DsmMem_GetFreeArea()) < m.originalSize) {
      DSM_TRACE(" CacheFull StopOtherCarousel\n");
      DsmDII_Stop(tag);
      for (int k = 0; k < gDsmccPMTDataL2Cnt; k++) gDsmccPMTDataL2[k].state = 11;
      return DSMCC_E_GENERIC;
    }
    m.componentTag = static_cast<uint8_t>(tag);
    m.moduleId = static_cast<uint16_t>(id);
    m.dataEventBits = b->dataEventBits;
    const int32_t rpix = DsmReq_FindRequest(tag, id);
    int32_t kind = -1, space = 0;
    if (rpix) {
      const DsmccRequest r = DsmList_Get<DsmccRequest>(&gDsmccReqList, rpix);
      // Priorities from 255 up count as exclusive locks and those from 127 to 254 as plain locks,
      // so 200 becomes 127. Lower ones get -1 and skip the reserve checks below.
      kind = r.fPriority >= 255 ? 255 : r.fPriority >= 127 ? 127 : -1;
      space = r.fRemainingSpace;
    }
    // A module set aside earlier is resumed if component, id, version and size all match. Clearing
    // gTmpModule afterwards passes ownership of both handles to the new entry, so they are not
    // freed twice.
    if (gTmpModule.data && gTmpModule.componentTag == m.componentTag && gTmpModule.moduleId == m.moduleId &&
        gTmpModule.version == m.version && gTmpModule.size == m.size) {
      m.data = gTmpModule.data;
      m.flags = gTmpModule.flags;
      m.receivedBlocks = gTmpModule.receivedBlocks;
      std::memset(&gTmpModule, 0, sizeof gTmpModule);
    } else {
      // Two buffers are needed: the module data and one flag byte per block. Only a requested
      // module may displace other unfinished entries to get them.
      m.data = AllocEvicting(static_cast<int32_t>(m.size), rpix != 0);
      m.flags = m.data ? AllocEvicting(static_cast<int32_t>(m.blockCount), rpix != 0) : 0;
      if (!m.data || !m.flags) {
        DSM_TRACE("<DS:FT> !!!!Module Cache Memory Alloc Error Pass1 comp:%x mod:%x len:%d\n", tag,
                  static_cast<unsigned>(id), static_cast<int>(m.size));
        DsmccDo_Cache_Print(1);
        DsmCache_FreeModuleBuffers(&m);
        LockFailed("Pass1", tag, id, m.size, rpix, kind);
        continue;
      }
      // A zero flag means the block has not arrived; DsmDDB_PutSection reads these bytes to reject
      // duplicates.
      std::memset(DsmMem_LockHandle(m.flags), 0, m.blockCount);
      DsmMem_UnlockHandle(m.flags);
    }
    // A lock is granted only if the reserve is still free after the buffers were taken, plus the
    // space the request asked to keep. A request for 524288 bytes therefore needs 1572864 free. On
    // failure the module is given up, but the loop goes on with the next one.
    if (kind == 127 || kind == 255) {
      bool failed = false;
      int32_t free = DsmReq_GetFreeMemory();
      if (free < kReserve && !free_memory_alloc(kReserve)) {
        DSM_TRACE("<DS:FT> !!!!SystemReservedSpace Error comp:%x mod:%x free:%d modLen:%d\n", tag,
                  static_cast<unsigned>(id), static_cast<int>(free), static_cast<int>(m.size));
        failed = true;
      } else if (space) {
        DSM_TRACE("<DS:FT> #### RemainigSpace %d ####\n", static_cast<int>(space));
        free = DsmReq_GetFreeMemory();
        if (free - kReserve < space && !free_memory_alloc(space + kReserve)) {
          DSM_TRACE("<DS:FT> !!!!RemainigSpace Error comp:%x mod:%x remein:%d free:%d\n", tag, static_cast<unsigned>(id),
                    static_cast<int>(space), static_cast<int>(free));
          DsmDDB_ModuleListPrint();
          failed = true;
        }
      }
      if (failed) {
        DsmCache_FreeModuleBuffers(&m);
        LockFailed("Pass2", tag, id, m.size, rpix, kind);
        continue;
      }
    }
    // DsmDDB_PutSection uses this index to decide whether a block may evict cache entries, and
    // which request to mark as failed. Zero means no request.
    m.request = static_cast<uint32_t>(rpix);
    bool appended = DsmList_Append(&gDsmccModuleList, &m);
    while (!appended && DsmCache_AllocCacheArea() == 0) appended = DsmList_Append(&gDsmccModuleList, &m);
    while (!appended && rpix && DsmCache_DeleteNoReqModuleList() == 0)
      appended = DsmList_Append(&gDsmccModuleList, &m);
    if (!appended) {
      DSM_TRACE("Fatal!!MemoryAllocError %s[%d]\n", kDsmSource, __LINE__);
      // Until the append succeeds the local copy is the only owner of the buffers, so they must be
      // released here.
      DsmCache_FreeModuleBuffers(&m);
      LockFailed("Pass3", tag, id, m.size, rpix, kind);
      continue;
    }
    if (m.blockCount == 0) {  // an empty module is complete as soon as it is listed
      DsmDDB_CreateModuleData(DsmList_GetLast(&gDsmccModuleList));
      continue;
    }
    toReceive++;
  }
  if (toReceive > 0) {
    // A newly started filter is not recorded here: the caller stores the PID in gDsmccDDBPID only
    // when the result is 0.
    if (kept) return 0;
    const int r = DsmccPeer_FilterStart(pid, 0x3C, -1, -1);
    if (r == 0) DSM_TRACE("<DS:FT> Start DDB Filter(%04X/%02X)\n", pid, tag & 0xFF);
    else DSM_TRACE("<DS:FT> Start DDB FiltErr(%04X/%02X)\n", pid, tag & 0xFF);
    return r;
  }
  if (kept) {  // nothing left to fetch on this carousel
    DsmccPeer_FilterStop(pid, 0x3C);
    gDsmccDDBPID[slot] = DSM_NO_PID;
  }
  DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
  // A finished background carousel gives up its DII filter as well, so that the next component can
  // be collected.
  if (other->componentTag == tag) {
    DsmDII_Stop(tag);
    other->ddbState = DsmFil_OtherCarouselStart();
  }
  DSM_TRACE("<DS:FT> DDB ALLReceived in Component[0x%02X]\n", tag & 0xFF);
  return 50;
}

// Brings reception in line with a stored DII: modules it no longer lists are removed together with
// their requests, the slot is found by PID, and start_ddb_carousel plans the rest.
int DsmFil_StartDDBFilter(DsmccDIIBuffer* b, uint32_t tag) {
  int32_t ids[kGatherMax];
  // The ids are gathered into an array first, because the deletions in the loop change the list
  // they come from.
  const int32_t n = DsmCache_GetModuleListData(tag, ids, kGatherMax);
  for (int32_t i = 0; i < n; i++) {
    int32_t v = -1;
    if (DsmDII_CheckVersion(b, ids[i], &v) != 1) continue;
    DSM_TRACE("<DS:FT> ModuleDisappear/URI[%02X/%04X]\n", tag & 0xFF, static_cast<unsigned>(ids[i]));
    DsmCache_DeleteModule(tag, ids[i]);
    DsmReq_DeleteRequest(tag, ids[i]);
  }
  int32_t count = 0;
  if (DsmDII_GetModuleCnt(b->current, b->currentLength, &count) != 0) {
    DSM_TRACE("DDBStartErr[ModuleCntUnGet]/CT:%02X\n", tag & 0xFF);
    return DSMCC_E_GENERIC;
  }
  DSM_TRACE("<DS:FT> Start DDB ModCnt:%d\n", static_cast<int>(count));
  const int32_t pid = DsmChan_CompoTag2PID(static_cast<int32_t>(tag));
  if (pid < 0) {
    DSM_TRACE("<DS:FT> Start DDB Error[PIDUnGet]/CT:%02X\n", tag & 0xFF);
    return DSMCC_E_GENERIC;
  }
  int slot = -1;
  // The position in this array is the slot number used for gDsmccDDBPID, and start_ddb_carousel
  // takes slot 2 to be DSM_OTHER_DII. Reordering it would break both. If two entries share the
  // PID, the earlier one wins.
  const int order[5] = {DSM_DEFAULT_DII, DSM_CURRENT_DII, DSM_OTHER_DII, DSM_EXTERN_DII_1, DSM_EXTERN_DII_2};
  for (int k = 0; k < 5 && slot < 0; k++)
    if (DsmFil_Entry(order[k])->pid == static_cast<uint32_t>(pid)) slot = k;
  if (slot < 0) {
    DSM_TRACE("<DS:FT> DII NotReceive/PID:%04X/CT:%02X\n", static_cast<unsigned>(pid), tag & 0xFF);
    return DSMCC_E_GENERIC;
  }
  for (int k = 0; k < gDsmccPMTDataL2Cnt; k++)
    if (gDsmccPMTDataL2[k].pid == pid) gDsmccPMTDataL2[k].state = 11;
  // An empty background carousel has nothing to receive, so collection moves on at once.
  if (count == 0 && slot == 2) {
    DsmDII_Stop(tag);
    DsmFil_Entry(DSM_OTHER_DII)->ddbState = DsmFil_OtherCarouselStart();
    return 0;
  }
  int r = start_ddb_carousel(slot, static_cast<uint32_t>(pid), count, b, tag);
  // The PID is recorded only while a filter is in use. Result 50 counts as success for the caller,
  // since the modules are already dealt with.
  if (r == 0) gDsmccDDBPID[slot] = static_cast<uint32_t>(pid);
  else if (r == 50) r = 0;
  DsmDDB_ModuleListPrint();
  return r;
}

// Checks one section against the planned entry, stores its block, hands over the module when the
// last block is in, and then either stops the filter of a finished component or retries a start
// that failed earlier.
void DsmDDB_PutSection(const uint8_t* s, int32_t length, uint32_t tag) {
  // The fields read before the bounds check, the module id and the block number, lie within the
  // first eight bytes.
  if (length < 8) return;
  const int32_t id = Be16(s + 3);
  const int32_t mpix = DsmCache_GetModuleList(tag, id);
  if (!mpix) return;  // a module nothing planned
  DsmccModuleListItem* m = static_cast<DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, mpix));
  // The values are copied while the item is locked, because the pointer must not be used after the
  // unlock.
  const uint32_t bits = m->dataEventBits, blockCount = m->blockCount, size = m->size;
  const int16_t version = m->version;
  const uint32_t request = m->request;
  const DsmHandle flags = m->flags;
  DsmList_UnlockItem(&gDsmccModuleList);
  const uint32_t block = s[6];
  // The block: 26 + a header bytes, then the data, all before the CRC.
  const int32_t sectionEnd = (((s[1] & 0x0F) << 8) | s[2]) + 3;
  const int32_t end = (sectionEnd < length ? sectionEnd : length) - 4;
  const char* refusal = nullptr;
  int32_t blockLength = 0, a = 0;
  int32_t ddbVersion = -1;  // read only once the block's header is known to lie inside the section
  if (end < 26) {
    refusal = "<DS:DD> DDB SectionLengthError\n";
  } else {
    a = s[17];
    // The message length also covers the adaptation bytes and six bytes of block header. A length
    // of 1010 with a = 4 leaves 1000 data bytes, starting at offset 30.
    blockLength = static_cast<int32_t>(Be16(s + 18)) - a - 6;
    if (blockLength < 0 || 26 + a + blockLength > end) refusal = "<DS:DD> DDB BlockBoundsError\n";
  }
  if (!refusal) {
    uint8_t stored = 0;
    // The block number comes from the section, so it is compared with blockCount before it is used
    // as an index into the flags.
    if (flags && block < blockCount) {
      stored = DsmMem_LockHandle(flags)[block];
      DsmMem_UnlockHandle(flags);
    }
    ddbVersion = s[22 + a];
    // Only the top four bits of the download id are compared. The tests then go on to duplicates,
    // version and block number. The last block must bring the total to exactly the module size,
    // and the others must be full: a module of two and a half blocks needs half a block as block
    // 2.
    if ((Be32(s + 12) & 0xF0000000u) != bits) refusal = "<DS:DD> [DsmDDB_GetDDBInfo] DDB SectionDataError(download_id)\n";
    else if (stored) refusal = "<DS:DD> RecDDB is already stored\n";
    else if (ddbVersion != version) {
      DSM_TRACE("<DS:DD> RecDDB is Diffirent Version/Rcv:%d/Req:%d\n", static_cast<int>(ddbVersion),
                static_cast<int>(version));
      refusal = "";
    } else if (block >= blockCount) refusal = "<DS:DD> DDB SectionNumberError\n";
    else if (block == blockCount - 1 && size != uint32_t(blockLength) + block * DSM_BLOCK)
      refusal = "<DS:DD> DDB TotalLengthError\n";
    else if (block != blockCount - 1 && blockLength != DSM_BLOCK) refusal = "<DS:DD> DDB SectionLengthError\n";
  }
  if (refusal) {
    if (*refusal) DSM_TRACE("%s", refusal);
    DSM_TRACE("<DS:DD> UnstoredDDB/URI[%02X/%04X]/SecNo:%d/Ver:%d\n", tag & 0xFF, static_cast<unsigned>(id),
              static_cast<int>(block), static_cast<int>(ddbVersion));
    return;
  }
  const uint8_t* data = s + 26 + a;
  if (DsmCache_StructModuleData(mpix, block, data, static_cast<uint32_t>(blockLength)) != 0) {
    // Nobody is waiting for an unrequested module, so it is dropped. For a requested one, cache
    // entries are evicted until the block can be stored.
    if (!request) {
      DsmCache_DeleteModule(tag, id);
      return;
    }
    bool stored = false;
    while (!stored && DsmCache_AllocCacheArea() == 0)
      stored = DsmCache_StructModuleData(mpix, block, data, static_cast<uint32_t>(blockLength)) == 0;
    if (!stored) {
      // The request may have been deleted since the entry was planned, so its index is checked
      // before status 3 is written.
      if (DsmList_IsValidPix(&gDsmccReqList, static_cast<int32_t>(request))) {
        DsmccRequest r = DsmList_Get<DsmccRequest>(&gDsmccReqList, static_cast<int32_t>(request));
        r.fStatus = 3;
        DsmList_Put(&gDsmccReqList, static_cast<int32_t>(request), r);
      }
      DSM_TRACE("<DS:DD> Fatal!!MemoryAllocError %s[%d]\n", kDsmSource, __LINE__);
      return;
    }
  }
  // Read again from the list, since the copies taken above date from before this block was stored.
  const DsmccModuleListItem* now = static_cast<const DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, mpix));
  const bool complete = now->receivedBlocks == now->blockCount;
  DsmList_UnlockItem(&gDsmccModuleList);
  if (complete) {
    DSM_TRACE("<DS:DD> Module[%02X/%04X]All Received\n", tag & 0xFF, static_cast<unsigned>(id));
    DsmDDB_CreateModuleData(mpix);
  }
  DsmccFilterEntry* e = DsmFil_DIIOfComponent(tag, false);
  if (!e) {
    DSM_TRACE("<DS:DD> Unknown DDB CT:%02X\n", tag & 0xFF);
    return;
  }
  // ddbState keeps the result of the last start, and 0 means reception is running. Any other value
  // leads to a new attempt below with the DII still held, if there is one.
  if (e->ddbState == 0) {
    int32_t done = 0;
    if (DsmCache_GetModuleListCnt(tag, &done) == done) {
      DSM_TRACE("<DS:DD> StopDDBFilter[%02X] in DDB_PutSectionFunc\n", tag & 0xFF);
      DsmFil_StopDDBFilter(static_cast<int32_t>(tag));
      DsmccFilterEntry* other = DsmFil_Entry(DSM_OTHER_DII);
      if (e == other) DsmDII_Stop(tag);
      // The end of a carousel's reception moves the background collection on.
      other->ddbState = DsmFil_OtherCarouselStart();
    }
  } else if (e->dii && e->dii->currentLength) {
    e->ddbState = DsmFil_StartDDBFilter(e->dii, tag);
    DSM_TRACE("<DS:DD> StartContinue DDBFiltering/sts:%d/StartCT:%02X\n", static_cast<int>(e->ddbState), tag & 0xFF);
  }
}

// Moves a finished module from the reception list to the cache. The data handle changes owner
// without the bytes being copied, and mpix is no longer valid once the entry has been deleted.
void DsmDDB_CreateModuleData(int32_t mpix) {
  DsmccModuleListItem m = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, mpix);
  DSM_TRACE("<DS:DD> SectionList Status/URI[%02X/%04X]/Len:%d/LastSec:%d/ver:%d/RcvSecCnt:%d\n", m.componentTag,
            m.moduleId, static_cast<int>(m.size), static_cast<int>(m.blockCount) - 1, m.version,
            static_cast<int>(m.receivedBlocks));
  // If the cache already holds this module, the reception entry is left as it is.
  if (DsmCache_Find(m.componentTag, m.moduleId)) return;
  if (!m.data) m.data = DsmMem_AllocHandle(static_cast<int32_t>(m.size));  // an empty module
  const int32_t cpix = m.data ? DsmCache_Add(m.data, m.size) : 0;
  if (!cpix) {
    // The module is lost in this case: its buffers and its entry are both removed, and no request
    // is marked as received.
    DsmCache_FreeModuleBuffers(&m);
    DsmList_Delete(&gDsmccModuleList, mpix);
    DSM_TRACE("<DS:DD> ModuleDataAppendError\n");
    return;
  }
  // The flags served only to track arriving blocks; the cache item has no place for them, so they
  // are freed here.
  if (m.flags) DsmMem_FreeHandle(m.flags);
  DsmccCacheItem c;
  std::memset(&c, 0, sizeof c);
  c.priority = -1;
  c.useCount = 0;
  c.componentTag = m.componentTag;
  c.moduleId = m.moduleId;
  c.version = static_cast<uint8_t>(m.version);
  // One byte less than the array is copied, so the zeroed item keeps a terminator.
  std::memcpy(c.mime, m.mime, sizeof c.mime - 1);
  c.lockEventSent = 0;
  c.compressed = m.compressed;
  c.originalSize = m.originalSize;
  c.length = m.size;
  c.data = m.data;
  c.dataEventBits = m.dataEventBits;
  DsmList_Put(&gDsmccCacheList, cpix, c);
  DsmList_Delete(&gDsmccModuleList, mpix);
  // Comes last, so the cache item is completely filled in before any request counts as received.
  DsmReq_ChangeReceiveStatus(m.componentTag, m.moduleId, 2);
  DSM_TRACE("<DS:DD> CacheAdd URI[%02X/%04X]/Len:%d\n", m.componentTag, m.moduleId, static_cast<int>(m.size));
}

// LastSec is the block count less one, so an empty module prints -1.
void DsmDDB_ModuleListPrint(void) {
  DSM_FOR_EACH(&gDsmccModuleList, pix) {
    const DsmccModuleListItem m = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, pix);
    DSM_TRACE("<DS:DD> URI[%02X/%04X]/Len:%d/LastSec:%d/ver:%d/RcvSecCont:%d/RequestPix:%d\n", m.componentTag,
              m.moduleId, static_cast<int>(m.size), static_cast<int>(m.blockCount) - 1, m.version,
              static_cast<int>(m.receivedBlocks), static_cast<int>(m.request));
  }
}

// Passes -1 where StartError passes a component tag, so the reset is not tied to one carousel.
int DsmDDB_Init(void) {
  DsmCache_ResetModuleList(-1);
  return 0;
}
