// The simulated front end's channel map: INI sections read into channel entries, checked key by key.
#include "sim/channel_map.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/ini.h"

namespace sim {
namespace {

// Parse accepts a system by comparing its text with the name of each value listed here, so a new
// system needs an entry here and its own case in DeliverySystemName.
constexpr DeliverySystem kSystems[] = {DeliverySystem::kTerrestrial, DeliverySystem::kBs, DeliverySystem::kCs,
                                       DeliverySystem::kAnalog};

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  // Both strings must end together, otherwise a prefix such as "B" would match "BS".
  return i == a.size() && !b[i];
}

// Decimal digits only: no sign, point, exponent or hexadecimal.
bool WholeKhz(const std::string& value, uint32_t* out) {
  if (value.empty()) return false;
  uint32_t n = 0;
  for (char ch : value) {
    if (ch < '0' || ch > '9') return false;
    n = n * 10 + uint32_t(ch - '0');
    // Tested after each digit, so a long run of digits is refused early instead of growing n
    // further. *out is written on success alone.
    if (n > ChannelMap::kMaxFrequencyKhz) return false;
  }
  if (n == 0) return false;
  *out = n;
  return true;
}

// The larger value comes first because an unsigned difference the other way round would wrap to a
// huge distance.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

const char* DeliverySystemName(DeliverySystem system) {
  switch (system) {
    case DeliverySystem::kBs: return "BS";
    case DeliverySystem::kCs: return "CS";
    case DeliverySystem::kAnalog: return "analog";
    default: return "terrestrial";
  }
}

// Sections are checked in file order and gathered in a local list. The first problem ends the
// parse with its line number in *error, and the map loaded earlier stays as it was.
bool ChannelMap::Parse(const std::string& text, const std::string& folder, std::string* error) {
  std::vector<plat::IniSection> sections;
  if (!plat::ParseIni(text, &sections, error)) return false;
  std::vector<ChannelMapEntry> channels;
  for (const plat::IniSection& s : sections) {
    auto fail = [&](int line, const std::string& what) {
      *error = "line " + std::to_string(line) + ": " + what;
      return false;
    };
    // Reading entries[0] relies on a nameless section holding at least one key.
    if (s.name.empty()) return fail(s.entries[0].line, "a key outside of a [channel] section");
    // Names are compared exactly, so two that differ in case count as different channels.
    for (const ChannelMapEntry& other : channels)
      if (other.name == s.name) return fail(s.line, "[" + s.name + "] is given twice");
    ChannelMapEntry c;
    c.name = s.name;
    c.line = s.line;
    // These flags record that the required keys were seen, so that their absence is reported
    // against the section's own line after all its keys are read.
    bool have_frequency = false, have_system = false;
    for (const plat::IniEntry& e : s.entries) {
      if (e.key == "frequency") {
        if (!WholeKhz(e.value, &c.frequency_khz))
          return fail(e.line, "frequency is a whole number of kHz from 1 to " + std::to_string(kMaxFrequencyKhz) +
                                  ", not '" + e.value + "'");
        have_frequency = true;
      } else if (e.key == "system") {
        const DeliverySystem* found = std::find_if(std::begin(kSystems), std::end(kSystems), [&](DeliverySystem d) {
          return SameIgnoringCase(e.value, DeliverySystemName(d));
        });
        if (found == std::end(kSystems))
          return fail(e.line, "system is terrestrial, BS, CS or analog, not '" + e.value + "'");
        c.system = *found;
        have_system = true;
      } else if (e.key == "file") {
        if (e.value.empty()) return fail(e.line, "file names a .ts file");
        // A relative name is taken from the map's folder: "a.ts" becomes "maps/a.ts" for folder
        // "maps" and "/a.ts" for folder "/". An absolute name, or a call without a folder, leaves
        // the value unchanged.
        if (e.value[0] == '/' || folder.empty()) c.file = e.value;
        else c.file = folder.back() == '/' ? folder + e.value : folder + "/" + e.value;
      } else if (e.key == "level") {
        if (!plat::IniNumber(e.value, -20, 140, &c.level_dbuv))
          return fail(e.line, "level is a number of dBuV from -20 to 140, not '" + e.value + "'");
      } else if (e.key == "cn") {
        if (!plat::IniNumber(e.value, -20, 60, &c.cn_db))
          return fail(e.line, "cn is a number of dB from -20 to 60, not '" + e.value + "'");
      } else {
        return fail(e.line, "unknown key '" + e.key + "'");
      }
    }
    if (!have_frequency) return fail(s.line, "[" + s.name + "] has no frequency");
    if (!have_system) return fail(s.line, "[" + s.name + "] has no system");
    // An analog channel may go without a file; the other systems may not.
    if (c.file.empty() && c.system != DeliverySystem::kAnalog) return fail(s.line, "[" + s.name + "] has no file");
    // Spacing is enforced within one system only, so a BS and a CS entry may share a frequency.
    // Comparing with the entries already accepted covers each pair once and puts the error on the
    // later section. A distance of exactly kMinSpacingKhz is allowed.
    for (const ChannelMapEntry& other : channels)
      if (other.system == c.system && Distance(other.frequency_khz, c.frequency_khz) < kMinSpacingKhz)
        return fail(s.line, "[" + s.name + "] is less than 1 MHz from [" + other.name + "]");
    channels.push_back(c);
  }
  // Reached only when every section passed. It replaces the whole map, so pointers returned
  // earlier by Find are no longer valid.
  channels_ = std::move(channels);
  return true;
}

bool ChannelMap::Load(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes, kMaxFileSize)) {
    *error = path + ": cannot be read (missing, unreadable or over 1 MiB)";
    return false;
  }
  const size_t slash = path.rfind('/');
  // "maps/tv.ini" gives "maps", "/tv.ini" gives "/" and a bare "tv.ini" gives ".", so relative
  // file names follow the map rather than needing a path of their own.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (!Parse(std::string(bytes.begin(), bytes.end()), folder, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Returns the closest entry of the given systems, or null when none lies within the tolerance,
// whose limit is inclusive. For entries at 473000 and 474000 kHz, a request for 473400 with
// tolerance 500 gives distances 400 and 600, so the first is returned.
const ChannelMapEntry* ChannelMap::Find(std::initializer_list<DeliverySystem> systems, uint32_t frequency_khz,
                                        uint32_t tolerance_khz) const {
  const ChannelMapEntry* best = nullptr;
  uint32_t best_distance = 0;
  for (const ChannelMapEntry& c : channels_) {
    if (std::find(systems.begin(), systems.end(), c.system) == systems.end()) continue;
    const uint32_t d = Distance(c.frequency_khz, frequency_khz);
    // The test of best lets the first candidate in, since best_distance starts at 0. The strict
    // comparison keeps the earlier entry on a tie.
    if (d <= tolerance_khz && (!best || d < best_distance)) {
      best = &c;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace sim
