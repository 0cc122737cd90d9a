// Seeds of the factory record's import from the USB stick: the stick's FacInfo as the set stores it
// (header, 224-byte record with the store word and a hotel block), and the damaged forms a stick
// brings: a foreign store word, a record one byte short or long, another header, the bare record.
#include <cstdint>
#include <string>
#include <vector>

#include "tvtest/fuzz_scratch.h"

namespace {
using Bytes = std::vector<uint8_t>;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  Bytes stored = {'C', 'F', 'G', 1};
  Bytes record(224, 0);
  const uint8_t word[4] = {0x5A, 0xA5, 0x00, 0x02};
  for (int i = 0; i < 4; i++) record[i] = word[i];
  record[52 + 3] = 2;    // power-on mode
  record[132] = 1;       // hotel mode on
  record[133] = 80;      // maximum volume
  record[134] = 20;      // start volume
  record[135] = 3;       // start source BS
  record[136 + 3] = 8;   // start channel: BS
  record[136 + 9] = 101;
  record[160] = 1;       // panel keys
  record[168 + 2] = 0x08;
  record[168 + 3] = 0xA1;
  stored.insert(stored.end(), record.begin(), record.end());
  bool ok = tvtest::PutFile(dir + "/facinfo", stored);
  Bytes foreign = stored;
  foreign[4] = 0x13;
  ok &= tvtest::PutFile(dir + "/facinfo_foreign_word", foreign);
  ok &= tvtest::PutFile(dir + "/facinfo_short", Bytes(stored.begin(), stored.end() - 1));
  Bytes longer = stored;
  longer.push_back(0);
  ok &= tvtest::PutFile(dir + "/facinfo_long", longer);
  Bytes header = stored;
  header[3] = 2;
  ok &= tvtest::PutFile(dir + "/facinfo_header", header);
  ok &= tvtest::PutFile(dir + "/facinfo_bare_record", record);
  return ok ? 0 : 1;
}
