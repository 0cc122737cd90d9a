// The weak-signal and VCR handler: detection steps, their decision, and the register patches.
#include "weak_signal_handler.h"

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"

namespace {

// VCRPatch's state, one set for the library.
uint8_t s_b50HzFamily = 1;
// Counts successive steps in which the decoder is locked and both other conditions of VCRPatch
// hold; one step without them resets it.
uint8_t s_byVSyncLockCount = 0;
// While this is 1, the two saved bytes below hold the page 23 registers as they were before case B
// changed them.
uint8_t s_bVCRPatched = 0;
uint8_t s_bySaved2C = 0;
uint8_t s_bySaved35 = 0;
// Gates the restoring of bit 0x01 of index register 0x2C of logical page 23; nothing sets it.
uint8_t g_FilmModeOSD = 0;

// Readings between the two limits count neither as noisy nor as quiet, so a level wavering around
// one limit does not flip the decision.
const uint16_t kNoiseHigh = 0x140;
const uint16_t kNoiseLow = 0xC0;

// The decoder registers of logical page 13 that cases B and C write, in order; mask 0 is a plain
// write, another mask a masked one.
struct DecoderRegister {
  uint8_t reg;
  uint8_t mask;
};
// Entry i here belongs to value i of each row of kValues, so the two tables must keep the same
// order and length.
const DecoderRegister kDecoder[9] = {{0x02, 0x80}, {0x11, 0}, {0x17, 0},    {0x2B, 0},   {0x33, 0},
                                     {0x35, 0},    {0x38, 0xC0}, {0x39, 0x10}, {0x82, 0}};

enum Column { kB1, kB2Fifty, kB2Sixty, kB3Fifty, kB3Sixty, kColumns };
const uint8_t kValues[kColumns][9] = {
    {0x00, 0xB9, 0xC8, 0x1E, 0x10, 0x3F, 0x78, 0x00, 0x84},  // B1
    {0x00, 0x19, 0xC8, 0x1E, 0x10, 0x10, 0x78, 0x00, 0x84},  // B2, 50 Hz family
    {0x00, 0x19, 0x4B, 0x1E, 0x10, 0x10, 0x78, 0x10, 0x84},  // B2, 60 Hz family
    {0x80, 0xB9, 0xCB, 0x1E, 0x18, 0x1F, 0x78, 0x00, 0x84},  // B3, 50 Hz family
    {0x80, 0xB9, 0xCB, 0x1E, 0x28, 0x90, 0x78, 0x00, 0x84},  // B3, 60 Hz family
};

void WriteDecoder(const uint8_t* values) {
  kdSetVyroLogicalPage(13);
  for (unsigned i = 0; i < 9; i++) {
    if (kDecoder[i].mask) kdWriteMask(kDecoder[i].reg, kDecoder[i].mask, values[i]);
    else kdWriteReg(kDecoder[i].reg, values[i]);
  }
}

// Logical page 26's two registers 0x25 and 0x24.
void FilterFull() {
  kdSetVyroLogicalPage(26);
  kdWriteLogicalReg(0x25, 0x3F);
  kdWriteLogicalReg(0x24, 0x3F);
}

}  // namespace

// The timers must be stopped here, because the destructor of THandlerTimers releases the service
// without killing them.
TWeakSignalHandler::~TWeakSignalHandler() {
  uint32_t* const slots[] = {&m_dwDetectTimerID, &m_dwRestartTimerID};
  m_timers.StopAll(slots, 2);
}

ZuResult TWeakSignalHandler::DeActivate() {
  uint32_t* const slots[] = {&m_dwDetectTimerID, &m_dwRestartTimerID};
  m_timers.StopAll(slots, 2);
  return ZU_OK;
}

ZuResult TWeakSignalHandler::Activate(TIModuleService* service) {
  m_pModuleService = service;
  TITimerService* timers = nullptr;
  if (!TComponentCommon::GetUniqueModule(service, &timers, &m_pHXDHandler, &m_pParvoDevice)) return ZU_E_FAIL;
  // The service is attached only when all three modules were found. After a failed first
  // activation no timer can start, so the detection, which uses m_pParvoDevice without a test,
  // does not run.
  m_timers.Attach(timers);
  return ZU_OK;
}

// Gives null when there is no module service or the item is refused; the callers test for that and
// skip the item.
TIPQDynam* TWeakSignalHandler::MovieDetect() {
  TIPQDynam* item = nullptr;
  if (!m_pModuleService ||
      ZU_FAILED(m_pModuleService->GetModule("hyx.quality.moviedetect", IID_TIPQDynam, reinterpret_cast<void**>(&item))))
    return nullptr;
  return item;
}

ZuResult TWeakSignalHandler::ProcessEvent(TTMessage* message) {
  if (!message) return ZU_E_FAIL;
  const uint32_t type = message->GetMessageType();
  if (type == MSG_TIMER) {
    OnTimer(uint32_t(message->Word(1)));
    return ZU_OK;
  }
  if (type != MSG_BEFORE_SOURCE_CHANGE && type != MSG_AFTER_SOURCE_CHANGE && type != MSG_TV_CHANNEL_CHANGED)
    return ZU_OK;
  EOutputType output = OUTPUT_MP;
  if (!MessageOutput(*message, &output)) return ZU_E_FAIL;
  // Detection concerns the main picture only; messages for other outputs are accepted without
  // effect.
  if (output != OUTPUT_MP) return ZU_OK;
  if (type == MSG_BEFORE_SOURCE_CHANGE) {
    // Detection stops without a restart, since the new source is not known yet.
    DisableWeakSigAndVCRDetect(0);
  } else if (type == MSG_AFTER_SOURCE_CHANGE) {
    TIDevice* device = message->Pointer<TIDevice>(2);
    if (!device) return ZU_OK;
    if (device->GetDeviceID() == DEVICE_PARVO) {
      DisableWeakSigAndVCRDetect(1);
    } else if (TIPQDynam* movie = MovieDetect()) {
      // Other devices run no detection steps, so nothing later would enable an item that VCRPatch
      // had disabled for the previous source.
      movie->Enable();
    }
    // After every source change the detector wishes lock until it decides otherwise.
    TMessageSender(m_pModuleService).SendFreeRun(OUTPUT_MP, device, FREERUN_SIGNALWEAK_VCR, 1);
  } else if (message->Byte(2, 2)) {
    // A channel change restarts the detection only when byte 2 of word 2 is set.
    DisableWeakSigAndVCRDetect(1);
  }
  return ZU_OK;
}

void TWeakSignalHandler::DisableWeakSigAndVCRDetect(uint8_t restart) {
  // Makes the next decision be sent even if it equals the last one, as the receiver's state may
  // belong to the old source.
  m_bFirstDecision = 1;
  m_timers.Stop(&m_dwDetectTimerID);
  kdSetVyroLogicalPage(13);
  kdWriteMask(0x38, 0xC0, 0x40);
  m_timers.Stop(&m_dwRestartTimerID);
  // Detection resumes in two stages: this timer gives the signal time to settle, then OnTimer
  // starts the repeated detection steps.
  if (restart) m_timers.Start(&m_dwRestartTimerID, this, 1500, 1, 0);
}

ZuResult TWeakSignalHandler::OnTimer(uint32_t id) {
  // 0 marks an empty slot and would otherwise match a timer that is not running.
  if (id == 0) return ZU_OK;
  if (id == m_dwDetectTimerID) {
    WeakSignalAndVCRProcess(id);
    return ZU_OK;
  }
  if (id != m_dwRestartTimerID) return ZU_OK;
  TISourceManager* sourceManager = nullptr;
  if (!TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager)) return ZU_E_FAIL;
  // The restart timer serves for one tick, so it is stopped as soon as that tick is handled.
  m_timers.Stop(&m_dwRestartTimerID);
  m_timers.Stop(&m_dwDetectTimerID);
  TIDevice* main = sourceManager->GetOuputDevice(OUTPUT_MP);
  // The device is looked up again because the source may have changed during the delay.
  if (main && main->GetDeviceID() == DEVICE_PARVO) m_timers.Start(&m_dwDetectTimerID, this, 100, 1, 1);
  return ZU_OK;
}

namespace {

// A criterion's value of this step against the previous one: equal values count up to 3.
void Settle(uint8_t value, uint8_t* previous, uint8_t* count) {
  // A change sets the count to 0, so a value needs its first reading and three equal ones after it
  // to reach 3. A reading of 1, 1, 0 starts again at the 0.
  if (value != *previous) {
    *previous = value;
    *count = 0;
  } else if (*count < 3) {
    (*count)++;
  }
}

}  // namespace

// Each step reads the decoder once, updates four stability counts, decides between weak and good
// when the evidence is settled, and then applies the register patches.
void TWeakSignalHandler::WeakSignalAndVCRProcess(uint32_t) {
  const tagVCRInfoStruct info = ReadVCRInfo();
  const uint16_t noise = info.wNoiseLevel;
  // Two readings agree when both lie on the same outer side: 0x150 then 0x145 counts as steady,
  // while 0x150 then 0x100 resets the count.
  const bool steady = (m_wLastNoiseLevel >= kNoiseHigh && noise >= kNoiseHigh) ||
                      (m_wLastNoiseLevel <= kNoiseLow && noise <= kNoiseLow);
  if (!steady) m_byNoiseCount = 0;
  else if (m_byNoiseCount < 3) m_byNoiseCount++;
  m_wLastNoiseLevel = noise;
  Settle(info.bReg3CBit4, &m_bLastReg3CBit4, &m_byReg3CBit4Count);
  Settle(info.bReg3BBit2, &m_bLastReg3BBit2, &m_byReg3BBit2Count);
  Settle(info.bVSyncLock, &m_bLastVSyncLock, &m_byVSyncLockCount);

  // One settled bad criterion is enough for a weak signal, whereas a good one needs all four
  // settled and favourable. Both can not be true together.
  const bool weak = (m_byReg3CBit4Count == 3 && info.bReg3CBit4 == 1) || (m_byReg3BBit2Count == 3 && info.bReg3BBit2 == 1) ||
                    (m_byVSyncLockCount == 3 && info.bVSyncLock == 0) || (m_byNoiseCount == 3 && noise >= kNoiseHigh);
  const bool good = m_byReg3CBit4Count == 3 && info.bReg3CBit4 == 0 && m_byNoiseCount == 3 && info.bReg3BBit2 == 0 &&
                    m_byReg3BBit2Count == 3 && m_byVSyncLockCount == 3 && info.bVSyncLock == 1 && noise <= kNoiseLow;
  // If neither holds, nothing is sent and the last decision stays in force.
  if (weak || good) {
    const uint8_t decision = weak ? 1 : 0;
    bool post = false;
    if (m_bFirstDecision == 1) {
      m_bFirstDecision = 0;
      post = true;
    } else {
      // Later decisions are sent only when they differ from the last, so a stable signal does not
      // repeat the message at each step.
      post = decision != m_bLastWeak;
    }
    if (post) TMessageSender(m_pModuleService).SendFreeRun(OUTPUT_MP, m_pParvoDevice, FREERUN_SIGNALWEAK_VCR, good ? 1 : 0);
    m_bLastWeak = decision;
  }
  // The patches run at every step, even without a decision; an undecided step passes 0 for weak.
  VCRPatch(m_pParvoDevice->GetSignal(), info, weak ? 1 : 0);
  SCARTFBPatch(m_pParvoDevice->GetChannel());
}

void TWeakSignalHandler::RestorePage23() {
  // Without a preceding case B the saved bytes mean nothing, so nothing is written.
  if (!s_bVCRPatched) return;
  s_bVCRPatched = 0;
  kdSetVyroLogicalPage(23);
  kdWriteMaskIndexPort(0x2C, 0x01, uint8_t(s_bySaved2C & g_FilmModeOSD));
  kdWriteMaskIndexPort(0x35, 0x08, s_bySaved35);
}

void TWeakSignalHandler::VCRPatch(uint32_t signal, tagVCRInfoStruct info, uint8_t weak) {
  TIPQDynam* movie = MovieDetect();
  HYX_LOG(HandlerLog(), HYX_LOG_FINE, "TWeakSignalHandler::VCRPatch");
  // With this signal code the step ends before the lock count and the family are touched, and the
  // registers keep their last patch.
  if (signal == 0x20001) return;
  switch (signal) {
    case 0x20003:  // PAL
    case 0x20004:  // SECAM
    case 0x20006:  // PALCN
      s_b50HzFamily = 1;
      break;
    case 0x20002:  // NTSC
    case 0x20005:  // PALM
    case 0x20007:  // NTSC443
    case 0x20008:  // PAL60
      s_b50HzFamily = 0;
      break;
    default:  // an unknown standard counts as the last known family
      break;
  }
  const bool fifty = s_b50HzFamily == 1;

  // Every tenth locked step pulses bit 0 of register 0x3F.
  if (info.bVSyncLock == 1 && info.bReg3ABit1 == 0 && info.bReg3CBit4 == 0) s_byVSyncLockCount++;
  else s_byVSyncLockCount = 0;
  if (s_byVSyncLockCount >= 10) {
    s_byVSyncLockCount = 0;
    // The bit is driven low, high and low again, with a pause after each of the first two writes.
    kdSetVyroLogicalPage(13);
    kdWriteMask(0x3F, 0x01, 0x00);
    kdSleep(5);
    kdWriteMask(0x3F, 0x01, 0x01);
    kdSleep(5);
    kdWriteMask(0x3F, 0x01, 0x00);
  }

  // This test comes before the one for `weak`, so a weak signal with these two register bits still
  // takes case A.
  if (info.bReg3BBit2 == 1 && info.bReg3CBit4 == 0) {  // case A
    RestorePage23();
    if (movie) movie->Disable();
    kdSetVyroLogicalPage(0);
    kdWriteReg(0x2D, 0x85);
    kdWriteMask(0x45, 0x40, 0x40);
    FilterFull();
    kdWriteMaskIndexPort(0x39, 0x04, 0x00);
    kdSetVyroLogicalPage(13);
    kdWriteReg(0x11, 0xB9);
    kdWriteMask(0x38, 0xC0, 0x40);
  } else if (info.bReg3CBit4 == 1 || weak) {  // case B: a VCR or a weak signal
    // The registers are saved only on entry into case B. Saving at each step would replace the
    // original values with the patched ones.
    if (!s_bVCRPatched) {
      s_bVCRPatched = 1;
      kdSetVyroLogicalPage(23);
      s_bySaved2C = kdReadIndexPort(0x2C);
      s_bySaved35 = kdReadIndexPort(0x35);
    }
    kdSetVyroLogicalPage(0);
    kdWriteReg(0x2D, 0x01);
    kdWriteMask(0x45, 0x40, 0x00);
    FilterFull();
    kdWriteMaskIndexPort(0x39, 0x04, 0x00);
    if (movie) movie->Disable();
    kdSetVyroLogicalPage(23);
    kdWriteMaskIndexPort(0x2C, 0x01, 0x00);
    kdWriteMaskIndexPort(0x35, 0x08, 0x00);
    Column column = kB1;
    // Bit 6 or 7 decides first, whatever the family. Otherwise bit 5 picks B2 and its absence B3:
    // bit 5 set with a 60 Hz standard gives kB2Sixty.
    if (info.bReg3CBit6 == 1 || info.bReg3CBit7 == 1) column = kB1;
    else if (info.bReg3CBit5 == 1) column = fifty ? kB2Fifty : kB2Sixty;
    else column = fifty ? kB3Fifty : kB3Sixty;
    WriteDecoder(kValues[column]);
  } else {  // case C: a normal signal
    RestorePage23();
    kdSetVyroLogicalPage(0);
    kdWriteReg(0x2D, 0x85);
    kdWriteMask(0x45, 0x40, 0x40);
    kdSetVyroLogicalPage(26);
    kdWriteMaskIndexPort(0x39, 0x04, 0x04);
    if (movie) movie->Enable();
    // Built at each step because the values for registers 0x11 and 0x33 depend on bReg3ABit4; the
    // order is that of kDecoder.
    const uint8_t c[9] = {0x00, uint8_t(info.bReg3ABit4 ? 0xB9 : 0x89), 0xCB, 0x4E, uint8_t(info.bReg3ABit4 ? 0x2D : 0x0E),
                          0xD0, 0xB8, 0x00, 0x86};
    WriteDecoder(c);
  }
}

void TWeakSignalHandler::SCARTFBPatch(uint32_t) {}
