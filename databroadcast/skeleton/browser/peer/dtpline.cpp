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
  // A line that begins with the key and ':' is the key's own: a value that names another key (a
  // name holding "fUid") does not stand in for that key. Otherwise the first line holding the key
  // anywhere counts, as the set has always read its configuration.
  const size_t keyLength = std::strlen(key);
  std::string anywhere;
  bool haveAnywhere = false;
  size_t at = 0;
  *found = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, std::min<size_t>(end - at, 1023));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':') {
      *found = true;
      return line.substr(keyLength + 1);
    }
    const size_t k = line.find(key);
    if (k == std::string::npos || haveAnywhere) continue;
    size_t v = k + keyLength;
    if (v < line.size() && line[v] == ':') v++;
    anywhere = line.substr(v);
    haveAnywhere = true;
  }
  *found = haveAnywhere;
  return anywhere;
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

