// The HDMI receiver state machines. Each timer tick runs one pass that walks the receiver through
//
//   1 Monitor_CKDT  no TMDS clock
//   2 Wait_SCDT     clock present, waiting for sync
//   3 Wait_VIDEO    sync present, video muted until the timing holds and AV mute is off
//   4 Wait_AUDIO    HDMI video shown, audio muted until it is stable
//   5 Playback
//
// muting and unmuting video and audio on the way, decoding the AVI infoframe (colour format,
// pixel repetition, colorimetry, picture aspect, active format) and reporting a changed aspect to
// the device (SetAspectCode, SetAFDStyle, SetWindow). The set has one receiver: the receiver
// state lives at file level, shared by every machine of a kind, and InitializeHDMI resets it.
#pragma once

#include "hdmi_parts.h"

enum HDMI_System_State : int32_t {
  Monitor_CKDT = 1,
  Wait_SCDT = 2,
  Wait_VIDEO = 3,
  Wait_AUDIO = 4,
  Playback = 5,
};

// The HDMI 1.1 receiver core (logical pages 0x2B and 0x2C). Passes come at most every 100 ms.
class THDMIStateMachine11 : public THDMIPlain<TIHDMIStateMachine> {
 public:
  explicit THDMIStateMachine11(TIDeviceHDMI* device);
  ~THDMIStateMachine11() override;

  ZuResult ProcessEvent(TTMessage* message) override;
  uint16_t GetAudioSampleRate() override;
  uint16_t GetAudioFormat() override;
  uint8_t GetVideoFormat() override;
  void SetHDMIVideoFormat(uint8_t format) override;
  uint8_t IsHDMINotDVI() override;
  // Resets the receiver; ends with a 300 ms wait, which a stop abandons (THDMIDetectionStopped).
  void InitializeHDMI() override;
  void SetHotPlugHandler(void (*handler)(uint8_t)) override;
  void SetEQToggleHandler(void (*handler)()) override;
  uint32_t GetHDMIRealVRate(uint32_t code) override;
  void SetOutputHsPolarityAsPositive(uint8_t on) override;
  uint8_t IsInternalEDIDEnabled() override { return 0; }
  void SetInternalEDIDEnable(uint8_t) override {}
  uint8_t LoadInternalEDID(const uint8_t*, uint32_t) override { return 0; }
  uint8_t IsStatePlayBack() override;
  uint8_t IsVideoStable() override;
  void EnableClkTermination(uint8_t on) override { clock_termination = on; }
  void SetClkTerminationCtrl(uint8_t) override {}
  uint8_t IsInterlaceBaseOnVRes() override { return 0; }
  void SetDetectionStop(uint8_t stop) override { detection_stop = stop; }
  void SetMute(uint8_t, uint8_t) override {}

  uint8_t GetAspectCode();
  uint8_t GetAFDStyle();
  static int32_t GetSysState();  // for the tests of this library

 private:
  void DetectionSleep(uint32_t ms) { HdmiDetectionSleep(ms, &detection_stop); }
  void kdResetHDMI(uint8_t kind);
  void kdPollingHDMIInterrupt();
  void video_timer_slot();
  void audio_timer_slot();
  void clk_det_int();
  void sync_det_int();
  void hdmi_dvi_int();
  void aac_done_int();
  void restart_audio_chk();
  void check_hdmi_dvi_mode();
  void process_avi_packet();

  TIDeviceHDMI* m_pDevice;
  uint8_t last_aspect = 0;
  uint8_t last_afd = 0;
  uint8_t clock_termination = 0;
  volatile uint8_t detection_stop = 0;
};

// The HDMI 1.3 receiver core (logical pages 0x2B, 0x2C and 0x37): interrupt status polled at most
// every 100 ms, audio clock supervision, link recovery (connection reset, clock termination
// toggle, hot plug, equaliser), the display driver's mute and the display lock to the input.
class THDMIStateMachine13 : public THDMIPlain<TIHDMIStateMachine> {
 public:
  THDMIStateMachine13(TIDeviceHDMI* device, THDMIOutputs outputs);
  ~THDMIStateMachine13() override;  // forgets the device it lent to the receiver state

  ZuResult ProcessEvent(TTMessage* message) override;
  uint16_t GetAudioSampleRate() override;
  uint16_t GetAudioFormat() override;
  uint8_t GetVideoFormat() override;
  void SetHDMIVideoFormat(uint8_t format) override;
  uint8_t IsHDMINotDVI() override;
  void InitializeHDMI() override;
  void SetHotPlugHandler(void (*handler)(uint8_t)) override;
  void SetEQToggleHandler(void (*handler)()) override;
  // Abandoned by a stop during its waits (THDMIDetectionStopped).
  uint32_t GetHDMIRealVRate(uint32_t code) override;
  void SetOutputHsPolarityAsPositive(uint8_t on) override;
  uint8_t IsInternalEDIDEnabled() override { return 0; }
  void SetInternalEDIDEnable(uint8_t) override {}
  uint8_t LoadInternalEDID(const uint8_t*, uint32_t) override { return 0; }
  uint8_t IsStatePlayBack() override;
  uint8_t IsVideoStable() override;
  void EnableClkTermination(uint8_t on) override { clock_termination = on; }
  void SetClkTerminationCtrl(uint8_t on) override;
  uint8_t IsInterlaceBaseOnVRes() override;
  void SetDetectionStop(uint8_t stop) override { detection_stop = stop; }
  void SetMute(uint8_t video, uint8_t audio) override;

  uint8_t GetAspectCode();
  uint8_t GetAFDStyle();
  static int32_t GetSysState();  // for the tests of this library

 private:
  void DetectionSleep(uint32_t ms) { HdmiDetectionSleep(ms, &detection_stop); }
  void set_sys_state(HDMI_System_State state);
  void video_timer_slot();
  void audio_timer_slot();
  void kdPollingHDMIInterrupt();
  void clk_det_int();
  void sync_det_int();
  void hdmi_dvi_int();
  void aac_done_int();
  void ToggleTermination();
  void kdMuteHDMIVideo(uint8_t on);
  void kdMuteHDMIAudio(uint8_t on);
  void kdCheckHDMIInFormat();
  void process_avi_packet();
  void request_freerun_lock(uint8_t on);
  void freerun_lock_tick();
  void ResetConnection(uint32_t holdMs);
  void AudioReset(uint32_t holdMs);
  void PulseBit(uint8_t reg, uint8_t bit, uint32_t holdMs);
  void DriverMuteOutputs(bool on);
  void TellDriverTotals();

  TIDeviceHDMI* m_pDevice;
  THDMIOutputs m_outputs;
  uint8_t last_aspect = 0;
  uint8_t last_afd = 0;
  uint8_t clock_termination = 0;
  uint8_t video_unmute_forced = 0;
  uint8_t audio_unmute_forced = 0;
  volatile uint8_t detection_stop = 0;
  uint32_t hot_plug_tick = 0;
};
