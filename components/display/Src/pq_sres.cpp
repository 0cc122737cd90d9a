// Super resolution (pq_sres.h).
#include "pq_sres.h"

#include <stdio.h>
#include <string.h>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"
#include "platform/bytes.h"
#include "pq_algorithms.h"
#include "pq_bbd.h"
#include "pq_dispatch.h"

#define BE32(v) uint8_t((v) >> 24), uint8_t((v) >> 16), uint8_t((v) >> 8), uint8_t(v)

// SRESOptionDecode reads this image strictly in sequence, so the two must change together. The
// rows add up to 8 + 20 + 4 + 24 + 12 + 16 + 4 + 24 = 112 bytes.
const uint8_t UserSRESDefault[kSRESOptionSize] = {
    0, 4, 0, 0, BE32(2),                                   // off, level 0, hold off; reserved
    BE32(0), BE32(0), BE32(0), BE32(0), BE32(0),           // module ids
    1, 0, 0, 0,                                            // threshold set
    BE32(45), BE32(35), BE32(25), BE32(40), BE32(30), BE32(20),  // detail thresholds
    20, 8, 0, 0, BE32(6), BE32(1),                         // scene change, quiet rounds, change limit
    BE32(1), BE32(1), BE32(1), BE32(1),                    // level bases; reserved
    1, 0, 0, 0,                                            // bar thresholds in use
    BE32(320), BE32(260), BE32(200), BE32(300), BE32(240), BE32(180),
};

SRESOption gUserSRESOption;
SRESGblData gSRESGblData;

namespace {

const char kVersion[] = "1.00";
const uint8_t gucBWMeterParam[8] = {0, 0, 32, 58, 0, 0, 32, 58};
const uint32_t kHD1 = 0x20014, kHD2 = 0x20015;

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TSRES");
  return s_log;
}

uint8_t gucBWMWriteValue[15];
uint8_t gucBWMReadValue[29];

// The constructor runs during static initialisation, so the options and state hold their defaults
// before any entry point is called. It must stay below the globals it fills.
struct LoadDefaults {
  LoadDefaults() { kdPQSRESReset(); }
} s_load;

bool IsHD(uint32_t c) { return c == kHD1 || c == kHD2; }
bool IsSD(uint32_t c) { return c == 0x20009 || c == 0x2000B; }

// A module id of 0 means none is configured, and the write is dropped, as it is when no callback
// is installed.
void WriteModule(uint32_t module, uint32_t value) {
  if (g_PQFuncCallback.writeModule && module) g_PQFuncCallback.writeModule(module, value);
}
void ReadModule(uint32_t module) {
  if (g_PQFuncCallback.readModule && module) g_PQFuncCallback.readModule(module, 0);
}

// The coefficient sets: registers 144..160 and 173 of page 30.
const uint8_t kSetValues[3][18] = {
    {0x00, 0x20, 0x3A, 0xFF, 0xAE, 0xC3, 0xE3, 0x10, 0x5F, 0xCF, 0x2D, 0x26, 0x13, 0xFE, 0xEE, 0xE8, 0xE2, 0x00},
    {0x04, 0x10, 0x20, 0x90, 0xC3, 0xEE, 0xF0, 0x13, 0x04, 0x00, 0x90, 0xC3, 0xEE, 0xF0, 0x13, 0x04, 0x00, 0x00},
    {0x04, 0x10, 0x20, 0x5D, 0xBC, 0x13, 0x0D, 0xF0, 0x04, 0x00, 0x5D, 0xBC, 0x13, 0x0D, 0xF0, 0x04, 0x00, 0x00},
};

// A register table: (page, register) list, masks, values; the counts must agree.
uint8_t SRESApplyRegisterTable(uint32_t count, const uint32_t (*regs)[2], uint8_t maskCount, const uint8_t* masks,
                               uint8_t valueCount, const uint8_t* values) {
  if (count == 0 || count != maskCount || count != valueCount) return 0;
  uint32_t page = 61;
  for (uint32_t i = 0; i < count; i++) {
    // A page above 61 ends the table with 0, but entries before it have already been written.
    if (regs[i][0] > 61) return 0;
    if (regs[i][0] != page) {
      page = regs[i][0];
      kdSetVyroLogicalPage(uint8_t(page));
    }
    if (masks[i] > 254) kdWriteLogicalReg(uint8_t(regs[i][1]), values[i]);
    else kdWriteLogicalMask(uint8_t(regs[i][1]), masks[i], values[i]);
  }
  return 1;
}

// The set number indexes kSetValues directly, so callers must pass 1002, 1003 or 1004.
void WriteSet(uint32_t set) {
  uint32_t regs[18][2];
  uint8_t masks[18];
  for (int i = 0; i < 18; i++) {
    regs[i][0] = 30;
    regs[i][1] = i < 17 ? 144u + i : 173u;
    masks[i] = 0xFF;
  }
  SRESApplyRegisterTable(18, regs, 18, masks, 18, kSetValues[set - 1002]);
}

// The blend table holds no entry (one prepared: page 33 register 209, mask 0x1F, 0 .. 16).
struct BlendEntry {
  uint32_t page, reg, mask, at0, at100;
};
const BlendEntry kBlendEntries[1] = {{33, 209, 0x1F, 0, 16}};
const uint32_t kBlendCount = 0;

void SRESBlendRegisters(uint32_t percent) {
  // While the count is 0 each call returns here, so the blend calls in the state machine leave the
  // chip alone. blendPercent still matters there, because it separates full from partial detail.
  if (percent > 100 || kBlendCount == 0) return;
  for (uint32_t i = 0; i < kBlendCount; i++) {
    const BlendEntry& e = kBlendEntries[i];
    kdSetVyroLogicalPage(uint8_t(e.page));
    kdWriteLogicalMask(uint8_t(e.reg), uint8_t(e.mask), uint8_t((e.at0 * (100 - percent) + e.at100 * percent) / 100));
  }
}

void SRESWriteMeterSetup() {
  kdSetVyroLogicalPage(30);
  for (int i = 0; i < 15; i++) kdWriteLogicalReg(uint8_t(161 + i), gucBWMWriteValue[i]);
  // The loop has already put entry 12 into this register (161 + 12 = 173). It is written again
  // with bit 0 set only after the rest of the setup is in place.
  kdWriteLogicalReg(173, gucBWMWriteValue[12] | 1);
}

void StrengthOff() {
  const SRESGblData& g = gSRESGblData;
  if (g.signalClass == kHD1) WriteModule(gUserSRESOption.moduleIds[1], 0);
  else if (g.signalClass == kHD2) WriteModule(gUserSRESOption.moduleIds[2], 0);
}

void LevelWrite(uint32_t id) {
  const SRESOption& o = gUserSRESOption;
  if (o.holdLevel) return;
  // The strength counts upwards as the id goes down. User level 3 is levelIndex 1, so id 1011 and
  // k = 2, and a base of 1 writes 3.
  const uint32_t k = 1013 - id;
  if (gSRESGblData.signalClass == kHD1) WriteModule(o.moduleIds[1], o.levelBase[0] + k);
  else if (gSRESGblData.signalClass == kHD2) WriteModule(o.moduleIds[2], o.levelBase[1] + k);
}

// Attribute 1010 + levelIndex: level 0 (index 4) has no such attribute and writes nothing.
void LevelFromIndex() {
  const uint32_t id = 1010u + gUserSRESOption.levelIndex;
  if (id <= 1013) LevelWrite(id);
}

void SetEnable(uint8_t on) {
  SRESOption& o = gUserSRESOption;
  SRESGblData& g = gSRESGblData;
  // An unchanged value returns early, so repeating the call does not disturb the detection state
  // or rewrite the coefficients.
  if (on == o.enable) return;
  o.enable = on;
  if (on) {
    if (IsHD(g.signalClass) || IsSD(g.signalClass)) {
      g.state = IsHD(g.signalClass) ? 1 : 2;
      g.coefSet = 1002;
      WriteSet(1002);
    } else {
      g.state = 0;
    }
  } else if (IsHD(g.signalClass)) {
    g.state = 1;
    // Switching off must also take the strength out of the module, because kdPQSRESCheck returns
    // at once while disabled and would not do it later.
    StrengthOff();
  } else {
    g.state = IsSD(g.signalClass) ? 2 : 0;
  }
}

// Both fields come from callers' data. The limits keep 4 - levelIndex from going negative and
// thresholdSet inside its three-entry arrays.
void ClampOptions() {
  SRESOption& o = gUserSRESOption;
  if (o.levelIndex >= 5) o.levelIndex = 4;
  if (o.thresholdSet >= 3) o.thresholdSet = 1;
}

uint32_t Energy24(int first) {
  return (uint32_t(gucBWMReadValue[first]) << 16 | uint32_t(gucBWMReadValue[first + 1]) << 8 | gucBWMReadValue[first + 2]);
}

// The meter is handled over two calls: phase 1 sets bit 0 of register 173, and phase 0 stops at
// the ready bit and collects the bytes. The caller evaluates them only if phase is still 0
// afterwards.
uint8_t SRESLatchMeter(uint8_t* phase) {
  kdSetVyroLogicalPage(30);
  const uint8_t r = kdReadLogicalReg(173);
  if (*phase == 1) {
    kdWriteLogicalReg(173, r | 1);
    return 1;
  }
  kdWriteLogicalReg(173, 2);
  bool ready = false;
  for (int i = 0; i < 10 && !ready; i++) ready = kdReadLogicalReg(191) & 1;
  if (!ready) ready = kdReadLogicalReg(191) & 1;
  // Not ready after eleven reads: phase wraps from 0 to 255, which makes the caller stop, and its
  // next increment brings phase back to 0, so the read is tried again.
  if (!ready) {
    (*phase)--;
    return 0;
  }
  for (int i = 0; i < 9; i++) gucBWMReadValue[10 + i] = kdReadLogicalReg(uint8_t(176 + i));
  kdWriteLogicalReg(173, 0);
  // The second group is read only after register 173 has been cleared. These ten registers include
  // the ready register 191, which lands in entry 25; that is why the last energy of this group
  // starts at entry 26 and not 25.
  for (int i = 0; i < 10; i++) gucBWMReadValue[19 + i] = kdReadLogicalReg(uint8_t(185 + i));
  // Registers 145 and 146 also belong to the coefficient sets, so these group 2 coefficients
  // replace what WriteSet put there.
  kdWriteLogicalReg(145, uint8_t(gSRESGblData.coef[1]));
  kdWriteLogicalReg(146, uint8_t(gSRESGblData.coef[3]));
  return 1;
}

// Fills entries 0 to 9, which are read on each check whatever the phase: the APL, the change count
// from high to low byte, and two 24-bit energies.
void SRESReadMeterStatus() {
  kdSetVyroLogicalPage(30);
  const uint8_t meter[6] = {96, 97, 98, 121, 122, 123};
  for (int i = 0; i < 6; i++) gucBWMReadValue[4 + i] = kdReadLogicalReg(meter[i]);
  kdSetVyroLogicalPage(14);
  gucBWMReadValue[0] = kdReadLogicalReg(49);
  kdSetVyroLogicalPage(23);
  gucBWMReadValue[1] = kdReadLogicalReg(62);
  gucBWMReadValue[2] = kdReadLogicalReg(61);
  gucBWMReadValue[3] = kdReadLogicalReg(60);
}

}  // namespace

// The skipped bytes are reserved places in the image. Dropping one would shift every field after
// it.
void SRESOptionDecode(const uint8_t* image, SRESOption* o) {
  plat::ByteReader r(image, kSRESOptionSize);
  o->enable = r.U8();
  o->levelIndex = r.U8();
  o->allowLowSet = r.U8();
  o->holdLevel = r.U8();
  r.Skip(4);
  for (uint32_t& id : o->moduleIds) id = r.U32();
  o->thresholdSet = r.U8();
  r.Skip(3);
  for (uint32_t& v : o->detailHigh) v = r.U32();
  for (uint32_t& v : o->detailLow) v = r.U32();
  o->aplChangePercent = r.U8();
  o->quietRounds = r.U8();
  r.Skip(2);
  o->changeLimit = r.U32();
  r.Skip(4);
  for (uint32_t& v : o->levelBase) v = r.U32();
  r.Skip(8);
  o->useBarThresholds = r.U8();
  r.Skip(3);
  for (uint32_t& v : o->barDetailHigh) v = r.U32();
  for (uint32_t& v : o->barDetailLow) v = r.U32();
}

void kdPQSRESReset() {
  SRESOptionDecode(UserSRESDefault, &gUserSRESOption);
  gSRESGblData = SRESGblData{};
  gSRESGblData.signalClass = 0x20000;
  // The first check raises this to 3 and folds it to 0, so it computes coefficients and reads the
  // meter straight away.
  gSRESGblData.phase = 2;
  gSRESGblData.blendPercent = 101;
  gSRESGblData.transitionsLeft = 3;
  memset(gucBWMWriteValue, 0, sizeof gucBWMWriteValue);
  gucBWMWriteValue[12] = 2;
  memset(gucBWMReadValue, 0, sizeof gucBWMReadValue);
}

// The round counters, credit and quiet run are not cleared here; kdPQSRESModechange does that.
void kdPQSRESInit() {
  SRESGblData& g = gSRESGblData;
  SRESOptionDecode(UserSRESDefault, &gUserSRESOption);
  g.signalClass = 0x20000;
  g.state = 0;
  g.phase = 2;
  g.coef[0] = gucBWMeterParam[2];
  g.coef[1] = gucBWMeterParam[6];
  g.coef[2] = gucBWMeterParam[3];
  g.coef[3] = gucBWMeterParam[7];
  g.lastApl = 0;
  g.blendPercent = 101;
  g.transitionsLeft = 3;
  g.barFlag = 0;
  ClampOptions();
}

uint32_t kdPQSRESRawDataInfo() {
  switch (gSRESGblData.state) {
    case 1:
    // The undecided state reports 1080 like state 1, so the answer changes only once state 2 is
    // reached.
    case 4: return 1080;
    case 2: return 480;
    default: return 0;
  }
}

void kdPQSRESModechange(uint32_t signal, uint32_t) {
  SRESGblData& g = gSRESGblData;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  kdGetWindow(2, &x, &y, &width, &height);
  for (int w = 0; w < 3; w++) {
    gucBWMWriteValue[4 * w] = 3;
    // Sizes are in units of 8 with a margin taken off: 1920 x 1080 gives 240 - 4 = 236 and 135 - 2
    // = 133. The same window goes into all three groups of four.
    gucBWMWriteValue[4 * w + 1] = uint8_t((width >> 3) - 4);
    gucBWMWriteValue[4 * w + 2] = 1;
    gucBWMWriteValue[4 * w + 3] = uint8_t((height >> 3) - 2);
  }
  switch (signal) {
    case 0x20002: case 0x20003: case 0x20004: case 0x20009: case 0x2000D: g.signalClass = 0x20009; break;
    case 0x2000B: case 0x2000F: g.signalClass = 0x2000B; break;
    // 0x20013 keeps its own class but is neither HD nor SD for the tests below, so it ends in
    // state 0.
    case 0x20013: case kHD1: case kHD2: g.signalClass = signal; break;
    default: g.signalClass = 0x20000; break;
  }
  ReadModule(gUserSRESOption.moduleIds[1]);
  ReadModule(gUserSRESOption.moduleIds[2]);
  SRESWriteMeterSetup();
  g.highCount = g.partialCount = g.lowCount = 0;
  g.quietRun = 0;
  g.credit = 0;
  g.transitionsLeft = 3;
  g.blendPercent = 101;
  if (!gUserSRESOption.enable) {
    g.state = 0;
  } else if (IsHD(g.signalClass)) {
    g.state = 1;
    g.coefSet = 1002;
    WriteSet(1002);
  } else if (IsSD(g.signalClass)) {
    g.state = 2;
    g.coefSet = 1004;
    WriteSet(1004);
  } else {
    g.state = 0;
  }
}

void kdPQSRESSetLevel(uint8_t level) {
  SRESOption& o = gUserSRESOption;
  SRESGblData& g = gSRESGblData;
  // Levels above 4 wrap to a large index (5 gives 255) and are then set to 4, which has no
  // strength attribute, although SetEnable still switches the function on.
  o.levelIndex = uint8_t(4 - level);
  if (o.levelIndex >= 5) o.levelIndex = 4;
  SetEnable(level > 0);
  if (IsHD(g.signalClass)) {
    if (o.enable) {
      // Only state 2 carries a strength, so only there is the new level written at once. In the
      // other states it waits until kdPQSRESCheck moves to state 2.
      if (g.state == 2) LevelFromIndex();
    } else {
      g.state = 1;
    }
  } else if (IsSD(g.signalClass) && !o.enable) {
    g.state = 2;
  }
}

void kdPQSRESSetFacMode(uint32_t id, uintptr_t value, uint32_t length) {
  SRESOption& o = gUserSRESOption;
  const uint8_t* block = reinterpret_cast<const uint8_t*>(value);
  if (id == 1001) {
    // 29 bytes reach just past thresholdSet: 1 + 1 + 6 + 20 + 1. A null block is accepted and
    // restores the defaults alone. The enable byte is skipped, so enable returns to its default of
    // 0.
    if (block && length < 29) {
      HYX_LOG(Log(), HYX_LOG_WARNING, "SRES options: %u bytes, 29 needed: refused", length);
      return;
    }
    SRESOptionDecode(UserSRESDefault, &o);
    if (block) {
      plat::ByteReader r(block, length);
      r.Skip(1);
      o.levelIndex = r.U8();
      r.Skip(6);
      for (uint32_t& m : o.moduleIds) m = r.U32();
      o.thresholdSet = r.U8();
    }
    ClampOptions();
    return;
  }
  if (id >= 1002 && id <= 1004) {
    WriteSet(id);
    return;
  }
  if (id >= 1010 && id <= 1013) {
    LevelWrite(id);
    return;
  }
  if (id == 1034) {
    StrengthOff();
    return;
  }
  if (id == 1035) {
    if (gSRESGblData.blendPercent < 101) SRESBlendRegisters(100);
    return;
  }
  // From here on the value is a pointer to at least four bytes; the ids handled above do not need
  // one.
  if (!block) return;
  if (length < 4) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "SRES attribute %u: %u bytes, 4 needed: refused", id, length);
    return;
  }
  uint32_t v;
  memcpy(&v, block, sizeof v);
  switch (id) {
    case 1030: SetEnable(uint8_t(v)); break;
    case 1031: o.allowLowSet = uint8_t(v); break;
    case 1033: o.holdLevel = uint8_t(v); break;
    case 1036: kdPQSRESSetLevel(uint8_t(v)); break;
    case 1037: o.thresholdSet = uint8_t(v < 3 ? v : 1); break;
    case 1040: o.levelBase[0] = v; break;
    case 1041: o.levelBase[1] = v; break;
    default: break;
  }
}

void kdPQSRESGet(uint32_t id, void* out, uint32_t length) {
  if (!out || length < 4) return;
  const SRESOption& o = gUserSRESOption;
  uint32_t v;
  switch (id) {
    case 1030: v = o.enable; break;
    case 1032: v = kdPQSRESRawDataInfo(); break;
    case 1036: v = uint32_t(4 - o.levelIndex); break;
    case 1037: v = o.thresholdSet; break;
    case 1038: v = o.moduleIds[1]; break;
    case 1039: v = o.moduleIds[2]; break;
    default: return;
  }
  memcpy(out, &v, sizeof v);
}

// Runs once per cycle. The APL, change count and credit are updated on each call, but a decision
// is made only on phase 0 calls, normally every second one. The counters compared with the limits
// further down therefore count decisions, not calls.
void kdPQSRESCheck() {
  SRESOption& o = gUserSRESOption;
  SRESGblData& g = gSRESGblData;
  if (!o.enable || !IsHD(g.signalClass)) return;
  if (hyxReadReg(0x15508000, 226) & 1) {
    kdSetVyroLogicalPage(25);
    kdWriteLogicalReg(181, 1);
    const bool up = g.state == 2;
    kdWriteLogicalReg(182, up ? 0 : 255);
    kdWriteLogicalReg(183, up ? 255 : 0);
    kdWriteLogicalReg(184, 0);
  }
  SRESReadMeterStatus();
  uint32_t apl = gucBWMReadValue[0];
  // The top register counts only as zero or nonzero, so the result stays below 0x20000.
  const uint32_t change = (gucBWMReadValue[1] ? 0x10000u : 0) + gucBWMReadValue[2] * 256u + gucBWMReadValue[3];
  g.changeCount = change;
  const int32_t aplStep = int32_t(apl) - int32_t(g.lastApl);
  if (aplStep >= -1 && aplStep <= 1 && change < 5) {
    // With quietRounds at 8, nine quiet calls pass before credit starts to grow. It then gains one
    // per call up to 13 for each transition left: 39, 26 or 13. Since fast needs 26, a still
    // picture can no longer become fast through this path after two transitions.
    if (g.quietRun > o.quietRounds) {
      if (g.credit < g.transitionsLeft * 13u) g.credit++;
    } else {
      g.quietRun++;
    }
  } else {
    g.quietRun = 0;
    g.transitionsLeft = 3;
    // A disturbed round takes back up to two steps of 13 and restores the full transition budget.
    if (g.credit >= 26) g.credit -= 26;
    else if (g.credit >= 13) g.credit -= 13;
  }
  const uint32_t limit = (o.changeLimit << (g.signalClass == kHD2 ? 9 : 8)) * apl;
  const int32_t jump = 100 * (aplStep < 0 ? -aplStep : aplStep);
  // Scene change: with 20 per cent, a step from APL 40 to 61 gives 2100 against 20 * 101 = 2020
  // and counts, while 40 to 60 gives 2000 against 2000 and does not.
  if (jump > int32_t(o.aplChangePercent) * int32_t(apl + g.lastApl) || change > limit) {
    // This lies far above the cap for quiet rounds, so the short limits stay in force through many
    // disturbed rounds until a transition clears it.
    g.credit = 507;
    g.highCount = g.lowCount = g.partialCount = 0;
    g.transitionsLeft = 3;
  }
  g.lastApl = uint8_t(apl);
  const uint32_t meter = Energy24(4);
  g.secondLevel = Energy24(7);
  g.levelSmoothed = (2 * g.levelSmoothed + meter) / 3;
  // The clamp comes after lastApl is stored, so the next step is measured on the raw value. The
  // upper end also keeps the coefficients within a byte: 58 at APL 144 and gain 2000 gives 209.
  if (apl >= 145) apl = 144;
  if (apl < 40) apl = 40;
  uint32_t n = g.levelSmoothed / (apl + 1);
  if (g.signalClass == kHD2) n /= 2;
  // The gain is in thousandths, with a flat middle and two ramps: n = 851 gives 301000 / 600 +
  // 1000 = 1501, and n = 50 gives 1000 - 100 = 900.
  uint32_t gain;
  if (n >= 1150) gain = 2000;
  else if (n >= 551) gain = (1000 * n - 550000) / 600 + 1000;
  else if (n >= 80) gain = 1000;
  else if (n >= 21) gain = 1000 - (200 * (80 - n)) / 60;
  else gain = 800;
  g.phase = uint8_t(g.phase + 1);
  if (g.phase >= 2) g.phase = 0;
  if (g.phase == 0) {
    const uint8_t bases[4] = {gucBWMeterParam[2], gucBWMeterParam[6], gucBWMeterParam[3], gucBWMeterParam[7]};
    // At APL 80 and gain 1000 a base is unchanged: 32 gives (2560 + 40) / 80 = 32. The 40 rounds
    // to nearest.
    for (int i = 0; i < 4; i++) g.coef[i] = ((bases[i] * apl * gain) / 1000 + 40) / 80;
  }
  SRESLatchMeter(&g.phase);
  if (g.phase != 0) return;
  // The six energies, band-major; group 1 from entries 10.., group 2 from 19.. (band 2: 26..).
  const int group2[3] = {19, 22, 26};
  for (int band = 0; band < 3; band++) {
    // The added 1 keeps each energy above zero, because they are used as divisors below.
    g.bandEnergy[2 * band] = Energy24(10 + 3 * band) + 1;
    g.bandEnergy[2 * band + 1] = Energy24(group2[band]) + 1;
  }
  uint32_t flag = 0;
  kdPQBBDGet(1014, &flag, sizeof flag);
  g.barFlag = flag != 0;
  // Band and group count from 1 here, so E(2, 1) is bandEnergy[2].
  auto E = [&](int band, int group) { return g.bandEnergy[2 * (band - 1) + (group - 1)]; };
  uint32_t a = 1, b = 1;
  // Below 2 means the meter read zero. The factors a and b then raise the group 1 sum: E(1, 2) =
  // 500 gives a = 1500 / 500 = 3, and E(2, 1) = 1000 gives b = 5.
  if (E(2, 2) < 2) {
    if (E(1, 2) < 1000) a = (2000 - E(1, 2)) / E(1, 2);  // energies are at least 1
    if (E(2, 1) >= 201) b = E(2, 1) / 200;
    if (E(2, 1) >= 4001) a = a * (E(2, 1) / 4000);
  } else if (E(2, 2) * 20 < E(2, 1)) {
    b = E(2, 1) / (E(2, 2) * 20);
    if (b >= 21) a = b / 20;
  }
  uint32_t s1 = (g.coef[0] + g.coef[2]) * E(1, 1) * a + g.coef[2] * E(2, 1) * b * 2;
  uint32_t s2 = (g.coef[1] + g.coef[3]) * E(1, 2) + g.coef[3] * E(2, 2) * 2;
  // Both sums are scaled by the same 256, so their ratio is kept and s1 * 100 still fits in 32
  // bits.
  if ((s1 | s2) & 0xFF000000u) {
    s1 = (s1 >> 8) + 1;
    s2 = (s2 >> 8) + 1;
  }
  s1 *= 100;
  g.weightedSum[0] = s1;
  g.weightedSum[1] = s2;
  if (s2 == 0) return;  // the coefficients or energies gave no sum: nothing to decide on
  // The ratio is in per cent. For an s2 of 10000 or less it is raised the smaller s2 is: at s2 =
  // 5000 a quotient of 20 becomes 20 * 15000 / 5000 = 60.
  const uint32_t ratio = s2 > 10000 && g.lastApl ? s1 / s2 : (s1 / s2) * (20000 - s2) / s2;
  g.detailRatio = ratio;
  if (o.thresholdSet >= 3) o.thresholdSet = 1;
  const bool bars = g.barFlag && o.useBarThresholds;
  const uint32_t hi = bars ? o.barDetailHigh[o.thresholdSet] : o.detailHigh[o.thresholdSet];
  const uint32_t lo = bars ? o.barDetailLow[o.thresholdSet] : o.detailLow[o.thresholdSet];
  bool low = false;
  if (ratio <= lo) {
    low = true;
    g.blendPercent = 0;
  } else if (ratio >= hi) {
    g.blendPercent = 100;
  } else {
    // Reached only with lo < ratio < hi, so the divisor is positive. With limits 30 and 35, a
    // ratio of 32 gives 40, averaged with the previous percentage: 60 becomes 50.
    const uint32_t p = (ratio - lo) * 100 / (hi - lo);
    g.blendPercent = (g.blendPercent + p) * 50 / 100;
  }
  // The observation passed to the state machine: 1 full detail, 4 partial detail, 2 low, 3 low
  // again with set 1003 active. The cases below treat 2 and 3 alike.
  uint32_t obs = 0;
  if (g.coefSet == 1002) {
    if (low) {
      obs = 2;
      if (o.allowLowSet) {
        g.coefSet = 1003;
        WriteSet(1003);
      }
    } else {
      obs = g.blendPercent < 100 ? 4 : 1;
    }
  } else if (g.coefSet == 1003) {
    if (low) {
      obs = 3;
    } else {
      obs = 2;
      g.coefSet = 1002;
      WriteSet(1002);
    }
  }
  // Decisions needed for a change. Without bars full detail is accepted after 13 and low detail
  // after 104; with bars the balance turns to 104 and 26. The fast limits apply while credit is at
  // least 26.
  const uint32_t tLow = g.barFlag ? 26 : 104, tFast = 6, tHigh = g.barFlag ? 104 : 13, tEnter = g.barFlag ? 6 : 3;
  const bool fast = g.credit >= 26;
  switch (g.state) {
    case 2:
      if (obs == 1) {
        g.highCount++;
      } else if (obs == 4) {
        // Folding highCount in keeps the sum of both counters growing by one per round, so full
        // and partial rounds add up to the same limit. Any other round clears both.
        g.partialCount += g.highCount + 1;
        g.highCount = 0;
      } else {
        g.highCount = g.partialCount = 0;
        if (g.barFlag && g.lowCount < 208) g.lowCount++;
      }
      break;
    case 4:
      if (obs == 1 || obs == 4) {
        if (g.barFlag) {
          if (g.partialCount < 13) g.partialCount++;
        } else if (g.partialCount < 208) {
          // partialCount is a reserve that low rounds must use up before lowCount grows. Without
          // bars each detail round adds 5, so three of them absorb 15 low rounds; fast skips the
          // reserve.
          if (g.lowCount == 0) g.partialCount += 4;
          g.partialCount++;
        }
        if (obs == 1) g.highCount++;
        else g.highCount = 0;
        if (!g.barFlag) g.lowCount = 0;
      } else if (g.partialCount > 0 && !fast) {
        g.partialCount--;
      } else {
        g.highCount = 0;
        g.lowCount += g.barFlag ? 3 : 1;
      }
      SRESBlendRegisters(g.blendPercent);
      break;
    case 1:
      if (obs == 1) {
        if (g.barFlag) {
          g.highCount = g.highCount + 1 >= 13 ? 13 : g.highCount + 1;
        } else if (g.highCount < 208) {
          g.highCount++;
          // In state 1 highCount plays the part of the reserve: a run of full detail adds 5 per
          // round, and contrary rounds are first taken from it one at a time.
          if (g.partialCount == 0 && g.lowCount == 0) g.highCount += 4;
        }
        g.partialCount = g.lowCount = 0;
      } else if (g.highCount > 0 && !fast) {
        g.highCount--;
      } else if (obs == 4) {
        g.partialCount += g.lowCount + 1;
        g.lowCount = 0;
      } else {
        g.lowCount += g.barFlag ? 3 : 1;
      }
      break;
    default:
      break;
  }
  auto transition = [&]() {
    if (g.transitionsLeft) g.transitionsLeft--;
  };
  // States 1 and 2 change only through state 4, and the module strength is written on leaving 4,
  // so a short doubt does not alter the picture strength.
  if (g.state == 2) {
    if (g.highCount + g.partialCount >= (fast ? tEnter : tHigh)) {
      g.state = 4;
      // highCount is kept on purpose: after 13 full rounds, one more in state 4 is enough to reach
      // 14 and go on to state 1.
      g.lowCount = g.partialCount = g.credit = 0;
      transition();
    }
  } else if (g.state == 4) {
    if (g.highCount >= (fast ? tFast : tHigh)) {
      g.state = 1;
      g.highCount = g.lowCount = g.partialCount = g.credit = 0;
      transition();
      StrengthOff();
      SRESBlendRegisters(100);
    } else if (g.lowCount >= (fast ? tFast : tLow)) {
      g.state = 2;
      g.highCount = g.lowCount = g.partialCount = g.credit = 0;
      transition();
      LevelFromIndex();
      SRESBlendRegisters(0);
    }
  } else if (g.state == 1) {
    if (g.partialCount + g.lowCount >= (fast ? tFast : tLow)) {
      g.state = 4;
      // lowCount is not cleared, so the low rounds gathered in state 1 count towards the limit for
      // state 2.
      g.highCount = g.partialCount = g.credit = 0;
      transition();
    }
  }
}

void kdPQSRESGetVerInfo(char* buffer, uint8_t length) {
  if (!buffer) {
    printf("\nversion is null in %s: %d\n", __FILE__, __LINE__);
    return;
  }
  // The copy includes the terminator only if length is at least 5; a shorter buffer gets an
  // unterminated piece.
  memcpy(buffer, kVersion, length < sizeof kVersion ? length : sizeof kVersion);
}
