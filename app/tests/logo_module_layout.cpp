/*
 * Lays out, from a network description, the BS logo module and the stored file that tests compare
 * against. BsLogoModule scans every service and fills the bytes only when exactly one BS logo
 * turns up; StoredLogoFile takes such bytes and appends their checksum. Multi-byte fields go out
 * high byte first.
 */
#include "logo_module_layout.h"

#include <zlib.h>

#include <cstdio>

namespace logotest {
namespace {

constexpr uint16_t kBsNetwork = 4;

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

}  // namespace

LogoModule BsLogoModule(const tsgen::Network& network) {
  LogoModule out;
  const tsgen::TransportStream* stream = nullptr;
  const tsgen::Service* service = nullptr;
  for (const tsgen::TransportStream& ts : network.streams)
    for (const tsgen::Service& s : ts.services)
      if (ts.network_id == kBsNetwork && s.has_logo) {
        out.logos++;
        stream = &ts;
        service = &s;
      }
  // With no logo or several, the caller gets the count and empty bytes, so check logos before
  // using them. Past this line both pointers are set.
  if (out.logos != 1) return out;
  const tsgen::Service& s = *service;
  out.type = s.logo.type;
  std::vector<uint8_t>& m = out.bytes;
  m.push_back(s.logo.type);
  Put16(m, 1);  // logos
  Put16(m, s.logo.id);
  m.push_back(1);  // services of the logo
  Put16(m, kBsNetwork);
  Put16(m, stream->id);
  Put16(m, s.id);
  Put16(m, static_cast<uint16_t>(s.logo.png.size()));
  m.insert(m.end(), s.logo.png.begin(), s.logo.png.end());
  return out;
}

std::string BsLogoModuleFile(uint8_t type) {
  char name[64];
  std::snprintf(name, sizeof name, "/etc/arib/logo/BSLogoModule_%04x", type);
  return name;
}

std::vector<uint8_t> StoredLogoFile(const std::vector<uint8_t>& module) {
  // zlib's crc32 complements its result at the end; the ~ undoes that.
  const uint32_t crc = ~static_cast<uint32_t>(crc32(0, module.data(), static_cast<uInt>(module.size())));
  std::vector<uint8_t> file = module;
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(crc >> shift));
  return file;
}

}  // namespace logotest
