// The simulated USB stick: the switches, the mount point, and bounded copies that keep the old
// target when they fail.
#include "platform/usbstick.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Checks the UsbStick calls by looking at the files themselves as well as the return codes. Files
// are planted and read from two sides, in the medium's folder through Medium and on the set's side
// through plat::Path, so a copy is confirmed without trusting the call that made it. Switches and
// mount state are shared by the whole process, so the fixture resets them after each test. A test
// inserts a stick before it expects a mount to succeed.
std::string Medium(const std::string& name) { return std::string(UsbStick_SimMediumPath()) + "/" + name; }

// A failed read gives a marker instead of an empty string, so a missing file can't pass for an
// empty one.
std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

void Put(const std::string& path, const std::string& text) {
  ASSERT_TRUE(plat::WriteFileAtomic(path, text.data(), text.size()));
}

class UsbStick : public ::testing::Test {
 protected:
  // Also runs when an ASSERT ended the test early, so a set switch or a live mount doesn't leak
  // into the next test.
  void TearDown() override {
    UsbStick_Unmount();
    UsbStick_SimSetMountFailure(0);
    UsbStick_SimSetNoStick(0);
  }
};

TEST_F(UsbStick, MountFollowsTheSwitches) {
  struct Case {
    const char* name;
    bool insert, no_stick, mount_fails;
    int result;
  } cases[] = {
      {"nothing plugged in", false, false, false, USBSTICK_ERR_NO_STICK},
      {"no-stick switch over a medium", true, true, false, USBSTICK_ERR_NO_STICK},
      {"mount failure", true, false, true, USBSTICK_ERR_MOUNT},
      {"a good stick", true, false, false, 0},
  };
  // The row without a medium must stay first, because nothing in the loop takes an inserted one
  // out again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.insert) {
      ASSERT_EQ(UsbStick_SimInsert(), 0);
    }
    // Both switches are set in every row, since row two leaves no-stick on and row three needs it
    // off.
    ASSERT_EQ(UsbStick_SimSetNoStick(c.no_stick), 0);
    ASSERT_EQ(UsbStick_SimSetMountFailure(c.mount_fails), 0);
    EXPECT_EQ(UsbStick_Mount(), c.result);
    EXPECT_EQ(UsbStick_IsMounted(), c.result == 0 ? 1 : 0);
    // A failed mount leaves no mount point behind.
    struct stat st;
    // lstat looks at the link itself, so even a dangling link would count as a mount point left
    // behind.
    EXPECT_EQ(::lstat(plat::Path(USBSTICK_MOUNT_POINT).c_str(), &st) == 0, c.result == 0);
    // Expected to succeed in the failed rows too, where nothing was mounted.
    EXPECT_EQ(UsbStick_Unmount(), 0);
    EXPECT_NE(::lstat(plat::Path(USBSTICK_MOUNT_POINT).c_str(), &st), 0);
  }
}

TEST_F(UsbStick, TheStickIsSeenAtTheMountPointOnlyWhileMounted) {
  ASSERT_EQ(UsbStick_SimInsert(), 0);
  Put(Medium("MACList"), "list");
  EXPECT_EQ(UsbStick_Exists("MACList"), 0);
  ASSERT_EQ(UsbStick_Mount(), 0);
  EXPECT_EQ(UsbStick_Mount(), 0);  // a second mount changes nothing
  EXPECT_EQ(ReadText(plat::Path("/etc/usb/MACList")), "list");
  EXPECT_EQ(UsbStick_Exists("MACList"), 1);
  ASSERT_EQ(UsbStick_Unmount(), 0);
  EXPECT_EQ(ReadText(plat::Path("/etc/usb/MACList")), "<missing>");
  EXPECT_EQ(ReadText(Medium("MACList")), "list");  // unmounting keeps the stick's files
  char buffer[8];
  unsigned int size = 0;
  // The file is still on the medium, so the error must come from the mount state and not from a
  // failed lookup.
  EXPECT_EQ(UsbStick_Read("MACList", buffer, sizeof buffer, &size), USBSTICK_ERR_NOT_MOUNTED);
  EXPECT_EQ(UsbStick_CopyIn("MACList", "/etc/arib/x", 64), USBSTICK_ERR_NOT_MOUNTED);
}

TEST_F(UsbStick, PullingAMountedStickUnmountsIt) {
  ASSERT_EQ(UsbStick_SimInsert(), 0);
  ASSERT_EQ(UsbStick_Mount(), 0);
  ASSERT_EQ(UsbStick_SimSetNoStick(1), 0);
  EXPECT_EQ(UsbStick_IsMounted(), 0);
  EXPECT_EQ(UsbStick_Write("a", "x", 1), USBSTICK_ERR_NOT_MOUNTED);
  ASSERT_EQ(UsbStick_SimSetNoStick(0), 0);
  EXPECT_EQ(UsbStick_Mount(), 0);  // the stale link gives way
}

TEST_F(UsbStick, CopiesInAndOutWithinTheLimit) {
  ASSERT_EQ(UsbStick_SimInsert(), 0);
  ASSERT_EQ(UsbStick_Mount(), 0);
  Put(plat::Path("/etc/arib/FacInfo"), "record");
  // The limit is inclusive: "record" is 6 bytes and passes with a limit of 6.
  ASSERT_EQ(UsbStick_CopyOut("/etc/arib/FacInfo", "FacInfo", 6), 0);
  EXPECT_EQ(ReadText(Medium("FacInfo")), "record");
  // Same length but different text, so the check after CopyIn shows the old content was really
  // replaced.
  Put(Medium("FacInfo"), "other!");
  ASSERT_EQ(UsbStick_CopyIn("FacInfo", "/etc/arib/FacInfo", 6), 0);
  EXPECT_EQ(ReadText(plat::Path("/etc/arib/FacInfo")), "other!");
  char buffer[6];
  unsigned int size = 0;
  ASSERT_EQ(UsbStick_Read("FacInfo", buffer, sizeof buffer, &size), 0);
  // Built from size because the 6 bytes fill the buffer and leave no room for a terminator.
  EXPECT_EQ(std::string(buffer, size), "other!");
  ASSERT_EQ(UsbStick_Remove("FacInfo"), 0);
  EXPECT_EQ(UsbStick_Exists("FacInfo"), 0);
  EXPECT_EQ(UsbStick_Remove("FacInfo"), 0);
}

// Whatever goes wrong, the target keeps what it held and no temporary file is left.
TEST_F(UsbStick, AFailedCopyKeepsTheTarget) {
  ASSERT_EQ(UsbStick_SimInsert(), 0);
  ASSERT_EQ(UsbStick_Mount(), 0);
  Put(plat::Path("/etc/arib/FacInfo"), "good");
  Put(Medium("big"), "12345");
  ASSERT_EQ(::mkdir(Medium("folder").c_str(), 0755), 0);
  // The link's target exists on a Unix host, so NO_FILE means the link was refused, not that it
  // dangled.
  ASSERT_EQ(::symlink("/etc/passwd", Medium("link").c_str()), 0);
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"big", USBSTICK_ERR_TOO_LARGE},   // one byte over the limit
      {"missing", USBSTICK_ERR_NO_FILE},
      {"folder", USBSTICK_ERR_NO_FILE},
      {"link", USBSTICK_ERR_NO_FILE},    // a link on the stick is not followed
      {"../arib/FacInfo", USBSTICK_ERR_NAME},
      {"..", USBSTICK_ERR_NAME},
      {"", USBSTICK_ERR_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsbStick_CopyIn(c.name, "/etc/arib/FacInfo", 4), c.result);
    EXPECT_EQ(ReadText(plat::Path("/etc/arib/FacInfo")), "good");
  }
  // The limit of 8 exceeds the 5 bytes of "big", so only the missing leading slash can cause the
  // error.
  EXPECT_EQ(UsbStick_CopyIn("big", "etc/arib/FacInfo", 8), USBSTICK_ERR_NAME);  // set paths are absolute
  // "good" is 4 bytes against a limit of 3; the refused copy must not leave a partial file on the
  // stick.
  EXPECT_EQ(UsbStick_CopyOut("/etc/arib/FacInfo", "small", 3), USBSTICK_ERR_TOO_LARGE);
  EXPECT_EQ(UsbStick_Exists("small"), 0);
  EXPECT_EQ(UsbStick_Write("../x", "x", 1), USBSTICK_ERR_NAME);
  std::vector<uint8_t> listing;
  EXPECT_FALSE(plat::ReadWholeFile(plat::Path("/etc/arib/FacInfo.tmp") + std::to_string(getpid()), listing));
}

}  // namespace
