// The download's hot path against a plain reference in the same run: placing the DDB blocks of a
// 1 MiB module (4,066-byte blocks, the DII analysed first) against a memcpy of the same payloads.
#include <cstring>
#include <vector>

#include "base_internal.h"
#include "tvtest/bench.h"
#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kModuleSize = 1u << 20;
constexpr uint16_t kBlockSize = 4066;
// The three headers take 8 + 12 + 6 = 26 bytes; with the four-byte CRC at the end, a full block's
// section is 4,096 bytes.
constexpr size_t kDataStart = 26;  // section header, DSM-CC header, DDB header

// Puts a twelve-byte DSM-CC header before the message and wraps both in a section. The last two
// header bytes are the message length, high byte first: a full block's 6 + 4,066 = 4,072 bytes
// give 0x0F, 0xE8.
Bytes Dsmcc(uint8_t table_id, uint16_t extension, uint16_t message_id, const Bytes& message) {
  Bytes b = {0x11, 0x03, static_cast<uint8_t>(message_id >> 8), static_cast<uint8_t>(message_id), 0, 0, 0, 0x0A,
             0xFF, 0, static_cast<uint8_t>(message.size() >> 8), static_cast<uint8_t>(message.size())};
  b.insert(b.end(), message.begin(), message.end());
  return tvtest::LongSection(table_id, extension, 0, 0, 0, b);
}

struct Carousel {
  Bytes dii;
  std::vector<Bytes> ddbs;
  Carousel() {
    // DII: download id 10, the block size, the set's compatibility descriptor, one module.
    Bytes m = {0, 0, 0, 0x0A, kBlockSize >> 8, kBlockSize & 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               0, 13, 0, 1, 0x01, 9, 0xFF, 0x81, 0x92, 0x82, 0x12, 0x34, 0x50, 0x01, 0,
               0, 1, 0, 1, kModuleSize >> 24, (kModuleSize >> 16) & 0xFF, (kModuleSize >> 8) & 0xFF,
               kModuleSize & 0xFF, 1, 0, 0, 0};
    dii = Dsmcc(0x3B, 0x000A, 0x1002, m);
    const Bytes content = tvtest::CountingBytes(kModuleSize, 1);
    for (uint32_t at = 0, n = 0; at < kModuleSize; at += kBlockSize, n++) {
      Bytes d = {0, 1, 1, 0xFF, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
      // 1,048,576 bytes make 257 full blocks and a last one of 3,614; taking kBlockSize there
      // would read past the end of content.
      const uint32_t take = kModuleSize - at < kBlockSize ? kModuleSize - at : kBlockSize;
      d.insert(d.end(), content.begin() + at, content.begin() + at + take);
      ddbs.push_back(Dsmcc(0x3C, 1, 0x1003, d));
    }
  }
};

void BM_PlaceModuleBlocks(benchmark::State& state) {
  const Carousel carousel;
  Bytes buffer(kModuleSize);
  DldModule module = {};
  module.maker_id = 0x12;
  module.model_id = 0x34;
  module.group_id = 5;
  module.download_id = 0x0A;
  module.download_flag = 1;
  module.module_id = 1;
  module.buffer_size = kModuleSize;
  module.buffer = buffer.data();
  DldParam request = {1, 30, 0x40, &module};
  Bytes reference(kModuleSize);
  tvbench::AgainstReference(
      state,
      [&] {
        // Load and DII analysis are repeated in the timed body, so each round walks the whole path
        // and their cost is counted.
        Base_DsmccLoad(&request);
        Base_DsmccAnalyzeDii(carousel.dii.data(), carousel.dii.size());
        int complete = 0;
        // Each call overwrites complete, so only the answer to the last block, number 257,
        // decides.
        for (const Bytes& s : carousel.ddbs) complete = Base_DsmccAnalyzeDdb(s.data(), s.size());
        if (!complete) state.SkipWithError("module not complete");
        benchmark::DoNotOptimize(buffer.data());
      },
      [&] {
        size_t at = 0;
        for (const Bytes& s : carousel.ddbs) {
          // A full section gives 4,096 - 26 - 4 = 4,066 payload bytes, the last one 3,614;
          // together they fill reference exactly.
          const size_t n = s.size() - kDataStart - 4;
          std::memcpy(reference.data() + at, s.data() + kDataStart, n);
          at += n;
        }
        benchmark::DoNotOptimize(reference.data());
      });
  // Must run before the function returns: the loaded request points at module and buffer, which
  // are locals here.
  Base_DsmccReset();
}
BENCHMARK(BM_PlaceModuleBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
