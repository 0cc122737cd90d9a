/*
 * Runs a program as a child process for a test and judges how it ended. Start sends its stdout and
 * stderr to one file under Root(), which Output reads afresh on each call. Reap collects the exit
 * for the waits and the destructor alike and records it once; Signal, CleanExit and DescribeEnd go
 * by that record. ExpectCleanExit also searches the output for sanitizer reports, and ControlLine
 * exchanges one line with a program over its Unix socket.
 */
#include "tvtest/program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tvtest/tvtest.h"

extern char** environ;

namespace tvtest {

Program::Program(const std::string& name) : output_path_(Root() + "/" + name + ".out") {}

Program::~Program() {
  if (pid_ > 0 && !ended_) {
    // SIGKILL cannot be caught or ignored, so the blocking Reap ends, and it leaves no zombie
    // behind.
    kill(pid_, SIGKILL);
    Reap(true);
  }
}

bool Program::Start(const std::vector<std::string>& argv, const std::string& cwd) {
  // An object starts one program: after a successful start further calls fail, even once that
  // program ended. A failed spawn sets pid_ to -1, so that another try is possible.
  if (argv.empty() || pid_ > 0) return false;
  // The environment of the test, with the leak checker on whatever the caller's options say.
  std::vector<std::string> env;
  // The caller's options go first because the last setting of an option wins: "detect_leaks=0"
  // becomes "detect_leaks=0:detect_leaks=1:atexit=1", which leaves the leak checker on.
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; *e; e++) {
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) asan = std::string(*e) + ":";
    else env.push_back(*e);
  }
  // atexit=1: the exit handlers print the allocator's figures, which shows they ran.
  env.push_back(asan + "detect_leaks=1:atexit=1");
  std::vector<char*> envp, args;
  // envp and args point into the strings of env and argv_copy, so neither vector may change until
  // posix_spawn has returned.
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& a : argv_copy) args.push_back(&a[0]);
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  // The actions run in the order they were added: descriptor 1 must be the output file before 2
  // becomes a copy of it, and the folder changes only after the files are open.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // The child starts with no signal blocked, whatever this thread blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  // No search of PATH takes place, and a relative args[0] is looked up from cwd when one is given.
  const int rc = posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) pid_ = -1;
  return rc == 0;
}

// Once the child was reaped its process id may belong to another process, hence the check of
// ended_.
bool Program::Signal(int signal_number) { return pid_ > 0 && !ended_ && kill(pid_, signal_number) == 0; }

bool Program::Reap(bool block) {
  if (pid_ <= 0) return false;
  if (ended_) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // With WNOHANG, waitpid returns 0 while the child still runs; that and an error both count as
  // not ended.
  if (r != pid_) return false;
  ended_ = true;
  status_ = status;
  return true;
}

bool Program::WaitForOutput(const std::string& text, int timeout_ms) {
  bool found = WaitFor(
      [&] {
        if (Output().find(text) != std::string::npos) return true;
        return Reap(false);
      },
      timeout_ms);
  // The program may write the text and end between the search and the Reap above, so the output is
  // searched once more after the wait.
  return found && Output().find(text) != std::string::npos;
}

bool Program::WaitEnd(int timeout_ms) { return WaitFor([&] { return Reap(false); }, timeout_ms); }

bool Program::CleanExit() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

std::string Program::DescribeEnd() const {
  if (!ended_) return "running";
  if (WIFEXITED(status_)) return "exit status " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
  return "wait status " + std::to_string(status_);
}

std::string Program::Output() const {
  std::ifstream in(output_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SanitizerReport(const std::string& output) {
  static const char* const kMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                       "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer"};
  std::istringstream lines(output);
  std::string report;
  for (std::string line; std::getline(lines, line);) {
    for (const char* mark : kMarks) {
      if (line.find(mark) != std::string::npos) {
        report += line + "\n";
        // A line with several marks goes into the report once.
        break;
      }
    }
  }
  return report;
}

}  // namespace tvtest

namespace tvtest {

void ExpectCleanExit(Program& program, int timeout_ms) {
  // A failed ASSERT returns from this function, so the checks below see only a program that has
  // ended, with its exit reports written.
  ASSERT_TRUE(program.WaitEnd(timeout_ms)) << program.Output();
  const std::string output = program.Output();
  EXPECT_TRUE(program.CleanExit()) << program.DescribeEnd() << "\n" << output;
  EXPECT_EQ(SanitizerReport(output), "") << output;
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_NE(output.find("AddressSanitizer exit stats:"), std::string::npos)
      << "the program ended around its exit handlers\n" << output;
#endif
}

std::string ControlLine(const std::string& socket_path, const std::string& line) {
  // A program that stops answering fails the test after this long instead of hanging it, and an
  // answer that never ends its line is cut here.
  constexpr int kAnswerSeconds = 30;
  constexpr size_t kAnswerMax = 64 * 1024;
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // A path as long as sun_path is refused as well, which leaves at least one zero byte from the
  // memset as its terminator.
  if (socket_path.size() >= sizeof addr.sun_path) return "socket path too long";
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "no socket";
  const timeval limit = {kAnswerSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string l = line + "\n";
    if (write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size())) {
      char c;
      ssize_t got;
      while ((got = read(fd, &c, 1)) == 1 && c != '\n' && answer.size() < kAnswerMax) answer += c;
      // A timeout discards the part of the answer already read, whereas a connection closed before
      // the newline returns what came so far.
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) answer = "no answer";
    }
  } else {
    answer = "no connection";
  }
  close(fd);
  return answer;
}

}  // namespace tvtest
