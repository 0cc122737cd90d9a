// Seeds of the guide's item walks: events as the EPG engine hands them over (the header, then the
// items), plain, with every kind the walks read, with extended items, and cut short.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "epg_eit_fake.h"
#include "tvtest/fuzz_scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Seed(const epgtk::Event& e, size_t keep = 0) {
  const epgtk::Built b = epgtk::Build(e);
  Bytes out(sizeof b.header);
  std::memcpy(out.data(), &b.header, sizeof b.header);
  const size_t n = keep ? keep : b.header.total_size;
  out.insert(out.end(), b.storage.begin(), b.storage.begin() + static_cast<long>(n < b.storage.size() ? n : b.storage.size()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  epgtk::Event plain;
  plain.service_id = 0x400;
  plain.event_id = 1;
  plain.name = "news";
  plain.text = "today's news";
  epgtk::Event full = plain;
  full.has_content = true;
  full.genre[0] = 0x01;
  full.has_video = true;
  full.video = 0xB3;
  full.audio = 3;
  full.group_type = 1;
  full.group = {{0, 0, 0x400, 1}, {0, 0, 0x401, 2}};
  full.extended = {std::string("\x04" "cast" "\x05" "names" "\x00" "\x04" "more", 17),
                   std::string("\x78") + std::string(120, 'd') + "\x03" "txt"};
  epgtk::Event undefined = plain;
  undefined.undefined_start = true;
  undefined.undefined_duration = true;
  bool ok = true;
  ok &= tvtest::PutFile(dir + "/plain", Seed(plain));
  ok &= tvtest::PutFile(dir + "/full", Seed(full));
  ok &= tvtest::PutFile(dir + "/undefined", Seed(undefined));
  ok &= tvtest::PutFile(dir + "/cut", Seed(full, 40));
  return ok ? 0 : 1;
}
