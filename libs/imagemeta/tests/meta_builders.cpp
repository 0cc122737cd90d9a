// Builders of TIFF structures, EXIF segments and JPEG files from tables.
#include "meta_builders.h"

#include "picture_builders.h"

namespace mt {

namespace {

// Bytes per component, indexed by the TIFF format number: a short (3) takes 2, a rational (5)
// takes 8. Formats above 12 have no place here.
const int kSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Overwrites n bytes that must already exist in out. The value 42 in two bytes becomes 00 2A in MM
// and 2A 00 in II; higher bits of v are dropped.
void Put(std::vector<uint8_t>& out, size_t at, uint64_t v, int n, bool motorola) {
  for (int i = 0; i < n; i++) out[at + i] = uint8_t(v >> (8 * (motorola ? n - 1 - i : i)));
}

// The value bytes of an entry in the block's order.
std::vector<uint8_t> ValueBytes(const Entry& e, bool motorola) {
  // Ready-made bytes win over numbers. Pointers and raw entries have neither, so they come out
  // empty and Build reserves no space for them.
  if (!e.bytes.empty() || e.numbers.empty()) return e.bytes;
  // A rational is kept as two numbers, so each takes four bytes and not the eight of the whole:
  // {1, 250} gives eight bytes in total.
  const int size = (e.format == 5 || e.format == 10) ? 4 : kSize[e.format];
  std::vector<uint8_t> out(e.numbers.size() * size);
  for (size_t i = 0; i < e.numbers.size(); i++) Put(out, i * size, e.numbers[i], size, motorola);
  return out;
}

Entry Make(uint16_t tag, uint16_t format, uint32_t count) {
  Entry e;
  e.tag = tag;
  e.format = format;
  e.count = count;
  return e;
}

}  // namespace

Entry Short(uint16_t tag, std::vector<uint32_t> v) {
  Entry e = Make(tag, 3, uint32_t(v.size()));
  e.numbers = std::move(v);
  return e;
}
Entry Long(uint16_t tag, std::vector<uint32_t> v) {
  Entry e = Make(tag, 4, uint32_t(v.size()));
  e.numbers = std::move(v);
  return e;
}
Entry Rational(uint16_t tag, uint32_t num, uint32_t den) {
  Entry e = Make(tag, 5, 1);
  e.numbers = {num, den};
  return e;
}
Entry SRational(uint16_t tag, int32_t num, int32_t den) {
  Entry e = Make(tag, 10, 1);
  // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
  e.numbers = {uint32_t(num), uint32_t(den)};
  return e;
}
Entry Ascii(uint16_t tag, const std::string& text) {
  // The count includes the terminating zero: "TestCam" counts 8.
  Entry e = Make(tag, 2, uint32_t(text.size() + 1));
  e.bytes.assign(text.begin(), text.end());
  e.bytes.push_back(0);
  return e;
}
Entry Undefined(uint16_t tag, const std::vector<uint8_t>& bytes) {
  Entry e = Make(tag, 7, uint32_t(bytes.size()));
  e.bytes = bytes;
  return e;
}
// dir is an index into the block's directories, which must exist when Build turns it into an
// offset.
Entry Pointer(uint16_t tag, int dir) {
  Entry e = Make(tag, 4, 1);
  e.pointsTo = dir;
  return e;
}
// The word is written as given, with no check against format or count, so a test can describe
// entries that contradict themselves.
Entry RawEntry(uint16_t tag, uint16_t format, uint32_t count, uint32_t word) {
  Entry e = Make(tag, format, count);
  e.rawWord = true;
  e.word = word;
  return e;
}

// Works in two passes over a copy: the first fixes every position, the second writes. A pointer
// can thus refer to a directory that comes later in the block.
std::vector<uint8_t> Build(const Tiff& tin) {
  Tiff t = tin;
  const bool m = t.motorola;
  if (t.next >= 0 && !t.thumbnail.empty()) {
    // The 0 holds the place until the thumbnail's position is known. A long always fits into its
    // entry, so filling it in later moves nothing.
    t.dirs[t.next].push_back(Long(0x0201, {0}));
    t.dirs[t.next].push_back(Long(0x0202, {uint32_t(t.thumbnail.size())}));
  }
  // Positions: each directory, then its long values.
  std::vector<uint32_t> dirAt(t.dirs.size());
  uint32_t p = t.firstIfd;
  std::vector<std::vector<uint32_t>> valueAt(t.dirs.size());
  for (size_t d = 0; d < t.dirs.size(); d++) {
    dirAt[d] = p;
    // Entry count, entries and link. With firstIfd 8 and six entries the directory ends at 86,
    // where its first long value goes.
    p += 2 + 12 * uint32_t(t.dirs[d].size()) + 4;
    for (const Entry& e : t.dirs[d]) {
      const size_t n = ValueBytes(e, m).size();
      // Every entry gets a slot, 0 when nothing is stored outside it, so that the second pass can
      // use the entry's own index.
      valueAt[d].push_back(n > 4 && !e.rawWord ? p : 0);
      if (n > 4 && !e.rawWord) p += uint32_t(n);
    }
  }
  const uint32_t thumbAt = p;
  // The zero fill also supplies the padding of short values and the unused parts of entry words.
  std::vector<uint8_t> out(p + t.thumbnail.size(), 0);
  out[0] = out[1] = m ? 'M' : 'I';
  Put(out, 2, 42, 2, m);
  Put(out, 4, t.firstIfd, 4, m);
  for (size_t d = 0; d < t.dirs.size(); d++) {
    size_t at = dirAt[d];
    Put(out, at, t.dirs[d].size(), 2, m);
    at += 2;
    for (size_t i = 0; i < t.dirs[d].size(); i++, at += 12) {
      Entry e = t.dirs[d][i];
      if (e.tag == 0x0201 && int(d) == t.next && !t.thumbnail.empty()) e.numbers = {thumbAt};
      Put(out, at, e.tag, 2, m);
      Put(out, at + 2, e.format, 2, m);
      Put(out, at + 4, e.count, 4, m);
      if (e.rawWord) {
        Put(out, at + 8, e.word, 4, m);
      } else if (e.pointsTo >= 0) {
        Put(out, at + 8, dirAt[e.pointsTo], 4, m);
      } else {
        const std::vector<uint8_t> v = ValueBytes(e, m);
        if (v.size() > 4) {
          Put(out, at + 8, valueAt[d][i], 4, m);
          std::copy(v.begin(), v.end(), out.begin() + valueAt[d][i]);
        } else {
          // Short values start at the left of the word in both byte orders: 6 as a short in MM
          // gives 00 06 00 00.
          std::copy(v.begin(), v.end(), out.begin() + at + 8);
        }
      }
    }
    // Only the first directory links on, to IFD1; the others end with 0.
    Put(out, at, d == 0 && t.next >= 0 ? dirAt[t.next] : 0, 4, m);
  }
  std::copy(t.thumbnail.begin(), t.thumbnail.end(), out.begin() + thumbAt);
  return out;
}

std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& content) {
  // The length is big-endian and counts its own two bytes, so content may hold at most 65533
  // bytes.
  std::vector<uint8_t> s = {0xFF, marker, uint8_t((content.size() + 2) >> 8), uint8_t(content.size() + 2)};
  s.insert(s.end(), content.begin(), content.end());
  return s;
}

std::vector<uint8_t> ExifApp1(const std::vector<uint8_t>& tiff) {
  std::vector<uint8_t> content = {'E', 'x', 'i', 'f', 0, 0};
  content.insert(content.end(), tiff.begin(), tiff.end());
  return Segment(0xE1, content);
}

std::vector<uint8_t> Jpeg(const std::vector<std::vector<uint8_t>>& segments, int width, int height,
                          const std::vector<uint8_t>& scan) {
  std::vector<uint8_t> f = {0xFF, 0xD8};
  for (const auto& s : segments) f.insert(f.end(), s.begin(), s.end());
  std::vector<uint8_t> dqt(65, 1);
  dqt[0] = 0;
  const auto q = Segment(0xDB, dqt);
  f.insert(f.end(), q.begin(), q.end());
  // The height comes before the width, followed by a single component that uses quantization table
  // 0.
  const auto sof = Segment(0xC0, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1,
                                  1, 0x11, 0});
  f.insert(f.end(), sof.begin(), sof.end());
  const auto sos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
  f.insert(f.end(), sos.begin(), sos.end());
  // The scan goes in as given and no end marker is added, so the caller supplies one where it is
  // needed.
  f.insert(f.end(), scan.begin(), scan.end());
  return f;
}

std::vector<uint8_t> RealJpeg(int width, int height, const std::vector<std::vector<uint8_t>>& segments) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; i++) rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i * 3), uint8_t(200)});
  std::vector<uint8_t> jpeg = rt::JpegFile(width, height, rgb, false);
  // Inserts from last to first, so the first segment listed is the last one to go in.
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) jpeg = rt::WithSegment(jpeg, *it);
  return jpeg;
}

// The tests count on this table: 6, 10 and 2 entries, IFD1 as the last directory, and a 12-byte
// thumbnail.
Tiff CameraTiff(bool motorola) {
  Tiff t;
  t.motorola = motorola;
  t.dirs = {
      {Ascii(0x010F, "TestCam"), Ascii(0x0110, "TC-100 Model"), Short(0x0112, {6}), Rational(0x011A, 72, 1),
       Ascii(0x0132, "2024:05:06 07:08:09"), Pointer(0x8769, 1)},
      {Rational(0x829A, 1, 250), Rational(0x829D, 28, 10), Short(0x8827, {200}),
       Ascii(0x9003, "2024:05:06 07:08:09"), SRational(0x9204, -1, 3), Short(0x9207, {5}), Short(0x9209, {1}),
       Rational(0x920A, 50, 1), Long(0xA002, {640}), Long(0xA003, {480})},
      {Long(0x0103, {6}), Rational(0x011A, 72, 1)},
  };
  t.next = 2;
  t.thumbnail = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 4, 5, 6, 0xFF, 0xD9};
  return t;
}

}  // namespace mt
