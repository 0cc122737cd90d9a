// The wide-screen-signalling decoder: slicer polls, confirmation, the 525-line CRC and the style
// tables.
#include "wss.h"

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"

namespace {

const uint32_t kPollPeriodMs = 30;
const uint32_t kDataTimeoutMs = 2000;  // the analog slicer's data is cleared after this silence

struct StyleRow {
  uint8_t key;
  uint32_t style;
};

// Searched from the first row; the 0xFF row ends a table with "no style".
// 625 lines: the aspect-ratio label of EN 300 294 (its bit b0 as the key's lowest bit).
const StyleRow k625Styles[] = {
    {0x08, 0x00090007},  // full format 4:3
    {0x01, 0x00090005},  // box 14:9 centre
    {0x02, 0x00090005},  // box 14:9 top
    {0x0B, 0x00090004},  // box 16:9 centre
    {0x04, 0x00090003},  // box 16:9 top
    {0x0E, 0x00090007},  // full format 14:9
    {0x07, 0x00090001},  // full format 16:9 (anamorphic)
    {0x00, 0x00090007},  // no label
    {0xFF, WSS_NO_STYLE},
};
// 525 lines: bit 0 a 16:9 picture, bit 1 letterbox.
const StyleRow k525Styles[] = {
    {0x00, 0x00090007},
    {0x01, 0x00090001},
    {0x02, 0x00090007},
    {0xFF, WSS_NO_STYLE},
};
const StyleRow kThirdClassStyles[] = {
    {0x00, 0x00090007},
    {0x80, 0x00090001},
    {0xFF, WSS_NO_STYLE},
};

uint32_t Lookup(const StyleRow* table, uint8_t key) {
  for (; table->key != 0xFF; table++)
    if (table->key == key) return table->style;
  return table->style;
}

// One step of the CRC-6 register (reflected: the register's bit 0 is the oldest bit).
uint8_t kdCRCInputBit(uint8_t crc, unsigned bit) {
  const unsigned feedback = (crc & 1u) ^ (bit & 1u);
  crc = uint8_t(crc >> 1);
  if (feedback) crc ^= 0x30;
  return crc;
}

}  // namespace

uint8_t kdCheck525WSSCRC(const uint8_t* bytes) {
  if (bytes[2] & 0xF0) return 0;
  const uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
  uint8_t crc = 0x3F;
  for (unsigned i = 0; i < 14; i++) crc = kdCRCInputBit(crc, (word >> i) & 1u);
  const uint8_t sent = uint8_t(((bytes[2] & 0x0F) << 2) | (bytes[1] >> 6));
  return crc == sent ? 1 : 0;
}

TWSS::~TWSS() { KillTimer(); }

void TWSS::KillTimer() {
  if (m_dwTimerID && m_pTimers) m_pTimers->KillTimer(m_dwTimerID);
  m_dwTimerID = 0;
  m_pTimers = nullptr;
}

ZuResult TWSS::Start(TITimerService* timers, TIDevice* device) {
  KillTimer();  // a second Start must not leave the first timer ticking
  m_pDevice = device;
  m_dwStyle = 0;
  if (timers) {
    m_dwTimerID = timers->SetTimer(static_cast<TIEventHandler*>(this), kPollPeriodMs, 1, 1);
    if (m_dwTimerID) m_pTimers = timers;
  }
  return ZU_OK;
}

ZuResult TWSS::Stop(TITimerService* timers) {
  if (m_dwTimerID) {
    TITimerService* service = timers ? timers : m_pTimers;
    if (service) service->KillTimer(m_dwTimerID);
    m_pDevice = nullptr;
    m_dwTimerID = 0;
    m_pTimers = nullptr;
  }
  return ZU_OK;
}

ZuResult TWSS::GetStyle(uint32_t* style) {
  if (!style) return ZU_E_POINTER;
  *style = WSS_NO_STYLE;
  if (!m_dwTimerID || !m_pDevice) return ZU_E_FAIL;
  *style = GetWSSInfo(SignalMapToOrig(m_pDevice->GetSignal(), m_pDevice->GetChannel()));
  return *style == WSS_NO_STYLE ? ZU_E_FAIL : ZU_OK;
}

uint8_t TWSS::GetWSSRawData(uint8_t* bytes, uint8_t path) {
  if (!bytes) return 0;
  if (!CheckWSS(path)) return 0;
  if (!m_bytes[0] && !m_bytes[1] && !m_bytes[2]) return 0;
  for (int i = 0; i < 3; i++) bytes[i] = m_bytes[i];
  return 1;
}

uint8_t TWSS::CheckWSS(uint8_t path) {
  bool changed = false;
  auto take = [&](int i, uint8_t value) {
    if (m_bytes[i] == value) return;
    m_bytes[i] = value;
    changed = true;
  };
  if (path == 1) {
    kdSetVyroLogicalPage(30);
    take(0, kdReadIndexPort(12));
    take(1, kdReadIndexPort(11));
    take(2, kdReadIndexPort(10));
  } else {
    kdSetVyroLogicalPage(13);
    if (!kdReadBit(0x65, 0x02)) {
      if (hyxGetTickCount() - m_dwLastDataTime <= kDataTimeoutMs) return 0;
      m_bytes[0] = m_bytes[1] = m_bytes[2] = 0;
      return 1;
    }
    m_dwLastDataTime = hyxGetTickCount();
    take(0, kdReadReg(0x6D));
    take(1, kdReadReg(0x6E));
    take(2, kdReadReg(0x6F));
    kdWriteBit(0x65, 0x20, 1);  // acknowledge
    kdWriteBit(0x65, 0x20, 0);
  }
  if (changed) {
    m_stable = 0;
    m_bValid = 0;
    return 0;
  }
  if (++m_stable < 2) return 0;
  m_stable = 0;
  if (!m_bytes[0] && !m_bytes[1] && !m_bytes[2]) {
    m_bValid = 0;
    return 0;
  }
  m_bValid = 1;
  return 1;
}

uint32_t TWSS::GetWSSInfo(uint8_t code) {
  if (!m_bValid) return WSS_NO_STYLE;
  if ((code & 0x85) == 0x84) return Lookup(k625Styles, uint8_t(m_bytes[1] & 0x0F));
  if ((code & 0x85) == 0x80) {
    if (!kdCheck525WSSCRC(m_bytes)) return WSS_NO_STYLE;
    return Lookup(k525Styles, uint8_t(m_bytes[0] & 0x03));
  }
  if ((code & 0xC1) == 0x81) return Lookup(kThirdClassStyles, uint8_t(m_bytes[0] & 0xC0));
  return WSS_NO_STYLE;
}

ZuResult TWSS::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_TIMER || !m_pDevice) return 1;
  const uint32_t id = m_pDevice->GetDeviceID();
  const uint8_t code = SignalMapToOrig(m_pDevice->GetSignal(), m_pDevice->GetChannel());
  CheckWSS(id == DEVICE_HDSCALER ? 1 : 0);
  const uint32_t style = GetWSSInfo(code);
  if (style == m_dwStyle) return 1;
  if (!m_pDevice->IsAutoStyle(OUTPUT_MP)) return 1;
  m_dwStyle = style;
  m_pDevice->SetStyle(OUTPUT_MP, style == WSS_NO_STYLE ? WSS_AUTO_STYLE : style);
  return 1;
}
