// The section-filter block model at its registers, and the transport-stream source's paces.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/crc.h"
#include "tvtest/section.h"
#include "sim/demux.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "sim/ts_source.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Reg(uint32_t off, unsigned w = 4) { return sim::ReadPhys(0x15020000 + off, w); }
void SetReg(uint32_t off, uint32_t v, unsigned w = 4) { sim::WritePhys(0x15020000 + off, w, v); }

Bytes Section(uint8_t tid, size_t body, uint8_t fill) {
  return tvtest::LongSection(tid, 1, 0, 0, 0, tvtest::CountingBytes(body, fill));
}

// Programs filter `id` as the section-filter library does on a double-buffer family.
void ProgramDouble(int id, uint32_t phys, uint32_t size) {
  uint32_t start = phys / 16, cmd = 0x80000000u | (uint32_t(id) << 24);
  SetReg(0x846C, start | cmd);
  SetReg(0x8470, ((start + size / 32) | cmd) - 1);
  SetReg(0x8474, ((start + size / 16) | cmd) - 1);
}

void Enable(int id, uint16_t pid, uint32_t mode_bits) {
  SetReg(0x9000 + (id / 6) * 0x400 + (id % 6) * 0x80, 0);  // first pattern word: compare nothing
  SetReg(0xB0C0 + 8 * id, pid | (1u << 15) | mode_bits);
  const uint32_t enable = id < 32 ? 0x81C0 : 0x81C8;
  SetReg(enable, Reg(enable) | (1u << (id % 32)));
}

TEST(DemuxModel, SingleSectionModeAtItsRegisters) {
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  ProgramDouble(3, 0x00200000, 0x1000);
  EXPECT_EQ(Reg(0x846C) >> 31, 0u);  // the command is taken at once
  EXPECT_EQ(Reg(0x8140 + 4 * 3), 0x00200000u / 16 + 0xFF);  // nothing written: the last unit
  Enable(3, 0x0042, 1u << 22);
  Bytes s = Section(0x42, 50, 1);  // 62 bytes: four units
  model.InjectSection(0x0042, s.data(), s.size());
  EXPECT_EQ(std::memcmp(sim::PhysToVirt(0x00200000), s.data(), s.size()), 0);
  EXPECT_EQ(Reg(0x8140 + 4 * 3), 0x00200000u / 16 + 3);
  EXPECT_EQ(Reg(0x81C4), 1u << 3);
  EXPECT_FALSE(Reg(0xB0C0 + 8 * 3) & (1u << 15));  // one section, then it stops
  EXPECT_TRUE(sim::Irqs().Asserted(17));
  EXPECT_TRUE(model.Busy());
  SetReg(0x81C4, 1u << 3);  // write one to clear
  EXPECT_EQ(Reg(0x81C4), 0u);
  EXPECT_FALSE(sim::Irqs().Asserted(17));
  EXPECT_TRUE(model.Busy());  // until the driver unmasks the line again
  sim::Irqs().Unmask(17);
  EXPECT_FALSE(model.Busy());
  sim::Irqs().Mask(17);
  model.InjectSection(0x0042, s.data(), s.size());  // the filter is stopped: nothing
  EXPECT_EQ(model.Stats().delivered, 1u);
}

TEST(DemuxModel, OlderFamilyProgramsBuffersWithCommandBytesAndLayoutABlocks) {
  sim::DemuxModel model(sim::DemuxFamily::kNexo);
  ASSERT_TRUE(model.Attach());
  EXPECT_EQ(model.FilterCount(), 48);
  // Filter 2: a buffer of 4 KB at 0x80000 (start and size latched by the command bytes).
  SetReg(0x846C, 0x80000 / 16, 2);
  SetReg(0x846E, 2 + 64, 1);
  SetReg(0x8470, 0x1000 / 16 - 1, 2);
  SetReg(0x8472, 2 + 64, 1);
  EXPECT_EQ(Reg(0x846E, 1) & 0x40, 0u);
  uint32_t phys = 0, size = 0;
  model.FilterBuffer(2, &phys, &size);
  EXPECT_EQ(phys, 0x80000u);
  EXPECT_EQ(size, 0x1000u);
  // Block mode with four 1 KB blocks (layout A: length code 1 in bits 8-10, mode bit 0x0800).
  SetReg(0x8540 + 4 * 2, 4 | (1 << 8) | 0x0800, 2);
  Enable(2, 0x0050, 1u << 21);
  for (uint8_t i = 0; i < 5; i++) {
    Bytes s = Section(0x3C, 100, i);
    model.InjectSection(0x0050, s.data(), s.size());
  }
  EXPECT_EQ(Reg(0x86A0 + 4 * 2, 1), 4u);  // four filled, the fifth refused
  EXPECT_EQ(model.Stats().overflows, 1u);
  EXPECT_EQ(static_cast<uint8_t*>(sim::PhysToVirt(0x80000 + 3 * 1024))[8], 3);
  SetReg(0x8558, 3, 1);      // release three blocks
  SetReg(0x855C, 2 * 2 | 1, 1);
  EXPECT_EQ(Reg(0x86A0 + 4 * 2, 1), 1u);
  Bytes s = Section(0x3C, 100, 9);
  model.InjectSection(0x0050, s.data(), s.size());  // the next block is the first again
  EXPECT_EQ(static_cast<uint8_t*>(sim::PhysToVirt(0x80000))[8], 9);
}

TEST(DemuxModel, RingModeHalfFullBits) {
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  ProgramDouble(40, 0x00300000, 0x400);  // 64 units, halves of 32; filter 40: the second bank
  Enable(40, 0x0060, 1u << 21);
  Bytes s = Section(0x60, 148, 0);  // 160 bytes: ten units
  for (int i = 0; i < 3; i++) model.InjectSection(0x0060, s.data(), s.size());
  EXPECT_EQ(Reg(0x8668), 0u);
  EXPECT_EQ(Reg(0x8200 + 4 * 8), 0x00300000u / 16 + 29);
  model.InjectSection(0x0060, s.data(), s.size());  // crosses the end of the first half
  EXPECT_EQ(Reg(0x8668), 1u << 8);
  EXPECT_EQ(Reg(0x81CC), 1u << 8);
}

// Which filters take a PID's packets follows every write of the control words: enabling,
// disabling, moving a filter to another PID, from ring to single-section mode, a PID left with no
// filter and watched again, and a control word written in part.
TEST(DemuxModel, EveryControlWordWriteChangesWhichFiltersTakeAPid) {
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  for (int id = 1; id <= 3; id++) ProgramDouble(id, 0x00200000 + 0x10000u * id, 0x1000);
  std::vector<int> took;
  model.SetDeliveredHook([&](int id) { took.push_back(id); });
  uint8_t cc[2] = {0, 0};
  const uint32_t kRing = 1u << 21, kSingle = 1u << 22, kOn = 1u << 15;
  // One section on PID 0x50, then one on 0x51: the filters that took each, and the packets no
  // filter watched.
  struct Took {
    std::vector<int> on50, on51;
    uint64_t unwatched;
  };
  auto play = [&]() {
    Took t;
    const uint64_t unwatched = model.Stats().unwatched;
    for (uint16_t pid : {0x50, 0x51}) {
      took.clear();
      const Bytes p = tvtest::Packetize(Section(0x42, 20, static_cast<uint8_t>(pid)), pid, &cc[pid - 0x50]);
      EXPECT_EQ(model.FeedPackets(p.data(), 1), 1u);
      sim::Irqs().Mask(17);  // served: the complete bits cleared, the line given back
      SetReg(0x81C4, Reg(0x81C4));
      sim::Irqs().Unmask(17);
      std::sort(took.begin(), took.end());
      (pid == 0x50 ? t.on50 : t.on51) = took;
    }
    t.unwatched = model.Stats().unwatched - unwatched;
    return t;
  };
  auto cw = [](int id, uint32_t v) { SetReg(0xB0C0 + 8 * id, v); };
  const std::vector<int> none;

  Enable(1, 0x50, kRing);
  Enable(2, 0x51, kRing);
  Enable(3, 0x50, kRing);
  Took t = play();
  EXPECT_EQ(t.on50, (std::vector<int>{1, 3}));
  EXPECT_EQ(t.on51, (std::vector<int>{2}));
  EXPECT_EQ(t.unwatched, 0u);

  cw(1, 0x50 | kRing);  // off
  t = play();
  EXPECT_EQ(t.on50, (std::vector<int>{3}));
  EXPECT_EQ(t.on51, (std::vector<int>{2}));

  cw(3, 0x51 | kOn | kRing);  // moved: no filter is left on 0x50
  t = play();
  EXPECT_EQ(t.on50, none);
  EXPECT_EQ(t.on51, (std::vector<int>{2, 3}));
  EXPECT_EQ(t.unwatched, 1u);

  cw(2, 0x51 | kOn | kSingle);  // one section, then it stops
  cw(1, 0x50 | kOn | kRing);    // 0x50 watched again
  t = play();
  EXPECT_EQ(t.on50, (std::vector<int>{1}));
  EXPECT_EQ(t.on51, (std::vector<int>{2, 3}));
  t = play();
  EXPECT_EQ(t.on51, (std::vector<int>{3}));
  EXPECT_EQ(t.unwatched, 0u);

  SetReg(0xB0C0 + 8 * 1, 0x51 | kOn, 2);  // the low half alone: filter 1 moves to 0x51
  t = play();
  EXPECT_EQ(t.on50, none);
  EXPECT_EQ(t.on51, (std::vector<int>{1, 3}));
  EXPECT_EQ(t.unwatched, 1u);

  for (int id = 1; id <= 3; id++) cw(id, 0);
  t = play();
  EXPECT_EQ(t.on50, none);
  EXPECT_EQ(t.on51, none);
  EXPECT_EQ(t.unwatched, 2u);
  sim::Irqs().Mask(17);
}

// The packets of a stream, one by one.
std::vector<Bytes> Packets(const Bytes& stream) {
  std::vector<Bytes> out;
  for (size_t at = 0; at + 188 <= stream.size(); at += 188) out.emplace_back(stream.begin() + at, stream.begin() + at + 188);
  return out;
}

// Every packet the model takes and does not use is counted, and a repeated counter is a duplicate
// only when the bytes repeat too: otherwise it is a break whose payload still starts a section.
TEST(DemuxModel, EveryPacketNotUsedIsCountedAndOnlyAnIdenticalRepeatIsADuplicate) {
  const Bytes small = Section(0x42, 20, 1), other = Section(0x42, 20, 2), big = Section(0x42, 300, 3);
  uint8_t cc = 0;
  const std::vector<Bytes> a = Packets(tvtest::Packetize(small, 0x0042, &cc));       // cc 0
  const std::vector<Bytes> b = Packets(tvtest::Packetize(other, 0x0042, &cc));       // cc 1
  uint8_t same_cc = 1;
  const std::vector<Bytes> b_again = Packets(tvtest::Packetize(small, 0x0042, &same_cc));  // cc 1, other bytes
  uint8_t big_cc = 2;
  const std::vector<Bytes> c = Packets(tvtest::Packetize(big, 0x0042, &big_cc));     // cc 2 and 3
  uint8_t foreign_cc = 0;
  const Bytes foreign = tvtest::Packetize(small, 0x0043, &foreign_cc);
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    bool arm_late;  // a second filter on the PID is armed before the last packet
    uint64_t delivered, duplicates, cc_errors, unwatched, unstarted, missed;
  } cases[] = {
      {"a packet sent twice", {a[0], a[0], b[0]}, false, 2, 1, 0, 0, 0, 0},
      {"the counter repeated with a whole section in other bytes", {a[0], b[0], b_again[0]}, false, 3, 0, 1, 0, 0, 0},
      {"a packet of a PID nobody watches", {a[0], foreign}, false, 1, 0, 0, 1, 0, 0},
      {"a section's second packet without its first", {a[0], b[0], c[1]}, false, 2, 0, 1, 0, 1, 0},
      {"a section that began before a filter was armed", {c[0], c[1]}, true, 1, 0, 0, 0, 0, 1},
  };
  for (const Case& k : cases) {
    sim::DemuxModel model(sim::DemuxFamily::kTarq);
    ASSERT_TRUE(model.Attach());
    ProgramDouble(1, 0x00210000, 0x1000);
    ProgramDouble(2, 0x00220000, 0x1000);
    Enable(1, 0x0042, 1u << 21);  // ring mode
    for (size_t i = 0; i < k.packets.size(); i++) {
      if (k.arm_late && i + 1 == k.packets.size()) Enable(2, 0x0042, 1u << 21);
      model.FeedPacket(k.packets[i].data(), k.packets[i].size());
    }
    const sim::DemuxStats st = model.Stats();
    EXPECT_EQ(st.packets, k.packets.size()) << k.name;
    EXPECT_EQ(st.delivered, k.delivered) << k.name;
    EXPECT_EQ(st.duplicates, k.duplicates) << k.name;
    EXPECT_EQ(st.cc_errors, k.cc_errors) << k.name;
    EXPECT_EQ(st.unwatched, k.unwatched) << k.name;
    EXPECT_EQ(st.unstarted, k.unstarted) << k.name;
    EXPECT_EQ(st.missed, k.missed) << k.name;
    SetReg(0xB0C0 + 8 * 1, 0);
    SetReg(0xB0C0 + 8 * 2, 0);
    SetReg(0x81C0, 0);
    SetReg(0x81C4, 0xFFFFFFFFu);
  }
}

// A packet of the null PID.
Bytes NullPacket() {
  Bytes p(188, 0xFF);
  p[0] = 0x47;
  p[1] = 0x1F;
  p[2] = 0xFF;
  p[3] = 0x10;
  return p;
}

TEST(TsSource, CutsPacketsAndResynchronises) {
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  const Bytes packet = NullPacket();
  Bytes stream;
  for (int i = 0; i < 3; i++) stream.insert(stream.end(), packet.begin(), packet.end());
  stream.insert(stream.end(), packet.begin(), packet.begin() + 50);  // a damaged one
  stream.insert(stream.end(), {0x00, 0x13});                           // and some noise
  for (int i = 0; i < 2; i++) stream.insert(stream.end(), packet.begin(), packet.end());
  stream.insert(stream.end(), packet.begin(), packet.begin() + 100);  // cut short at the end
  sim::TsSource source(model);
  source.SetData(stream);
  EXPECT_EQ(source.Step(100), 7u);
  EXPECT_EQ(source.Step(1), 0u);
  sim::DemuxStats stats = model.Stats();
  EXPECT_EQ(stats.packets, 7u);
  EXPECT_EQ(stats.sync_errors, 2u);
  source.Rewind();
  EXPECT_EQ(source.Step(2), 2u);
  EXPECT_FALSE(source.Open(tvtest::Root() + "/no/such.ts"));
}

// A file is read in blocks while it plays, and cut exactly as the whole bytes are: damage and
// noise that straddle the window's end, a damaged stretch longer than the window (which grows),
// and a packet cut short at the end. The pieces fed are compared with those of the same bytes
// given whole, stepped and as fast as consumed.
TEST(TsSource, AFileReadInBlocksIsCutAsTheWholeBytesAre) {
  Bytes stream;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 400; i++) {
    Bytes p = NullPacket();
    p[3] = static_cast<uint8_t>(0x10 | (i & 0x0F));
    p[10] = static_cast<uint8_t>(i);
    const uint32_t r = next() % 20;
    if (r == 0) p.resize(1 + next() % 187);  // damaged: cut short
    stream.insert(stream.end(), p.begin(), p.end());
    if (r == 1) {
      // noise, sync bytes among it
      for (uint32_t n = next() % 400; n > 0; n--) stream.push_back(next() % 3 == 0 ? 0x47 : uint8_t(next()));
    }
    if (i == 200) stream.insert(stream.end(), 3000, 0x00);  // longer than the window
  }
  stream.insert(stream.end(), stream.begin(), stream.begin() + 100);  // cut short at the end
  const std::string path = tvtest::Root() + "/blocks.ts";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(stream.data(), 1, stream.size(), f), stream.size());
  ASSERT_EQ(std::fclose(f), 0);

  for (const bool consumed : {false, true}) {
    std::vector<Bytes> pieces[2];
    for (int way = 0; way < 2; way++) {
      sim::DemuxModel model(sim::DemuxFamily::kTarq);
      ASSERT_TRUE(model.Attach());
      sim::TsSource source(model);
      source.SetPacketTap([&](const uint8_t* d, size_t n, int) { pieces[way].emplace_back(d, d + n); });
      if (way == 0) source.SetData(stream);
      else ASSERT_TRUE(source.Open(path, 1024));  // the smallest window: many blocks
      while ((consumed ? source.StepConsumed(100) : source.Step(7)) > 0) {
      }
      EXPECT_FALSE(source.ReadFailed());
      source.SetPacketTap(nullptr);
    }
    ASSERT_GT(pieces[0].size(), 300u);
    EXPECT_EQ(pieces[1], pieces[0]) << (consumed ? "as fast as consumed" : "stepped");
  }
}

// With a PID list, only the whole packets of those PIDs are fed; damaged pieces still are (the
// demultiplexer counts them), and what is fed is cut as without the list: the unlisted packets are
// passed over across the window's blocks, at the end of the stream too, stepped and as fast as
// consumed. A stop condition for one PID is asked about that PID's whole packets only.
TEST(TsSource, OnlyTheListedPidsArePlayedDamagedPiecesStillAre) {
  Bytes stream;
  uint32_t seed = 777;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  const uint16_t kPids[] = {0x0042, 0x0043, 0x1FFF};
  for (int i = 0; i < 400; i++) {
    Bytes p = NullPacket();
    const uint16_t pid = kPids[(next() >> 8) % 3];
    p[1] = static_cast<uint8_t>(pid >> 8);
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>(0x10 | (i & 0x0F));
    p[10] = static_cast<uint8_t>(i);
    const uint32_t r = next() % 20;
    if (r == 0) p.resize(1 + next() % 187);  // damaged: cut short
    stream.insert(stream.end(), p.begin(), p.end());
    if (r == 1)
      for (uint32_t n = next() % 400; n > 0; n--) stream.push_back(next() % 3 == 0 ? 0x47 : uint8_t(next()));
  }
  for (int i = 0; i < 5; i++) {  // the end: packets of another PID
    const Bytes p = NullPacket();
    stream.insert(stream.end(), p.begin(), p.end());
  }
  const std::string path = tvtest::Root() + "/pids.ts";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(stream.data(), 1, stream.size(), f), stream.size());
  ASSERT_EQ(std::fclose(f), 0);

  auto play = [&](bool from_file, bool consumed, bool listed, std::vector<Bytes>* pieces, int until_pid = -1) {
    sim::DemuxModel model(sim::DemuxFamily::kTarq);
    ASSERT_TRUE(model.Attach());
    sim::TsSource source(model);
    source.SetPacketTap([&](const uint8_t* d, size_t n, int) { pieces->emplace_back(d, d + n); });
    if (listed) source.SetPids({0x0042});
    if (!from_file) source.SetData(stream);
    else ASSERT_TRUE(source.Open(path, 1024));
    // Played as fast as consumed, the stop condition is asked once for each packet fed (or each
    // whole packet of `until_pid`), in order, and stops a batch at every 37th.
    std::vector<Bytes> asked;
    const sim::TsSource::Until until = [&](const uint8_t* d, size_t n) {
      asked.emplace_back(d, d + n);
      return asked.size() % 37 == 0;
    };
    while ((consumed ? source.StepConsumed(100, until, until_pid) : source.Step(7)) > 0) {
    }
    EXPECT_EQ(model.Stats().packets, pieces->size());  // the demultiplexer saw nothing else
    EXPECT_EQ(source.PacketsFed(), pieces->size());
    if (consumed) {
      std::vector<Bytes> of_pid;
      for (const Bytes& piece : *pieces) {
        if (until_pid < 0 || (piece.size() == 188 && (((piece[1] & 0x1F) << 8) | piece[2]) == until_pid))
          of_pid.push_back(piece);
      }
      EXPECT_EQ(asked, of_pid);
      if (until_pid >= 0) {
        EXPECT_GT(asked.size(), 37u * 2);
      }
    }
  };
  std::vector<Bytes> all, expected;
  play(false, false, false, &all);
  size_t damaged = 0;
  for (const Bytes& piece : all) {
    const bool whole = piece.size() == 188 && piece[0] == 0x47;
    if (!whole) damaged++;
    if (!whole || (((piece[1] & 0x1F) << 8) | piece[2]) == 0x0042) expected.push_back(piece);
  }
  ASSERT_GT(damaged, 10u);
  ASSERT_GT(expected.size(), damaged + 100);
  ASSERT_LT(expected.size(), all.size() - 200);
  for (const bool from_file : {false, true}) {
    for (const bool consumed : {false, true}) {
      std::vector<Bytes> pieces;
      play(from_file, consumed, true, &pieces);
      EXPECT_EQ(pieces, expected) << (from_file ? "file " : "bytes ") << (consumed ? "as fast as consumed" : "stepped");
    }
    // Asked about one PID's packets only: the same pieces are fed.
    std::vector<Bytes> pieces;
    play(from_file, true, false, &pieces, 0x0043);
    EXPECT_EQ(pieces, all) << (from_file ? "file" : "bytes");
  }
}

Bytes PcrPacket(uint64_t pcr_27mhz) {
  Bytes p(188, 0xFF);
  p[0] = 0x47;
  p[1] = 0x01;
  p[2] = 0x00;
  p[3] = 0x20;  // adaptation field only
  p[4] = 183;
  p[5] = 0x10;
  uint64_t base = pcr_27mhz / 300, ext = pcr_27mhz % 300;
  p[6] = static_cast<uint8_t>(base >> 25);
  p[7] = static_cast<uint8_t>(base >> 17);
  p[8] = static_cast<uint8_t>(base >> 9);
  p[9] = static_cast<uint8_t>(base >> 1);
  p[10] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8));
  p[11] = static_cast<uint8_t>(ext);
  return p;
}

// Stop joins the feeding thread; the same source plays again after it.
TEST(TsSource, StopJoinsTheFeederAndASecondPlayFeedsAgain) {
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  const int before = tvtest::Threads();
  const Bytes packet = NullPacket();
  Bytes stream;
  for (int i = 0; i < 3; i++) stream.insert(stream.end(), packet.begin(), packet.end());
  sim::TsSource source(model);
  source.SetData(stream);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    const size_t fed = source.PacketsFed();
    ASSERT_TRUE(source.Start(sim::TsSource::Pace::kConsumed, true));
    ASSERT_TRUE(tvtest::WaitFor([&] { return source.PacketsFed() > fed + 10; }));  // looped
    EXPECT_EQ(tvtest::ThreadsNamed("ts-source"), 1);
    source.Stop();
    // Joined: the kernel may list the thread for a moment after the join returned.
    EXPECT_TRUE(tvtest::WaitFor([&] { return tvtest::Threads() == before; })) << tvtest::Threads();
  }
}

TEST(TsSource, PcrPacedPlayFollowsThePlatformClock) {
  plat::ScopedManualClock clock;
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  const Bytes filler = NullPacket();
  Bytes stream;
  for (int i = 0; i < 3; i++) {  // PCRs 100 ms apart, each followed by two packets
    Bytes pcr = PcrPacket(uint64_t(i) * 2700000 + 1000);
    stream.insert(stream.end(), pcr.begin(), pcr.end());
    for (int k = 0; k < 2; k++) stream.insert(stream.end(), filler.begin(), filler.end());
  }
  sim::TsSource source(model);
  source.SetData(stream);
  ASSERT_TRUE(source.Start(sim::TsSource::Pace::kPcr));
  ASSERT_TRUE(clock->WaitForWaiters(1));
  EXPECT_EQ(source.PacketsFed(), 3u);  // up to the second PCR, which is due in 100 ms
  clock->AdvanceMs(99);
  ASSERT_TRUE(clock->WaitForWaiters(1));
  EXPECT_EQ(source.PacketsFed(), 3u);
  clock->AdvanceMs(1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return source.PacketsFed() == 6; }));
  ASSERT_TRUE(clock->WaitForWaiters(1));
  clock->AdvanceMs(100);
  ASSERT_TRUE(source.WaitFinished(5000));
  EXPECT_EQ(source.PacketsFed(), 9u);
}

TEST(TsSource, APcrClockNeedsTwoPcrsOnTheFirstPcrPid) {
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  auto with = [](std::vector<std::pair<uint16_t, uint64_t>> pcrs) {
    Bytes stream;
    for (const auto& [pid, pcr] : pcrs) {
      Bytes p = PcrPacket(pcr);
      p[1] = static_cast<uint8_t>(pid >> 8);
      p[2] = static_cast<uint8_t>(pid);
      stream.insert(stream.end(), p.begin(), p.end());
      const Bytes filler = NullPacket();
      stream.insert(stream.end(), filler.begin(), filler.end());
    }
    return stream;
  };
  const struct {
    const char* name;
    Bytes stream;
    bool clock;
  } cases[] = {
      {"no PCR", NullPacket(), false},
      {"one PCR", with({{0x100, 1000}}), false},
      {"two PCRs", with({{0x100, 1000}, {0x100, 2701000}}), true},
      {"one PCR on each of two PIDs", with({{0x100, 1000}, {0x200, 2701000}}), false},
  };
  for (const auto& c : cases) {
    sim::TsSource source(model);
    source.SetData(c.stream);
    EXPECT_EQ(source.HasPcrClock(), c.clock) << c.name;
  }
}

// Serves one interrupt as the driver and the library do: masks the line (the driver's handler),
// clears the complete status of filter 1, re-arms it when it is a single-section filter, and
// unmasks the line.
void Serve(bool rearm) {
  sim::Irqs().Mask(17);
  SetReg(0x81C4, 1u << 1);
  if (rearm) SetReg(0xB0C0 + 8, 0x0042 | (1u << 15) | (1u << 22));
  sim::Irqs().Unmask(17);
}

Bytes ThreeSections(Bytes stream) {
  uint8_t cc = 0;
  for (uint8_t i = 0; i < 3; i++) {
    Bytes p = tvtest::Packetize(Section(0x42, 20, i), 0x0042, &cc);
    stream.insert(stream.end(), p.begin(), p.end());
  }
  return stream;
}

// As fast as consumed, and PCR-paced play without a clock to pace by: a single-section filter
// stops after each section, so the source waits for the software to re-arm it before the next
// packet; a burst would lose the sections in between.
TEST(TsSource, EachSectionOfAStoppedFilterWaitsForTheSoftware) {
  plat::ScopedManualClock clock;
  Bytes one_pcr = PcrPacket(1000);  // one PCR only: no clock
  one_pcr[1] = 0x00;
  one_pcr[2] = 0x42;
  const struct {
    const char* name;
    sim::TsSource::Pace pace;
    Bytes stream;
  } cases[] = {
      {"as fast as consumed", sim::TsSource::Pace::kConsumed, ThreeSections({})},
      {"PCR-paced without a clock", sim::TsSource::Pace::kPcr, ThreeSections(one_pcr)},
  };
  for (const auto& c : cases) {
    sim::DemuxModel model(sim::DemuxFamily::kTarq);
    ASSERT_TRUE(model.Attach());
    ProgramDouble(1, 0x00210000, 0x1000);
    Enable(1, 0x0042, 1u << 22);  // single-section mode
    sim::TsSource source(model);
    source.SetData(c.stream);
    const size_t before = c.stream.size() / 188 - 3;  // the PCR packet
    ASSERT_TRUE(source.Start(c.pace)) << c.name;
    for (uint64_t served = 1; served <= 3; served++) {
      ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == served && model.Busy(); })) << c.name;
      // The filter stopped: nothing more of its PID goes out until it is served.
      EXPECT_EQ(source.PacketsFed(), before + served) << c.name;
      Serve(true);
    }
    ASSERT_TRUE(source.WaitFinished(5000)) << c.name;
    EXPECT_EQ(model.Stats().delivered, 3u) << c.name;
    EXPECT_EQ(model.Stats().unwatched, 0u) << c.name;
    sim::Irqs().Mask(17);
  }
}

// Filters 1 and 2 in single-section mode on PIDs 0x42 and 0x43, and the order of the sections
// written to them.
struct TwoSingleSectionFilters {
  sim::DemuxModel model{sim::DemuxFamily::kTarq};
  std::vector<int> order;
  explicit TwoSingleSectionFilters(bool input_queue) {
    EXPECT_TRUE(model.Attach());
    model.SetInputQueue(input_queue);
    ProgramDouble(1, 0x00210000, 0x1000);
    ProgramDouble(2, 0x00220000, 0x1000);
    Enable(1, 0x0042, 1u << 22);
    Enable(2, 0x0043, 1u << 22);
    model.SetDeliveredHook([this](int id) { order.push_back(id); });
  }
  static void Rearm(int id) { SetReg(0xB0C0 + 8 * id, (id == 1 ? 0x0042 : 0x0043) | (1u << 15) | (1u << 22)); }
  // Served as the driver and the library do, for filter 1 alone: its complete bit cleared, the
  // filter re-armed, the line given back.
  static void ServeFirst() {
    sim::Irqs().Mask(17);
    SetReg(0x81C4, 1u << 1);
    Rearm(1);
    sim::Irqs().Unmask(17);
  }
};

// A stream of one-packet sections, each PID's continuity counter running on.
struct OnePacketSections {
  Bytes bytes;
  std::map<uint16_t, uint8_t> cc;
  void Add(uint16_t pid, uint8_t n, uint8_t table = 0x42, size_t body = 20) {
    const Bytes p = tvtest::Packetize(Section(table, body, n), pid, &cc[pid]);
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
};

// PIDs 0x43, 0x42, 0x42, 0x43, one section packet each.
Bytes FourPacketsOfTwoPids() {
  Bytes stream;
  uint8_t cc42 = 0, cc43 = 0;
  for (uint16_t pid : {0x43, 0x42, 0x42, 0x43}) {
    const Bytes p = tvtest::Packetize(Section(0x42, 20, static_cast<uint8_t>(pid)), pid,
                                      pid == 0x42 ? &cc42 : &cc43);
    stream.insert(stream.end(), p.begin(), p.end());
  }
  return stream;
}

// A stopped single-section filter holds back the packets of its own PID only: the sections of
// other PIDs keep coming, one interrupt covers all that a batch wrote, and the written order is
// the stream's. The packet that waits is not taken: what FeedPackets took is written.
TEST(DemuxModel, AStoppedSingleSectionFilterHoldsBackOnlyItsOwnPid) {
  TwoSingleSectionFilters two(false);
  sim::DemuxModel& model = two.model;
  const Bytes stream = FourPacketsOfTwoPids();
  ASSERT_EQ(stream.size(), 4u * 188);
  EXPECT_EQ(model.FeedPackets(stream.data(), 4), 2u);  // 0x43 and 0x42; filter 1's next waits
  EXPECT_EQ(model.Stats().packets, 2u);
  EXPECT_FALSE(model.HasRoom());
  EXPECT_TRUE(sim::Irqs().Asserted(17));  // once, for both
  EXPECT_EQ(two.order, (std::vector<int>{2, 1}));
  // Served as the driver and the library do: both complete bits cleared, both filters re-armed.
  sim::Irqs().Mask(17);
  SetReg(0x81C4, (1u << 1) | (1u << 2));
  two.Rearm(1);
  two.Rearm(2);
  EXPECT_EQ(model.FeedPackets(stream.data() + 2 * 188, 2), 0u) << "taken before the line was given back";
  sim::Irqs().Unmask(17);
  EXPECT_TRUE(model.HasRoom());
  EXPECT_EQ(model.FeedPackets(stream.data() + 2 * 188, 2), 2u);  // 0x42 and 0x43 in one batch
  EXPECT_EQ(two.order, (std::vector<int>{2, 1, 1, 2}));
  EXPECT_EQ(model.Stats().delivered, 4u);
  EXPECT_EQ(model.Stats().unwatched, 0u);
  sim::Irqs().Mask(17);
}

// With the input queue on, the packet that waits and the rest of the batch go into the queue,
// which is taken up as the software re-arms the filters, before it gives the line back.
TEST(DemuxModel, TheInputQueueIsTakenUpAtTheRearm) {
  TwoSingleSectionFilters two(true);
  sim::DemuxModel& model = two.model;
  const std::vector<int>& order = two.order;
  // The second 0x42 waits for filter 1 to be served.
  const Bytes stream = FourPacketsOfTwoPids();
  ASSERT_EQ(stream.size(), 4u * 188);
  EXPECT_EQ(model.FeedPackets(stream.data(), 4), 4u);  // 0x43 and 0x42; the rest is queued
  EXPECT_EQ(model.Stats().packets, 2u);
  EXPECT_TRUE(model.HasRoom());  // the queue has room for a batch more
  EXPECT_TRUE(sim::Irqs().Asserted(17));  // once, for both
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  // Served as the driver and the library do: both complete bits cleared, both filters re-armed.
  sim::Irqs().Mask(17);
  SetReg(0x81C4, (1u << 1) | (1u << 2));
  two.Rearm(2);  // not the PID that waits: nothing
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  two.Rearm(1);  // 0x42, then 0x43 for the re-armed 2
  EXPECT_EQ(order, (std::vector<int>{2, 1, 1, 2}));
  EXPECT_TRUE(model.HasRoom());  // the queue is empty
  EXPECT_TRUE(model.Busy());     // and the two new sections wait for the software
  EXPECT_EQ(Reg(0x81C4), (1u << 1) | (1u << 2));
  sim::Irqs().Unmask(17);
  EXPECT_TRUE(sim::Irqs().Asserted(17));
  EXPECT_EQ(model.Stats().delivered, 4u);
  EXPECT_EQ(model.Stats().unwatched, 0u);
  EXPECT_EQ(model.Stats().missed, 0u);
  sim::Irqs().Mask(17);
}

// A packet or a damaged piece handed over alone while packets wait in the input queue goes behind
// them, in the stream's order.
TEST(DemuxModel, APacketHandedOverAloneGoesBehindTheInputQueue) {
  TwoSingleSectionFilters two(true);
  sim::DemuxModel& model = two.model;
  const Bytes stream = FourPacketsOfTwoPids();
  EXPECT_EQ(model.FeedPackets(stream.data(), 3), 3u);  // the second 0x42 is queued
  model.FeedPacket(stream.data() + 3 * 188, 188);      // 0x43
  model.FeedPacket(stream.data(), 100);                // a damaged piece
  EXPECT_EQ(model.Stats().packets, 2u);
  EXPECT_EQ(model.Stats().sync_errors, 0u);
  sim::Irqs().Mask(17);
  SetReg(0x81C4, (1u << 1) | (1u << 2));
  two.Rearm(2);
  two.Rearm(1);
  EXPECT_EQ(two.order, (std::vector<int>{2, 1, 1, 2}));
  EXPECT_EQ(model.Stats().packets, 5u);
  EXPECT_EQ(model.Stats().sync_errors, 1u);
  EXPECT_EQ(model.Stats().unwatched, 0u);
  EXPECT_TRUE(model.HasRoom());
  sim::Irqs().Unmask(17);
  sim::Irqs().Mask(17);
}

// Through the input queue the counts are those of a packet at a time: a section that began in the
// packet whose section stopped its filter is missed by the re-armed filter; the packets of a PID
// whose filter the software did not re-arm go on once it gives the line back, as not watched.
TEST(DemuxModel, TheInputQueueKeepsTheCountsOfAPacketAtATime) {
  const struct {
    const char* name;
    bool rearm;
    uint64_t sections, delivered, missed, unwatched;
  } cases[] = {
      {"re-armed", true, 3, 2, 1, 0},
      {"not re-armed", false, 1, 1, 0, 2},
  };
  for (const auto& c : cases) {
    sim::DemuxModel model(sim::DemuxFamily::kTarq);
    ASSERT_TRUE(model.Attach());
    model.SetInputQueue(true);
    ProgramDouble(1, 0x00210000, 0x1000);
    Enable(1, 0x0042, 1u << 22);
    // Packet 1: a whole section and the start of the next, which ends in packet 2; packet 3: one
    // more section.
    Bytes two = Section(0x42, 20, 0);
    const Bytes long_one = Section(0x42, 200, 1);
    two.insert(two.end(), long_one.begin(), long_one.end());
    uint8_t cc = 0;
    Bytes stream = tvtest::Packetize(two, 0x0042, &cc);
    const Bytes last = tvtest::Packetize(Section(0x42, 20, 2), 0x0042, &cc);
    stream.insert(stream.end(), last.begin(), last.end());
    ASSERT_EQ(stream.size(), 3u * 188) << c.name;
    EXPECT_EQ(model.FeedPackets(stream.data(), 3), 3u) << c.name;
    EXPECT_EQ(model.Stats().packets, 1u) << c.name;  // packets 2 and 3 wait in the queue
    Serve(c.rearm);
    EXPECT_EQ(model.Stats().packets, 3u) << c.name;
    EXPECT_TRUE(model.HasRoom()) << c.name;
    EXPECT_EQ(model.Stats().sections, c.sections) << c.name;
    EXPECT_EQ(model.Stats().delivered, c.delivered) << c.name;
    EXPECT_EQ(model.Stats().missed, c.missed) << c.name;
    EXPECT_EQ(model.Stats().unwatched, c.unwatched) << c.name;
    sim::Irqs().Mask(17);
  }
}

// A re-arm takes up everything queued behind the packet that waited, up to the next packet that
// waits, however long the stretch of other PIDs between them (the queue is taken in runs).
TEST(DemuxModel, AReArmTakesUpTheQueueToTheNextPacketThatWaits) {
  TwoSingleSectionFilters two(true);
  sim::DemuxModel& model = two.model;
  ProgramDouble(3, 0x00230000, 0x8000);  // a ring of 2048 units: room for the stretch's sections
  Enable(3, 0x0044, 1u << 21);
  OnePacketSections stream;
  stream.Add(0x42, 0);
  stream.Add(0x42, 1);
  for (int i = 0; i < 300; i++) stream.Add(0x44, static_cast<uint8_t>(i));
  stream.Add(0x42, 2);
  const size_t n = stream.bytes.size() / 188;
  ASSERT_EQ(n, 303u);
  EXPECT_EQ(model.FeedPackets(stream.bytes.data(), n), n);  // all but the first wait in the queue
  EXPECT_EQ(model.Stats().packets, 1u);
  TwoSingleSectionFilters::ServeFirst();
  EXPECT_EQ(model.Stats().packets, 302u);  // up to the third section's packet
  std::vector<int> expected = {1, 1};
  expected.insert(expected.end(), 300, 3);
  EXPECT_EQ(two.order, expected);
  TwoSingleSectionFilters::ServeFirst();
  EXPECT_EQ(model.Stats().packets, n);
  expected.push_back(1);
  EXPECT_EQ(two.order, expected);
  EXPECT_EQ(model.Stats().unwatched, 0u);
  EXPECT_TRUE(model.HasRoom());
  sim::Irqs().Mask(17);
}

// A packet of a PID no filter watches writes nothing: it is counted when handed over, in a batch or
// alone, and does not wait behind the packets in the input queue; the sections and every count
// are those of a packet at a time.
TEST(DemuxModel, PacketsNothingWatchesAreCountedWhileOthersWait) {
  TwoSingleSectionFilters two(true);
  sim::DemuxModel& model = two.model;
  OnePacketSections stream;
  stream.Add(0x42, 0);
  stream.Add(0x42, 1);
  for (int i = 0; i < 5; i++) stream.Add(0x44, static_cast<uint8_t>(i));  // no filter wants them
  stream.Add(0x42, 2);
  stream.Add(0x44, 5);
  EXPECT_EQ(model.FeedPackets(stream.bytes.data(), 8), 8u);
  EXPECT_EQ(model.Stats().packets, 6u);  // the first, and the five of 0x44
  EXPECT_EQ(model.Stats().unwatched, 5u);
  model.FeedPacket(stream.bytes.data() + 8 * 188, 188);  // alone
  EXPECT_EQ(model.Stats().packets, 7u);
  EXPECT_EQ(model.Stats().unwatched, 6u);
  EXPECT_EQ(model.Stats().cc_errors, 0u);
  TwoSingleSectionFilters::ServeFirst();
  TwoSingleSectionFilters::ServeFirst();
  EXPECT_EQ(model.Stats().packets, 9u);
  EXPECT_EQ(two.order, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(model.Stats().unwatched, 6u);
  EXPECT_EQ(model.Stats().missed, 0u);
  EXPECT_TRUE(model.HasRoom());
  sim::Irqs().Mask(17);
}

// The source adds batches to the input queue while it has room for one, so the queue goes round;
// served a re-arm at a time, every section comes in the stream's order.
TEST(DemuxModel, TheInputQueueGoesRoundInTheStreamsOrder) {
  TwoSingleSectionFilters two(true);
  sim::DemuxModel& model = two.model;
  // 3000 one-packet sections, PIDs 0x42 and 0x43 in a pattern that is not a batch's.
  Bytes stream;
  std::vector<int> expected;
  uint8_t cc[2] = {0, 0};
  for (int i = 0; i < 3000; i++) {
    const int which = (i % 7) < 4 ? 0 : 1;
    const Bytes p = tvtest::Packetize(Section(0x42, 20, static_cast<uint8_t>(i)), which ? 0x0043 : 0x0042, &cc[which]);
    stream.insert(stream.end(), p.begin(), p.end());
    expected.push_back(which ? 2 : 1);
  }
  // The software: both complete bits cleared, the stopped filters re-armed, the line given back.
  auto serve = [] {
    sim::Irqs().Mask(17);
    SetReg(0x81C4, (1u << 1) | (1u << 2));
    for (int id : {1, 2})
      if (!(Reg(0xB0C0 + 8 * id) & (1u << 15))) TwoSingleSectionFilters::Rearm(id);
    sim::Irqs().Unmask(17);
  };
  const size_t n = stream.size() / 188;
  size_t at = 0;
  for (int i = 0; i < 100000 && at < n; i++) {
    if (model.HasRoom()) at += model.FeedPackets(stream.data() + 188 * at, std::min<size_t>(n - at, 256));
    else serve();
  }
  for (int i = 0; i < 100000 && model.Stats().packets < n; i++) serve();
  EXPECT_EQ(at, n);
  EXPECT_EQ(model.Stats().packets, n);
  EXPECT_EQ(two.order, expected);
  EXPECT_EQ(model.Stats().missed, 0u);
  EXPECT_EQ(model.Stats().unwatched, 0u);
  sim::Irqs().Mask(17);
}

// A ring with room takes every section at once: one interrupt for all of them, no wait per packet.
// Filter `id` on `pid` comparing the table id alone, with the mode bits given.
void EnableForTable(int id, uint16_t pid, uint8_t table, uint32_t mode_bits) {
  SetReg(0x9000 + (id / 6) * 0x400 + (id % 6) * 0x80, (uint32_t(table) << 16) | (0xFFu << 8));
  SetReg(0xB0C0 + 8 * id, pid | (1u << 15) | (19u << 16) | mode_bits);  // 19 trailing bytes not compared
  const uint32_t enable = id < 32 ? 0x81C0 : 0x81C8;
  SetReg(enable, Reg(enable) | (1u << (id % 32)));
}

// Serves every complete source of the first bank as the driver and the library do.
void ServeAll() {
  sim::Irqs().Mask(17);
  SetReg(0x81C4, Reg(0x81C4));
  sim::Irqs().Unmask(17);
}

// In the stream's order, a run ends before a packet whose section a filter below one already
// written takes (one interrupt would hand it over first); where the ids rise with the stream a run
// goes on. Without it the whole batch is one run.
TEST(DemuxModel, StreamOrderEndsARunBeforeASectionForALowerFilter) {
  for (const bool ordered : {true, false}) {
    sim::DemuxModel model(sim::DemuxFamily::kTarq);
    ASSERT_TRUE(model.Attach());
    ProgramDouble(1, 0x00210000, 0x1000);
    ProgramDouble(2, 0x00220000, 0x1000);
    EnableForTable(1, 0x076A, 0x3B, 1u << 21);  // rings: the DII's filter below the DDBs'
    EnableForTable(2, 0x076A, 0x3C, 1u << 21);
    model.SetStreamOrder(ordered);
    std::vector<int> order;
    model.SetDeliveredHook([&](int id) { order.push_back(id); });
    OnePacketSections sections;
    for (uint8_t table : {0x3C, 0x3B, 0x3C, 0x3C}) sections.Add(0x076A, table, table);
    const Bytes& stream = sections.bytes;
    if (ordered) {
      EXPECT_EQ(model.FeedPackets(stream.data(), 4), 1u);
      EXPECT_FALSE(model.HasRoom());
      ServeAll();
      EXPECT_TRUE(model.HasRoom());
      EXPECT_EQ(model.FeedPackets(stream.data() + 188, 3), 3u);
    } else {
      EXPECT_EQ(model.FeedPackets(stream.data(), 4), 4u);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1, 2, 2})) << ordered;
    ServeAll();
    EXPECT_FALSE(model.Busy());
    sim::Irqs().Mask(17);
  }
}

// In the stream's order, a block filter whose reader has not released an eighth of its blocks is
// handed a section per interrupt; once the reader has caught up, runs go on again. The play never
// waits for the reader itself: with nothing owed the next section goes.
TEST(DemuxModel, StreamOrderHandsABlockFilterBehindASectionPerInterrupt) {
  sim::DemuxModel model(sim::DemuxFamily::kNexo);
  ASSERT_TRUE(model.Attach());
  SetReg(0x846C, 0x80000 / 16, 2);  // filter 2: 16 KB at 0x80000, sixteen blocks of 1 KB
  SetReg(0x846E, 2 + 64, 1);
  SetReg(0x8470, 0x4000 / 16 - 1, 2);
  SetReg(0x8472, 2 + 64, 1);
  SetReg(0x8540 + 4 * 2, 16 | (1 << 8) | 0x0800, 2);
  Enable(2, 0x0050, 1u << 21);
  model.SetStreamOrder(true);
  OnePacketSections sections;
  for (uint8_t i = 0; i < 8; i++) sections.Add(0x0050, i, 0x3C, 100);
  const Bytes& stream = sections.bytes;
  auto occupied = [] { return Reg(0x86A0 + 4 * 2, 1); };
  EXPECT_EQ(model.FeedPackets(stream.data(), 8), 2u);  // two of sixteen blocks: an eighth
  EXPECT_FALSE(model.HasRoom());
  ServeAll();  // the interrupt served, the blocks not read
  EXPECT_EQ(model.FeedPackets(stream.data() + 2 * 188, 6), 1u);
  ServeAll();
  EXPECT_EQ(occupied(), 3u);
  SetReg(0x8558, 3, 1);  // the reader releases them
  SetReg(0x855C, 2 * 2 | 1, 1);
  EXPECT_EQ(model.FeedPackets(stream.data() + 3 * 188, 5), 2u);  // a run again
  EXPECT_EQ(model.Stats().overflows, 0u);
  ServeAll();
  sim::Irqs().Mask(17);
}

TEST(TsSource, ARingWithRoomTakesTheSectionsInOneBatch) {
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  ProgramDouble(1, 0x00210000, 0x1000);  // 256 units: room for a packet's sections and more
  Enable(1, 0x0042, 1u << 21);           // ring mode
  sim::TsSource source(model);
  source.SetData(ThreeSections({}));
  ASSERT_TRUE(source.Start(sim::TsSource::Pace::kConsumed));
  ASSERT_TRUE(source.WaitFinished(5000));  // nobody served anything
  EXPECT_EQ(model.Stats().delivered, 3u);
  EXPECT_TRUE(model.Busy());
  EXPECT_EQ(Reg(0x8140 + 4), 0x00210000u / 16 + 5);  // three sections of two units
  Serve(false);
  EXPECT_FALSE(model.Busy());
  sim::Irqs().Mask(17);
}

// A ring that cannot take another packet's worth waits until the software has read it.
TEST(TsSource, ARingShortOfRoomWaitsForTheSoftware) {
  sim::DemuxModel model(sim::DemuxFamily::kTarq);
  ASSERT_TRUE(model.Attach());
  ProgramDouble(1, 0x00210000, 0x400);  // 64 units: less than a packet may fill, room only when empty
  Enable(1, 0x0042, 1u << 21);
  sim::TsSource source(model);
  source.SetData(ThreeSections({}));
  ASSERT_TRUE(source.Start(sim::TsSource::Pace::kConsumed));
  for (uint64_t served = 1; served <= 3; served++) {
    ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == served && model.Busy(); })) << served;
    EXPECT_EQ(source.PacketsFed(), served);  // the next packet waits for the read
    Serve(false);
  }
  ASSERT_TRUE(source.WaitFinished(5000));
  EXPECT_EQ(model.Stats().overflows, 0u);
  sim::Irqs().Mask(17);
}

// The readers behind the interrupt thread in settled play, as a test drives them: marks are posted
// and numbered, and pass when the test lets them.
class Readers {
 public:
  explicit Readers(sim::DemuxModel& model) : model_(model) {}
  sim::TsSource::Settle Settle() {
    return {[this](uint32_t* mark) {
              std::lock_guard<std::mutex> lock(mutex_);
              busy_at_post_.push_back(model_.Busy());
              *mark = ++posted_;
              changed_.notify_all();
              return true;
            },
            [this](uint32_t mark) {
              std::lock_guard<std::mutex> lock(mutex_);
              return passed_ >= mark;
            },
            &point_};
  }
  bool WaitPosted(uint32_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return posted_ >= count; });
  }
  void Pass(uint32_t upto) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      passed_ = upto;
    }
    point_.Signal();
  }
  uint32_t Posted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
  }
  std::vector<bool> BusyAtPost() {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_at_post_;
  }

 private:
  sim::DemuxModel& model_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t posted_ = 0, passed_ = 0;
  std::vector<bool> busy_at_post_;
  plat::WaitPoint point_;
};

// Three sections into a ring with room for all of them, with a null packet after the first.
Bytes ThreeSectionsAndANull() {
  Bytes stream = ThreeSections({});
  const Bytes null = NullPacket();
  stream.insert(stream.begin() + 188, null.begin(), null.end());
  return stream;
}

// Settled play of a stream (by default the one above) into a ring (or a single-section filter) on
// PID 0x42 with room for all of it, behind readers the test drives.
struct SettledPlay {
  sim::DemuxModel model{sim::DemuxFamily::kTarq};
  Readers readers{model};
  sim::TsSource source{model};  // goes first: its thread calls the readers

  bool Start(size_t sections = 1, Bytes stream = ThreeSectionsAndANull(), uint32_t mode = 1u << 21) {
    if (!model.Attach()) return false;
    ProgramDouble(1, 0x00210000, 0x1000);
    Enable(1, 0x0042, mode);
    source.SetData(std::move(stream));
    sim::TsSource::Settle settle = readers.Settle();
    settle.sections = sections;
    source.SetSettle(settle);
    return source.Start(sim::TsSource::Pace::kSettled);
  }
};

// Settled play, as a broadcast reaches a set that keeps up: packets up to the one that starts a
// section even where a ring has room for more, and after a run that delivered a section the
// interrupt is served, a mark is posted and the next packet waits until the readers pass it; a
// packet that delivered nothing posts none.
TEST(TsSource, SettledPlayWaitsForTheReadersBehindEachSection) {
  SettledPlay play;
  ASSERT_TRUE(play.Start());
  sim::DemuxModel& model = play.model;
  sim::TsSource& source = play.source;
  Readers& readers = play.readers;
  const size_t fed_at[] = {1, 3, 4};  // the null packet goes out with no mark
  for (uint32_t served = 1; served <= 3; served++) {
    ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == served && model.Busy(); })) << served;
    EXPECT_EQ(source.PacketsFed(), fed_at[served - 1]) << served;
    EXPECT_EQ(readers.Posted(), served - 1) << "no mark before the interrupt is served";
    Serve(false);
    ASSERT_TRUE(readers.WaitPosted(served)) << served;
    // The readers have not passed it yet: the next packet waits.
    EXPECT_EQ(source.PacketsFed(), fed_at[served - 1]) << served;
    EXPECT_EQ(model.Stats().delivered, uint64_t(served)) << served;
    readers.Pass(served);
  }
  ASSERT_TRUE(source.WaitFinished(5000));
  EXPECT_EQ(readers.Posted(), 3u);
  EXPECT_EQ(readers.BusyAtPost(), std::vector<bool>(3, false));  // each mark came after the interrupt was served
  EXPECT_EQ(model.Stats().overflows, 0u);
  EXPECT_EQ(source.SettleLapses(), 0u);
  sim::Irqs().Mask(17);
}

// A caller whose readers take several sections at a time lets that many wait: the stream goes on
// past the first section (the interrupt not yet served) and stops at the second, for the interrupt
// and then the mark; the third, fewer than asked, ends the play without a wait.
TEST(TsSource, SettledPlayLetsTheCallersNumberOfSectionsWait) {
  SettledPlay play;
  ASSERT_TRUE(play.Start(2));
  sim::DemuxModel& model = play.model;
  sim::TsSource& source = play.source;
  Readers& readers = play.readers;
  ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == 2 && model.Busy(); }));
  EXPECT_EQ(source.PacketsFed(), 3u);  // the first section, the null packet, the second
  EXPECT_EQ(readers.Posted(), 0u) << "no mark before the interrupt is served";
  Serve(false);
  ASSERT_TRUE(readers.WaitPosted(1));
  EXPECT_EQ(source.PacketsFed(), 3u) << "the third packet went before the readers passed the mark";
  readers.Pass(1);
  ASSERT_TRUE(source.WaitFinished(5000));
  EXPECT_EQ(model.Stats().delivered, 3u);
  EXPECT_EQ(readers.Posted(), 1u);
  EXPECT_EQ(readers.BusyAtPost(), std::vector<bool>{false});
  EXPECT_EQ(model.Stats().overflows, 0u);
  Serve(false);
  sim::Irqs().Mask(17);
}

// Settled play into a single-section filter, as the engine's present/following filter takes the
// EIT: the packet after a section waits for the re-arm and is not fed before it, so the play counts
// every section its packets wrote and waits for the readers after as many as it lets wait.
TEST(TsSource, SettledPlayCountsTheSectionsOfAStoppedSingleSectionFilter) {
  SettledPlay play;
  ASSERT_TRUE(play.Start(2, ThreeSections({}), 1u << 22));
  sim::DemuxModel& model = play.model;
  ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == 1 && model.Busy(); }));
  EXPECT_EQ(play.source.PacketsFed(), 1u) << "the packet that waits for the re-arm went out";
  Serve(true);
  ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == 2 && model.Busy(); }));
  EXPECT_EQ(play.readers.Posted(), 0u) << "no mark before the interrupt is served";
  Serve(true);
  ASSERT_TRUE(play.readers.WaitPosted(1)) << "two sections written, no wait for the readers";
  EXPECT_EQ(play.source.PacketsFed(), 2u) << "the third packet went before the readers passed the mark";
  EXPECT_EQ(model.Stats().delivered, 2u);
  play.readers.Pass(1);
  ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == 3 && model.Busy(); }));
  Serve(true);
  ASSERT_TRUE(play.source.WaitFinished(5000));
  EXPECT_EQ(play.readers.Posted(), 1u);
  EXPECT_EQ(play.readers.BusyAtPost(), std::vector<bool>{false});
  EXPECT_EQ(model.Stats().missed, 0u);
  EXPECT_EQ(model.Stats().unwatched, 0u);
  sim::Irqs().Mask(17);
}

// Runs are counted in sections, not packets: sections of three packets each, two of them let wait.
// The first run goes up to the packet that starts the second section (the first delivered), the
// next up to the one that starts the third (the second delivered); then the play stops for the
// interrupt and the mark. The third section, fewer than asked, ends the play without a wait.
TEST(TsSource, SettledPlayRunsUpToTheSectionStartsThatMayWait) {
  Bytes stream;
  uint8_t cc = 0;
  for (uint8_t i = 0; i < 3; i++) {
    const Bytes p = tvtest::Packetize(Section(0x42, 400, i), 0x0042, &cc);
    ASSERT_EQ(p.size(), 3 * 188u);
    stream.insert(stream.end(), p.begin(), p.end());
  }
  SettledPlay play;
  ASSERT_TRUE(play.Start(2, stream));
  sim::DemuxModel& model = play.model;
  ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == 2 && model.Busy(); }));
  EXPECT_EQ(play.source.PacketsFed(), 7u);  // the third section's first packet
  EXPECT_EQ(play.readers.Posted(), 0u) << "no mark before the interrupt is served";
  Serve(false);
  ASSERT_TRUE(play.readers.WaitPosted(1));
  EXPECT_EQ(play.source.PacketsFed(), 7u) << "a packet went before the readers passed the mark";
  play.readers.Pass(1);
  ASSERT_TRUE(play.source.WaitFinished(5000));
  EXPECT_EQ(model.Stats().delivered, 3u);
  EXPECT_EQ(play.readers.Posted(), 1u);
  EXPECT_EQ(model.Stats().overflows, 0u);
  Serve(false);
  sim::Irqs().Mask(17);
}

// Through a PID list, packets of other PIDs between the sections do not cut a run: the three
// sections go to the demultiplexer in one batch, whose end raises the interrupt once for them all
// (no section is written while the line is already up), as a PID filter in front of the
// demultiplexer would hand them over.
TEST(TsSource, PacketsOfOtherPidsDoNotCutASettledRun) {
  Bytes stream;
  const Bytes three = ThreeSections({}), null = NullPacket();
  for (size_t at = 0; at < three.size(); at += 188) {
    stream.insert(stream.end(), null.begin(), null.end());
    stream.insert(stream.end(), three.begin() + at, three.begin() + at + 188);
    stream.insert(stream.end(), null.begin(), null.end());
  }
  SettledPlay play;
  sim::DemuxModel& model = play.model;
  ASSERT_FALSE(sim::Irqs().Pending(17));
  std::vector<bool> raised_before;  // by section, on the feeding thread
  model.SetDeliveredHook([&](int) { raised_before.push_back(sim::Irqs().Pending(17)); });
  play.source.SetPids({0x0042});
  ASSERT_TRUE(play.Start(3, stream));
  ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == 3 && model.Busy(); }));
  Serve(false);
  ASSERT_TRUE(play.readers.WaitPosted(1));
  play.readers.Pass(1);
  ASSERT_TRUE(play.source.WaitFinished(5000));
  play.source.Stop();
  model.SetDeliveredHook(nullptr);
  EXPECT_EQ(raised_before, std::vector<bool>(3, false));
  EXPECT_EQ(model.Stats().unwatched, 0u);
  EXPECT_EQ(play.source.PacketsFed(), 3u);
  sim::Irqs().Mask(17);
}

// The settle wait gives way. A stop (as a retune does first) ends a wait whose readers never pass
// the mark, with the platform clock standing still; the stream then plays again from where it was.
// A reader that is stuck holds each section for the settle limit on the platform clock and no
// longer: the stream goes on and the lapse is counted.
TEST(TsSource, TheSettleWaitGivesWayToAStopAndToItsTimeLimit) {
  plat::ScopedManualClock clock;
  SettledPlay play;
  ASSERT_TRUE(play.Start());
  sim::DemuxModel& model = play.model;
  sim::TsSource& source = play.source;
  Readers& readers = play.readers;
  ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == 1 && model.Busy(); }));
  Serve(false);
  ASSERT_TRUE(readers.WaitPosted(1));
  ASSERT_TRUE(clock->WaitForWaiters(1));
  auto stopped = std::async(std::launch::async, [&] { source.Stop(); });
  const bool gave_way = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!gave_way) clock->AdvanceMs(sim::TsSource::kSettleLimitMs);  // lets it go, to fail rather than hang
  stopped.wait();
  ASSERT_TRUE(gave_way) << "the stop waited for the readers";
  EXPECT_EQ(source.PacketsFed(), 1u);
  EXPECT_EQ(source.SettleLapses(), 0u);

  // Played again with the readers stuck: each section waits out the limit, then the stream goes on.
  ASSERT_TRUE(source.Start(sim::TsSource::Pace::kSettled));
  for (uint32_t mark = 2; mark <= 3; mark++) {
    ASSERT_TRUE(tvtest::WaitFor([&] { return model.Stats().delivered == mark && model.Busy(); })) << mark;
    Serve(false);
    ASSERT_TRUE(readers.WaitPosted(mark)) << mark;
    ASSERT_TRUE(clock->WaitForWaiters(1)) << mark;
    clock->AdvanceMs(sim::TsSource::kSettleLimitMs - 1);
    EXPECT_EQ(source.SettleLapses(), mark - 2) << mark;
    EXPECT_EQ(model.Stats().delivered, uint64_t(mark)) << mark;
    clock->AdvanceMs(1);
    ASSERT_TRUE(tvtest::WaitFor([&] { return source.SettleLapses() == mark - 1; })) << mark;
  }
  ASSERT_TRUE(source.WaitFinished(5000));
  EXPECT_EQ(model.Stats().delivered, 3u);
  sim::Irqs().Mask(17);
}

}  // namespace
