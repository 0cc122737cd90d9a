// Writes the seeds of the SDTT walk's fuzz target into the folder given: hand-made analyses of
// one and of several download contents sharing their module records.
#include <cstdio>
#include <string>
#include <vector>

#include "ttk_sdtt_analysis.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  bool ok = Write(folder + "/seed-one", ttksdtt::SharedModules(1, 3));
  ok = Write(folder + "/seed-shared", ttksdtt::SharedModules(4, 8)) && ok;
  return ok ? 0 : 1;
}
