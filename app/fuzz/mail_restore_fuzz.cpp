// Fuzz target: the mailbox's restore from a damaged stored file (see mail_store_fuzz.h for the input).
// The store takes a file only when it holds exactly the record after the store's header, starts with
// the store word and counts at most 40 mails; it then holds exactly what the file says (padding
// aside), else it is left as it was. What it took reads back through the UI's calls within bounds.
#include <unistd.h>

#include <memory>

#include "mail_internal.h"
#include "mail_store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2 * APP_MAIL_INFO_SIZE) return 0;
  const std::string& root = mailfuzz::Root("mail_restore");
  const std::vector<uint8_t> file = mailfuzz::StoredFile(data, size, APP_MAIL_INFO_SIZE, APP_MAIL_WORD);
  if (!tvtest::PutFile(root + APP_MAIL_FILE, file)) __builtin_trap();
  appmail::ClearForTest();
  const bool taken = Mail_CFG_RestoreInfo() == 0;
  const size_t h = sizeof mailfuzz::kStoreHeader;
  const bool acceptable = file.size() == h + APP_MAIL_INFO_SIZE &&
                          std::memcmp(file.data(), mailfuzz::kStoreHeader, h) == 0 &&
                          plat::LoadBe32(file.data() + h) == APP_MAIL_WORD && file[h + 4] <= APP_MAIL_MAX;
  if (taken != acceptable) __builtin_trap();
  const auto held = std::make_unique<appmail::MailBox>(appmail::MailSnapshot());
  std::vector<uint8_t> encoded(APP_MAIL_INFO_SIZE);
  appmail::EncodeMail(*held, encoded.data());
  for (size_t i = 0; i < APP_MAIL_INFO_SIZE; i++) {
    const bool padding = i >= 5 && i < 8;
    const uint8_t expected = taken && !padding ? file[h + i] : 0;
    if (encoded[i] != expected) __builtin_trap();
  }
  mailfuzz::CheckMailGetters();
  return 0;
}
