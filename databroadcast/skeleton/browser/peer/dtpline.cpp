// What the modem line's modules share: the key:value files of /etc/ppp, their FIFOs and the check
// of a telephone number.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dbhost_line.h"

namespace dbhost {

std::string KeyValue(const std::string& text, const char* key, bool* found) {
  size_t at = 0;
  *found = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, std::min<size_t>(end - at, 1023));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t k = line.find(key);
    if (k == std::string::npos) continue;
    size_t v = k + std::strlen(key);
    if (v < line.size() && line[v] == ':') v++;
    *found = true;
    return line.substr(v);
  }
  return "";
}

std::string ConfigValue(const std::string& text, const char* key, const char* fallback) {
  bool found = false;
  std::string v = KeyValue(text, key, &found);
  if (!found) return fallback;
  if (v.size() > 511) v.resize(511);
  return v;
}

std::string InDir(const std::string& dir, const char* name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool MakeFifo(const std::string& path) {
  unlink(path.c_str());
  return mkfifo(path.c_str(), 0600) == 0;
}

bool DialDigits(const char* text, size_t max) {
  const size_t n = std::strlen(text);
  if (n == 0 || n > max) return false;
  for (size_t i = 0; i < n; i++) {
    if (!std::strchr("0123456789*#,", text[i])) return false;
  }
  return true;
}

}  // namespace dbhost

