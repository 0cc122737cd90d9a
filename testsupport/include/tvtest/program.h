// A program of the build run as a child process by a test: started with the test's environment
// (its private TV_ROOT, TV_IPC_BASE, TV_PORT_BASE) and the leak checker on, its standard output and
// error gathered in one file under the test root, stopped with signals, waited for.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tvtest {

class Program {
 public:
  // `name` names the output file (<root>/<name>.out).
  explicit Program(const std::string& name);
  // A child still running is killed (SIGKILL) and reaped.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts argv[0] (a path) with the arguments, in `cwd` when given; false when it cannot start.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd = "");
  bool Signal(int signal_number);
  // Waits up to timeout_ms of real time for `text` in the output (false when the program ended
  // first or the time ran out).
  bool WaitForOutput(const std::string& text, int timeout_ms = 60000);
  // Waits up to timeout_ms of real time for the end; true once it ended (status() then holds the
  // wait status).
  bool WaitEnd(int timeout_ms = 60000);

  pid_t pid() const { return pid_; }
  int status() const { return status_; }
  bool ended() const { return ended_; }
  // Ended with exit status 0.
  bool CleanExit() const;
  // "exit status N" or "killed by signal N" (or "running").
  std::string DescribeEnd() const;
  std::string Output() const;
  const std::string& output_path() const { return output_path_; }

 private:
  bool Reap(bool block);

  std::string output_path_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

// The lines of a sanitizer report in a program's output (AddressSanitizer, LeakSanitizer,
// UndefinedBehaviorSanitizer), or "" when there is none.
std::string SanitizerReport(const std::string& output);

// Waits for the program's end and checks it was clean: exit status 0, no sanitizer report, and (in
// the sanitizer build) the exit went through the process's exit handlers, where the leak check
// runs, rather than around them (_exit, a signal).
void ExpectCleanExit(Program& program, int timeout_ms = 60000);

// One command line to a program's local control socket at `socket_path` (the simulator's
// "mcusim_ctl"); its answer line (at most 64 KiB), or "no socket" / "no connection" / "no answer"
// (none within 30 s) / "socket path too long".
std::string ControlLine(const std::string& socket_path, const std::string& line);

}  // namespace tvtest
