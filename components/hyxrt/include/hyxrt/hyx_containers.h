// The framework's own containers, compiled into every library that uses them: HYX_Array<T> (a
// growable array), HYX_List<T> (a doubly linked list) and HYX_String (a heap text).
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "hyxrt/hyx_result.h"

// ------------------------------------------------------------------ HYX_Array

template <class T>
class HYX_Array {
 public:
  HYX_Array() = default;
  // Copying is deleted because the class owns a raw pointer: a member-wise copy would share it,
  // and both destructors would release the same block.
  HYX_Array(const HYX_Array&) = delete;
  HYX_Array& operator=(const HYX_Array&) = delete;
  ~HYX_Array() {
    Clear();
    ::operator delete(m_storage);
  }

  uint32_t Size() const { return m_size; }
  uint32_t Capacity() const { return m_capacity; }
  T& operator[](uint32_t index) { return m_storage[index]; }
  const T& operator[](uint32_t index) const { return m_storage[index]; }
  // Null for an empty array even when storage is reserved. End() does the same, so a loop from
  // Begin() to End() runs zero times, and Insert treats that null as "at the end", which is
  // position 0 here.
  T* Begin() const { return m_size ? m_storage : nullptr; }
  T* End() const { return m_size ? m_storage + m_size : nullptr; }

  // New storage for twice the capacity (or 128 bytes' worth for an array without storage), at
  // least `needed` elements. Null when the allocation fails.
  T* Allocate(uint32_t needed, uint32_t& newCapacity) {
    // Capacity counts elements, not bytes. With a 4-byte T the first block holds 128 / 4 = 32
    // elements and the next 64; a T larger than 128 bytes starts with 1.
    uint64_t capacity = m_storage ? uint64_t(m_capacity) * 2 : (128 / sizeof(T) ? 128 / sizeof(T) : 1);
    if (capacity < needed) capacity = needed;
    // The 64-bit capacity lets the doubling pass 32 bits without wrapping, so this test can refuse
    // it before the byte size is computed.
    if (capacity > UINT32_MAX || capacity * sizeof(T) > SIZE_MAX / 2) return nullptr;
    T* storage = static_cast<T*>(::operator new(size_t(capacity) * sizeof(T), std::nothrow));
    if (storage) newCapacity = uint32_t(capacity);
    return storage;
  }

  // Success leaves room for at least `n` elements, usually more because of the doubling. When the
  // storage grows, pointers and references to elements become invalid; a failed allocation leaves
  // the array as it was.
  ZuResult Reserve(uint32_t n) {
    if (m_capacity >= n) return ZU_OK;
    uint32_t capacity = 0;
    T* storage = Allocate(n, capacity);
    if (!storage) return ZU_E_OUTOFMEMORY;
    for (uint32_t i = 0; i < m_size; i++) {
      // The new block is raw memory, so each element is copy-constructed there and its old object
      // destroyed before the old block is released.
      new (&storage[i]) T(m_storage[i]);
      m_storage[i].~T();
    }
    ::operator delete(m_storage);
    m_storage = storage;
    m_capacity = capacity;
    return ZU_OK;
  }

  ZuResult Add(const T& value) {
    if (m_size == UINT32_MAX) return ZU_E_OUTOFMEMORY;
    // `value` may be an element of this array: copy it before the storage moves.
    T copy(value);
    ZuResult r = Reserve(m_size + 1);
    if (ZU_FAILED(r)) return r;
    new (&m_storage[m_size]) T(copy);
    m_size++;
    return ZU_OK;
  }

  // Inserts `count` copies of `value` before `position` (null: at the end).
  ZuResult Insert(T* position, const T& value, uint32_t count) {
    // `position` must point into this array or at its end. The index is taken now because the
    // pointer means nothing once the storage has been replaced.
    uint32_t at = position ? uint32_t(position - m_storage) : m_size;
    if (count == 0 || (position && (position < m_storage || at > m_size))) return ZU_E_INVALIDARG;
    if (uint64_t(m_size) + count > UINT32_MAX) return ZU_E_OUTOFMEMORY;
    T copy(value);
    if (m_size + count > m_capacity) {
      uint32_t capacity = 0;
      T* storage = Allocate(m_size + count, capacity);
      if (!storage) return ZU_E_OUTOFMEMORY;
      for (uint32_t i = 0; i < m_size; i++) {
        // Elements from `at` on land `count` slots higher, which leaves the gap open in the new
        // block and spares a second move.
        new (&storage[i < at ? i : i + count]) T(m_storage[i]);
        m_storage[i].~T();
      }
      ::operator delete(m_storage);
      m_storage = storage;
      m_capacity = capacity;
    } else {
      // Runs from the last element down so that each target slot is raw or already vacated. With 5
      // elements, `at` 2 and `count` 2, the moves are 4 to 6, 3 to 5, 2 to 4, leaving slots 2 and
      // 3 for the new copies.
      for (uint32_t i = m_size; i > at; i--) {
        new (&m_storage[i - 1 + count]) T(m_storage[i - 1]);
        m_storage[i - 1].~T();
      }
    }
    for (uint32_t i = 0; i < count; i++) new (&m_storage[at + i]) T(copy);
    m_size += count;
    return ZU_OK;
  }

  // Removes the inclusive range [first, last].
  ZuResult Erase(T* first, T* last) {
    if (!first || !last || !m_storage || first < m_storage || last < first || first >= m_storage + m_size ||
        last >= m_storage + m_size)
      return ZU_E_INVALIDARG;
    uint32_t from = uint32_t(first - m_storage);
    uint32_t removed = uint32_t(last - first) + 1;
    // Closes the gap by assignment, then destroys the leftover tail. Erasing 1 to 2 of 6 elements
    // assigns 3, 4, 5 to 1, 2, 3 and destroys slots 4 and 5. Capacity stays the same.
    for (uint32_t i = from; i + removed < m_size; i++) m_storage[i] = m_storage[i + removed];
    for (uint32_t i = m_size - removed; i < m_size; i++) m_storage[i].~T();
    m_size -= removed;
    return ZU_OK;
  }
  ZuResult Erase(T* position) { return Erase(position, position); }
  ZuResult Erase(uint32_t index) {
    if (index >= m_size) return ZU_E_INVALIDARG;
    return Erase(m_storage + index, m_storage + index);
  }

  // Destroys the elements but keeps the block, so refilling up to the old capacity allocates
  // nothing.
  ZuResult Clear() {
    for (uint32_t i = 0; i < m_size; i++) m_storage[i].~T();
    m_size = 0;
    return ZU_OK;
  }

 private:
  uint32_t m_capacity = 0;
  uint32_t m_size = 0;
  // Slots below m_size hold live objects; those from m_size up to m_capacity are raw memory and
  // need placement new, not assignment.
  T* m_storage = nullptr;
};

// ------------------------------------------------------------------ HYX_List

template <class T>
class HYX_List {
 public:
  struct ListItem {
    ListItem* next;
    ListItem* prev;
    T value;
    explicit ListItem(const T& v) : next(nullptr), prev(nullptr), value(v) {}
  };

  class Iterator {
   public:
    Iterator() : m_item(nullptr) {}
    explicit Iterator(ListItem* item) : m_item(item) {}
    Iterator(const Iterator&) = default;
    Iterator& operator=(const Iterator&) = default;
    // Stepping past the end leaves the iterator null, equal to End(); dereferencing needs a
    // non-null item.
    Iterator& operator++() {
      if (m_item) m_item = m_item->next;
      return *this;
    }
    T& operator*() const { return m_item->value; }
    bool operator!=(const Iterator& other) const { return m_item != other.m_item; }
    bool operator==(const Iterator& other) const { return m_item == other.m_item; }
    explicit operator bool() const { return m_item != nullptr; }
    ListItem* Item() const { return m_item; }

   private:
    ListItem* m_item;
  };

  HYX_List() = default;
  HYX_List(const HYX_List&) = delete;
  HYX_List& operator=(const HYX_List&) = delete;
  ~HYX_List() { Clear(); }

  bool Empty() const { return m_count == 0; }
  uint32_t Count() const { return m_count; }
  ListItem* Head() const { return m_head; }
  ListItem* Tail() const { return m_tail; }
  Iterator Begin() const { return Iterator(m_head); }
  Iterator End() const { return Iterator(); }

  ZuResult Add(const T& value) {
    ListItem* item = new (std::nothrow) ListItem(value);
    if (!item) return ZU_E_OUTOFMEMORY;
    return Add(item);
  }

  // Takes over the node: Erase and Clear release it with delete, so it must come from new and be
  // in no other list, since its links are overwritten.
  ZuResult Add(ListItem* item) {
    if (!item) return ZU_E_POINTER;
    item->next = nullptr;
    item->prev = m_tail;
    if (m_tail) m_tail->next = item;
    else m_head = item;
    m_tail = item;
    m_count++;
    return ZU_OK;
  }

  // Unlinks without deleting, so the node then belongs to the caller. `item` must be in this list;
  // membership is not checked.
  ZuResult Detach(ListItem* item) {
    if (!item || m_count == 0) return ZU_E_FAIL;
    if (item->prev) item->prev->next = item->next;
    else m_head = item->next;
    if (item->next) item->next->prev = item->prev;
    else m_tail = item->prev;
    item->next = item->prev = nullptr;
    m_count--;
    return ZU_OK;
  }

  // The iterator, and any copy of it, dangles after success, so a loop has to advance before it
  // erases.
  ZuResult Erase(Iterator it) {
    ListItem* item = it.Item();
    if (!item) return ZU_E_FAIL;
    ZuResult r = Detach(item);
    if (ZU_SUCCEEDED(r)) delete item;
    return r;
  }

  // Deletes the nodes only. When T is a pointer, what it points to is left to the owner.
  ZuResult Clear() {
    ListItem* item = m_head;
    while (item) {
      // Read before the delete, since the link lives inside the node.
      ListItem* next = item->next;
      delete item;
      item = next;
    }
    m_count = 0;
    m_head = m_tail = nullptr;
    return ZU_OK;
  }

 private:
  uint32_t m_count = 0;
  ListItem* m_head = nullptr;
  ListItem* m_tail = nullptr;
};

// ------------------------------------------------------------------ HYX_String

class HYX_String {
 public:
  HYX_String() { Set("", 0); }
  HYX_String(const char* text) { Set(text ? text : "", text ? strlen(text) : 0); }
  // The first `count` bytes of `text` (fewer when the text ends before them).
  HYX_String(const char* text, uint32_t count) { Set(text ? text : "", text ? strnlen(text, count) : 0); }
  explicit HYX_String(int number) {
    char digits[32];
    snprintf(digits, sizeof digits, "%d", number);
    Set(digits, strlen(digits));
  }
  HYX_String(const HYX_String& other) { Set(other.m_text, strlen(other.m_text)); }
  ~HYX_String() { free(m_text); }

  HYX_String& operator=(const char* text) {
    if (text != m_text) {
      char* old = m_text;
      // The new copy is made before the old buffer is freed, so `text` may point into this string,
      // for example at its third character.
      Set(text ? text : "", text ? strlen(text) : 0);
      free(old);
    }
    return *this;
  }
  HYX_String& operator=(const HYX_String& other) { return *this = other.m_text; }

  // Becomes the first `count` bytes of `text` (which must not lie inside this string).
  void Assign(const char* text, uint32_t count) {
    free(m_text);
    Set(text ? text : "", text ? strnlen(text, count) : 0);
  }

  HYX_String& Append(const char* text) {
    if (!text) return *this;
    size_t old_len = strlen(m_text);
    size_t add = strlen(text);
    // `text` may point into this string's buffer, which realloc may move.
    const uintptr_t at = reinterpret_cast<uintptr_t>(text), own = reinterpret_cast<uintptr_t>(m_text);
    const bool inside = at >= own && at <= own + old_len;
    char* grown = static_cast<char*>(realloc(m_text, old_len + add + 1));
    if (!grown) abort();  // a process out of memory here cannot go on
    if (inside) text = grown + (at - own);
    // The length was measured beforehand because appending a string to itself overwrites its
    // terminator: "ab" copies 2 bytes to offset 2, and the next line ends it at 4.
    memmove(grown + old_len, text, add);
    grown[old_len + add] = '\0';
    m_text = grown;
    return *this;
  }
  HYX_String& operator+=(const char* text) { return Append(text); }
  HYX_String& operator+=(const HYX_String& other) { return Append(other.m_text); }

  // Removes `count` characters at `pos`; a `pos` beyond the end changes nothing.
  HYX_String& Erase(uint32_t pos, uint32_t count) {
    size_t len = strlen(m_text);
    if (pos <= len) {
      // Subtracting avoids the overflow that pos + count could have. For "abcdef", pos 4 and count
      // 10 become count 2, and the move then carries just the terminator.
      if (count > len - pos) count = uint32_t(len - pos);
      memmove(m_text + pos, m_text + pos + count, len - pos - count + 1);
    }
    return *this;
  }

  HYX_String SubString(uint32_t pos, uint32_t count) const {
    size_t len = strlen(m_text);
    // A `pos` equal to the length passes and gives an empty string; `count` is cut at the text's
    // end by the constructor.
    if (pos > len) return HYX_String();
    return HYX_String(m_text + pos, count);
  }

  int Compare(const char* text) const { return strcmp(m_text, text ? text : ""); }
  uint32_t Size() const { return uint32_t(strlen(m_text)); }
  // Borrowed pointer: an assignment or append may free or move the buffer, as does the
  // destructor's free.
  const char* C_str() const { return m_text; }
  operator const char*() const { return m_text; }
  char operator[](uint32_t pos) const { return m_text[pos]; }

 private:
  // Overwrites m_text without freeing it, so the caller must release or save the old buffer first.
  void Set(const char* text, size_t count) {
    m_text = static_cast<char*>(malloc(count + 1));
    if (!m_text) abort();  // a process out of memory here cannot go on
    memcpy(m_text, text, count);
    m_text[count] = '\0';
  }

  // Never null after construction, as Set and Append abort when allocation fails; the other
  // methods rely on this and pass it to strlen unchecked.
  char* m_text;
};
