// Reader of the front end's channel map (INI text, one section per physical channel).
#include "sim/frontend_channels.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "platform/files.h"

namespace sim {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so a file with CRLF line ends parses
// the same; a string of nothing else becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The text before a comment mark.
std::string Uncomment(const std::string& s) {
  // The mark cuts wherever it stands, quoted or not, so a value such as a ts path cannot contain #
  // or ;.
  size_t c = s.find_first_of("#;");
  return c == std::string::npos ? s : s.substr(0, c);
}

bool ParseKhz(const std::string& v, uint32_t* out) {
  // strtoull would skip blanks and accept a sign, turning "-1" into a huge number, so the first
  // character must be a digit.
  if (v.empty() || v[0] < '0' || v[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(v.c_str(), &end, 10);
  // A nonzero *end means text follows the digits, as in "473143 kHz". The upper limit also keeps
  // the cast to 32 bits lossless.
  if (errno || !end || *end || n == 0 || n > 100000000ull) return false;  // up to 100 GHz
  *out = static_cast<uint32_t>(n);
  return true;
}

bool ParseDecimal(const std::string& v, double low, double high, double* out) {
  if (v.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  // NaN compares false with both bounds, so it needs the isfinite test. The bounds themselves are
  // accepted.
  if (errno || !end || *end || !std::isfinite(d) || d < low || d > high) return false;
  *out = d;
  return true;
}

// Matches the exact spelling BroadcastSystemName gives, so a new system has to be added to this
// array as well as to that switch.
bool ParseSystem(const std::string& v, BroadcastSystem* out) {
  const BroadcastSystem all[] = {BroadcastSystem::kTerrestrial, BroadcastSystem::kBs, BroadcastSystem::kCs,
                                 BroadcastSystem::kAnalog};
  for (BroadcastSystem s : all)
    if (v == BroadcastSystemName(s)) {
      *out = s;
      return true;
    }
  return false;
}

// The section being read. keys catches a repeated key and also tells whether a required one was
// given; line is the header's, for errors about the section as a whole.
struct Pending {
  FrontEndChannel channel;
  int line = 0;
  std::set<std::string> keys;
};

}  // namespace

const char* BroadcastSystemName(BroadcastSystem system) {
  switch (system) {
    case BroadcastSystem::kTerrestrial: return "terrestrial";
    case BroadcastSystem::kBs: return "bs";
    case BroadcastSystem::kCs: return "cs";
    case BroadcastSystem::kAnalog: return "analog";
  }
  return "?";
}

bool FrontEndChannels::Load(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes, kMaxFileSize)) {
    if (error) *error = path + ": cannot read the channel map (missing, unreadable or over 1 MiB)";
    return false;
  }
  size_t slash = path.rfind('/');
  // "conf/map.ini" gives "conf", "map.ini" gives "." and "/map.ini" gives "/".
  std::string base = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string message;
  if (!Parse(std::string(bytes.begin(), bytes.end()), base, &message)) {
    // The message already begins with the line number, so the result reads like "map.ini:12: ts is
    // empty".
    if (error) *error = path + ":" + message;
    return false;
  }
  return true;
}

// Collects the channels in a local list and stores it at the very end, so a failed parse leaves
// the previous map in place. The first error stops the reading.
bool FrontEndChannels::Parse(const std::string& text, const std::string& base_dir, std::string* error) {
  std::vector<FrontEndChannel> parsed;
  std::set<std::string> names;
  Pending current;
  bool in_section = false;
  auto fail = [&](int line, const std::string& why) {
    if (error) *error = std::to_string(line) + ": " + why;
    return false;
  };
  // Checks the section collected so far and adds it to the list. Required keys can be judged only
  // here, since keys may come in any order.
  auto finish = [&]() -> bool {
    if (!in_section) return true;
    const FrontEndChannel& c = current.channel;
    if (!current.keys.count("frequency")) return fail(current.line, "channel [" + c.name + "] has no frequency");
    if (!current.keys.count("system")) return fail(current.line, "channel [" + c.name + "] has no system");
    if (c.system != BroadcastSystem::kAnalog && c.ts_path.empty())
      return fail(current.line, "digital channel [" + c.name + "] has no ts");
    // Compares within one system only. The larger value comes first in the subtraction because the
    // frequencies are unsigned; 473143 and 474142 kHz differ by 999 and are refused, a difference
    // of 1000 passes.
    for (const FrontEndChannel& other : parsed)
      if (other.system == c.system &&
          (other.frequency_khz > c.frequency_khz ? other.frequency_khz - c.frequency_khz
                                                 : c.frequency_khz - other.frequency_khz) < 1000)
        return fail(current.line, "channel [" + c.name + "] is within 1 MHz of [" + other.name + "]");
    parsed.push_back(c);
    return true;
  };

  std::istringstream in(text);
  int line_no = 0;
  for (std::string raw; std::getline(in, raw);) {
    line_no++;
    std::string line = Trim(Uncomment(raw));
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) return fail(line_no, "bad section line \"" + line + "\"");
      // The previous section must be completed before current is overwritten below.
      if (!finish()) return false;
      std::string name = Trim(line.substr(1, line.size() - 2));
      if (name.empty()) return fail(line_no, "empty section name");
      if (!names.insert(name).second) return fail(line_no, "channel [" + name + "] is given twice");
      current = Pending();
      current.channel.name = name;
      current.line = line_no;
      in_section = true;
      continue;
    }
    // Splits at the first equals sign, so a value may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail(line_no, "expected key = value, got \"" + line + "\"");
    if (!in_section) return fail(line_no, "key outside a channel section");
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (!current.keys.insert(key).second) return fail(line_no, "key \"" + key + "\" is given twice");
    FrontEndChannel& c = current.channel;
    if (key == "frequency") {
      if (!ParseKhz(value, &c.frequency_khz)) return fail(line_no, "frequency \"" + value + "\" is not a kHz number");
    } else if (key == "system") {
      if (!ParseSystem(value, &c.system))
        return fail(line_no, "unknown system \"" + value + "\" (terrestrial, bs, cs or analog)");
    } else if (key == "ts") {
      if (value.empty()) return fail(line_no, "ts is empty");
      c.ts_path = value[0] == '/' ? value : base_dir + "/" + value;
    } else if (key == "level") {
      if (!ParseDecimal(value, -20.0, 140.0, &c.level_dbuv))
        return fail(line_no, "level \"" + value + "\" is not a dBuV number (-20 to 140)");
    } else if (key == "cn") {
      if (!ParseDecimal(value, -20.0, 60.0, &c.cn_db))
        return fail(line_no, "cn \"" + value + "\" is not a dB number (-20 to 60)");
    } else {
      return fail(line_no, "unknown key \"" + key + "\"");
    }
  }
  // No header follows the last section, so it is completed here. Text without sections gives an
  // empty map and succeeds.
  if (!finish()) return false;
  channels_ = std::move(parsed);
  return true;
}

// Returns the nearest channel of the wanted systems, or null if none lies within the tolerance,
// limit included. The pointer refers into channels_, so a later successful Parse invalidates it.
const FrontEndChannel* FrontEndChannels::Find(std::initializer_list<BroadcastSystem> systems, uint32_t khz,
                                              uint32_t tolerance_khz) const {
  const FrontEndChannel* best = nullptr;
  uint32_t best_distance = 0;
  for (const FrontEndChannel& c : channels_) {
    bool wanted = false;
    for (BroadcastSystem s : systems) wanted = wanted || s == c.system;
    if (!wanted) continue;
    uint32_t d = c.frequency_khz > khz ? c.frequency_khz - khz : khz - c.frequency_khz;
    // The strict comparison keeps the channel listed first when two are equally far.
    if (d <= tolerance_khz && (!best || d < best_distance)) {
      best = &c;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace sim
