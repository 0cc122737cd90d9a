// The simulated front end's channel map: channels read with their defaults and resolved files, the
// lookup by frequency, and faults named by line that leave the last good map in place.
#include <gtest/gtest.h>

#include "sim/channel_map.h"
#include "tvtest/tvtest.h"

namespace {

const char kMap[] =
    "# three channels\n"
    "[UHF13]\n"
    "frequency = 473143\n"
    "system = terrestrial\n"
    "file = uhf13.ts\n"
    "level = 62.5\n"
    "cn = 31\n"
    "\n"
    "[UHF14]\n"
    "frequency = 479143\n"
    "system = terrestrial\n"
    "file = /abs/uhf14.ts\n"
    "\n"
    "[BS1]\n"
    "system = BS\n"
    "frequency = 1049480\n"
    "file = sat/bs1.ts\n";

TEST(ChannelMap, ReadsChannelsWithDefaultsAndResolvedFiles) {
  const std::string path = tvtest::Root() + "/net/channels.map";
  tvtest::WriteFile(path, kMap);
  sim::ChannelMap map;
  std::string error;
  ASSERT_TRUE(map.Load(path, &error)) << error;
  ASSERT_EQ(map.channels().size(), 3u);
  const sim::ChannelMapEntry& a = map.channels()[0];
  EXPECT_EQ(a.name, "UHF13");
  EXPECT_EQ(a.line, 2);
  EXPECT_EQ(a.frequency_khz, 473143u);
  EXPECT_EQ(a.system, sim::DeliverySystem::kTerrestrial);
  EXPECT_EQ(a.file, tvtest::Root() + "/net/uhf13.ts");
  EXPECT_DOUBLE_EQ(a.level_dbuv, 62.5);
  EXPECT_DOUBLE_EQ(a.cn_db, 31);
  EXPECT_EQ(map.channels()[1].file, "/abs/uhf14.ts");
  EXPECT_DOUBLE_EQ(map.channels()[1].level_dbuv, 60);
  EXPECT_DOUBLE_EQ(map.channels()[1].cn_db, 30);
  EXPECT_EQ(map.channels()[2].system, sim::DeliverySystem::kBs);
  EXPECT_EQ(map.channels()[2].file, tvtest::Root() + "/net/sat/bs1.ts");
}

TEST(ChannelMap, FindsTheNearestChannelOfTheSystemWithinTheTolerance) {
  sim::ChannelMap map;
  std::string error;
  ASSERT_TRUE(map.Parse(kMap, "", &error)) << error;
  struct Case {
    sim::DeliverySystem system;
    uint32_t khz, tolerance;
    const char* name;  // null: none
  } cases[] = {
      {sim::DeliverySystem::kTerrestrial, 473143, 0, "UHF13"},
      {sim::DeliverySystem::kTerrestrial, 473000, 0, nullptr},
      {sim::DeliverySystem::kTerrestrial, 473000, 200, "UHF13"},
      {sim::DeliverySystem::kTerrestrial, 477000, 3000, "UHF14"},
      {sim::DeliverySystem::kBs, 473143, 1000, nullptr},
      {sim::DeliverySystem::kBs, 1049480, 0, "BS1"},
      {sim::DeliverySystem::kCs, 1049480, 0, nullptr},
  };
  for (const Case& c : cases) {
    const sim::ChannelMapEntry* e = map.Find(c.system, c.khz, c.tolerance);
    if (c.name) {
      ASSERT_NE(e, nullptr) << c.khz;
      EXPECT_EQ(e->name, c.name);
    } else {
      EXPECT_EQ(e, nullptr) << c.khz;
    }
  }
}

TEST(ChannelMap, FaultsNameTheLineAndKeepTheLastGoodMap) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"frequency = 1\n", "line 1: a key outside of a [channel] section"},
      {"[a]\nfrequency = 4.5\nsystem = BS\nfile = x\n", "line 2: frequency is a whole number of kHz"},
      {"[a]\nfrequency = 100\nsystem = cable\nfile = x\n", "line 3: system is terrestrial, BS or CS, not 'cable'"},
      {"[a]\nfrequency = 100\nsystem = BS\nfile = x\nlevel = loud\n", "line 5: level is a number of dBuV"},
      {"[a]\nfrequency = 100\nsystem = BS\nfile = x\ncn = 1e999\n", "line 5: cn is a number of dB"},
      {"[a]\nfrequency = 100\nsystem = BS\nfile = x\ncolour = red\n", "line 5: unknown key 'colour'"},
      {"[a]\nsystem = BS\nfile = x\n", "line 1: [a] has no frequency"},
      {"[a]\nfrequency = 100\nfile = x\n", "line 1: [a] has no system"},
      {"[a]\nfrequency = 100\nsystem = BS\n", "line 1: [a] has no file"},
      {"[a]\nfrequency = 100\nsystem = BS\nfile = x\n[b]\nfrequency = 100\nsystem = BS\nfile = y\n",
       "line 5: [b] has the frequency of [a]"},
  };
  sim::ChannelMap map;
  std::string error;
  ASSERT_TRUE(map.Parse(kMap, "", &error));
  for (const Case& c : cases) {
    EXPECT_FALSE(map.Parse(c.text, "", &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(map.channels().size(), 3u) << "the last good map stays";
  }
  EXPECT_FALSE(map.Load(tvtest::Root() + "/missing.map", &error));
  EXPECT_EQ(error, tvtest::Root() + "/missing.map: cannot be read");
  // The same frequency on two systems is two channels.
  EXPECT_TRUE(map.Parse("[a]\nfrequency = 100\nsystem = BS\nfile = x\n[b]\nfrequency = 100\nsystem = CS\nfile = y\n",
                        "", &error))
      << error;
}

}  // namespace
