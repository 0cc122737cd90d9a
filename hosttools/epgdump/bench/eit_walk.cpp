// eit_walk FILE: the epgdump benchmark's reference as a program of its own, so that the whole
// process of epgdump (start, loader, bring-up, shut-down) is set against a whole process of the
// reference: the EIT PID's sections read as the benchmark reads them (pid_program.h), every one
// walked (eit_walk.h). Prints the events walked and the sum of what was read; exits 1 when the
// file cannot be read.
#include <cstdio>

#include "eit_walk.h"
#include "pid_program.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: eit_walk FILE\n");
    return 1;
  }
  eitwalk::Walked walked;
  if (!pidprogram::ReadPid(argv[1], 0x12, [&](dvbpsi_psi_section_t* s) { eitwalk::WalkEit(&walked, s); })) return 1;
  std::printf("%zu events, sum %llu\n", walked.events, static_cast<unsigned long long>(walked.sum));
  return 0;
}
