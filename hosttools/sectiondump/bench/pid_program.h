// The reading of the tools' reference programs (a benchmark's reference run as a program of its
// own, so that a tool's whole process is set against a whole process of the reference): a transport
// stream read in blocks of whole packets, one libdvbpsi decoder assembling the sections of one PID,
// and every section whose CRC-32 checks handed over, as the benchmarks' reader inside their own
// process (demux_path.h) hands them. Header only: the programs link libdvbpsi and the platform's
// CRC, nothing of the board.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

// libdvbpsi's headers refuse a second inclusion (a program's own walk may have included them).
extern "C" {
#ifndef _DVBPSI_DVBPSI_H_
#include <dvbpsi/dvbpsi.h>
#endif
#ifndef _DVBPSI_PSI_H_
#include <dvbpsi/psi.h>
#endif
}

#include "platform/crc.h"

namespace pidprogram {

// Called with each section, alone (its p_next cut).
using Take = std::function<void(dvbpsi_psi_section_t* section)>;

// Calls `f(section, length)` for each section of a decoder's list whose CRC-32 checks (those with
// the syntax indicator; the others as they are), the section alone (its p_next cut) and its length
// from its own header. The benchmarks' readers, in their process and in these programs, check so.
template <typename F>
void EachChecked(dvbpsi_psi_section_t* list, F f) {
  for (dvbpsi_psi_section_t* s = list; s; s = s->p_next) {
    const size_t length = static_cast<size_t>(s->i_length) + 3;
    if (s->b_syntax_indicator && plat::Crc32Mpeg2(s->p_data, length) != 0) continue;
    dvbpsi_psi_section_t* next = s->p_next;
    s->p_next = nullptr;
    f(s, length);
    s->p_next = next;
  }
}

namespace detail {

inline void Gather(dvbpsi_t* handle, dvbpsi_psi_section_t* section) {
  const Take& take = *static_cast<const Take*>(handle->p_sys);
  EachChecked(section, [&](dvbpsi_psi_section_t* s, size_t) { take(s); });
  dvbpsi_DeletePSISections(section);
}

}  // namespace detail

// Reads `path` front to back in 47 KiB blocks (they stay in the processor's cache) and hands the
// sections of `pid` to `take`. False, with a line on standard error, when the file cannot be read.
inline bool ReadPid(const char* path, uint16_t pid, const Take& take) {
  constexpr size_t kBlock = 188 * 256;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path);
    return false;
  }
  dvbpsi_t* handle = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  handle->p_sys = const_cast<Take*>(&take);
  handle->p_decoder =
      static_cast<dvbpsi_decoder_t*>(dvbpsi_decoder_new(detail::Gather, 4096, true, sizeof(dvbpsi_decoder_t)));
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
      if (p[0] == 0x47 && (((p[1] & 0x1F) << 8) | p[2]) == pid) dvbpsi_packet_push(handle, p);
    }
    held -= at;
    for (size_t i = 0; i < held; i++) block[i] = block[at + i];
  }
  close(fd);
  dvbpsi_decoder_delete(handle->p_decoder);
  handle->p_decoder = nullptr;
  dvbpsi_delete(handle);
  if (failed) std::perror(path);
  return !failed;
}

}  // namespace pidprogram
