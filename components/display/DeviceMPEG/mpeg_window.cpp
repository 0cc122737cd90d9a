// The MPEG video path's windows: the requests of the main picture, the data-broadcast OSD plane,
// the sub picture and the composite output, the custom window areas, the position inside the
// data-broadcast screen and the signal timing.
#include <string.h>

#include "display/image.h"
#include "veltra_pro.h"

namespace {

// These two values mark an input that is not connected; SetWindow skips the outputs fed by it.
const uint32_t kNoChannel = 0x10000;
const uint32_t kNoCVBSOutChannel = 0xB0014;
const uint32_t kStyleWithoutAspect = 0x9000B;  // the window is set without aspect and position
const uint16_t kCaptureRatio = 965;

// The OSD plane code of an OSD plane number: planes 4 to 6 give 0 to 2, any other 3.
uint32_t OSDPlaneCode(uint8_t plane) { return plane >= 4 && plane <= 6 ? uint32_t(plane - 4) : 3; }

}  // namespace

void TVeltraPro::FillCustomTiming() {
  uint32_t h = 0, v = 0;
  GetMPegCompatibleTiming(&h, &v);
  m_CustomTiming.wHTotal = uint16_t(m_dwMPEGHTotal);
  m_CustomTiming.wVTotal = uint16_t(m_dwMPEGVTotal);
  m_CustomTiming.wHActive = uint16_t(m_dwHTotal);
  // An interlaced picture is described by the lines of one field, rounded up: 576 gives 288 and
  // 575 gives 288 too. Progressive pictures keep the full height.
  m_CustomTiming.wVActive = uint16_t(m_bProgressive ? m_dwVTotal : (m_dwVTotal + 1) / 2);
  m_CustomTiming.wHSToHDE = uint16_t(h);
  m_CustomTiming.wVSToVDE = uint16_t(v);
  m_CustomTiming.ucHResPercentage = 100;
  m_CustomTiming.ucVResPercentage = 100;
  m_CustomTiming.wPitch = 0;
}

// Without a usable decoded size (none yet: the first enable; or wider than the chain takes) a
// picture is set with the standard 576-line timing, as progressive.
void TVeltraPro::UseStandardTimingWithoutSize(_TWindowParameter* parameter) {
  // Zero in either direction or a width above 1920 makes the size unusable; 1920 itself still
  // passes.
  if (m_CustomTiming.wHActive != 0 && m_CustomTiming.wHActive <= 1920 && m_CustomTiming.wVActive != 0) return;
  m_CustomTiming = {720, 576, 720, 576, 132, 44, 100, 100, 0};
  // The replacement timing has all 576 lines in one frame, so the interlace flag is cleared
  // whatever the stream's scan type is. Callers must set the flag before this call, or they would
  // overwrite it.
  parameter->bCustomTimingInterlace = 0;
}

// Stores where the window was really placed after a successful request: index 1 is the main
// picture, 0 the sub picture. Each of the three queries stands alone, and one that fails leaves
// the earlier values in place.
void TVeltraPro::ReadBack(TIWindow* wce, unsigned which) {
  TDispWindow display = {};
  TCapWindow capture = {};
  TWinKey key = {};
  if (wce->GetDisplayWindow(which, &display))
    m_aDispWin[which] = {{display.wHStart, display.wHEnd, display.wVStart, display.wVEnd, display.wHZoom, display.wVZoom}};
  if (wce->GetCaptureWindow(which, &capture))
    m_aCapWin[which] = {{capture.wHStart, capture.wHEnd, capture.wVStart, capture.wVEnd, capture.wHZoom, capture.wVZoom}};
  if (wce->GetWindowKey(which, &key)) {
    m_aWinKey[which][0] = key.wHStart;
    m_aWinKey[which][1] = key.wHEnd;
    m_aWinKey[which][2] = key.wVStart;
    m_aWinKey[which][3] = key.wVEnd;
  }
}

ZuResult TVeltraPro::SetWindow() {
  // One enabled output in image mode is enough to hand the whole layout over, and the function
  // returns from inside the loop. None of the requests below are made then, not even for outputs
  // that are not in image mode.
  for (unsigned o = 0; o <= OUTPUT_CVBSOUT; o++) {
    if (!m_abOutputEnable[o] || !m_abImageMode[o]) continue;
    // The image controller lays out every output in image mode; nothing else is done.
    TIImageController* image = nullptr;
    if (!m_pModuleService || ZU_FAILED(m_pModuleService->GetModule("hyx.image", IID_TIImageController,
                                                                   reinterpret_cast<void**>(&image))) ||
        !image) {
      HYX_LOG(MpegLog(), HYX_LOG_FATAL, "get hyx.image failed");
      return 1;
    }
    image->ChangeImageStyle();
    return ZU_OK;
  }
  // With neither the video channel nor a composite input there is nothing to show, so no module is
  // looked up.
  if (m_dwChannel == kNoChannel && m_dwCVBSOutInputChannel == kNoCVBSOutChannel) return ZU_E_FAIL;
  TISourceManager* sourceManager = nullptr;
  TIWindow* wce = nullptr;
  TIMessageManager* messages = nullptr;
  if (!m_pModuleService || !TComponentCommon::GetUniqueModule(m_pModuleService, &sourceManager, &wce, &messages))
    return ZU_E_FAIL;
  TMessageSender sender(messages);
  // One object serves all three requests in turn. A field that a later block does not set keeps
  // what an earlier one left, so new fields must be set or reset with the following blocks in
  // mind.
  _TWindowParameter parameter;

  // A signal inside the range is kept, 0x20000 included, and is not derived again when the size
  // changes; SetVeltraProMode clears it to 0 for that reason.
  if (m_dwSignal < 0x20000 || m_dwSignal > 0x30000) {
    m_dwSignal = GetMpegCompatibleSignal();
    HYX_LOG(MpegLog(), HYX_LOG_INFO, "In TVeltraPro::SetWindow , GetMpegCompatibleSignal = %x", unsigned(m_dwSignal));
  }
  parameter.dwChannel = m_dwChannel;
  parameter.dwSignal = m_dwSignal;
  parameter.dwFrameRate = GetFramerate();
  // Without a recognised signal the request carries the default signal and rate together.
  // m_dwSignal keeps its value, so the device still shows that nothing was recognised.
  if (m_dwSignal == 0x20001 || m_dwSignal == 0x20000) {
    parameter.dwSignal = GetDefaultSignal();
    parameter.dwFrameRate = GetDefaultFrameRate();
  }
  parameter.pCustomWindow = nullptr;

  bool mainSet = false;
  if (m_dwChannel != kNoChannel && Running(OUTPUT_MP)) {
    parameter.pCustomWindow = m_abCustomWindow[0] ? &m_aCustomWindow[0] : nullptr;
    parameter.dwStyle = m_adwWinStyle[OUTPUT_MP];
    m_AspectInfo.dwDisplayWidth = m_dwHTotal;
    m_AspectInfo.dwDisplayHeight = m_dwVTotal;
    // The records are passed as pointers to members, not to locals, so they remain valid after
    // this function returns.
    parameter.pDeviceRecord2 = &m_AspectInfo;
    // The position inside the broadcast screen matters only while one of the two data services is
    // on; otherwise null is passed.
    parameter.pDeviceRecord1 = (m_bMHEGOn || m_bBMLOn) ? &m_DisplayWinPos : nullptr;
    if (parameter.dwStyle == kStyleWithoutAspect) {
      parameter.pDeviceRecord1 = nullptr;
      parameter.pDeviceRecord2 = nullptr;
    }
    FillCustomTiming();
    parameter.bCustomTimingInterlace = m_bProgressive ? 0 : 1;
    // The order of these steps matters: the timing is filled first, the flag follows the scan
    // type, and then both may be replaced by the standard timing.
    UseStandardTimingWithoutSize(&parameter);
    parameter.pCustomTiming = &m_CustomTiming;
    TCaptureSize capture = {kCaptureRatio, kCaptureRatio};
    if (!wce->SetMPCaptureSize(&capture)) HYX_LOG(MpegLog(), HYX_LOG_WARNING, "SetMPCaptureSize Failed");
    if (wce->SetMPWindow(&parameter)) {
      mainSet = true;
      ReadBack(wce, 1);
    } else {
      HYX_LOG(MpegLog(), HYX_LOG_WARNING,
              "TVeltraPro::pWCE->SetMPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)parameter.dwFrameRate,
              (unsigned long)parameter.dwStyle);
      // A refused window is reported by message, and the remaining outputs are still tried.
      sender.SendSetWindowFailed(OUTPUT_MP, this);
    }
    // The OSD plane is set only after the main window was accepted in this same call, and it takes
    // over that window's style and aspect record.
    if (m_bMHEGOn && mainSet) {
      _TOSDParameter osd;
      osd.dwStyle = m_adwWinStyle[OUTPUT_MP];
      osd.pAspectInfo = &m_AspectInfo;
      osd.dwAddress = m_dwMHEGOSDAddr * 16;
      osd.dwPlane = OSDPlaneCode(m_ucMHEGOSDPlane);
      osd.ucDepth = 8;
      osd.dwLineLength = 720;
      // The plane is always requested as 720x576, whatever the size of the video.
      osd.wWidth = 720;
      osd.wHeight = 576;
      osd.dwReserved = 0;
      TCaptureSize osdCapture = {kCaptureRatio, kCaptureRatio};
      if (!wce->SetOSDCaptureSize(&osdCapture)) HYX_LOG(MpegLog(), HYX_LOG_WARNING, "SetOSDCaptureSize Failed");
      if (!wce->SetOSDWindow(&osd)) HYX_LOG(MpegLog(), HYX_LOG_WARNING, "SetOSDWindow Failed");
    }
  }

  // The sub picture uses the same channel and signal as the main one. The timing is filled again
  // because this block may run when the main picture does not.
  if (m_dwChannel != kNoChannel && Running(OUTPUT_PIP)) {
    parameter.pCustomWindow = m_abCustomWindow[1] ? &m_aCustomWindow[1] : nullptr;
    parameter.dwStyle = m_adwWinStyle[OUTPUT_PIP];
    FillCustomTiming();
    parameter.bCustomTimingInterlace = m_bProgressive ? 0 : 1;
    UseStandardTimingWithoutSize(&parameter);
    parameter.pCustomTiming = &m_CustomTiming;
    if (wce->SetPPWindow(&parameter) == 1) {
      ReadBack(wce, 0);
    } else {
      HYX_LOG(MpegLog(), HYX_LOG_WARNING,
              "TVeltraPro::pWCE->SetPPWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)parameter.dwFrameRate,
              (unsigned long)m_adwWinStyle[OUTPUT_PIP]);
      sender.SendSetWindowFailed(OUTPUT_PIP, this);
    }
  }

  // The composite output has its own input channel, so it can be set even when the main and sub
  // pictures have none.
  if (m_dwCVBSOutInputChannel != kNoCVBSOutChannel && Running(OUTPUT_CVBSOUT)) {
    uint32_t h = 0, v = 0;
    GetMPegCompatibleTiming(&h, &v);
    // The rate comes from the composite column and may differ from the picture's own: code 7
    // progressive is 0x3000A on the main picture but 0x3000B here.
    const uint32_t rate = CVBSOutRate(m_dwFrameRateCode);
    m_CVBSOutParameter.dwOutputSignal = sourceManager->GetCVBSOutOutputSignal();
    m_CVBSOutParameter.dwOutputRate = rate;
    m_CVBSOutParameter.dwMapSignal = GetMpegCompatibleSignal();
    m_CVBSOutParameter.dwMapRate = rate;
    m_CVBSOutParameter.wDisplayWidth = uint16_t(m_dwHTotal);
    // The height is passed undivided for interlaced pictures too; bProgressive tells the scan
    // type.
    m_CVBSOutParameter.wDisplayHeight = uint16_t(m_dwVTotal);
    m_CVBSOutParameter.wHTotal = uint16_t(m_dwMPEGHTotal);
    m_CVBSOutParameter.wVTotal = uint16_t(m_dwMPEGVTotal);
    m_CVBSOutParameter.wHSToHDE = uint16_t(h);
    m_CVBSOutParameter.wVSToVDE = uint16_t(v);
    m_CVBSOutParameter.bProgressive = m_bProgressive;
    parameter.pDeviceRecord3 = &m_CVBSOutParameter;
    HYX_LOG(MpegLog(), HYX_LOG_INFO, "dwMapSignal = %x, dwMapRate =[%x]\n", unsigned(m_CVBSOutParameter.dwMapSignal),
            unsigned(rate));
    HYX_LOG(MpegLog(), HYX_LOG_INFO, "HTotal from Qor = %x, VTotal from Qor =[%x]\n", unsigned(m_dwMPEGHTotal),
            unsigned(m_dwMPEGVTotal));
    if (!wce->SetCVBSOutWindow(&parameter)) {
      HYX_LOG(MpegLog(), HYX_LOG_WARNING,
              "TVeltraPro::pWCE->SetCVBSOutWindow() Failed,channel:0x%08lX, signal:0x%08lX, framerate:0x%08lX, "
              "style:0x%08lX",
              (unsigned long)m_dwChannel, (unsigned long)m_dwSignal, (unsigned long)parameter.dwFrameRate,
              (unsigned long)m_adwWinStyle[OUTPUT_CVBSOUT]);
      sender.SendSetWindowFailed(OUTPUT_CVBSOUT, this);
    }
  }
  // Success here means that the requests were made. A window that was refused shows only in the
  // log and in the message sent.
  return ZU_OK;
}

ZuResult TVeltraPro::SetCustomWindowParameter(uint8_t output, void* area) {
  // Output 0 is the main picture's record, output 1 the sub picture's; the composite output has none.
  if (output > OUTPUT_PIP) return ZU_E_FAIL;
  if (!area) {
    // A null area removes the custom window. SetWindow is not called, so the picture keeps its
    // place until the next update, and the result is 1 rather than ZU_OK.
    memset(&m_aCustomWindow[output], 0, sizeof m_aCustomWindow[output]);
    m_abCustomWindow[output] = 0;
    return 1;
  }
  // The caller must supply a whole record, as its full size is copied; the memory is not needed
  // afterwards.
  memcpy(&m_aCustomWindow[output], area, sizeof m_aCustomWindow[output]);
  m_abCustomWindow[output] = 1;
  SetWindow();
  return ZU_OK;
}

ZuResult TVeltraPro::SetDisplayWinPos(_tagWinLocation* location) {
  if (!location) return ZU_E_POINTER;
  // The record is allocated on the first call and overwritten by later ones.
  if (!m_pWinLocation) m_pWinLocation = new _tagWinLocation;
  *m_pWinLocation = *location;
  const uint16_t* w = location->w;
  // The words are reordered for the window request, and word 0 is not used. This only stores the
  // position: it reaches the screen at the next SetWindow with a data service on.
  m_DisplayWinPos = {w[1], w[3], w[5], w[6], w[2], w[4]};
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "SetDisplayWinPos %x %x %x %x %x %x", unsigned(int32_t(int16_t(w[1]))),
          unsigned(int32_t(int16_t(w[3]))), unsigned(w[4]), unsigned(w[2]), unsigned(w[6]), unsigned(w[5]));
  return ZU_OK;
}

ZuResult TVeltraPro::GetSignalTiming(void* record, uint8_t) {
  if (!record) return 1;
  uint32_t h = 0, v = 0;
  GetMPegCompatibleTiming(&h, &v);
  // The first six fields only: the percentages and what follows stay as the caller had them.
  const uint16_t values[6] = {uint16_t(m_dwHTotal), uint16_t(m_dwVTotal), uint16_t(m_dwHTotal),
                              uint16_t(m_bProgressive ? m_dwVTotal : (m_dwVTotal + 1) / 2), uint16_t(h), uint16_t(v)};
  // The caller's buffer must hold at least 12 bytes. Interlaced 720x576, coded with 576 lines,
  // gives 720, 576, 720, 288, 128 and 21.
  memcpy(record, values, sizeof values);
  return ZU_OK;
}
