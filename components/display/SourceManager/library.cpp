// libDisplay's entry points and class table: the object model loads the library by file name and
// asks CGetClassObject for the class factory of a class id.
#include "audio_component.h"
#include "custom_container.h"
#include "device_manager.h"
#include "hd_scaler.h"
#include "hdmi_device.h"
#include "hxd_handler_impl.h"
#include "image_controller.h"
#include "mux_devices.h"
#include "parvo.h"
#include "pc_scaler.h"
#include "quality_items.h"
#include "source_manager.h"
#include "veltra_pro.h"
#include "vbi.h"
#include "wss.h"
#include "zuno/zuno_obj_imp.h"

namespace {

// The classes in the order of the library's table; each component adds its row at its place:
// TVEXOAudio, Parvo, THDMI, THDScaler, TPCScaler, TVeltraPro, TMUXMP, TMUXPP, THYXQuality,
// TSourceManager, HXDHandler, TWSS, TDeviceManager, TImageController, THYXCustom, TVBICC, TVBIVPS,
// THYXVBI, TVBITTX. A class id without its row answers "Class not available".
_ClassData2 _ComponentData[] = {
    ZUNO_CLASS_ENTRY(CLSID_TVEXOAudio, "zuno.TVEXOAudio", TVEXOAudio),
    ZUNO_CLASS_ENTRY(CLSID_Parvo, "zuno.Parvo", Parvo),
    ZUNO_CLASS_ENTRY(CLSID_THDMI, "zuno.THDMI", THDMI),
    ZUNO_CLASS_ENTRY(CLSID_THDScaler, "zuno.THDScaler", THDScaler),
    ZUNO_CLASS_ENTRY(CLSID_TPCScaler, "zuno.TPCScaler", TPCScaler),
    ZUNO_CLASS_ENTRY(CLSID_TVeltraPro, "zuno.TVeltraPro", TVeltraPro),
    ZUNO_CLASS_ENTRY(CLSID_TMUXMP, "zuno.TMUXMP", TMUXMP),
    ZUNO_CLASS_ENTRY(CLSID_TMUXPP, "zuno.TMUXPP", TMUXPP),
    ZUNO_CLASS_ENTRY(CLSID_THYXQuality, "zuno.THYXQuality", THYXQuality),
    ZUNO_CLASS_ENTRY(CLSID_TSourceManager, "zuno.TSourceManager", TSourceManager),
    ZUNO_CLASS_ENTRY(CLSID_HXDHandler, "zuno.HXDHandler", HXDHandler),
    ZUNO_CLASS_ENTRY(CLSID_TWSS, "zuno.TWSS", TWSS),
    ZUNO_CLASS_ENTRY(CLSID_TDeviceManager, "zuno.TDeviceManager", TDeviceManager),
    ZUNO_CLASS_ENTRY(CLSID_TImageController, "zuno.TImageController", TImageController),
    ZUNO_CLASS_ENTRY(CLSID_THYXCustom, "zuno.THYXCustom", THYXCustom),
    ZUNO_CLASS_ENTRY(CLSID_TVBICC, "zuno.TVBICC", TVBICC),
    ZUNO_CLASS_ENTRY(CLSID_TVBIVPS, "zuno.TVBIVPS", TVBIVPS),
    ZUNO_CLASS_ENTRY(CLSID_THYXVBI, "zuno.THYXVBI", THYXVBI),
    ZUNO_CLASS_ENTRY(CLSID_TVBITTX, "zuno.TVBITTX", TVBITTX),
    ZUNO_CLASS_END(),
};

}  // namespace

ZUNO_COMPONENT_LIBRARY(_ComponentData)
