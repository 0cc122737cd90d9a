// Following the PAT: the PMT PIDs read from a PAT section, and which packets of the PAT's PID can go
// on without the tool starting filters first.
#include "pat_follow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A PAT of (program, PMT PID) entries; program 0 is the network PID.
Bytes Pat(std::vector<std::pair<uint16_t, uint16_t>> programs, uint8_t version = 0) {
  Bytes body;
  for (auto [program, pid] : programs) {
    body.push_back(static_cast<uint8_t>(program >> 8));
    body.push_back(static_cast<uint8_t>(program));
    // The PID's upper five bits share this byte with three reserved bits set to 1: PID 0x1FC8 is
    // stored as 0xFF 0xC8.
    body.push_back(static_cast<uint8_t>(0xE0 | (pid >> 8)));
    body.push_back(static_cast<uint8_t>(pid));
  }
  return tvtest::LongSection(0x00, 0x40D0, version, 0, 0, body);
}

// A packet of PID 0: header bytes 1 and 3 as given, then `payload`, padded with 0xFF.
Bytes Packet(const Bytes& payload, uint8_t unit_start = 0x40, uint8_t control = 0x10) {
  Bytes p = {0x47, unit_start, 0x00, control};
  p.insert(p.end(), payload.begin(), payload.end());
  p.resize(188, 0xFF);
  return p;
}

TEST(PatFollow, PmtPidsOfAPatSection) {
  const Bytes pat = Pat({{0, 0x0010}, {0x008D, 0x0101}, {0x008E, 0x1FC8}});
  Bytes padded = pat;
  // The 24-byte section rounds up to 32; the eight 0xFF bytes added must not be read as programs,
  // so the section's own length has to set the end.
  padded.resize((pat.size() + 15) / 16 * 16, 0xFF);  // as a copy buffer holds it
  Bytes pmt = pat;
  pmt[0] = 0x02;
  // The size is given apart from the bytes: the cut case offers 23 of 24 bytes and must yield no
  // PIDs at all, not the ones still readable.
  struct Case {
    const char* what;
    Bytes bytes;
    size_t size;
    std::vector<uint16_t> want;
  } cases[] = {
      {"whole, the network PID left out", pat, pat.size(), {0x0101, 0x1FC8}},
      {"padded after its end", padded, padded.size(), {0x0101, 0x1FC8}},
      {"cut before its end", pat, pat.size() - 1, {}},
      {"another table", pmt, pmt.size(), {}},
      {"no programs", Pat({}), 12, {}},
      {"header only", Pat({}), 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sectiondump::PmtPidsOfPat(c.bytes.data(), c.size), c.want);
  }
}

// False is also expected for packets that name only watched PIDs but begin with an earlier
// section's tail, have no unit start or carry an adaptation field.
TEST(PatFollow, APacketGoesOnOnlyWhenItsWholePatSectionsNameWatchedPids) {
  const std::set<uint16_t> watched = {0x0010, 0x0101, 0x0201};
  const Bytes known = Pat({{0, 0x0010}, {1, 0x0101}, {2, 0x0201}});
  // PID 0x0301 is not watched, so one new entry beside a known one is enough for false.
  const Bytes grown = Pat({{1, 0x0101}, {3, 0x0301}}, 1);
  Bytes big_body(170, 0x11);
  const Bytes past_end = tvtest::LongSection(0x00, 1, 0, 0, 0, big_body);
  Bytes other = known;
  other[0] = 0x02;
  // The leading 0x00 is the pointer field, so a section starts right after it. In the adaptation
  // field case the first 0x00 is that field's length and the second the pointer.
  struct Case {
    const char* what;
    Bytes packet;
    bool want;
  } cases[] = {
      {"its next copy", Packet(tvtest::Cat({{0x00}, known})), true},
      {"a new program", Packet(tvtest::Cat({{0x00}, grown})), false},
      {"two sections, the second new", Packet(tvtest::Cat({{0x00}, known, grown})), false},
      {"two sections, both known", Packet(tvtest::Cat({{0x00}, known, known})), true},
      {"another table on the PID", Packet(tvtest::Cat({{0x00}, other})), true},
      {"a section going on in the next packet", Packet(tvtest::Cat({{0x00}, past_end})), false},
      {"the end of an earlier section first", Packet(tvtest::Cat({{0x01, 0x00}, known})), false},
      {"a continuation packet", Packet(known, 0x00), false},
      {"an adaptation field", Packet(tvtest::Cat({{0x00, 0x00}, known}), 0x40, 0x30), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.packet.size(), 188u);
    EXPECT_EQ(sectiondump::PatPacketNamesNothingNew(c.packet.data(), c.packet.size(), watched), c.want);
  }
  // Whole, this packet is the first case and gives true; the byte left out is padding, so the size
  // alone makes the answer false.
  const Bytes p = Packet(tvtest::Cat({{0x00}, known}));
  EXPECT_FALSE(sectiondump::PatPacketNamesNothingNew(p.data(), 187, watched)) << "not a whole packet";
}

}  // namespace
