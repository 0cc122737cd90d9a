// The HDMI receiver state machines. The HDMI 1.1 and 1.3 machines walk the receiver on each timer
// tick through
//
//   1 Monitor_CKDT  no TMDS clock
//   2 Wait_SCDT     clock present, waiting for sync
//   3 Wait_VIDEO    sync present, video muted until the timing holds and AV mute is off
//   4 Wait_AUDIO    HDMI video shown, audio muted until it is stable
//   5 Playback
//
// muting and unmuting video and audio on the way, decoding the AVI infoframe (colour format,
// pixel repetition, colorimetry, picture aspect, active format) and reporting a changed aspect to
// the device (SetAspectCode, SetAFDStyle, SetWindow). The second receiver family follows the
// receiver's own sequence of ten states (THDMIStateMachineSLI). The set has one receiver: the
// receiver state lives at file level, shared by every machine of a kind, and InitializeHDMI resets
// it.
#pragma once

#include <stddef.h>

#include "hdmi_parts.h"

enum HDMI_System_State : int32_t {
  Monitor_CKDT = 1,
  Wait_SCDT = 2,
  Wait_VIDEO = 3,
  Wait_AUDIO = 4,
  Playback = 5,
};

// A row of a machine's state table, by state number: what the machine logs on entering the state
// (`format` at `level`, with one int: the tick count or the state number, as the row wants) and
// what it does on entering it and on each pass in it (either may be null).
template <class Machine>
struct THDMIStateRow {
  const char* format;
  EHYXLogLevel level;
  void (Machine::*entry)();
  void (Machine::*handler)();
};
// Records state `s` in `state`, logs its row with `arg` and runs the row's entry action; a number
// past the table takes the table's last row.
template <class Machine, size_t N, class State>
void HdmiEnterState(Machine* machine, const THDMIStateRow<Machine> (&table)[N], State& state, State s, int arg) {
  state = s;
  const THDMIStateRow<Machine>& row = size_t(s) < N ? table[size_t(s)] : table[N - 1];
  HYX_LOG(HdmiLog(), row.level, row.format, arg);
  if (row.entry) (machine->*row.entry)();
}
// Runs the pass handler of state `s` of `table`, if it has one.
template <class Machine, size_t N, class State>
void HdmiRunState(Machine* machine, const THDMIStateRow<Machine> (&table)[N], State s) {
  if (size_t(s) >= N) return;
  const auto handler = table[size_t(s)].handler;
  if (handler != nullptr) (machine->*handler)();
}

// The input-format check of every machine on each pass: an HDMI link decodes its AVI infoframe
// (`decodeAvi()`), a DVI link is format 3 (`setFormat(3)`); audio is muted when the link turns
// DVI (`muteAudio(1)`) and, with `unmuteOnHdmi`, unmuted when it turns HDMI. `lastMode` keeps the
// link of the last check.
template <class SetFormat, class DecodeAvi, class MuteAudio>
void HdmiCheckInFormat(uint8_t hdmiMode, uint8_t* lastMode, bool unmuteOnHdmi, SetFormat setFormat,
                       DecodeAvi decodeAvi, MuteAudio muteAudio) {
  if (hdmiMode) {
    decodeAvi();
    if (unmuteOnHdmi && *lastMode != 1) muteAudio(0);
  } else {
    setFormat(3);
    if (*lastMode == 1) muteAudio(1);
  }
  *lastMode = hdmiMode;
}
// AVI infoframe decoding shared by the machines: the input format of data byte 1 (1 YCbCr 4:4:4,
// 2 YCbCr 4:2:2, 0 RGB), and the picture aspect of data byte 2: 2 (4:3) or 3 (16:9) with the
// active format (at least 8); false when the byte names no aspect (a picture aspect of 0 counts
// as 4:3 with `noneIs43`).
uint8_t HdmiAviInFormat(uint8_t byte1);
bool HdmiAviAspect(uint8_t byte2, bool noneIs43, uint8_t* aspect, uint8_t* afd);

// What every receiver machine shares: its device, the aspect it last reported, the stop of its
// waits, and the shape of its pass. Operations a receiver has no hardware for answer 0 and do
// nothing.
class THDMIReceiverMachine : public THDMIPlain<TIHDMIStateMachine> {
 public:
  explicit THDMIReceiverMachine(TIDeviceHDMI* device) : m_pDevice(device) {}
  ~THDMIReceiverMachine() override { detection_stop = 1; }

  // A timer message runs one pass of the machine (RunPass) and then reports a changed picture
  // aspect to the device. ZU_E_FAIL for any other message and for a pass the machine refuses as
  // too early; a stop during one of its sleeps ends the pass there, and the answer is 0.
  ZuResult ProcessEvent(TTMessage* message) final;
  uint8_t IsInternalEDIDEnabled() override { return 0; }
  void SetInternalEDIDEnable(uint8_t) override {}
  uint8_t LoadInternalEDID(const uint8_t*, uint32_t) override { return 0; }
  void EnableClkTermination(uint8_t on) override { clock_termination = on; }
  void SetClkTerminationCtrl(uint8_t) override {}
  uint8_t IsInterlaceBaseOnVRes() override { return 0; }
  void SetDetectionStop(uint8_t stop) override { detection_stop = stop; }
  void SetMute(uint8_t, uint8_t) override {}

  // The picture aspect decoded from the AVI infoframe (0: none yet) and the active format.
  virtual uint8_t GetAspectCode() = 0;
  virtual uint8_t GetAFDStyle() = 0;

 protected:
  // The machine's work on a timer message; false refuses the pass.
  virtual bool RunPass() = 0;
  void DetectionSleep(uint32_t ms) { HdmiDetectionSleep(ms, &detection_stop); }

  TIDeviceHDMI* m_pDevice;
  uint8_t clock_termination = 0;
  volatile uint8_t detection_stop = 0;

 private:
  uint8_t last_aspect = 0;
  uint8_t last_afd = 0;
};

// The HDMI 1.1 receiver core (logical pages 0x2B and 0x2C). Passes come at most every 100 ms.
class THDMIStateMachine11 : public THDMIReceiverMachine {
 public:
  explicit THDMIStateMachine11(TIDeviceHDMI* device) : THDMIReceiverMachine(device) {}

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
  uint8_t IsStatePlayBack() override;
  uint8_t IsVideoStable() override;

  uint8_t GetAspectCode() override;
  uint8_t GetAFDStyle() override;
  static int32_t GetSysState();  // for the tests of this library
  // The receiver state back as at power-on (no device bound), for the tests of this library.
  static void ForgetReceiver();

 private:
  bool RunPass() override;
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
};

// The HDMI 1.3 receiver core (logical pages 0x2B, 0x2C and 0x37): interrupt status polled at most
// every 100 ms, audio clock supervision, link recovery (connection reset, clock termination
// toggle, hot plug, equaliser), the display driver's mute and the display lock to the input.
class THDMIStateMachine13 : public THDMIReceiverMachine {
 public:
  THDMIStateMachine13(TIDeviceHDMI* device, THDMIOutputs outputs);
  ~THDMIStateMachine13() override;  // forgets the device it lent to the receiver state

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
  uint8_t IsStatePlayBack() override;
  uint8_t IsVideoStable() override;
  void SetClkTerminationCtrl(uint8_t on) override;
  uint8_t IsInterlaceBaseOnVRes() override;
  void SetMute(uint8_t video, uint8_t audio) override;

  uint8_t GetAspectCode() override;
  uint8_t GetAFDStyle() override;
  static int32_t GetSysState();  // for the tests of this library
  // The receiver state back as at power-on (no device bound), for the tests of this library.
  static void ForgetReceiver();

 private:
  bool RunPass() override;
  void set_sys_state(HDMI_System_State state);
  void enter_monitor_ckdt();
  void enter_wait_video();
  void enter_wait_audio();
  void enter_playback();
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

  THDMIOutputs m_outputs;
  uint8_t video_unmute_forced = 0;
  uint8_t audio_unmute_forced = 0;
  uint32_t hot_plug_tick = 0;
};

// The second receiver family (linear pages 0x1550E800 to 0x1550EB00), driven by the receiver's own
// sequence of states:
//
//   0 Init      waiting for 5 V to initialise the PHY
//   1 Sleep     no 5 V; PHY asleep
//   2 Idle      5 V present; waiting for a valid signal
//   3 FreqCalc  measuring the TMDS clock to set the PLL range
//   4 Active    waiting for the PHY's clock recovery to lock
//   6 Setting   deciding from the lock status how to go on
//   7 GetAvi    waiting for the AVI infoframe
//   8 Setup     waiting for the timing to settle and the AVI infoframe to be captured
//   9 Running   video and audio shown
//
// A pass runs the handler of the current state at most every 200 ms (a new state first waits
// 10 ms); in Running the receiver's interrupts (packets, audio, power, lock) are polled at most
// every 50 ms. Loss of 5 V, of the signal or of the lock drops video and audio and goes back to
// Idle. The machine is interrupt-driven only: the receiver's polled mode is not built.
class THDMIStateMachineSLI : public THDMIReceiverMachine {
 public:
  enum State : uint8_t {
    kInit = 0,
    kSleep = 1,
    kIdle = 2,
    kFreqCalc = 3,
    kActive = 4,
    kSetting = 6,
    kGetAvi = 7,
    kSetup = 8,
    kRunning = 9,
  };

  explicit THDMIStateMachineSLI(TIDeviceHDMI* device) : THDMIReceiverMachine(device) {}

  uint16_t GetAudioSampleRate() override;
  uint16_t GetAudioFormat() override { return 0; }
  uint8_t GetVideoFormat() override;
  void SetHDMIVideoFormat(uint8_t) override {}
  uint8_t IsHDMINotDVI() override;
  // The first call initialises the receiver from Init (with a hot plug when a handler is
  // installed: 1, 50 ms, 0); a later one only goes back to Idle. The 50 ms wait can be stopped.
  void InitializeHDMI() override;
  void SetHotPlugHandler(void (*handler)(uint8_t)) override;
  void SetEQToggleHandler(void (*handler)()) override;
  // Measures the TMDS clock and the totals until two attempts agree (at most 20 attempts) and
  // answers the rate's code in the family of `code`; 0x30007 when it cannot measure. Its waits can
  // be stopped (THDMIDetectionStopped).
  uint32_t GetHDMIRealVRate(uint32_t code) override;
  void SetOutputHsPolarityAsPositive(uint8_t on) override;
  uint8_t IsInternalEDIDEnabled() override;
  void SetInternalEDIDEnable(uint8_t on) override;
  // Writes the first 256 bytes of `edid` into the receiver's EDID image; 0 (nothing written) for a
  // shorter image.
  uint8_t LoadInternalEDID(const uint8_t* edid, uint32_t length) override;
  uint8_t IsStatePlayBack() override { return state == kRunning ? 1 : 0; }
  uint8_t IsVideoStable() override { return state == kRunning ? 1 : 0; }

  uint8_t GetAspectCode() override;
  uint8_t GetAFDStyle() override;
  uint8_t GetState() const { return state; }  // for the tests of this library
  // The family's shared receiver state back as at load, for the tests of this library.
  static void ForgetReceiver();
  // The PLL range of a TMDS clock count (3: 200 MHz and above, 2: 100 to 200, 1: 50 to 100, 0:
  // below 50), written to the receiver.
  static uint8_t SelectPllRange(uint32_t count);

 private:
  static const THDMIStateRow<THDMIStateMachineSLI> kStates[];

  bool RunPass() override;
  void HDMI_ISR_STATE_Entry(uint8_t s);
  void kdPollingHDMIInterrupt();
  void HDMI_ISR_bottom();
  void HDMI_ISR_STATE_Init();
  void HDMI_ISR_STATE_Sleep();
  void HDMI_ISR_STATE_Idle();
  void HDMI_ISR_STATE_FreqCalc();
  void HDMI_ISR_STATE_Active();
  void HDMI_ISR_STATE_Setting();
  void HDMI_ISR_STATE_GetAvi();
  void HDMI_ISR_STATE_Setup();
  void HDMI_ISR_STATE_Running();
  void enter_idle();
  void enter_freq_calc();
  void enter_countdown();
  void enter_running();
  void BACK_TO_HDMI_STATE_IDLE();
  uint8_t PacketRecv_int(uint8_t status);
  uint8_t Audio_int(uint8_t status);
  uint8_t PowerManage_int(uint8_t status);
  uint8_t HDMILock_int(uint8_t status);
  // The checks of 5 V (bit 0), signal (bit 1) and clock recovery (bit 2) changes in Setting and
  // GetAvi: true when one was lost (video and audio output are then off, when `dropOutputs`, and
  // the machine is back in Idle).
  bool LinkLost(bool log, bool dropOutputs);
  bool PhyUnlocked(uint8_t status);
  void TRMRES_SEARCH();
  uint8_t CheckandRecoverAudio();
  void PatchManualCSC(uint8_t value);
  void kdMuteHDMIVideo(uint8_t on);
  void kdMuteHDMIAudio(uint8_t on);
  void HDMIMuteAV(uint8_t on);
  void kdCheckHDMIInFormat();
  void process_avi_packet();
  bool is_htotal_stable();

  uint8_t initialized = 0;
  uint8_t last_vic = 0;
  uint8_t csc_value = 0;
  uint32_t tmds_count = 0;
  uint8_t state = kInit;
  uint8_t freq_passes = 0;
  uint8_t dvi_csc = 0;
  uint8_t countdown = 0;
  uint8_t av_mute = 0;
  uint8_t init_pending = 0;
  uint8_t gcp_check = 0;
  uint8_t timing_sig[3] = {0, 0, 0};
  uint8_t video_hold = 0;
  uint8_t last_color = 0;
};
