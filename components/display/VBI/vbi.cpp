// The VBI line switch and its slicers: line types, the caption capture ring, VPS fields and the
// initial slicer configurations.
#include "vbi.h"

#include <string.h>

#include <new>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"

namespace {

HYX_Logger* LineLog() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("THYXVBI");
  return s_log;
}

HYX_Logger* CaptionLog() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TVBICC");
  return s_log;
}

const uint8_t kSlicerPage = 13;
const uint32_t kIdleResetMs = 1500;
const uint8_t kSlotBytes = 7;       // read of each 16-byte slot
const uint8_t kCaptionMarker = 0x02;
const int kWriteIndexReads = 64;    // readings of the write index until two agree

// __builtin_parity returns 1 for an odd number of set bits, which is how a valid caption byte
// arrives.
bool OddParity(uint8_t b) { return __builtin_parity(b) != 0; }

// Swaps nibbles, then pairs, then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
uint8_t Reverse(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// ------------------------------------------------------------------ line switch

ZuResult THYXVBI::EnableLine(uint16_t line, uint8_t type) {
  HYX_LOG(LineLog(), HYX_LOG_INFO, "EnableLine: Line=0x%x, VBIType=0x%x\n", line, type);
  // The type goes into both nibbles, so type 4 gives 0x44. It must fit in four bits.
  const uint8_t value = uint8_t(((type << 4) & 0xFF) + type);
  kdSetVyroLogicalPage(kSlicerPage);
  if (line == 6) {
    kdWriteReg(0x84, value);
  } else if (line >= 7 && line <= 26) {
    kdWriteReg(uint8_t(line + 60), value);
  } else if (line == 0xFF) {
    for (uint8_t reg = 0x43; reg <= 0x56; reg++) kdWriteReg(reg, value);
    kdWriteReg(0x84, value);
  } else {
    // An unsupported line is only logged; the caller still gets ZU_OK.
    HYX_LOG(LineLog(), HYX_LOG_INFO, "Line %d not support", line);
  }
  return ZU_OK;
}

ZuResult THYXVBI::Activate(TIModuleService* service) {
  // A second Activate keeps the existing registry, so it is neither leaked nor filled twice.
  if (m_pRegistry) return ZU_OK;
  m_pRegistry = new (std::nothrow) TModuleRegistry(service);
  if (!m_pRegistry) return ZU_E_OUTOFMEMORY;
  m_pRegistry->AddModule("vbicc", int(CLSID_TVBICC));
  m_pRegistry->AddModule("vbivps", int(CLSID_TVBIVPS));
  m_pRegistry->AddModule("vbittx", int(CLSID_TVBITTX));
  return ZU_OK;
}

ZuResult THYXVBI::DeActivate() {
  delete m_pRegistry;
  m_pRegistry = nullptr;
  return ZU_OK;
}

ZuResult THYXVBI::GetSubModule(const char* name, uint32_t iid, void** out) {
  if (!m_pRegistry) {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }
  return m_pRegistry->GetModule(name, iid, out);
}

// ------------------------------------------------------------------ captions

CCDecoderState TVBICC::s_state;

TVBICC::~TVBICC() {
  // The message manager was given this pointer, so both handlers must be withdrawn before the
  // object goes away.
  if (!m_registered || !m_pMessageManager) return;
  m_pMessageManager->UnregisterHandler(MSG_BEFORE_SIGNAL_CHANGE, this);
  m_pMessageManager->UnregisterHandler(MSG_AFTER_SIGNAL_CHANGE, this);
}

ZuResult TVBICC::Activate(TIModuleService* service) {
  if (!service || ZU_FAILED(service->GetModule("hyx.sourcemanager", IID_TISourceManager,
                                               reinterpret_cast<void**>(&m_pSourceManager)))) {
    m_pSourceManager = nullptr;
    HYX_LOG(CaptionLog(), HYX_LOG_FATAL, "GetModule hyx.sourcemanager failed");
    return ZU_E_FAIL;
  }
  if (ZU_FAILED(service->GetModule("hyx.messagemanager", IID_TIMessageManager,
                                   reinterpret_cast<void**>(&m_pMessageManager)))) {
    m_pMessageManager = nullptr;
    HYX_LOG(CaptionLog(), HYX_LOG_FATAL, "GetModule hyx.messagemanager failed");
    return ZU_E_FAIL;
  }
  // The flag keeps a repeated Activate from registering the handlers twice.
  if (!m_registered) {
    m_pMessageManager->RegisterHandler(MSG_BEFORE_SIGNAL_CHANGE, this);
    m_pMessageManager->RegisterHandler(MSG_AFTER_SIGNAL_CHANGE, this);
    m_registered = true;
  }
  return ZU_OK;
}

namespace {
uint8_t PathPage(uint8_t path) { return path == 2 ? 0 : 3; }
uint8_t OutputPage(EOutputType output) { return output == OUTPUT_PIP ? 3 : 0; }
}  // namespace

void TVBICC::ResetRing() {
  kdSetVyroLogicalPage(PathPage(s_state.path));
  // Bit 0x02 is pulsed to reset the ring on the chip, and readIndex goes to 0 with it, so both
  // sides start from the same slot.
  kdWriteBit(0xAF, 0x02, 1);
  kdWriteBit(0xAF, 0x02, 0);
  s_state.readIndex = 0;
}

void TVBICC::SetupRing() {
  kdSetVyroLogicalPage(PathPage(s_state.path));
  kdWriteBit(0xAF, 0x02, 1);
  kdWriteBit(0xAF, 0x02, 0);
  // The base is a 24-bit count of 16-byte slots, not a byte address; ReadSlot multiplies it by 16.
  // The size is also in slots.
  s_state.ringBase = (uint32_t(kdReadReg(0xAC)) << 16) + (uint32_t(kdReadReg(0xAD)) << 8) + kdReadReg(0xAE);
  s_state.ringSize = kdReadReg(0xB6);
  kdWriteBit(0xA9, 0x04, 1);  // capture on
  kdWriteBit(0xAF, 0x20, 0);
  kdSetVyroLogicalPage(kSlicerPage);
  kdWriteReg(0x40, uint8_t(kdReadReg(0x40) | 0x01));
}

void TVBICC::Start(EOutputType output) {
  if (output > OUTPUT_CVBSOUT) return;
  // The flag is set before the device and signal are checked, so ProcessEvent follows this output
  // even when capture cannot begin yet and can try again after a signal change.
  m_bStarted[output] = 1;
  if (output > OUTPUT_PIP || !m_pSourceManager) return;
  TIDevice* device = m_pSourceManager->GetOuputDevice(output);
  if (!device || device->GetDeviceID() != DEVICE_PARVO) return;
  const uint32_t signal = device->GetSignal();
  if (signal != 0x20002 && signal != 0x20009) return;
  // The state is static and holds a single path, so starting another output moves the ring reader
  // over to it.
  s_state.path = output == OUTPUT_MP ? 2 : 3;
  s_state.field0 = false;
  ResetRing();
  SetupRing();
  if (output == OUTPUT_MP) {
    kdSetVyroLogicalPage(0);
    kdWriteMask(0xB4, 0x30, 0x00);
    kdWriteReg(0xB5, 0x00);
    kdWriteReg(0xB6, 0xFF);
  }
}

void TVBICC::Stop(EOutputType output) {
  if (output > OUTPUT_CVBSOUT || !m_bStarted[output]) return;
  kdSetVyroLogicalPage(OutputPage(output));
  kdWriteBit(0xA9, 0x04, 0);
  m_bStarted[output] = 0;
}

ZuResult TVBICC::ProcessEvent(TTMessage* message) {
  if (!message || !m_pSourceManager) return ZU_OK;
  TIDevice* devices[2] = {
      m_bStarted[OUTPUT_MP] ? m_pSourceManager->GetOuputDevice(OUTPUT_MP) : nullptr,
      m_bStarted[OUTPUT_PIP] ? m_pSourceManager->GetOuputDevice(OUTPUT_PIP) : nullptr,
  };
  if (!m_bEnabled || (!devices[0] && !devices[1])) return ZU_OK;
  TIDevice* changed = message->Pointer<TIDevice>(2);
  const uint32_t type = message->GetMessageType();
  for (int i = 0; i < 2; i++) {
    if (!devices[i] || devices[i] != changed) continue;
    if (type == MSG_BEFORE_SIGNAL_CHANGE) Stop(EOutputType(i));
    else if (type == MSG_AFTER_SIGNAL_CHANGE) Start(EOutputType(i));
  }
  return ZU_OK;
}

uint32_t TVBICC::Unread(uint8_t writeIndex, uint8_t readIndex, uint8_t ringSize) {
  // Equal indexes mean an empty ring. After a wrap, size 32 with read 30 and write 2 gives 32 - 30
  // + 2 = 4.
  if (writeIndex >= readIndex) return uint32_t(writeIndex - readIndex);
  return uint32_t(ringSize - readIndex + writeIndex);
}

bool TVBICC::FilterPair(uint8_t* b1, uint8_t* b2) {
  const bool p1 = OddParity(*b1), p2 = OddParity(*b2);
  if (*b1 == 0x80) return false;
  if ((*b1 & 0x7F) < 0x20) return p1 && p2;  // control codes only whole
  if (*b1 == 0xFF || *b2 == 0xFF || (*b1 == 0x7F && !p2)) return false;
  // A damaged character is replaced so that its partner survives: 0xC1 with 0x42 passes as 0xC1
  // and 0x7F. The replacement has odd parity itself.
  if (!p1) *b1 = 0x7F;
  if (!p2) *b2 = 0x7F;
  return true;
}

// Returns 1 when a slot was used up, even if its pair was filtered out, and -1 when the caller
// should stop for now. Only stored tells whether three bytes were written to out.
int TVBICC::ReadSlot(uint8_t* out, bool* stored) {
  *stored = false;
  CCDecoderState& s = s_state;
  kdSetVyroLogicalPage(PathPage(s.path));
  // The chip may move the index during the read, so a value counts only when two readings in a row
  // agree.
  uint8_t writeIndex = kdReadReg(0xBC);
  bool agreed = false;
  for (int i = 0; i < kWriteIndexReads && !agreed; i++) {
    const uint8_t again = kdReadReg(0xBC);
    agreed = again == writeIndex;
    writeIndex = again;
  }
  if (!agreed || s.ringSize == 0) return -1;
  // Unread and the slot address need both indexes inside the ring, so a bad one resets the ring
  // before either is used.
  if (writeIndex >= s.ringSize || s.readIndex >= s.ringSize) {
    HYX_LOG(CaptionLog(), HYX_LOG_WARNING, "Caption ring index %u outside the ring of %u: reset", writeIndex, s.ringSize);
    ResetRing();
    return -1;
  }
  if (Unread(writeIndex, s.readIndex, s.ringSize) == 0) return -1;
  auto consume = [] { s_state.readIndex = uint8_t((s_state.readIndex + 1) % s_state.ringSize); };

  kdSetVyroLogicalPage(kSlicerPage);
  const uint8_t status = kdReadReg(0x3C);
  // The slot is skipped under this status, since leaving it in place would stop the reader at the
  // same slot each time.
  if ((status & 0x10) && (status & 0xE0)) {
    consume();
    return -1;
  }
  uint8_t slot[kSlotBytes] = {};
  hyxReadFB((s.ringBase + s.readIndex) * 16u, kSlotBytes, slot);
  int marker = -1;
  // The search ends at 4 so that the two bytes after the marker, at most slot[6], stay within the
  // seven that were read.
  for (int p = 0; p <= 4 && marker < 0; p++)
    if (slot[p] == kCaptionMarker) marker = p;
  if (marker < 0) {
    consume();
    return -1;
  }
  // The byte before the marker tells the field. With the marker at 0 there is none, and the field
  // of the previous slot is kept.
  if (marker > 0) s.field0 = (slot[marker - 1] & 0x01) == 0;
  // Set before filtering, so a stream of unusable pairs still counts as data and does not cause an
  // idle reset.
  s.lastDataTime = hyxGetTickCount();
  uint8_t b1 = slot[marker + 1], b2 = slot[marker + 2];
  if (FilterPair(&b1, &b2)) {
    out[0] = s.field0 ? 0 : 1;
    out[1] = b1;
    out[2] = b2;
    *stored = true;
  }
  consume();
  return 1;
}

ZuResult TVBICC::Check(EOutputType output, uint8_t* buffer, uint32_t* length) {
  if (!length) return ZU_E_POINTER;
  const uint32_t capacity = *length;
  *length = 0;
  if (!buffer || output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  // Stop clears the started flag, and ProcessEvent then passes over the output, so this call is
  // what brings capture back after a signal change.
  if (!m_bStarted[output]) Start(output);
  if (!m_bEnabled) return ZU_OK;
  kdSetVyroLogicalPage(OutputPage(output));
  if (!(kdReadLogicalReg(0xA9) & 0x04)) return ZU_OK;

  uint32_t stored = 0;
  bool decodable = true;
  // Bounded both by slots read and by room for a whole triple, so filtered slots cannot keep the
  // loop running.
  for (uint32_t slot = 0; slot < kMaxTriples && stored + 3 <= capacity; slot++) {
    bool got = false;
    if (ReadSlot(buffer + stored, &got) < 0) {
      decodable = false;
      break;
    }
    if (got) stored += 3;
  }
  *length = stored;
  if (!decodable && hyxCompareTickCount(s_state.lastDataTime, kIdleResetMs)) {
    // Restarting the time spaces the resets at least one idle period apart while no data arrives.
    s_state.lastDataTime = hyxGetTickCount();
    if (s_state.readIndex != 0) ResetRing();
  }
  return ZU_OK;
}

// ------------------------------------------------------------------ teletext and VPS

ZuResult TVBIConfigured::Activate(TIModuleService* service) {
  if (!service) return ZU_OK;
  // A missing handler is tolerated: the pointer stays null and Initialize writes nothing.
  if (ZU_FAILED(service->GetModule("hyx.hxdhandler", IID_TIHXDHandler, reinterpret_cast<void**>(&m_pHXDHandler))))
    m_pHXDHandler = nullptr;
  service->GetDwordValue(m_valueName, &m_dwInitialModule);
  return ZU_OK;
}

ZuResult TVBIConfigured::Initialize() {
  if (m_dwInitialModule && m_pHXDHandler) m_pHXDHandler->WriteModule(m_dwInitialModule, 0);
  return ZU_OK;
}

namespace {

// Waits for a new VPS field (bit 0x08 of register 0x65 of the slicer page): false after
// TVBIVPS::kWaitMs without one.
bool WaitForVPS() {
  const uint32_t start = kdGetTickCount();
  while (!kdReadBit(0x65, 0x08)) {
    // The unsigned difference stays right when the tick counter wraps.
    if (kdGetTickCount() - start >= TVBIVPS::kWaitMs) return false;
    hyxSleep(1);
  }
  return true;
}

void ReadVPS(uint8_t* bytes) {
  for (uint8_t i = 0; i < TVBIVPS::kVPSBytes; i++) bytes[i] = kdReadReg(uint8_t(0x94 + i));
  // The pulse must follow the reads, as it releases the field that was just copied.
  kdWriteBit(0x65, 0x80, 1);  // acknowledge
  kdWriteBit(0x65, 0x80, 0);
}

}  // namespace

ZuResult TVBIVPS::Check(EOutputType, uint8_t* buffer, uint32_t* length) {
  if (!length) return ZU_E_POINTER;
  const uint32_t capacity = *length;
  *length = 0;
  if (!buffer || capacity < kVPSBytes) return ZU_E_FAIL;
  kdSetVyroLogicalPage(kSlicerPage);
  // The register is changed for the capture and put back below, also after a timeout.
  const uint8_t saved = kdReadReg(0x4C);
  kdWriteReg(0x4C, 4);
  bool complete = WaitForVPS();
  if (complete) {
    ReadVPS(buffer);
    // On a weak signal the field is read twice more and only the bytes both readings agree on
    // are taken.
    if (kdReadReg(0x7F) >= 22) {
      uint8_t scratch[kVPSBytes], third[kVPSBytes];
      // A timeout on either extra field drops the whole result: length stays 0 although buffer has
      // been written, and ZU_OK is still returned.
      complete = WaitForVPS();
      if (complete) ReadVPS(scratch);
      complete = complete && WaitForVPS();
      if (complete) {
        ReadVPS(third);
        // Where the two later readings differ, the byte from the first reading stands.
        for (uint32_t i = 0; i < kVPSBytes; i++)
          if (third[i] == scratch[i]) buffer[i] = third[i];
      }
    }
  }
  if (complete)
    for (uint32_t i = 0; i < kVPSBytes; i++) buffer[i] = Reverse(buffer[i]);
  kdWriteReg(0x4C, saved);
  if (complete) *length = kVPSBytes;
  return ZU_OK;
}
