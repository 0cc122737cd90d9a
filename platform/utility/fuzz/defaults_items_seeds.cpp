// Seeds of the defaults-file target: files the encoder writes, flat and nested, with empty leaves
// and containers.
#include <cstdio>
#include <string>
#include <vector>

#include "DefaultsFile.h"

namespace {

// Builds item trees in memory, encodes each with EncodeDefaults and writes it as one file in the
// folder named by the only argument. A tree that can't be encoded creates no file, and a failure
// in one seed still lets the others be tried.
bool Write(const std::string& path, const std::vector<utility::DefaultsItem>& items) {
  std::vector<uint8_t> bytes;
  if (!utility::EncodeDefaults(items, bytes, nullptr)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write; it can also report buffered bytes
  // that failed to reach the file.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  using utility::DefaultsItem;
  const DefaultsItem mode{"Mode", true, {}, {{"Bass", false, {0, 0, 0, 50}, {}}, {"Name", false, {'S', 't', 'd'}, {}}}};
  const DefaultsItem audio{"Audio", true, {}, {{"Volume", false, {0, 0, 0, 20}, {}}, mode, {"Empty", false, {}, {}}}};
  std::vector<DefaultsItem> many;
  // Sizes cycle from 0 to 8 bytes: Item9 is empty, Item10 holds one byte of value 10.
  for (int i = 0; i < 40; i++) many.push_back({"Item" + std::to_string(i), false, std::vector<uint8_t>(i % 9, uint8_t(i)), {}});
  bool ok = true;
  ok &= Write(dir + "/nested", {audio, {"Version", false, {1, 2, 3}, {}}});
  ok &= Write(dir + "/flat", many);
  ok &= Write(dir + "/empty_container", {{"Box", true, {}, {}}});
  return ok ? 0 : 1;
}
