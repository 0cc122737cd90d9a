// The CRC-32 with zlib's arguments and results that libimagepool and libdataengine export, each
// under its own name (an exported "crc32" would take the place of zlib's in every process).
#include <cstdint>

#include "gfxshm/gfxshm.h"
#include "platform/crc.h"

namespace gfxshm {

unsigned long ZlibCrc32(unsigned long crc, const unsigned char* buf, unsigned int len) {
  if (!buf) return 0;  // zlib's answer for the initial value
  if (len == 0) return crc;
  return plat::Crc32(static_cast<uint32_t>(crc), buf, len);
}

}  // namespace gfxshm
