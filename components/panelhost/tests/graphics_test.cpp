// Settings handed to one component each: the data-broadcast graphics of the MPEG path and the
// motion-compensation mode.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"

namespace paneltest {
namespace {

// Starts the client and clears the journal before each test, then calls entries and compares the
// fake library's exact journal, which shows how arguments were converted and whether the lock was
// held.
class Graphics : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(1, Start());
    fake->ClearJournal();
  }
};

TEST_F(Graphics, TheMPEGPathGetsThePlaneTheAddressInSixteenByteUnitsAndTheSwitches) {
  // The plane and the BML switch keep only their low byte, so 0x102 arrives as 0x2 and 0x100 as
  // 0x0. The address is divided by 16: 0x01234567 becomes 0x123456.
  VexoSetMHEGOSDPlane(0x102);
  VexoSetMHEGOSDAddr(0, 0x01234567);
  VexoMHEGOnOff(0, 1);
  VexoBMLOnOff(0, 0x100);
  EXPECT_EQ((std::vector<std::string>{"device.mpeg SetMHEGOSDPlane 0x2", "device.mpeg SetMHEGOSDAddr 0x123456",
                                      "device.mpeg SetMHEGOnOff 0x1", "device.mpeg SetBMLOnOff 0x0"}),
            Calls());
}

TEST_F(Graphics, TheMotionCompensationModeGoesToTheMEMCItem) {
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_INFO;
  LogCapture logs;
  VexoSetMEMCLevel(3);
  SetMEMCMode(4);  // its callers hold the lock; it takes none itself
  // The suffix marks a call made without the display lock; the first line has none because
  // VexoSetMEMCLevel took it.
  EXPECT_EQ((std::vector<std::string>{"quality.memc Write 0 0x3", "quality.memc Write 0 0x4 (unlocked)"}), Calls());
  EXPECT_EQ((std::vector<std::string>{"Client DisplayAPI INFO: SetMEMCMode:3", "Client DisplayAPI INFO: SetMEMCMode:4"}),
            logs.Stop());

  ServiceTest()->BlockModule("hyx.quality.memc", 1);
  LogCapture missing;
  VexoSetMEMCLevel(3);
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: Can not get module hyx.quality.memc"}, missing.Stop());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
