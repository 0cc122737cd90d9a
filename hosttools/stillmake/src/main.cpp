// stillmake DESCRIPTION OUT_DIR: writes the still pictures the description draws into OUT_DIR.
#include <cstdio>
#include <string>

#include "stillmake.h"

// Turns the result of stillmake::Build into the exit status: 2 for a wrong argument count, 1 when
// the description cannot be opened, is refused or names no frame, and 0 once the pictures are
// written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stillmake DESCRIPTION.txt OUT_DIR\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "r");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  std::string error;
  const int frames = stillmake::Build(in, argv[1], argv[2], &error);
  std::fclose(in);
  if (frames < 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (frames == 0) {
    std::fprintf(stderr, "stillmake: %s: no frame\n", argv[1]);
    return 1;
  }
  return 0;
}
