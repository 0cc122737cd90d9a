// Reports of the data sets' bad indices and unknown names: one line each through peloDebugMessage,
// naming the class, the operation and the index or name (never a field's contents). The 16 reports
// seen last are remembered by the hash of their line; a repeat prints only on its 2nd, 4th, 8th, ...
// occurrence, with the count, so a control that draws a bad field on every update costs a few lines.
#include "report.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "pelo/object.h"
#include "pelo_data/table_data_set.h"

namespace pelodata {
namespace {

constexpr int kRemembered = 16;
constexpr int kNameShown = 40;  // characters of a name shown; names come from the UI description

struct Seen {
  uint64_t hash = 0;
  uint64_t count = 0;
  uint64_t last = 0;  // the report number at which it was last seen
};

struct History {
  std::mutex mutex;
  Seen seen[kRemembered];
  uint64_t reports = 0;
};

History& TheHistory() {
  static History history;
  return history;
}

uint64_t Hash(const char* text) {
  uint64_t h = 1469598103934665603ull;
  for (; *text; ++text) h = (h ^ static_cast<unsigned char>(*text)) * 1099511628211ull;
  return h;
}

// Prints `line` (which ends without a line end) unless it is a repeat not due.
void Emit(const char* line) {
  History& history = TheHistory();
  std::lock_guard<std::mutex> lock(history.mutex);
  const uint64_t hash = Hash(line);
  ++history.reports;
  Seen* entry = nullptr;
  Seen* oldest = &history.seen[0];
  for (Seen& s : history.seen) {
    if (s.count && s.hash == hash) entry = &s;
    if (s.last < oldest->last) oldest = &s;
  }
  if (!entry) {
    entry = oldest;
    *entry = Seen{hash, 0, 0};
  }
  entry->last = history.reports;
  const uint64_t count = ++entry->count;
  if (count & (count - 1)) return;  // not a power of two
  char text[192];
  if (count == 1)
    std::snprintf(text, sizeof(text), "%s\n", line);
  else
    std::snprintf(text, sizeof(text), "%s (seen %llu times)\n", line, static_cast<unsigned long long>(count));
  peloxx::peloDebugMessage(text);
}

}  // namespace

void ForgetReports() {
  History& history = TheHistory();
  std::lock_guard<std::mutex> lock(history.mutex);
  for (Seen& s : history.seen) s = Seen{};
  history.reports = 0;
}

void ReportBadField(const char* className, const char* operation, int field, int fieldCount) {
  char line[128];
  std::snprintf(line, sizeof(line), "%s::%s: no field %d (%d fields)", className, operation, field, fieldCount);
  Emit(line);
}

void ReportBadItem(const char* className, const char* operation, int item, int itemCount) {
  char line[128];
  std::snprintf(line, sizeof(line), "%s::%s: no item %d (%d items)", className, operation, item, itemCount);
  Emit(line);
}

void ReportBadCharacter(const char* className, const char* operation, unsigned int index, unsigned int capacity) {
  char line[128];
  std::snprintf(line, sizeof(line), "%s::%s: character %u beyond the capacity %u", className, operation, index,
                capacity);
  Emit(line);
}

void ReportUnknownName(const char* className, const char* operation, const char* name) {
  // The name as printable ASCII, cut: it comes from a file.
  char shown[kNameShown + 4];
  int n = 0;
  if (name) {
    for (; name[n] && n < kNameShown; ++n) {
      const unsigned char c = static_cast<unsigned char>(name[n]);
      shown[n] = c >= 0x20 && c < 0x7F && c != '"' ? static_cast<char>(c) : '?';
    }
    if (name[n]) shown[n++] = '.', shown[n++] = '.', shown[n++] = '.';
  }
  shown[n] = 0;
  char line[160];
  if (name)
    std::snprintf(line, sizeof(line), "%s::%s: unknown field name \"%s\"", className, operation, shown);
  else
    std::snprintf(line, sizeof(line), "%s::%s: no field name (null)", className, operation);
  Emit(line);
}

}  // namespace pelodata
