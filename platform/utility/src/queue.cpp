// Fixed queues of fixed-size entries.
#include <cstdlib>
#include <cstring>

#include "Utility.h"

extern "C" {

// Returns 1 on success and 0 on failure, like the insert and remove calls. The queue has no lock,
// so threads sharing one must do their own locking.
int QueueInit(UtilQueue* q, int count, int entry_size) {
  if (!q || count <= 0 || entry_size <= 0) return 0;
  q->entries = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), static_cast<size_t>(entry_size)));
  if (!q->entries) return 0;
  q->count = count;
  q->entry_size = entry_size;
  // head is the next slot to write, tail the oldest entry. They are equal both when empty and when
  // full, so items tells the two apart.
  q->head = q->tail = q->items = 0;
  return 1;
}

// A full queue refuses the new entry instead of overwriting the oldest. With count 3, head goes
// from 2 back to 0.
int QueueInsert(UtilQueue* q, const void* element) {
  if (!q || !q->entries || !element || q->items >= q->count) return 0;
  std::memcpy(q->entries + static_cast<size_t>(q->head) * static_cast<size_t>(q->entry_size), element,
              static_cast<size_t>(q->entry_size));
  q->head = (q->head + 1) % q->count;
  q->items++;
  return 1;
}

// Copies the oldest entry without removing it; a null element only asks whether there is one.
int QueueTail(UtilQueue* q, void* element) {
  if (!q || !q->entries || q->items == 0) return 0;
  if (element)
    std::memcpy(element, q->entries + static_cast<size_t>(q->tail) * static_cast<size_t>(q->entry_size),
                static_cast<size_t>(q->entry_size));
  return 1;
}

// A null element drops the oldest entry without copying it.
int QueueRemove(UtilQueue* q, void* element) {
  if (!QueueTail(q, element)) return 0;
  q->tail = (q->tail + 1) % q->count;
  q->items--;
  return 1;
}

int QueueHeadPos(const UtilQueue* q) { return q ? q->head : 0; }
int QueueItems(const UtilQueue* q) { return q ? q->items : 0; }
int isQueueFull(const UtilQueue* q) { return q && q->items >= q->count; }

void QueueFlush(UtilQueue* q) {
  if (q) q->head = q->tail = q->items = 0;
}

// Clearing entries makes later inserts and reads return 0, and a second destroy harmless.
void QueueDestroy(UtilQueue* q) {
  if (!q) return;
  std::free(q->entries);
  q->entries = nullptr;
  q->count = q->items = q->head = q->tail = 0;
}

}  // extern "C"
