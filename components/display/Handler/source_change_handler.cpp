// The source-change handler: capture and display switches, cover and freeze arbitration, the
// watch timers, the composite output's agent and clamp, the 1080i/p sub-picture patches.
#include "source_change_handler.h"

#include "display/quality.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"

namespace {

// The channel value for which OnBeforeSourceChange switches capture and display off.
const uint32_t kNoInput = 0x10000;
const uint32_t kRfChannel = 0x10004;
// Only bit 0x200 of this register is changed, by OpenCVBSOutAgent.
const uint32_t kAgentRegister = 0x1502204C;

// While a device reports one of these two codes, OnTimer leaves its output covered.
bool NoUsableSignal(uint32_t signal) { return signal == 0x20000 || signal == 0x20001; }
// The interlaced and progressive codes alternate within the same range, so each is compared
// singly; a range test would mix them up.
bool Is1080i(uint32_t signal) { return signal == 0x20014 || signal == 0x20017 || signal == 0x20019; }
bool Is1080p(uint32_t signal) { return signal == 0x20015 || signal == 0x20016 || signal == 0x20018; }

// The callbacks take 1 for the main picture and 0 for the sub picture.
int CallbackOutput(EOutputType output) { return output == OUTPUT_MP ? 1 : 0; }

bool OnRfChannel(TIDevice* device) { return device && device->GetChannel() == kRfChannel; }

}  // namespace

// The destructor of THandlerTimers only releases the service and kills no timer, so the slots have
// to be stopped here while they still exist.
TSourceChangeHandler::~TSourceChangeHandler() { StopTimers(); }

// There is one slot per output, indexed by EOutputType; a new output would need a further slot
// here and in the loop of OnTimer.
void TSourceChangeHandler::StopTimers() {
  uint32_t* const slots[] = {&m_dwTimerID[0], &m_dwTimerID[1], &m_dwTimerID[2]};
  m_timers.StopAll(slots, 3);
}

// A null `messages` selects the lookup without the message manager. The timer service is attached
// even if another module was not found, but the result is true only when the whole lookup
// succeeded.
bool TSourceChangeHandler::Fetch(TISourceManager** sourceManager, TIMessageManager** messages) {
  TITimerService* timers = nullptr;
  const uint8_t found = messages ? TComponentCommon::GetUniqueModule(m_pModuleService, &timers, sourceManager, messages)
                                 : TComponentCommon::GetUniqueModule(m_pModuleService, &timers, sourceManager);
  if (timers) m_timers.Attach(timers);
  return found != 0;
}

ZuResult TSourceChangeHandler::Activate(TIModuleService* service) {
  m_pModuleService = service;
  if (!TComponentCommon::GetUniqueModule(service, &m_pHXDHandler)) return ZU_E_FAIL;
  uint32_t window = 0;
  if (!service || ZU_FAILED(service->GetDwordValue("PIPDisplayWindow", &window))) return ZU_E_FAIL;
  // The window number is stored only after a successful read. Until then it keeps its initial
  // 0xFFFFFFFF, which makes SetDisplayOnOff refuse the sub picture.
  m_dwPIPDisplayWindow = window;
  return ZU_OK;
}

ZuResult TSourceChangeHandler::DeActivate() {
  StopTimers();
  return ZU_OK;
}

ZuResult TSourceChangeHandler::ProcessEvent(TTMessage* message) {
  if (!message) return ZU_E_FAIL;
  const uint32_t type = message->GetMessageType();
  // Timer and agent messages are handled first because their word 1 holds a timer id or a switch,
  // not an output number.
  if (type == MSG_TIMER) return OnTimer(uint32_t(message->Word(1)));
  if (type == MSG_CVBSOUT_AGENT) return OpenCVBSOutAgent(message->Byte(1, 0) ? 1 : 0);
  // This switch lets through just the types whose word 1 is an output. Without it, an unrelated
  // message could be refused for a number that was never meant as an output.
  switch (type) {
    case MSG_BEFORE_SOURCE_CHANGE:
    case MSG_AFTER_SOURCE_CHANGE:
    case MSG_BEFORE_SIGNAL_CHANGE:
    case MSG_AFTER_SIGNAL_CHANGE:
    case MSG_BLUE_SCREEN:
    case MSG_SET_WINDOW_FAILED:
    case MSG_VIDEO_FREEZE:
      break;
    default:
      return ZU_OK;
  }
  EOutputType output = OUTPUT_MP;
  if (!MessageOutput(*message, &output)) return ZU_E_FAIL;
  // Word 2 is a device only for the source, signal and window messages. The cover and freeze cases
  // read the same word as a requester number and leave `device` unused.
  TIDevice* device = message->Pointer<TIDevice>(2);
  switch (type) {
    case MSG_BEFORE_SOURCE_CHANGE: return OnBeforeSourceChange(output, device, uint32_t(message->Word(3)));
    case MSG_AFTER_SOURCE_CHANGE: return OnAfterSourceChange(output, device);
    case MSG_BEFORE_SIGNAL_CHANGE: return OnBeforeSignalChange(output, device);
    case MSG_AFTER_SIGNAL_CHANGE: return OnAfterSignalChange(output, device);
    case MSG_SET_WINDOW_FAILED: return OnSetWindowFailed(output, device);
    case MSG_BLUE_SCREEN: {
      const uint32_t source = uint32_t(message->Word(2));
      if (!InRange(source, 4, "blue-screen requester")) return ZU_E_FAIL;
      // Word 3 packs four bytes: red, green, blue, and the on/off switch in byte 3.
      const BlueScreenColor color = {message->Byte(3, 0), message->Byte(3, 1), message->Byte(3, 2)};
      return SetBlueScreenOnOff(output, EBlueScreenSrc(source), color, message->Byte(3, 3));
    }
    default: {  // MSG_VIDEO_FREEZE
      const uint32_t source = uint32_t(message->Word(2));
      if (!InRange(source, 3, "freeze requester")) return ZU_E_FAIL;
      return SetVideoFreeze(output, EVideoFreezeSrc(source), message->Byte(3, 0));
    }
  }
}

// ------------------------------------------------------------------ sources and signals

ZuResult TSourceChangeHandler::OnBeforeSourceChange(EOutputType output, TIDevice*, uint32_t channel) {
  TISourceManager* sourceManager = nullptr;
  TIMessageManager* messages = nullptr;
  if (!Fetch(&sourceManager, &messages)) return ZU_E_FAIL;
  // Stopped before the switch, so that no later tick of this timer uncovers the output on the
  // strength of the old source's signal.
  m_timers.Stop(&m_dwTimerID[output]);
  // Channel 0x10000 gives 0 and switches capture and display off; another channel, such as
  // 0x10004, gives 1 and switches both on.
  const uint8_t on = channel == kNoInput ? 0 : 1;
  SetCaptureOnOff(output, on);
  SetDisplayOnOff(output, on);
  // The agent is asked to close for the change; OnTimer asks for it to open again once the
  // composite output has a usable signal.
  if (output == OUTPUT_CVBSOUT) TMessageSender(messages).SetCVBSOUTAGENT(0);
  return ZU_OK;
}

ZuResult TSourceChangeHandler::OnAfterSourceChange(EOutputType output, TIDevice*) {
  TISourceManager* sourceManager = nullptr;
  if (!Fetch(&sourceManager, nullptr)) return ZU_E_FAIL;
  // Runs after a source change of any output, not just the composite one, and its result does not
  // affect the timer start below.
  CVBSOutClampPatch();
  // From here OnTimer watches the device and lifts the signal-status cover when the signal becomes
  // usable.
  m_timers.Start(&m_dwTimerID[output], this, 500, 1, 1);
  return ZU_OK;
}

ZuResult TSourceChangeHandler::OnBeforeSignalChange(EOutputType output, TIDevice*) {
  TISourceManager* sourceManager = nullptr;
  TIMessageManager* messages = nullptr;
  if (!Fetch(&sourceManager, &messages)) return ZU_E_FAIL;
  m_timers.Stop(&m_dwTimerID[output]);
  void (*before)(int) = sourceManager->GetBeforeSignalChangeCallBack();
  // The composite output is left out because CallbackOutput would turn it into 0, the sub
  // picture's number.
  if (before && output != OUTPUT_CVBSOUT) before(CallbackOutput(output));
  // This sets the signal-status request that OnTimer later releases with a 0 for the same
  // requester.
  TMessageSender(messages).SendBlueScreen(output, BLUESCREEN_SIGNALSTATUS, 1);
  return ZU_OK;
}

ZuResult TSourceChangeHandler::OnAfterSignalChange(EOutputType output, TIDevice* device) {
  TISourceManager* sourceManager = nullptr;
  if (!Fetch(&sourceManager, nullptr)) return ZU_E_FAIL;
  m_timers.Stop(&m_dwTimerID[output]);
  void (*after)(int, int) = sourceManager->GetAfterSignalChangeCallback();
  if (after && output != OUTPUT_CVBSOUT && device)
    after(CallbackOutput(output), SignalMapToOrig(device->GetSignal(), device->GetChannel()));
  // The watch starts afresh after the change, with period 200 for the composite output and 100 for
  // the two pictures. Without a device no timer starts, so this handler does not lift the
  // signal-status cover until a later change starts one.
  if (device) m_timers.Start(&m_dwTimerID[output], this, output == OUTPUT_CVBSOUT ? 200 : 100, 1, 1);
  // The register patches below depend on the main picture's signal, so changes of the other
  // outputs end here.
  if (output != OUTPUT_MP) return ZU_OK;

  TIDevice* main = sourceManager->GetOuputDevice(OUTPUT_MP);
  kdSetVyroLogicalPage(9);
  // Bit 0x40 of register 0x10 on page 9 tells whether the sub picture is shown; the patches apply
  // only then.
  const bool subShown = kdReadBit(0x10, 0x40) != 0;
  if (subShown && main) {
    const uint32_t signal = main->GetSignal();
    if (Is1080i(signal)) {
      HYX_LOG(HandlerLog(), HYX_LOG_FINE, "Patch for 1080I PIP");
      // A register number is meaningful only together with the selected page, so each group of
      // writes selects its page first.
      kdSetVyroLogicalPage(23);
      kdWriteMaskIndexPort(0x00, 0x10, 0x00);
      kdSetVyroLogicalPage(26);
      kdWriteLogicalReg(0x25, 0x3F);
      kdWriteLogicalReg(0x24, 0x3F);
      // For 1080i both bits 0x08 and 0x04 are cleared here; the 1080p branch clears only 0x04 and
      // leaves page 23 alone.
      kdWriteMaskIndexPort(0x39, 0x0C, 0x00);
    } else if (Is1080p(signal)) {
      HYX_LOG(HandlerLog(), HYX_LOG_FINE, "Patch for 1080P PIP");
      kdSetVyroLogicalPage(26);
      kdWriteLogicalReg(0x25, 0x3F);
      kdWriteLogicalReg(0x24, 0x3F);
      kdWriteMaskIndexPort(0x39, 0x04, 0x00);
    }
  }
  if (main && main->GetDeviceID() == DEVICE_MPEG) {
    TIDeviceMPEG* mpeg = nullptr;
    if (!TComponentCommon::GetUniqueModule(m_pModuleService, &mpeg)) {
      HYX_LOG(HandlerLog(), HYX_LOG_FATAL, "Get pDeviceMPEG failed");
      return ZU_E_FAIL;
    }
  }
  return ZU_OK;
}

// Finds the output whose slot holds the tick's id. An id that matches no slot, such as a late tick
// of a timer already replaced, is ignored with ZU_OK.
ZuResult TSourceChangeHandler::OnTimer(uint32_t id) {
  TISourceManager* sourceManager = nullptr;
  TIMessageManager* messages = nullptr;
  if (!Fetch(&sourceManager, &messages)) return ZU_E_FAIL;
  for (unsigned o = 0; o < 3; o++) {
    // An empty slot holds 0, so an id of 0 would otherwise match every output without a timer.
    if (id == 0 || m_dwTimerID[o] != id) continue;
    const EOutputType output = EOutputType(o);
    TIDevice* device = sourceManager->GetOuputDevice(output);
    if (!device) continue;
    // The timer is left in its slot and the output stays covered, so a later tick can test the
    // signal again.
    if (NoUsableSignal(device->GetSignal())) return ZU_OK;
    // The watch has done its work once the signal is usable; the next source or signal change
    // starts a new one.
    m_timers.Stop(&m_dwTimerID[o]);
    TMessageSender sender(messages);
    if (output == OUTPUT_CVBSOUT) sender.SetCVBSOUTAGENT(1);
    sender.SendBlueScreen(output, BLUESCREEN_SIGNALSTATUS, 0);
    return ZU_OK;
  }
  return ZU_OK;
}

ZuResult TSourceChangeHandler::OnSetWindowFailed(EOutputType, TIDevice* device) {
  // 0x20001 is one of the codes NoUsableSignal recognises, so the watch does not uncover the
  // output while the device reports it. An MPEG device keeps its signal.
  if (device && device->GetDeviceID() != DEVICE_MPEG) device->SetSignal(0x20001);
  return ZU_OK;
}

// ------------------------------------------------------------------ cover and freeze

ZuResult TSourceChangeHandler::SetBlueScreenOnOff(EOutputType output, EBlueScreenSrc source, BlueScreenColor color,
                                                 uint8_t on) {
  HYX_LOG(HandlerLog(), HYX_LOG_INFO, "SetBlueScreen CMD: %s %s %s", OutputName(output), BlueScreenSourceName(source),
          on ? "ON" : "OFF");
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return ZU_E_FAIL;
  const bool rf = OnRfChannel(sourceManager->GetOuputDevice(output));
  uint8_t* requests = m_bBlueScreen[output];
  if (on) {
    // A request to cover is recorded and, except for the signal status on the RF channel, applied
    // at once, even when another requester already covers the output. The latest colour therefore
    // wins.
    requests[source] = on;
  } else {
    // A release withdraws only the caller's own request. If APPLICATION and WINDOWSTYLE both hold
    // the cover and APPLICATION releases it, the loop meets WINDOWSTYLE and returns with the cover
    // still on.
    requests[source] = 0;
    for (unsigned s = 0; s < 4; s++) {
      if (!requests[s]) continue;
      // On the analog RF channel the signal status does not hold the cover.
      if (s == BLUESCREEN_SIGNALSTATUS && rf) continue;
      return ZU_OK;
    }
  }
  // On the RF channel the signal status of the main and sub picture is recorded but changes no
  // register. The record still matters: it holds the cover again once the device is on another
  // channel.
  if (output != OUTPUT_CVBSOUT && source == BLUESCREEN_SIGNALSTATUS && rf) return ZU_OK;

  if (output == OUTPUT_CVBSOUT) {
    // The composite output has no colour of its own here; two bits switch its cover and `color` is
    // ignored.
    kdSetVyroLogicalPage(32);
    kdWriteBit(0x9F, 0x02, on);
    kdWriteBit(0x9F, 0x04, on);
  } else {
    // Each picture has three consecutive colour registers: 0x4A to 0x4C for the main one and 0x4D
    // to 0x4F for the sub one.
    const uint8_t first = output == OUTPUT_MP ? 0x4A : 0x4D;
    kdSetVyroLogicalPage(25);
    kdWriteIndexPort(first, color.red);
    kdWriteIndexPort(uint8_t(first + 1), color.green);
    kdWriteIndexPort(uint8_t(first + 2), color.blue);
    const uint8_t bit = output == OUTPUT_MP ? 0x01 : 0x02;
    // The colour is written before the enabling bit, so the cover does not appear in an old
    // colour. The mask confines the write to one picture: covering the sub picture sets 0x02 and
    // leaves the main picture's 0x01 as it was.
    kdWriteMaskIndexPort(0x49, bit, on ? bit : 0x00);
  }
  // Covering returns only after a vertical sync; uncovering does not wait.
  if (on) hyxWaitForVSync();
  HYX_LOG(HandlerLog(), HYX_LOG_INFO, "SetBlueScreen Operation: %s %s %s", OutputName(output),
          BlueScreenSourceName(source), on ? "ON" : "OFF");
  return ZU_OK;
}

ZuResult TSourceChangeHandler::SetVideoFreeze(EOutputType output, EVideoFreezeSrc source, uint8_t on) {
  uint8_t* requests = m_bVideoFreeze[output];
  // The state before this call decides whether the hardware is touched: only the first request
  // freezes, and only a release of a frozen output unfreezes.
  const bool frozen = requests[0] || requests[1] || requests[2];
  if (on) {
    if (source == FREEZE_RFCHANGE) {
      TITimerService* timers = nullptr;
      if (!TComponentCommon::GetUniqueModule(m_pModuleService, &timers)) return ZU_E_FAIL;
      m_timers.Attach(timers);
      // The output has a single timer slot, so this replaces a watch timer running there. It comes
      // before the request is recorded, so a missing timer service refuses the request without
      // leaving a trace.
      m_timers.Start(&m_dwTimerID[output], this, 500, 1, 0);
      HYX_LOG(HandlerLog(), HYX_LOG_INFO, "Start timer to check freeze when RF change");
    }
    requests[source] = on;
    // If APPLICATION has already frozen the output, a request from SIGNALSTATUS is merely noted
    // and the module is not written again.
    if (frozen) return ZU_OK;
  } else {
    if (!frozen) return ZU_OK;
    requests[0] = requests[1] = requests[2] = 0;  // a release by any requester unfreezes
  }
  TIQuality* freeze = nullptr;
  if (!m_pModuleService ||
      ZU_FAILED(m_pModuleService->GetModule("hyx.quality.videofreeze", IID_TIQuality, reinterpret_cast<void**>(&freeze))) ||
      !freeze) {
    HYX_LOG(HandlerLog(), HYX_LOG_FATAL, "GetModule hyx.quality.videofreeze failed");
  } else {
    freeze->Write(uint8_t(output), on);
  }
  HYX_LOG(HandlerLog(), HYX_LOG_INFO, "SetVideoFreeze:%s %s", VideoFreezeSourceName(source), on ? "ON" : "OFF");
  return ZU_OK;
}

// ------------------------------------------------------------------ capture, display, composite output

ZuResult TSourceChangeHandler::SetCaptureOnOff(EOutputType output, uint8_t on) {
  kdSetVyroLogicalPage(16);
  // The composite output has no capture bit, so for it the call selects the page and logs but
  // writes nothing.
  if (output == OUTPUT_MP) kdWriteBit(0x04, 0x80, on);
  else if (output == OUTPUT_PIP) kdWriteBit(0x04, 0x20, on);
  HYX_LOG(HandlerLog(), HYX_LOG_INFO, "SetCapture: %s %s", OutputName(output), on ? "ON" : "OFF");
  return ZU_OK;
}

ZuResult TSourceChangeHandler::SetDisplayOnOff(EOutputType output, uint8_t on) {
  // Indexed by the sub picture's window number: window 0 uses bit 0x10, 1 uses 0x04, 2 uses 0x02
  // and 3 uses 0x01.
  static const uint8_t kSubPictureBits[4] = {0x10, 0x04, 0x02, 0x01};
  // Keeps the index inside the four-entry table, and also covers the initial value 0xFFFFFFFF.
  if (output == OUTPUT_PIP && m_dwPIPDisplayWindow > 3) return ZU_E_FAIL;
  kdSetVyroLogicalPage(16);
  if (output == OUTPUT_MP) kdWriteBit(0x04, 0x40, on);
  else if (output == OUTPUT_PIP) kdWriteBit(0x04, kSubPictureBits[m_dwPIPDisplayWindow], on);
  HYX_LOG(HandlerLog(), HYX_LOG_INFO, "SetDisplay: %s %s", OutputName(output), on ? "ON" : "OFF");
  return ZU_OK;
}

ZuResult TSourceChangeHandler::OpenCVBSOutAgent(uint8_t open) {
  // Repeated requests change nothing. The field starts at 0, so a close before the first open also
  // ends here.
  if (open == m_bCVBSOutAgent) return ZU_OK;
  // The composite output is covered before its agent closes, with the same two bits that
  // SetBlueScreenOnOff uses.
  if (!open) {
    kdSetVyroLogicalPage(32);
    kdWriteBit(0x9F, 0x02, 1);
    kdWriteBit(0x9F, 0x04, 1);
  }
  HYX_LOG(HandlerLog(), HYX_LOG_INFO, "OpenCVBSOutAgent(%X)\n", unsigned(open));
  uint32_t agent = hyxReadVelxRegDword(kAgentRegister);
  // Read, change and write back, so the other bits survive: closing turns 0x300 into 0x100.
  agent = open ? agent | 0x200u : agent & ~0x200u;
  m_bCVBSOutAgent = open;
  hyxWriteVelxRegDword(kAgentRegister, agent);
  // Closing set the cover bits without recording a request. Sending the recorded signal-status
  // request again brings the cover back in line with it: a stored 0 asks for a release, which
  // still gives way to other requesters.
  if (open) {
    TIMessageManager* messages = nullptr;
    if (TComponentCommon::GetUniqueModule(m_pModuleService, &messages))
      TMessageSender(messages).SendBlueScreen(OUTPUT_CVBSOUT, BLUESCREEN_SIGNALSTATUS,
                                              m_bBlueScreen[OUTPUT_CVBSOUT][BLUESCREEN_SIGNALSTATUS]);
  }
  return ZU_OK;
}

ZuResult TSourceChangeHandler::CVBSOutClampPatch() {
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return ZU_E_FAIL;
  TIDevice* device = sourceManager->GetOuputDevice(OUTPUT_CVBSOUT);
  if (!device) return ZU_OK;
  const uint32_t id = device->GetDeviceID();
  if (id == DEVICE_MUXMP || id == DEVICE_MUXPP) return ZU_OK;
  // The output channel selects a pair of registers, 0xA0 and 0xA1 or 0xA2 and 0xA3; the first is
  // compared and the second is patched.
  const uint8_t base = sourceManager->GetCVBSOutOutputChannel() == 0xC0000 ? 0xA0 : 0xA2;
  kdSetVyroLogicalPage(32);
  const uint8_t reference = kdReadReg(0x95) & 0x0E;
  const uint8_t current = kdReadReg(base) & 0x0E;
  const uint8_t mode = kdReadReg(uint8_t(base + 1)) & 0x03;
  // Equal selections give 0x00. If they differ, for example 0x04 against 0x06, mode 3 gives 0x0C
  // and another mode gives 0x04.
  const uint8_t value = current == reference ? 0x00 : mode == 3 ? 0x0C : 0x04;
  // The mask 0x0C leaves the mode bits 0x03 of the same register unchanged, so the next run reads
  // the same mode.
  kdWriteMask(uint8_t(base + 1), 0x0C, value);
  return ZU_OK;
}
