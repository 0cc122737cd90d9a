// Fuzz target: whatever a capture holds, carouseldump's first look at it reads inside the bytes it
// was handed, in blocks of any size, and what it finds holds together: a service's PMT is one of
// the stream's sections, its entry component a tag and a PID, a first counter four bits. The first
// byte gives the block size; the rest is the capture.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsmcc_api.h"
#include "first_look.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t block = 1 + size_t(data[0]) * 37;
  const uint8_t* capture = data + 1;
  const size_t length = size - 1;
  carouseldump::FirstLook look;
  for (size_t at = 0; at < length;) {
    const size_t n = std::min(block, length - at);
    std::memcpy(look.Space(n), capture + at, n);
    look.Take(n);
    at += n;
  }
  look.End();
  if (look.size() != length) std::abort();

  std::vector<uint8_t> pmt;
  int entry = -1, entry_pid = -1;
  if (look.Service(&pmt, &entry, &entry_pid)) {
    if (entry < 0 || entry > 0xFF || entry_pid < 0 || entry_pid > 0x1FFF) std::abort();
    if (pmt.empty() || pmt.size() > DSMCC_PMT_MAX || pmt[0] != 0x02) std::abort();
    if (!carouseldump::ComponentTags(pmt)[size_t(entry)]) std::abort();
  }
  for (int pid : {0, 0x10, 0x1FFF, entry_pid}) {
    const int counter = look.FirstCounter(pid);
    if (counter < -1 || counter > 15) std::abort();
  }
  // Any bytes as a PMT section: the walk stays inside them.
  const std::vector<uint8_t> section(capture, capture + length);  // exactly its size
  carouseldump::ComponentTags(section);
  return 0;
}
