/*
 * Tests the table of debug commands without the socket console: commands are registered with
 * Debug_Online_Server_RegistCmd and run from a text line with Debug_Online_Server_RunLine. The
 * handler Record keeps the words it was given in g_args for the test to compare. The table is
 * process-wide, so each test clears it first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Utility.h"
#include "utility_internal.h"

namespace {

std::vector<std::string> g_args;

int Record(int argc, char** argv) {
  g_args.assign(argv, argv + argc);
  return 0;
}

DebugOnlineCmd Make(const char* name) {
  DebugOnlineCmd c{};
  // A name of 8 bytes fills the field and has no terminator; shorter ones end in the zeroes from
  // c{}.
  std::memcpy(c.name, name, strnlen(name, sizeof c.name));
  c.handler = Record;
  return c;
}

TEST(DebugCommands, RegisterAndRun) {
  utility::ClearDebugCommands();
  DebugOnlineCmd c = Make("DmxSec");
  ASSERT_EQ(Debug_Online_Server_RegistCmd(&c), 0);
  EXPECT_EQ(Debug_Online_Server_RegistCmd(&c), -1);  // name taken
  // Runs of spaces separate words without producing empty ones, and the command name itself is
  // argv[0].
  EXPECT_EQ(Debug_Online_Server_RunLine("DmxSec  stat 3"), 0);
  EXPECT_EQ(g_args, (std::vector<std::string>{"DmxSec", "stat", "3"}));
  EXPECT_EQ(Debug_Online_Server_RunLine("Nothing"), -1);
}

TEST(DebugCommands, EightByteNamesNeedNoTerminator) {
  utility::ClearDebugCommands();
  DebugOnlineCmd c = Make("ABCDEFGH");
  ASSERT_EQ(Debug_Online_Server_RegistCmd(&c), 0);
  EXPECT_EQ(Debug_Online_Server_RunLine("ABCDEFGH x"), 0);
}

TEST(DebugCommands, TableHoldsSixtyFourEntries) {
  utility::ClearDebugCommands();
  int ok = 0;
  for (int i = 0; i < 70; i++) {
    DebugOnlineCmd c = Make(("c" + std::to_string(i)).c_str());
    if (Debug_Online_Server_RegistCmd(&c) == 0) ok++;
  }
  EXPECT_EQ(ok, 64);
  DebugOnlineCmd empty = Make("");
  EXPECT_EQ(Debug_Online_Server_RegistCmd(&empty), -1);
}

}  // namespace
