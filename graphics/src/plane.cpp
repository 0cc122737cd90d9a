// The OSD planes: the plane driver table (one ioctl of the blitter driver per operation) and the
// public plane functions.
#include <fcntl.h>

#include <cstring>
#include <mutex>

#include "imagepool.h"
#include "internal.h"
#include "kshim/devcall.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_xovo";

// One object per plane, reached through get_gd_obj, which maps public planes 8 to 11 onto entries
// 0 to 3.
PlaneObject xovo_gd_obj[4];

// Results of the driver table. They share one int with the ioctl's own result and with -1 for bad
// arguments, so callers compare against the exact code they care about.
enum { kOk = 0, kUnknown = 1, kAlready = 2, kNotSetUp = 3, kNoDevice = 4 };

// Opens the node, runs one ioctl, closes it. kNoDevice when the node cannot be opened.
int Ioctl(unsigned long code, void* record, bool short_message = false) {
  // The node is opened afresh for each operation, so no descriptor is kept between calls and every
  // return path after a successful open goes through DevClose.
  const int fd = DevOpen(BLITTER_DEVICE, O_RDWR);
  if (fd < 0) {
    if (short_message) OZMO_TRACE(0, "Fail to open /dev/veltra2dge\n");
    else OZMO_TRACE(0, "\nFail to open /dev/veltra2dge\n");
    return kNoDevice;
  }
  const int r = DevIoctl(fd, code, record);
  DevClose(fd);
  return r;
}

// The plane object of a set-up plane: kUnknown / kNotSetUp in *result otherwise.
PlaneObject* SetUp(int plane, int* result) {
  // On success *result is not written, so callers must test the returned pointer before they look
  // at their result variable.
  PlaneObject* o = get_gd_obj(plane);
  if (!o) {
    *result = kUnknown;
    return nullptr;
  }
  if (!o->initialised) {
    *result = kNotSetUp;
    return nullptr;
  }
  return o;
}

int Xovo_GetCapacity(int32_t* out) {
  if (out) {
    out[0] = 4;
    out[1] = 32;
  }
  return kOk;
}

// Only flips the flag; the driver is not called. A second call gives kAlready, which callers that
// merely need the plane usable treat as fine.
int Xovo_InitPlane(int plane) {
  PlaneObject* o = get_gd_obj(plane);
  if (!o) return kUnknown;
  if (o->initialised) return kAlready;
  o->initialised = 1;
  return kOk;
}

// Clears the flag alone. The remembered plane info, colour key and shown state stay in the object,
// but operations that go through SetUp refuse the plane until InitPlane runs again.
int Xovo_DestoryPlane(int plane) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  if (!o) return r;
  o->initialised = 0;
  return kOk;
}

// The remembered state follows the request unless the node could not be opened, in which case the
// driver never saw it.
int xovo_plane_present(PlaneObject* o, int on) {
  PlaneValue v = {static_cast<uint32_t>(o->index), static_cast<uint32_t>(on)};
  const int r = Ioctl(XOVO_SHOW_PLANE, &v);
  if (r == kNoDevice) return r;
  o->shown = on;
  return r;
}

int Xovo_Show(int plane) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  return o ? xovo_plane_present(o, 1) : r;
}

int Xovo_Hide(int plane) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  return o ? xovo_plane_present(o, 0) : r;
}

// The caller's record is changed: its plane field is overwritten with the driver index, so
// whatever the caller put there is irrelevant. For public plane 10 the driver sees 2.
int Xovo_SetPlaneInfo(int plane, OsdPlaneInfo* info) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  if (!o) return r;
  if (!info) return -1;
  info->plane = static_cast<uint32_t>(o->index);
  r = Ioctl(XOVO_SET_PLANE_INFO, info);
  if (r != kNoDevice) o->info = *info;
  return r;
}

// The object's copy is refreshed only when the ioctl returned 0, so a failed read cannot replace
// the last known description.
int Xovo_GetPlaneInfo(int plane, OsdPlaneInfo* info) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  if (!o) return r;
  if (!info) return -1;
  info->plane = static_cast<uint32_t>(o->index);
  r = Ioctl(XOVO_GET_PLANE_INFO, info);
  if (r == 0) o->info = *info;
  return r;
}

// Palettes go to the driver as four tables of 16-bit values indexed from the first entry: red,
// green and blue shifted left by 8, transparency unshifted. At most 256 entries from an entry
// below 256.
bool PaletteRange(int first, int* count) {
  // Clips the count in place instead of rejecting it. With first 250 and count 10, 256 - 250
  // leaves 6 entries. A count of 0 passes and yields an empty range.
  if (first < 0 || first > 255 || *count < 0) return false;
  if (*count > 256 - first) *count = 256 - first;
  return true;
}

// The driver's palette record over four tables indexed from the first entry.
PlaneCmap Cmap(const PlaneObject* o, int first, int count, uint16_t* red, uint16_t* green, uint16_t* blue,
               uint16_t* transp) {
  // The record only points at the four tables, so they must outlive the ioctl. Both callers keep
  // them as local arrays until Ioctl has returned.
  PlaneCmap map;
  std::memset(&map, 0, sizeof map);
  map.plane = static_cast<uint32_t>(o->index);
  map.cmap.start = static_cast<uint32_t>(first);
  map.cmap.len = static_cast<uint32_t>(count);
  map.cmap.red = red;
  map.cmap.green = green;
  map.cmap.blue = blue;
  map.cmap.transp = transp;
  return map;
}

// Looks the plane up directly rather than through SetUp so that each failure gets its own trace
// message; the result codes are the same.
int Xovo_SetPalette(int plane, int first, int count, const OzmoPaletteEntry* entries) {
  PlaneObject* o = get_gd_obj(plane);
  if (!o) {
    OZMO_TRACE(0, "Fail to get GDObj\n");
    return kUnknown;
  }
  if (!o->initialised) {
    OZMO_TRACE(0, "Fail to init plane\n");
    return kNotSetUp;
  }
  // PaletteRange has to run before the loop: it caps count at 256, the size of the local tables.
  // Table index 0 stands for palette entry first, not for entry 0.
  if (!entries || !PaletteRange(first, &count)) return -1;
  uint16_t red[256], green[256], blue[256], transp[256];
  for (int k = 0; k < count; k++) {
    // An 8-bit 0x80 becomes 0x8000 here, and GetPalette shifts it back down by 8. Transparency is
    // carried as it is in both directions.
    red[k] = uint16_t(entries[k].red << 8);
    green[k] = uint16_t(entries[k].green << 8);
    blue[k] = uint16_t(entries[k].blue << 8);
    transp[k] = entries[k].transparency;
  }
  PlaneCmap map = Cmap(o, first, count, red, green, blue, transp);
  return Ioctl(XOVO_SET_PALETTE, &map);
}

// The caller's entries are written only after the ioctl returned 0. When the range was clipped,
// only the clipped number of entries is filled and the rest of the caller's array is left alone.
int Xovo_GetPalette(int plane, int first, int count, OzmoPaletteEntry* entries) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  if (!o) return r;
  if (!entries || !PaletteRange(first, &count)) return -1;
  // The tables start at zero so that a slot the driver does not fill reads as 0 rather than as
  // stack contents.
  uint16_t red[256] = {}, green[256] = {}, blue[256] = {}, transp[256] = {};
  PlaneCmap map = Cmap(o, first, count, red, green, blue, transp);
  r = Ioctl(XOVO_GET_PALETTE, &map);
  if (r != 0) return r;
  for (int k = 0; k < count; k++) {
    entries[k].red = uint8_t(red[k] >> 8);
    entries[k].green = uint8_t(green[k] >> 8);
    entries[k].blue = uint8_t(blue[k] >> 8);
    entries[k].transparency = uint8_t(transp[k]);
  }
  return r;
}

// The colour-key ioctls run under the display semaphore.
int KeyIoctl(unsigned long code, ColorKeyInfo* record) {
  // The semaphore is held across open, ioctl and close. Ioctl reports failures by return value, so
  // the unlock below is reached on the failed-open path too.
  Ozmo_DisplaySemaphoreLock();
  const int r = Ioctl(code, record);
  Ozmo_DisplaySemaphoreUnLock();
  return r;
}

// Only a node that cannot be opened is reported as a failure. Any other ioctl result is turned
// into kOk and the key and mode are remembered in the object.
int Xovo_SetColorKey(int plane, uint32_t key, uint8_t mode) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  if (!o) return r;
  ColorKeyInfo k;
  std::memset(&k, 0, sizeof k);
  k.plane = static_cast<uint32_t>(o->index);
  k.key = key;
  k.mode = mode;
  r = KeyIoctl(XOVO_SET_COLOR_KEY, &k);
  if (r == kNoDevice) return r;
  o->colorKey = static_cast<int32_t>(key);
  o->colorKeyMode = mode;
  return kOk;
}

// The record is zeroed first, so a field the driver leaves alone comes back as 0. Both outputs may
// be null; the object's remembered key and mode are refreshed either way.
int Xovo_GetColorKey(int plane, uint32_t* key, uint8_t* mode) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  if (!o) return r;
  ColorKeyInfo k;
  std::memset(&k, 0, sizeof k);
  k.plane = static_cast<uint32_t>(o->index);
  r = KeyIoctl(XOVO_GET_COLOR_KEY, &k);
  if (r == kNoDevice) return r;
  if (key) *key = k.key;
  if (mode) *mode = k.mode;
  o->colorKey = static_cast<int32_t>(k.key);
  o->colorKeyMode = k.mode;
  return kOk;
}

// Needs a valid plane number but not a set-up plane, and leaves the remembered key and mode
// untouched: switching is separate from choosing the key.
int Xovo_SwitchColorKey(int plane, int on) {
  PlaneObject* o = get_gd_obj(plane);
  if (!o) return kUnknown;
  ColorKeyInfo k;
  std::memset(&k, 0, sizeof k);
  k.plane = static_cast<uint32_t>(o->index);
  k.enable = static_cast<uint32_t>(on);
  const int r = KeyIoctl(XOVO_SWITCH_COLOR_KEY, &k);
  return r == kNoDevice ? r : kOk;
}

// The plane field is filled in here, which is why GetReg and SetReg can pass 0 for it. The ioctl's
// own result is returned unchanged.
int Xovo_GetPlaneRegValue(int plane, PlaneRegister* reg) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  if (!o) return r;
  if (!reg) return -1;
  reg->plane = static_cast<uint32_t>(o->index);
  return Ioctl(XOVO_GET_PLANE_REG, reg);
}

int Xovo_SetPlaneRegValue(int plane, PlaneRegister* reg) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  if (!o) return r;
  if (!reg) return -1;
  reg->plane = static_cast<uint32_t>(o->index);
  return Ioctl(XOVO_SET_PLANE_REG, reg);
}

// An operation with a {plane, value} record; `by_index`: the record names the driver index, else
// the plane id as given. The result is 0 unless the node cannot be opened.
int ValueOp(unsigned long code, uint32_t plane, uint32_t value, bool short_message) {
  // The plane number goes into the record as given, so each caller decides what the driver sees:
  // the index 0 to 3 from a plane object, or the caller's raw number.
  PlaneValue v = {plane, value};
  const int r = Ioctl(code, &v, short_message);
  return r == kNoDevice ? r : kOk;
}

int Xovo_SetPlaneFIFOLevel(int plane, int level) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  return o ? ValueOp(XOVO_SET_FIFO_LEVEL, uint32_t(o->index), uint32_t(level), true) : r;
}

int Xovo_SwitchPlaneNewMode(int plane, int mode) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  return o ? ValueOp(XOVO_SWITCH_NEW_MODE, uint32_t(o->index), uint32_t(mode), true) : r;
}

int Xovo_GEReset(int plane) {
  int r;
  PlaneObject* o = SetUp(plane, &r);
  return o ? ValueOp(XOVO_GE_RESET, uint32_t(o->index), 0, true) : r;
}

// Checks the plane number only, so a plane can be put on top before InitPlane has been called for
// it.
int Xovo_PutOSDTop(int plane) {
  PlaneObject* o = get_gd_obj(plane);
  return o ? ValueOp(XOVO_PUT_OSD_TOP, uint32_t(o->index), 0, true) : kUnknown;
}

// No object lookup takes place: the number goes to the driver unconverted and without a range or
// set-up check here.
int Xovo_EnableVInterPolation(int plane, int on) {
  return ValueOp(XOVO_ENABLE_VINTERPOLATION, uint32_t(plane), uint32_t(on), false);
}

int Xovo_SourceSelOSDx(int id, int source) {
  std::printf("the id=%x, the osdx=%x\n", id, source);
  return ValueOp(XOVO_SOURCE_SEL_OSDX, uint32_t(id), uint32_t(source), false);
}

// get_gd_obj serves purely as a range check. The record carries the public number, so plane 9 is
// sent as 9, where the index-based operations would send 1.
int xovo_flip(int plane, uint32_t physical) {
  if (!get_gd_obj(plane)) return kUnknown;
  std::printf("the osd is %d, the phyaddr=%x\n", plane, physical);
  PlaneFlip f;
  std::memset(&f, 0, sizeof f);
  f.plane = static_cast<uint32_t>(plane);
  f.startAddress = physical;
  return Ioctl(XOVO_FLIP, &f);
}

int Xovo_EnableBLDFVPNT(int plane, int on) {
  return ValueOp(XOVO_ENABLE_BLDF_VPNT, uint32_t(plane), uint32_t(on), false);
}

// One plane register: read, or write.
int GetReg(int plane, uint32_t reg, uint32_t* value) {
  // *value is written only on success, so callers must check the result before using it. Going
  // through the table means the plane has to be set up.
  PlaneRegister r = {0, reg, 0};
  const int result = xovo_tgd.GetPlaneRegValue(plane, &r);
  if (result == 0) *value = r.value;
  return result;
}
int SetReg(int plane, uint32_t reg, uint32_t value) {
  PlaneRegister r = {0, reg, value};
  return xovo_tgd.SetPlaneRegValue(plane, &r);
}

// Reads the plane description, lets `change` edit it, writes it back.
template <typename F>
int EditInfo(int plane, F change) {
  // A failed read returns before the edit, so a zeroed description is never written back. Fields
  // that the edit does not touch keep the values the driver reported. The plane must be set up,
  // else the read gives kNotSetUp and nothing changes.
  OsdPlaneInfo info;
  std::memset(&info, 0, sizeof info);
  const int r = xovo_tgd.GetPlaneInfo(plane, &info);
  if (r != 0) return r;
  change(info);
  return xovo_tgd.SetPlaneInfo(plane, &info);
}

// Default palette, filled on first request by Corv_Ozmo_GetDefaultPallette. g_pal_mutex guards
// both the table and the loaded flag.
OzmoPaletteEntry pic_pal[256];
bool g_pal_loaded = false;
std::mutex g_pal_mutex;

// 5-bit component to 8 bits by repeating its top bits.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }

}  // namespace
}  // namespace ozmo

using namespace ozmo;

extern "C" {

// The entries are positional, so their order must match the members of XovoDriver. The public
// functions below and the register and info helpers above reach the planes through this table.
const XovoDriver xovo_tgd = {
    {0, 0},
    Xovo_GetCapacity,
    Xovo_InitPlane,
    Xovo_DestoryPlane,
    Xovo_Show,
    Xovo_Hide,
    Xovo_SetPlaneInfo,
    Xovo_GetPlaneInfo,
    Xovo_SetPalette,
    Xovo_GetPalette,
    Xovo_SetColorKey,
    Xovo_GetColorKey,
    Xovo_SwitchColorKey,
    {nullptr, nullptr},
    Xovo_GetPlaneRegValue,
    Xovo_SetPlaneRegValue,
    Xovo_SetPlaneFIFOLevel,
    Xovo_SwitchPlaneNewMode,
    Xovo_GEReset,
    Xovo_PutOSDTop,
    Xovo_EnableVInterPolation,
    Xovo_SourceSelOSDx,
    xovo_flip,
    Xovo_EnableBLDFVPNT,
};

// Maps plane 8 to entry 0 and plane 11 to entry 3; 7 or 12 gives null. The index is stored on
// every lookup, so it is valid even for a plane that was never set up.
PlaneObject* get_gd_obj(int plane) {
  if (plane < 8 || plane > 11) return nullptr;
  PlaneObject* o = &xovo_gd_obj[plane - 8];
  o->index = plane - 8;
  return o;
}

int Corv_Ozmo_ShowPlane(int plane) { return xovo_tgd.Show(plane); }
int Corv_Ozmo_HidePlane(int plane) { return xovo_tgd.Hide(plane); }
int Ozmo_HidPlane(int plane) { return xovo_tgd.Hide(plane); }
int Corv_Ozmo_SwitchPlaneNewMode(int plane, int mode) { return xovo_tgd.SwitchPlaneNewMode(plane, mode); }
int Corv_Ozmo_SetPlaneFIFOLevel(int plane, int level) { return xovo_tgd.SetPlaneFIFOLevel(plane, level); }
// Divides the product by 128, rounding up: 256 gives (256 + 127) >> 7 = 2, while 257 gives 3.
// Adding 127 ensures that any remainder counts as one more level.
int Corv_Ozmo_SetPlnFIFOLvlByInfo(int plane, int a, int b) {
  return Corv_Ozmo_SetPlaneFIFOLevel(plane, (a * b + 127) >> 7);
}

// Each 16-bit factor is split over two registers, high byte first. A horizontal factor of 0x0123
// puts 0x01 in register 16 and 0x23 in register 15. The register results are dropped, so 1 does
// not prove that the writes took effect.
int Corv_Ozmo_SetPlaneScaleFactor(int plane, int horizontal, int vertical) {
  SetReg(plane, 16, (uint32_t(horizontal) >> 8) & 0xFF);
  SetReg(plane, 15, uint32_t(horizontal) & 0xFF);
  SetReg(plane, 18, (uint32_t(vertical) >> 8) & 0xFF);
  SetReg(plane, 17, uint32_t(vertical) & 0xFF);
  return 1;
}

// Goes through EditInfo so that the address and other fields of the description survive. The
// edit's result is dropped and 1 is returned in every case, for instance for a plane that is not
// set up.
int Ozmo_SetPlaneWindow(int plane, int x, int y, int width, int height) {
  EditInfo(plane, [&](OsdPlaneInfo& info) {
    info.x = uint32_t(x);
    info.y = uint32_t(y);
    info.displayWidth = uint32_t(width);
    info.displayHeight = uint32_t(height);
  });
  return 1;
}

// Sets the plane up first, since EditInfo refuses one that is not; kAlready from a repeat call is
// harmless and ignored. Only the CPU address is changed, and startAddress keeps its value.
int Corv_Ozmo_SetStartAddr(int plane, void* buffer) {
  xovo_tgd.InitPlane(plane);
  EditInfo(plane, [&](OsdPlaneInfo& info) { info.reserved1 = reinterpret_cast<uintptr_t>(buffer); });
  return 1;
}

int Corv_Ozmo_SetGDStartAddr(int plane, void* buffer, uint32_t physical) {
  const int init = xovo_tgd.InitPlane(plane);
  // 1 is kUnknown, a bad plane number. kAlready is 2 and falls through, so the call works both on
  // a fresh plane and on one in use.
  if (init == 1) return init;
  const int r = EditInfo(plane, [&](OsdPlaneInfo& info) {
    info.reserved1 = reinterpret_cast<uintptr_t>(buffer);
    info.startAddress = physical;
  });
  std::printf("Ozmo : to set phyaddr 0x%lx, %d.\n", static_cast<unsigned long>(physical), r);
  return r;
}

// Shows the source's buffer on the destination's plane; the destination contributes only its
// planeId. The result is 1 once both records are known, whatever the plane update returned.
int Corv_Ozmo_Flip(void*, __dev_info* source, __dev_info* destination) {
  if (!source || !destination || !KnownDev(source) || !KnownDev(destination)) return -1;
  // The buffer's offset in the CPU mapping equals its offset in physical memory. A buffer 0x3000
  // past baseFB with basePhyFB 0x10000000 gives 0x10003000.
  const uint32_t phys = static_cast<uint32_t>(source->buffer - source->baseFB) + source->basePhyFB;
  Corv_Ozmo_SetGDStartAddr(destination->planeId, source->buffer, phys);
  return 1;
}

int Corv_Ozmo_FlipPlane(int plane, uint32_t physical) { return xovo_tgd.flip(plane, physical); }
int Corv_Ozmo_SetAlpha(void*) { return 1; }
int Corv_Ozmo_InitPallette(void*) { return 1; }

// Takes entries before first and count, the reverse of the table's order. Success is 1 and failure
// 0, whereas Corv_Ozmo_GetPallette passes on the table's result, where 0 means success.
int Corv_Ozmo_SetPallette(void*, int plane, const OzmoPaletteEntry* entries, int first, int count) {
  return xovo_tgd.SetPalette(plane, first, count, entries) == 0 ? 1 : 0;
}

int Corv_Ozmo_GetPallette(void*, int plane, OzmoPaletteEntry* entries, int first, int count) {
  return xovo_tgd.GetPalette(plane, first, count, entries);
}

// The palette is fetched once, under the lock, and later calls copy the kept table. The whole
// table is copied, so entries needs room for 256; null just makes sure it is loaded.
int Corv_Ozmo_GetDefaultPallette(void*, OzmoPaletteEntry* entries) {
  std::lock_guard<std::mutex> lock(g_pal_mutex);
  if (!g_pal_loaded) {
    g_pal_loaded = true;
    GetRCPallette(reinterpret_cast<uint8_t*>(pic_pal));
  }
  if (entries) std::memcpy(entries, pic_pal, sizeof pic_pal);
  return 1;
}

// The driver takes a 24-bit key. Type 2 passes one with the top byte masked off; type 1 widens a
// 5-5-5 key, so 0x7C00 has red 0x1F, which becomes 0xFF, and the key sent is 0xFF0000. Other types
// return -1 without reaching the driver.
int Corv_Ozmo_SetOSDPlaneColorKey(int plane, uint32_t key, int mode, int type) {
  if (type == 2) return xovo_tgd.SetColorKey(plane, key & 0xFFFFFF, uint8_t(mode));
  if (type == 1) {
    const uint32_t rgb = (Widen5((key >> 10) & 0x1F) << 16) | (Widen5((key >> 5) & 0x1F) << 8) | Widen5(key & 0x1F);
    return xovo_tgd.SetColorKey(plane, rgb, uint8_t(mode));
  }
  return -1;
}

// Reverses the conversion in the setter: for type 1 the top five bits of each component are kept,
// so 0xFF0000 comes back as 0x7C00. The mode is stored before the type is looked at, and k starts
// at 0, so a failed read yields key 0 alongside the error.
int Corv_Ozmo_GetOSDPlaneColorKey(int plane, uint32_t* key, int* mode, int type) {
  uint32_t k = 0;
  uint8_t m = 0;
  const int r = xovo_tgd.GetColorKey(plane, &k, &m);
  if (mode) *mode = m;
  if (type == 2) {
    if (key) *key = k;
    return r;
  }
  if (type == 1) {
    if (key) *key = (((k >> 19) & 0x1F) << 10) | (((k >> 11) & 0x1F) << 5) | ((k >> 3) & 0x1F);
    return r;
  }
  return -1;
}

// Only a positive value switches on; 0 and negative values both switch off.
int Corv_Ozmo_SwitchOSDPlaneColorKey(int plane, int on) { return xovo_tgd.SwitchColorKey(plane, on > 0 ? 1 : 0); }
int Corv_Ozmo_PutOSDTop(int plane) { return xovo_tgd.PutOSDTop(plane); }
int Corv_Ozmo_EnableVInterPolation(int plane, int on, int) { return xovo_tgd.EnableVInterPolation(plane, on > 0); }

// Limited to planes 8 and 9; the others get -1 before the driver is involved.
int Corv_Ozmo_BLDFVInterPolationEnable(int plane, int on, int) {
  if (plane != 8 && plane != 9) return -1;
  return xovo_tgd.EnableBLDFVPNT(plane, on > 0 ? 1 : 0);
}

int Corv_Ozmo_SourceSelOSDx(int id, int source) { return xovo_tgd.SourceSelOSDx(id, source); }

// Reads bit 0 of register 31, the register whose bits 1 and 2 Corv_Ozmo_EnableMirror changes. The
// outcome is in *out; the return value only says whether the read worked.
int Corv_Ozmo_GetVSync(int plane, int* out) {
  uint32_t v = 0;
  if (GetReg(plane, 31, &v) != 0) return -1;
  if (out) *out = int(v & 1);
  return 1;
}

int Corv_Ozmo_SetARGB8888_NewMode(int plane) {
  EditInfo(plane, [](OsdPlaneInfo& info) { info.reserved12 = 1; });
  return 0;
}

// Packs the arguments with b3 in the top byte: 3, 2, 1, 0 becomes 0x03020100. The parts are added,
// so each must lie in 0 to 255 or it would spill into its neighbours.
int Corv_Ozmo_SetARGB_NewModeOrder(int plane, int b3, int b2, int b1, int b0) {
  SetReg(plane, 51, (uint32_t(b3) << 24) + (uint32_t(b2) << 16) + (uint32_t(b1) << 8) + uint32_t(b0));
  return 0;
}

// Read, change, write back, because register 31 holds other bits that must survive. With 0x05
// read, which 1 and on 1, the value written is 0x07. A failed read returns before anything is
// written.
int Corv_Ozmo_EnableMirror(int plane, int which, int on) {
  uint32_t v = 0;
  if (GetReg(plane, 31, &v) != 0) return 0;
  const uint32_t bit = which > 0 ? 0x2 : 0x4;
  v = on > 0 ? (v | bit) : (v & ~bit);
  SetReg(plane, 31, v);
  return 0;
}

// Mode 1 only clears bit 4 of register 40 and needs no chip type. Any other mode sets that bit and
// stores value in a layout that depends on the chip, so the driver is asked first.
int Corv_Ozmo_SetPlaneFlashOpaque(int plane, int mode, int value) {
  uint32_t r40 = 0;
  int r = GetReg(plane, 40, &r40);
  if (r != 0) return r;
  if (mode == 1) return SetReg(plane, 40, r40 & ~0x10u);
  const int fd = DevOpen(BLITTER_DEVICE, O_RDWR);
  if (fd < 0) {
    OZMO_TRACE(0, "\nFail to open /dev/veltra2dge\n");
    return -1;
  }
  uint32_t chip = 0;
  if (DevIoctl(fd, XOVO_GET_CHIP_TYPE, &chip) != 0) {
    OZMO_TRACE(0, "\n*** *** *** Fail to get chip id from kernel (maybe wrong ge2d_driver version?)\n");
    OZMO_TRACE(0, "*** *** *** default regarded as VeltraproDimo chip\n\n");
    // Resets whatever a failed ioctl may have stored, so an unidentified chip takes the
    // single-register path at the end.
    chip = 0;
  }
  DevClose(fd);
  if (chip > 29) {
    // Seven bits of value are split: the upper four go here, the lower three to register 42. For
    // 0x5D the upper part is 0xB and the lower part 5, so with 0x20 kept from register 40 the
    // write is 0x3B.
    r = SetReg(plane, 40, (r40 & 0xE0) | 0x10 | ((uint32_t(value) >> 3) & 0x0F));
    if (r != 0) return r;
    uint32_t r42 = 0;
    r = GetReg(plane, 42, &r42);
    if (r != 0) return r;
    // The low three bits land in bits 3 to 5, 5 becoming 0x28; the mask 0xC7 keeps the register's
    // other bits in the low byte.
    return SetReg(plane, 42, ((uint32_t(value) & 7) << 3) | (r42 & 0xC7));
  }
  // Here only four bits of value are used, so 0x5D is stored as 0xD.
  return SetReg(plane, 40, (r40 & 0xE0) | 0x10 | (uint32_t(value) & 0x0F));
}

}  // extern "C"
