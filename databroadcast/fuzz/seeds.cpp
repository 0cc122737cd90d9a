// Seeds of the host's fuzz targets: a carousel's DII and DDB sections in the ring target's format
// (2-byte length, bytes), one with a reset between them, and a data-button and a halt event in
// network byte order for PeerNotifyEvent.
#include <cstdio>
#include <string>

#include "carousel.h"
#include "platform/bytes.h"

namespace {

using carousel::Bytes;

bool Write(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

void Add(Bytes& out, const Bytes& section) {
  out.push_back(static_cast<uint8_t>(section.size() >> 8));
  out.push_back(static_cast<uint8_t>(section.size()));
  out.insert(out.end(), section.begin(), section.end());
}

Bytes Event(int32_t mask, int32_t type, int32_t word1) {
  Bytes b(292, 0);
  auto put = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
  };
  put(0, mask);
  put(4, type);
  put(8, word1);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  carousel::Dii d;
  d.modules = {{1, 9000, 1, {}}, {2, 300, 1, {carousel::Type("text/plain")}}};
  Bytes ring;
  Add(ring, carousel::DiiSection(d));
  Bytes module(9000);
  for (size_t i = 0; i < module.size(); i++) module[i] = static_cast<uint8_t>(i * 13);
  for (const Bytes& s : carousel::Blocks(1, 1, module)) Add(ring, s);
  Bytes withReset = ring;
  withReset.push_back(0);
  withReset.push_back(0);
  Add(withReset, carousel::DiiSection(d));
  Bytes halt = Event(0, 11007, 0x00010000);
  Bytes button = Event(0, 9009, 0);
  button.push_back(1);  // with a mask set first
  bool ok = Write(dir + "/ring-carousel", ring) && Write(dir + "/ring-reset", withReset) &&
            Write(dir + "/event-halt", halt) && Write(dir + "/event-button", button);
  return ok ? 0 : 1;
}
