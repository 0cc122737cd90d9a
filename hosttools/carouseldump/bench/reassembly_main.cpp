// carouseldump_reassembly FILE: the carouseldump benchmark's reference as a program of its own, so
// that the whole process of carouseldump (start, loader, bring-up, shut-down) is set against a
// whole process of the reference: the carousel PID's sections read as the benchmark reads them
// (pid_program.h) and reassembled as there (reassembly.h). Prints the modules completed and the sum
// of what was inflated; exits 1 when the file cannot be read.
#include <cstdio>

#include "pid_program.h"
#include "reassembly.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: carouseldump_reassembly FILE\n");
    return 1;
  }
  carouselref::Reassembly reassembly;
  const bool read = pidprogram::ReadPid(argv[1], 0x76A, [&](dvbpsi_psi_section_t* s) {
    reassembly.Section(s->p_data, size_t(s->p_payload_end - s->p_data) + 4);
  });
  if (!read) return 1;
  std::printf("%zu modules complete, sum %llu\n", reassembly.complete, static_cast<unsigned long long>(reassembly.sum));
  return 0;
}
