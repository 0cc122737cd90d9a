// The board-description parser.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "Utility.h"
#include "platform/paths.h"

namespace {

// Values are kept as text under (section, key) and converted only when GetInt asks.
struct Parser {
  std::mutex mutex;
  bool loaded = false;
  std::map<std::pair<std::string, std::string>, std::string> values;
};

Parser& TheParser() {
  static Parser parser;
  return parser;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Base 0 lets the prefix choose the radix: "0x10" is 16, "010" is 8 and "10" is 10. The whole text
// must be a number, and *out is left alone on failure.
bool ParseNumber(const std::string& text, int* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno == ERANGE || !end || *end != '\0') return false;
  // Hexadecimal words such as 0xFFFFFFFF are kept as their 32-bit pattern.
  if (v > static_cast<long long>(UINT_MAX) || v < static_cast<long long>(INT_MIN)) return false;
  *out = static_cast<int>(static_cast<unsigned int>(v));
  return true;
}

}  // namespace

extern "C" {

// Replaces the earlier contents rather than adding to them. The file is opened before the clear,
// so a path that cannot be opened leaves the loaded values as they were.
int Corv_Util_ParamParser_Init(const char* path) {
  if (!path) return -1;
  std::ifstream in(plat::Path(path));
  if (!in) return -1;
  Parser& p = TheParser();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.values.clear();
  std::string section, line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      // For "[net]" the bracket is at index 4, so three characters are taken from index 1. Without
      // a ']' the rest of the line is the name.
      section = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    size_t eq = t.find('=');
    // Only the first '=' separates, so a value may itself contain '='.
    if (eq == std::string::npos) continue;
    std::string key = Trim(t.substr(0, eq));
    std::string value = Trim(t.substr(eq + 1));
    // A trailing comment after the value.
    for (const char* mark : {" #", "\t#", " ;", "\t;"}) {
      // A mark needs a blank before it, so "a#1 # note" becomes "a#1" and keeps its inner '#'.
      size_t c = value.find(mark);
      if (c != std::string::npos) value = Trim(value.substr(0, c));
    }
    // Quotes come off after the last trim, which preserves blanks inside them. The size check
    // leaves a lone quote as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // When a key is repeated in a section, the last line wins.
    if (!key.empty()) p.values[{section, key}] = value;
  }
  p.loaded = true;
  return 0;
}

// Returns 1 only if the key exists and its text is a valid number; otherwise 0, with *out
// unchanged, so a caller can preset a default.
int Corv_Util_ParamParser_GetInt(const char* section, const char* key, int* out) {
  if (!section || !key || !out) return 0;
  Parser& p = TheParser();
  std::lock_guard<std::mutex> lock(p.mutex);
  auto it = p.values.find({section, key});
  if (it == p.values.end()) return 0;
  return ParseNumber(it->second, out) ? 1 : 0;
}

// A long value is cut to fit and still returns 1: with out_size 4, "abcdef" gives "abc" and the
// terminator.
int Corv_Util_ParamParser_GetString(const char* section, const char* key, char* out, int out_size) {
  if (!section || !key || !out || out_size <= 0) return 0;
  Parser& p = TheParser();
  std::lock_guard<std::mutex> lock(p.mutex);
  auto it = p.values.find({section, key});
  if (it == p.values.end()) return 0;
  size_t n = it->second.size();
  if (n > static_cast<size_t>(out_size - 1)) n = static_cast<size_t>(out_size - 1);
  std::memcpy(out, it->second.data(), n);
  out[n] = '\0';
  return 1;
}

void Corv_Util_ParamParser_Free(void) {
  Parser& p = TheParser();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.values.clear();
  p.loaded = false;
}

}  // extern "C"
