// Test helper: collects the log lines written while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Utility.h"

namespace utiltest {

// Installs itself as the process's message sink on construction and stores each line it receives,
// for a test to search afterwards. Lines may arrive from several threads, so one mutex guards the
// list. Destruction goes back to standard error, not to an earlier sink, so captures don't nest.
class MessageCapture {
 public:
  struct Line {
    int module;
    int level;
    std::string text;
  };

  MessageCapture() { MessageSetSink(&MessageCapture::Sink, this); }
  ~MessageCapture() { MessageSetSink(nullptr, nullptr); }
  // The sink holds this object's address, so a copy would not be the one receiving lines.
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  // Returns a copy, so the caller can walk it unlocked while new lines arrive.
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // True when some line holds `text`.
  bool Contains(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Line& l : lines_)
      if (l.text.find(text) != std::string::npos) return true;
    return false;
  }
  // Counts matching lines, not occurrences: a line holding the text twice adds one.
  size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Line& l : lines_)
      if (l.text.find(text) != std::string::npos) n++;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  static void Sink(int module, int level, const char* line, void* context) {
    auto* self = static_cast<MessageCapture*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({module, level, line});
  }

  std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace utiltest
