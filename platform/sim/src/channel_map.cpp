// The simulated front end's channel map: INI sections read into channel entries, checked key by key.
#include "sim/channel_map.h"

#include <cmath>

#include "platform/files.h"
#include "platform/ini.h"

namespace sim {

const char* DeliverySystemName(DeliverySystem system) {
  switch (system) {
    case DeliverySystem::kBs: return "BS";
    case DeliverySystem::kCs: return "CS";
    default: return "terrestrial";
  }
}

bool ChannelMap::Parse(const std::string& text, const std::string& folder, std::string* error) {
  std::vector<plat::IniSection> sections;
  if (!plat::ParseIni(text, &sections, error)) return false;
  std::vector<ChannelMapEntry> channels;
  for (const plat::IniSection& s : sections) {
    auto fail = [&](int line, const std::string& what) {
      *error = "line " + std::to_string(line) + ": " + what;
      return false;
    };
    if (s.name.empty()) return fail(s.entries[0].line, "a key outside of a [channel] section");
    ChannelMapEntry c;
    c.name = s.name;
    c.line = s.line;
    bool have_frequency = false, have_system = false;
    for (const plat::IniEntry& e : s.entries) {
      double v = 0;
      if (e.key == "frequency") {
        if (!plat::IniNumber(e.value, 1, 4000000, &v) || v != std::floor(v))
          return fail(e.line, "frequency is a whole number of kHz");
        c.frequency_khz = static_cast<uint32_t>(v);
        have_frequency = true;
      } else if (e.key == "system") {
        if (e.value == "terrestrial") c.system = DeliverySystem::kTerrestrial;
        else if (e.value == "BS") c.system = DeliverySystem::kBs;
        else if (e.value == "CS") c.system = DeliverySystem::kCs;
        else return fail(e.line, "system is terrestrial, BS or CS, not '" + e.value + "'");
        have_system = true;
      } else if (e.key == "file") {
        if (e.value.empty()) return fail(e.line, "file names a .ts file");
        c.file = (e.value[0] == '/' || folder.empty()) ? e.value : folder + "/" + e.value;
      } else if (e.key == "level") {
        if (!plat::IniNumber(e.value, -50, 150, &c.level_dbuv)) return fail(e.line, "level is a number of dBuV");
      } else if (e.key == "cn") {
        if (!plat::IniNumber(e.value, -20, 100, &c.cn_db)) return fail(e.line, "cn is a number of dB");
      } else {
        return fail(e.line, "unknown key '" + e.key + "'");
      }
    }
    if (!have_frequency) return fail(s.line, "[" + s.name + "] has no frequency");
    if (!have_system) return fail(s.line, "[" + s.name + "] has no system");
    if (c.file.empty()) return fail(s.line, "[" + s.name + "] has no file");
    for (const ChannelMapEntry& other : channels)
      if (other.system == c.system && other.frequency_khz == c.frequency_khz)
        return fail(s.line, "[" + s.name + "] has the frequency of [" + other.name + "]");
    channels.push_back(c);
  }
  channels_ = std::move(channels);
  return true;
}

bool ChannelMap::Load(const std::string& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes, 1u << 20)) {
    *error = path + ": cannot be read";
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!Parse(std::string(bytes.begin(), bytes.end()), folder, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

const ChannelMapEntry* ChannelMap::Find(DeliverySystem system, uint32_t frequency_khz, uint32_t tolerance_khz) const {
  const ChannelMapEntry* best = nullptr;
  uint32_t best_distance = 0;
  for (const ChannelMapEntry& c : channels_) {
    if (c.system != system) continue;
    const uint32_t d = c.frequency_khz > frequency_khz ? c.frequency_khz - frequency_khz : frequency_khz - c.frequency_khz;
    if (d <= tolerance_khz && (!best || d < best_distance)) {
      best = &c;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace sim
