// sectiondump: the demux path of the simulated board, from a .ts file to the sections delivered.
#include <cstdio>

#include "sectiondump.h"

int main(int argc, char** argv) {
  sectiondump::Options options;
  if (!sectiondump::ParseArguments(argc, argv, &options, stderr)) {
    sectiondump::Usage(stderr);
    return 1;
  }
  return sectiondump::Run(options, stdout, stderr);
}
