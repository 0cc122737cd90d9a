// Writes the seeds of the EPG fuzz target into the folder given: a path byte, then one event with
// descriptors of every analysed kind, a section of such events, a segment of two sections, or a
// present/following table of two sections.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

using tvtest::Cat;
using tvtest::Desc;
// Puts the 12 fixed bytes of an EIT event before the descriptors: id, start at 06:00:00, duration
// 00:30:00, then running status 4 above the 12-bit loop length. With 300 descriptor bytes the last
// two are 0x81 0x2C; from 4096 bytes on, the length would spill into the status bits.
Bytes Event(uint16_t id, const Bytes& descriptors) {
  Bytes e = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0xE0, 0x3D, 0x06, 0x00, 0x00, 0x00, 0x30, 0x00,
             static_cast<uint8_t>(0x80 | (descriptors.size() >> 8)), static_cast<uint8_t>(descriptors.size())};
  e.insert(e.end(), descriptors.begin(), descriptors.end());
  return e;
}
// In EIT schedule numbering, sections 16 to 23 cover 06:00 to 09:00, where the events' start time
// and the target's hour 6 fall. The 17 in the body is the last section used in that segment.
Bytes Section(uint8_t number, const Bytes& events) {
  Bytes body = Cat({{0x7F, 0xE0, 0x7F, 0xE0, 17, 0x50}, events});
  return tvtest::LongSection(0x50, 0x0400, 1, number, 0xFF, body);
}

// Length bytes inside a payload must match what follows them: in the 0x4E entry, 9 covers the
// length-prefixed pieces "ab", "c", "d" and "e".
const Bytes kAll = Cat({
    Desc(0x4D, {'j', 'p', 'n', 2, 'N', 'M', 3, 'T', 'X', 'T'}),
    Desc(0x4E, {0x01, 'j', 'p', 'n', 9, 2, 'a', 'b', 1, 'c', 1, 'd', 1, 'e', 0}),
    Desc(0x50, {0xF1, 0xB3, 0x00, 'j', 'p', 'n', 'v'}),
    Desc(0xC4, {0xF2, 0x02, 0x11, 0x0F, 0xFF, 0xDE, 'j', 'p', 'n', 'e', 'n', 'g', 'a'}),
    Desc(0x54, {0x24, 0xFF, 0x01, 0x12}),
    Desc(0x55, {'J', 'P', 'N', 0x05}),
    Desc(0xD5, {0x12, 0x34, 0x5B, 0xE0, 0x3D, 0x01, 0x20, 0x0A, 'A', 'B'}),
    Desc(0xD6, {0x42, 0x04, 0x01, 0x00, 0x10, 0x04, 0x02, 0x00, 0x11, 0x00, 0x04, 0x40, 0x10, 0x04, 0x01, 0x00, 0x12}),
    Desc(0xD9, {0x12, 0x12, 0x13, 0x00, 0x10, 0x20, 0x21, 0x30, 0x40, 2, 'a', 'b'}),
    Desc(0xC7, {0x00, 0x08, 0x30, 5, 1, 0x01, 'j', 'p', 'n', 0, 'j', 'p', 'n', 2, 'O', 'K'}),
    Desc(0xC7, {0x00, 0x0C, 0x40, 2, 0xAA, 0xBB, 1, 0x11, 'j', 'p', 'n', 2, 'm', 'm'}),
    Desc(0xDC, {0x04, 0x00, 0x7F, 0xE0, 0x7F, 0xE0, 0x00, 0x01, 0xF3}),
    Desc(0x42, {0xFF}),
});

bool Write(const std::string& path, uint8_t kind, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputc(kind, f);
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // Closes the file even after a short write; a failed close counts too, since buffered bytes may
  // only be written out then.
  return std::fclose(f) == 0 && ok;
}
// Big-endian length prefix, as FuzzFetch and FuzzPf read it back.
Bytes Slot(const Bytes& section) {
  return Cat({{static_cast<uint8_t>(section.size() >> 8), static_cast<uint8_t>(section.size())}, section});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const Bytes s1 = Section(16, Cat({Event(1, kAll), Event(2, {})}));
  const Bytes s2 = Section(17, Event(3, kAll));
  // FuzzPf finds a section by its slot position, so section 0 has to be written ahead of section
  // 1.
  const Bytes pf0 = tvtest::LongSection(0x4E, 0x0400, 1, 0, 1, Cat({{0x7F, 0xE0, 0x7F, 0xE0, 1, 0x4E}, Event(1, kAll)}));
  const Bytes pf1 = tvtest::LongSection(0x4E, 0x0400, 1, 1, 1, Cat({{0x7F, 0xE0, 0x7F, 0xE0, 1, 0x4E}, Event(2, kAll)}));
  bool ok = Write(dir + "/event", 0, Event(1, kAll)) && Write(dir + "/section", 1, s1) &&
            Write(dir + "/segment", 2, Cat({Slot(s1), Slot(Section(17, {})), Slot(s2)})) &&
            Write(dir + "/present_following", 3, Cat({Slot(pf0), Slot(pf1)}));
  return ok ? 0 : 1;
}
