// Surfaces: device records on frame-buffer blocks, their list and ids, attaching them to planes,
// and plain copies from CPU memory through the engine's data port.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "internal.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_surface";

// Circular list whose head points at itself when empty; the walks below stop on reaching the head
// again, not on null.
OzmoListHead root_surf_list = {&root_surf_list, &root_surf_list};
// Next surface id. It only grows until ForgetSurfaces sets it back to 0, so a freed id is not
// handed out again in between.
int nr_max_surf = 0;
// Guards the surface list and the caller records below within this process.
std::recursive_mutex g_mutex;
// Callers' records that plane set-up filled with a copy of a surface record: record -> surface id.
std::unordered_map<const __dev_info*, int> g_aliases;

__dev_info* FromLink(OzmoListHead* link) { return Container<__dev_info>(link, offsetof(__dev_info, link)); }

// Compares addresses and never reads through d, so it can be asked about a pointer whose record
// may already be gone. The caller holds g_mutex.
bool InList(const __dev_info* d) {
  for (OzmoListHead* l = root_surf_list.next; l != &root_surf_list; l = l->next)
    if (FromLink(l) == d) return true;
  return false;
}

__dev_info* FindLocked(int id) {
  for (OzmoListHead* l = root_surf_list.next; l != &root_surf_list; l = l->next)
    if (FromLink(l)->surfId == id) return FromLink(l);
  return nullptr;
}

// erase returns the following iterator, so the loop must advance only when nothing was erased.
void DropAliasesOf(int id) {
  for (auto it = g_aliases.begin(); it != g_aliases.end();)
    it = it->second == id ? g_aliases.erase(it) : std::next(it);
}

// Returns a surface's block and forgets it; the caller holds the engine lock and g_mutex.
void ReleaseSurface(__dev_info* s) {
  // Undoes the address calculation in Corv_Ozmo_NewSurf: block 8192 was placed at baseFB + 4096,
  // and 4096 + 4096 gives 8192 again. The aliases go before the record is freed because their
  // removal needs its surfId.
  if (s->buffer) FreeFB(static_cast<uint32_t>(s->buffer - s->baseFB) + 4096);
  s->buffer = nullptr;
  DropAliasesOf(s->surfId);
  ListDel(&s->link);
  std::free(s);
}

}  // namespace

// Accepts the root plane, a listed surface, or a caller's copy whose surface still exists. The
// address is looked up without being dereferenced, so the public functions call this before
// reading any field of a record they are handed.
bool KnownDev(const __dev_info* d) {
  if (!d || !Initialised()) return false;
  if (d == &root_plane) return true;
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (InList(d)) return true;
  auto it = g_aliases.find(d);
  return it != g_aliases.end() && FindLocked(it->second) != nullptr;
}

// A listed surface needs no alias and gets none. Filling the same caller record again replaces the
// id it stood for.
void AddAlias(const __dev_info* d, int id) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!InList(d)) g_aliases[d] = id;
}

void DropAlias(const __dev_info* d) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_aliases.erase(d);
}

// Copying a surface onto itself is skipped. The copy's link field is copied too, but the copy is
// not on the list; only its alias makes KnownDev accept it.
void CopySurfaceTo(const __dev_info* surface, __dev_info* record) {
  if (record == surface) return;
  std::memcpy(record, surface, sizeof *record);
  AddAlias(record, surface->surfId);
}

// Empties the list without freeing records still on it; ForgetSurfaces is the one that frees them.
void InitSurfaceList() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ListInit(&root_surf_list);
  g_aliases.clear();
}

// Frees the records themselves but makes no FreeFB call for their blocks. Restarting the ids at 0
// fits with the aliases being cleared, since an old alias could otherwise match a new surface.
void ForgetSurfaces() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  while (root_surf_list.next != &root_surf_list) {
    __dev_info* s = FromLink(root_surf_list.next);
    ListDel(&s->link);
    std::free(s);
  }
  g_aliases.clear();
  nr_max_surf = 0;
}

}  // namespace ozmo

using namespace ozmo;

extern "C" {

// g_mutex is released on return, so the caller must see to it that the surface is not freed while
// the pointer is in use.
__dev_info* find_surf(int id) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return FindLocked(id);
}

// Several surfaces may carry the same plane number; the first in list order is returned, and new
// ones are appended at the tail.
__dev_info* find_surf_4plane(int plane) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  for (OzmoListHead* l = root_surf_list.next; l != &root_surf_list; l = l->next)
    if (FromLink(l)->planeId == plane) return FromLink(l);
  return nullptr;
}

// Takes the engine lock before g_mutex, as the free functions do; keep that order, since the
// reverse in one place could deadlock. Returns the new id, which can be 0, so failure is -1 and
// not zero.
int Corv_Ozmo_NewSurf(int width, int height, int bitsPerPixel, __dev_info** description) {
  if (!Initialised()) return -1;
  GetMutexLock4GE(&root_plane);
  std::unique_lock<std::recursive_mutex> lock(g_mutex);
  const int id = nr_max_surf++;
  // A size whose block cannot be described (negative, or past 32 bits) gets no block.
  const int64_t line = ((int64_t(width) * bitsPerPixel) >> 3) + 15;
  // Rounds the line up to a multiple of 16 bytes. Width 100 at 16 bits is 200 bytes; 215 masked
  // gives 208, and 50 lines then need 10400 bytes.
  const int64_t lineLen = line & ~int64_t(15);
  const int64_t size = lineLen * height;
  auto* s = static_cast<__dev_info*>(std::calloc(1, sizeof(__dev_info)));
  // Sizes are checked together with the allocation so one exit handles both; free accepts null.
  // The id taken above is used up even when this fails.
  if (!s || width <= 0 || height <= 0 || bitsPerPixel <= 0 || size <= 0 || size > 0x7FFFFFFF) {
    std::free(s);
    lock.unlock();
    ReleaseMutexLock4GE(&root_plane);
    return -1;
  }
  s->width = width;
  s->height = height;
  s->bpp = bitsPerPixel;
  s->surfId = id;
  s->mapFlags = 0;
  s->lineLen = static_cast<int32_t>(lineLen);
  s->size = static_cast<int32_t>(size);
  const uint32_t block = AllocateFB(static_cast<uint32_t>(size));
  if (block == 0) {
    std::free(s);
    lock.unlock();
    ReleaseMutexLock4GE(&root_plane);
    return -1;
  }
  // Block numbers run 4096 ahead of the offset into the frame buffer, so block 4096 sits at baseFB
  // and 0 is left to mean failure.
  s->buffer = root_plane.baseFB + block - 4096;
  clone_dev(&root_plane, s);
  s->ops = root_plane.ops;
  ListAddTail(&s->link, &root_surf_list);
  s->attached = 1;
  if (description) *description = s;
  lock.unlock();
  ReleaseMutexLock4GE(&root_plane);
  return id;
}

int Corv_Ozmo_FreeSurf(int id) {
  if (!Initialised()) return -1;
  GetMutexLock4GE(&root_plane);
  int result = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (__dev_info* s = FindLocked(id)) {
      ReleaseSurface(s);
      result = 1;
    }
  }
  ReleaseMutexLock4GE(&root_plane);
  return result;
}

int Ozmo_FreeSurf_By_DevInfo(__dev_info* device) {
  // The root plane is excluded explicitly because KnownDev accepts it, yet it is not a surface
  // that can be freed.
  if (!device || device == &root_plane || !KnownDev(device)) return -1;
  GetMutexLock4GE(&root_plane);
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (InList(device)) {
      ReleaseSurface(device);
    } else {
      // A caller's copy: free the surface record it copies, and the caller's record.
      auto it = g_aliases.find(device);
      if (it != g_aliases.end()) {
        if (__dev_info* s = FindLocked(it->second)) ReleaseSurface(s);
        g_aliases.erase(device);
      }
      std::free(device);
    }
  }
  ReleaseMutexLock4GE(&root_plane);
  return 1;
}

// Fills the plane's description from the record, so the buffer must be set beforehand. The
// InitPlane result is ignored, as the plane may already be set up.
int Corv_Ozmo_AttachSurf2HWPlane(int plane, __dev_info* device) {
  if (!device || !KnownDev(device) || !device->buffer) {
    OZMO_TRACE(0, "Corv_Ozmo_AttachSurf2HW: unallocated surf found!");
    return -1;
  }
  device->planeId = plane;
  xovo_tgd.InitPlane(plane);
  OsdPlaneInfo info;
  PlaneInfoOf(device, plane, &info);
  xovo_tgd.SetPlaneInfo(plane, &info);
  Corv_Ozmo_SetOSDPlaneColorKey(plane, 0x080808, 0, 2);
  device->attached = 1;
  return 1;
}

int Corv_Ozmo_ShowSurf(int plane, __dev_info* device, int x, int y) {
  if (!device || !KnownDev(device)) {
    OZMO_TRACE(0, "Bitmap is NULL\n");
    return -1;
  }
  GetMutexLock4GE(device);
  // Address and size are taken from the listed surface, not from the caller's record, which may be
  // a copy.
  __dev_info* s = find_surf(device->surfId);
  if (!s) {
    OZMO_TRACE(0, "Bitmap is NULL\n");
    ReleaseMutexLock4GE(device);
    return -1;
  }
  OZMO_TRACE(6, "\n Surface %lx , bpp %x, x %x, y %x, linelen %x\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s->buffer)), s->bpp, s->width, s->height, s->lineLen);
  // Both calls return 1 in every case, so a shown surface yields 2.
  const int r = Corv_Ozmo_SetStartAddr(plane, s->buffer) + Ozmo_SetPlaneWindow(plane, x, y, s->width, s->height);
  ReleaseMutexLock4GE(device);
  return r;
}

int Ozmo_ShmToDevCopy_with_colorkey(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                                    __dev_info* target, int x, int y, int key) {
  if (!target || !KnownDev(target)) {
    OZMO_TRACE(0, "NULL pointer\n");
    return -1;
  }
  (void)bitsPerPixel;  // the engine takes pixels at the destination's depth
  // Nothing to draw, or no source: no operation is started (one would wait for words forever).
  if (width <= 0 || height <= 0 || pitch <= 0 || !pixels) return 1;
  // pitch is in bytes and the port takes 32-bit words: 10 rows of pitch 32 make 80 words.
  const int64_t words = int64_t(height) * pitch / 4;
  GetMutexLock4GE(target);
  ProgramDestination(target);
  // Clip to the destination surface (right and bottom exclusive).
  SetGERegD(target, kRegClipLT, 0);
  SetGERegD(target, kRegClipRB, (uint32_t(target->width) << 16) + uint32_t(target->height));
  // A key of -1 means no colour key, which is how the plain copy calls this function. Otherwise
  // the key is converted for the target's depth before it is loaded.
  if (key != -1) {
    SetGERegD(target, kRegSrcKey0, GEColorVal(uint32_t(key), target->bpp));
    Cmd() |= 0x40001000;
  } else {
    Cmd() |= 0x40000000;
  }
  Ctrl() = (Ctrl() & ~(0xFFu << 24)) | (0xCCu << 24);
  SetGERegD(target, kRegCommand, Cmd());
  // y is cut to 13 bits because a negative value would otherwise set the upper half and destroy x:
  // -1 becomes 0x1FFF.
  SetGERegD(target, kRegDstPos, (uint32_t(x) << 16) | (uint32_t(y) & 0x1FFF));
  SetGERegD(target, kRegSize, (uint32_t(width) << 16) + uint32_t(height));
  // The operation goes into the low three bits of the written value only; the kept control word is
  // not changed. The pixel words follow after this write.
  SetGERegD(target, kRegControl, (Ctrl() & ~7u) | kCtrlOpRect);
  DataPortWriteRun(target, pixels, size_t(words));
  ReleaseMutexLock4GE(target);
  OZMO_TRACE(5, "Exiting...\n");
  return 1;
}

int Corv_Ozmo_ShmToDevCopy(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                           __dev_info* target, int x, int y) {
  return Ozmo_ShmToDevCopy_with_colorkey(pixels, width, height, bitsPerPixel, pitch, target, x, y, -1);
}

int Corv_Ozmo_ShmToDevCopyWithByteSwitchingWithColorKey(unsigned int* pixels, int width, int height,
                                                        int bitsPerPixel, int pitch, __dev_info* target, int x,
                                                        int y, int key) {
  // The set's CPU reads a byte stream into words most significant byte first and swaps them so
  // the engine sees the stream in memory order; this host's CPU already reads them that way.
  const bool swap = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  // Has to give the same word count as the copy, and is 0 for a null source or non-positive sizes
  // so that swapping touches nothing.
  const int count = (pixels && height > 0 && pitch > 0) ? int(int64_t(height) * pitch / 4) : 0;
  if (swap) swap_word_bytes(pixels, count);
  Ozmo_ShmToDevCopy_with_colorkey(pixels, width, height, bitsPerPixel, pitch, target, x, y, key);
  // The swap works in place, so a second pass restores the caller's pixels. The buffer must
  // therefore be writable when swapping is on.
  if (swap) swap_word_bytes(pixels, count);
  return 1;
}

int Corv_Ozmo_ShmToDevCopyWithByteSwitching(unsigned int* pixels, int width, int height, int bitsPerPixel,
                                            int pitch, __dev_info* target, int x, int y) {
  return Corv_Ozmo_ShmToDevCopyWithByteSwitchingWithColorKey(pixels, width, height, bitsPerPixel, pitch, target, x,
                                                             y, -1);
}

// Its own inverse: 0x11223344 becomes 0x44332211 and back. Null or a count of 0 or less does
// nothing.
void swap_word_bytes(unsigned int* words, int count) {
  if (!words) return;
  for (int i = 0; i < count; i++) words[i] = __builtin_bswap32(words[i]);
}

}  // extern "C"
