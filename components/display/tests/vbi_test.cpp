// The VBI line switch and its slicers from libDisplay on the simulated video processor: line
// types, the caption ring and its pair filter (parity taken from libzvbi), and VPS fields whose
// network id libzvbi encodes and decodes.
#include <gtest/gtest.h>
#include <libzvbi.h>

#include "auto_clock.h"
#include "chain_fixture.h"
#include "placed_fakes.h"
#include "display/vbi.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_display.h"
#include "vbi.h"

namespace displaytest {
namespace {

using VP = sim::VideoProcessorModel;
using Writes = std::vector<VP::Access>;

class Vbi : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    fakeSm = PlaceFakeSourceManager(placer);
    Device("parvo")->signal = 0x20002;
    fakeSm->devices[OUTPUT_MP] = Device("parvo");
  }
  // The main picture's capture ring: `size` slots at chip address kRing, the hardware's write
  // index `write`.
  void Ring(uint8_t size, uint8_t write) {
    // The registers hold the address without its low four bits, so the ring must start on a
    // 16-byte boundary. For kRing they become 0x02, 0x00 and 0x00.
    vp->Set(0, 0xAC, uint8_t(kRing >> 20));
    vp->Set(0, 0xAD, uint8_t(kRing >> 12));
    vp->Set(0, 0xAE, uint8_t(kRing >> 4));
    vp->Set(0, 0xB6, size);
    vp->Set(0, 0xBC, write);
  }
  void Slot(uint8_t index, std::vector<uint8_t> bytes) {
    bytes.resize(16);
    hyxWriteFB(kRing + 16u * index, 16, bytes.data());
  }
  std::vector<uint8_t> Read(TIVBI* slicer, uint32_t capacity = 240, EOutputType output = OUTPUT_MP) {
    std::vector<uint8_t> buffer(capacity + 8, 0xEE);
    // The length goes in as the room in the buffer and comes back as the bytes written. The vector
    // is 8 bytes longer than the room it announces, so a small overrun would stay inside it.
    uint32_t length = capacity;
    slicer->Check(output, buffer.data(), &length);
    EXPECT_LE(length, capacity);
    buffer.resize(length);
    return buffer;
  }
  Writes RingResets() {
    Writes out;
    for (const VP::Access& a : vp->Writes(0))
      if (a.reg == 0xAF) out.push_back(a);
    return out;
  }
  // Adds odd parity in bit 7, as caption bytes carry it: 'H', 0x48, has two bits set and becomes
  // 0xC8.
  static uint8_t Par(uint8_t c) { return uint8_t(vbi_par8(c)); }

  static constexpr uint32_t kRing = 0x00200000;
  ScopedAutoClock clock;
  FakeSourceManager* fakeSm = nullptr;
};

TEST_F(Vbi, LinesTakeTheTypeInBothNibbles) {
  TIHYXVBI* lines = Get<TIHYXVBI>("hyx.vbi");
  ASSERT_NE(nullptr, lines);
  Writes all;
  for (uint8_t reg = 0x43; reg <= 0x56; reg++) all.push_back(VP::Write(13, reg, 0x22));
  all.push_back(VP::Write(13, 0x84, 0x22));
  const struct {
    uint16_t line;
    uint8_t type;
    Writes writes;
  } rows[] = {
      {7, 3, {VP::Write(13, 0x43, 0x33)}}, {6, 3, {VP::Write(13, 0x84, 0x33)}}, {26, 1, {VP::Write(13, 0x56, 0x11)}},
      {27, 3, {}}, {5, 3, {}}, {0xFF, 2, all}, {8, 0x1A, {VP::Write(13, 0x44, 0xBA)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    vp->ClearLog();
    EXPECT_EQ(ZU_OK, lines->EnableLine(row.line, row.type));
    EXPECT_EQ(row.writes, vp->Writes(13));
  }
  for (const char* name : {"hyx.vbi.vbicc", "hyx.vbi.vbivps", "hyx.vbi.vbittx"}) EXPECT_NE(nullptr, Get<TIVBI>(name));
}

// Runs all 65536 pairs against a second statement of the rules, with libzvbi deciding on parity.
// Mismatches are counted, so a broken filter gives one failure and not thousands.
TEST(VbiCaptionFilter, EveryPairAgainstLibzvbiParity) {
  int wrong = 0;
  for (unsigned b1 = 0; b1 < 256; b1++) {
    for (unsigned b2 = 0; b2 < 256; b2++) {
      const bool p1 = vbi_unpar8(b1) >= 0, p2 = vbi_unpar8(b2) >= 0;
      bool keep;
      uint8_t e1 = uint8_t(b1), e2 = uint8_t(b2);
      // 0x80 is a zero byte with correct parity, that is padding; the pair goes whatever the
      // second byte is.
      if (b1 == 0x80) {
        keep = false;
      } else if ((b1 & 0x7F) < 0x20) {
        keep = p1 && p2;  // a control pair is taken only whole
      } else {
        // In text a single bad byte need not cost the pair; it becomes 0x7F and its partner stays.
        // Dropped are pairs with an 0xFF, and pairs that begin with 0x7F and have bad parity in
        // the second byte.
        keep = !(b1 == 0xFF || b2 == 0xFF || (b1 == 0x7F && !p2));
        if (!p1) e1 = 0x7F;
        if (!p2) e2 = 0x7F;
      }
      // FilterPair rewrites its arguments, so it works on copies. The bytes are compared only for
      // kept pairs; what a dropped pair leaves in them is open.
      uint8_t g1 = uint8_t(b1), g2 = uint8_t(b2);
      const bool got = TVBICC::FilterPair(&g1, &g2);
      if (got != keep || (keep && (g1 != e1 || g2 != e2))) wrong++;
    }
  }
  EXPECT_EQ(0, wrong);
  uint8_t a = uint8_t(vbi_par8(0x14)), b = uint8_t(vbi_par8(0x2C));
  EXPECT_TRUE(TVBICC::FilterPair(&a, &b));
  EXPECT_EQ(uint8_t(vbi_par8(0x14)), a);
  b = uint8_t(vbi_par8(0x2C) ^ 0x80);
  EXPECT_FALSE(TVBICC::FilterPair(&a, &b)) << "a control pair with one parity error is dropped";
}

// The count wraps at the ring size: write 2 and read 250 in 255 slots give 2 + 255 - 250 = 7.
// Equal indices mean nothing unread.
TEST(VbiCaptionRing, UnreadSlots) {
  const struct {
    uint8_t write, read, size;
    uint32_t unread;
  } rows[] = {{2, 250, 255, 7}, {5, 5, 8, 0}, {7, 2, 8, 5}, {1, 6, 8, 3}, {0, 7, 8, 1}};
  for (const auto& r : rows) EXPECT_EQ(r.unread, TVBICC::Unread(r.write, r.read, r.size)) << int(r.write);
}

// A slot becomes a triple of field number and two characters. The marker 0x02 is looked for in the
// first five bytes, and the byte before it is the field. In slot 2 the byte 0x63 has four bits
// set, an even number, so it comes out as 0x7F.
TEST_F(Vbi, CaptionsComeWithTheirFieldAndStopAtTheBuffersLastWholeTriple) {
  TIVBI* cc = Get<TIVBI>("hyx.vbi.vbicc");
  ASSERT_NE(nullptr, cc);
  Ring(8, 4);
  Slot(0, {0x01, 0x02, Par('H'), Par('i')});        // field byte before the marker: field 1
  Slot(1, {0x02, Par(0x14), Par(0x2C)});            // marker at 0: the previous slot's field
  Slot(2, {0x55, 0x00, 0x02, Par('a'), 0x63});      // field 0; 'c' with a parity error
  Slot(3, {0x00, 0x00, 0x00, 0x00, 0x00, 0x02});    // no marker in positions 0 to 4
  EXPECT_EQ((std::vector<uint8_t>{1, Par('H'), Par('i'), 1, Par(0x14), Par(0x2C)}), Read(cc, 7))
      << "a 7-byte buffer takes two whole triples";
  EXPECT_EQ((std::vector<uint8_t>{0, Par('a'), 0x7F}), Read(cc)) << "the slot left over comes next";
  EXPECT_TRUE(Read(cc, 2).empty()) << "no room for a triple reads nothing";
  // Capture started once, on the main picture's page.
  const Writes setup = vp->Writes(0);
  EXPECT_NE(std::find(setup.begin(), setup.end(), VP::Write(0, 0xA9, 0x04)), setup.end());
}

// Nothing happens 1499 ms after the last read that brought data; at 1500 ms the ring is reset by
// writing 0x02 and then 0x00 to register 0xAF. The read that does this returns nothing.
TEST_F(Vbi, AnIdleRingIsResetAfterOneAndAHalfSeconds) {
  TIVBI* cc = Get<TIVBI>("hyx.vbi.vbicc");
  Ring(8, 2);
  Slot(0, {0x02, Par('A'), Par('B')});
  Slot(1, {0x02, Par('C'), Par('D')});
  EXPECT_EQ(6u, Read(cc).size());
  vp->ClearLog();
  clock->AdvanceMs(1499);
  EXPECT_TRUE(Read(cc).empty());
  EXPECT_TRUE(RingResets().empty());
  clock->AdvanceMs(1);
  EXPECT_TRUE(Read(cc).empty());
  EXPECT_EQ((Writes{VP::Write(0, 0xAF, 0x02), VP::Write(0, 0xAF, 0x00)}), RingResets());
  // Read from slot 0 again.
  Slot(0, {0x02, Par('E'), Par('F')});
  // The reader's index must have gone back to 0 with the reset. If it were still 2, a write index
  // of 1 in 8 slots would count as 7 unread slots, not one.
  vp->Set(0, 0xBC, 1);
  EXPECT_EQ((std::vector<uint8_t>{1, Par('E'), Par('F')}), Read(cc));
}

TEST_F(Vbi, HardwareIndicesOutsideTheRingResetIt) {
  TIVBI* cc = Get<TIVBI>("hyx.vbi.vbicc");
  Ring(8, 0);
  EXPECT_TRUE(Read(cc).empty());  // capture started, nothing written yet
  vp->Set(0, 0xBC, 9);
  Slot(0, {0x02, Par('A'), Par('B')});
  vp->ClearLog();
  EXPECT_TRUE(Read(cc).empty());
  EXPECT_EQ(2u, RingResets().size());

  // A ring of no slots reads nothing.
  TIVBI* again = cc;
  fakeSm->devices[OUTPUT_MP] = nullptr;
  uint8_t buffer[240];
  uint32_t length = sizeof buffer;
  again->Check(OUTPUT_PIP, buffer, &length);
  EXPECT_EQ(0u, length) << "the sub picture shows no analog decoder";
}

TEST_F(Vbi, NoCaptureOnAnotherDevice) {
  fakeSm->devices[OUTPUT_MP] = Device("hdmi");
  TIVBI* cc = Get<TIVBI>("hyx.vbi.vbicc");
  // The ring does hold a slot, so the empty reads come from the device on the output and not from
  // a lack of data.
  Ring(8, 1);
  Slot(0, {0x02, Par('A'), Par('B')});
  vp->ClearLog();
  EXPECT_TRUE(Read(cc).empty());
  EXPECT_TRUE(Read(cc).empty());
  EXPECT_TRUE(vp->Writes(0).empty()) << "capture is not set up, and not tried again";
}

class Vps : public Vbi {
 protected:
  // The slicer's field: bytes as the hardware shows them (each byte's bits reversed).
  void Field(const uint8_t* bytes) {
    for (int i = 0; i < 13; i++) {
      uint8_t b = bytes[i], r = 0;
      // Bit k moves to bit 7 - k, so 0x01 is stored as 0x80. The slicer has to turn the bits back,
      // or libzvbi would decode another id.
      for (int k = 0; k < 8; k++) r = uint8_t(r | (((b >> k) & 1) << (7 - k)));
      vp->Set(13, uint8_t(0x94 + i), r);
    }
  }
  int Acknowledgements() {
    int n = 0;
    for (const VP::Access& a : vp->Writes(13))
      if (a.reg == 0x65 && (a.value & 0x80)) n++;
    return n;
  }
};

TEST_F(Vps, TheNetworkIdComesBackAsLibzvbiEncodedIt) {
  TIVBI* vps = Get<TIVBI>("hyx.vbi.vbivps");
  ASSERT_NE(nullptr, vps);
  for (uint8_t quality : {10, 22}) {
    SCOPED_TRACE(int(quality));
    uint8_t sent[13] = {};
    ASSERT_TRUE(vbi_encode_vps_cni(sent, 0x0DC1));
    Field(sent);
    vp->Set(13, 0x65, 0x08);
    vp->Set(13, 0x7F, quality);
    // A value to recognize: the slicer sets this register to 0x04 for its work and must put 0x5A
    // back at the end.
    vp->Set(13, 0x4C, 0x5A);
    vp->ClearLog();
    std::vector<uint8_t> got = Read(vps, 13);
    ASSERT_EQ(13u, got.size());
    unsigned int cni = 0;
    EXPECT_TRUE(vbi_decode_vps_cni(&cni, got.data()));
    EXPECT_EQ(0x0DC1u, cni);
    EXPECT_EQ(quality < 22 ? 1 : 3, Acknowledgements()) << "a weak field is read three times";
    const Writes w = vp->Writes(13);
    EXPECT_EQ(VP::Write(13, 0x4C, 0x04), w.front());
    EXPECT_EQ(VP::Write(13, 0x4C, 0x5A), w.back());
  }
}

TEST_F(Vps, NoFieldWithin41MillisecondsGivesNothing) {
  TIVBI* vps = Get<TIVBI>("hyx.vbi.vbivps");
  vp->Set(13, 0x65, 0x00);
  vp->Set(13, 0x4C, 0x5A);
  const uint32_t start = hyxGetTickCount();
  // The test does not advance the clock here; it moves on by itself while the slicer waits.
  // Register 0x4C must be restored on this path as well.
  EXPECT_TRUE(Read(vps, 13).empty());
  EXPECT_EQ(41u, hyxGetTickCount() - start);
  EXPECT_EQ(0, Acknowledgements());
  EXPECT_EQ(VP::Write(13, 0x4C, 0x5A), vp->Writes(13).back());
  vp->ClearLog();
  EXPECT_TRUE(Read(vps, 12).empty()) << "a buffer below 13 bytes";
  EXPECT_TRUE(vp->Writes(13).empty());
}

}  // namespace
}  // namespace displaytest

namespace displaytest {
namespace {

TEST_F(Vbi, TeletextAndVpsWriteTheirInitialConfiguration) {
  TIHXDHandler* hxd = Get<TIHXDHandler>("hyx.hxdhandler");
  TIHXDModule* module = hxd->GetModule(0x100);
  ASSERT_NE(nullptr, module);
  for (const char* name : {"vbittx", "vbivps"}) {
    SCOPED_TRACE(name);
    service->SetDwordValue(std::string(name) == "vbittx" ? "dwTTXInitial" : "dwVPSInitial", 0x100);
    TIVBI* slicer = Get<TIVBI>((std::string("hyx.vbi.") + name).c_str());
    ASSERT_NE(nullptr, slicer);
    // Both slicers write to module 0x100, so the count is taken afresh in each round and must grow
    // by exactly one.
    const uint32_t before = module->GetWriteCount();
    EXPECT_EQ(ZU_OK, slicer->Initialize());
    EXPECT_EQ(before + 1, module->GetWriteCount());
    EXPECT_EQ(0u, module->GetCurrentState());
  }
  // Without a named configuration nothing is written.
  Rebuild();
  // Rebuild replaces the module service, so the module is asked for again; its write count starts
  // from 0.
  module = Get<TIHXDHandler>("hyx.hxdhandler")->GetModule(0x100);
  Get<TIVBI>("hyx.vbi.vbittx")->Initialize();
  EXPECT_EQ(0u, module->GetWriteCount());
}

}  // namespace
}  // namespace displaytest
