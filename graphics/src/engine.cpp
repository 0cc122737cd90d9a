// Engine start-up and shutdown, the root plane, chip features, plane set-up from a device record,
// the engine semaphores and register access.
#include <fcntl.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imagepool.h"
#include "internal.h"
#include "kshim/devcall.h"
#include "platform/env.h"
#include "sim/regbus.h"
#include "text_internal.h"

// Maps the graphics chip's registers and frame buffer into the process and shares the engine
// between processes. Corv_Ozmo_Init fills root_plane through init_tgd, opens the engine semaphore,
// starts the frame-buffer manager and makes the default context; Corv_Ozmo_Destroy takes these
// down again. Engine work sits between GetMutexLock4GE and ReleaseMutexLock4GE, which reach the
// kernel semaphore unless the thread's batch already holds it. SetGERegD and GetGERegD touch no
// register until g_mapped is set. Ozmo_InitHW_EXT ties a plane number to a surface and programs
// the plane from both records.
unsigned int g_ge_features_inOzmo = 0;

namespace ozmo {

// Holds the process-wide mapping. clone_dev copies its addresses into other records, so those
// copies may be used only while g_mapped is true.
__dev_info root_plane;
int default_ctxid = 0;
int init_imagerc = 0;

namespace {

const char kSource[] = "corv_ozmo_gfxapi";

// A batch (Corv_Ozmo_BeginBatch): the depth of this thread's batches, and whether it holds the
// engine semaphore for them; while it does, the thread's engine locks and unlocks leave it alone.
// In a lazy batch (Corv_Ozmo_BeginLazyBatch) the first engine lock takes it for the rest.
thread_local int t_batch_depth = 0;
thread_local bool t_batch_holds = false;
thread_local bool t_batch_lazy = false;

// This process's id, read once and again in a forked child (getpid is a system call). A child
// holds no batch: the semaphore it would hold is its parent's.
pid_t g_pid = 0;
// The local static runs its lambda once even when threads race here, so a single fork handler is
// registered. The handler runs in the child on the thread that called fork, the one thread that
// lives on there, so resetting that thread's batch fields is enough.
pid_t ProcessId() {
  static const bool once = [] {
    pthread_atfork(nullptr, nullptr, [] {
      g_pid = getpid();
      t_batch_depth = 0;
      t_batch_holds = false;
      t_batch_lazy = false;
    });
    g_pid = getpid();
    return true;
  }();
  (void)once;
  return g_pid;
}

// While g_init_guard is set Corv_Ozmo_Init returns 1 at once, and g_destroy_guard does the same
// for Corv_Ozmo_Destroy. ForgetShutdown clears both, but only after a completed shutdown.
bool g_init_guard = false;
bool g_destroy_guard = false;
bool g_fb_manager = false;
bool g_mapped = false;  // the register window and the frame buffer are mapped

// A chip id's feature bits.
uint32_t FeaturesOf(uint32_t chip) {
  // Chip 8 gets bits 0 and 16, chip 20 bits 1 to 4 and 16, chip 30 bits 1, 2, 4 and 16. An
  // unlisted id gets 0, the same word init_tgd leaves when the chip query fails.
  switch (chip) {
    case 4: case 5: case 6: case 7: return 0x1;
    case 8: return 0x10001;
    case 10: case 11: case 12: case 13: case 20: return 0x1001E;
    case 30: case 31: case 36: return 0x10016;
    default: return 0;
  }
}

// ------------------------------------------------------------------ semaphores
//
// Each engine semaphore set holds two semaphores: 0 the lock (1 free), 1 the number of processes
// using the set. Every process counts itself in with the undo flag, so the kernel counts a process
// out when it dies; the process that counts itself out last removes the set. A process that comes
// while a set is being removed opens (or creates) the next one.
class EngineSem {
 public:
  explicit EngineSem(int system_key) : system_key_(system_key) {}

  int Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    return OpenLocked() ? 0 : -1;
  }

  // One operation of `delta` on the lock, with the undo flag. False (errno set) on failure.
  bool Op(int delta) {
    // The retries cover a set that is removed between reading id_ and semop: the stale id is
    // dropped and the next round opens a new set. Other errors end the call with errno kept for
    // the caller's message.
    for (int attempt = 0; attempt < 3; attempt++) {
      int id;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A forked child inherits id_ together with its parent's registered_pid_. The kernel's
        // undo values are not inherited, so the child has to count itself in before it uses the
        // set.
        if (id_ < 0 || registered_pid_ != ProcessId()) {
          if (!OpenLocked()) return false;
        }
        // The mutex covers only the reading of the id. Held across semop, it would keep the thread
        // that wants to unlock from getting through while another waits for the lock.
        id = id_;
      }
      // With the undo flag the kernel takes back a -1 when its process dies holding the lock, so
      // others do not wait for good. The unlock carries the flag too, which brings the adjustment
      // back to zero.
      struct sembuf op = {0, static_cast<short>(delta), SEM_UNDO};
      int r;
      do r = semop(id, &op, 1);
      while (r != 0 && errno == EINTR);
      if (r == 0) return true;
      if (errno != EIDRM && errno != EINVAL) return false;
      std::lock_guard<std::mutex> lock(mutex_);
      // The comparison protects a new id that another thread may have stored in the meantime.
      if (id_ == id) id_ = -1;  // removed under us: open the next set
    }
    return false;
  }

  // Counts this process out; removes the set when no process uses it any more. False when the
  // removal failed.
  bool Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Never opened, or inherited through fork: this process has no count to take back, so the set
    // stays with those who do.
    if (id_ < 0 || registered_pid_ != ProcessId()) {
      id_ = -1;
      return true;
    }
    const int id = id_;
    id_ = -1;
    registered_pid_ = 0;
    // The undo flag cancels the adjustment left by the +1 in OpenLocked; without it the kernel
    // would count this process out a second time at exit.
    struct sembuf out = {1, -1, static_cast<short>(SEM_UNDO | IPC_NOWAIT)};
    if (semop(id, &out, 1) != 0) return errno == EIDRM || errno == EINVAL;
    // An operation of 0 succeeds only when the count is 0. With two processes counted in, the
    // first to leave takes it from 2 to 1 and stops here; the second takes it from 1 to 0 and goes
    // on to remove the set.
    struct sembuf last = {1, 0, IPC_NOWAIT};
    if (semop(id, &last, 1) != 0) return true;  // others still use it
    if (semctl(id, 0, IPC_RMID) != 0 && errno != EIDRM && errno != EINVAL) {
      // Kept for the trace message, because id_ is already -1 by now.
      failed_id_ = id;
      return false;
    }
    return true;
  }

  int id() {
    std::lock_guard<std::mutex> lock(mutex_);
    return id_;
  }
  int failed_id() const { return failed_id_; }

 private:
  // The caller holds mutex_. On success this process is counted in the set that id_ names; on
  // failure id_ and registered_pid_ keep their old values.
  bool OpenLocked() {
    const key_t key = plat::IpcKey(system_key_);
    // A retry answers a removal by another process, either between the two semget calls or before
    // this process has counted itself in.
    for (int attempt = 0; attempt < 8; attempt++) {
      // IPC_EXCL tells the creator from those who find the set. Only the creator may set the lock
      // to 1, since a later SETVAL would free a lock that someone holds.
      int id = semget(key, 2, IPC_CREAT | IPC_EXCL | 0600);
      if (id >= 0) {
        semctl(id, 0, SETVAL, 1);
      } else if (errno == EEXIST) {
        id = semget(key, 2, 0600);
        if (id < 0) {
          if (errno == ENOENT || errno == EIDRM) continue;
          return false;
        }
      } else {
        return false;
      }
      struct sembuf in = {1, 1, SEM_UNDO};
      if (semop(id, &in, 1) != 0) {
        if (errno == EIDRM || errno == EINVAL) continue;
        return false;
      }
      id_ = id;
      registered_pid_ = ProcessId();
      return true;
    }
    return false;
  }

  const int system_key_;
  std::mutex mutex_;
  int id_ = -1;
  pid_t registered_pid_ = 0;
  int failed_id_ = -1;
};

EngineSem g_engine_sem(1112);
EngineSem g_display_sem(2222);
bool g_engine_exit_handler = false;
bool g_display_exit_handler = false;
bool g_display_created = false;
// A process id instead of a flag, so that a forked child, which inherits the value, still runs its
// own release.
pid_t g_engine_sem_destroyed = 0;

// After a normal Corv_Ozmo_Destroy the process id test in Ozmo_destroy_sem makes this exit handler
// do nothing.
void EngineSemAtExit() { Ozmo_destroy_sem(); }
void DisplaySemAtExit() { Ozmo_destroy_display_sem(); }

// ------------------------------------------------------------------ start-up steps

int init_tgd() {
  // Returns 1 on success and -1 on failure. Once opened, the descriptor is closed on every path;
  // only the two mappings are kept.
  const int fd = DevOpen(BLITTER_DEVICE, O_RDWR);
  if (fd < 0) {
    OZMO_TRACE(0, "\nFail to open /dev/veltra2dge\n");
    return -1;
  }
  struct fb_fix_screeninfo fix;
  std::memset(&fix, 0, sizeof fix);
  if (DevIoctl(fd, XOVO_FBIOGET_FSCREENINFO, &fix) != 0) {
    OZMO_TRACE(0, "\nFail to get screen info\n");
    DevClose(fd);
    return -1;
  }
  OZMO_TRACE(6, "\nFIX.smem_len (%x)\n", fix.smem_len);
  OZMO_TRACE(6, "\nFIX.smem_start (%lx)\n", static_cast<unsigned long>(fix.smem_start));
  OZMO_TRACE(6, "\nFIX.mmio_len (%x)\n", fix.mmio_len);
  OZMO_TRACE(6, "\nFIX.mmio_start (%lx)\n", static_cast<unsigned long>(fix.mmio_start));
  // The registers follow the frame buffer in the device's offsets: with a smem_len of 0x4000000,
  // pixels are mapped from offset 0 and registers from 0x4000000.
  void* io = DevMmap(nullptr, fix.mmio_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(fix.smem_len));
  if (io == MAP_FAILED) {
    OZMO_TRACE(0, "\nFail to map mmio\n");
    DevClose(fd);
    return -1;
  }
  root_plane.regBase = static_cast<volatile uint8_t*>(io);
  root_plane.regLen = fix.mmio_len;
  root_plane.mapFlags |= 0x8000;
  OZMO_TRACE(6, "\n maped base io = 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(io)));
  OZMO_TRACE(6, "\nSuccessfully map i/o to virtual address: %lx, size :%x\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(io)), fix.mmio_len);
  root_plane.fbLen = fix.smem_len;
  root_plane.basePhyFB = static_cast<uint32_t>(fix.smem_start);
  void* fb = DevMmap(nullptr, fix.smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (fb == MAP_FAILED) {
    OZMO_TRACE(0, "map frame buffer failed!\n");
    DevClose(fd);
    return -1;
  }
  root_plane.buffer = root_plane.baseFB = static_cast<uint8_t*>(fb);
  // Set only after both mappings exist, because the register helpers rely on this one flag.
  g_mapped = true;
  OZMO_TRACE(6, "root_plane.basePhyFB = 0x%x, length=0x%x\n", root_plane.basePhyFB, root_plane.fbLen);

  g_ge_features_inOzmo = 0;
  uint32_t chip = 0;
  // A failed query does not stop start-up; the feature word just stays 0.
  if (DevIoctl(fd, XOVO_GET_CHIP_TYPE, &chip) != 0) {
    OZMO_TRACE(0, "\n*** *** *** Fail to get chip id from kernel (maybe wrong ge2d_driver version?)\n");
    OZMO_TRACE(0, "*** *** *** default regarded as VeltraproDimo chip\n\n");
  } else {
    OZMO_TRACE(6, "\n*** *** *** chip id = %ld\n\n", static_cast<long>(chip));
    g_ge_features_inOzmo = FeaturesOf(chip);
  }
  DevClose(fd);
  root_plane.attached = 1;
  root_plane.ops = &xovo_tgd;
  OZMO_TRACE(6, "\nInit device successfully\n");
  OZMO_TRACE(6, "root_plane.baseFB = 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(root_plane.baseFB)));
  return 1;
}

void unmap_fbandio() {
  if (!(root_plane.mapFlags & 0x8000)) return;
  // regBase and baseFB keep their old values after the unmapping, so this flag, not a null test,
  // tells whether they may be used.
  g_mapped = false;
  DevMunmap(const_cast<uint8_t*>(root_plane.regBase), root_plane.regLen);
  root_plane.mapFlags &= ~0x8000;
  DevMunmap(root_plane.baseFB, root_plane.fbLen);
}

// Programs an OSD plane from a device record and the surface that holds its pixels; the record
// becomes a copy of the surface record.
void setup_plane_surface(__dev_info* device, __dev_info* surface) {
  // Only geometry and plane numbers pass to the surface. Its buffer and lineLen describe the
  // allocated memory and stay its own. PlaneInfoOf reads these fields, so the copies come first.
  surface->bpp = device->bpp;
  surface->height = device->height;
  surface->planeScale = device->planeScale;
  surface->planeId = device->planeId;
  surface->planeX = device->planeX;
  surface->planeY = device->planeY;
  surface->width = device->width;
  OsdPlaneInfo info;
  PlaneInfoOf(surface, surface->planeId, &info);
  const XovoDriver* ops = static_cast<const XovoDriver*>(surface->ops);
  if (ops) ops->SetPlaneInfo(surface->planeId, &info);
  surface->attached = 1;
  CopySurfaceTo(surface, device);
}

}  // namespace

bool Initialised() { return g_mapped; }

// Does nothing unless Corv_Ozmo_Destroy ran to its end, so a call while the engine is up is
// harmless. Otherwise it drops the surface, context, pattern and font records, and the next
// Corv_Ozmo_Init does the whole start-up again.
void ForgetShutdown() {
  if (!g_destroy_guard) return;
  g_init_guard = false;
  g_destroy_guard = false;
  g_fb_manager = false;
  // Without this, a second shutdown in the same process would find its own id here and skip the
  // semaphore's release.
  g_engine_sem_destroyed = 0;
  ForgetSurfaces();
  ForgetContexts();
  ForgetPatterns();
  FT2Driver.DestroyFont(nullptr);  // every font record, whether current or not
  pFontDriver = nullptr;
}

// planeScale packs two sizes: 0x02D00500 gives a height of 720 and a width of 1280. The record's
// own width and height become the display size.
void PlaneInfoOf(const __dev_info* d, int plane, OsdPlaneInfo* info) {
  std::memset(info, 0, sizeof *info);
  info->plane = static_cast<uint32_t>(plane);
  info->reserved1 = reinterpret_cast<uintptr_t>(d->buffer);
  info->startAddress = PhysOf(d);
  info->pitch = static_cast<uint32_t>(d->lineLen);
  info->bitsPerPixel = static_cast<uint32_t>(d->bpp);
  info->height = d->planeScale >> 16;
  info->width = d->planeScale & 0xFFFF;
  info->displayWidth = static_cast<uint32_t>(d->width);
  info->displayHeight = static_cast<uint32_t>(d->height);
  info->x = static_cast<uint32_t>(d->planeX);
  info->y = static_cast<uint32_t>(d->planeY);
}

// A buffer 0x1000 bytes into the mapping, with a physical base of 0x10000000, gives 0x10001000.
// The pointer must lie inside the mapped frame buffer, or the result means nothing.
uint32_t PhysOf(const __dev_info* d) {
  return static_cast<uint32_t>(d->buffer - root_plane.baseFB) + root_plane.basePhyFB;
}

// Puts the address in 16-byte units into bits 0-21 and the pitch in 16-byte units above them;
// address bit 26 does not fit and goes out through `high`. Address 0x04001000 with a pitch of 1280
// gives 0x100 + 0x14000000 and high true. The pitch must be a multiple of 16, or its low bits
// would change the address.
uint32_t BaseWord(const __dev_info* d, bool* high) {
  const uint32_t phys = PhysOf(d);
  if (high) *high = (phys & (1u << 26)) != 0;
  return ((phys >> 4) & 0x3FFFFF) + (static_cast<uint32_t>(d->lineLen) << 18);
}

// Sets the high-address bit but never clears it, so the command word must have been zeroed before,
// as GetMutexLock4GE does.
void ProgramDestination(__dev_info* d) {
  bool high = false;
  SetGERegD(d, kRegDstBase, BaseWord(d, &high));
  if (high) Cmd() |= kCmdDstHigh;
  // The depth code replaces bits 8 and 9 and leaves the rest of the control word as it was.
  Ctrl() = (Ctrl() & ~(3u << 8)) | (DepthCode(d->bpp) << 8);
}

// Uses the destination's register window, as the source supplies only an address and a pitch. The
// depth stays as ProgramDestination set it.
void ProgramSource(__dev_info* dst, const __dev_info* src) {
  bool high = false;
  SetGERegD(dst, kRegSrcBase, BaseWord(src, &high));
  if (high) Cmd() |= kCmdSrcHigh;
}

void DataPortWrite(__dev_info* d, uint32_t word) { SetGERegD(d, kDataPort, word); }

// Makes SetGERegD's checks once for the whole run, where DataPortWrite would repeat them for each
// word.
void DataPortWriteRun(__dev_info* d, const uint32_t* words, size_t count) {
  if (!d || !g_mapped || !d->regBase || kDataPort + 4 > d->regLen) return;
  sim::WriteRep32(d->regBase + kDataPort, words, count);
}

const XovoDriver* Driver() { return static_cast<const XovoDriver*>(root_plane.ops); }

}  // namespace ozmo

using namespace ozmo;

extern "C" {

int Corv_Ozmo_Init(void) {
  if (g_init_guard) return 1;
  g_init_guard = true;
  // Removes what an earlier run left in the record, since unmap_fbandio keeps the old addresses
  // and lengths.
  std::memset(&root_plane, 0, sizeof root_plane);
  if (init_tgd() != 1) return -1;
  root_plane.attached = 1;
  // The result can be ignored: EngineSem::Op tries to open the set again when a lock is first
  // taken.
  Ozmo_CreateSem();
  if (!g_fb_manager) {
    g_fb_manager = true;
    if (InitFBManagement(&root_plane) != 1) OZMO_TRACE(0, "\nfail to start the frame-buffer manager\n");
    // Clear the frame buffer only when no process holds a block of it: another process's planes
    // and surfaces stay as they are.
    if (QueryFBMaxBlockSize() == root_plane.fbLen) std::memset(root_plane.baseFB, 0x01, root_plane.fbLen);
  }
  InitSurfaceList();
  InitContextList();
  default_ctxid = Corv_Ozmo_NewContext(nullptr);
  if (default_ctxid < 0) {
    OZMO_TRACE(0, "\nFail to get context id\n");
    return -1;
  }
  Corv_Ozmo_SetContext(default_ctxid);
  root_plane.surfId = 0;
  return 1;
}

// Returns 1 when done or already done. Failures after the lock is taken give it back and leave the
// mapping in place.
int Corv_Ozmo_Destroy(void) {
  if (g_destroy_guard) return 1;
  if (!g_mapped) return -1;  // never started
  GetMutexLock4GE(&root_plane);
  if (Corv_Ozmo_FreeContext(default_ctxid) != 1) {
    OZMO_TRACE(0, "\nFail to free context %d\n", default_ctxid);
    ReleaseMutexLock4GE(&root_plane);
    return -1;
  }
  if (init_imagerc) {
    DestroyImageResourceManagement();
    init_imagerc = 0;
  }
  DestroyFBManagement(&root_plane);
  // The engine semaphore is already held here. Corv_Ozmo_DestroyFont would take it again and,
  // outside a batch, wait for itself.
  if (Ozmo_DestroyFont_NoWait() == -1) {
    ReleaseMutexLock4GE(&root_plane);
    return -1;
  }
  g_destroy_guard = true;
  // Must come before Ozmo_destroy_sem. Once the process is counted out, an unlock would open a set
  // anew and raise its lock from 1 to 2.
  ReleaseMutexLock4GE(&root_plane);
  Ozmo_destroy_sem();
  unmap_fbandio();
  return 1;
}

__dev_info* get_root_plane(void) { return &root_plane; }

void clone_dev(const __dev_info* source, __dev_info* destination) {
  if (!source || !destination) return;
  destination->regBase = source->regBase;
  destination->regLen = source->regLen;
  destination->baseFB = source->baseFB;
  destination->fbLen = source->fbLen;
  destination->basePhyFB = source->basePhyFB;
}

int Corv_Ozmo_InitHW(__dev_info* device) { return Ozmo_InitHW_EXT(device, 0); }
int Corv_Ozmo_ReInitHW(__dev_info* device) { return Ozmo_InitHW_EXT(device, 1); }

// InitPlane picks the path: 1 is an invalid plane, 0 a plane set up for the first time, anything
// else a plane already in use. Returns 1 on success, -1 on failure and -2 for a plane in use when
// reinitialise is 0.
int Ozmo_InitHW_EXT(__dev_info* device, int reinitialise) {
  if (!device) {
    std::printf("\n\n########## invalid dev when call Ozmo_InitHW/ReInitHW\n");
    return -1;
  }
  if (!g_mapped) return -1;
  const int result = xovo_tgd.InitPlane(device->planeId);
  if (result == 1) {
    std::printf("\n\n########## plane_id(%d) is invalid in dev when call Ozmo_InitHW/ReInitHW\n\n", device->planeId);
    return -1;
  }
  if (result == 0) {
    __dev_info* surface = nullptr;
    if (Corv_Ozmo_NewSurf(device->width, device->height, device->bpp, &surface) < 0) {
      std::printf("\n\n########## fail in Ozmo_InitHW_EXT because Corv_Ozmo_NewSurf fail\n");
      // Gives the plane back; otherwise the next call would find it in use without a surface and
      // end in the fatal error below.
      xovo_tgd.DestoryPlane(device->planeId);
      return -1;
    }
    setup_plane_surface(device, surface);
    Corv_Ozmo_SetOSDPlaneColorKey(device->planeId, 0x080808, 0, 2);
    return 1;
  }
  __dev_info* surface = find_surf_4plane(device->planeId);
  if (!surface) {
    std::printf("\n\n########## fatal error in Ozmo_InitHW_EXT line: %d\n\n", __LINE__);
    return -1;
  }
  if (!reinitialise) {
    CopySurfaceTo(surface, device);
    OZMO_TRACE(0, "Try initialize a Plane which has been initialized!\n");
    return -2;
  }
  if (device->width != surface->width || device->height != surface->height || device->bpp != surface->bpp) {
    // Rounds the line up to the 16 bytes that BaseWord needs: 725 pixels at 16 bits are 1450
    // bytes, which become 1456. The 64-bit type keeps a large width from overflowing.
    const int64_t line = ((int64_t(device->width) * device->bpp / 8) + 15) & ~int64_t(15);
    // Keeps line times height within 31 bits. A height of 0 or less divides by 1 here and is
    // refused by the last test.
    if (line <= 0 || line > 0x7FFFFFFF / (device->height > 0 ? device->height : 1) || device->height <= 0) {
      std::printf("\n\n########## fail in Ozmo_InitHW_EXT because Corv_Ozmo_NewSurf fail\n");
      return -1;
    }
    device->lineLen = static_cast<int32_t>(line);
    // A large enough surface is kept with a new pitch. One made for 1280x720 at 32 bits has
    // 3686400 bytes, so 720x576 at 32 bits, needing 1658880, reuses it.
    if (int64_t(surface->size) < line * device->height) {
      // Saved now because the surface record may not be read after Corv_Ozmo_FreeSurf.
      const int planeId = surface->planeId;
      if (Corv_Ozmo_FreeSurf(surface->surfId) != 1) {
        std::printf("\n\n########## fail in Ozmo_InitHW_EXT because Corv_Ozmo_FreeSurf fail\n");
        return -1;
      }
      surface = nullptr;
      if (Corv_Ozmo_NewSurf(device->width, device->height, device->bpp, &surface) < 0) {
        std::printf("\n\n########## fail in Ozmo_InitHW_EXT because Corv_Ozmo_NewSurf fail\n");
        xovo_tgd.DestoryPlane(planeId);
        return -1;
      }
    } else {
      surface->lineLen = device->lineLen;
    }
  }
  setup_plane_surface(device, surface);
  OZMO_TRACE(6, "Reinitialize Plane!\n");
  return 1;
}

int Corv_Ozmo_DestroyHW(__dev_info* device) {
  if (!device) {
    OZMO_TRACE(2, "invalid dev\n");
    return -1;
  }
  if (!KnownDev(device) || device == &root_plane) {
    OZMO_TRACE(0, "invalid dev\n");
    return -1;
  }
  GetMutexLock4GE(device);
  xovo_tgd.DestoryPlane(device->planeId);
  ReleaseMutexLock4GE(device);
  return Ozmo_FreeSurf_By_DevInfo(device);
}

// The window calls and Corv_Ozmo_RegSigHandler do no work and report success.
int Corv_Ozmo_CreateWindow(void*) { return 1; }
int Corv_Ozmo_DestoryWindow(void*) { return 1; }
int Corv_Ozmo_ShowWindow(void*) { return 1; }
int Corv_Ozmo_RaiseWindow(void*) { return 1; }
int Corv_Ozmo_LowerWindow(void*) { return 1; }
int Corv_Ozmo_RegSigHandler(void*) { return 1; }

// Takes the semaphore before waiting, as another process may start engine work until then. The
// lock is not recursive: outside a batch, a second call on the same thread waits for itself.
int GetMutexLock4GE(__dev_info* device) {
  Ozmo_SemaphoreLock();
  WaitGeIdle(device);
  Cmd() = 0;
  Ctrl() &= ~kCtrlAlphaSel;
  return 0;
}

// Does not wait for the engine to finish; the next GetMutexLock4GE does that.
int ReleaseMutexLock4GE(__dev_info*) {
  Cmd() = 0;
  Ctrl() &= ~kCtrlAlphaSel;
  Ozmo_SemaphoreUnLock();
  return 0;
}

// For work that needs exclusion but no idle engine, such as font calls. The command and control
// words stay untouched.
int GetMutexLock4GE_NoWait(__dev_info*) {
  Ozmo_SemaphoreLock();
  return 0;
}

int ReleaseMutexLock4GE_NoWait(__dev_info*) {
  Ozmo_SemaphoreUnLock();
  return 0;
}

// The loop is bounded because the caller may hold the semaphore, and a stuck engine would then
// block every process that wants it.
void WaitGeIdle(__dev_info* device) {
  if (!device || !g_mapped || !device->regBase) return;
  for (int round = 0; round < 350000; round++) {
    bool idle = true;
    // Idle means five status reads in a row with bit 0x80 clear; one busy read ends the round.
    for (int i = 0; i < 5 && idle; i++) idle = (GetGERegD(device, kRegStatus) & 0x80) == 0;
    if (idle) return;
  }
  // The engine stays busy: reset it (the plane driver does this only once plane 8 is set up).
  const XovoDriver* ops = static_cast<const XovoDriver*>(device->ops);
  if (!ops) ops = Driver();
  if (ops) ops->GEReset(8);
}

// Drops a write outside the window or before the mapping. GetGERegD returns 0 in those cases.
void SetGERegD(__dev_info* device, uint32_t offset, uint32_t value) {
  if (!device || !g_mapped || !device->regBase || offset + 4 > device->regLen) return;
  sim::Write32(device->regBase + offset, value);
}

uint32_t GetGERegD(__dev_info* device, uint32_t offset) {
  if (!device || !g_mapped || !device->regBase || offset + 4 > device->regLen) return 0;
  return sim::Read32(device->regBase + offset);
}

// Repeats a pixel across the word: 0x1F at 8 bits becomes 0x1F1F1F1F, 0xF800 at 16 bits
// 0xF800F800. The mask keeps higher bits out of the neighbouring copies.
uint32_t GEColorVal(uint32_t colour, int bpp) {
  if (bpp == 8) return (colour & 0xFF) * 0x01010101u;
  if (bpp == 15 || bpp == 16) return (colour & 0xFFFF) * 0x00010001u;
  return colour;
}

void ResetGE(void) {}

int Ozmo_CreateSem(void) {
  if (g_engine_sem.Open() != 0) {
    OZMO_TRACE(0, "Create or Get Semaphore failed!\n");
    return -1;
  }
  if (!g_engine_exit_handler) {
    g_engine_exit_handler = true;
    std::atexit(EngineSemAtExit);
  }
  return 0;
}

int Ozmo_CreateDisplaySem(void) {
  if (g_display_sem.Open() != 0) {
    OZMO_TRACE(0, "Create or Get Semaphore failed!\n");
    return -1;
  }
  g_display_created = true;
  if (!g_display_exit_handler) {
    g_display_exit_handler = true;
    std::atexit(DisplaySemAtExit);
  }
  return 0;
}

// Returns 0 even on failure, which shows only in the trace.
int Ozmo_SemaphoreLock(void) {
  if (t_batch_holds) return 0;
  if (!g_engine_sem.Op(-1)) OZMO_TRACE(0, "Ozmo_SemaphoreLock -- error:%s\n", std::strerror(errno));
  else if (t_batch_lazy && g_mapped) t_batch_holds = true;  // kept to the lazy batch's end
  return 0;
}

int Ozmo_SemaphoreUnLock(void) {
  // Corv_Ozmo_EndBatch has to clear t_batch_holds before it unlocks, or this test would keep the
  // semaphore held.
  if (t_batch_holds) return 0;
  if (!g_engine_sem.Op(1)) OZMO_TRACE(0, "Ozmo_SemaphoreUnLock -- error: %s\n", std::strerror(errno));
  return 0;
}

int Ozmo_DisplaySemaphoreLock(void) {
  if (!g_display_created) Ozmo_CreateDisplaySem();
  if (!g_display_sem.Op(-1)) OZMO_TRACE(0, "error:%s\n", std::strerror(errno));
  return 0;
}

int Ozmo_DisplaySemaphoreUnLock(void) {
  if (!g_display_sem.Op(1)) OZMO_TRACE(0, "error: %s\n", std::strerror(errno));
  return 0;
}

// The depth is counted even when the engine is not mapped, so that each begin still matches an
// end. Nested calls take nothing.
int Corv_Ozmo_BeginBatch(void) {
  ProcessId();  // a child forked inside the batch forgets it
  if (t_batch_depth++ > 0 || !g_mapped) return 0;
  Ozmo_SemaphoreLock();
  // Set after the lock call, which returns without locking while this is true.
  t_batch_holds = true;
  return 0;
}

// Takes no lock itself, so a batch without engine work leaves the semaphore alone. Inside another
// batch it only adds to the depth.
int Corv_Ozmo_BeginLazyBatch(void) {
  ProcessId();
  if (t_batch_depth++ == 0) t_batch_lazy = true;
  return 0;
}

// Returns -1 without an open batch. Only the outermost end gives the semaphore back.
int Corv_Ozmo_EndBatch(void) {
  if (t_batch_depth == 0) return -1;
  if (--t_batch_depth > 0) return 0;
  t_batch_lazy = false;
  if (t_batch_holds) {
    t_batch_holds = false;
    Ozmo_SemaphoreUnLock();
  }
  return 0;
}

int Ozmo_destroy_sem(void) {
  if (g_engine_sem_destroyed == getpid()) return 1;
  g_engine_sem_destroyed = getpid();
  if (!g_engine_sem.Release()) OZMO_TRACE(0, "Error release semaphore %d \n", g_engine_sem.failed_id());
  return 1;
}

void Ozmo_destroy_display_sem(void) {
  if (!g_display_sem.Release()) OZMO_TRACE(0, "Error release semaphore %d \n", g_display_sem.failed_id());
}

}  // extern "C"
