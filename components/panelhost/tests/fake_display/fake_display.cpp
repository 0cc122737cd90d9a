// A fake libDisplay.so for the display client's tests: the real attribute-database handler
// wrapped, and journaling fakes of the source manager, the input devices, the chip reset, the
// picture-quality items, the audio driver and the image controller (fake_display.h).
#include "fake_display.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "display/audio.h"
#include "display/chip.h"
#include "display/device.h"
#include "display/image.h"
#include "display/quality.h"
#include "display/vbi.h"
#include "hxd_handler_impl.h"
#include "hyxrt/hyx_os.h"
#include "zuno/zuno_obj_imp.h"

namespace {

// ------------------------------------------------------------------ the journal and the scripts

class Control : public TIFakeDisplay {
 public:
  // Puts the script back to its start: no hook, nothing missing or throwing, outputs without a
  // device, display information published but zeroed. Emptied maps fall back to their readers'
  // defaults, so a device reads signal 0x20001, polarity 0 and channel 0 again. Component objects
  // that already exist are left alone; they pick up the new script at their next call.
  void Reset() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_hook = nullptr;
    m_missing.clear();
    m_throwing.clear();
    m_signals.clear();
    m_polarities.clear();
    for (std::string& o : m_outputs) o.clear();
    m_audioValue = 0;
    m_pq = {};
    m_channels.clear();
    memset(m_displayInfo, 0, sizeof m_displayInfo);
    m_displayInfoPublished = true;
    m_displayInfoUpdate = 0;
    m_slicerData.clear();
    m_wss.clear();
  }
  // Hands out a copy made under the lock, so a test can walk through it while other threads go on
  // journaling. Each entry has the text and whether the display lock was held at that moment.
  std::vector<FakeCall> Calls() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  std::vector<std::string> Journal() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    for (const FakeCall& c : m_calls) texts.push_back(c.text);
    return texts;
  }
  // Empties the journal but keeps the script and the hook, so a test can do its set-up calls first
  // and then check just the calls that follow.
  void ClearJournal() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
  }
  // Replaces the one hook; an empty function switches it off. The hook gets the journal text on
  // the calling thread before the journaled call goes on, which lets a test act in the middle of a
  // client operation.
  void OnCall(std::function<void(const std::string&)> hook) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
  }
  // Takes the full module name, such as hyx.device.hdmi or hyx.sourcemanager, because the
  // containers and FakeModule::Activate ask with that form. The set is looked up when a module is
  // requested or activated, so one already handed out goes on working.
  void SetMissing(const std::string& module, bool missing) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (missing) m_missing.insert(module);
    else m_missing.erase(module);
  }
  // Calls whose journal text starts with this prefix throw from then on. An empty prefix turns
  // throwing off; it does not match everything.
  void SetThrowing(const std::string& prefix) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_throwing = prefix;
  }
  void SetSignal(const std::string& device, uint32_t signal) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signals[device] = signal;
  }
  void SetSyncPolarity(const std::string& device, uint8_t polarity) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_polarities[device] = polarity;
  }
  void SetOutput(uint32_t output, const std::string& device) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // There are three outputs, 0 to 2; another number is dropped here, and Output() answers it
    // with an empty name. An empty device name means that nothing is connected.
    if (output < 3) m_outputs[output] = device;
  }
  void SetAudioValue(uint32_t value) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audioValue = value;
  }
  TPQCallback PQCallback() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pq;
  }
  void SetChannel(const std::string& device, uint32_t channel) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[device] = channel;
  }
  // Gives the live array, not a copy, so a test writes the records in place and the client sees
  // the change at its next read. No lock covers those writes, so they belong at times when no
  // other thread reads the records. The pointer is given even while publishing is switched off.
  _tagDisplayInfo* DisplayInfo() override { return m_displayInfo; }
  void SetDisplayInfoPublished(bool published) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displayInfoPublished = published;
  }
  void SetDisplayInfoUpdate(uint32_t code) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displayInfoUpdate = code;
  }
  void SetSlicerData(const std::string& slicer, const std::vector<uint8_t>& data) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slicerData[slicer] = data;
  }
  void SetWSSData(const std::string& device, const std::vector<uint8_t>& bytes, uint8_t result) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wss[device] = {bytes, result};
  }
  std::vector<uint8_t> SlicerData(const std::string& slicer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_slicerData.find(slicer);
    return it == m_slicerData.end() ? std::vector<uint8_t>() : it->second;
  }
  // false when the device has no WSS decoder.
  bool WSS(const std::string& device, std::vector<uint8_t>* bytes, uint8_t* result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_wss.find(device);
    // The outputs are left as they were in this case, so a caller has to set them beforehand or
    // look at the return value. The map entry itself is what counts: a device scripted with no
    // bytes still has a decoder.
    if (it == m_wss.end()) return false;
    *bytes = it->second.first;
    *result = it->second.second;
    return true;
  }
  uint32_t Channel(const std::string& device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_channels.find(device);
    return it == m_channels.end() ? 0 : it->second;
  }
  _tagDisplayInfo* PublishedDisplayInfo() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null stands for a source manager that has no record to share; the contents stay in place and
    // show again once publishing is back on.
    return m_displayInfoPublished ? m_displayInfo : nullptr;
  }
  uint32_t DisplayInfoUpdate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_displayInfoUpdate;
  }

  // Journals a call; runs the hook; throws when the test asked for it.
  void Record(const std::string& text) {
    std::function<void(const std::string&)> hook;
    bool fail;
    {
      // What the call needs from the script is taken in one go under the lock, and the hook and
      // the throw come after its release. A hook that scripts the fake or reads the journal takes
      // the same mutex, which std::mutex does not allow twice on one thread, so running it inside
      // this block could deadlock.
      std::lock_guard<std::mutex> lock(m_mutex);
      // The lock state is read here, in the calling thread, before the hook can change anything;
      // tests use it to check that a call was made with or without the display lock.
      m_calls.push_back({text, hyx_vexo_sem_held() != 0});
      hook = m_hook;
      // A prefix comparison: with m_throwing set to "audio SetAttr 1" it matches attribute 1 and
      // also 10 or 12. The first test is needed because an empty prefix compares equal with every
      // text.
      fail = !m_throwing.empty() && text.compare(0, m_throwing.size(), m_throwing) == 0;
    }
    if (hook) hook(text);
    // Throws after the journal entry and the hook, so a failing call is still on record. The
    // exception passes through Log into the fake method, whose remaining lines do not run.
    if (fail) throw std::runtime_error(text);
  }
  bool Missing(const std::string& module) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_missing.count(module) != 0;
  }
  uint32_t Signal(const std::string& device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_signals.find(device);
    // A device nobody scripted reads 0x20001, the item that signal code 127 maps to, and not
    // 0x20000, which SignalMapToHXD gives for a code without an item.
    return it == m_signals.end() ? 0x20001 : it->second;
  }
  uint8_t Polarity(const std::string& device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_polarities.find(device);
    return it == m_polarities.end() ? 0 : it->second;
  }
  std::string Output(uint32_t output) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return output < 3 ? m_outputs[output] : std::string();
  }
  uint32_t AudioValue() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioValue;
  }
  void KeepPQ(const TPQCallback& pq) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pq = pq;
  }

 private:
  // Guards the members below except the contents of m_displayInfo, which tests write through the
  // pointer from DisplayInfo(). No method runs the hook while holding it.
  std::mutex m_mutex;
  std::vector<FakeCall> m_calls;
  std::function<void(const std::string&)> m_hook;
  std::set<std::string> m_missing;
  std::string m_throwing;
  std::map<std::string, uint32_t> m_signals;
  std::map<std::string, uint8_t> m_polarities;
  std::string m_outputs[3];
  uint32_t m_audioValue = 0;
  TPQCallback m_pq = {};
  std::map<std::string, uint32_t> m_channels;
  // Record 0 is the main output's and record 1 the sub output's.
  _tagDisplayInfo m_displayInfo[2] = {};
  bool m_displayInfoPublished = true;
  uint32_t m_displayInfoUpdate = 0;
  std::map<std::string, std::vector<uint8_t>> m_slicerData;
  std::map<std::string, std::pair<std::vector<uint8_t>, uint8_t>> m_wss;
};

Control& TheControl() {
  // Allocated once and not deleted, so static destruction at exit cannot take it away from
  // component objects or threads that still journal. The initialization of a function-local static
  // is thread-safe, so the first call may come from any thread.
  static Control* s_control = new Control;  // lives as long as the library
  return *s_control;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  // vsnprintf cuts longer texts at 255 characters. The image controller's records with six
  // rectangles are the long ones, so a test that compares such a text should keep this limit in
  // mind.
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Record may throw, so a Log line at the top of a method also decides whether the rest happens:
  // a call scripted to throw does nothing of what follows it.
  TheControl().Record(text);
}

// The common module behaviour: Activate journals and fails for a missing module.
class FakeModule : public TIModule {
 public:
  explicit FakeModule(std::string moduleName, std::string journalName)
      : m_moduleName(std::move(moduleName)), m_journalName(std::move(journalName)) {}
  ZuResult Activate(TIModuleService* service) override {
    // Journaled before the missing check, so an activation that fails is visible too. The service
    // pointer is stored without taking a reference, and it is stored even when the activation
    // fails.
    Log("%s Activate", m_journalName.c_str());
    m_service = service;
    return TheControl().Missing(m_moduleName) ? ZU_E_FAIL : ZU_OK;
  }
  ZuResult DeActivate() override { return ZU_OK; }
  // The answer of modules that are no containers; clearing the output first gives the caller null
  // together with the error.
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

 protected:
  const char* J() const { return m_journalName.c_str(); }
  std::string m_moduleName;
  std::string m_journalName;
  TIModuleService* m_service = nullptr;
};

// ------------------------------------------------------------------ WSS decoder of a device

// Answers GetWSSRawData with the device's scripted bytes; lives inside its device.
class FakeWSS : public TIWSS {
 public:
  // The reference count is a dummy because the object is a member of its device: AddRef and
  // Release change nothing, and a pointer to it is good just as long as the device lives.
  // QueryInterface answers any id with the object itself.
  explicit FakeWSS(std::string device) : m_device(std::move(device)) {}
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = this;
    return ZU_OK;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  ZuResult Start(TITimerService*, TIDevice*) override { return ZU_OK; }
  ZuResult Stop(TITimerService*) override { return ZU_OK; }
  ZuResult GetStyle(uint32_t* style) override {
    if (style) *style = WSS_NO_STYLE;
    return ZU_E_FAIL;
  }
  uint8_t GetWSSRawData(uint8_t* bytes, uint8_t path) override {
    Log("wss.%s GetWSSRawData %u", m_device.c_str(), unsigned(path));
    std::vector<uint8_t> data;
    uint8_t result = 0;
    TheControl().WSS(m_device, &data, &result);
    // Copies at most three bytes and leaves the rest of the caller's buffer as it was: two
    // scripted bytes change bytes 0 and 1. If the device has no script by now, data stays empty,
    // nothing is written and the result is 0.
    for (size_t i = 0; i < data.size() && i < 3; i++) bytes[i] = data[i];
    return result;
  }

 private:
  std::string m_device;
};

// ------------------------------------------------------------------ input devices

template <class Family>
class FakeDeviceBase : public ZunoObjRoot<ZunoMultiTM>, public Family, public FakeModule {
 public:
  // The names start empty, since the object is made without constructor arguments. Name has to run
  // before Activate, which journals under the journal name and looks up the module name in the
  // missing set; MakeDevice keeps this order.
  FakeDeviceBase() : FakeModule("", "") {}
  // The short name hdmi becomes module name hyx.device.hdmi, the key for SetMissing, and journal
  // name device.hdmi, the start of its records. The short name itself is the key for signals,
  // polarities and channels.
  void Name(const std::string& shortName, uint32_t id) {
    m_short = shortName;
    m_id = id;
    m_moduleName = "hyx.device." + shortName;
    m_journalName = "device." + shortName;
  }

  const char* GetDeviceName() override { return m_short.c_str(); }
  uint32_t GetDeviceID() override { return m_id; }
  ZuResult Enable(EOutputType output, uint32_t channel) override {
    Log("%s Enable %u 0x%X", J(), unsigned(output), unsigned(channel));
    return ZU_OK;
  }
  ZuResult Disable(EOutputType output) override {
    Log("%s Disable %u", J(), unsigned(output));
    return ZU_OK;
  }
  // Read from the script at each call, so a test can change the channel of a device the client
  // already holds. Devices of one short name share these values, as the script is keyed by name
  // and not by object.
  uint32_t GetChannel() override { return TheControl().Channel(m_short); }
  uint32_t GetCVBSOutInputChannel() override { return 0; }
  ZuResult SetChannel(uint32_t) override { return ZU_OK; }
  uint32_t GetSignal() override { return TheControl().Signal(m_short); }
  // The signal is journaled and not kept: GetSignal goes on giving what the test scripted.
  ZuResult SetSignal(uint32_t signal) override {
    Log("%s SetSignal 0x%X", J(), unsigned(signal));
    return ZU_OK;
  }
  ZuResult SetSignalName(uint32_t) override { return ZU_OK; }
  uint32_t GetFramerate() override { return 0x3000B; }
  ZuResult SetFramerate(uint32_t) override { return ZU_OK; }
  uint32_t GetStyle(EOutputType) override { return 0; }
  ZuResult SetStyle(EOutputType, uint32_t) override { return ZU_OK; }
  ZuResult SetCustomWindowParameter(uint8_t, void*) override { return ZU_OK; }
  ZuResult GetDispHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetDispVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetDispHVZoom(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetCapHVZoom(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetWinKeyHStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetWinKeyVStartEnd(uint32_t*, uint32_t*) override { return ZU_OK; }
  ZuResult GetSignalTiming(void*, uint8_t) override { return ZU_E_FAIL; }
  uint8_t IsProgressiveSignal() override { return 0; }
  ZuResult SetWindow() override { return ZU_OK; }
  uint32_t GetHTotal() override { return 0; }
  uint32_t GetVTotal() override { return 0; }
  uint8_t IsAutoStyle(EOutputType) override { return 0; }
  ZuResult EnableAutoStyle(uint8_t on) override {
    Log("%s EnableAutoStyle %u", J(), unsigned(on));
    return ZU_OK;
  }
  uint32_t GetDefaultSignal() override { return 0; }
  uint32_t GetDefaultFrameRate() override { return 0; }
  void SetImageModeStatus(EOutputType, uint8_t) override {}
  uint8_t GetImageModeStatus(EOutputType) override { return 0; }
  uint8_t GetSignalSyncStatus() override { return 1; }
  // Unlike GetSignal this getter is journaled, so a test can see when and for which output it was
  // asked. The answer does not depend on the output.
  uint8_t GetSignalSyncPolarity(EOutputType output) override {
    Log("%s GetSignalSyncPolarity %u", J(), unsigned(output));
    return TheControl().Polarity(m_short);
  }

 protected:
  std::string m_short;
  uint32_t m_id = 0;
};

// Serves the devices that need nothing beyond TIDevice: the device manager uses it for pcscaler,
// muxmp and muxpp.
class FakePlainDevice : public FakeDeviceBase<TIDevice> {
 public:
  ZUNO_BEGIN_MAP(FakePlainDevice)
  ZUNO_INTERFACE_ENTRY(TIDevice)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
};

class FakeParvo : public FakeDeviceBase<TIDeviceParvo> {
 public:
  // TIDevice is not a direct base of this class; the second entry names TIDeviceParvo as the way
  // to it. Without it a request for TIDevice, which is what GetOuputDevice makes, would find
  // nothing in this map.
  ZUNO_BEGIN_MAP(FakeParvo)
  ZUNO_INTERFACE_ENTRY(TIDeviceParvo)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDeviceParvo)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ZuResult SetRFInput(uint8_t rf) override {
    Log("%s SetRFInput %u", J(), unsigned(rf));
    return ZU_OK;
  }
  ZuResult SetRFChannelChanged(uint8_t changed, uint32_t signal) override {
    Log("%s SetRFChannelChanged %u 0x%X", J(), unsigned(changed), unsigned(signal));
    return ZU_OK;
  }
  ZuResult SetParvoComponentInput(uint8_t) override { return ZU_OK; }
  ZuResult EnableMode(uint32_t signal) override {
    Log("%s EnableMode 0x%X", J(), unsigned(signal));
    return ZU_OK;
  }
  ZuResult DisableMode(uint32_t signal) override {
    Log("%s DisableMode 0x%X", J(), unsigned(signal));
    return ZU_OK;
  }
  // The decoder is a member, but it is handed out only while the test has scripted WSS data for
  // parvo, so null plays a device without a decoder. Bytes and result are fetched just to fill the
  // parameters and then dropped; FakeWSS reads them afresh.
  TIWSS* GetWSS() override {
    std::vector<uint8_t> bytes;
    uint8_t result;
    return TheControl().WSS("parvo", &bytes, &result) ? &m_wss : nullptr;
  }
  void SetRegion(Region_e) override {}
  uint8_t GetFastSyncStatus() override { return 0; }

 private:
  FakeWSS m_wss{"parvo"};
};

class FakeHDScaler : public FakeDeviceBase<TIDeviceHDScaler> {
 public:
  ZUNO_BEGIN_MAP(FakeHDScaler)
  ZUNO_INTERFACE_ENTRY(TIDeviceHDScaler)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDeviceHDScaler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  ZuResult SetHDGoParvo(uint8_t) override { return ZU_OK; }
  uint8_t GetHDGoParvo() override { return 0; }
  uint8_t GetPhase() override { return 0; }
  ZuResult SetPhase(uint8_t) override { return ZU_OK; }
  uint16_t GetPLL() override { return 0; }
  ZuResult SetPLL(uint16_t) override { return ZU_OK; }
  // Works as in FakeParvo, under the script key hdscaler, so the two devices can be given decoders
  // independently.
  TIWSS* GetWSS() override {
    std::vector<uint8_t> bytes;
    uint8_t result;
    return TheControl().WSS("hdscaler", &bytes, &result) ? &m_wss : nullptr;
  }

 private:
  FakeWSS m_wss{"hdscaler"};
};

class FakeMPEG : public FakeDeviceBase<TIDeviceMPEG> {
 public:
  ZUNO_BEGIN_MAP(FakeMPEG)
  ZUNO_INTERFACE_ENTRY(TIDeviceMPEG)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDeviceMPEG)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ZuResult Value(const char* op, uint32_t value) {
    // One format for the setters with a single value, in hexadecimal: SetAspectCode(16) becomes
    // "device.mpeg SetAspectCode 0x10". Nothing is stored, so the getters further down keep their
    // fixed answers.
    Log("%s %s 0x%X", J(), op, unsigned(value));
    return ZU_OK;
  }
  ZuResult SetHTotal(uint32_t v) override { return Value("SetHTotal", v); }
  ZuResult SetVTotal(uint32_t v) override { return Value("SetVTotal", v); }
  ZuResult SetRefSize(uint32_t w, uint32_t h) override {
    Log("%s SetRefSize 0x%X 0x%X", J(), unsigned(w), unsigned(h));
    return ZU_OK;
  }
  ZuResult SetProgressive(uint8_t v) override { return Value("SetProgressive", v); }
  ZuResult SetSceneAspectRatio(uint8_t v) override { return Value("SetSceneAspectRatio", v); }
  ZuResult SetAspectCode(uint8_t v) override { return Value("SetAspectCode", v); }
  ZuResult SetAFDStyle(uint8_t v) override { return Value("SetAFDStyle", v); }
  ZuResult SetMPEGCLKFreq(uint8_t v) override { return Value("SetMPEGCLKFreq", v); }
  ZuResult SetVideoMode(uint8_t v) override { return Value("SetVideoMode", v); }
  ZuResult SetWidescreenAlignment(uint8_t v) override { return Value("SetWidescreenAlignment", v); }
  ZuResult SetPicDispInfo(PicDisplayInfo_t* info) override {
    // A null info leaves no record at all, and the call still succeeds.
    if (info) Log("%s SetPicDispInfo %u %u %u %u", J(), unsigned(info->OffsetTop), unsigned(info->OffsetBottom),
        unsigned(info->OffsetLeft), unsigned(info->OffsetRight));
    return ZU_OK;
  }
  // Overrides the silent version of FakeDeviceBase, so that frame rates sent to this device appear
  // in the journal.
  ZuResult SetFramerate(uint32_t v) override { return Value("SetFramerate", v); }
  // The main picture's style the path reports, and its restoration.
  uint32_t GetStyle(EOutputType output) override {
    // The fixed 0x90004 is not affected by SetStyle, so a test can recognise it when the client
    // reads the style and later hands it back.
    Log("%s GetStyle %u", J(), unsigned(output));
    return 0x90004;
  }
  ZuResult SetStyle(EOutputType output, uint32_t style) override {
    Log("%s SetStyle %u 0x%X", J(), unsigned(output), unsigned(style));
    return ZU_OK;
  }
  uint8_t GetSceneAspectRatio() override { return 0; }
  uint8_t GetAspectCode() override { return 0; }
  uint8_t GetAFDStyle() override { return 0; }
  uint8_t GetVideoMode() override { return 0; }
  uint8_t GetWidescreenAlignment() override { return 0; }
  ZuResult SetMHEGOSDAddr(uint32_t v) override { return Value("SetMHEGOSDAddr", v); }
  uint32_t GetMHEGOSDAddr() override { return 0; }
  ZuResult SetMHEGOSDPlane(uint8_t v) override { return Value("SetMHEGOSDPlane", v); }
  uint8_t GetMHEGOSDPlane() override { return 0; }
  ZuResult SetDisplayWinPos(_tagWinLocation*) override { return ZU_OK; }
  _tagWinLocation* GetDisplayWinPos() override { return nullptr; }
  ZuResult SetMHEGOnOff(uint8_t v) override { return Value("SetMHEGOnOff", v); }
  uint8_t GetMHEGOnOff() override { return 0; }
  void SetMpegReady(uint8_t ready) override { Value("SetMpegReady", ready); }
  uint8_t GetMpegReady() override { return 0; }
  ZuResult SetPAR(uint32_t v) override { return Value("SetPAR", v); }
  uint32_t GetPAR() override { return 0; }
  void SetMPEGModeDetectFun(TFetchMpegFormat fetch) override {
    // Function pointers can differ between runs, so the journal says just whether one was given.
    // The function is neither kept nor called.
    Log("%s SetMPEGModeDetectFun %s", J(), fetch ? "function" : "null");
  }
  ZuResult SetWSSInfo(void*) override { return ZU_OK; }
  ZuResult MakeWSSInfo(void*) override { return ZU_OK; }
  void SetPanelType(uint8_t) override {}
  ZuResult SetMPEGHTotal(uint32_t v) override { return Value("SetMPEGHTotal", v); }
  ZuResult SetMPEGVTotal(uint32_t v) override { return Value("SetMPEGVTotal", v); }
  ZuResult SetBMLOnOff(uint8_t v) override { return Value("SetBMLOnOff", v); }
  uint8_t GetBMLOnOff() override { return 0; }
  ZuResult SetRFChannelChanged() override {
    Log("%s SetRFChannelChanged", J());
    return ZU_OK;
  }
};

class FakeHDMI : public FakeDeviceBase<TIDeviceHDMI> {
 public:
  ZUNO_BEGIN_MAP(FakeHDMI)
  ZUNO_INTERFACE_ENTRY2(TIDevice, TIDeviceHDMI)
  ZUNO_INTERFACE_ENTRY(TIDeviceHDMI)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  uint8_t GetPolarity() override { return 0; }
  uint8_t GetAspectCode() override { return 0; }
  ZuResult SetAspectCode(uint8_t) override { return ZU_OK; }
  uint8_t GetAFDStyle() override { return 0; }
  ZuResult SetAFDStyle(uint8_t) override { return ZU_OK; }
  uint8_t GetPhase() override { return 0; }
  ZuResult SetPhase(uint8_t) override { return ZU_OK; }
  uint32_t GetPLL() override { return 0; }
  ZuResult SetPLL(uint32_t) override { return ZU_OK; }
  // A 48 kHz stream of format 2 in video format 16.
  uint32_t GetAudioSampleRate() override { return 48000; }
  uint32_t GetAudioFormat() override { return 0x102; }
  uint32_t GetVideoFormat() override { return 16; }
  void SetHDMIVideoFormat(uint8_t format) override { Log("%s SetHDMIVideoFormat %u", J(), unsigned(format)); }
  uint8_t GetWindowPara(TCustomTiming*) override { return 0; }
  uint8_t IsStatePlayBack() override { return 0; }
  uint8_t CheckHDMIOrDVI() override { return 1; }
  ZuResult SetHDMIVersion(EHDMIVersion) override { return ZU_OK; }
  EHDMIVersion GetHDMIVersion() override { return HDMI_VERSION_13; }
  void kdSetHDMIHotPlugHandler(void (*handler)(uint8_t)) override {
    // The handler is called once, inside the installation and after the journal entry, so a test
    // sees its effect before this method returns. Nothing is kept, and a null handler is journaled
    // without a call.
    Log("%s kdSetHDMIHotPlugHandler %s", J(), handler ? "handler" : "null");
    if (handler) handler(7);  // the test's handler sees that it was the one installed
  }
  void kdSetHDMIEQToggleHandler(void (*handler)()) override {
    Log("%s kdSetHDMIEQToggleHandler %s", J(), handler ? "handler" : "null");
  }
  void SetHDMIToFromDVIHandler(void (*handler)(int)) override {
    Log("%s SetHDMIToFromDVIHandler %s", J(), handler ? "handler" : "null");
  }
  void SetHDMIPC(uint8_t) override {}
  uint8_t IsVideoStable() override { return 1; }
  void SetClkTerminationCtrl(uint8_t) override {}
  void EnableClkTermination(uint8_t) override {}
  void SetFreeRunLock(uint8_t) override {}
  uint8_t GetInterlaceBaseOnVRes() override { return 0; }
  void SetMute(uint8_t, uint8_t) override {}
  uint8_t GetAVMuteStatus() override { return 0; }
};

template <class T>
ZuResult MakeDevice(const std::string& shortName, uint32_t id, uint32_t iid, void** out) {
  // Creation follows a fixed order: name, one own reference, activation, interface query, release
  // of the own reference. The own reference keeps the object alive while the query adds the
  // caller's; on success one reference is left and belongs to the caller, on failure the release
  // destroys the object.
  T* device = new (std::nothrow) ZunoObjNoLock<T>();
  if (!device) return ZU_E_OUTOFMEMORY;
  device->Name(shortName, id);
  device->InnerAddRef();
  // No service is passed on, so m_service stays null in a device made here. The activation also
  // leaves a record such as "device.hdmi Activate" each time a device is made.
  ZuResult r = device->Activate(nullptr);
  if (ZU_SUCCEEDED(r)) r = static_cast<TIModule*>(device)->QueryInterface(iid, out);
  static_cast<TIModule*>(device)->Release();
  return ZU_SUCCEEDED(r) ? ZU_OK : ZU_E_FAIL;
}

// "hyx.device": makes the device of a short name.
class FakeDeviceManager : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeDeviceManager>, public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeDeviceManager)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeDeviceManager() : FakeModule("hyx.device", "device") {}

  // Makes a new device for each request instead of keeping one per name; what has to last between
  // requests sits in Control under the short name.
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override {
    if (!out) return ZU_E_POINTER;
    *out = nullptr;
    const std::string shortName = name ? name : "";
    // Checked before anything is made, so a missing device leaves no Activate record. A null name
    // has become an empty string above, which matches no table entry and fails at the end.
    if (TheControl().Missing("hyx.device." + shortName)) return ZU_E_FAIL;
    // The ids pick the class in the loop: 1, 2, 3 and 5 have interfaces of their own, the rest get
    // FakePlainDevice. A new device with an interface of its own needs both a row here and a line
    // there.
    static const struct {
      const char* name;
      uint32_t id;
    } kDevices[] = {{"parvo", 1}, {"hdmi", 2}, {"hdscaler", 3}, {"pcscaler", 4}, {"mpeg", 5}, {"muxmp", 7}, {"muxpp", 8}};
    for (const auto& d : kDevices) {
      if (shortName != d.name) continue;
      if (d.id == 1) return MakeDevice<FakeParvo>(shortName, d.id, iid, out);
      if (d.id == 2) return MakeDevice<FakeHDMI>(shortName, d.id, iid, out);
      if (d.id == 3) return MakeDevice<FakeHDScaler>(shortName, d.id, iid, out);
      if (d.id == 5) return MakeDevice<FakeMPEG>(shortName, d.id, iid, out);
      return MakeDevice<FakePlainDevice>(shortName, d.id, iid, out);
    }
    return ZU_E_FAIL;
  }
};

// ------------------------------------------------------------------ the source manager

class FakeSourceManager : public ZunoObjRoot<ZunoMultiTM>,
                          public ZunoCoClass<FakeSourceManager>,
                          public TISourceManager,
                          public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeSourceManager)
  ZUNO_INTERFACE_ENTRY(TISourceManager)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeSourceManager() : FakeModule("hyx.sourcemanager", "sourcemanager") {}

  // The device of an input item, as the board's device table has it ("" for none).
  static std::string DeviceOf(uint32_t item) {
    // Two families of items lead to the same devices: those from 0x10000 are input items, those
    // from 0xB0000 the inputs of the composite output. Source 32, for example, maps to 0x10014 as
    // an input and to 0xB0010 for the composite output, and both give hdmi.
    switch (item) {
      case 0x10004: case 0x10005: case 0x10006: case 0x10007: case 0x10008: case 0x10009: case 0x10012:
      case 0xB0003: case 0xB0004: case 0xB0007: case 0xB000D:
        return "parvo";
      case 0x10001: case 0x10002: case 0xB0000: return "hdscaler";
      case 0x10003: case 0xB0002: return "pcscaler";
      case 0x10011: case 0xB000C: return "mpeg";
      case 0x10014: case 0xB0010: return "hdmi";
      case 0xB0011: return "muxmp";
      case 0xB0013: return "muxpp";
      default: return "";
    }
  }

  // Keeps the connection by name: output 0 with item 0x10014 makes a later GetOuputDevice(0) ask
  // for hdmi. An item without a device stores the empty name and so disconnects the output. The
  // record comes first, so a call scripted to throw leaves the output as it was.
  ZuResult SetOutputDevice(EOutputType output, uint32_t channel) override {
    Log("sourcemanager SetOutputDevice %u 0x%X", unsigned(output), unsigned(channel));
    TheControl().SetOutput(output, DeviceOf(channel));
    return ZU_OK;
  }
  // Looks up the name at each call and gets the device through the module service. Without a name
  // or a service the answer is null. The result code of GetModule is not looked at: device starts
  // as null and stays so if nothing is stored.
  TIDevice* GetOuputDevice(EOutputType output) override {
    const std::string name = TheControl().Output(output);
    void* device = nullptr;
    if (name.empty() || !m_service) return nullptr;
    m_service->GetModule(("hyx.device." + name).c_str(), IID_TIDevice, &device);
    return static_cast<TIDevice*>(device);
  }
  ZuResult SwapSource(EOutputType a, EOutputType b) override {
    Log("sourcemanager SwapSource %u %u", unsigned(a), unsigned(b));
    return ZU_OK;
  }
  // Gives the two-record array itself, or null when the test has unpublished it; the caller reads
  // the records in place.
  void* GetShareMemData() override { return TheControl().PublishedDisplayInfo(); }
  ZuResult SetCVBSOutOutputSignal(uint32_t v) override {
    Log("sourcemanager SetCVBSOutOutputSignal 0x%X", unsigned(v));
    return ZU_OK;
  }
  ZuResult SetCVBSOutOutputChannel(uint32_t v) override {
    Log("sourcemanager SetCVBSOutOutputChannel 0x%X", unsigned(v));
    return ZU_OK;
  }
  ZuResult SetCVBSOutInputChannel(uint32_t v) override {
    Log("sourcemanager SetCVBSOutInputChannel 0x%X", unsigned(v));
    return ZU_OK;
  }
  uint32_t GetCVBSOutOutputSignal() override { return 0; }
  uint32_t GetCVBSOutOutputChannel() override { return 0; }
  uint32_t GetCVBSOutInputChannel() override { return 0; }
  // The signal-change callbacks are journaled and not kept: the matching getters give null and
  // nothing here calls them.
  void SetBeforeSignalChangeCallBack(void (*callback)(int)) override {
    Log("sourcemanager SetBeforeSignalChangeCallBack %s", callback ? "handler" : "null");
  }
  void SetAfterSignalChangeCallback(void (*callback)(int, int)) override {
    Log("sourcemanager SetAfterSignalChangeCallback %s", callback ? "handler" : "null");
  }
  void (*GetBeforeSignalChangeCallBack())(int) override { return nullptr; }
  void (*GetAfterSignalChangeCallback())(int, int) override { return nullptr; }
  // Returns the scripted code at once; the waiting time is just journaled, so a test that passes
  // 2000 does not have to wait.
  uint32_t GetShareMemUpdate(uint32_t ms) override {
    Log("sourcemanager GetShareMemUpdate %u", unsigned(ms));
    return TheControl().DisplayInfoUpdate();
  }
  uint16_t GetCRTCFrameRate() override { return 60; }
};

// ------------------------------------------------------------------ blanking-interval slicers

class FakeSlicer : public ZunoObjRoot<ZunoMultiTM>, public TIVBI, public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeSlicer)
  ZUNO_INTERFACE_ENTRY(TIVBI)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeSlicer() : FakeModule("", "") {}
  // This has to run before the first journaled call, or the record has no name in front. The
  // slicer vbicc gets module name hyx.vbi.vbicc and journal name vbi.vbicc; the short name is the
  // key for SetSlicerData.
  void Name(const std::string& slicer) {
    m_short = slicer;
    m_moduleName = "hyx.vbi." + slicer;
    m_journalName = "vbi." + slicer;
  }
  ZuResult Enable(uint8_t on) override {
    Log("%s Enable %u", J(), unsigned(on));
    return ZU_OK;
  }
  ZuResult Initialize() override {
    Log("%s Initialize", J());
    return ZU_OK;
  }
  // Stores as much of the scripted data as the capacity takes, like the slicers do.
  ZuResult Check(EOutputType output, uint8_t* buffer, uint32_t* length) override {
    // The length is the buffer's capacity here and is overwritten with the stored count below, so
    // the record has to be written first.
    Log("%s Check %u %u", J(), unsigned(output), unsigned(*length));
    const std::vector<uint8_t> data = TheControl().SlicerData(m_short);
    // The smaller of the two: 10 scripted bytes with a capacity of 4 store 4, and 3 bytes with a
    // capacity of 8 store 3. What does not fit is dropped, and the next call starts from the first
    // byte again.
    const uint32_t stored = data.size() < *length ? uint32_t(data.size()) : *length;
    // With nothing to store a pointer may be null, which memcpy does not allow even for a length
    // of 0.
    if (stored) memcpy(buffer, data.data(), stored);
    *length = stored;
    return ZU_OK;
  }

 private:
  std::string m_short;
};

// "hyx.vbi": the line switch, and the container of the slicers.
class FakeHYXVBI : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeHYXVBI>, public TIHYXVBI, public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeHYXVBI)
  ZUNO_INTERFACE_ENTRY(TIHYXVBI)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeHYXVBI() : FakeModule("hyx.vbi", "vbi") {}
  ZuResult EnableLine(uint16_t line, uint8_t type) override {
    Log("vbi EnableLine %u %u", unsigned(line), unsigned(type));
    return ZU_OK;
  }
  // Knows three slicers and makes a new one per request. A slicer is not activated here, unlike
  // the devices, so its creation leaves no record and its service pointer stays null unless a
  // caller activates it.
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override {
    if (!out) return ZU_E_POINTER;
    *out = nullptr;
    const std::string slicer = name ? name : "";
    if (slicer != "vbicc" && slicer != "vbittx" && slicer != "vbivps") return ZU_E_FAIL;
    if (TheControl().Missing("hyx.vbi." + slicer)) return ZU_E_FAIL;
    FakeSlicer* made = new (std::nothrow) ZunoObjNoLock<FakeSlicer>();
    if (!made) return ZU_E_OUTOFMEMORY;
    made->Name(slicer);
    // This own reference lasts until the Release below; after a successful query the caller's
    // reference is the one left, and after a failed one the slicer is destroyed.
    made->InnerAddRef();
    ZuResult r = static_cast<TIModule*>(made)->QueryInterface(iid, out);
    static_cast<TIModule*>(made)->Release();
    return ZU_SUCCEEDED(r) ? ZU_OK : ZU_E_FAIL;
  }
};

// ------------------------------------------------------------------ chip reset and custom container

class FakeChip : public ZunoObjRoot<ZunoMultiTM>, public TIChip, public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeChip)
  ZUNO_INTERFACE_ENTRY(TIChip)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeChip() : FakeModule("hyx.custom.chip", "chip") {}
  ZuResult VEXOReset() override {
    // Printed as 4294967295, this start value shows up in the record when there is no service to
    // ask.
    uint32_t window = 0xFFFFFFFF;
    // The value is read at the moment of the reset and put into the record, so a test can check
    // that the client set PIPDisplayWindow before it asked for the reset. This is why the log line
    // comes last here.
    if (m_service) m_service->GetDwordValue("PIPDisplayWindow", &window);
    Log("chip VEXOReset PIPDisplayWindow=%u", unsigned(window));
    return ZU_OK;
  }
  ZuResult CLKReset() override { return ZU_OK; }
  ZuResult PCLKReset(uint8_t) override { return ZU_OK; }
};

class FakeCustom : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeCustom>, public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeCustom)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeCustom() : FakeModule("hyx.custom", "custom") {}
  // Makes a new chip per request. A missing chip, a null name and any other name fail before
  // anything is made, so they leave no record.
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override {
    if (!out) return ZU_E_POINTER;
    *out = nullptr;
    if (!name || std::string(name) != "chip" || TheControl().Missing("hyx.custom.chip")) return ZU_E_FAIL;
    FakeChip* chip = new (std::nothrow) ZunoObjNoLock<FakeChip>();
    if (!chip) return ZU_E_OUTOFMEMORY;
    chip->InnerAddRef();
    // The chip gets the container's own service, which VEXOReset asks for the window value, so
    // FakeCustom must be activated before it is asked for a chip.
    ZuResult r = chip->Activate(m_service);
    if (ZU_SUCCEEDED(r)) r = static_cast<TIModule*>(chip)->QueryInterface(iid, out);
    static_cast<TIModule*>(chip)->Release();
    return ZU_SUCCEEDED(r) ? ZU_OK : ZU_E_FAIL;
  }
};

// ------------------------------------------------------------------ picture quality

class FakeQualityItem : public ZunoObjRoot<ZunoMultiTM>, public TIPQDynam, public TIQualityHue, public FakeModule {
 public:
  // TIQuality is answered by way of TIPQDynam. One class stands in for the items other than
  // calibration, so each of them offers the dynamic and the hue interface whatever its name.
  ZUNO_BEGIN_MAP(FakeQualityItem)
  ZUNO_INTERFACE_ENTRY2(TIQuality, TIPQDynam)
  ZUNO_INTERFACE_ENTRY(TIPQDynam)
  ZUNO_INTERFACE_ENTRY(TIQualityHue)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  ZuResult SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override {
    Log("%s SetHueSaturation %u %u %u %u", J(), a, b, c, d);
    return ZU_OK;
  }
  FakeQualityItem() : FakeModule("", "") {}
  void Name(const std::string& item) {
    m_moduleName = "hyx.quality." + item;
    m_journalName = "quality." + item;
  }

  ZuResult Write(uint8_t which, uint32_t value) override {
    Log("%s Write %u 0x%X", J(), unsigned(which), unsigned(value));
    return ZU_OK;
  }
  // Every item reads 0x12345678.
  ZuResult Read(uint8_t which, uint32_t* value) override {
    Log("%s Read %u", J(), unsigned(which));
    // Fixed, so it does not follow earlier Write calls.
    if (value) *value = 0x12345678;
    return ZU_OK;
  }
  ZuResult Init(uint32_t* parameter) override {
    // A null parameter gets its own text, so the journal tells it from a pointer to 0.
    if (parameter) Log("%s Init %u", J(), unsigned(*parameter));
    else Log("%s Init null", J());
    return ZU_OK;
  }
  ZuResult SetLevel(uint32_t level) override {
    Log("%s SetLevel %u", J(), unsigned(level));
    return ZU_OK;
  }
  ZuResult ModeChange(_tagPQSOURCE*) override { return ZU_OK; }
  ZuResult Set(uint32_t parameter, uint32_t* value) override {
    // A null value and a pointer to 0 both print as 0 here, so the journal does not tell them
    // apart.
    Log("%s Set %u %u", J(), unsigned(parameter), value ? unsigned(*value) : 0u);
    return ZU_OK;
  }
  ZuResult Get(uint32_t, uint32_t*) override { return ZU_OK; }
  ZuResult Check() override { return ZU_OK; }
  ZuResult GetVerInfo(int8_t*, uint8_t) override { return ZU_OK; }
  ZuResult Enable() override {
    Log("%s Enable", J());
    return ZU_OK;
  }
  ZuResult Disable() override { return ZU_OK; }
};

// "hyx.quality.calibration": asked for with the TIQuality id and used as TICalibration. Targets are
// kept; Tune fills the three channels' gains with 10+channel, 20+channel, 30+channel.
class FakeCalibration : public ZunoObjRoot<ZunoMultiTM>, public TICalibration, public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeCalibration)
  ZUNO_INTERFACE_ENTRY2(TIQuality, TICalibration)
  ZUNO_INTERFACE_ENTRY(TICalibration)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeCalibration() : FakeModule("hyx.quality.calibration", "quality.calibration") {}
  ZuResult Write(uint8_t, uint32_t) override { return ZU_OK; }
  ZuResult Read(uint8_t, uint32_t*) override { return ZU_OK; }
  // The four target setters come through here and share one m_target, so a value set with
  // SetPCTarget is also what GetYpbprTarget gives. The record shows the pixel as six hex digits,
  // red first: 255, 128, 0 becomes FF8000.
  ZuResult Target(const char* op, _tagPixel p) {
    Log("%s %s %02X%02X%02X", J(), op, p.red, p.green, p.blue);
    m_target = p;
    return ZU_OK;
  }
  // Counterpart of Target; a null pointer is journaled and then ignored. Before the first target
  // is set it gives a pixel of zeros.
  ZuResult Give(const char* op, _tagPixel* p) {
    Log("%s %s", J(), op);
    if (p) *p = m_target;
    return ZU_OK;
  }
  ZuResult SetPCTarget(_tagPixel p) override { return Target("SetPCTarget", p); }
  ZuResult SetYpbprTarget(_tagPixel p) override { return Target("SetYpbprTarget", p); }
  ZuResult SetSCARTTarget(_tagPixel p) override { return Target("SetSCARTTarget", p); }
  ZuResult SetPCTargetYUV(_tagPixel p) override { return Target("SetPCTargetYUV", p); }
  ZuResult GetPCTarget(_tagPixel* p) override { return Give("GetPCTarget", p); }
  ZuResult GetYpbprTarget(_tagPixel* p) override { return Give("GetYpbprTarget", p); }
  ZuResult GetSCARTTarget(_tagPixel* p) override { return Give("GetSCARTTarget", p); }
  ZuResult GetPCTargetYUV(_tagPixel* p) override { return Give("GetPCTargetYUV", p); }
  ZuResult Tune(ADCChannel_e channel, uint8_t mode, _tagADCCalibrationResult* result) override {
    Log("%s Tune %u %u", J(), unsigned(channel), unsigned(mode));
    // Fills the nine bytes at offsets 10 to 18, three per channel: channel 1 has bytes 13 to 15
    // with the values 11, 21 and 31. All nine differ, so swapped channels or gains show in a test.
    // The other bytes keep what the caller had, and result must not be null.
    for (unsigned c = 0; c < 3; c++)
      for (unsigned b = 0; b < 3; b++) result->bytes[10 + 3 * c + b] = uint8_t(10 * (b + 1) + c);
    return ZU_OK;
  }

 private:
  _tagPixel m_target = {};
};

class FakeQuality : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeQuality>, public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeQuality)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeQuality() : FakeModule("hyx.quality", "quality") {}
  // Gives back the one reference per item that the map holds; a pointer lent to a client must not
  // be used after this.
  ~FakeQuality() override {
    for (auto& made : m_items) made.second->Release();
  }
  // As the real container: one item per name, made and activated on the first request, kept here
  // and lent (the module service hands every request on and keeps nothing).
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override {
    if (!out) return ZU_E_POINTER;
    *out = nullptr;
    if (!name || TheControl().Missing(std::string("hyx.quality.") + name)) return ZU_E_FAIL;
    // operator[] makes a null entry for a new name, and item refers to the entry itself, so the
    // assignment below stores the new item in the map.
    TIModule*& item = m_items[name];
    if (!item) {
      TIModule* made = nullptr;
      // The one name with a class of its own; it needs no Name call because its constructor sets
      // both names.
      if (std::string(name) == "calibration") {
        FakeCalibration* calibration = new (std::nothrow) ZunoObjNoLock<FakeCalibration>();
        if (!calibration) return ZU_E_OUTOFMEMORY;
        calibration->InnerAddRef();
        made = calibration;
      } else {
        FakeQualityItem* quality = new (std::nothrow) ZunoObjNoLock<FakeQualityItem>();
        if (!quality) return ZU_E_OUTOFMEMORY;
        quality->Name(name);
        quality->InnerAddRef();
        made = quality;
      }
      // The container's service goes on to the item. If the activation fails, the item is released
      // and its null entry erased, which lets the next request try again and keeps the destructor
      // from calling through null. After the erase the reference item is invalid, so the return
      // must follow directly.
      if (ZU_FAILED(made->Activate(m_service))) {
        made->Release();
        m_items.erase(name);
        return ZU_E_FAIL;
      }
      item = made;
    }
    if (ZU_FAILED(item->QueryInterface(iid, out)) || !*out) return ZU_E_FAIL;
    // The query added a reference, and this takes it away again, so the pointer is lent: the map's
    // reference keeps the item alive, and a caller must not release it.
    static_cast<TIUnknown*>(*out)->Release();
    return ZU_OK;
  }

 private:
  std::map<std::string, TIModule*> m_items;  // one reference each
};

// ------------------------------------------------------------------ the audio driver

class FakeAudio : public ZunoObjRoot<ZunoMultiTM>,
                  public ZunoCoClass<FakeAudio>,
                  public TIAudioUlbi,
                  public TIAudioProject,
                  public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeAudio)
  ZUNO_INTERFACE_ENTRY(TIAudioUlbi)
  ZUNO_INTERFACE_ENTRY(TIAudioProject)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeAudio() : FakeModule("hyx.audio", "audio") {}

  // The value is wide enough for a pointer; it is printed in hexadecimal and not followed.
  ZuResult SetAttr(uint8_t attribute, uintptr_t value) override {
    Log("audio SetAttr %u 0x%lX", unsigned(attribute), static_cast<unsigned long>(value));
    return ZU_OK;
  }
  ZuResult GetAttr(uint8_t attribute, uint32_t* value) override {
    // Any attribute gives the same scripted number, and ProjGetAttr shares it; the journal tells
    // which attribute was asked for. value must not be null.
    Log("audio GetAttr %u", unsigned(attribute));
    *value = TheControl().AudioValue();
    return ZU_OK;
  }
  // Both install methods record whether a function came, and neither keeps or calls it.
  ZuResult Install_SOCDataFunc(TSOCDataFunc function) override {
    Log("audio Install_SOCDataFunc %s", function ? "function" : "null");
    return ZU_OK;
  }
  ZuResult Install_NotifierFunc(TAudioNotifierFunc function) override {
    Log("audio Install_NotifierFunc %s", function ? "function" : "null");
    return ZU_OK;
  }
  ZuResult WriteLipExt(uint8_t*, uint32_t size, const TOVEXOAUDINFO*) override {
    // Just the size is recorded; the data and the audio information are not read, so a test may
    // pass null for them.
    Log("audio WriteLipExt %u", unsigned(size));
    return ZU_OK;
  }
  ZuResult ProjSetAttr(uint8_t attribute, uint32_t value) override {
    Log("audio ProjSetAttr %u 0x%X", unsigned(attribute), unsigned(value));
    return ZU_OK;
  }
  ZuResult ProjGetAttr(uint8_t attribute, uint32_t* value) override {
    Log("audio ProjGetAttr %u", unsigned(attribute));
    *value = TheControl().AudioValue();
    return ZU_OK;
  }
  ZuResult ProjSetAVLStatus(uint8_t status) override {
    Log("audio ProjSetAVLStatus %u", unsigned(status));
    return ZU_OK;
  }
};

// ------------------------------------------------------------------ the attribute-database handler

// The real handler inside, every call forwarded; the calls the client makes are journaled.
class FakeHXDHandler : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeHXDHandler>, public TIHXDHandler,
                       public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeHXDHandler)
  ZUNO_INTERFACE_ENTRY(TIHXDHandler)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeHXDHandler() : FakeModule("hyx.hxdhandler", "hxd") {}
  // Drops the reference that Activate got from the creator. If activation did not come that far,
  // there is nothing to release.
  ~FakeHXDHandler() override {
    if (m_inner) static_cast<TIHXDHandler*>(m_inner)->Release();
  }

  // The base runs first: it journals "hxd Activate" and fails for a missing module, and then the
  // real handler is not created. Most forwarding methods below use m_inner without a check, so
  // they may be called only after a successful activation.
  ZuResult Activate(TIModuleService* service) override {
    if (ZU_FAILED(FakeModule::Activate(service))) return ZU_E_FAIL;
    TIHXDHandler* inner = nullptr;
    if (ZU_FAILED(ZunoCreator<ZunoObjNoLock<HXDHandler>>::CreateInstance(nullptr, IID_TIHXDHandler,
                                                                         reinterpret_cast<void**>(&inner))))
      return ZU_E_FAIL;
    // The cast down is valid because the creator call above made an HXDHandler object. The
    // reference that came with the pointer is kept until the destructor.
    m_inner = static_cast<HXDHandler*>(inner);
    return m_inner->Activate(service);
  }
  // Not journaled; a wrapper that never got its real handler answers ZU_OK.
  ZuResult DeActivate() override { return m_inner ? m_inner->DeActivate() : ZU_OK; }

  // The record comes before the forwarding, here and in the other journaled calls, so a test can
  // throw or run its hook while the real handler has not yet seen the call.
  uint8_t SetDefaultAttr(uint16_t attribute, uint32_t value) override {
    Log("hxd SetDefaultAttr 0x%X 0x%X", unsigned(attribute), unsigned(value));
    return m_inner->SetDefaultAttr(attribute, value);
  }
  uint8_t GetDefaultAttr(uint16_t attribute, uint32_t* value) override {
    Log("hxd GetDefaultAttr 0x%X", unsigned(attribute));
    return m_inner->GetDefaultAttr(attribute, value);
  }
  uint8_t WriteModule(uint32_t module, uint32_t state) override {
    Log("hxd WriteModule 0x%X %u", unsigned(module), unsigned(state));
    return m_inner->WriteModule(module, state);
  }
  // This and the other calls without a Log line go straight through, so a test that compares whole
  // journals does not see them.
  uint8_t WriteModuleFilter(uint32_t module, TIHXDFilter* filter) override { return m_inner->WriteModuleFilter(module, filter); }
  uint8_t WriteModules(TIHXDFilter* filter) override { return m_inner->WriteModules(filter); }
  uint32_t GetModuleStateCount(uint32_t module) override { return m_inner->GetModuleStateCount(module); }
  const void* GetModuleData(uint32_t module, uint32_t state, uint32_t* length) override {
    return m_inner->GetModuleData(module, state, length);
  }
  uint8_t GetModuleInstance(uint32_t module, uint32_t iid, void** out) override {
    return m_inner->GetModuleInstance(module, iid, out);
  }
  uint32_t GetStateAttrVal(uint32_t module, uint32_t state, uint32_t attribute) override {
    return m_inner->GetStateAttrVal(module, state, attribute);
  }
  TIHXDFilter* CreateFilter() override { return m_inner->CreateFilter(); }
  const char* GetAttrName(uint16_t attribute) override { return m_inner->GetAttrName(attribute); }
  const char* GetAttrItemName(uint32_t item) override { return m_inner->GetAttrItemName(item); }
  ZuResult GetAttrID(const char* name, uint16_t* attribute) override { return m_inner->GetAttrID(name, attribute); }
  ZuResult GetAttrItemID(const char* attribute, const char* item, uint32_t* out) override {
    return m_inner->GetAttrItemID(attribute, item, out);
  }
  TIHXDModule* GetModule(uint32_t module) override {
    Log("hxd GetModule 0x%X", unsigned(module));
    return m_inner->GetModule(module);
  }
  ZuResult GetMvbValue(uint32_t table, uint32_t field, uint32_t* value) override {
    return m_inner->GetMvbValue(table, field, value);
  }
  ZuResult GetMvbValues(uint32_t table, uint32_t field, const uint32_t** values, uint32_t* count) override {
    return m_inner->GetMvbValues(table, field, values, count);
  }
  TIMvbTable* GetMvbTable(uint32_t table) override { return m_inner->GetMvbTable(table); }
  uint8_t CheckAttrGroupContains(uint16_t attribute, uint32_t group, uint32_t item) override {
    return m_inner->CheckAttrGroupContains(attribute, group, item);
  }
  uint8_t CheckRelationShip(uint16_t a1, uint32_t i1, uint16_t a2, uint32_t i2) override {
    return m_inner->CheckRelationShip(a1, i1, a2, i2);
  }
  uint8_t IsCheckedAttrItem(uint16_t attribute, uint32_t item) override {
    return m_inner->IsCheckedAttrItem(attribute, item);
  }
  uint8_t GetCaptureFormat(uint32_t first, uint32_t second, uint32_t* format) override {
    return m_inner->GetCaptureFormat(first, second, format);
  }
  const char* GetHXDDescription() override {
    Log("hxd GetHXDDescription");
    return m_inner->GetHXDDescription();
  }
  TIHXDModule* GetModuleByName(const char* name) override { return m_inner->GetModuleByName(name); }

 private:
  HXDHandler* m_inner = nullptr;
};

// ------------------------------------------------------------------ the image controller

// "hyx.image": journals each operation with its arguments. Like the real controller it keeps the
// custom window it was given (by pointer, one per output here) and reads it again on
// ChangeImageStyle, journaling the six rectangles it finds there then.
class FakeImageController : public ZunoObjRoot<ZunoMultiTM>,
                            public ZunoCoClass<FakeImageController>,
                            public TIImageController,
                            public FakeModule {
 public:
  ZUNO_BEGIN_MAP(FakeImageController)
  ZUNO_INTERFACE_ENTRY(TIImageController)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()
  FakeImageController() : FakeModule("hyx.image", "image") {}

  // The main picture's buffer at 0x00800000, the sub picture's at 0x00C00000, 0 for another code.
  uint32_t GetImageBufAddr(uint32_t window) override {
    Log("image GetImageBufAddr 0x%X", unsigned(window));
    return window == 0x50000 ? 0x00800000u : window == 0x50001 ? 0x00C00000u : 0u;
  }
  uint8_t EnterImageMode(uint32_t window, uint16_t width, uint16_t height, uint16_t pitch,
                         TCustomWindow* custom) override {
    // The record is written before the window code is checked, so an unknown code shows up
    // although it is refused with 0. Text reads the rectangles as they are now.
    Log("image EnterImageMode 0x%X %u %u %u %s", unsigned(window), unsigned(width), unsigned(height),
        unsigned(pitch), Text(custom).c_str());
    Output* output = Find(window);
    if (!output) return 0;
    output->inImageMode = true;
    // Just the pointer is kept: the caller's window must stay alive until ExitImageMode or the
    // next EnterImageMode for this output, since ChangeImageStyle reads through it.
    output->custom = custom;
    return 1;
  }
  uint8_t ExitImageMode(uint32_t window) override {
    Log("image ExitImageMode 0x%X", unsigned(window));
    // Leaving puts the output back to its start and forgets the window pointer, so later style
    // changes skip it. Leaving an output that was not in image mode also gives 1.
    Output* output = Find(window);
    if (!output) return 0;
    *output = Output();
    return 1;
  }
  uint8_t ShowImage(uint32_t window, uint32_t address, uint8_t mask, uint8_t c1, uint8_t c2, uint8_t c3) override {
    Log("image ShowImage 0x%X 0x%X %u %u %u %u", unsigned(window), unsigned(address), unsigned(mask), unsigned(c1),
        unsigned(c2), unsigned(c3));
    return 1;
  }
  // Shared by the four effect phases. The parameters are recorded as an address and not read, so a
  // test that compares the text has to format the same pointer.
  uint32_t Effect(const char* phase, _tagEffect effect, uint16_t* parameters) {
    Log("image %s %u %p", phase, unsigned(effect), static_cast<void*>(parameters));
    return 0;
  }
  uint32_t PicViewEffectStart(_tagEffect e, uint16_t* p) override { return Effect("PicViewEffectStart", e, p); }
  uint32_t PicViewEffectOut(_tagEffect e, uint16_t* p) override { return Effect("PicViewEffectOut", e, p); }
  uint32_t PicViewEffectIn(_tagEffect e, uint16_t* p) override { return Effect("PicViewEffectIn", e, p); }
  uint32_t PicViewEffectEnd(_tagEffect e, uint16_t* p) override { return Effect("PicViewEffectEnd", e, p); }
  uint8_t GetImageQStatus() override {
    Log("image GetImageQStatus");
    return m_imageQ;
  }
  void SetImageQStatus(uint8_t flag) override {
    Log("image SetImageQStatus %u", unsigned(flag));
    m_imageQ = flag;
  }
  // One record per output in image mode: "image ChangeImageStyle 0x50000 <window>".
  uint8_t ChangeImageStyle() override {
    bool any = false;
    for (uint32_t i = 0; i < 2; i++) {
      // With both outputs in image mode there are two records, the main picture's first; with
      // neither, the single record below is written instead.
      if (!m_outputs[i].inImageMode) continue;
      any = true;
      // The window is read through the kept pointer at this moment, so changes the client made
      // after EnterImageMode appear here. An output entered without a window prints "none" after
      // its code.
      Log("image ChangeImageStyle 0x%X %s", unsigned(0x50000 + i), Text(m_outputs[i].custom).c_str());
    }
    if (!any) Log("image ChangeImageStyle none");
    return 1;
  }

 private:
  struct Output {
    bool inImageMode = false;
    TCustomWindow* custom = nullptr;
  };
  // The lowest bit of the two valid codes is the index: 0x50000 gives entry 0 and 0x50001 entry 1.
  // Any other code gives null, which the callers answer with 0.
  Output* Find(uint32_t window) { return window == 0x50000 || window == 0x50001 ? &m_outputs[window & 1] : nullptr; }
  // "none", or the six rectangles as "hs,he,vs,ve" separated by "/".
  static std::string Text(const TCustomWindow* custom) {
    if (!custom) return "none";
    std::string text;
    for (const TWindow& w : custom->window) {
      char part[32];
      // The separator goes before each rectangle but the first, so a text may begin
      // "0,1920,0,1080/0,960,0,540". snprintf cuts a part at 31 characters.
      snprintf(part, sizeof part, "%s%d,%d,%d,%d", text.empty() ? "" : "/", w.wHStart, w.wHEnd, w.wVStart, w.wVEnd);
      text += part;
    }
    return text;
  }

  Output m_outputs[2];
  // GetImageQStatus answers 1 until SetImageQStatus stores another value.
  uint8_t m_imageQ = 1;
};

// The class ids of libDisplay, in its table's order.
_ClassData2 _ComponentData[] = {
    ZUNO_CLASS_ENTRY(CLSID_TVEXOAudio, "zuno.TVEXOAudio", FakeAudio),
    ZUNO_CLASS_ENTRY(CLSID_THYXQuality, "zuno.THYXQuality", FakeQuality),
    ZUNO_CLASS_ENTRY(CLSID_TSourceManager, "zuno.TSourceManager", FakeSourceManager),
    ZUNO_CLASS_ENTRY(CLSID_HXDHandler, "zuno.HXDHandler", FakeHXDHandler),
    ZUNO_CLASS_ENTRY(CLSID_TDeviceManager, "zuno.TDeviceManager", FakeDeviceManager),
    ZUNO_CLASS_ENTRY(CLSID_THYXCustom, "zuno.THYXCustom", FakeCustom),
    ZUNO_CLASS_ENTRY(CLSID_THYXVBI, "zuno.THYXVBI", FakeHYXVBI),
    ZUNO_CLASS_ENTRY(CLSID_TImageController, "zuno.TImageController", FakeImageController),
    ZUNO_CLASS_END(),
};

}  // namespace

// The devices, slicers, chip and quality items are not in the table handed over here, because
// their containers make them.
ZUNO_COMPONENT_LIBRARY(_ComponentData)

// The picture-quality algorithms' plain functions.
extern "C" ZUNO_EXPORT void kdPQSetPQCallback(TPQCallback* callbacks) {
  // The text is "both" only when the struct and its two function pointers are all set; a null
  // struct counts as incomplete.
  Log("pq SetPQCallback %s", callbacks && callbacks->writeModule && callbacks->readModule ? "both" : "incomplete");
  // The struct is copied, so the caller's own may go away afterwards. An incomplete set is kept as
  // well, and null leaves the earlier callbacks in place. A test gets them back from PQCallback
  // and can call them as the algorithms would.
  if (callbacks) TheControl().KeepPQ(*callbacks);
}

extern "C" ZUNO_EXPORT void kdPQMVSetAttr(uint32_t attribute, uint32_t* value) {
  Log("pq MVSetAttr %u %u", unsigned(attribute), value ? unsigned(*value) : 0u);
}

// C linkage gives the function a plain name, so a test can look it up in the loaded library. The
// object belongs to the library and must not be deleted.
extern "C" ZUNO_EXPORT TIFakeDisplay* FakeDisplayControl() { return &TheControl(); }
