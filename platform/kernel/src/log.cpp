// printk and the kernel log sink.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "kshim/control.h"

namespace {

// Keeps sink and context a matching pair. It is held while the sink runs, so a sink that calls
// printk or SetLogSink would deadlock.
std::mutex g_log_mutex;
kshim::LogSink g_sink = nullptr;
void* g_sink_context = nullptr;

}  // namespace

namespace kshim {

void SetLogSink(LogSink sink, void* context) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_sink = sink;
  g_sink_context = context;
}

}  // namespace kshim

int vprintk(const char* format, va_list args) {
  char small[512];
  va_list copy;
  // The first pass consumes the copy, leaving args intact for a second pass over long text.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return n;
  std::string text;
  // n leaves out the terminator: 511 characters fit in small, 512 take the heap buffer.
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    text.assign(big.data(), static_cast<size_t>(n));
  }
  int level = 4;
  // "<3>text" gives level 3, and text without such a prefix keeps 4. The prefix stays in what the
  // sink receives.
  if (text.size() >= 3 && text[0] == '<' && text[1] >= '0' && text[1] <= '7' && text[2] == '>') level = text[1] - '0';
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_sink) {
    g_sink(level, text.c_str(), g_sink_context);
  } else {
    std::fputs(text.c_str(), stderr);
  }
  return n;
}

int printk(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vprintk(format, args);
  va_end(args);
  return n;
}

void kshim_bug(const char* file, int line) {
  printk("<0>kernel BUG at %s:%d!\n", file, line);
  std::abort();
}
