// Seeds of the firmware-update store's restore: the stored file as the configuration store writes
// it (header, record) with every request set and a kernel version, and the damaged forms a set
// meets: a foreign store word, a record one byte short or long, a damaged header, a version that
// fills its field without a terminator.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "APP_Burner.h"
#include "tvtest/fuzz_scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  BurnerInfo info;
  std::memset(&info, 0, sizeof info);
  info.StoreWord = APP_BURNER_STORE_WORD;
  info.MCUVersionCheck = 1;
  info.KernalVersionCheck = 1;
  std::strcpy(info.KernalVersion, "2.6.18-sim");
  info.MCUSerialNumber = 42;
  info.Softwaresize = 0xd00000;
  info.ClearEITFlag = 1;
  uint8_t record[APP_BURNER_RECORD_SIZE];
  APP_Burner_EncodeInfo(&info, record);
  Bytes stored = {'C', 'F', 'G', 1};
  stored.insert(stored.end(), record, record + sizeof record);

  bool ok = tvtest::PutFile(dir + "/burner", stored);
  Bytes foreign = stored;
  foreign[4] = 0x13;
  ok &= tvtest::PutFile(dir + "/burner_foreign_word", foreign);
  ok &= tvtest::PutFile(dir + "/burner_short", Bytes(stored.begin(), stored.end() - 1));
  Bytes longer = stored;
  longer.push_back(0);
  ok &= tvtest::PutFile(dir + "/burner_long", longer);
  Bytes header = stored;
  header[3] = 2;
  ok &= tvtest::PutFile(dir + "/burner_header", header);
  Bytes full_version = stored;
  std::memset(full_version.data() + 4 + 6, 'v', APP_BURNER_VERSION_SIZE);
  ok &= tvtest::PutFile(dir + "/burner_full_version", full_version);
  return ok ? 0 : 1;
}
