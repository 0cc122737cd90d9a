// The HDMI 1.1 receiver state machine.
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "state_machines.h"

namespace {

// Brings the receiver from a detected clock to playback by polling its registers. RunPass first
// handles the latched interrupt bits, then the video side, then the audio side. The state climbs
// from Monitor_CKDT over Wait_SCDT and Wait_VIDEO to Wait_AUDIO for an HDMI input, or straight to
// Playback for DVI, and falls back when clock, sync, steady timing or audio is lost. State,
// counters and mute copies live in g_rx, so a change made through one machine object shows in the
// others.
const uint8_t kCore = 0x2B;     // video and system page
const uint8_t kPackets = 0x2C;  // packets and audio

// The receiver: one for the set, shared by every machine.
struct Receiver {
  int32_t g_sysState = 0;
  uint8_t InFormat = 0;
  uint8_t OutFormat = 0;
  uint8_t av_mute = 0;
  void (*hot_plug_handler)(uint8_t) = nullptr;
  void (*eq_toggle_handler)() = nullptr;
  uint16_t h_total = 0;
  uint16_t v_total = 0;
  uint8_t clk_count = 0;
  uint8_t hdmi_mode = 0;
  uint8_t video_muted = 0;
  uint8_t audio_muted = 0;
  uint8_t audio_stable_cnt = 0;
  uint8_t no_sync_cnt = 0;
  // While this is 0 the shared ProcessEvent reports no aspect to the device.
  uint8_t aspect_code = 0;
  // Starts at 8, the lowest value HdmiAviAspect hands out.
  uint8_t afd_style = 8;
  uint32_t last_tick = 0;
  uint8_t cts_got = 0;
  uint8_t audio_got = 0;
  uint8_t video_stable_cnt = 0;
  uint8_t last_hdmi_mode = 0;

  void enter_wait_video();
  void enter_wait_audio();
};
Receiver g_rx;

// Colour conversion by [InFormat][OutFormat].
const uint8_t color_space_table[4][4] = {
    {0x00, 0x03, 0x03, 0x03},
    {0x04, 0x00, 0x01, 0x01},
    {0x0E, 0x02, 0x00, 0x01},
    {0x00, 0x03, 0x03, 0x03},
};

uint8_t Read(uint8_t reg) { return HdmiReadIndexed(kCore, reg); }
void Write(uint8_t reg, uint8_t value) { HdmiWriteIndexed(kCore, reg, value); }
void Bits(uint8_t reg, uint8_t bits, bool on) { HdmiWriteIndexedBits(kCore, reg, bits, on); }
uint16_t Read16(uint8_t low) { return HdmiReadIndexed16(kCore, low); }

// Sets the bit that kdPollingHDMIInterrupt clears again once it finds bit 0 of register 0x73.
void Receiver::enter_wait_video() { Bits(0x7A, 0x01, true); }

// Audio has to be seen afresh after entry: audio_timer_slot waits until the interrupt polling has
// set both flags again.
void Receiver::enter_wait_audio() {
  cts_got = 0;
  audio_got = 0;
}

const THDMIStateRow<Receiver> kStates[] = {
    {"Unknown", HYX_LOG_INFO, nullptr, nullptr},
    {"Monitor_CKDT", HYX_LOG_INFO, nullptr, nullptr},
    {"Wait_SCDT", HYX_LOG_INFO, nullptr, nullptr},
    {"Wait_VIDEO", HYX_LOG_INFO, &Receiver::enter_wait_video, nullptr},
    {"Wait_AUDIO", HYX_LOG_INFO, &Receiver::enter_wait_audio, nullptr},
    {"Playback", HYX_LOG_INFO, nullptr, nullptr},
};

void set_sys_state(int32_t state) { HdmiEnterState(&g_rx, kStates, g_rx.g_sysState, state, 0); }

// The copy in video_muted is kept in step with the register so that video_timer_slot can skip a
// mute already in force.
void kdMuteHDMIVideo(uint8_t on) {
  HdmiWriteIndexedBits(kPackets, 0x37, 0x01, on != 0);
  g_rx.video_muted = on ? 1 : 0;
}

void kdMuteHDMIAudio(uint8_t on) {
  HdmiWriteIndexedBits(kPackets, 0x37, 0x02, on != 0);
  g_rx.audio_muted = on ? 1 : 0;
}

void save_timing_snapshot() {
  g_rx.h_total = Read16(0x3A);
  g_rx.v_total = Read16(0x3C);
  g_rx.clk_count = Read(0x6F);
  g_rx.hdmi_mode = (Read(0x30) & 0x10) ? 1 : 0;
}

bool is_timing_changed() {
  const THDMITiming now = {Read16(0x3A), Read16(0x3C), Read(0x6F), uint8_t((Read(0x30) & 0x10) ? 1 : 0)};
  return HdmiTimingChanged(now, {g_rx.h_total, g_rx.v_total, g_rx.clk_count, g_rx.hdmi_mode});
}

void log_active_video() {
  HYX_LOG(HdmiLog(), HYX_LOG_INFO, "active video pixel is: %d", int(Read16(0x4E)));
  HYX_LOG(HdmiLog(), HYX_LOG_INFO, "active video line is: %d", int(Read16(0x50)));
}

void set_in_format(uint8_t format) {
  if (format > 3) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "InFormat unvalid, force to use a default value\n");
    format = 0;
  }
  g_rx.InFormat = format;
}

void set_out_format(uint8_t format) {
  if (format > 3) {
    HYX_LOG(HdmiLog(), HYX_LOG_WARNING, "OutFormat unvalid, force to use a default value\n");
    format = 1;
  }
  g_rx.OutFormat = format;
  static const uint8_t kValues[3] = {0x00, 0x80, 0xC0};
  // Format 3 is stored but has no register value, so 0x5F keeps what it had.
  if (format < 3) Write(0x5F, kValues[format]);
}

// Splits a table entry over two registers: the low six bits go to 0x4A shifted up by one, the top
// two to bits 2 and 3 of 0x49. InFormat 2 with OutFormat 0 gives 0x0E, written as 0x1C in 0x4A and
// as zero bits in 0x49.
void set_color_space_conversion() {
  const uint8_t entry = color_space_table[g_rx.InFormat & 3][g_rx.OutFormat & 3];
  const uint8_t r4a = Read(0x4A);
  Write(0x4A, uint8_t((r4a & 0xA1) | ((entry & 0x3F) << 1)));
  const uint8_t r49 = Read(0x49);
  Write(0x49, uint8_t((r49 & ~0x0C) | ((entry & 0xC0) >> 4)));
}

}  // namespace

int32_t THDMIStateMachine11::GetSysState() { return g_rx.g_sysState; }
// Also drops both handlers, so they have to be set again afterwards.
void THDMIStateMachine11::ForgetReceiver() { g_rx = Receiver(); }
uint8_t THDMIStateMachine11::GetAspectCode() { return g_rx.aspect_code; }
uint8_t THDMIStateMachine11::GetAFDStyle() { return g_rx.afd_style; }

// This is the raw four-bit code from the register, not a rate in hertz.
uint16_t THDMIStateMachine11::GetAudioSampleRate() { return HdmiReadIndexed(kPackets, 0x30) & 0x0F; }
uint16_t THDMIStateMachine11::GetAudioFormat() { return HdmiReadIndexed(kPackets, 0x84) >> 4; }
uint8_t THDMIStateMachine11::GetVideoFormat() { return g_rx.InFormat; }
void THDMIStateMachine11::SetHDMIVideoFormat(uint8_t format) { set_out_format(format); }
uint8_t THDMIStateMachine11::IsHDMINotDVI() { return (Read(0x30) & 0x10) ? 1 : 0; }
void THDMIStateMachine11::SetHotPlugHandler(void (*handler)(uint8_t)) { g_rx.hot_plug_handler = handler; }
void THDMIStateMachine11::SetEQToggleHandler(void (*handler)()) { g_rx.eq_toggle_handler = handler; }
uint8_t THDMIStateMachine11::IsStatePlayBack() { return g_rx.g_sysState == Playback ? 1 : 0; }
uint8_t THDMIStateMachine11::IsVideoStable() {
  return g_rx.g_sysState == Wait_AUDIO || g_rx.g_sysState == Playback ? 1 : 0;
}
void THDMIStateMachine11::SetOutputHsPolarityAsPositive(uint8_t) { Bits(0x84, 0x40, !(Read(0x70) & 0x01)); }

void THDMIStateMachine11::InitializeHDMI() {
  set_sys_state(Monitor_CKDT);
  g_rx.h_total = 0;
  g_rx.v_total = 0;
  g_rx.clk_count = 0;
  g_rx.hdmi_mode = 0;
  g_rx.audio_stable_cnt = 0;
  g_rx.no_sync_cnt = 0;
  g_rx.av_mute = 0;
  g_rx.video_muted = 1;
  g_rx.audio_muted = 1;
  clock_termination = 1;
  // Two bits of register 0x05 are raised for 10 ms and released, with another 10 ms before the
  // formats are written.
  Write(0x05, 0x90);
  hyxSleep(10);
  Write(0x05, 0x00);
  hyxSleep(10);
  set_in_format(0);
  set_out_format(1);
  set_color_space_conversion();
  g_rx.InFormat = 1;
  DetectionSleep(300);
}

// Turns the clock count into a pixel rate, divides by the pixels of a frame and lets
// HdmiRateOfFamily choose the code. With count 21, divisor 1 and totals 2200 by 1125, the pixel
// rate is 146285712 and the refresh 59. A zero count or total returns HDMI_RATE_50 before it can
// become a divisor.
uint32_t THDMIStateMachine11::GetHDMIRealVRate(uint32_t code) {
  const uint8_t selector = Read(0x08) & 0x30;
  const uint32_t divisor = selector == 0x10 ? 2 : selector == 0x30 ? 4 : 1;
  const uint8_t count = Read(0x6F);
  if (count == 0) return HDMI_RATE_50;
  const uint32_t pixelRate = (128000000u / count / divisor) * 24u;
  const uint32_t h = Read16(0x3A);
  const uint32_t v = Read16(0x3C);
  if (h == 0 || v == 0) return HDMI_RATE_50;
  return HdmiRateOfFamily(code, pixelRate / (h * v));
}

void THDMIStateMachine11::kdResetHDMI(uint8_t kind) {
  auto pulse = [](uint8_t bit) {
    Bits(0x05, bit, true);
    hyxSleep(10);
    Bits(0x05, bit, false);
    hyxSleep(10);
  };
  switch (kind) {
    case 0: pulse(0x08); break;
    case 1:
      pulse(0x04);
      HdmiWriteIndexedBits(kPackets, 0x00, 0x01, true);
      HdmiWriteIndexedBits(kPackets, 0x00, 0x01, false);
      break;
    case 2: pulse(0x02); break;
    case 3:
      Bits(0x09, 0x10, false);
      Bits(0x09, 0x10, true);
      Write(0x05, 0x07);
      hyxSleep(10);
      Write(0x05, 0x00);
      break;
    // An unknown kind leaves at once, without the closing 100 ms wait.
    default: return;
  }
  DetectionSleep(100);
}

// ------------------------------------------------------------------ the pass

bool THDMIStateMachine11::RunPass() {
  // Calls that come sooner than 100 ms after the last pass do nothing, and ProcessEvent turns the
  // false into a failure result. The counters below count passes, so five of them take at least
  // about half a second.
  if (!hyxCompareTickCount(g_rx.last_tick, 100)) return false;
  g_rx.last_tick = hyxGetTickCount();
  kdPollingHDMIInterrupt();
  video_timer_slot();
  audio_timer_slot();
  return true;
}

void THDMIStateMachine11::kdPollingHDMIInterrupt() {
  // Without a clock no status is read; video_timer_slot watches for the clock to return.
  if (g_rx.g_sysState == Monitor_CKDT) return;
  uint8_t s[4];
  for (uint8_t i = 0; i < 4; i++) s[i] = Read(uint8_t(0x71 + i));
  if (s[1] & 0x10) clk_det_int();
  if (s[1] & 0x08) sync_det_int();
  if (s[1] & 0x80) hdmi_dvi_int();
  if (s[2] & 0x01) Bits(0x7A, 0x01, false);
  // Comes before the two flags below, so a restart clears older sightings but keeps those read in
  // this same poll.
  if (s[0] & 0x70) restart_audio_chk();
  if (s[1] & 0x04) g_rx.cts_got = 1;
  if (s[1] & 0x02) g_rx.audio_got = 1;
  if (s[3] & 0x03) kdResetHDMI(2);
  for (uint8_t i = 0; i < 4; i++) Write(uint8_t(0x71 + i), s[i]);
  const uint8_t s5 = Read(0x7B);
  const uint8_t s6 = Read(0x7C);
  Write(0x7B, s5);
  Write(0x7C, s6);
  if (s5 & 0x40) aac_done_int();
}

// Does nothing if the clock bit is set again by now. Otherwise it mutes the video and clears bit 0
// of 0x08, which video_timer_slot sets when the clock is back.
void THDMIStateMachine11::clk_det_int() {
  if (Read(0x06) & 0x02) return;
  set_sys_state(Monitor_CKDT);
  g_rx.no_sync_cnt = 0;
  kdMuteHDMIVideo(1);
  Bits(0x08, 0x01, false);
}

// Serves both directions, going by the current level of the sync bit. With sync it leaves
// Wait_SCDT and restarts the stability count; without sync it mutes both and lets the clock bit
// choose how far to fall back.
void THDMIStateMachine11::sync_det_int() {
  if (Read(0x06) & 0x01) {
    if (g_rx.g_sysState == Wait_SCDT) {
      set_sys_state(Wait_VIDEO);
      g_rx.video_stable_cnt = 0;
    }
    save_timing_snapshot();
    return;
  }
  kdMuteHDMIAudio(1);
  kdMuteHDMIVideo(1);
  set_sys_state((Read(0x06) & 0x02) ? Wait_SCDT : Monitor_CKDT);
}

// A DVI input gets its audio mute lifted at once. An HDMI input that plays muted goes back to
// Wait_AUDIO, where audio_timer_slot unmutes it after its checks.
void THDMIStateMachine11::hdmi_dvi_int() {
  if (!(Read(0x30) & 0x10)) {
    kdMuteHDMIAudio(0);
  } else if (g_rx.audio_muted && g_rx.g_sysState == Playback) {
    set_sys_state(Wait_AUDIO);
  }
}

void THDMIStateMachine11::aac_done_int() {
  if (HdmiReadIndexed(kPackets, 0x37) & 0x02) {
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "AAC Done, g_sysState: %d", int(g_rx.g_sysState));
    // Takes over a mute found in the register, so the copy agrees with it.
    g_rx.audio_muted = 1;
    if (g_rx.g_sysState == Playback && (Read(0x30) & 0x10)) set_sys_state(Wait_AUDIO);
  } else {
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "aac_done_int: audio is unmute");
  }
}

void THDMIStateMachine11::restart_audio_chk() {
  if (g_rx.g_sysState != Wait_AUDIO) return;
  g_rx.cts_got = 0;
  g_rx.audio_got = 0;
  Bits(0x76, 0x06, true);
  HYX_LOG(HdmiLog(), HYX_LOG_INFO, "restart audio check, cts_got = %d, audio_got=%d", int(g_rx.cts_got),
          int(g_rx.audio_got));
}

void THDMIStateMachine11::video_timer_slot() {
  if (g_rx.g_sysState == Monitor_CKDT && (Read(0x06) & 0x02)) {
    Bits(0x08, 0x01, true);
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "8051: System power on");
    set_sys_state(Wait_SCDT);
  }
  if (g_rx.g_sysState == Monitor_CKDT) return;
  // Polls the level too, so Wait_SCDT is left even when no interrupt bit was seen.
  if (Read(0x06) & 0x01) sync_det_int();
  if (!(Read(0x06) & 0x01)) {
    if (g_rx.g_sysState == Monitor_CKDT) return;
    // Thirty passes without sync are counted and the next one gives up, after about three seconds.
    // Monitor_CKDT then starts the sequence anew if the clock is present.
    if (g_rx.no_sync_cnt == 30) {
      Bits(0x08, 0x01, false);
      HYX_LOG(HdmiLog(), HYX_LOG_INFO, "video_time_slot: if no sync, to monitor ckdt");
      set_sys_state(Monitor_CKDT);
      g_rx.no_sync_cnt = 0;
    } else {
      g_rx.no_sync_cnt++;
    }
    return;
  }
  // Relies on the states being numbered in the order they are reached.
  if (g_rx.g_sysState < Wait_VIDEO) return;
  g_rx.no_sync_cnt = 0;

  const bool avMute = HdmiReadIndexed(kPackets, 0x34) & 0x04;
  auto muteBoth = [] {
    if (!g_rx.video_muted) kdMuteHDMIVideo(1);
    if (!g_rx.audio_muted) kdMuteHDMIAudio(1);
  };
  if (avMute) {
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "General Control Packet AV mute.");
    muteBoth();
    // Stays in Wait_VIDEO as long as the mute bit is set. The stability count goes on meanwhile,
    // so steady video can come back on the first pass without it.
    set_sys_state(Wait_VIDEO);
    g_rx.av_mute = 1;
  } else {
    g_rx.av_mute = 0;
  }

  if (is_timing_changed()) {
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "video not stable");
    g_rx.video_stable_cnt = 0;
    muteBoth();
    set_sys_state(Wait_VIDEO);
  } else if (g_rx.video_stable_cnt < 5) {
    Read(0xB5);
    g_rx.video_stable_cnt++;
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "video stable counter = %d", int(g_rx.video_stable_cnt));
  } else if (g_rx.g_sysState == Wait_VIDEO && !avMute) {
    log_active_video();
    // HDMI video is shown already here, while the audio is still being checked. DVI has no audio
    // stage and plays at once.
    if (g_rx.hdmi_mode) {
      HYX_LOG(HdmiLog(), HYX_LOG_INFO, "General Control Packet AV UNmute.");
      kdMuteHDMIVideo(0);
      set_sys_state(Wait_AUDIO);
      HYX_LOG(HdmiLog(), HYX_LOG_INFO, (Read(0x55) & 0x04) ? "Video_type is interlaced." : "Video_type is progressive.");
    } else {
      HYX_LOG(HdmiLog(), HYX_LOG_INFO, "dvi mode");
      kdMuteHDMIVideo(0);
      set_sys_state(Playback);
    }
  }
  // The snapshot refreshes hdmi_mode, which the check after it uses.
  save_timing_snapshot();
  check_hdmi_dvi_mode();
}

void THDMIStateMachine11::audio_timer_slot() {
  if (g_rx.g_sysState == Monitor_CKDT || !(Read(0x30) & 0x10)) return;
  if (g_rx.g_sysState == Playback) {
    if (Read(0x71) & 0x10) {
      HYX_LOG(HdmiLog(), HYX_LOG_INFO, "Mute for AAC UNLOCK");
      // Takes bit 5 of 0x3F low for 100 ms and raises it again; the two status registers are then
      // written with all ones.
      HdmiWriteIndexed(kPackets, 0x3F, 0xDF);
      DetectionSleep(100);
      HdmiWriteIndexed(kPackets, 0x3F, 0xFF);
      Write(0x71, 0xFF);
      Write(0x7B, 0xFF);
    }
    if (HdmiReadIndexed(kPackets, 0x37) & 0x02) {
      HYX_LOG(HdmiLog(), HYX_LOG_INFO, "audio is muted on playback");
      set_sys_state(Wait_AUDIO);
    }
  }
  if (g_rx.g_sysState != Wait_AUDIO) return;
  if (!(Read(0x06) & 0x01)) {
    HYX_LOG(HdmiLog(), HYX_LOG_INFO, "audio_timer_slot: no SYNC detect");
    return;
  }
  // Both flags must hold for five counted passes, and the next pass unmutes. A pass with either
  // one missing starts the count again.
  if (g_rx.cts_got && g_rx.audio_got) {
    if (g_rx.audio_stable_cnt < 5) {
      HYX_LOG(HdmiLog(), HYX_LOG_INFO, "audio_timer_slot: Wait for audio stable %d", int(g_rx.audio_stable_cnt));
      g_rx.audio_stable_cnt++;
    } else {
      HYX_LOG(HdmiLog(), HYX_LOG_INFO, "audio_timer_slot: audio is stable");
      kdMuteHDMIVideo(0);
      kdMuteHDMIAudio(0);
      g_rx.audio_stable_cnt = 0;
      set_sys_state(Playback);
    }
  } else {
    g_rx.audio_stable_cnt = 0;
  }
}

void THDMIStateMachine11::check_hdmi_dvi_mode() {
  HdmiCheckInFormat(g_rx.hdmi_mode, &g_rx.last_hdmi_mode, false, set_in_format, [this] { process_avi_packet(); },
                    kdMuteHDMIAudio);
}

void THDMIStateMachine11::process_avi_packet() {
  uint8_t packet[4 + 25];
  if (!HdmiReadInfoFrame(0x40, packet)) return;
  const uint8_t version = packet[1];
  const uint8_t length = packet[2];
  // Bytes past the length the packet states read as 0. Data byte 1 follows the four header bytes,
  // at packet[4].
  auto data = [&](uint8_t n) -> uint8_t { return n <= length ? packet[3 + n] : 0; };
  set_in_format(HdmiAviInFormat(data(1)));

  const uint8_t repetition = version == 2 ? (data(5) & 0x03) : 0;
  const uint8_t r08 = Read(0x08);
  // GetHDMIRealVRate takes its divisor from bits 4 and 5 of this register: 0x10 becomes 0x50 and
  // selects 2, while a cleared upper half selects 1.
  if (repetition && (r08 & 0xF0)) Write(0x08, r08 | 0x50);
  else Write(0x08, r08 & 0x0F);

  // Values 0 and 3 leave the conversion bits as they are.
  const uint8_t colorimetry = data(2) >> 6;
  if (colorimetry == 1) Bits(0x48, 0x05, false);
  else if (colorimetry == 2) Bits(0x48, 0x05, true);

  // A packet without a picture aspect keeps the previous aspect and AFD.
  HdmiAviAspect(data(2), false, &g_rx.aspect_code, &g_rx.afd_style);
}
