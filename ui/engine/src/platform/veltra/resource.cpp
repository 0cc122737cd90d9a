// The resource index: reading resource.rs, and making, keeping and closing the objects it names.
#include <cstring>
#include <new>

#include "pelo/display.h"
#include "pelo/font.h"
#include "pelo/image.h"
#include "pelo/resource.h"
#include "platform/files.h"

namespace peloxx {
namespace {
// Reads the index once, in the constructor, into a vector of entries with a kind and a path, and
// makes the objects on demand. An Open call finds its entry by index and kind, makes the object on
// first use and keeps it under one Hold, so later calls return the same object. Close gives that
// Hold back, and the next Open makes the object anew.
constexpr char kPeloSource[] = "src/platform/veltra/resource";

// Index files are small text files; this bounds what is read of one.
constexpr size_t kLargestIndexFile = 16u << 20;
}  // namespace

Resource::Resource(const char* path) {
  const std::string index = path ? path : "";
  const size_t slash = index.rfind('/');
  // The slash is kept so that names can be appended directly: "ui/resource.rs" gives "ui/". A path
  // without a slash gives an empty directory.
  const std::string directory = slash == std::string::npos ? std::string() : index.substr(0, slash + 1);
  if (directory.size() >= kDirectoryField) {
    PELO_REPORT(EPathTooLong(index.c_str(), kDirectoryField - 1));
    return;
  }
  directory_ = directory;
  std::vector<uint8_t> file;
  if (!path || !plat::ReadWholeFile(index, file, kLargestIndexFile)) {
    PELO_REPORT(EFileFailure(index.c_str()));
    return;
  }
  ResourceIndexText text = ReadResourceIndexText(file.data(), file.size());
  // This is the declared count, which can exceed the lines found: 10 declared with 7 present
  // leaves 7 entries. Index checks therefore use the size of entries_.
  count_ = text.count;
  try {
    entries_.resize(text.lines.size());
  } catch (const std::bad_alloc&) {
    PELO_REPORT(EOutOfMemory());
    return;
  }
  for (size_t i = 0; i < text.lines.size(); i++) {
    entries_[i].kind = text.lines[i].kind;
    if (!text.lines[i].name.empty()) entries_[i].path = directory_ + text.lines[i].name;
  }
  available_ = count_ > 0;
}

Resource::~Resource() { Close(0); }

// Indexes start at 1, so 3 means entries_[2]. The kind must match, which is what makes the
// static_cast of a kept object in Open valid.
Resource::Entry* Resource::Find(unsigned short index, ResourceKind kind) {
  if (index == 0 || static_cast<size_t>(index - 1) >= entries_.size()) return nullptr;
  Entry& e = entries_[index - 1];
  if (e.kind != kind || e.path.empty()) return nullptr;
  return &e;
}

template <class T, class I>
I* Resource::Open(unsigned short index, ResourceKind kind) {
  Entry* e = Find(index, kind);
  if (!e) return nullptr;
  if (e->object) return static_cast<I*>(e->object);
  T* object = peloMakeAvailable<T>(kPeloSource, __LINE__, e->path.c_str());
  if (!object) return nullptr;
  I* face = object;
  // This Hold belongs to the resource; the caller gets the pointer without one of its own.
  face->Hold();
  e->object = face;
  return face;
}

IStringTable* Resource::OpenStringTable(unsigned short index) {
  // Index 0 stands for the current string table; if that is 0 as well, Find gives null.
  if (index == 0) index = currentStringTable_;
  return Open<StringTable, IStringTable>(index, ResourceStringTable);
}

IImage* Resource::OpenImage(unsigned short index) { return Open<Image, IImage>(index, ResourceImage); }

IPalette* Resource::OpenPalette(unsigned short index) { return Open<Palette, IPalette>(index, ResourcePalette); }

IFont* Resource::OpenFont(unsigned short index) { return Open<Font, IFont>(index, ResourceFont); }

IBinary* Resource::OpenBinary(unsigned short index) {
  Entry* e = Find(index, ResourceBinary);
  if (!e) return nullptr;
  if (!e->object) {
    // A binary is kept whatever its file gave: readers check its size.
    Binary* binary = new (std::nothrow) Binary(e->path.c_str());
    if (!binary) {
      PELO_REPORT(EOutOfMemory());
      return nullptr;
    }
    IBinary* face = binary;
    face->Hold();
    e->object = face;
  }
  return static_cast<IBinary*>(e->object);
}

void Resource::Close(unsigned short index) {
  if (index == 0) {
    for (Entry& e : entries_) {
      if (e.object) e.object->Release();
      // Cleared so that a second Close, or the destructor after a Close, does not release the
      // object twice.
      e.object = nullptr;
    }
    return;
  }
  if (static_cast<size_t>(index - 1) >= entries_.size()) return;
  Entry& e = entries_[index - 1];
  if (e.object) e.object->Release();
  e.object = nullptr;
}

ResourceKind Resource::GetKind(unsigned short index) const {
  if (index == 0 || static_cast<size_t>(index - 1) >= entries_.size()) return ResourceNone;
  return entries_[index - 1].kind;
}

const char* Resource::GetPath(unsigned short index) const {
  if (index == 0 || static_cast<size_t>(index - 1) >= entries_.size()) return "";
  return entries_[index - 1].path.c_str();
}

IResource* peloOpenResource(const char* indexPath) {
  return peloMakeAvailable<Resource>(kPeloSource, __LINE__, indexPath);
}

}  // namespace peloxx
