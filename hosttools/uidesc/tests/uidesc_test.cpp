// The UI description compiler: sources compile to the bytes the pelo_testing writers lay out for
// the same tables, the board's own description compiles with its fixed entries in place, and
// damaged sources are refused with their file and line, the tool writing nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "pelo_testing/ui_files.h"
#include "tvtest/program.h"
#include "tvtest/tvtest.h"
#include "uidesc.h"

namespace {

using Files = std::map<std::string, std::string>;

// Outcome of one in-memory compile. The outputs are keyed by name so a test can pick one by file
// name. The map drops their order, and outputs sharing a name collapse into one.
struct Compiled {
  bool ok = false;
  std::string error;
  std::map<std::string, uidesc::Bytes> files;
};

// Compiles from a map in place of a folder. A name that is not in the map makes the reader return
// false, just as an unreadable file would; the gone.form case below gets its error this way. The
// list must be stored under the name resource.list, because that is the name handed to Compile.
Compiled CompileFiles(const Files& sources) {
  auto read = [&sources](const std::string& name, std::string* text) {
    auto found = sources.find(name);
    if (found == sources.end()) return false;
    *text = found->second;
    return true;
  };
  std::vector<uidesc::OutputFile> out;
  Compiled c;
  c.ok = uidesc::Compile("resource.list", read, &out, &c.error);
  for (auto& f : out) c.files[f.name] = f.bytes;
  return c;
}

// Entry numbers follow list order from 1: osd is 1, strings 2, font 3 and look 4. "at 7" then
// moves screen to 7, and colours takes the next number, 8. The expected bytes below contain these
// numbers, so moving a line here changes them. Good() supplies no text for the font, so the
// compile has to succeed without reading it.
const char kList[] =
    "bin osd main.osd\n"
    "str strings ja.strings\n"
    "fnt font ../fonts/ipag.tbf\n"
    "bin look look.anim\n"
    "bin screen screen.form at 7\n"
    "pal colours main.pal\n";

// The sound set of sources, from which the damaged cases replace one file at a time. The sources
// refer to one another: @screen resolves to entry 7, @font to 3 and @look to 4, while $key is the
// constant defined in main.osd and &BB the binding declared there. Renaming an entry, a constant
// or a binding therefore means changing the sources that use it too.
Files Good() {
  return {{"resource.list", kList},
          {"main.osd",
           "layout 960 540\ncanvas 960 540\ncolours 5\nslot DataA\nslot DataB\nbinding BB DataB\n"
           "define key 0x100011\n"
           "global\nS = newSession() F = newForm(@screen, 1)\n.end\n"
           "command $key\nS.Command(@cmd.up)\n.end\n"},
          {"ja.strings", "# a comment\n映像\nabc\n"},
          {"look.anim",
           "timeline 0\nwidgetslots 1\nset width 100\n"
           "widget text slot 0 {\n  set font @font\n  animate color 0 0:0x102030 5:0xFFFFFF:2\n}\n"},
          {"screen.form",
           "timeout 5000 1\nlink 1 2 link.focusbox\n"
           "on event.key cmd.ok -1\nOSD.Event(12)\n.end\n"
           "control memo 1 10 20 300 40 &BB 0 3 @look 0 0 0 0 0 0 0 300 40 {\n"
           "  control focusbox 2 0 0 10 10 none 0 0 0 0 none 0 0\n}\n"},
          {"main.pal", "102030\n80FFFFFF\n"}};
}

// Builds the same tables by hand through the pelo_testing writers and compares whole files, so a
// difference in a single byte fails. The tables hold the resolved numbers, which makes this test
// the check on how names in the sources turn into numbers.
TEST(Uidesc, SourcesCompileToTheWritersBytesForTheSameTables) {
  const Compiled c = CompileFiles(Good());
  ASSERT_TRUE(c.ok) << c.error;

  pelotest::OsdFile osd;
  osd.slots = {"DataA", "DataB"};
  // The binding stores the position of its slot counted from 0: DataB is the second slot, so BB
  // gets 1.
  osd.bindings = {{"BB", 1}};
  // Names are replaced inside the script text itself: @screen becomes the decimal text 7, while
  // the rest of the line stays as written.
  osd.globalChunk = pelotest::Text("S = newSession() F = newForm(7, 1)\n");
  // $key gives the command number 0x100011. In script text @cmd.up is written as a signed decimal:
  // 0x80000001 read as a signed 32-bit value is -2147483647.
  osd.commands = {{0x100011, pelotest::Text("S.Command(-2147483647)\n")}};
  EXPECT_EQ(c.files.at("osd.bin"), pelotest::BuildOsdFile(osd));

  EXPECT_EQ(c.files.at("strings.str"), pelotest::BuildStringTable({u"映像", u"abc"}));

  pelotest::AnimationFile look;
  look.timelines = {0};
  look.widgetSlots = 1;
  // A "set" outside a widget block belongs to the layer: width is attribute 4, with the constant
  // 100.
  look.layerAttributes = {pelotest::Constant(4, 100)};
  pelotest::AnimationFile::Widget text;
  text.classId = 4;
  text.slot = 0;
  pelotest::AnimationFile::Key from, to;
  // The key "0:0x102030" has no third part, so both directions get 1. In "5:0xFFFFFF:2" the third
  // part is given, and the 2 goes to forward and backward alike.
  from.forward = from.backward = 1;
  from.value = 0x102030;
  to.time = 5;
  to.value = 0xFFFFFF;
  to.forward = to.backward = 2;
  // Attributes stay in source order: font (24) is the constant 3, the entry number of @font, then
  // color (16) is animated on timeline 0 between the two keys.
  text.attributes = {pelotest::Constant(24, 3), pelotest::Animated(16, 0, {from, to})};
  look.widgets = {text};
  EXPECT_EQ(c.files.at("look.bin"), pelotest::BuildAnimationFile(look));

  pelotest::FormFile form;
  form.timeout = 5000;
  form.links = {pelotest::FormLink(1, 2, 1)};
  // The same kind of command name is a plain 32-bit number here, not script text: event.key
  // becomes 2 and cmd.ok becomes 0x80000005. The -1 passes through as it is.
  form.commands = {{2, 0x80000005u, -1, pelotest::Text("OSD.Event(12)\n")}};
  pelotest::FormFile::Control memo;
  memo.classId = 4;
  memo.controlId = 1;
  memo.x = 10;
  memo.y = 20;
  memo.width = 300;
  memo.height = 40;
  // The words after the control's rectangle, in order: &BB gives 0 because it is the first
  // binding, not 1, which is the slot it points to. @look gives entry number 4, and the plain
  // numbers are kept.
  memo.parameters = {0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 300, 40};
  pelotest::FormFile::Control box;
  box.classId = 1;
  box.controlId = 2;
  box.width = box.height = 10;
  // "none" is stored as 0xFFFF, which keeps it apart from 0, a valid binding position.
  box.parameters = {0xFFFF, 0, 0, 0, 0, 0xFFFF, 0, 0};
  // The assignment copies box, so box has to be complete before this line; the same holds for memo
  // and form.controls below.
  memo.children = {box};
  form.controls = {memo};
  EXPECT_EQ(c.files.at("screen.bin"), pelotest::BuildFormFile(form));

  pelotest::PaletteColour first, second;
  // Six digits carry no blending value, so it becomes 0xFF. With eight digits the first pair is
  // the blending: 80FFFFFF gives 0x80 and then white.
  first.red = 0x10, first.green = 0x20, first.blue = 0x30, first.blending = 0xFF;
  second.red = second.green = second.blue = 0xFF, second.blending = 0x80;
  EXPECT_EQ(c.files.at("colours.pal"), pelotest::BuildPaletteFile({first, second}));

  // Entries 5 and 6 fill the gap before the form at 7; the font is listed as it is.
  EXPECT_EQ(c.files.at("resource.rs"),
            pelotest::BuildResourceIndex({{"bin", "osd.bin"},
                                          {"str", "strings.str"},
                                          {"fnt", "../fonts/ipag.tbf"},
                                          {"bin", "look.bin"},
                                          {"bin", "pad.bin"},
                                          {"bin", "pad.bin"},
                                          {"bin", "screen.bin"},
                                          {"pal", "colours.pal"}}));
}

// Each case swaps one file of Good() for a damaged text and compares the full message, so
// rewording an error in the compiler means changing it here too. Line numbers count within the
// replaced text.
TEST(Uidesc, DamagedSourcesAreRefusedWithTheirFileAndLine) {
  struct Case {
    const char* file;
    std::string text;
    std::string error;
  };
  // An unclosed script, widget or container is reported at the line that opens it, not at the end
  // of the file. Number errors come in two kinds: 0x1FFFFFFFF is read but lies outside the 32-bit
  // range, while 0x123456789ABCDEF is refused as a number altogether. In the strings cases,
  // \xe6\x98 is a three-byte UTF-8 character cut off after two bytes. After "at 5" the next free
  // entry is 6, which is why "at 3" gives the range 6 to 4096. An unreadable source is reported
  // without a line number.
  const Case cases[] = {
      {"main.osd", "layout 960 540\nlayot 1 2\n", "main.osd:2: unknown line: layot"},
      {"main.osd", "slot DataA\nglobal\nS = 1\n", "main.osd:2: script without its .end line"},
      {"main.osd", "slot DataA\nbinding BX DataZ\n", "main.osd:2: binding on an undeclared slot: DataZ"},
      {"main.osd", "slot DataA\nslot DataA\n", "main.osd:2: slot DataA declared twice"},
      {"main.osd", "command 5\nF = newForm(@nothing, 1)\n.end\n", "main.osd:2: no resource entry or constant named @nothing"},
      {"main.osd", "layout 0 540\n", "main.osd:1: width out of range (1 to 4096): 0"},
      {"screen.form", "control memo 1 0 0 10 10 &BB 0 zz\n", "screen.form:1: not a number: zz"},
      {"screen.form", "control memo 1 0 0 10 10 @nope\n", "screen.form:1: no resource entry named @nope"},
      {"screen.form", "control memo 1 0 0 10 10 &BQ\n", "screen.form:1: no data binding named &BQ"},
      {"screen.form", "control memo 1 0 0 10 10 0\ncontrol memo 1 0 0 10 10 0\n", "screen.form:2: control id 1 used twice"},
      {"screen.form", "control menu 1 0 0 10 10 0 {\n  control memo 2 0 0 1 1 0\n", "screen.form:1: a container's children without their closing }"},
      {"screen.form", "control memo 1 0 70000 10 10 0\n", "screen.form:1: y out of range (-32768 to 32767): 70000"},
      {"screen.form", "control memo 1 0 0 10 10 0x1FFFFFFFF\n", "screen.form:1: value out of range (-2147483648 to 4294967295): 0x1FFFFFFFF"},
      {"screen.form", "control memo 1 0 0 10 10 0x123456789ABCDEF\n", "screen.form:1: number too large: 0x123456789ABCDEF"},
      {"look.anim", "widget text slot 0 {\n}\n", "look.anim:1: slot 0 beyond the 0 declared"},
      {"look.anim", "timeline 0\nanimate x 1 0:0 1:5\n", "look.anim:2: timeline 1 is not declared"},
      {"look.anim", "timeline 0\nanimate x 0 5:0 1:5\n", "look.anim:2: key frames out of time order"},
      {"look.anim", "widget blob {\n}\n", "look.anim:1: unknown widget class: blob"},
      {"look.anim", "widget rect {\n  set x 1\n", "look.anim:1: a widget without its closing }"},
      {"look.anim", "set width 10\ntimeline 0\n", "look.anim:2: timeline comes before the layer's attributes and widgets"},
      {"ja.strings", "good\nbad \xff here\n", "ja.strings:2: not UTF-8 text"},
      {"ja.strings", "\xe6\x98\n", "ja.strings:1: not UTF-8 text"},
      {"main.pal", "12345G\n", "main.pal:1: expected RRGGBB or AARRGGBB: 12345G"},
      {"resource.list", "bin osd main.osd\nbin x ../secret.form\n", "resource.list:2: bad file name: ../secret.form"},
      {"resource.list", "bin x screen.form\n", "resource.list:1: entry 1 must be the .osd description"},
      {"resource.list", "bin osd main.osd\nbin a look.anim at 5\nbin b screen.form at 3\n",
       "resource.list:3: entry number out of range (6 to 4096): 3"},
      {"resource.list", "bin osd main.osd\nbin osd look.anim\n", "resource.list:2: entry osd listed twice"},
      {"resource.list", "bin osd main.osd\nfnt f /usr/share/fonts/x.ttf\n", "resource.list:2: bad file name: /usr/share/fonts/x.ttf"},
      {"resource.list", "bin osd main.osd\nstr s look.anim\n", "resource.list:2: a .anim source is a bin entry"},
      {"resource.list", "bin osd main.osd\nbin gone gone.form\nbin screen screen.form\n",
       "resource.list: gone.form cannot be read"},
  };
  for (const Case& c : cases) {
    Files files = Good();
    // Replaces the good text under that name; the other files stay sound, so the expected error
    // can only come from this one.
    files[c.file] = c.text;
    const Compiled result = CompileFiles(files);
    EXPECT_FALSE(result.ok) << c.file << ": " << c.text;
    EXPECT_EQ(result.error, c.error) << c.file << ": " << c.text;
    // Checks that nothing is handed out after a failure, even where sources listed before the
    // damaged one are sound.
    EXPECT_TRUE(result.files.empty());
  }
}

// Compiles the real description from the folder given by the build in UIDESC_BOARD_UI. Entry
// numbers checked here are ones the application uses directly, so a line added to or removed from
// the list without adjusting the "at" numbers shows up as a shifted entry.
TEST(Uidesc, TheBoardsDescriptionCompilesWithItsFixedEntriesInPlace) {
  const std::string folder = UIDESC_BOARD_UI;
  auto read = [&folder](const std::string& name, std::string* text) {
    const std::vector<uint8_t> bytes = tvtest::ReadFile(folder + "/" + name);
    text->assign(bytes.begin(), bytes.end());
    // An empty result counts as unreadable, so a source of zero length would be refused here as
    // well.
    return !bytes.empty();
  };
  std::vector<uidesc::OutputFile> out;
  std::string error;
  ASSERT_TRUE(uidesc::Compile("resource.list", read, &out, &error)) << error;
  // Has to stop the test, because out.back() on an empty vector is undefined.
  ASSERT_FALSE(out.empty());
  ASSERT_EQ(out.back().name, "resource.rs");
  const std::string index(out.back().bytes.begin(), out.back().bytes.end());
  std::vector<std::string> lines;
  size_t at = 0;
  // Splits the index at its newlines. Each line, the last one included, has to end with a newline,
  // since that is what carries `at` to the end of the text.
  while (at < index.size()) {
    const size_t end = index.find('\n', at);
    lines.push_back(index.substr(at, end - at));
    at = end + 1;
  }
  // The first line holds the number of entries, so lines[n] is entry n and 460 entries make 461
  // lines. These two checks are ASSERTs because the lookups below index up to lines[460].
  ASSERT_EQ(lines[0], "460");
  ASSERT_EQ(lines.size(), 461u);
  // The guide grid's looks and the forms the application knows by number.
  EXPECT_EQ(lines[1], "bin:osd.bin");
  EXPECT_EQ(lines[112], "bin:cell.bin");
  EXPECT_EQ(lines[115], "bin:bookbar.bin");
  EXPECT_EQ(lines[117], "bin:bookicon.bin");
  EXPECT_EQ(lines[242], "bin:menu.bin");
  EXPECT_EQ(lines[339], "bin:guide.bin");
  EXPECT_EQ(lines[447], "bin:banner.bin");
  EXPECT_EQ(lines[460], "bin:chlist.bin");
}

// Runs the built program as a separate process on files on disk, which covers what the in-memory
// tests cannot: the exit status, the "uidesc: " prefix on the message and the output folder.
TEST(Uidesc, TheToolWritesNothingForADamagedSource) {
  const std::string root = tvtest::Root();
  const std::string src = root + "/src", out = root + "/out";
  ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
  const std::string list = "bin osd main.osd\n", osd = "slot DataA\nslt DataB\n";
  tvtest::WriteFile(src + "/resource.list", list.data(), list.size());
  tvtest::WriteFile(src + "/main.osd", osd.data(), osd.size());
  tvtest::Program tool("uidesc");
  ASSERT_TRUE(tool.Start({UIDESC_PROGRAM, src + "/resource.list", out}));
  // The exit status and the collected output are examined only after the program has ended.
  ASSERT_TRUE(tool.WaitEnd());
  EXPECT_FALSE(tool.CleanExit());
  EXPECT_NE(tool.Output().find("uidesc: main.osd:2: unknown line: slt"), std::string::npos) << tool.Output();
  struct stat st;
  // A nonzero stat means that no index was written.
  EXPECT_NE(stat((out + "/resource.rs").c_str(), &st), 0);
}

}  // namespace
