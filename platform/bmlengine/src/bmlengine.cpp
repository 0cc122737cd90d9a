// The stand-in browser engine (see bmlengine.h): what the browser task drives, over the porting
// functions only.
#include "bmlengine.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Utility.h"
#include "draw.h"
#include "engine_keys.h"
#include "engine_line.h"
#include "engine_lines.h"
#include "http_fetch.h"
#include "platform/clock.h"
#include "platform/crc.h"
#include "slim_dtv_peer.h"

namespace bmlengine {
namespace {

// Checked against the reported stored size before the buffer is allocated, and against the
// reported original size before inflating, so a module's own numbers cannot ask for more memory
// than this.
constexpr int32_t kModuleMax = 16 * 1024 * 1024;  // bytes of one module, stored or inflated
constexpr size_t kLinesKept = 4096;                // the newest result lines kept in memory

// These objects are allocated once and never destroyed, so they stay usable while other statics
// are torn down at exit. The mutex is not recursive: Line takes it, so nothing may call Line while
// holding it.
std::mutex& g_mutex = *new std::mutex;  // the lines and the settings tests read
std::vector<std::string>& g_lines = *new std::vector<std::string>;
std::string& g_scenario_setting = *new std::string;
std::vector<int>& g_block = *new std::vector<int>;
unsigned g_module_wait_ms = 20000;

// The engine's own state: only the browser task touches it.
std::vector<std::string> g_steps;
// Index into g_steps of the step to run next; equal to the size of g_steps when the scenario is
// finished.
size_t g_next_step = 0;
std::deque<SlimDtvEvent> g_pending;  // events taken while a load waited
bool g_document = false;

}  // namespace

// Formats into a fixed buffer, so text beyond 511 characters is cut. The line goes to the trace
// first, then to the log file, then under the lock to memory.
void Line(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  const std::string line = std::string("bmlengine: ") + text;
  MSG_TRACE_TAB(22, -1, "%s\n", line.c_str());
  // The variable is looked up and the file reopened for each line, so a line is already handed to
  // the file when the next one is made.
  if (const char* path = std::getenv("TV_BMLENGINE_LOG")) {
    std::ofstream out(path, std::ios::app);
    out << line << "\n";
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  // At 4096 lines the oldest 2048 go in one block, so the costly move of the remaining elements
  // happens once per 2048 lines and not on each one.
  if (g_lines.size() == kLinesKept) g_lines.erase(g_lines.begin(), g_lines.begin() + kLinesKept / 2);
  g_lines.push_back(line);
}

namespace {

// The offset counts bytes, not words: offset 16 reads body[4]. Copying with memcpy keeps the read
// valid at an offset that is not a multiple of four.
int32_t Word(const int32_t* body, int offset) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(body) + offset, sizeof v);
  return v;
}

// The events that break off a load. Quit and restart also stop the engine in HandleEvent, while a
// halt only drops the document and lets the engine go on.
bool IsStop(const SlimDtvEvent& e) {
  return e.fBody[0] == SLIM_DTV_EVENT_QUIT || e.fBody[0] == SLIM_DTV_EVENT_RESTART || e.fBody[0] == SLIM_DTV_EVENT_HALT;
}

// Only a result of 1 counts as an event; other results are treated as no event.
bool TakeEvent(SlimDtvEvent* e, int32_t sleep_ms) {
  return dtvEvent_GetPeer(&e->fMaskId, e->fBody, sleep_ms) == 1;
}

// One wait while a module arrives: false when the time is up or an event that ends the document
// came (it is kept for the next step, as are all others).
bool WaitStep(uint64_t deadline_ms) {
  SlimDtvEvent e;
  if (TakeEvent(&e, 101)) {
    g_pending.push_back(e);
    if (IsStop(e)) return false;
  }
  // The clock is checked only after an event was asked for, so a wait time of 0 still allows one
  // try at taking an event before the module counts as missing.
  return plat::GetClock().MonotonicMs() < deadline_ms;
}

// Type 2 means that data is a multipart/mixed body to be split; with another type the whole of
// data is one resource. The data is held already inflated.
struct Module {
  int32_t type = 1;
  std::vector<uint8_t> data;
};

// Succeeds only when the stream inflates to exactly the announced size. Longer output does not fit
// the buffer and makes uncompress fail; shorter output passes uncompress but fails the final
// comparison.
bool Inflate(const std::vector<uint8_t>& in, int32_t original, std::vector<uint8_t>* out) {
  if (original < 0 || original > kModuleMax) return false;
  out->assign(static_cast<size_t>(original), 0);
  uLongf size = static_cast<uLongf>(original);
  if (uncompress(out->data(), &size, in.data(), static_cast<uLong>(in.size())) != Z_OK) return false;
  out->resize(size);
  return static_cast<int32_t>(size) == original;
}

// Requests, waits for, reads and closes one module: false with one line when it cannot be had.
bool ReadModule(int32_t component, int32_t module, Module* out, bool* aborted) {
  *aborted = false;
  // One deadline covers both the request loop and the data loop below, so the two waits together
  // share the module wait time.
  const uint64_t deadline = plat::GetClock().MonotonicMs() + g_module_wait_ms;
  int32_t id;
  // The request itself may have to be repeated. Until it yields an id there is nothing to close,
  // which is why the exits before the data loop skip dtvDSMCC_ClosePeer.
  while ((id = dtvDSMCC_RequestPeer(component, module)) == SLIM_E_DTV_WOULDBLOCK) {
    if (!WaitStep(deadline)) {
      *aborted = !g_pending.empty() && IsStop(g_pending.back());
      if (!*aborted) Line("module %04x of component %02x: not received", module, component);
      return false;
    }
  }
  if (id < 0) {
    Line("module %04x of component %02x: missing (%d)", module, component, id);
    return false;
  }
  for (;;) {
    const int32_t r = dtvDSMCC_CheckDataPeer(id);
    if (r == 0) break;
    // 0 means the data is there; 1 and SLIM_E_DTV_WOULDBLOCK mean keep waiting. Another value is
    // final and is logged as missing.
    if (r == 1 || r == SLIM_E_DTV_WOULDBLOCK) {
      if (WaitStep(deadline)) continue;
      *aborted = !g_pending.empty() && IsStop(g_pending.back());
      if (!*aborted) Line("module %04x of component %02x: not received", module, component);
    } else {
      Line("module %04x of component %02x: missing (%d)", module, component, r);
    }
    // Reached by a timeout, a stop event and a failed check alike. Each exit after a successful
    // request has to close the id.
    dtvDSMCC_ClosePeer(id);
    return false;
  }
  DSMCCModuleInfo info{};
  // The size is checked before it becomes a buffer length: a negative value cast to size_t would
  // be enormous.
  if (dtvDSMCC_GetInfoPeer(id, &info) != SLIM_E_DTV_OK || info.fModuleSize < 0 || info.fModuleSize > kModuleMax) {
    Line("module %04x of component %02x: no information", module, component);
    dtvDSMCC_ClosePeer(id);
    return false;
  }
  std::vector<uint8_t> stored(static_cast<size_t>(info.fModuleSize));
  const int32_t n = dtvDSMCC_ReadPeer(id, stored.data(), info.fModuleSize);
  // Closing before the count is compared lets one call serve both the full and the short read; the
  // bytes are already in stored.
  dtvDSMCC_ClosePeer(id);
  if (n != info.fModuleSize) {
    Line("module %04x of component %02x: read %d of %d bytes", module, component, n, info.fModuleSize);
    return false;
  }
  out->type = info.fModuleType;
  if (info.fCompressionType == 0) {
    out->data = std::move(stored);
  } else if (info.fCompressionType != 1 || !Inflate(stored, info.fOriginalModuleSize, &out->data)) {
    Line("module %04x of component %02x: corrupt compressed data", module, component);
    return false;
  }
  return true;
}

size_t Find(const std::vector<uint8_t>& data, const std::string& what, size_t from) {
  // A start beyond the end is answered with npos. SplitMultipart relies on this when a delimiter
  // line runs to the end of the data and it asks for the position after it. A start equal to the
  // size is allowed and finds nothing.
  if (what.empty() || from > data.size()) return std::string::npos;
  auto it = std::search(data.begin() + static_cast<long>(from), data.end(), what.begin(), what.end());
  return it == data.end() ? std::string::npos : static_cast<size_t>(it - data.begin());
}

// The end of a header block starting at `from` (after its blank line), or npos.
size_t HeaderEnd(const std::vector<uint8_t>& data, size_t from, std::string* headers) {
  size_t end = Find(data, "\r\n\r\n", from);
  size_t skip = 4;
  const size_t lf = Find(data, "\n\n", from);
  // Bare line feeds are accepted too, and whichever blank line comes first ends the block. The
  // skip is 4 or 2 bytes accordingly. Without the comparison, a CRLF pair deep inside a body could
  // be taken for the end of headers written with plain line feeds.
  if (lf != std::string::npos && (end == std::string::npos || lf < end)) end = lf, skip = 2;
  if (end == std::string::npos) return end;
  headers->assign(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(end));
  return end + skip;
}

// Returns the value of the first header with this name, ignoring case, or an empty string when
// there is none. The colon must follow the name directly, and the length test makes sure that
// character exists.
std::string HeaderValue(const std::string& headers, const std::string& name) {
  std::istringstream lines(headers);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() <= name.size() || strncasecmp(line.c_str(), name.c_str(), name.size()) != 0 ||
        line[name.size()] != ':')
      continue;
    size_t start = name.size() + 1;
    while (start < line.size() && line[start] == ' ') start++;
    return line.substr(start);
  }
  return "";
}

// The parts of a multipart/mixed module by their Content-Location.
std::map<std::string, std::vector<uint8_t>> SplitMultipart(const std::vector<uint8_t>& data, bool* ok) {
  std::map<std::string, std::vector<uint8_t>> parts;
  *ok = false;
  std::string headers;
  // Module data starts with its own header block, which names the boundary. When no blank line is
  // found, headers stays empty and the same check below returns with ok still false.
  const size_t body = HeaderEnd(data, 0, &headers);
  const std::string type = HeaderValue(headers, "Content-Type");
  const size_t b = type.find("boundary=");
  if (body == std::string::npos || b == std::string::npos) return parts;
  std::string boundary = type.substr(b + 9);
  // For "b" in quotes the closing quote is at index 2, so substr(1, 1) leaves b. The semicolon cut
  // that follows removes later parameters of an unquoted value.
  if (!boundary.empty() && boundary[0] == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
  const size_t semi = boundary.find(';');
  if (semi != std::string::npos) boundary.resize(semi);
  const std::string delimiter = "--" + boundary;
  size_t at = Find(data, delimiter, body);
  while (at != std::string::npos) {
    size_t p = at + delimiter.size();
    // Two dashes after the delimiter mark the end of the last part, and only this sets ok. A body
    // that breaks off earlier still returns the parts completed so far, which the caller goes on
    // to use.
    if (p + 1 < data.size() && data[p] == '-' && data[p + 1] == '-') {
      *ok = true;
      return parts;
    }
    while (p < data.size() && data[p] != '\n') p++;
    const size_t part = HeaderEnd(data, p + 1, &headers);
    if (part == std::string::npos) return parts;
    // The next delimiter must start a line. That line break belongs to the delimiter, so the part
    // ends before it, and the test below also drops a preceding carriage return.
    size_t next = Find(data, "\n" + delimiter, part);
    if (next == std::string::npos) return parts;
    size_t end = next;
    if (end > part && data[end - 1] == '\r') end--;
    // A second part with the same Content-Location replaces the first; a part without the header
    // is stored under the empty name.
    parts[HeaderValue(headers, "Content-Location")] =
        std::vector<uint8_t>(data.begin() + static_cast<long>(part), data.begin() + static_cast<long>(end));
    // Steps over the line feed, so that at points to the delimiter itself, as it does on entry to
    // the loop.
    at = next + 1;
  }
  return parts;
}

void LogResource(const std::string& name, const std::vector<uint8_t>& bytes) {
  Line("resource %s size %zu crc32 %08x", name.c_str(), bytes.size(), plat::Crc32(0, bytes.data(), bytes.size()));
}

// data= and src= references of a document, in document order, each once.
std::vector<std::string> References(const std::vector<uint8_t>& document) {
  std::vector<std::string> refs;
  const std::string text(document.begin(), document.end());
  size_t at = 0;
  for (;;) {
    const size_t data = text.find("data=", at), src = text.find("src=", at);
    if (data == std::string::npos && src == std::string::npos) break;
    // npos is the largest size_t, so when just one of the two is found it wins the comparison. The
    // search then moves past the 5 or 4 characters matched, which guarantees progress even when no
    // quote follows.
    at = data < src ? data + 5 : src + 4;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) continue;
    // The value ends at the same kind of quote that opened it, so the other kind may appear
    // inside. An unclosed value ends the scan.
    const size_t end = text.find(text[at], at + 1);
    if (end == std::string::npos) break;
    const std::string ref = text.substr(at + 1, end - at - 1);
    if (std::find(refs.begin(), refs.end(), ref) == refs.end()) refs.push_back(ref);
    at = end + 1;
  }
  return refs;
}

// Takes one to four characters that must all be consumed as base 16: 40 gives 64, while a.png is
// refused. On failure value keeps its former content.
bool Hex(const std::string& s, int32_t* value) {
  if (s.empty() || s.size() > 4) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 16);
  if (*end != '\0') return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// The modules of one load, each read once.
struct LoadedModule {
  bool ok = false;
  Module module;
  std::map<std::string, std::vector<uint8_t>> parts;
};

void LoadStartup(int32_t component) {
  const LoadingStatus loading;  // network and system status: status 8 while the document loads
  // A std::map keeps references to its elements valid while others are added. entry and startup
  // below depend on this, since further modules are loaded while they are in use.
  std::map<std::pair<int32_t, int32_t>, LoadedModule> loaded;
  bool aborted = false;
  auto load = [&](int32_t c, int32_t m) -> LoadedModule& {
    auto found = loaded.find({c, m});
    if (found != loaded.end()) return found->second;
    // The entry is made before the read, so a failed module is remembered too and later references
    // to it neither wait nor log again. Once aborted is set, no further module is requested.
    LoadedModule& l = loaded[{c, m}];
    if (!aborted && ReadModule(c, m, &l.module, &aborted)) {
      l.ok = true;
      if (l.module.type == 2) {
        bool whole = false;
        l.parts = SplitMultipart(l.module.data, &whole);
        if (!whole) Line("module %04x of component %02x: damaged multipart/mixed", m, c);
      }
    }
    return l;
  };
  LoadedModule& entry = load(component, 0);
  // Nothing is logged here: ReadModule has already written its line, or a stop event ended the
  // load and waits in g_pending.
  if (!entry.ok) return;
  const std::vector<uint8_t>* startup = nullptr;
  if (entry.module.type == 2) {
    auto it = entry.parts.find("startup.bml");
    if (it != entry.parts.end()) startup = &it->second;
  } else {
    startup = &entry.module.data;
  }
  if (!startup) {
    Line("no startup.bml in module 0000 of component %02x", component);
    return;
  }
  // Set before the resources are read, so a halt that arrives during their load still finds a
  // document to drop.
  g_document = true;
  LogResource("startup.bml", *startup);
  for (const std::string& ref : References(*startup)) {
    // ---- network objects: an http:// reference read through the host's sockets
    if (ref.compare(0, 7, "http://") == 0) {
      std::vector<uint8_t> body;
      std::string error;
      if (FetchHttp(ref, &body, &error))
        LogResource(ref, body);
      else
        Line("resource %s not fetched: %s", ref.c_str(), error.c_str());
      continue;
    }
    std::string path = ref;
    if (path.compare(0, 2, "~/") == 0) path = path.substr(2);
    if (!path.empty() && path[0] == '/') path = path.substr(1);
    std::vector<std::string> parts;
    std::stringstream split(path);
    for (std::string piece; std::getline(split, piece, '/');) parts.push_back(piece);
    // Parts left out of a reference fall back to this component and module 0. /40/0001/a.png gives
    // component 0x40, module 1; 0001/b.txt gives module 1 of the component loaded; ~/a.png gives
    // module 0.
    int32_t c = component, m = 0;
    std::string name;
    if (parts.size() == 3 && Hex(parts[0], &c) && Hex(parts[1], &m)) {
      name = parts[2];
    } else if (parts.size() == 2 && Hex(parts[0], &m)) {
      name = parts[1];
    } else if (parts.size() == 1) {
      name = parts[0];
    } else {
      Line("reference %s not understood", ref.c_str());
      continue;
    }
    LoadedModule& l = load(c, m);
    // A stop event ends the load before drawing and the counter; BrowseWin_Progress handles the
    // kept event on a later call.
    if (aborted) return;
    if (!l.ok) continue;
    // A module that is not multipart holds a single resource, so its whole data is logged under
    // whatever name the reference used.
    if (l.module.type != 2) {
      LogResource(name, l.module.data);
      if (IsDrcsResource(name)) LoadDrcs(name, l.module.data);  // document drawing
      continue;
    }
    auto it = l.parts.find(name);
    if (it == l.parts.end()) {
      Line("resource %s missing from module %04x of component %02x", name.c_str(), m, c);
      continue;
    }
    LogResource(name, it->second);
    if (IsDrcsResource(name)) LoadDrcs(name, it->second);  // document drawing
  }
  // ---- document drawing: the boxes and text of startup.bml, once its resources are in
  DrawDocument(*startup);
  // ---- keys, counter, halt: no focus yet; the counter read, drawn and written back plus one
  ResetFocus();
  // Runs after DrawDocument, so that the counter is drawn on top of the finished document.
  KeepCounter();
}

// ---- scenario

bool Number(const std::string& s, int32_t* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 lets the prefix choose: 0x40 is 64, 12 is 12, and a leading zero means octal, so 010 is
  // 8. Trailing characters make the word no number.
  const long long n = std::strtoll(s.c_str(), &end, 0);
  if (*end != '\0') return false;
  *v = static_cast<int32_t>(n);
  return true;
}

// Runs one step: true when it stops the engine (exit record written).
bool RunStep(int32_t exit_record[3]) {
  const size_t number = g_next_step + 1;
  // The step is used up before it is parsed, so a line that is not understood is reported once and
  // the scenario moves on.
  const std::string step = g_steps[g_next_step++];
  std::istringstream in(step);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() == 2 && words[0] == "exit") {
    int32_t code = 0;
    if (!Number(words[1], &code)) {
      Line("scenario %zu: bad exit code: %s", number, step.c_str());
      return false;
    }
    const int16_t code16 = static_cast<int16_t>(code);
    // The exit record is three 32-bit words with the code in its first two bytes and the rest
    // zero. The code keeps only 16 bits: 70000 becomes 4464, and the line logged shows that value.
    std::memset(exit_record, 0, 12);
    std::memcpy(exit_record, &code16, sizeof code16);
    Line("scenario %zu: exit %d", number, code16);
    return true;
  }
  const auto eq = std::find(words.begin(), words.end(), "=");
  // Exactly one word must follow the first equals sign, so an expected text containing spaces
  // cannot be written.
  if (words.empty() || eq == words.end() || eq + 2 != words.end()) {
    Line("scenario %zu: not understood: %s", number, step.c_str());
    return false;
  }
  const std::string call = words[0];
  const std::vector<std::string> args(words.begin() + 1, eq);
  const std::string expected = *(eq + 1);
  std::vector<int32_t> n;
  for (const std::string& a : args) {
    int32_t v = 0;
    // A word that is no number still adds a 0, keeping n and args at the same indexes.
    // dtvGreg_WritePeer 3 hello gives n = {3, 0}, and the text is taken from args[1].
    n.push_back(Number(a, &v) ? v : 0);
  }
  auto arity = [&](size_t k) { return args.size() == k; };
  std::string result;
  if (call == "dtvEPG_TunePeer" && arity(3)) {
    result = std::to_string(dtvEPG_TunePeer(n[0], n[1], n[2]));
  } else if (call == "dtvEPG_TuneToComponentPeer" && arity(4)) {
    result = std::to_string(dtvEPG_TuneToComponentPeer(n[0], n[1], n[2], 0, 0, SLIM_DTV_PROGRAMID_NONE, n[3]));
  } else if ((call == "dtvEPG_ReservePeer" || call == "dtvEPG_IsReservedPeer" || call == "dtvEPG_CancelReservationPeer") &&
             arity(4)) {
    const SlimDtvEventId id{n[0], n[1], n[2], n[3]};
    const SlimDtvDateTime start{};
    result = std::to_string(call == "dtvEPG_ReservePeer"      ? dtvEPG_ReservePeer(&id, &start)
                            : call == "dtvEPG_IsReservedPeer" ? dtvEPG_IsReservedPeer(&id, &start)
                                                              : dtvEPG_CancelReservationPeer(&id));
  } else if (call == "dtvGreg_WritePeer" && arity(2)) {
    result = std::to_string(dtvGreg_WritePeer(n[0], args[1].data(), static_cast<int32_t>(args[1].size())));
  } else if (call == "dtvGreg_ReadPeer" && arity(1)) {
    char buffer[SLIM_DTV_GREG_BYTES];
    const int32_t r = dtvGreg_ReadPeer(n[0], sizeof buffer, buffer);
    // A result of zero or more is the length of the text, which is compared without a terminator;
    // a negative one is compared as a number.
    result = r >= 0 ? std::string(buffer, static_cast<size_t>(r)) : std::to_string(r);
  } else if (call == "dtvCC_GetDisplayStatusPeer" && arity(1)) {
    result = std::to_string(dtvCC_GetDisplayStatusPeer(n[0]));
  } else if (call == "dtvCC_SetDisplayStatusPeer" && arity(2)) {
    result = std::to_string(dtvCC_SetDisplayStatusPeer(n[0], n[1]));
  } else if (call == "dtvDSMCC_RequestPeer" && arity(2)) {
    const int32_t id = dtvDSMCC_RequestPeer(n[0], n[1]);
    // Only the result of the request is tested, so a granted id is closed at once and does not
    // stay open.
    if (id >= 0) dtvDSMCC_ClosePeer(id);
    // The Run...Step helpers are tried in turn and fill result themselves when they return true,
    // hence the empty branches. The comparison after the chain serves them as well.
    result = std::to_string(id);
  } else if (RunControlStep(call, args, n, &result)) {  // keys, counter, halt: control, memory, audio-video
  } else if (RunNetStep(call, args, &result)) {  // network objects: time and sockets
  } else if (RunLineStep(call, args, n, &result)) {  // network and system status, voting, PPP
  } else {
    Line("scenario %zu: not understood: %s", number, step.c_str());
    return false;
  }
  if (result == expected)
    Line("scenario %zu: %s -> %s ok", number, call.c_str(), result.c_str());
  else
    Line("scenario %zu: %s -> %s MISMATCH (expected %s)", number, call.c_str(), result.c_str(), expected.c_str());
  return false;
}

void LoadScenario() {
  g_steps.clear();
  g_next_step = 0;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    path = g_scenario_setting;
  }
  // The path given to SetScenario wins; the environment variable is read only when that path is
  // empty.
  if (path.empty())
    if (const char* env = std::getenv("TV_BMLENGINE_SCENARIO")) path = env;
  if (path.empty()) return;
  std::ifstream in(path);
  if (!in) {
    Line("scenario %s cannot be read", path.c_str());
    return;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    g_steps.push_back(line.substr(first));
  }
}

// One event: true when it stops the engine.
bool HandleEvent(const SlimDtvEvent& e, int32_t exit_record[3]) {
  switch (e.fBody[0]) {
    case SLIM_DTV_EVENT_QUIT: {
      const int16_t quit = -1;
      // Quit is reported as exit code -1 in the same record layout that RunStep writes for an exit
      // step.
      std::memset(exit_record, 0, 12);
      std::memcpy(exit_record, &quit, sizeof quit);
      Line("quit");
      return true;
    }
    case SLIM_DTV_EVENT_RESTART: {
      // The restart event carries a complete exit record in words 1 to 3, which is passed on
      // unchanged; its first 16 bits are read back only for the log.
      std::memcpy(exit_record, &e.fBody[1], 12);
      int16_t code;
      std::memcpy(&code, exit_record, sizeof code);
      Line("restart %d", code);
      return true;
    }
    case SLIM_DTV_EVENT_HALT:
      if (g_document) Line("halt: document dropped");
      g_document = false;
      OnHalt(e);  // keys, counter, halt
      return false;
    case SLIM_DTV_EVENT_KEYDOWN:  // keys, counter, halt
      OnKey(e);
      return false;
    case SLIM_DTV_EVENT_SERVICECHANGED: {
      // The service id is at byte 12 and the component at byte 16, that is words 3 and 4 of the
      // body.
      const int32_t component = Word(e.fBody, 16);
      Line("service %04x changed, component %02x", static_cast<unsigned>(Word(e.fBody, 12)) & 0xFFFF, component);
      LoadStartup(component);
      return false;
    }
    default:
      Line("event %d", e.fBody[0]);
      return false;
  }
}

}  // namespace

std::vector<std::string> Lines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

void ClearLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

void SetScenario(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_scenario_setting = path;
}

std::vector<int> ReadinessBlock() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_block;
}

void SetModuleWaitMs(unsigned ms) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_module_wait_ms = ms;
}

}  // namespace bmlengine

using namespace bmlengine;

extern "C" {

// The memory and library entries only log the call and report success with 0; the heap passed in
// is not used.
int slim_memory_initialize(void* heap, int32_t size) {
  Line("slim_memory_initialize %s %d", heap ? "heap" : "null", size);
  return 0;
}
void slim_memory_finalize(void) { Line("slim_memory_finalize"); }
int slim_clib_initialize(void) {
  Line("slim_clib_initialize");
  return 0;
}
void slim_clib_finalize(void) { Line("slim_clib_finalize"); }

int32_t BrowseWin_Initialize(void*, const int32_t status[SLIM_DTV_STATUS_WORDS]) {
  {
    // The lock is released before LoadScenario and Line are called, since both take it themselves
    // and would otherwise block forever.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_block.assign(status, status + SLIM_DTV_STATUS_WORDS);
  }
  // Events and document state left by an earlier run are dropped, so they cannot be replayed into
  // the new one.
  g_pending.clear();
  g_document = false;
  LoadScenario();
  int32_t mask[SLIM_DTV_EVENT_BODY / 4] = {SLIM_DTV_EVENT_SERVICECHANGED};
  dtvEvent_SetEventMaskPeer(1, mask);
  Line("initialize");
  return 1;
}

// Handles at most one event or one scenario step per call. Events kept during a load come first,
// in order of arrival, then new ones, and a step runs only when there is no event. Returns 1 when
// the engine stops, with exitRecord filled in, and 0 to be called again.
int32_t BrowseWin_Progress(void*, int32_t*, int32_t exitRecord[3]) {
  SlimDtvEvent e;
  bool have = false;
  if (!g_pending.empty()) {
    e = g_pending.front();
    g_pending.pop_front();
    have = true;
  } else {
    // With scenario steps left an idle step runs at once; otherwise the engine waits for an event
    // (at most half a second) instead of spinning.
    have = TakeEvent(&e, g_next_step < g_steps.size() ? 0 : 500);
  }
  if (have) return HandleEvent(e, exitRecord) ? 1 : 0;
  if (g_next_step < g_steps.size()) return RunStep(exitRecord) ? 1 : 0;
  return 0;
}

void BrowseWin_Finalize(void*) { Line("finalize"); }

}  // extern "C"
