// What the mailbox and bulletin-board fuzz targets share: the scratch root with its store folder,
// the stored file of a fuzz input and the checks of what the UI then reads.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "APP_Information.h"
#include "APP_Message.h"
#include "APP_config.h"
#include "platform/bytes.h"
#include "tvtest/fuzz_scratch.h"

namespace mailfuzz {

const uint8_t kStoreHeader[4] = {'C', 'F', 'G', 1};

// The scratch root (TV_ROOT) with /etc/arib made, once per process.
inline const std::string& Root(const char* name) {
  static const std::string root = [name] {
    const std::string r = tvtest::FuzzScratch(name, true);
    ::mkdir((r + "/etc").c_str(), 0755);
    ::mkdir((r + "/etc/arib").c_str(), 0755);
    return r;
  }();
  return root;
}

// The stored file of an input. First byte even: the rest is the whole file. Odd: the rest is laid
// over the start of a well-formed file of the record's size (header, store word), so short inputs
// reach the record's fields after the store word.
inline std::vector<uint8_t> StoredFile(const uint8_t* data, size_t size, size_t record_size, uint32_t word) {
  if (size < 1) return {};
  if ((data[0] & 1) == 0) return std::vector<uint8_t>(data + 1, data + size);
  std::vector<uint8_t> file(sizeof kStoreHeader + record_size, 0);
  std::memcpy(file.data(), kStoreHeader, sizeof kStoreHeader);
  for (int i = 0; i < 4; i++) file[sizeof kStoreHeader + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
  const size_t n = size - 1 < record_size - 4 ? size - 1 : record_size - 4;
  std::memcpy(file.data() + sizeof kStoreHeader + 4, data + 1, n);
  return file;
}

// Reads every board message of both lists through the UI's getters into buffers of `capacity`
// bytes (with a guard byte): the text ends in a zero byte within the buffer, the guard is intact.
inline void CheckBoardGetters(int capacity) {
  using Getter = int (*)(int, char*, int*);
  const Getter getters[] = {APP_CSBoard_GetCS1BoardInfoTitleByIndex, APP_CSBoard_GetCS1BoardInfoContentByIndex,
                            APP_CSBoard_GetCS2BoardInfoTitleByIndex, APP_CSBoard_GetCS2BoardInfoContentByIndex};
  const int counts[] = {APP_CSBoard_GetNumberOfCS1BoardMessage(), APP_CSBoard_GetNumberOfCS2BoardMessage()};
  if (counts[0] > APP_CSBOARD_MAX || counts[1] > APP_CSBOARD_MAX) __builtin_trap();
  std::vector<char> out(static_cast<size_t>(capacity) + 1);
  for (int g = 0; g < 4; g++) {
    for (int n = 0; n <= counts[g / 2] + 1; n++) {
      std::fill(out.begin(), out.end(), '#');
      int length = capacity;
      const int result = getters[g](n, out.data(), &length);
      const bool there = n >= 1 && n <= counts[g / 2];
      if ((result == 0) != there) __builtin_trap();
      if (!there) {
        if (length != 0) __builtin_trap();
        continue;
      }
      if (length < 0 || length > capacity || out[static_cast<size_t>(capacity)] != '#') __builtin_trap();
      if (std::memchr(out.data(), '\0', static_cast<size_t>(capacity)) == nullptr) __builtin_trap();
    }
  }
}

// Reads every mail's title, text and flag through the UI's calls: titles stay within 48 bytes and
// texts within the mail's 2048, both terminated.
inline void CheckMailGetters() {
  const int count = APP_Msg_GetNumberOfMail();
  if (count > APP_MAIL_MAX) __builtin_trap();
  for (int n = 0; n <= count + 1; n++) {
    if (std::strlen(APP_Msg_GetMailTitle(n)) > 48) __builtin_trap();
    if (std::strlen(APP_Msg_GetMailContent(n)) > APP_MAIL_TEXT_SIZE) __builtin_trap();
    uint8_t flag = 0;
    APP_Msg_GetMailReadFlag(n, &flag);
  }
}

}  // namespace mailfuzz
