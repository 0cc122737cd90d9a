// The channel map reader: a good map, and each kind of bad map refused with the line it is on.
#include "sim/frontend_channels.h"

#include <string>

#include "tvtest/tvtest.h"

namespace {

// Mixes the accepted spellings: a whole-line # comment, a ; comment after a value, a blank line,
// and = with or without spaces. bs1 and ntsc1 leave out level and cn, and ntsc1 has no ts. The
// bad-map test also loads this text first, as the content that has to survive.
const char* kGood =
    "# the test network\n"
    "[uhf13]\n"
    "frequency = 473143   ; centre\n"
    "system = terrestrial\n"
    "ts = streams/ch13.ts\n"
    "level = 62.5\n"
    "cn = 28\n"
    "\n"
    "[bs1]\n"
    "frequency=1049480\n"
    "system=bs\n"
    "ts=/abs/bs1.ts\n"
    "[ntsc1]\n"
    "frequency = 91250\n"
    "system = analog\n";

TEST(FrontEndChannels, ReadsAMap) {
  sim::FrontEndChannels map;
  std::string error;
  ASSERT_TRUE(map.Parse(kGood, "/maps", &error)) << error;
  // Checked before the entries are indexed below; they are expected in the order of their sections
  // in the text.
  ASSERT_EQ(map.channels().size(), 3u);
  const sim::FrontEndChannel& a = map.channels()[0];
  EXPECT_EQ(a.name, "uhf13");
  EXPECT_EQ(a.frequency_khz, 473143u);
  EXPECT_EQ(a.system, sim::BroadcastSystem::kTerrestrial);
  // A relative ts is joined to the folder passed to Parse, while the absolute one of bs1 below
  // stays as written.
  EXPECT_EQ(a.ts_path, "/maps/streams/ch13.ts");
  EXPECT_DOUBLE_EQ(a.level_dbuv, 62.5);
  EXPECT_DOUBLE_EQ(a.cn_db, 28.0);
  const sim::FrontEndChannel& b = map.channels()[1];
  EXPECT_EQ(b.ts_path, "/abs/bs1.ts");
  EXPECT_DOUBLE_EQ(b.level_dbuv, 60.0);  // defaults
  EXPECT_DOUBLE_EQ(b.cn_db, 30.0);
  EXPECT_EQ(map.channels()[2].system, sim::BroadcastSystem::kAnalog);
  EXPECT_TRUE(map.channels()[2].ts_path.empty());

  // The tolerance is inclusive: 473393 is 250 kHz from uhf13 and matches, 473394 is 251 away and
  // does not. 1049000 is 480 kHz below bs1, so it matches only when kBs is among the systems asked
  // for.
  struct Case {
    std::initializer_list<sim::BroadcastSystem> systems;
    uint32_t khz, tolerance;
    const char* found;
  } cases[] = {
      {{sim::BroadcastSystem::kTerrestrial}, 473143, 0, "uhf13"},
      {{sim::BroadcastSystem::kTerrestrial}, 473393, 250, "uhf13"},
      {{sim::BroadcastSystem::kTerrestrial}, 473394, 250, nullptr},
      {{sim::BroadcastSystem::kAnalog}, 473143, 250, nullptr},  // wrong kind
      {{sim::BroadcastSystem::kBs, sim::BroadcastSystem::kCs}, 1049000, 2000, "bs1"},
      {{sim::BroadcastSystem::kCs}, 1049000, 2000, nullptr},
  };
  for (const Case& c : cases) {
    const sim::FrontEndChannel* f = map.Find(c.systems, c.khz, c.tolerance);
    // A null result becomes "(none)" on both sides, so a miss is compared like a name and never
    // dereferenced.
    EXPECT_EQ(f ? f->name : "(none)", c.found ? c.found : "(none)") << c.khz;
  }
}

TEST(FrontEndChannels, BadMapsNameTheLineAndKeepTheOldChannels) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"frequency = 1\n", "1: key outside a channel section"},
      {"[a]\nsystem = terrestrial\nts = x\n", "1: channel [a] has no frequency"},
      {"[a]\nfrequency = 473143\nts = x\n", "1: channel [a] has no system"},
      {"[a]\nfrequency = 473143\nsystem = terrestrial\n", "1: digital channel [a] has no ts"},
      {"[a]\nfrequency = 473143\nsystem = satellite\n", "3: unknown system \"satellite\""},
      {"[a]\nfrequency = 473.143\n", "2: frequency \"473.143\" is not a kHz number"},
      {"[a]\nfrequency = -5\n", "2: frequency \"-5\" is not a kHz number"},
      {"[a]\nfrequency = 0\n", "2: frequency \"0\" is not a kHz number"},
      {"[a]\nfrequency = 99999999999999999999\n", "2: frequency"},
      {"[a]\nlevel = loud\n", "2: level \"loud\" is not a dBuV number"},
      {"[a]\ncn = nan\n", "2: cn \"nan\" is not a dB number"},
      {"[a]\ncn = 1e9\n", "2: cn \"1e9\" is not a dB number"},
      {"[a]\nfrequncy = 1\n", "2: unknown key \"frequncy\""},
      {"[a]\nsystem = bs\nsystem = cs\n", "3: key \"system\" is given twice"},
      {"[a\n", "1: bad section line"},
      {"[ ]\n", "1: empty section name"},
      {"[a]\nfrequency = 1\nsystem = analog\n[a]\n", "4: channel [a] is given twice"},
      {"[a]\nnot a pair\n", "2: expected key = value"},
      {"[a]\nfrequency = 473143\nsystem = terrestrial\nts = x\n[b]\nfrequency = 473900\nsystem = terrestrial\nts = y\n",
       "5: channel [b] is within 1 MHz of [a]"},
  };
  sim::FrontEndChannels map;
  std::string error;
  ASSERT_TRUE(map.Parse(kGood, "/maps", &error));
  for (const Case& c : cases) {
    // Without this, a Parse that failed silently could pass on the text left by the row before.
    error.clear();
    EXPECT_FALSE(map.Parse(c.text, "/maps", &error)) << c.text;
    // rfind from position 0 tests for a prefix, so a row may give only the start of its message,
    // as the 20-digit frequency does.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    // The three channels of kGood must outlast every refused text.
    EXPECT_EQ(map.channels().size(), 3u);
  }
  // The same frequency in two systems is two channels.
  EXPECT_TRUE(map.Parse("[t]\nfrequency = 473143\nsystem = terrestrial\nts = x\n[n]\nfrequency = 473143\nsystem = analog\n",
                        "/maps", &error));
}

TEST(FrontEndChannels, LoadTakesStreamsFromTheMapsFolder) {
  const std::string dir = tvtest::Root() + "/maps";
  tvtest::WriteFile(dir + "/channels.ini", "[c]\nfrequency = 2053000\nsystem = cs\nts = cs24.ts\n");
  sim::FrontEndChannels map;
  std::string error;
  ASSERT_TRUE(map.Load(dir + "/channels.ini", &error)) << error;
  // Load gets no folder argument; it takes the folder from the map's own path.
  EXPECT_EQ(map.channels()[0].ts_path, dir + "/cs24.ts");
  EXPECT_FALSE(map.Load(dir + "/missing.ini", &error));
  EXPECT_NE(error.find("missing.ini: cannot read the channel map"), std::string::npos) << error;
  tvtest::WriteFile(dir + "/bad.ini", "[c]\nfrequency = 1\nsystem = cable\n");
  EXPECT_FALSE(map.Load(dir + "/bad.ini", &error));
  // Load puts the file name ahead of the line number that Parse reports; the unknown system is on
  // the third line.
  EXPECT_NE(error.find("bad.ini:3: unknown system"), std::string::npos) << error;
  // The channel from the first Load is still held after both an unreadable file and a bad one.
  EXPECT_EQ(map.channels().size(), 1u);
}

}  // namespace
