// The display chain whole, as tvshell starts it: the display client library over the real component
// libraries (libDisplay, libremotelink, libSystem, Window) and the board's own settings database,
// on the simulated board. No fake stands between the components.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "panelhost/panelhost.h"
#include "tvtest/board.h"
#include "tvtest/tvtest.h"

namespace {

class Chain : public hyxtest::Board {
 protected:
  void SetUp() override {
    Board::SetUp();
    setenv("TV_COMPONENT_PATH", TEST_COMPONENT_DIR, 1);
    const std::vector<uint8_t> board = tvtest::ReadFile(BOARD_DATABASE);
    ASSERT_FALSE(board.empty());
    tvtest::WriteFile(tvtest::Root() + "/Misc/database.Mvb", board.data(), board.size());
  }
  void TearDown() override {
    if (started) VexoClientFinal();
    unsetenv("TV_COMPONENT_PATH");
    Board::TearDown();
  }
  bool started = false;
};

// The lines of the components' loggers ("SOURCE(LINE) [LOGGER] LEVEL: text", the level maybe in
// colour) that are FATAL.
std::vector<std::string> FatalLines(const std::string& text) {
  std::vector<std::string> fatal;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("FATAL") != std::string::npos) fatal.push_back(line);
  return fatal;
}

// The panel of the board description (PanelType = 4) and the other row of the PANEL table: the
// chain starts with every module, table and record it reads, and the dynamic picture-quality items
// find their data.
TEST_F(Chain, TheBoardDatabaseStartsTheChainWithoutAFatalLine) {
  for (int32_t panel : {4, 0}) {
    SCOPED_TRACE(panel);
    testing::internal::CaptureStdout();
    const int32_t result = VexoClientInit("/Misc/database.Mvb", 0, panel, 0);
    started = result == 1;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, result) << log;
    EXPECT_EQ(std::vector<std::string>{}, FatalLines(log)) << log;
    if (started) {
      VexoClientFinal();
      started = false;
    }
  }
}

}  // namespace
