// Inside libdataengine.
#pragma once

#include <cstdint>

#include "dataengine.h"

namespace dataengine {

// The id of a name: crc32(13398, name, length), 0xFFFFFFFF for the empty name.
uint32_t NameId(const char* name);

// Circular lists with a head; removed entries get the poison links.
inline void ListInit(DeList* head) { head->next = head->prev = head; }
inline bool ListEmpty(const DeList* head) { return head->next == head; }
inline void ListAddTail(DeList* entry, DeList* head) {
  entry->prev = head->prev;
  entry->next = head;
  head->prev->next = entry;
  head->prev = entry;
}
inline void ListDel(DeList* entry) {
  entry->prev->next = entry->next;
  entry->next->prev = entry->prev;
  entry->next = static_cast<DeList*>(DE_LIST_POISON1);
  entry->prev = static_cast<DeList*>(DE_LIST_POISON2);
}

}  // namespace dataengine
