// The board the slavebridge tests run on: the second CPU's model, the driver loaded with the
// board's regions, one open descriptor, and helpers for the driver's records.
#pragma once

#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include "kshim/control.h"
#include "kshim/devcall.h"
#include "sim/board.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "sim/slave_cpu.h"
#include "sim/slave_names.h"
#include "slavebridge/slavebridge.h"
#include "tvtest/tvtest.h"

namespace bridgetest {

constexpr uint32_t kShMem = 0x04000000;
constexpr uint32_t kShMemSize = 0x00800000;
constexpr uint32_t kSlaveMem = 0x03800000;
constexpr uint32_t kSlaveMemSize = 0x00800000;

inline std::string Args(uint32_t shmem_size = kShMemSize) {
  char text[160];
  std::snprintf(text, sizeof text, "ShMemAddr=%#x ShMemSize=%#x SlaveMemAddr=%#x SlaveMemSize=%#x", kShMem,
                shmem_size, kSlaveMem, kSlaveMemSize);
  return text;
}

// Mailbox registers of the board (Tarq register set unless the chip says otherwise).
inline uint32_t Reg(uint32_t phys) { return sim::ReadPhys(phys, 4); }
inline void SetReg(uint32_t phys, uint32_t v) { sim::WritePhys(phys, 4, v); }

inline CommRequest Request(uint32_t id, std::vector<uint32_t> params, uint16_t flags = CPUCOMM_FLAG_CALL) {
  CommRequest r;
  std::memset(&r, 0, sizeof r);
  r.id = id;
  r.count = static_cast<uint16_t>(params.size());
  for (size_t i = 0; i < params.size() && i < CPUCOMM_REQUEST_PARAMS; i++) r.param[i] = params[i];
  r.flags = flags;
  return r;
}

inline std::vector<uint32_t> Params(const CommRequest& r) {
  const size_t n = r.count > CPUCOMM_REQUEST_PARAMS ? 0 : r.count;
  return std::vector<uint32_t>(r.param, r.param + n);
}

// The model, the driver, one descriptor. `start_firmware`: the firmware runs from the start.
class Board : public testing::Test {
 protected:
  void SetUp() override { Bring(true); }
  void TearDown() override { Down(); }

  void Bring(bool start_firmware, uint16_t chip = 0x8900, uint32_t shmem_size = kShMemSize) {
    sim::SetChipIdRegister(chip);
    std::memset(sim::PhysToVirt(sim::SlaveCpu::kBlockPhys, sim::SlaveCpu::kBlockSize), 0, sim::SlaveCpu::kBlockSize);
    cpu_.reset(new sim::SlaveCpu);
    ASSERT_TRUE(cpu_->Attach());
    ASSERT_EQ(kshim::Insmod(kshim_module_slavebridge(), Args(shmem_size)), 0);
    fd_ = DevOpen(CPUCOMM_DEVICE, O_RDWR);
    ASSERT_GE(fd_, 0);
    if (start_firmware) cpu_->Run();
  }

  void Down() {
    if (fd_ >= 0) DevClose(fd_);
    fd_ = -1;
    if (kshim::ModuleLoaded("slavebridge")) kshim::Rmmod("slavebridge");
    if (cpu_) cpu_->Stop();
    cpu_.reset();
    kshim::ClearBadUserAddresses();
  }

  int Ioctl(unsigned long code, const void* arg) { return DevIoctl(fd_, code, arg); }
  int Ioctl(unsigned long code, unsigned long value) { return DevIoctl(fd_, code, value); }

  // A master call and its return: 0, or the errno of the step that failed.
  int Call(const char* name, const std::vector<uint32_t>& params, CommRequest* answer) {
    CommRequest r = Request(sim::SlaveNameId(name), params);
    if (Ioctl(CPUCOMM_IOC_MASTER_CALL, &r) != 0) return errno;
    *answer = r;
    if (Ioctl(CPUCOMM_IOC_GET_RETURN, answer) != 0) return errno;
    return 0;
  }

  uint32_t Malloc(uint32_t size) {
    CpuCommMemInfo info = {0, size};
    EXPECT_EQ(Ioctl(CPUCOMM_IOC_SMM_MALLOC, &info), 0);
    return info.address;
  }
  int Free(uint32_t address) { return Ioctl(CPUCOMM_IOC_SMM_FREE, static_cast<unsigned long>(address)); }

  std::unique_ptr<sim::SlaveCpu> cpu_;
  int fd_ = -1;
};

}  // namespace bridgetest
