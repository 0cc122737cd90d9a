#include "tvtest/tvtest.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tvtest {

std::string Root() {
  const char* root = std::getenv("TV_ROOT");
  return root ? root : "";
}

std::string FixturePath(const std::string& relative) {
  const char* dir = std::getenv("TV_FIXTURES");
  if (!dir || !*dir) return "";
  std::string path = std::string(dir) + "/" + relative;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  return path;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static void MakeParents(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string dir = path.substr(0, pos);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return;
  }
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  MakeParents(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << path;
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

long PeakResidentKb(const std::string& command, int* status) {
  *status = -1;
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  struct rusage usage = {};
  if (child < 0 || wait4(child, &raw, 0, &usage) != child) return -1;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return usage.ru_maxrss;
}

namespace {

// Calls `f(comm)` for every thread of this process that has not begun to exit. A joined thread
// can still be listed under /proc/self/task for a moment: the kernel wakes its joiner early in the
// thread's exit, before it takes the task off the list, but it marks the task as exiting
// (PF_EXITING in the flags word of its stat line) before that wake.
template <typename F>
void ForEachLiveThread(F f) {
  constexpr unsigned long kExiting = 0x00000004;  // PF_EXITING
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    const std::string dir = std::string("/proc/self/task/") + e->d_name;
    std::ifstream stat_file(dir + "/stat");
    std::string stat_line;
    if (!std::getline(stat_file, stat_line)) continue;  // gone meanwhile
    // "tid (comm) state ppid pgrp session tty_nr tpgid flags ...": the name may hold spaces and
    // parentheses, so the fields are counted from the last ')'.
    const size_t close = stat_line.rfind(')');
    const size_t open = stat_line.find('(');
    if (close == std::string::npos || open == std::string::npos || open > close) continue;
    std::istringstream fields(stat_line.substr(close + 1));
    std::string field;
    unsigned long flags = 0;
    for (int i = 0; i < 7 && fields >> field; i++)
      if (i == 6) flags = std::strtoul(field.c_str(), nullptr, 10);
    if (flags & kExiting) continue;
    f(stat_line.substr(open + 1, close - open - 1));
  }
  closedir(tasks);
}

}  // namespace

int ThreadsNamed(const std::string& name) {
  int n = 0;
  ForEachLiveThread([&](const std::string& comm) { n += comm == name; });
  return n;
}

int Threads() {
  int n = 0;
  ForEachLiveThread([&](const std::string&) { n++; });
  return n;
}

}  // namespace tvtest
