// The MAC address the system module keeps for the UI: eth0's hardware address as the network
// control gives it, byte by byte; an address that cannot be read leaves the kept one.
#include <gtest/gtest.h>

#include <cerrno>

#include "APP_Information.h"
#include "APP_system.h"
#include "startup_fakes.h"

namespace {

class MacRead : public ::testing::Test {
 protected:
  void SetUp() override { startup::Reset(); }
  void TearDown() override { startup::Reset(); }
};

TEST_F(MacRead, KeepsEth0sAddressByteByByte) {
  APP_SYS_GetMACInfo();
  const int expected[6] = {0x00, 0x1c, 0x7e, 0x00, 0x00, 0x2a};
  for (int n = 0; n < 6; n++) EXPECT_EQ(APP_SYS_GetMACAddress(n), expected[n]) << n;
  EXPECT_EQ(APP_SYS_GetMACAddress(6), 0);
  EXPECT_EQ(APP_SYS_GetMACAddress(-1), 0);

  // A changed address is read again; a read that fails keeps what was read before.
  const uint8_t other[6] = {0x00, 0x1c, 0x7e, 0xab, 0xcd, 0xef};
  ASSERT_EQ(startup::Net().SetHwAddress("eth0", other), 0);
  APP_SYS_GetMACInfo();
  EXPECT_EQ(APP_SYS_GetMACAddress(3), 0xab);
  EXPECT_EQ(APP_SYS_GetMACAddress(5), 0xef);
  startup::Net().Fail("GetHwAddress", ENODEV);
  APP_SYS_GetMACInfo();
  EXPECT_EQ(APP_SYS_GetMACAddress(4), 0xcd);
  startup::Net().RemoveInterface("eth0");
  APP_SYS_GetMACInfo();
  EXPECT_EQ(APP_SYS_GetMACAddress(4), 0xcd);
}

}  // namespace
