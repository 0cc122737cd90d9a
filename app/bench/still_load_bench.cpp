// A still picture's load (file read, frame mapped through /dev/veltrareg, every word swapped) against
// memcpy of the same 522,240 bytes into the same frame, in the same run, on the simulated board's
// memory. The ratio is the counter x_ref (our time over memcpy's); the load should stay within 3.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "APP_screen.h"
#include "VDLVideo.h"
#include "corv_ttk.h"
#include "sim/physmem.h"
#include "tvtest/bench.h"

// The load touches neither the display layer nor the toolkit; the file's other operations do.
extern "C" {
VDL_RESULT VDL_Ext_Disp_SetScreenColor(uint32_t) { return VDL_OK; }
VDL_RESULT VDL_Ext_Disp_GetBufferAddr(uint32_t, uint32_t, uint32_t* address, uint32_t*) {
  *address = 0;
  return VDL_FAILED;
}
VDL_RESULT VDL_Ext_Disp_SetImageMode(uint32_t, uint32_t, uint32_t, uint32_t) { return VDL_OK; }
VDL_RESULT VDL_Ext_Disp_ShowImage(uint32_t, uint32_t) { return VDL_OK; }
VDL_RESULT VDL_Ext_Disp_ClearImageMode(uint32_t) { return VDL_OK; }
uint32_t Corv_Ttk_Disp_SetWindowColor(uint32_t, uint32_t) { return 0; }
}

namespace {

constexpr uint32_t kBuffer = 0x00800000;

// The picture file (under a run root of its own) and the frame, made once for the program.
struct Setup {
  std::string file;
  uint8_t* frame = nullptr;
  std::vector<uint8_t> bytes;
};

const Setup& Prepared() {
  static Setup setup = [] {
    Setup s;
    if (!getenv("TV_ROOT")) {
      static char dir[] = "/tmp/stillloadbench-XXXXXX";
      if (mkdtemp(dir)) {
        setenv("TV_ROOT", dir, 1);
        std::atexit([] {  // the run root made here goes with the program
          std::error_code ignored;
          std::filesystem::remove_all(dir, ignored);
        });
      }
    }
    s.file = std::string(getenv("TV_ROOT") ? getenv("TV_ROOT") : "/tmp") + "/still.yuv";
    s.bytes.resize(APP_STILL_IMAGE_BYTES);
    for (size_t i = 0; i < s.bytes.size(); i++) s.bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
    if (FILE* f = std::fopen(s.file.c_str(), "wb")) {
      std::fwrite(s.bytes.data(), 1, s.bytes.size(), f);
      std::fclose(f);
    }
    s.frame = static_cast<uint8_t*>(sim::PhysToVirt(kBuffer, APP_STILL_IMAGE_BYTES));
    return s;
  }();
  return setup;
}

void LoadAgainstMemcpy(benchmark::State& state) {
  const Setup& s = Prepared();
  if (!s.frame || APP_LoadStillImageFromFile(kBuffer, s.file.c_str()) != 0) {
    state.SkipWithError("the picture could not be loaded");
    return;
  }
  tvbench::AgainstReference(
      state,
      [&] {
        APP_LoadStillImageFromFile(kBuffer, s.file.c_str());
        benchmark::ClobberMemory();
      },
      [&] {
        std::memcpy(s.frame, s.bytes.data(), s.bytes.size());
        benchmark::ClobberMemory();
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(APP_STILL_IMAGE_BYTES));
}
BENCHMARK(LoadAgainstMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
