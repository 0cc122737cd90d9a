/*
 * Brings up a simulated second CPU for a test and takes it down again: the slave attaches before
 * the slavebridge module is loaded and runs before the register map is set up, and the teardown
 * goes in the reverse order.
 */
#include "tvtest/second_cpu.h"

#include <cstring>

#include "Utility.h"
#include "kshim/control.h"
#include "sim/board.h"
#include "sim/physmem.h"
#include "slavebridge/slavebridge.h"

namespace tvtest {

bool BringSecondCpu(std::unique_ptr<sim::SlaveCpu>* cpu, uint16_t chip_register) {
  sim::SetChipIdRegister(chip_register);
  std::memset(sim::PhysToVirt(sim::SlaveCpu::kBlockPhys, sim::SlaveCpu::kBlockSize), 0, sim::SlaveCpu::kBlockSize);
  cpu->reset(new sim::SlaveCpu);
  // On a failure here or below, *cpu keeps the object, and DownSecondCpu stops and frees it.
  if (!(*cpu)->Attach()) return false;
  if (kshim::Insmod(kshim_module_slavebridge(),
                    "ShMemAddr=0x4000000 ShMemSize=0x800000 SlaveMemAddr=0x3800000 SlaveMemSize=0x800000") != 0)
    return false;
  (*cpu)->Run();
  return CorVeltraRegMap() == 0;
}

void DownSecondCpu(std::unique_ptr<sim::SlaveCpu>* cpu) {
  Corv_Util_CPUComm_Exit();
  if (kshim::ModuleLoaded("slavebridge")) kshim::Rmmod("slavebridge");
  if (*cpu) (*cpu)->Stop();
  cpu->reset();
}

}  // namespace tvtest
