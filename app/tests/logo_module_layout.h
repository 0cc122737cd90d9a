// The BS logo module the set must store after it downloaded the generated network's BS logos, laid
// out from the network's description alone (not from the stream or the set's code) as BS receivers
// read logo modules. The network test of the download and the running set's end-to-end test check
// the stored file against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "description.h"

namespace logotest {

struct LogoModule {
  uint8_t type = 0;            // the logo type of its logos, the module's first byte
  size_t logos = 0;            // the BS logos the description gives (the layout is for one)
  std::vector<uint8_t> bytes;  // type, number of logos, per logo its id, its services and its PNG
};

// The module of the one BS logo (network 4) of `network`; `logos` tells how many it found.
LogoModule BsLogoModule(const tsgen::Network& network);

// The logo module file's name under the set's root: "/etc/arib/logo/BSLogoModule_%04x".
std::string BsLogoModuleFile(uint8_t type);

// The file the set writes for a module: the module, then its CRC-32 without the final complement,
// most significant byte first.
std::vector<uint8_t> StoredLogoFile(const std::vector<uint8_t>& module);

}  // namespace logotest
