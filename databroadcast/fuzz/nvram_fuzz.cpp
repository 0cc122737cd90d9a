// Fuzz target of the non-volatile memory's start: the files under /etc/arib/ as the last run (or a
// damaged flash) left them, then reads and writes with the engine's numbers. Input: records of a
// file index (0-19, 19 the local-id slot file), a 2-byte length and the file's bytes, ended by a
// 0xFF byte; then operations of 8 bytes (category, id high, id low, block, offset high, offset low,
// length, mode). Every result is one the memory documents, every read stays inside its buffer, and
// an "uninitialised" read leaves the buffer zeroed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbhost.h"
#include "platform/files.h"
#include "tvtest/fuzz_scratch.h"

namespace {

const char* const kFiles[20] = {"PeerNVRAM_BSCOMMON",     "PeerNVRAM_BSBROADCASTER", "PeerNVRAM_BSLOCALWEB",
                                "PeerNVRAM_RECEIVERINFO", "PeerNVRAM_CSCOMMON",      "PeerNVRAM_CSBROADCASTER",
                                "PeerNVRAM_CSACCESSINFO", "PeerNVRAM_CSLOCALWEB",    "PeerNVRAM_BOOKMARK",
                                "PeerNVRAM_BOOKMARKEXT",  "PeerNVRAM_BOOKMARKINFO",  "PeerNVRAM_TRCOMMON",
                                "PeerNVRAM_TRGROUP",      "PeerNVRAM_TRLOCAL",       "PeerNVRAM_TRLOCALWEB",
                                "PeerNVRAM_CERTIFICATE",  "PeerNVRAM_DENBUN",        "PeerNVRAM_DENBUNEXT",
                                "PeerNVRAM_DENBUNINFO",   "BML_RAM_STATUS"};
const int32_t kCategories[] = {1, 2, 23, 3, 5, 4, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = tvtest::FuzzScratch("nvramfuzz", true);
  static const std::string dir = root + "/etc/arib";
  for (const char* name : kFiles) unlink((dir + "/" + name).c_str());
  size_t at = 0;
  while (at < size && data[at] != 0xFF) {
    if (size - at < 3) return 0;
    const int index = data[at] % 20;
    size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    plat::WriteFileAtomic(dir + "/" + kFiles[index], data + at, length, 0600);
    at += length;
  }
  if (at < size) at++;  // the end of the files
  dtvNVRAM_InitializePeer();
  static uint8_t buffer[256 + 16];
  for (; size - at >= 8; at += 8) {
    const uint8_t* op = data + at;
    const int32_t category = kCategories[op[0] % 20];
    const int32_t id = static_cast<int16_t>((op[1] << 8) | op[2]);
    const int32_t block = static_cast<int8_t>(op[3]);
    const int32_t offset = static_cast<int16_t>((op[4] << 8) | op[5]);
    const int32_t length = op[6];
    dtvNVRAM_OpenPeer(op[7] & 7);
    std::memset(buffer, 0xAA, sizeof buffer);
    int32_t r;
    if (op[7] & 0x80) {
      r = dtvNVRAM_WriteBinaryPeer(category, id, block, offset, buffer, length);
      if (r != length && r != -1 && r != -3) std::abort();
    } else {
      r = dtvNVRAM_ReadBinaryPeer(category, id, block, offset, buffer, length);
      if (r != length && r != 0 && r != -1 && r != -3 && r != -41) std::abort();
      if (r == -41)
        for (int32_t i = 0; i < length; i++)
          if (buffer[i] != 0) std::abort();
    }
    for (size_t i = static_cast<size_t>(length); i < sizeof buffer; i++)
      if (buffer[i] != 0xAA) std::abort();  // nothing past the length
    dtvNVRAM_ClosePeer();
  }
  return 0;
}
