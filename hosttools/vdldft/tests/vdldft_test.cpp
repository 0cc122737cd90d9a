/*
 * Tests the text format from three sides: compiled bytes are looked up through the library's own
 * item functions, damaged texts must give the expected message, and the built program is run
 * through the shell for its files and exit codes. One sample description serves the lookup, the
 * round trip and the program test, so a change to it has to be matched in the expected bytes of
 * the first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Utility.h"
#include "tvtest/tvtest.h"
#include "vdldft_text.h"

namespace {

// A raw string, so the backslashes reach the parser as written: \0 is two characters here and does
// not end the literal. The sample covers nesting, width changes within an item, string escapes, a
// continued line, an empty item and comments.
const char kSample[] = R"(# Defaults of the audio layer.
Audio {
  Volume = u32 20          # a word
  Mode {
    Bass = s16 -5 u8 255 0x7F
    Name = "Std \"A\"\t\x01\0"
  }
  Curve = u16 0 10 0xFFFF \
          -1 40
  Empty =
}
Version = u8 1 2 3 u32 0x01020304 -2
)";

// Bytes of an item found through the library's lookup.
std::vector<uint8_t> Item(void* container, const char* name) {
  // An item that exists but is empty gives a pointer with size 0 and so an empty vector, which the
  // marker below keeps apart from a missing item.
  unsigned int size = 0;
  auto* p = static_cast<uint8_t*>(Corv_Util_DM_GetItemSize(container, name, &size));
  if (!p) return {0xEE, 0xEE};  // marks "not found"
  return std::vector<uint8_t>(p, p + size);
}

TEST(Vdldft, TheDescriptionBecomesItemsTheLibraryFinds) {
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(vdldft::Compile(kSample, file, &error)) << error;
  // The file is registered and later unregistered by the address of its bytes, so the vector must
  // not be resized in between.
  ASSERT_EQ(Corv_Util_DM_Register(file.data(), static_cast<unsigned>(file.size())), 0);
  void* audio = Corv_Util_DM_GetItem(file.data(), "Audio");
  ASSERT_NE(audio, nullptr);
  void* mode = Corv_Util_DM_GetItem(audio, "Mode");
  EXPECT_EQ(Item(audio, "Volume"), (std::vector<uint8_t>{0, 0, 0, 20}));
  // -5 takes two bytes as s16, then the switch to u8 makes 255 and 0x7F one byte each.
  EXPECT_EQ(Item(mode, "Bass"), (std::vector<uint8_t>{0xFF, 0xFB, 0xFF, 0x7F}));
  EXPECT_EQ(Item(mode, "Name"), (std::vector<uint8_t>{'S', 't', 'd', ' ', '"', 'A', '"', '\t', 1, 0}));
  // 0xFFFF and -1 give the same two bytes, and the value after the backslash still belongs to this
  // item with its u16 width.
  EXPECT_EQ(Item(audio, "Curve"), (std::vector<uint8_t>{0, 0, 0, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0, 40}));
  EXPECT_EQ(Item(audio, "Empty"), std::vector<uint8_t>{});
  EXPECT_EQ(Item(file.data(), "Version"), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE}));
  Corv_Util_DM_Unregister(file.data());
}

TEST(Vdldft, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"A {\n  B = 1\n", "line 2: container \"A\" is not closed"},
      {"A = 1\n}\n", "line 2: } without an open container"},
      {"A = u8 256\n", "line 1: \"256\" does not fit in 8 bits"},
      {"A = u8 -129\n", "line 1: \"-129\" does not fit in 8 bits"},
      {"A = u16 0x10000\n", "does not fit in 16 bits"},
      {"A = 99999999999\n", "does not fit in 32 bits"},
      {"\n\nA = 12ab\n", "line 3: bad number \"12ab\""},
      {"A = 0x\n", "bad number"},
      {"A = \"abc\n", "string without its closing quote"},
      {"A = \"\\q\"\n", "unknown escape \\q"},
      {"A = \"\\x4\"\n", "\\x needs two hexadecimal digits"},
      {"A\n", "\"A\" needs \"{\" or \"=\""},
      {"A : 1\n", "\"A\" needs \"{\" or \"=\""},
      {"A { B = 1\n}\n", "text after {"},
      {"= 1\n", "an item name was expected"},
      {"X {\n A = 1\n A = 2\n}\n", "X/A: duplicate item name"},
      {"A = 1 \\\n  2 \\\n  zz\n", "line 1: bad number \"zz\""},
  };
  // Messages are matched as a part of the error, so a case may leave out the line number or the
  // rest of the wording.
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(vdldft::Compile(c.text, out, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(Vdldft, ADumpCompilesBackToTheSameFile) {
  std::vector<uint8_t> file, again;
  std::string text, error;
  // The sample ends with a newline, so Long begins a line of its own. Its 18 bytes exceed the 16
  // that a dump puts on one line, which brings a continued line into the round trip.
  ASSERT_TRUE(vdldft::Compile(kSample + std::string("Long = u8") + std::string(40, ' ') + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n", file, &error)) << error;
  ASSERT_TRUE(vdldft::Dump(file, text, &error)) << error;
  ASSERT_TRUE(vdldft::Compile(text, again, &error)) << error << "\n" << text;
  EXPECT_EQ(again, file);
  // Damages the first byte, which the decoder must refuse.
  file[0] = 'X';
  EXPECT_FALSE(vdldft::Dump(file, text, &error));
}

// Runs the program through the shell, so args may hold a redirection such as ">file". Each run
// overwrites stderr.txt. The result is the exit code, or -1 if the program did not exit normally.
int RunTool(const std::string& args) {
  std::string command = std::string(VDLDFT_PROGRAM) + " " + args + " 2>" + tvtest::Root() + "/stderr.txt";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Vdldft, TheProgramWritesTheFileAndReportsMistakes) {
  const std::string dir = tvtest::Root();
  tvtest::WriteFile(dir + "/vdl_dft.txt", kSample);
  ASSERT_EQ(RunTool(dir + "/vdl_dft.txt " + dir + "/Misc/vdl_dft.bin"), 0);
  std::vector<uint8_t> built = tvtest::ReadFile(dir + "/Misc/vdl_dft.bin");
  std::vector<uint8_t> expected;
  // Passing nullptr also covers callers that want no error text.
  ASSERT_TRUE(vdldft::Compile(kSample, expected, nullptr));
  EXPECT_EQ(built, expected);
  EXPECT_EQ(RunTool("--dump " + dir + "/Misc/vdl_dft.bin >" + dir + "/dump.txt"), 0);
  std::vector<uint8_t> dumped = tvtest::ReadFile(dir + "/dump.txt");
  std::vector<uint8_t> again;
  ASSERT_TRUE(vdldft::Compile(std::string(dumped.begin(), dumped.end()), again, nullptr));
  EXPECT_EQ(again, expected);

  tvtest::WriteFile(dir + "/bad.txt", "A {\n");
  EXPECT_EQ(RunTool(dir + "/bad.txt " + dir + "/bad.bin"), 1);
  // Has to be read before the next RunTool, which replaces the file.
  std::vector<uint8_t> err = tvtest::ReadFile(dir + "/stderr.txt");
  EXPECT_NE(std::string(err.begin(), err.end()).find("bad.txt: line 1: container \"A\" is not closed"), std::string::npos);
  // A missing input is a failed run and gives 1; no arguments at all is wrong usage and gives 2.
  EXPECT_EQ(RunTool(dir + "/missing.txt " + dir + "/x.bin"), 1);
  EXPECT_EQ(RunTool(""), 2);
}

}  // namespace
