// The receiver-software download's buffer and the image-area flag file: the size limit, the flag
// file taken by whole lines, the device a flash device path, the rewrite only after a read that
// succeeded, and the choice of the target handed to the toolkit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "APP_system.h"
#include "Utility.h"
#include "platform/paths.h"
#include "startup_fakes.h"
#include "tvtest/tvtest.h"

namespace {

// Resolved under the test's root when asked (the root is set when the program starts).
std::string FlagPath() { return plat::Path(APP_SYS_WORKDIR_FLAG_FILE); }

// The code under test keeps its buffer, its last flag read and the fakes' answers for the whole
// process, so each test starts from a reset and hands back a clean slate.
class EsBuffer : public ::testing::Test {
 protected:
  void SetUp() override { startup::Reset(); }
  void TearDown() override {
    // A buffer left allocated would be kept by the next test's APP_SYS_AllocateMemForES, which
    // returns 0 without a new allocation and so would hide that test's size.
    APP_SYS_FreeMemForES();
    ::unlink(FlagPath().c_str());
    char none[APP_SYS_ES_DEVICE_NAME_SIZE];
    // This has to follow the unlink: with the file still there the call would read it and remember
    // an area instead of forgetting one.
    APP_SYS_GetNextImageBufferDevice(none);  // no file: forgets the last read
    startup::Reset();
  }
  // Compares the file byte for byte, so a CR or a missing last line end shows up in the
  // expectation.
  static std::string FlagFile() {
    std::vector<uint8_t> bytes = tvtest::ReadFile(FlagPath());
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(EsBuffer, TheSoftwareSizeLimitIsInclusive) {
  // The limit is 0xd00000 bytes (13,631,488); exactly that much is still accepted.
  startup::Given().software_size = 0xd00000;
  EXPECT_EQ(APP_SYS_AllocateMemForES(), 0);
  uint8_t* first = APP_SYS_GetESBuffer();
  ASSERT_NE(first, nullptr);
  first[0xd00000 - 1] = 0x5A;  // the whole size is there (the sanitizer checks)
  EXPECT_EQ(APP_SYS_GetESBufferSize(), 0xd00000u);
  EXPECT_EQ(APP_SYS_AllocateMemForES(), 0);  // already there: kept
  EXPECT_EQ(APP_SYS_GetESBuffer(), first);
  EXPECT_EQ(APP_SYS_FreeMemForES(), 0);
  EXPECT_EQ(APP_SYS_GetESBuffer(), nullptr);
  EXPECT_EQ(APP_SYS_FreeMemForES(), 0);  // nothing to free

  // One byte over the limit is refused before any buffer exists, so the getter stays null.
  startup::Given().software_size = 0xd00001;
  EXPECT_EQ(APP_SYS_AllocateMemForES(), -1);
  EXPECT_EQ(APP_SYS_GetESBuffer(), nullptr);

  startup::Given().software_size = 4096;
  // 4096 bytes are well within the limit, so only the injected failure can cause the -1. It is
  // used up by that one allocation, and the next call succeeds.
  Corv_Util_MallocInjectFailure("ES", 0, 1);
  EXPECT_EQ(APP_SYS_AllocateMemForES(), -1);
  EXPECT_EQ(APP_SYS_GetESBuffer(), nullptr);
  EXPECT_EQ(APP_SYS_AllocateMemForES(), 0);  // allocate, free, allocate: a new buffer
  EXPECT_NE(APP_SYS_GetESBuffer(), nullptr);
}

// One flag file and what a read followed by an area change makes of it. A refused file goes with
// result 0, an empty device and a null `rewritten`.
struct FlagCase {
  const char* what;
  std::string file;  // "-": no file
  int result;
  const char* device;
  const char* rewritten;  // the file after the area change (null: not rewritten)
};

const FlagCase kFlagCases[] = {
    {"area 1 in use: line 2's device", "WORKDIRBUFFER=1\nKERNEL0=/dev/mtd5\nKERNEL1=/dev/mtd6\n", 1, "/dev/mtd5",
     "WORKDIRBUFFER=0\nKERNEL0=/dev/mtd5\nKERNEL1=/dev/mtd6\n"},
    {"area 0 in use: line 3's device", "WORKDIRBUFFER=0\nKERNEL0=/dev/mtd5\nKERNEL1=/dev/mtd6\n", 1, "/dev/mtd6",
     "WORKDIRBUFFER=1\nKERNEL0=/dev/mtd5\nKERNEL1=/dev/mtd6\n"},
    {"a last line without its line end keeps its last character", "WORKDIRBUFFER=0\nA=/dev/mtd5\nB=/dev/mtd16", 1,
     "/dev/mtd16", "WORKDIRBUFFER=1\nA=/dev/mtd5\nB=/dev/mtd16"},
    {"CR LF line ends", "WORKDIRBUFFER=1\r\nA=/dev/mtd3\r\nB=/dev/mtd4\r\n", 1, "/dev/mtd3",
     "WORKDIRBUFFER=0\nA=/dev/mtd3\r\nB=/dev/mtd4\r\n"},
    {"lines longer than 19 characters are read whole",
     "WORKDIRBUFFER=1\nKERNEL_AREA_NUMBER_ZERO=/dev/mtd12\nKERNEL_AREA_NUMBER_ONE=/dev/mtd13\n", 1, "/dev/mtd12",
     "WORKDIRBUFFER=0\nKERNEL_AREA_NUMBER_ZERO=/dev/mtd12\nKERNEL_AREA_NUMBER_ONE=/dev/mtd13\n"},
    {"a device line without '='", "WORKDIRBUFFER=1\nKERNEL0 /dev/mtd5\nKERNEL1=/dev/mtd6\n", 0, "", nullptr},
    {"nothing after '='", "WORKDIRBUFFER=0\nKERNEL0=/dev/mtd5\nKERNEL1=\n", 0, "", nullptr},
    {"line 3 missing", "WORKDIRBUFFER=1\nKERNEL0=/dev/mtd5\n", 0, "", nullptr},
    {"lines 2 and 3 missing", "WORKDIRBUFFER=1\n", 0, "", nullptr},
    {"an empty file", "", 0, "", nullptr},
    {"no file", "-", 0, "", nullptr},
    {"line 1 names no area", "WORKDIRBUFFER=2\nA=/dev/mtd5\nB=/dev/mtd6\n", 0, "", nullptr},
    {"line 1 with more after the area", "WORKDIRBUFFER=1x\nA=/dev/mtd5\nB=/dev/mtd6\n", 0, "", nullptr},
    {"a device that is not a flash", "WORKDIRBUFFER=1\nA=/etc/arib/APPInfo\nB=/dev/mtd6\n", 0, "", nullptr},
    {"a flash path without its number", "WORKDIRBUFFER=1\nA=/dev/mtd\nB=/dev/mtd6\n", 0, "", nullptr},
    {"a flash path with more after the number", "WORKDIRBUFFER=1\nA=/dev/mtd5 ; x\nB=/dev/mtd6\n", 0, "", nullptr},
    {"a relative path", "WORKDIRBUFFER=1\nA=../dev/mtd5\nB=/dev/mtd6\n", 0, "", nullptr},
    {"a file larger than a flag file", "WORKDIRBUFFER=1\nA=/dev/mtd5\nB=/dev/mtd6\n" + std::string(5000, '#'), 0,
     "", nullptr},
};

TEST_F(EsBuffer, TheFlagFileByWholeLines) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.what);
    ::unlink(FlagPath().c_str());
    if (c.file != "-") tvtest::WriteFile(FlagPath(), c.file);
    char device[APP_SYS_ES_DEVICE_NAME_SIZE];
    // Filled without a terminator, so an empty string after a refusal proves that the call itself
    // wrote it.
    std::memset(device, 'x', sizeof device);
    EXPECT_EQ(APP_SYS_GetNextImageBufferDevice(device), c.result);
    EXPECT_STREQ(device, c.device);
    // The change works from what the read just above remembered, so the two calls must stay in
    // this order.
    if (c.rewritten) {
      EXPECT_EQ(APP_SYS_ChangeWorkdirImageFlag(), 1);
      EXPECT_EQ(FlagFile(), c.rewritten);
    } else {
      EXPECT_EQ(APP_SYS_ChangeWorkdirImageFlag(), 0);  // nothing read whole: the file stays
      if (c.file != "-") {
        EXPECT_EQ(FlagFile(), c.file);
      } else {
        // A refused change must not create the file either.
        EXPECT_NE(::access(FlagPath().c_str(), F_OK), 0);
      }
    }
  }
}

// Two changes in a row after one read turn the same way: the areas swap once per read.
TEST_F(EsBuffer, TheAreasTakeTurns) {
  // Flag 0 gives /dev/mtd6 and the change writes 1; the second read then gives /dev/mtd5 and the
  // second change writes 0, so the file ends as it began.
  tvtest::WriteFile(FlagPath(), std::string("WORKDIRBUFFER=0\nA=/dev/mtd5\nB=/dev/mtd6\n"));
  char device[APP_SYS_ES_DEVICE_NAME_SIZE];
  ASSERT_EQ(APP_SYS_GetNextImageBufferDevice(device), 1);
  ASSERT_EQ(APP_SYS_ChangeWorkdirImageFlag(), 1);
  ASSERT_EQ(APP_SYS_GetNextImageBufferDevice(device), 1);
  EXPECT_STREQ(device, "/dev/mtd5");
  ASSERT_EQ(APP_SYS_ChangeWorkdirImageFlag(), 1);
  EXPECT_EQ(FlagFile(), "WORKDIRBUFFER=0\nA=/dev/mtd5\nB=/dev/mtd6\n");
}

// Each condition is broken in turn while the buffer, once allocated, stays: no buffer, power-on
// mode 2 instead of 5, automatic download off. Only with all of them met does the call reach the
// toolkit.
TEST_F(EsBuffer, TheDownloadTargetGoesToTheToolkitOnlyInTheDownloadMode) {
  tvtest::WriteFile(FlagPath(), std::string("WORKDIRBUFFER=0\nA=/dev/mtd5\nB=/dev/mtd6\n"));
  startup::Given().power_on_mode = 5;
  startup::Given().software_size = 1000;
  EXPECT_EQ(APP_Select_ESDownload(1), -1);  // no buffer
  ASSERT_EQ(APP_SYS_AllocateMemForES(), 0);
  startup::Given().power_on_mode = 2;
  EXPECT_EQ(APP_Select_ESDownload(1), -1);
  startup::Given().power_on_mode = 5;
  startup::Given().auto_download = 0;
  EXPECT_EQ(APP_Select_ESDownload(1), -1);
  // The refusals happen before the toolkit is called and before the device name is taken from the
  // flag file.
  EXPECT_TRUE(startup::Calls().empty());
  EXPECT_STREQ(APP_SYS_GetESDeviceName(), "");

  startup::Given().auto_download = 1;
  // 7 is an arbitrary answer that shows the toolkit's result is passed on unchanged.
  startup::Given().select_download_result = 7;
  EXPECT_EQ(APP_Select_ESDownload(1), 7);
  EXPECT_STREQ(APP_SYS_GetESDeviceName(), "/dev/mtd6");
  EXPECT_EQ(APP_Select_ESDownload(0), 7);
  // The argument (1, then 0) and the size given at allocation, 1000, arrive as they were.
  EXPECT_EQ(startup::Calls(), (std::vector<std::string>{"Corv_Ttk_SW_SelectDownload 1 buffer 1000",
                                                         "Corv_Ttk_SW_SelectDownload 0 buffer 1000"}));
}

}  // namespace
