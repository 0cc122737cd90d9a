// Message: the log of the system.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Utility.h"
#include "MessageLimit.h"
#include "platform/clock.h"
#include "utility_internal.h"

extern "C" {
// Starts as all zeros, so messages of level 1 and above stay off until a module's level is raised.
int trace_levels[TRACE_MODULE_COUNT];
}

namespace {

struct SinkState {
  std::mutex mutex;
  MessageSinkFunc sink = nullptr;
  void* context = nullptr;
  utility::LogTap tap = nullptr;
  void* tap_context = nullptr;
};

// Never destroyed: other threads may still log while the process exits.
SinkState& Sink() {
  static SinkState* state = new SinkState;
  return *state;
}

// The unfinished line of one thread. Keeping it per thread stops pieces written by several threads
// from mixing within a line.
struct ThreadLine {
  int module = 0;
  int level = 0;
  std::string text;
};

thread_local ThreadLine t_line;

// The rate limits of MSG_TRACE_LIMITED: one lock for every record, and their generation.
std::mutex& LimitMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed, like the sink
  return *mutex;
}
// Raising this number makes each limit record stale, without needing a list of them.
// MessageLimitPass resets a stale record when it next sees it.
uint32_t g_limit_generation = 1;

// Reads TV_TRACE ("module=level,...") once, before the first message.
void LoadTraceLevelsFromEnvironment() {
  const char* desc = std::getenv("TV_TRACE");
  if (!desc) return;
  std::string s(desc);
  size_t pos = 0;
  while (pos < s.size()) {
    size_t comma = s.find(',', pos);
    std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos) {
      // Given "3=2,5=1", this sets module 3 to level 2 and module 5 to level 1. Items without '='
      // and modules outside the table are skipped.
      int module = std::atoi(item.substr(0, eq).c_str());
      int level = std::atoi(item.substr(eq + 1).c_str());
      if (module >= 0 && module < TRACE_MODULE_COUNT) trace_levels[module] = level;
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

struct EnvInit {
  EnvInit() { LoadTraceLevelsFromEnvironment(); }
} g_env_init;

// The sink and the tap run under the lock, so lines arrive whole and one at a time. Neither may
// emit a line or change the sink or tap from inside its call, because the mutex is not recursive.
void Emit(const ThreadLine& line, const std::string& text) {
  SinkState& s = Sink();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.sink) {
    s.sink(line.module, line.level, text.c_str(), s.context);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  if (s.tap) s.tap(text.c_str(), s.tap_context);
}

// Emits each complete line and keeps the rest. For "a\nb" it emits "a" and keeps "b", or emits "b"
// too when partial_too is set.
void FlushLines(bool partial_too) {
  ThreadLine& t = t_line;
  size_t start = 0;
  for (size_t nl = t.text.find('\n'); nl != std::string::npos; nl = t.text.find('\n', start)) {
    Emit(t, t.text.substr(start, nl - start));
    start = nl + 1;
  }
  t.text.erase(0, start);
  if (partial_too && !t.text.empty()) {
    Emit(t, t.text);
    t.text.clear();
  }
}

}  // namespace

extern "C" {

int MessageEnabled(int module, int level) {
  if (level <= 0) return 1;
  if (module < 0 || module >= TRACE_MODULE_COUNT) return 0;
  return trace_levels[module] >= level;
}

// Flushes first, so text left from the previous message goes out under its own module and level.
void MessageModule(int module) {
  FlushLines(true);
  t_line.module = module;
  t_line.level = 0;
}

void MessageLevelInfo(int level) { t_line.level = level; }

void Message(const char* format, ...) {
  if (!format) return;
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return;
  // vsnprintf returns the full length even when it cuts the text. Up to 1023 characters fit beside
  // the terminator; longer text is formatted again into a string of the exact size.
  if (static_cast<size_t>(n) < sizeof buf) {
    t_line.text.append(buf, static_cast<size_t>(n));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up the argument list, so it must be started again.
    va_start(ap, format);
    std::vsnprintf(&big[0], big.size(), format, ap);
    va_end(ap);
    big.pop_back();
    t_line.text += big;
  }
  FlushLines(false);
}

void MessageFlush(void) { FlushLines(true); }

// Lets one message through per second for each record and counts those refused. After a pass at
// 5000 ms, calls at 5200 and 5900 return 0, and a call at 6000 returns 1 with *held set to 2.
int MessageLimitPass(MessageLimit* limit, uint32_t* held) {
  const uint64_t now = plat::GetClock().MonotonicMs();
  std::lock_guard<std::mutex> lock(LimitMutex());
  if (limit->generation != g_limit_generation) {
    limit->generation = g_limit_generation;
    limit->nextMs = 0;
    limit->held = 0;
  }
  if (now < limit->nextMs) {
    if (limit->held < UINT32_MAX) limit->held++;
    return 0;
  }
  if (held) *held = limit->held;
  limit->held = 0;
  limit->nextMs = now + 1000;
  return 1;
}

// Adds no newline, so the note becomes the start of the message that follows.
void MessageHeld(uint32_t held) {
  if (held) Message("(%u more held back) ", static_cast<unsigned>(held));
}

void MessageSetSink(MessageSinkFunc sink, void* context) {
  {
    // The new generation lets each limited message pass at once to the new sink. This lock is
    // released before the sink's lock is taken, so the two are not nested here.
    std::lock_guard<std::mutex> lock(LimitMutex());
    g_limit_generation++;
  }
  SinkState& s = Sink();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sink = sink;
  s.context = context;
}

}  // extern "C"

namespace utility {

void SetLogTap(LogTap tap, void* context) {
  SinkState& s = Sink();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.tap = tap;
  s.tap_context = context;
}

}  // namespace utility
