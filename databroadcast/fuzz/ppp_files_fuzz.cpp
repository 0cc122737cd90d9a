// Fuzz target of the /etc/ppp files the set reads: the input is split at its first 0xFF byte into a
// ppp_config and a ppp_arg. The configuration's programs and folders are looked up, the ISP record
// is read from ppp_arg, written back and read again: the second reading gives the record the first
// one gave (the file keeps its format whatever the record holds).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbhost_line.h"
#include "platform/files.h"
#include "slim_dtv_peer.h"
#include "tvtest/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = tvtest::FuzzScratch("pppfuzz", true);
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  const uint8_t* cut = size ? static_cast<const uint8_t*>(std::memchr(data, 0xFF, size)) : nullptr;
  const size_t config_size = cut ? static_cast<size_t>(cut - data) : size;
  const std::string config = size ? std::string(reinterpret_cast<const char*>(data), config_size) : std::string();
  const std::string arg = cut ? std::string(reinterpret_cast<const char*>(cut + 1), size - config_size - 1) : "";
  for (const char* key : {"pppd", "chat", "idleprobe.so", "dev-modem", "fifodir", "lib"}) {
    const std::string v = dbhost::ConfigValue(config, key, "/default");
    if (v.size() > 511 || v.find('\n') != std::string::npos) std::abort();
  }
  const std::string path = root + "/etc/ppp/ppp_arg";
  if (!plat::WriteFileAtomic(path, arg.data(), arg.size(), 0600)) std::abort();
  uint8_t first[SLIM_DTV_PPP_PARAMS_SIZE], second[SLIM_DTV_PPP_PARAMS_SIZE];
  if (dtvPPP_GetISPParamsPeer(first) != 0) std::abort();
  const int32_t set = dtvPPP_SetISPParamsPeer(first);
  if (set != 0 && set != SLIM_E_DTV_ILLEGALPARAMETER) std::abort();
  if (set == 0) {
    if (dtvPPP_GetISPParamsPeer(second) != 0) std::abort();
    std::memset(first + 332, 0, 4);  // fStatus is stored as 1
    std::memset(second + 332, 0, 4);
    if (std::memcmp(first, second, sizeof first) != 0) std::abort();
  }
  return 0;
}
