// Seeds of the meminfo fuzz target: /proc/meminfo texts as kernels write them, and near misses.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The last text is malformed on purpose: MemFree has no colon, Cached has no value and one line
  // is a lone colon.
  const char* texts[] = {
      "MemTotal:         262144 kB\nMemFree:          100000 kB\nMemAvailable:     150000 kB\n"
      "Buffers:            2000 kB\nCached:            30000 kB\nSwapCached:            0 kB\n"
      "Active:            50000 kB\nInactive:          40000 kB\n",
      "MemTotal:  16314548 kB\nMemFree:  8000000 kB\nBuffers:  400000 kB\nCached:  3000000 kB\n",
      "MemFree: 1000 kB\nBuffers: 10 kB\nCached: 20 kB\n",
      "MemFree 90000 kB\nCached:\n:\n\n",
  };
  int n = 0;
  for (const char* text : texts) {
    // Names follow array order, seed0 to seed3; the folder must already exist, since fopen creates
    // only the file.
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    // The terminating zero is not written, so the seed is the bare text.
    std::fputs(text, f);
    std::fclose(f);
  }
  return 0;
}
