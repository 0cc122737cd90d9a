// The INI reader of the PC-side description files.
#include "platform/ini.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace plat {
namespace {

// Carriage returns count as space, so files with CRLF line ends parse like those with LF. A string
// of nothing but space gives "".
std::string Trim(const std::string& s) {
  const char* space = " \t\r";
  const size_t first = s.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

bool IniNumber(const std::string& value, double low, double high, double* out) {
  if (value.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(value.c_str(), &end);
  // A rest after the number fails through *end ("12x" stops at the x). strtod also accepts "nan"
  // and "inf", and a NaN would pass both range comparisons, hence isfinite. On failure *out is
  // left as it was.
  if (errno || *end || !std::isfinite(v) || v < low || v > high) return false;
  *out = v;
  return true;
}

// On failure the sections read before the bad line stay in *sections, so go by the return value.
bool ParseIni(const std::string& text, std::vector<IniSection>* sections, std::string* error) {
  sections->clear();
  std::set<std::string> keys;  // of the current section
  int number = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    number++;
    // Comments are whole lines only: "a = 1 ; b" keeps "1 ; b" as its value.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    auto fail = [&](const std::string& what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (line[0] == '[') {
      if (line.back() != ']') return fail("a section header ends with ']'");
      IniSection s;
      s.name = Trim(line.substr(1, line.size() - 2));
      if (s.name.empty()) return fail("a section needs a name");
      s.line = number;
      sections->push_back(s);
      keys.clear();
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected \"key = value\", a [section] or a comment");
    // Only the first '=' splits: "a = b=c" gives key "a" and value "b=c". An empty value is
    // accepted.
    IniEntry e{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), number};
    if (e.key.empty()) return fail("a key before '='");
    if (!keys.insert(e.key).second) return fail("key '" + e.key + "' given twice in one section");
    // Entries ahead of any header go into a section without a name, which no header can produce.
    if (sections->empty()) sections->push_back(IniSection());
    sections->back().entries.push_back(e);
  }
  return true;
}

}  // namespace plat
