/*
 * Plays a character driver inside the test process: its control and mapping handlers log what they
 * receive and answer as scripted. The handlers are plain functions that know no FakeDemux object,
 * so script and logs live in one process-wide state, guarded by its mutex, which the FakeDemux
 * methods fill and read. The constructor clears that state before it registers the driver, so a
 * second object would wipe the first one's script.
 */
#include "fake_demux/fake_demux.h"

#include <mutex>

#include "kshim/kernel.h"

namespace paneltest {
namespace {

const unsigned kMajor = 250;
const unsigned kGetTTBuffer = 0x40085D0C;

struct State {
  std::mutex mutex;
  uint32_t answer[2] = {};
  bool failMappings = false;
  std::vector<std::pair<uint32_t, uintptr_t>> requests;
  std::vector<std::pair<uint64_t, uint64_t>> mappings;
};
State& S() {
  static State state;
  return state;
}

long Ioctl(struct file*, unsigned int request, unsigned long argument) {
  uint32_t answer[2];
  {
    std::lock_guard<std::mutex> hold(S().mutex);
    S().requests.emplace_back(request, uintptr_t(argument));
    // Copied out under the lock so that count and address belong together, while the copy to the
    // caller runs unlocked.
    answer[0] = S().answer[0];
    answer[1] = S().answer[1];
  }
  if (request != kGetTTBuffer) return 0;
  return copy_to_user(reinterpret_cast<void __user*>(argument), answer, sizeof answer) ? -EFAULT : 0;
}

int Mmap(struct file*, struct vm_area_struct* vma) {
  const unsigned long length = vma->vm_end - vma->vm_start;
  {
    std::lock_guard<std::mutex> hold(S().mutex);
    // Logged before the failure check, so refused mappings show up too. The page number becomes a
    // byte offset: with 4 KiB pages 0x800 gives 0x800000.
    S().mappings.emplace_back(uint64_t(vma->vm_pgoff) << PAGE_SHIFT, length);
    if (S().failMappings) return -EAGAIN;
  }
  return remap_pfn_range(vma, vma->vm_start, vma->vm_pgoff, length, vma->vm_page_prot);
}

const struct file_operations kOperations = [] {
  struct file_operations operations = {};
  operations.unlocked_ioctl = Ioctl;
  operations.mmap = Mmap;
  return operations;
}();

}  // namespace

FakeDemux::FakeDemux() {
  {
    std::lock_guard<std::mutex> hold(S().mutex);
    S().answer[0] = S().answer[1] = 0;
    S().failMappings = false;
    S().requests.clear();
    S().mappings.clear();
  }
  m_installed = register_chrdev(kMajor, "demux", &kOperations) == 0;
}

FakeDemux::~FakeDemux() {
  if (m_installed) unregister_chrdev(kMajor, "demux");
}

void FakeDemux::SetBuffer(uint32_t count, uint32_t kernelAddress) {
  std::lock_guard<std::mutex> hold(S().mutex);
  S().answer[0] = count;
  S().answer[1] = kernelAddress;
}

void FakeDemux::FailMappings(bool fail) {
  std::lock_guard<std::mutex> hold(S().mutex);
  S().failMappings = fail;
}

std::vector<std::pair<uint32_t, uintptr_t>> FakeDemux::Requests() {
  std::lock_guard<std::mutex> hold(S().mutex);
  return S().requests;
}

std::vector<std::pair<uint64_t, uint64_t>> FakeDemux::Mappings() {
  std::lock_guard<std::mutex> hold(S().mutex);
  return S().mappings;
}

}  // namespace paneltest
