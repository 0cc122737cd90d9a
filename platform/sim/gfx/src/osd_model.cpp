// The OSD plane hardware: banked plane registers, palette data ports and the colour-key block.
#include "osd_model.h"

#include "gfx_internal.h"
#include "simgfx/gfx.h"

namespace simgfx {

namespace {

// Models the OSD registers byte by byte and decodes them into plane, palette and colour-key state.
// The window and the banks are two routes into PlaneByteWrite and PlaneByteRead, the window first
// picking the plane from its index register. Palette bytes pass through a per-plane index and byte
// phase into palette RAM. ReadPlane, PaletteEntry and ReadColorKey read physical memory directly,
// without the bus handlers.
constexpr uint32_t kIndexReg = 0x2E;
constexpr uint32_t kPalIndex = 0x20;
constexpr uint32_t kPalData = 0x21;
constexpr uint32_t kPalShake = 0x22;

}  // namespace

OsdModel::OsdModel()
    : window_("osd-window", kPlaneWindowPhys, 0x100),
      banks_("osd-planes", kPlaneBankPhys, 0x400),
      keys_("osd-colorkey", kKeyIndexPhys, 2) {
  // Bytes are applied lowest first, and the order matters: with a plane selected, a 16-bit write
  // of 0x1205 at 0x20 sets palette index 5, then stores 0x12 as that entry's first byte.
  window_.SetWriteHandler(0, 0x100, [this](uint32_t off, unsigned width, uint32_t value) {
    for (unsigned i = 0; i < width && off + i < 0x100; i++) WindowByteWrite(off + i, uint8_t(value >> (8 * i)));
  });
  window_.SetReadHandler(0, 0x100, [this](uint32_t off, unsigned width) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width && off + i < 0x100; i++) v |= uint32_t(WindowByteRead(off + i)) << (8 * i);
    return v;
  });
  banks_.SetWriteHandler(0, 0x400, [this](uint32_t off, unsigned width, uint32_t value) {
    for (unsigned i = 0; i < width && off + i < 0x400; i++)
      PlaneByteWrite((off + i) >> 8, (off + i) & 0xFF, uint8_t(value >> (8 * i)));
  });
  banks_.SetReadHandler(0, 0x400, [this](uint32_t off, unsigned width) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width && off + i < 0x400; i++)
      v |= uint32_t(PlaneByteRead((off + i) >> 8, (off + i) & 0xFF)) << (8 * i);
    return v;
  });
  // Offset 0 holds an index and offset 1 reaches the key register it selects, so a 16-bit write of
  // 0x5570 puts 0x55 into register 0x70.
  keys_.SetWriteHandler(0, 2, [this](uint32_t off, unsigned width, uint32_t value) {
    for (unsigned i = 0; i < width && off + i < 2; i++) {
      const uint8_t b = uint8_t(value >> (8 * i));
      if (off + i == 0) keys_.Store(0, 1, b);
      else PokeByte(kKeyRegsPhys + keys_.Load(0, 1), b);
    }
  });
  keys_.SetReadHandler(0, 2, [this](uint32_t off, unsigned width) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width && off + i < 2; i++) {
      const uint8_t b = off + i == 0 ? uint8_t(keys_.Load(0, 1)) : PeekByte(kKeyRegsPhys + keys_.Load(0, 1));
      v |= uint32_t(b) << (8 * i);
    }
    return v;
  });
}

bool OsdModel::Attach() {
  if (!window_.Attach()) return false;
  if (!banks_.Attach()) {
    window_.Detach();
    return false;
  }
  if (!keys_.Attach()) {
    banks_.Detach();
    window_.Detach();
    return false;
  }
  return true;
}

void OsdModel::Detach() {
  keys_.Detach();
  banks_.Detach();
  window_.Detach();
}

void OsdModel::WindowByteWrite(uint32_t off, uint8_t b) {
  if (off == kIndexReg) {
    window_.Store(off, 1, b);
    return;
  }
  // Values 4 to 7 select no plane; their bytes stay in the window's own storage.
  const unsigned plane = window_.Load(kIndexReg, 1) & 7;
  if (plane < 4) PlaneByteWrite(plane, off, b);
  else window_.Store(off, 1, b);
}

uint8_t OsdModel::WindowByteRead(uint32_t off) {
  if (off == kIndexReg) return uint8_t(window_.Load(off, 1));
  const unsigned plane = window_.Load(kIndexReg, 1) & 7;
  return plane < 4 ? PlaneByteRead(plane, off) : uint8_t(window_.Load(off, 1));
}

void OsdModel::PlaneByteWrite(unsigned plane, uint32_t off, uint8_t b) {
  const uint32_t at = plane * 0x100 + off;
  // Keeps index, phase and palette byte in step when writes come from several threads.
  std::lock_guard<std::mutex> lock(mutex_);
  if (off == kPalIndex) {
    banks_.Store(at, 1, b);
    phase_[plane] = 0;
    return;
  }
  if (off == kPalData) {
    const uint32_t index = banks_.Load(plane * 0x100 + kPalIndex, 1);
    PokeByte(kPaletteRamPhys + plane * 0x400 + index * 4 + phase_[plane], b);
    banks_.Store(at, 1, b);
    // The fourth byte completes an entry and moves the index on, 255 wrapping to 0, so a whole
    // palette can be streamed after one index write.
    if (++phase_[plane] == 4) {
      phase_[plane] = 0;
      banks_.Store(plane * 0x100 + kPalIndex, 1, (index + 1) & 0xFF);
    }
    return;
  }
  banks_.Store(at, 1, b);
}

uint8_t OsdModel::PlaneByteRead(unsigned plane, uint32_t off) {
  if (off == kPalShake) return 0;
  return uint8_t(banks_.Load(plane * 0x100 + off, 1));
}

// ------------------------------------------------------------------ reading the planes back

int AlphaBits() {
  const unsigned chip = ChipByte();
  if (chip == 0x88 || chip == 0x89 || chip == 0x8A) return 8;
  // Chips 0x90 and 0x91 get 4 whatever this byte holds; it decides only for chips not named here.
  if (chip != 0x90 && chip != 0x91 && PeekByte(0x1502171E) == 0x86) return 8;
  return 4;
}

PlaneState ReadPlane(int plane) {
  PlaneState s;
  if (plane < 0 || plane > 3) return s;
  for (int i = 0; i < 256; i++) s.reg[i] = PeekByte(kPlaneBankPhys + 0x100 * plane + i);
  auto r16 = [&](int i) { return uint32_t(s.reg[i]) | (uint32_t(s.reg[i + 1]) << 8); };
  const uint32_t enable = LateWindows() ? kPlaneEnableLatePhys : kPlaneEnablePhys;
  static const uint8_t kEnableBit[4] = {0x04, 0x02, 0x01, 0x80};
  // Planes 0 to 2 use bits 2, 1 and 0 of the first enable byte, plane 3 bit 7 of the next.
  s.enabled = (PeekByte(enable + (plane == 3 ? 1 : 0)) & kEnableBit[plane]) != 0;
  s.on = (s.reg[0x1F] & 0x01) != 0;
  static const int kBpp[8] = {4, 8, 16, 32, 1, 16, 16, 32};
  s.bpp = kBpp[(s.reg[0x1F] >> 3) & 7];
  s.start = (uint32_t(s.reg[0x08]) | (uint32_t(s.reg[0x09]) << 8) | (uint32_t(s.reg[0x0A]) << 16)) * 16;
  // Ten bits in 16-byte units: 0x0D = 1 with 0x0C = 0 gives 4096 bytes.
  s.pitch = ((s.reg[0x0D] & 0x03) * 256u + s.reg[0x0C]) * 16;
  s.width = int(r16(0x0F) & 0x3FFF);
  s.height = int(r16(0x11) & 0x3FFF);
  const uint32_t x = r16(0x00);
  // With source select the top four bits name the source: 0x2064 means source 2 at x 100.
  // Otherwise all 16 bits are the position.
  s.x = HasSourceSelect() ? int(x & 0x0FFF) : int(x);
  s.source = HasSourceSelect() ? int(x >> 12) : plane;
  s.y = int(r16(0x04));
  s.display_width = int(r16(0x02) * uint32_t(s.width) / 1024);
  uint32_t vscale = r16(0x06);
  // The zero test keeps the unsigned factor from wrapping; 1024 means unscaled.
  if ((s.reg[0x1F] & 0x04) && vscale) vscale--;
  s.display_height = int(vscale * uint32_t(s.height) / 1024);
  return s;
}

// The fourth byte in RAM becomes the top one: 11 22 33 FF reads as 0xFF112233. Out-of-range
// arguments give 0.
uint32_t PaletteEntry(int plane, int index) {
  if (plane < 0 || plane > 3 || index < 0 || index > 255) return 0;
  const uint32_t at = kPaletteRamPhys + 0x400 * plane + 4 * index;
  return (uint32_t(PeekByte(at + 3)) << 24) | (uint32_t(PeekByte(at)) << 16) | (uint32_t(PeekByte(at + 1)) << 8) |
         PeekByte(at + 2);
}

ColorKeyState ReadColorKey(int plane) {
  ColorKeyState k;
  const uint8_t control = PeekByte(kKeyRegsPhys + 0x70);
  // Plane 0 has its own mode and colour registers; every other plane number shares the set at
  // 0x71.
  const uint32_t base = plane == 0 ? 0x75 : 0x71;
  k.enabled = plane == 0 ? (control & 0x04) != 0 : (control & 0x01) != 0;
  k.mode = PeekByte(kKeyRegsPhys + base);
  k.rgb = (uint32_t(PeekByte(kKeyRegsPhys + base + 1)) << 16) | (uint32_t(PeekByte(kKeyRegsPhys + base + 2)) << 8) |
          PeekByte(kKeyRegsPhys + base + 3);
  return k;
}

}  // namespace simgfx
