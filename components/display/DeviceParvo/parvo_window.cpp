// The analog video decoder's windows: the main and sub picture requests, the custom window area
// and the signal timing. The composite output gets no window from this device.
#include <string.h>

#include "parvo.h"

namespace {

// While m_dwChannel holds this value, SetWindow fails before it touches any window.
const uint32_t kNoChannel = 0x10000;
const uint16_t kCaptureH = 970;
const uint16_t kCaptureV = 980;

}  // namespace

// Index 1 is the main picture and 0 the sub picture, as SetWindow passes them. The three reads are
// independent: one that fails leaves its own cached entry at the earlier values, while the others
// are still refreshed.
void Parvo::ReadBack(unsigned which) {
  TDispWindow display = {};
  TCapWindow capture = {};
  TWinKey key = {};
  if (pWCE->GetDisplayWindow(which, &display))
    m_aDispWin[which] = {{display.wHStart, display.wHEnd, display.wVStart, display.wVEnd, display.wHZoom, display.wVZoom}};
  if (pWCE->GetCaptureWindow(which, &capture))
    m_aCapWin[which] = {{capture.wHStart, capture.wHEnd, capture.wVStart, capture.wVEnd, capture.wHZoom, capture.wVZoom}};
  if (pWCE->GetWindowKey(which, &key)) {
    m_aWinKey[which][0] = key.wHStart;
    m_aWinKey[which][1] = key.wHEnd;
    m_aWinKey[which][2] = key.wVStart;
    m_aWinKey[which][3] = key.wVEnd;
  }
}

// Programs the window of each running output from one shared parameter block. ZU_E_FAIL means only
// that there was no channel or no window engine; a window that could not be set is logged and
// announced with a message, and the result is still ZU_OK.
ZuResult Parvo::SetWindow() {
  if (m_dwChannel == kNoChannel || !pWCE) return ZU_E_FAIL;
  TMessageSender sender(m_pMessageManager);
  _TWindowParameter parameter;
  parameter.dwChannel = m_dwChannel;
  parameter.dwSignal = m_dwCurSignal;
  parameter.dwFrameRate = m_dwFrameRate;
  parameter.pCustomWindow = m_bCustomWindow ? &m_aCustomWindow : nullptr;
  if (!(m_dwCurSignal != PARVO_NO_SIGNAL && m_dwCurSignal != PARVO_UNKNOWN)) {
    // No system yet: the window of the last trial's rate, else of the region's default.
    parameter.dwFrameRate = m_dwWinFrameRate ? m_dwWinFrameRate : GetDefaultFrameRate();
    // The signal is derived from the substituted rate so that the two agree: kParvoRate60 gives
    // NTSC, every other rate gives PAL.
    parameter.dwSignal = parameter.dwFrameRate == kParvoRate60 ? PARVO_NTSC : PARVO_PAL;
  }

  if (Running(OUTPUT_MP)) {
    uint32_t style = m_adwStyle[OUTPUT_MP];
    // The WSS style replaces only the local copy. m_adwStyle keeps WSS_AUTO_STYLE, so the next
    // call asks again, and a failed query passes the automatic style on unchanged.
    if (m_pWSS && style == WSS_AUTO_STYLE) {
      uint32_t wss = style;
      if (!ZU_FAILED(m_pWSS->GetStyle(&wss))) {
        HYX_LOG(ParvoLog(), HYX_LOG_INFO, "The style %x has been change to WSS %x!\n", unsigned(style), unsigned(wss));
        style = wss;
      }
    }
    parameter.dwStyle = style;
    TCaptureSize capture = {kCaptureH, kCaptureV};
    // The capture size goes in before the window request. A failure here is only logged and the
    // window is still attempted.
    if (!pWCE->SetMPCaptureSize(&capture)) HYX_LOG(ParvoLog(), HYX_LOG_WARNING, "Parvo SetMPCaptureSize Failed");
    if (pWCE->SetMPWindow(&parameter) == 1) {
      ReadBack(1);
    } else {
      HYX_LOG(ParvoLog(), HYX_LOG_SEVERE,
              "Parvo::pWCE->SetMPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwCurSignal, (unsigned long)m_dwFrameRate,
              (unsigned long)m_adwStyle[OUTPUT_MP]);
      sender.SendSetWindowFailed(OUTPUT_MP, this);
    }
  }
  if (Running(OUTPUT_PIP)) {
    // The block still carries the main picture's style if that output ran, so it must be
    // overwritten here. The sub picture uses its stored style without the WSS lookup.
    parameter.dwStyle = m_adwStyle[OUTPUT_PIP];
    if (pWCE->SetPPWindow(&parameter) == 1) {
      ReadBack(0);
    } else {
      HYX_LOG(ParvoLog(), HYX_LOG_SEVERE,
              "Parvo::pWCE->SetPPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwCurSignal, (unsigned long)m_dwFrameRate,
              (unsigned long)m_adwStyle[OUTPUT_PIP]);
      sender.SendSetWindowFailed(OUTPUT_PIP, this);
    }
  }
  return ZU_OK;
}

// A null area clears the custom window and returns 1 without calling SetWindow, so the change
// shows at the next SetWindow. The first argument is ignored.
ZuResult Parvo::SetCustomWindowParameter(uint8_t, void* area) {
  if (!area) {
    memset(&m_aCustomWindow, 0, sizeof m_aCustomWindow);
    m_bCustomWindow = 0;
    return 1;
  }
  // The area is copied, so the caller may drop its buffer afterwards; it must hold at least sizeof
  // m_aCustomWindow bytes. SetWindow's result is not passed on: without a channel the area stays
  // stored and is used by the next successful call.
  memcpy(&m_aCustomWindow, area, sizeof m_aCustomWindow);
  m_bCustomWindow = 1;
  SetWindow();
  return ZU_OK;
}

ZuResult Parvo::GetSignalTiming(void* record, uint8_t) {
  if (!record || !pWCE) return ZU_E_FAIL;
  // Without a detected system or a frame rate the record is zeroed and the call still succeeds, so
  // callers must tell "no timing" from the zeros, not from the result.
  if (m_dwCurSignal == PARVO_NO_SIGNAL || m_dwCurSignal == PARVO_UNKNOWN || m_dwCurSignal == 0 || m_dwFrameRate == 0) {
    memset(record, 0, sizeof(TCustomTiming));
    return ZU_OK;
  }
  pWCE->GetStandardTiming(m_dwCurSignal, m_dwFrameRate, static_cast<TCustomTiming*>(record));
  return ZU_OK;
}
