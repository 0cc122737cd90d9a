// Section checking and the rebuilding of sections that cycle-mode filters deliver in blocks.
#include <cstring>
#include <memory>

#include "MessageCapture.h"
#include "platform/crc.h"
#include "si_testutil.h"
#include "tvtest/tvtest.h"

namespace sitest {
namespace {

// A section as the hardware lays it in a cycle-mode buffer: whole 16-byte units.
Bytes Slot(const Bytes& section, uint8_t pad = 0xFF) {
  Bytes s = section;
  s.resize((s.size() + 15) / 16 * 16, pad);
  return s;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Rebuilder {
  std::unique_ptr<SiCycleData> entry{new SiCycleData};
  std::vector<Bytes> got;

  Rebuilder() {
    entry->filterid = 5;
    entry->align = static_cast<int32_t>((16 - reinterpret_cast<uintptr_t>(entry->area) % 16) % 16);
    Si_Arib_TableCycleReset(entry.get());
  }
  static void Sink(const uint8_t* section, uint32_t size, void* context) {
    static_cast<Rebuilder*>(context)->got.emplace_back(section, section + size);
  }
  void Feed(const Bytes& block, uint8_t tid = 0x50) {
    Si_Arib_TableCycleRebuild(entry.get(), tid, 5, block.data(), static_cast<uint32_t>(block.size()), Sink, this);
  }
  int Kept() const { return entry->left - entry->align; }
};

TEST(SectionCheck, TheCrcIsCrc32Mpeg2OverTheWholeSection) {
  const char* check = "123456789";
  EXPECT_EQ(plat::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);
  Bytes s = Section(0x42, 1, 0, 0, 0, 30, 1);
  EXPECT_EQ(Si_Arib_CheckCRC(s.data(), static_cast<uint32_t>(s.size())), 0u);
  Bytes bad = Section(0x42, 1, 0, 0, 0, 30, 1, false);
  EXPECT_EQ(Si_Arib_CheckCRC(bad.data(), static_cast<uint32_t>(bad.size())),
            plat::Crc32Mpeg2(bad.data(), bad.size()));
  EXPECT_NE(Si_Arib_CheckCRC(bad.data(), static_cast<uint32_t>(bad.size())), 0u);
  // The section's own length must lie inside what was delivered.
  EXPECT_NE(Si_Arib_CheckCRC(s.data(), static_cast<uint32_t>(s.size() - 1)), 0u);
  // Too short to hold a CRC field at all.
  Bytes stub = {0x42, 0xB0, 0x02, 0x00, 0x00};
  EXPECT_NE(Si_Arib_CheckCRC(stub.data(), static_cast<uint32_t>(stub.size())), 0u);
  EXPECT_EQ(Si_Arib_TableCheckSectBoundary(0, 13), 16u);
  EXPECT_EQ(Si_Arib_TableCheckSectBoundary(32, 14), 64u);
}

TEST(CycleMode, SectionsCutAcrossBlocksAreRebuilt) {
  Rebuilder r;
  // Section bodies hold the table id byte at unaligned places: those are not taken for starts.
  Bytes a = Section(0x50, 1, 0, 0, 3, 100, 0x20), b = Section(0x50, 1, 0, 1, 3, 37, 0x40),
        c = Section(0x50, 1, 0, 2, 3, 300, 0x00), d = Section(0x50, 1, 0, 3, 3, 250, 0x4F),
        e = Section(0x50, 1, 0, 4, 4, 12, 0x50);
  Bytes stream = Concat({Slot(a), Slot(b), Slot(c), Slot(d), Slot(e)});
  const size_t first = Slot(a).size() + Slot(b).size() + Slot(c).size() + 10;
  r.Feed(Bytes(stream.begin(), stream.begin() + first));
  ASSERT_EQ(r.got.size(), 3u);
  EXPECT_EQ(r.got[0], a);
  EXPECT_EQ(r.got[1], b);
  EXPECT_EQ(r.got[2], c);
  EXPECT_EQ(r.Kept(), 10);  // the cut start of d, moved to the front
  // The rest of d and the start of e: d is whole and confirmed by e's table id.
  const size_t second = first + (Slot(d).size() - 10) + 1;
  r.Feed(Bytes(stream.begin() + first, stream.begin() + second));
  ASSERT_EQ(r.got.size(), 4u);
  EXPECT_EQ(r.got[3], d);
  EXPECT_EQ(r.Kept(), 1);
}

TEST(CycleMode, ASectionLongerThanABlockIsRebuiltFromSeveral) {
  Rebuilder r;
  Bytes big = Section(0x50, 1, 0, 0, 1, 3000, 0x50), next = Section(0x50, 1, 0, 1, 1, 20, 2);
  Bytes stream = Concat({Slot(big), Slot(next), Bytes{0x50}});
  for (size_t at = 0; at < stream.size(); at += 1024)
    r.Feed(Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + 1024)));
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0], big);
  EXPECT_EQ(r.got[1], next);
}

TEST(CycleMode, DamagedAndShortSectionsAreSkippedAndTheNextOneKept) {
  Rebuilder r;
  Bytes good1 = Section(0x50, 1, 0, 0, 2, 40, 1), bad = Section(0x50, 1, 0, 1, 2, 40, 2, false),
        good2 = Section(0x50, 1, 0, 2, 2, 40, 3);
  Bytes empty = {0x50, 0xF0, 0x00};  // section_length 0
  r.Feed(Concat({Slot(good1), Slot(bad), Slot(empty), Slot(good2), Bytes{0x50}}));
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0], good1);
  EXPECT_EQ(r.got[1], good2);
}

TEST(CycleMode, LostSynchronisationEmptiesTheBufferAndTheNextBlockStartsAfresh) {
  Rebuilder r;
  Bytes a = Section(0x50, 1, 0, 0, 1, 200, 1), b = Section(0x50, 1, 0, 1, 1, 20, 2);
  const Bytes slot_a = Slot(a);
  r.Feed(Bytes(slot_a.begin(), slot_a.begin() + 100));  // a cut section is kept
  EXPECT_EQ(r.Kept(), 100);
  // What follows is not the rest of it, and holds no table id where a section could start.
  r.Feed(Bytes(300, 0x11));
  EXPECT_EQ(r.Kept(), 0);
  EXPECT_TRUE(r.got.empty());
  // A block without the table id keeps nothing.
  r.Feed(Bytes(100, 0x00));
  EXPECT_EQ(r.Kept(), 0);
  r.Feed(Concat({Slot(a), Slot(b), Bytes{0x50}}));
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0], a);
  EXPECT_EQ(r.got[1], b);
}

TEST(CycleMode, MoreThanTheBufferHoldsIsCutAndNothingIsReadBeyondIt) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  Rebuilder r;
  // One block of 40 slots of 496 bytes (19840): only the first 16384 bytes are kept.
  std::vector<Bytes> sections;
  for (int i = 0; i < 40; i++) sections.push_back(Section(0x50, 1, 0, static_cast<uint8_t>(i), 39, 484, static_cast<uint8_t>(i)));
  Bytes block;
  for (const Bytes& s : sections) block.insert(block.end(), s.begin(), s.end());
  ASSERT_EQ(block.size(), 19840u);
  r.Feed(block);
  EXPECT_TRUE(log.Contains("is too large!"));
  // A section is confirmed by the next one's start inside the buffer: 33 of them.
  ASSERT_EQ(r.got.size(), 33u);
  for (size_t i = 0; i < r.got.size(); i++) EXPECT_EQ(r.got[i], sections[i]) << i;
  EXPECT_EQ(r.Kept(), 16384 - 33 * 496);
}

// Through the board: a buffer-mode filter delivers half buffers, and the table thread rebuilds them.
TEST(CycleMode, ABufferModeFilterOnTheBoardFillsTheStore) {
  SiBoard si;  // Large buffers of 16 KB: halves of 8 KB
  RegisterAll();
  Filter f = TableFilter(0x0011, 0x42, -1, 2);
  ASSERT_EQ(Corv_Si_Arib_StartSecFilter(0, SI_SDT, &f.desc, &f.pattern), SI_OK);
  std::vector<Bytes> sections;
  std::vector<size_t> ends;  // where each section's slot ends in the stream
  size_t at = 0;
  for (int i = 0; i < 40; i++) {
    sections.push_back(Section(0x42, 1, 0, static_cast<uint8_t>(i), 39, 300 + 37 * (i % 7), static_cast<uint8_t>(i)));
    at += Slot(sections.back()).size();
    ends.push_back(at);
    si.Inject(0x0011, sections.back());
  }
  si.Drain();
  // Every section followed by the start of another inside the delivered halves is stored.
  const size_t delivered = at / 8192 * 8192;
  ASSERT_GE(delivered, 8192u * 2);
  size_t stored = 0;
  for (size_t i = 0; i + 1 < sections.size(); i++) {
    if (ends[i] >= delivered) break;
    EXPECT_EQ(Stored(SI_SDT, static_cast<int>(i)), sections[i]) << i;
    stored++;
  }
  EXPECT_GE(stored, 20u);
  EXPECT_EQ(g_calls.Count("sdt"), 0u);  // sections at the end have not arrived
  const int id = FilterOf(SI_SDT);
  ASSERT_EQ(Corv_Si_Arib_StopSecFilter(SI_SDT), SI_OK);
  EXPECT_EQ(Si_Arib_TableFreeCycleData(id), -1);  // the stop released the entry
}

}  // namespace
}  // namespace sitest
