// The viewer's row function against memcpy of the same bytes, in the same run: one full-width row
// of a 1920 x 1080 frame (line length 3840 bytes) drawn on one line, and on four lines (a row that
// stands for several output lines, as an enlargement draws), through the frame mapped from the
// simulated board's memory. The ratio is the counter x_ref (our time over memcpy's).
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "APP_jpegview.h"
#include "media_fakes.h"
#include "sim/physmem.h"
#include "tvtest/bench.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kPitch = kWidth * 2;
constexpr uint32_t kBuffer = 0x02000000;

int NoMeminfo(char*, size_t) { return -1; }

// The frame, entered once for the program (the board's memory under a folder of its own).
uint8_t* Frame() {
  static uint8_t* frame = [] {
    if (!getenv("TV_ROOT")) {
      char dir[] = "/tmp/jpegrowbench-XXXXXX";
      if (mkdtemp(dir)) setenv("TV_ROOT", dir, 1);
    }
    mediafake::Settings s;
    s.buffer_phys = kBuffer;
    mediafake::Reset(s);
    APP_JPEG_SetMeminfoReader(NoMeminfo);
    if (APP_JPEG_EnterMode(kWidth, kHeight, kPitch) != 0) return static_cast<uint8_t*>(nullptr);
    return static_cast<uint8_t*>(sim::PhysToVirt(kBuffer, uint64_t(kPitch) * kHeight));
  }();
  return frame;
}

void DrawRowAgainstMemcpy(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  uint8_t* frame = Frame();
  if (!frame) {
    state.SkipWithError("the frame could not be mapped");
    return;
  }
  std::vector<uint32_t> row(kWidth / 2);
  for (size_t i = 0; i < row.size(); i++) row[i] = 0x20802080u + uint32_t(i);
  uint16_t y = 0;
  tvbench::AgainstReference(
      state,
      [&] {
        APP_JPEG_DrawRow(row.data(), 1, 0, y, static_cast<uint16_t>(lines), kWidth, 2);
        y = static_cast<uint16_t>((y + lines) % (kHeight - lines));
        benchmark::ClobberMemory();
      },
      [&] {
        for (int l = 0; l < lines; l++) std::memcpy(frame + size_t(y + l) * kPitch, row.data(), kPitch);
        y = static_cast<uint16_t>((y + lines) % (kHeight - lines));
        benchmark::ClobberMemory();
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * kPitch * lines);
}
BENCHMARK(DrawRowAgainstMemcpy)->Arg(1)->Arg(4);

}  // namespace
