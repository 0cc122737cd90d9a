/*
 * Drives the debug console as an outside program would, over its Unix socket in the run folder.
 * Debug_Online_Server_Start answers 0 when the console is not enabled, 1 when it is listening and
 * -1 when it cannot take the socket. A Client then sends command lines and reads replies line by
 * line, while Handler and Usage leave their traces in g_args and g_usage_calls. The fixture clears
 * the command table before each test and stops the server after it.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utility.h"
#include "platform/paths.h"
#include "utility_internal.h"

namespace {

std::string ConsolePath() { return plat::RunDir() + "/dbgconsole"; }

bool Exists(const std::string& path) {
  // lstat looks at the name itself, so a dangling symbolic link at the socket's place would count
  // as present too.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class Client {
 public:
  Client() {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, ConsolePath().c_str());
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& text) { ASSERT_EQ(write(fd_, text.data(), text.size()), (ssize_t)text.size()); }
  // Lines up to and including the first that starts with "result" or "unknown" or is `last`.
  std::vector<std::string> ReadReply(const std::string& last = "") {
    // One read may bring several replies, so bytes after the returned line stay in buffer_ for the
    // next call. A timeout of 5 seconds, a closed connection or a read error returns the lines so
    // far, which makes the caller's comparison fail instead of hanging the test.
    std::vector<std::string> lines;
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        lines.push_back(line);
        if (line.rfind("result", 0) == 0 || line.rfind("unknown", 0) == 0 || (!last.empty() && line == last))
          return lines;
        continue;
      }
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 5000) != 1) return lines;
      char buf[256];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return lines;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

std::vector<std::string> g_args;
int g_usage_calls = 0;

int Handler(int argc, char** argv) {
  g_args.assign(argv, argv + argc);
  MSG_TRACE(5, -1, "handler ran with %d words\n", argc);
  // More than two words means failure, so "DmxSec stat" answers 0 and "DmxSec stat 3" answers -1.
  return argc > 2 ? -1 : 0;
}
void Usage() { g_usage_calls++; }

void Register(const char* name) {
  DebugOnlineCmd c{};
  std::memcpy(c.name, name, strnlen(name, sizeof c.name));
  c.handler = Handler;
  c.usage = Usage;
  ASSERT_EQ(Debug_Online_Server_RegistCmd(&c), 0);
}

char kProgram[] = "tvshell";
char kBoard[] = "./Misc/system.cfg";
char kFlag[] = "--debug-console";

class DebugConsole : public testing::Test {
 protected:
  void SetUp() override { utility::ClearDebugCommands(); }
  void TearDown() override {
    // Done here and not in the tests, so that a failed ASSERT cannot leave a console or the
    // variable behind for the next test.
    Debug_Online_Server_Stop();
    unsetenv("TV_DEBUG_CONSOLE");
  }
};

TEST_F(DebugConsole, OffUnlessEnabled) {
  char* argv[] = {kProgram, kBoard, nullptr};
  EXPECT_EQ(Debug_Online_Server_Start(2, argv), 0);
  EXPECT_FALSE(Exists(ConsolePath()));
  // The variable's value counts, not its mere presence: "0" keeps the console off.
  setenv("TV_DEBUG_CONSOLE", "0", 1);
  EXPECT_EQ(Debug_Online_Server_Start(2, argv), 0);
  EXPECT_FALSE(Exists(ConsolePath()));
}

TEST_F(DebugConsole, TheArgumentTurnsItOnWithAPrivateSocket) {
  char* argv[] = {kProgram, kBoard, kFlag, nullptr};
  ASSERT_EQ(Debug_Online_Server_Start(3, argv), 1);
  EXPECT_EQ(Debug_Online_Server_Start(3, argv), 1);  // already listening
  struct stat st;
  ASSERT_EQ(lstat(ConsolePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Debug_Online_Server_Stop();
  EXPECT_FALSE(Exists(ConsolePath()));
  // And it starts again after a stop.
  EXPECT_EQ(Debug_Online_Server_Start(3, argv), 1);
}

TEST_F(DebugConsole, RunsARegisteredCommandAndRepliesWithItsResult) {
  Register("DmxSec");
  setenv("TV_DEBUG_CONSOLE", "1", 1);
  ASSERT_EQ(Debug_Online_Server_Start(0, nullptr), 1);
  Client c;
  ASSERT_TRUE(c.connected());
  c.Send("DmxSec stat\n");
  EXPECT_EQ(c.ReadReply(), std::vector<std::string>{"result 0"});
  EXPECT_EQ(g_args, (std::vector<std::string>{"DmxSec", "stat"}));
  // Leading spaces and the carriage return are dropped, and the empty line gets no reply at all,
  // so just two replies follow. The unknown command is reported by its first word only.
  c.Send("  DmxSec stat 3\r\n\nNothing at all\n");
  EXPECT_EQ(c.ReadReply(), std::vector<std::string>{"result -1"});
  EXPECT_EQ(c.ReadReply(), std::vector<std::string>{"unknown command Nothing"});
}

TEST_F(DebugConsole, HelpListsTheCommandsAndCallsTheirUsagePrinters) {
  Register("TTK");
  Register("sem");
  char* argv[] = {kProgram, kFlag, nullptr};
  ASSERT_EQ(Debug_Online_Server_Start(2, argv), 1);
  Client c;
  c.Send("help\n");
  // The names come back in the order they were registered.
  EXPECT_EQ(c.ReadReply(), (std::vector<std::string>{"TTK", "sem", "result 0"}));
  // The counter is never reset, so this holds as long as no other test in the process asks for
  // help.
  EXPECT_EQ(g_usage_calls, 2);
}

TEST_F(DebugConsole, AnOverlongLineIsRefusedAndTheNextOneServed) {
  Register("eit");
  char* argv[] = {kProgram, kFlag, nullptr};
  ASSERT_EQ(Debug_Online_Server_Start(2, argv), 1);
  Client c;
  c.Send(std::string(5000, 'a') + "\neit\n");
  // This reply starts with neither "result" nor "unknown", so it is passed as the line to stop at;
  // without it ReadReply would go on into the reply for "eit".
  EXPECT_EQ(c.ReadReply("line too long"), std::vector<std::string>{"line too long"});
  EXPECT_EQ(c.ReadReply(), std::vector<std::string>{"result 0"});
}

TEST_F(DebugConsole, AfterDebugInitTheClientsSeeTheLog) {
  Register("BASE");
  char* argv[] = {kProgram, kFlag, nullptr};
  ASSERT_EQ(Debug_Online_Server_Start(2, argv), 1);
  Client c;
  c.Send("BASE\n");
  EXPECT_EQ(c.ReadReply(), std::vector<std::string>{"result 0"});  // no log copy yet
  debug_init(1);
  c.Send("BASE\n");
  std::vector<std::string> reply = c.ReadReply();
  // The log line written by Handler must reach the client before the result, since ReadReply stops
  // at "result 0".
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_NE(reply[0].find("handler ran with 1 words"), std::string::npos);
  EXPECT_EQ(reply[1], "result 0");
  debug_init(0);
}

TEST_F(DebugConsole, AStaleSocketFileIsReplacedButALiveConsoleIsNot) {
  char* argv[] = {kProgram, kFlag, nullptr};
  // A stale socket file.
  int old = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, ConsolePath().c_str());
  ASSERT_EQ(bind(old, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing a bound socket does not remove its file, so the name remains with nobody listening
  // behind it.
  close(old);
  ASSERT_EQ(Debug_Online_Server_Start(2, argv), 1);
  Debug_Online_Server_Stop();
  // A live console of another program on the same run folder.
  int live = socket(AF_UNIX, SOCK_STREAM, 0);
  // This bind succeeds only because the Stop above removed the socket file; bind refuses a name
  // that exists.
  ASSERT_EQ(bind(live, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(live, 1), 0);
  EXPECT_EQ(Debug_Online_Server_Start(2, argv), -1);
  EXPECT_TRUE(Exists(ConsolePath()));
  close(live);
}

}  // namespace
