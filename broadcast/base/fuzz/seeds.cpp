// Writes the seeds of the PSI fuzz target into the folder given: a reader byte, then a PAT, a PMT
// with the descriptors the PMT module reads, or a stored service record.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/crc.h"
#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Section(uint8_t tid, uint16_t ext, const Bytes& body) { return tvtest::LongSection(tid, ext, 1, 0, 0, body); }

// One elementary stream with its descriptors.
void Stream(Bytes& body, uint8_t type, uint16_t pid, const Bytes& descriptors) {
  body.push_back(type);
  body.push_back(static_cast<uint8_t>(0xE0 | (pid >> 8)));
  body.push_back(static_cast<uint8_t>(pid));
  body.push_back(static_cast<uint8_t>(0xF0 | (descriptors.size() >> 8)));
  body.push_back(static_cast<uint8_t>(descriptors.size()));
  body.insert(body.end(), descriptors.begin(), descriptors.end());
}

using tvtest::WriteSeed;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const Bytes pat = Section(0x00, 0x7FE0, {0x00, 0x00, 0xE0, 0x10, 0x04, 0x00, 0xE1, 0xF0, 0x04, 0x01, 0xE3, 0xF0});
  const Bytes ews = {0xFC, 0x08, 0x04, 0x00, 0xBF, 0x04, 0x12, 0x3F, 0x45, 0x6F};
  Bytes pmt_body = {0xE1, 0xFF, 0xF0, static_cast<uint8_t>(ews.size())};
  pmt_body.insert(pmt_body.end(), ews.begin(), ews.end());
  Stream(pmt_body, 0x02, 0x0100, {0x52, 0x01, 0x00, 0xC0, 0x03, 0xFF, 0xE1, 0x02});
  Stream(pmt_body, 0x0F, 0x0110, {});
  Stream(pmt_body, 0x06, 0x0130, {0x52, 0x01, 0x30, 0xFD, 0x03, 0x00, 0x08, 0x3D});
  Stream(pmt_body, 0x0D, 0x0140, {0x52, 0x01, 0x40, 0xFD, 0x06, 0x00, 0x0C, 0x33, 0x5F, 0xFF, 0xBF});
  const Bytes pmt = Section(0x02, 0x0400, pmt_body);
  Bytes record(92, 0);
  record[0] = 0x7F;
  record[54] = 0x00;
  record[55] = 0x01;
  bool ok = WriteSeed(dir + "/pat", 0, pat) && WriteSeed(dir + "/pmt", 1, pmt) && WriteSeed(dir + "/opmt", 2, pmt) &&
            WriteSeed(dir + "/record", 3, record);
  return ok ? 0 : 1;
}
