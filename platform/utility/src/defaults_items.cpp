// Defaults items: the container format of ./Misc/vdl_dft.bin and its lookup.
//
// A container is a 12-byte header ("DMC", format 1, body length, item count) followed by its
// items; an item is an 8-byte header (kind, name length, data length), its name and its data, each
// padded to 4 bytes. A container item's data is a whole nested container. All numbers are
// big-endian. See platform/utility/README.md.
//
// A lookup gets only a pointer, so the buffers it may read are registered with their sizes
// (Corv_Util_DM_Register, which also checks the whole file). Every read of a lookup is bounded by
// the end of the registered buffer that holds the pointer: a damaged or foreign pointer yields null,
// never a read outside the buffer.
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "DefaultsFile.h"
#include "Utility.h"
#include "platform/bytes.h"

namespace {

const int kModule = 2;  // the display layer's trace entry
const uint8_t kMagic[4] = {'D', 'M', 'C', 1};
const size_t kContainerHeader = 12;
const size_t kItemHeader = 8;
const uint8_t kLeaf = 1;
const uint8_t kContainer = 2;

size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }

bool ValidName(const uint8_t* name, size_t size) {
  if (size == 0 || size > utility::kDefaultsMaxName) return false;
  for (size_t i = 0; i < size; i++)
    if (name[i] < '!' || name[i] > '~') return false;
  return true;
}

// Reads a container header; `body` covers the items, `r` moves past the whole container.
bool OpenContainer(plat::ByteReader& r, plat::ByteReader* body, uint16_t* count) {
  const uint8_t* magic = r.Bytes(sizeof kMagic);
  uint32_t length = r.U32();
  *count = r.U16();
  r.U16();
  if (!r.ok() || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
  *body = r.Sub(length);
  return body->ok();
}

struct ItemView {
  uint8_t kind;
  const uint8_t* name;
  size_t name_size;
  const uint8_t* data;
  size_t data_size;
};

// Reads the next item of a container body.
bool NextItem(plat::ByteReader& body, ItemView* item) {
  item->kind = body.U8();
  item->name_size = body.U8();
  body.U16();
  item->data_size = body.U32();
  item->name = body.Bytes(item->name_size);
  body.Skip(Padded(item->name_size) - item->name_size);
  item->data = body.Bytes(item->data_size);
  body.Skip(Padded(item->data_size) - item->data_size);
  return body.ok() && item->name && item->data && (item->kind == kLeaf || item->kind == kContainer);
}

// --- checking and decoding a whole file ---

struct Checker {
  const uint8_t* base;
  std::string* error;

  bool Fail(const uint8_t* at, const char* what) {
    if (error) *error = std::string(what) + " at offset " + std::to_string(at - base);
    return false;
  }

  // A container that fills exactly `size` bytes at `at`.
  bool Container(const uint8_t* at, size_t size, int depth, std::vector<utility::DefaultsItem>* out) {
    if (depth > utility::kDefaultsMaxDepth) return Fail(at, "containers nested too deep");
    plat::ByteReader r(at, size);
    plat::ByteReader body;
    uint16_t count = 0;
    if (!OpenContainer(r, &body, &count)) return Fail(at, "bad container header or length");
    if (r.remaining() != 0) return Fail(at, "container length does not match its space");
    std::set<std::string> names;
    for (uint16_t i = 0; i < count; i++) {
      const uint8_t* item_at = body.current();
      ItemView item;
      if (!NextItem(body, &item)) return Fail(item_at, "bad item header or length");
      if (!ValidName(item.name, item.name_size)) return Fail(item_at, "bad item name");
      std::string name(reinterpret_cast<const char*>(item.name), item.name_size);
      if (!names.insert(name).second) return Fail(item_at, "duplicate item name");
      utility::DefaultsItem decoded;
      if (out) decoded.name = name;
      if (item.kind == kContainer) {
        if (!Container(item.data, item.data_size, depth + 1, out ? &decoded.items : nullptr)) return false;
        decoded.container = true;
      } else if (out) {
        decoded.data.assign(item.data, item.data + item.data_size);
      }
      if (out) out->push_back(std::move(decoded));
    }
    if (body.remaining() != 0) return Fail(body.current(), "bytes after the last item");
    return true;
  }
};

// --- encoding ---

bool EncodeContainer(const std::vector<utility::DefaultsItem>& items, int depth, const std::string& path,
                     std::vector<uint8_t>& out, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (depth > utility::kDefaultsMaxDepth) return fail(path + ": containers nested too deep");
  if (items.size() > utility::kDefaultsMaxItems) return fail(path + ": too many items");
  const size_t start = out.size();
  plat::ByteWriter w(out);
  w.Bytes(kMagic, sizeof kMagic);
  w.U32(0);  // body length, patched below
  w.U16(static_cast<uint16_t>(items.size()));
  w.U16(0);
  std::set<std::string> names;
  for (const utility::DefaultsItem& item : items) {
    std::string where = path.empty() ? item.name : path + "/" + item.name;
    if (!ValidName(reinterpret_cast<const uint8_t*>(item.name.data()), item.name.size()))
      return fail(where + ": bad item name (1 to 64 characters from '!' to '~')");
    if (!names.insert(item.name).second) return fail(where + ": duplicate item name");
    const size_t item_start = out.size();
    plat::ByteWriter iw(out);
    iw.U8(item.container ? kContainer : kLeaf);
    iw.U8(static_cast<uint8_t>(item.name.size()));
    iw.U16(0);
    iw.U32(0);  // data length, patched below
    iw.Bytes(item.name.data(), item.name.size());
    iw.Fill(0, Padded(item.name.size()) - item.name.size());
    const size_t data_start = out.size();
    if (item.container) {
      if (!EncodeContainer(item.items, depth + 1, where, out, error)) return false;
    } else {
      out.insert(out.end(), item.data.begin(), item.data.end());
    }
    const size_t data_size = out.size() - data_start;
    if (data_size > 0xFFFFFFFFu) return fail(where + ": item too large");
    out.resize(data_start + Padded(data_size), 0);
    plat::ByteWriter patch(out.data() + item_start, kItemHeader);
    patch.U8(item.container ? kContainer : kLeaf);
    patch.U8(static_cast<uint8_t>(item.name.size()));
    patch.U16(0);
    patch.U32(static_cast<uint32_t>(data_size));
  }
  const size_t body = out.size() - start - kContainerHeader;
  if (body > 0xFFFFFFFFu - kContainerHeader) return fail((path.empty() ? "file" : path) + ": too large");
  plat::ByteWriter patch(out.data() + start + 4, 4);
  patch.U32(static_cast<uint32_t>(body));
  return true;
}

// --- registered buffers ---

struct Registry {
  std::mutex mutex;
  std::map<const uint8_t*, size_t> buffers;  // start -> size
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: lookups may run during exit
  return *registry;
}

// The end of the registered buffer holding `p`, or null.
const uint8_t* BufferEnd(const uint8_t* p) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.buffers.upper_bound(p);
  if (it == r.buffers.begin()) return nullptr;
  --it;
  const uint8_t* end = it->first + it->second;
  return p < end ? end : nullptr;
}

void* Lookup(void* container, const char* name, unsigned int* size) {
  if (!container || !name) return nullptr;
  const uint8_t* at = static_cast<const uint8_t*>(container);
  const uint8_t* end = BufferEnd(at);
  if (!end) {
    MSG_TRACE_TAB(kModule, -1, "defaults item %s: %p is not in a registered defaults buffer\n", name, container);
    return nullptr;
  }
  plat::ByteReader r(at, static_cast<size_t>(end - at));
  plat::ByteReader body;
  uint16_t count = 0;
  if (!OpenContainer(r, &body, &count)) return nullptr;
  const size_t name_size = std::strlen(name);
  for (uint16_t i = 0; i < count; i++) {
    ItemView item;
    if (!NextItem(body, &item)) return nullptr;
    if (item.name_size == name_size && std::memcmp(item.name, name, name_size) == 0) {
      if (size) *size = static_cast<unsigned int>(item.data_size);
      return const_cast<uint8_t*>(item.data);
    }
  }
  return nullptr;
}

}  // namespace

namespace utility {

bool EncodeDefaults(const std::vector<DefaultsItem>& items, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  if (!EncodeContainer(items, 0, "", out, error)) {
    out.clear();
    return false;
  }
  return true;
}

bool DecodeDefaults(const void* data, size_t size, std::vector<DefaultsItem>* items, std::string* error) {
  if (items) items->clear();
  if (!data) {
    if (error) *error = "no data";
    return false;
  }
  Checker checker{static_cast<const uint8_t*>(data), error};
  return checker.Container(checker.base, size, 0, items);
}

}  // namespace utility

extern "C" {

int Corv_Util_DM_Register(const void* buffer, unsigned int size) {
  std::string error;
  if (!utility::DecodeDefaults(buffer, size, nullptr, &error)) {
    MSG_TRACE_TAB(kModule, -1, "defaults file refused: %s\n", error.c_str());
    return -1;
  }
  const uint8_t* start = static_cast<const uint8_t*>(buffer);
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A buffer that overlaps an older one replaces it (the memory was freed and reused).
  for (auto it = r.buffers.begin(); it != r.buffers.end();) {
    if (it->first < start + size && start < it->first + it->second) it = r.buffers.erase(it);
    else ++it;
  }
  r.buffers[start] = size;
  return 0;
}

void Corv_Util_DM_Unregister(const void* buffer) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.buffers.erase(static_cast<const uint8_t*>(buffer));
}

void* Corv_Util_DM_GetItem(void* container, const char* name) { return Lookup(container, name, nullptr); }

void* Corv_Util_DM_GetItemSize(void* container, const char* name, unsigned int* size) {
  return Lookup(container, name, size);
}

}  // extern "C"
