// scripts/run as the end-to-end tests drive it: the script as a child with pipes on its standard
// input and output (control lines in, its "run: ..." lines out), and the readers of what it leaves
// in the run root.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

// scripts/run as a child with pipes on its standard input and output.
class RunScript {
 public:
  bool Start(const std::string& root, const std::vector<std::string>& options = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::string script = std::string(TV_SOURCE_DIR) + "/scripts/run";
    std::string build = TV_BUILD_DIR;
    std::vector<std::string> args = {"bash", script, "--no-build", "--build-dir", build, "--root", root};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "bash", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    return rc == 0;
  }
  ~RunScript() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  void Send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(in_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // Reads output until a line holds `text` (true) or the time runs out / the output ends (false).
  bool WaitForLine(const std::string& text, int timeout_s) {
    const time_t end = time(nullptr) + timeout_s;
    for (;;) {
      size_t nl;
      while ((nl = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        output_ += line + "\n";
        if (line.find(text) != std::string::npos) return true;
      }
      const time_t now = time(nullptr);
      if (now >= end) return false;
      struct pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>((end - now) * 1000)) <= 0) return false;
      char chunk[512];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Waits for the script to end; its exit status, or -1.
  int Wait(int timeout_s) {
    const time_t end = time(nullptr) + timeout_s;
    while (time(nullptr) < end) {
      WaitForLine("\x01never", 1);  // keep reading its output
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string output_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<int> PidsIn(const std::string& output) {
  std::vector<int> pids;
  size_t at = output.find("pids ");
  if (at == std::string::npos) return pids;
  std::istringstream in(output.substr(at + 5));
  std::string name;
  int pid;
  while (in >> name >> pid) pids.push_back(pid);
  return pids;
}

}  // namespace e2e
