// TCEC: the microcontroller's reports (received CEC messages, ping results, vendor-id replies),
// device discovery and the vendor search.
//
// Reports come from the CEC bus, so nothing in them is trusted: a message's length must hold the
// opcode's operands and fit a CEC frame, and copies take only the bytes received.
#include <string.h>

#include <algorithm>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_log.h"
#include "remotelink/cec_transport.h"
#include "tcec.h"

namespace {

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TCECLib");
  return s_log;
}

const uint8_t kMark = 0xF0;
const unsigned kMaxMessage = 16;    // header, opcode and at most 14 operands
const uint32_t kEnumTimeoutMs = 3000;

// Report types (bit 7 is not looked at).
const uint8_t kPingResult = 0x70;
const uint8_t kVendorReply = 0x75;
const uint8_t kMessageA = 0x7A;
const uint8_t kMessageB = 0x7B;

// The operands an opcode's handling reads; -1 for opcodes that are not handled.
int MinOperands(uint8_t opcode) {
  switch (opcode) {
    case 0x00: return 1;  // Feature Abort: the aborted opcode
    case 0x04: return 0;  // Image View On
    case 0x07: return 1;  // Tuner Device Status
    case 0x0A: return 1;  // Record Status
    case 0x0D: return 0;  // Text View On
    case 0x0F: return 0;  // Record TV Screen
    case 0x1B: return 1;  // Deck Status
    case 0x32: return 3;  // Set Menu Language
    case 0x36: return 0;  // Standby
    case 0x47: return 1;  // Set OSD Name
    case 0x64: return 1;  // Set OSD String: the display control
    case 0x82: return 2;  // Active Source
    case 0x84: return 2;  // Report Physical Address
    case 0x87: return 3;  // Device Vendor ID
    case 0x89: return 1;  // Vendor Command
    case 0x8A: return 1;  // Vendor Remote Button Down
    case 0x8B: return 0;  // Vendor Remote Button Up
    case 0x90: return 1;  // Report Power Status
    case 0x91: return 0;  // Get Menu Language
    case 0xA0: return 3;  // Vendor Command With ID: the vendor id
    default: return -1;
  }
}

}  // namespace

int32_t TCEC::HandleMessage(TCECPacket* packet) {
  if (!packet || packet->mark != kMark) return 1;
  if (!m_cecEnabled) return 0;
  switch (packet->type & 0x7F) {
    case kVendorReply:
      OnVendorReply(packet->header, &packet->opcode);
      break;
    case kPingResult:
      OnPing(uint16_t(packet->header << 8 | packet->opcode));
      break;
    case kMessageA:
    case kMessageB: {
      if (packet->length < 2 || packet->length > kMaxMessage) break;
      const unsigned count = packet->length - 2u;
      const int needed = MinOperands(packet->opcode);
      if (needed < 0 || count < unsigned(needed)) break;
      const uint8_t sender = packet->header >> 4;
      if (sender == 0) break;  // the TV itself
      OnCecMessage(sender, packet->opcode, packet->operands, count);
      break;
    }
    default:
      break;
  }
  return 0;
}

template <class Record>
void TCEC::Queue(std::deque<Record>& queue, const Record& record, const char* what) {
  if (queue.size() >= kVendorQueueLimit) {
    queue.pop_front();
    HYX_LOG(Log(), HYX_LOG_WARNING, "%s queue full: the oldest dropped", what);
  }
  queue.push_back(record);
}

void TCEC::OnCecMessage(uint8_t sender, uint8_t opcode, const uint8_t* operands, unsigned count) {
  const uint16_t mask = Bit(sender);
  switch (opcode) {
    case 0x00:  // Feature Abort
      if (operands[0] == 0x46) OnNameDone(sender, false);
      break;
    case 0x04:  // Image View On
      NewSource(CEC_NOTIFY_IMAGE_VIEW_ON, sender, operands, count);
      HYX_LOG(Log(), HYX_LOG_INFO, "/******Image View ON stack ***/");
      HYX_LOG(Log(), HYX_LOG_INFO, "la[%d], channel[%d]", sender, m_newSourcePort);
      HYX_LOG(Log(), HYX_LOG_INFO, "gResPortDevices[0x%04x\t 0x%04x\t 0x%04x\t 0x%04x\t]", m_gResPortDevices[0],
              m_gResPortDevices[1], m_gResPortDevices[2], m_gResPortDevices[3]);
      HYX_LOG(Log(), HYX_LOG_INFO, " **OPCODE_IMAGE_VIEW_ON");
      break;
    case 0x07:  // Tuner Device Status
      memset(m_tunerStatus[sender], 0, sizeof m_tunerStatus[sender]);
      memcpy(m_tunerStatus[sender], operands, std::min<unsigned>(count, sizeof m_tunerStatus[sender]));
      break;
    case 0x0A:  // Record Status
      m_recordStatus[sender] = operands[0];
      break;
    case 0x0D:  // Text View On
      NewSource(CEC_NOTIFY_TEXT_VIEW_ON, sender, operands, count);
      HYX_LOG(Log(), HYX_LOG_INFO, " OPCODE_TEXT_VIEW_ON");
      break;
    case 0x0F:  // Record TV Screen
      m_recordTvScreenRequests |= mask;
      break;
    case 0x1B:  // Deck Status
      m_deckStatus[sender] = operands[0];
      break;
    case 0x32:  // Set Menu Language
      m_deviceMenuLangLA = sender;
      memcpy(m_deviceMenuLang, operands, 3);
      break;
    case 0x36:  // Standby
      NewSource(CEC_NOTIFY_STANDBY, sender, operands, count);
      HYX_LOG(Log(), HYX_LOG_INFO, " OPCODE_STANDBY");
      break;
    case 0x47: {  // Set OSD Name
      RemoveName(sender);
      TOSDNamePair name;
      memset(&name, 0, sizeof name);
      name.la = sender;
      memcpy(name.name, operands, std::min<unsigned>(count, sizeof name.name - 1));
      name.valid = 1;
      m_osdNames.push_back(name);
      OnNameDone(sender, true);
      break;
    }
    case 0x64:  // Set OSD String
      OnOsdString(sender, operands, count);
      break;
    case 0x82:  // Active Source
      NewSource(CEC_NOTIFY_ACTIVE_SOURCE, sender, operands, count);
      HYX_LOG(Log(), HYX_LOG_INFO, " OPCODE_ACTIVE_SOURCE");
      break;
    case 0x84:  // Report Physical Address
      OnAddressReported(sender, uint16_t(operands[0] << 8 | operands[1]), operands);
      break;
    case 0x87:  // Device Vendor ID
      if (sender == m_vendorQueryLA) {
        memcpy(m_vendorQueryId, operands, 3);
        m_vendorQueryValid = 1;
      }
      break;
    case 0x89:    // Vendor Command
    case 0xA0: {  // Vendor Command With ID: the id, then the command bytes
      const unsigned skip = opcode == 0xA0 ? 3 : 0;
      TVendorCmd cmd;
      memset(&cmd, 0, sizeof cmd);
      if (skip) memcpy(cmd.vendorId, operands, 3);
      cmd.length = uint8_t(std::min<unsigned>(count - skip, sizeof cmd.data));
      memcpy(cmd.data, operands + skip, cmd.length);
      Queue(m_vendorCmds, cmd, "Vendor command");
      break;
    }
    case 0x8A:    // Vendor Remote Button Down
    case 0x8B: {  // Vendor Remote Button Up
      TVendorRC rc;
      memset(&rc, 0, sizeof rc);
      rc.length = uint8_t(std::min<unsigned>(count, sizeof rc.data));
      memcpy(rc.data, operands, rc.length);
      Queue(m_vendorRemoteKeys, rc, "Vendor remote key");
      break;
    }
    case 0x90:  // Report Power Status
      if (sender == m_powerQueryLA) {
        m_powerQueryStatus = operands[0];
        m_powerQueryValid = 1;
      }
      break;
    case 0x91:  // Get Menu Language
      MCUSetMenuLang(15, m_tvMenuLang);
      break;
    default:
      break;
  }
}

void TCEC::NewSource(uint8_t kind, uint8_t sender, const uint8_t* operands, unsigned count) {
  m_newSourceKind = kind;
  m_newSourceLA = sender;
  m_newSourcePort = GetPortByLA(sender);
  if (kind == CEC_NOTIFY_ACTIVE_SOURCE && m_newSourcePort == 255 && count >= 2) {
    m_newSourcePort = GetPortByPA(uint16_t(operands[0] << 8 | operands[1]));
    HYX_LOG(Log(), HYX_LOG_INFO, "Wrong la, get port by pa as %d", m_newSourcePort);
  }
}

void TCEC::OnOsdString(uint8_t sender, const uint8_t* operands, unsigned count) {
  m_osdStringLA = sender;
  const uint8_t control = operands[0] & 0xC0;
  if (control == 0x00 || control == 0x40) {
    memset(m_osdString, 0, sizeof m_osdString);
    memcpy(m_osdString, operands + 1, std::min<unsigned>(count - 1, sizeof m_osdString - 1));
    UpdateCECData(control == 0x00 ? CEC_EVENT_OSD_DEFAULT_TIME : CEC_EVENT_OSD_UNTIL_CLEARED);
  } else if (control == 0x80) {
    UpdateCECData(CEC_EVENT_OSD_CLEAR);
  }
}

// ------------------------------------------------------------------ discovery

void TCEC::PublishPorts() { memcpy(m_gResPortDevices, m_gPortDevices, sizeof m_gResPortDevices); }

int32_t TCEC::ChkDevOnline(uint8_t all) {
  HYX_LOG(Log(), HYX_LOG_INFO, "ChkDevOnline");
  m_enumFinished = 0;
  m_enumStartTick = hyxGetTickCount();
  return MCUChkDevOnline(all ? 0x7FFF : m_allDevices);
}

void TCEC::OnPing(uint16_t online) {
  online &= 0x7FFF;  // bit 15 stands for no LA
  uint16_t changed = m_allDevices ^ online;
  const uint16_t present = m_allDevices & online;
  memset(m_gPortDevices, 0, sizeof m_gPortDevices);
  for (uint8_t j = 1; j <= 15; j++) {
    const uint16_t m = Bit(j);
    const bool isOnline = online & m;
    if (!(changed & m) && isOnline) {
      MCUGetDevicePA(j);
    } else if ((changed & m) && isOnline) {
      HYX_LOG(Log(), HYX_LOG_WARNING, "CEC attached devices!");
      MCUGetDevicePA(j);
    } else if (changed & m) {
      HYX_LOG(Log(), HYX_LOG_WARNING, "CEC DEtached devices!");
      RemoveName(j);
      m_allDevices &= uint16_t(~m);
      m_paKnownDevices &= uint16_t(~m);
      changed &= uint16_t(~m);
      if (j == m_vendorQueryLA) m_vendorQueryValid = 0;
      if (j == m_powerQueryLA) m_powerQueryValid = 0;
      for (uint8_t& la : m_curLogicAddr)
        if (la == j) la = 255;  // the port's device is gone
    }
  }
  m_allDevices = online;
  m_newDeviceEnum = changed | present;
  if (!m_newDeviceEnum) {
    PublishPorts();
    HYX_LOG(Log(), HYX_LOG_INFO, "response PING: chkDevOnline ready for looking up!\n");
  }
  m_enumFinished = m_newDeviceEnum == 0;
}

void TCEC::OnAddressReported(uint8_t sender, uint16_t pa, const uint8_t* operands) {
  const uint16_t mask = Bit(sender);
  m_devicePA[sender] = pa;
  HYX_LOG(Log(), HYX_LOG_INFO, " upd pA[%d] %02x%02x", sender, operands[0], operands[1]);
  m_allDevices |= mask;
  m_paKnownDevices |= mask;
  m_newDeviceEnum &= uint16_t(~mask);
  for (uint8_t p = 0; p < 4; p++) {
    if (m_portPhysAddr[p] == 0xFFFF) continue;
    if (UnderPort(pa, p)) m_gPortDevices[p] |= mask;
    if (m_gPortDevices[p] & mask) {
      m_curLogicAddr[p] = sender;
      HYX_LOG(Log(), HYX_LOG_INFO, "Find current logic address on port[%d] = %d", p, sender);
      break;
    }
  }
  MCUGetOSDName(sender);
  m_enumStartTick = hyxGetTickCount();
}

void TCEC::OnNameDone(uint8_t sender, bool fromName) {
  if (!m_newDeviceEnum) {
    PublishPorts();
    if (fromName) {
      for (unsigned p = 0; p < 4; p++) HYX_LOG(Log(), HYX_LOG_INFO, "gPortDevices[%d] is 0x%04x\n", p, m_gPortDevices[p]);
      HYX_LOG(Log(), HYX_LOG_INFO, "OPCODE_SET_OSD_NAME: chkDevOnline ready for looking up!\n");
    } else {
      HYX_LOG(Log(), HYX_LOG_INFO, "OPCODE_FEATURE_ABORT: chkDevOnline ready for looking up!\n");
    }
    m_enumFinished = 1;
    return;
  }
  m_enumFinished = 0;
  for (uint8_t la = uint8_t(sender + 1); la <= 15; la++)
    if (m_newDeviceEnum & Bit(la)) MCUGetDevicePA(la);
}

int32_t TCEC::GetStat_ChkDevOnline() {
  int32_t result = m_enumFinished;
  if (!result && hyxCompareTickCount(m_enumStartTick, kEnumTimeoutMs)) {
    HYX_LOG(Log(), HYX_LOG_WARNING, "get OSD name pending too long a time, force break.");
    result = 1;
  }
  HYX_LOG(Log(), HYX_LOG_INFO, "gDeviceList.newDeviceEnum 0x%x", m_newDeviceEnum);
  HYX_LOG(Log(), HYX_LOG_INFO, "GetStat_ChkDevOnline %s, %s list", m_enumFinished ? "finished" : "processing",
          result ? "enable" : "disable");
  return result;
}

// ------------------------------------------------------------------ vendor search

int32_t TCEC::FindVendorDev(TVendorID id) {
  if (m_vendorSearchBusy && memcmp(id.id, m_vendorSearchId, 3) == 0) return 0;
  if (!m_allDevices) return 0;
  m_vendorSearchBusy = 1;
  memcpy(m_vendorSearchId, id.id, 3);
  m_vendorSearchResult = 0;
  for (uint8_t c = 1; c <= 15; c++)
    if (c == 15 || (m_allDevices & Bit(c))) return MCUGetVendorID(c);
  return 0;
}

void TCEC::OnVendorReply(uint8_t la, const uint8_t* id) {
  // Handled whether or not a search runs. Only LA 1 to 15 have a bit in the result.
  if (la >= 1 && la <= 15 && memcmp(id, m_vendorSearchId, 3) == 0) m_vendorSearchResult |= Bit(la);
  for (unsigned c = la + 1u; c <= 15; c++) {
    if (c == 15 || (m_allDevices & Bit(uint8_t(c)))) {
      MCUGetVendorID(uint8_t(c));  // the walk goes on with the next device
      break;
    }
  }
  m_vendorSearchBusy = 0;
}
