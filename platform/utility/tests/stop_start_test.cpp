// Every service of the library that runs a thread of its own: its stop joins that thread (the
// process has as many threads as before the start), and a second start in the same process works.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "Utility.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

// Shared by both timer services, so each start sets it back to 0. It is atomic because one of them
// calls Fire on its own thread.
std::atomic<int> g_fired{0};
void Fire(uintptr_t) { g_fired++; }

// Connects to the console's stream socket, sends one command and waits for the first byte of a
// reply. A bare connect would not do, since the kernel can accept it before the service's thread
// has run.
bool ConsoleAnswers() {
  const std::string path = plat::RunDir() + "/dbgconsole";
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the field, so the zeroed last byte ends the path.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    const char line[] = "help\n";
    ok = write(fd, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
    char c;
    ok = ok && read(fd, &c, 1) == 1;
  }
  if (fd >= 0) close(fd);
  return ok;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of characters GoogleTest allows there.
struct Service {
  const char* name;
  std::function<bool()> start;  // starts the service and shows it works
  std::function<void()> stop;
};

// GoogleTest finds this by argument type and prints the name; without it a failure would show the
// struct's raw bytes.
void PrintTo(const Service& s, std::ostream* out) { *out << s.name; }

const Service kServices[] = {
    {"EventTimer",
     [] {
       g_fired = 0;
       uint32_t code;
       // A code left from earlier would end the wait below before this timer has fired.
       while (Corv_Util_EventQueue_Popup(&code) == 0) {
       }
       // The callback needs the whole path: the 1 ms one-shot queues a code, the wait takes it
       // off, and the handler runs Fire on this thread.
       return Corv_Util_EventTimer_Init() == 0 && Corv_Util_EventTimer_AddCallback(Fire, 0, 1, 0) == 0 &&
              tvtest::WaitFor([&] { return Corv_Util_EventQueue_Popup(&code) == 0; }) &&
              Corv_Util_EventTimer_Handler(code) == 0 && g_fired == 1;
     },
     [] { Corv_Util_EventTimer_Deinit(); }},
    {"TimerService",
     [] {
       g_fired = 0;
       const int handle = Corv_Util_Timer_Init("StopStart");
       return handle > 0 && Corv_Util_Timer_Add(handle, "once", Fire, 0, 1, 0) > 0 &&
              tvtest::WaitFor([] { return g_fired == 1; });
     },
     [] { Corv_Util_Timer_Destroy("StopStart"); }},
    {"Watchdog", [] { return Corv_Utility_Mont_RegisterThread("StopStart") > 0; },
     [] { Corv_Utility_Mont_Stop(); }},
    {"DebugConsole", [] { return Debug_Online_Server_Start(0, nullptr) == 1 && ConsoleAnswers(); },
     [] { Debug_Online_Server_Stop(); }},
};

class StopStart : public ::testing::TestWithParam<Service> {
 protected:
  void SetUp() override {
    // The console is off unless asked for; the variable is put back as it was.
    const char* console = std::getenv("TV_DEBUG_CONSOLE");
    had_console_ = console != nullptr;
    if (console) console_ = console;
    // Has to be set before the console's start is called, which is why it is done here for every
    // service.
    setenv("TV_DEBUG_CONSOLE", "1", 1);
  }
  void TearDown() override {
    if (had_console_) setenv("TV_DEBUG_CONSOLE", console_.c_str(), 1);
    else unsetenv("TV_DEBUG_CONSOLE");
  }

 private:
  bool had_console_ = false;
  std::string console_;
};

TEST_P(StopStart, TheStopJoinsTheServicesThreadAndASecondStartWorks) {
  const Service& s = GetParam();
  // Taken once, before the first start, so a thread left by either round shows against the same
  // number.
  const int before = tvtest::Threads();
  for (int round = 1; round <= 2; round++) {
    ASSERT_TRUE(s.start()) << "start " << round;
    EXPECT_GT(tvtest::Threads(), before) << "start " << round;
    s.stop();
    // Compared right after the stop returns, without waiting: a stop that merely told its thread
    // to end could still be counted here.
    EXPECT_EQ(tvtest::Threads(), before) << "stop " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Services, StopStart, ::testing::ValuesIn(kServices),
                         [](const ::testing::TestParamInfo<Service>& info) { return std::string(info.param.name); });

}  // namespace
