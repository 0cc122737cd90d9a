// The simulated front end's channel map: channels of the four systems read with their defaults and
// resolved files, the lookup over a set of systems within a tolerance, the limits a map is held to,
// and faults named by line that leave the last good map in place.
#include <gtest/gtest.h>

#include <initializer_list>

#include "sim/channel_map.h"
#include "tvtest/tvtest.h"

namespace {

using sim::DeliverySystem;

// Exercises the simulator's channel map by loading it from disk or parsing it as text, then
// reading back its channels, lookups and error strings. Load reads a file, takes relative stream
// names from the map's own directory and puts the path before a parse fault; Parse takes the text
// itself. This text feeds three of the tests, so changing it shifts their indexes, line numbers
// and channel counts. It mixes key orders, leaves out optional keys and puts sections next to each
// other with no blank line, so a successful read covers those forms too.
const char kMap[] =
    "# five channels\n"
    "[UHF13]\n"
    "frequency = 473143\n"
    "system = terrestrial\n"
    "file = uhf13.ts\n"
    "level = 62.5\n"
    "cn = 31\n"
    "\n"
    "[UHF14]\n"
    "frequency = 479143\n"
    "system = Terrestrial\n"
    "file = /abs/uhf14.ts\n"
    "\n"
    "[BS1]\n"
    "system = BS\n"
    "frequency = 1049480\n"
    "file = sat/bs1.ts\n"
    "[CS24]\n"
    "frequency = 2053000\n"
    "system = cs\n"
    "file = cs24.ts\n"
    "[NTSC1]\n"
    "frequency = 91250\n"
    "system = analog\n";

// Goes through Load rather than Parse because relative file names need a real map path: "uhf13.ts"
// in <root>/net/channels.map becomes <root>/net/uhf13.ts, while "/abs/uhf14.ts" stays as written.
TEST(ChannelMap, ReadsChannelsWithDefaultsAndResolvedFiles) {
  const std::string path = tvtest::Root() + "/net/channels.map";
  tvtest::WriteFile(path, kMap);
  sim::ChannelMap map;
  std::string error;
  ASSERT_TRUE(map.Load(path, &error)) << error;
  // Fatal on purpose: the checks below index entries 0 to 4, in the order the sections stand in
  // the text.
  ASSERT_EQ(map.channels().size(), 5u);
  const sim::ChannelMapEntry& a = map.channels()[0];
  EXPECT_EQ(a.name, "UHF13");
  EXPECT_EQ(a.line, 2);
  EXPECT_EQ(a.frequency_khz, 473143u);
  EXPECT_EQ(a.system, DeliverySystem::kTerrestrial);
  EXPECT_EQ(a.file, tvtest::Root() + "/net/uhf13.ts");
  EXPECT_DOUBLE_EQ(a.level_dbuv, 62.5);
  EXPECT_DOUBLE_EQ(a.cn_db, 31);
  EXPECT_EQ(map.channels()[1].system, DeliverySystem::kTerrestrial);
  EXPECT_EQ(map.channels()[1].file, "/abs/uhf14.ts");
  // [UHF14] gives neither level nor cn, so 60 and 30 here are the defaults. [UHF13] sets values
  // that differ from both, which tells a value read from one filled in.
  EXPECT_DOUBLE_EQ(map.channels()[1].level_dbuv, 60);
  EXPECT_DOUBLE_EQ(map.channels()[1].cn_db, 30);
  EXPECT_EQ(map.channels()[2].system, DeliverySystem::kBs);
  EXPECT_EQ(map.channels()[2].file, tvtest::Root() + "/net/sat/bs1.ts");
  EXPECT_EQ(map.channels()[3].system, DeliverySystem::kCs);
  const sim::ChannelMapEntry& analog = map.channels()[4];
  EXPECT_EQ(analog.system, DeliverySystem::kAnalog);
  EXPECT_EQ(analog.frequency_khz, 91250u);
  EXPECT_TRUE(analog.file.empty()) << "an analog channel carries no stream";
}

// Each spelling goes into an otherwise complete one-section map. The file key is needed by the
// systems other than analog; the analog rows show that an analog channel may carry one as well.
TEST(ChannelMap, SystemNamesAreReadInAnyCase) {
  struct Case {
    const char* name;
    DeliverySystem system;
  } cases[] = {
      {"terrestrial", DeliverySystem::kTerrestrial}, {"TERRESTRIAL", DeliverySystem::kTerrestrial},
      {"BS", DeliverySystem::kBs},                   {"bs", DeliverySystem::kBs},
      {"Cs", DeliverySystem::kCs},                   {"analog", DeliverySystem::kAnalog},
      {"ANALOG", DeliverySystem::kAnalog},
  };
  for (const Case& c : cases) {
    sim::ChannelMap map;
    std::string error;
    // A failed parse would leave this fresh map with no channel to index, so it ends the test
    // here.
    ASSERT_TRUE(map.Parse(std::string("[a]\nfrequency = 1000\nfile = x\nsystem = ") + c.name + "\n", "", &error))
        << c.name << ": " << error;
    EXPECT_EQ(map.channels()[0].system, c.system) << c.name;
  }
}

// A channel matches when its system is in the set and its distance is at most the tolerance; of
// several matches the nearest wins. At 476000 UHF13 is 2857 kHz away and UHF14 3143, so UHF13 is
// found; at 476200 the distances are 3057 and 2943, and UHF14 is.
TEST(ChannelMap, FindsTheNearestChannelOfTheSystemsWithinTheTolerance) {
  sim::ChannelMap map;
  std::string error;
  ASSERT_TRUE(map.Parse(kMap, "", &error)) << error;
  const auto T = DeliverySystem::kTerrestrial, A = DeliverySystem::kAnalog, B = DeliverySystem::kBs,
             C = DeliverySystem::kCs;
  struct Case {
    // The lists' backing arrays live as long as the table, because it is brace-initialised in
    // place; a Case copied out of this scope would be left with a dangling list.
    std::initializer_list<DeliverySystem> systems;
    uint32_t khz, tolerance;
    const char* name;  // null: none
  } cases[] = {
      {{T}, 473143, 0, "UHF13"},
      {{T}, 473000, 0, nullptr},
      {{T}, 473000, 200, "UHF13"},
      {{T}, 473393, 250, "UHF13"},  // the tolerance is inclusive
      {{T}, 473394, 250, nullptr},
      {{T}, 476000, 5000, "UHF13"},  // both within it: the nearer one
      {{T}, 476200, 5000, "UHF14"},
      {{A}, 473143, 250, nullptr},  // another system
      {{A}, 91250, 250, "NTSC1"},
      {{T}, 91250, 250, nullptr},
      {{T, A}, 91300, 250, "NTSC1"},
      {{B}, 473143, 1000, nullptr},
      {{B}, 1049480, 0, "BS1"},
      {{C}, 1049480, 0, nullptr},
      {{B, C}, 1049000, 2000, "BS1"},
      {{B, C}, 2052000, 2000, "CS24"},
      {{C}, 1049000, 2000, nullptr},
  };
  for (const Case& c : cases) {
    const sim::ChannelMapEntry* e = map.Find(c.systems, c.khz, c.tolerance);
    // A miss is a null pointer, so both sides turn it into "(none)"; the comparison is then one of
    // text, and a failure prints readable names.
    EXPECT_EQ(e ? e->name : "(none)", c.name ? c.name : "(none)") << c.khz << " +- " << c.tolerance;
  }
}

// Accepts the extreme values themselves: 1 and 4000000 kHz, level -20 and 140, cn -20 and 60, and
// a spacing of exactly 1000 kHz. Leading zeros do not make a number octal, and a map of comments
// alone is valid with no channels.
TEST(ChannelMap, MapsAtTheLimitsAreRead) {
  struct Case {
    const char* text;
    size_t channels;
  } cases[] = {
      // The same frequency in two systems is two channels.
      {"[a]\nfrequency = 100\nsystem = BS\nfile = x\n[b]\nfrequency = 100\nsystem = CS\nfile = y\n", 2},
      {"[t]\nfrequency = 91250\nsystem = terrestrial\nfile = x\n[n]\nfrequency = 91250\nsystem = analog\n", 2},
      // Channels of one system 1 MHz apart.
      {"[a]\nfrequency = 473143\nsystem = terrestrial\nfile = x\n[b]\nfrequency = 474143\nsystem = terrestrial\n"
       "file = y\n",
       2},
      {"[a]\nfrequency = 1\nsystem = analog\nlevel = -20\ncn = -20\n", 1},
      {"[a]\nfrequency = 4000000\nsystem = analog\nlevel = 140\ncn = 60\n", 1},
      {"[a]\nfrequency = 0091250\nsystem = analog\n", 1},
      {"# nothing on air\n", 0},
  };
  for (const Case& c : cases) {
    sim::ChannelMap map;
    std::string error;
    EXPECT_TRUE(map.Parse(c.text, "", &error)) << c.text << " gave: " << error;
    EXPECT_EQ(map.channels().size(), c.channels) << c.text;
  }
}

TEST(ChannelMap, FaultsNameTheLineAndKeepTheLastGoodMap) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"frequency = 1\n", "line 1: a key outside of a [channel] section"},
      {"[a\n", "line 1: a section header ends with ']'"},
      {"[ ]\n", "line 1: a section needs a name"},
      {"[a]\nnot a pair\n", "line 2: expected \"key = value\", a [section] or a comment"},
      {"[a]\nsystem = bs\nsystem = cs\n", "line 3: key 'system' given twice in one section"},
      {"[a]\nfrequency = 91250\nsystem = analog\n[a]\nfrequency = 97250\nsystem = analog\n",
       "line 4: [a] is given twice"},
      {"[a]\nfrequency = 4.5\n", "line 2: frequency is a whole number of kHz from 1 to 4000000, not '4.5'"},
      {"[a]\nfrequency = 0\n", "line 2: frequency is a whole number of kHz from 1 to 4000000, not '0'"},
      {"[a]\nfrequency = -5\n", "line 2: frequency is a whole number of kHz from 1 to 4000000, not '-5'"},
      {"[a]\nfrequency = +5\n", "line 2: frequency is a whole number of kHz from 1 to 4000000, not '+5'"},
      {"[a]\nfrequency = 0x1F\n", "line 2: frequency is a whole number of kHz from 1 to 4000000, not '0x1F'"},
      {"[a]\nfrequency = 4000001\n", "line 2: frequency is a whole number of kHz from 1 to 4000000, not '4000001'"},
      {"[a]\nfrequency = 99999999999999999999\n",
       "line 2: frequency is a whole number of kHz from 1 to 4000000, not '99999999999999999999'"},
      // A comment after a value is part of it.
      {"[a]\nfrequency = 473143 ; centre\n",
       "line 2: frequency is a whole number of kHz from 1 to 4000000, not '473143 ; centre'"},
      {"[a]\nfrequency = 100\nsystem = cable\nfile = x\n", "line 3: system is terrestrial, BS, CS or analog, not 'cable'"},
      {"[a]\nsystem = satellite\n", "line 2: system is terrestrial, BS, CS or analog, not 'satellite'"},
      {"[a]\nfile = \n", "line 2: file names a .ts file"},
      {"[a]\nlevel = loud\n", "line 2: level is a number of dBuV from -20 to 140, not 'loud'"},
      {"[a]\nlevel = 140.5\n", "line 2: level is a number of dBuV from -20 to 140, not '140.5'"},
      {"[a]\nlevel = -21\n", "line 2: level is a number of dBuV from -20 to 140, not '-21'"},
      {"[a]\ncn = 1e999\n", "line 2: cn is a number of dB from -20 to 60, not '1e999'"},
      {"[a]\ncn = nan\n", "line 2: cn is a number of dB from -20 to 60, not 'nan'"},
      {"[a]\ncn = 61\n", "line 2: cn is a number of dB from -20 to 60, not '61'"},
      {"[a]\nfrequency = 100\nsystem = BS\nfile = x\ncolour = red\n", "line 5: unknown key 'colour'"},
      {"[a]\nfrequency = 100\nsystem = BS\nts = x\n", "line 4: unknown key 'ts'"},
      {"[a]\nsystem = BS\nfile = x\n", "line 1: [a] has no frequency"},
      {"[a]\nfrequency = 100\nfile = x\n", "line 1: [a] has no system"},
      {"[a]\nfrequency = 100\nsystem = BS\n", "line 1: [a] has no file"},
      {"[a]\nfrequency = 473143\nsystem = terrestrial\n", "line 1: [a] has no file"},
      {"[a]\nfrequency = 100\nsystem = BS\nfile = x\n[b]\nfrequency = 100\nsystem = BS\nfile = y\n",
       "line 5: [b] is less than 1 MHz from [a]"},
      {"[a]\nfrequency = 473143\nsystem = terrestrial\nfile = x\n[b]\nfrequency = 474142\nsystem = terrestrial\n"
       "file = y\n",
       "line 5: [b] is less than 1 MHz from [a]"},
      {"[a]\nfrequency = 91250\nsystem = analog\n[b]\nfrequency = 97250\nsystem = analog\n[c]\nfrequency = 91750\n"
       "system = analog\n",
       "line 7: [c] is less than 1 MHz from [a]"},
  };
  // One map serves the whole table, so each refused text meets the same five channels; a new map
  // per case could not show that they survive.
  sim::ChannelMap map;
  std::string error;
  ASSERT_TRUE(map.Parse(kMap, "", &error));
  for (const Case& c : cases) {
    // Cleared so that a message left by the previous case cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(map.Parse(c.text, "", &error)) << c.text;
    EXPECT_EQ(error, c.error);
    // The faulty texts hold three sections at most, so a map replaced even in part would show
    // another count.
    EXPECT_EQ(map.channels().size(), 5u) << "the last good map stays";
  }
}

TEST(ChannelMap, LoadReadsMapsUpToTheSizeBoundAndNamesTheFile) {
  const std::string dir = tvtest::Root() + "/maps";
  // Padded below with a comment line of '#' and its newline: the size of this text, plus the bound
  // less that size less 1, plus 1, comes to the bound exactly, and the channel count stays 1.
  const std::string one = "[c]\nfrequency = 2053000\nsystem = cs\nfile = cs24.ts\n";
  sim::ChannelMap map;
  std::string error;
  // A map of exactly the bound is read; one byte more is refused, and so is a missing map.
  std::string big = one + std::string(sim::ChannelMap::kMaxFileSize - one.size() - 1, '#') + "\n";
  tvtest::WriteFile(dir + "/big.map", big);
  ASSERT_TRUE(map.Load(dir + "/big.map", &error)) << error;
  ASSERT_EQ(map.channels().size(), 1u);
  EXPECT_EQ(map.channels()[0].file, dir + "/cs24.ts");
  // The extra byte is a blank line, which the format allows, so the refusal comes from the size
  // alone.
  tvtest::WriteFile(dir + "/big.map", big + "\n");
  EXPECT_FALSE(map.Load(dir + "/big.map", &error));
  EXPECT_EQ(error, dir + "/big.map: cannot be read (missing, unreadable or over 1 MiB)");
  EXPECT_FALSE(map.Load(dir + "/missing.map", &error));
  EXPECT_EQ(error, dir + "/missing.map: cannot be read (missing, unreadable or over 1 MiB)");
  tvtest::WriteFile(dir + "/bad.map", "[c]\nfrequency = 1\nsystem = cable\n");
  EXPECT_FALSE(map.Load(dir + "/bad.map", &error));
  EXPECT_EQ(error, dir + "/bad.map: line 3: system is terrestrial, BS, CS or analog, not 'cable'");
  // Three refusals in a row, for size, absence and content, have not emptied the map loaded at the
  // start.
  EXPECT_EQ(map.channels().size(), 1u) << "the last good map stays";
}

}  // namespace
