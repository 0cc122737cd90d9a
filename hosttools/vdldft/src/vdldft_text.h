// The text description of a defaults file, and the defaults file as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DefaultsFile.h"

namespace vdldft {

// Parses a text description (syntax: hosttools/vdldft/README.md). False with "line N: what".
bool ParseText(const std::string& text, std::vector<utility::DefaultsItem>& items, std::string* error);

// Text description to file bytes.
bool Compile(const std::string& text, std::vector<uint8_t>& out, std::string* error);

// File bytes to a text description that compiles back to the same bytes.
bool Dump(const std::vector<uint8_t>& file, std::string& text, std::string* error);

}  // namespace vdldft
