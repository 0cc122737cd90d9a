// A stand-in of the demux driver's VBI requests for the client's tests: registered as /dev/demux
// (major 250) in this process, it records every control request with its argument, answers the
// teletext-buffer query as scripted and maps the board's physical memory at the offset asked for.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

namespace paneltest {

class FakeDemux {
 public:
  // Registers the driver; Installed() tells whether that worked. The destructor unregisters it.
  FakeDemux();
  ~FakeDemux();
  FakeDemux(const FakeDemux&) = delete;
  FakeDemux& operator=(const FakeDemux&) = delete;
  bool Installed() const { return m_installed; }

  // What the teletext-buffer query gives: entries and kernel address.
  void SetBuffer(uint32_t count, uint32_t kernelAddress);
  // Mappings fail from now on.
  void FailMappings(bool fail);

  // Control requests as {request, argument}, and the mappings as {offset, length in whole pages}.
  std::vector<std::pair<uint32_t, uintptr_t>> Requests();
  std::vector<std::pair<uint64_t, uint64_t>> Mappings();

 private:
  bool m_installed = false;
};

}  // namespace paneltest
