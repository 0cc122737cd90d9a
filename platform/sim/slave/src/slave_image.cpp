// The firmware image format of the simulated second CPU: making and checking images.
#include "sim/slave_image.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/crc.h"
#include "sim/slave_names.h"

namespace sim {

namespace {

// Builds and checks firmware images: a fixed header with magic, format, lengths, checksum and
// version, then the code, then an optional trailer naming the load address. MakeSlaveImage writes
// the header fields in the order in which CheckSlaveImage reads them, so the two must change
// together. The checksum covers the code alone.
const uint8_t kMagic[4] = {'S', 'L', 'F', 'W'};
const uint16_t kFormat = 1;
const size_t kVersionLength = 16;

}  // namespace

bool InLoadWindow(int slave, uint64_t address, uint64_t length) {
  if (slave < 0 || slave > 1) return false;
  const LoadWindow& w = kSlaveLoadWindows[slave];
  // Compares differences instead of adding address and length, so huge values cannot wrap into
  // range. The length test comes first because the last subtraction relies on it.
  return address >= w.start && length <= w.size && address - w.start <= w.size - length;
}

std::vector<uint8_t> MakeSlaveImage(const std::string& version, const std::vector<uint8_t>& code, bool trailer,
                                    uint32_t load_address) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.Bytes(kMagic, sizeof kMagic);
  w.U16(kFormat);
  w.U16(kSlaveImageHeader);
  w.U32(static_cast<uint32_t>(code.size()));
  w.U32(plat::Crc32(0, code.data(), code.size()));
  char text[kVersionLength] = {};
  // Copies at most 15 characters, so the zeroed field always ends in a NUL.
  std::memcpy(text, version.data(), std::min(version.size(), kVersionLength - 1));
  w.Bytes(text, kVersionLength);
  w.Bytes(code.data(), code.size());
  if (trailer) {
    w.Bytes("Load", 4);
    w.U32(load_address);
    w.Bytes("Addr", 4);
  }
  return out;
}

std::vector<uint8_t> FirmwareModelCode() {
  std::string text = "decoder firmware model of the simulated board\n";
  for (const SlaveName& n : FirmwareNames())
    if (n.kind == SlaveNameKind::kFirmwareRoutine) text += std::string("routine ") + n.name + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Returns nullptr for a good image, otherwise a fixed message. Without whole_file, extra bytes
// after the code are accepted. `info` is written only on success.
const char* CheckSlaveImage(const uint8_t* data, size_t size, bool whole_file, SlaveImageInfo* info) {
  plat::ByteReader r(data, size);
  const uint8_t* magic = r.Bytes(sizeof kMagic);
  const uint16_t format = r.U16();
  const uint16_t header = r.U16();
  const uint32_t code_length = r.U32();
  const uint32_t crc = r.U32();
  const uint8_t* version = r.Bytes(kVersionLength);
  // One test covers all the reads above; the pointers they gave are not used before it.
  if (!r.ok()) return "shorter than its header";
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) return "not a firmware image";
  if (format != kFormat || header != kSlaveImageHeader) return "unknown image format";
  // Added in 64 bits: a code length of 0xFFFFFFFF would wrap in 32 bits and pass the size test.
  const uint64_t end = uint64_t(kSlaveImageHeader) + code_length;
  if (end > size) return "code runs past the image";
  bool trailer = false;
  uint32_t address = 0;
  if (whole_file && size != end) {
    trailer = size == end + kSlaveImageTrailer && SlaveImageTrailer(data, size, &address);
    if (!trailer) return "image length does not match its header";
  }
  // Runs only after the bounds test, since it reads code_length bytes.
  if (plat::Crc32(0, data + kSlaveImageHeader, code_length) != crc) return "code checksum mismatch";
  if (info) {
    info->code_length = code_length;
    info->crc = crc;
    info->version.assign(reinterpret_cast<const char*>(version), strnlen(reinterpret_cast<const char*>(version),
                                                                          kVersionLength));
    info->has_trailer = trailer;
    info->load_address = address;
  }
  return nullptr;
}

// Looks at the last bytes only: the address sits big-endian between two 4-byte tags. `address` may
// be null when only the trailer's presence matters.
bool SlaveImageTrailer(const uint8_t* data, size_t size, uint32_t* address) {
  if (!data || size < kSlaveImageTrailer) return false;
  const uint8_t* t = data + size - kSlaveImageTrailer;
  if (std::memcmp(t, "Load", 4) != 0 || std::memcmp(t + 8, "Addr", 4) != 0) return false;
  if (address) *address = plat::LoadBe32(t + 4);
  return true;
}

}  // namespace sim
