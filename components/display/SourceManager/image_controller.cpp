// The image controller: image mode on the main or sub picture, and the effects' entry.
#include "image_controller.h"

#include <new>
#include <vector>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"

namespace {

// Shows a still image from frame memory in the main or sub picture and later puts the earlier
// buffers back. The controller tells the output's device about the change and leaves the work to
// TImageModeCont, while effect calls go to a second helper; both are made in Activate. The usual
// order is GetImageBufAddr, which saves the current buffer addresses, then EnterImageMode, which
// sets up the window, then ShowImage and at the end ExitImageMode. ShowImage relies on the pitch
// that EnterImageMode stored.
HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TImageController");
  return s_log;
}

const uint32_t kMainWindow = 0x50000;
const uint32_t kSubWindow = 0x50001;
const uint32_t kImageChannel = 0x10015;
const uint32_t kImageSignal = 0x2007B;

EOutputType OutputOf(uint32_t window) {
  // A window that is neither main nor sub is taken as the composite video output.
  return window == kMainWindow ? OUTPUT_MP : window == kSubWindow ? OUTPUT_PIP : OUTPUT_CVBSOUT;
}

template <class T>
T* Lookup(TIModuleService* service, const char* name, uint32_t iid) {
  void* p = nullptr;
  if (!service || ZU_FAILED(service->GetModule(name, iid, &p))) return nullptr;
  // The cast from void* is right only when iid belongs to T, so each caller must pass a matching
  // pair.
  return static_cast<T*>(p);
}

}  // namespace

// ------------------------------------------------------------------ image mode

uint32_t TImageModeCont::GetImageBufAddr(uint32_t window) {
  m_dwSavedWindow = window;
  // The main picture uses buffers 0 and 1, the sub picture 2 and 3. Call this before ShowImage:
  // afterwards the main picture's buffers hold the image's address, and ExitImageMode would
  // restore that.
  const uint32_t first = window == kMainWindow ? 0 : 2;
  kdGetFBAddr(first, &m_dwSavedFBAddr[0]);
  kdGetFBAddr(first + 1, &m_dwSavedFBAddr[1]);
  // Returns the lower of the two: for 0x200000 and 0x100000 it is 0x100000.
  return m_dwSavedFBAddr[0] < m_dwSavedFBAddr[1] ? m_dwSavedFBAddr[0] : m_dwSavedFBAddr[1];
}

uint8_t TImageModeCont::EnterImageMode(TIModuleService* service, uint32_t window, uint16_t width, uint16_t height,
                                       uint16_t pitch, TCustomWindow* customWindow) {
  m_pSourceManager = nullptr;
  TIWindow* wce = Lookup<TIWindow>(service, "hyx.window.wce", IID_TIWindow);
  TIMessageManager* messages = Lookup<TIMessageManager>(service, "hyx.messagemanager", IID_TIMessageManager);
  TIHXDHandler* hxd = Lookup<TIHXDHandler>(service, "hyx.hxdhandler", IID_TIHXDHandler);
  m_pSourceManager = Lookup<TISourceManager>(service, "hyx.sourcemanager", IID_TISourceManager);
  if (!wce || !messages || !hxd || !m_pSourceManager) return 0;
  // The main picture is covered by a blue screen while its window changes; ShowImage takes it away
  // once the image is in place.
  if (window == kMainWindow) TMessageSender(messages).SendBlueScreen(OUTPUT_MP, BLUESCREEN_IMAGEMODE, 1);
  else if (window != kSubWindow) return 0;
  // Without a filter the module writes are skipped, but the window is still set and image mode is
  // still entered.
  if (TIHXDFilter* filter = hxd->CreateFilter()) {
    for (uint32_t item : {kImageChannel, kImageSignal, 0xA0001u, window}) filter->Add(item);
    hxd->WriteModules(filter);
    filter->Release();
  }
  SetWinow(window, wce, width, height, pitch, customWindow);
  m_bImageMode = 1;
  return 1;
}

uint8_t TImageModeCont::SetWinow(uint32_t window, TIWindow* windowComponent, uint16_t width, uint16_t height,
                                 uint16_t pitch, TCustomWindow* customWindow) {
  const EOutputType output = window == kMainWindow ? OUTPUT_MP : OUTPUT_PIP;
  // The arguments are kept so that ChangeImageStyle can repeat this call; ShowImage also uses the
  // stored pitch.
  m_dwWindow = window;
  m_wWidth = width;
  m_wHeight = height;
  m_wPitch = pitch;
  m_pCustomWindow = customWindow;
  m_pWindow = windowComponent;
  TCustomTiming timing = {0, 0, width, height, 132, 22, 100, 100, pitch};
  m_WinPara.dwChannel = kImageChannel;
  m_WinPara.dwSignal = 0x20001;
  m_WinPara.dwFrameRate = 0x3000B;
  if (m_pSourceManager)
    if (TIDevice* device = m_pSourceManager->GetOuputDevice(output)) m_WinPara.dwStyle = device->GetStyle(output);
  m_WinPara.pDeviceRecord1 = nullptr;
  m_WinPara.pDeviceRecord2 = nullptr;
  m_WinPara.pCustomTiming = &timing;
  m_WinPara.bCustomTimingInterlace = 0;
  m_WinPara.pDeviceRecord3 = nullptr;
  m_WinPara.pCustomWindow = customWindow;
  if (windowComponent) {
    if (output == OUTPUT_MP) windowComponent->SetMPWindow(&m_WinPara);
    else windowComponent->SetPPWindow(&m_WinPara);
  }
  m_WinPara.pCustomTiming = nullptr;  // the record lived for the call only
  return 1;
}

uint8_t TImageModeCont::ChangeImageStyle() {
  // Repeating the call with the stored values makes SetWinow ask the device for its style again.
  // Outside image mode nothing is done, and the answer is still 1.
  if (m_bImageMode) SetWinow(m_dwWindow, m_pWindow, m_wWidth, m_wHeight, m_wPitch, m_pCustomWindow);
  return 1;
}

uint8_t TImageModeCont::ShowImage(TIModuleService* service, uint32_t window, uint32_t address, uint8_t mask,
                                  uint8_t c1, uint8_t c2, uint8_t c3) {
  HYX_LOG(Log(), HYX_LOG_INFO, "###########ShowImage: WinType:%d, Address:%x", window, address);
  // The line before the image is written below: it must not lie before the start of memory.
  if (address < m_wPitch) {
    // The subtraction further down is unsigned: address 0x400 with pitch 0x800 would wrap to
    // 0xFFFFFC00.
    HYX_LOG(Log(), HYX_LOG_SEVERE, "ShowImage: no line of %u bytes before address %x", m_wPitch, address);
    return 0;
  }
  kdSetVyroLogicalPage(16);
  kdWriteBit(0x17, 0x40, 0);
  const bool main = window == kMainWindow;
  if (main) {
    kdSetVyroOff(0x40);
    // Both buffers get the same address, so the image is shown whichever of them is in use.
    kdSetFBAddr(0, address);
    kdSetFBAddr(1, address);
    kdSetVyroOn(0x40);
  } else {
    uint32_t which = 0;
    if (!service || ZU_FAILED(service->GetDwordValue("PIPDisplayWindow", &which))) return 0;
    // The row is chosen by the setting "PIPDisplayWindow" and holds that window's two buffers: 2
    // selects 5 and 0x12. The check below keeps the index within the four rows.
    static const uint8_t kBuffers[4][2] = {{2, 3}, {4, 0x11}, {5, 0x12}, {6, 0x13}};
    if (which > 3) return 0;
    HYX_LOG(Log(), HYX_LOG_INFO, "ShowImage:plane: %d, Address:%x", kBuffers[which][0], address);
    kdSetFBAddr(kBuffers[which][0], address);
    kdSetFBAddr(kBuffers[which][1], address);
  }
  // With mask 0 these registers keep what they held; c1, c2 and c3 are then ignored.
  if (mask) {
    hyxSetVyroOn(0x01);
    kdSetVyroLogicalPage(25);
    kdWriteMaskIndexPort(0x51, 0x1F, c1);
    kdWriteMaskIndexPort(0x52, 0x1F, c2);
    kdWriteMaskIndexPort(0x53, 0x1F, c3);
    kdWriteMaskIndexPort(0x50, 0x03, 0x03);
  }
  // Fills the line just before the image with 0x00 and 0x80 in turn. With address 0x100000 and
  // pitch 0x800 it starts at 0xFF800. A pitch of 0 leaves no line to write.
  if (m_wPitch) {
    std::vector<uint8_t> line(m_wPitch);
    for (size_t i = 0; i < line.size(); i++) line[i] = (i & 1) ? 0x80 : 0x00;
    kdVeltraWrite(address - m_wPitch, 1, line.data(), m_wPitch);
  }
  const uint8_t bit = main ? 0x80 : 0x20;
  // The mask branch leaves page 25 selected, so page 16 must be chosen again before its registers
  // are written.
  kdSetVyroLogicalPage(16);
  kdWriteBit(0x03, bit, 0);
  // The bit goes low, high and low again, with a pause after each of the first two writes so that
  // each level lasts a while.
  kdSleep(5);
  kdWriteBit(0x03, bit, 1);
  kdSleep(5);
  kdWriteBit(0x03, bit, 0);
  kdSetVyroLogicalPage(16);
  kdWriteBit(0x17, 0x40, 1);
  if (TIMessageManager* messages = Lookup<TIMessageManager>(service, "hyx.messagemanager", IID_TIMessageManager)) {
    TMessageSender sender(messages);
    const EOutputType output = main ? OUTPUT_MP : OUTPUT_PIP;
    // Sent last, after the new addresses are set, so the blue screen covers the change.
    sender.SendBlueScreen(output, BLUESCREEN_SIGNALSTATUS, 0);
    sender.SendBlueScreen(output, BLUESCREEN_IMAGEMODE, 0);
  }
  return 1;
}

uint8_t TImageModeCont::ExitImageMode(uint32_t window) {
  if (window != kMainWindow && window != kSubWindow) return 0;
  m_bImageMode = 0;
  // One pair of addresses is kept, for the window last passed to GetImageBufAddr. Leaving the
  // other window ends image mode but does not touch the buffers.
  if (window == m_dwSavedWindow) {
    const uint32_t first = window == kMainWindow ? 0 : 2;
    kdSetFBAddr(first, m_dwSavedFBAddr[0]);
    kdSetFBAddr(first + 1, m_dwSavedFBAddr[1]);
  }
  return 1;
}

// ------------------------------------------------------------------ the controller

TImageController::~TImageController() {
  delete m_pImageModeCont;
  delete m_pEffectCont;
}

ZuResult TImageController::Activate(TIModuleService* service) {
  m_pModuleService = service;
  m_pSourceManager = Lookup<TISourceManager>(service, "hyx.sourcemanager", IID_TISourceManager);
  if (!m_pSourceManager) {
    HYX_LOG(Log(), HYX_LOG_FATAL, "Get module hyx.sourcemanager failed!");
    return ZU_E_FAIL;
  }
  // Existing helpers are kept on a repeated activation, and with them the saved addresses and
  // window values.
  if (!m_pImageModeCont) m_pImageModeCont = new (std::nothrow) TImageModeCont;
  if (!m_pEffectCont) m_pEffectCont = new (std::nothrow) TPicViewEffectCont;
  return m_pImageModeCont && m_pEffectCont ? ZU_OK : ZU_E_OUTOFMEMORY;
}

ZuResult TImageController::DeActivate() {
  delete m_pImageModeCont;
  delete m_pEffectCont;
  // The pointers are cleared because the destructor deletes them too, and because the other
  // methods test them before use.
  m_pImageModeCont = nullptr;
  m_pEffectCont = nullptr;
  return ZU_OK;
}

uint32_t TImageController::GetImageBufAddr(uint32_t window) {
  return m_pImageModeCont ? m_pImageModeCont->GetImageBufAddr(window) : 0;
}

void TImageController::TellDevice(uint32_t window, uint8_t on) {
  const EOutputType output = OutputOf(window);
  // Uses the source manager without a test, so the callers check it first. An output without a
  // device is passed over.
  if (TIDevice* device = m_pSourceManager->GetOuputDevice(output)) device->SetImageModeStatus(output, on);
}

uint8_t TImageController::EnterImageMode(uint32_t window, uint16_t width, uint16_t height, uint16_t pitch,
                                         TCustomWindow* customWindow) {
  if (!m_pSourceManager || !m_pImageModeCont) return 0;
  // The device is told first, so it already knows of image mode when SetWinow asks it for its
  // style.
  TellDevice(window, 1);
  return m_pImageModeCont->EnterImageMode(m_pModuleService, window, width, height, pitch, customWindow);
}

uint8_t TImageController::ExitImageMode(uint32_t window) {
  if (!m_pSourceManager || !m_pImageModeCont) return 0;
  TellDevice(window, 0);
  return m_pImageModeCont->ExitImageMode(window);
}

uint8_t TImageController::ShowImage(uint32_t window, uint32_t address, uint8_t mask, uint8_t c1, uint8_t c2,
                                    uint8_t c3) {
  return m_pImageModeCont ? m_pImageModeCont->ShowImage(m_pModuleService, window, address, mask, c1, c2, c3) : 0;
}

uint32_t TImageController::PicViewEffectStart(_tagEffect effect, uint16_t* parameters) {
  // The effect methods give 0 when there is no helper, that is before activation and after
  // DeActivate.
  return m_pEffectCont ? m_pEffectCont->Start(effect, parameters) : 0;
}

uint32_t TImageController::PicViewEffectOut(_tagEffect effect, uint16_t* parameters) {
  return m_pEffectCont ? m_pEffectCont->Out(effect, parameters) : 0;
}

uint32_t TImageController::PicViewEffectIn(_tagEffect effect, uint16_t* parameters) {
  return m_pEffectCont ? m_pEffectCont->In(effect, parameters) : 0;
}

uint32_t TImageController::PicViewEffectEnd(_tagEffect effect, uint16_t*) {
  // Ending an effect needs its kind alone; the parameters are not passed on.
  return m_pEffectCont ? m_pEffectCont->End(effect) : 0;
}
