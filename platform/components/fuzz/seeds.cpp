// Writes the seeds of the settings database fuzz target: databases compiled from text (the
// board's and a small one with every kind of part), one file each in the folder given.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hxd_format.h"
#include "mvb_text.h"
#include "platform/crc.h"

namespace {

const char kSmall[] = R"(
description "seed"
attribute 1 Channel
attribute 2 Signal
item 0x10004 RF checked
item 0x10014 HDMI
item 0x18001 Analog
item 0x20009 480i
item 0x28001 Group
group Channel.Analog Channel.RF
group Signal.Group Signal.480i
relation Channel.HDMI Signal.480i
default 10 0xA0000
module 0x10 M hold {
  state {
    select Channel.Analog Signal.Group
    value Signal.480i
    data u8 1 2 3 f64 2.5
    register byte 0x1401E000 1 mask 3
    register dword 0x1401E004 0x12345678
  }
  state {
  }
}
table 9 T {
  field A 1 Channel 7
  field B 2 0
  row Channel.RF 1
  row 0xFFFFFFFF 2
}
)";

bool Write(const std::string& folder, const char* name, const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mvb::Compile(text, bytes, &error)) {
    std::fprintf(stderr, "hxd seeds: %s: %s\n", name, error.c_str());
    return false;
  }
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// A table without fields that claims 2^26 rows (its CRC made to fit): no byte holds such rows.
bool WriteRowsWithoutFields(const std::string& folder) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!mvb::Compile("attribute 1 A\ntable 7 Empty {\n}\n", bytes, &error)) {
    std::fprintf(stderr, "hxd seeds: rows without fields: %s\n", error.c_str());
    return false;
  }
  const char name[] = "Empty";
  const size_t at = size_t(std::search(bytes.begin(), bytes.end(), name, name + sizeof name) - bytes.begin()) +
                    sizeof name + 2;  // after the name and the field count
  if (at + 4 > bytes.size()) return false;
  auto put = [&](size_t to, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[to + size_t(i)] = uint8_t(value >> (24 - 8 * i));
  };
  put(at, 1u << 26);
  put(12, plat::Crc32(0, bytes.data() + hxd::kHeaderSize, bytes.size() - hxd::kHeaderSize));
  std::ofstream out(folder + "/rows-without-fields.Mvb", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream board(BOARD_DATABASE_TEXT);
  std::stringstream text;
  text << board.rdbuf();
  return Write(argv[1], "small.Mvb", kSmall) && Write(argv[1], "board.Mvb", text.str()) &&
                 WriteRowsWithoutFields(argv[1])
             ? 0
             : 1;
}
