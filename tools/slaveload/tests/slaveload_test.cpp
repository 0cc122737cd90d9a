// The second-CPU loaders: address choice, the start words by chip, the checks before anything is
// written, a read-back that differs, and slaveload2 started as its own program during a reload.
#include "slaveload/slaveload.h"

#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include "kshim/control.h"
#include "kshim/devcall.h"
#include "loaderspawn/loaderspawn.h"
#include "sim/board.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "sim/slave_cpu.h"
#include "sim/slave_image.h"
#include "sim/slave_names.h"
#include "slavebridge/slavebridge.h"
#include "tvtest/tvtest.h"

namespace {

// Runs both loader programs against the simulated board and checks their status, their printed
// text, and the registers and memory they leave behind. Most tests call the entry points
// in-process through Call, which captures the output in a string; the last one starts slaveload2
// as a separate process. Images are generated, written to a file under the test root and then
// loaded. The fixture clears the registers and load areas before each test, and tests that loop
// over cases with different boards or images call SetUp again, since a leftover control word or
// image would hide a failure.
struct Outcome {
  int status;
  std::string out;
};

Outcome Call(int (*main_fn)(int, char**, FILE*), std::vector<std::string> args) {
  std::vector<char*> argv;
  // The pointers reach into args, which is held by value and so outlives the call. No null entry
  // ends the list, so the programs under test must go by argc.
  for (std::string& a : args) argv.push_back(&a[0]);
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  Outcome r;
  r.status = main_fn(static_cast<int>(argv.size()), argv.data(), out);
  // The stream has to be closed before text and size are read, because open_memstream brings them
  // up to date only on a flush or close. The buffer then belongs to the caller, hence the free.
  std::fclose(out);
  r.out.assign(text, size);
  std::free(text);
  return r;
}

Outcome SlaveLoad(std::vector<std::string> args) {
  args.insert(args.begin(), "slaveload");
  return Call(SlaveLoadMain, args);
}
Outcome SlaveLoad2(std::vector<std::string> args) {
  args.insert(args.begin(), "slaveload2");
  return Call(SlaveLoad2Main, args);
}

uint32_t Reg(uint32_t phys) { return sim::ReadPhys(phys, 4); }

std::vector<uint8_t> Firmware(bool trailer, uint32_t address = 0x03800000) {
  return sim::MakeSlaveImage("test", sim::FirmwareModelCode(), trailer, address);
}

// With the default name every call overwrites the same file, so an image must be loaded before the
// next one is written.
std::string WriteImage(const std::vector<uint8_t>& bytes, const std::string& name = "slavefw.bin") {
  const std::string path = tvtest::Root() + "/Misc/" + name;
  tvtest::WriteFile(path, bytes.data(), bytes.size());
  return path;
}

// Looks at the board's memory directly, so the result does not depend on the loader's own
// read-back.
bool MemoryHolds(uint32_t phys, const std::vector<uint8_t>& bytes) {
  return std::memcmp(sim::PhysToVirt(phys, bytes.size()), bytes.data(), bytes.size()) == 0;
}

bool MemoryIsZero(uint32_t phys, size_t length) {
  const auto* p = static_cast<const uint8_t*>(sim::PhysToVirt(phys, length));
  for (size_t i = 0; i < length; i++)
    if (p[i]) return false;
  return true;
}

// Each test starts from a board at power-on: registers and the places images land are zero.
class Loader : public testing::Test {
 protected:
  void SetUp() override {
    sim::SetChipIdRegister(0x8900);
    // These 0x200 bytes take in both control words, the interrupt word at 0x15024044 and both chip
    // id words, the last at 0x1502413C.
    std::memset(sim::PhysToVirt(0x15024000, 0x200), 0, 0x200);
    sim::WritePhys(0x1B000022, 2, 0);
    // Covers the addresses the tests load to or expect to stay empty. The last entry is the page
    // that holds 0x03FFFF00, used for the image that runs out of the window.
    const uint32_t touched[][2] = {
        {0x03000000, 0x10000}, {0x03800000, 0x10000}, {0x03900000, 0x10000}, {0x03FFF000, 0x1000}};
    for (const auto& t : touched) std::memset(sim::PhysToVirt(t[0], t[1]), 0, t[1]);
  }
};

TEST_F(Loader, TheTrailersAddressWinsOverTheOneGiven) {
  const std::vector<uint8_t> img = Firmware(true);
  const std::string path = WriteImage(img);
  Outcome r = SlaveLoad2({path, "3900000"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Load\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Load Image " + path + " to 0x3800000 \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("memcomp result:0\n"), std::string::npos);
  EXPECT_TRUE(MemoryHolds(0x03800000, img));
  // The address given on the command line must stay empty; finding the image at the trailer's
  // address alone would not rule out a second copy.
  EXPECT_TRUE(MemoryIsZero(0x03900000, img.size()));

  // Wiped so that the next check can only pass if slaveload wrote the image itself.
  std::memset(sim::PhysToVirt(0x03800000, img.size()), 0, img.size());
  r = SlaveLoad({"--addr", "3900000", path});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Load Image " + path + " for \"main_av_mips\" to 0x3800000 \n"), std::string::npos) << r.out;
  EXPECT_TRUE(MemoryHolds(0x03800000, img));
  // A trailer of all ones means "no address": slaveload takes the one given.
  const std::vector<uint8_t> ones = Firmware(true, 0xFFFFFFFF);
  // The result is looked for at 0x03900000, so falling back to any other address would fail.
  r = SlaveLoad({"--addr", "3900000", WriteImage(ones)});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(MemoryHolds(0x03900000, ones));
}

TEST_F(Loader, StartWordsByChipAndProgram) {
  struct Case {
    const char* what;
    uint16_t chip;
    bool second;            // slaveload2
    std::vector<std::string> options;
    bool trailer;
    uint32_t control_phys;  // the control word written
    uint32_t control;
    uint32_t interrupt;     // 0x15024044 afterwards
    uint32_t chip_id_phys;  // the chip id for the slave (0: not sent)
    uint16_t uart;          // 0x1B000022 afterwards
  } cases[] = {
      {"slaveload, Tarq", 0x8900, false, {}, true, 0x15024000, 0x80023800, 0, 0x150240BC, 0},
      {"slaveload, Ulba", 0x9100, false, {}, true, 0x15024000, 0x80023800, 0, 0x1502413C, 0},
      {"slaveload, Bexa B", 0x8801, false, {}, false, 0x15024000, 0x00A38838, 0x80000000, 0x1502413C, 0},
      {"slaveload, audio CPU", 0x8900, false, {"--mips", "av_audio_mips", "--addr", "3000000"}, false, 0x15024028,
       0x80023000, 0, 0, 0},
      {"slaveload2, Tarq A", 0x8900, true, {}, true, 0x15024000, 0x80023800, 0, 0, 0},
      {"slaveload2, Tarq B", 0x8901, true, {}, true, 0x15024000, 0x80023800, 0, 0, 0},
      {"slaveload2, Ulba", 0x9100, true, {}, true, 0x15024000, 0x80A38838, 0, 0, 0xA81F},
      {"slaveload2, Bexa A", 0x8800, true, {}, true, 0x15024000, 0x00A38838, 0x80000000, 0, 0xA81F},
  };
  for (const Case& c : cases) {
    // The cases share one test, so the board is reset by hand. The chip id is set afterwards
    // because SetUp puts 0x8900 back.
    SetUp();
    sim::SetChipIdRegister(c.chip);
    const bool old_chip = c.chip == 0x8800 || c.chip == 0x8801;
    std::vector<uint8_t> img = Firmware(c.trailer);
    // The filler is not firmware, so the load succeeds only if checking starts at 0x180. The
    // trailer is still found, as it is read from the end of the file.
    if (old_chip) img.insert(img.begin(), 0x180, 0xEE);  // the boot header the older chips skip
    std::vector<std::string> args = c.options;
    // Only the Bexa B case gets this address. The audio CPU case has no trailer either, but brings
    // its own --addr among its options.
    if (!c.trailer && c.options.empty()) args = {"--addr", "3800000"};
    if (!c.second) args.push_back(WriteImage(img));
    else args = {WriteImage(img)};
    Outcome r = c.second ? SlaveLoad2(args) : SlaveLoad(args);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.out;
    EXPECT_EQ(Reg(c.control_phys), c.control) << c.what;
    EXPECT_EQ(Reg(0x15024044), c.interrupt) << c.what;
    if (c.chip_id_phys) {
      EXPECT_EQ(Reg(c.chip_id_phys), static_cast<uint32_t>(c.chip) << 16) << c.what;
    }
    // ORing the two possible places shows that the id went to the expected one and that nothing
    // strayed into the other. Cases that send no id must leave both zero.
    EXPECT_EQ(Reg(0x150240BC) | Reg(0x1502413C), c.chip_id_phys ? uint32_t(c.chip) << 16 : 0u) << c.what;
    EXPECT_EQ(sim::ReadPhys(0x1B000022, 2), c.uart) << c.what;
    const uint32_t at = c.control_phys == 0x15024028 ? 0x03000000 : 0x03800000;
    if (old_chip) {
      // Compared from 0x180 on, because the loader leaves out the header and keeps the rest at its
      // offset from the load address.
      EXPECT_TRUE(MemoryHolds(at + 0x180, std::vector<uint8_t>(img.begin() + 0x180, img.end()))) << c.what;
    } else {
      EXPECT_TRUE(MemoryHolds(at, img)) << c.what;
    }
  }
}

TEST_F(Loader, UsageAndMissingAddresses) {
  // The image has no trailer, so the programs must turn to the address argument. With a trailer,
  // the "38x" case would load instead of printing the usage.
  const std::string bare = WriteImage(Firmware(false));
  struct Case {
    const char* what;
    bool second;
    std::vector<std::string> args;
    int status;
    const char* text;
  } cases[] = {
      {"slaveload2, no trailer, no address", true, {bare}, 1, "Usage: ImageLoader image_name load_add "},
      {"slaveload2, nothing", true, {}, 1, "Usage: ImageLoader image_name load_add "},
      {"slaveload2, bad address", true, {bare, "38x"}, 1, "Usage: ImageLoader image_name load_add "},
      {"slaveload, no name", false, {"--addr", "3800000"}, 1, "Usage: slaveload [options] name\n\n"},
      {"slaveload, no trailer, no address", false, {bare}, 1, "Usage: slaveload [options] name\n\n"},
      {"slaveload, help", false, {"-h"}, 0, "\t-h\n\t\tOutput a small usage guide and exit succesfully."},
      {"a file that is not there", true, {tvtest::Root() + "/Misc/none.bin"}, 1,
       "Src/image_loader:"},
  };
  for (const Case& c : cases) {
    Outcome r = c.second ? SlaveLoad2(c.args) : SlaveLoad(c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.what << "\n" << r.out;
    // A nonzero control word would mean that a run which should have ended early had gone on to
    // start the CPU.
    EXPECT_EQ(Reg(0x15024000), 0u) << c.what;
  }
}

TEST_F(Loader, ADamagedOrMisplacedImageIsNeverWritten) {
  std::vector<uint8_t> bad_crc = Firmware(true);
  // One flipped bit leaves the length right, so the checksum is what has to catch it.
  bad_crc[100] ^= 0x20;
  std::vector<uint8_t> cut = Firmware(true);
  // Removing a byte near the front leaves the trailer whole. The address is still found, and the
  // length is what gives the damage away.
  cut.erase(cut.begin() + 40);
  std::vector<uint8_t> foreign(4096, 0x5A);
  const uint8_t trailer[] = {'L', 'o', 'a', 'd', 0x03, 0x80, 0, 0, 'A', 'd', 'd', 'r'};
  // The trailer gets the foreign file past the choice of address; without it slaveload2 would
  // print its usage and no refusal.
  foreign.insert(foreign.end(), trailer, trailer + 12);
  std::vector<uint8_t> huge = Firmware(false);
  // One byte over 8 MiB. ReadImage turns it away by size, before the address given with this case
  // is looked at.
  huge.resize(0x00800000 + 1);
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    std::vector<std::string> extra;
    uint32_t at;
    const char* reason;
  } cases[] = {
      {"code checksum", bad_crc, {}, 0x03800000, "code checksum mismatch"},
      {"cut short", cut, {}, 0x03800000, "image length does not match its header"},
      {"not a firmware image", foreign, {}, 0x03800000, "not a firmware image"},
      {"larger than the slave's memory", huge, {"3800000"}, 0x03800000, "more than the slave's memory"},
      {"below the window", Firmware(true, 0x03000000), {}, 0x03000000, "outside the slave's memory"},
      {"running out of the window", Firmware(true, 0x03FFFF00), {}, 0x03FFFF00, "outside the slave's memory"},
      {"outside the board's memory", Firmware(true, 0x7FFFF000), {}, 0, "outside the slave's memory"},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<std::string> args = {WriteImage(c.image)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Outcome r = SlaveLoad2(args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.out.find(" refused: "), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.what << "\n" << r.out;
    // The memcomp line is printed right after the read-back, so its absence shows that the loader
    // stopped before that point.
    EXPECT_EQ(r.out.find("memcomp"), std::string::npos) << c.what;
    // Zero marks the case whose address the board has no memory for, so there is nothing to look
    // at. For 0x03FFFF00 the 256 bytes end exactly at 0x04000000.
    if (c.at) {
      EXPECT_TRUE(MemoryIsZero(c.at, 256)) << c.what;
    }
    EXPECT_EQ(Reg(0x15024000), 0u) << c.what;  // never started
  }
}

// A page of the window that does not keep what is written (a bit stuck).
class StuckBit : public sim::RegisterBlock {
 public:
  StuckBit() : RegisterBlock("stuck", 0x03800000 + 0x1000, 0x1000) {
    // Every write into the page is stored with bit 0 set, so a byte of 0x42 reads back as 0x43.
    SetWriteHandler(0, 0x1000, [this](uint32_t offset, unsigned width, uint32_t v) { Store(offset, width, v | 1); });
  }
};

TEST_F(Loader, AReadBackThatDiffersMeansTheSlaveIsNotStarted) {
  // The 0x3000 code bytes reach across the stuck page at 0x03801000, and 0x42 has bit 0 clear, so
  // the damage is sure to show.
  std::vector<uint8_t> img = sim::MakeSlaveImage("big", std::vector<uint8_t>(0x3000, 0x42), true, 0x03800000);
  StuckBit stuck;
  ASSERT_TRUE(stuck.Attach());
  Outcome r = SlaveLoad2({WriteImage(img)});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("memcomp result:1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("slave not started"), std::string::npos) << r.out;
  EXPECT_EQ(Reg(0x15024000), 0u);
  // The same image loads once the page is normal again, which pins the first failure on the memory
  // and not on the image.
  stuck.Detach();
  r = SlaveLoad2({WriteImage(img)});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Reg(0x15024000), 0x80023800u);
}

// The A/V core's reload of the second CPU, with slaveload2 as a program of its own: the reset
// holds the channel, the loader writes the firmware into the board's memory from its own process,
// and the end of the reset waits for the restarted firmware.
TEST_F(Loader, Slaveload2RunsAsItsOwnProgramDuringAReload) {
  sim::SlaveCpu cpu;
  ASSERT_TRUE(cpu.Attach());
  ASSERT_EQ(kshim::Insmod(kshim_module_slavebridge(),
                          "ShMemAddr=0x4000000 ShMemSize=0x800000 SlaveMemAddr=0x3800000 SlaveMemSize=0x800000"),
            0);
  const int fd = DevOpen(CPUCOMM_DEVICE, O_RDWR);
  ASSERT_GE(fd, 0);
  // This is the first boot; the one after the reload brings Boots() to 2.
  cpu.Run();
  ASSERT_EQ(DevIoctl(fd, CPUCOMM_IOC_RESET, 1ul), 0);
  EXPECT_FALSE(cpu.Running());
  // The board's own image, as the build made it.
  const std::string path = WriteImage(tvtest::ReadFile(SLAVEFW_IMAGE));
  EXPECT_EQ(RunSlaveLoad2(SLAVELOAD2_PATH, path.c_str(), 0x3800000), 0);
  EXPECT_FALSE(cpu.Running());  // written by another process: no register hook saw it
  ASSERT_EQ(DevIoctl(fd, CPUCOMM_IOC_RESET, 0ul), 0);
  EXPECT_TRUE(cpu.Running());
  EXPECT_EQ(cpu.Boots(), 2u);
  // A running flag alone would not show that the reloaded firmware works, so a call is sent to it
  // and its answer read back.
  CommRequest r = {};
  r.id = sim::SlaveNameId("Streamhub_SlaveAlive");
  r.flags = CPUCOMM_FLAG_CALL;
  ASSERT_EQ(DevIoctl(fd, CPUCOMM_IOC_MASTER_CALL, &r), 0);
  ASSERT_EQ(DevIoctl(fd, CPUCOMM_IOC_GET_RETURN, &r), 0);
  EXPECT_EQ(r.param[0], 1u);
  // The image name is an argument, never a command line: a name with shell syntax is just a file
  // that is not there.
  const std::string marker = tvtest::Root() + "/marker";
  // If a shell ever saw this name, the text after the semicolon would create the marker file.
  const std::string name = path + "; touch " + marker;
  // Status 1 comes from slaveload2 itself, which ran and could not open the file. A program that
  // cannot be started gives -1, as the last call shows.
  EXPECT_EQ(RunSlaveLoad2(SLAVELOAD2_PATH, name.c_str(), 0x3800000), 1);
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  EXPECT_EQ(RunSlaveLoad2("/nonexistent/slaveload2", path.c_str(), 0x3800000), -1);
  DevClose(fd);
  kshim::Rmmod("slavebridge");
  cpu.Stop();
}

}  // namespace
