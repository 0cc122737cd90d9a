// The picture-quality container "hyx.quality": the item table every container of the library
// shares, and the making of an item on the first request for its name.
#include <string.h>

#include <new>

#include "quality_items.h"

QualityModuleRow qualityModuleData[27] = {
    {"brightness", nullptr},  {"contrast", nullptr},    {"hue", nullptr},           {"saturation", nullptr},
    {"sharpness", nullptr},   {"nr", nullptr},          {"colorsystem", nullptr},   {"blackextension", nullptr},
    {"whiteextension", nullptr}, {"bluestretch", nullptr}, {"apl", nullptr},       {"mpegnr", nullptr},
    {"coloryellow", nullptr}, {"colorgreen", nullptr},  {"colorskin", nullptr},     {"colorred", nullptr},
    {"colorblue", nullptr},   {"videofreeze", nullptr}, {"screencolor", nullptr},   {"dci", nullptr},
    {"backlight", nullptr},   {"moviedetect", nullptr}, {"calibration", nullptr},   {"memc", nullptr},
    {"vlpf", nullptr},        {"bbd", nullptr},         {"sres", nullptr},
};

namespace {

// A new item with one reference, as the pointer to its first interface.
template <class Item>
TIUnknown* Make() {
  auto* item = new (std::nothrow) ZunoObjNoLock<Item>(nullptr);
  if (!item) return nullptr;
  void* first = nullptr;
  if (ZU_FAILED(item->QueryInterface(IID_TIUnknown, &first)) || !first) {
    delete item;
    return nullptr;
  }
  return static_cast<TIUnknown*>(first);  // the query's reference is the creation reference
}

typedef TIUnknown* (*ItemMaker)();

// The class of each row, in table order.
const ItemMaker kMakers[27] = {
    Make<TBrightness>,  Make<TContrast>,    Make<THue>,          Make<TSaturation>,   Make<TSharpness>,
    Make<TNR>,          Make<TColorSystem>, Make<TBlackExtension>, Make<TWhiteExtension>, Make<TBlueStretch>,
    Make<TAPL>,         Make<TMpegNR>,      Make<TColorYellow>,  Make<TColorGreen>,   Make<TColorSkin>,
    Make<TColorRed>,    Make<TColorBlue>,   Make<TVideoFreeze>,  Make<TScreenColor>,  Make<TDCI>,
    Make<TBackLight>,   Make<TMovieDetect>, Make<TADCCalibration>, Make<TMEMC>,       Make<TVLPF>,
    Make<TBBD>,         Make<TSRES>,
};

QualityModuleRow* FindQualityModule(const char* name) {
  if (!name) return nullptr;
  for (QualityModuleRow& row : qualityModuleData)
    if (strcmp(row.pszName, name) == 0) return &row;
  return nullptr;
}

// The module service the items of the table were activated with (its serial; 0: none yet).
uint32_t s_tableService = 0;

// The items go when the library leaves the process.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() { ReleaseQualityModules(); }
} s_releaseAtUnload;

}  // namespace

void ReleaseQualityModules() {
  for (QualityModuleRow& row : qualityModuleData) {
    TIUnknown* item = row.pModule;
    row.pModule = nullptr;
    if (item) item->Release();
  }
}

ZuResult THYXQuality::Activate(TIModuleService* service) {
  m_pModuleService = service;
  m_serial = service ? service->GetSerial() : 0;
  m_activated = true;
  return ZU_OK;
}

ZuResult THYXQuality::DeActivate() {
  if (m_activated && m_serial != 0 && m_serial == s_tableService) {
    ReleaseQualityModules();
    s_tableService = 0;
  }
  m_activated = false;
  m_pModuleService = nullptr;
  return ZU_OK;
}

TIUnknown* THYXQuality::CreateQualityModule(const char* name) {
  if (!name) return nullptr;
  for (unsigned i = 0; i < 27; i++)
    if (strcmp(qualityModuleData[i].pszName, name) == 0) return kMakers[i]();
  return nullptr;
}

ZuResult THYXQuality::GetSubModule(const char* name, uint32_t iid, void** out) {
  if (iid != IID_TIQuality && iid != IID_TIPQDynam && iid != IID_TIModule) return ZU_E_FAIL;
  // Before Activate there is no service to activate an item with.
  if (!m_activated) return ZU_E_FAIL;
  if (!out) return ZU_E_POINTER;
  // Items keep the services of the module service they were activated with: made under another
  // one, they are let go and made again.
  const uint32_t serial = m_pModuleService ? m_pModuleService->GetSerial() : 0;
  if (serial != s_tableService) {
    ReleaseQualityModules();
    s_tableService = serial;
  }
  QualityModuleRow* row = FindQualityModule(name);
  if (!row) return ZU_E_FAIL;
  if (!row->pModule) {
    TIUnknown* item = CreateQualityModule(name);
    if (!item) return ZU_E_FAIL;
    TIModule* module = nullptr;
    if (ZU_FAILED(item->QueryInterface(IID_TIModule, reinterpret_cast<void**>(&module))) || !module) {
      item->Release();
      return ZU_E_FAIL;
    }
    const ZuResult r = module->Activate(m_pModuleService);
    module->Release();
    if (ZU_FAILED(r)) {
      item->Release();
      return ZU_E_FAIL;
    }
    row->pModule = item;
  }
  void* answer = nullptr;
  if (iid == IID_TIQuality) {
    // Every item's TIQuality (or the interface derived from it) is at the object's start.
    if (ZU_FAILED(row->pModule->QueryInterface(IID_TIQuality, &answer)) || !answer) return ZU_E_FAIL;
  } else if (ZU_FAILED(row->pModule->QueryInterface(iid, &answer)) || !answer) {
    return ZU_E_FAIL;
  }
  static_cast<TIUnknown*>(answer)->Release();  // lent: the table keeps the only reference
  *out = answer;
  return ZU_OK;
}
