// The second-family HDMI receiver state machine and its clock measurement.
//
// Registers are named by the low 16 bits of their linear page and their number: E805 is register
// 0x05 of linear page 0x1550E800, E912 register 0x12 of 0x1550E900, EA06 of 0x1550EA00, 8116 of
// 0x15508100.
#include <initializer_list>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "state_machines.h"

namespace {

const uint32_t kCore = 0x1550E800;     // E8xx: PHY, status, interrupts, timing, audio
const uint32_t kPackets = 0x1550E900;  // E9xx: packets and the captured infoframe
const uint32_t kEdidControl = 0x1550EA00;
const uint32_t kEdidImage = 0x1550EB00;
const uint32_t kClockDivider = 0x15508100;

const uint32_t kDefaultRate = HDMI_RATE_50;

// E801 and E805 bits.
const uint8_t k5VChange = 0x01, kSignalChange = 0x02, kLockChange = 0x04;
// Each status bit sits four places above its change bit: 0x01 goes with 0x10, 0x02 with 0x20, 0x04
// with 0x40. The handlers write a change bit back to E801 and read again, then judge by the status
// bit.
const uint8_t k5V = 0x10, kSignalValid = 0x20, kCdrLocked = 0x40;
const uint8_t kPowerInt = 0x40, kLockInt = 0x01, kPacketInt = 0x04, kAudioInt = 0x18;
// Not a register bit. The interrupt routines return it to say that the machine has already been
// moved to idle, so the caller must stop working on the old state.
const uint8_t kBackToIdle = 0x10;

uint8_t E8(uint8_t reg) { return hyxReadReg(kCore, reg); }
void E8(uint8_t reg, uint8_t value) { hyxWriteReg(kCore, reg, value); }
void E8Bits(uint8_t reg, uint8_t bits, bool on) { hyxWriteMask(kCore, reg, bits, on ? 0xFF : 0x00); }
uint8_t E9(uint8_t reg) { return hyxReadReg(kPackets, reg); }
void E9(uint8_t reg, uint8_t value) { hyxWriteReg(kPackets, reg, value); }
void E9Bits(uint8_t reg, uint8_t bits, bool on) { hyxWriteMask(kPackets, reg, bits, on ? 0xFF : 0x00); }
// The high byte is at the lower number and the two bytes are separate reads: E8E0 = 0x04 and E8E1
// = 0x4C give 0x044C, or 1100.
uint16_t E8Word(uint8_t high) { return uint16_t(E8(high) << 8 | E8(uint8_t(high + 1))); }
uint16_t HTotal() { return E8Word(0xE0); }
uint16_t VTotal() { return E8Word(0xE2); }
// Lowest byte first, the opposite order to E8Word. The count falls as the clock rises, because
// SelectPllRange and GetHDMIRealVRate divide a reference by it to get MHz.
uint32_t ClockCount() {
  return uint32_t(E8(0xCA)) | uint32_t(E8(0xCB)) << 8 | uint32_t(E8(0xCC)) << 16 | uint32_t(E8(0xCD)) << 24;
}
// Subtracts the smaller from the larger, so the unsigned result cannot wrap below zero.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The receiver state shared by every machine of this family.
struct Receiver {
  uint8_t InFormat = 0;  // 0 RGB, 1 YCbCr 4:4:4, 2 YCbCr 4:2:2, 3 DVI
  void (*hot_plug_handler)(uint8_t) = nullptr;
  void (*eq_toggle_handler)() = nullptr;  // kept for the device; this receiver has no equaliser toggle
  uint8_t aspect_code = 0;
  uint8_t afd_style = 8;
  uint32_t last_poll_tick = 0;
  uint32_t last_bottom_tick = 0;
  uint8_t hdmi_mode = 0;
  uint8_t last_hdmi_mode = 0;
  uint8_t state_history[4] = {0, 0, 0, 0};
  // Points at the newest entry of state_history, not at the next free one.
  uint8_t history_index = 0;
  // Counts FreqCalc passes across entries, whereas freq_passes restarts with each entry. Repeated
  // short visits therefore still add up to the loop guard's limit.
  uint8_t freq_calc_total = 0;
};
Receiver g_rx;

void set_in_format(uint8_t format) { g_rx.InFormat = format & 0x07; }

// Writing a flag back as 1 is how this code acknowledges it, so 0xFF acknowledges a whole
// register. Flags raised before the call are lost; callers that need one must read it first.
void Interrupts_all_Clear() {
  for (uint8_t reg : {0x01, 0x07, 0x0E, 0x0F, 0x11, 0x13}) E8(reg, 0xFF);
}
// These enables last until enter_running, which writes its own values to E810 and E812.
void Audio_int_Enable() {
  E8(0x10, 0xD7);
  E8(0x12, 0x06);
}
void Audio_int_Disable() {
  E8(0x10, 0x00);
  E8(0x12, 0x00);
}

void HDMI_RX_PHY_INIT() {
  static const uint8_t kWrites[][2] = {{0xBA, 0x07}, {0xB8, 0x00}, {0xBF, 0x9C}, {0xBE, 0xFF},
                                       {0xB0, 0x10}, {0xB9, 0x71}, {0x4C, 0x00}, {0x4B, 0x03},
                                       {0xD1, 0x71}, {0xD2, 0x30}, {0xD0, 0xBA}, {0x20, 0x09}};
  for (const auto& w : kWrites) E8(w[0], w[1]);
  E8Bits(0x24, 0x20, true);
  hyxWriteReg(kEdidControl, 0x00, 0x48);
  E8Bits(0x93, 0x80, true);
}
void HDMI_RX_PHY_SLEEP() {
  E8(0xC1, 0x00);
  E8Bits(0x00, 0xC0, true);
}
// Sets bits without clearing those that HDMI_RX_PHY_SLEEP set: 0xE8 contains 0xC0 and adds 0x28.
// What really differs between the two is E8C1, 0x00 asleep and 0xFF awake.
void HDMI_RX_PHY_WAKE() {
  E8(0xC1, 0xFF);
  E8Bits(0x00, 0xE8, true);
}

}  // namespace

// ------------------------------------------------------------------ interface

uint16_t THDMIStateMachineSLI::GetAudioSampleRate() { return E8(0x56) & 0x0F; }
uint8_t THDMIStateMachineSLI::GetVideoFormat() { return g_rx.InFormat; }
uint8_t THDMIStateMachineSLI::IsHDMINotDVI() { return (E8(0x61) >> 2) & 0x01; }
void THDMIStateMachineSLI::SetHotPlugHandler(void (*handler)(uint8_t)) { g_rx.hot_plug_handler = handler; }
void THDMIStateMachineSLI::SetEQToggleHandler(void (*handler)()) { g_rx.eq_toggle_handler = handler; }
// The register bit has the opposite sense: a nonzero argument clears it, zero sets it.
void THDMIStateMachineSLI::SetOutputHsPolarityAsPositive(uint8_t on) { E8Bits(0x1C, 0x02, on == 0); }
uint8_t THDMIStateMachineSLI::IsInternalEDIDEnabled() { return hyxReadReg(kEdidControl, 0x06) & 0x01; }
void THDMIStateMachineSLI::SetInternalEDIDEnable(uint8_t on) {
  hyxWriteMask(kEdidControl, 0x06, 0x01, on ? 0x01 : 0x00);
}
// The handlers go back to null along with the rest, so they have to be set again before an
// InitializeHDMI that should pulse hot plug.
void THDMIStateMachineSLI::ForgetReceiver() { g_rx = Receiver(); }
uint8_t THDMIStateMachineSLI::GetAspectCode() { return g_rx.aspect_code; }
uint8_t THDMIStateMachineSLI::GetAFDStyle() { return g_rx.afd_style; }

// Copies exactly 256 bytes, as many as an 8-bit register number can address; anything longer is
// cut off. A null or short image writes nothing and returns 0. The enable bit is left alone, so
// SetInternalEDIDEnable is a separate step.
uint8_t THDMIStateMachineSLI::LoadInternalEDID(const uint8_t* edid, uint32_t length) {
  if (!edid || length < 256) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "LoadInternalEDID: an image of %u bytes, 256 needed", unsigned(length));
    return 0;
  }
  for (unsigned i = 0; i < 256; i++) hyxWriteReg(kEdidImage, uint8_t(i), edid[i]);
  return 1;
}

void THDMIStateMachineSLI::InitializeHDMI() {
  init_pending = 1;
  gcp_check = 1;
  clock_termination = 1;
  // On a repeated call the machine goes to idle rather than through a fresh init. Because
  // init_pending is set, the idle handler still moves on to kInit if it finds no 5 V.
  if (initialized) {
    HDMI_ISR_STATE_Entry(kIdle);
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "unexpected HDMI init for driver.");
    return;
  }
  state = kInit;
  csc_value = 8;
  HDMI_ISR_STATE_Entry(kInit);
  if (g_rx.hot_plug_handler) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "init, do hotplug!");
    // Hot plug is pulsed, 1 and then 0 after the wait. The receiver registers are not set up here:
    // that happens in the init handler, on a later pass that sees 5 V.
    g_rx.hot_plug_handler(1);
    DetectionSleep(50);
    g_rx.hot_plug_handler(0);
  }
  initialized = 1;
}

// ------------------------------------------------------------------ the pass

bool THDMIStateMachineSLI::RunPass() {
  // Two rates run in one pass: interrupts after 50 ticks, the state handler after 200. The poll
  // comes first, so a lost link has already put the machine in idle when the state handler is
  // chosen.
  if (hyxCompareTickCount(g_rx.last_poll_tick, 50)) {
    kdPollingHDMIInterrupt();
    g_rx.last_poll_tick = hyxGetTickCount();
  }
  if (!hyxCompareTickCount(g_rx.last_bottom_tick, 200)) return false;
  // Stamped before the handler runs, so time the handler spends sleeping counts towards the next
  // 200 ticks. The poll above is stamped after its work instead.
  g_rx.last_bottom_tick = hyxGetTickCount();
  HDMI_ISR_bottom();
  return true;
}

using M = THDMIStateMachineSLI;
// By state number; the last row stands for the numbers without a state.
const THDMIStateRow<M> THDMIStateMachineSLI::kStates[] = {
    {"\tEntry into HDMI_STATE_INIT!", HYX_LOG_INFO, nullptr, &M::HDMI_ISR_STATE_Init},
    {"\tEntry into HDMI_STATE_SLEEP!", HYX_LOG_INFO, nullptr, &M::HDMI_ISR_STATE_Sleep},
    {"\tEntry into HDMI_STATE_IDLE! >>State tick count: %d", HYX_LOG_INFO, &M::enter_idle, &M::HDMI_ISR_STATE_Idle},
    {"\tEntry into HDMI_STATE_I_FREQ_CALC!", HYX_LOG_INFO, &M::enter_freq_calc, &M::HDMI_ISR_STATE_FreqCalc},
    {"\tEntry into HDMI_STATE_ACTIVE!", HYX_LOG_INFO, nullptr, &M::HDMI_ISR_STATE_Active},
    {"\tEntry into state[%02x]!", HYX_LOG_WARNING, nullptr, nullptr},
    {"\tEntry into HDMI_STATE_HDMI_SETTING!", HYX_LOG_INFO, &M::enter_countdown, &M::HDMI_ISR_STATE_Setting},
    {"\tEntry into HDMI_STATE_GET_AVI!", HYX_LOG_INFO, &M::enter_countdown, &M::HDMI_ISR_STATE_GetAvi},
    {"\tEntry into HDMI_STATE_TX_SETUP!", HYX_LOG_INFO, nullptr, &M::HDMI_ISR_STATE_Setup},
    {"\tEntry into HDMI_STATE_RX_RUNNING! >>State tick count: %d", HYX_LOG_INFO, &M::enter_running,
     &M::HDMI_ISR_STATE_Running},
    {"\tEntry into state[%02x]!", HYX_LOG_WARNING, nullptr, nullptr},
};

void THDMIStateMachineSLI::HDMI_ISR_STATE_Entry(uint8_t s) {
  const uint32_t tick = hyxGetTickCount();
  HYX_LOG(HdmiLog(), HYX_LOG_FINE, "##State tick count: %d", int(tick));
  // The log texts of these two rows print a tick count, while the rows for numbers without a state
  // print the state number. A change to those texts in kStates must be matched here.
  const bool withTick = s == kIdle || s == kRunning;
  HdmiEnterState(this, kStates, state, s, withTick ? int(tick) : int(s));
}

void THDMIStateMachineSLI::HDMI_ISR_bottom() {
  // Records a state only when it differs from the newest entry, and pauses once for each such
  // change. The index wraps in a ring of four: from 3, (3 + 1) & 3 gives 0, and the oldest entry
  // is overwritten.
  if (state != g_rx.state_history[g_rx.history_index]) {
    g_rx.history_index = uint8_t((g_rx.history_index + 1) & 3);
    g_rx.state_history[g_rx.history_index] = state;
    DetectionSleep(10);
  }
  HdmiRunState(this, kStates, state);
}

// The common way out on a lost link or a timeout. Audio interrupts are disabled before the flags
// are cleared, so the clearing is not followed by new audio requests. The entry into idle then
// mutes both outputs and overwrites E8B9 with 0x00. Callers must return at once, since the state
// they were handling is gone.
void THDMIStateMachineSLI::BACK_TO_HDMI_STATE_IDLE() {
  E8(0x00, 0xE8);
  E8(0x02, 0x67);
  E8(0xB9, 0x71);
  hyxSleep(5);
  Audio_int_Disable();
  hyxSleep(5);
  Interrupts_all_Clear();
  hyxSleep(5);
  E8(0xD0, 0xBA);
  DetectionSleep(10);
  HDMI_ISR_STATE_Entry(kIdle);
}

// ------------------------------------------------------------------ entry actions

void THDMIStateMachineSLI::enter_idle() {
  av_mute = 1;
  // 0xFF stands for no code seen yet, so the first video code read after idle normally differs and
  // PatchManualCSC works out the conversion again.
  last_vic = 0xFF;
  HDMIMuteAV(1);
  E8(0x1A, 0x01);
  E8(0xB0, 0x00);
  E8(0xB9, 0x00);
  E9(0xC0, 0x84);
  E9(0xE0, 0x04);
  E8(0xB1, 0x00);
  E8Bits(0x0B, 0x02, true);
  // Together with av_mute this keeps the running handler from turning video on. The hold ends at
  // the first Audio_int call of a running poll; av_mute is cleared on entry to running.
  video_hold = 1;
  last_color = 0;
}

void THDMIStateMachineSLI::enter_freq_calc() {
  freq_passes = 0;
  // Starts a clock measurement. The handler looks for bit 0 of E817 as its completion and then
  // reads the count.
  E8(0x16, 0x01);
  E8(0xC9, 0x2A);
  E8(0x25, 0x40);
  E8Bits(0x1B, 0x01, true);
  E8(0x1F, 0x09);
}

// Shared by kSetting and kGetAvi. In kSetting, passes that find nothing take it from 20 to 0, and
// the next such pass gives up.
void THDMIStateMachineSLI::enter_countdown() { countdown = 20; }

void THDMIStateMachineSLI::enter_running() {
  E8(0x0C, 0x02);
  av_mute = 0;
  E8(0xC8, 0x20);
  E8(0x10, 0x0C);
  E8(0x12, 0x01);
  // Totals below 256 in either direction are treated as a bad measurement. GetHDMIRealVRate
  // applies the same limit before it divides by them.
  if (HTotal() < 256 || VTotal() < 256) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "Total count incorrect, reset PLL.");
    E8Bits(0xB9, 0x01, true);
    BACK_TO_HDMI_STATE_IDLE();
  }
}

// ------------------------------------------------------------------ state handlers

void THDMIStateMachineSLI::HDMI_ISR_STATE_Init() {
  // Without 5 V nothing is written and the state stays, so init waits here pass after pass until a
  // source is connected.
  if (!(E8(0x01) & k5V)) return;
  HDMI_RX_PHY_INIT();
  E9(0x12, 0x82);
  E8(0x00, 0xC0);
  E8(0x02, 0x0F);
  E8(0x65, 0x00);
  E9(0x03, 0x04);
  E8Bits(0x40, 0x04, true);
  E8(0x1D, 0x49);
  TRMRES_SEARCH();
  freq_passes = 0;
  // The termination search can take sixteen waits, long enough for the cable to be pulled, so 5 V
  // is read again. Without it the PHY is not woken and the machine goes to sleep.
  if (E8(0x01) & k5V) {
    HDMI_RX_PHY_WAKE();
    HDMI_ISR_STATE_Entry(kIdle);
  } else {
    HDMI_ISR_STATE_Entry(kSleep);
  }
}

void THDMIStateMachineSLI::HDMI_ISR_STATE_Sleep() {
  if (E8(0x05) & kPowerInt) {
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "In Sleep Mode, reg_05[6] is On(PM Interrupt)");
    const uint8_t r01 = E8(0x01);
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "In Sleep Mode reg_01 = %x", unsigned(r01));
    E8(0x01, r01);
    // A 5 V change wakes the receiver in either direction. If the supply in fact went away, the
    // idle handler sees that and sends the machine on. The level test below covers 5 V that is
    // present without a power interrupt.
    if (r01 & k5VChange) {
      HYX_LOG(HdmiLog(), HYX_LOG_FINE, "In Sleep Mode, reg_01[0] is On(PM 5V Interrupt).");
      E8(0x01, 0x05);
      HDMI_RX_PHY_WAKE();
      HDMI_ISR_STATE_Entry(kIdle);
    }
  } else if (E8(0x01) & k5V) {
    HDMI_RX_PHY_WAKE();
    HDMI_ISR_STATE_Entry(kIdle);
  } else {
    Interrupts_all_Clear();
  }
}

void THDMIStateMachineSLI::HDMI_ISR_STATE_Idle() {
  // Takes the pending request left by InitializeHDMI. It is cleared before the move, so idle goes
  // back to init once per request.
  if (init_pending && !(E8(0x01) & k5V)) {
    init_pending = 0;
    HDMI_ISR_STATE_Entry(kInit);
    return;
  }
  if (E8(0x05) & kPowerInt) {
    const uint8_t r01 = E8(0x01);
    E8(0x01, r01);
    // A change alone is not enough: the flag is acknowledged, the line gets time to settle, and
    // the valid bit is read again before measuring starts.
    if (r01 & kSignalChange) {
      E8(0x01, kSignalChange);
      hyxSleep(3);
      if (E8(0x01) & kSignalValid) {
        E8Bits(0x00, 0x10, true);
        HDMI_ISR_STATE_Entry(kFreqCalc);
        return;
      }
    }
  } else {
    Interrupts_all_Clear();
  }
  dvi_csc = 0;
  // Looks at levels, not changes, so a signal that was already valid when idle was entered still
  // leads to the measurement.
  const uint8_t r01 = E8(0x01);
  if (!(r01 & k5V)) {
    HDMI_RX_PHY_SLEEP();
    HDMI_ISR_STATE_Entry(kSleep);
  } else if (r01 & kSignalValid) {
    E8Bits(0x00, 0x10, true);
    HDMI_ISR_STATE_Entry(kFreqCalc);
  }
}

void THDMIStateMachineSLI::HDMI_ISR_STATE_FreqCalc() {
  if (E8(0x05) & kPowerInt) {
    const uint8_t r01 = E8(0x01);
    E8(0x01, r01);
    if (!(r01 & (k5V | kSignalValid))) {
      BACK_TO_HDMI_STATE_IDLE();
      return;
    }
  }
  freq_passes++;
  g_rx.freq_calc_total++;
  if (E8(0x17) & 0x01) {
    E8(0x16, 0x00);
    E8(0x17, 0x01);
    // The previous count may come from an earlier entry or from GetHDMIRealVRate, as entering this
    // state does not reset it. If the clock is unchanged, a single measurement is then enough.
    const uint32_t previous = tmds_count;
    tmds_count = ClockCount();
    // Agreement means equal upper halves: 0x00012345 and 0x0001FFFF agree, but 0x0001FFFF and
    // 0x00020000 do not, although they are one apart.
    if ((tmds_count >> 16) == (previous >> 16)) {
      SelectPllRange(tmds_count);
      E8(0x16, 0x00);
      // The PLL reset is pulsed after the range is chosen, so it restarts with the new setting.
      E8Bits(0xB9, 0x01, true);
      hyxSleep(5);
      E8Bits(0xB9, 0x01, false);
      HDMI_ISR_STATE_Entry(kActive);
      return;
    }
    // The loop guard below ends an entry by its 16th pass, so the bound of 100 is a last resort.
    if (freq_passes < 100) {
      E8(0x16, 0x01);
    } else {
      E8(0x16, 0x00);
      BACK_TO_HDMI_STATE_IDLE();
      return;
    }
  }
  // The total must reach 16 and this entry 6 passes. If earlier entries used 12, this one may go
  // on at its fourth pass (total 16) and is stopped at its sixth (total 18). The total is cleared
  // here, not on leaving for kActive.
  if (g_rx.freq_calc_total >= 16 && freq_passes >= 6) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, " Infinite loop. back to IDLE");
    g_rx.freq_calc_total = 0;
    BACK_TO_HDMI_STATE_IDLE();
  }
}

void THDMIStateMachineSLI::HDMI_ISR_STATE_Active() {
  E8(0x05);
  const uint8_t r01 = E8(0x01);
  E8(0x01, r01);
  if (r01 & k5VChange) {
    E8(0x01, k5VChange);
    if (!(E8(0x01) & k5V)) {
      BACK_TO_HDMI_STATE_IDLE();
      return;
    }
  }
  if (r01 & kSignalChange) {
    E8(0x01, kSignalChange);
    if (!(E8(0x01) & kSignalValid)) {
      BACK_TO_HDMI_STATE_IDLE();
      return;
    }
  }
  // Tests the lock status, not its change flag, so a PHY that locked before this pass is accepted.
  // The second read confirms it before the machine moves on; without lock the state waits here.
  if (r01 & kCdrLocked) {
    E8(0x01, kLockChange);
    if (!(E8(0x01) & kCdrLocked)) {
      BACK_TO_HDMI_STATE_IDLE();
    } else {
      E8(0x06, 0x2A);
      E8(0x00, 0xB8);
      HDMI_ISR_STATE_Entry(kSetting);
    }
  } else {
    E8(0xCE, 0x03);
  }
}

// Returns true once the machine is in idle, and the caller must then return. A loss needs a change
// flag and a status bit still missing on a second read: 0x72 followed by 0x70 is a signal change
// that has recovered and is passed over, while 0x72 followed by 0x50 goes to idle. Losing lock
// switches the outputs off regardless of dropOutputs.
bool THDMIStateMachineSLI::LinkLost(bool log, bool dropOutputs) {
  const uint8_t r01 = E8(0x01);
  if (log) HYX_LOG(HdmiLog(), HYX_LOG_FINE, "E801: 0x%2x", unsigned(r01));
  struct Check {
    uint8_t change, status;
    const char* message;
    bool drops;
  };
  const Check kChecks[] = {
      {k5VChange, k5V, "missing HDMI_5V_ON, return to idle", dropOutputs},
      {kSignalChange, kSignalValid, "signal invalid, return to idle", dropOutputs},
      {kLockChange, kCdrLocked, " PHY_CDR_LOCKED invalid. disable video/audio OP", true},
  };
  for (const Check& c : kChecks) {
    if (!(r01 & c.change)) continue;
    E8(0x01, c.change);
    const uint8_t again = E8(0x01);
    if (log && c.change != kLockChange) HYX_LOG(HdmiLog(), HYX_LOG_FINE, "E801: 0x%2x", unsigned(again));
    if (again & c.status) continue;
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "%s", c.message);
    if (c.drops) {
      E8Bits(0x1D, 0x01, false);
      E8Bits(0x40, 0x01, false);
    }
    BACK_TO_HDMI_STATE_IDLE();
    return true;
  }
  return false;
}

// Takes the E807 value the caller has already read. Callers acknowledge the register before
// calling, so reading it again here could miss the unlock.
bool THDMIStateMachineSLI::PhyUnlocked(uint8_t status) {
  if (!(status & 0x40)) return false;
  HYX_LOG(HdmiLog(), HYX_LOG_FINE, " INT_HDMI_PHY_UNLOCKED invalid. disable video/audio OP");
  E8(0x07, status);
  E8Bits(0x1D, 0x01, false);
  E8Bits(0x40, 0x01, false);
  BACK_TO_HDMI_STATE_IDLE();
  return true;
}

void THDMIStateMachineSLI::HDMI_ISR_STATE_Setting() {
  if ((E8(0x05) & kPowerInt) && LinkLost(false, false)) return;
  const uint8_t r07 = E8(0x07);
  E8(0x07, r07);
  if (PhyUnlocked(r07)) return;
  // Tested before 0x20, so when both are present the route through kGetAvi wins. That route leaves
  // video off until an infoframe arrives; the 0x20 route turns video on and goes straight to
  // kSetup.
  if (r07 & 0x0A) {
    DetectionSleep(10);
    E8(0x07, r07);
    E8Bits(0x00, 0x80, false);
    E8(0x02, 0x0F);
    DetectionSleep(150);
    for (uint8_t reg : {0x0C, 0x0A, 0x0B}) E8Bits(reg, 0x02, false);
    E8(0x0D, 0x22);
    hyxWriteMask(kPackets, 0x03, 0x07, 0x04);
    DetectionSleep(10);
    E9(0x03, 0x06);
    HDMI_ISR_STATE_Entry(kGetAvi);
    return;
  }
  if (r07 & 0x20) {
    DetectionSleep(10);
    E8Bits(0x00, 0x80, false);
    E8(0x02, 0x0F);
    DetectionSleep(50);
    E8Bits(0x1D, 0x01, true);
    HDMI_ISR_STATE_Entry(kSetup);
    Audio_int_Enable();
    return;
  }
  // Reached when no deciding bit was seen. The leftover flags are cleared first, so that idle does
  // not act on stale ones.
  if (countdown == 0) {
    E8(0x01, 0x0F);
    for (uint8_t reg : {0x07, 0x0E, 0x0F}) E8(reg, 0xFF);
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "infinite loop on setting mode, return to idle");
    DetectionSleep(20);
    BACK_TO_HDMI_STATE_IDLE();
  } else {
    countdown--;
  }
}

void THDMIStateMachineSLI::HDMI_ISR_STATE_GetAvi() {
  if (countdown-- == 0) {
    // The 21st pass since entry: the packet firmware restarts when no AVI infoframe came.
    if (E9(0x14) == 0 && E9(0x15) == 0) {
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "miss avi Info Frame and FW reset ");
      E8Bits(0x1B, 0x10, true);
      DetectionSleep(20);
      E8Bits(0x1B, 0x10, false);
    }
    // The pass ends here whether or not the firmware was reset. The state stays kGetAvi and
    // interrupts are not looked at until the next pass.
    return;
  }
  const uint8_t r05 = E8(0x05);
  HYX_LOG(HdmiLog(), HYX_LOG_FINE, "E805: 0x%2x", unsigned(r05));
  if ((r05 & kPowerInt) && LinkLost(true, true)) return;
  if (r05 & kLockInt) {
    const uint8_t r07 = E8(0x07);
    E8(0x07, r07);
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "E807: 0x%2x", unsigned(r07));
    if (PhyUnlocked(r07)) return;
  }
  if (r05 & kPacketInt) {
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "HDMI_STATE_GET_AVI PACKET_RCVD_INT ");
    const uint8_t r0f = E8(0x0F);
    // The checksum error is tested first, so 0x22, an infoframe flag together with an error,
    // counts as damaged and is not used.
    if (r0f & 0x20) {
      // A damaged packet: wait for the next one.
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "HDMI_STATE_GET_AVI PACKET_CHKSUM_Error, go Back to get Avi ");
      E8(0x0F, r0f);
    } else if (r0f & 0x02) {
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "HDMI_STATE_GET_AVI AVI Info frame get, go to HDMI_STATE_TX_SETUP ");
      E8(0x0F, r0f);
      E8(0x0D, 0x00);
      E8Bits(0x1D, 0x01, true);
      kdMuteHDMIAudio(0);
      E8(0xD0, 0x3A);
      Audio_int_Enable();
      HDMI_ISR_STATE_Entry(kSetup);
    }
  }
}

// Compares two readings of the 12-bit line total and accepts a difference of 2: 2200 and 2202 are
// stable, 2200 and 2203 are not. A change of the interlace bit between the readings fails at once.
bool THDMIStateMachineSLI::is_htotal_stable() {
  const uint8_t interlaced = E8(0xF0) & 0x80;
  const uint16_t first = uint16_t((E8(0xE0) & 0x0F) << 8 | E8(0xE1));
  hyxSleep(5);
  if ((E8(0xF0) & 0x80) != interlaced) return false;
  const uint16_t second = uint16_t((E8(0xE0) & 0x0F) << 8 | E8(0xE1));
  return Distance(first, second) <= 2;
}

void THDMIStateMachineSLI::HDMI_ISR_STATE_Setup() {
  bool stable = false;
  for (unsigned rounds = 1;; rounds++) {
    stable = is_htotal_stable();
    // Both E861 bits reading 0 twice in a row ends the loop early. The result of this round's
    // total check still decides what happens; otherwise the loop gives up after 51 rounds.
    if (!(E8(0x61) & 0x06)) {
      hyxSleep(2);
      if (!(E8(0x61) & 0x06)) break;
    }
    if (rounds >= 51 || stable) break;
  }
  if (!stable) {
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, " phy unlocked or infinite loop. back to IDLE");
    BACK_TO_HDMI_STATE_IDLE();
    return;
  }
  E9(0x12, 0x82);
  // 0x82 is the type byte of an AVI infoframe, requested through E912 and expected in E913. After
  // each miss, capture is restarted through the low bits of E903; the eleventh miss returns to
  // idle, so there are at most ten restarts.
  for (unsigned failures = 0; E9(0x13) != 0x82;) {
    hyxSleep(5);
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "waiting for AVI infoframe--step1");
    if (++failures >= 11) {
      BACK_TO_HDMI_STATE_IDLE();
      return;
    }
    E9Bits(0x03, 0x03, false);
    DetectionSleep(50);
    E9Bits(0x03, 0x02, true);
  }
  HDMI_ISR_STATE_Entry(kRunning);
}

void THDMIStateMachineSLI::HDMI_ISR_STATE_Running() {
  if (E8(0xD0) != 0x3A) E8(0xD0, 0x3A);
  // process_avi_packet and PatchManualCSC read the captured frame from this page, so the selected
  // type has to be AVI before they run.
  if (E9(0x12) != 0x82) E9(0x12, 0x82);
  g_rx.hdmi_mode = (E8(0x61) >> 2) & 0x01;
  kdCheckHDMIInFormat();
  PatchManualCSC(csc_value);
  CheckandRecoverAudio();
  const uint8_t cd = E8(0xCD), cc = E8(0xCC), cb = E8(0xCB);
  // These are the top three bytes of the clock count. A change mutes video for at least one pass,
  // and a later pass with a matching signature may unmute it. Against a stored 0x40, 0x45 passes
  // and 0x46 mutes. Small drift does not update the stored value, so slow drift adds up until it
  // counts as a change.
  if (cd != timing_sig[0] || cc != timing_sig[1] || Distance(cb, timing_sig[2]) > 5) {
    timing_sig[0] = cd;
    timing_sig[1] = cc;
    timing_sig[2] = cb;
    kdMuteHDMIVideo(1);
  } else if (!video_hold && !av_mute) {
    kdMuteHDMIVideo(0);
  }
}

// ------------------------------------------------------------------ interrupts

void THDMIStateMachineSLI::kdPollingHDMIInterrupt() {
  // The other states read and acknowledge these registers in their own handlers, so polling there
  // would take flags away from them.
  if (state != kRunning) return;
  // One reading is shared by the four routines. The first to report kBackToIdle ends the poll, as
  // the rest would act on a link that has been given up.
  const uint8_t status = E8(0x05);
  if (PacketRecv_int(status) & kBackToIdle) return;
  if (Audio_int(status) & kBackToIdle) return;
  if (PowerManage_int(status) & kBackToIdle) return;
  HDMILock_int(status);
}

uint8_t THDMIStateMachineSLI::PacketRecv_int(uint8_t) {
  const uint8_t r0e = E8(0x0E);
  E8(0x0E, r0e);
  // While gcp_check is set, the mute bits are examined even without a packet interrupt, which
  // catches a clear that came before polling began. It is dropped once a clear has been carried
  // out.
  if (!(r0e & 0x02) && !gcp_check) return 0;
  const uint8_t gcp = E9(0x10);
  // Bit 1 asks for mute, bit 0 clears it. When not muted, 0x02 mutes and 0x03 is ignored; when
  // already muted, both 0x01 and 0x03 unmute.
  if ((gcp & 0x02) && !av_mute) {
    if (gcp & 0x01) {
      HYX_LOG(HdmiLog(), HYX_LOG_FINE, "Got a short time Set_AVMUTE to Clr_AVMUTE, ignore it");
    } else {
      av_mute = 1;
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "\t<<get Set-AVMute>>, disable video/audio OP");
      HDMIMuteAV(1);
    }
  } else if ((gcp & 0x01) && av_mute) {
    av_mute = 0;
    gcp_check = 0;
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "\t<<get CLR-AVMute>>>>, State tick count: %d", int(hyxGetTickCount()));
    HDMIMuteAV(0);
    E8(0xD0, 0x3A);
  }
  return 1;
}

uint8_t THDMIStateMachineSLI::Audio_int(uint8_t status) {
  // Comes before the tests on purpose of order: video is released by the first running poll even
  // for DVI or when no audio interrupt is pending.
  video_hold = 0;
  if (!IsHDMINotDVI() || !(status & kAudioInt)) return 0;
  HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "Audio Interrupt or Error, ");
  const uint8_t r13 = E8(0x13);
  E8(0x13, 0x01);
  if (r13 & 0x01) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "BCH error ");
    if (E9(0x10) & 0x08) {
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "miss clr_avmute and FW reset ");
      E8(0x1D, 0x59);
      E9(0x03, 0x06);
      E9(0x03, 0x05);
      E8(0x1D, 0x49);
      DetectionSleep(20);
      E8Bits(0x1B, 0x10, true);
      DetectionSleep(20);
      E8Bits(0x1B, 0x10, false);
    }
    return 0;
  }
  // For a FIFO fault, E843 bit 0 is held while the two fault flags are acknowledged, then
  // released. The outputs stay on, unlike in the full reset below.
  const uint8_t fifo = E8(0x11) & 0x0C;
  if (fifo) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "FIFO has problem core60:11 = 0x%0x", unsigned(fifo));
    E8Bits(0x43, 0x01, true);
    hyxSleep(5);
    hyxWriteMask(kCore, 0x11, 0x0C, 0x0C);
    E8Bits(0x43, 0x01, false);
    return 0;
  }
  HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "NOT BCH error, other audio error case, enter reset!");
  HDMIMuteAV(1);
  const uint8_t d0 = E8(0xD0);
  // Pulses bit 7 and leaves it clear: 0x3A becomes 0xBA and then 0x3A again, the value the running
  // handler expects.
  E8(0xD0, d0 | 0x80);
  hyxSleep(5);
  E8(0xD0, d0 & 0x7F);
  hyxSleep(5);
  const uint8_t r02 = E8(0x02);
  E8(0x02, r02 | 0x60);
  hyxSleep(5);
  E8(0x02, r02 & ~0x40);
  hyxSleep(5);
  E8(0x02, r02 & ~0x20);
  E8(0x43, 0x01);
  E8(0x11, 0xFF);
  hyxSleep(5);
  E8(0x13, 0xFF);
  CheckandRecoverAudio();
  // These two writes undo the HDMIMuteAV(1) above by setting the same output bits directly.
  E8Bits(0x40, 0x01, true);
  E8Bits(0x1D, 0x01, true);
  return 1;
}

// Returns 0 without a power interrupt, 1 when the link holds, and 0x11 after moving to idle. It
// judges status bits and needs no change flag, unlike LinkLost. Missing 5 V or signal gets a
// second read before it counts; missing lock does not.
uint8_t THDMIStateMachineSLI::PowerManage_int(uint8_t status) {
  if (!(status & kPowerInt)) return 0;
  const uint8_t r01 = E8(0x01);
  struct Check {
    uint8_t bit;
    const char* message;
  };
  const Check kChecks[] = {{k5V, "5V lost, disable video/audio OP"},
                           {kSignalValid, "HDMI signal not valid , disable video/audio OP"}};
  for (const Check& c : kChecks) {
    if (r01 & c.bit) continue;
    E8(0x01, c.bit);
    if (E8(0x01) & c.bit) continue;
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "%s", c.message);
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "reg#01  = 0x%02x", unsigned(r01));
    BACK_TO_HDMI_STATE_IDLE();
    return kBackToIdle | 1;
  }
  if (!(r01 & kCdrLocked)) {
    E8(0x01, r01);
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "PHY_CDR_LOCKED not valid, disable video/audio OP");
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "reg#01  = 0x%02x", unsigned(r01));
    BACK_TO_HDMI_STATE_IDLE();
    return kBackToIdle | 1;
  }
  return 1;
}

// Its result has the same form as that of PowerManage_int. The outputs are not switched off here
// but by the mute on entry to idle.
uint8_t THDMIStateMachineSLI::HDMILock_int(uint8_t status) {
  if (!(status & kLockInt)) return 0;
  const uint8_t r07 = E8(0x07);
  E8(0x07, r07);
  if (!(r07 & 0x40)) return 1;
  HYX_LOG(HdmiLog(), HYX_LOG_FINE, "HDMI interrupt reason[0x%02x]", unsigned(r07));
  HYX_LOG(HdmiLog(), HYX_LOG_FINE, "HDMI signal not valid, disable video/audio OP");
  BACK_TO_HDMI_STATE_IDLE();
  return kBackToIdle | 1;
}

// ------------------------------------------------------------------ receiver routines

void THDMIStateMachineSLI::TRMRES_SEARCH() {
  E8(0xC1, 0x48);
  for (uint8_t step = 0; step < 16; step++) {
    // The step goes in the low four bits with bit 4 set, so step 5 writes 0x15. Bit 5 reading back
    // as 1 ends the search; without it all sixteen steps are tried.
    E8(0xC8, uint8_t(step | 0x10));
    DetectionSleep(10);
    if (E8(0xC8) & 0x20) break;
  }
  E8(0xC4, 0x0F);
  E8(0xC8, 0x00);
  E8(0xC1, 0x08);
}

// Acts only when audio output is enabled and E84B bit 4 is missing: it pulses E802 bit 6, which
// blocks the caller for the wait. The return value is that bit read afresh, 1 when audio is
// present.
uint8_t THDMIStateMachineSLI::CheckandRecoverAudio() {
  if ((E8(0x40) & 0x01) && !(E8(0x4B) & 0x10)) {
    E8Bits(0x02, 0x40, true);
    DetectionSleep(100);
    E8Bits(0x02, 0x40, false);
    HYX_LOG(HdmiLog(), HYX_LOG_FATAL, "HDMI recover audio now");
  }
  return (E8(0x4B) >> 4) & 0x01;
}

void THDMIStateMachineSLI::kdMuteHDMIVideo(uint8_t on) { E8Bits(0x1D, 0x01, on == 0); }

void THDMIStateMachineSLI::kdMuteHDMIAudio(uint8_t on) {
  if (!on) CheckandRecoverAudio();
  E8Bits(0x40, 0x01, on == 0);
}

// Changes the outputs only. A caller that wants the mute to last must also set av_mute, or the
// running handler may turn video back on.
void THDMIStateMachineSLI::HDMIMuteAV(uint8_t on) {
  kdMuteHDMIVideo(on);
  kdMuteHDMIAudio(on);
}

void THDMIStateMachineSLI::kdCheckHDMIInFormat() {
  HdmiCheckInFormat(g_rx.hdmi_mode, &g_rx.last_hdmi_mode, true, set_in_format, [this] { process_avi_packet(); },
                    [this](uint8_t on) { kdMuteHDMIAudio(on); });
}

void THDMIStateMachineSLI::process_avi_packet() {
  uint8_t frame[4 + 25] = {};  // data bytes past the frame's length read 0
  // On failure the earlier format and aspect stay in force. Three header bytes and the checksum
  // come first, so frame[4] is data byte 1, which carries the colour format, and frame[5] is data
  // byte 2, which carries the aspect.
  if (!HdmiReadInfoFrame(0x13, frame, [](uint8_t reg) { return E9(reg); })) return;
  set_in_format(HdmiAviInFormat(frame[4]));
  HdmiAviAspect(frame[5], false, &g_rx.aspect_code, &g_rx.afd_style);
}

void THDMIStateMachineSLI::PatchManualCSC(uint8_t value) {
  if (!(E8(0x01) & k5V)) return;
  uint8_t vic = E9(0x1A);
  const uint8_t dvi = IsHDMINotDVI() ? 0 : 1;
  if (vic != last_vic) {
    // The code must read the same five times in a row; one that does not settle within 20 reads
    // leaves the conversion as it is until a later pass.
    unsigned agreeing = 0;
    for (unsigned reads = 0; agreeing < 5; reads++) {
      if (reads == 20) {
        HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "PatchManualCSC: the video code does not settle");
        return;
      }
      const uint8_t again = E9(0x1A);
      // A different reading becomes the new candidate and the count starts over, so the five
      // agreeing reads are always of the code that will be used.
      if (again == vic) {
        agreeing++;
      } else {
        vic = again;
        agreeing = 0;
      }
    }
  }
  const uint8_t color = E9(0x17) & 0x60;
  // Nothing is written while video code, colour bits and DVI state are the same as last time, so
  // calling this on each running pass is cheap.
  if (vic == last_vic && color == last_color && dvi == dvi_csc) return;
  last_vic = vic;
  last_color = color;
  dvi_csc = dvi;
  // DVI carries no infoframe, and a code of 0 with colour bits 0 gives no format to go by, so both
  // take the manual setting: a value of 8 is written as 0x0A. Other input goes back to 0x01, which
  // enter_idle also writes.
  if (dvi) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "DVI CSC!");
    E8(0x1A, uint8_t(value | 0x02));
  } else if (vic == 0 && color == 0) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "patch for VIC info!");
    E8(0x1A, uint8_t(value | 0x02));
  } else {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "recover auto CSC!");
    E8(0x1A, 0x01);
  }
}

// ------------------------------------------------------------------ clock measurement

uint8_t THDMIStateMachineSLI::SelectPllRange(uint32_t count) {
  const uint32_t d = hyxReadReg(kClockDivider, 0x16) & 0x07;
  // The division is in whole numbers. With d = 0, r is 435200 and the limits are 2176, 4352 and
  // 8704, so a count of 3000 (about 145 MHz) gives range 2. A smaller count means a faster clock
  // and a higher range.
  const uint32_t r = (425 / (d + 1)) * 1024;
  const uint8_t range = count < r / 200 ? 3 : count < r / 100 ? 2 : count < r / 50 ? 1 : 0;
  E8(0xCE, range);
  return range;
}

uint32_t THDMIStateMachineSLI::GetHDMIRealVRate(uint32_t code) {
  if (state < kSetup) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "GetHDMIRealVRate exit on state[%d]", int(state));
    return kDefaultRate;
  }
  // Restarts the measurement and then stops it, so the count read below is held still and does not
  // date from an earlier mode.
  E8Bits(0xC9, 0x20, false);
  E8Bits(0x16, 0x01, true);
  E8Bits(0xC9, 0x20, true);
  if (!(E8(0x17) & 0x01)) hyxSleep(5);
  E8Bits(0x16, 0x01, false);
  DetectionSleep(50);

  // Indexed by the result of SelectPllRange, so the order must follow its ranges 0 to 3.
  static const char* const kRanges[] = {"Below 50MHz pclk", "50~ 100MHz pclk", "100~ 200MHz pclk",
                                        "Above 200MHz pclk"};
  uint32_t count = 0, rate = 0;
  uint16_t vTotal = 0;
  // While the figures move, attempts are repeated; at the fifth the budget reaches 0 and the
  // figures are used as they are.
  uint8_t budget = 5;
  // Two attempts in a row must agree; a clock that never settles gives the default.
  for (unsigned attempt = 0; attempt < 20; attempt++) {
    if (state < kActive) {
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "GetHDMIRealVRate exit on state[%d]", int(state));
      return kDefaultRate;
    }
    if (PowerManage_int(E8(0x05)) & kBackToIdle) return kDefaultRate;
    // Waits for all four upper bits of E801 and at least one of the two E861 bits. The 21st failed
    // test gives up and returns the machine to idle.
    for (unsigned test = 1;; test++) {
      hyxSleep(2);
      const uint8_t r01 = E8(0x01), r61 = E8(0x61);
      if ((r01 & 0xF0) == 0xF0 && (r61 & 0x06)) {
        HYX_LOG(HdmiLog(), HYX_LOG_INFO, "SYSTEM_CONTROL_2[0x%02x], E861[0x%02x]", unsigned(r01), unsigned(r61));
        break;
      }
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "SYSTEM_CONTROL_2[0x%02x], E861[0x%02x]", unsigned(r01), unsigned(r61));
      if (test == 21) {
        HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "\t\tHDMI not locked!");
        BACK_TO_HDMI_STATE_IDLE();
        return kDefaultRate;
      }
    }
    const uint32_t previousCount = count;
    count = ClockCount();
    // Stored before the depth correction, because FreqCalc compares it with raw counts.
    tmds_count = count;
    const uint8_t depth = E9(0x11) & 0xF0;
    // With 30-bit or 36-bit colour the link runs at 5/4 or 6/4 of the pixel clock. Raising the
    // count by the same factor brings the result back to the pixel clock: 2344 becomes 2930, or
    // 185 MHz becomes 148.
    if (depth == 0x50) count = count * 5 / 4;
    else if (depth == 0x60) count = count * 6 / 4;
    const uint8_t range = SelectPllRange(count);
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "%s", kRanges[range]);
    // Must come before the division by count below.
    if (count == 0) return kDefaultRate;

    const uint16_t previousV = vTotal;
    const uint32_t d = hyxReadReg(kClockDivider, 0x16) & 0x07;
    const uint32_t r = (425 / (d + 1)) * 1024;
    // The quotient is cut to whole MHz before it is multiplied: 435200 / 2930 is 148.5 and gives
    // 148000000. With totals of 2200 by 1125 the rate comes out as 59, a little below the true
    // one, and HdmiRateOfFamily receives that figure.
    const uint32_t clockHz = uint32_t(float(r) / float(count)) * 1000000u;
    const uint16_t hTotal = HTotal();
    vTotal = VTotal();
    budget--;
    HYX_LOG(HdmiLog(), HYX_LOG_FINE,
            "GetHDMIRealVRate info: ClockCnt(0x%08x) TMDSClk(%dMHz) Htoal(0x%04x,0d%d) Vtoal(0x%04x,0d%d) E861(0x%08x)",
            unsigned(count), int(clockHz / 1000000u), unsigned(hTotal), int(hTotal), unsigned(vTotal), int(vTotal),
            unsigned(E8(0x61)));
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "GetHDMIRealVRate Continue info: E800(0x%08x) E801(0x%08x)", unsigned(E8(0x00)),
            unsigned(E8(0x01)));
    // The first attempt compares against zeros and so normally counts as moving. The second byte
    // must match exactly: 0x0B72 and 0x0B75 are steady, 0x0BFF and 0x0C00 are not.
    const bool moving = Distance(vTotal, previousV) > 5 || Distance(count & 0xFF, previousCount & 0xFF) > 5 ||
                        ((count >> 8) & 0xFF) != ((previousCount >> 8) & 0xFF);
    if (budget != 0 && moving) continue;

    const uint32_t previousRate = rate;
    // Also guarantees that the divisor below is not zero.
    if (hTotal < 256 || vTotal < 256) {
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "Total count incorrect, reset PLL.");
      E8Bits(0xB9, 0x01, true);
      BACK_TO_HDMI_STATE_IDLE();
      return kDefaultRate;
    }
    rate = clockHz / (uint32_t(hTotal) * vTotal);
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "GetHDMIRealVRate info: refreshValue(%d)", int(rate));
    if (E8(0xF0) & 0x80) {
      DetectionSleep(10);
      // For interlaced input the rate is doubled if the line total holds on a second read: 74 MHz
      // with 2200 by 1125 gives 29, then 58.
      if (Distance(VTotal(), vTotal) <= 5) rate *= 2;
      HYX_LOG(HdmiLog(), HYX_LOG_FINE, "GetHDMIRealVRate info: interlace input");
    }
    // The previous rate starts at 0, so a nonzero rate has to be found twice running before it is
    // returned.
    if (rate != previousRate) continue;
    return HdmiRateOfFamily(code, rate);
  }
  HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "GetHDMIRealVRate: the rate does not settle");
  return kDefaultRate;
}
