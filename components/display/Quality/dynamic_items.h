// The event-driven picture-quality items: the noise reductions (TNR, TMpegNR), movie detection
// (TMovieDetect, the front of the motion level control), and the dynamic items over the
// dispatcher (TDCI, TMEMC, TVLPF, TBBD, TSRES). Their handlers turn timer ticks, the check message
// (type 0) and the source manager's signal messages (5 before, 7 after a signal change, 20 a new
// display window) into cycles and re-parameterisation; they act on the main picture (output 0)
// only, except where a class says otherwise.
//
// Handlers are plain objects owned by their item: they count no references and answer no
// interface. An item's DeActivate stops its timer and unregisters its handler from every message
// type it registered before deleting it, so no event reaches a handler that is gone.
#pragma once

#include <stdint.h>

#include "display/component_common.h"
#include "display/device.h"
#include "pq_dispatch.h"

// The frame of the items' handlers.
class TQualityHandler : public TIEventHandler {
 public:
  virtual ~TQualityHandler() = default;
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
};

// The timer service and the message manager of an item with a handler. While the handler is
// registered the item holds a reference on both, so stopping it later (DeActivate, also from the
// item's destructor) never reaches services that went with their module service.
struct TEventServices {
  TITimerService* timers = nullptr;
  TIMessageManager* messages = nullptr;
  bool held = false;
  void Hold() {
    if (held || !timers || !messages) return;
    timers->AddRef();
    messages->AddRef();
    held = true;
  }
  // Kills the timer (when one runs), unregisters the handler from `types`, deletes it and lets the
  // services go.
  template <class Handler>
  void Stop(uint32_t* timerId, Handler** handler, const uint32_t* types, uint32_t count) {
    TQualityHandler* h = *handler;
    StopHandler(timerId, h, types, count);
    *handler = nullptr;
  }

 private:
  void StopHandler(uint32_t* timerId, TQualityHandler* handler, const uint32_t* types, uint32_t count);
};

// "hyx.timeservice" and "hyx.messagemanager" by name; 0 when either is missing.
uint8_t GetEventServices(TIModuleService* service, TEventServices* out);

// ------------------------------------------------------------------ noise reduction

// The last level written to an attribute-database module, per channel and signal.
struct TNRLastWrite {
  uint32_t channel = 0xFFFFFFFF;
  uint32_t signal = 0xFFFFFFFF;
  uint8_t level = 255;
};

// Writes the noise-reduction module `module` for a channel, signal and level (0..4; attribute 0x3008)
// and tells the motion control (attribute `mvAttribute`) whether the top level is on. Levels 0..3
// are written once per change; level 4 every time. A write the handler refuses is not remembered,
// so the next request retries; it answers ZU_E_FAIL, as does a level above 4 (nothing called).
ZuResult ApplyNRLevel(TIHXDHandler* handler, int32_t module, uint32_t mvAttribute, TNRLastWrite* last, uint32_t channel,
                      uint32_t signal, uint8_t level);

class TNR : public TIQuality, public ZunoObjRoot<ZunoMultiTM>, public TIQualityNR, public TQualityModule {
 public:
  ZUNO_BEGIN_MAP(TNR)
  ZUNO_INTERFACE_ENTRY(TIQualityNR)
  ZUNO_INTERFACE_ENTRY(TIQuality)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  // Attribute 0: the level (low byte) for the main picture's channel and signal; SetNR's answer.
  // Other attributes: nothing, 0.
  ZuResult Write(uint8_t attribute, uint32_t value) override;
  QUALITY_READ_ANSWERS(ZU_E_FAIL)
  ZuResult SetNR(uint32_t channel, uint32_t signal, uint8_t level) override;
  // "NRModuleID", the attribute-database handler and the source manager; ZU_E_FAIL without the
  // latter two.
  ZuResult Activate(TIModuleService* service) override;

 private:
  int32_t m_moduleId = -1;
  TIHXDHandler* m_handler = nullptr;
  TISourceManager* m_sourceManager = nullptr;
  TNRLastWrite m_last;
};

class TMpegNR;
class TMpegNRHandler : public TQualityHandler {
 public:
  explicit TMpegNRHandler(TMpegNR* owner) : m_owner(owner) {}
  // 2: the status poll; 7: the device's channel and signal become the item's current ones (any
  // output; a message without a device changes nothing). Always 1.
  ZuResult ProcessEvent(TTMessage* message) override;

 private:
  TMpegNR* m_owner;
};

class TMpegNR : public TIPQDynam, public ZunoObjRoot<ZunoMultiTM>, public TIQualityMpegNR, public TQualityModule {
 public:
  ZUNO_BEGIN_MAP(TMpegNR)
  ZUNO_INTERFACE_ENTRY2(TIQuality, TIPQDynam)
  ZUNO_INTERFACE_ENTRY(TIPQDynam)
  ZUNO_INTERFACE_ENTRY(TIQualityMpegNR)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  ~TMpegNR() override { DeActivate(); }

  // Attribute 0: asks for the source manager again, takes the main picture's channel and signal as
  // the current ones and applies the level; SetMpegNR's answer. Other attributes: nothing, 0.
  ZuResult Write(uint8_t attribute, uint32_t value) override;
  QUALITY_READ_ANSWERS(ZU_OK)
  ZuResult Init(uint32_t*) override { return ZU_OK; }
  ZuResult SetLevel(uint32_t) override { return ZU_OK; }
  ZuResult ModeChange(_tagPQSOURCE*) override { return ZU_OK; }
  ZuResult Set(uint32_t, uint32_t*) override { return ZU_OK; }
  // The status (7 bits) of the last poll, whatever the attribute.
  ZuResult Get(uint32_t attribute, uint32_t* value) override;
  // Reads the status (page 33 indirect register 126) and posts a change as message 19.
  ZuResult Check() override;
  ZuResult GetVerInfo(int8_t*, uint8_t) override { return ZU_OK; }
  ZuResult Enable() override { return ZU_OK; }
  ZuResult Disable() override { return ZU_OK; }
  ZuResult SetMpegNR(uint32_t channel, uint32_t signal, uint8_t level) override;
  // "MpegNRModuleID", the handler, the timer service and the message manager (ZU_E_FAIL without
  // one of the last three); the status poll every 800 and message 7.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;

  uint32_t m_channel = 0x00010000;  // the main picture's, from Write and message 7
  uint32_t m_signal = 0x00020000;

 private:
  int32_t m_moduleId = -1;
  TIHXDHandler* m_handler = nullptr;
  TEventServices m_services;
  TMpegNRHandler* m_eventHandler = nullptr;
  uint32_t m_timerId = 0;
  uint8_t m_status = 0;
  TNRLastWrite m_last;
  TISourceManager* m_sourceManager = nullptr;
  TIModuleService* m_service = nullptr;
};

// ------------------------------------------------------------------ movie detection

class TMovieDetect;
class TMovieHandler : public TQualityHandler {
 public:
  // Logs a parameter module that cannot be found (the handler works on; it looks the module up at
  // each signal change).
  TMovieHandler(TMovieDetect* item, TIHXDHandler* handler, uint32_t moduleId);
  // 0: a cycle; 5 (main picture): pause; 7 (main picture, with a device): the new source's
  // parameter block to the motion control, then resume. Always 1.
  ZuResult ProcessEvent(TTMessage* message) override;

 private:
  TIHXDHandler* m_handler;
  TMovieDetect* m_item;
  uint32_t m_moduleId;
};

// The last module write of a motion level: module, level, channel, signal (all ones: none).
struct TMovieLastWrite {
  uint32_t words[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

class TMovieDetect : public TIPQDynam, public ZunoObjRoot<ZunoMultiTM>, public TQualityModule {
 public:
  QUALITY_DYNAMIC_MAP(TMovieDetect)
  ~TMovieDetect() override {
    if (m_eventHandler) DeActivate();
  }

  ZuResult Write(uint8_t, uint32_t value) override { return SetLevel(value); }
  QUALITY_READ_ANSWERS(ZU_E_FAIL)
  ZuResult Init(uint32_t* parameter) override;
  // The user's film mode 0, 1, 2, 3 (any other: 1) as the motion control's 5, 2, 1, 0.
  ZuResult SetLevel(uint32_t level) override;
  ZuResult ModeChange(_tagPQSOURCE* source) override;
  // Attributes 4 and 5: the low byte of *value as the motion control's switches.
  ZuResult Set(uint32_t attribute, uint32_t* value) override;
  ZuResult Get(uint32_t attribute, uint32_t* value) override;
  // One motion-control cycle, then the module writes of the decided levels for the current
  // channel and signal when they changed. ZU_E_FAIL for a level outside its range (nothing written
  // for it).
  ZuResult Check() override;
  ZuResult GetVerInfo(int8_t* text, uint8_t size) override;
  ZuResult Enable() override;   // film detection on
  ZuResult Disable() override;  // and off
  // The timer service, the message manager, the handler and "MINModuleID"; messages 0, 5, 7.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;

  // The process-wide memory of Check (first check, last switches) back to its load state; tests.
  static void ResetCheckState();

  uint32_t m_channel = 0;
  uint32_t m_signal = 0;

 private:
  TEventServices m_services;
  TIHXDHandler* m_handler = nullptr;
  TMovieHandler* m_eventHandler = nullptr;
  TMovieLastWrite m_last[3];
};

// ------------------------------------------------------------------ dynamic items

// The source record of a device: channel, signal and frame rate in Hz; with `size` also the
// display window's width and height.
void PQSourceOfDevice(TIDevice* device, bool size, _tagPQSOURCE* source);

class TDCI;
class TDCIHandler : public TQualityHandler {
 public:
  explicit TDCIHandler(TDCI* item) : m_item(item) {}
  // 0: a check; 7 (main picture, with a device): a mode change.
  ZuResult ProcessEvent(TTMessage* message) override;

 private:
  TDCI* m_item;
};

// Dynamic contrast (mask 1; its check also runs mask 2). Its operations need the module data that
// Activate loads: without it they answer ZU_E_FAIL and call nothing.
class TDCI : public TIPQDynam, public ZunoObjRoot<ZunoMultiTM>, public TQualityModule {
 public:
  QUALITY_DYNAMIC_MAP(TDCI)
  ~TDCI() override { DeActivate(); }
  ZuResult Write(uint8_t attribute, uint32_t value) override;  // attribute 0: the level
  QUALITY_READ_ANSWERS(ZU_E_FAIL)
  ZuResult Init(uint32_t* parameter) override;
  ZuResult SetLevel(uint32_t level) override;
  ZuResult ModeChange(_tagPQSOURCE* source) override;
  ZuResult Set(uint32_t attribute, uint32_t* value) override;
  ZuResult Get(uint32_t attribute, uint32_t* value) override;
  ZuResult Check() override;
  ZuResult GetVerInfo(int8_t* text, uint8_t size) override;
  ZuResult Enable() override { return ZU_OK; }
  ZuResult Disable() override { return ZU_OK; }
  // The three services, "DCIModuleID" and its data block (state 0); messages 0 and 7.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;

 private:
  TEventServices m_services;
  TIHXDHandler* m_handler = nullptr;
  TDCIHandler* m_eventHandler = nullptr;
  const void* m_moduleData = nullptr;
};

// Motion compensation: no algorithm behind it.
class TMEMC : public TIPQDynam, public ZunoObjRoot<ZunoMultiTM>, public TQualityModule {
 public:
  QUALITY_DYNAMIC_MAP(TMEMC)
  QUALITY_WRITE_NOTHING()
  QUALITY_READ_ANSWERS(1)
  ZuResult Init(uint32_t*) override { return ZU_OK; }
  ZuResult SetLevel(uint32_t) override { return ZU_OK; }
  ZuResult ModeChange(_tagPQSOURCE*) override { return ZU_OK; }
  ZuResult Set(uint32_t, uint32_t*) override { return ZU_OK; }
  ZuResult Get(uint32_t, uint32_t*) override { return ZU_OK; }
  ZuResult Check() override { return ZU_OK; }
  ZuResult GetVerInfo(int8_t*, uint8_t) override { return ZU_OK; }
  ZuResult Enable() override { return ZU_OK; }
  ZuResult Disable() override { return ZU_OK; }
};

// The items whose handler is driven by a timer: the timer and the registrations, undone by
// DeActivate. `Item` calls Check and ModeChange; Get of these items sets, as the chip's does.
template <class Item>
class TTimedHandler : public TQualityHandler {
 public:
  explicit TTimedHandler(Item* item) : m_item(item) {}
  ZuResult ProcessEvent(TTMessage* message) override { return m_item->OnEvent(message); }

 private:
  Item* m_item;
};

// An item whose TIPQDynam operations go to the dispatcher with its algorithm mask.
class TPQDynamicItem : public TIPQDynam, public ZunoObjRoot<ZunoMultiTM>, public TQualityModule {
 public:
  ZuResult Init(uint32_t* parameter) override;
  ZuResult SetLevel(uint32_t level) override;
  ZuResult ModeChange(_tagPQSOURCE* source) override;
  ZuResult Set(uint32_t attribute, uint32_t* value) override;
  ZuResult Get(uint32_t attribute, uint32_t* value) override;
  ZuResult Check() override;
  ZuResult GetVerInfo(int8_t* text, uint8_t size) override;
  ZuResult Enable() override { return ZU_OK; }
  ZuResult Disable() override { return ZU_OK; }

 protected:
  explicit TPQDynamicItem(uint32_t mask) : m_mask(mask) {}
  const uint32_t m_mask;
};

class TTimedItem : public TPQDynamicItem {
 public:
  QUALITY_WRITE_NOTHING()
  QUALITY_READ_ANSWERS(1)
  ZuResult Get(uint32_t attribute, uint32_t* value) override { return Set(attribute, value); }
  // "hyx.timeservice" and "hyx.messagemanager"; a timer of 60 and the item's message types.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;
  ~TTimedItem() override;

 protected:
  TTimedItem(uint32_t mask, const uint32_t* types, uint32_t typeCount)
      : TPQDynamicItem(mask), m_types(types), m_typeCount(typeCount) {}
  virtual TQualityHandler* MakeHandler() = 0;

  TEventServices m_services;
  TQualityHandler* m_eventHandler = nullptr;
  uint32_t m_timerId = 0;

 private:
  const uint32_t* m_types;
  uint32_t m_typeCount;
};

// The VLPF fix (mask 16): 2 a check, 7 a mode change.
class TVLPF : public TTimedItem {
 public:
  QUALITY_DYNAMIC_MAP(TVLPF)
  TVLPF();
  ZuResult OnEvent(TTMessage* message);

 protected:
  TQualityHandler* MakeHandler() override { return new TTimedHandler<TVLPF>(this); }
};

// Black-bar detection (mask 64): 2 a check; 5 detection off; 7 a mode change with the display
// size, then detection on unless the signal is 0x20000 or 0x20001; 20 the mode change alone.
class TBBD : public TTimedItem {
 public:
  QUALITY_DYNAMIC_MAP(TBBD)
  TBBD();
  ZuResult OnEvent(TTMessage* message);

 protected:
  TQualityHandler* MakeHandler() override { return new TTimedHandler<TBBD>(this); }
};

class TSRES;
class TSRESHandler : public TQualityHandler {
 public:
  TSRESHandler(TIHXDHandler* handler, TSRES* item, uint32_t moduleId) : m_handler(handler), m_item(item), m_moduleId(moduleId) {}
  // 2: the item's check; 5 (main picture): keeps the level and switches super resolution off;
  // 7 (main picture, with a device): loads the settings of the new channel and signal, the level
  // bases of the HD classes and the kept level, and switches it on again when the level is not 0.
  // 1, or ZU_E_FAIL when the module or its data is missing (super resolution stays off).
  ZuResult ProcessEvent(TTMessage* message) override;
  const void* SettingsData() const { return m_settings; }

 private:
  ZuResult AfterSignalChange(TIDevice* device);
  uint32_t LevelBase(TIHXDFilter* filter, uint32_t attribute);

  TIHXDHandler* m_handler;
  TSRES* m_item;
  uint32_t m_moduleId;
  const void* m_settings = nullptr;
  uint32_t m_savedLevel = 0;
};

// Super resolution (mask 4): a check every 20 posts each new source resolution (attribute 1032)
// as message 19.
class TSRES : public TPQDynamicItem {
 public:
  QUALITY_DYNAMIC_MAP(TSRES)
  TSRES() : TPQDynamicItem(PQ_MASK_SRES) {}
  ~TSRES() override { DeActivate(); }
  ZuResult Write(uint8_t, uint32_t value) override;  // the level, whatever the attribute
  QUALITY_READ_ANSWERS(ZU_E_FAIL)
  ZuResult Check() override;
  ZuResult Enable() override;   // attribute 1030 on
  ZuResult Disable() override;  // and off
  // The three services and "SRESModuleID"; a timer of 20, messages 5 and 7.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;
  // A settings block with its length (attribute 1001 and the like).
  void SetBlock(uint32_t attribute, const void* data, uint32_t length);
  const TSRESHandler* EventHandler() const { return m_eventHandler; }

 private:
  TEventServices m_services;
  TSRESHandler* m_eventHandler = nullptr;
  TIHXDHandler* m_handler = nullptr;
  uint32_t m_timerId = 0;
  uint32_t m_lastResolution = 0x20000;  // never a resolution: the first check reports
};
