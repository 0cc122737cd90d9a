// The debug server's command table.
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Utility.h"
#include "utility_internal.h"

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

// Stops at the array's size, so a name that fills the whole field without a terminator is still
// read within bounds.
std::string NameOf(const DebugOnlineCmd& cmd) { return std::string(cmd.name, strnlen(cmd.name, sizeof cmd.name)); }

// Copies the table so that callers walk it without the mutex; a usage printer may then register or
// clear commands without deadlock.
std::vector<DebugOnlineCmd> Snapshot() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.commands;
}

// The built-in "help" (unless a command of that name is registered): lists the commands in the
// log and calls each usage printer.
int Help() {
  MSG_TRACE(0, -1, "debug commands:\n");
  for (const DebugOnlineCmd& c : Snapshot()) {
    MSG_TRACE(0, -1, "  %s\n", NameOf(c).c_str());
    if (c.usage) c.usage();
  }
  return 0;
}

}  // namespace

namespace utility {

void ClearDebugCommands() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.commands.clear();
}

std::vector<std::string> DebugCommandNames() {
  std::vector<std::string> names;
  for (const DebugOnlineCmd& c : Snapshot()) names.push_back(NameOf(c));
  return names;
}

// A blank line, an unknown command and a failing handler can all give -1; only `found` tells them
// apart.
int RunDebugLine(const std::string& line, bool* found) {
  *found = false;
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return -1;
  DebugOnlineCmd cmd{};
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const DebugOnlineCmd& c : t.commands) {
      if (NameOf(c) == words[0]) {
        // The entry is copied out because the handler runs after the lock is released and may
        // itself change the table.
        cmd = c;
        *found = true;
        break;
      }
    }
  }
  if (!*found) {
    if (words[0] != "help") return -1;
    *found = true;
    return Help();
  }
  std::vector<char*> argv;
  // The pointers lead into `words`, so arguments are writable but die on return. "set a 5" gives
  // argc 3, argv[0] "set" and a null argv[3].
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  return cmd.handler(static_cast<int>(words.size()), argv.data());
}

}  // namespace utility

extern "C" {

int Debug_Online_Server_RegistCmd(const DebugOnlineCmd* cmd) {
  // Refusing a null handler here lets RunDebugLine call it unchecked.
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
  bool found = false;
  return line ? utility::RunDebugLine(line, &found) : -1;
}

}  // extern "C"
