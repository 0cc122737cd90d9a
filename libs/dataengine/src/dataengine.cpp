// The data engine: named parameters in the shared item store, typed access by name, and the
// presentation functions bound to each parameter.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "dataengine.h"
#include "dataengine_internal.h"
#include "gfxshm/gfxshm.h"

namespace {

// Keeps a per-process table of parameters whose values live in shared memory, and calls the bound
// functions when a value goes in through a notifying setter. Connecting comes first: it creates
// the store and the function manager, attaches the segments and fills the table, either from items
// that exist or by registering new ones. After that an access hashes the name, finds the local
// entry and turns its offset into the shared item. Scalar and block writes go through the store,
// which does the locking, and the callbacks run afterwards in the calling thread.
const char kSource[] = "corv_ozmo_dengine";

using dataengine::ListAddTail;
using dataengine::ListDel;
using dataengine::ListInit;

// Matches on the hashed id, not the text, so two names with the same hash would reach the same
// entry. The list links sit inside the entries, hence the step back by the offset of link. Returns
// null until a connect has allocated the table.
DeLocalItem* FindLocal(DataEngine* de, const char* name) {
  if (!de->items) return nullptr;
  const uint32_t id = dataengine::NameId(name);
  for (DeList* l = de->itemList.next; l && l != &de->itemList; l = l->next) {
    DeLocalItem* item = reinterpret_cast<DeLocalItem*>(reinterpret_cast<uint8_t*>(l) - offsetof(DeLocalItem, link));
    if (item->id == id) return item;
  }
  return nullptr;
}

// Works the address out from the offset on each call, and item_by_index checks the bounds. With
// the 48-byte header and 12-byte items, offset 72 gives (72 - 48) / 12 = index 2.
ShmItem* Shared(DataEngine* de, const DeLocalItem* item) {
  if (!de->store || !de->store->shmem) return nullptr;
  const uint32_t index = (item->offset - DATAITEM_HEADER_SIZE) / sizeof(ShmItem);
  return de->store->item_by_index(de->store, index);
}

// Runs the callbacks in the order they were bound, before the setter returns. The entries belong
// to this process, so a set made here does not call functions bound in another program. The cast
// needs link to be the first member of DeFuncEntry. The next link is read after a callback
// returns, so a callback must not destroy the engine.
void Notify(DeLocalItem* item, intptr_t value, intptr_t size) {
  for (DeList* l = item->funcs.next; l != &item->funcs; l = l->next) {
    auto* f = reinterpret_cast<DeFuncEntry*>(l);
    if (f->func) f->func(value, size);
  }
}

// The fixed-width types ignore the size the caller passes; a binary item keeps it as the length of
// its block.
uint32_t SizeOfType(int type, uint32_t size) {
  switch (type) {
    case DE_TYPE_BYTE: return 1;
    case DE_TYPE_16BIT: return 2;
    case DE_TYPE_32BIT: return 4;
    default: return size;
  }
}

// Slots are handed out in order and not given back. The caller raises count once the slot is
// filled.
DeLocalItem* NextLocal(DataEngine* de) { return de->count < de->capacity ? &de->items[de->count] : nullptr; }

// A name already in the local table gets its existing item back, with type and size left as they
// were. A binary parameter needs the binary segment, so it is refused when the connect did not ask
// for one.
ShmItem* RegParam(DataEngine* de, const char* name, int type, uint32_t size) {
  if (!de->store || !de->items || type < DE_TYPE_BYTE || type > DE_TYPE_BINARY) return nullptr;
  if (type == DE_TYPE_BINARY && !de->store->has_bin(de->store)) return nullptr;
  if (DeLocalItem* known = FindLocal(de, name)) return Shared(de, known);
  ShmDataItem* s = de->store;
  s->lock(s);
  // The local slot is looked up before the append, so a full local table uses up no shared slot or
  // block space.
  DeLocalItem* local = NextLocal(de);
  ShmItem* item = local ? s->append_item(s, name, type, SizeOfType(type, size)) : nullptr;
  if (item) {
    local->id = item->id;
    local->offset = uint32_t(reinterpret_cast<uint8_t*>(item) - reinterpret_cast<uint8_t*>(s->shmem));
    local->type = type;
    ListInit(&local->funcs);
    ListAddTail(&local->link, &de->itemList);
    de->count++;
    // append_item fills the slot at item_number but does not move the number. Until count_item
    // does, another append would take the same slot, so both have to happen under one lock.
    s->count_item(s);
  }
  s->unlock(s);
  if (item)
    GFX_TRACE(kSource, 6, "a new local data_item %d is allocated,id :%x,offset:%d \n", int(local - de->items), local->id,
              int(local->offset));
  return item;
}

// For a name that is already registered this writes the initial value again. It calls the store
// directly, so no callbacks run.
ShmItem* RegParamWithInit(DataEngine* de, const char* name, int type, intptr_t initial, uint32_t size) {
  ShmItem* item = RegParam(de, name, type, size);
  if (!item) return nullptr;
  DeLocalItem* local = FindLocal(de, name);
  GFX_TRACE(kSource, 6, "ok before set the init value\n");
  ShmDataItem* s = de->store;
  switch (type) {
    // The cast keeps the low byte with its sign: an initial 200 becomes -56, stored as 0xFFFFFFC8,
    // and GetScalar reads -56 back.
    case DE_TYPE_BYTE: s->SetByteValue(s, local->offset, int8_t(initial)); break;
    case DE_TYPE_16BIT: s->Set16BitValue(s, local->offset, int16_t(initial)); break;
    case DE_TYPE_32BIT: s->Set32BitValue(s, local->offset, int32_t(initial)); break;
    case DE_TYPE_BINARY:
      // Here initial is the address of the source data. item->size bytes are read from it, so the
      // source must be at least as long as the registered block; null leaves the block as it is.
      if (initial) s->CopyBlock(s, local->offset, reinterpret_cast<const void*>(initial), item->size);
      break;
    default: GFX_TRACE(kSource, 2, "Wrong data type, I will return\n"); return nullptr;
  }
  GFX_TRACE(kSource, 6, "a new local data_item %d is allocated,id :%x,offset:%d value is %d\n", int(local - de->items),
            local->id, int(local->offset), int(item->value));
  return item;
}

// Returns a pointer straight into shared memory. Writing through it takes no lock and runs no
// callbacks. When the parameter is not found, *type is left untouched.
void* ValueAddress(DataEngine* de, const char* name, int* type) {
  DeLocalItem* local = FindLocal(de, name);
  ShmItem* item = local ? Shared(de, local) : nullptr;
  if (!item) return nullptr;
  if (type) *type = local->type;
  // A binary item's value is the start of its block within the binary segment; a scalar's value is
  // the data itself.
  if (local->type == DE_TYPE_BINARY) return de->store->block_address(de->store, item->value);
  return &item->value;
}

// The entry owns copies of both names, and Destroy frees them. Appending at the tail gives Notify
// its calling order.
bool AddEntry(DeLocalItem* local, const char* func_name, const char* item_name, DePresentFunc func) {
  auto* e = static_cast<DeFuncEntry*>(calloc(1, sizeof(DeFuncEntry)));
  if (!e) return false;
  e->funcName = func_name ? strdup(func_name) : nullptr;
  e->itemName = item_name ? strdup(item_name) : nullptr;
  e->func = func;
  ListAddTail(&e->link, &local->funcs);
  return true;
}

// Binding by address stores no names, so PrintItems does not list such a function. Duplicates are
// not filtered: a function attached twice is called twice.
int AttachFunction(DataEngine* de, const char* name, DePresentFunc func) {
  DeLocalItem* local = FindLocal(de, name);
  if (!local) return 0;
  return AddEntry(local, nullptr, nullptr, func) ? 1 : 0;
}

int RegPresentByName(DataEngine* de, const char* name, const char* library, const char* function) {
  DeLocalItem* local = FindLocal(de, name);
  // The parameter is looked up first, so an unknown name does not cause a library to be loaded.
  if (!local || !de->funcman) return 0;
  // load_func takes the function before the library, the reverse of this function's own
  // parameters.
  void* address = de->funcman->load_func(de->funcman, function, library);
  if (!address) return 0;
  if (!AddEntry(local, function, name, reinterpret_cast<DePresentFunc>(address))) return 0;
  GFX_TRACE(kSource, 6, "function %s in library %s for item %s is registered\n", function, library, name);
  return 1;
}

// --- scalar access ---

int GetScalar(DataEngine* de, const char* name, int bytes) {
  DeLocalItem* local = FindLocal(de, name);
  ShmItem* item = local ? Shared(de, local) : nullptr;
  // A missing parameter gives -1, which a caller cannot tell from a stored -1.
  if (!item) return -1;
  switch (bytes) {
    // Narrowing restores the sign: a low byte of 0xFF reads as -1.
    case 1: return int8_t(item->value);
    case 2: return int16_t(item->value);
    default: return int32_t(item->value);
  }
}

void SetScalar(DataEngine* de, const char* name, int32_t value, int bytes, bool notify) {
  DeLocalItem* local = FindLocal(de, name);
  if (!local || !de->store) return;
  ShmDataItem* s = de->store;
  int ok;
  switch (bytes) {
    case 1: ok = s->SetByteValue(s, local->offset, int8_t(value)); break;
    case 2: ok = s->Set16BitValue(s, local->offset, int16_t(value)); break;
    default: ok = s->Set32BitValue(s, local->offset, value); break;
  }
  // The store also reports success when the value was already there, so the callbacks run on a
  // repeated set too. It has released the lock by now, so a callback can call setters itself.
  // Scalars pass 0 as the size.
  if (ok && notify) Notify(local, value, 0);
}

int GetByte(DataEngine* de, const char* name) { return GetScalar(de, name, 1); }
void SetByteNotify(DataEngine* de, const char* name, int8_t v) { SetScalar(de, name, v, 1, true); }
void SetByte(DataEngine* de, const char* name, int8_t v) { SetScalar(de, name, v, 1, false); }
int Get16(DataEngine* de, const char* name) { return GetScalar(de, name, 2); }
void Set16Notify(DataEngine* de, const char* name, int16_t v) { SetScalar(de, name, v, 2, true); }
int32_t Get32(DataEngine* de, const char* name) { return GetScalar(de, name, 4); }
void Set32Notify(DataEngine* de, const char* name, int32_t v) { SetScalar(de, name, v, 4, true); }
void Set32(DataEngine* de, const char* name, int32_t v) { SetScalar(de, name, v, 4, false); }

// --- blocks ---

void* GetBlock(DataEngine* de, const char* name, void* buffer, uint32_t length) {
  DeLocalItem* local = FindLocal(de, name);
  ShmItem* item = local ? Shared(de, local) : nullptr;
  // The whole block is copied or nothing: for a 16-byte block a 32-byte buffer gets 16 bytes,
  // while an 8-byte buffer gets null.
  if (!item || !buffer || length < item->size) return nullptr;
  const void* block = de->store->block_address(de->store, item->value);
  if (!block) return nullptr;
  memcpy(buffer, block, item->size);
  return buffer;
}

// Writes from the start of the block, and a shorter length leaves the rest of it unchanged. The
// callbacks get the caller's own buffer, not the shared block, so they should not keep the pointer
// beyond the call.
void SetBlockNotify(DataEngine* de, const char* name, const void* data, uint32_t length) {
  DeLocalItem* local = FindLocal(de, name);
  if (!local || !de->store) return;
  if (de->store->CopyBlock(de->store, local->offset, data, length))
    Notify(local, reinterpret_cast<intptr_t>(data), intptr_t(length));
}

// The low `bytes` bytes of the 32-bit word at byte `at` of the block, or -1.
int32_t GetInBlock(DataEngine* de, const char* name, uint32_t at, int bytes) {
  DeLocalItem* local = FindLocal(de, name);
  ShmItem* item = local ? Shared(de, local) : nullptr;
  // Four bytes must fit even for a one-byte read, so in an 8-byte block the highest usable
  // position is 4. The 64-bit sum keeps a huge position from wrapping past the check.
  if (!item || uint64_t(at) + 4 > item->size) return -1;
  const uint8_t* block = static_cast<const uint8_t*>(de->store->block_address(de->store, item->value));
  if (!block) return -1;
  uint32_t w;
  // memcpy allows a position that is not a multiple of four.
  memcpy(&w, block + at, 4);
  switch (bytes) {
    // Zero-extended, unlike GetScalar: a byte of 0xFF comes back as 255, so -1 still marks a
    // failure here.
    case 1: return w & 0xFF;
    case 2: return w & 0xFFFF;
    default: return int32_t(w);
  }
}

void SetInBlockNotify(DataEngine* de, const char* name, uint32_t value, uint32_t at, int bytes) {
  DeLocalItem* local = FindLocal(de, name);
  ShmItem* item = local ? Shared(de, local) : nullptr;
  if (!item) return;
  ShmDataItem* s = de->store;
  int ok;
  switch (bytes) {
    case 1: ok = s->SetByteInBlock(s, local->offset, at, uint8_t(value)); break;
    case 2: ok = s->Set16BitInBlock(s, local->offset, at, uint16_t(value)); break;
    default: ok = s->SetWordInBlock(s, local->offset, at, value); break;
  }
  // The callbacks get the whole block in shared memory and its full size, not the part that
  // changed.
  if (ok) Notify(local, reinterpret_cast<intptr_t>(s->block_address(s, item->value)), intptr_t(item->size));
}

int GetByteInBlock(DataEngine* de, const char* name, uint32_t at) { return GetInBlock(de, name, at, 1); }
void SetByteInBlockNotify(DataEngine* de, const char* name, uint8_t v, uint32_t at) { SetInBlockNotify(de, name, v, at, 1); }
int Get16InBlock(DataEngine* de, const char* name, uint32_t at) { return GetInBlock(de, name, at, 2); }
void Set16InBlockNotify(DataEngine* de, const char* name, uint16_t v, uint32_t at) { SetInBlockNotify(de, name, v, at, 2); }
int32_t GetWordInBlock(DataEngine* de, const char* name, uint32_t at) { return GetInBlock(de, name, at, 4); }
void SetWordInBlockNotify(DataEngine* de, const char* name, uint32_t v, uint32_t at) { SetInBlockNotify(de, name, v, at, 4); }

// Pushes the current value to the bound functions without changing it. Returns 1 even when no
// function is bound.
int RealizeByItem(DataEngine* de, const char* name) {
  DeLocalItem* local = FindLocal(de, name);
  ShmItem* item = local ? Shared(de, local) : nullptr;
  if (!item) return 0;
  switch (local->type) {
    case DE_TYPE_BYTE: Notify(local, int8_t(item->value), 0); return 1;
    case DE_TYPE_16BIT: Notify(local, int16_t(item->value), 0); return 1;
    case DE_TYPE_32BIT: Notify(local, int32_t(item->value), 0); return 1;
    case DE_TYPE_BINARY:
      Notify(local, reinterpret_cast<intptr_t>(de->store->block_address(de->store, item->value)), intptr_t(item->size));
      return 1;
    default: GFX_TRACE(kSource, 2, "Wrong data type\n"); return 0;
  }
}

void PrintItems(DataEngine* de) {
  GFX_TRACE(kSource, 3, "the local data items will be printed\n");
  int i = 0;
  for (DeList* l = de->itemList.next; l && l != &de->itemList; l = l->next, i++) {
    DeLocalItem* item = reinterpret_cast<DeLocalItem*>(reinterpret_cast<uint8_t*>(l) - offsetof(DeLocalItem, link));
    GFX_TRACE(kSource, 3, "##### %dth item, id:%x,offset:%d,datatype:%d#####\n", i, item->id, int(item->offset),
              int(item->type));
    if (de->store) de->store->PrintShmItemByOffset(de->store, item->type, item->offset);
    GFX_TRACE(kSource, 3, "functions list:\n");
    for (DeList* f = item->funcs.next; f != &item->funcs; f = f->next) {
      auto* e = reinterpret_cast<DeFuncEntry*>(f);
      // Functions attached by address have no name to print.
      if (e->funcName) GFX_TRACE(kSource, 3, "%s->", e->funcName);
    }
  }
  GFX_TRACE(kSource, 3, "finished print the local data items\n");
}

void LogHeader(DataEngine* de, const char* text) {
  GFX_TRACE(kSource, 6, "%s", text);
  de->store->print_shm_header(de->store);
}

// The store and the function manager survive a failed connect, so a retry reuses them. A call
// after a successful connect returns 1 without looking at the new request's contents.
int __do_connect_de(DataEngine* de, const DeConnectRequest* request) {
  if (!request) return 0;
  if (!de->store) de->store = new_shm_dataitem();
  if (!de->funcman) de->funcman = new_module();
  if (!de->store || !de->funcman) return 0;
  if (de->items) return 1;  // connected already
  ShmDataItem* s = de->store;
  if (!s->__do_allocate_shmem(s, request->itemCount)) return 0;
  LogHeader(de, "After allocate shared memory\n");
  if (request->wantBin) {
    if (!s->__do_allocate_shmembin(s, request->binSize)) {
      // Dropping the item segment sets shmem back to null, so a retry allocates it afresh.
      s->detach_shmem(s);
      return 0;
    }
    LogHeader(de, "After allocate shared bin memory\n");
  }
  // At least one entry is allocated, because a non-null items marks the engine as connected and
  // calloc of zero entries may return null. The capacity still stays 0 in that case.
  de->items = static_cast<DeLocalItem*>(calloc(request->itemCount ? request->itemCount : 1, sizeof(DeLocalItem)));
  if (!de->items) return 0;
  de->capacity = request->itemCount;
  de->count = 0;
  // Has to be read before attach_user, which writes the signature this test looks for; afterwards
  // every segment would look initialised.
  const bool initialised = s->initialised(s) != 0;
  s->attach_user(s);
  LogHeader(de, "After allocation and initialization for shared memory\n");
  const DeParamDef* defs = request->params;
  const uint32_t count = defs ? request->paramCount : 0;
  if (initialised) {
    // Joining the items another program made: each definition finds its item by its name's id.
    for (uint32_t i = 0; i < count && de->count < de->capacity; i++) {
      ShmItem* item = s->find_item_by_id(s, dataengine::NameId(defs[i].name));
      // A definition without a shared item is skipped. For those found, the values already in
      // shared memory stay, and the definition's own initial value is not used.
      if (!item) continue;
      DeLocalItem* local = &de->items[de->count++];
      local->id = item->id;
      local->offset = uint32_t(reinterpret_cast<uint8_t*>(item) - reinterpret_cast<uint8_t*>(s->shmem));
      // The type comes from this program's definition, since AppendItem records only id, size and
      // value in the shared item.
      local->type = defs[i].type;
      ListInit(&local->funcs);
      // The entry must be in the list before the functions are bound, because RegPresentByName
      // finds it by name.
      ListAddTail(&local->link, &de->itemList);
      for (uint32_t f = 0; f < defs[i].funcCount; f++)
        RegPresentByName(de, defs[i].name, defs[i].funcs[f].library, defs[i].funcs[f].funcName);
    }
  } else {
    for (uint32_t i = 0; i < count; i++) {
      const DeParamDef& d = defs[i];
      // For a binary parameter the block's address travels in the same argument as a scalar's
      // value.
      const intptr_t initial = d.type == DE_TYPE_BINARY ? reinterpret_cast<intptr_t>(d.block) : intptr_t(d.value);
      // The first parameter that cannot be registered ends the loop. Those before it stay
      // registered, and the connect still returns 1.
      if (!RegParamWithInit(de, d.name, d.type, initial, d.size)) {
        GFX_TRACE(kSource, 0, "Sth. wrong when register parameter %s\n", d.name ? d.name : "");
        break;
      }
      for (uint32_t f = 0; f < d.funcCount; f++) {
        if (d.funcs[f].func) AttachFunction(de, d.name, d.funcs[f].func);
        else RegPresentByName(de, d.name, d.funcs[f].library, d.funcs[f].funcName);
      }
    }
  }
  LogHeader(de, "After connect to dataengine\n");
  PrintItems(de);
  return 1;
}

// Frees the callback entries first, because their list heads lie inside the items array. The
// entries of itemList lie there too, so one free releases them without unlinking.
int Destroy(DataEngine* de) {
  for (uint32_t i = 0; de->items && i < de->count; i++) {
    DeLocalItem* item = &de->items[i];
    while (!dataengine::ListEmpty(&item->funcs)) {
      auto* e = reinterpret_cast<DeFuncEntry*>(item->funcs.next);
      ListDel(&e->link);
      free(e->funcName);
      free(e->itemName);
      free(e);
    }
  }
  free(de->items);
  if (de->funcman) de->funcman->free(de->funcman);
  // Leaves the shared segments as well as freeing the store, so values stay available to other
  // programs that are still attached.
  if (de->store) de->store->release(de->store);
  free(de);
  return 1;
}

int FreePointer(DataEngine*, void* pointer) {
  if (pointer) free(pointer);
  return 1;
}

}  // namespace

// The zeroed store, funcman and items mean "not connected". Lookups by name then find nothing, and
// __do_connect_de fills the fields in.
DataEngine* new_data_engine(void) {
  auto* de = static_cast<DataEngine*>(calloc(1, sizeof(DataEngine)));
  if (!de) return nullptr;
  // The list head must point to itself before the first ListAddTail, which follows head->prev.
  ListInit(&de->itemList);
  de->__do_reg_param = RegParam;
  de->__do_reg_param_withinitvalue = RegParamWithInit;
  de->value_address = ValueAddress;
  de->attach_function = AttachFunction;
  de->__do_reg_prsntfunc_byname = RegPresentByName;
  de->get_byte = GetByte;
  de->set_byte_notify = SetByteNotify;
  de->set_byte = SetByte;
  de->get_16bit = Get16;
  de->set_16bit_notify = Set16Notify;
  de->set_16bit_notify2 = Set16Notify;
  de->get_32bit = Get32;
  de->set_32bit_notify = Set32Notify;
  de->set_32bit = Set32;
  de->get_block = GetBlock;
  de->set_block_notify = SetBlockNotify;
  de->set_block_notify2 = SetBlockNotify;
  de->get_byte_in_block = GetByteInBlock;
  de->set_byte_in_block_notify = SetByteInBlockNotify;
  de->get_16bit_in_block = Get16InBlock;
  de->set_16bit_in_block_notify = Set16InBlockNotify;
  de->get_word_in_block = GetWordInBlock;
  de->set_word_in_block_notify = SetWordInBlockNotify;
  de->__do_connect_de = __do_connect_de;
  de->destroy = Destroy;
  de->__do_realize_prsntfunc_byitem = RealizeByItem;
  de->find_local_item = FindLocal;
  de->free = FreePointer;
  de->print_data_items = PrintItems;
  return de;
}
