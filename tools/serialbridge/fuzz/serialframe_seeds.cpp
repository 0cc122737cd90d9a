// Seeds of the serial-frame target: frames wrapped as the bridge sends them, alone, back to back
// and behind line noise.
#include <cstdio>
#include <string>
#include <vector>

#include "serialbridge/Protocol.h"

namespace {

// Returns the wrapped frame, or an empty vector if wrapping fails. The payload is a copy because
// it gets one extra byte, which `size`, taken earlier, does not count.
std::vector<uint8_t> Wrap(std::vector<uint8_t> payload) {
  std::vector<uint8_t> out(payload.size() + 4);
  const int size = static_cast<int>(payload.size());
  payload.push_back(0);  // the wrapper writes the length after the payload
  const int n = Protocol_wrap_puart(out.data(), payload.data(), size);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first in the expression, so the file is closed even after a short write. Its
  // result counts because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::vector<uint8_t> key = Wrap({'a', 0x05, 0, 0, 0});
  std::vector<uint8_t> longPayload(PUART_MAX_PAYLOAD);
  for (size_t i = 0; i < longPayload.size(); i++) longPayload[i] = static_cast<uint8_t>(i * 31);
  const std::vector<uint8_t> full = Wrap(longPayload);
  std::vector<uint8_t> two = key;
  two.insert(two.end(), full.begin(), full.end());
  std::vector<uint8_t> noisy = {0x00, 0xFF, 0x13, 0x37};
  noisy.insert(noisy.end(), key.begin(), key.end());
  // An empty vector here means that Wrap failed.
  bool ok = !key.empty() && !full.empty();
  // `&=` doesn't short-circuit, so the remaining seeds are still written after one fails.
  ok &= Write(dir + "/key", key);
  ok &= Write(dir + "/longest", full);
  ok &= Write(dir + "/two_frames", two);
  ok &= Write(dir + "/noise_then_key", noisy);
  ok &= Write(dir + "/empty_payload", Wrap({}));
  return ok ? 0 : 1;
}
