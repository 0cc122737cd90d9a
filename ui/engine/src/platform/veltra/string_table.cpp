// String tables: the numbered UTF-16 strings of one language, read whole from their file.
#include <cstdio>
#include <new>

#include "pelo/resource.h"
#include "platform/files.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/platform/veltra/string_table";

constexpr size_t kLargestTable = 16u << 20;
constexpr size_t kLineUnits = 1000;
constexpr unsigned int kMostStrings = 65535;

// Reads UTF-16LE lines: a line ends at an LF unit (not kept), at the end of the file or after
// kLineUnits units (its rest is the next line). A last odd byte is no unit.
class UnitLineReader {
 public:
  UnitLineReader(const uint8_t* data, size_t size) : data_(data), units_(size / 2) {}
  bool Next(std::u16string* line) {
    if (pos_ >= units_) return false;
    line->clear();
    while (pos_ < units_ && line->size() < kLineUnits) {
      const char16_t u = static_cast<char16_t>(data_[pos_ * 2] | (data_[pos_ * 2 + 1] << 8));
      pos_++;
      if (u == u'\n') break;
      line->push_back(u);
    }
    return true;
  }

 private:
  const uint8_t* data_;
  size_t units_;
  size_t pos_ = 0;
};

// "\n" becomes a line break, a backslash before any other unit that unit; a last backslash goes.
std::u16string Unescape(const std::u16string& line) {
  std::u16string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] != u'\\') {
      out.push_back(line[i]);
    } else if (i + 1 < line.size()) {
      i++;
      out.push_back(line[i] == u'n' ? u'\n' : line[i]);
    }
  }
  return out;
}

}  // namespace

StringTableText ReadStringTableText(const uint8_t* data, size_t size) {
  StringTableText out;
  if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xFE) return out;
  UnitLineReader reader(data + 2, size - 2);
  std::u16string line;
  if (!reader.Next(&line)) return out;
  for (char16_t u : line) {
    if (u < u'0' || u > u'9') break;
    out.count = out.count * 10 + (u - u'0');
    if (out.count > kMostStrings) out.count = kMostStrings;
  }
  while (out.strings.size() < out.count && reader.Next(&line)) {
    StringTableText::Line entry;
    entry.present = !line.empty();
    if (entry.present) entry.text = Unescape(line);
    out.strings.push_back(std::move(entry));
  }
  return out;
}

StringTable::StringTable(const char* path) {
  std::vector<uint8_t> file;
  if (!path || !plat::ReadWholeFile(path, file, kLargestTable)) {
    PELO_REPORT(EFileFailure(path ? path : ""));
    return;
  }
  StringTableText text = ReadStringTableText(file.data(), file.size());
  try {
    strings_.resize(text.strings.size());
    for (size_t i = 0; i < text.strings.size(); i++) {
      if (!text.strings[i].present) continue;
      const std::u16string& s = text.strings[i].text;
      strings_[i].reset(new unsigned short[s.size() + 1]);
      for (size_t k = 0; k < s.size(); k++) strings_[i][k] = s[k];
      strings_[i][s.size()] = 0;
    }
  } catch (const std::bad_alloc&) {
    PELO_REPORT(EOutOfMemory());
    strings_.clear();
    return;
  }
  count_ = text.count;
}

StringTable::~StringTable() { count_ = 0; }

const unsigned short* StringTable::GetString(unsigned short id) {
  const unsigned short index = static_cast<unsigned short>(id - 1);
  if (index >= count_ || index >= strings_.size()) return nullptr;
  return strings_[index].get();
}

}  // namespace peloxx
