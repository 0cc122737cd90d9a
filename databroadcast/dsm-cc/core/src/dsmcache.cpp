// The module cache (complete modules, with priorities and locks) and the reception list (modules
// still being received). All module bytes live in movable blocks of the handle memory.
#include <cstring>
#include <initializer_list>

#include "dsm_internal.h"
#include "dsmevent.h"

namespace {
const char kDsmSource[] = "dsm-cc/core/dsmcache";

// The callback gets the position and the item, and returns true to go on or false to stop. Some
// callbacks delete the item they were called for, so DsmList_Each must be able to continue after
// that.
template <typename F>
void EachCache(F f) {
  DsmList_Each<DsmccCacheItem>(&gDsmccCacheList, f);
}

template <typename F>
void EachModule(F f) {
  DsmList_Each<DsmccModuleListItem>(&gDsmccModuleList, f);
}

// The list entry holds just a handle to the module bytes. It is read out and freed first, because
// deleting the entry loses the handle.
void DeleteCacheAt(int32_t pix) {
  const DsmccCacheItem item = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix);
  DsmMem_FreeHandle(item.data);
  DsmList_Delete(&gDsmccCacheList, pix);
}

void DeleteModuleAt(int32_t pix) {
  DsmccModuleListItem item = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, pix);
  // Works on the copy: the handles cleared there are not cleared in the list, which is why the
  // entry has to go right after.
  DsmCache_FreeModuleBuffers(&item);
  DsmList_Delete(&gDsmccModuleList, pix);
}

}  // namespace

DsmList gDsmccCacheList;
DsmList gDsmccModuleList;
// One module taken off the reception list together with its buffers, see DsmCache_DeleteModule2.
// It owns those buffers until DsmCache_ReleaseTmpModule.
DsmccModuleListItem gTmpModule;

int DsmCache_Init(void) {
  DsmList_Init1(&gDsmccCacheList, sizeof(DsmccCacheItem));
  DsmList_Init1(&gDsmccModuleList, sizeof(DsmccModuleListItem));
  return 0;
}

// The contents go before the lists: disposing of a list first would lose the handles still stored
// in its items.
void DsmCache_Finalize(void) {
  DsmCache_DeleteAll();
  DsmCache_ResetModuleList(-1);
  DsmCache_ReleaseTmpModule();
  DsmList_Dispose(&gDsmccCacheList);
  DsmList_Dispose(&gDsmccModuleList);
}

void DsmCache_FreeModuleBuffers(DsmccModuleListItem* item) {
  if (item->data) DsmMem_FreeHandle(item->data);
  if (item->flags) DsmMem_FreeHandle(item->flags);
  // Zero means no buffer, so another call on the same structure finds nothing to free.
  item->data = item->flags = 0;
}

void DsmCache_ReleaseTmpModule(void) {
  DsmCache_FreeModuleBuffers(&gTmpModule);
  std::memset(&gTmpModule, 0, sizeof gTmpModule);
}

// Returns the position of the first match, or 0 for none, so 0 can never be a usable position.
// Only the low byte of the tag counts: 0x140 finds the same modules as 0x40.
int32_t DsmCache_Find(uint32_t tag, int32_t moduleId) {
  int32_t found = 0;
  DSM_FOR_EACH(&gDsmccCacheList, pix) {
    const DsmccCacheItem* c = static_cast<const DsmccCacheItem*>(DsmList_LockItem(&gDsmccCacheList, pix));
    // The comparison is finished while the item is locked; its pointer must not be used after the
    // unlock, which happens on the way out of the loop too.
    const bool hit = c->componentTag == static_cast<uint8_t>(tag) && c->moduleId == moduleId;
    DsmList_UnlockItem(&gDsmccCacheList);
    if (hit) {
      found = pix;
      break;
    }
  }
  return found;
}

// Answers whether the component has a module with priority 255, the value the other functions
// treat as LockEx, and gives the first one's position.
int32_t DsmCache_FindEx(uint32_t tag) {
  int32_t found = 0;
  EachCache([&](int32_t pix, const DsmccCacheItem& c) {
    if (c.componentTag == static_cast<uint8_t>(tag) && c.priority == 255) found = pix;
    return found == 0;
  });
  return found;
}

int DsmCache_CheckModulePriority(int32_t pix) {
  // Priorities fall into ranges: negative for none, 0 to 126 for modules that can still be
  // evicted, 127 and up for those DsmCache_AllocCacheArea leaves alone. So 126 gives 0 here, while
  // 127 and 255 give 1.
  return DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix).priority >= 127 ? 1 : 0;
}
int DsmCache_CheckModulePriorityEx(int32_t pix) {
  return DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix).priority == 255 ? 1 : 0;
}

// Appends a module and returns its position, or 0. Component, module id, version and the rest stay
// zero for the caller to fill in through that position. The item takes over `data` on success;
// when nothing could be appended, the handle is not freed here.
int32_t DsmCache_Add(DsmHandle data, uint32_t length) {
  DsmccCacheItem item;
  std::memset(&item, 0, sizeof item);
  item.priority = -1;
  item.data = data;
  item.length = length;
  // Each failed append evicts one module and tries again. The loop ends because every successful
  // eviction shortens the list, and DsmCache_AllocCacheArea fails once no candidate is left.
  while (!DsmList_Append(&gDsmccCacheList, &item)) {
    if (DsmCache_AllocCacheArea() != 0) {
      DSM_TRACE("Fatal!!MemoryAllocError %s[%d]\n", kDsmSource, __LINE__);
      return 0;
    }
  }
  const int32_t pix = DsmList_GetLast(&gDsmccCacheList);
  if (!DsmList_IsValidPix(&gDsmccCacheList, pix)) {
    DSM_TRACE("PixData GetError\n");
    return 0;
  }
  return pix;
}

int DsmCache_Delete(uint32_t tag, int32_t moduleId) {
  const int32_t pix = DsmCache_Find(tag, moduleId);
  if (!pix) {
    DSM_ERR();
    return -1;
  }
  DeleteCacheAt(pix);
  DSM_TRACE("<DS:CACHE> CacheDelete URI[%02X/%04X]\n", tag & 0xFF, static_cast<unsigned>(moduleId));
  DsmccDo_Cache_Print(0);
  return 0;
}

int DsmCache_DeleteAll(void) {
  DSM_TRACE("<DS:CACHE> Cache Data All Erase...\n");
  // Frees the bytes only and leaves the entries, which are then dropped in one go. Priorities and
  // locks are not considered.
  EachCache([](int32_t, const DsmccCacheItem& c) {
    DsmMem_FreeHandle(c.data);
    return true;
  });
  DsmList_MakeEmpty(&gDsmccCacheList);
  return 0;
}

// Drops the component's cached modules and also everything being received for it. `keepLockEx`
// spares cached modules of priority 255, but not the reception list.
static void DeleteComponent(uint32_t tag, bool keepLockEx) {
  EachCache([&](int32_t pix, const DsmccCacheItem& c) {
    if (c.componentTag == static_cast<uint8_t>(tag) && !(keepLockEx && c.priority == 255)) DeleteCacheAt(pix);
    return true;
  });
  DsmCache_ResetModuleList(static_cast<int32_t>(tag));
}

int DsmCache_DeleteComponent(uint32_t tag) {
  DSM_TRACE("<DS:CACHE> Cache Data Erase Component[%02X]\n", tag & 0xFF);
  DeleteComponent(tag, false);
  return 0;
}

int DsmCache_DeleteNotLockExComp(uint32_t tag) {
  DSM_TRACE("<DS:CACHE> Cache Data Erase Component(Not LockEx)[%02X]\n", tag & 0xFF);
  DeleteComponent(tag, true);
  return 0;
}

// Evicts one module to make room. Modules without priority go first, least used first; failing
// those, the lowest priority from 0 to 126, with ties going to the least used. Given priority 10,
// then 3 with 9 uses, then 3 with 4 uses, the choice moves along to the last one.
int DsmCache_AllocCacheArea(void) {
  int32_t chosen = 0;
  DsmccCacheItem best = {};
  EachCache([&](int32_t pix, const DsmccCacheItem& c) {
    // A module without priority displaces any prioritised choice, however seldom that one was
    // used. The second branch requires that no module without priority has been chosen, so the
    // order of the list does not matter.
    if (c.priority < 0 && (!chosen || best.priority >= 0 || c.useCount < best.useCount)) {
      chosen = pix;
      best = c;
    } else if (c.priority >= 0 && c.priority < 127 && (!chosen || best.priority >= 0) &&
               (!chosen || c.priority < best.priority ||
                (c.priority == best.priority && c.useCount < best.useCount))) {
      chosen = pix;
      best = c;
    }
    return true;
  });
  // Only modules of priority 127 or more remain, or the cache is empty. Callers that loop on this
  // function must stop here.
  if (!chosen) return -1;
  DsmCache_Delete(best.componentTag, best.moduleId);
  return 0;
}

// Deletes the cached copy if the component's DII no longer announces it in this form. Returns 0
// when no copy remains, whether deleted now or absent before, and -1 when the copy stays.
int check_cache_delete(uint32_t tag, int32_t moduleId, int32_t version) {
  const int32_t pix = DsmCache_Find(tag, moduleId);
  if (!pix) return 0;
  const DsmccDIIBuffer* dii = nullptr;
  // The first of these entries that belongs to the component and holds a received DII decides;
  // later ones are not consulted.
  for (int i : {DSM_DEFAULT_DII, DSM_CURRENT_DII, DSM_EXTERN_DII_1, DSM_EXTERN_DII_2}) {
    const DsmccFilterEntry* e = DsmFil_Entry(i);
    if (e->componentTag == tag && e->dii && e->dii->currentLength) {
      dii = e->dii;
      break;
    }
  }
  // Without a DII there is nothing to compare with, so the copy is kept.
  if (!dii) return -1;
  const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix);
  uint32_t size = 0;
  int32_t listed = -1;
  if (DsmDII_GetModuleInfo(dii->current, dii->currentLength, moduleId, &size, &listed) == 0) {
    // All three must agree. The same version with another size, or with changed data event bits,
    // still counts as a different module and the copy goes.
    if (listed == version && size == c.length && c.dataEventBits == dii->dataEventBits) return -1;
    DSM_TRACE("Module[%02X/%04X]Version Canged... DeleteCache\n", tag & 0xFF, static_cast<unsigned>(moduleId));
  } else {
    DSM_TRACE("Module[%02X/%04X]Disappear DeleteCache\n", tag & 0xFF, static_cast<unsigned>(moduleId));
  }
  DsmCache_Delete(tag, moduleId);
  return 0;
}

int DsmCache_SetPriority(uint32_t tag, int32_t moduleId, int32_t priority) {
  const int32_t pix = DsmCache_Find(tag, moduleId);
  if (!pix) {
    DSM_TRACE("ChangePriorityModule NotFound/URI[%02X/%04X]\n", tag & 0xFF, static_cast<unsigned>(moduleId));
    return -1;
  }
  DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, pix);
  if (priority >= 0) {
    // Values above the range are capped, so 300 becomes 255 and thereby a LockEx priority.
    c.priority = priority > 255 ? 255 : priority;
    DsmList_Put(&gDsmccCacheList, pix, c);
  } else {
    // Any negative value releases the module. The event flag is cleared with it, so that a later
    // lock starts afresh.
    c.priority = -1;
    c.lockEventSent = 0;
    // Stored before the check, which may delete the entry: a later write through `pix` would then
    // hit a position that is no longer this module's.
    DsmList_Put(&gDsmccCacheList, pix, c);
    // -1 means the cached copy is still there. Only then does a waiting entry in the reception
    // list have to push it out.
    if (check_cache_delete(tag, moduleId, c.version) == -1) {
      const int32_t mpix = DsmCache_GetModuleList(tag, moduleId);
      if (mpix) {
        // A newer version waits behind the released copy: it takes its place.
        const DsmccModuleListItem m = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, mpix);
        DsmCache_Delete(tag, moduleId);
        // Complete modules are built into the cache at once. With blocks still outstanding, the
        // old copy is gone already and the module is absent until reception finishes.
        if (m.blockCount == m.receivedBlocks) DsmDDB_CreateModuleData(mpix);
      }
    }
  }
  DsmccDo_Cache_Print(1);
  return 0;
}

void DsmCache_ChangePriorityAllNone(int includeLockEx) {
  DSM_TRACE("Cache PriorityAllNone\n");
  EachCache([&](int32_t pix, const DsmccCacheItem& item) {
    // Modules without priority need no change, and LockEx ones are skipped unless the caller
    // includes them.
    if (item.priority < 0 || (item.priority == 255 && !includeLockEx)) return true;
    DsmccCacheItem c = item;
    c.priority = -1;
    c.lockEventSent = 0;
    DsmList_Put(&gDsmccCacheList, pix, c);
    DSM_TRACE("UnLockModule comp(%x) mod(%x)\n", c.componentTag, c.moduleId);
    // May delete the item just written, so the values come from the local copy. Unlike
    // DsmCache_SetPriority, the reception list is not looked at here.
    check_cache_delete(c.componentTag, c.moduleId, c.version);
    return true;
  });
}

int DsmCache_GetPriorityModuleInfo(DsmList* destination) {
  DSM_TRACE("Get Cache Priority Module Info\n");
  int result = 0;
  EachCache([&](int32_t, const DsmccCacheItem& c) {
    if (c.priority < 0) return true;
    // Four words per module: component, module id, 2 for priority 255 or 1 for any other, and a
    // constant 1. `destination` must have been set up for items of this size.
    const int32_t record[4] = {c.componentTag, c.moduleId, c.priority == 255 ? 2 : 1, 1};
    if (!DsmList_Append(destination, record)) {
      // The walk stops at the first failed append; records added before it stay in the destination
      // list.
      result = -1;
      return false;
    }
    return true;
  });
  return result;
}

void DsmccDo_Cache_Print(int mode) {
  DSM_TRACE("Cache Info\n");
  EachCache([&](int32_t, const DsmccCacheItem& c) {
    if (mode == 1 || c.priority >= 0)
      DSM_TRACE("  Pri:%d/Rcnt:%d/URI[%02X/%04X]/Ver:%d/Len:%d/MIME:%s\n", static_cast<int>(c.priority),
                static_cast<int>(c.useCount), c.componentTag, c.moduleId, c.version, static_cast<int>(c.length),
                c.mime);
    return true;
  });
}

// ------------------------------------------------------------------ reception list

int32_t DsmCache_GetModuleList(uint32_t tag, int32_t moduleId) {
  int32_t found = 0;
  DSM_FOR_EACH(&gDsmccModuleList, pix) {
    const auto* m = static_cast<const DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, pix));
    // A module id of -1 matches any module, giving the component's first entry in the list.
    const bool hit = m->componentTag == static_cast<uint8_t>(tag) && (moduleId == -1 || m->moduleId == moduleId);
    DsmList_UnlockItem(&gDsmccModuleList);
    if (hit) {
      found = pix;
      break;
    }
  }
  return found;
}

int32_t DsmCache_GetModuleListCnt(uint32_t tag, int32_t* complete) {
  int32_t n = 0, done = 0;
  DSM_FOR_EACH(&gDsmccModuleList, pix) {
    const auto* m = static_cast<const DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, pix));
    if (m->componentTag == static_cast<uint8_t>(tag)) {
      n++;
      // The comparison adds 1 for a module with all its blocks and 0 otherwise.
      done += m->receivedBlocks == m->blockCount;
    }
    DsmList_UnlockItem(&gDsmccModuleList);
  }
  if (complete) *complete = done;
  return n;
}

int32_t DsmCache_GetModuleListData(uint32_t tag, int32_t* ids, int32_t capacity) {
  int32_t n = 0;
  EachModule([&](int32_t, const DsmccModuleListItem& m) {
    if (m.componentTag == static_cast<uint8_t>(tag)) {
      // Stops when the array is full, so a return equal to `capacity` does not tell whether more
      // modules exist; DsmCache_GetModuleListCnt gives the full number.
      if (n >= capacity) return false;
      ids[n++] = m.moduleId;
    }
    return true;
  });
  return n;
}

// Returns -1 if the block is already stored and 0 if it is still wanted. Without a flag buffer
// nothing can have been stored. `block` is not checked here and must lie below the item's block
// count.
int DsmCache_CheckReceivedSection(const DsmccModuleListItem* item, uint32_t block) {
  if (!item->flags) return 0;
  const uint8_t stored = DsmMem_LockHandle(item->flags)[block];
  DsmMem_UnlockHandle(item->flags);
  return stored ? -1 : 0;
}

// Stores one block of a module in reception, allocating its buffers if needed. The caller screens
// out repeats with DsmCache_CheckReceivedSection, since each successful call counts as a new
// block.
int DsmCache_StructModuleData(int32_t pix, uint32_t block, const uint8_t* data, uint32_t length) {
  auto* m = static_cast<DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, pix));
  // The fields are copied out and the item unlocked before any allocation, so the lock is not held
  // while handle memory is being taken.
  const uint32_t size = m->size, blockCount = m->blockCount;
  DsmHandle buffer = m->data, flags = m->flags;
  DsmList_UnlockItem(&gDsmccModuleList);
  // The 64-bit product keeps a large block number from wrapping past the test. With a size of two
  // full blocks plus 100 bytes, block 2 may bring at most 100.
  if (block >= blockCount || uint64_t(block) * DSM_BLOCK + length > size) {
    DSM_ERR();
    return -1;
  }
  if (!buffer || !flags) {  // the planning could not take them: try again now
    if (!buffer) buffer = DsmMem_AllocHandle(static_cast<int32_t>(size));
    if (buffer && !flags) {
      flags = DsmMem_AllocHandle(static_cast<int32_t>(blockCount));
      if (flags) {
        // The flags must start at zero, or DsmCache_CheckReceivedSection would report blocks as
        // stored that never came.
        std::memset(DsmMem_LockHandle(flags), 0, blockCount);
        DsmMem_UnlockHandle(flags);
      }
    }
    m = static_cast<DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, pix));
    // Written back even when one allocation failed: a buffer obtained now stays with the item, and
    // the next block only has to try for the flags.
    m->data = buffer;
    m->flags = flags;
    DsmList_UnlockItem(&gDsmccModuleList);
    if (!buffer || !flags) {
      DSM_TRACE("Fatal!!MemoryAllocError %s[%d]\n", kDsmSource, __LINE__);
      return -1;
    }
  }
  // Straight into its final place in the module.
  std::memcpy(DsmMem_LockHandle(buffer) + block * DSM_BLOCK, data, length);
  DsmMem_UnlockHandle(buffer);
  DsmMem_LockHandle(flags)[block] = 1;
  DsmMem_UnlockHandle(flags);
  m = static_cast<DsmccModuleListItem*>(DsmList_LockItem(&gDsmccModuleList, pix));
  // Counted without looking at the old flag. A block stored twice would carry the count past
  // blockCount, and the tests for equality would no longer see the module as complete.
  m->receivedBlocks++;
  DsmList_UnlockItem(&gDsmccModuleList);
  return 0;
}

int DsmCache_DeleteModule(uint32_t tag, int32_t moduleId) {
  const int32_t pix = DsmCache_GetModuleList(tag, moduleId);
  if (!pix) return -1;
  DeleteModuleAt(pix);
  return 0;
}

// Takes a module off the reception list without losing its bytes: with both buffers present they
// move to gTmpModule, otherwise what there is gets freed.
int DsmCache_DeleteModule2(uint32_t tag, int32_t moduleId) {
  const int32_t pix = DsmCache_GetModuleList(tag, moduleId);
  if (!pix) return -1;
  DsmccModuleListItem item = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, pix);
  DsmList_Delete(&gDsmccModuleList, pix);
  if (item.data && item.flags) {
    // The previous occupant's buffers are freed first, since the assignment overwrites their only
    // handles.
    DsmCache_ReleaseTmpModule();
    gTmpModule = item;
  } else {
    DsmCache_FreeModuleBuffers(&item);
  }
  return 0;
}

void DsmCache_ResetModuleList(int32_t tag) {
  if (tag == -1) DSM_TRACE("DeleteModuleListALL...\n");
  else DSM_TRACE("DeleteModuleList/CompTag:%02X...\n", static_cast<unsigned>(tag & 0xFF));
  EachModule([&](int32_t pix, const DsmccModuleListItem& m) {
    // -1 clears the whole list; any other tag is compared by its low byte.
    if (tag == -1 || m.componentTag == static_cast<uint8_t>(tag)) DeleteModuleAt(pix);
    return true;
  });
}

// Gives up one module nobody has requested, the first found, and returns -1 when there is none.
// Memory is released one module per call, so a caller needing more has to repeat it.
int DsmCache_DeleteNoReqModuleList(void) {
  int32_t found = 0;
  EachModule([&](int32_t pix, const DsmccModuleListItem& m) {
    if (m.request == 0) found = pix;
    return found == 0;
  });
  if (!found) return -1;
  DeleteModuleAt(found);
  return 0;
}

// Describes the module at `index` in the component's DII and returns how many modules the DII
// lists, or an error code. An index outside the list still returns the count but leaves `out`
// untouched: with 3 modules, index 3 returns 3, which lets a caller walk until it reaches the
// count.
int32_t DsmCache_ModuleState(int32_t component, int32_t index, DsmccModuleState* out) {
  const uint32_t tag = static_cast<uint32_t>(component) & 0xFF;
  const DsmccFilterEntry* e = component >= 0 && component <= 0xFF ? DsmFil_DIIOfComponent(tag, false) : nullptr;
  if (!e || !e->dii || !e->dii->currentLength) return DSMCC_E_COMPONENT_NOT_FOUND;
  const uint8_t* dii = e->dii->current;
  const int32_t length = e->dii->currentLength;
  int32_t count = 0;
  if (DsmDII_GetModuleCnt(dii, length, &count) != 0) return DSMCC_E_GENERIC;
  if (index < 0 || index >= count) return count;
  int32_t id = 0, version = -1;
  uint32_t size = 0, downloadId = 0;
  if (DsmDII_GetModuleID(dii, length, index, &id) != 0 || DsmDII_GetModuleInfo(dii, length, id, &size, &version) != 0 ||
      DsmDII_GetDownloadID(dii, length, &downloadId) != 0)
    return DSMCC_E_GENERIC;
  std::memset(out, 0, sizeof *out);
  out->fDownloadID = downloadId;
  out->fModuleID = id;
  out->fVersion = version;
  out->fSize = static_cast<int32_t>(size);
  out->fOriginalSize = static_cast<int32_t>(size);
  const uint8_t* d = nullptr;
  int32_t n = 0;
  // Counts as compressed only with a five-byte descriptor whose first byte is 0. The other four
  // are the original size, high byte first: 00 01 00 00 gives 65536. Otherwise the original size
  // stays equal to the transmitted one.
  if (DsmDII_GetDescriptor(dii, length, 0xC2, id, &d, &n) == 0 && n == 5 && d[0] == 0) {
    out->fCompressed = 1;
    out->fOriginalSize = static_cast<int32_t>((uint32_t(d[1]) << 24) | (d[2] << 16) | (d[3] << 8) | d[4]);
  }
  // Rounds up, so one byte beyond a full block makes two blocks and a size of 0 makes none.
  out->fBlocks = static_cast<int32_t>((size + DSM_BLOCK - 1) / DSM_BLOCK);
  // A cached copy counts as fully received, without comparing its version with the one in the DII.
  if (DsmCache_Find(tag, id)) {
    out->fCached = 1;
    out->fBlocksReceived = out->fBlocks;
  } else if (const int32_t mpix = DsmCache_GetModuleList(tag, id)) {
    const DsmccModuleListItem m = DsmList_Get<DsmccModuleListItem>(&gDsmccModuleList, mpix);
    // Blocks of another version do not count towards the announced one; the field then keeps the
    // zero from the memset.
    if (m.version == version) out->fBlocksReceived = static_cast<int32_t>(m.receivedBlocks);
  }
  return count;
}

int32_t DsmCache_CopyModule(int32_t component, int32_t moduleId, uint8_t* buffer, int32_t length) {
  if (component < 0 || component > 0xFF) return DSMCC_E_ILLEGALPARAMETER;
  const int32_t cpix = DsmCache_Find(static_cast<uint32_t>(component), moduleId);
  if (!cpix) return DSMCC_E_GENERIC;
  const DsmccCacheItem c = DsmList_Get<DsmccCacheItem>(&gDsmccCacheList, cpix);
  // Without a buffer, or with length 0, this is a size query and nothing is copied.
  if (!buffer || length == 0) return static_cast<int32_t>(c.length);
  // Copies what fits: a 1000-byte module into 400 bytes returns 400. The return does not show the
  // cut, so a caller needing the whole module asks for the size first.
  const int32_t n = static_cast<int32_t>(c.length) < length ? static_cast<int32_t>(c.length) : length;
  if (n > 0) {
    std::memcpy(buffer, DsmMem_LockHandle(c.data), static_cast<size_t>(n));
    DsmMem_UnlockHandle(c.data);
  }
  return n;
}
