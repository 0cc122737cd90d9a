// mvbmake: text to settings database file and back, its mistakes, and the program itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "hxd_format.h"
#include "mvb_text.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace {

// Checks the text compiler and the dump directly through the mvb functions, and then the built
// program through the shell. The MvbText tests compare bytes, models and messages in memory; the
// MvbMakeProgram tests write files below tvtest::Root() and look at exit status, standard error
// and standard output. This helper serves tests whose text must compile: a mistake is recorded as
// a failure with its message, and the test goes on with what was returned.
std::vector<uint8_t> Compile(const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(mvb::Compile(text, out, &error)) << error;
  return out;
}

// Runs a command; its exit status, with standard error in `err`.
int RunCommand(const std::string& command, std::string* err = nullptr) {
  const std::string errFile = tvtest::Root() + "/stderr.txt";
  // Both output files have fixed names and are overwritten by each run, so a test that wants
  // standard output must read stdout.txt before its next command.
  int status = std::system((command + " 2>" + errFile + " >" + tvtest::Root() + "/stdout.txt").c_str());
  if (err) {
    std::vector<uint8_t> bytes = tvtest::ReadFile(errFile);
    err->assign(bytes.begin(), bytes.end());
  }
  // A command that did not exit normally, for example one ended by a signal, gives -1, which
  // matches none of the expected statuses.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Going from file to text to file must lose nothing, so whole byte vectors are compared; a
// difference in order, padding or names would show.
TEST(MvbText, TheBoardDatabaseDumpsToTextThatBuildsTheSameBytes) {
  const std::vector<uint8_t> board = tvtest::ReadFile(BOARD_DATABASE);
  std::string text, error;
  // ASSERT rather than EXPECT, as the text is of no use to the next check if the dump failed.
  ASSERT_TRUE(mvb::Dump(board, text, &error)) << error;
  EXPECT_EQ(board, Compile(text));
  // The board file is what its text builds.
  const std::vector<uint8_t> source = tvtest::ReadFile(BOARD_DATABASE_TEXT);
  EXPECT_EQ(board, Compile(std::string(source.begin(), source.end())));
  // Names that the text can not write plainly come out quoted and still build the same bytes.
  const std::vector<uint8_t> odd = Compile("attribute 1 \"two words\"\nitem 0x10000 \"a.b\"\nmodule 5 \"\" {\n}\n");
  // The three names cover a space, a point and the empty string, each of which PlainName rejects,
  // so the dump has to quote them.
  ASSERT_TRUE(mvb::Dump(odd, text, &error)) << error;
  EXPECT_NE(std::string::npos, text.find("\"two words\"")) << text;
  EXPECT_EQ(odd, Compile(text));
}

TEST(MvbText, DataRegistersAndRowsAreLaidOutAsWritten) {
  hxd::Database db;
  std::string error;
  // The raw string passes \x42 and \0 on as written, so it is the compiler's own escape handling
  // that turns them into the bytes 'B' and 0.
  ASSERT_TRUE(mvb::ParseText(R"(attribute 2 Signal
item 0x20009 480i
module 0x10 M {
  state {
    data u8 1 -1 u16 0x1234 u32 -2 "A\x42\0" f64 1.5
    data 9
    register byte 0x1401E000 0x12
    register word 0x1401E002 0x3456 mask 0xFF00
  }
}
table 3 T {
  field A 1 Signal 0x99
  field B 0 0
  row Signal.480i 7
  row 8 9
})",
                             db, &error))
      << error;
  ASSERT_EQ(1u, db.modules.size());
  const hxd::State& s = db.modules[0].states[0];
  // In order: 1 and -1 as one byte each, 0x1234 in two, -2 in four, the three text bytes without a
  // terminator, 1.5 as an eight-byte double, and 9 as one byte because the second data line starts
  // at u8 again.
  const std::vector<uint8_t> data = {1, 0xFF, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE, 'A', 'B', 0,
                                     0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 9};
  EXPECT_EQ(data, s.data);
  // The register group blob of hyxrt: magic, count, then width, masked, address, value, mask.
  const std::vector<uint8_t> registers = {0x47, 0, 0, 0, 2, 1, 0, 0x14, 0x01, 0xE0, 0x00, 0x12,
                                          2, 1, 0x14, 0x01, 0xE0, 0x02, 0x34, 0x56, 0xFF, 0x00};
  // Two register lines gave one blob with a count of 2, which shows that the second was added to
  // the first and did not replace it. The first entry has no mask bytes, as its masked flag is 0.
  EXPECT_EQ(registers, s.registers);
  ASSERT_EQ(1u, db.tables.size());
  EXPECT_EQ(2u, db.tables[0].rowCount);
  // Signal.480i was resolved to 0x20009; the first two values are field A's column and the last
  // two field B's.
  EXPECT_EQ((std::vector<uint32_t>{0x20009, 8, 7, 9}), db.tables[0].values);  // column by column
  EXPECT_EQ(0x99u, db.tables[0].fields[0].tableValue);
  EXPECT_EQ(2, db.tables[0].fields[0].attribute);
}

// Each case must fail with a message containing the given part. The cases with a line number are
// caught while the text is read; the last four read well line by line and are refused afterwards,
// so their messages name the record instead.
TEST(MvbText, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"attribute 1 A\nbogus 3\n", "line 2: unknown line \"bogus\""},
      {"attribute 1 A\nitem 0x10000 x\ngroup A.y A.x\n", "line 3: unknown item \"A.y\""},
      {"default B.x 3\n", "line 1: \"B.x\" is neither a number nor an attribute"},
      {"item 0x1G 3\n", "line 1: bad number \"0x1G\""},
      {"attribute 0x10000 A\n", "line 1: \"0x10000\" does not fit in 16 bits"},
      {"module 1 M {\n  state {\n    data u8 256\n  }\n}\n", "line 3: \"256\" does not fit in 8 bits"},
      {"module 1 M {\n  state {\n    data f64 1.5x\n  }\n}\n", "line 3: bad real number \"1.5x\""},
      {"module 1 M {\n  state {\n    register byte 1\n  }\n}\n", "line 3: usage: register"},
      {"module 1 M {\n  state {\n", "line 2: a { is not closed"},
      {"}\n", "line 1: } without an open {"},
      {"table 1 T {\n  field A 1 0\n  row 1 2\n}\n", "line 3: a row of 2 values in a table of 1 fields"},
      {"table 1 T {\n  field A 1 0\n  row 1\n  field B 1 0\n}\n", "line 4: fields come before the rows"},
      {"table 1 T {\n  row\n}\n", "line 2: a row in a table without fields"},
      {"description \"open\n", "line 1: string without its closing quote"},
      {"attribute 1 a{b\n", "line 1: \"a{b\" is not a name"},
      // What only the reader of the file can see.
      {"attribute 1 A\nattribute 1 B\n", "attribute 0x0001 is defined twice"},
      {"item 0x20001 NoSignal\n", "its attribute 0x0002 is not defined"},
      {"attribute 1 A\nitem 0x10001 x\nitem 0x18000 g\ngroup 0x18000 0x10002\n", "member 0x00010002"},
      {"module 1 M hold {\n}\nmodule 1 N {\n}\n", "module 0x00000001 is defined twice"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(mvb::Compile(c.text, out, &error)) << c.text;
    // Looks for a part of the message only, so a case may leave out its end, as "usage: register"
    // does.
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.text << "\n  gave: " << error;
    // A failed compile must not hand back a partly built file.
    EXPECT_TRUE(out.empty());
  }
}

// Covers the program's three exit statuses: 0 for success, 1 for a file it can't use and 2 for
// wrong arguments.
TEST(MvbMakeProgram, BuildsDumpsAndFailsWithAReason) {
  const std::string program = MVBMAKE_PROGRAM;
  const std::string root = tvtest::Root();
  tvtest::WriteFile(root + "/good.txt", std::string("description \"x\"\nattribute 1 A\n"));
  tvtest::WriteFile(root + "/bad.txt", std::string("attribute 1 A\nitem zz B\n"));
  EXPECT_EQ(0, RunCommand(program + " " + root + "/good.txt " + root + "/good.Mvb"));
  EXPECT_EQ(0, RunCommand(program + " --dump " + root + "/good.Mvb"));
  // Read at once, because the next RunCommand overwrites stdout.txt.
  std::vector<uint8_t> dumped = tvtest::ReadFile(root + "/stdout.txt");
  EXPECT_NE(std::string::npos, std::string(dumped.begin(), dumped.end()).find("attribute 0x0001 A"));
  std::string err;
  EXPECT_EQ(1, RunCommand(program + " " + root + "/bad.txt " + root + "/bad.Mvb", &err));
  EXPECT_NE(std::string::npos, err.find("mvbmake: " + root + "/bad.txt: line 2: bad number \"zz\"")) << err;
  // A text file given to --dump is not a database, so the reader refuses it at its magic.
  EXPECT_EQ(1, RunCommand(program + " --dump " + root + "/bad.txt", &err));
  EXPECT_NE(std::string::npos, err.find("bad magic")) << err;
  // One argument is too few for either form, so the usage text and status 2 follow.
  EXPECT_EQ(2, RunCommand(program + " only-one"));
}

// A table without fields that claims rows: the dump ends at once with one line naming table and
// count (it used to print empty rows for as long as the count said).
TEST(MvbMakeProgram, TheDumpOfRowsWithoutFieldsEndsWithOneLine) {
  const std::string program = MVBMAKE_PROGRAM;
  const std::string root = tvtest::Root();
  // A table with neither fields nor rows is valid and compiles; since the compiler refuses rows
  // without fields, the bad count has to be patched into the bytes.
  const std::vector<uint8_t> good = Compile("attribute 1 A\ntable 7 Empty {\n}\n");
  // 67108864 rows and the largest 32-bit count, both far too many to print in a test.
  for (uint32_t rows : {1u << 26, 0xFFFFFFFFu}) {
    SCOPED_TRACE(rows);
    std::vector<uint8_t> file = good;
    const char name[] = "Empty";
    // sizeof name includes the terminating zero, so the search finds the name as stored with its
    // terminator. Adding 6 for the name and 2 for the bytes after it leads to the row count.
    auto at = std::search(file.begin(), file.end(), name, name + sizeof name) - file.begin() + long(sizeof name) + 2;
    // Written highest byte first: 1u << 26 becomes 04 00 00 00.
    for (int i = 0; i < 4; i++) file[size_t(at + i)] = uint8_t(rows >> (24 - 8 * i));
    // The checksum covers everything after the header and is stored in the header at byte 12. It
    // has to be made to match the patched bytes, so that the row count is the only thing wrong
    // with the file.
    const uint32_t crc = plat::Crc32(0, file.data() + hxd::kHeaderSize, file.size() - hxd::kHeaderSize);
    for (int i = 0; i < 4; i++) file[size_t(12 + i)] = uint8_t(crc >> (24 - 8 * i));
    tvtest::WriteFile(root + "/rows.Mvb", file.data(), file.size());
    std::string err;
    EXPECT_EQ(1, RunCommand(program + " --dump " + root + "/rows.Mvb", &err));
    // Compares the whole of standard error, so a second line or any extra text would fail the
    // test.
    EXPECT_EQ("mvbmake: " + root + "/rows.Mvb: TABL: table 7: " + std::to_string(rows) +
                  " rows in a table without fields\n",
              err);
    // The program prints the text only after Dump has succeeded, so a refused file leaves standard
    // output empty.
    EXPECT_TRUE(tvtest::ReadFile(root + "/stdout.txt").empty());
  }
}

}  // namespace
