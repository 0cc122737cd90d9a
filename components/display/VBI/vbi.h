// The VBI line switch "hyx.vbi" (THYXVBI) and its slicers: closed captions "hyx.vbi.vbicc"
// (TVBICC), VPS "hyx.vbi.vbivps" (TVBIVPS) and teletext "hyx.vbi.vbittx" (TVBITTX).
#pragma once

#include "device_manager.h"
#include "display/component_common.h"
#include "display/vbi.h"
#include "zuno/zuno_obj_imp.h"

class THYXVBI : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<THYXVBI>, public TIHYXVBI, public TIModule {
 public:
  ZUNO_BEGIN_MAP(THYXVBI)
  ZUNO_INTERFACE_ENTRY(TIHYXVBI)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ~THYXVBI() override { delete m_pRegistry; }

  ZuResult EnableLine(uint16_t line, uint8_t type) override;

  // The first activation registers the three slicers as sub-modules; a later one changes nothing.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override;

 private:
  TModuleRegistry* m_pRegistry = nullptr;
};

// The capture ring the hardware fills with caption slots, one for the library: the last output
// whose capture started owns it.
struct CCDecoderState {
  uint8_t path = 0;          // 2 main-picture capture (page 0), 3 sub-picture capture (page 3)
  uint32_t ringBase = 0;     // in 16-byte units
  uint8_t ringSize = 0;      // slots
  uint8_t readIndex = 0;
  uint32_t lastDataTime = 0;
  bool field0 = false;       // the field of the last slot that named one: set for field 0
};

class TVBICC : public ZunoObjRoot<ZunoMultiTM>,
               public ZunoCoClass<TVBICC>,
               public TIVBI,
               public TIModule,
               public TIEventHandler {
 public:
  ZUNO_BEGIN_MAP(TVBICC)
  ZUNO_INTERFACE_ENTRY(TIVBI)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(TIEventHandler)
  ZUNO_END_MAP()

  ~TVBICC() override;  // withdraws its registrations

  static const uint32_t kMaxTriples = 80;

  ZuResult Enable(uint8_t on) override {
    m_bEnabled = on;
    return ZU_OK;
  }
  ZuResult Initialize() override { return ZU_OK; }
  // Caption triples (field, first byte, second byte) of the output's capture, as many as the
  // ring holds (at most 80) and whole triples fit into `*length` bytes.
  ZuResult Check(EOutputType output, uint8_t* buffer, uint32_t* length) override;

  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  // Signal changes (5 stops, 7 starts the capture of the outputs the device shows). 0.
  ZuResult ProcessEvent(TTMessage* message) override;

  void Start(EOutputType output);
  void Stop(EOutputType output);

  // The filter of one caption pair: false to drop it; the bytes may be replaced by 0x7F.
  static bool FilterPair(uint8_t* b1, uint8_t* b2);
  // Unread slots of a ring.
  static uint32_t Unread(uint8_t writeIndex, uint8_t readIndex, uint8_t ringSize);

  static CCDecoderState s_state;

 private:
  void ResetRing();
  void SetupRing();
  // One slot: 1 stored a triple, 0 consumed without one, -1 nothing decodable (reading ends).
  int ReadSlot(uint8_t* out, bool* stored);

  uint8_t m_bEnabled = 1;
  uint8_t m_bStarted[3] = {};
  TISourceManager* m_pSourceManager = nullptr;
  TIMessageManager* m_pMessageManager = nullptr;
  bool m_registered = false;
};

// The settings of an initial slicer configuration (teletext, VPS), named by a value of the module
// service.
class TVBIConfigured : public TIVBI, public TIModule {
 public:
  explicit TVBIConfigured(const char* valueName) : m_valueName(valueName) {}
  ZuResult Enable(uint8_t) override { return ZU_OK; }
  // Writes state 0 of the initial configuration module, when one is named.
  ZuResult Initialize() override;
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

 private:
  const char* m_valueName;
  TIHXDHandler* m_pHXDHandler = nullptr;
  uint32_t m_dwInitialModule = 0;
};

class TVBIVPS : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TVBIVPS>, public TVBIConfigured {
 public:
  ZUNO_BEGIN_MAP(TVBIVPS)
  ZUNO_INTERFACE_ENTRY(TIVBI)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  static const uint32_t kVPSBytes = 13;
  static const uint32_t kWaitMs = 41;

  TVBIVPS() : TVBIConfigured("dwVPSInitial") {}
  // The 13 VPS bytes of the next field (bit order reversed as sent); needs 13 bytes of room.
  ZuResult Check(EOutputType output, uint8_t* buffer, uint32_t* length) override;
};

class TVBITTX : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TVBITTX>, public TVBIConfigured {
 public:
  ZUNO_BEGIN_MAP(TVBITTX)
  ZUNO_INTERFACE_ENTRY(TIVBI)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  TVBITTX() : TVBIConfigured("dwTTXInitial") {}
  ZuResult Check(EOutputType, uint8_t*, uint32_t*) override { return ZU_OK; }  // the length stays
};
