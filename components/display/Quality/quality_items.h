// The picture-quality container "hyx.quality" and its 27 items: the classes, their interface maps
// and the module frame they share. Each item lives in a ZunoObjNoLock made by the container alone;
// its interfaces are those of display/quality.h.
//
// Calling convention: items run on their callers' threads under the display lock (the display
// client library holds it around each call; the message manager and the timer service hold it
// while they deliver), which also keeps the register layer's page selection whole.
#pragma once

#include <stdint.h>

#include "display/hxd_handler.h"
#include "display/quality.h"
#include "hyx_system.h"
#include "zuno/zuno_obj_imp.h"

// ------------------------------------------------------------------ the container

class THYXQuality : public TIModule, public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<THYXQuality> {
 public:
  ZUNO_BEGIN_MAP(THYXQuality)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  // A container let go without DeActivate (another container of the same service) leaves the
  // items to the others.
  ~THYXQuality() override = default;

  // Keeps the service (lent, not counted).
  ZuResult Activate(TIModuleService* service) override;
  // When the module service goes (it deactivates the container), the items made under it go too:
  // they hold its timer service and message manager, whose threads would otherwise outlive it.
  ZuResult DeActivate() override;
  // The item of the name under TIQuality, TIPQDynam or TIModule, made and activated on the first
  // request. The pointer is lent: it stays valid until the container's module service goes and is
  // never released by the caller. Any failure is ZU_E_FAIL with *out untouched.
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override;

  // The item object of a name with one reference on it, null for a name that has no class.
  TIUnknown* CreateQualityModule(const char* name);

 private:
  TIModuleService* m_pModuleService = nullptr;
  uint32_t m_serial = 0;  // of the service, kept at Activate
  bool m_activated = false;
};

// One row of the item table shared by every container of the library.
struct QualityModuleRow {
  const char* pszName;
  TIUnknown* pModule;  // the activated item, one reference held; null until first asked for
};
extern QualityModuleRow qualityModuleData[27];

// Releases every item of the table and empties it: at the library's unload, and in tests, which
// make one module service after another, between them.
void ReleaseQualityModules();

// ------------------------------------------------------------------ the item frame

// The module side every item shares: no sub-modules; activation and deactivation that do nothing
// unless the item overrides them.
struct TQualityModule : TIModule {
  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void**) override { return ZU_E_FAIL; }
};

// The interface map of the items that answer TIQuality and TIModule.
#define QUALITY_ITEM_MAP(Class)   \
  ZUNO_BEGIN_MAP(Class)           \
  ZUNO_INTERFACE_ENTRY(TIQuality) \
  ZUNO_INTERFACE_ENTRY(TIModule)  \
  ZUNO_END_MAP()

// The items of the dynamic algorithms: TIQuality and TIPQDynam at the start, then TIModule.
#define QUALITY_DYNAMIC_MAP(Class)                 \
  ZUNO_BEGIN_MAP(Class)                            \
  ZUNO_INTERFACE_ENTRY2(TIQuality, TIPQDynam)      \
  ZUNO_INTERFACE_ENTRY(TIPQDynam)                  \
  ZUNO_INTERFACE_ENTRY(TIModule)                   \
  ZUNO_END_MAP()

// The kinds of the Read of an item that reads nothing: the result it answers, the value untouched.
#define QUALITY_READ_ANSWERS(result) \
  ZuResult Read(uint8_t, uint32_t*) override { return (result); }
#define QUALITY_WRITE_NOTHING() \
  ZuResult Write(uint8_t, uint32_t) override { return ZU_OK; }

// An item class with the plain frame: TIQuality, its object root, TIModule.
#define QUALITY_PLAIN_BASES(Class) public TIQuality, public ZunoObjRoot<ZunoMultiTM>, public TQualityModule

// ------------------------------------------------------------------ basic picture controls

// Shared by the register items: Write maps the value and writes the chip, Read reads the chip and
// maps back; both answer 0 whatever the chip step did.
#define QUALITY_CHIP_ITEM()                                                                         \
  ZuResult Write(uint8_t window, uint32_t value) override {                                         \
    uint32_t chip = 0;                                                                              \
    MapUICurve(window, &chip, &value, 1);                                                           \
    WriteChip(window, chip);                                                                        \
    return ZU_OK;                                                                                   \
  }                                                                                                 \
  ZuResult Read(uint8_t window, uint32_t* value) override {                                         \
    uint32_t chip = 0;                                                                              \
    ReadChip(window, &chip);                                                                        \
    if (value) MapUICurve(window, &chip, value, 0);                                                 \
    return ZU_OK;                                                                                   \
  }                                                                                                 \
  /* The curve from the user's setting is applied before the call: this step copies. */            \
  static uint8_t MapUICurve(uint8_t, uint32_t* chip, uint32_t* ui, uint8_t toChip) {                \
    if (toChip) *chip = *ui;                                                                        \
    else *ui = *chip;                                                                               \
    return 1;                                                                                       \
  }

class TBrightness : QUALITY_PLAIN_BASES(TBrightness) {
 public:
  QUALITY_ITEM_MAP(TBrightness)
  QUALITY_CHIP_ITEM()
  // Ten bits, values above 1023 taken as 1023.
  uint8_t WriteChip(uint8_t window, uint32_t value);
  uint8_t ReadChip(uint8_t window, uint32_t* value);
};

class TContrast : QUALITY_PLAIN_BASES(TContrast) {
 public:
  QUALITY_ITEM_MAP(TContrast)
  QUALITY_CHIP_ITEM()
  // 512 and above halved (rounded up), then at most 511.
  uint8_t WriteChip(uint8_t window, uint32_t value);
  uint8_t ReadChip(uint8_t window, uint32_t* value);
};

class TSaturation : QUALITY_PLAIN_BASES(TSaturation) {
 public:
  QUALITY_ITEM_MAP(TSaturation)
  QUALITY_CHIP_ITEM()
  uint8_t WriteChip(uint8_t window, uint32_t value);
  uint8_t ReadChip(uint8_t window, uint32_t* value);
};

class TSharpness : QUALITY_PLAIN_BASES(TSharpness) {
 public:
  QUALITY_ITEM_MAP(TSharpness)
  QUALITY_CHIP_ITEM()
  uint8_t WriteChip(uint8_t window, uint32_t value);
  uint8_t ReadChip(uint8_t window, uint32_t* value);
};

class THue : public TIQuality, public ZunoObjRoot<ZunoMultiTM>, public TIQualityHue, public TQualityModule {
 public:
  ZUNO_BEGIN_MAP(THue)
  ZUNO_INTERFACE_ENTRY(TIQuality)
  ZUNO_INTERFACE_ENTRY(TIQualityHue)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  QUALITY_CHIP_ITEM()
  uint8_t WriteChip(uint8_t window, uint32_t value);
  uint8_t ReadChip(uint8_t window, uint32_t* value);

  ZuResult SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override;
  // Gets the HSCB module ("HSCBModuleID") from the attribute-database handler; ZU_E_FAIL without.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;
  ~THue() override { DeActivate(); }

 private:
  int32_t m_hscbModuleId = -1;
  TIModuleService* m_service = nullptr;
  TIHXDHandler* m_handler = nullptr;
  THSCBModule* m_hscb = nullptr;  // one reference between Activate and DeActivate
};

// ------------------------------------------------------------------ colour and tone items

// The items that write their setting to an attribute-database module named by a configured id.
class TModuleItemBase : public TIQuality, public ZunoObjRoot<ZunoMultiTM>, public TQualityModule {
 public:
  ZuResult Activate(TIModuleService* service) override;

 protected:
  explicit TModuleItemBase(const char* key) : m_key(key) {}
  // The module write of window 0 while a module id is configured; the write's answer is not used.
  void WriteSetting(uint8_t window, uint32_t value);

  int32_t m_moduleId = -1;
  TIHXDHandler* m_handler = nullptr;

 private:
  const char* m_key;
};

#define QUALITY_MODULE_ITEM(Class, key)              \
  class Class : public TModuleItemBase {             \
   public:                                           \
    QUALITY_ITEM_MAP(Class)                          \
    Class() : TModuleItemBase(key) {}                \
    ZuResult Write(uint8_t window, uint32_t value) override; \
    ZuResult Read(uint8_t window, uint32_t* value) override; \
  };
QUALITY_MODULE_ITEM(TBlackExtension, "BlackExtensionModuleID")
QUALITY_MODULE_ITEM(TWhiteExtension, "WhiteExtensionModuleID")
QUALITY_MODULE_ITEM(TBlueStretch, "BlueStretchModuleID")
QUALITY_MODULE_ITEM(TColorSkin, "ColorSkinModuleID")

// Covers the main picture with a flat colour (colour word: bits 31..24 on, then red, green, blue).
class TScreenColor : QUALITY_PLAIN_BASES(TScreenColor) {
 public:
  QUALITY_ITEM_MAP(TScreenColor)
  QUALITY_CHIP_ITEM()
  uint8_t WriteChip(uint8_t window, uint32_t value);
  uint8_t ReadChip(uint8_t window, uint32_t* value);

  static const uint8_t color_tmp_standard[4];  // page 25 registers 52-55 while the cover shows

 private:
  uint8_t m_saved[7] = {};  // page 25 registers 52-55 and 74-76 when the cover went on
  uint8_t m_coverOn = 0;
};

// Freezes (flag non-zero in the low byte) or unfreezes the picture of an output.
class TVideoFreeze : QUALITY_PLAIN_BASES(TVideoFreeze) {
 public:
  QUALITY_ITEM_MAP(TVideoFreeze)
  QUALITY_CHIP_ITEM()
  uint8_t WriteChip(uint8_t output, uint32_t value);
  uint8_t ReadChip(uint8_t output, uint32_t* value);
};

// Items no caller of the set uses: they accept every call and change nothing.
#define QUALITY_NO_EFFECT_ITEM(Class)  \
  class Class : QUALITY_PLAIN_BASES(Class) { \
   public:                             \
    QUALITY_ITEM_MAP(Class)            \
    QUALITY_WRITE_NOTHING()            \
    QUALITY_READ_ANSWERS(1)            \
  };
QUALITY_NO_EFFECT_ITEM(TColorSystem)
QUALITY_NO_EFFECT_ITEM(TAPL)
QUALITY_NO_EFFECT_ITEM(TColorYellow)
QUALITY_NO_EFFECT_ITEM(TColorGreen)
QUALITY_NO_EFFECT_ITEM(TColorRed)
QUALITY_NO_EFFECT_ITEM(TColorBlue)

// ------------------------------------------------------------------ ADC calibration

// One colour's convergence record during a run: this pass and the one before.
struct _tagError {
  int32_t error;
  uint8_t gain;
  uint8_t done;
  int32_t prevError;
  uint8_t prevGain;
  uint8_t prevDone;
};

class TADCCalibration : public TICalibration, public ZunoObjRoot<ZunoMultiTM>, public TQualityModule {
 public:
  ZUNO_BEGIN_MAP(TADCCalibration)
  ZUNO_INTERFACE_ENTRY(TICalibration)
  ZUNO_INTERFACE_ENTRY2(TIQuality, TICalibration)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  QUALITY_WRITE_NOTHING()
  QUALITY_READ_ANSWERS(ZU_OK)
  ZuResult SetPCTarget(_tagPixel target) override;
  // 0 done; 1 for an unknown channel or a component picture without its colour bars (result
  // untouched); 2 when 100 passes did not converge (result filled with the gains as they stand).
  ZuResult Tune(ADCChannel_e channel, uint8_t rgb, _tagADCCalibrationResult* result) override;
  ZuResult SetYpbprTarget(_tagPixel target) override;
  ZuResult SetSCARTTarget(_tagPixel target) override;
  ZuResult GetPCTarget(_tagPixel* target) override;
  ZuResult GetYpbprTarget(_tagPixel* target) override;
  ZuResult GetSCARTTarget(_tagPixel* target) override;
  ZuResult GetPCTargetYUV(_tagPixel* target) override;
  ZuResult SetPCTargetYUV(_tagPixel target) override;

  // The item's own steps (public for their tests).
  void SetGainR(uint8_t gain);
  void SetGainG(uint8_t gain);
  void SetGainB(uint8_t gain);
  uint8_t ReadGainR();
  uint8_t ReadGainG();
  uint8_t ReadGainB();
  ZuResult ReadPixel(uint16_t x, uint16_t y, _tagPixel* out);
  void ReadPixelBlock();
  void GetCaptureCenter(uint16_t* x, uint16_t* y);
  void DetectYpbprColorBar();
  static uint8_t DetectColorBlock(const _tagPixel* row, uint16_t position, uint16_t end, uint16_t* start,
                                  uint16_t* stop, uint8_t window);
  static uint8_t IsSamePixelByAverage(const _tagPixel* row, uint16_t count, uint16_t position, uint8_t window);
  int32_t GetStep(int32_t error) const;
  static void CalibartionGainCheck(_tagError* record, uint8_t samples);
  void SetSampleCount(uint8_t n) { m_sampleCount = n; }
  uint8_t BarFound() const { return m_barFound; }

 private:
  void CalibrationPCChipInit();
  void CalibrationPCChipRestore();
  void CalibrationSCARTRGBChipInit();
  void CalibrationSCARTRGBChipRestore();
  void CalibrationYpbprChipInit();
  void CalibrationYpbprChipRestore() {}
  uint16_t BarMiddle(int bar) const;

  _tagPixel m_pcTarget = {250, 250, 250};
  _tagPixel m_scartTarget = {220, 220, 220};
  _tagPixel m_ypbprTarget = {240, 235, 240};
  _tagPixel m_pcTargetYUV = {235, 235, 235};
  uint16_t m_blocks[8][2] = {};
  uint16_t m_barRow = 0;
  uint16_t m_sampleStep = 0;
  uint8_t m_barFound = 0;
  uint8_t m_rgb = 1;
  ADCChannel_e m_channel = ADC_CHANNEL_PC;
  _tagPixel m_pcGains = {128, 128, 128};
  _tagPixel m_ypbprGains = {128, 128, 128};
  _tagPixel m_scartGains = {128, 128, 128};
  uint8_t m_sampleCount = 16;
  uint32_t m_sumR = 0, m_sumG = 0, m_sumB = 0;
  uint8_t m_saved[7] = {};
  uint16_t m_centerX = 0, m_centerY = 0;
};

// The event-driven items: noise reductions, movie detection, the dynamic items.
#include "dynamic_items.h"

// The panel backlight: every operation goes to the dispatcher with the backlight mask (the DCI4
// module serves it); no state of its own.
class TBackLight : public TPQDynamicItem {
 public:
  QUALITY_DYNAMIC_MAP(TBackLight)
  TBackLight() : TPQDynamicItem(PQ_MASK_PWM) {}
  // Attribute 0: the dynamic control on (non-zero) or off, and the upper limit in per cent;
  // another attribute is ZU_E_FAIL.
  ZuResult Write(uint8_t attribute, uint32_t value) override;
  QUALITY_READ_ANSWERS(1)
  // Loads the panel's DCI4 and backlight options (the backlight attribute 1000). `Set` takes a u32
  // (the 4-byte block the attribute write reads).
  ZuResult Init(uint32_t* parameter) override;
};
