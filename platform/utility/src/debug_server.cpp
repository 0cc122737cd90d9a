// The online debug console.
//
// Off unless enabled: by the argument "--debug-console" among the program's arguments, or by the
// environment variable TV_DEBUG_CONSOLE=1. Enabled, it listens on the local stream socket
// "dbgconsole" in the private run folder (socket file mode 0600; nothing on the network). Each line
// a client sends runs through the debug command table; the reply is one line, "result N" with the
// handler's result, or "unknown command NAME". The built-in "help" also replies with the command
// names, one a line, before its result line. What handlers print goes to the log; after
// debug_init(1) every log line is copied to the connected clients as well.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Utility.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "utility_internal.h"

namespace {

const int kModule = 0;
const char kSocketName[] = "dbgconsole";
const size_t kMaxClients = 4;
const size_t kMaxLine = 1024;

struct Client {
  int fd;
  std::string pending;  // bytes of an unfinished line
  bool overlong = false;
};

struct Server {
  std::mutex control;  // Start and Stop
  bool running = false;
  int listen_fd = -1;
  int wake_fd = -1;
  std::string path;
  std::thread thread;

  std::mutex clients_mutex;  // the descriptor list; the log tap sends under it, nothing logs under it
  std::vector<Client> clients;
};

Server& TheServer() {
  static Server* server = new Server;  // never destroyed: the log tap may run during exit
  return *server;
}

std::atomic<bool> g_echo{false};

void SendAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a client that does not read loses output
    done += static_cast<size_t>(n);
  }
}

void Tap(const char* line, void* context) {
  if (!g_echo) return;
  Server* s = static_cast<Server*>(context);
  std::string text = std::string(line) + "\n";
  std::lock_guard<std::mutex> lock(s->clients_mutex);
  for (const Client& c : s->clients) SendAll(c.fd, text);
}

bool Enabled(int argc, char** argv) {
  for (int i = 0; argv && i < argc; i++)
    if (argv[i] && std::strcmp(argv[i], "--debug-console") == 0) return true;
  const char* env = std::getenv("TV_DEBUG_CONSOLE");
  return env && std::strcmp(env, "1") == 0;
}

std::string ReplyTo(const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  std::string first = line.substr(start, line.find_first_of(" \t", start) - start);
  std::string reply;
  if (first == "help") {
    std::vector<std::string> names = utility::DebugCommandNames();
    bool registered_help = false;
    for (const std::string& name : names) registered_help = registered_help || name == "help";
    if (!registered_help)
      for (const std::string& name : names) reply += name + "\n";
  }
  bool found = false;
  int rc = utility::RunDebugLine(line, &found);
  if (!found) return "unknown command " + first + "\n";
  return reply + "result " + std::to_string(rc) + "\n";
}

struct Line {
  bool too_long;
  std::string text;
};

// Takes the complete lines out of a client's buffer.
std::vector<Line> Lines(Client& c, const char* data, size_t size) {
  std::vector<Line> lines;
  for (size_t i = 0; i < size; i++) {
    char ch = data[i];
    if (ch == '\n') {
      if (!c.pending.empty() && c.pending.back() == '\r') c.pending.pop_back();
      lines.push_back({c.overlong, c.overlong ? std::string() : c.pending});
      c.pending.clear();
      c.overlong = false;
    } else if (!c.overlong) {
      c.pending.push_back(ch);
      if (c.pending.size() > kMaxLine) {
        c.pending.clear();
        c.overlong = true;
      }
    }
  }
  return lines;
}

void CloseClient(Server& s, int fd) {
  std::lock_guard<std::mutex> lock(s.clients_mutex);
  for (auto it = s.clients.begin(); it != s.clients.end(); ++it) {
    if (it->fd == fd) {
      close(fd);
      s.clients.erase(it);
      return;
    }
  }
}

void Accept(Server& s) {
  int fd = accept4(s.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(s.clients_mutex);
  if (s.clients.size() >= kMaxClients) {
    SendAll(fd, "busy\n");
    close(fd);
    return;
  }
  s.clients.push_back({fd, "", false});
}

// Reads what a client sent and answers its complete lines (on the server thread, without locks,
// so command handlers may log).
void Serve(Server& s, int fd) {
  char buf[512];
  ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    CloseClient(s, fd);
    return;
  }
  std::vector<Line> lines;
  {
    std::lock_guard<std::mutex> lock(s.clients_mutex);
    for (Client& c : s.clients)
      if (c.fd == fd) lines = Lines(c, buf, static_cast<size_t>(n));
  }
  for (const Line& line : lines) {
    if (line.too_long) {
      SendAll(fd, "line too long\n");
    } else if (line.text.find_first_not_of(" \t") != std::string::npos) {
      SendAll(fd, ReplyTo(line.text));
    }
  }
}

void Loop(Server* s) {
  plat::NameThread("DebugConsole");
  for (;;) {
    std::vector<pollfd> fds = {{s->wake_fd, POLLIN, 0}, {s->listen_fd, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> lock(s->clients_mutex);
      for (const Client& c : s->clients) fds.push_back({c.fd, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;  // Stop
    if (fds[1].revents & POLLIN) Accept(*s);
    for (size_t i = 2; i < fds.size(); i++)
      if (fds[i].revents) Serve(*s, fds[i].fd);
  }
}

// Binds the console socket, replacing a stale socket file but never a live console.
int Listen(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr* sa = reinterpret_cast<const sockaddr*>(&addr);
  if (bind(fd, sa, sizeof addr) != 0) {
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool alive = probe >= 0 && connect(probe, sa, sizeof addr) == 0;
    if (probe >= 0) close(probe);
    struct stat st;
    bool stale_socket = !alive && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    if (!stale_socket || unlink(path.c_str()) != 0 || bind(fd, sa, sizeof addr) != 0) {
      close(fd);
      return -1;
    }
  }
  if (chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0) {
    close(fd);
    unlink(path.c_str());
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" {

int Debug_Online_Server_Start(int argc, char** argv) {
  if (!Enabled(argc, argv)) return 0;
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.control);
  if (s.running) return 1;
  std::string dir = plat::RunDir();
  if (dir.empty()) {
    MSG_TRACE(kModule, -1, "debug console: no private run folder\n");
    return -1;
  }
  s.path = dir + "/" + kSocketName;
  s.listen_fd = Listen(s.path);
  if (s.listen_fd < 0) {
    MSG_TRACE(kModule, -1, "debug console: cannot listen on %s\n", s.path.c_str());
    return -1;
  }
  s.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.wake_fd < 0) {
    close(s.listen_fd);
    unlink(s.path.c_str());
    return -1;
  }
  utility::SetLogTap(Tap, &s);
  s.thread = std::thread(Loop, &s);
  s.running = true;
  MSG_TRACE(kModule, -1, "debug console on %s\n", s.path.c_str());
  return 1;
}

void Debug_Online_Server_Stop(void) {
  Server& s = TheServer();
  std::lock_guard<std::mutex> lock(s.control);
  if (!s.running) return;
  if (std::this_thread::get_id() == s.thread.get_id()) {
    MSG_TRACE(kModule, -1, "debug console: a console command cannot stop the console\n");
    return;
  }
  uint64_t one = 1;
  if (write(s.wake_fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
    // An eventfd write fails only on counter overflow, which one write cannot cause.
  }
  s.thread.join();
  utility::SetLogTap(nullptr, nullptr);
  {
    std::lock_guard<std::mutex> clients(s.clients_mutex);
    for (const Client& c : s.clients) close(c.fd);
    s.clients.clear();
  }
  close(s.listen_fd);
  close(s.wake_fd);
  s.listen_fd = s.wake_fd = -1;
  unlink(s.path.c_str());
  s.running = false;
}

void debug_init(int enable) { g_echo = enable != 0; }

}  // extern "C"
