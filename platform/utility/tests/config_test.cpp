/*
 * Exercises the record store behind Corv_Util_WriteConfig and its two readers, checking both what
 * comes back and what ends up on disk. A record is written through the API, or a raw file is
 * planted with plat::WriteFileAtomic, and then read into a buffer that in several tests is
 * prefilled with a marker byte, so that untouched bytes show. The length argument goes in as the
 * wanted size: Corv_Util_ReadConfig leaves it as it was, while Corv_Util_ReadConfigLength updates
 * it on success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "Utility.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

TEST(Config, RoundTripWithTheRecordAtFileOffsetFour) {
  std::vector<uint8_t> rec(224);
  // Stepping by 7 gives 224 different byte values modulo 256, so a record shifted by even one byte
  // fails the comparison; byte 132, for example, is 924 mod 256 = 156.
  for (size_t i = 0; i < rec.size(); i++) rec[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(Corv_Util_WriteConfig("/etc/arib/FacInfo", rec.data(), 224), 0);
  std::vector<uint8_t> back(224, 0xEE);
  unsigned int len = 224;
  EXPECT_EQ(Corv_Util_ReadConfig("/etc/arib/FacInfo", back.data(), &len), 0);
  EXPECT_EQ(len, 224u);
  EXPECT_EQ(back, rec);
  // Readers that know only the file see record byte 132 at file offset 136.
  std::vector<uint8_t> file;
  ASSERT_TRUE(plat::ReadWholeFile(plat::Path("/etc/arib/FacInfo"), file));
  ASSERT_EQ(file.size(), 228u);
  EXPECT_EQ(file[136], rec[132]);
}

TEST(Config, MissingFileFailsZeroesAndLeavesTheLength) {
  uint8_t buf[16];
  std::memset(buf, 0x55, sizeof buf);
  unsigned int len = sizeof buf;
  EXPECT_NE(Corv_Util_ReadConfig("/etc/arib/None", buf, &len), 0);
  EXPECT_EQ(len, sizeof buf);
  for (uint8_t b : buf) EXPECT_EQ(b, 0);
}

TEST(Config, ShortRecordFailsButKeepsWhatWasStored) {
  // Asking for 8 bytes of a 4-byte record is an error, yet the 4 stored bytes are delivered and
  // the rest is zeroed, so buf[4] reads 0 and not 0x77.
  const uint8_t small[4] = {0x12, 0x12, 0x12, 0x12};
  ASSERT_EQ(Corv_Util_WriteConfig("/etc/arib/APPInfo", small, 4), 0);
  uint8_t buf[8];
  std::memset(buf, 0x77, sizeof buf);
  unsigned int len = sizeof buf;
  EXPECT_NE(Corv_Util_ReadConfig("/etc/arib/APPInfo", buf, &len), 0);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(std::memcmp(buf, small, 4), 0);
  EXPECT_EQ(buf[4], 0);
}

TEST(Config, DamagedHeaderIsRefused) {
  // The literal is split because a hex escape swallows the hex digits after it, and a, b, c and d
  // are all hex digits.
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("/etc/arib/Bad"), "XYZ\x01" "abcd", 8));
  uint8_t buf[4];
  unsigned int len = 4;
  EXPECT_NE(Corv_Util_ReadConfig("/etc/arib/Bad", buf, &len), 0);
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("/etc/arib/Tiny"), "CF", 2));
  EXPECT_NE(Corv_Util_ReadConfig("/etc/arib/Tiny", buf, &len), 0);
}

TEST(Config, LongerRecordGivesTheAskedBytes) {
  const char rec[] = "0123456789";
  ASSERT_EQ(Corv_Util_WriteConfig("/etc/arib/X", rec, 10), 0);
  char buf[4];
  unsigned int len = 4;
  EXPECT_EQ(Corv_Util_ReadConfig("/etc/arib/X", buf, &len), 0);
  EXPECT_EQ(std::memcmp(buf, "0123", 4), 0);
}

TEST(Config, LengthReadReportsTheStoredLength) {
  const char rec[] = "0123456789";
  ASSERT_EQ(Corv_Util_WriteConfig("/etc/arib/L", rec, 10), 0);
  // Without a buffer the call just reports the stored size, 10. With one, the length comes back as
  // the smaller of stored size and room: 10 for a room of 16, 4 for a room of 4.
  unsigned int len = 0;
  EXPECT_EQ(Corv_Util_ReadConfigLength("/etc/arib/L", nullptr, &len), 0);
  EXPECT_EQ(len, 10u);
  char buf[16] = {};
  len = sizeof buf;
  EXPECT_EQ(Corv_Util_ReadConfigLength("/etc/arib/L", buf, &len), 0);
  EXPECT_EQ(len, 10u);
  EXPECT_EQ(std::memcmp(buf, rec, 10), 0);
  len = 4;
  EXPECT_EQ(Corv_Util_ReadConfigLength("/etc/arib/L", buf, &len), 0);
  EXPECT_EQ(len, 4u);
  len = sizeof buf;
  EXPECT_NE(Corv_Util_ReadConfigLength("/etc/arib/Missing", buf, &len), 0);
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("/etc/arib/Bad"), "XYZ\x01" "abcd", 8));
  EXPECT_NE(Corv_Util_ReadConfigLength("/etc/arib/Bad", buf, &len), 0);
}

TEST(Config, FailedWriteReportsAndKeepsTheOldFile) {
  const char old_rec[] = "old!";
  ASSERT_EQ(Corv_Util_WriteConfig("/etc/arib/Keep", old_rec, 4), 0);
  // Make the rename impossible: the temporary name is taken by a folder... the simplest sure way
  // for any user is a read-only folder for non-root, and a folder in place of the file for root.
  std::string dir = plat::Path("/etc/arib");
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    EXPECT_NE(Corv_Util_WriteConfig("/etc/arib/Keep", "new!", 4), 0);
    // Write permission has to come back here, since other tests store records in the same folder.
    chmod(dir.c_str(), 0755);
  } else {
    // This must spell the temporary name just as the writer does, path + ".tmp" + process id;
    // otherwise the folder blocks nothing and the write succeeds.
    std::string tmp = plat::Path("/etc/arib/Keep") + ".tmp" + std::to_string(getpid());
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    EXPECT_NE(Corv_Util_WriteConfig("/etc/arib/Keep", "new!", 4), 0);
    rmdir(tmp.c_str());
  }
  char buf[4];
  unsigned int len = 4;
  EXPECT_EQ(Corv_Util_ReadConfig("/etc/arib/Keep", buf, &len), 0);
  EXPECT_EQ(std::memcmp(buf, old_rec, 4), 0);
}

}  // namespace
