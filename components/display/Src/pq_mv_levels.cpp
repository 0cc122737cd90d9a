// Motion level control, level 3 and the final level: the decision stages A-H turn the measurements
// into register values and the motion levels, and the final level writes them and restores the
// snapshot registers when the motion level falls below 4.
#include <stdint.h>

#include "hyxrt/hyx_conn.h"
#include "pq_mv.h"

namespace {

// Kept across kdPQMVInit: stage A's hold-off and stage D's filtered second level (hundredths).
uint8_t s_holdOff = 0;
uint32_t s_filteredM2 = 100;

// The words are numbered from 31 here and from 45 in Snap, so a lower word number would wrap the
// unsigned index.
uint32_t Stat(const MVOutput* out, uint32_t word) { return out->stat[word - 31]; }
uint32_t Snap(const MVOutput* out, uint32_t word) { return out->snap[word - 45]; }
uint8_t Low(uint32_t v) { return uint8_t(v & 0xFF); }

void MVStageOutputMode(MVOutput* out) {
  MVLevel3& r = out->l3;
  uint8_t mode = out->R[4] & 0xC0, low = out->R[3] & 0x1F;
  uint32_t value = 0;
  if (mode == 0xC0) {
    // The low three bits are replaced, not added to: low = 0x13 gives 0xB3, then 0xB0, and finally
    // 0xB5.
    value = ((low | 0xA0) & 0xF8) | 5;
  } else if (mode == 0x80) {
    value = out->L[1] ? (low & 0xF8) : (((low | 0x20) & 0xF8) | 2);
  } else {
    // In the other modes the 1 blocks the update below and is counted back to 0 at the end, so A
    // keeps its values. If A[1] is still below 170, the hold-off is cleared and A is loaded with
    // value 0.
    s_holdOff = 1;
  }
  if (r.A[1] < 170) s_holdOff = 0;
  if (s_holdOff == 0) {
    r.A[0] = value;
    r.A[1] = 170;
    r.A[2] = 255;
    // This is counted down to 7 in the same call, so seven calls pass without an update and A is
    // refreshed on every eighth one.
    s_holdOff = 8;
  }
  if (s_holdOff) s_holdOff--;
}

void MVStageChangeTable(const uint32_t* p, MVOutput* out) {
  // i stops at the first limit in p[41..45] above the change value, or at 5 when none is, so each
  // of the three tables read below has six entries.
  uint32_t change = Stat(out, MV_CHANGE), i = 0;
  while (i < 5 && !(p[41 + i] > change)) i++;
  out->l3.B[1] = (out->R[18] & 0xF0) | (p[23 + i] & 0x0F);
  out->l3.B[0] = (p[29 + i] & 0x0F) * 16 + (p[35 + i] & 0x0F);
  out->l3.B[2] = (out->meterSum < 10 && Stat(out, MV_STAT39) < 6000) ? 1 : 4;
}

void MVStageStillSwitch(const uint32_t* p, MVOutput* out) {
  uint32_t& C = out->l3.C;
  // The limit depends on the current C, p[47] while it is set and p[46] while it is clear, which
  // gives the switch its hysteresis. C is read before it is overwritten.
  C = Stat(out, MV_CHANGE) > (C ? p[47] : p[46]) ? 1 : 0;
  if (!(out->L[5] <= p[48] && (out->R[77] & 0x04))) C = 0;
}

void MVStageTableOffset(const uint32_t* p, MVOutput* out) {
  MVLevel3& r = out->l3;
  uint32_t k = 0;
  while (k < 6 && !(p[49 + k] > Stat(out, MV_SCALED_DETAIL))) k++;
  uint32_t t = Low(p[55 + k]);
  // The weight is chosen by direction, p[62] when the target lies above the last M2 and p[63]
  // otherwise, and before the APL offset is added to t.
  uint32_t w = Low(r.M2) < t ? Low(p[62]) : Low(p[63]);
  uint32_t apl = Stat(out, MV_APL);
  if (apl < p[64]) t += 2;
  else if (apl < p[65]) t += 1;
  // The old value keeps w per cent. With w = 80, t = 3 and a stored 100 this gives 80 + 60 = 140,
  // so M2 is 1; the next round gives 112 + 60 = 172 and M2 is 2. w must not exceed 100, or 100 - w
  // wraps.
  s_filteredM2 = (w * s_filteredM2) / 100 + (100 - w) * t;
  r.M2 = (s_filteredM2 + 50) / 100;
  if (r.M2 >= 6) r.M2 = 5;
  if (p[66]) return;
  for (uint32_t i = 0; i < 32; i++) {
    uint32_t b = out->tableCopy[i];
    // Each nibble is raised separately and stops at 15, so no carry crosses over: 0xE3 with M2 = 2
    // becomes 0xF5.
    uint32_t lo = (b & 0x0F) + r.M2, hi = (b >> 4) + r.M2;
    r.table[i] = uint8_t((hi > 15 ? 15 : hi) * 16 + (lo > 15 ? 15 : lo));
  }
}

void MVStageMotionLevel(const uint32_t* p, MVOutput* out) {
  MVLevel3& r = out->l3;
  uint32_t D = out->L[6], Q = out->L[5], level;
  bool oscillating = out->L[7] != 0;
  if (oscillating) {
    level = D > p[71] ? 6 : D > p[70] ? 5 : D > p[69] ? 4 : D > p[68] ? 3 : 1;
  } else if (p[68] < D && D < p[71]) {
    level = Q <= p[75] ? 3 : Q < p[76] ? 2 : 1;
  } else if (D > p[71]) {
    level = D > p[74] ? 6 : D > p[73] ? 5 : D > p[72] ? 4 : 3;
  } else {
    level = 1;
  }
  // Much detail with little motion spread forces the top level (the factor taken wide: it is a
  // per-cent share of 2^18 - 1).
  if (!oscillating && uint64_t(p[77]) * 262143 / 100 < Stat(out, MV_DETAIL) && Q <= p[76] && D > p[68]) level = 6;
  // A nonzero p[78] overrides the measured level, but the two limits below still apply to it: 7
  // and above fall back to 1, and p[79] caps the result.
  if (p[78]) level = Low(p[78]);
  if (level >= 7) level = 1;
  // Mprev must be taken before M changes, because MVRestoreOnLevelDrop finds the drop by comparing
  // the two.
  r.Mprev = r.M;
  r.M = level > p[79] ? p[79] : level;
}

void MVStageFlagBit(const uint32_t* p, MVOutput* out) {
  out->l3.F = (Stat(out, MV_STAT44) >= 127 && out->L[5] > p[67]) ? 0 : 1;
}

void MVStageRangeValue(const uint32_t* p, MVOutput* out) {
  uint32_t D = out->L[6], Q = out->L[5];
  if (D >= 5001 && Q < p[80]) out->l3.G = 0x2007;
  else if (D < 1000 && Q > p[80]) out->l3.G = 0x1003;
  else out->l3.G = 0x1804;
}

void MVStageBandValue(MVOutput* out) { out->l3.H = Stat(out, MV_SCALED_DETAIL) < 400 ? 0 : 6; }

void MVRestoreOnLevelDrop(MVOutput* out) {
  if (!(Low(out->l3.Mprev) >= 4 && Low(out->l3.M) < 4)) return;
  kdSetVyroLogicalPage(33);
  kdWriteLogicalMask(192, 0x01, Low(Snap(out, 63)));
  for (uint32_t i = 0; i < 5; i++) kdWriteLogicalReg(uint8_t(198 + i), Low(Snap(out, 69 + i)));
  kdSetVyroLogicalPage(20);
  kdWriteLogicalReg(30, Low(Snap(out, 74)));
  kdWriteLogicalReg(31, Low(Snap(out, 75)));
}

void MVWriteRegisters(const uint32_t* p, MVOutput* out, uint8_t film) {
  const MVLevel3& r = out->l3;
  if (p[14] && film) {
    kdSetVyroLogicalPage(0);
    kdWriteLogicalReg(45, Low(r.A[0]));
    kdWriteLogicalReg(83, Low(r.A[1]));
    kdWriteLogicalReg(84, Low(r.A[2]));
  }
  if (p[16] && film) {
    kdSetVyroLogicalPage(23);
    kdWriteLogicalReg(70, Low(r.B[0]));
    kdWriteLogicalReg(71, Low(r.B[1]));
    kdSetVyroLogicalPage(0);
    // This is the same register that stage A's value goes to above. With both gates open this
    // later write wins, placing B[2] in the top three bits (4 gives 0x80) over the low five bits
    // of R[3].
    kdWriteLogicalReg(45, uint8_t(((r.B[2] * 32) & 0xFF) | (out->R[3] & 0x1F)));
  }
  if (p[18] && out->switch4 && Stat(out, MV_STAT36) == 0) {
    uint8_t v = r.C ? 42 : 63;
    kdSetVyroLogicalPage(26);
    kdWriteLogicalReg(r.C ? 36 : 37, v);
    kdWriteLogicalReg(r.C ? 37 : 36, v);
  }
  if (p[19] && out->switch4 && !p[66]) {
    kdSetVyroLogicalPage(26);
    for (uint8_t i = 0; i < 32; i++) kdWriteLogicalReg(i, r.table[i]);
  }
  if (p[20] && out->switch5) {
    kdSetVyroLogicalPage(33);
    kdWriteLogicalMask(40, 0x80, r.F ? 0x80 : 0x00);
  }
  if (p[22] && out->switch5) {
    kdSetVyroLogicalPage(37);
    kdWriteLogicalReg(17, uint8_t(r.G >> 8));
    kdWriteLogicalReg(18, Low(r.G));
  }
  if (p[17]) {
    kdSetVyroLogicalPage(26);
    kdWriteLogicalReg(35, r.H);
  }
  kdSetVyroLogicalPage(23);
  bool still = Stat(out, MV_STAT36) == 0 && (out->R[77] & 0x08);
  kdWriteLogicalMask(0, 0x10, still ? 0x10 : 0x00);
}

}  // namespace

void mvLevel3Control(const uint32_t* p, MVOutput* out, uint8_t) {
  if (p[14]) MVStageOutputMode(out);
  if (p[16]) MVStageChangeTable(p, out);
  if (p[18] && out->switch4) MVStageStillSwitch(p, out);
  if (p[19] && out->switch4) MVStageTableOffset(p, out);
  if (p[21] && out->switch5) MVStageMotionLevel(p, out);
  if (p[20] && out->switch5) MVStageFlagBit(p, out);
  if (p[22] && out->switch5) MVStageRangeValue(p, out);
  if (p[17]) MVStageBandValue(out);
}

void mvLevelFinalControl(const uint32_t* p, MVOutput* out, uint8_t film) {
  // The gate matches that of MVStageMotionLevel, so M and Mprev come from this cycle. Without it
  // an old drop would be restored again on each call.
  if (p[21] && out->switch5) MVRestoreOnLevelDrop(out);
  MVWriteRegisters(p, out, film);
}

void mvLevel3Reset() {
  s_holdOff = 0;
  s_filteredM2 = 100;
}
