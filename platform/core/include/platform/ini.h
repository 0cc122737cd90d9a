// Plain INI text for the PC-side description files (the simulated front end's channel map, the
// stream generator's network description): "[section]" headers, "key = value" lines, blank lines
// and whole-line comments starting with '#' or ';'. Values are trimmed and may hold '=', '#' and
// ';'. Every section and entry keeps its line number, so a reader can name the line of a fault.
#pragma once

#include <string>
#include <vector>

namespace plat {

struct IniEntry {
  std::string key;
  std::string value;
  int line = 0;
};

struct IniSection {
  std::string name;  // "" for entries before the first header
  int line = 0;
  std::vector<IniEntry> entries;
};

// Parses `text`; false with "line N: what" in *error for a line that is neither a header, an entry,
// a comment nor blank, an empty key, or a key given twice in one section.
bool ParseIni(const std::string& text, std::vector<IniSection>* sections, std::string* error);

// A decimal number of a value (as strtod reads it, whole) within [low, high]; false otherwise.
bool IniNumber(const std::string& value, double low, double high, double* out);

}  // namespace plat
