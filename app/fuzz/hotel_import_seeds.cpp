// Seeds of the USB record import: the stored form of a record as the set writes it (header,
// record) with hotel mode on, and the damaged forms a stick may carry: a foreign store word, a
// record one byte short or long, another header, an empty file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "APP_factory.h"
#include "tvtest/fuzz_scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  FacInfo info;
  std::memset(&info, 0, sizeof info);
  info.StoreWord = APP_FAC_STORE_WORD;
  info.PowerMode = 2;
  std::memcpy(info.Passwd, "1234", 4);
  info.PrescaleI2SADIN = 15;
  info.PrescaleADC = 18;
  info.PrescaleDEMOD = 18;
  info.PrescaleHeadPhone = 60;
  info.SpreadValue = 3;
  info.Hotel.HotelMode = 1;
  info.Hotel.MaxVolume = 60;
  info.Hotel.StartVolume = 20;
  info.Hotel.initsource = 2;
  info.Hotel.SourceLock = 0x8A0;
  info.Hotel.HotelSetChan.chan_3digit_num = 0x011;
  info.ADCCalib[1] = {160, 160, 160, 0, 512, 64, 512};
  info.LogoIndex = 4;
  info.PanelTypeIndex = 4;
  uint8_t record[APP_FAC_RECORD_SIZE];
  APP_FAC_EncodeInfo(&info, record);
  Bytes stored = {'C', 'F', 'G', 1};
  stored.insert(stored.end(), record, record + sizeof record);

  bool ok = tvtest::PutFile(dir + "/facinfo", stored);
  Bytes foreign = stored;
  foreign[7] = 0x01;  // store word 0x5AA50001
  ok &= tvtest::PutFile(dir + "/facinfo_foreign_word", foreign);
  ok &= tvtest::PutFile(dir + "/facinfo_short", Bytes(stored.begin(), stored.end() - 1));
  Bytes longer = stored;
  longer.push_back(0);
  ok &= tvtest::PutFile(dir + "/facinfo_long", longer);
  Bytes header = stored;
  header[3] = 2;
  ok &= tvtest::PutFile(dir + "/facinfo_header", header);
  ok &= tvtest::PutFile(dir + "/facinfo_empty", Bytes());
  return ok ? 0 : 1;
}
