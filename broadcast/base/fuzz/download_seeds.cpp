// Writes the seeds of the download fuzz target into the folder given: a walk byte, then a
// frequency-list module, or a DII followed by the DDB sections of its two modules.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Dsmcc(uint8_t table_id, uint16_t extension, uint16_t message_id, const Bytes& message) {
  Bytes b = {0x11, 0x03, static_cast<uint8_t>(message_id >> 8), static_cast<uint8_t>(message_id), 0, 0, 0, 0x0A,
             0xFF, 0, static_cast<uint8_t>(message.size() >> 8), static_cast<uint8_t>(message.size())};
  b.insert(b.end(), message.begin(), message.end());
  return tvtest::LongSection(table_id, extension, 0, 0, 0, b);
}

using tvtest::WriteSeed;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // A frequency list: one network with an affiliation, two schedules of two details, an unchanged
  // channel and a text.
  const Bytes detail_a = {1, 2, 3, 4, 5, 6, 1, 2, 7, 0x20, 1, 0x21, 2};
  const Bytes detail_b = {1, 2, 3, 4, 5, 6, 1, 0xFF, 7, 0xFF, 1, 0x22, 2};
  Bytes body = {6, 0xF0, 1, 0x7F, 0xE1, 0x7F, 0xE2, 5, 0x01, 0x23, 0xF1, 0x11, 2};
  for (int s = 0; s < 2; s++) {
    body.insert(body.end(), {0xC0, 0x79, 3, 0, 2});
    body.insert(body.end(), detail_a.begin(), detail_a.end());
    body.insert(body.end(), detail_b.begin(), detail_b.end());
  }
  body.insert(body.end(), {0, 1, 9, 9, 9, 9, 9, 9, 9, 9, 2, 'o', 'k'});
  Bytes module = {0x2A, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  module.insert(module.end(), body.begin(), body.end());

  // A DII of two modules (3,000 and 5,000 bytes in blocks of 2,000) and their blocks.
  const Bytes dii_message = {0, 0, 0, 0x0A, 0x07, 0xD0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13, 0, 1, 0x01, 9, 0xFF,
                             0x81, 0x92, 0x82, 0x12, 0x34, 0x50, 0x01, 0, 0, 2, 0, 1, 0, 0, 0x0B, 0xB8, 1, 1, 0xAA,
                             0, 2, 0, 0, 0x13, 0x88, 1, 0, 0, 0};
  Bytes carousel = Dsmcc(0x3B, 0x000A, 0x1002, dii_message);
  const struct {
    uint16_t module, block, size;
  } blocks[] = {{1, 0, 2000}, {1, 1, 1000}, {2, 2, 1000}, {2, 0, 2000}, {2, 1, 2000}, {1, 1, 1000}};
  for (const auto& b : blocks) {
    Bytes d = {static_cast<uint8_t>(b.module >> 8), static_cast<uint8_t>(b.module), 1, 0xFF,
               static_cast<uint8_t>(b.block >> 8), static_cast<uint8_t>(b.block)};
    const Bytes payload = tvtest::CountingBytes(b.size, static_cast<uint8_t>(b.block));
    d.insert(d.end(), payload.begin(), payload.end());
    const Bytes s = Dsmcc(0x3C, b.module, 0x1003, d);
    carousel.insert(carousel.end(), s.begin(), s.end());
  }
  const bool ok = WriteSeed(dir + "/frequency_list", 0, module) &&
                  WriteSeed(dir + "/frequency_list_small", 1, module) && WriteSeed(dir + "/carousel", 2, carousel);
  return ok ? 0 : 1;
}
