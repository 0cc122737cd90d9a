// The firmware update on the simulated board's flashes: the store's exact bytes, the power-on mode
// and version checks, the kernel image burned into /dev/mtd1 and the microcontroller image written
// into the SPI flash at the address the microcontroller simulator reports (behind the serial
// bridge), the EIT partition's erase, injected flash faults keeping the requests, and the CRC-8
// against Python's crcmod.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "APP_Burner.h"
#include "APP_power.h"
#include "APP_system.h"
#include "InOut.h"
#include "burner_internal.h"
#include "kshim/devcall.h"
#include "link_bench.h"
#include "platform/paths.h"
#include "sim/flash.h"
#include "tvtest/tvtest.h"

// What the firmware update asks of its neighbours: the power-on mode, the board description's kernel
// version and the microcontroller's version as the start-up read them; the input layer asks the
// factory settings for the aging mode.
namespace {
int32_t g_power_on_mode = 2;
std::string g_kernel_version = "2.6.18-new";
std::string g_mcu_version = "1.0.0";
}  // namespace

extern "C" {
int32_t APP_SYS_GetPowerOnMode(void) { return g_power_on_mode; }
const char* APP_SYS_GetKernelVersion(void) { return g_kernel_version.c_str(); }
const char* APP_SYS_GetMCUVersion(void) { return g_mcu_version.c_str(); }
int APP_FAC_GetAgingMode(uint8_t* out) {
  *out = 0;
  return 0;
}
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned kKernelFlash = 1;
constexpr unsigned kEitFlash = 4;
constexpr uint32_t kMcuBlock = 0x10000;

Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

void Put(const std::string& path, const Bytes& bytes) { tvtest::WriteFile(path, bytes.data(), bytes.size()); }

Bytes ReadFlash(const char* node, uint32_t offset, uint32_t size) {
  Bytes b(size);
  const int fd = DevOpen(node, O_RDONLY);
  EXPECT_GE(fd, 0) << node;
  EXPECT_EQ(DevPread(fd, b.data(), size, offset), static_cast<ssize_t>(size));
  DevClose(fd);
  return b;
}

// Programs zeros (without an erase) so that a later write that forgot its erase reads wrong.
void Dirty(const char* node, uint32_t offset, uint32_t size) {
  const Bytes zeros(size, 0);
  const int fd = DevOpen(node, O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(DevPwrite(fd, zeros.data(), size, offset), static_cast<ssize_t>(size));
  DevClose(fd);
}

// Erases and writes of one flash since a mark.
struct FlashMark {
  explicit FlashMark(unsigned index) : index(index), before(sim::FlashStatsOf(index)) {}
  uint64_t Erases() const { return sim::FlashStatsOf(index).erases - before.erases; }
  std::vector<uint32_t> Writes() const {
    const std::vector<uint32_t> all = sim::FlashStatsOf(index).write_sizes;
    return std::vector<uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(before.write_sizes.size()), all.end());
  }
  unsigned index;
  sim::FlashStats before;
};

class Burner : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::AttachBoardFlash(&error)) << error;
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    cwd_ = here;
    ASSERT_EQ(::chdir(tvtest::Root().c_str()), 0);  // ./UpdateImages and ./Misc of the board
    tvtest::WriteFile("Misc/system.cfg", std::string("[Revision]\nKernel = 2.6.18-new\nMCU = 1.0.3\n"));
    ::unlink(plat::Path(APP_BURNER_INFO_FILE).c_str());
    ::unlink("UpdateImages/mtd1");
    ::unlink("UpdateImages/MCUUlbiD.002A.BIN");
    burner::ResetStore();
    g_power_on_mode = 2;
    g_kernel_version = "2.6.18-new";
    g_mcu_version = "1.0.0";
  }
  void TearDown() override {
    sim::SetFlashFault(kKernelFlash, {});
    sim::SetFlashFault(kEitFlash, {});
    sim::SetFlashFault(sim::kBoardSpiFlash, {});
    burner::ResetStore();
    ASSERT_EQ(::chdir(cwd_.c_str()), 0);
  }

  // The stored record as the file holds it (after the 4-byte store header).
  static Bytes StoredRecord() {
    const Bytes file = tvtest::ReadFile(plat::Path(APP_BURNER_INFO_FILE));
    EXPECT_EQ(file.size(), 4u + APP_BURNER_RECORD_SIZE);
    return file.size() > 4 ? Bytes(file.begin() + 4, file.end()) : Bytes();
  }

  std::string cwd_;
};

// ---------------------------------------------------------------- CRC-8

TEST(BurnerCrc8, MatchesPythonsCrcmod) {
  const uint8_t one[4] = {0, 0, 0, 1};
  EXPECT_EQ(APP_Burner_CRC8(one, 4), 0x07);
  std::mt19937 rng(20261216);
  std::vector<Bytes> vectors = {Bytes{}, Bytes{0xFF}, Bytes(255, 0xA5)};
  for (int i = 0; i < 200; i++) vectors.push_back(Random(rng() % 256, static_cast<uint32_t>(rng())));
  const std::string input = tvtest::Root() + "/crc8_vectors.txt";
  std::string text;
  for (const Bytes& v : vectors) {
    for (uint8_t b : v) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      text += hex;
    }
    text += "\n";
  }
  tvtest::WriteFile(input, text);
  const std::string command =
      "/usr/bin/python3 -c 'import sys, crcmod.predefined as p\n"
      "f = p.mkCrcFun(\"crc-8\")\n"
      "for line in open(sys.argv[1]): print(f(bytes.fromhex(line.strip())))' '" +
      input + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  size_t checked = 0;
  unsigned expected = 0;
  while (checked < vectors.size() && std::fscanf(pipe, "%u", &expected) == 1) {
    const Bytes& v = vectors[checked];
    EXPECT_EQ(APP_Burner_CRC8(v.data(), static_cast<uint8_t>(v.size())), expected) << "vector " << checked;
    checked++;
  }
  EXPECT_EQ(::pclose(pipe), 0) << "python3 with crcmod";
  EXPECT_EQ(checked, vectors.size());
}

// ---------------------------------------------------------------- the store

// Laid out by the offsets of the record's table, independently of the store's encoder.
TEST_F(Burner, TheStoreKeepsTheRecordsExactBytes) {
  ASSERT_EQ(APP_Burber_EnableMCUVersionCheck(1), 0);
  ASSERT_EQ(APP_Burber_EnableKernalVersionCheck(1), 0);
  ASSERT_EQ(APP_Burber_SaveSoftwaresize(0x00C01234), 0);
  ASSERT_EQ(APP_Burber_SetClearEITFlag(1), 0);
  Bytes expected(APP_BURNER_RECORD_SIZE, 0);
  const uint8_t head[] = {0x12, 0x12, 0x12, 0x12, 1, 1};
  std::memcpy(expected.data(), head, sizeof head);
  const uint8_t size[] = {0x00, 0xC0, 0x12, 0x34};
  std::memcpy(expected.data() + 64, size, 4);
  expected[68] = 1;
  EXPECT_EQ(StoredRecord(), expected);
  const Bytes file = tvtest::ReadFile(plat::Path(APP_BURNER_INFO_FILE));
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'C', 'F', 'G', 1}));

  // A fresh process takes the record back whole.
  burner::ResetStore();
  EXPECT_EQ(APP_Burner_RestoreInfo(), 0);
  EXPECT_EQ(APP_Burner_GetMCUVersionCheckFlag(), 1);
  EXPECT_EQ(APP_Burner_GetKernalVersionCheckFlag(), 1);
  EXPECT_EQ(APP_Burner_GetSoftwaresize(), 0x00C01234u);
  EXPECT_EQ(APP_Burner_GetClearEITFlag(), 1);

  // A foreign store word is refused and changes nothing; the start then stores the defaults.
  Bytes foreign = file;
  foreign[4] = 0x13;
  tvtest::WriteFile(plat::Path(APP_BURNER_INFO_FILE), foreign.data(), foreign.size());
  burner::ResetStore();
  EXPECT_EQ(APP_Burner_RestoreInfo(), -1);
  BurnerInfo held;
  ASSERT_EQ(APP_Burner_GetInfo(&held), 0);
  EXPECT_EQ(held.Softwaresize, 0u);
  EXPECT_EQ(APP_Burner_Init(), 0);
  Bytes defaults(APP_BURNER_RECORD_SIZE, 0);
  std::memset(defaults.data(), 0x12, 4);
  EXPECT_EQ(StoredRecord(), defaults);
}

// ---------------------------------------------------------------- the checks that burn nothing

TEST_F(Burner, ANormalStartNeverBurns) {
  Put("UpdateImages/mtd1", Random(1000, 1));
  Put("UpdateImages/MCUUlbiD.002A.BIN", Random(1000, 2));
  APP_Burber_EnableKernalVersionCheck(1);
  APP_Burber_EnableMCUVersionCheck(1);
  FlashMark kernel(kKernelFlash), spi(sim::kBoardSpiFlash);
  for (int32_t mode : {0, 1, 3, 5, 6, 7, 8, -1}) {
    SCOPED_TRACE(mode);
    g_power_on_mode = mode;
    EXPECT_EQ(APP_Burner_CheckKernalImageUpdate(), -1);
    EXPECT_EQ(APP_Burner_CheckMCUImageUpdate(), -1);
  }
  EXPECT_EQ(APP_Burner_GetKernalVersionCheckFlag(), 1);
  EXPECT_EQ(APP_Burner_GetMCUVersionCheckFlag(), 1);
  EXPECT_EQ(kernel.Erases() + spi.Erases(), 0u);
  EXPECT_TRUE(kernel.Writes().empty());
  EXPECT_TRUE(spi.Writes().empty());
  EXPECT_EQ(APP_Burner_MCUIsUpdated(), 0);
}

// Both checks with both requests set: each gives -1 and clears its request.
void CheckBothClear() {
  APP_Burber_EnableKernalVersionCheck(1);
  APP_Burber_EnableMCUVersionCheck(1);
  EXPECT_EQ(APP_Burner_CheckKernalImageUpdate(), -1);
  EXPECT_EQ(APP_Burner_CheckMCUImageUpdate(), -1);
  EXPECT_EQ(APP_Burner_GetKernalVersionCheckFlag(), 0);
  EXPECT_EQ(APP_Burner_GetMCUVersionCheckFlag(), 0);
}

TEST_F(Burner, EqualVersionsOrAMissingImageClearTheRequest) {
  FlashMark spi(sim::kBoardSpiFlash);
  {
    SCOPED_TRACE("missing images");
    CheckBothClear();
  }
  // Equal versions: the board description's against the stored kernel version (what the last burn
  // left) and the microcontroller's own.
  Put("UpdateImages/mtd1", Random(1000, 1));
  Put("UpdateImages/MCUUlbiD.002A.BIN", Random(1000, 2));
  tvtest::WriteFile("Misc/system.cfg", std::string("[Revision]\nKernel = 2.6.18-new\nMCU = 1.0.0\n"));
  APP_Burber_EnableKernalVersionCheck(1);
  ASSERT_EQ(APP_Burner_CheckKernalImageUpdate(), 0);
  ASSERT_STREQ(APP_Burner_GetKernalVersion(), "2.6.18-new");
  FlashMark kernel(kKernelFlash);
  {
    SCOPED_TRACE("equal versions");
    CheckBothClear();
  }
  EXPECT_EQ(kernel.Erases() + spi.Erases(), 0u);
  EXPECT_TRUE(kernel.Writes().empty());
  EXPECT_TRUE(spi.Writes().empty());
  EXPECT_STREQ(APP_Burner_GetMCUVersion(), "1.0.0");
  ::unlink("Misc/system.cfg");
  EXPECT_STREQ(APP_Burner_GetMCUVersion(), "Invalid");
}

// ---------------------------------------------------------------- the kernel image

TEST_F(Burner, TheKernelImageIsBurnedOnceBlockByBlock) {
  const Bytes image = Random(3 * 0x10000 + 123, 7);
  Put("UpdateImages/mtd1", image);
  Dirty("/dev/mtd1", 0, 0x10000 * 4);  // an old image: every block must be erased first
  APP_Burber_EnableKernalVersionCheck(1);
  FlashMark kernel(kKernelFlash);
  EXPECT_EQ(APP_Burner_CheckKernalImageUpdate(), 0);
  EXPECT_EQ(ReadFlash("/dev/mtd1", 0, static_cast<uint32_t>(image.size())), image);
  EXPECT_EQ(kernel.Erases(), 4u);
  EXPECT_EQ(kernel.Writes(), (std::vector<uint32_t>(4, 0x10000)));
  EXPECT_EQ(APP_Burner_GetKernalVersionCheckFlag(), 0);
  EXPECT_STREQ(APP_Burner_GetKernalVersion(), "2.6.18-new");
  const Bytes record = StoredRecord();
  EXPECT_EQ(std::string(record.begin() + 6, record.begin() + 16), "2.6.18-new");
  EXPECT_EQ(record[16], 0);
  // Once: the request is served.
  EXPECT_EQ(APP_Burner_CheckKernalImageUpdate(), -1);
  EXPECT_EQ(kernel.Erases(), 4u);
}

TEST_F(Burner, AKernelImageLargerThanItsPartitionIsNeverBurned) {
  Put("UpdateImages/mtd1", Bytes((4u << 20) + 1, 0x11));
  APP_Burber_EnableKernalVersionCheck(1);
  FlashMark kernel(kKernelFlash);
  EXPECT_EQ(APP_Burner_CheckKernalImageUpdate(), -1);
  EXPECT_EQ(kernel.Erases(), 0u);
  EXPECT_TRUE(kernel.Writes().empty());
  EXPECT_EQ(APP_Burner_GetKernalVersionCheckFlag(), 0);
  EXPECT_STREQ(APP_Burner_GetKernalVersion(), "");
}

// A failed erase, a failed write or a write the flash dropped (found by the read-back) leaves the
// request and the stored version for the next service start, which then burns.
TEST_F(Burner, AFlashFaultKeepsTheKernelRequest) {
  const Bytes image = Random(2 * 0x10000, 9);
  Put("UpdateImages/mtd1", image);
  const struct {
    const char* what;
    sim::FlashFault fault;
  } faults[] = {{"erase", {2, 0, 0}}, {"write", {0, 2, 0}}, {"dropped write", {0, 0, 1}}};
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    burner::ResetStore();
    APP_Burber_EnableKernalVersionCheck(1);
    sim::SetFlashFault(kKernelFlash, f.fault);
    EXPECT_EQ(APP_Burner_CheckKernalImageUpdate(), 0);  // a burn was tried
    EXPECT_EQ(APP_Burner_GetKernalVersionCheckFlag(), 1);
    EXPECT_STREQ(APP_Burner_GetKernalVersion(), "");
    EXPECT_EQ(StoredRecord()[5], 1);
  }
  sim::SetFlashFault(kKernelFlash, {});
  EXPECT_EQ(APP_Burner_CheckKernalImageUpdate(), 0);
  EXPECT_EQ(APP_Burner_GetKernalVersionCheckFlag(), 0);
  EXPECT_EQ(ReadFlash("/dev/mtd1", 0, static_cast<uint32_t>(image.size())), image);
}

// ---------------------------------------------------------------- the EIT partition

TEST_F(Burner, TheEitEraseIsServedAtTheNextStartAfterAFailure) {
  Dirty("/dev/mtd4", 0, 16);
  Dirty("/dev/mtd4", 0xA00000 - 16, 16);
  ASSERT_EQ(APP_Burber_SetClearEITFlag(1), 0);
  sim::SetFlashFault(kEitFlash, {1, 0, 0});
  burner::ResetStore();
  FlashMark eit(kEitFlash);
  EXPECT_EQ(APP_Burner_Init(), 0);
  EXPECT_EQ(APP_Burner_GetClearEITFlag(), 1);
  EXPECT_EQ(StoredRecord()[68], 1);
  EXPECT_EQ(ReadFlash("/dev/mtd4", 0, 16), Bytes(16, 0));

  sim::SetFlashFault(kEitFlash, {});
  burner::ResetStore();  // the next start
  EXPECT_EQ(APP_Burner_Init(), 0);
  EXPECT_EQ(APP_Burner_GetClearEITFlag(), 0);
  EXPECT_EQ(StoredRecord()[68], 0);
  EXPECT_EQ(eit.Erases(), 0xA00000u / 0x10000);
  EXPECT_TRUE(eit.Writes().empty());
  EXPECT_EQ(ReadFlash("/dev/mtd4", 0, 16), Bytes(16, 0xFF));
  EXPECT_EQ(ReadFlash("/dev/mtd4", 0xA00000 - 16, 16), Bytes(16, 0xFF));
}

// ---------------------------------------------------------------- flash access

TEST_F(Burner, FlashWritesStayInsideTheDeviceAndKeepTheirNeighbours) {
  const Bytes none;
  EXPECT_EQ(APP_Burner_BurnNand("/dev/mtd1", nullptr, 10), -1);
  EXPECT_EQ(APP_Burner_BurnNand("/dev/mtd1", Bytes(4).data(), 0), -1);
  Put(tvtest::Root() + "/plain.bin", Bytes(100, 0));
  EXPECT_EQ(APP_Burner_BurnNand((tvtest::Root() + "/plain.bin").c_str(), Bytes(10, 1).data(), 10), -1);
  Bytes data = Random(5000, 3);
  FlashMark spi(sim::kBoardSpiFlash);
  EXPECT_EQ(APP_Burner_AccessSPI("/tmp/spi", data.data(), 5000, (512u << 10) - 4999, 1), -1);
  EXPECT_EQ(APP_Burner_AccessSPI("/dev/mtd2", data.data(), 100, 0, 0), -1);  // NAND
  EXPECT_EQ(spi.Erases(), 0u);

  // An unaligned range: the blocks it touches are erased and written whole, the rest kept.
  const Bytes before = ReadFlash("/tmp/spi", 0x8000, 0x4000);
  ASSERT_EQ(APP_Burner_AccessSPI("/tmp/spi", data.data(), 5000, 0x8000 + 100, 1), 0);
  Bytes expected = before;
  std::copy(data.begin(), data.end(), expected.begin() + 100);
  EXPECT_EQ(ReadFlash("/tmp/spi", 0x8000, 0x4000), expected);
  EXPECT_EQ(spi.Erases(), 2u);
  Bytes back(5000);
  ASSERT_EQ(APP_Burner_AccessSPI("/tmp/spi", back.data(), 5000, 0x8000 + 100, 0), 0);
  EXPECT_EQ(back, data);
}

// ---------------------------------------------------------------- the microcontroller image

// The input layer, the serial bridge and the microcontroller simulator, all in this process.
class McuBurner : public Burner {
 protected:
  void SetUp() override {
    Burner::SetUp();
    ASSERT_TRUE(bench_.Start());
    sim_ = &bench_.sim();
  }
  void TearDown() override {
    bench_.Stop();
    Burner::TearDown();
  }
  void ImageAt(uint32_t address, uint32_t serial) {
    sim_->Update([=](mcusim::McuState& s) {
      s.image_address[0] = address;
      s.image_address[1] = serial;
    });
  }

  mcusim::LinkBench bench_;
  mcusim::McuSim* sim_ = nullptr;
};

TEST_F(McuBurner, TheImageBlockCarriesTheNextSerialAndItsCrc) {
  const Bytes image = Random(0x9000, 11);
  Put("UpdateImages/MCUUlbiD.002A.BIN", image);
  const struct {
    uint32_t reported, serial;
    uint32_t address;
  } cases[] = {{0xFFFFFFFFu, 0, 0x30000}, {41, 42, 0x50000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    burner::ResetStore();
    Dirty("/tmp/spi", c.address, kMcuBlock);  // an old image: every sector must be erased first
    ImageAt(c.address, c.reported);
    APP_Burber_EnableMCUVersionCheck(1);
    FlashMark spi(sim::kBoardSpiFlash);
    EXPECT_EQ(APP_Burner_CheckMCUImageUpdate(), 0);
    Bytes expected = image;
    expected.resize(kMcuBlock, 0xFF);
    const uint8_t serial[4] = {static_cast<uint8_t>(c.serial >> 24), static_cast<uint8_t>(c.serial >> 16),
                               static_cast<uint8_t>(c.serial >> 8), static_cast<uint8_t>(c.serial)};
    std::memcpy(expected.data() + 0xF000, serial, 4);
    expected[0xF004] = APP_Burner_CRC8(serial, 4);
    const Bytes block = ReadFlash("/tmp/spi", c.address, kMcuBlock);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(spi.Erases(), kMcuBlock / 4096);
    EXPECT_EQ(spi.Writes(), (std::vector<uint32_t>(kMcuBlock / 4096, 4096)));
    EXPECT_EQ(APP_Burner_MCUIsUpdated(), 1);
    EXPECT_EQ(APP_Burner_GetMCUVersionCheckFlag(), 0);
    const Bytes record = StoredRecord();
    EXPECT_EQ(Bytes(record.begin() + 60, record.begin() + 64), Bytes(serial, serial + 4));
    // The dump reads the block where the update wrote it.
    ASSERT_EQ(APP_Burner_ReadMCUImage(c.address), 0);
    char dump[64];
    std::snprintf(dump, sizeof dump, "/etc/MCURead_%05x", c.address);
    EXPECT_EQ(tvtest::ReadFile(plat::Path(dump)), expected);
  }
  EXPECT_EQ(APP_Burner_ReadMCUImage(0x1FFFF), -1);
}

TEST_F(McuBurner, AnImageOrAnAddressThatDoesNotFitIsNeverWritten) {
  FlashMark spi(sim::kBoardSpiFlash);
  // An image over the 64 KiB block: the request goes.
  Put("UpdateImages/MCUUlbiD.002A.BIN", Bytes(kMcuBlock + 1, 0x22));
  ImageAt(0x30000, 5);
  APP_Burber_EnableMCUVersionCheck(1);
  EXPECT_EQ(APP_Burner_CheckMCUImageUpdate(), -1);
  EXPECT_EQ(APP_Burner_GetMCUVersionCheckFlag(), 0);
  // An address whose block runs past the flash: the request stays.
  Put("UpdateImages/MCUUlbiD.002A.BIN", Bytes(100, 0x22));
  for (uint32_t address : {0x80000000u, (512u << 10) - kMcuBlock + 1}) {
    ImageAt(address, 5);
    APP_Burber_EnableMCUVersionCheck(1);
    EXPECT_EQ(APP_Burner_CheckMCUImageUpdate(), -1);
    EXPECT_EQ(APP_Burner_GetMCUVersionCheckFlag(), 1);
  }
  EXPECT_EQ(spi.Erases(), 0u);
  EXPECT_TRUE(spi.Writes().empty());
  EXPECT_EQ(APP_Burner_MCUIsUpdated(), 0);
}

TEST_F(McuBurner, AFlashFaultKeepsTheMicrocontrollerRequest) {
  Put("UpdateImages/MCUUlbiD.002A.BIN", Random(0x8000, 13));
  ImageAt(0x40000, 7);
  const struct {
    const char* what;
    sim::FlashFault fault;
  } faults[] = {{"erase", {3, 0, 0}}, {"write", {0, 5, 0}}, {"dropped write", {0, 0, 16}}};
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    APP_Burber_EnableMCUVersionCheck(1);
    sim::SetFlashFault(sim::kBoardSpiFlash, f.fault);
    EXPECT_EQ(APP_Burner_CheckMCUImageUpdate(), -1);
    EXPECT_EQ(APP_Burner_GetMCUVersionCheckFlag(), 1);
    EXPECT_EQ(APP_Burner_MCUIsUpdated(), 0);
    BurnerInfo held;
    APP_Burner_GetInfo(&held);
    EXPECT_EQ(held.MCUSerialNumber, 0u);
  }
  sim::SetFlashFault(sim::kBoardSpiFlash, {});
  EXPECT_EQ(APP_Burner_CheckMCUImageUpdate(), 0);
  EXPECT_EQ(APP_Burner_MCUIsUpdated(), 1);
}

// The microcontroller gives no image address: the request goes, nothing is written.
TEST_F(McuBurner, NoImageAddressClearsTheRequest) {
  Put("UpdateImages/MCUUlbiD.002A.BIN", Bytes(100, 0x33));
  sim_->SetNoReply(true);
  APP_Burber_EnableMCUVersionCheck(1);
  FlashMark spi(sim::kBoardSpiFlash);
  EXPECT_EQ(APP_Burner_CheckMCUImageUpdate(), -1);
  EXPECT_EQ(APP_Burner_GetMCUVersionCheckFlag(), 0);
  EXPECT_EQ(spi.Erases(), 0u);
  sim_->SetNoReply(false);
}

}  // namespace
