// Writes the seeds of the configuration fuzz target into the folder given: one valid file of each
// kind, saved by the toolkit from a filled record, behind its selector byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Utility.h"
#include "corv_ttk.h"

namespace {

// Asks for the length with a null buffer first, then reads the content in behind byte 0, which
// holds the selector. A 100-byte file thus gives a 101-byte seed.
bool Seed(const std::string& folder, int selector, const char* path) {
  unsigned size = 0;
  if (Corv_Util_ReadConfigLength(path, nullptr, &size) != 0) return false;
  std::vector<uint8_t> bytes(size + 1);
  bytes[0] = static_cast<uint8_t>(selector);
  if (Corv_Util_ReadConfigLength(path, bytes.data() + 1, &size) != 0) return false;
  std::string out = folder + "/seed-" + std::to_string(selector);
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string folder = argv[1];
  // The saved files go to a sibling folder, so "corpus" gets "corpus.root" and the corpus itself
  // receives only seeds. The variable has to be set before the first save.
  std::string root = folder + ".root";
  setenv("TV_ROOT", root.c_str(), 1);
  TTK_CFG_RestoreDefaultChannel();
  TTK_CFG_RestoreDefaultUserPerfInfo();
  TTK_CFG_RestoreDefaultTVSourceInfo();
  // Two of at most 10 bookings; their non-zero start years keep them from counting as empty
  // records.
  Total_Booked_Event = 2;
  BookProgramGroup[0].start = AribDateTime{2026, 12, 15, 2, 19, 0, 0};
  BookProgramGroup[1].start = AribDateTime{2026, 12, 15, 2, 21, 0, 0};
  sysInfo.AirChanTotal = 3;
  sysInfo.BSChanTotal = 2;
  sysInfo.CSChanTotal = 1;
  sysInfo.CurSrcID = 113;
  TTK_CFG_SaveChanInfo();
  TTK_CFG_SaveUserPerfInfo();
  TTK_CFG_SaveTVSourceInfo();
  TTK_CFG_SaveBookingInfo();
  TTK_CFG_SaveDynamicInfo();
  TTK_CFG_SaveChanISDBTInfo();
  TTK_CFG_SaveChanBSInfo();
  TTK_CFG_SaveChanCSInfo();
  // The order must match the fuzz target's switch, because the position becomes the selector byte.
  // Positions 5 to 7 reach the digital restorer as networks 0 to 2, so 6 gives 6 - 5 = 1, BS.
  const char* paths[8] = {"/etc/arib/TV_AnalogChanInfo", "/etc/arib/TV_UserPrefInfo", "/etc/arib/TV_SourceInfo",
                          "/etc/arib/TV_BookingInfo",    "/etc/arib/TV_DynamicInfo",  "/etc/arib/TV_ISDBTChanInfo",
                          "/etc/arib/TV_BSChanInfo",     "/etc/arib/TV_CSChanInfo"};
  for (int i = 0; i < 8; i++)
    if (!Seed(folder, i, paths[i])) {
      std::fprintf(stderr, "seed %d: cannot read %s\n", i, paths[i]);
      return 1;
    }
  return 0;
}
