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
constexpr char kPeloSource[] = "src/platform/veltra/resource";

// Index files are small text files; this bounds what is read of one.
constexpr size_t kLargestIndexFile = 16u << 20;
// Lines are read with a buffer of this many bytes (one for the terminator).
constexpr size_t kLineBuffer = 1024;
constexpr unsigned int kMostEntries = 65535;

// Reads text lines as a line buffer of kLineBuffer bytes would: a line ends after its LF, or after
// kLineBuffer - 1 characters (its rest is the next line).
class LineReader {
 public:
  LineReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next line (with its LF, if it fits), or false at the end of the text.
  bool Next(const uint8_t** line, size_t* length) {
    if (pos_ >= size_) return false;
    size_t n = 0;
    while (pos_ + n < size_ && n < kLineBuffer - 1) {
      if (data_[pos_ + n++] == '\n') break;
    }
    *line = data_ + pos_;
    *length = n;
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The text of a line up to the first colon, CR, LF or NUL; *stop is the character that ended it
// (0 at the end of the line).
size_t Token(const uint8_t* text, size_t length, uint8_t* stop) {
  for (size_t i = 0; i < length; i++) {
    const uint8_t c = text[i];
    if (c == ':' || c == '\r' || c == '\n' || c == 0) {
      *stop = c;
      return i;
    }
  }
  *stop = 0;
  return length;
}

ResourceKind KindOf(const uint8_t* text, size_t length) {
  static const struct {
    const char* name;
    ResourceKind kind;
  } kKinds[] = {{"str", ResourceStringTable}, {"fnt", ResourceFont}, {"img", ResourceImage},
                {"pal", ResourcePalette},     {"bin", ResourceBinary}};
  for (const auto& k : kKinds)
    if (length == 3 && std::memcmp(text, k.name, 3) == 0) return k.kind;
  return ResourceNone;
}

}  // namespace

ResourceIndexText ReadResourceIndexText(const uint8_t* data, size_t size) {
  ResourceIndexText out;
  LineReader reader(data, size);
  const uint8_t* line;
  size_t length;
  if (!reader.Next(&line, &length)) return out;
  for (size_t i = 0; i < length && line[i] >= '0' && line[i] <= '9'; i++) {
    out.count = out.count * 10 + (line[i] - '0');
    if (out.count > kMostEntries) out.count = kMostEntries;
  }
  while (out.lines.size() < out.count && reader.Next(&line, &length)) {
    ResourceIndexLine entry;
    uint8_t stop;
    const size_t kindLength = Token(line, length, &stop);
    entry.kind = KindOf(line, kindLength);
    if (stop == ':') {
      const uint8_t* name = line + kindLength + 1;
      const size_t nameLength = Token(name, length - kindLength - 1, &stop);
      entry.name.assign(reinterpret_cast<const char*>(name), nameLength);
    }
    out.lines.push_back(std::move(entry));
  }
  return out;
}

Resource::Resource(const char* path) {
  const std::string index = path ? path : "";
  const size_t slash = index.rfind('/');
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
  T* object = new (std::nothrow) T(e->path.c_str());
  if (!object) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  if (!object->IsAvailable()) {
    delete object;
    return nullptr;
  }
  I* face = object;
  face->Hold();
  e->object = face;
  return face;
}

IStringTable* Resource::OpenStringTable(unsigned short index) {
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
  Resource* resource = new (std::nothrow) Resource(indexPath);
  if (!resource) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  if (!resource->IsAvailable()) {
    delete resource;
    return nullptr;
  }
  return resource;
}

}  // namespace peloxx
