// Seeds of the stored-files target: settings records as the writer stores them, and the board
// description the set ships with.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Utility.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  const std::vector<uint8_t> small = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> page(300);
  for (size_t i = 0; i < page.size(); i++) page[i] = static_cast<uint8_t>(i * 7);
  ok &= Corv_Util_WriteConfig((dir + "/record_small").c_str(), small.data(), unsigned(small.size())) == 0;
  ok &= Corv_Util_WriteConfig((dir + "/record_page").c_str(), page.data(), unsigned(page.size())) == 0;
  ok &= Corv_Util_WriteConfig((dir + "/record_empty").c_str(), nullptr, 0) == 0;
  std::ifstream board(TV_BOARD_SYSTEM_CFG, std::ios::binary);
  std::ofstream copy(dir + "/system.cfg", std::ios::binary);
  copy << board.rdbuf();
  ok &= board.good() && copy.good();
  return ok ? 0 : 1;
}
