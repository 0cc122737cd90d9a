// The recording writer's path for one piece: the copy into the aligned buffer and the direct-I/O
// write of Corv_PVR_Critical_FileWrite, against a direct-I/O write of the same bytes straight from
// an aligned buffer, in the same run. The ratio is what the copy costs the writer.
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utility.h"
#include "pvr.h"
#include "tvtest/bench.h"

namespace {

std::string g_root;

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// The library's orderly stop, and the run's folder goes.
void AtExit() {
  Corv_PVR_Exit();
  Corv_Util_CPUComm_Exit();
  if (!g_root.empty()) nftw(g_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TheRoot() {
  static std::string root = [] {
    char folder[] = "/var/tmp/pvr-bench-XXXXXX";  // a disk, not tmpfs: direct I/O
    if (!mkdtemp(folder)) std::abort();
    setenv("TV_ROOT", folder, 1);
    setenv("TV_NO_RT", "1", 1);
    g_root = folder;
    if (Corv_Util_CPUComm_Init(1) != 0 || Corv_PVR_Init() != 0) std::abort();
    std::atexit(AtExit);
    return g_root;
  }();
  return root;
}

void BM_PieceWriteAgainstDirectWrite(benchmark::State& state) {
  const std::string root = TheRoot();
  const uint32_t piece = static_cast<uint32_t>(state.range(0));
  const std::string ours_path = root + "/ours.ts", ref_path = root + "/reference.ts";
  int ours = open(ours_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_DIRECT, 0644);
  int ref = open(ref_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_DIRECT, 0644);
  void* aligned = nullptr;
  if (ours < 0 || ref < 0 || posix_memalign(&aligned, 512, piece) != 0) {
    state.SkipWithError("no direct I/O here");
    return;
  }
  std::vector<uint8_t> data(piece, 0x47);
  std::memcpy(aligned, data.data(), piece);
  // Both files stay within 64 pieces: the disk's cache, not its size, is what both meet.
  uint32_t ours_count = 0, ref_count = 0;
  tvbench::AgainstReference(
      state,
      [&] {
        if (ours_count++ % 64 == 0) lseek(ours, 0, SEEK_SET);
        benchmark::DoNotOptimize(Corv_PVR_Critical_FileWrite(data.data(), 1, piece, ours));
      },
      [&] {
        if (ref_count++ % 64 == 0) lseek(ref, 0, SEEK_SET);
        benchmark::DoNotOptimize(write(ref, aligned, piece));
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * piece);
  close(ours);
  close(ref);
  unlink(ours_path.c_str());
  unlink(ref_path.c_str());
  std::free(aligned);
}
BENCHMARK(BM_PieceWriteAgainstDirectWrite)->Arg(0xC000)->Arg(0x30000);

}  // namespace
