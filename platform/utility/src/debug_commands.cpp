// The debug server's command table.
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Utility.h"

namespace {

const size_t kMaxCommands = 64;

struct Table {
  std::mutex mutex;
  std::vector<DebugOnlineCmd> commands;
};

Table& TheTable() {
  static Table table;
  return table;
}

std::string NameOf(const DebugOnlineCmd& cmd) { return std::string(cmd.name, strnlen(cmd.name, sizeof cmd.name)); }

}  // namespace

extern "C" {

int Debug_Online_Server_RegistCmd(const DebugOnlineCmd* cmd) {
  if (!cmd || !cmd->handler || NameOf(*cmd).empty()) return -1;
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.commands.size() >= kMaxCommands) return -1;
  for (const DebugOnlineCmd& c : t.commands)
    if (NameOf(c) == NameOf(*cmd)) return -1;
  t.commands.push_back(*cmd);
  return 0;
}

int Debug_Online_Server_RunLine(const char* line) {
  if (!line) return -1;
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return -1;
  DebugOnlineCmd found{};
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    bool hit = false;
    for (const DebugOnlineCmd& c : t.commands) {
      if (NameOf(c) == words[0]) {
        found = c;
        hit = true;
        break;
      }
    }
    if (!hit) return -1;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  return found.handler(static_cast<int>(words.size()), argv.data());
}

}  // extern "C"
