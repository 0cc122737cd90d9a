// Fuzz target: any text read as a stream generator description and, when it reads, the first
// stream built from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "description.h"
#include "tsgen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  tsgen::Network network;
  std::string error;
  // Files named by the text are not read: the folder does not exist.
  if (!tsgen::ParseDescription(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent", &network,
                               &error))
    return 0;
  network.duration = 0.2;  // a short stream is enough to build every table
  std::vector<uint8_t> out;
  tsgen::WriteStream(network, network.streams[0], &out, &error);
  return 0;
}
