// The firmware model on its own, driven through its registers as the main CPU would: starting
// from start words and images, one call and return by hand, the firmware's own call, the lock.
#include "sim/slave_cpu.h"
#include "sim/slave_av.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "sim/board.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "sim/slave_image.h"
#include "sim/slave_names.h"
#include "tvtest/tvtest.h"

namespace {

const uint32_t kBase = sim::SlaveCpu::kBlockPhys;

// Reads go through the simulated bus, so they can have side effects: reading the lock register
// takes the lock.
uint32_t Reg(uint32_t offset) { return sim::ReadPhys(kBase + offset, 4); }
void SetReg(uint32_t offset, uint32_t v) { sim::WritePhys(kBase + offset, 4, v); }

// The damaged form flips a bit in byte 40. The header is 32 bytes long, so this hits the code and
// leaves the header intact, and the checksum is what fails.
void PlaceImage(uint32_t address, bool damaged = false) {
  std::vector<uint8_t> img = sim::MakeSlaveImage("test", sim::FirmwareModelCode(), true, address);
  if (damaged) img[40] ^= 1;
  std::memcpy(sim::PhysToVirt(address, img.size()), img.data(), img.size());
}

// Blocks of the Tarq register set.
const uint32_t kMaster = 0x80, kSlave = 0xC0, kLock = 0x60;

class SlaveCpuTest : public testing::Test {
 protected:
  // Clears the block through plain memory instead of register writes, so nothing from an earlier
  // test remains and no model reacts to the clearing.
  void SetUp() override {
    sim::SetChipIdRegister(0x8900);
    std::memset(sim::PhysToVirt(kBase, sim::SlaveCpu::kBlockSize), 0, sim::SlaveCpu::kBlockSize);
  }
};

// In the page form the low half of the word gives the address: 0x3800 stands for 0x03800000 and
// 0x3900 for 0x03900000. The image outside the window is a good one, so only its place can cause
// the refusal.
TEST_F(SlaveCpuTest, StartsFromAStartWordOnlyWithAGoodImageInTheWindow) {
  struct Case {
    const char* what;
    uint16_t chip;
    uint32_t image_at;  // 0: none
    bool damaged;
    uint32_t word;
    bool runs;
    const char* error;
  } cases[] = {
      {"page form, Tarq", 0x8900, 0x03800000, false, 0x80023800, true, ""},
      {"page form, higher in the window", 0x8900, 0x03900000, false, 0x80023900, true, ""},
      {"older form, Ulba", 0x9100, 0x03800000, false, 0x80A38838, true, ""},
      {"no run bit", 0x8900, 0x03800000, false, 0x00023800, false, ""},
      {"damaged image", 0x8900, 0x03800000, true, 0x80023800, false, "code checksum mismatch"},
      {"no image", 0x8900, 0, false, 0x80023A00, false, "not a firmware image"},
      {"outside the window", 0x8900, 0x03000000, false, 0x80023000, false, "image outside the load window"},
      {"unknown word", 0x8900, 0x03800000, false, 0x81234567, false, "unknown start word"},
  };
  for (const Case& c : cases) {
    // The fixture runs SetUp once per test, not per row, so the registers must be cleared here or
    // a row would start with the previous row's start word.
    SetUp();
    sim::SetChipIdRegister(c.chip);
    // Wipes both window addresses where rows place images. The "no image" row points at
    // 0x03A00000, just past this range, where no row puts one.
    std::memset(sim::PhysToVirt(0x03800000, 0x200000), 0, 0x200000);
    if (c.image_at) PlaceImage(c.image_at, c.damaged);
    sim::SlaveCpu cpu;
    ASSERT_TRUE(cpu.Attach()) << c.what;
    SetReg(0x000, c.word);
    EXPECT_EQ(cpu.Running(), c.runs) << c.what;
    EXPECT_EQ(cpu.BootError(), c.error) << c.what;
    // The slave block sits at a different offset on chip 0x9100 than on 0x8900.
    const uint32_t slave = c.chip == 0x9100 ? 0x140 : kSlave;
    EXPECT_EQ(Reg(slave + 60) & 1, c.runs ? 1u : 0u) << c.what;  // ready bit
    if (c.runs) {
      EXPECT_EQ(Reg(0x040), 0xC0000000u) << c.what;  // the reset command
    }
  }
}

TEST_F(SlaveCpuTest, TheOlderChipsStartByInterruptAfterTheirBootHeader) {
  sim::SetChipIdRegister(0x8800);  // Bexa revision A, code 0x400
  // The image begins 0x180 bytes into the window, although the start word below is the one that
  // names the window's start.
  PlaceImage(0x03800000 + 0x180);
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  SetReg(0x000, 0x00A38838);  // the start word without the run bit
  EXPECT_FALSE(cpu.Running());
  // On this chip the start word alone does nothing; the write with bit 31 set here makes the model
  // boot from the word stored before it.
  SetReg(0x044, 0x80000000);  // the interrupt
  EXPECT_TRUE(cpu.Running()) << cpu.BootError();
  SetReg(0x000, 0x00000000);  // the driver stops it at a reset
  EXPECT_FALSE(cpu.Running());
  EXPECT_EQ(Reg(0x140 + 60) & 1, 0u);
}

TEST_F(SlaveCpuTest, AStartWrittenByAnotherProgramIsSeenWhenTheMailboxIsTouched) {
  PlaceImage(0x03800000);
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  // Another process writes the physical memory directly: no register hook sees it.
  uint32_t word = 0x80023800;
  // Copying into the memory bypasses SetReg, so the model stays stopped until a register access
  // makes it look at the start word again.
  std::memcpy(sim::PhysToVirt(kBase, 4), &word, 4);
  EXPECT_FALSE(cpu.Running());
  // The value 0 carries no call, yet the access is enough for the model to notice the start word.
  // The boot count of 1 shows it started once.
  SetReg(0x044, 0);  // the driver clears the command register at the end of a reset
  EXPECT_TRUE(cpu.Running());
  EXPECT_EQ(cpu.Boots(), 1u);
}

// One call and its return by hand, as the driver makes them: the parameters in registers or in
// memory, the immediate acknowledgement, the return words.
TEST_F(SlaveCpuTest, ACallByHandIsAcknowledgedRunAndAnswered) {
  const uint32_t area = 0x00E00000;  // the firmware's 128 parameter bytes
  // Tells the firmware where its parameter memory is and how long. The upper half, from area + 64,
  // receives return words that do not fit in the five registers, as checked below.
  SetReg(kMaster + 40, 0x80);
  SetReg(kMaster + 44, area);
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  // Answers with a status word and each argument plus 100, so it returns one word more than it was
  // given. The bound keeps writes within r[10]; with ten arguments r[0] says 11 and the last one
  // is not stored.
  ASSERT_TRUE(cpu.AddRoutine("Test_Echo", [](const uint32_t* a, uint32_t* r) {
    r[0] = a[0] + 1;
    r[1] = 1;
    for (uint32_t i = 1; i <= a[0] && i + 1 < 11; i++) r[i + 1] = a[i] + 100;
  }));
  cpu.Run();
  struct Case {
    uint32_t count;
    bool in_memory;
  } cases[] = {{0, false}, {5, false}, {6, true}, {10, true}};
  uint32_t session = 0;
  for (const Case& c : cases) {
    session++;
    const uint32_t params = 0x00E10000;
    for (uint32_t i = 0; i < c.count; i++) {
      if (c.in_memory) sim::WritePhys(params + 4 * i, 4, 7 * i + 1);
      else SetReg(kMaster + 8 + 4 * i, 7 * i + 1);
    }
    if (c.in_memory) SetReg(kMaster + 8, params);
    // Parameters, id and control word must all be in place before the write to 0x044, because that
    // write makes the model read them and acknowledge at once.
    SetReg(kMaster + 4, sim::SlaveNameId("Test_Echo"));
    // The session is in the low bits, the count starts at bit 24, and bit 31 marks a parameter
    // list in memory. Bit 30 is set by each call in these tests that waits for a return. Session 3
    // with six parameters gives 0xC6000003.
    SetReg(kMaster + 0, session | (c.count << 24) | 0x40000000u | (c.in_memory ? 0x80000000u : 0));
    SetReg(0x044, 0x80000000u | (session & 3));
    EXPECT_EQ(Reg(0x048), 0x80000000u | (session & 3)) << c.count;  // acknowledged at once
    // The return carries the session's low two bits at bit 16. They differ from one call to the
    // next, so the wait cannot be satisfied by the previous return; session 4 waits for 0 after
    // session 3 left 3.
    ASSERT_TRUE(tvtest::WaitFor([&] { return ((Reg(0x040) >> 16) & 3) == (session & 3); })) << c.count;
    const uint32_t control = Reg(kSlave + 32);
    const uint32_t n = (control >> 24) & 0xF;
    // Ten arguments make eleven words, and the model cuts the return to ten.
    EXPECT_EQ(n, c.count + 1 > 10 ? 10 : c.count + 1);
    EXPECT_EQ(Reg(kSlave + 36), session);
    std::vector<uint32_t> words;
    // With bit 31 set in the return's control word, the first return register holds an address;
    // otherwise the words themselves are in the registers.
    for (uint32_t i = 0; i < n; i++)
      words.push_back(control & 0x80000000u ? sim::ReadPhys(Reg(kSlave + 40) + 4 * i, 4) : Reg(kSlave + 40 + 4 * i));
    if (n > 5) {
      EXPECT_EQ(Reg(kSlave + 40), area + 64);
    }
    EXPECT_EQ(words[0], 1u);
    // Return word i holds argument i - 1 plus 100, so word 3 is 7 * 2 + 1 + 100 = 115.
    for (uint32_t i = 1; i < n; i++) EXPECT_EQ(words[i], 7 * (i - 1) + 1 + 100) << c.count << " word " << i;
    SetReg(0x04C, 0x80000000u | ((control & 3) << 16));  // the driver acknowledges the return
  }
  ASSERT_EQ(cpu.Calls().size(), 4u);
  EXPECT_EQ(cpu.Calls()[3].args.size(), 10u);
  EXPECT_EQ(cpu.Calls()[3].name, "Test_Echo");
}

TEST_F(SlaveCpuTest, RefusedCalls) {
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  uint32_t session = 0;
  // Bit 3 of the acknowledgement means refused. It is there as soon as the write to 0x044 returns,
  // so nothing has to be waited for.
  auto call = [&](uint32_t id, uint32_t control_flags) {
    session++;
    SetReg(kMaster + 4, id);
    SetReg(kMaster + 0, session | control_flags);
    SetReg(0x044, 0x80000000u | (session & 3));
    return (Reg(0x048) & 8) != 0;
  };
  const uint32_t echo = sim::SlaveNameId("Streamhub_StopVideo");
  EXPECT_TRUE(call(echo, 0));  // stopped
  cpu.Run();
  EXPECT_FALSE(call(echo, 0));
  // SlaveNameHash is needed here: SlaveNameId would give kNoSlaveId for an unregistered name, and
  // the call would not carry a plausible id that no routine has.
  EXPECT_TRUE(call(sim::SlaveNameHash("Test_NoSuchRoutine"), 0));
  // The memory flag rules out the five-register limit as the reason for refusal; the next call
  // leaves the flag out to test that limit.
  EXPECT_TRUE(call(echo, 11u << 24 | 0x80000000u));  // more than ten parameters
  EXPECT_TRUE(call(echo, 6u << 24));                  // six in five registers
  // Two parameters are an acceptable count, so only the list's address can cause the refusal.
  SetReg(kMaster + 8, 0x15020000);                    // a parameter list in the registers' space
  EXPECT_TRUE(call(echo, 2u << 24 | 0x80000000u));
  cpu.SetBehaviour(sim::SlaveCpu::Behaviour::kRefuse);
  EXPECT_TRUE(call(echo, 0));
  cpu.SetBehaviour(sim::SlaveCpu::Behaviour::kNotReady);
  EXPECT_TRUE(call(echo, 0));
  EXPECT_EQ(Reg(kSlave + 60) & 1, 0u);
  // Going back to kServe raises the ready bit again, and the last call shows that earlier refusals
  // leave nothing behind.
  cpu.SetBehaviour(sim::SlaveCpu::Behaviour::kServe);
  EXPECT_EQ(Reg(kSlave + 60) & 1, 1u);
  EXPECT_FALSE(call(echo, 0));
}

TEST_F(SlaveCpuTest, TheFirmwaresCallWaitsForTheAcknowledgement) {
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  // As with routine arguments, the first word is the count and the three parameters follow.
  const uint32_t args[] = {3, 11, 22, 33};
  EXPECT_EQ(cpu.CallMaster("PES_Int_Dispatch", args, nullptr, false), sim::SlaveCpu::kNotRunning);
  cpu.Run();
  EXPECT_EQ(cpu.CallMaster("No_Such_Routine", args, nullptr, false), sim::SlaveCpu::kNoName);
  // The value doubles as the refusal bit written in the acknowledgement, and zero or not zero
  // tells the rounds apart. The sessions are 1 and 2, which shows that the two failed calls above
  // used none.
  for (uint32_t refuse : {0u, 8u}) {
    // CallMaster blocks until the main CPU acknowledges, so it needs its own thread while this one
    // plays the main CPU.
    auto result = std::async(std::launch::async, [&] { return cpu.CallMaster("PES_Int_Dispatch", args, nullptr, false); });
    // The mask includes bit 30 because the reset command 0xC0000000 also has bit 31 set; a call
    // has bit 31 without bit 30.
    ASSERT_TRUE(tvtest::WaitFor([&] { return (Reg(0x040) & 0xC0000003u) == (0x80000000u | (refuse ? 2 : 1)); }));
    EXPECT_EQ(Reg(kSlave + 0), (refuse ? 2u : 1u) | (3u << 24));
    EXPECT_EQ(Reg(kSlave + 4), sim::SlaveNameId("PES_Int_Dispatch"));
    EXPECT_EQ(Reg(kSlave + 8), 11u);
    EXPECT_EQ(Reg(kSlave + 16), 33u);
    // The acknowledgement repeats the session: 0x80000001 accepts the first call and 0x8000000A
    // refuses the second.
    SetReg(0x04C, 0x80000000u | (refuse ? 2 : 1) | refuse);
    EXPECT_EQ(result.get(), refuse ? sim::SlaveCpu::kRefused : sim::SlaveCpu::kDone);
  }
}

TEST_F(SlaveCpuTest, TheHardwareLockIsTakenByReadingAndReleasedByWritingOne) {
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  // Every read of this register is an attempt to take the lock, so these checks change state and
  // their order matters.
  EXPECT_EQ(Reg(kLock), 1u);  // taken
  EXPECT_EQ(Reg(kLock), 0u);  // held
  SetReg(kLock, 1);
  cpu.TakeLock();  // the firmware takes it
  EXPECT_EQ(Reg(kLock), 0u);
  // Counts the two reads that found the lock held, one before the release and one while the
  // firmware had it.
  EXPECT_EQ(cpu.LockContention(), 2u);
  cpu.ReleaseLock();
  EXPECT_EQ(Reg(kLock), 1u);
  SetReg(kLock, 1);
}

TEST_F(SlaveCpuTest, BuiltInRoutinesKeepTheirState) {
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  cpu.Run();
  // Each call by hand; the answer is the return's words (the status first).
  uint32_t session = 0;
  // Passes parameters in registers only, so a call here can have at most five. It waits for the
  // return, collects its words and acknowledges it before the next call.
  auto call = [&](const char* name, std::vector<uint32_t> args) {
    session++;
    for (size_t i = 0; i < args.size(); i++) SetReg(kMaster + 8 + 4 * static_cast<uint32_t>(i), args[i]);
    SetReg(kMaster + 4, sim::SlaveNameId(name));
    SetReg(kMaster + 0, session | static_cast<uint32_t>(args.size()) << 24 | 0x40000000u);
    SetReg(0x044, 0x80000000u | (session & 3));
    EXPECT_TRUE(tvtest::WaitFor([&] { return ((Reg(0x040) >> 16) & 3) == (session & 3); })) << name;
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < ((Reg(kSlave + 32) >> 24) & 0xF); i++) out.push_back(Reg(kSlave + 40 + 4 * i));
    SetReg(0x04C, 0x80000000u | ((session & 3) << 16));
    return out;
  };
  EXPECT_EQ(call("Streamhub_StartVideo", {2, 0x111}), (std::vector<uint32_t>{1}));
  EXPECT_EQ(call("Streamhub_StartAudio", {2, 0x112, 5, 1}), (std::vector<uint32_t>{1}));
  EXPECT_EQ(call("Streamhub_StartAudio", {2, 0x112, 8, 1}), (std::vector<uint32_t>{0}));  // no path 8
  // Two calls in a row get 0 and then 1, because an id counts as taken once handed out, even
  // before its filter is started.
  EXPECT_EQ(call("Demux_GetFreePESFilterId", {}), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(call("Demux_GetFreePESFilterId", {}), (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(call("Demux_GetPESFltAddr", {1}),
            (std::vector<uint32_t>{1, 0x03C30000, 0x03C30000 + sim::SlaveCpu::kPesRingSize - 1}));
  EXPECT_EQ(call("Demux_GetPESFltAddr", {5}), (std::vector<uint32_t>{0, 0, 0}));  // not handed out
  EXPECT_EQ(call("Demux_StartPESFilter", {1, 0x130}), (std::vector<uint32_t>{1}));
  // Two words come back, where the plain "done" entry of BuiltinRoutines would give a single 1, so
  // this routine is not answered by that entry.
  EXPECT_EQ(call("Streamhub_ConfigureVideoInput", {5}), (std::vector<uint32_t>{0, 0}));  // no such buffer
  EXPECT_EQ(call("Streamhub_PauseVideo", {}), (std::vector<uint32_t>{1}));
  sim::SlaveState s = cpu.State();
  EXPECT_TRUE(s.video.running);
  EXPECT_EQ(s.video.pid, 0x111u);
  EXPECT_TRUE(s.audio[5].running);
  EXPECT_TRUE(s.pes[1].running);
  EXPECT_EQ(s.pes[1].pid_word, 0x130u);
  // Filter 0 was handed out but never started; allocation and running are separate flags.
  EXPECT_FALSE(s.pes[0].running);
}

}  // namespace

namespace {

// Stop joins the firmware's thread and the decoders' drain thread; a model attached after it
// runs a call and drains again.
TEST_F(SlaveCpuTest, StopJoinsTheModelsThreadsAndTheNextModelRunsAgain) {
  // Taken before this test creates a model, so the comparison after Stop shows that no thread of
  // the model is left.
  const int before = tvtest::Threads();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // Both rounds use session 1, so the first round's registers must go or the wait for the return
    // could match the old value.
    std::memset(sim::PhysToVirt(kBase, sim::SlaveCpu::kBlockSize), 0, sim::SlaveCpu::kBlockSize);
    SetReg(kMaster + 40, 0x80);
    SetReg(kMaster + 44, 0x00E00000);
    sim::SlaveCpu cpu;
    ASSERT_TRUE(cpu.Attach());
    ASSERT_TRUE(cpu.AddRoutine("Test_Answer", [](const uint32_t*, uint32_t* r) {
      r[0] = 2;
      r[1] = 1;
      r[2] = 77;
    }));
    cpu.Run();
    SetReg(kMaster + 4, sim::SlaveNameId("Test_Answer"));
    SetReg(kMaster + 0, 1u | 0x40000000u);
    SetReg(0x044, 0x80000001u);
    ASSERT_TRUE(tvtest::WaitFor([&] { return ((Reg(0x040) >> 16) & 3) == 1; }));
    // The return words start at offset 40 with the status, so offset 44 is r[2].
    EXPECT_EQ(Reg(kSlave + 44), 77u);  // the routine ran on the firmware's thread
    SetReg(0x04C, 0x80010000u);
    // Waiting for two rounds beyond the current count shows that the drain thread is still
    // turning, not merely that it once ran.
    ASSERT_TRUE(cpu.Av().WaitRounds(cpu.Av().Rounds() + 2));
    EXPECT_EQ(tvtest::ThreadsNamed("SlaveCpu"), 1);
    EXPECT_EQ(tvtest::ThreadsNamed("SlaveAvDrain"), 1);
    cpu.Stop();
    EXPECT_EQ(tvtest::Threads(), before);
  }
}

}  // namespace
