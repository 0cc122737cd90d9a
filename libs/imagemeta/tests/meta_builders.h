// TIFF structures, EXIF segments and JPEG files built from readable tables, for the metadata tests
// and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mt {

struct Entry {
  uint16_t tag = 0;
  uint16_t format = 0;
  uint32_t count = 0;
  std::vector<uint32_t> numbers;  // SHORT, LONG, SSHORT, SLONG; rationals as numerator, denominator
  std::vector<uint8_t> bytes;     // BYTE, ASCII, UNDEFINED, or values given in the block's order
  int pointsTo = -1;              // a directory index: the value is that directory's offset
  bool rawWord = false;           // the value field holds `word` as it is (bad offsets, odd formats)
  uint32_t word = 0;
};

Entry Short(uint16_t tag, std::vector<uint32_t> v);
Entry Long(uint16_t tag, std::vector<uint32_t> v);
Entry Rational(uint16_t tag, uint32_t num, uint32_t den);
Entry SRational(uint16_t tag, int32_t num, int32_t den);
Entry Ascii(uint16_t tag, const std::string& text);  // a terminating zero is added
Entry Undefined(uint16_t tag, const std::vector<uint8_t>& bytes);
Entry Pointer(uint16_t tag, int dir);
Entry RawEntry(uint16_t tag, uint16_t format, uint32_t count, uint32_t word);

struct Tiff {
  bool motorola = true;
  uint32_t firstIfd = 8;
  std::vector<std::vector<Entry>> dirs;  // [0] is IFD0; dirs are laid out in this order
  int next = -1;                         // the directory IFD0 links to (IFD1), or -1
  std::vector<uint8_t> thumbnail;        // after everything; IFD1 gets 0x0201/0x0202 for it
};

// The TIFF bytes (header first).
std::vector<uint8_t> Build(const Tiff& t);
// An APP1 segment from its marker: FF E1, length, "Exif\0\0", the TIFF bytes.
std::vector<uint8_t> ExifApp1(const std::vector<uint8_t>& tiff);
// A segment from its marker with the given content.
std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& content);
// FF D8, the segments, then a small frame header, tables, a start of scan and `scan` bytes.
std::vector<uint8_t> Jpeg(const std::vector<std::vector<uint8_t>>& segments, int width = 640, int height = 480,
                          const std::vector<uint8_t>& scan = {0x11, 0x22, 0xFF, 0xD9});
// A real decodable JPEG (from libjpeg) with the segments inserted after its start of image.
std::vector<uint8_t> RealJpeg(int width, int height, const std::vector<std::vector<uint8_t>>& segments);
// A typical camera EXIF: IFD0 (make, model, orientation, date, Exif pointer), the Exif directory,
// and IFD1 with a thumbnail.
Tiff CameraTiff(bool motorola);

}  // namespace mt
