// Seeds of the guide's item-walk target: events as the EPG engine copies them (header, then the
// items), with a name and text, extended items (one continued, one with a long description), an
// event group, a content entry, video and three audio components; and a bare event.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "epg_eit_fake.h"
#include "tvtest/fuzz_scratch.h"

namespace {

std::vector<uint8_t> Seed(const epgtk::Event& e) {
  const epgtk::Built b = epgtk::Build(e);
  std::vector<uint8_t> out(sizeof b.header);
  std::memcpy(out.data(), &b.header, sizeof b.header);
  // Up to the end of the last block: the rest of the storage is zero.
  out.insert(out.end(), b.storage.begin(), b.storage.begin() + b.header.total_size);
  return out;
}

std::string Item(const std::string& name, const std::string& text) {
  return std::string(1, static_cast<char>(name.size())) + name + std::string(1, static_cast<char>(text.size())) + text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  epgtk::Event full;
  full.service_id = 0x400;
  full.event_id = 0x1234;
  full.name = "\x1b\x24\x3b\x4e\x4e\x4e";
  full.text = "text of the event";
  full.has_content = true;
  full.genre[0] = 3;
  full.group_type = 1;
  full.group = {{1, 2, 0x401, 0x1234}, {1, 2, 0x402, 0x1234}};
  full.has_video = true;
  full.video = 0xB3;
  full.audio = 3;
  full.extended = {Item("Cast", "Alice") + Item("", " and Bob"), Item(std::string(120, 'D'), "x") + Item("M", "m")};
  epgtk::Event bare;
  bare.has_short = false;
  bool ok = tvtest::PutFile(dir + "/full", Seed(full));
  ok &= tvtest::PutFile(dir + "/bare", Seed(bare));
  full.undefined_start = true;
  full.undefined_duration = true;
  ok &= tvtest::PutFile(dir + "/undefined_times", Seed(full));
  return ok ? 0 : 1;
}
