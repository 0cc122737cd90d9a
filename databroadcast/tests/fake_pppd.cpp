// A stand-in for pppd in the tests: records its arguments (one a line, then "--") in
// $TV_ROOT/fake_pppd.args, writes its process id to $TV_ROOT/var/run/ppp0.pid, runs the connect
// option's program (its words split at blanks: the set puts only paths and digits there) and waits
// for it; then ends at once when $TV_ROOT/fake_pppd.exit exists, else at SIGINT or SIGTERM. The pid
// file goes at the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const char* root_env = std::getenv("TV_ROOT");
  const std::string root = root_env ? root_env : ".";
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  std::string connect;
  if (FILE* f = std::fopen((root + "/fake_pppd.args").c_str(), "a")) {
    for (int i = 0; i < argc; i++) {
      std::fprintf(f, "%s\n", argv[i]);
      if (std::string(argv[i]) == "connect" && i + 1 < argc) connect = argv[i + 1];
    }
    std::fprintf(f, "--\n");
    std::fclose(f);
  }
  mkdir((root + "/var").c_str(), 0755);
  mkdir((root + "/var/run").c_str(), 0755);
  const std::string pidfile = root + "/var/run/ppp0.pid";
  if (FILE* f = std::fopen(pidfile.c_str(), "w")) {
    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
    std::fclose(f);
  }
  if (!connect.empty()) {
    std::istringstream words(connect);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(&a[0]);
    cargs.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      sigprocmask(SIG_UNBLOCK, &stop, nullptr);
      execv(cargs[0], cargs.data());
      _exit(127);
    }
    if (child > 0) waitpid(child, nullptr, 0);
  }
  if (access((root + "/fake_pppd.exit").c_str(), F_OK) != 0) {
    int sig = 0;
    sigwait(&stop, &sig);
  }
  unlink(pidfile.c_str());
  return 0;
}
