// The analog decoder's colour-system detector. Every tick (at most every 20 ms) takes one sample
// of the decoder's status bits and measurements; every fifth sample closes a window whose
// evaluation gives a verdict: a colour system, no signal, or none (the verdict stays). A verdict
// that differs from the programmed system is programmed as the new trial system, the decoder
// settles for 300 ms (500 ms after a channel change outside region 0), and three agreeing
// evaluations make it stable, which is then reported to the device once.
#include <string.h>

#include <initializer_list>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "parvo.h"

namespace {

// The status counters and the indicators they give.
enum Status { kZ, kE, kI, kA, kC, kL, kG, kH, kF, kB, kD, kStatusCount };

// The systems' bits in the enable mask.
const uint8_t kBitPALM = 0x01;
const uint8_t kBitNTSC443 = 0x02;
const uint8_t kBitNTSC = 0x04;
const uint8_t kBitSECAM = 0x08;
const uint8_t kBitPALCN = 0x10;
const uint8_t kBitPAL = 0x20;
const uint8_t kBitPAL60 = 0x40;

// Gives 0 for any code that is not a colour system. EnableMode takes that 0 as "all systems", and
// EnableCheck can test a candidate against the mask with it.
uint8_t SystemBit(uint32_t signal) {
  switch (signal) {
    case PARVO_PALM: return kBitPALM;
    case PARVO_NTSC443: return kBitNTSC443;
    case PARVO_NTSC: return kBitNTSC;
    case PARVO_SECAM: return kBitSECAM;
    case PARVO_PALCN: return kBitPALCN;
    case PARVO_PAL: return kBitPAL;
    case PARVO_PAL60: return kBitPAL60;
    default: return 0;
  }
}

const uint32_t kSettleMs = 300;
const uint32_t kSettleAfterChannelMs = 500;
const uint32_t kSampleMs = 20;
const uint8_t kRetry2C = 0x4D;
const uint8_t kRetry2D = 0x66;

// The process-wide detector state: the window's samples (index: samples still to take after this
// one), the retry override and the latches of the rules.
uint8_t s_aucSample75[5], s_aucSample7B[5], s_aucSample7D[5], s_aucSample7F[5], s_aucSample6D[5], s_aucSample76[5];
uint8_t s_ucRetry, s_ucSaved2C, s_ucSaved2D;
// Latches that carry a finding from one window to the next, so that some rules need two windows in
// a row. They are shared by all detectors of the process and outlive each one; ResetStatics clears
// them.
uint8_t s_ucSecamSuspect, s_ucPalConfirm, s_ucSecamToPal, s_ucPalMLatch, s_ucNoisy, s_ucPalQuiet, s_ucSecamQuiet;

bool Usable(uint32_t signal) { return signal != PARVO_UNKNOWN && signal != PARVO_NO_SIGNAL; }
// Both ends count: with centre 100 and tolerance 2, the values 98 to 102 pass.
bool Within(int value, int centre, int tolerance) { return value >= centre - tolerance && value <= centre + tolerance; }

// The preference rows of the enable check.
struct Preference {
  uint32_t detected;
  uint32_t order[4];
};
// Each row stays within one frame rate, so replacing a disabled system does not change the field
// timing. The 50 Hz rows have three members, and the 0 that fills them up is skipped by
// EnableCheck.
const Preference kPreferences[] = {
    {PARVO_NTSC, {PARVO_NTSC, PARVO_NTSC443, PARVO_PALM, PARVO_PAL60}},
    {PARVO_PALM, {PARVO_PALM, PARVO_NTSC, PARVO_NTSC443, PARVO_PAL60}},
    {PARVO_PAL60, {PARVO_PAL60, PARVO_NTSC, PARVO_NTSC443, PARVO_PALM}},
    {PARVO_NTSC443, {PARVO_NTSC443, PARVO_NTSC, PARVO_PALM, PARVO_PAL60}},
    {PARVO_PAL, {PARVO_PAL, PARVO_PALCN, PARVO_SECAM, 0}},
    {PARVO_PALCN, {PARVO_PALCN, PARVO_PAL, PARVO_SECAM, 0}},
    {PARVO_SECAM, {PARVO_SECAM, PARVO_PAL, PARVO_PALCN, 0}},
};

}  // namespace

void TParvoModeDetection::ResetStatics() {
  for (uint8_t* a : {s_aucSample75, s_aucSample7B, s_aucSample7D, s_aucSample7F, s_aucSample6D, s_aucSample76})
    memset(a, 0, 5);
  s_ucRetry = s_ucSaved2C = s_ucSaved2D = 0;
  s_ucSecamSuspect = s_ucPalConfirm = s_ucSecamToPal = s_ucPalMLatch = s_ucNoisy = s_ucPalQuiet = s_ucSecamQuiet = 0;
}

TParvoModeDetection::TParvoModeDetection(TIHXDHandler* hxd, Parvo* device) : m_pDevice(device), m_pHXDHandler(hxd) {
  m_dwMode = PARVO_NO_SIGNAL;
  SetNewSignal(PARVO_NO_SIGNAL, 1);
  m_dwStableSignal = m_dwTrialSignal = PARVO_NO_SIGNAL;
  m_dwTrialFrameRate = 0;
  // Code 0 is no colour system, so this enables all seven.
  EnableMode(0, 1);
  m_bDetectionStop = 0;
}

TParvoModeDetection::~TParvoModeDetection() { m_bDetectionStop = 1; }

// ------------------------------------------------------------------ the device's calls

void TParvoModeDetection::EnableMode(uint32_t signal, uint8_t enable) {
  const uint8_t bit = SystemBit(signal);
  if (enable) {
    if (!bit) {
      // The mask gets a spare eighth bit while the count stays at the seven real systems.
      // Disabling PAL next gives mask 0xDF and count 6.
      m_ucEnableCount = 7;
      m_ucEnableMask = 0xFF;
    } else {
      // Only a bit that really changes moves the count, so repeated calls do no harm. Evaluate
      // relies on this: a count of 1 makes it skip the measurements.
      if (!(m_ucEnableMask & bit)) m_ucEnableCount++;
      m_ucEnableMask |= bit;
    }
  } else {
    if (!bit) {
      m_ucEnableCount = 0;
      m_ucEnableMask = 0;
    } else {
      if (m_ucEnableMask & bit) m_ucEnableCount--;
      m_ucEnableMask &= uint8_t(~bit);
    }
  }
  HYX_LOG(ParvoLog(), HYX_LOG_INFO, "Current Parvo EnableMode:%x", unsigned(m_ucEnableMask));
}

void TParvoModeDetection::SetMode(uint32_t signal) {
  // The given system becomes verdict, programmed system and trial together, so the next tick sees
  // no difference to program. The count starts at 2: one agreeing evaluation is enough to make it
  // stable.
  m_dwMode = signal;
  SetNewSignal(signal, 2);
  m_dwStableFrameRate = GetFrameRate();
  m_dwTrialSignal = signal;
  m_dwTrialFrameRate = GetFrameRate();
  m_ucStableCount = 2;
}

void TParvoModeDetection::ClearFlag(uint32_t signal) {
  m_dwMode = signal;
  SetNewSignal(signal, 3);
  // Unlike SetMode this demands three new agreeing evaluations. With the stable signal set back to
  // no signal, a colour system that becomes stable differs from it and is reported again.
  m_ucStableCount = 0;
  m_dwStableSignal = PARVO_NO_SIGNAL;
  m_dwStableFrameRate = GetFrameRate();
  m_dwTrialSignal = signal;
  m_dwTrialFrameRate = GetFrameRate();
  m_bReportPending = 0;
  // Without a signal there is nothing to settle, so sampling goes on at once.
  if (signal != PARVO_NO_SIGNAL) ResetModeDetect();
}

void TParvoModeDetection::SetRFChannelChanged(uint8_t changed, uint32_t signal) {
  const uint32_t rate = ParvoFrameRate(signal);
  m_bRFChannelChanged = changed & 1;
  m_bForcedFreeRun = 0;
  // No known system to expect on the new channel: only the display is freed, and detection goes on
  // from its present state. The forced flag also keeps SettleWait at the shorter time.
  if (!ParvoIsColourSystem(signal)) {
    m_pDevice->RFChangeForceFreeRun();
    m_bForcedFreeRun = 1;
    return;
  }
  ResetModeDetect();
  m_ucStableCount = 2;
  if (signal == m_dwStableSignal) {
    // The same system again: only the display runs free while the decoder restarts.
    m_pDevice->RFChangeForceFreeRun();
    ResetParvo();
  } else {
    m_dwTrialSignal = signal;
    m_dwTrialFrameRate = rate;
    m_pDevice->SetFramerate(rate);
    m_pDevice->SetStateMachineSignal(signal);
  }
  m_dwMode = signal;
  SetNewSignal(signal, 4);
  // Makes ProcessEvent report the system once it is stable, even when it equals the last one
  // reported.
  m_bReportPending = 1;
  // Starts the settling time again, because the work above takes time itself: ResetParvo alone
  // sleeps six times. The count is put back to 2, so one agreeing evaluation confirms the expected
  // system.
  ResetModeDetect();
  m_ucStableCount = 2;
}

void TParvoModeDetection::ResetModeDetect() {
  // Half-taken windows are dropped as well, since samples from before and after a change must not
  // be evaluated together.
  m_bSettling = 1;
  m_dwSettleTick = hyxGetTickCount();
  InitParvoModeDetectCount();
}

void TParvoModeDetection::InitParvoModeDetectCount() {
  m_ucSampleCount = 5;
  memset(m_aucStatusCount, 0, sizeof m_aucStatusCount);
}

void TParvoModeDetection::ResetParvo() {
  HYX_LOG(ParvoLog(), HYX_LOG_INFO, "Reset Parvo");
  auto step = [](uint8_t page, uint8_t reg, uint8_t value) {
    kdSetVyroLogicalPage(page);
    kdWriteLogicalMask(reg, 0x01, value);
    hyxSleep(1);
  };
  // Bit 0 of page 13 register 0x3F is raised first and lowered last, so it stays set while bit 0
  // of page 12 register 0x8E is pulsed. Each write is followed by a 1 ms pause, and page 13 is
  // left selected.
  step(13, 0x3F, 0);
  step(13, 0x3F, 1);
  step(12, 0x8E, 0);
  step(12, 0x8E, 1);
  step(12, 0x8E, 0);
  step(13, 0x3F, 0);
}

// The site number only tells the log which rule set the signal; it has no effect on detection.
void TParvoModeDetection::SetNewSignal(uint32_t signal, int site) {
  m_dwSignal = signal;
  HYX_LOG(ParvoLog(), HYX_LOG_FINE, "Set New Signal as <%s> at line <%d>", ParvoSignalName(signal), site);
}

void TParvoModeDetection::SortData(uint8_t* data, uint8_t n) {
  // Sorts ascending in place. For a window of five, the callers then find the minimum at 0, the
  // median at 2 and the maximum at 4.
  for (uint8_t i = 0; i < n; i++)
    for (uint8_t j = uint8_t(i + 1); j < n; j++)
      if (data[j] < data[i]) {
        const uint8_t t = data[i];
        data[i] = data[j];
        data[j] = t;
      }
}

void TParvoModeDetection::SortCordicData(uint8_t* data, uint8_t n) {
  // Phases are circular, so neighbours such as 250 and 5 would sort to opposite ends. Shifting the
  // origin gives 225 and 235 instead. Values below 26 wrap round: 25 becomes 255, and 0 and 255
  // both become 230, so the result is 1 to 255.
  for (uint8_t i = 0; i < n; i++) data[i] = uint8_t(data[i] - (data[i] < 26 ? 26 : 25));
  SortData(data, n);
}

uint8_t TParvoModeDetection::GetPhaseClass(uint8_t* samples) {
  SortCordicData(samples, 5);
  const uint8_t median = samples[2];
  // In raw values, class 0 is 128 to 224, class 1 is 26 to 127, and class 2 is the range across
  // the wrap, 225 to 255 and 0 to 25. Using the median lets up to two stray samples go unnoticed.
  if (median >= 103 && median <= 199) return 0;
  if (median >= 1 && median <= 102) return 1;
  return 2;
}

uint8_t TParvoModeDetection::GetAverageData(uint8_t* data, uint8_t n) {
  if (n < 3) return 0;
  // The lowest and highest values are left out of the mean: 4, 5, 6, 7, 90 gives 18 / 3 = 6. At
  // least three values are needed, or the divisor would be zero or wrap.
  SortData(data, n);
  unsigned sum = 0;
  for (uint8_t i = 1; i + 1 < n; i++) sum += data[i];
  return uint8_t(sum / (n - 2u));
}

bool TParvoModeDetection::DetectionSleep(uint32_t ms) {
  hyxSleepRelease(ms);
  // The flag is a member, so the detector must still exist when the sleep ends.
  return !m_bDetectionStop;
}

// ------------------------------------------------------------------ the tick

ZuResult TParvoModeDetection::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_TIMER) return ZU_E_FAIL;
  // An abandoned pass has no verdict to act on, so nothing is sent to the device.
  if (!DetectMode()) return ZU_OK;
  const uint32_t signal = m_dwSignal;
  const uint32_t rate = ParvoFrameRate(signal);
  if (m_ucStableCount < 3) {
    // This also runs on ticks that only sampled or waited; the comparison with the trial keeps one
    // verdict from being programmed repeatedly.
    if (signal != m_dwTrialSignal || rate != m_dwTrialFrameRate) {
      m_dwTrialSignal = signal;
      m_dwTrialFrameRate = rate;
      m_pDevice->SetFramerate(rate);
      m_pDevice->SetStateMachineSignal(signal);
      // From here on finish compares new verdicts with this system. After the settling time, three
      // windows of five samples must agree, so a new system needs more than 300 + 14 * 20 = 580 ms
      // to become stable.
      m_dwMode = signal;
      if (Usable(signal)) ResetModeDetect();
      m_bReportPending = 1;
    }
  } else if (m_bReportPending || signal != m_dwStableSignal || rate != m_dwStableFrameRate) {
    m_pDevice->SetFramerate(rate);
    m_pDevice->SetStableSignal(signal);
    m_dwStableSignal = signal;
    m_dwStableFrameRate = rate;
    m_bReportPending = 0;
  }
  return ZU_OK;
}

uint32_t TParvoModeDetection::SettleWait() const {
  // The longer wait applies once per channel change, because DetectMode clears the changed flag
  // when the wait is over.
  return m_bRFInput && m_bRFChannelChanged && !m_bForcedFreeRun && m_eRegion != REGION_0 ? kSettleAfterChannelMs
                                                                                         : kSettleMs;
}

bool TParvoModeDetection::DetectMode() {
  for (;;) {
    const uint32_t now = hyxGetTickCount();
    if (m_bSettling) {
      // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
      // is 32 ms.
      if (uint32_t(now - m_dwSettleTick) <= SettleWait()) return true;
      m_bSettling = 0;
      m_dwSettleTick = now;
    }
    if (m_bRFInput && m_bRFChannelChanged) {
      // Findings about the previous channel say nothing about the new one.
      s_ucSecamQuiet = s_ucPalQuiet = s_ucNoisy = 0;
      m_bRFChannelChanged = 0;
    }
    if (uint32_t(now - m_dwSampleTick) < kSampleMs) return true;
    m_dwSampleTick = now;

    kdSetVyroLogicalPage(13);
    // The override is written at the start of a window, so all five samples are taken under it. It
    // is skipped if either register already holds its retry value, which keeps the override from
    // being saved as the value to restore.
    if (s_ucRetry && m_ucSampleCount == 5 && kdReadLogicalReg(0x2C) != kRetry2C && kdReadLogicalReg(0x2D) != kRetry2D) {
      s_ucSaved2C = kdReadLogicalReg(0x2C);
      s_ucSaved2D = kdReadLogicalReg(0x2D);
      kdWriteLogicalReg(0x2C, kRetry2C);
      kdWriteLogicalReg(0x2D, kRetry2D);
    }
    const uint8_t r3A = kdReadLogicalReg(0x3A);
    if (r3A & 0x01) m_aucStatusCount[kZ]++;
    if (r3A & 0x08) m_aucStatusCount[kE]++;
    if (r3A & 0xE0) m_aucStatusCount[kI]++;
    const uint8_t r3C = kdReadLogicalReg(0x3C);
    if (r3C & 0x01) m_aucStatusCount[kA]++;
    if (r3C & 0x02) m_aucStatusCount[kC]++;
    if (r3C & 0x04) m_aucStatusCount[kL]++;
    if (r3C & 0x10) m_aucStatusCount[kG]++;
    if (r3C & 0xE0) m_aucStatusCount[kH]++;
    // Counting down first puts the samples in slots 4 to 0; the fifth one leaves 0 and lets the
    // evaluation run.
    if (m_ucSampleCount) m_ucSampleCount--;
    const uint8_t at = m_ucSampleCount;
    s_aucSample75[at] = kdReadLogicalReg(0x75);
    s_aucSample7B[at] = kdReadLogicalReg(0x7B) & 0x3F;
    s_aucSample7D[at] = kdReadLogicalReg(0x7D);
    s_aucSample7F[at] = kdReadLogicalReg(0x7F);
    kdSetVyroLogicalPage(12);
    if (kdReadLogicalReg(0x71) & 0x08) m_aucStatusCount[kF]++;
    const uint8_t r6E = kdReadLogicalReg(0x6E);
    if (r6E & 0x40) m_aucStatusCount[kB]++;
    if (r6E & 0x80) m_aucStatusCount[kD]++;
    s_aucSample6D[at] = kdReadLogicalReg(0x6D);
    s_aucSample76[at] = kdReadLogicalReg(0x76);
    if (m_ucSampleCount) return true;

    switch (Evaluate()) {
      // The retry flag is now set and the window is empty. The loop usually ends at the 20 ms
      // gate, and the next tick takes the first retry sample.
      case Outcome::kRestart: continue;
      case Outcome::kAbandoned: return false;
      case Outcome::kDone: return true;
    }
  }
}

// ------------------------------------------------------------------ the evaluation

void TParvoModeDetection::EnableCheck() {
  for (const Preference& row : kPreferences) {
    if (row.detected != m_dwSignal) continue;
    for (uint32_t candidate : row.order)
      if (candidate && (m_ucEnableMask & SystemBit(candidate))) {
        SetNewSignal(candidate, 10);
        return;
      }
    // No system of this frame rate is enabled. The unknown code also sends the next evaluations to
    // the first-guess rule once it is programmed.
    SetNewSignal(PARVO_UNKNOWN, 11);
    return;
  }
}

TParvoModeDetection::Outcome TParvoModeDetection::Evaluate() {
  // Sampling ended on page 12, while the retry registers written below are on page 13.
  kdSetVyroLogicalPage(13);
  bool ind[kStatusCount];
  // An indicator needs four of the five samples; L, which chooses between the 50 Hz and 60 Hz
  // families, needs only two.
  for (int i = 0; i < kStatusCount; i++) ind[i] = m_aucStatusCount[i] >= (i == kL ? 2 : 4);
  const bool Z = ind[kZ], A = ind[kA], C = ind[kC], L = ind[kL], G = ind[kG], H = ind[kH], F = ind[kF],
             B = ind[kB], D = ind[kD], I = ind[kI];
  bool E = ind[kE];
  InitParvoModeDetectCount();
  SortData(s_aucSample7B, 5);
  const uint8_t m7B = s_aucSample7B[2];

  auto finish = [&](bool check) {
    if (check) EnableCheck();
    // Agreement means the verdict equals the programmed system, not the previous verdict. A single
    // disagreeing window starts the count from 0 again.
    if (m_dwMode == m_dwSignal) {
      if (m_ucStableCount < 3) m_ucStableCount++;
    } else {
      m_ucStableCount = 0;
    }
    return Outcome::kDone;
  };
  auto verdict = [&](uint32_t signal, int site) { SetNewSignal(signal, site); };

  // A retry window can only turn the verdict to SECAM; otherwise the earlier verdict stands. This
  // comes before the no-signal test so that the saved registers are restored even when the input
  // has gone.
  if (s_ucRetry) {
    if (C && m7B < 11 && F) verdict(PARVO_SECAM, 20);
    kdWriteLogicalReg(0x2C, s_ucSaved2C);
    kdWriteLogicalReg(0x2D, s_ucSaved2D);
    s_ucRetry = 0;
    return finish(true);
  }
  if (Z) {
    verdict(PARVO_NO_SIGNAL, 21);
    s_ucSecamQuiet = s_ucPalQuiet = s_ucNoisy = 0;
    return finish(false);
  }
  // With one system enabled there is nothing to choose, so the decoder's measurements are not
  // consulted beyond the signal check.
  if (m_ucEnableCount == 1) {
    for (uint32_t s : {PARVO_PAL, PARVO_PALCN, PARVO_SECAM, PARVO_NTSC, PARVO_NTSC443, PARVO_PALM, PARVO_PAL60})
      if (m_ucEnableMask & SystemBit(s)) {
        verdict(s, 22);
        break;
      }
    return finish(false);
  }
  if (m_dwMode == PARVO_NO_SIGNAL || m_dwMode == PARVO_UNKNOWN) {
    // A first guess from the line family alone. Once it is programmed, the rules for that system
    // refine it in later windows.
    verdict(L ? PARVO_SECAM : PARVO_NTSC, 23);
    return finish(true);
  }
  // Drops the window without calling finish: verdict and stable count both stay as they are.
  if (G && H) return Outcome::kDone;

  const uint8_t k7D = GetPhaseClass(s_aucSample7D);
  const uint8_t k6D = GetPhaseClass(s_aucSample6D);
  SortData(s_aucSample75, 5);
  SortData(s_aucSample76, 5);
  const int m75 = s_aucSample75[2], min75 = s_aucSample75[0], max75 = s_aucSample75[4];
  const int m76 = s_aucSample76[2], min76 = s_aucSample76[0], max76 = s_aucSample76[4];
  const uint8_t avg = GetAverageData(s_aucSample7F, 5);

  // The noise filters follow the average noise level.
  const bool strongRF = (m_eRegion == REGION_3 || m_eRegion == REGION_4) && m_bRFInput;
  uint8_t r83, r6A;
  // Example: an average of 20 outside the strong RF case gives 0xC5 and 0xAC. The values are
  // rewritten at each evaluation that gets this far.
  if (avg < 16) {
    r83 = strongRF ? 0x8B : 0x83;
    r6A = strongRF ? 0xD2 : 0x98;
  } else if (avg < 32) {
    r83 = strongRF ? 0xCB : 0xC5;
    r6A = strongRF ? 0xD4 : 0xAC;
  } else {
    r83 = strongRF ? 0xEB : 0xE5;
    r6A = strongRF ? 0xD6 : 0xAD;
  }
  kdSetVyroLogicalPage(13);
  kdWriteLogicalReg(0x83, r83);
  kdSetVyroLogicalPage(12);
  kdWriteLogicalReg(0x6A, r6A);

  // PAL-M check: with the filter off for a moment, does the colour-burst flag stay?
  kdSetVyroLogicalPage(13);
  if (!A && !C && !I && m_dwMode == PARVO_NTSC && (m_ucEnableMask & kBitPALM)) {
    const uint8_t saved = kdReadLogicalReg(0x83);
    kdWriteLogicalReg(0x83, 0);
    const bool going = DetectionSleep(5);
    // One fresh reading replaces the vote of the five samples for E, which the PAL-M rule of the
    // NTSC case tests below.
    if (going) E = (kdReadLogicalReg(0x3A) & 0x08) != 0;
    kdWriteLogicalReg(0x83, saved);
    if (!going) return Outcome::kAbandoned;
  }

  const bool quiet = !E && !F && !A && !C && k7D == 2;
  const bool palcnAllowed = (m_ucEnableMask & kBitPALCN) && !(m_bRFInput && m_eRegion == REGION_1);

  if (L) {
    if (m_bComponentInput) {
      verdict(PARVO_PAL, 30);
      return finish(true);
    }
    if (avg < 16) s_ucNoisy = 0;
    // A quiet window under PAL or SECAM sets a latch, and a second one in a row gives PAL here
    // without weighing the other measurements. A window that is not quiet clears both latches. On
    // RF input the noisy latch blocks this shortcut.
    if ((s_ucSecamQuiet || s_ucPalQuiet) && (!s_ucNoisy || !m_bRFInput)) {
      if (quiet) {
        verdict(PARVO_PAL, 31);
        m_bChromaOn = 1;
        return finish(true);
      }
      s_ucSecamQuiet = s_ucPalQuiet = 0;
      m_bChromaOn = 0;
    }
    if (m_dwMode == PARVO_PAL) {
      kdSetVyroLogicalPage(13);
      const int r19 = kdReadLogicalReg(0x19);
      // With r19 = 100 this holds when all five samples lie in 102 to 104, or when the lowest is
      // 98 or less.
      const bool out75 = (min75 > r19 + 1 && max75 < r19 + 5) || min75 < r19 - 1;
      s_ucSecamToPal = 0;
      if (quiet) {
        s_ucPalQuiet = 1;
      } else {
        s_ucSecamQuiet = s_ucPalQuiet = 0;
      }
      if (E && A) {
        s_ucSecamSuspect = 0;
        // With r19 = 100, a median of 102 and F set means SECAM at once. Without F the first such
        // window only sets the confirm latch; in the second, 102 is within tolerance and keeps PAL
        // or PALCN, while 103 calls for a retry window.
        if (F && (m75 - r19 >= 2 || r19 - m75 >= 2)) {
          verdict(PARVO_SECAM, 40);
        } else if (s_ucPalConfirm == 0) {
          s_ucPalConfirm = 1;
        } else {
          s_ucPalConfirm = 0;
          if (Within(m75, r19, 2)) {
            verdict(k7D == 1 && palcnAllowed ? PARVO_PALCN : PARVO_PAL, 41);
          } else {
            s_ucRetry = 1;
            return Outcome::kRestart;
          }
        }
      } else if (C && !E && !A) {
        s_ucPalConfirm = 0;
        // C alone points to SECAM, but it is accepted at once only at low noise and a low 0x7B
        // median. Otherwise the first window is merely noted and a second one starts a retry.
        if (avg < 5 && m7B < 11) {
          verdict(PARVO_SECAM, 42);
        } else if (s_ucSecamSuspect) {
          s_ucSecamSuspect = 0;
          s_ucRetry = 1;
          return Outcome::kRestart;
        } else {
          s_ucSecamSuspect++;
        }
      } else {
        s_ucPalConfirm = s_ucSecamSuspect = 0;
        if (!E && !A && !C && (k7D != 1 || k6D == 2)) {
          verdict(!m_bRFInput && F ? PARVO_SECAM : PARVO_PAL, 43);
        } else if (E && F) {
          verdict(PARVO_SECAM, 44);
        } else if ((out75 && k7D == 2 && m7B < 10) || (!E && A && C)) {
          // Remembers that SECAM was chosen on a noisy input, which makes the SECAM rules below
          // hold on to it on RF. An average under 16 clears the latch again.
          if (out75 && avg >= 17) s_ucNoisy = 1;
          verdict(PARVO_SECAM, 45);
        } else if (k7D == 1 && !s_ucPalQuiet && palcnAllowed) {
          verdict(PARVO_PALCN, 46);
        } else {
          verdict(PARVO_PAL, 47);
        }
      }
    } else if (m_dwMode == PARVO_SECAM) {
      s_ucPalConfirm = s_ucSecamSuspect = 0;
      kdSetVyroLogicalPage(12);
      const int r5D = kdReadLogicalReg(0x5D);
      const bool out76 = (min76 > r5D + 1 && max76 < r5D + 5) || min76 < r5D - 1;
      if (quiet) {
        s_ucSecamQuiet = 1;
      } else {
        s_ucPalQuiet = s_ucSecamQuiet = 0;
      }
      if (E && !A && !C) {
        // E without A and C must be seen in two windows running before SECAM is given up; the
        // first one leaves the verdict alone.
        if (s_ucSecamToPal == 0) {
          s_ucSecamToPal = 1;
        } else {
          s_ucSecamToPal = 0;
          if ((F || m7B >= 11) && Within(m76, r5D, 1)) verdict(PARVO_PAL, 50);
          // Tested after the PAL rule on purpose of order: when both hold, this later verdict
          // replaces PAL.
          if ((k7D == 1 || m7B >= 61) && palcnAllowed) verdict(PARVO_PALCN, 51);
        }
      } else {
        s_ucSecamToPal = 0;
        if (!E && !A && !C && k7D == 2 && F && B && k6D == 2) {
          verdict(PARVO_PAL, 52);
        } else if (!C && !A && k7D == 2) {
          if ((m_bRFInput && s_ucNoisy) || out76)
            verdict(PARVO_SECAM, 53);
          else
            verdict(F ? PARVO_PAL : PARVO_SECAM, 54);
        } else if ((k7D == 1 || m7B >= 61) && !C && !s_ucSecamQuiet && palcnAllowed) {
          verdict(PARVO_PALCN, 55);
        } else {
          verdict(PARVO_SECAM, 56);
        }
      }
    } else if (m_dwMode == PARVO_PALCN) {
      s_ucSecamToPal = s_ucPalConfirm = s_ucSecamSuspect = 0;
      // The first matching rule wins, so C gives SECAM whatever the phase says.
      if (C)
        verdict(PARVO_SECAM, 60);
      else if (k7D == 0)
        verdict(PARVO_PAL, 61);
      else if (!E && !A)
        verdict(PARVO_PAL, 62);
      else if (F && B && !A && !D)
        verdict(PARVO_PAL, 63);
      else
        verdict(PARVO_PALCN, 64);
    } else {
      // A 60 Hz system is programmed but the input has the other line count: go to PAL first and
      // let its rules separate SECAM and PALCN.
      verdict(PARVO_PAL, 65);
    }
    return finish(true);
  }

  // The 525-line family.
  s_ucSecamToPal = s_ucPalConfirm = s_ucSecamSuspect = 0;
  if (m_bComponentInput) {
    verdict(PARVO_NTSC, 70);
    return finish(true);
  }
  // The latch keeps PAL-M without further tests until E or F appears, so it must be cleared before
  // the test that follows.
  if (E || F) s_ucPalMLatch = 0;
  if (m7B >= 62 || s_ucPalMLatch) {
    verdict(PARVO_PALM, 71);
    return finish(true);
  }
  const bool ntsc443 = m_ucEnableMask & kBitNTSC443;
  switch (m_dwMode) {
    case PARVO_PALM: {
      kdSetVyroLogicalPage(12);
      const int r5D = kdReadLogicalReg(0x5D);
      if (!E && !F && k7D == 2)
        s_ucPalMLatch = 1;
      else if (!E && F && Within(m76, r5D, 1) && k7D == 2 && !A && m7B < 63)
        verdict(PARVO_NTSC, 72);
      else if (k6D == 0 && ntsc443 && (k7D == 0 || (!F && C)))
        verdict(PARVO_NTSC443, 73);
      else
        verdict(PARVO_PALM, 74);
      break;
    }
    case PARVO_NTSC: {
      kdSetVyroLogicalPage(12);
      const int r5D = kdReadLogicalReg(0x5D);
      if (k7D == 0 && !E && F && Within(m76, r5D, 1) && ntsc443)
        verdict(PARVO_NTSC443, 75);
      else if (k7D == 2 && !E && (m_ucEnableMask & kBitPALM))
        verdict(PARVO_PALM, 76);
      else
        verdict(PARVO_NTSC, 77);
      break;
    }
    case PARVO_PAL60:
      if (k7D == 1)
        verdict(PARVO_NTSC, 78);
      else if (k7D == 2 && !A && ntsc443)
        verdict(PARVO_NTSC443, 79);
      else
        verdict(PARVO_PAL60, 80);
      break;
    case PARVO_NTSC443:
      if (k7D == 1 && F)
        verdict(PARVO_NTSC, 81);
      else if (k7D == 1)
        verdict(PARVO_PALM, 82);
      else if (k7D == 2 && A && (m_ucEnableMask & kBitPAL60))
        verdict(PARVO_PAL60, 83);
      else
        verdict(PARVO_NTSC443, 84);
      break;
    default:
      // A 50 Hz system was programmed but L is missing: start the 60 Hz family from NTSC, whose
      // rules refine it next.
      verdict(PARVO_NTSC, 85);
      break;
  }
  return finish(true);
}
