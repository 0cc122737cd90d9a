// The image controller, module "hyx.image": a picture output shown as a still image from chip
// memory (image mode), and the picture viewer's transition effects (TPicViewEffectCont).
#pragma once

#include "display/component_common.h"
#include "display/image.h"
#include "pic_view_effect.h"
#include "zuno/zuno_obj_imp.h"

// The image-mode state: the saved frame buffers, the image's geometry and the window it asks for.
class TImageModeCont {
 public:
  // Virtual, so that deleting a derived object through a TImageModeCont pointer runs the derived
  // destructor as well.
  virtual ~TImageModeCont() {}

  uint32_t GetImageBufAddr(uint32_t window);
  uint8_t EnterImageMode(TIModuleService* service, uint32_t window, uint16_t width, uint16_t height, uint16_t pitch,
                         TCustomWindow* customWindow);
  uint8_t ExitImageMode(uint32_t window);
  uint8_t ShowImage(TIModuleService* service, uint32_t window, uint32_t address, uint8_t mask, uint8_t c1, uint8_t c2,
                    uint8_t c3);
  uint8_t ChangeImageStyle();
  uint8_t SetWinow(uint32_t window, TIWindow* windowComponent, uint16_t width, uint16_t height, uint16_t pitch,
                   TCustomWindow* customWindow);

  _TWindowParameter m_WinPara;
  uint8_t m_bImageMode = 0;
  // Starts at 1, the same value TImageController::GetImageQStatus answers while it has no
  // TImageModeCont, so a caller sees no change when the object appears.
  uint8_t m_bImageQ = 1;
  uint32_t m_dwSavedFBAddr[2] = {};
  uint32_t m_dwSavedWindow = 0;
  uint32_t m_dwWindow = 0;
  uint16_t m_wWidth = 0, m_wHeight = 0, m_wPitch = 0;
  TCustomWindow* m_pCustomWindow = nullptr;
  TIWindow* m_pWindow = nullptr;
  TISourceManager* m_pSourceManager = nullptr;
};

class TImageController : public ZunoObjRoot<ZunoMultiTM>,
                         public ZunoCoClass<TImageController>,
                         public TIImageController,
                         public TIModule {
 public:
  ZUNO_BEGIN_MAP(TImageController)
  ZUNO_INTERFACE_ENTRY(TIImageController)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ~TImageController() override;

  uint32_t GetImageBufAddr(uint32_t window) override;
  // The interface call carries no module service, while TImageModeCont::EnterImageMode and
  // ShowImage expect one as their first argument.
  uint8_t EnterImageMode(uint32_t window, uint16_t width, uint16_t height, uint16_t pitch,
                         TCustomWindow* customWindow) override;
  uint8_t ExitImageMode(uint32_t window) override;
  uint8_t ShowImage(uint32_t window, uint32_t address, uint8_t mask, uint8_t c1, uint8_t c2, uint8_t c3) override;
  // In TPicViewEffectCont the phases depend on each other. Maze and slideshow do nothing in Out
  // and In until Start has set their active flag, and mono, sepia and fade do nothing in In until
  // Out has saved the registers. For the maze, Out and In read six entries of the parameter array.
  uint32_t PicViewEffectStart(_tagEffect effect, uint16_t* parameters) override;
  uint32_t PicViewEffectOut(_tagEffect effect, uint16_t* parameters) override;
  uint32_t PicViewEffectIn(_tagEffect effect, uint16_t* parameters) override;
  uint32_t PicViewEffectEnd(_tagEffect effect, uint16_t* parameters) override;
  uint8_t GetImageQStatus() override { return m_pImageModeCont ? m_pImageModeCont->m_bImageQ : 1; }
  // Without a TImageModeCont the flag is dropped, not kept for later, and GetImageQStatus goes on
  // answering 1.
  void SetImageQStatus(uint8_t flag) override {
    if (m_pImageModeCont) m_pImageModeCont->m_bImageQ = flag;
  }
  uint8_t ChangeImageStyle() override { return m_pImageModeCont ? m_pImageModeCont->ChangeImageStyle() : 1; }

  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;
  // There are no submodules: every name fails, and the out-pointer is cleared first so that a
  // caller who ignores the result holds null.
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  // Hands out the raw pointer without a reference. It can be null, so test it before use.
  TPicViewEffectCont* Effects() const { return m_pEffectCont; }

 private:
  void TellDevice(uint32_t window, uint8_t on);

  TImageModeCont* m_pImageModeCont = nullptr;
  TPicViewEffectCont* m_pEffectCont = nullptr;
  TISourceManager* m_pSourceManager = nullptr;
  TIModuleService* m_pModuleService = nullptr;
};
