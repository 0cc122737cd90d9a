// The resource index, binaries and string tables (made with iconv from UTF-8 text).
#include <unistd.h>

#include <cstdio>

#include "pelo/font.h"
#include "pelo/image.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

// Writes index files, binaries and string tables to disk, opens them through the resource reader
// and compares the objects that come back. Most tests write an index, open it as an IResource and
// cast that down where they need an entry's kind, path or the entry count. String tables are
// converted by the iconv program, so the expected bytes do not come from the project's own writer.
// Reports are looked for in debug_, which is cleared just before the step under test.
class Resources : public Screen {
 protected:
  // A string table file: UTF-8 text turned into UTF-16 by iconv, after the byte-order mark.
  Bytes Iconv(const std::string& utf8, const char* to = "UTF-16LE", Bytes mark = {0xFF, 0xFE}) {
    // Both names are fixed, so each call overwrites the files of the one before; the bytes are
    // read back before returning.
    const std::string in = tvtest::Root() + "/iconv.in", out = tvtest::Root() + "/iconv.out";
    tvtest::WriteFile(in, utf8);
    const std::string command = std::string("iconv -f UTF-8 -t ") + to + " " + in + " > " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Bytes bytes = tvtest::ReadFile(out);
    // Naming the byte order makes iconv write no mark itself, so the mark is added here; an empty
    // one gives a file without a mark.
    bytes.insert(bytes.begin(), mark.begin(), mark.end());
    return bytes;
  }
  PELOObjPtr<IResource> Open(const std::string& index) { return PELOObjPtr<IResource>(peloOpenResource(index.c_str())); }
  Resource* As(IResource* r) { return static_cast<Resource*>(r); }
  // Null and an empty string both come out empty here, so a test that cares about the difference
  // checks the pointer first.
  static std::u16string Units(const unsigned short* s) {
    std::u16string out;
    for (; s && *s; s++) out.push_back(static_cast<char16_t>(*s));
    return out;
  }
};

TEST_F(Resources, EntriesNameFilesBesideTheIndex) {
  for (const char* lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
    // Only osd.bin is written; the other two entries show that paths and kinds come from the index
    // alone. A carriage return left on a line would make the path end in "osd.bin\r" and fail the
    // comparison.
    const std::string index = WriteIndex({{"bin", "osd.bin"}, {"img", "logo.img"}, {"fnt", "font.ttf"}}, lineEnd);
    WriteFile("osd.bin", {1, 2, 3});
    PELOObjPtr<IResource> r = Open(index);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(As(r)->GetEntryCount(), 3u);
    EXPECT_EQ(std::string(As(r)->GetPath(1)), folder_ + "/osd.bin");
    EXPECT_EQ(std::string(As(r)->GetPath(2)), folder_ + "/logo.img");
    EXPECT_EQ(As(r)->GetKind(3), ResourceFont);
    IBinary* binary = r->OpenBinary(1);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->GetSize(), 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(binary->GetData())[2], 3);
    // Another kind, entry 0 and entries past the count name nothing.
    EXPECT_EQ(r->OpenImage(1), nullptr);
    EXPECT_EQ(r->OpenFont(4), nullptr);
    EXPECT_EQ(r->OpenBinary(0), nullptr);
    EXPECT_EQ(r->OpenImage(0), nullptr);
    EXPECT_EQ(r->OpenPalette(0), nullptr);
    // For string tables 0 means the current table, and none has been set here.
    EXPECT_EQ(r->OpenStringTable(0), nullptr);
  }
}

TEST_F(Resources, CountLinesAndEntryLines) {
  struct Case {
    std::string text;
    unsigned int count;                                // 0: no index
    // May list fewer entries than the count; only those listed are checked.
    std::vector<std::pair<ResourceKind, std::string>> entries;  // kind and file of entries 1, 2, ...
  };
  // With "bin:" the line has 1104 characters. The first 1023 make entry 1, whose name is 1019
  // letters; the other 81 are taken as entry 2, of no kind, and "img:z" falls beyond the count.
  const std::string big = std::string(1100, 'a');
  // The count is the number that starts the first line, cut to 65535. A second colon ends the
  // name, kinds are matched in lower case only, and an unknown kind still keeps its name. Entries
  // without a line have neither kind nor name.
  const Case cases[] = {
      {"2 entries follow\nstr:ja.str\npal:menu.pal\n", 2, {{ResourceStringTable, "ja.str"}, {ResourcePalette, "menu.pal"}}},
      {"3\nbin:a.bin:extra\nfnt\nimg:\n", 3, {{ResourceBinary, "a.bin"}, {ResourceFont, ""}, {ResourceImage, ""}}},
      {"2\nSTR:x\nxyz:y\n", 2, {{ResourceNone, "x"}, {ResourceNone, "y"}}},
      {"4\nbin:one.bin\n", 4, {{ResourceBinary, "one.bin"}, {ResourceNone, ""}, {ResourceNone, ""}}},
      {"99999\nbin:one.bin", 65535, {{ResourceBinary, "one.bin"}, {ResourceNone, ""}}},
      {"entries: 3\nbin:x\n", 0, {}},
      {"", 0, {}},
      // A line longer than the line buffer goes on as the next line.
      {"2\nbin:" + big + "\nimg:z\n", 2, {{ResourceBinary, big.substr(0, 1023 - 4)}, {ResourceNone, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    // Written as raw text, so that the count can disagree with the lines after it.
    const std::string index = WriteFile("resource.rs", pelotest::Text(c.text));
    PELOObjPtr<IResource> r = Open(index);
    if (c.count == 0) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(As(r)->GetEntryCount(), c.count);
    for (size_t i = 0; i < c.entries.size(); i++) {
      EXPECT_EQ(As(r)->GetKind(static_cast<unsigned short>(i + 1)), c.entries[i].first) << i + 1;
      // An entry without a name has an empty path, not the bare folder.
      const std::string want = c.entries[i].second.empty() ? "" : folder_ + "/" + c.entries[i].second;
      EXPECT_EQ(std::string(As(r)->GetPath(static_cast<unsigned short>(i + 1))), want) << i + 1;
    }
  }
}

TEST_F(Resources, IndexPaths) {
  // No folder in the path: files are named as they are.
  const ResourceIndexText text = ReadResourceIndexText(pelotest::Text("1\nbin:x.bin\n").data(), 12);
  // The 12 passed above is the length of the text in bytes, both line ends included.
  ASSERT_EQ(text.lines.size(), 1u);
  EXPECT_EQ(text.lines[0].name, "x.bin");
  // A folder longer than its field is refused, not cut.
  const std::string deep = folder_ + "/" + std::string(210, 'd');
  // The 210 letters pass the limit of 199 by themselves, yet fit the 255 bytes a Linux file name
  // may have, so the index really exists and only its path is refused.
  tvtest::WriteFile(deep + "/resource.rs", std::string("1\nbin:x.bin\n"));
  debug_.Clear();
  EXPECT_EQ(Open(deep + "/resource.rs"), nullptr);
  EXPECT_NE(debug_.Text().find("path longer than 199 characters refused"), std::string::npos) << debug_.Text();
  // A missing index is reported.
  debug_.Clear();
  EXPECT_EQ(Open(folder_ + "/none.rs"), nullptr);
  EXPECT_NE(debug_.Text().find("failed to open file: " + folder_ + "/none.rs"), std::string::npos);
}

TEST_F(Resources, OpenObjectsAreKeptUntilTheirEntryIsClosed) {
  REQUIRE_FONT(DejaVuSans());
  const std::string index = WriteIndex({{"bin", "missing.bin"}, {"img", "i.img"}, {"fnt", "font.ttf"}});
  // A link, so that the unlink below removes only the link and not the system's font.
  ASSERT_EQ(symlink(DejaVuSans(), (folder_ + "/font.ttf").c_str()), 0);
  WriteFile("i.img", ImageFile(4, 2, [](int x, int) { return 0xFF000000u | uint32_t(x); }));
  PELOObjPtr<IResource> r = Open(index);
  ASSERT_NE(r, nullptr);

  IFont* font = r->OpenFont(3);
  ASSERT_NE(font, nullptr);
  IImage* image = r->OpenImage(2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 4);
  // Without the files, the kept objects are still there.
  unlink((folder_ + "/font.ttf").c_str());
  unlink((folder_ + "/i.img").c_str());
  // The same pointer shows that the object was kept, as a new read would find no file.
  EXPECT_EQ(r->OpenFont(3), font);
  EXPECT_EQ(r->OpenImage(2), image);
  // Closed, the entry is read again: now there is nothing to read.
  r->Close(3);
  EXPECT_EQ(r->OpenFont(3), nullptr);
  EXPECT_EQ(r->OpenImage(2), image);
  // Entry 0 closes every entry, so the image kept until now is gone too.
  r->Close(0);
  EXPECT_EQ(r->OpenImage(2), nullptr);

  // A binary whose file is missing is kept all the same, empty.
  debug_.Clear();
  IBinary* binary = r->OpenBinary(1);
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->GetSize(), 0u);
  EXPECT_EQ(binary->GetData(), nullptr);
  EXPECT_NE(debug_.Text().find("src/platform/veltra/binary"), std::string::npos);
  EXPECT_EQ(r->OpenBinary(1), binary);
}

TEST_F(Resources, CurrentStringTable) {
  WriteFile("en.str", Iconv("1\nHello\n"));
  const std::string index =
      WriteIndex({{"bin", "osd.bin"}, {"img", "x.img"}, {"fnt", "f.ttf"}, {"pal", "p.pal"}, {"str", "en.str"}});
  PELOObjPtr<IResource> r = Open(index);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->OpenStringTable(0), nullptr);
  // Takes an entry number: the string table is the fifth entry of the index.
  r->SetCurrentStringTable(5);
  IStringTable* table = r->OpenStringTable(0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, r->OpenStringTable(5));
  EXPECT_EQ(Units(table->GetString(1)), u"Hello");
  r->SetCurrentStringTable(4);
  EXPECT_EQ(r->OpenStringTable(0), nullptr);  // entry 4 is a palette
}

// Each line after the count is one string, ended by the line feed alone, so a carriage return
// stays in it. Backslash and n become a line feed, a doubled backslash becomes one, and any other
// backslash is dropped. An empty line gives no string (null), while a line with a lone backslash
// gives an empty one.
TEST_F(Resources, StringTables) {
  struct Case {
    const char* name;
    std::string utf8;
    unsigned int count;
    std::vector<std::u16string> strings;  // ids 1 to count; "-" for no string
  };
  // A string holds at most 1000 units; the 100 left over become the next string and use up id 2.
  const std::string longLine(1100, 'x');
  const Case cases[] = {
      {"plain", "2\nHello\nWor\\nld\n", 2, {u"Hello", u"Wor\nld"}},
      {"crlf", "2\r\nHello\r\nWor\\nld\r\n", 2, {u"Hello\r", u"Wor\nld\r"}},
      {"escapes", "5\na\\\\b\nx\\y\nend\\\n\\\n\\\\n\n", 5, {u"a\\b", u"xy", u"end", u"", u"\\n"}},
      {"short", "3\none\n\n", 3, {u"one", u"-", u"-"}},
      {"no end", "2 strings\n番組\nlast", 2, {u"番組", u"last"}},
      {"long line", "2\n" + longLine + "\n", 2, {std::u16string(1000, u'x'), std::u16string(100, u'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile(std::string(c.name) + ".str", Iconv(c.utf8));
    StringTable table(path.c_str());
    ASSERT_TRUE(table.IsAvailable());
    EXPECT_EQ(table.GetStringCount(), c.count);
    for (size_t i = 0; i < c.strings.size(); i++) {
      const unsigned short* s = table.GetString(static_cast<unsigned short>(i + 1));
      if (c.strings[i] == u"-") {
        EXPECT_EQ(s, nullptr) << i + 1;
      } else {
        // Must stop here on null, because Units would turn it into an empty string and hide it.
        ASSERT_NE(s, nullptr) << i + 1;
        EXPECT_EQ(Units(s), c.strings[i]) << i + 1;
      }
    }
    EXPECT_EQ(table.GetString(0), nullptr);
    EXPECT_EQ(table.GetString(static_cast<unsigned short>(c.count + 1)), nullptr);
  }
}

TEST_F(Resources, StringTablesThatAreNotAvailable) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"big-endian mark", Iconv("1\nHello\n", "UTF-16BE", {0xFE, 0xFF})},
      {"no mark", Iconv("1\nHello\n", "UTF-16LE", {})},
      {"no count", Iconv("Hello\n1\n")},
      {"count 0", Iconv("0\nHello\n")},
      {"only the mark", {0xFF, 0xFE}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile(std::string(c.name) + ".str", c.bytes);
    StringTable table(path.c_str());
    EXPECT_FALSE(table.IsAvailable()) << c.name;
    // Asking an unavailable table for a string is allowed and gives null.
    EXPECT_EQ(table.GetString(1), nullptr) << c.name;
  }
  // The index discards them: the entry opens to nothing, every time.
  WriteFile("be.str", cases[0].bytes);
  // Unlike a binary, which is kept empty when its file is missing, a string table that cannot be
  // read is not kept.
  PELOObjPtr<IResource> r = Open(WriteIndex({{"str", "be.str"}, {"str", "missing.str"}}));
  EXPECT_EQ(r->OpenStringTable(1), nullptr);
  EXPECT_EQ(r->OpenStringTable(1), nullptr);
  debug_.Clear();
  EXPECT_EQ(r->OpenStringTable(2), nullptr);
  EXPECT_NE(debug_.Text().find("src/platform/veltra/string_table"), std::string::npos);
}

TEST_F(Resources, TheStringTableWriterWritesWhatIconvWrites) {
  // The strings are given as they stand in the file: the second holds a backslash and an n, which
  // the writer must copy unchanged. The count line, 4, comes from the size of the list.
  const std::vector<std::u16string> strings = {u"Hello", u"Wor\\nld", u"番組表", u""};
  EXPECT_EQ(pelotest::BuildStringTable(strings), Iconv("4\nHello\nWor\\nld\n番組表\n\n"));
  EXPECT_EQ(pelotest::BuildStringTable(strings, u"\r\n"), Iconv("4\r\nHello\r\nWor\\nld\r\n番組表\r\n\r\n"));
}

}  // namespace
}  // namespace screentest
