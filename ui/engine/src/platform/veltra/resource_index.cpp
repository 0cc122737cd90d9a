// The text of the resource index file resource.rs: the entry count and the entries' kinds and files.
#include <cstring>

#include "pelo/resource.h"

namespace peloxx {
namespace {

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

}  // namespace peloxx
