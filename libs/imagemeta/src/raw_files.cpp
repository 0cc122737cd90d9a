// Raw camera files (TIFF structures of the supported cameras): their shooting data, the embedded
// full-size JPEG, and a JPEG file written from it with an EXIF section rebuilt from the raw file's
// directories. Every offset and length read from the file is checked against the file's size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imagemeta/jpeg_meta.h"
#include "meta_internal.h"
#include "platform/files.h"

namespace {

constexpr uint32_t kMaxSection = 65535;

// A raw file opened for reads at offsets, in its own byte order. Each read goes straight to its
// offset: the directories are walked a few bytes at a time, all over the file, so a buffered stream
// would refill its whole buffer at every jump.
class RawFile {
 public:
  explicit RawFile(const char* path) {
    fd_ = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    struct stat st;
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = uint64_t(st.st_size);
  }
  ~RawFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  bool open() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }
  bool big() const { return big_; }

  // "II" or "MM" and the first directory's offset.
  bool ReadHeader(uint32_t* firstIfd) {
    uint8_t h[8];
    if (!ReadBytesAt(0, h, 8)) return false;
    if (h[0] == 'I' && h[1] == 'I') big_ = false;
    else if (h[0] == 'M' && h[1] == 'M') big_ = true;
    else return false;
    *firstIfd = Get32(h + 4);
    return true;
  }

  // Reads size bytes at offset; false (nothing read) when they do not all lie in the file.
  bool ReadBytesAt(uint64_t offset, void* buffer, uint64_t n) {
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    uint64_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, static_cast<uint8_t*>(buffer) + got, size_t(n - got), off_t(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += uint64_t(r);
    }
    return true;
  }
  bool U16At(uint64_t offset, uint32_t* out) {
    uint8_t b[2];
    if (!ReadBytesAt(offset, b, 2)) return false;
    *out = Get16(b);
    return true;
  }
  bool U32At(uint64_t offset, uint32_t* out) {
    uint8_t b[4];
    if (!ReadBytesAt(offset, b, 4)) return false;
    *out = Get32(b);
    return true;
  }
  // A rational at offset: 0 for a zero denominator or a rational outside the file.
  float ReadRationalAt(uint64_t offset) {
    uint8_t b[8];
    if (!ReadBytesAt(offset, b, 8)) return 0;
    const int32_t num = int32_t(Get32(b)), den = int32_t(Get32(b + 4));
    return den == 0 ? 0.0f : float(num) / float(den);
  }

  uint32_t Get16(const uint8_t* b) const { return big_ ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0]; }
  uint32_t Get32(const uint8_t* b) const {
    return big_ ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]
                : (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
  }
  void Put16(uint8_t* b, uint32_t v) const {
    if (big_) b[0] = uint8_t(v >> 8), b[1] = uint8_t(v);
    else b[0] = uint8_t(v), b[1] = uint8_t(v >> 8);
  }
  void Put32(uint8_t* b, uint32_t v) const {
    for (int i = 0; i < 4; i++) b[big_ ? i : 3 - i] = uint8_t(v >> (24 - 8 * i));
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  bool big_ = false;
};

// One directory entry as stored.
struct Entry {
  uint32_t tag = 0, format = 0, count = 0;
  uint8_t raw[4] = {0, 0, 0, 0};  // the value word as stored
  uint64_t byteCount() const { return format >= 1 && format <= 12 ? uint64_t(count) * BytesPerFormat[format] : 0; }
};

// The entries of the directory at offset; false when its count or entries lie outside the file.
bool ReadDirectory(RawFile& f, uint64_t offset, std::vector<Entry>* entries, uint32_t* link = nullptr) {
  uint32_t n;
  if (!f.U16At(offset, &n)) return false;
  // A count whose entries cannot lie in the file is refused before the buffer for them is made.
  if (uint64_t(12) * n > f.size() - (offset + 2)) return false;
  std::vector<uint8_t> bytes(size_t(12) * n + 4);
  const bool withLink = f.ReadBytesAt(offset + 2, bytes.data(), bytes.size());
  if (!withLink && !f.ReadBytesAt(offset + 2, bytes.data(), bytes.size() - 4)) return false;
  entries->clear();
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t* e = bytes.data() + 12 * i;
    Entry entry;
    entry.tag = f.Get16(e);
    entry.format = f.Get16(e + 2);
    entry.count = f.Get32(e + 4);
    std::memcpy(entry.raw, e + 8, 4);
    entries->push_back(entry);
  }
  if (link) *link = withLink ? f.Get32(bytes.data() + 12 * n) : 0;
  return true;
}

// A SHORT or LONG entry's number.
uint32_t Number(const RawFile& f, const Entry& e) { return e.format == FMT_USHORT ? f.Get16(e.raw) : f.Get32(e.raw); }

// Text of an entry into a field of `size` bytes, always terminated; texts of up to 4 bytes are held
// in the entry itself.
void ReadText(RawFile& f, const Entry& e, char* out, size_t size) {
  const uint64_t n = std::min<uint64_t>(e.count, size - 1);
  std::memset(out, 0, size);
  if (e.count <= 4) {
    std::memcpy(out, e.raw, size_t(n));
  } else if (!f.ReadBytesAt(f.Get32(e.raw), out, n)) {
    out[0] = 0;
  }
  out[size - 1] = 0;
}

void RawFatalError(const char* text) { std::fprintf(stderr, "There is a FATAL ERROR: %s\n", text); }

int ParseRaw(RawFile& f, RawMetadata* out) {
  uint32_t ifd0;
  if (!f.open() || !f.ReadHeader(&ifd0)) return -1;
  std::vector<Entry> entries;
  if (!ReadDirectory(f, ifd0, &entries)) return 1;
  for (const Entry& e : entries) {
    switch (e.tag) {
      case 0x010E: ReadText(f, e, out->ImageDescription, sizeof out->ImageDescription); break;
      case 0x010F: ReadText(f, e, out->Make, sizeof out->Make); break;
      case 0x0110: ReadText(f, e, out->Model, sizeof out->Model); break;
      case 0x0131: ReadText(f, e, out->Software, sizeof out->Software); break;
      case 0x0132: ReadText(f, e, out->DateTime, sizeof out->DateTime); break;
      case 0x8769: {
        std::vector<Entry> exif;
        if (!ReadDirectory(f, f.Get32(e.raw), &exif)) break;
        for (const Entry& x : exif) {
          switch (x.tag) {
            case 0x9204: out->ExposureBias = f.ReadRationalAt(f.Get32(x.raw)); break;
            case 0x829A: {
              const float time = f.ReadRationalAt(f.Get32(x.raw));
              out->ShutterSpeed = time != 0 ? 1.0f / time : 0.0f;
              break;
            }
            case 0x829D: out->FNumber = f.ReadRationalAt(f.Get32(x.raw)); break;
            case 0x8822: out->ExposureProgram = uint16_t(Number(f, x)); break;
            case 0x8827: out->ISO = uint16_t(Number(f, x)); break;
            case 0x9207: out->MeteringMode = uint16_t(Number(f, x)); break;
            case 0x9208: out->LightSource = uint16_t(Number(f, x)); break;
            case 0xA002: out->ImageWidth = Number(f, x); break;
            case 0xA003: out->ImageHeight = Number(f, x); break;
            default: break;
          }
        }
        break;
      }
      default: break;
    }
  }
  return 1;
}

// ------------------------------------------------------------------ embedded JPEG locators

typedef int (*LocatorFunc)(RawFile& f, uint32_t* offset, uint32_t* length);

int LocateByTags(RawFile& f, uint32_t* offset, uint32_t* length, uint32_t offsetTag, uint32_t lengthTag) {
  uint32_t ifd0;
  std::vector<Entry> entries;
  if (!f.ReadHeader(&ifd0) || !ReadDirectory(f, ifd0, &entries)) return -1;
  for (const Entry& e : entries) {
    if (e.tag == offsetTag) *offset = Number(f, e);
    if (e.tag == lengthTag) *length = Number(f, e);
    if (*offset && *length) return 1;
  }
  return -1;
}

int LocateJpegInIfd0(RawFile& f, uint32_t* offset, uint32_t* length) {
  return LocateByTags(f, offset, length, 0x0201, 0x0202);
}

int LocateJpegInStrip(RawFile& f, uint32_t* offset, uint32_t* length) {
  return LocateByTags(f, offset, length, 0x0111, 0x0117);
}

// Follows the first SubIFDs entry down the chain of directories until offset and length are found.
int LocateJpegInSubIfd(RawFile& f, uint32_t* offset, uint32_t* length) {
  uint32_t dir;
  if (!f.ReadHeader(&dir)) return -1;
  std::set<uint32_t> seen;
  std::vector<Entry> entries;
  while (seen.insert(dir).second && ReadDirectory(f, dir, &entries)) {
    bool descended = false;
    for (const Entry& e : entries) {
      if (e.tag == 0x0201) *offset = Number(f, e);
      if (e.tag == 0x0202) *length = Number(f, e);
      if (*offset && *length) return 1;
      if (e.tag == 0x014A) {
        // One offset is held in the entry itself; several are a list elsewhere.
        uint32_t next = f.Get32(e.raw);
        if (e.byteCount() > 4 && !f.U32At(next, &next)) return -1;
        dir = next;
        descended = true;
        break;
      }
    }
    if (!descended) break;
  }
  return -1;
}

LocatorFunc JpegLocator = nullptr;

struct Camera {
  const char* make;
  size_t makeChars;
  std::vector<std::pair<const char*, size_t>> models;
  std::vector<const char*> extensions;
  LocatorFunc locator;
};

const std::vector<Camera>& CameraTable() {
  static const std::vector<Camera> table = {
      {"SONY", 4,
       {{"DSLR-A700", 9}, {"DSLR-A350", 9}, {"DSLR-A300", 9}, {"DSLR-A200", 9}, {"DSLR-A100", 9}, {"DSC-R1", 6}},
       {"ARW", "SR2"},
       LocateJpegInIfd0},
      {"NIKON", 5,
       {{"NIKON D40", 9}, {"NIKON D50", 9}, {"NIKON D70", 9}, {"NIKON D80", 9}, {"NIKON D40X", 10},
        {"NIKON D200", 10}, {"NIKON D300", 10}},
       {"NEF"},
       LocateJpegInSubIfd},
      {"Canon", 4,
       {{"Canon EOS 30D", 13}, {"Canon EOS 40D", 13}, {"Canon EOS 350D", 14}, {"Canon EOS 400D", 14}},
       {"CR2"},
       LocateJpegInStrip},
  };
  return table;
}

// ------------------------------------------------------------------ EXIF rebuilt from the raw file

struct RawTagNode {
  uint32_t tag, format;
  uint32_t byteCount;
  std::vector<uint8_t> value;  // as stored, at least 4 bytes
  uint32_t newOffset = 0;
};

// The extent of the directory at offset: its entries and every value they point to (and, for the
// Interop pointer, that directory's extent); 0x0201/0x0202 give the thumbnail.
uint64_t GetIfdDataEnd(RawFile& f, uint32_t offset, uint32_t* thumbOffset, uint32_t* thumbLength, int depth = 0) {
  std::vector<Entry> entries;
  if (!ReadDirectory(f, offset, &entries)) return 0;
  uint64_t end = uint64_t(offset) + 2 + 12 * entries.size();
  for (const Entry& e : entries) {
    if (e.byteCount() > 4) end = std::max(end, uint64_t(f.Get32(e.raw)) + e.byteCount());
    if (e.tag == 0xA005 && depth < 4) end = std::max(end, GetIfdDataEnd(f, f.Get32(e.raw), nullptr, nullptr, depth + 1));
    if (e.tag == 0x0201 && thumbOffset) *thumbOffset = Number(f, e);
    if (e.tag == 0x0202 && thumbLength) *thumbLength = Number(f, e);
  }
  return end;
}

// A directory's entries as list nodes; entries with a bad format or a value outside the file are
// left out.
bool ConvertToList(RawFile& f, uint32_t offset, std::vector<RawTagNode>* out) {
  std::vector<Entry> entries;
  if (!ReadDirectory(f, offset, &entries)) return false;
  for (const Entry& e : entries) {
    if (e.format < 1 || e.format > 12 || e.byteCount() > kMaxSection) continue;
    RawTagNode n{e.tag, e.format, uint32_t(e.byteCount()), {}, 0};
    if (n.byteCount > 4) {
      const uint64_t at = f.Get32(e.raw);
      if (at > f.size() || n.byteCount > f.size() - at) continue;  // checked before the buffer is made
      n.value.resize(n.byteCount);
      if (!f.ReadBytesAt(f.Get32(e.raw), n.value.data(), n.byteCount)) continue;
    } else {
      n.value.assign(e.raw, e.raw + 4);
    }
    out->push_back(std::move(n));
  }
  return true;
}

void RemoveTags(std::vector<RawTagNode>* list) {
  std::vector<RawTagNode> kept;
  for (RawTagNode& n : *list) {
    if (n.tag != 0x014A && n.tag != 0xA005 && n.tag != 0x927C) kept.push_back(std::move(n));
  }
  *list = std::move(kept);
}

int BuildRawExif(const char* path, Section_t* out) {
  if (SelectJpegLocator(path) != 1) return -1;
  RawFile f(path);
  uint32_t ifd0;
  if (!f.open() || !f.ReadHeader(&ifd0)) return -1;

  std::vector<Entry> top;
  uint32_t link = 0;
  if (!ReadDirectory(f, ifd0, &top, &link)) return -1;
  uint32_t exifAt = 0, gpsAt = 0;
  for (const Entry& e : top) {
    if (e.tag == 0x8769) exifAt = f.Get32(e.raw);
    if (e.tag == 0x8825) gpsAt = f.Get32(e.raw);
  }
  std::vector<RawTagNode> dirs[4];  // IFD0, Exif, GPS, IFD1
  if (!ConvertToList(f, ifd0, &dirs[0])) return -1;
  if (exifAt) ConvertToList(f, exifAt, &dirs[1]);
  if (gpsAt) ConvertToList(f, gpsAt, &dirs[2]);
  uint32_t thumbOffset = 0, thumbLength = 0;
  if (exifAt && link) {
    ConvertToList(f, link, &dirs[3]);
    GetIfdDataEnd(f, link, &thumbOffset, &thumbLength);
  }
  for (auto& d : dirs) RemoveTags(&d);

  // Layout from the TIFF header: each directory, then its values; the thumbnail after everything.
  uint64_t position = 14 + 12 * uint64_t(dirs[0].size());
  uint32_t dirAt[4] = {8, 0, 0, 0};
  auto placeValues = [&](std::vector<RawTagNode>& d) {
    for (RawTagNode& n : d) {
      if (n.byteCount > 4) {
        n.newOffset = uint32_t(position);
        position += n.byteCount;
      }
    }
  };
  placeValues(dirs[0]);
  for (int k = 1; k < 4; k++) {
    if (k < 3) {
      const uint32_t pointerTag = k == 1 ? 0x8769 : 0x8825;
      bool hasPointer = false;
      for (RawTagNode& n : dirs[0]) {
        if (n.tag == pointerTag) {
          f.Put32(n.value.data(), uint32_t(position));
          hasPointer = true;
        }
      }
      if (!hasPointer) continue;
    } else if (dirs[3].empty()) {
      continue;
    }
    dirAt[k] = uint32_t(position);
    position += 12 * uint64_t(dirs[k].size()) + 6;
    placeValues(dirs[k]);
  }
  const bool withThumb = thumbOffset && thumbLength && uint64_t(thumbOffset) + thumbLength <= f.size();
  for (RawTagNode& n : dirs[3]) {
    if (n.tag == 0x0201) {
      if (n.format == FMT_USHORT) f.Put16(n.value.data(), uint32_t(position));
      else f.Put32(n.value.data(), uint32_t(position));
    }
  }
  const uint64_t total = position + 8 + (withThumb ? thumbLength : 0);
  if (total >= kMaxSection) {
    RawFatalError("Exif too large for one segment in Corv_ImageUtil_GetRawMetadata");
    return -1;
  }
  uint8_t* data = static_cast<uint8_t*>(std::calloc(size_t(total), 1));
  if (!data) {
    RawFatalError("Mem Alloc ERROR in Write_List_to_section!");
    return -1;
  }
  Put16m(data, int(total));
  std::memcpy(data + 2, "Exif\0\0", 6);
  uint8_t* tiff = data + 8;
  std::memcpy(tiff, f.big() ? "MM" : "II", 2);
  f.Put16(tiff + 2, 42);
  f.Put32(tiff + 4, 8);
  for (int k = 0; k < 4; k++) {
    if (k > 0 && !dirAt[k]) continue;
    uint8_t* at = tiff + dirAt[k];
    f.Put16(at, uint32_t(dirs[k].size()));
    at += 2;
    for (const RawTagNode& n : dirs[k]) {
      f.Put16(at, n.tag);
      f.Put16(at + 2, n.format);
      f.Put32(at + 4, n.byteCount / BytesPerFormat[n.format]);
      if (n.byteCount > 4) {
        std::memcpy(tiff + n.newOffset, n.value.data(), n.byteCount);
        f.Put32(at + 8, n.newOffset);
      } else {
        std::memcpy(at + 8, n.value.data(), 4);
      }
      at += 12;
    }
    f.Put32(at, k == 0 ? dirAt[3] : 0);
  }
  if (withThumb && !f.ReadBytesAt(thumbOffset, tiff + position, thumbLength)) {
    std::free(data);
    return -1;
  }
  out->data = data;
  out->type = 0xE1;
  out->size = uint32_t(total);
  return 1;
}

}  // namespace

extern "C" {

int Corv_ImageUtil_ParseRawMetadata(const char* path, RawMetadata* out) {
  if (!out) return -1;
  RawFile f(path);
  return ParseRaw(f, out);
}

int SelectJpegLocator(const char* path) {
  RawMetadata m;
  std::memset(&m, 0, sizeof m);
  if (!path || Corv_ImageUtil_ParseRawMetadata(path, &m) != 1) return -1;
  const size_t len = std::strlen(path);
  if (len < 3) return -1;
  char ext[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; i++) {
    const char c = path[len - 3 + i];
    ext[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  for (const Camera& cam : CameraTable()) {
    if (std::strncmp(m.Make, cam.make, cam.makeChars) != 0) continue;
    bool model = false;
    for (const auto& mm : cam.models) model = model || std::strncmp(m.Model, mm.first, mm.second) == 0;
    bool extension = false;
    for (const char* e : cam.extensions) extension = extension || std::strncmp(ext, e, 3) == 0;
    if (model && extension) {
      JpegLocator = cam.locator;
      return 1;
    }
  }
  return -1;
}

int Corv_ImageUtil_GetJpegOffset(const char* path, uint32_t* offset, uint32_t* length) {
  if (!offset || !length || SelectJpegLocator(path) != 1) return -1;
  RawFile f(path);
  uint32_t at = 0, size = 0;
  if (!f.open() || JpegLocator(f, &at, &size) != 1) return -1;
  if (uint64_t(at) + size > f.size()) return -1;  // a JPEG said to run past the file
  *offset = at;
  *length = size;
  return 1;
}

int Corv_ImageUtil_GetRawMetadata(const char* path, Section_t* out) {
  if (!out) return -1;
  return BuildRawExif(path, out);
}

int Corv_ImageUtil_GetJpegfile(const char* rawPath, const char* outPath, int withExif) {
  if (!outPath) return -1;
  Section_t exif = {nullptr, 0, 0};
  if (withExif) {
    if (Corv_ImageUtil_GetRawMetadata(rawPath, &exif) == -1) return -1;
  }
  uint32_t offset = 0, length = 0;
  if (Corv_ImageUtil_GetJpegOffset(rawPath, &offset, &length) != 1) {
    std::free(exif.data);
    return -1;
  }
  std::vector<uint8_t> jpeg;
  RawFile f(rawPath);
  bool ok = f.open();
  if (ok) {
    try {
      jpeg.resize(length);
    } catch (const std::bad_alloc&) {
      RawFatalError("Mem Alloc ERROR in Corv_ImageUtil_GetJpegfile");
      ok = false;
    }
  }
  ok = ok && f.ReadBytesAt(offset, jpeg.data(), length);
  std::vector<uint8_t> file;
  if (ok && exif.data) {
    // The rebuilt EXIF goes right after the JPEG's own start-of-image marker.
    ok = length >= 2 && jpeg[0] == 0xFF && jpeg[1] == 0xD8;
    if (ok) {
      file = {0xFF, 0xD8, 0xFF, 0xE1};
      file.insert(file.end(), exif.data, exif.data + exif.size);
      file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    }
  } else if (ok) {
    file.swap(jpeg);
  }
  std::free(exif.data);
  if (!ok || !plat::WriteFileAtomic(outPath, file.data(), file.size())) return -1;
  return 1;
}

}  // extern "C"
