// Recording fakes of what tvshell's main and system module call in neighbouring subsystems.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

// Every call in order, as text ("HandleEvent 0x10000b", "KeyFlow", ...).
struct Calls {
  std::mutex mutex;
  std::vector<std::string> list;
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(s);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    out.swap(list);
    return out;
  }
};

Calls& TheCalls();

extern uint8_t g_aging_mode;
extern uint32_t g_ui_flags;
extern int g_service_mode;

}  // namespace fakes
