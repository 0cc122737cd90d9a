// Seeds of the modem input fuzz target: a dial answer, the echo and signals, and a whole received
// exchange (ENQ, two frames, EOT) in read-sized chunks.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/crc.h"

namespace {

std::string Frame(uint8_t block, const std::string& data) {
  std::string f = {0x10, 0x02, static_cast<char>(block), static_cast<char>(0xFF - block)};
  for (char c : data) {
    f += c;
    // A 0x10 inside the data is doubled so that it cannot be taken for the start of the closing
    // 0x10 0x03: data 10 03 goes out as 10 10 03.
    if (c == 0x10) f += c;
  }
  // The CRC covers the data before doubling, without header or trailer, and is sent high byte
  // first.
  const uint16_t crc = plat::Crc16Arc(data.data(), data.size());
  f += "\x10\x03";
  f += static_cast<char>(crc >> 8);
  f += static_cast<char>(crc & 0xFF);
  return f;
}

std::string Chunks(uint8_t start, const std::vector<std::string>& chunks) {
  std::string out(1, static_cast<char>(start));
  for (const auto& c : chunks) {
    // A chunk's length has to fit in one byte. The 600-byte seed makes a frame of 608 bytes, cut
    // into 255, 255 and 98.
    for (size_t at = 0; at < c.size(); at += 255) {
      const std::string piece = c.substr(at, 255);
      out += static_cast<char>(piece.size());
      out += piece;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  // The first argument is the index of a row in the fuzz target's table of starts: 0 is dialling,
  // 3 the idle data phase, 6 sending.
  const std::vector<std::string> seeds = {
      Chunks(0, {"1\r", "12345678\r\n", "\r\nCOM\r\n"}),
      Chunks(0, {"7\r"}),
      Chunks(1, {"82\r", "12345678\r\n\r\nERR INV\r\n"}),
      Chunks(3, {"\x05", Frame(1, "hello"), Frame(2, std::string("\x10\x03", 2)), "\x04"}),
      Chunks(4, {Frame(1, std::string(600, 'a')), "\x04"}),
      Chunks(6, {"\x06", "\x15", "\x06"}),
  };
  for (size_t i = 0; i < seeds.size(); i++) {
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    std::fclose(f);
  }
  return 0;
}
