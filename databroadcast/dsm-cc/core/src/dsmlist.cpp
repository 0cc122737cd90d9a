// DsmList: an array-backed, doubly linked list whose entries live in one relocatable block of the
// handle memory. Entry 0 is the head; an item keeps its entry index (its pix) for its whole life.
#include <cstring>

#include "dsm_internal.h"

namespace {

// Marks an entry as unused through its next link; real links are 0 or above, so -1 cannot clash
// with one.
constexpr int32_t kFree = -1;

struct Links {
  int32_t next, prev;
};

// The pointer holds only while the handle stays locked, since a reallocation may move the block.
inline Links* EntryAt(uint8_t* base, const DsmList* list, int32_t i) {
  return reinterpret_cast<Links*>(base + static_cast<size_t>(i) * list->entrySize);
}

int32_t AllocNewEntry(DsmList* list);

// Adds step entries and marks them free before capacity covers them, so FirstFree can't read unset
// links. On failure the list stays as it was.
int Extend(DsmList* list) {
  const int32_t capacity = list->capacity + list->step;
  if (!DsmMem_ReallocHandle(list->handle, capacity * list->entrySize)) return 0;
  uint8_t* base = DsmMem_LockHandle(list->handle);
  for (int32_t i = list->capacity; i < capacity; i++) EntryAt(base, list, i)->next = kFree;
  DsmMem_UnlockHandle(list->handle);
  list->capacity = capacity;
  return 1;
}

// Returns the lowest free index, or -1. The scan starts at 1 because entry 0 is the head.
int32_t FirstFree(DsmList* list) {
  uint8_t* base = DsmMem_LockHandle(list->handle);
  int32_t found = -1;
  for (int32_t i = 1; i < list->capacity && found < 0; i++)
    if (EntryAt(base, list, i)->next == kFree) found = i;
  DsmMem_UnlockHandle(list->handle);
  return found;
}

// The entry found is not reserved: it stays free until the caller links it.
int32_t AllocNewEntry(DsmList* list) {
  int32_t i = FirstFree(list);
  if (i >= 0) return i;
  if (!Extend(list)) return -1;
  return FirstFree(list);
}

// Cuts free entries off the end of the block without moving items, so each pix stays valid. With
// initial 4, step 4 and highest used entry 9, capacity becomes 4 + 4 * (5 / 4 + 1) = 12.
void Shrink(DsmList* list) {
  uint8_t* base = DsmMem_LockHandle(list->handle);
  int32_t h = list->capacity - 1;
  while (h > 0 && EntryAt(base, list, h)->next == kFree) h--;
  DsmMem_UnlockHandle(list->handle);
  const int32_t capacity =
      h < list->initial ? list->initial : list->initial + list->step * ((h - list->initial) / list->step + 1);
  if (capacity != list->capacity) {
    list->capacity = capacity;
    DsmMem_ReallocHandle(list->handle, capacity * list->entrySize);  // a failure keeps a larger block
  }
}

}  // namespace

int DsmList_Init2(DsmList* list, int32_t itemSize, int32_t initialCount, int32_t growBy) {
  list->count = 0;
  // The head takes one of these entries, so initialCount 1 leaves no room for an item until the
  // first insert extends the list.
  list->capacity = list->initial = initialCount;
  list->step = growBy;
  list->itemSize = itemSize;
  // Room for two 4-byte links and the item, rounded up to a multiple of 8: a 10-byte item needs 18
  // bytes and gets 24.
  list->entrySize = (itemSize + 8 + 7) & ~7;
  list->handle = DsmMem_AllocHandle(initialCount * list->entrySize);
  if (!list->handle) return 0;
  uint8_t* base = DsmMem_LockHandle(list->handle);
  *EntryAt(base, list, 0) = Links{0, 0};
  for (int32_t i = 1; i < initialCount; i++) EntryAt(base, list, i)->next = kFree;
  DsmMem_UnlockHandle(list->handle);
  return 1;
}

int DsmList_Init1(DsmList* list, int32_t itemSize) { return DsmList_Init2(list, itemSize, 1, 1); }

void DsmList_Dispose(DsmList* list) {
  if (list->handle) DsmMem_FreeHandle(list->handle);
  list->handle = 0;
  list->count = 0;
}

int32_t DsmList_GetLength(const DsmList* list) { return list->count; }

// Returns a copy, so no pointer into the block outlives the unlock.
static Links LinksOf(DsmList* list, int32_t pix) {
  uint8_t* base = DsmMem_LockHandle(list->handle);
  const Links l = *EntryAt(base, list, pix);
  DsmMem_UnlockHandle(list->handle);
  return l;
}

// An empty list's head links to itself, so 0 means no item here and also ends a walk through
// GetNext.
int32_t DsmList_GetFirst(DsmList* list) { return list->handle ? LinksOf(list, 0).next : 0; }
int32_t DsmList_GetLast(DsmList* list) { return list->handle ? LinksOf(list, 0).prev : 0; }
int32_t DsmList_GetNext(DsmList* list, int32_t pix) { return LinksOf(list, pix).next; }

int DsmList_IsValidPix(DsmList* list, int32_t pix) {
  if (!list->handle || pix <= 0 || pix >= list->capacity) return 0;
  return LinksOf(list, pix).next != kFree;
}

// Leaves the handle locked; the caller must pair this with DsmList_UnlockItem. The 8 bytes skipped
// are the links.
void* DsmList_LockItem(DsmList* list, int32_t pix) {
  return DsmMem_LockHandle(list->handle) + static_cast<size_t>(pix) * list->entrySize + 8;
}

void DsmList_UnlockItem(DsmList* list) { DsmMem_UnlockHandle(list->handle); }

int DsmList_InsertBefore(DsmList* list, int32_t pix, const void* item) {
  if (!list->handle) return 0;
  // Allocation may move the block, so it comes before the lock and before any entry pointer is
  // taken.
  const int32_t i = AllocNewEntry(list);
  if (i < 0) return 0;
  uint8_t* base = DsmMem_LockHandle(list->handle);
  Links* at = EntryAt(base, list, pix);
  // With pix 0 this is the last item, which is how Append works. In an empty list it is 0, so both
  // of the head's links end up at i.
  const int32_t prev = at->prev;
  *EntryAt(base, list, i) = Links{pix, prev};
  EntryAt(base, list, prev)->next = i;
  at->prev = i;
  std::memcpy(base + static_cast<size_t>(i) * list->entrySize + 8, item, static_cast<size_t>(list->itemSize));
  DsmMem_UnlockHandle(list->handle);
  list->count++;
  return 1;
}

int DsmList_Append(DsmList* list, const void* item) { return DsmList_InsertBefore(list, 0, item); }

// Unlinks the entry and frees its index for reuse, so a walk must fetch the next pix before
// deleting.
void DsmList_Delete(DsmList* list, int32_t pix) {
  uint8_t* base = DsmMem_LockHandle(list->handle);
  Links* at = EntryAt(base, list, pix);
  EntryAt(base, list, at->prev)->next = at->next;
  EntryAt(base, list, at->next)->prev = at->prev;
  at->next = kFree;
  DsmMem_UnlockHandle(list->handle);
  list->count--;
  Shrink(list);
}

void DsmList_MakeEmpty(DsmList* list) {
  if (!list->handle) return;
  uint8_t* base = DsmMem_LockHandle(list->handle);
  *EntryAt(base, list, 0) = Links{0, 0};
  for (int32_t i = 1; i < list->capacity; i++) EntryAt(base, list, i)->next = kFree;
  DsmMem_UnlockHandle(list->handle);
  list->count = 0;
  Shrink(list);
}
