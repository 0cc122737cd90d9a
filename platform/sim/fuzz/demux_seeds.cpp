// Seeds of the demultiplexer target, cut from the real transport streams among the shared fixtures
// at build time (nothing is copied into the repository): per stream, 64 packets from its start and
// middle, and its first 64 packets on the PIDs the target filters (NIT 0x10, EIT 0x12). Streams
// that are missing are passed over.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPacket = 188, kCut = 64;

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

Bytes Packets(const Bytes& ts, size_t first, size_t count) {
  const size_t total = ts.size() / kPacket;
  if (first >= total) return {};
  const size_t end = std::min(total, first + count);
  return Bytes(ts.begin() + long(first * kPacket), ts.begin() + long(end * kPacket));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  for (const std::string folder : {"nak1114-ariblib", "tsduck-test"}) {
    const std::string from = std::string(TV_FIXTURES_DIR) + "/" + folder;
    DIR* d = opendir(from.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() < 4 || name.compare(name.size() - 3, 3, ".ts") != 0) continue;
      std::ifstream in(from + "/" + name, std::ios::binary);
      const Bytes ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (ts.size() < kPacket || ts[0] != 0x47) continue;
      const size_t total = ts.size() / kPacket;
      Bytes filtered;
      for (size_t i = 0; i < total && filtered.size() < kCut * kPacket; i++) {
        const uint16_t pid = uint16_t((ts[i * kPacket + 1] & 0x1F) << 8 | ts[i * kPacket + 2]);
        if (pid == 0x10 || pid == 0x12) filtered.insert(filtered.end(), ts.begin() + long(i * kPacket), ts.begin() + long((i + 1) * kPacket));
      }
      ok &= Write(dir + "/" + name + ".start", Packets(ts, 0, kCut));
      if (total > 2 * kCut) ok &= Write(dir + "/" + name + ".middle", Packets(ts, total / 2, kCut));
      if (!filtered.empty()) ok &= Write(dir + "/" + name + ".si", filtered);
    }
    closedir(d);
  }
  return ok ? 0 : 1;
}
