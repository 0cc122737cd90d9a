// eit_walk FILE: the epgdump benchmark's reference as a program of its own, so that the whole
// process of epgdump (start, loader, bring-up, shut-down) is set against a whole process of the
// reference. The transport stream is read in blocks of whole packets, one libdvbpsi decoder
// assembles the EIT PID's sections, and every CRC-checked one is walked (eit_walk.h). Prints the
// events walked and the sum of what was read; exits 1 when the file cannot be read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "eit_walk.h"

namespace {

constexpr uint16_t kEitPid = 0x12;
constexpr size_t kBlock = 188 * 256;  // 47 KiB: stays in the processor's cache

void Gather(dvbpsi_t* handle, dvbpsi_psi_section_t* section) {
  auto* w = static_cast<eitwalk::Walked*>(handle->p_sys);
  for (dvbpsi_psi_section_t* s = section; s; s = s->p_next) {
    if (!dvbpsi_ValidPSISection(s)) continue;
    dvbpsi_psi_section_t* next = s->p_next;
    s->p_next = nullptr;  // the walk decodes one section
    eitwalk::WalkEit(w, s);
    s->p_next = next;
  }
  dvbpsi_DeletePSISections(section);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: eit_walk FILE\n");
    return 1;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  eitwalk::Walked walked;
  dvbpsi_t* handle = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  handle->p_sys = &walked;
  handle->p_decoder = static_cast<dvbpsi_decoder_t*>(dvbpsi_decoder_new(Gather, 4096, true, sizeof(dvbpsi_decoder_t)));
  std::unique_ptr<uint8_t[]> block(new uint8_t[kBlock]);
  size_t held = 0;  // bytes of a packet cut by the end of a read
  bool failed = false;
  for (;;) {
    const ssize_t n = read(fd, block.get() + held, kBlock - held);
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    held += static_cast<size_t>(n);
    size_t at = 0;
    for (; at + 188 <= held; at += 188) {
      uint8_t* p = block.get() + at;
      if (p[0] == 0x47 && (((p[1] & 0x1F) << 8) | p[2]) == kEitPid) dvbpsi_packet_push(handle, p);
    }
    held -= at;
    for (size_t i = 0; i < held; i++) block[i] = block[at + i];
  }
  close(fd);
  dvbpsi_decoder_delete(handle->p_decoder);
  handle->p_decoder = nullptr;
  dvbpsi_delete(handle);
  if (failed) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu events, sum %llu\n", walked.events, static_cast<unsigned long long>(walked.sum));
  return 0;
}
