// Fuzz target: the bulletin-board store's restore from a damaged stored file (see mail_store_fuzz.h
// for the input). The store takes a file only when it holds exactly the record after the store's
// header, starts with the store word and counts at most 50 messages in each list; it then holds
// exactly what the file says (padding aside), else it is left as it was. The messages it took,
// with whatever lengths the file gave them, convert within the callers' buffers.
#include <unistd.h>

#include <memory>

#include "mail_internal.h"
#include "mail_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2 * APP_CSBOARD_INFO_SIZE) return 0;
  const std::string& root = mailfuzz::Root("board_restore");
  const std::vector<uint8_t> file = mailfuzz::StoredFile(data, size, APP_CSBOARD_INFO_SIZE, APP_CSBOARD_WORD);
  if (!tvtest::PutFile(root + APP_CSBOARD_FILE, file)) __builtin_trap();
  appmail::ClearForTest();
  const bool taken = CSBoard_CFG_RestoreInfo() == 0;
  const size_t h = sizeof mailfuzz::kStoreHeader;
  const bool acceptable = file.size() == h + APP_CSBOARD_INFO_SIZE &&
                          std::memcmp(file.data(), mailfuzz::kStoreHeader, h) == 0 &&
                          plat::LoadBe32(file.data() + h) == APP_CSBOARD_WORD && file[h + 4] <= APP_CSBOARD_MAX &&
                          file[h + 5] <= APP_CSBOARD_MAX;
  if (taken != acceptable) __builtin_trap();
  const auto held = std::make_unique<appmail::BoardStore>(appmail::BoardSnapshot());
  std::vector<uint8_t> encoded(APP_CSBOARD_INFO_SIZE);
  appmail::EncodeBoard(*held, encoded.data());
  for (size_t i = 0; i < APP_CSBOARD_INFO_SIZE; i++) {
    const bool padding = i >= 6 && i < 8;
    const uint8_t expected = taken && !padding ? file[h + i] : 0;
    if (encoded[i] != expected) __builtin_trap();
  }
  mailfuzz::CheckBoardGetters(size > 1 ? 1 + data[size - 1] % 120 : 1);
  return 0;
}
