// The simulated board's display side as a program brings it up: the node opens for the display
// components, a vertical-sync wait returns on the board without a display model (the driver's own
// wait limit), and the driver goes again with its deferred work stopped.
#include <fcntl.h>

#include <gtest/gtest.h>

#include "kshim/control.h"
#include "kshim/devcall.h"
#include "screenout/screenout.h"
#include "screenout_board.h"

namespace {

TEST(ScreenoutBoard, TheVideoDisplayNodeOpensOnceTheBoardIsUpAndNotAfter) {
  EXPECT_LT(DevOpen(DISP_DEVICE, O_RDWR), 0);
  ASSERT_EQ(0, ScreenoutBoardUp("test"));
  EXPECT_EQ(0, ScreenoutBoardUp("test"));  // already up
  EXPECT_TRUE(kshim::ModuleLoaded("screenout"));
  const int fd = DevOpen(DISP_DEVICE, O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(0, DevIoctl(fd, DISP_WAIT_DISPLAY_INT, nullptr));
  DevClose(fd);
  ScreenoutBoardDown();
  EXPECT_FALSE(kshim::ModuleLoaded("screenout"));
  EXPECT_LT(DevOpen(DISP_DEVICE, O_RDWR), 0);
  EXPECT_TRUE(kshim::StopDeferredWork());
  ScreenoutBoardDown();  // nothing loaded: nothing to do
}

}  // namespace
