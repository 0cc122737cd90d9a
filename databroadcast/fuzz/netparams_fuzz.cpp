// Fuzz target of the network parameters' readers of outside text: the first byte picks the reader
// (0 the resolver file, 1 the DHCP client's lease, 2 a route request whose words follow, split at
// NUL bytes, the second byte its action, 3 the device list); the rest is its input. Each reader
// stays inside its input and gives only results it documents.
#include <net/route.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbhost_internal.h"
#include "dtpnet_route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t which = data[0] % 4;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  // Exact-size copies, so that a read past the input is caught.
  std::vector<char> copy(text, text + length);
  switch (which) {
    case 0: {
      uint8_t pair[8];
      const int found = dbhost::ParseResolver(copy.data(), copy.size(), pair);
      if (found < 0 || found > 2) std::abort();
      for (int i = found * 4; i < 8; i++)
        if (pair[i] != 0) std::abort();
      break;
    }
    case 1: {
      uint8_t block[12];
      dbhost::ParseLease(copy.data(), copy.size(), block);
      break;
    }
    case 2: {
      if (length < 1) return 0;
      const uint32_t action = static_cast<uint8_t>(text[0]) % 6;
      std::vector<std::string> words;
      std::string word;
      for (size_t i = 1; i < length && words.size() < 32; i++) {
        if (text[i] == '\0') {
          words.push_back(word);
          word.clear();
        } else {
          word += text[i];
        }
      }
      if (!word.empty() && words.size() < 32) words.push_back(word);
      std::vector<char*> args;
      for (std::string& w : words) args.push_back(&w[0]);
      args.push_back(nullptr);
      plat::NetRoute route;
      const int r = dbhost::ParseRoute(action, 0, args.data(), nullptr, &route);
      if (r < -1 || r > 1) std::abort();
      if (r == 0) {
        const uint32_t inverse = ~route.netmask;
        if ((route.flags & RTF_HOST) && action == dbhost::kRouteAdd && route.netmask != ~0u) std::abort();
        if (route.mss && (route.mss < 64 || route.mss > 65536)) std::abort();
        if (route.window && route.window < 128) std::abort();
        (void)inverse;
      }
      break;
    }
    default: {
      std::string name;
      if (dbhost::FirstNetDevice(std::string(copy.begin(), copy.end()), &name)) {
        if (name.empty() || name.size() > 30 || name == "lo" || name.compare(0, 3, "ppp") == 0) std::abort();
      }
      break;
    }
  }
  return 0;
}
