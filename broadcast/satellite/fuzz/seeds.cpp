// Writes the seeds of the satellite fuzz target into the folder given: a kind byte, then a PAT, a
// BS NIT with a satellite delivery descriptor, actual and other SDTs, or a file image.
#include <cstdint>
#include <string>
#include <vector>

#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tvtest::Cat;
using tvtest::Desc;
using tvtest::WriteSeed;

// Puts the 16-bit length field of a DVB loop before its body: four reserved one bits, then a
// 12-bit length. A 300-byte body (0x12C) gets F1 2C. The body must stay under 4096 bytes, or the
// length runs into the reserved bits.
Bytes Loop(const Bytes& body) {
  return Cat({{static_cast<uint8_t>(0xF0 | (body.size() >> 8)), static_cast<uint8_t>(body.size())}, body});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // Program 0 points to the NIT on PID 0x0010 and program 0x008D to PID 0x0101; the top three bits
  // of each PID field are reserved ones.
  const Bytes pat = tvtest::LongSection(0x00, 0x40D0, 1, 0, 0, {0x00, 0x00, 0xE0, 0x10, 0x00, 0x8D, 0xE1, 0x01});
  const Bytes delivery = {0x01, 0x17, 0x27, 0x48, 0x11, 0x00, 0xE8, 0x02, 0x88, 0x60, 0x08};
  const Bytes ts = Cat({{0x40, 0xD0, 0x00, 0x04},
                        Loop(Cat({Desc(0x41, {0x00, 0x8D, 0x01, 0x00, 0x8E, 0xA1}), Desc(0x43, delivery)}))});
  const Bytes nit = tvtest::LongSection(
      0x40, 0x0004, 1, 0, 0, Cat({Loop(Cat({Desc(0x40, {'B', 'S'}), Desc(0xFE, {0x02, 0x01})})), Loop(ts)}));
  const Bytes service = Desc(0x48, {0x01, 3, 'P', 'R', 'V', 4, 'N', 'A', 'M', 'E'});
  const Bytes sdt_body = Cat({{0x00, 0x04, 0xFF, 0x00, 0x8D, 0xFD, static_cast<uint8_t>(0x80 | (service.size() >> 8)),
                               static_cast<uint8_t>(service.size())},
                              service});
  const Bytes sdt = tvtest::LongSection(0x42, 0x40D0, 1, 0, 0, sdt_body);
  // Table id 0x46 is the SDT of another transport stream, so the same body also reaches the
  // other-SDT side of the parser.
  const Bytes osdt = tvtest::LongSection(0x46, 0x4010, 1, 0, 0, sdt_body);
  Bytes file = {0, 0, 0, 2};
  for (int i = 0; i < 2; i++) {
    Bytes record(80, 0);
    record[0] = 0x03;
    record[3] = 4;
    record[6] = 0x40, record[7] = 0xD0;
    // The service ids differ (0x8D and 0x8E) because the table key is TS id plus service id; equal
    // ids would leave one record after loading.
    record[9] = static_cast<uint8_t>(0x8D + i);
    record[10] = 1;
    record[11] = 0x01;
    file.insert(file.end(), record.begin(), record.end());
  }
  // The low two bits of the kind pick the parser and bit 2 picks CS: 5 is a CS NIT (1 + 4) and 7 a
  // CS file (3 + 4).
  bool ok = WriteSeed(dir + "/pat", 0, pat) && WriteSeed(dir + "/nit_bs", 1, nit) && WriteSeed(dir + "/nit_cs", 5, nit) &&
            WriteSeed(dir + "/sdt", 2, sdt) && WriteSeed(dir + "/osdt", 2, osdt) && WriteSeed(dir + "/file_bs", 3, file) &&
            WriteSeed(dir + "/file_cs", 7, file);
  return ok ? 0 : 1;
}
