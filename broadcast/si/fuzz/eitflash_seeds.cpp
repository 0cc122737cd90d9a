// Seeds of the EIT flash-store target: index files as the store writes them (header, then one
// entry per item) with the schedule section their items hold, on each network, both index files or
// one, and with the event search.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tvtest/fuzz_scratch.h"
#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

void U16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v >> 16);
  U16(b, v);
}

// A schedule section of one event: table 0x50 or 0x58, section `secno` of its segment.
Bytes Section(uint8_t table, uint16_t sid, uint8_t secno, uint16_t onid) {
  Bytes body;
  U16(body, 0x4010);                                  // transport_stream_id
  U16(body, onid);                                    // original_network_id
  body.push_back(static_cast<uint8_t>(secno | 7));    // segment_last_section_number
  body.push_back(table);                              // last_table_id
  U16(body, 0x1001);                                  // event_id
  body.insert(body.end(), {0xDA, 0x5C, 0x09, 0x00, 0x00});  // 2011-02-27 09:00:00
  body.insert(body.end(), {0x01, 0x00, 0x00});        // one hour
  const Bytes name = tvtest::Desc(0x4D, {'j', 'p', 'n', 3, 'N', 'e', 'w', 0});
  U16(body, 0x8000 | static_cast<uint32_t>(name.size()));
  body.insert(body.end(), name.begin(), name.end());
  return tvtest::LongSection(table, sid, 1, secno, secno | 7, body);
}

struct Item {
  uint8_t network, kind;
  uint16_t sid;
  uint8_t hour, index;
};

// An index file: size class, days kept, version, sequence, header size, count, entry bytes, entries.
Bytes Index(uint32_t sequence, const std::vector<Item>& items, const Bytes& section) {
  Bytes b = {0x20, 8};
  U16(b, 1);
  U32(b, sequence);
  U32(b, 20);
  U32(b, static_cast<uint32_t>(items.size()));
  U32(b, static_cast<uint32_t>(16 * items.size()));
  for (const Item& it : items) {
    b.insert(b.end(), section.end() - 4, section.end());
    b.push_back(it.network);
    b.push_back(it.kind);
    U16(b, it.sid);
    U32(b, 2011);
    b.push_back(2);
    b.push_back(27);
    b.push_back(it.hour);
    b.push_back(it.index);
  }
  return b;
}

Bytes Input(uint8_t flags, const Bytes& index0, const Bytes& index1, const Bytes& section) {
  Bytes b = {flags};
  U16(b, static_cast<uint32_t>(index0.size()));
  b.insert(b.end(), index0.begin(), index0.end());
  U16(b, static_cast<uint32_t>(index1.size()));
  b.insert(b.end(), index1.begin(), index1.end());
  b.insert(b.end(), section.begin(), section.end());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  const uint16_t onids[] = {0x7FE0, 4, 6};
  for (uint8_t net = 0; net < 3; net++) {
    const Bytes basic = Section(0x50, 0x0400, 3 * 8 + 2, onids[net]);
    const Bytes extended = Section(0x58, 0x0400, 3 * 8 + 2, onids[net]);
    const std::vector<Item> items = {{net, 1, 0x0400, 9, 2}, {net, 2, 0x0400, 9, 2}};
    const std::string n = std::to_string(net);
    // Both files, the newer first; the newer second; one missing; the search too.
    ok &= tvtest::PutFile(dir + "/both_" + n, Input(static_cast<uint8_t>(net | 0x0C), Index(3, items, basic), Index(2, {}, basic), basic));
    ok &= tvtest::PutFile(dir + "/second_newer_" + n,
                Input(static_cast<uint8_t>(net | 0x0C), Index(2, {}, basic), Index(3, items, extended), extended));
    ok &= tvtest::PutFile(dir + "/one_" + n, Input(static_cast<uint8_t>(net | 0x04), Index(5, items, basic), {}, basic));
    ok &= tvtest::PutFile(dir + "/search_" + n, Input(static_cast<uint8_t>(net | 0x1C), Index(3, items, basic), {}, basic));
  }
  const Bytes basic = Section(0x50, 0x0401, 0, 0x7FE0);
  // The other network's entry, a damaged header, an entry count past the file, a spoilt section.
  ok &= tvtest::PutFile(dir + "/other_network", Input(0x05, Index(3, {{1, 1, 0x0401, 0, 0}}, basic), {}, basic));
  Bytes damaged = Index(3, {{0, 1, 0x0401, 0, 0}}, basic);
  damaged[4] = damaged[5] = damaged[6] = damaged[7] = 0;  // sequence 0
  ok &= tvtest::PutFile(dir + "/damaged_header", Input(0x0C, damaged, Index(1, {{0, 1, 0x0401, 0, 0}}, basic), basic));
  Bytes counted = Index(3, {{0, 1, 0x0401, 0, 0}}, basic);
  counted[19] = 0xF0;  // entry bytes far past the file
  ok &= tvtest::PutFile(dir + "/counted_past", Input(0x04, counted, {}, basic));
  Bytes spoilt = basic;
  spoilt[10] ^= 1;
  ok &= tvtest::PutFile(dir + "/spoilt_section", Input(0x04, Index(3, {{0, 1, 0x0401, 0, 0}}, basic), {}, spoilt));
  ok &= tvtest::PutFile(dir + "/mended_section", Input(0x24, Index(3, {{0, 1, 0x0401, 0, 0}}, basic), {}, spoilt));
  return ok ? 0 : 1;
}
