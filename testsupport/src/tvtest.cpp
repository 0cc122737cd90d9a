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

int ThreadsNamed(const std::string& name) {
  int n = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) n++;
  }
  closedir(tasks);
  return n;
}

int Threads() {
  int n = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (dirent* e = readdir(tasks)) n += e->d_name[0] != '.';
  closedir(tasks);
  return n;
}

}  // namespace tvtest
