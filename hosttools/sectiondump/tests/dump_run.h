// Running the tool inside a test: what it printed on each stream, and its section lines.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sectiondump.h"

namespace dumprun {

// The whole of a temporary file, which is closed.
inline std::string ReadAll(FILE* f) {
  std::rewind(f);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) text += buf;
  std::fclose(f);
  return text;
}

// What Run printed on standard output; its standard error into `errors` when given.
inline std::string RunDump(const sectiondump::Options& o, int* status, std::string* errors = nullptr) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  *status = sectiondump::Run(o, out, err);
  const std::string e = ReadAll(err);
  if (errors) *errors = e;
  return ReadAll(out);
}

// The section lines of a dump (the closing count left out).
inline std::vector<std::string> SectionLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("pid=", 0) == 0) lines.push_back(line);
  return lines;
}

}  // namespace dumprun
