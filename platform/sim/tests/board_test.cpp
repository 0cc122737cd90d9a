// The simulated board core: physical memory, register bus, interrupt controller, chip identity.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/board.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "tvtest/tvtest.h"

namespace {

TEST(PhysMem, IsOneFileUnderTheRoot) {
  EXPECT_EQ(sim::PhysMemPath().rfind(tvtest::Root(), 0), 0u) << sim::PhysMemPath();
  auto* p = static_cast<uint8_t*>(sim::PhysToVirt(0x01234560, 4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "\xDE\xAD\xBE\xEF", 4);
  // Another program of the board reads the same bytes from the file.
  int fd = open(sim::PhysMemPath().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t got[4] = {};
  ASSERT_EQ(pread(fd, got, 4, 0x01234560), 4);
  close(fd);
  EXPECT_EQ(std::memcmp(got, "\xDE\xAD\xBE\xEF", 4), 0);
}

TEST(PhysMem, BoundsOfTheSpace) {
  EXPECT_NE(sim::PhysToVirt(0x1FFFFFFF, 1), nullptr);
  EXPECT_EQ(sim::PhysToVirt(0x1FFFFFFF, 2), nullptr);
  EXPECT_EQ(sim::PhysToVirt(0x20000000, 1), nullptr);
  EXPECT_EQ(sim::PhysToVirt(0xFFFFFFFFull, 0x10), nullptr);
}

TEST(PhysMem, AliasSharesTheBytesAndKnowsItsPhysicalAddress) {
  void* alias = sim::MapPhysAlias(nullptr, 0x00300000, 2 * sim::kPageSize, true);
  ASSERT_NE(alias, nullptr);
  auto* primary = static_cast<uint8_t*>(sim::PhysToVirt(0x00300000, 2 * sim::kPageSize));
  primary[0x1004] = 0x5A;
  EXPECT_EQ(static_cast<uint8_t*>(alias)[0x1004], 0x5A);
  uint32_t phys = 0;
  ASSERT_TRUE(sim::VirtToPhys(static_cast<uint8_t*>(alias) + 0x1004, &phys));
  EXPECT_EQ(phys, 0x00301004u);
  ASSERT_TRUE(sim::VirtToPhys(primary + 8, &phys));
  EXPECT_EQ(phys, 0x00300008u);
  int local = 0;
  EXPECT_FALSE(sim::VirtToPhys(&local, &phys));

  // Unmapping the first page keeps the second one known.
  EXPECT_TRUE(sim::UnmapPhysAlias(alias, sim::kPageSize));
  EXPECT_FALSE(sim::VirtToPhys(alias, &phys));
  ASSERT_TRUE(sim::VirtToPhys(static_cast<uint8_t*>(alias) + sim::kPageSize, &phys));
  EXPECT_EQ(phys, 0x00301000u);
  EXPECT_TRUE(sim::UnmapPhysAlias(static_cast<uint8_t*>(alias) + sim::kPageSize, sim::kPageSize));
  // Unaligned or outside requests are refused.
  EXPECT_EQ(sim::MapPhysAlias(nullptr, 0x00300010, sim::kPageSize, true), nullptr);
  EXPECT_EQ(sim::MapPhysAlias(nullptr, 0x1FFFF000, 2 * sim::kPageSize, true), nullptr);
}

// A fixed alias mapped over part of another replaces that part only: the rest stays known.
TEST(PhysMem, AnAliasMappedOverPartOfAnotherKeepsItsRest) {
  auto* alias = static_cast<uint8_t*>(sim::MapPhysAlias(nullptr, 0x00300000, 3 * sim::kPageSize, true));
  ASSERT_NE(alias, nullptr);
  ASSERT_EQ(sim::MapPhysAlias(alias + sim::kPageSize, 0x00320000, sim::kPageSize, true), alias + sim::kPageSize);
  uint32_t phys = 0;
  ASSERT_TRUE(sim::VirtToPhys(alias + 4, &phys));
  EXPECT_EQ(phys, 0x00300004u);
  ASSERT_TRUE(sim::VirtToPhys(alias + sim::kPageSize + 4, &phys));
  EXPECT_EQ(phys, 0x00320004u);
  ASSERT_TRUE(sim::VirtToPhys(alias + 2 * sim::kPageSize + 4, &phys));
  EXPECT_EQ(phys, 0x00302004u);
  EXPECT_TRUE(sim::UnmapPhysAlias(alias, 3 * sim::kPageSize));
  EXPECT_FALSE(sim::VirtToPhys(alias + 4, &phys));
}

TEST(PhysMem, MemoryMap) {
  EXPECT_TRUE(sim::RegionCovers(0x15028000, 0x4000, sim::RegionKind::kRegisters));
  EXPECT_TRUE(sim::RegionCovers(0x1B00001E, 2, sim::RegionKind::kRegisters));
  EXPECT_FALSE(sim::RegionCovers(0x1502F000, 0x2000, sim::RegionKind::kRegisters));  // runs past the block
  EXPECT_FALSE(sim::RegionCovers(0x01000000, 0x1000, sim::RegionKind::kRegisters));  // RAM is not registers
  EXPECT_TRUE(sim::RegionCovers(0x01000000, 0x1000, sim::RegionKind::kMemory));
  EXPECT_FALSE(sim::DeclareRegion("overlap", 0x15021000, 0x1000, sim::RegionKind::kRegisters));
  EXPECT_FALSE(sim::DeclareRegion("outside", 0x1FFFF000, 0x2000, sim::RegionKind::kRegisters));
  EXPECT_TRUE(sim::DeclareRegion("extra", 0x15100000, 0x1000, sim::RegionKind::kRegisters));
  EXPECT_TRUE(sim::RegionCovers(0x15100FFC, 4, sim::RegionKind::kRegisters));
}

// A small device model used by the bus tests: a status register (write one to clear), an id
// register (read only), a "go" command register and a FIFO data port.
class TestDevice : public sim::RegisterBlock {
 public:
  TestDevice() : RegisterBlock("test", 0x15027000, 0x100) {
    SetWriteOneToClear(0x00, 4);
    SetReadOnly(0x04, 4);
    SetWriteHandler(0x08, 4, [this](uint32_t off, unsigned, uint32_t v) {
      commands.push_back(v & 0x7FFFFFFF);
      Store(off, 4, v & ~0x80000000u);  // the busy bit clears when the command is taken
    });
    SetReadHandler(0x0C, 4, [this](uint32_t, unsigned) {
      std::lock_guard<std::mutex> lock(mutex);
      if (fifo.empty()) return 0xFFFFFFFFu;
      uint32_t v = fifo.front();
      fifo.pop_front();
      return v;
    });
    SetWriteHandler(0x0C, 4, [this](uint32_t, unsigned, uint32_t v) {
      std::lock_guard<std::mutex> lock(mutex);
      fifo.push_back(v);
    });
    Store(0x04, 4, 0x1234ABCD);
  }
  std::vector<uint32_t> commands;
  std::mutex mutex;
  std::deque<uint32_t> fifo;
};

TEST(RegisterBus, BehavioursOfAHookedBlock) {
  TestDevice dev;
  ASSERT_TRUE(dev.Attach());
  auto* regs = static_cast<uint8_t*>(sim::PhysToVirt(0x15027000, 0x100));

  dev.SetBits32(0x00, 0x0000F00F);
  EXPECT_EQ(sim::Read32(regs), 0xF00Fu);
  sim::Write32(regs, 0x00000003);  // clears two bits only
  EXPECT_EQ(sim::Read32(regs), 0xF00Cu);
  sim::Write8(regs + 1, 0x30);  // a byte write clears bits 12 and 13 of the word
  EXPECT_EQ(sim::Read32(regs), 0xC00Cu);

  sim::Write32(regs + 4, 0);
  EXPECT_EQ(sim::Read32(regs + 4), 0x1234ABCDu);
  EXPECT_EQ(sim::Read16(regs + 4), 0xABCDu);

  sim::Write32(regs + 8, 0x80000042);
  ASSERT_EQ(dev.commands.size(), 1u);
  EXPECT_EQ(dev.commands[0], 0x42u);
  EXPECT_EQ(sim::Read32(regs + 8), 0x42u);  // not busy any more

  sim::Write32(regs + 0x0C, 7);
  sim::Write32(regs + 0x0C, 9);
  EXPECT_EQ(sim::Read32(regs + 0x0C), 7u);
  EXPECT_EQ(sim::Read32(regs + 0x0C), 9u);
  EXPECT_EQ(sim::Read32(regs + 0x0C), 0xFFFFFFFFu);

  // Plain registers beside them are memory.
  sim::Write16(regs + 0x20, 0xBEEF);
  EXPECT_EQ(dev.Load(0x20, 2), 0xBEEFu);
  EXPECT_EQ(sim::ReadPhys(0x15027020, 2), 0xBEEFu);
}

// A run written to one register does what the single writes would: every word through the
// register's behaviour in order, on hooked registers and plain memory alike.
TEST(RegisterBus, RunOfWritesToOneRegisterActsAsSingleWrites) {
  TestDevice dev;
  ASSERT_TRUE(dev.Attach());
  auto* regs = static_cast<uint8_t*>(sim::PhysToVirt(0x15027000, 0x100));
  const uint32_t words[] = {7, 9, 0x80000011, 0xFFFFFFFE};
  sim::WriteRep32(regs + 0x0C, words, 4);  // the FIFO takes all four
  for (uint32_t w : words) EXPECT_EQ(sim::Read32(regs + 0x0C), w);
  EXPECT_EQ(sim::Read32(regs + 0x0C), 0xFFFFFFFFu);

  sim::WriteRep32(regs + 8, words + 1, 2);  // the command handler runs for each
  EXPECT_EQ(dev.commands, (std::vector<uint32_t>{9, 0x11}));
  EXPECT_EQ(sim::Read32(regs + 8), 0x11u);

  dev.Store(0x00, 4, 0xFF);  // registers outlive blocks: start from a known status
  const uint32_t clears[] = {0x01, 0x10};
  sim::WriteRep32(regs, clears, 2);  // write one to clear, twice
  EXPECT_EQ(sim::Read32(regs), 0xEEu);
  sim::WriteRep32(regs + 4, words, 4);  // read-only stays
  EXPECT_EQ(sim::Read32(regs + 4), 0x1234ABCDu);
  sim::WriteRep32(regs + 0x0C, words, 0);  // nothing
  EXPECT_EQ(sim::Read32(regs + 0x0C), 0xFFFFFFFFu);

  uint32_t buffer[2] = {0, 0};
  sim::WriteRep32(&buffer[0], words, 3);  // ordinary memory keeps the last word
  EXPECT_EQ(buffer[0], 0x80000011u);
  EXPECT_EQ(buffer[1], 0u);
}

// The owned accessors leave what the plain ones leave, for every width, an unaligned register
// included, and write nothing outside the block.
TEST(RegisterBus, OwnedStoresLeaveWhatPlainStoresLeave) {
  sim::RegisterBlock plain("plain", 0x15027400, 0x40), owned("owned", 0x15027440, 0x40);
  const struct {
    uint32_t offset;
    unsigned width;
    uint32_t value;
  } kStores[] = {{0x00, 4, 0xA1B2C3D4}, {0x04, 2, 0xBEEF}, {0x06, 1, 0x5A}, {0x09, 2, 0x1234},
                 {0x0D, 4, 0xCAFEF00D}, {0x3E, 4, 0x11111111}, {0x40, 1, 0x22}, {0x10, 3, 0x33}};
  for (sim::RegisterBlock* b : {&plain, &owned})
    for (uint32_t at = 0; at < 0x40; at += 4) b->Store(at, 4, 0x0F0F0F0F);
  for (const auto& s : kStores) {
    plain.Store(s.offset, s.width, s.value);
    owned.StoreOwned(s.offset, s.width, s.value);
  }
  plain.SetBits32(0x20, 0xF0000001);
  owned.SetBits32Owned(0x20, 0xF0000001);
  plain.ClearBits32(0x24, 0x0000000F);
  owned.ClearBits32Owned(0x24, 0x0000000F);
  plain.SetBits32(0x22, 1);  // not a word: nothing
  owned.SetBits32Owned(0x22, 1);
  owned.ClearBits32Owned(0x40, ~0u);  // outside the block: nothing
  for (uint32_t at = 0; at < 0x40; at += 4)
    EXPECT_EQ(owned.Load(at, 4), plain.Load(at, 4)) << std::hex << at;
  EXPECT_EQ(owned.Load(0x20, 4), 0xFF0F0F0Fu);
  EXPECT_EQ(owned.Load(0x24, 4), 0x0F0F0F00u);
  EXPECT_EQ(owned.Load(0x09, 2), 0x1234u);
  for (sim::RegisterBlock* b : {&plain, &owned})
    for (uint32_t at = 0; at < 0x40; at += 4) b->Store(at, 4, 0);  // registers outlive blocks
}

TEST(RegisterBus, AliasMappingsReachTheHooks) {
  TestDevice dev;
  ASSERT_TRUE(dev.Attach());
  auto* alias = static_cast<uint8_t*>(sim::MapPhysAlias(nullptr, 0x15027000, sim::kPageSize, true));
  ASSERT_NE(alias, nullptr);
  sim::Write32(alias + 8, 0x80000005);
  ASSERT_EQ(dev.commands.size(), 1u);
  EXPECT_EQ(dev.commands[0], 5u);
  sim::UnmapPhysAlias(alias, sim::kPageSize);
}

// A block of plain reads is read without the bus's lookup once a thread has read it: what is read
// is still its storage as it is now, and neither another mapping's page that follows the part a
// mapping shows, nor the same addresses mapped anew or taken by another block, are read as its.
TEST(RegisterBus, PlainReadsFollowTheBlocksAndTheMappings) {
  class PlainDevice : public sim::RegisterBlock {
   public:
    PlainDevice() : RegisterBlock("plain", 0x15028000, 2 * sim::kPageSize) { SetPlainReads(); }
  };
  class HandledDevice : public sim::RegisterBlock {
   public:
    HandledDevice() : RegisterBlock("handled", 0x15028000, 0x100) {
      SetPlainReads();
      SetReadHandler(0x10, 4, [](uint32_t, unsigned) { return 0x33333333u; });
    }
  };
  auto* regs = static_cast<uint8_t*>(sim::PhysToVirt(0x15028000, 2 * sim::kPageSize));
  {
    PlainDevice plain;
    ASSERT_TRUE(plain.plain_reads());
    ASSERT_TRUE(plain.Attach());
    TestDevice dev;
    ASSERT_TRUE(dev.Attach());
    plain.Store(0x10, 4, 0x11111111);
    EXPECT_EQ(sim::Read32(regs + 0x10), 0x11111111u);
    plain.Store(0x10, 4, 0x22222222);
    plain.Store(0x1FFC, 4, 0x44332211);
    EXPECT_EQ(sim::Read32(regs + 0x10), 0x22222222u);
    EXPECT_EQ(sim::Read16(regs + 0x1FFE), 0x4433u);

    // An alias of the block's first page, the test device's page mapped just after it.
    auto* alias = static_cast<uint8_t*>(sim::MapPhysAlias(nullptr, 0x15028000, 2 * sim::kPageSize, true));
    ASSERT_NE(alias, nullptr);
    ASSERT_TRUE(sim::UnmapPhysAlias(alias + sim::kPageSize, sim::kPageSize));
    ASSERT_EQ(sim::MapPhysAlias(alias + sim::kPageSize, 0x15027000, sim::kPageSize, true), alias + sim::kPageSize);
    EXPECT_EQ(sim::Read32(alias + 0x10), 0x22222222u);
    sim::Write32(alias + sim::kPageSize + 0x0C, 7);               // the FIFO port
    EXPECT_EQ(sim::Read32(alias + sim::kPageSize + 0x0C), 7u);    // its read handler ran
    EXPECT_EQ(sim::Read32(alias + sim::kPageSize + 0x0C), 0xFFFFFFFFu);

    // The block's page replaced by the device's at the same address.
    EXPECT_EQ(sim::Read32(alias + 0x10), 0x22222222u);
    ASSERT_EQ(sim::MapPhysAlias(alias, 0x15027000, sim::kPageSize, true), alias);
    sim::Write32(alias + 0x0C, 8);
    EXPECT_EQ(sim::Read32(alias + 0x0C), 8u);
    sim::UnmapPhysAlias(alias, 2 * sim::kPageSize);
    EXPECT_EQ(sim::Read32(regs + 0x10), 0x22222222u);
  }
  // Another block on the same registers, whose read handler cancels its plain reads.
  {
    HandledDevice handled;
    EXPECT_FALSE(handled.plain_reads());
    ASSERT_TRUE(handled.Attach());
    EXPECT_EQ(sim::Read32(regs + 0x10), 0x33333333u);
    EXPECT_EQ(sim::Read32(regs + 0x10), 0x33333333u);
  }
  std::memset(regs, 0, 2 * sim::kPageSize);  // registers outlive blocks
}

TEST(RegisterBus, DetachedAndOrdinaryMemoryArePlain) {
  auto* regs = static_cast<uint8_t*>(sim::PhysToVirt(0x15027000, 0x100));
  {
    TestDevice dev;
    ASSERT_TRUE(dev.Attach());
    TestDevice overlapping;
    EXPECT_FALSE(overlapping.Attach());
    EXPECT_EQ(sim::AttachedBlocks(), std::vector<std::string>{"test"});
  }
  EXPECT_TRUE(sim::AttachedBlocks().empty());
  sim::Write32(regs + 4, 0x55);  // the read-only behaviour left with the block
  EXPECT_EQ(sim::Read32(regs + 4), 0x55u);

  uint32_t buffer[2] = {0, 0};
  sim::Write32(&buffer[1], 0xA5A5A5A5);
  EXPECT_EQ(buffer[1], 0xA5A5A5A5u);
  EXPECT_EQ(sim::Read8(reinterpret_cast<uint8_t*>(&buffer[1]) + 1), 0xA5u);
  EXPECT_EQ(sim::ReadWidth(&buffer[0], 3), 0u);  // no such width
}

TEST(InterruptController, LevelLinesAreDeliveredWhileAssertedAndUnmasked) {
  std::atomic<int> calls{0};
  sim::InterruptController& irqs = sim::Irqs();
  irqs.SetHandler([&](int line) {
    if (line != 9) return;
    // The handler masks the line as a driver's handler does; it is delivered once.
    irqs.Mask(9);
    calls++;
  });
  irqs.Raise(9);
  EXPECT_TRUE(irqs.Pending(9));
  EXPECT_TRUE(irqs.Masked(9));  // lines start masked: nothing delivered
  EXPECT_EQ(calls.load(), 0);
  irqs.Unmask(9);
  ASSERT_TRUE(tvtest::WaitFor([&] { return calls.load() == 1; }));
  irqs.Synchronize(9);
  EXPECT_EQ(calls.load(), 1);
  // Unmasking while still asserted delivers again; lowered, it does not.
  irqs.Unmask(9);
  ASSERT_TRUE(tvtest::WaitFor([&] { return calls.load() == 2; }));
  irqs.Synchronize(9);
  irqs.Lower(9);
  irqs.Unmask(9);
  irqs.Pulse(10);  // another line, no handler work: flushes the delivery thread
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(irqs.Deliveries(9), 2u);
  irqs.Mask(9);
  irqs.SetHandler(nullptr);  // its handler uses this test's counters
}

TEST(InterruptController, EdgesAndUnmaskListeners) {
  std::atomic<int> calls{0};
  std::atomic<int> unmasked{-1};
  sim::InterruptController& irqs = sim::Irqs();
  int id = irqs.AddUnmaskListener([&](int line) { unmasked = line; });
  irqs.SetHandler([&](int line) {
    if (line == 21) calls++;
  });
  irqs.Pulse(21);
  irqs.Pulse(21);  // one latch
  irqs.Unmask(21);
  EXPECT_EQ(unmasked.load(), 21);
  ASSERT_TRUE(tvtest::WaitFor([&] { return calls.load() == 1; }));
  irqs.Synchronize(21);
  EXPECT_FALSE(irqs.Pending(21));
  EXPECT_EQ(calls.load(), 1);
  irqs.RemoveUnmaskListener(id);
  irqs.Unmask(22);
  EXPECT_EQ(unmasked.load(), 21);
  irqs.Mask(21);
  irqs.Mask(22);
  irqs.SetHandler(nullptr);
}

// The delivery thread lives while a handler is installed: removing the handler joins it, and a
// second handler gets a fresh thread that delivers.
TEST(InterruptController, DeliveryThreadStopsWithTheHandlerAndStartsAgain) {
  sim::InterruptController& irqs = sim::Irqs();
  irqs.SetHandler(nullptr);
  const int before = tvtest::Threads();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    std::atomic<int> calls{0};
    irqs.SetHandler([&](int line) {
      if (line != 30) return;
      irqs.Mask(30);
      calls++;
    });
    irqs.Pulse(30);
    irqs.Unmask(30);
    ASSERT_TRUE(tvtest::WaitFor([&] { return calls.load() == 1; }));
    EXPECT_EQ(tvtest::ThreadsNamed("sim-irq"), 1);
    irqs.SetHandler(nullptr);
    // Joined: the thread has ended, though the kernel may list it for a moment after the join
    // returned (the join wakes before the task is taken off the list).
    EXPECT_TRUE(tvtest::WaitFor([&] { return tvtest::Threads() == before; })) << tvtest::Threads();
    EXPECT_EQ(tvtest::ThreadsNamed("sim-irq"), 0);
    EXPECT_EQ(calls.load(), 1);
  }
}

// Several threads install and remove handlers at once (the kernel shim and a test's own board, say):
// there is never more than one delivery thread, a line is never handled twice at once, and the
// last removal leaves no thread behind.
TEST(InterruptController, ConcurrentHandlerChangesKeepOneDeliveryThread) {
  sim::InterruptController& irqs = sim::Irqs();
  irqs.SetHandler(nullptr);
  const int before = tvtest::Threads();
  std::atomic<int> in_flight{0};
  std::atomic<int> most{0};
  std::atomic<int> calls{0};
  auto handler = [&](int line) {
    if (line != 31) return;
    int now = ++in_flight;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    calls++;
    in_flight--;
  };
  irqs.Unmask(31);
  std::atomic<bool> done{false};
  std::thread pulser([&] {
    while (!done) {
      irqs.Pulse(31);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> changers;
  for (int t = 0; t < 4; t++) {
    changers.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) {
        irqs.SetHandler((i + t) % 2 ? sim::InterruptController::Handler(handler) : nullptr);
      }
    });
  }
  for (auto& t : changers) t.join();
  irqs.SetHandler(handler);
  const int reached = calls.load();
  ASSERT_TRUE(tvtest::WaitFor([&] { return calls.load() > reached; }));  // it still delivers
  done = true;
  pulser.join();
  irqs.SetHandler(nullptr);
  irqs.Mask(31);
  EXPECT_EQ(most.load(), 1);
  EXPECT_TRUE(tvtest::WaitFor([&] { return tvtest::Threads() == before; })) << tvtest::Threads();  // see above
  EXPECT_EQ(tvtest::ThreadsNamed("sim-irq"), 0);
}

// Waits until the delivery thread, started with a new handler, has delivered a pulse of `line` and
// gone back to waiting (Synchronize returns once the thread released the lock in its wait): only a
// change that notifies it wakes it after this.
void DeliveryThreadWaits(int line) {
  sim::InterruptController& irqs = sim::Irqs();
  const uint64_t before = irqs.Deliveries(line);
  irqs.Unmask(line);
  irqs.Pulse(line);
  ASSERT_TRUE(tvtest::WaitFor([&] { return irqs.Deliveries(line) > before; }));
  irqs.Synchronize(line);
  irqs.Mask(line);
}

// A line raised inside a DeliverHere scope is delivered on the raising thread, as interrupt
// context, once the outermost scope ends; nothing else raises or unmasks meanwhile, so the delivery
// thread is not woken for it.
TEST(InterruptController, ALineRaisedInADeliverHereScopeIsDeliveredOnTheRaisingThread) {
  sim::InterruptController& irqs = sim::Irqs();
  std::atomic<int> calls{0};
  std::thread::id where;
  bool in_interrupt = false;
  irqs.SetHandler([&](int line) {
    if (line != 12) return;
    irqs.Mask(12);  // as a driver's handler does
    where = std::this_thread::get_id();
    in_interrupt = irqs.InInterrupt();
    calls++;
  });
  DeliveryThreadWaits(11);  // else a thread just started may find line 12 raised first
  irqs.Unmask(12);
  {
    sim::InterruptController::DeliverHere outer;
    {
      sim::InterruptController::DeliverHere inner;
      irqs.Raise(12);
    }
    EXPECT_EQ(calls.load(), 0);  // the outer scope still lives
  }
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(where, std::this_thread::get_id());
  EXPECT_TRUE(in_interrupt);
  EXPECT_FALSE(irqs.InInterrupt());
  EXPECT_EQ(irqs.Deliveries(12), 1u);
  irqs.Lower(12);
  irqs.SetHandler(nullptr);
}

// While a handler runs (one at a time, as on the board's one CPU), a line raised in a scope is left
// to the delivery thread, which takes it when the running handler returns; so is a level line still
// asserted after the handler that ran in the scope.
TEST(InterruptController, WhatTheRaisingThreadCannotTakeGoesToTheDeliveryThread) {
  sim::InterruptController& irqs = sim::Irqs();
  std::atomic<bool> entered{false}, release{false};
  std::atomic<int> calls14{0}, calls15{0}, in_flight{0}, most{0};
  std::atomic<bool> here14{false};
  const std::thread::id test_thread = std::this_thread::get_id();
  irqs.SetHandler([&](int line) {
    const int now = ++in_flight;
    if (now > most) most = now;
    if (line == 13) {
      irqs.Mask(13);
      entered = true;
      while (!release) std::this_thread::yield();
    } else if (line == 14) {
      irqs.Mask(14);
      here14 = std::this_thread::get_id() == test_thread;
      calls14++;
    } else if (line == 15) {
      if (++calls15 == 2) irqs.Lower(15);  // cleared by its second delivery only
    }
    in_flight--;
  });
  irqs.Unmask(13);
  irqs.Unmask(14);
  irqs.Raise(13);  // outside a scope: the delivery thread takes it
  ASSERT_TRUE(tvtest::WaitFor([&] { return entered.load(); }));
  {
    sim::InterruptController::DeliverHere here;
    irqs.Raise(14);
  }
  EXPECT_EQ(calls14.load(), 0);  // handler 13 still runs
  release = true;
  ASSERT_TRUE(tvtest::WaitFor([&] { return calls14.load() == 1; }));
  EXPECT_FALSE(here14.load());

  irqs.Unmask(15);
  {
    sim::InterruptController::DeliverHere here;
    irqs.Raise(15);
  }
  ASSERT_TRUE(tvtest::WaitFor([&] { return calls15.load() == 2; }));
  irqs.Synchronize(15);
  EXPECT_EQ(calls15.load(), 2);
  EXPECT_EQ(most.load(), 1);
  irqs.Lower(13);
  irqs.Lower(14);
  irqs.Mask(15);
  irqs.SetHandler(nullptr);
}

// Removing the handler waits for one that runs on a raising thread, as for the delivery thread's.
TEST(InterruptController, RemovingTheHandlerWaitsForOneRunningOnARaisingThread) {
  sim::InterruptController& irqs = sim::Irqs();
  std::atomic<bool> entered{false}, release{false}, removed{false}, left{false}, on_raiser{false};
  std::thread::id raiser_id;
  std::mutex id_mutex;  // raiser_id is written before the raise
  irqs.SetHandler([&](int line) {
    if (line != 16) return;
    irqs.Mask(16);
    {
      std::lock_guard<std::mutex> lock(id_mutex);
      on_raiser = std::this_thread::get_id() == raiser_id;
    }
    entered = true;
    while (!release) std::this_thread::yield();
    left = true;
  });
  DeliveryThreadWaits(11);  // the raising thread takes line 16
  irqs.Unmask(16);
  std::thread raiser([&] {
    {
      std::lock_guard<std::mutex> lock(id_mutex);
      raiser_id = std::this_thread::get_id();
    }
    sim::InterruptController::DeliverHere here;
    irqs.Raise(16);
  });
  ASSERT_TRUE(tvtest::WaitFor([&] { return entered.load(); }));
  std::thread remover([&] {
    irqs.SetHandler(nullptr);
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(removed.load());
  release = true;
  remover.join();
  EXPECT_TRUE(left.load());
  EXPECT_TRUE(on_raiser.load());
  raiser.join();
  irqs.Lower(16);
}

TEST(Board, ChipIdentity) {
  EXPECT_EQ(sim::ReadChipIdRegister(), sim::kDefaultChipIdRegister);
  EXPECT_EQ(sim::BoardChipCode(), 0x500);
  sim::SetChipIdRegister(0x8901);
  EXPECT_EQ(sim::BoardChipCode(), 0x501);
  struct Case {
    uint16_t reg;
    int code;
  } cases[] = {{0x8800, 0x400}, {0x8802, 0x402}, {0x8807, 0x403}, {0x8905, 0x502}, {0x8A00, 0x550},
               {0x8A03, 0x552}, {0x9000, 0x610}, {0x9001, 0x612}, {0x9101, 0x711}, {0x9109, 0x712},
               {0x0000, -1},    {0x4200, -1}};
  for (const Case& c : cases) EXPECT_EQ(sim::ChipCodeFromRegister(c.reg), c.code) << std::hex << c.reg;
}

// The chip is chosen when a process first maps the board, which the tests before this one in the
// same program have done: the check runs in a fresh process of its own (the "threadsafe" style
// starts the program anew, with its own root, rather than forking this one).
TEST(Board, ChipChosenAtPowerOn) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("TV_CHIP_ID", "0x8800", 1);  // before this process first maps the board
        const int code = sim::BoardChipCode();
        fprintf(stderr, "chip code 0x%x\n", code);
        exit(code == 0x400 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "chip code 0x400");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(Board, RegisterWindows) {
  uintptr_t w = sim::MapRegisterWindow(sim::kReg1502Phys, sim::kRegWindowSize);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(reinterpret_cast<void*>(w), sim::PhysToVirt(sim::kReg1502Phys));
  uintptr_t id = sim::MapRegisterWindow(sim::kReg1b00Phys, sim::kRegWindowSize);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(sim::Read16(reinterpret_cast<void*>(id + 0x1E)), sim::ReadChipIdRegister());
  EXPECT_EQ(sim::MapRegisterWindow(0x00100000, 0x1000), 0u);  // RAM
  EXPECT_EQ(sim::MapRegisterWindow(0x15020000, 0x20000), 0u);  // past the declared block
}

}  // namespace
