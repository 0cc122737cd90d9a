// tvctl: presses keys on the simulated board.
//
//   tvctl [--control NAME] key NAME [repeat] | power | wake | quit | state | fault ... | raw VALUE | ...
//   tvctl --control dbgconsole LINE      (tvshell's debug console, when enabled)
//
// Key names are the simulator's own (mcusim::LookupKey, one table): the arrows, OK, BACK, POWER, 1 .. 12,
// CH_UP, CH_DOWN, VOL_UP, VOL_DOWN, MUTE, and MENU, GUIDE, LIST and INFO for the set's screens, or a
// key number.
//
// Sends the command line to the microcontroller simulator's control socket (in the private run
// folder under TV_ROOT) and prints its answer. Exit status 0 when the simulator answered "ok" (or
// with its state; the console: "result 0"), 1 when it refused the command, 2 when it could not be
// reached.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"

int main(int argc, char** argv) {
  std::string control = "mcusim_ctl";
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--control") == 0) {
    control = argv[2];
    first = 3;
  }
  if (first >= argc || control.find('/') != std::string::npos) {
    std::fprintf(stderr, "usage: tvctl [--control NAME] key NAME [repeat] | power | wake | quit | state | ...\n");
    return 2;
  }
  std::string line;
  for (int i = first; i < argc; i++) {
    if (i > first) line += ' ';
    line += argv[i];
  }
  if (line.find('\n') != std::string::npos) return 2;
  const std::string dir = plat::RunDir();
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string path = dir + "/" + control;
  if (dir.empty() || path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "tvctl: no run folder\n");
    return 2;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "tvctl: the simulator does not answer on %s\n", path.c_str());
    return 2;
  }
  line += '\n';
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;
  // The simulator answers with one line. The program's debug console copies its log lines to the
  // client before its answer ("result N", or "unknown command NAME"); those are skipped (the
  // program's log holds them).
  const bool console = control == "dbgconsole";
  std::string answer;
  char c;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;  // "wait" commands may take a while
    if (read(fd, &c, 1) != 1) break;
    if (c != '\n') {
      answer += c;
      continue;
    }
    if (!console || answer.compare(0, 7, "result ") == 0 || answer.compare(0, 16, "unknown command ") == 0) break;
    answer.clear();
  }
  close(fd);
  std::printf("%s\n", answer.c_str());
  if (answer.empty()) return 2;
  if (console) return answer == "result 0" ? 0 : 1;
  return answer.compare(0, 6, "error:") == 0 ? 1 : 0;
}
