// splashset-b: without a store the logo follows the panel id alone; "LogoSelect" is never read.
#include "splashset_fixture.h"

namespace {

using splashtest::Splash;

// Panel 8 is the telling case: types 2 and 0 must both give logo3, where a build that reads the
// key would give logo1 for 2.
TEST_F(Splash, LogoSelectIsNotRead) {
  struct Case {
    const char* config;
    const char* name;
  } const cases[] = {
      {"[Display]\nPanelType = 8\nLogoSelect = 2\n", "/opt/logo3.yuv"},
      {"[Display]\nPanelType = 8\nLogoSelect = 0\n", "/opt/logo3.yuv"},
      {"[Display]\nPanelType = 3\nLogoSelect = 2\n", "/opt/logo4.yuv"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.config);
    testing::internal::CaptureStdout();
    EXPECT_EQ(splashset_Init("x", 640, 480), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(pLogoFileName, c.name) << c.config;
    // splashset_GetLogoSelect prints "logo type" before its look-up, so the missing text shows it
    // was not called.
    EXPECT_EQ(out.find("logo type"), std::string::npos);
    EXPECT_NE(out.find("PanelTypeIndex = ["), std::string::npos);
  }
}

}  // namespace
