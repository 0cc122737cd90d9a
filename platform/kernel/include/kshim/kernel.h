// The kernel API the drivers under kernel/ are written against, in user space.
//
// The drivers are the system's own Linux 2.6.18 modules. On the PC each one is a shared library
// built with tv_kernel_module() (KBUILD_MODNAME set to its name) and loaded into the board's
// process with kshim::Insmod (kshim/control.h); programs reach it through the device-node table and
// the call layer of kshim/devcall.h. This header gives a driver what it used of the kernel, with the
// 2.6.18 signatures:
//
//   modules      module_init/module_exit, module_param (ulong, long, uint, int, ushort, short,
//                bool, charp), MODULE_PARM_DESC, MODULE_DESCRIPTION/LICENSE/AUTHOR
//   char devices register_chrdev/unregister_chrdev; file_operations with open, release, read,
//                write, poll, ioctl (inode, file, cmd, arg), unlocked_ioctl, mmap
//   memory       kmalloc/kzalloc/kfree/vmalloc/vfree (failure injection in kshim/control.h); with
//                GFP_DMA the block lies in the board's DRAM, so virt_to_phys and KSEG1ADDR give the
//                address a device or the second CPU reaches it at
//   user memory  copy_to_user, copy_from_user, get_user, put_user, access_ok; a null or low
//                pointer, or a range a test declared bad, is a bad user address
//   sleeping     wait queues and wait_event*, sleep_on*, completions, semaphores, mutexes,
//                schedule_timeout, msleep; interruptible sleeps end when signal_pending(current)
//   atomic       spinlocks (with the _irqsave, _irq and _bh forms), local_irq_save/restore,
//                atomic_t and bit operations
//   time         jiffies at HZ = 256 from the platform clock (manual time in tests), timers
//   deferred     work queues (2.6.18: INIT_WORK(work, func, data)), delayed work, tasklets
//   interrupts   request_irq/free_irq/enable_irq/disable_irq(_nosync) on the simulated
//                interrupt controller (sim/irq.h); handlers run in the board's interrupt context
//   I/O          ioremap/iounmap onto the simulated physical space, KSEG1ADDR, readb/w/l and
//                writeb/w/l through the register bus (hooked registers see every access),
//                remap_pfn_range for mmap
//   log          printk keeps its "<n>" level; lines go to the kernel log sink (kshim/control.h)
//
// Contexts: interrupt handlers, tasklets and timer functions run on the shim's own threads, one at a
// time, under one "CPU" lock that local_irq_save and the _irqsave/_irq/_bh spinlock forms also take,
// as on the set's single main CPU. Sleeping while holding a spinlock is a bug here as there.
//
// Error numbers are the host's <errno.h> values, which match the set's for every code the drivers
// use (EFAULT 14, ENOMEM 12, EINVAL 22, EAGAIN 11, EBUSY 16, EINTR 4, ...); ERESTARTSYS is 512.
#pragma once

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>

#include <atomic>

#include "platform/clock.h"
#include "sim/regbus.h"

// ------------------------------------------------------------------ basic types and attributes

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;
typedef unsigned int gfp_t;
typedef uint32_t phys_addr_t;
typedef uint32_t dma_addr_t;

#define __init
#define __exit
#define __devinit
#define __devexit
#define __user
#define __iomem
#define __force
#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#define min_t(type, a, b) ((type)(a) < (type)(b) ? (type)(a) : (type)(b))
#define max_t(type, a, b) ((type)(a) > (type)(b) ? (type)(a) : (type)(b))

#define ERESTARTSYS 512

void kshim_bug(const char* file, int line);
#define BUG() kshim_bug(__FILE__, __LINE__)
#define BUG_ON(c)                     \
  do {                                \
    if (unlikely(c)) BUG();           \
  } while (0)
#define WARN_ON(c) (unlikely(c) ? (printk("<4>WARNING at %s:%d\n", __FILE__, __LINE__), 1) : 0)

// ------------------------------------------------------------------ log

#define KERN_EMERG "<0>"
#define KERN_ALERT "<1>"
#define KERN_CRIT "<2>"
#define KERN_ERR "<3>"
#define KERN_WARNING "<4>"
#define KERN_NOTICE "<5>"
#define KERN_INFO "<6>"
#define KERN_DEBUG "<7>"

// Formats and hands the text to the kernel log sink; the "<n>" prefix stays in the text (a text
// without one is logged at level 4). Returns the number of characters.
int printk(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vprintk(const char* format, va_list args);

// ------------------------------------------------------------------ modules

struct module;
#define THIS_MODULE ((struct module*)0)

#ifndef KBUILD_MODNAME
#define KBUILD_MODNAME "kernel"
#endif

struct kshim_module_reg {
  kshim_module_reg(const char* module, int (*init)(void), void (*exit)(void));
};
struct kshim_param_reg {
  kshim_param_reg(const char* module, const char* name, const char* type, void* address, size_t size,
                  unsigned perm);
};
struct kshim_info_reg {
  kshim_info_reg(const char* module, const char* key, const char* param, const char* value);
};

#define KSHIM_CAT2(a, b) a##b
#define KSHIM_CAT(a, b) KSHIM_CAT2(a, b)
#define module_init(fn) static kshim_module_reg KSHIM_CAT(kshim_init_, __LINE__)(KBUILD_MODNAME, fn, nullptr)
#define module_exit(fn) static kshim_module_reg KSHIM_CAT(kshim_exit_, __LINE__)(KBUILD_MODNAME, nullptr, fn)
#define module_param(name, type, perm)                                                                   \
  static kshim_param_reg KSHIM_CAT(kshim_param_, name)(KBUILD_MODNAME, #name, #type, (void*)&(name), \
                                                       sizeof(name), (perm))
#define MODULE_PARM_DESC(name, text) \
  static kshim_info_reg KSHIM_CAT(kshim_parmdesc_, name)(KBUILD_MODNAME, "parmdesc", #name, text)
#define MODULE_DESCRIPTION(text) \
  static kshim_info_reg KSHIM_CAT(kshim_info_, __LINE__)(KBUILD_MODNAME, "description", nullptr, text)
#define MODULE_LICENSE(text) \
  static kshim_info_reg KSHIM_CAT(kshim_info_, __LINE__)(KBUILD_MODNAME, "license", nullptr, text)
#define MODULE_AUTHOR(text) \
  static kshim_info_reg KSHIM_CAT(kshim_info_, __LINE__)(KBUILD_MODNAME, "author", nullptr, text)
#define EXPORT_SYMBOL(sym)
#define EXPORT_SYMBOL_GPL(sym)

// A module library names itself once (KSHIM_MODULE_ANCHOR(tsfilter) in a source file) and its
// public header declares it (KSHIM_MODULE_DECLARE(tsfilter)); a program that calls
// kshim_module_tsfilter() is linked with the module, and passes the result to kshim::Insmod.
#define KSHIM_MODULE_DECLARE(name) extern "C" const char* kshim_module_##name(void)
#define KSHIM_MODULE_ANCHOR(name) \
  extern "C" const char* kshim_module_##name(void) { return #name; }

// ------------------------------------------------------------------ memory

#define GFP_KERNEL 0xD0u
#define GFP_ATOMIC 0x20u
#define GFP_DMA 0x01u

// GFP_DMA blocks come from the kernel's DMA area of the board's DRAM (physical KSHIM_DMA_PHYS, 1 MiB,
// 16-byte aligned blocks, first fit). The area is this process's own: one program of the board loads
// the drivers that hand kernel memory to the hardware.
#define KSHIM_DMA_PHYS 0x00F00000UL
#define KSHIM_DMA_SIZE 0x00100000UL
void* kmalloc(size_t size, gfp_t flags);
void* kzalloc(size_t size, gfp_t flags);
void kfree(const void* block);
void* vmalloc(unsigned long size);
void vfree(const void* block);

#undef PAGE_SHIFT
#undef PAGE_SIZE
#undef PAGE_MASK
#define PAGE_SHIFT 12
#define PAGE_SIZE (1UL << PAGE_SHIFT)
#define PAGE_MASK (~(PAGE_SIZE - 1))
#define PAGE_ALIGN(x) (((x) + PAGE_SIZE - 1) & PAGE_MASK)

// ------------------------------------------------------------------ user memory

#define VERIFY_READ 0
#define VERIFY_WRITE 1

int access_ok(int type, const void __user* address, unsigned long size);
// Both return the number of bytes not copied (all of them for a bad user address).
unsigned long copy_to_user(void __user* to, const void* from, unsigned long n);
unsigned long copy_from_user(void* to, const void __user* from, unsigned long n);
#define get_user(x, ptr)                                                                   \
  ({                                                                                       \
    __typeof__(*(ptr)) kshim_gu_v;                                                         \
    int kshim_gu_r = copy_from_user(&kshim_gu_v, (ptr), sizeof(kshim_gu_v)) ? -EFAULT : 0; \
    (x) = kshim_gu_r ? (__typeof__(*(ptr)))0 : kshim_gu_v;                                 \
    kshim_gu_r;                                                                            \
  })
#define put_user(x, ptr)                                                   \
  ({                                                                       \
    __typeof__(*(ptr)) kshim_pu_v = (x);                                   \
    copy_to_user((ptr), &kshim_pu_v, sizeof(kshim_pu_v)) ? -EFAULT : 0;    \
  })

// ------------------------------------------------------------------ tasks and signals

#define TASK_RUNNING 0
#define TASK_INTERRUPTIBLE 1
#define TASK_UNINTERRUPTIBLE 2

struct task_struct {
  pid_t pid;
  char comm[16];
  std::atomic<int> kshim_signal;             // a signal is pending
  std::atomic<plat::WaitPoint*> kshim_sleep;  // where it sleeps interruptibly, if it does
  int kshim_state;
};

// The calling thread's task.
extern thread_local task_struct* const current;
int signal_pending(task_struct* task);
void set_current_state(int state);
#define __set_current_state(s) set_current_state(s)
int in_interrupt(void);

// ------------------------------------------------------------------ time

#undef HZ
#define HZ 256
unsigned long kshim_jiffies(void);
#define jiffies (kshim_jiffies())
#define MAX_SCHEDULE_TIMEOUT ((long)(~0UL >> 1))

inline bool time_after(unsigned long a, unsigned long b) { return (long)(b - a) < 0; }
inline bool time_before(unsigned long a, unsigned long b) { return time_after(b, a); }
inline bool time_after_eq(unsigned long a, unsigned long b) { return (long)(a - b) >= 0; }
inline bool time_before_eq(unsigned long a, unsigned long b) { return time_after_eq(b, a); }
unsigned long msecs_to_jiffies(unsigned int ms);
unsigned int jiffies_to_msecs(unsigned long j);

// Sleeps `timeout` jiffies in the state set with set_current_state (interruptible: a signal ends
// it). Returns the jiffies left (0 when it slept them all).
long schedule_timeout(long timeout);
long schedule_timeout_interruptible(long timeout);
long schedule_timeout_uninterruptible(long timeout);
void schedule(void);  // gives up the processor once
void yield(void);
#define cond_resched() ((void)0)
void msleep(unsigned int ms);
unsigned long msleep_interruptible(unsigned int ms);
void ssleep(unsigned int seconds);
// Busy waits of the hardware: on the PC they only yield (they do not move or need the clock).
void udelay(unsigned long us);
void mdelay(unsigned long ms);
void ndelay(unsigned long ns);

// ------------------------------------------------------------------ wait queues

// A sleeper or a poll registration on a wait queue (intrusive list, as in the kernel).
struct kshim_wait_entry {
  kshim_wait_entry* next;
  kshim_wait_entry* prev;
  plat::WaitPoint* point;                              // a sleeper: signalled by wake_up
  void (*notify)(kshim_wait_entry* entry, void* key);  // a poll registration: called by wake_up
};

typedef struct wait_queue_head {
  pthread_mutex_t lock;
  kshim_wait_entry* first;
} wait_queue_head_t;

#define __WAIT_QUEUE_HEAD_INITIALIZER(name) {PTHREAD_MUTEX_INITIALIZER, nullptr}
#define DECLARE_WAIT_QUEUE_HEAD(name) wait_queue_head_t name = __WAIT_QUEUE_HEAD_INITIALIZER(name)
void init_waitqueue_head(wait_queue_head_t* q);
void wake_up(wait_queue_head_t* q);
void wake_up_interruptible(wait_queue_head_t* q);
void wake_up_all(wait_queue_head_t* q);
void wake_up_interruptible_all(wait_queue_head_t* q);
int waitqueue_active(wait_queue_head_t* q);

// Plumbing of the wait_event macros.
enum kshim_wait_mode { KSHIM_WAIT_UNINTERRUPTIBLE = 0, KSHIM_WAIT_INTERRUPTIBLE = 1 };
struct kshim_waiter {
  kshim_wait_entry entry;
  plat::WaitPoint point;
  wait_queue_head_t* queue;
  int mode;
  uint64_t deadline_ns;  // plat::Clock::kForever: none
};
void kshim_wait_prepare(kshim_waiter* w, wait_queue_head_t* q, int mode, long timeout);
uint64_t kshim_wait_seen(kshim_waiter* w);
// 0: woken, test again; -ERESTARTSYS: interruptible and a signal is pending; 1: timed out.
int kshim_wait_sleep(kshim_waiter* w, uint64_t seen);
long kshim_wait_left(kshim_waiter* w);  // jiffies to the deadline, at least 1 while before it
void kshim_wait_finish(kshim_waiter* w);

#define kshim_wait_event(wq, condition, mode, timeout, on_signal, on_timeout, on_done) \
  ({                                                                                   \
    long kshim_we_ret;                                                                 \
    kshim_waiter kshim_we_w;                                                           \
    kshim_wait_prepare(&kshim_we_w, &(wq), (mode), (timeout));                         \
    for (;;) {                                                                         \
      uint64_t kshim_we_seen = kshim_wait_seen(&kshim_we_w);                           \
      if (condition) {                                                                 \
        kshim_we_ret = (on_done);                                                      \
        break;                                                                         \
      }                                                                                \
      int kshim_we_r = kshim_wait_sleep(&kshim_we_w, kshim_we_seen);                   \
      if (kshim_we_r < 0) {                                                            \
        kshim_we_ret = (on_signal);                                                    \
        break;                                                                         \
      }                                                                                \
      if (kshim_we_r > 0) {                                                            \
        kshim_we_ret = (condition) ? 1 : (on_timeout);                                 \
        break;                                                                         \
      }                                                                                \
    }                                                                                  \
    kshim_wait_finish(&kshim_we_w);                                                    \
    kshim_we_ret;                                                                      \
  })

// Sleeps until `condition` holds (tested after every wake_up of `wq`); signals do not end it.
#define wait_event(wq, condition) \
  ((void)kshim_wait_event(wq, condition, KSHIM_WAIT_UNINTERRUPTIBLE, -1, 0L, 0L, 0L))
// As wait_event; a pending signal ends the sleep with -ERESTARTSYS. 0 when the condition holds.
#define wait_event_interruptible(wq, condition) \
  ((int)kshim_wait_event(wq, condition, KSHIM_WAIT_INTERRUPTIBLE, -1, (long)-ERESTARTSYS, 0L, 0L))
// With a time-out in jiffies: 0 when it ran out with the condition false, else the jiffies left
// (at least 1).
#define wait_event_timeout(wq, condition, timeout)                                          \
  kshim_wait_event(wq, condition, KSHIM_WAIT_UNINTERRUPTIBLE, (long)(timeout), 0L, 0L, \
                   kshim_wait_left(&kshim_we_w))
#define wait_event_interruptible_timeout(wq, condition, timeout)                          \
  kshim_wait_event(wq, condition, KSHIM_WAIT_INTERRUPTIBLE, (long)(timeout), (long)-ERESTARTSYS, 0L, \
                   kshim_wait_left(&kshim_we_w))

// The old unconditional sleeps: until the next wake_up (or signal, or time-out).
void sleep_on(wait_queue_head_t* q);
void interruptible_sleep_on(wait_queue_head_t* q);
long sleep_on_timeout(wait_queue_head_t* q, long timeout);
long interruptible_sleep_on_timeout(wait_queue_head_t* q, long timeout);

// ------------------------------------------------------------------ completions

struct completion {
  unsigned int done;
  wait_queue_head_t wait;
};
#define COMPLETION_INITIALIZER(work) {0, __WAIT_QUEUE_HEAD_INITIALIZER((work).wait)}
#define DECLARE_COMPLETION(work) struct completion work = COMPLETION_INITIALIZER(work)
void init_completion(struct completion* x);
#define INIT_COMPLETION(x) ((x).done = 0)
void complete(struct completion* x);
void complete_all(struct completion* x);
void wait_for_completion(struct completion* x);
unsigned long wait_for_completion_timeout(struct completion* x, unsigned long timeout);
int wait_for_completion_interruptible(struct completion* x);
long wait_for_completion_interruptible_timeout(struct completion* x, unsigned long timeout);

// ------------------------------------------------------------------ semaphores and mutexes

struct semaphore {
  int count;
  wait_queue_head_t wait;
};
void sema_init(struct semaphore* sem, int value);
#define init_MUTEX(sem) sema_init((sem), 1)
#define init_MUTEX_LOCKED(sem) sema_init((sem), 0)
#define __SEMAPHORE_INITIALIZER(name, n) {(n), __WAIT_QUEUE_HEAD_INITIALIZER((name).wait)}
#define DECLARE_MUTEX(name) struct semaphore name = __SEMAPHORE_INITIALIZER(name, 1)
#define DECLARE_MUTEX_LOCKED(name) struct semaphore name = __SEMAPHORE_INITIALIZER(name, 0)
void down(struct semaphore* sem);
int down_interruptible(struct semaphore* sem);  // 0, or -EINTR when a signal ended the wait
int down_trylock(struct semaphore* sem);        // 0 when taken, 1 when not
void up(struct semaphore* sem);

struct mutex {
  struct semaphore sem;
};
#define DEFINE_MUTEX(name) struct mutex name = {__SEMAPHORE_INITIALIZER(name.sem, 1)}
void mutex_init(struct mutex* m);
void mutex_lock(struct mutex* m);
int mutex_lock_interruptible(struct mutex* m);
int mutex_trylock(struct mutex* m);  // 1 when taken
void mutex_unlock(struct mutex* m);

// ------------------------------------------------------------------ spinlocks and atomic context

typedef struct {
  pthread_mutex_t m;
} spinlock_t;
#define SPIN_LOCK_UNLOCKED {PTHREAD_MUTEX_INITIALIZER}
#define DEFINE_SPINLOCK(x) spinlock_t x = SPIN_LOCK_UNLOCKED
void spin_lock_init(spinlock_t* lock);
void spin_lock(spinlock_t* lock);
void spin_unlock(spinlock_t* lock);
int spin_trylock(spinlock_t* lock);
void kshim_cpu_lock(void);
void kshim_cpu_unlock(void);
#define local_irq_save(flags) \
  do {                        \
    kshim_cpu_lock();         \
    (flags) = 1;              \
  } while (0)
#define local_irq_restore(flags) \
  do {                           \
    (void)(flags);               \
    kshim_cpu_unlock();          \
  } while (0)
#define local_irq_disable() kshim_cpu_lock()
#define local_irq_enable() kshim_cpu_unlock()
#define local_bh_disable() kshim_cpu_lock()
#define local_bh_enable() kshim_cpu_unlock()
// One main CPU: a section without preemption is a section nothing else of the kernel runs in.
#define preempt_disable() kshim_cpu_lock()
#define preempt_enable() kshim_cpu_unlock()
#define spin_lock_irqsave(lock, flags) \
  do {                                 \
    local_irq_save(flags);             \
    spin_lock(lock);                   \
  } while (0)
#define spin_unlock_irqrestore(lock, flags) \
  do {                                      \
    spin_unlock(lock);                      \
    local_irq_restore(flags);               \
  } while (0)
#define spin_lock_irq(lock) \
  do {                      \
    kshim_cpu_lock();       \
    spin_lock(lock);        \
  } while (0)
#define spin_unlock_irq(lock) \
  do {                        \
    spin_unlock(lock);        \
    kshim_cpu_unlock();       \
  } while (0)
#define spin_lock_bh(lock) spin_lock_irq(lock)
#define spin_unlock_bh(lock) spin_unlock_irq(lock)

typedef struct {
  int counter;
} atomic_t;
#define ATOMIC_INIT(i) {(i)}
inline int atomic_read(const atomic_t* v) { return __atomic_load_n(&v->counter, __ATOMIC_SEQ_CST); }
inline void atomic_set(atomic_t* v, int i) { __atomic_store_n(&v->counter, i, __ATOMIC_SEQ_CST); }
inline int atomic_add_return(int i, atomic_t* v) { return __atomic_add_fetch(&v->counter, i, __ATOMIC_SEQ_CST); }
inline void atomic_add(int i, atomic_t* v) { atomic_add_return(i, v); }
inline void atomic_sub(int i, atomic_t* v) { atomic_add_return(-i, v); }
inline void atomic_inc(atomic_t* v) { atomic_add_return(1, v); }
inline void atomic_dec(atomic_t* v) { atomic_add_return(-1, v); }
inline int atomic_inc_return(atomic_t* v) { return atomic_add_return(1, v); }
inline int atomic_dec_return(atomic_t* v) { return atomic_add_return(-1, v); }
inline int atomic_dec_and_test(atomic_t* v) { return atomic_add_return(-1, v) == 0; }
inline int atomic_inc_and_test(atomic_t* v) { return atomic_add_return(1, v) == 0; }

inline void set_bit(int nr, volatile unsigned long* addr) {
  __atomic_fetch_or(addr + nr / (8 * sizeof(long)), 1UL << (nr % (8 * sizeof(long))), __ATOMIC_SEQ_CST);
}
inline void clear_bit(int nr, volatile unsigned long* addr) {
  __atomic_fetch_and(addr + nr / (8 * sizeof(long)), ~(1UL << (nr % (8 * sizeof(long)))), __ATOMIC_SEQ_CST);
}
inline int test_bit(int nr, const volatile unsigned long* addr) {
  return (__atomic_load_n(addr + nr / (8 * sizeof(long)), __ATOMIC_SEQ_CST) >> (nr % (8 * sizeof(long)))) & 1;
}
inline int test_and_set_bit(int nr, volatile unsigned long* addr) {
  unsigned long m = 1UL << (nr % (8 * sizeof(long)));
  return (__atomic_fetch_or(addr + nr / (8 * sizeof(long)), m, __ATOMIC_SEQ_CST) & m) != 0;
}
inline int test_and_clear_bit(int nr, volatile unsigned long* addr) {
  unsigned long m = 1UL << (nr % (8 * sizeof(long)));
  return (__atomic_fetch_and(addr + nr / (8 * sizeof(long)), ~m, __ATOMIC_SEQ_CST) & m) != 0;
}

// ------------------------------------------------------------------ timers

struct timer_list {
  unsigned long expires;
  void (*function)(unsigned long);
  unsigned long data;
  int kshim_pending;
};
#define TIMER_INITIALIZER(fn, exp, d) {(exp), (fn), (d), 0}
#define DEFINE_TIMER(name, fn, exp, d) struct timer_list name = TIMER_INITIALIZER(fn, exp, d)
void init_timer(struct timer_list* timer);
void setup_timer(struct timer_list* timer, void (*function)(unsigned long), unsigned long data);
void add_timer(struct timer_list* timer);
int mod_timer(struct timer_list* timer, unsigned long expires);  // 1 when it was pending
int del_timer(struct timer_list* timer);                         // 1 when it was pending
int del_timer_sync(struct timer_list* timer);                    // also waits for a running one
int timer_pending(const struct timer_list* timer);

// ------------------------------------------------------------------ work queues and tasklets

struct workqueue_struct;
struct work_struct {
  void (*func)(void*);
  void* data;
  int kshim_pending;
  struct workqueue_struct* kshim_wq;
  struct timer_list kshim_timer;  // delayed work
  work_struct* kshim_next;
};
#define __WORK_INITIALIZER(n, f, d) {(f), (d), 0, nullptr, TIMER_INITIALIZER(nullptr, 0, 0), nullptr}
#define DECLARE_WORK(n, f, d) struct work_struct n = __WORK_INITIALIZER(n, f, d)
#define INIT_WORK(work, f, d)                            \
  do {                                                   \
    memset((work), 0, sizeof(struct work_struct));       \
    (work)->func = (f);                                  \
    (work)->data = (void*)(d);                           \
  } while (0)
#define PREPARE_WORK(work, f, d) \
  do {                           \
    (work)->func = (f);          \
    (work)->data = (void*)(d);   \
  } while (0)

struct workqueue_struct* create_workqueue(const char* name);
struct workqueue_struct* create_singlethread_workqueue(const char* name);
void destroy_workqueue(struct workqueue_struct* wq);  // runs what is queued, then ends the thread
int queue_work(struct workqueue_struct* wq, struct work_struct* work);  // 0 when already queued
int queue_delayed_work(struct workqueue_struct* wq, struct work_struct* work, unsigned long delay);
int cancel_delayed_work(struct work_struct* work);
void flush_workqueue(struct workqueue_struct* wq);  // waits for the work queued before the call
int schedule_work(struct work_struct* work);
int schedule_delayed_work(struct work_struct* work, unsigned long delay);
void flush_scheduled_work(void);

struct tasklet_struct {
  tasklet_struct* next;
  unsigned long state;  // bit 0 scheduled, bit 1 running (the shim's)
  int count;            // disable depth
  void (*func)(unsigned long);
  unsigned long data;
};
#define DECLARE_TASKLET(name, f, d) struct tasklet_struct name = {nullptr, 0, 0, (f), (d)}
#define DECLARE_TASKLET_DISABLED(name, f, d) struct tasklet_struct name = {nullptr, 0, 1, (f), (d)}
void tasklet_init(struct tasklet_struct* t, void (*func)(unsigned long), unsigned long data);
void tasklet_schedule(struct tasklet_struct* t);
void tasklet_hi_schedule(struct tasklet_struct* t);
void tasklet_disable(struct tasklet_struct* t);
void tasklet_disable_nosync(struct tasklet_struct* t);
void tasklet_enable(struct tasklet_struct* t);
void tasklet_kill(struct tasklet_struct* t);

// ------------------------------------------------------------------ interrupts

struct pt_regs {
  int unused;
};
typedef int irqreturn_t;
#define IRQ_NONE 0
#define IRQ_HANDLED 1
#define IRQ_RETVAL(x) ((x) != 0)
typedef irqreturn_t (*irq_handler_t)(int irq, void* dev_id, struct pt_regs* regs);
#define IRQF_DISABLED 0x00000020UL
#define IRQF_SHARED 0x00000080UL
#define SA_INTERRUPT IRQF_DISABLED
#define SA_SHIRQ IRQF_SHARED

// 0, -EINVAL (bad line or no handler, or a shared line without dev_id), -EBUSY (the line is held
// by a handler that does not share it), -ENOMEM.
int request_irq(unsigned int irq, irq_handler_t handler, unsigned long flags, const char* name, void* dev_id);
void free_irq(unsigned int irq, void* dev_id);
// A line enabled while its interrupt is pending is taken on the calling thread before enable_irq
// returns, as a processor takes a pending interrupt when it enables it (the delivery thread is not
// woken for it); with interrupts off here (the CPU lock) or in interrupt context, it is taken by
// the delivery thread once they allow. The caller must not hold a spin lock the handler takes.
void enable_irq(unsigned int irq);
void disable_irq(unsigned int irq);  // also waits for a running handler
void disable_irq_nosync(unsigned int irq);

// ------------------------------------------------------------------ I/O memory

void __iomem* ioremap(unsigned long phys, unsigned long size);
#define ioremap_nocache(p, s) ioremap((p), (s))
void iounmap(volatile void __iomem* address);
// The uncached window of the main CPU (physical | 0xA0000000) as an address for readl and writel.
void* kshim_kseg1(unsigned long address);
#define KSEG1ADDR(a) kshim_kseg1((unsigned long)(a))
#define CKSEG1ADDR(a) kshim_kseg1((unsigned long)(a))
unsigned long virt_to_phys(volatile void* address);
void* phys_to_virt(unsigned long phys);

inline u8 readb(const volatile void __iomem* a) { return sim::Read8(a); }
inline u16 readw(const volatile void __iomem* a) { return sim::Read16(a); }
inline u32 readl(const volatile void __iomem* a) { return sim::Read32(a); }
inline void writeb(u8 v, volatile void __iomem* a) { sim::Write8(a, v); }
inline void writew(u16 v, volatile void __iomem* a) { sim::Write16(a, v); }
inline void writel(u32 v, volatile void __iomem* a) { sim::Write32(a, v); }
#define __raw_readb readb
#define __raw_readw readw
#define __raw_readl readl
#define __raw_writeb writeb
#define __raw_writew writew
#define __raw_writel writel
#define ioread8 readb
#define ioread16 readw
#define ioread32 readl
inline void iowrite8(u8 v, volatile void __iomem* a) { writeb(v, a); }
inline void iowrite16(u16 v, volatile void __iomem* a) { writew(v, a); }
inline void iowrite32(u32 v, volatile void __iomem* a) { writel(v, a); }

// ------------------------------------------------------------------ files, char devices, mmap

#define MINORBITS 20
#define MAJOR(dev) ((unsigned int)((dev) >> MINORBITS))
#define MINOR(dev) ((unsigned int)((dev) & ((1U << MINORBITS) - 1)))
#define MKDEV(ma, mi) (((ma) << MINORBITS) | (mi))

struct inode {
  unsigned int i_rdev;
};
inline unsigned iminor(const struct inode* inode) { return MINOR(inode->i_rdev); }
inline unsigned imajor(const struct inode* inode) { return MAJOR(inode->i_rdev); }

#define FMODE_READ 1
#define FMODE_WRITE 2

struct file_operations;
struct file {
  const struct file_operations* f_op;
  unsigned int f_flags;  // the open flags (O_NONBLOCK ...)
  unsigned int f_mode;   // FMODE_READ | FMODE_WRITE
  loff_t f_pos;
  void* private_data;
  struct inode* f_inode;
};

typedef struct {
  int prot;
} pgprot_t;
#define pgprot_noncached(p) (p)
#define VM_READ 0x1UL
#define VM_WRITE 0x2UL
#define VM_SHARED 0x8UL
#define VM_IO 0x4000UL
#define VM_RESERVED 0x80000UL

struct vm_area_struct {
  unsigned long vm_start;
  unsigned long vm_end;
  unsigned long vm_pgoff;
  unsigned long vm_flags;
  pgprot_t vm_page_prot;
  struct file* vm_file;
  void* vm_private_data;
};
// Maps [pfn << PAGE_SHIFT, + size) of the physical space at `address` of the caller's mapping.
// 0, or -EINVAL (outside the vma or the physical space), -EAGAIN (mapping failed).
int remap_pfn_range(struct vm_area_struct* vma, unsigned long address, unsigned long pfn, unsigned long size,
                    pgprot_t prot);
#define io_remap_pfn_range remap_pfn_range

typedef struct poll_table_struct {
  void (*qproc)(struct file* file, wait_queue_head_t* queue, struct poll_table_struct* table);
} poll_table;
inline void poll_wait(struct file* file, wait_queue_head_t* queue, poll_table* table) {
  if (table && table->qproc && queue) table->qproc(file, queue, table);
}

struct file_operations {
  struct module* owner;
  loff_t (*llseek)(struct file*, loff_t, int);
  ssize_t (*read)(struct file*, char __user*, size_t, loff_t*);
  ssize_t (*write)(struct file*, const char __user*, size_t, loff_t*);
  unsigned int (*poll)(struct file*, poll_table*);
  int (*ioctl)(struct inode*, struct file*, unsigned int, unsigned long);
  long (*unlocked_ioctl)(struct file*, unsigned int, unsigned long);
  int (*mmap)(struct file*, struct vm_area_struct*);
  int (*open)(struct inode*, struct file*);
  int (*release)(struct inode*, struct file*);
};

// Registers `major` (0: a free one is chosen and returned) under `name`. A name that is a path
// ("/dev/demux") also makes that path a node of the major when the node table has none.
// 0 (or the chosen major), -EBUSY (major taken), -EINVAL.
int register_chrdev(unsigned int major, const char* name, const struct file_operations* fops);
int unregister_chrdev(unsigned int major, const char* name);  // 0, or -EINVAL
