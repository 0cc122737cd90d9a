// Seeds of the CRC-trailer file target: files as Arib_ComFileWrite stores them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corv_base.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  unsetenv("TV_ROOT");  // the folder given is where the files go
  const std::string dir = argv[1];
  bool ok = true;
  for (size_t n : {1u, 16u, 200u}) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; i++) data[i] = static_cast<uint8_t>(i * 13 + n);
    uint32_t length = static_cast<uint32_t>(n);
    ok &= Arib_ComFileWrite(data.data(), &length, (dir + "/stored_" + std::to_string(n)).c_str()) == ARIB_SUCCESS;
  }
  return ok ? 0 : 1;
}
