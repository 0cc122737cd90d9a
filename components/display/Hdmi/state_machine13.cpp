// The HDMI 1.3 receiver state machine.
#include <string.h>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "kshim/devcall.h"
#include "state_machines.h"

namespace {

// Control codes of the display driver: the mute its interrupt handler raised since the last read
// (one word), and the input's totals (two words).
const unsigned long kDriverGetMute = 0x40045F10;
const unsigned long kDriverSetTotals = 0x40045F11;

const uint8_t kCore = 0x2B;     // video and system page
const uint8_t kPackets = 0x2C;  // infoframes
const uint8_t kAudio = 0x37;    // audio status bytes

// The receiver: one for the set, shared by every machine.
struct Receiver {
  // The order of the state numbers matters: tests such as < Wait_VIDEO and >= Wait_AUDIO depend on
  // it.
  int32_t g_sysState = 0;
  uint8_t InFormat = 0;
  uint8_t OutFormat = 0;
  void (*hot_plug_handler)(uint8_t) = nullptr;
  void (*eq_toggle_handler)() = nullptr;
  uint16_t h_total = 0;
  uint16_t v_total = 0;
  uint8_t clk_count = 0;
  uint8_t hdmi_mode = 0;
  // Set and dropped by the interrupt polling. While it is 0, process_avi_packet does not read the
  // packet and falls back to format 0.
  uint8_t avi_received = 0;
  uint8_t video_muted = 0;
  uint8_t audio_muted = 0;
  uint8_t audio_stable_cnt = 0;
  uint8_t no_sync_cnt = 0;
  uint8_t ecc_error_limit = 0;
  uint8_t aspect_code = 0;
  uint8_t afd_style = 8;
  // Belongs to the machine constructed last. The free-run lock goes to this device, whichever
  // machine runs the pass.
  TIDeviceHDMI* hdmi_device = nullptr;
  // While set, video_timer_slot neither unmutes the video nor advances the free-run countdown.
  uint8_t driver_mute_active = 0;
  uint32_t driver_mute_tick = 0;
  uint32_t last_tick = 0;
  uint8_t audio_got = 0;
  uint8_t cts_got = 0;
  uint8_t audio_check_active = 0;
  // Four zero bytes mean that no reading has been kept yet.
  uint8_t audio_status_saved[4] = {0, 0, 0, 0};
  uint32_t playback_tick = 0;
  uint8_t audio_invalid_cnt = 0;
  int8_t cts_tolerated = 0;
  uint32_t last_cts = 0;
  uint8_t video_stable_cnt = 0;
  // Counts timing changes since the last entry to Playback or the last termination step. Steady
  // passes in between do not reset it.
  uint16_t wUnstableVideoCnt = 0;
  uint8_t ecc_error_cnt = 0;
  uint8_t toggle_cnt = 0;
  uint32_t last_toggle_tick = 0;
  uint8_t last_hdmi_mode = 0;
  uint8_t freerun_pending = 0;
  uint8_t freerun_countdown = 0;
  // Reconnects still allowed for missing infoframes. Entering Playback restores it to 1, so a
  // failing input is not reconnected for this reason over and over.
  uint8_t TimesToPatchNoDataIsland = 1;
  uint8_t bInterlace = 0;
};
Receiver g_rx;

uint8_t Read(uint8_t reg) { return HdmiReadIndexed(kCore, reg); }
void Write(uint8_t reg, uint8_t value) { HdmiWriteIndexed(kCore, reg, value); }
void Bits(uint8_t reg, uint8_t bits, bool on) { HdmiWriteIndexedBits(kCore, reg, bits, on); }
uint16_t Read16(uint8_t low) { return HdmiReadIndexed16(kCore, low); }
// The lowest register holds the lowest byte: 0x01, 0x22 and 0x0A from 0xAE down to 0xAC give
// 74250.
uint32_t ReadCts() { return uint32_t(Read(0xAE)) << 16 | uint32_t(Read(0xAD)) << 8 | Read(0xAC); }

void save_timing_snapshot() {
  g_rx.h_total = Read16(0x71);
  g_rx.v_total = Read16(0x73);
  g_rx.clk_count = Read(0x8B);
  g_rx.hdmi_mode = Read(0x15) & 0x01;
}

bool is_timing_changed() {
  const THDMITiming now = {Read16(0x71), Read16(0x73), Read(0x8B), uint8_t((Read(0x15) & 0x01) ? 1 : 0)};
  return HdmiTimingChanged(now, {g_rx.h_total, g_rx.v_total, g_rx.clk_count, g_rx.hdmi_mode});
}

void log_active_video() {
  HYX_LOG(HdmiLog(), HYX_LOG_FINE, "active video pixel is: %d", int(Read16(0x75)));
  HYX_LOG(HdmiLog(), HYX_LOG_FINE, "active video line is: %d", int(Read16(0x77)));
}

void set_in_format(uint8_t format) {
  g_rx.InFormat = format & 0x07;
  HYX_LOG(HdmiLog(), HYX_LOG_FINER, "color space: %d", int(format));
  // Formats 1 and 2 clear bit 0 of 0x80; the other values, 0 among them, set it.
  Bits(0x80, 0x01, format != 1 && format != 2);
  Bits(0x22, 0x01, true);
}

void set_out_format(uint8_t format) {
  g_rx.OutFormat = format & 0x07;
  static const uint8_t kValues[3] = {0x00, 0x01, 0x03};
  // Formats from 3 up are remembered but leave register 0x21 alone.
  if (format < 3) Write(0x21, kValues[format]);
}

}  // namespace

THDMIStateMachine13::THDMIStateMachine13(TIDeviceHDMI* device, THDMIOutputs outputs)
    : THDMIReceiverMachine(device), m_outputs(outputs) {
  g_rx.hdmi_device = device;
}

THDMIStateMachine13::~THDMIStateMachine13() {
  // If a newer machine has put its own device here, that pointer is left in place.
  if (g_rx.hdmi_device == m_pDevice) g_rx.hdmi_device = nullptr;
}

int32_t THDMIStateMachine13::GetSysState() { return g_rx.g_sysState; }
// This drops the handlers and the device pointer too. Until another machine is constructed,
// free-run requests reach no device.
void THDMIStateMachine13::ForgetReceiver() { g_rx = Receiver(); }
uint8_t THDMIStateMachine13::GetAspectCode() { return g_rx.aspect_code; }
uint8_t THDMIStateMachine13::GetAFDStyle() { return g_rx.afd_style; }

// ------------------------------------------------------------------ interface

uint16_t THDMIStateMachine13::GetAudioSampleRate() { return Read(0xCA) & 0x0F; }

uint16_t THDMIStateMachine13::GetAudioFormat() {
  const uint8_t coding = HdmiReadIndexed(kPackets, 0xC4) >> 4;
  // A zero code in the packet leaves the choice to bit 1 of 0xC7, which gives 2 or 1.
  if (coding) return coding;
  return (Read(0xC7) & 0x02) ? 2 : 1;
}

uint8_t THDMIStateMachine13::GetVideoFormat() { return g_rx.InFormat; }
void THDMIStateMachine13::SetHDMIVideoFormat(uint8_t format) { set_out_format(format); }
uint8_t THDMIStateMachine13::IsHDMINotDVI() { return Read(0x15) & 0x01; }
void THDMIStateMachine13::SetHotPlugHandler(void (*handler)(uint8_t)) { g_rx.hot_plug_handler = handler; }
void THDMIStateMachine13::SetEQToggleHandler(void (*handler)()) { g_rx.eq_toggle_handler = handler; }

void THDMIStateMachine13::SetOutputHsPolarityAsPositive(uint8_t) { Bits(0x84, 0x40, !(Read(0x70) & 0x01)); }

uint8_t THDMIStateMachine13::IsStatePlayBack() { return g_rx.g_sysState == Playback ? 1 : 0; }

uint8_t THDMIStateMachine13::IsVideoStable() {
  HYX_LOG(HdmiLog(), HYX_LOG_FINEST, "video stable status: %d", int(g_rx.g_sysState));
  return g_rx.g_sysState >= Wait_AUDIO ? 1 : 0;
}

// The bit works the other way round: setting bit 6 of 0x1A switches the termination off.
void THDMIStateMachine13::SetClkTerminationCtrl(uint8_t on) { Bits(0x1A, 0x40, on == 0); }
uint8_t THDMIStateMachine13::IsInterlaceBaseOnVRes() { return g_rx.bInterlace; }

void THDMIStateMachine13::SetMute(uint8_t video, uint8_t audio) {
  kdMuteHDMIVideo(video);
  kdMuteHDMIAudio(audio);
  const bool avMute = Read(0x15) & 0x04;
  // Remembers that the caller wants output in spite of the source's AV mute, so video_timer_slot
  // does not mute again for it. A later mute or entry to Wait_VIDEO forgets the wish; the audio
  // flag likewise ends with a mute or Wait_AUDIO.
  if (!video && avMute) video_unmute_forced = 1;
  if (!audio && avMute) audio_unmute_forced = 1;
}

void THDMIStateMachine13::InitializeHDMI() {
  set_sys_state(Monitor_CKDT);
  g_rx.h_total = 0;
  g_rx.v_total = 0;
  g_rx.clk_count = 0;
  g_rx.hdmi_mode = 0;
  g_rx.avi_received = 0;
  g_rx.audio_stable_cnt = 0;
  g_rx.no_sync_cnt = 0;
  g_rx.video_muted = 1;
  g_rx.audio_muted = 1;
  // Sixty polls with errors in a row, about six seconds at the 100 ms pace of RunPass.
  g_rx.ecc_error_limit = 60;
  clock_termination = 1;
  hot_plug_tick = 0;
  Bits(0x1A, 0x01, true);
  hyxSleep(20);
  Bits(0x1A, 0x01, false);
  Write(0x13, 0x1F);
  hyxSleep(10);
  Write(0x13, 0x00);
  hyxSleep(10);
  Write(0x22, 0x07);
  Write(0x3F, 0x06);
  Write(0xB7, 0x01);
  Write(0xB8, 0xFF);
}

// Pixel rate is 1536000000 divided by count and divisor. Count 21 with divisor 1 gives 73142857,
// and totals of 1650 by 750 make that a refresh of 59, which HdmiRateOfFamily turns into a code.
// The failure paths return HDMI_RATE_50. A call can also change the state, since it runs
// clk_det_int when the lock is gone.
uint32_t THDMIStateMachine13::GetHDMIRealVRate(uint32_t code) {
  const uint8_t selector = Read(0x17) & 0x30;
  const uint32_t divisor = selector == 0x10 ? 2 : selector == 0x30 ? 4 : 1;
  uint8_t count = 0;
  for (int zeros = 0;; ) {
    count = Read(0x8B);
    if (count) break;
    if (!(Read(0x14) & 0x02)) {
      HYX_LOG(HdmiLog(), HYX_LOG_FINE, "not locked, return default framerate");
      clk_det_int();
      return HDMI_RATE_50;
    }
    if (g_rx.g_sysState < Wait_AUDIO) return HDMI_RATE_50;
    // A zero count is read again while the clock is locked and the video stable; the eleventh zero
    // ends the attempts.
    if (++zeros >= 11) {
      HYX_LOG(HdmiLog(), HYX_LOG_FINE, "too many retries, return default framerate");
      return HDMI_RATE_50;
    }
  }
  const uint32_t pixelRate = 1536000000u / count / divisor;
  const uint32_t h = Read16(0x71);
  const uint32_t v = Read16(0x73);
  if (h == 0 || v == 0) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "GetHDMIRealVRate: Total count is zero!");
    return HDMI_RATE_50;
  }
  const uint32_t rate = pixelRate / (h * v);
  HYX_LOG(HdmiLog(), HYX_LOG_FINEST, "kdGetHDMIRealVRate: inputrefresh:0x%x, calrefresh:%d, PixelRep:%d\n",
          unsigned(code), int(rate), int(divisor));
  const uint32_t result = HdmiRateOfFamily(code, rate);
  HYX_LOG(HdmiLog(), HYX_LOG_FINEST, "realVrate: 0x%0x", unsigned(result));
  return result;
}

// ------------------------------------------------------------------ the pass

bool THDMIStateMachine13::RunPass() {
  // A negative id means there is no driver to ask, and the rest of the pass runs without it.
  const int driver = hyxGetDispDrvID();
  if (driver >= 0) {
    uint32_t muted = 0;
    DevIoctl(driver, kDriverGetMute, &muted);
    if (muted) {
      DriverMuteOutputs(true);
      g_rx.driver_mute_active = 1;
      request_freerun_lock(0);
      // Each new mute from the driver restarts the 450 ms, so the outputs return that long after
      // the last one.
      g_rx.driver_mute_tick = hyxGetTickCount();
    }
  }
  if (g_rx.driver_mute_active && hyxCompareTickCount(g_rx.driver_mute_tick, 450)) {
    DriverMuteOutputs(false);
    g_rx.driver_mute_active = 0;
    if (IsVideoStable() == 1) request_freerun_lock(1);
  }
  // The 100 ms limit covers just the interrupt polling. The two timer slots run on every call, so
  // their counters count calls, not tenths of a second.
  if (hyxCompareTickCount(g_rx.last_tick, 100)) {
    kdPollingHDMIInterrupt();
    g_rx.last_tick = hyxGetTickCount();
  }
  video_timer_slot();
  audio_timer_slot();
  return true;
}

void THDMIStateMachine13::DriverMuteOutputs(bool on) {
  static const uint8_t kPages[2] = {0x0E, 0x0F};
  for (unsigned output = 0; output < 2; output++) {
    // Outputs that are not enabled or that show an image keep their mute bit untouched; with no
    // table of enabled outputs nothing is written.
    if (!m_outputs.enabled || !m_outputs.enabled[output] || m_pDevice->GetImageModeStatus(EOutputType(output))) continue;
    kdSetVyroLogicalPage(kPages[output]);
    kdWriteLogicalMask(0x09, 0x40, on ? 0x40 : 0x00);
  }
}

void THDMIStateMachine13::TellDriverTotals() {
  const int driver = hyxGetDispDrvID();
  if (driver < 0) return;
  uint32_t totals[2] = {g_rx.h_total, g_rx.v_total};
  DevIoctl(driver, kDriverSetTotals, totals);
}

// Releasing the lock takes effect at once and cancels a pending request. Asking for it just starts
// a countdown that freerun_lock_tick finishes, and asking again while one is pending does not
// restart it.
void THDMIStateMachine13::request_freerun_lock(uint8_t on) {
  if (!on) {
    if (g_rx.hdmi_device) g_rx.hdmi_device->SetFreeRunLock(0);
    g_rx.freerun_pending = 0;
    g_rx.freerun_countdown = 0;
  } else if (!g_rx.freerun_pending) {
    g_rx.freerun_countdown = 0;
    g_rx.freerun_pending = 1;
  }
}

void THDMIStateMachine13::freerun_lock_tick() {
  if (!g_rx.freerun_pending) return;
  // The fifteenth tick sets the lock. video_timer_slot ticks only with stable video and no driver
  // mute, so unsteady passes do not count.
  if (++g_rx.freerun_countdown < 15) return;
  g_rx.freerun_pending = 0;
  g_rx.freerun_countdown = 0;
  if (g_rx.hdmi_device) g_rx.hdmi_device->SetFreeRunLock(1);
}

// Waits after the release as well, so a call blocks for twice holdMs.
void THDMIStateMachine13::PulseBit(uint8_t reg, uint8_t bit, uint32_t holdMs) {
  Bits(reg, bit, true);
  DetectionSleep(holdMs);
  Bits(reg, bit, false);
  DetectionSleep(holdMs);
}

// Writes the whole register rather than one bit, which also clears the termination bit 6. The same
// goes for AudioReset.
void THDMIStateMachine13::ResetConnection(uint32_t holdMs) {
  Write(0x1A, 0x01);
  DetectionSleep(holdMs);
  Write(0x1A, 0x00);
  DetectionSleep(holdMs);
}

void THDMIStateMachine13::AudioReset(uint32_t holdMs) {
  Write(0x1A, 0x20);
  DetectionSleep(holdMs);
  Write(0x1A, 0x00);
  DetectionSleep(holdMs);
}

void THDMIStateMachine13::enter_monitor_ckdt() {
  g_rx.cts_got = 0;
  g_rx.audio_got = 0;
}

void THDMIStateMachine13::enter_wait_video() {
  g_rx.audio_invalid_cnt = 0;
  video_unmute_forced = 0;
}

void THDMIStateMachine13::enter_wait_audio() { audio_unmute_forced = 0; }

// Starts the five-second audio check and gives the input fresh allowances for toggles, unstable
// passes and reconnects. audio_invalid_cnt is left alone, so an audio reset already tried is not
// repeated after a return from Wait_AUDIO.
void THDMIStateMachine13::enter_playback() {
  g_rx.toggle_cnt = 0;
  g_rx.wUnstableVideoCnt = 0;
  g_rx.audio_check_active = 1;
  memset(g_rx.audio_status_saved, 0, sizeof g_rx.audio_status_saved);
  g_rx.playback_tick = hyxGetTickCount();
  g_rx.TimesToPatchNoDataIsland = 1;
}

void THDMIStateMachine13::set_sys_state(HDMI_System_State state) {
  using M = THDMIStateMachine13;
  static const THDMIStateRow<M> kStates[] = {
      {"Unknown", HYX_LOG_FINE, nullptr, nullptr},
      {"Monitor_CKDT", HYX_LOG_FINE, &M::enter_monitor_ckdt, nullptr},
      {"Wait_SCDT", HYX_LOG_FINE, nullptr, nullptr},
      {"Wait_VIDEO", HYX_LOG_FINE, &M::enter_wait_video, nullptr},
      {"Wait_AUDIO", HYX_LOG_FINE, &M::enter_wait_audio, nullptr},
      {"Playback", HYX_LOG_FINE, &M::enter_playback, nullptr},
  };
  HdmiEnterState(this, kStates, g_rx.g_sysState, int32_t(state), 0);
}

// ------------------------------------------------------------------ interrupts

void THDMIStateMachine13::kdPollingHDMIInterrupt() {
  if (g_rx.g_sysState == Monitor_CKDT) return;
  uint8_t s[7];
  for (uint8_t i = 0; i < 7; i++) {
    s[i] = Read(uint8_t(0x31 + i));
    // Written back at once, before any handler runs; the handlers work from the saved copies.
    Write(uint8_t(0x31 + i), s[i]);
  }
  const uint8_t s31 = s[0], s32 = s[1], s33 = s[2], s34 = s[3], s35 = s[4], s36 = s[5];
  // Both bits count: 0x20 is interlaced, 0x30 is not.
  g_rx.bInterlace = (s34 & 0x30) == 0x20 ? 1 : 0;
  if (s31 & 0x40) {
    clk_det_int();
    // With the clock gone, the other bits of this poll are ignored.
    if (g_rx.g_sysState == Monitor_CKDT) return;
  }
  if (s31 & 0x20) sync_det_int();
  if (s31 & 0x80) hdmi_dvi_int();
  if (!g_rx.avi_received && (s36 & 0x02)) g_rx.avi_received = 1;
  // Drops the AVI mark even if it was set a line earlier, so the format falls back to 0 until
  // another packet is seen.
  if (g_rx.avi_received && (s35 & 0x02)) {
    g_rx.avi_received = 0;
    PulseBit(0x11, 0x02, 10);
  }
  if ((s35 & 0x38) || (s33 & 0x08)) {
    Write(0x33, 0xFF);
    g_rx.cts_got = 0;
    g_rx.audio_got = 0;
  }
  // Both flags mirror this poll alone and are not latched, so audio_timer_slot loses its stability
  // count if one poll lacks either bit.
  g_rx.cts_got = (s36 & 0x80) ? 1 : 0;
  g_rx.audio_got = (s35 & 0x01) ? 1 : 0;
  if (s32 & 0x10) {
    if (g_rx.ecc_error_cnt < 0xFF) g_rx.ecc_error_cnt++;
    if (g_rx.ecc_error_cnt >= g_rx.ecc_error_limit) {
      HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "ECC error!");
      PulseBit(0x12, 0x02, 20);
      if (g_rx.hot_plug_handler) {
        HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "ECC error, do hotplug");
        // Held at the limit, so the next poll with an error asks for another hot plug, while a
        // poll without one clears the count.
        g_rx.ecc_error_cnt = g_rx.ecc_error_limit;
        g_rx.hot_plug_handler(1);
        return;
      }
      g_rx.ecc_error_cnt = 0;
    }
  } else {
    g_rx.ecc_error_cnt = 0;
  }
  // Has to follow the update of audio_got and cts_got, which it tests.
  if (s32 & 0x02) aac_done_int();
  if (s33 & 0x30) PulseBit(0x12, 0x10, 20);
}

void THDMIStateMachine13::clk_det_int() {
  // The clock is still locked, so a pulse on bit 5 of 0x1A is enough and the state stays.
  if (Read(0x14) & 0x02) {
    Write(0x1A, 0x20);
    DetectionSleep(20);
    Write(0x1A, 0x00);
    DetectionSleep(50);
    return;
  }
  set_sys_state(Monitor_CKDT);
  g_rx.no_sync_cnt = 0;
  kdMuteHDMIVideo(1);
  // Sets the bit that video_timer_slot clears when the clock is found again.
  if (!(Read(0x18) & 0x01)) {
    Bits(0x18, 0x01, true);
    DetectionSleep(20);
  }
}

void THDMIStateMachine13::sync_det_int() {
  const uint8_t status = Read(0x14);
  if (status & 0x01) {
    if (g_rx.g_sysState == Wait_SCDT) {
      set_sys_state(Wait_VIDEO);
      g_rx.video_stable_cnt = 0;
    }
    save_timing_snapshot();
    return;
  }
  kdMuteHDMIAudio(1);
  kdMuteHDMIVideo(1);
  // The clock bit decides whether to wait for sync or to start over from the clock.
  set_sys_state((Read(0x14) & 0x02) ? Wait_SCDT : Monitor_CKDT);
}

void THDMIStateMachine13::hdmi_dvi_int() {
  if (Read(0x15) & 0x01) {
    // Returning to Wait_AUDIO lets audio_timer_slot check the stream and lift the mute.
    if (g_rx.audio_muted && g_rx.g_sysState == Playback) set_sys_state(Wait_AUDIO);
  } else {
    kdMuteHDMIAudio(0);
  }
}

void THDMIStateMachine13::aac_done_int() {
  if (!(Read(0x16) & 0x02)) {
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "aac_done_int: audio is unmute");
    return;
  }
  HYX_LOG(HdmiLog(), HYX_LOG_FINE, "AAC Done, g_sysState: %d", int(g_rx.g_sysState));
  g_rx.audio_muted = 1;
  if (g_rx.g_sysState == Playback && (Read(0x15) & 0x01)) set_sys_state(Wait_AUDIO);
  // Three zero bytes in 0xB0 to 0xB2 while audio is arriving count as a broken link: the
  // connection is reset and the sequence starts over. This is skipped while clock_termination is
  // 0.
  if (g_rx.g_sysState >= Wait_VIDEO && g_rx.audio_got && g_rx.cts_got && clock_termination) {
    const uint8_t b0 = Read(0xB0), b1 = Read(0xB1), b2 = Read(0xB2);
    HYX_LOG(HdmiLog(), HYX_LOG_FINE,
            "Audio in Playback mode aac done, b0 = %d, b1 =%d, b2 =%d, audio_got=%d, cts_got=%d", int(b0), int(b1),
            int(b2), int(g_rx.audio_got), int(g_rx.cts_got));
    if (b0 == 0 && b1 == 0 && b2 == 0) {
      HYX_LOG(HdmiLog(), HYX_LOG_FINE, "HDMI audio mute : ACR_FRACTIONAL_INTEGER_PORTION1 = 0");
      kdMuteHDMIVideo(1);
      ResetConnection(20);
      set_sys_state(Monitor_CKDT);
    }
  }
}

// ------------------------------------------------------------------ video

void THDMIStateMachine13::video_timer_slot() {
  // The count falls as the clock rises: 16 stands for 1536000000 / 16, or 96 MHz. At or below that
  // clock the three values are restored if something else has changed them.
  if (Read(0x8B) >= 16) {
    static const uint8_t kLowClock[3][2] = {{0x50, 0x2F}, {0x51, 0xCF}, {0x52, 0x4F}};
    for (const auto& eq : kLowClock)
      if (Read(eq[0]) != eq[1]) Write(eq[0], eq[1]);
  }

  uint8_t status = Read(0x14);
  if (status & 0x02) {
    if (g_rx.g_sysState == Monitor_CKDT) {
      const uint8_t power = Read(0x18);
      if (power != 0) {
        Write(0x18, power & 0xFE);
        HYX_LOG(HdmiLog(), HYX_LOG_FINE, "power on");
        hyxSleep(20);
      }
      set_sys_state(Wait_SCDT);
    }
  } else if (g_rx.g_sysState != Monitor_CKDT) {
    // Unlike the interrupt path, this checks the level on each call, so a lost clock is noticed
    // even if no bit was latched.
    set_sys_state(Monitor_CKDT);
  }

  // Read again because the power-up above may have waited 20 ms.
  status = Read(0x14);
  if (!(status & 0x01)) {
    // After 30 calls without sync the sequence restarts, with a hot plug if a handler is set and a
    // connection reset otherwise.
    if (g_rx.no_sync_cnt >= 30 && clock_termination) {
      HYX_LOG(HdmiLog(), HYX_LOG_FINE, "No sync for long time.");
      set_sys_state(Monitor_CKDT);
      g_rx.no_sync_cnt = 0;
      if (g_rx.hot_plug_handler) {
        // Keeps hot plugs at least three seconds apart, so the source has time to answer one.
        if (hyxCompareTickCount(hot_plug_tick, 3000)) {
          hot_plug_tick = hyxGetTickCount();
          HYX_LOG(HdmiLog(), HYX_LOG_FINE, "no sync, do hotplug");
          g_rx.hot_plug_handler(1);
        }
      } else {
        HYX_LOG(HdmiLog(), HYX_LOG_FINE, "no sync, do power up");
        ResetConnection(200);
      }
    } else {
      g_rx.no_sync_cnt++;
    }
    return;
  }

  g_rx.no_sync_cnt = 0;
  if (g_rx.g_sysState == Wait_SCDT) {
    set_sys_state(Wait_VIDEO);
    g_rx.video_stable_cnt = 0;
  }
  if (g_rx.g_sysState < Wait_VIDEO) {
    g_rx.hdmi_mode = 0;
    return;
  }

  const uint8_t mode = Read(0x15);
  const bool avMute = mode & 0x04;
  if (avMute) {
    // A forced unmute from SetMute wins over the source's mute.
    if (!g_rx.video_muted && !video_unmute_forced) kdMuteHDMIVideo(1);
    if (!g_rx.audio_muted && !audio_unmute_forced) kdMuteHDMIAudio(1);
    request_freerun_lock(0);
    set_sys_state(Wait_VIDEO);
    // Clears the mute bit after acting on it, using the value read above so the other bits keep
    // their state.
    Write(0x15, mode & ~0x04);
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "Get AV-Mute");
  }

  if (is_timing_changed()) {
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "video not stable");
    g_rx.video_stable_cnt = 0;
    request_freerun_lock(0);
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "~~~~~~~~~~~~~wUnstableVideoCnt = %d~~~~~~~~~~~~~~~~\n", int(g_rx.wUnstableVideoCnt));
    // The 120 changes need not follow each other. At that point the termination is toggled, and
    // for clocks with a count below 16 the equalizer handler is called too.
    if (++g_rx.wUnstableVideoCnt >= 120) {
      ToggleTermination();
      if (Read(0x8B) < 16 && g_rx.eq_toggle_handler) g_rx.eq_toggle_handler();
      g_rx.wUnstableVideoCnt = 0;
    }
    if (!g_rx.video_muted) kdMuteHDMIVideo(1);
    if (!g_rx.audio_muted) kdMuteHDMIAudio(1);
    set_sys_state(Wait_VIDEO);
  } else if (g_rx.video_stable_cnt < 5) {
    g_rx.video_stable_cnt++;
    HYX_LOG(HdmiLog(), HYX_LOG_FINE, "video stable counter = %d", int(g_rx.video_stable_cnt));
  } else if (g_rx.g_sysState == Wait_VIDEO && !avMute) {
    if (g_rx.TimesToPatchNoDataIsland) {
      const uint8_t avi = HdmiReadIndexed(kPackets, 0xA0);
      const uint8_t audio = HdmiReadIndexed(kPackets, 0xC0);
      // 0x82 and 0x84 are the type bytes of the AVI and audio infoframes. If neither is present,
      // the connection is reset once before the video is accepted; hdmi_mode is not asked, so a
      // DVI input goes through this as well.
      if (avi != 0x82 && audio != 0x84 && clock_termination) {
        ResetConnection(200);
        HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "data island corrupted, reset connection. TimesToPatchNoDataIsland: %d",
                int(g_rx.TimesToPatchNoDataIsland));
        g_rx.no_sync_cnt = 0;
        set_sys_state(Monitor_CKDT);
        g_rx.TimesToPatchNoDataIsland--;
        return;
      }
    }
    log_active_video();
    if (g_rx.hdmi_mode) {
      HYX_LOG(HdmiLog(), HYX_LOG_FINE, "HDMI mode: Video is stable.");
      kdMuteHDMIVideo(0);
      set_sys_state(Wait_AUDIO);
    } else {
      kdMuteHDMIVideo(0);
      set_sys_state(Playback);
    }
    // The lock itself follows after fifteen ticks of steady video.
    request_freerun_lock(1);
    TellDriverTotals();
  }

  // Repeated on each stable pass, which brings the picture back after a driver mute has ended.
  if ((g_rx.g_sysState == Wait_AUDIO || g_rx.g_sysState == Playback) && !g_rx.driver_mute_active) kdMuteHDMIVideo(0);
  // Must come after the comparison, which needs the previous values, and before the format check,
  // which needs the new hdmi_mode.
  save_timing_snapshot();
  kdCheckHDMIInFormat();
  if (IsVideoStable() == 1 && !g_rx.driver_mute_active) freerun_lock_tick();
}

void THDMIStateMachine13::ToggleTermination() {
  // Three calls try the termination and the fourth changes the equalizer values instead, then the
  // cycle starts again. With one call per 120 unstable passes, that is the 480th, unless Playback
  // was entered in between.
  if (g_rx.toggle_cnt >= 3) {
    if (Read(0x8B) < 16) {
      Write(0x50, 0xE4);
      Write(0x52, 0x2C);
    }
    g_rx.toggle_cnt = 0;
    return;
  }
  // Counted even when the 800 ms gap or clock_termination prevents the toggle below.
  g_rx.toggle_cnt++;
  if (hyxCompareTickCount(g_rx.last_toggle_tick, 800) && clock_termination) {
    const uint8_t value = Read(0x1A);
    Write(0x1A, value | 0x40);
    DetectionSleep(5);
    Write(0x1A, value & ~0x40);
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "ToggleTermination\n");
    g_rx.last_toggle_tick = kdGetTickCount();
  }
}

void THDMIStateMachine13::kdMuteHDMIVideo(uint8_t on) {
  Bits(0x16, 0x01, on != 0);
  g_rx.video_muted = on ? 1 : 0;
  // A mute ends an earlier forced unmute, so the source's AV mute is obeyed again.
  if (on) video_unmute_forced = 0;
}

void THDMIStateMachine13::kdMuteHDMIAudio(uint8_t on) {
  Bits(0x16, 0x02, on != 0);
  g_rx.audio_muted = on ? 1 : 0;
  if (on) audio_unmute_forced = 0;
}

void THDMIStateMachine13::kdCheckHDMIInFormat() {
  HdmiCheckInFormat(g_rx.hdmi_mode, &g_rx.last_hdmi_mode, false, set_in_format, [this] { process_avi_packet(); },
                    [this](uint8_t on) { kdMuteHDMIAudio(on); });
}

void THDMIStateMachine13::process_avi_packet() {
  if (!g_rx.avi_received) {
    set_in_format(0);
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "no AVI is received, force to be RGB.");
    return;
  }
  uint8_t frame[4 + 25];
  // On a failed read the former format and aspect stay in use.
  if (!HdmiReadInfoFrame(0xA0, frame)) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "kdGetHDMIInfoFrame failed");
    return;
  }
  const uint8_t version = frame[1];
  const uint8_t length = frame[2];
  // Guards against reading past the stated length: such bytes count as 0.
  auto data = [&](uint8_t n) -> uint8_t { return n <= length ? frame[3 + n] : 0; };
  set_in_format(HdmiAviInFormat(data(1)));

  const uint8_t repetition = version == 2 ? (data(5) & 0x03) : 0;
  const uint8_t r17 = Read(0x17);
  // Bits 4 and 5 feed the divisor in GetHDMIRealVRate: 0x10 becomes 0x50 and halves the pixel
  // rate, while clearing the upper half gives divisor 1.
  if (repetition && (r17 & 0xF0)) Write(0x17, r17 | 0x50);
  else Write(0x17, r17 & 0x0F);

  const uint8_t colorimetry = data(2) >> 6;
  const uint8_t r80 = Read(0x80);
  // Writes only when bit 4 has to change; values 0 and 3 leave it alone.
  if (colorimetry == 1 && (r80 & 0x10)) Write(0x80, r80 & ~0x10);
  else if (colorimetry == 2 && !(r80 & 0x10)) Write(0x80, r80 | 0x10);

  // Here a packet that states no picture aspect is taken as code 2 rather than ignored.
  HdmiAviAspect(data(2), true, &g_rx.aspect_code, &g_rx.afd_style);
}

// ------------------------------------------------------------------ audio

void THDMIStateMachine13::audio_timer_slot() {
  if (g_rx.g_sysState == Monitor_CKDT || !(Read(0x15) & 0x01)) return;

  const uint32_t cts = ReadCts();
  const uint8_t regen = Read(0xB9);
  // Subtracts the smaller from the larger, as an unsigned difference would otherwise wrap.
  const uint32_t jump = cts > g_rx.last_cts ? cts - g_rx.last_cts : g_rx.last_cts - cts;
  // last_cts moves only when this fires, so slow drift adds up: from 74250, a value of 74270
  // passes and 74290 triggers the restart.
  if (jump > 32) {
    Bits(0xB5, 0x10, false);
    Write(0xB9, 0x00);
    DetectionSleep(50);
    Bits(0xB5, 0x10, true);
    g_rx.last_cts = cts;
  } else if (regen >= 49 && regen <= 52) {
    Write(0xB9, 0x00);
  }

  switch (g_rx.g_sysState) {
    case Playback: {
      const uint8_t s33 = Read(0x33), s32 = Read(0x32), s35 = Read(0x35);
      const uint8_t b0 = Read(0xB0), b1 = Read(0xB1), b2 = Read(0xB2);
      if ((s33 & 0x38) || (s32 & 0x01) || (s35 & 0x20)) {
        g_rx.cts_tolerated = 0;
        if (s35 & 0x20) {
          const uint32_t again = ReadCts();
          // Within these two ranges the unlock is accepted: no reset, no clearing of the status
          // bits, and playback goes on. The value is read again here, not taken from the start of
          // the call.
          if ((again >= 234369 && again < 234389) || (again >= 82497 && again <= 82510)) g_rx.cts_tolerated = 1;
        }
        if (!g_rx.cts_tolerated) {
          HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "Mute for AAC UNLOCK");
          AudioReset(50);
          Write(0x33, 0xFF);
          Write(0x32, 0xFF);
          Write(0x35, 0xFF);
          set_sys_state(Wait_AUDIO);
        }
      }
      if (b0 == 0 && b1 == 0 && b2 == 0 && g_rx.audio_got && g_rx.cts_got && clock_termination) {
        HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "HDMI audio mute : ACR_FRACTIONAL_INTEGER_PORTION1 = 0");
        kdMuteHDMIVideo(1);
        ResetConnection(20);
        set_sys_state(Monitor_CKDT);
        return;
      }
      if (Read(0x16) & 0x02) {
        HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "audio_timer_slot:wait audio");
        set_sys_state(Wait_AUDIO);
      }
      if (g_rx.audio_check_active) {
        uint8_t bytes[4];
        for (uint8_t i = 0; i < 4; i++) bytes[i] = HdmiReadIndexed(kAudio, uint8_t(0x34 + i));
        static const uint8_t kZero[4] = {0, 0, 0, 0};
        // The first reading that is not all zero becomes the reference for the rest of the check.
        if (memcmp(g_rx.audio_status_saved, kZero, 4) == 0) memcpy(g_rx.audio_status_saved, bytes, 4);
        if (!hyxCompareTickCount(g_rx.playback_tick, 5000)) {
          // Status bytes that stay the same although audio is unmuted and arriving count as
          // invalid. A changed byte or a missing flag resets the count.
          if (memcmp(bytes, g_rx.audio_status_saved, 4) == 0 && !g_rx.audio_muted && g_rx.audio_got && g_rx.cts_got) {
            if (g_rx.audio_invalid_cnt == 30) {
              HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "audio not valid from HDMI: reset audio file now");
              kdMuteHDMIAudio(1);
              Write(0x1A, 0x20);
              kdSleep(3);
              Write(0x1A, 0x00);
              Write(0x12, 0x10);
              kdSleep(3);
              Write(0x12, 0x00);
              set_sys_state(Wait_AUDIO);
              // Moves the count to 31, past both branches, so the reset is not repeated until
              // something sets the count back to 0.
              g_rx.audio_invalid_cnt++;
            } else if (g_rx.audio_invalid_cnt < 30) {
              HYX_LOG(HdmiLog(), HYX_LOG_FINEST, "audio not valid from HDMI: Wait for audio valid %d",
                      int(g_rx.audio_invalid_cnt));
              g_rx.audio_invalid_cnt++;
            }
          } else {
            g_rx.audio_invalid_cnt = 0;
          }
        } else {
          // After five seconds the check stops until Playback is entered again.
          g_rx.audio_check_active = 0;
        }
      }
      break;
    }
    case Wait_AUDIO:
      if (!(Read(0x14) & 0x01)) {
        HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "audio_timer_slot: no SYNC detect");
        break;
      }
      [[fallthrough]];
    // Stability is counted while video is still settling, so an input whose audio is steady by
    // then can be unmuted on its first pass in Wait_AUDIO.
    case Wait_SCDT:
    case Wait_VIDEO:
      if (g_rx.cts_got && g_rx.audio_got) {
        if (g_rx.audio_stable_cnt >= 5) {
          // In the earlier states the count just rests at 5.
          if (g_rx.g_sysState == Wait_AUDIO) {
            HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "audio_timer_slot: audio is stable");
            kdMuteHDMIVideo(0);
            kdMuteHDMIAudio(0);
            g_rx.audio_stable_cnt = 0;
            set_sys_state(Playback);
          }
        } else {
          HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "audio_timer_slot: Wait for audio stable %d", int(g_rx.audio_stable_cnt));
          g_rx.audio_stable_cnt++;
        }
      } else {
        g_rx.audio_stable_cnt = 0;
      }
      break;
    default:
      break;
  }
}
