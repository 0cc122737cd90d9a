// The console options of a benchmark program that prints through a reporter of its own. The
// library honours --benchmark_color only for the reporter it makes itself; a reporter of ours,
// made with the console reporter's defaults, coloured every line even with
// --benchmark_color=false or into a file.
#pragma once

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tvbench {

// Colour as --benchmark_color (or, without it, the environment variable BENCHMARK_COLOR) says:
// true, yes, on or 1; false, no, off or 0; auto (the default) when standard output is a terminal
// and TERM is set and not "dumb". Counters stay in columns. Read before benchmark::Initialize,
// which takes the library's flags out of argv.
inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const char* env = std::getenv("BENCHMARK_COLOR");
  std::string colour = env ? env : "auto";
  static const char kFlag[] = "--benchmark_color";
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], kFlag) == 0)
      colour = "true";
    else if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0 && argv[i][sizeof kFlag - 1] == '=')
      colour = argv[i] + sizeof kFlag;
  }
  colour = lower(colour);
  bool on;
  if (colour == "auto") {
    const char* term = std::getenv("TERM");
    on = isatty(STDOUT_FILENO) && term && *term && std::strcmp(term, "dumb") != 0;
  } else {
    on = colour == "true" || colour == "yes" || colour == "on" || colour == "1" || colour == "t" || colour == "y";
  }
  return static_cast<benchmark::ConsoleReporter::OutputOptions>(
      benchmark::ConsoleReporter::OO_Tabular | (on ? benchmark::ConsoleReporter::OO_Color : 0));
}

}  // namespace tvbench
