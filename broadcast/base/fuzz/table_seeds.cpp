// Writes the seeds of the table fuzz target into the folder given: a walk byte, then a TOT, NIT,
// SDT, BIT, CDT, NBIT, LDT or SDTT section of the shapes the base library reads.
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
// Prefixes a descriptor loop with its 12-bit length, the upper four bits set to ones. The TOT's
// 15-byte descriptor gets 0xF0, 0x0F; a body of 4,096 bytes or more would spill into those bits.
Bytes Loop(const Bytes& body) {
  return Cat({{static_cast<uint8_t>(0xF0 | (body.size() >> 8)), static_cast<uint8_t>(body.size())}, body});
}

using tvtest::WriteSeed;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // TOT: a short section with a local time offset descriptor.
  Bytes tot = Cat({{0x73, 0, 0, 0xD4, 0xFD, 0x12, 0x00, 0x00},
                   Loop(Desc(0x58, {'J', 'P', 'N', 0x02, 0x09, 0x00, 0xD4, 0xFE, 0, 0, 0, 0x09, 0x00})),
                   {0, 0, 0, 0}});
  // The length counts what follows its own field, so it can be filled in only once the section is
  // built: 29 bytes in all give 26, stored as 0x30, 0x1A.
  tot[1] = static_cast<uint8_t>(0x30 | ((tot.size() - 3) >> 8));
  tot[2] = static_cast<uint8_t>(tot.size() - 3);
  // In the 0xCD descriptor one byte carries the name length in its upper six bits and a count in
  // the lower two: (4 << 2) | 1 announces "TSNM" and one entry, which lists service 0x0400.
  const Bytes ts_descriptors = Cat({Desc(0x41, {0x04, 0x00, 0x01, 0x04, 0x01, 0xA4}),
                                    Desc(0xCD, {0x01, (4 << 2) | 1, 'T', 'S', 'N', 'M', 0x0F, 1, 0x04, 0x00}),
                                    Desc(0xFA, {0xAC, 0x6A, 0x0C, 0xF0}), Desc(0xFB, {0x04, 0x01})});
  const Bytes nit = tvtest::LongSection(
      0x40, 0x7FE0, 1, 0, 0,
      Cat({Loop(Cat({Desc(0x40, {'N', 'E', 'T'}), Desc(0xFE, {0x03, 0x01})})),
           Loop(Cat({{0x7F, 0xE0, 0x7F, 0xE0}, Loop(ts_descriptors)}))}));
  // The 0xCF descriptor names logo 0x123, version 0x456, the same pair the CDT below carries.
  const Bytes service = Cat({Desc(0x48, {0x01, 2, 'P', 'R', 3, 'S', 'V', 'C'}),
                             Desc(0xCF, {0x01, 0x01, 0x23, 0xF4, 0x56, 0x12, 0x34})});
  // Loop does not fit here, as the bits above this length are 0x8 and not 0xF: the 19 descriptor
  // bytes give 0x80, 0x13.
  const Bytes sdt = tvtest::LongSection(
      0x42, 0x7FE0, 1, 0, 0,
      Cat({{0x7F, 0xE0, 0xFF, 0x04, 0x00, 0xFF, static_cast<uint8_t>(0x80 | (service.size() >> 8)),
            static_cast<uint8_t>(service.size())},
           service}));
  // The 0x11 in the 0xCE descriptor holds two four-bit counts: one affiliation id (0x03) and one
  // broadcaster entry (0x00, 0x04, 0x21).
  const Bytes broadcaster = Cat({Desc(0xCE, {0x1F, 0x7E, 0x93, 0x11, 0x03, 0x00, 0x04, 0x21}), Desc(0xD7, {0xFF, 0xCE, 0xD0})});
  const Bytes bit = tvtest::LongSection(0xC4, 0x7E93, 1, 0, 0,
                                        Cat({Loop(Desc(0xD7, {0xFF, 0xCE, 0xD0, 0x40, 1, 1})), {0xFF}, Loop(broadcaster)}));
  // After the descriptor loop come the logo type, id and version, then the data size 0x0004, which
  // must match the four bytes behind it.
  const Bytes cdt = tvtest::LongSection(0xC8, 0x0ABC, 1, 0, 0,
                                        Cat({{0x7F, 0xE0, 0x01}, Loop(Desc(0xCF, {0x03, 'A', 'B'})),
                                             {0x00, 0xFF, 0x23, 0xF4, 0x56, 0x00, 0x04, 1, 2, 3, 4}}));
  const Bytes board = Desc(0xDB, {2, 'T', 'I', 3, 'T', 'X', 'T'});
  const Bytes entry = Cat({{0x01, 0x02, 0x2B, 0x00, 0x01, 0x12, 0x34}, Loop(board)});
  const Bytes ref = tvtest::LongSection(0xC6, 0x7FE0, 1, 0, 0, Cat({entry, entry}));
  const Bytes msg = tvtest::LongSection(0xC5, 0x7FE0, 1, 0, 0, Cat({entry, entry}));
  const Bytes ldt = tvtest::LongSection(
      0xC7, 0x0400, 1, 0, 0, Cat({{0x7F, 0xE0, 0x7F, 0xE0, 0x00, 0x10, 0xFF}, Loop(Desc(0x4D, {1, 2, 3}))}));
  // SDTT: two sections; a content with a schedule and a download content descriptor (module info,
  // private data, text).
  const Bytes download = Desc(0xC9, {0x98, 0, 0x10, 0, 0, 0, 0, 0, 0x42, 0, 0, 0x75, 0x30, 0x00, 0x40, 0x03, 0x40,
                                     0, 1, 0, 1, 0, 0, 0x13, 0x88, 2, 0xAA, 0xBB, 1, 0xCC, 'j', 'p', 'n', 2, 'u', 'p'});
  const Bytes schedule = {0xC0, 0x79, 0x03, 0x00, 0x00, 0x01, 0x30, 0x00};
  // Covers the schedule and the descriptor, 8 + 38 = 46 bytes. The 12-bit value sits above four
  // other bits, so 0x02E is written as 0x02, 0xEF; the schedule's own length of 8 is packed
  // likewise in 0x00, 0x85.
  const uint16_t content_length = static_cast<uint16_t>(schedule.size() + download.size());
  const Bytes content = Cat({{0x10, 0x01, 0x00, 0x26, static_cast<uint8_t>(content_length >> 4),
                              static_cast<uint8_t>((content_length << 4) | 0x0F), 0x00, 0x85},
                             schedule, download});
  const Bytes sdtt0 = tvtest::LongSection(0xC3, 0x1234, 1, 0, 1, Cat({{0x7F, 0xE2, 0x7F, 0xE0, 0x04, 0x18, 1}, content}));
  // Same content as the first but section number 1 of last number 1, so the walk has a second
  // section to join.
  const Bytes sdtt1 = tvtest::LongSection(0xC3, 0x1234, 1, 1, 1, Cat({{0x7F, 0xE2, 0x7F, 0xE0, 0x04, 0x18, 1}, content}));
  // Each number must match the case in the target's switch that reads this table. The CDT is
  // written twice because that case cuts its input into a chain of sections. The && chain stops at
  // the first seed that cannot be written.
  bool ok = WriteSeed(dir + "/sdtt", 8, Cat({sdtt0, sdtt1})) && WriteSeed(dir + "/tot", 0, tot) &&
            WriteSeed(dir + "/nit", 1, nit) && WriteSeed(dir + "/sdt", 2, sdt) && WriteSeed(dir + "/bit", 3, bit) &&
            WriteSeed(dir + "/cdt", 4, Cat({cdt, cdt})) && WriteSeed(dir + "/nbit_ref", 5, ref) &&
            WriteSeed(dir + "/nbit_msg", 6, msg) && WriteSeed(dir + "/ldt", 7, ldt);
  return ok ? 0 : 1;
}
