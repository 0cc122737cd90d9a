// The analog decoder's motion and VCR adaptation: while the detected colour system is stable and
// the main picture is on, every tick reads the decoder's motion, noise and level measurements and
// retunes its filters per colour system. A still, clean, low-level picture held for 25 ticks gets
// the hold settings.
#include "hyxrt/hyx_conn.h"
#include "parvo.h"

namespace {

const uint8_t kRunTicks = 6;
const uint8_t kHoldTicks = 25;
// The page-13 registers a VCR source saves and restores, in order.
const uint8_t kVCRRegisters[8] = {0x02, 0x11, 0x17, 0x33, 0x35, 0x36, 0x38, 0x88};

// Runs of ticks with a low and a high NTSC noise reading, and of ticks meeting the hold condition.
uint8_t s_ucLowRunCount, s_ucHighRunCount, s_ucHoldCount;

}  // namespace

void TParvoMotion::ResetStatics() { s_ucLowRunCount = s_ucHighRunCount = s_ucHoldCount = 0; }

ZuResult TParvoMotion::ProcessEvent(TTMessage* message) {
  if (!message || message->GetMessageType() != MSG_TIMER) return ZU_E_FAIL;
  MotionDetect();
  return ZU_OK;
}

void TParvoMotion::ParvoPALAdjustPatch(uint8_t value) {
  kdSetVyroLogicalPage(12);
  kdWriteLogicalMask(0x42, 0x7F, value);
}

void TParvoMotion::ParvoNTSCAdjustPatch(uint8_t value) {
  kdSetVyroLogicalPage(51);
  kdWriteLogicalMask(0x01, 0x1F, value);
}

void TParvoMotion::VCRParaSave(uint8_t save) {
  kdSetVyroLogicalPage(13);
  for (unsigned i = 0; i < 8; i++) {
    if (save)
      m_aucVCRPara[i] = kdReadReg(kVCRRegisters[i]);
    else
      kdWriteReg(kVCRRegisters[i], m_aucVCRPara[i]);
  }
}

void TParvoMotion::MotionDetect() {
  if (!m_pDevice->IsOutputEnable(OUTPUT_MP) || !m_pModeDetection || !m_pModeDetection->GetSignalStable()) return;
  kdSetVyroLogicalPage(12);
  const unsigned m = kdReadLogicalReg(0x37);
  const unsigned t1 = kdReadLogicalReg(0x9E) + 3u;
  const unsigned t2 = kdReadLogicalReg(0x9F) + 3u;
  kdSetVyroLogicalPage(23);
  const unsigned n3E = kdReadLogicalReg(0x3E);
  const unsigned n3D = kdReadLogicalReg(0x3D);
  const unsigned n3C = kdReadLogicalReg(0x3C);
  const unsigned n = (n3E & 0x03) * 65536u + n3D * 256u + n3C;
  kdSetVyroLogicalPage(12);
  const unsigned v = kdReadLogicalReg(0x34) * 256u + kdReadLogicalReg(0x35);

  if (m_pDevice->GetSignal() == PARVO_NTSC) {
    kdSetVyroLogicalPage(13);
    if (kdReadLogicalReg(0x7F) < 9) {
      if (s_ucLowRunCount < 0xFF) s_ucLowRunCount++;
      s_ucHighRunCount = 0;
      if (s_ucLowRunCount >= kRunTicks) {
        kdSetVyroLogicalPage(51);
        kdWriteLogicalMask(0x09, 0xC0, m_pDevice->GetChannel() == kParvoRFChannel ? 0x40 : 0x80);
      }
    } else {
      if (s_ucHighRunCount < 0xFF) s_ucHighRunCount++;
      s_ucLowRunCount = 0;
      if (s_ucHighRunCount >= kRunTicks) {
        kdSetVyroLogicalPage(51);
        kdWriteLogicalMask(0x09, 0xC0, 0x00);
      }
    }
  }

  if (n < 49 && m >= 65 && v < 257) {
    if (s_ucHoldCount < 0xFF) s_ucHoldCount++;
  } else {
    s_ucHoldCount = 0;
  }
  if (s_ucHoldCount >= kHoldTicks) {
    s_ucHoldCount = kHoldTicks;
    ParvoPALAdjustPatch(16);
    if (m_pDevice->GetSignal() == PARVO_PAL) {
      kdSetVyroLogicalPage(12);
      kdWriteLogicalMask(0x05, 0x02, 0x00);
      kdWriteLogicalReg(0x40, 0x11);
    } else if (m_pDevice->GetSignal() == PARVO_NTSC) {
      kdSetVyroLogicalPage(12);
      kdWriteLogicalReg(0x40, 0x11);
    }
    return;
  }

  if (m_pDevice->GetSignal() == PARVO_NTSC) {
    kdSetVyroLogicalPage(12);
    kdWriteLogicalMask(0x41, 0xFF, m < 48 ? 0x00 : 0x64);
    kdWriteLogicalMask(0x42, 0xFF, m < 48 ? 0x04 : 0x0C);
  } else if (m_pDevice->GetSignal() == PARVO_PAL) {
    kdSetVyroLogicalPage(51);
    if (v >= 2817) {
      kdWriteLogicalMask(0x09, 0xC0, 0xC0);
      kdWriteLogicalMask(0x00, 0x08, 0x00);
    } else if (v >= 769) {
      kdWriteLogicalMask(0x09, 0xC0, 0x80);
      kdWriteLogicalMask(0x00, 0x08, 0x08);
    } else {
      kdWriteLogicalMask(0x09, 0xC0, 0x00);
      kdWriteLogicalMask(0x00, 0x08, 0x08);
    }
  }
  if (m_pDevice->GetSignal() == PARVO_PAL) {
    kdSetVyroLogicalPage(12);
    kdWriteLogicalMask(0x05, 0x02, 0x02);
    kdWriteLogicalReg(0x40, 0x23);
  }
  if (m_pDevice->GetSignal() == PARVO_NTSC) {
    kdSetVyroLogicalPage(12);
    kdWriteLogicalReg(0x40, 0x21);
  }
  const uint32_t s = m_pDevice->GetSignal();
  if (s == PARVO_PAL || s == PARVO_PALCN) ParvoPALAdjustPatch(m < t1 ? 3 : m < t2 ? 4 : 5);
  if (s == PARVO_NTSC || s == PARVO_PALM || s == PARVO_PALCN)
    ParvoNTSCAdjustPatch(m < 37 ? 0 : m >= 84 ? 8 : uint8_t((m - 36) / 6));
}
