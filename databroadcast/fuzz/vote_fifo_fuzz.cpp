// Fuzz target of the vote FIFO: what the outside dial program writes ('S' and its process id, then
// status bytes), in writes of a length byte (at most 255) and that many bytes, each followed by a
// status query. Every answer is one of the vote's results.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "slim_dtv_peer.h"
#include "tvtest/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = tvtest::FuzzScratch("votefuzz", true);
  static const bool ready = [] {
    std::freopen("/dev/null", "w", stdout);
    plat::WriteFileAtomic(root + "/etc/ppp/ppp_config", "", 0);
    return dtvVote_InitializePeer() == 0;
  }();
  if (!ready) std::abort();
  static const std::string fifo = root + "/etc/ppp/arib_vote_state_fifo";
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) std::abort();
  dtvVote_DisconnectPeer();  // forgets the process id (there is no modem: -20)
  size_t at = 0;
  while (at < size) {
    const size_t length = data[at++];
    const size_t n = length < size - at ? length : size - at;
    if (n > 0 && write(fd, data + at, n) != static_cast<ssize_t>(n)) std::abort();
    at += n;
    const int32_t r = dtvVote_IsConnectedPeer();
    if (r != -1 && r != -13 && r != 1 && r != -8 && r != 0 && r != -6 && r != -20) std::abort();
  }
  while (dtvVote_IsConnectedPeer() != -13 && dtvVote_IsConnectedPeer() != -1) {
  }
  close(fd);
  return 0;
}
