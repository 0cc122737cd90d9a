// Loading the drivers, the device-node table, the kernel log, and the hooks tests use to drive the
// kernel's error paths.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kshim {

// --- modules ---

// Loads a module as insmod would: resets its parameters to their built-in values, applies
// "name=value" words from `args` (numbers decimal or 0x hexadecimal, bool as y/n/1/0, charp as a
// word), runs its init. Returns init's result; 0 is loaded. -ENOENT for an unknown module or
// parameter, -EINVAL for a bad value, -EEXIST when it is already loaded.
int Insmod(const std::string& module, const std::string& args = "");
// Runs the module's exit. 0, or -ENOENT when it is not loaded. When it was the last module loaded,
// the deferred-work threads stop as StopDeferredWork stops them.
int Rmmod(const std::string& module);
bool ModuleLoaded(const std::string& module);
// Runs a board start script: every "insmod <path/name[.ko]> params..." line loads that module
// (other lines and "#" comments are skipped). The path goes through the platform path resolver.
// 0 when every module loaded; otherwise the first failure (-ENOENT also for a missing script).
int LoadModules(const std::string& script_path);
// A parameter's current value as the module's sysfs file shows it ("" when there is none).
std::string ModuleParam(const std::string& module, const std::string& param);
// "description", "license", "author", or "parmdesc:<param>".
std::string ModuleInfo(const std::string& module, const std::string& key);

// --- deferred work ---

// Joins the threads the shim started on first use: the timer thread, the tasklet thread, the thread
// of the shared work queue (after running what is queued) and the device layer's poll-wake thread.
// A timer still pending or a tasklet still scheduled keeps its thread, and the result is false;
// true when every one of them is stopped. The next timer, tasklet, work or poll wake starts its
// thread again. Queues of create_workqueue are stopped by destroy_workqueue.
bool StopDeferredWork();

// --- device nodes ---

// The board's nodes: /dev/demux 250, /dev/cpu_comm 245, /dev/mcu_comm 247, /dev/i2c-0..2 89, 88, 87,
// /dev/veltra2dge 29, /dev/disp_video 251, /dev/vexo_audio 238, /dev/mem 1:1 and /dev/veltrareg 1:200
// (both served by the shim's own memory driver: mmap at offset = physical address, inside declared
// memory or register regions for either node; the display side reads frame buffers through
// /dev/veltrareg).
// Mknod adds or replaces a node; false for a bad path.
bool Mknod(const std::string& path, unsigned major, unsigned minor);
bool NodeOf(const std::string& path, unsigned* major, unsigned* minor);
// Name under which a major is registered ("" when none).
std::string ChrdevName(unsigned major);

// --- kernel log ---

// Every printk call's text, whole, with the level it carries ("<3>..." → 3; 4 when it has none).
using LogSink = void (*)(int level, const char* text, void* context);
void SetLogSink(LogSink sink, void* context);  // null: standard error

class KernelLogCapture {
 public:
  KernelLogCapture() { SetLogSink(&KernelLogCapture::Sink, this); }
  ~KernelLogCapture() { SetLogSink(nullptr, nullptr); }
  KernelLogCapture(const KernelLogCapture&) = delete;
  KernelLogCapture& operator=(const KernelLogCapture&) = delete;
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  bool Contains(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& t : texts_)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
  }

 private:
  static void Sink(int, const char* text, void* context) {
    auto* self = static_cast<KernelLogCapture*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->texts_.push_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

// --- fault injection and signals (tests) ---

// After `successes` more kmalloc/kzalloc/vmalloc calls, the next `failures` return null.
void InjectKmallocFailure(int successes, int failures);
// copy_to_user/copy_from_user/access_ok fail for any range that touches [address, address + length)
// (null and the first page are always bad). ClearBadUserAddresses forgets the ranges.
void InjectBadUserAddress(const void* address, size_t length);
void ClearBadUserAddresses();
// The next `count` remap_pfn_range calls fail with -EAGAIN.
void InjectRemapFailure(int count);
// Raises a signal for the thread `tid` (a gettid() value): signal_pending() becomes true for it,
// and an interruptible sleep it is in ends. Delivered (cleared) when its current or next call into a
// device returns.
void RaiseSignal(pid_t tid);
pid_t CurrentTid();

}  // namespace kshim
