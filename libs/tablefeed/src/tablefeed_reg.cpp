// Section filter register programming: patterns, control words, block configuration, start and stop.
#include "tablefeed_internal.h"

using namespace tablefeed;

namespace {

// Six filters share each 0x400 step, 0x80 apart. Filter 8 is in group 1 at position 2: 0x400 +
// 0x100 = 0x500 past kPattern.
uint32_t PatternBase(int id) {
  return kPattern + static_cast<uint32_t>(id / 6) * 0x400 + static_cast<uint32_t>(id % 6) * 0x80;
}

uint32_t Control(int id) { return RegRead(ControlWordReg(id), 4); }
// Callers read, change and write back the control word with no lock here, so changes to one filter
// must not run in parallel.
void SetControl(int id, uint32_t v) { RegWrite(ControlWordReg(id), 4, v); }

}  // namespace

extern "C" {

// Writes 20 match words and the don't-care position of a filter. The limit is SEC_PATTERN_FILTERS,
// not the chip's filter count, so a valid filter can still be refused here.
int Corv_Tablefeed_SetPattern(int dev, int id, const SecFilterPattern* pattern) {
  (void)dev;
  if (id >= SEC_PATTERN_FILTERS || id < 0 || !pattern) {
    TF_TRACE(1, "not enough sec filter=%d\n", id);
    return 0;
  }
  const uint32_t base = PatternBase(id);
  TF_TRACE(7, "Corv_Tablefeed_SetPattern,reg:0x%x\n", base);
  for (uint32_t i = 0; i < 20; i++) {
    // One word for each byte position: value, then equal mask, then not-equal mask in the low
    // byte. 0x42 with masks 0xFF and 0x00 gives 0x0042FF00.
    uint32_t v = (uint32_t(pattern->pattern[i]) << 16) | (uint32_t(pattern->equalmask[i]) << 8) |
                 pattern->notequalmask[i];
    TF_TRACE(7, "Corv_Tablefeed_SetPattern set reg:0x%x to val:0x%x\n", base + 4 * i, v);
    RegWrite(base + 4 * i, 4, v);
  }
  (void)RegRead(base + 0x50, 4);
  uint32_t cw = Control(id);
  TF_TRACE(7, "Corv_Tablefeed_SetPattern get reg:0x%x\n", cw);
  // Only the five bits of the field: a larger value must not reach the mode bits above it.
  cw = (cw & ~(0x1Fu << kCwDontCareShift)) | ((pattern->dontcare & 0x1Fu) << kCwDontCareShift);
  SetControl(id, cw);
  TF_TRACE(7, "Corv_Tablefeed_SetPattern set DCPOS reg:0x%x to val:0x%x\n", ControlWordReg(id), cw);
  return 1;
}

// Programs pid and delivery mode, and for block filters the ring as well. The settings are not
// stored in f->settings, which Corv_Tablefeed_Start reads, so the caller has to keep both equal.
int Corv_Tablefeed_SetFilter(int dev, int id, SecFilterSettings* settings) {
  (void)dev;
  if (!ValidFilter(id) || !settings) return 0;
  SecFilterObject* f = Filter(id);
  TF_TRACE(7, "for filterid:%d,reg:0x%x\n", id, ControlWordReg(id));
  if (f->bufferSize == 0) {
    TF_TRACE(0, "Please allocate buffer for this filter first!\n");
    return 0;
  }
  // Clears the low 14 bits so that no bit of the previous pid survives the OR below.
  uint32_t cw = Control(id) & ~0x3FFFu;
  cw |= settings->pid & kCwPidMask;
  TF_TRACE(7, "get val:0x%x\n", cw);
  if (!IsBlockKind(f)) {
    if (settings->isCycle) cw |= kCwBufferMode;
    else cw &= ~kCwBufferMode;
    SetControl(id, cw);
    TF_TRACE(2, "set filter id = %d, cycle = %d, one time only = %d \n", id, settings->isCycle, settings->onetimeonly);
  } else {
    const uint32_t block = f->kind == SEC_FILTER_KIND_BLOCK4K ? 4096 : 1024;
    const uint32_t blocks = f->bufferSize / block;
    TF_TRACE(1, "set BLOCK filter id = %d, block number = %d, block size = %d \n", id, blocks, block / 1024);
    cw |= kCwBufferMode;
    SetControl(id, cw);
    // Written back into the caller's struct: a block filter runs as a ring whatever was asked for.
    settings->isCycle = 1;
    settings->onetimeonly = 0;
    uint32_t cfg = RegRead(BlockCfgReg(id), 2);
    cfg = (cfg & ~BLOCK_NUM_MASK) | (blocks & BLOCK_NUM_MASK);
    // For 16 blocks of 4 KB the count and length fields come to 0x0410 in layout A and 0x2010 in
    // layout B. The mode bit is left to Corv_Tablefeed_Start.
    if (BlockLayoutA()) cfg = (cfg & ~BLOCK_LENGTH_MASK) | ((block == 4096 ? 4u : 1u) << 8);
    else cfg = block == 4096 ? (cfg | BLOCK_LENGTH_MASK) : (cfg & ~BLOCK_LENGTH_MASK);
    RegWrite(BlockCfgReg(id), 2, cfg);
    // Blocks filled under the earlier setup are given back, so they are not read as sections of
    // the new pid. They add to the discarded total.
    DiscardBlocks(id);
    (void)BlockOccupancy(id);
  }
  TF_TRACE(7, "set reg:0x%x to 0x%x\n", ControlWordReg(id), cw);
  return 1;
}

int Corv_Tablefeed_EnabaleFilter(int dev, int id) {
  (void)dev;
  if (!ValidFilter(id)) return 0;
  uint32_t cw = Control(id) | kCwEnable;
  TF_TRACE(7, "write reg 0x%x to 0x%x\n", ControlWordReg(id), cw);
  SetControl(id, cw);
  return 1;
}

// Clears the pid along with the enable bit and puts 0x000F in the low bits, so SetFilter has to
// run again before the filter is of use.
int Corv_Tablefeed_DisableFilter(int dev, int id) {
  (void)dev;
  if (!ValidFilter(id)) return 0;
  uint32_t cw = Control(id);
  TF_TRACE(5, "read reg 0x%x as 0x%x\n", ControlWordReg(id), cw);
  cw = (cw & ~(kCwPidMask | kCwEnable)) | 0x000F;
  TF_TRACE(7, "Corv_Tablefeed_DisableFilter to write reg 0x%x to 0x%x\n", ControlWordReg(id), cw);
  SetControl(id, cw);
  return 1;
}

// Clears just the enable bit. Pid and mode stay, so Corv_Tablefeed_EnabaleFilter alone can resume
// the filter.
int Corv_Tablefeed_DevStopFilter(int dev, int id) {
  (void)dev;
  if (!ValidFilter(id)) return 0;
  SetControl(id, Control(id) & ~kCwEnable);
  return 1;
}

// Sets the mode bits from f->settings, then enables the filter and last its interrupt. Pid and
// pattern must already be programmed, since the filter may deliver as soon as it is enabled.
int Corv_Tablefeed_Start(int dev, int id) {
  if (!ValidFilter(id)) return 0;
  SecFilterObject* f = Filter(id);
  if (IsBlockKind(f)) {
    SetControl(id, (Control(id) | kCwBufferMode) & ~kCwSingle);
    uint32_t cfg = RegRead(BlockCfgReg(id), 2);
    RegWrite(BlockCfgReg(id), 2, (cfg & ~BLOCK_MODE_MASK) | BLOCK_MODE_ENABLE);
  } else if (f->settings.isCycle == 0) {
    SetControl(id, (Control(id) | kCwSingle) & ~kCwBufferMode);
  } else {
    SetControl(id, (Control(id) | kCwBufferMode) & ~kCwSingle);
  }
  // The sense is reversed: a nonzero word5 clears the control bit and zero sets it.
  if (f->settings.word5) SetControl(id, Control(id) & ~kCwWord5);
  else SetControl(id, Control(id) | kCwWord5);
  // Reset before the enable so that BlockGetSecData starts at the first block.
  f->readOffset = 0;
  Corv_Tablefeed_EnabaleFilter(dev, id);
  if (g_device.tsInput == 1) {
    f->settings.inputflag = 1;
    SetControl(id, Control(id) | kCwInput);
  }
  // Only isCycle 2 on a queue filter is signalled by buffer halves; every other case, block
  // filters included, uses the completion interrupt.
  if (!IsBlockKind(f) && f->settings.isCycle == 2) {
    TF_TRACE(3, "enablefilter %d cycle mode\n", id);
    Corv_Tablefeed_EnableInterrupts_SI(dev, id, 0, 1);
  } else {
    TF_TRACE(3, "enablefilter %d complete mode\n", id);
    Corv_Tablefeed_EnableInterrupts_SI(dev, id, 1, 0);
  }
  return 1;
}

// Stops the filter before masking, and masks both interrupt kinds, so it need not know which one
// Start chose. It returns 1 even for an invalid number, and sections already queued stay there.
int Corv_Tablefeed_Stop(int dev, int id) {
  Corv_Tablefeed_DisableFilter(dev, id);
  Corv_Tablefeed_DisableInterrupts_SI(dev, id, 1, 1);
  return 1;
}

int Corv_Tablefeed_IsStart(int dev, int id) {
  if (dev > 0 || !ValidFilter(id)) return 0;
  // A filter with isCycle 0 is reported as started without reading the hardware, so a 1 here does
  // not prove that the enable bit is set.
  if (Filter(id)->settings.isCycle == 0) return 1;
  uint32_t cw = Control(id);
  TF_TRACE(5, "read reg 0x%x as 0x%x\n", ControlWordReg(id), cw);
  return (cw & kCwEnable) ? 1 : 0;
}

}  // extern "C"
