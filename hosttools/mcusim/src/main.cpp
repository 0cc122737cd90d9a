// mcusim: the simulated microcontroller on a pseudo-terminal.
//
//   mcusim [--serial PATH] [--control NAME] [--script FILE]
//
// Opens a pseudo-terminal and links its other end at PATH (default /dev/ttyS1, under TV_ROOT), where
// serialbridge opens it as the microcontroller's serial line. Commands (see RunCommand) come one line
// per connection on the local stream socket NAME (default "mcusim_ctl") in the private run folder,
// and from a script file. "quit" tells the bridge to end, then ends the simulator.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "mcusim/McuSim.h"
#include "mcusim/SerialLine.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

int g_quit_pipe[2] = {-1, -1};
std::atomic<bool> g_ending{false};  // the main loop has ended: a script runs no further line

// Ends the main loop: 's' for a signal (the bridge is left alone), 'q' for a script's quit.
void RequestQuit(char why) {
  ssize_t ignored = write(g_quit_pipe[1], &why, 1);
  (void)ignored;
}

void OnSignal(int) { RequestQuit('s'); }

void Usage() { std::fprintf(stderr, "usage: mcusim [--serial PATH] [--control NAME] [--script FILE]\n"); }

int ListenControl(const std::string& path) {
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A live simulator answers on it; a stale socket file is removed.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    struct stat st;
    if (alive || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || unlink(path.c_str()) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::fprintf(stderr, "mcusim: control socket %s: %s\n", path.c_str(), alive ? "in use" : std::strerror(errno));
      close(fd);
      return -1;
    }
  }
  if (listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One command line per connection, one answer line back.
void ServeConnection(mcusim::McuSim& sim, int conn, bool* quit) {
  std::string line;
  char c;
  for (;;) {
    struct pollfd p = {conn, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return;
    ssize_t n = read(conn, &c, 1);
    if (n <= 0 || c == '\n') break;
    if (line.size() < 256) line += c;
  }
  std::string answer = mcusim::RunCommand(sim, line, quit) + "\n";
  std::printf("mcusim: control \"%s\": %s", line.c_str(), answer.c_str());
  std::fflush(stdout);
  ssize_t ignored = write(conn, answer.data(), answer.size());
  (void)ignored;
}

void RunScript(mcusim::McuSim& sim, const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "mcusim: cannot read script %s\n", path.c_str());
    return;
  }
  std::string line;
  while (!g_ending.load() && std::getline(in, line)) {
    bool quit = false;
    std::string answer = mcusim::RunCommand(sim, line, &quit);
    std::printf("mcusim: script \"%s\": %s\n", line.c_str(), answer.c_str());
    std::fflush(stdout);
    if (quit) {
      RequestQuit('q');
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string serial = "/dev/ttyS1";
  std::string control = "mcusim_ctl";
  std::string script;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if ((a == "--serial" || a == "--control" || a == "--script") && i + 1 < argc) {
      (a == "--serial" ? serial : a == "--control" ? control : script) = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  if (control.empty() || control.find('/') != std::string::npos) {
    std::fprintf(stderr, "mcusim: the control name is a plain name\n");
    return 2;
  }
  const std::string link = plat::Path(serial);
  const std::string run_dir = plat::RunDir();
  if (run_dir.empty()) {
    std::fprintf(stderr, "mcusim: no private run folder\n");
    return 1;
  }
  const std::string control_path = run_dir + "/" + control;

  mcusim::SerialLine line;
  if (!line.Open(link)) {
    std::fprintf(stderr, "mcusim: %s\n", line.error().c_str());
    return 1;
  }
  int listen_fd = ListenControl(control_path);
  if (listen_fd < 0) return 1;
  if (pipe2(g_quit_pipe, O_CLOEXEC) != 0) return 1;
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  signal(SIGPIPE, SIG_IGN);

  mcusim::McuSim sim(line.master());
  sim.Start();
  std::printf("mcusim: serial line %s (%s), control %s\nmcusim: ready\n", link.c_str(), line.pts().c_str(),
              control_path.c_str());
  std::fflush(stdout);
  std::thread script_thread;
  if (!script.empty()) script_thread = std::thread([&sim, script] { RunScript(sim, script); });

  bool quit = false;
  bool tell_bridge = false;
  while (!quit) {
    struct pollfd p[2] = {{listen_fd, POLLIN, 0}, {g_quit_pipe[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents & POLLIN) {
      char why = 0;
      ssize_t ignored = read(g_quit_pipe[0], &why, 1);
      (void)ignored;
      tell_bridge = why != 's';
      break;
    }
    if (p[0].revents & POLLIN) {
      int conn = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      ServeConnection(sim, conn, &quit);
      close(conn);
      tell_bridge = quit;
    }
  }
  if (tell_bridge && !mcusim::QuitBridge(sim, line, 10000)) {
    std::printf("mcusim: the bridge did not close the line\n");
  }
  // The simulator's stop also ends a script's sleep or wait; the script ends before the line goes.
  g_ending.store(true);
  sim.Stop();
  if (script_thread.joinable()) script_thread.join();
  std::printf("mcusim: %s\n", sim.Describe().c_str());
  std::printf("mcusim: end\n");
  close(listen_fd);
  unlink(control_path.c_str());
  line.Close();
  signal(SIGTERM, SIG_IGN);  // a late signal finds no pipe to write to
  signal(SIGINT, SIG_IGN);
  close(g_quit_pipe[0]);
  close(g_quit_pipe[1]);
  std::fflush(stdout);
  return 0;
}
