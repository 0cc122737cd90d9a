// Command lines of the simulator's control socket and scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "mcusim/McuSim.h"

namespace mcusim {

namespace {

// Base 0 lets strtol take decimal, 0x hex and leading-zero octal, so "017" reads as 15. The whole
// text must be a number within min..max; otherwise the result is false and *out keeps its old
// value.
bool ParseInt(const std::string& text, long min, long max, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (!end || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

// The power-on mode of each kind of service time: the automatic power-on, the programme guide,
// receiver software, frequency lists, BS logos, CS logos.
constexpr uint8_t kWakeMode[6] = {3, 2, 5, 6, 7, 8};

// Years count from 2000 here and from 1900 in struct tm, so year 24 becomes 124, which is 2024.
// timegm reads the fields as UTC, whatever the host's time zone.
int64_t Seconds(const ServiceTime& t) {
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  tm.tm_year = 100 + t.year;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return static_cast<int64_t>(timegm(&tm));
}

// The microcontroller's wake-up: the earliest service time set (the lower kind first on a tie).
std::string WakeUp(McuState& s) {
  int next = -1;
  for (int kind = 0; kind < 6; kind++) {
    if (s.service[kind].set && (next < 0 || Seconds(s.service[kind]) < Seconds(s.service[next]))) next = kind;
  }
  if (next < 0) return "error: no wake-up set";
  const int64_t at = Seconds(s.service[next]);
  // The clock only moves forward: a service time that has already passed still wakes the set, but
  // does not turn the clock back.
  if (at > s.clock_seconds) s.clock_seconds = at;
  // Clearing the used entry lets the next wake pick the next service time. The mode stored below
  // is what command 0x31 reports afterwards.
  s.service[next] = ServiceTime();
  s.power_on_drive_status = kWakeMode[next];
  const time_t t = static_cast<time_t>(s.clock_seconds);
  struct tm tm;
  gmtime_r(&t, &tm);
  char answer[64];
  std::snprintf(answer, sizeof answer, "ok mode %d at %04d-%02d-%02d %02d:%02d:%02d", kWakeMode[next],
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return answer;
}

}  // namespace

// Returns one answer line. Blank lines and # lines answer "ok", so scripts may contain them. A
// known command with the wrong number of words may match no branch and end at "unknown command".
std::string RunCommand(McuSim& sim, const std::string& line, bool* quit) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty() || w[0][0] == '#') return "ok";
  const std::string& cmd = w[0];
  long v = 0;
  if (cmd == "key" || cmd == "power") {
    KeySpec key;
    if (cmd == "power") {
      LookupKey("POWER", &key);
    } else if (w.size() < 2 || !LookupKey(w[1], &key)) {
      return "error: unknown key";
    }
    bool repeat = false;
    // Options follow the key name for "key UP repeat" (index 2), but come straight after the
    // command for "power repeat" (index 1).
    for (size_t i = cmd == "key" ? 2 : 1; i < w.size(); i++) {
      if (w[i] == "repeat") repeat = true;
      else if (w[i] == "table2") key.table = 1;
      else return "error: unknown key option " + w[i];
    }
    return sim.SendKey(key, repeat) ? "ok" : "error: serial line";
  }
  if (cmd == "raw") {
    if (w.size() != 2 || !ParseInt(w[1], 0, 0xFFFFFFFFL, &v)) return "error: raw VALUE";
    return sim.SendRaw(static_cast<uint32_t>(v)) ? "ok" : "error: serial line";
  }
  if (cmd == "fault") {
    if (w.size() == 3 && w[1] == "noreply" && (w[2] == "on" || w[2] == "off")) {
      sim.SetNoReply(w[2] == "on");
      return "ok";
    }
    if (w.size() == 3 && w[1] == "late" && ParseInt(w[2], 0, 600000, &v)) {
      sim.SetReplyDelayMs(static_cast<int>(v));
      return "ok";
    }
    // This ends both faults for later commands; answers already queued with a delay still go out
    // at their own time.
    if (w.size() == 2 && w[1] == "none") {
      sim.SetNoReply(false);
      sim.SetReplyDelayMs(0);
      return "ok";
    }
    return "error: fault noreply on|off, fault late MS, fault none";
  }
  if (cmd == "set" && w.size() == 3) {
    if (w[1] == "power_on_mode" && ParseInt(w[2], 0, 255, &v)) {
      sim.Update([v](McuState& s) { s.power_on_mode = static_cast<uint8_t>(v); });
      return "ok";
    }
    if (w[1] == "power_on_drive_status" && ParseInt(w[2], 0, 255, &v)) {
      sim.Update([v](McuState& s) { s.power_on_drive_status = static_cast<uint8_t>(v); });
      return "ok";
    }
    unsigned a, b, c;
    char tail;
    // The trailing %c catches leftovers: "1.2.3" fills three fields and passes, "1.2.3x" fills
    // four and is refused.
    if (w[1] == "version" && std::sscanf(w[2].c_str(), "%u.%u.%u%c", &a, &b, &c, &tail) == 3 && a < 256 && b < 256 &&
        c < 256) {
      // One byte per part, so 1.2.3 is stored as 0x010203.
      sim.Update([=](McuState& s) { s.version = a << 16 | b << 8 | c; });
      return "ok";
    }
    return "error: set power_on_mode N, set power_on_drive_status N, set version A.B.C";
  }
  if (cmd == "state") return sim.Describe();
  if (cmd == "wake" && w.size() == 1) {
    std::string answer;
    // Update brings the clock up to the present before calling WakeUp, and runs it before
    // returning, so capturing the local answer by reference holds.
    sim.Update([&answer](McuState& s) { answer = WakeUp(s); });
    std::printf("mcusim: wake: %s\n", answer.c_str());
    std::fflush(stdout);
    return answer;
  }
  if (cmd == "wait" && (w.size() == 3 || w.size() == 4) && w[1] == "sw_state" && ParseInt(w[2], 0, 255, &v)) {
    long ms = 30000;
    if (w.size() == 4 && !ParseInt(w[3], 0, 600000, &ms)) return "error: wait sw_state N [MS]";
    // WaitFor also gives up when the simulator stops, so that case gets the timeout answer as
    // well.
    return sim.WaitFor([v](const McuState& s) { return s.sw_state == v; }, static_cast<int>(ms)) ? "ok" : "error: timeout";
  }
  if (cmd == "sleep" && w.size() == 2 && ParseInt(w[1], 0, 600000, &v)) {
    return sim.Pause(static_cast<int>(v)) ? "ok" : "error: stopped";
  }
  if (cmd == "quit" && w.size() == 1) {
    // Only the flag is set here; the caller ends the simulator after it has delivered the answer.
    if (quit) *quit = true;
    return "ok";
  }
  return "error: unknown command " + cmd;
}

}  // namespace mcusim
