// Seeds of the report records target: warnings that start and end for the receiver's area, its
// wide area and others, one with a count past the record's room; ratings of Japan and elsewhere,
// above and below the limit, and a rating's end.
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace {

// Receiver area 0x05A5, wide area 0x06B6 (in a group), age limit 12.
const std::vector<uint8_t> kReceiver = {0x05, 0xA5, 0x06, 0xB6, 0x01, 12};

std::vector<uint8_t> Warning(uint8_t start, uint16_t service, const std::vector<uint16_t>& areas, uint8_t count) {
  // start flag, signal level, service id (host order), area count, then the codes from offset 6.
  std::vector<uint8_t> r = {start, 1, uint8_t(service & 0xFF), uint8_t(service >> 8), count, 0};
  for (uint16_t a : areas) {
    r.push_back(uint8_t(a & 0xFF));
    r.push_back(uint8_t(a >> 8));
  }
  return r;
}

std::vector<uint8_t> Rating(uint32_t flag, const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> r = {uint8_t(flag), 0, 0, 0, 0x77, 0, 0, 0, uint8_t(entries.size())};
  for (const auto& e : entries) r.insert(r.end(), e.begin(), e.end());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  ok &= tvtest::WriteSeed(dir + "/ews_start", 0, tvtest::Cat({kReceiver, Warning(1, 0x410, {0x111, 0x5A5, 0x5A5}, 3)}));
  ok &= tvtest::WriteSeed(dir + "/ews_wide", 0, tvtest::Cat({kReceiver, Warning(1, 0x410, {0x6B6}, 1)}));
  ok &= tvtest::WriteSeed(dir + "/ews_end", 0, tvtest::Cat({kReceiver, Warning(0, 0x410, {0x5A5}, 1)}));
  ok &= tvtest::WriteSeed(dir + "/ews_watched", 0, tvtest::Cat({kReceiver, Warning(1, 0x400, {0x5A5}, 1)}));
  ok &= tvtest::WriteSeed(dir + "/ews_overlong", 0,
                          tvtest::Cat({kReceiver, Warning(1, 0x410, std::vector<uint16_t>(53, 0x5A5), 200)}));
  ok &= tvtest::WriteSeed(dir + "/rating_jpn", 1, tvtest::Cat({kReceiver, Rating(1, {{'J', 'P', 'N', 10}})}));
  ok &= tvtest::WriteSeed(dir + "/rating_mixed", 1,
                          tvtest::Cat({kReceiver, Rating(2, {{'U', 'S', 'A', 15}, {'J', 'P', 'N', 5}, {'J', 'P', 'N', 17}})}));
  ok &= tvtest::WriteSeed(dir + "/rating_end", 1, tvtest::Cat({kReceiver, Rating(0, {})}));
  return ok ? 0 : 1;
}
