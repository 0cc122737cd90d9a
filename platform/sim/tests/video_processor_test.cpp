// The video processor model seen from the bus: bank selects and index ports naming the logical
// pages, scripted reads, acknowledge bits and watched absolute registers.
#include <gtest/gtest.h>

#include "sim/regbus.h"
#include "sim/video_processor.h"

namespace {

using VP = sim::VideoProcessorModel;

// A byte register of the physical page with select code `code`.
uint32_t At(uint8_t code, uint8_t reg) {
  // The select codes are one-hot, and each bit takes the next 0x100-byte window: bit 0 is at
  // offset 0x000 and bit 7 at 0x700. Any other code, such as 0 or two bits together, falls to
  // 0xB00.
  uint32_t offset = 0;
  switch (code) {
    case 0x01: offset = 0x000; break;
    case 0x02: offset = 0x100; break;
    case 0x04: offset = 0x200; break;
    case 0x08: offset = 0x300; break;
    case 0x10: offset = 0x400; break;
    case 0x20: offset = 0x500; break;
    case 0x40: offset = 0x600; break;
    case 0x80: offset = 0x700; break;
    default: offset = 0xB00; break;
  }
  // At(0x08, 0xDF), for instance, gives kPagesPhys + 0x3DF.
  return VP::kPagesPhys + offset + reg;
}
// The access goes over the simulated bus and names no model, so a VP must be alive in the calling
// test to receive it.
void Poke(uint8_t code, uint8_t reg, uint8_t value) { sim::WritePhys(At(code, reg), 1, value); }
uint8_t Peek(uint8_t code, uint8_t reg) { return uint8_t(sim::ReadPhys(At(code, reg), 1)); }

// Runs each table case as a sequence of bus writes and compares the logical pages the model
// logged, then checks on one more model that banked registers hold separate values and that
// selects appear in the full log.
TEST(VideoProcessorModel, BankSelectsAndPortsNameTheLogicalPages) {
  struct Step {
    uint8_t code, reg, value;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // Expected data writes in bus order. Bank selects and port index writes are left out:
    // 0x6E=0x2C then 0x6F=0x55 yields the single entry WriteIndexed(23, 0x2C, 0x55).
    std::vector<VP::Access> writes;
  } cases[] = {
      {"decoder banks by 0xDF", {{0x08, 0xDF, 0x00}, {0x08, 0x11, 0xB9}, {0x08, 0xDF, 0x01}, {0x08, 0x11, 0x22}},
       {VP::Write(13, 0x11, 0xB9), VP::Write(12, 0x11, 0x22)}},
      {"0xDF outside its banks", {{0x08, 0xDF, 0x03}, {0x08, 0x11, 0x01}, {0x08, 0xE0, 0x02}},
       {VP::Write(8, 0x11, 0x01), VP::Write(8, 0xE0, 0x02)}},
      {"plane banks by 0x2E", {{0x04, 0x2E, 0x02}, {0x04, 0x1F, 0x01}, {0x04, 0x2E, 0x01}, {0x04, 0x10, 0x40}},
       {VP::Write(10, 0x1F, 0x01), VP::Write(9, 0x10, 0x40)}},
      {"port 6E/6F in both banks of register 0",
       {{0x01, 0x00, 0x01}, {0x01, 0x6E, 0x2C}, {0x01, 0x6F, 0x55}, {0x01, 0x00, 0x00}, {0x01, 0x6E, 0x2C}, {0x01, 0x6F, 0x66}},
       {VP::WriteIndexed(23, 0x2C, 0x55), VP::WriteIndexed(24, 0x2C, 0x66)}},
      {"a port without its bank: that bank's own registers", {{0x01, 0x00, 0x00}, {0x01, 0x8E, 0x01}, {0x01, 0x8F, 0x77}},
       {VP::Write(3, 0x8E, 0x01), VP::Write(3, 0x8F, 0x77)}},
      {"page 1 above the banks", {{0x01, 0x00, 0x01}, {0x01, 0xC0, 0x11}, {0x01, 0x2D, 0x85}},
       {VP::Write(1, 0xC0, 0x11), VP::Write(0, 0x2D, 0x85)}},
      {"0x99 is the port's index only in bank 1",
       {{0x01, 0x00, 0x00}, {0x01, 0x99, 0x05}, {0x01, 0x00, 0x01}, {0x01, 0x99, 0x05}, {0x01, 0x9A, 0x06}},
       {VP::Write(3, 0x99, 0x05), VP::WriteIndexed(39, 0x05, 0x06)}},
      {"21 and 36 by hidden register 0x0B",
       {{0x01, 0x00, 0x01}, {0x01, 0x69, 0x0B}, {0x01, 0x6A, 0x01}, {0x01, 0x69, 0x20}, {0x01, 0x6A, 0x09}},
       {VP::WriteIndexed(36, 0x0B, 0x01), VP::WriteIndexed(36, 0x20, 0x09)}},
      {"plain pages", {{0x10, 0x04, 0xC0}, {0x20, 0x9F, 0x06}, {0x02, 0x08, 0x00}, {0x80, 0x01, 0x02}},
       {VP::Write(16, 0x04, 0xC0), VP::Write(32, 0x9F, 0x06), VP::Write(2, 0x08, 0x00), VP::Write(53, 0x01, 0x02)}},
      {"page 0x40's ports", {{0x40, 0xA6, 0x80}, {0x40, 0xA7, 0x00}, {0x40, 0x82, 0x01}, {0x40, 0x83, 0x10}, {0x40, 0x80, 0x11}},
       {VP::WriteIndexed(47, 0x80, 0x00), VP::WriteIndexed(44, 0x10, 0x11)}},
      {"the second HDMI receiver's EDID ports", {{0x40, 0xB0, 0x06}, {0x40, 0xB1, 0x01}, {0x40, 0xB2, 0xFF}, {0x40, 0xB3, 0x5A}},
       {VP::WriteIndexed(61, 0x06, 0x01), VP::WriteIndexed(62, 0xFF, 0x5A)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each case, so neither a bank selection nor a log entry carries over from the
    // case before.
    VP vp;
    for (const Step& s : c.steps) Poke(s.code, s.reg, s.value);
    // Whole vectors are compared, so an extra, missing or reordered write fails as well as a wrong
    // page.
    EXPECT_EQ(c.writes, vp.Writes()) << VP::Describe(vp.Writes());
  }

  // Banks and ports keep their own registers; reads go to the same place.
  VP vp;
  Poke(0x08, 0xDF, 0x00);
  Poke(0x08, 0x11, 0xB9);
  Poke(0x08, 0xDF, 0x01);
  Poke(0x08, 0x11, 0x22);
  // Bank 0x01 is still selected, so the bus read finds page 12. Get names its page directly, which
  // shows that 0xB9 survived in page 13.
  EXPECT_EQ(0x22, Peek(0x08, 0x11));
  EXPECT_EQ(0xB9, vp.Get(13, 0x11));
  EXPECT_EQ(0x22, vp.Get(12, 0x11));
  // The value is planted behind the port without bus traffic; writing index 0x49 to 0x7E then
  // makes 0x7F return it.
  vp.Set(25, 0x49, 0x03);
  Poke(0x01, 0x7E, 0x49);
  EXPECT_EQ(0x03, Peek(0x01, 0x7F));
  // The selections are logged as such.
  const std::vector<VP::Access> log = vp.Log();
  // Fatal on failure, because the lines below index into the log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(VP::Kind::kSelect, log[0].kind);
  // A select is logged under the page that holds the select register, 8, and not under page 13
  // that it switches to.
  EXPECT_EQ(8, log[0].page);
  EXPECT_EQ(0xDFu, log[0].reg);
}

TEST(VideoProcessorModel, ScriptedReadsThenTheLastValueStays) {
  VP vp;
  // Needed for the end of this test, which expects the last log entry to be a read.
  vp.LogReads(true);
  Poke(0x08, 0xDF, 0x00);
  vp.Script(13, 0x3A, {0x04, 0x00, 0x14});
  EXPECT_EQ(0x04, Peek(0x08, 0x3A));
  Poke(0x08, 0x3A, 0xFF);  // a write does not end the script
  EXPECT_EQ(0x00, Peek(0x08, 0x3A));
  EXPECT_EQ(0x14, Peek(0x08, 0x3A));
  // The fourth read of a three-value script repeats the last value.
  EXPECT_EQ(0x14, Peek(0x08, 0x3A));
  // With the script used up, a write takes effect again and the next read returns it.
  Poke(0x08, 0x3A, 0x01);
  EXPECT_EQ(0x01, Peek(0x08, 0x3A));
  // A script behind a port.
  vp.Script(26, 0x39, {0x0C, 0x08});
  // Register 0 must select bank 1 first; the index written to 0x90 then serves both reads of 0x91,
  // which step through the script.
  Poke(0x01, 0x00, 0x01);
  Poke(0x01, 0x90, 0x39);
  EXPECT_EQ(0x0C, Peek(0x01, 0x91));
  EXPECT_EQ(0x08, Peek(0x01, 0x91));
  const std::vector<VP::Access> log = vp.Log();
  EXPECT_EQ(VP::Kind::kRead, log.back().kind);
  // The log names the register reached through the port, page 26 index 0x39, and not the data port
  // 0x91 used on the bus.
  EXPECT_EQ(26, log.back().page);
  EXPECT_TRUE(log.back().indexed);
  EXPECT_EQ(0x39u, log.back().reg);
}

TEST(VideoProcessorModel, AcknowledgeBitsClearOnOneAndUnmodelledRegistersAreMemory) {
  VP vp;
  vp.AcknowledgeOnWrite(16, 0x60, 0x0F);
  vp.Set(16, 0x60, 0x3C);
  Poke(0x10, 0x60, 0x04);  // acknowledges bit 2; bit 3 stays, bits 4-7 take the value
  EXPECT_EQ(0x08, vp.Get(16, 0x60));
  // No acknowledge bit is written as one, so bit 3 stays set while the upper half takes 0xF: 0x08
  // becomes 0xF8.
  Poke(0x10, 0x60, 0xF0);
  EXPECT_EQ(0xF8, vp.Get(16, 0x60));
  EXPECT_EQ(VP::Write(16, 0x60, 0xF0), vp.Writes().back());  // the log keeps what was written
  // Status bits the hardware drives: writes leave them, acknowledge bits beside them still clear.
  vp.KeepOnWrite(16, 0x61, 0x70);
  vp.AcknowledgeOnWrite(16, 0x61, 0x07);
  vp.Set(16, 0x61, 0x53);
  // From 0x53, mask 0x70 keeps 0x50, the ones written to mask 0x07 clear bits 0 and 1, and the
  // remaining bits 0x88 take the value: 0xD8.
  Poke(0x10, 0x61, 0xFF);
  EXPECT_EQ(0xD8, vp.Get(16, 0x61));
  // Only bits 3 and 7 follow the zero written; the kept 0x50 remains.
  Poke(0x10, 0x61, 0x00);
  EXPECT_EQ(0x50, vp.Get(16, 0x61));

  sim::WritePhys(VP::kPagesPhys + 0x900, 1, 0x5A);
  EXPECT_EQ(0x5Au, sim::ReadPhys(VP::kPagesPhys + 0x900, 1));
  // The four are the bus writes to 0x60 and 0x61. Neither the Set calls nor the write at offset
  // 0x900 counts.
  EXPECT_EQ(4u, vp.Writes().size());

  vp.WatchAbsolute(0x15022040, 0x10);
  vp.SetAbsolute(0x1502204C, 0x00000100);
  EXPECT_EQ(0x100u, sim::ReadPhys(0x1502204C, 4));
  sim::WritePhys(0x1502204C, 4, 0x300);
  EXPECT_EQ(VP::WriteAbsolute(0x1502204C, 0x300), vp.Writes().back());
  // Equality includes the width, so WriteAbsolute without a width argument stands for a 4-byte
  // write.
  EXPECT_EQ(4, vp.Writes().back().width);
  EXPECT_EQ(0x300u, vp.GetAbsolute(0x1502204C));
  // A byte write is logged with its width; an expectation of another width does not match it.
  sim::WritePhys(0x1502204D, 1, 0x16);
  EXPECT_EQ(VP::WriteAbsolute(0x1502204D, 0x16, 1), vp.Writes().back());
  EXPECT_FALSE(VP::WriteAbsolute(0x1502204D, 0x16, 4) == vp.Writes().back());
  EXPECT_EQ("w1 0x1502204D=0x16", VP::Describe(vp.Writes().back()));
  // The byte at offset 1 replaces bits 8 to 15 of the little-endian word, turning 0x300 into
  // 0x1600.
  EXPECT_EQ(0x1600u, vp.GetAbsolute(0x1502204C));
}

}  // namespace
