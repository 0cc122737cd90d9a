// The readable text of a settings database file (the attribute database's "Mvb" file): the
// compiler that mvbmake and the tests build files with, and the dump that turns a file back into
// text that compiles to the same bytes. The text is described in hosttools/mvbmake/README.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hxd_format.h"

namespace mvb {

// Text to model. False with "line N: what" for a mistake.
bool ParseText(const std::string& text, hxd::Database& out, std::string* error);

// Text to file bytes (ParseText, then hxd::Encode).
bool Compile(const std::string& text, std::vector<uint8_t>& out, std::string* error);

// File bytes to text. False with the reader's reason for a file it refuses.
bool Dump(const std::vector<uint8_t>& file, std::string& text, std::string* error);

}  // namespace mvb
