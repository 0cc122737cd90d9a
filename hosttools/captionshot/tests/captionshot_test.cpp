// captionshot as a newcomer runs it: the picture it writes shows the caption window where the
// tool puts it, and a bad command line is refused.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

namespace {

int RunTool(const std::string& arguments) {
  const int status = std::system((std::string(CAPTIONSHOT_PATH) + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Captionshot, WritesTheCaptionScreen) {
  const std::string out = tvtest::Root() + "/caption.png";
  ASSERT_EQ(RunTool("--video 000080 " + out + " 'テスト' 'ABC'"), 0);
  simgfx::Image img;
  ASSERT_TRUE(simgfx::ReadPng(out, &img));
  EXPECT_EQ(img.width, 960);
  EXPECT_EQ(img.height, 540);
  EXPECT_EQ(img.At(10, 10), 0x000080u) << "video outside the window";
  // The window (80, 416)-(880, 500): black background behind white and yellow text.
  int black = 0, white = 0, yellow = 0;
  for (int y = 416; y < 500; y++)
    for (int x = 80; x < 880; x++) {
      const uint32_t c = img.At(x, y);
      black += c == 0x000000;
      white += c == 0xFFFFFF;
      yellow += c == 0xFFFF00;
    }
  EXPECT_GT(black, 1000);
  EXPECT_GT(white, 50);
  EXPECT_GT(yellow, 50);
  EXPECT_EQ(RunTool("--bogus " + out), 2);
  EXPECT_EQ(RunTool(""), 2);
}

}  // namespace
