// TCEC: the picture of the bus, the ports, the requests the caller makes and the hide timer.
#include "tcec.h"

#include <string.h>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_log.h"
#include "remotelink/cec_transport.h"

namespace {

// Answers questions about the CEC bus from stored state and turns requests into frames on the
// transport's FIFO. Requests don't wait for the device: the answer is picked up later through
// GetResponse or a similar getter. Device sets are 16-bit masks in which LA n is bit n - 1, so the
// TV's LA 0 has no bit. Activate has to come before DelayCECHideOsd can start a timer, whose tick
// passes through TCECHandler to OnHideTimer and ends as an event in the FIFO. Return values come
// in two styles: 0 is success from the transport, while GetResponse and the queue readers give 1
// when they filled something in.
HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TCECLib");
  return s_log;
}

// Data bytes of a Vendor Command With ID: a CEC message is 16 bytes, 5 of them header, opcode and id.
const uint8_t kVendorDataWithId = 11;

// Default OSD names by LA.
const char kDeviceTypeNames[16][15] = {
    "TV",       "Record 1", "Record 2",   "Tuner 1",        "Playback 1",     "Audio",    "Tuner 2",       "Tuner 3",
    "Playback 2", "Record 3", "Tuner 4", "Playback 3", "Unknown Device", "Unknown Device", "Free use", "Unknown Device"};

// The LAs of each CEC device type (1 recorder, 2 tuner, 3 playback, 4 audio system, 5 reserved,
// 6 free use, 7 unregistered), as device masks.
uint16_t TypeMask(uint8_t type) {
  // Recorders 1, 2 and 9, for example, are bits 0, 1 and 8, which makes 0x0103. An unlisted type
  // gives an empty mask and so matches no device.
  switch (type) {
    case 1: return 0x0103;  // LA 1, 2, 9
    case 2: return 0x0264;  // LA 3, 6, 7, 10
    case 3: return 0x0488;  // LA 4, 8, 11
    case 4: return 0x0010;  // LA 5
    case 5: return 0x1800;  // LA 12, 13
    case 6: return 0x2000;  // LA 14
    case 7: return 0x4000;  // LA 15
    default: return 0;
  }
}

}  // namespace

ZuResult TCECHandler::ProcessEvent(TTMessage* message) {
  // Word(1) carries the timer's id, which OnHideTimer needs to tell a current tick from a stale
  // one.
  if (message && message->GetMessageType() == MSG_TIMER) m_owner->OnHideTimer(uint32_t(message->Word(1)));
  return 1;
}

TCEC::TCEC() {
  for (unsigned p = 0; p < 4; p++) {
    // The start values mean "not known": UnderPort matches nothing on a port at 0xFFFF, and 255 is
    // no LA.
    m_portPhysAddr[p] = 0xFFFF;
    m_portDepth[p] = 12;
    m_gPortDevices[p] = 0;
    m_gResPortDevices[p] = 0;
    m_curLogicAddr[p] = 255;
  }
  // Filling the bytes with 0xFF makes each 16-bit address 0xFFFF.
  memset(m_devicePA, 0xFF, sizeof m_devicePA);
  // GetResponse takes 0x40 as no status yet and reports nothing for it.
  memset(m_recordStatus, 0x40, sizeof m_recordStatus);
  memset(m_deckStatus, 0x1F, sizeof m_deckStatus);
  memset(m_tunerStatus, 0, sizeof m_tunerStatus);
  memset(m_osdString, 0, sizeof m_osdString);
  m_enumStartTick = hyxGetTickCount();
  // The FIFO is opened here and not in Activate, so requests can be sent before the module is
  // activated. DeActivate leaves it open.
  MCUCreateCECTransPipe();
}

TCEC::~TCEC() { DeActivate(); }

// ------------------------------------------------------------------ TIModule

ZuResult TCEC::Activate(TIModuleService* service) {
  if (!service) return ZU_E_FAIL;
  TITimerService* timers = nullptr;
  service->GetModule("hyx.timeservice", IID_TITimerService, reinterpret_cast<void**>(&timers));
  // Success is judged by the pointer alone: if it is still null there is no timer service.
  if (!timers) return ZU_E_FAIL;
  m_timerService = timers;
  // A repeated Activate keeps the handler, since a running timer may still point to it.
  if (!m_handler) m_handler = new (std::nothrow) TCECHandler(this);
  return m_handler ? ZU_OK : ZU_E_FAIL;
}

ZuResult TCEC::DeActivate() {
  // The timer was given the handler's address, so it has to stop before the handler is deleted.
  if (m_hideTimerId && m_timerService) m_timerService->KillTimer(m_hideTimerId);
  m_hideTimerId = 0;
  delete m_handler;
  // The null handler also keeps DelayCECHideOsd from starting a timer until the next Activate.
  m_handler = nullptr;
  return ZU_OK;
}

ZuResult TCEC::GetSubModule(const char*, uint32_t, void** out) {
  if (out) *out = nullptr;
  return ZU_E_FAIL;
}

int32_t TCEC::DelayCECHideOsd(uint16_t ms) {
  if (!m_handler || !m_timerService) return 1;
  // One hide timer at a time: a new delay replaces the one that runs.
  if (m_hideTimerId) m_timerService->KillTimer(m_hideTimerId);
  m_hideTimerId = m_timerService->SetTimer(m_handler, ms, 1, 0);
  return 1;
}

void TCEC::OnHideTimer(uint32_t timerId) {
  // A tick already on its way when its timer was replaced carries the old id; acting on it would
  // clear the OSD too early.
  if (timerId != m_hideTimerId || !m_hideTimerId) return;
  // The timer service repeats; the hide is once.
  if (m_timerService) m_timerService->KillTimer(m_hideTimerId);
  m_hideTimerId = 0;
  UpdateCECData(CEC_EVENT_OSD_CLEAR);
}

// ------------------------------------------------------------------ ports

bool TCEC::UnderPort(uint16_t pa, unsigned port) const {
  // XOR leaves the bits in which the two addresses differ, and these must all lie below the port's
  // depth. With port 0x1000 and depth 12, 0x1200 gives 0x0200, under 0x1000, and belongs to the
  // port; 0x2000 gives 0x3000 and doesn't. The port's own address counts as under it. `port` must
  // be 0 to 3, as it isn't tested here.
  return m_portPhysAddr[port] != 0xFFFF && uint32_t(pa ^ m_portPhysAddr[port]) < (1u << m_portDepth[port]);
}

int32_t TCEC::InitPortPhysicalAddr(uint16_t pa, uint8_t port) {
  if (port > 3) return 1;
  m_portPhysAddr[port] = pa;
  // Finds how many low bits are free for devices behind the port: 12 for 0x1000, 8 for 0x1200, 4
  // for 0x1230. The largest has to be tried first, because 0x1000 would pass the test for 4 as
  // well.
  for (uint8_t n : {12, 8, 4}) {
    if ((pa & ((1u << n) - 1)) == 0) {
      m_portDepth[port] = n;
      HYX_LOG(Log(), HYX_LOG_INFO, "InitPortPhysicalAddr port[%d] depth is %d", port, n);
      break;
    }
  }
  return 0;
}

uint16_t TCEC::FindDeviceOnPort(uint8_t port) { return port > 3 ? 0 : m_gResPortDevices[port]; }

uint16_t TCEC::FindTypeOnPort(uint8_t type, uint8_t port) {
  return port > 3 ? 0 : uint16_t(m_gResPortDevices[port] & TypeMask(type));
}

// 255 stands for no port; LA 0 and values above 15 get it too, as Bit gives 0 for them. If two
// ports hold the LA, the lower one wins.
uint8_t TCEC::GetPortByLA(uint8_t la) {
  const uint16_t bit = Bit(la);
  if (!bit) return 255;
  for (uint8_t p = 0; p < 4; p++)
    if (FindDeviceOnPort(p) & bit) return p;
  return 255;
}

// Goes by the address alone, so it can name a port on which no device has been found.
uint8_t TCEC::GetPortByPA(uint16_t pa) {
  for (uint8_t p = 0; p < 4; p++)
    if (UnderPort(pa, p)) return p;
  return 255;
}

// Stored names are tried before the defaults, so a device that reports another LA's default name
// is still found under its own LA. Of the LAs that share "Unknown Device", the first one, 12, is
// looked up.
uint8_t TCEC::GetPortByName(const char* name) {
  if (!name) return 255;
  for (const TOSDNamePair& n : m_osdNames)
    if (strncmp(reinterpret_cast<const char*>(n.name), name, sizeof n.name) == 0) return GetPortByLA(n.la);
  for (uint8_t la = 0; la < 16; la++)
    if (strncmp(kDeviceTypeNames[la], name, sizeof kDeviceTypeNames[la]) == 0) return GetPortByLA(la);
  return 255;
}

uint8_t TCEC::GetCurLogicAddrOnPort(uint8_t port) { return port > 3 ? 255 : m_curLogicAddr[port]; }

uint16_t TCEC::GetAllDevices() { return m_allDevices; }
uint16_t TCEC::CheckPendingUCPT() { return m_pendingUCPT; }

// Reading uses up the notice: the kind goes back to 0, while port and LA keep their last values.
uint8_t TCEC::CheckNewSourceNotify(uint8_t* port, uint8_t* la) {
  const uint8_t kind = m_newSourceKind;
  if (port) *port = m_newSourcePort;
  if (la) *la = m_newSourceLA;
  m_newSourceKind = 0;
  return kind;
}

// ------------------------------------------------------------------ routing

int32_t TCEC::NotifyNonHDMI() { return MCUActiveSource(0x0000); }

// Makes the device the current one on its port, then sends Set Stream Path with its address.
// Without a known address and a port it returns 1 and changes nothing.
int32_t TCEC::NotifyHDMI(uint8_t la) {
  HYX_LOG(Log(), HYX_LOG_INFO, " NotifyHDMI la[%d]", la);
  // This also bounds la: Bit is 0 outside 1 to 15, so m_devicePA below is indexed within its 16
  // entries.
  if (!(m_paKnownDevices & Bit(la))) return 1;
  const uint8_t port = GetPortByLA(la);
  if (port == 255) return 1;
  m_curLogicAddr[port] = la;
  HYX_LOG(Log(), HYX_LOG_INFO, "NotifyHDMI set path now la[%d]", la);
  return MCUSetStreamPath(m_devicePA[la]);
}

int32_t TCEC::RoutingChange(uint16_t from, uint16_t to) {
  HYX_LOG(Log(), HYX_LOG_INFO, "RoutingChange from {0x%04x} to {0x%04x}", from, to);
  return MCURoutingChange(from, to);
}

int32_t TCEC::BroadcastReportPA(uint16_t pa) { return MCUReportPhysicalAddress(pa); }
int32_t TCEC::BroadcastActiveSource(uint16_t pa) { return MCUActiveSource(pa); }
int32_t TCEC::BroadcastVID(unsigned long id) { return MCUBroadcastVendorID(uint32_t(id & 0xFFFFFF)); }

// ------------------------------------------------------------------ plain commands

int32_t TCEC::EnableCEC(uint8_t on) {
  m_cecEnabled = on;
  return MCUSwitchCEC(on);
}

int32_t TCEC::StandbyDevice(uint8_t la) { return la > 15 ? 1 : MCUStandbyDevice(la); }
int32_t TCEC::EnableAutoOff(uint8_t flags) { return MCUSetAutoOffDevices(flags); }
int32_t TCEC::SetPowerStatus(uint8_t status) { return MCUSetPowerStatus(status); }
int32_t TCEC::SetTVVendorID(TVendorID id) { return MCUSetTVVendorID(id.id); }
int32_t TCEC::EnablePingDevices(uint8_t value, uint16_t devices) { return MCUPingDevice(devices, value); }
int32_t TCEC::ConnectSubMCU(char*, unsigned long) { return 0; }
int32_t TCEC::DisconnectSubMCU() { return 0; }
int32_t TCEC::GetPacket(TCECPacket*) { return 1; }

// 255 means not known yet: the question goes out now and the answer is read later with
// CEC_RESP_CEC_VERSION. A known version sends nothing.
int32_t TCEC::GetCECVersion() { return m_cecVersion == 255 ? MCUGetCECVersion() : 0; }

// 0 means the address is stored already or has now been asked for; GetResponse with
// CEC_RESP_PHYS_ADDR tells which.
int32_t TCEC::GetDevicePhysicalAddr(uint8_t la) {
  const uint16_t bit = Bit(la);
  if (!bit) return 1;
  if (m_paKnownDevices & bit) return 0;
  return (m_allDevices & bit) ? MCUGetDevicePA(la) : 1;
}

int32_t TCEC::GetDeviceMenuLang(uint8_t la) { return la > 15 ? 1 : MCUGetMenuLang(la); }

int32_t TCEC::SetMenuLang(TMenuLang lang) {
  HYX_LOG(Log(), HYX_LOG_WARNING, "SetMenuLang[%c%c%c]", lang.lang[0], lang.lang[1], lang.lang[2]);
  return lang.la > 15 ? 1 : MCUSetMenuLang(lang.la, lang.lang);
}

int32_t TCEC::GetTvMenuLangCode(TLangCode* code) {
  if (code) memcpy(code->code, m_tvMenuLang, 3);
  return 0;
}

int32_t TCEC::SetTvMenuLangCode(TLangCode code) {
  memcpy(m_tvMenuLang, code.code, 3);
  return 0;
}

// ------------------------------------------------------------------ requests to known devices

int32_t TCEC::BookDeckStatusChange(uint8_t la, uint8_t request) { return Known(la) ? MCUBookDeckStatus(la, request) : 1; }
int32_t TCEC::DeckControl(uint8_t la, uint8_t mode) { return Known(la) ? MCUSendDeckCtrl(la, mode) : 1; }
int32_t TCEC::SetDeckPlayMode(uint8_t la, uint8_t mode) { return Known(la) ? MCUSetDeckPlayMode(la, mode) : 1; }
int32_t TCEC::BookTunerStatusChange(uint8_t la, uint8_t request) {
  return Known(la) ? MCUBookTunerStatus(la, request) : 1;
}

int32_t TCEC::SelectAnalogService(uint8_t la, TAnalogVirtualSrvID id) {
  if (!Known(la)) return 1;
  // The operand order is fixed by the CEC message: broadcast type, two frequency bytes, broadcast
  // system.
  const uint8_t ident[4] = {id.broadcastType, id.frequency[0], id.frequency[1], id.broadcastSystem};
  return MCUSelectAnalogService(la, ident);
}

int32_t TCEC::SelectDigitalService(uint8_t la, TDigtalSrvIdt id) { return Known(la) ? MCUSelectDigitService(la, id.data) : 1; }

int32_t TCEC::SetTunerStep(uint8_t la, uint8_t up) {
  if (!Known(la)) return 1;
  return up ? MCUTunerStepInc(la) : MCUTunerStepDec(la);
}

int32_t TCEC::GetVendorID(uint8_t la) {
  if (!Known(la)) return 1;
  // There is one slot for vendor queries, so asking a second LA gives up the first. The flag is
  // cleared before the question goes out, or an old id could pass for the new answer.
  m_vendorQueryLA = la;
  m_vendorQueryValid = 0;
  return MCUGetVendorID(la);
}

int32_t TCEC::GetPowerStatus(uint8_t la) {
  if (!Known(la)) return 1;
  // Works like the vendor slot: GetResponse wants the same LA and a flag set after this point.
  m_powerQueryValid = 0;
  m_powerQueryLA = la;
  return MCUGetPowerStatus(la);
}

int32_t TCEC::SendVendorCmdByLA(uint8_t la, TVendorCmd* cmd) {
  if (!Known(la) || !cmd || cmd->length > sizeof cmd->data) return 1;
  return MCUSendVendorCmd(la, cmd->data, cmd->length, 0);
}

int32_t TCEC::SendVendorCmdByVI(uint8_t la, TVendorCmd* cmd) {
  if (!Known(la) || !cmd || cmd->length > kVendorDataWithId) return 1;
  uint8_t data[3 + sizeof cmd->data];
  // The id leads the operands; a full command is then 3 + 11 = 14 operand bytes.
  memcpy(data, cmd->vendorId, 3);
  memcpy(data + 3, cmd->data, cmd->length);
  return MCUSendVendorCmd(la, data, 3u + cmd->length, 1);
}

int32_t TCEC::SendVendorRCPress(uint8_t la, TVendorRC* rc) {
  if (!Known(la) || !rc || rc->length > sizeof rc->data) return 1;
  return MCUSendVendorRCPress(la, rc->data, rc->length);
}

int32_t TCEC::SendVendorRCRelease(uint8_t la) { return Known(la) ? MCUSendVendorRCRelease(la) : 1; }

// Without operands a key is sent by itself, whatever its code. With operands just the keys listed
// below are accepted, since their length is known; other keys return 1 and leave the pending mask
// alone.
int32_t TCEC::UserControlPressed(uint8_t la, uint8_t key, uint8_t* operands) {
  if (!Known(la)) return 1;
  uint8_t list[5] = {key, 0, 0, 0, 0};
  unsigned count = 1;
  if (operands) {
    switch (key) {
      case 0x60:  // Play Function
      case 0x68:  // Select Media Function
      case 0x69:  // Select A/V Input Function
      case 0x6A:  // Select Audio Input Function
        list[1] = operands[0];
        count = 2;
        break;
      case 0x67:  // Tune Function: a channel identifier
        // For this key `operands` must hold four bytes; the keys above need one.
        memcpy(list + 1, operands, 4);
        count = 5;
        break;
      default:
        return 1;
    }
  }
  // Marks a press that waits for its release, 0x0008 for LA 4. CheckPendingUCPT returns the mask
  // and UserControlReleased takes the bit out.
  m_pendingUCPT |= Bit(la);
  return MCUSendUsrCtrlPress(la, list, count);
}

int32_t TCEC::UserControlReleased(uint8_t la) {
  // Only the range is tested, not Known, so a device that has dropped out of m_allDevices can
  // still be released and its pending bit cleared.
  if (la > 15) return 1;
  m_pendingUCPT &= uint16_t(~Bit(la));
  return MCUSendUsrCtrlRelease(la);
}

int32_t TCEC::RecordSource(TRecordSource source) {
  if (!Known(source.la)) return 1;
  m_recordTvScreenRequests &= uint16_t(~Bit(source.la));
  // 0x41 means a request is under way. GetResponse reports nothing for it, so an older status
  // isn't read as the answer to this request.
  m_recordStatus[source.la] = 0x41;
  // Operand bytes per record source type, the type byte included: own source; digital service
  // identification; analogue broadcast type, frequency and system; external plug; external PA.
  static const uint8_t kCounts[6] = {0, 1, 8, 5, 2, 3};
  if (source.type < 1 || source.type > 5) return 1;
  uint8_t operands[8];
  operands[0] = source.type;
  // The count includes the type byte, so one less is copied: type 3 counts 5 and takes 4 bytes
  // from data. Type 2 is the longest and fills all 8 operands.
  memcpy(operands + 1, source.data, kCounts[source.type] - 1u);
  MCURecordSource(source.la, operands, kCounts[source.type]);
  return 0;
}

// ------------------------------------------------------------------ stored answers

int32_t TCEC::GetRecordNotify(uint8_t* la) {
  // Names one requester at a time, lowest LA first. The bit stays set here, so the same LA comes
  // back until RecordSource is called for it.
  if (!m_recordTvScreenRequests) return 0;
  for (uint8_t l = 1; l <= 15; l++) {
    if (m_recordTvScreenRequests & Bit(l)) {
      if (la) *la = l;
      break;
    }
  }
  return 1;
}

int32_t TCEC::GetResponse(TResponse* response) {
  if (!response) return 0;
  const uint8_t la = response->la;
  const uint8_t kind = response->kind;
  // la indexes 16-entry tables below; the two kinds let through don't use it.
  if (la > 15 && kind != CEC_RESP_VENDOR_SEARCH && kind != CEC_RESP_CEC_VERSION) return 0;
  switch (kind) {
    case CEC_RESP_RECORD_STATUS:
      if (m_recordStatus[la] == 0x40 || m_recordStatus[la] == 0x41) return 0;
      response->value = m_recordStatus[la];
      return 1;
    case CEC_RESP_MENU_LANG:
      // The start value 255 can't match, because la is at most 15 here.
      if (la != m_deviceMenuLangLA) return 0;
      memcpy(response->area, m_deviceMenuLang, 3);
      return 1;
    case CEC_RESP_PHYS_ADDR:
      if (!(m_paKnownDevices & Bit(la))) return 0;
      response->value = m_devicePA[la];
      HYX_LOG(Log(), HYX_LOG_INFO, " PA[%d] is %02x%02x \n", la, m_devicePA[la] >> 8, m_devicePA[la] & 0xFF);
      return 1;
    case CEC_RESP_DECK_STATUS:
      // Answers even before a report has come in, with the constructor's 0x1F.
      response->value = m_deckStatus[la];
      return 1;
    case CEC_RESP_TUNER_STATUS:
      memcpy(response->area, m_tunerStatus[la], 10);
      return 1;
    case CEC_RESP_VENDOR_SEARCH: {
      // The caller passes 0 or the id it searches for (in the first three bytes).
      const bool any = response->value == 0;
      if (!any && memcmp(response->area, m_vendorSearchId, 3) != 0) return 0;
      response->value = m_vendorSearchResult;
      return 1;
    }
    case CEC_RESP_VENDOR_ID:
      // Both tests are needed: the LA ties the slot to this device, the flag says that an answer
      // has arrived since GetVendorID.
      if (la != m_vendorQueryLA || !m_vendorQueryValid) return 0;
      memcpy(response->area, m_vendorQueryId, 3);
      return 1;
    case CEC_RESP_OSD_NAME: {
      const TOSDNamePair* name = FindName(la);
      if (!name) return 0;
      memcpy(response->area, name->name, sizeof name->name);
      return 1;
    }
    case CEC_RESP_POWER_STATUS:
      if (la != m_powerQueryLA || !m_powerQueryValid) return 0;
      response->value = m_powerQueryStatus;
      return 1;
    case CEC_RESP_CEC_VERSION:
      if (m_cecVersion == 255) return 0;
      response->value = m_cecVersion;
      return 1;
    default:
      return 0;
  }
}

// The pointer leads into m_osdNames and is good only until that vector changes, so the name should
// be copied at once.
const TOSDNamePair* TCEC::FindName(uint8_t la) const {
  for (const TOSDNamePair& n : m_osdNames)
    if (n.la == la) return &n;
  return nullptr;
}

void TCEC::RemoveName(uint8_t la) {
  for (auto it = m_osdNames.begin(); it != m_osdNames.end(); ++it) {
    if (it->la == la) {
      // erase makes `it` invalid, so the search has to end here.
      m_osdNames.erase(it);
      return;
    }
  }
}

// Writes 15 bytes to name. Returns 0 for a stored name, and for LA 255 with an empty one. Returns
// 1 with the default name when none is stored, so a caller can show something while the device is
// asked.
int32_t TCEC::GetOSDName(uint8_t* name, uint8_t la) {
  if (!name) return 1;
  memset(name, 0, 15);
  if (la == 255) return 0;
  if (la > 15) return 1;
  HYX_LOG(Log(), HYX_LOG_INFO, "GetOSDName %d", la);
  if (const TOSDNamePair* stored = FindName(la)) {
    memcpy(name, stored->name, 15);
    HYX_LOG(Log(), HYX_LOG_INFO, "GetOSDName {%s}", reinterpret_cast<const char*>(name));
    return 0;
  }
  memcpy(name, kDeviceTypeNames[la], 15);
  HYX_LOG(Log(), HYX_LOG_INFO, "GetOSDName default {%s}", reinterpret_cast<const char*>(name));
  // The reply isn't awaited; a later call returns it once the name has been stored.
  MCUGetOSDName(la);
  return 1;
}

int32_t TCEC::GetOSDStrNotify(uint8_t* text, uint8_t* name) {
  if (text) memcpy(text, m_osdString, sizeof m_osdString);
  // As long as the LA is the start value 255, this gives an empty name and 0.
  return GetOSDName(name, m_osdStringLA);
}

int32_t TCEC::GetVendorCmd(TVendorCmd* cmd) {
  // A null cmd leaves the queue as it is, so no command is lost.
  if (m_vendorCmds.empty() || !cmd) return 0;
  *cmd = m_vendorCmds.front();
  m_vendorCmds.pop_front();
  return 1;
}

int32_t TCEC::GetVendorRemoteKey(TVendorRC* rc) {
  if (m_vendorRemoteKeys.empty() || !rc) return 0;
  *rc = m_vendorRemoteKeys.front();
  m_vendorRemoteKeys.pop_front();
  return 1;
}

// The raw frame is copied out, so payload needs room for 28 bytes; with null the frame is read and
// dropped.
int32_t TCEC::GetInfoUpdate(tagPAYLOAD* payload, int32_t timeoutMs) { return MCUGetInfoUpdate(payload, timeoutMs); }
