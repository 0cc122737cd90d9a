// Replay driver for fuzz targets outside a libFuzzer build.
//
// Runs LLVMFuzzerTestOneInput over every file given on the command line (files or folders), then
// over deterministic mutations of those inputs (and of a few synthetic ones when none were given):
// a cheap check under the sanitizers that each parser survives hostile input.
//
// Targets that start the set's libraries use System V queues by their system keys: without
// TV_IPC_BASE the driver takes a key range of the process's own (as the test main does), so that
// replays run side by side never take each other's messages.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Collect(const std::string& path, std::vector<std::vector<uint8_t>>& inputs) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      Collect(path + "/" + name, inputs);
    }
    closedir(dir);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t g_state = 0x9E3779B97F4A7C15ull;
uint64_t Next() {
  g_state ^= g_state << 13;
  g_state ^= g_state >> 7;
  g_state ^= g_state << 17;
  return g_state;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> data) {
  const int edits = 1 + static_cast<int>(Next() % 8);
  for (int i = 0; i < edits; i++) {
    switch (Next() % 5) {
      case 0:  // flip a byte
        if (!data.empty()) data[Next() % data.size()] ^= static_cast<uint8_t>(1 + Next() % 255);
        break;
      case 1:  // set a byte to an edge value
        if (!data.empty()) {
          static const uint8_t edge[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
          data[Next() % data.size()] = edge[Next() % sizeof(edge)];
        }
        break;
      case 2:  // truncate
        if (!data.empty()) data.resize(Next() % data.size());
        break;
      case 3:  // insert random bytes
        {
          size_t at = data.empty() ? 0 : Next() % (data.size() + 1);
          size_t n = 1 + Next() % 16;
          std::vector<uint8_t> extra(n);
          for (auto& b : extra) b = static_cast<uint8_t>(Next());
          data.insert(data.begin() + static_cast<long>(at), extra.begin(), extra.end());
        }
        break;
      default:  // duplicate a slice
        if (data.size() > 2) {
          size_t from = Next() % data.size();
          size_t len = 1 + Next() % (data.size() - from);
          std::vector<uint8_t> slice(data.begin() + static_cast<long>(from),
                                     data.begin() + static_cast<long>(from + len));
          data.insert(data.begin() + static_cast<long>(Next() % data.size()), slice.begin(), slice.end());
        }
        break;
    }
  }
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("TV_IPC_BASE") && plat::ClaimIpcKeyRange(0x40000000L, 0x4000) < 0) {
    std::fprintf(stderr, "fuzz replay: no System V key range is free\n");
    return 2;
  }
  std::vector<std::vector<uint8_t>> inputs;
  for (int i = 1; i < argc; i++) Collect(argv[i], inputs);
  if (inputs.empty()) {
    inputs.push_back({});
    std::vector<uint8_t> random(512);
    for (auto& b : random) b = static_cast<uint8_t>(Next());
    inputs.push_back(random);
  }
  for (const auto& in : inputs) LLVMFuzzerTestOneInput(in.data(), in.size());
  const char* env = std::getenv("TV_FUZZ_RUNS");
  const long runs = env ? std::atol(env) : 4000;
  for (long i = 0; i < runs; i++) {
    std::vector<uint8_t> m = Mutate(inputs[Next() % inputs.size()]);
    LLVMFuzzerTestOneInput(m.data(), m.size());
  }
  std::printf("fuzz replay: %zu inputs, %ld mutations\n", inputs.size(), runs);
  return 0;
}
