// Reading the OSD binary.
#include <gtest/gtest.h>

#include <cstring>

#include "osd_fixture.h"

namespace {

using namespace peloxx;
using pelotest::Bytes;
using pelotest::OsdFile;
using pelotest::Text;

// Checks how an OSD binary is read, from a well-formed file down to cut and forged ones. A
// hand-written byte table first pins the layout that BuildOsdFile produces, and the later tests
// build their input with that builder. Most of them go through Create and look at the resulting
// root object and at what the script engine recorded, while cut and forged bytes also go straight
// into ReadOsdBinary to see its fault text. DebugCapture has to exist before Create, because the
// reports are written while the root object is being made.
std::string ChunkOf(const OSD* osd, unsigned int index) {
  const OSD::EventInfo* e = osd->GetCommandInfo(index);
  return e ? std::string(reinterpret_cast<const char*>(e->chunk), e->length) : "<none>";
}

// A file written out by hand: every field, every padding byte.
const Bytes kHandWritten = {
    0x00, 0x02, 0x0B, 0x09,                          // version 2.11.9
    0x03, 0xC0, 0x02, 0x1C, 0x07, 0x80, 0x04, 0x38,  // layout 960 x 540, canvas 1920 x 1080
    0x00, 0x00, 0x00, 0x04,                          // colour mode 4
    0x00, 0x00, 0x00, 0x02,                          // 2 commands
    0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 'a', 'b', 0, 0,        // id, length 2, "ab", 2 pad
    0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x04, 'r', 'e', 't', '1',    // length 4: no padding
    0x00, 0x00, 0x00, 0x02,                                                // 2 slots
    0x00, 0x04, 0x00, 0x00, 'D', 'a', 't', 'a',                            // name of length 4: no pad
    0x00, 0x05, 0x00, 0x00, 'D', 'a', 't', 'a', 'X', 0, 0, 0,              // length 5: three pad bytes
    0x00, 0x00, 0x00, 0x01,                                                // 1 binding
    0x00, 0x04, 0x00, 0x01, 'B', 'i', 'n', 'd',                            // on slot 1
    0x00, 0x00, 0x00, 0x01, 'g',                                           // global chunk "g"
};

// Ties the builder to bytes it did not produce; otherwise an error shared by builder and reader
// would cancel out in the tests that use both. Version and layout size are not set here, so the
// comparison also pins the OsdFile defaults, 2.11.9 and 960 x 540.
TEST(OsdBinaryFile, BuilderWritesTheLayoutByteForByte) {
  OsdFile f;
  f.canvasWidth = 1920;
  f.canvasHeight = 1080;
  f.colourMode = 4;
  f.commands = {{0x80000001u, Text("ab")}, {7, Text("ret1")}};
  f.slots = {"Data", "DataX"};
  f.bindings = {{"Bind", 1}};
  f.globalChunk = Text("g");
  EXPECT_EQ(pelotest::BuildOsdFile(f), kHandWritten);
}

TEST_F(OsdTest, ReadsEveryFieldWithItsPadding) {
  fakes::DebugCapture capture;
  OSD* osd = Create(kHandWritten);
  EXPECT_EQ(capture.Text(), "");
  unsigned short lw, lh, cw, ch;
  osd->GetSizes(&lw, &lh, &cw, &ch);
  EXPECT_EQ(lw, 960);
  EXPECT_EQ(lh, 540);
  EXPECT_EQ(cw, 1920);
  EXPECT_EQ(ch, 1080);
  EXPECT_EQ(osd->GetColorMode(), ColorMode32);
  ASSERT_EQ(osd->GetCommandCount(), 2u);
  EXPECT_EQ(osd->GetCommandInfo(0)->id, 0x80000001u);
  EXPECT_EQ(ChunkOf(osd, 0), "ab");
  // The chunk is 2 bytes long, so index 2 is the first byte past its contents.
  EXPECT_EQ(osd->GetCommandInfo(0)->chunk[2], 0);  // kept zero-terminated
  EXPECT_EQ(ChunkOf(osd, 1), "ret1");
  ASSERT_NE(osd->GetDataSlot("Data"), nullptr);
  ASSERT_NE(osd->GetDataSlot("DataX"), nullptr);
  // Names match whole and by case: "Dat" is only a prefix of both slots, and "data" differs in its
  // first letter.
  EXPECT_EQ(osd->GetDataSlot("Dat"), nullptr);
  EXPECT_EQ(osd->GetDataSlot("data"), nullptr);
  IDataBinding* bind = osd->GetDataBinding("Bind");
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(osd->GetDataBindingByIndex(0), bind);
  EXPECT_EQ(osd->GetDataBindingByIndex(1), nullptr);
  // The binding belongs to slot 1 ("DataX"): the slot holds it besides the root object.
  auto* slot = static_cast<DataSlot*>(osd->GetDataSlot("DataX"));
  // Hold returns the count after adding its own reference, so 3 is the root object, the slot and
  // this call. The Release below puts the count back to 2.
  EXPECT_EQ(bind->Hold(), 3);
  bind->Release();
  EXPECT_EQ(osd->GetGlobalChunkSize(), 1u);
  // Scripts see the root object, every slot and every binding by name.
  ASSERT_NE(Script(), nullptr);
  EXPECT_EQ(Script()->globals.count("OSD"), 1u);
  // Agents hand out the interface pointer, so the concrete object is cast to that interface before
  // the addresses are compared.
  EXPECT_EQ(Script()->globals["OSD"]->GetObject(), static_cast<IOSD*>(osd));
  EXPECT_EQ(Script()->dataObjects.count("Data"), 1u);
  EXPECT_EQ(Script()->dataObjects["DataX"]->GetObject(), static_cast<IDataSlot*>(slot));
  EXPECT_EQ(Script()->bindingObjects.count("Bind"), 1u);
  osd->Command(7);
  EXPECT_EQ(Script()->executed, std::vector<std::string>{"ret1"});
}

TEST_F(OsdTest, AllCountsZero) {
  OsdFile f;
  OSD* osd = Create(f);
  EXPECT_EQ(osd->GetCommandCount(), 0u);
  EXPECT_EQ(osd->GetSlotCount(), 0u);
  EXPECT_EQ(osd->GetBindingCount(), 0u);
  EXPECT_EQ(osd->GetGlobalChunkSize(), 0u);
  // The ids cover both ends of the range and the top bit; with no commands each one has to fall
  // through to 0.
  for (unsigned int id : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(osd->Command(id), 0);
  osd->Startup();
  EXPECT_TRUE(Script()->executed.empty());
}

TEST_F(OsdTest, OtherVersionIsReportedAndUsedAllTheSame) {
  OsdFile f;
  // Only the last part of the version differs, 8 instead of 9, which is already enough for a
  // report. The width and the slot checked below show that loading went on regardless.
  f.patch = 8;
  f.layoutWidth = 1280;
  f.slots = {"DataTime"};
  fakes::DebugCapture capture;
  OSD* osd = Create(f);
  EXPECT_NE(capture.Text().find("Pelo++ ERROR: unexpected Pelo++ version: expected 2.11.9 got 2.11.8 at src/main/osd:"),
            std::string::npos)
      << capture.Text();
  unsigned short lw, lh, cw, ch;
  osd->GetSizes(&lw, &lh, &cw, &ch);
  EXPECT_EQ(lw, 1280);
  EXPECT_NE(osd->GetDataSlot("DataTime"), nullptr);
}

// Only 4 and 5 select 32-bit colour. 0x104 has 4 in its low byte yet gives ColorMode8, so the
// whole 32-bit field counts and must not be narrowed before the comparison.
TEST_F(OsdTest, ColourModes) {
  const struct {
    uint32_t mode;
    ColorMode expected;
  } cases[] = {{4, ColorMode32}, {5, ColorMode32}, {3, ColorMode8}, {0, ColorMode8}, {6, ColorMode8},
               {0x104, ColorMode8}};
  for (const auto& c : cases) {
    OsdFile f;
    f.colourMode = c.mode;
    // Create overwrites osd_ without releasing it, so the root object of the previous round has to
    // go first. In the first round there is none.
    if (osd_) osd_->Release();
    osd_ = nullptr;
    EXPECT_EQ(Create(f)->GetColorMode(), c.expected) << c.mode;
  }
}

TEST_F(OsdTest, EmptyChunkIsStoredEmptyAndTerminated) {
  OsdFile f;
  f.commands = {{5, {}}, {6, Text("return 3")}};
  OSD* osd = Create(f);
  ASSERT_EQ(osd->GetCommandCount(), 2u);
  EXPECT_EQ(osd->GetCommandInfo(0)->length, 0u);
  // Even with length 0 the chunk pointer is readable and points at a terminator. The entry after
  // it must still be found, so an empty chunk may not shift the reading position.
  EXPECT_EQ(osd->GetCommandInfo(0)->chunk[0], 0);
  EXPECT_EQ(osd->Command(6), 3);
}

// Every proper prefix of a file is refused as a whole, and nothing of it is used.
TEST_F(OsdTest, TruncatedFilesAreRefused) {
  OsdFile f;
  f.commands = {{1, Text("return 1")}, {2, Text("x")}};
  f.slots = {"DataA", "DataBanner"};
  f.bindings = {{"B0", 0}, {"B1", 1}};
  f.globalChunk = Text("start()");
  const Bytes full = pelotest::BuildOsdFile(f);
  // Cuts the file at every length from 0 to one byte short, so that each field is at some point
  // the one that runs out.
  for (size_t n = 0; n < full.size(); n++) {
    OsdBinaryContent content;
    const char* fault = nullptr;
    unsigned int offset = 0;
    EXPECT_FALSE(ReadOsdBinary(full.data(), n, &content, &fault, &offset)) << n;
    EXPECT_NE(fault, nullptr);
    // The offset may equal n, as a fault can lie exactly at the end of the data.
    EXPECT_LE(offset, n);
  }
  OsdBinaryContent content;
  const char* fault = nullptr;
  unsigned int offset = 0;
  // The uncut file passes, so the refusals above come from the lost bytes and not from the
  // content.
  EXPECT_TRUE(ReadOsdBinary(full.data(), full.size(), &content, &fault, &offset));

  fakes::DebugCapture capture;
  // Losing 3 bytes leaves 4 of the 7 in "start()". The fault lies in the last chunk, after
  // commands, slots and bindings were readable, and still none of them may reach the root object.
  OSD* osd = Create(Bytes(full.begin(), full.end() - 3));
  EXPECT_NE(capture.Text().find("Pelo++ ERROR: invalid UI description file: global chunk beyond the file at offset"),
            std::string::npos)
      << capture.Text();
  EXPECT_EQ(osd->GetCommandCount(), 0u);
  EXPECT_EQ(osd->GetSlotCount(), 0u);
  EXPECT_EQ(osd->GetBindingCount(), 0u);
  EXPECT_EQ(osd->Command(1), 0);
}

TEST_F(OsdTest, BindingSlotIndexPastTheTableIsRefused) {
  OsdFile f;
  f.slots = {"S0", "S1"};
  // With two slots the valid indices are 0 and 1, so 2 is the first one past the table. The good
  // binding before it is dropped along with the rest of the file.
  f.bindings = {{"ok", 1}, {"bad", 2}};
  fakes::DebugCapture capture;
  OSD* osd = Create(f);
  EXPECT_NE(capture.Text().find("binding slot index past the slot table"), std::string::npos) << capture.Text();
  EXPECT_EQ(osd->GetBindingCount(), 0u);
  EXPECT_EQ(osd->GetSlotCount(), 0u);
}

TEST(OsdBinaryFile, ForgedCountsAndLengthsAreRefused) {
  struct Case {
    const char* what;
    size_t at;       // offset of the 32-bit field to forge
    uint32_t value;
    const char* fault;
  };
  OsdFile f;
  f.commands = {{1, Text("abcd")}};
  f.slots = {"S"};
  f.bindings = {{"B", 0}};
  // The offsets follow from the sizes: version 4, dimensions 8 and colour mode 4 put the command
  // count at 16. Id at 20, length at 24 and "abcd" at 28 lead to 32; the slot entry takes 4 bytes
  // plus "S" padded to 4, which leads to 44. Changing the names or the chunk moves these offsets.
  const Bytes good = pelotest::BuildOsdFile(f);
  // Offsets in this file: command count 16, chunk length 24, slot count 32, binding count 44.
  const Case cases[] = {
      {"command count", 16, 0xFFFFFFFFu, "command count beyond the file"},
      {"chunk length", 24, 0x7FFFFFF0u, "command chunk beyond the file"},
      {"slot count", 32, 0x10000000u, "slot count beyond the file"},
      {"binding count", 44, 1000, "binding count beyond the file"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    // Writes the value with its highest byte first, as the file stores it: 1000 becomes 00 00 03
    // E8.
    for (int i = 0; i < 4; i++) bad[c.at + i] = static_cast<uint8_t>(c.value >> (24 - 8 * i));
    OsdBinaryContent content;
    const char* fault = nullptr;
    unsigned int offset = 0;
    EXPECT_FALSE(ReadOsdBinary(bad.data(), bad.size(), &content, &fault, &offset)) << c.what;
    EXPECT_STREQ(fault, c.fault) << c.what;
  }
}

TEST_F(OsdTest, PrecompiledScriptsAreRefused) {
  OsdFile f;
  // Id 1 occurs twice, first as a precompiled chunk and last as text. If the refused entry kept
  // its place in the table, the lookup would stop there and never reach the text.
  f.commands = {{1, Bytes{0x1B, 'L', 'u', 'a', 0x51, 0}}, {2, Text("return 2")}, {1, Text("return 9")}};
  f.globalChunk = Bytes{0x1B, 'L', 'u', 'a'};
  fakes::DebugCapture capture;
  OSD* osd = Create(f);
  EXPECT_NE(capture.Text().find("Pelo++ ERROR: precompiled script refused for command 1 at src/main/osd:"), std::string::npos)
      << capture.Text();
  EXPECT_NE(capture.Text().find("precompiled script refused for the start-up chunk"), std::string::npos);
  // Three entries less the refused one.
  EXPECT_EQ(osd->GetCommandCount(), 2u);
  EXPECT_EQ(osd->Command(2), 2);
  EXPECT_EQ(osd->Command(1), 9);  // the source-text entry for the same id remains
  osd->Startup();
  EXPECT_EQ(osd->GetGlobalChunkSize(), 0u);
  // Nothing that ran may begin with the escape byte that marks compiled Lua, whichever path it
  // came by.
  for (const std::string& chunk : Script()->executed) EXPECT_NE(chunk[0], '\x1b');
}

TEST_F(OsdTest, MissingDescriptionIsReported) {
  fakes::DebugCapture capture;
  // Calls the factory directly because the fixture's Create always fills entry 1, while this test
  // needs an index with nothing behind it.
  IOSD* osd = peloCreateOSD("Res/resource.rs", 3, 4, 0, 0, 960, 540, 2, 8);
  osd->Hold();
  // Handing the object to the fixture lets TearDown give back the reference taken above.
  osd_ = static_cast<OSD*>(osd);
  EXPECT_NE(capture.Text().find("Pelo++ ERROR: failed to load resource object with index 3 at src/main/osd:"),
            std::string::npos);
  EXPECT_EQ(osd->Command(1), 0);
}

}  // namespace
