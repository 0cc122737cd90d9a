// Image mode: the main or the sub picture replaced by a still picture in chip memory, the image
// buffer's address, the picture shown (plain or keyed), the picture viewer's transition effects,
// and a frame buffer's address read from the chip. The image controller "hyx.image" keeps image
// mode; this file keeps only the custom windows that VexoSetImageSize builds, one per output.
#include "client.h"
#include "display/image.h"
#include "hyxrt/hyx_display.h"

namespace {

const char kControllerMissing[] = "GetModule hyx.image failed";

// The controller's window code of an output selector: 0 the main picture, any other the sub.
uint32_t WindowCode(uint32_t sub) { return uint8_t(sub) == 0 ? 0x50000u : 0x50001u; }

// The custom windows of VexoSetImageSize, one per output (0 main, 1 sub). The controller keeps the
// pointer it is given and reads the window again whenever the picture's style changes, so each
// must outlive the entry: it stays valid while that output's image mode lasts (and after).
// Written only under the display lock, which the controller's readers hold too.
TCustomWindow g_imageSizeWindows[2];

TIImageController* Controller(const char* failText = kControllerMissing) {
  return LookUp<TIImageController>("hyx.image", failText);
}

// The effect entries: one controller phase with the caller's arguments, without the lock (the
// controller takes it where it needs it).
template <class Phase>
void Effect(const char* entry, Phase phase) {
  CLIENT_TRY
  if (TIImageController* controller = Controller()) phase(controller);
  CLIENT_CATCH(entry)
}

}  // namespace

uint32_t VexoGetBufferAddr(int, uint32_t sub, uint32_t) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetBufferAddr");
  TVexoSemAutoLock lock;
  TIImageController* controller = Controller();
  return controller ? controller->GetImageBufAddr(WindowCode(sub)) : 0;
  CLIENT_CATCH_RETURN("VexoGetBufferAddr", 0)
}

void VexoSetImageMode(int, uint32_t sub, uint32_t width, uint32_t height, uint32_t pitch) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetImageMode");
  TVexoSemAutoLock lock;
  TIImageController* controller = Controller();
  if (!controller) return;
  controller->EnterImageMode(WindowCode(sub), uint16_t(width), uint16_t(height), uint16_t(pitch), nullptr);
  CLIENT_CATCH("VexoSetImageMode")
}

void VexoSetImageModeWithCustWin(int, uint32_t sub, uint32_t width, uint32_t height, uint32_t pitch,
                                 TCustomWindow* window) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetImageModeWithCustWin");
  TVexoSemAutoLock lock;
  TIImageController* controller = Controller();
  if (!controller) return;
  if (!panelhost::WinParaCheck(window)) return;  // the output stays as it is, silently
  controller->EnterImageMode(WindowCode(sub), uint16_t(width), uint16_t(height), uint16_t(pitch), window);
  CLIENT_CATCH("VexoSetImageModeWithCustWin")
}

void VexoSetImageSize(int, uint32_t sub, int32_t x, int32_t y, uint32_t width, uint32_t height, uint32_t outerWidth,
                      uint32_t outerHeight, uint32_t pitch) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetImageSize");
  TVexoSemAutoLock lock;
  TIImageController* controller = Controller();
  if (!controller) return;
  // Records 0 and 1 the outer area, 2 to 5 the picture, all from (x, y); sums in 16 bits.
  const int16_t left = int16_t(x);
  const int16_t top = int16_t(y);
  const TWindow outer = {left, int16_t(left + uint16_t(outerWidth)), top, int16_t(top + uint16_t(outerHeight))};
  const TWindow inner = {left, int16_t(left + uint16_t(width)), top, int16_t(top + uint16_t(height))};
  TCustomWindow& window = g_imageSizeWindows[uint8_t(sub) == 0 ? 0 : 1];
  window = {{outer, outer, inner, inner, inner, inner}};
  controller->EnterImageMode(WindowCode(sub), uint16_t(width), uint16_t(height), uint16_t(pitch), &window);
  CLIENT_CATCH("VexoSetImageSize")
}

void VexoClearImageMode(int, uint32_t sub) {
  CLIENT_TRY
  CVEXOInOut trace("VexoClearImageMode");
  TVexoSemAutoLock lock;
  TIImageController* controller = Controller("get hyx.image failed");
  if (!controller) return;
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager", "get hyx.device.sourcemanager failed");
  if (!sourceManager) return;
  controller->ExitImageMode(WindowCode(sub));
  // The live picture comes back: the output's device programs its signal anew.
  TIDevice* device = sourceManager->GetOuputDevice(uint8_t(sub) == 0 ? OUTPUT_MP : OUTPUT_PIP);
  if (!device) return;
  device->SetSignal(device->GetSignal());
  CLIENT_CATCH("VexoClearImageMode")
}

void VexoShowImage(int, uint32_t sub, uint32_t address) {
  CLIENT_TRY
  CVEXOInOut trace("VexoShowImage");
  TVexoSemAutoLock lock;
  if (TIImageController* controller = Controller()) controller->ShowImage(WindowCode(sub), address, 0, 0, 0, 0);
  CLIENT_CATCH("VexoShowImage")
}

void VexoShowMaskImage(int, uint32_t sub, uint32_t address, uint32_t first, uint32_t second, uint32_t third) {
  CLIENT_TRY
  CVEXOInOut trace("VexoShowImage");  // traced under the plain entry's name
  TVexoSemAutoLock lock;
  if (TIImageController* controller = Controller())
    controller->ShowImage(WindowCode(sub), address, 1, uint8_t(first), uint8_t(second), uint8_t(third));
  CLIENT_CATCH("VexoShowMaskImage")
}

void VexoEnableImageQMode(int, uint32_t flag) {
  CLIENT_TRY
  CVEXOInOut trace("VexoEnableImageQMode");
  TVexoSemAutoLock lock;
  if (TIImageController* controller = Controller()) controller->SetImageQStatus(uint8_t(flag));
  CLIENT_CATCH("VexoEnableImageQMode")
}

void VexoLoadImage(int, uintptr_t, uintptr_t, uintptr_t) {
  CVEXOInOut trace("VexoLoadImage");
  TVexoSemAutoLock lock;
}

void Switch_start_effect(_tagEffect effect, uint16_t* parameters) {
  Effect("Switch_start_effect", [&](TIImageController* c) { c->PicViewEffectStart(effect, parameters); });
}

void Switch_out_effect(_tagEffect effect, uint16_t* parameters) {
  Effect("Switch_out_effect", [&](TIImageController* c) { c->PicViewEffectOut(effect, parameters); });
}

void Switch_in_effect(_tagEffect effect, uint16_t* parameters) {
  Effect("Switch_in_effect", [&](TIImageController* c) { c->PicViewEffectIn(effect, parameters); });
}

void Switch_end_effect(_tagEffect effect, uint16_t* parameters) {
  Effect("Switch_end_effect", [&](TIImageController* c) { c->PicViewEffectEnd(effect, parameters); });
}

uint32_t VexoGetFBAddr(int, uint32_t index, uint32_t, uint32_t* address) {
  TVexoSemAutoLock lock;
  hyxGetFBAddr(uint8_t(index), address);  // an index above 20 leaves the address as it was
  return 1;
}
