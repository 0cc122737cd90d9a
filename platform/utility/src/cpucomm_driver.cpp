// Calls between the two CPUs through the driver slavebridge (/dev/cpu_comm), as on the set.
//
// A call of the second CPU's routine is a master call of its id followed by the wait for its
// return. The second CPU's calls of the main CPU's routines are taken by one thread
// ("CPUCommSlvCall"), which runs the installed routine and sends its results back as a master
// return when the firmware waits for them (a routine nobody installed is answered with the
// "no parameters" mark). Shared memory is the driver's: blocks from its allocator, the
// information area it keeps; addresses convert through the board's physical memory map.
#include "cpucomm_internal.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "Utility.h"
#include "kshim/control.h"
#include "kshim/devcall.h"
#include "platform/env.h"
#include "sim/physmem.h"
#include "slavebridge/slavebridge.h"

namespace cpucomm {

namespace {

const int kModule = 14;  // the A/V core's trace entry

struct Driver {
  std::mutex mutex;  // open and close
  int fd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<pid_t> tid{0};
  uint8_t* share_info = nullptr;
  unsigned share_length = 0;
};

Driver& TheDriver() {
  static Driver* driver = new Driver;  // used until the process ends
  return *driver;
}

void* Virtual(uint32_t phys, uint32_t length) {
  return phys ? sim::PhysToVirt(phys, length ? length : 1) : nullptr;
}

void SlaveCallLoop(Driver* d, std::promise<void>* started) {
  plat::NameThread("CPUCommSlvCall");
  d->tid = kshim::CurrentTid();
  started->set_value();
  while (!d->stop) {
    CommRequest call;
    std::memset(&call, 0, sizeof call);
    if (DevIoctl(d->fd, CPUCOMM_IOC_GET_SLAVE_CALL, &call) != 0) continue;  // a signal: look at stop
    uint32_t args[CPUCOMM_MAX_ARGS + 1] = {std::min<uint32_t>(call.count, CPUCOMM_MAX_ARGS)};
    std::copy(call.param, call.param + args[0], args + 1);
    uint32_t results[CPUCOMM_RESULT_WORDS] = {};
    const bool ran = RunInstalled(call.id, args, results);
    if (!ran) MSG_TRACE(kModule, -1, "CPUComm: the second CPU called routine %#x, which is not installed\n", call.id);
    if (!(call.flags & CPUCOMM_FLAG_CALL)) continue;
    CommRequest answer;
    std::memset(&answer, 0, sizeof answer);
    answer.session = call.session;
    if (ran) {
      answer.count = static_cast<uint16_t>(std::min<uint32_t>(results[0], CPUCOMM_MAX_ARGS));
      std::copy(results + 1, results + 1 + answer.count, answer.param);
    } else {
      answer.count = CPUCOMM_NO_PARAMS;
    }
    if (DevIoctl(d->fd, CPUCOMM_IOC_MASTER_RETURN, &answer) != 0)
      MSG_TRACE(kModule, -1, "CPUComm: return of routine %#x not delivered (errno %d)\n", call.id, errno);
  }
}

int Fd() {
  Driver& d = TheDriver();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.fd;
}

}  // namespace

bool DriverOpen() {
  Driver& d = TheDriver();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.fd >= 0) return true;
  d.fd = DevOpen(CPUCOMM_DEVICE, O_RDWR);
  if (d.fd < 0) return false;
  d.stop = false;
  d.tid = 0;
  std::promise<void> started;  // the thread's id is known: the signal that stops it can find it
  d.thread = std::thread(SlaveCallLoop, &d, &started);
  started.get_future().wait();
  return true;
}

void DriverClose() {
  Driver& d = TheDriver();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.fd < 0) return;
  d.stop = true;
  kshim::RaiseSignal(d.tid);  // ends its wait for the next call
  d.thread.join();
  DevClose(d.fd);  // the last close frees the information area
  d.fd = -1;
  d.share_info = nullptr;
  d.share_length = 0;
}

int DriverCall(uint32_t id, const uint32_t* args, uint32_t* results) {
  CommRequest r;
  std::memset(&r, 0, sizeof r);
  r.id = id;
  r.count = static_cast<uint16_t>(args[0]);
  std::copy(args + 1, args + 1 + args[0], r.param);
  r.flags = CPUCOMM_FLAG_CALL;
  const int fd = Fd();
  if (fd < 0 || DevIoctl(fd, CPUCOMM_IOC_MASTER_CALL, &r) != 0) return CPUCOMM_NOT_READY;
  if (DevIoctl(fd, CPUCOMM_IOC_GET_RETURN, &r) != 0) {
    MSG_TRACE(kModule, -1, "CPUComm: no return of routine %#x (errno %d)\n", id, errno);
    return CPUCOMM_NOT_READY;
  }
  std::memset(results, 0, CPUCOMM_RESULT_WORDS * sizeof(uint32_t));
  if (r.count != CPUCOMM_NO_PARAMS) {
    results[0] = std::min<uint32_t>(r.count, CPUCOMM_MAX_ARGS);
    std::copy(r.param, r.param + results[0], results + 1);
  }
  return CPUCOMM_DELIVERED;
}

void* DriverMalloc(unsigned int size) {
  CpuCommMemInfo info = {0, size};
  const int fd = Fd();
  if (fd < 0 || DevIoctl(fd, CPUCOMM_IOC_SMM_MALLOC, &info) != 0) return nullptr;
  void* p = Virtual(info.address, size);
  if (p) std::memset(p, 0, size);
  return p;
}

bool DriverFree(void* address) {
  Driver& d = TheDriver();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (address == d.share_info) return true;  // lives as long as the channel
  }
  const uint32_t phys = Corv_Util_CPUComm_Convert2PhyAddr(address);
  const int fd = Fd();
  return phys && fd >= 0 && DevIoctl(fd, CPUCOMM_IOC_SMM_FREE, static_cast<unsigned long>(phys)) == 0;
}

void* DriverShareInfo(unsigned int* length) {
  Driver& d = TheDriver();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.share_info && d.fd >= 0) {
    CpuCommMemInfo info = {0, CPUCOMM_SHARE_INFO_SIZE};
    if (DevIoctl(d.fd, CPUCOMM_IOC_CREATE_SHARE_INFO, &info) == 0 && info.address) {
      d.share_info = static_cast<uint8_t*>(Virtual(info.address, info.size));
      d.share_length = d.share_info ? info.size : 0;
    }
  }
  if (d.share_info && length) *length = d.share_length;
  return d.share_info;
}

void* DriverSingleInfo(uint32_t id, unsigned int size, void* base) {
  {
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!base || base != d.share_info) return nullptr;
  }
  CpuCommSingleInfo info = {id, 0, size};
  const int fd = Fd();
  if (fd < 0 || DevIoctl(fd, CPUCOMM_IOC_SINGLE_INFO, &info) != 0) return nullptr;
  return Virtual(info.address, size);
}

int DriverReset(int on) {
  const int fd = Fd();
  if (fd < 0) return -1;
  return DevIoctl(fd, CPUCOMM_IOC_RESET, static_cast<unsigned long>(on ? 1 : 0)) == 0 ? 0 : -1;
}

}  // namespace cpucomm
