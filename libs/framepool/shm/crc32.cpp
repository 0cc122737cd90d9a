// crc32 with zlib's arguments and results, as libimagepool and libdataengine export it.
#include <cstdint>

#include "platform/crc.h"

extern "C" unsigned long crc32(unsigned long crc, const unsigned char* buf, unsigned int len) {
  if (!buf) return 0;  // zlib's answer for the initial value
  if (len == 0) return crc;
  return plat::Crc32(static_cast<uint32_t>(crc), buf, len);
}
