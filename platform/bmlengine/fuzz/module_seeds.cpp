// Seeds of the module target: a multipart startup.bml referencing resources of a multipart module
// 1, plain and compressed, and a single-resource startup.bml.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tvtest/fuzz_scratch.h"

namespace {

// Builds one input: a five-byte header, module 0, then module 1. Setting compress1 only changes
// the stored bytes, so the caller must also set bit 1 in flags.
std::vector<uint8_t> Input(uint8_t flags, const std::string& m0, const std::string& m1, bool compress1) {
  std::string stored1 = m1;
  if (compress1) {
    // compressBound gives the worst-case size for the buffer. compress then sets size to the bytes
    // really written, and only those are kept.
    uLongf size = compressBound(static_cast<uLong>(m1.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(m1.data()), static_cast<uLong>(m1.size()));
    stored1.assign(out.begin(), out.begin() + static_cast<long>(size));
  }
  // Both sizes are big-endian and keep their low 16 bits. The first is module 1's size before
  // compression: the 189 bytes built in main give 0x00 0xBD.
  std::vector<uint8_t> in = {flags, static_cast<uint8_t>(m1.size() >> 8), static_cast<uint8_t>(m1.size()),
                             static_cast<uint8_t>(m0.size() >> 8), static_cast<uint8_t>(m0.size())};
  in.insert(in.end(), m0.begin(), m0.end());
  in.insert(in.end(), stored1.begin(), stored1.end());
  return in;
}

std::string Multipart(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string m = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
  for (const auto& p : parts) m += "--b\r\nContent-Location: " + p.first + "\r\n\r\n" + p.second + "\r\n";
  return m + "--b--\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::string startup = "<bml><object data=\"/40/0001/a.png\"/><img src='0001/b.txt'/></bml>";
  const std::string m1 = Multipart({{"a.png", std::string(64, 'a')}, {"b.txt", "bee"}});
  bool ok = true;
  // 0x0C marks both modules multipart, 0x0E adds compression of module 1, and 0x08 leaves module 0
  // as the bare document.
  ok &= tvtest::PutFile(dir + "/multipart", Input(0x0C, Multipart({{"startup.bml", startup}}), m1, false));
  ok &= tvtest::PutFile(dir + "/compressed", Input(0x0E, Multipart({{"startup.bml", startup}}), m1, true));
  ok &= tvtest::PutFile(dir + "/single", Input(0x08, startup, m1, false));
  return ok ? 0 : 1;
}
