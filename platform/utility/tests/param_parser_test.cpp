/*
 * Checks the reader of configuration files with sections, keys and values. Init loads a file into
 * a table that the getters then search without a handle, so one file is loaded at a time and the
 * fixture frees it after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Utility.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

class ParamParser : public testing::Test {
 protected:
  void Load(const std::string& text) {
    // The file is written where plat::Path maps the name, while Init gets the plain name and has
    // to reach the same file.
    tvtest::WriteFile(plat::Path("/board/system.cfg"), text);
    ASSERT_EQ(Corv_Util_ParamParser_Init("/board/system.cfg"), 0);
  }
  void TearDown() override { Corv_Util_ParamParser_Free(); }
};

TEST_F(ParamParser, SectionsKeysAndNumbers) {
  Load("# board\n[OSD]\nStartX = 0x40\nWidth=1280 ; comment\nNeg = -3\n\n[Revision]\nHW = \"A 1\"\nKey=0xFFFFFFFF\n");
  int v = 0;
  EXPECT_TRUE(Corv_Util_ParamParser_GetInt("OSD", "StartX", &v));
  EXPECT_EQ(v, 0x40);
  EXPECT_TRUE(Corv_Util_ParamParser_GetInt("OSD", "Width", &v));
  EXPECT_EQ(v, 1280);
  EXPECT_TRUE(Corv_Util_ParamParser_GetInt("OSD", "Neg", &v));
  EXPECT_EQ(v, -3);
  EXPECT_TRUE(Corv_Util_ParamParser_GetInt("Revision", "Key", &v));
  // 0xFFFFFFFF does not fit a signed int; its 32 bits are kept, which reads as -1.
  EXPECT_EQ(v, -1);
  char s[16];
  EXPECT_TRUE(Corv_Util_ParamParser_GetString("Revision", "HW", s, sizeof s));
  EXPECT_STREQ(s, "A 1");
}

TEST_F(ParamParser, MissingKeysAndNonNumbers) {
  Load("[A]\nx = abc\n");
  int v = 77;
  EXPECT_FALSE(Corv_Util_ParamParser_GetInt("A", "y", &v));
  EXPECT_FALSE(Corv_Util_ParamParser_GetInt("B", "x", &v));
  EXPECT_FALSE(Corv_Util_ParamParser_GetInt("A", "x", &v));
  // Failed lookups leave the caller's value alone, so a default set beforehand survives.
  EXPECT_EQ(v, 77);
}

TEST_F(ParamParser, LongLineIsCutSafely) {
  std::string longv(10000, 'r');
  Load("[Revision]\nSW = " + longv + "\n");
  char small[8];
  std::memset(small, 'Z', sizeof small);
  EXPECT_TRUE(Corv_Util_ParamParser_GetString("Revision", "SW", small, sizeof small));
  // Eight bytes hold seven characters and the terminator; a value that is cut still counts as
  // found.
  EXPECT_EQ(std::string(small), "rrrrrrr");
}

TEST(ParamParserFile, MissingFileFails) { EXPECT_NE(Corv_Util_ParamParser_Init("/no/such.cfg"), 0); }

}  // namespace
