// A fake libremotelink.so for the display client's tests: a journaling TCEC (fake_remotelink.h).
#include "fake_remotelink.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "hyxrt/hyx_os.h"
#include "remotelink/ticec.h"
#include "zuno/zuno_obj_imp.h"

namespace {

// Turns each operation called on the fake TICEC into one line of journal text and an answer the
// test chose beforehand. FakeCEC formats its arguments through Log, which stores the text in the
// one process-wide Control and returns the scripted result; the test scripts and reads that same
// Control through FakeCECControl. The mutex guards the journal and the scripts, so a test thread
// may use them while client threads call in. Because this state lives outside the FakeCEC objects,
// it outlasts them and several objects share it.
class Control : public TIFakeCEC {
 public:
  void Reset() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_result = 0;
    m_devices = 0;
  }
  std::vector<FakeCECCall> Calls() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made while the mutex is held, so the caller can walk it while other threads go
    // on journaling.
    return m_calls;
  }
  void ClearJournal() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
  }
  void SetResult(uint32_t result) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
  }
  void SetDevices(uint16_t mask) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices = mask;
  }
  void Record(const char* text) {
    // Asked on the calling thread before m_mutex is taken, so the flag describes that caller and
    // the journal's mutex is not held across a display-lock function.
    const bool locked = hyx_vexo_sem_held() != 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back({text, locked});
  }
  uint32_t Result() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
  }
  uint16_t Devices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices;
  }

 private:
  std::mutex m_mutex;
  std::vector<FakeCECCall> m_calls;
  uint32_t m_result = 0;
  uint16_t m_devices = 0;
};

Control& TheControl() {
  // Allocated once and not deleted, so no destructor runs at exit and a late call, or a pointer
  // from FakeCECControl, still finds a live object.
  static Control* s_control = new Control;  // lives as long as the library
  return *s_control;
}

// Journals the call; the scripted result.
uint32_t Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t Log(const char* format, ...) {
  // The four characters of the prefix stay in place and the formatted text starts over its
  // terminating null: NotifyHDMI with la 4 gives "cec NotifyHDMI 4". vsnprintf gets the remaining
  // 252 bytes, null included, so longer text is cut to 251 characters instead of overrunning.
  char text[256] = "cec ";
  va_list args;
  va_start(args, format);
  vsnprintf(text + 4, sizeof text - 4, format, args);
  va_end(args);
  TheControl().Record(text);
  return TheControl().Result();
}

// Gives two upper-case digits per byte in memory order, so the bytes 01 AB become "01AB"; a
// multi-byte field shows in the machine's byte order, and any padding is printed too.
std::string Hex(const void* data, size_t size) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < size; i++) {
    snprintf(b, sizeof b, "%02X", static_cast<const uint8_t*>(data)[i]);
    out += b;
  }
  return out;
}

// Addresses differ from run to run, so the journal tells only null from non-null and tests can
// compare whole lines.
const char* Ptr(const void* p) { return p ? "ptr" : "null"; }

// Log's uint32_t is converted to the operation's own result type: a scripted 0xFFFFFFFF comes back
// as -1 from an int32_t operation, and 0x1FF as 0xFF from a uint8_t one.
class FakeCEC : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeCEC>, public TICEC, public TIModule {
 public:
  ZUNO_BEGIN_MAP(FakeCEC)
  ZUNO_INTERFACE_ENTRY(TICEC)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }

  int32_t EnableCEC(uint8_t on) override { return Log("EnableCEC %u", on); }
  uint8_t CheckNewSourceNotify(uint8_t* port, uint8_t* la) override {
    // Port 2 and address 4 are given whatever result is scripted, so a caller can see that its
    // pointers were passed through; a null pointer is skipped and journaled as "null".
    if (port) *port = 2;
    if (la) *la = 4;
    return Log("CheckNewSourceNotify %s %s", Ptr(port), Ptr(la));
  }
  int32_t InitPortPhysicalAddr(uint16_t pa, uint8_t port) override {
    return Log("InitPortPhysicalAddr 0x%X %u", pa, port);
  }
  int32_t NotifyNonHDMI() override { return Log("NotifyNonHDMI"); }
  int32_t NotifyHDMI(uint8_t la) override { return Log("NotifyHDMI %u", la); }
  uint16_t FindDeviceOnPort(uint8_t port) override { return uint16_t(Log("FindDeviceOnPort %u", port)); }
  uint16_t FindTypeOnPort(uint8_t type, uint8_t port) override {
    return uint16_t(Log("FindTypeOnPort %u %u", type, port));
  }
  int32_t StandbyDevice(uint8_t la) override { return Log("StandbyDevice %u", la); }
  int32_t EnableAutoOff(uint8_t on) override { return Log("EnableAutoOff %u", on); }
  // A structure passed by value is journaled as its raw bytes. The temporary string lives until
  // the full expression ends, so its c_str() is valid throughout Log.
  int32_t RecordSource(TRecordSource s) override { return Log("RecordSource %s", Hex(&s, sizeof s).c_str()); }
  int32_t GetResponse(TResponse* r) override { return Log("GetResponse %s", Ptr(r)); }
  int32_t GetRecordNotify(uint8_t* la) override { return Log("GetRecordNotify %s", Ptr(la)); }
  int32_t GetDeviceMenuLang(uint8_t la) override { return Log("GetDeviceMenuLang %u", la); }
  int32_t SetMenuLang(TMenuLang lang) override { return Log("SetMenuLang %s", Hex(&lang, sizeof lang).c_str()); }
  int32_t GetCECVersion() override { return Log("GetCECVersion"); }
  int32_t GetDevicePhysicalAddr(uint8_t la) override { return Log("GetDevicePhysicalAddr %u", la); }
  uint16_t GetAllDevices() override {
    // The scripted result is dropped here: the answer is the mask from SetDevices, so a test can
    // script both independently.
    Log("GetAllDevices");
    return TheControl().Devices();
  }
  int32_t BookDeckStatusChange(uint8_t la, uint8_t r) override { return Log("BookDeckStatusChange %u %u", la, r); }
  int32_t DeckControl(uint8_t la, uint8_t mode) override { return Log("DeckControl %u %u", la, mode); }
  int32_t EnablePingDevices(uint8_t flag, uint16_t mask) override {
    return Log("EnablePingDevices %u 0x%X", flag, mask);
  }
  int32_t HandleMessage(TCECPacket* p) override { return Log("HandleMessage %s", Ptr(p)); }
  int32_t ConnectSubMCU(char* name, unsigned long value) override {
    // A null name is replaced because %s needs a valid string. The value is cut to 32 bits to
    // match %u, so where unsigned long has 64 bits the upper half does not show.
    return Log("ConnectSubMCU %s %u", name ? name : "null", static_cast<uint32_t>(value));
  }
  int32_t DisconnectSubMCU() override { return Log("DisconnectSubMCU"); }
  int32_t SetDeckPlayMode(uint8_t la, uint8_t mode) override { return Log("SetDeckPlayMode %u %u", la, mode); }
  int32_t BookTunerStatusChange(uint8_t la, uint8_t r) override {
    return Log("BookTunerStatusChange %u %u", la, r);
  }
  int32_t SelectAnalogService(uint8_t la, TAnalogVirtualSrvID id) override {
    return Log("SelectAnalogService %u %s", la, Hex(&id, sizeof id).c_str());
  }
  uint8_t GetPortByLA(uint8_t la) override { return uint8_t(Log("GetPortByLA %u", la)); }
  int32_t SelectDigitalService(uint8_t la, TDigtalSrvIdt id) override {
    return Log("SelectDigitalService %u %s", la, Hex(&id, sizeof id).c_str());
  }
  int32_t SetTunerStep(uint8_t la, uint8_t up) override { return Log("SetTunerStep %u %u", la, up); }
  int32_t FindVendorDev(TVendorID id) override { return Log("FindVendorDev %s", Hex(&id, sizeof id).c_str()); }
  int32_t GetTvMenuLangCode(TLangCode* code) override { return Log("GetTvMenuLangCode %s", Ptr(code)); }
  int32_t SetTvMenuLangCode(TLangCode code) override {
    return Log("SetTvMenuLangCode %s", Hex(&code, sizeof code).c_str());
  }
  int32_t SetTVVendorID(TVendorID id) override { return Log("SetTVVendorID %s", Hex(&id, sizeof id).c_str()); }
  int32_t GetVendorID(uint8_t la) override { return Log("GetVendorID %u", la); }
  int32_t SendVendorCmdByLA(uint8_t la, TVendorCmd* c) override { return Log("SendVendorCmdByLA %u %s", la, Ptr(c)); }
  int32_t GetPacket(TCECPacket* p) override { return Log("GetPacket %s", Ptr(p)); }
  int32_t SendVendorCmdByVI(uint8_t la, TVendorCmd* c) override { return Log("SendVendorCmdByVI %u %s", la, Ptr(c)); }
  int32_t GetVendorCmd(TVendorCmd* c) override { return Log("GetVendorCmd %s", Ptr(c)); }
  int32_t GetVendorRemoteKey(TVendorRC* k) override { return Log("GetVendorRemoteKey %s", Ptr(k)); }
  uint8_t GetPortByPA(uint16_t pa) override { return uint8_t(Log("GetPortByPA 0x%X", pa)); }
  int32_t SendVendorRCPress(uint8_t la, TVendorRC* k) override { return Log("SendVendorRCPress %u %s", la, Ptr(k)); }
  // The name "OSD<la>" into the 15-byte buffer.
  int32_t GetOSDName(uint8_t* name, uint8_t la) override {
    if (name) {
      // All 15 bytes are written, so nothing of the caller's old content remains: la 4 gives
      // "OSD4" and eleven zero bytes. The longest name, "OSD255", fits with its null.
      memset(name, 0, 15);
      snprintf(reinterpret_cast<char*>(name), 15, "OSD%u", la);
    }
    return Log("GetOSDName %s %u", Ptr(name), la);
  }
  uint16_t CheckPendingUCPT() override { return uint16_t(Log("CheckPendingUCPT")); }
  int32_t SendVendorRCRelease(uint8_t la) override { return Log("SendVendorRCRelease %u", la); }
  int32_t UserControlPressed(uint8_t la, uint8_t key, uint8_t* op) override {
    return Log("UserControlPressed %u 0x%X %s", la, key, Ptr(op));
  }
  int32_t UserControlReleased(uint8_t la) override { return Log("UserControlReleased %u", la); }
  int32_t GetPowerStatus(uint8_t la) override { return Log("GetPowerStatus %u", la); }
  int32_t SetPowerStatus(uint8_t status) override { return Log("SetPowerStatus %u", status); }
  uint8_t GetPortByName(const char* name) override { return uint8_t(Log("GetPortByName %s", name ? name : "null")); }
  uint8_t GetCurLogicAddrOnPort(uint8_t port) override { return uint8_t(Log("GetCurLogicAddrOnPort %u", port)); }
  int32_t GetInfoUpdate(tagPAYLOAD* p, int32_t ms) override { return Log("GetInfoUpdate %s %d", Ptr(p), ms); }
  int32_t GetOSDStrNotify(uint8_t* text, uint8_t* name) override {
    return Log("GetOSDStrNotify %s %s", Ptr(text), Ptr(name));
  }
  int32_t ChkDevOnline(uint8_t all) override { return Log("ChkDevOnline %u", all); }
  int32_t GetStat_ChkDevOnline() override { return Log("GetStat_ChkDevOnline"); }
  int32_t DelayCECHideOsd(uint16_t ms) override { return Log("DelayCECHideOsd %u", ms); }
  int32_t RoutingChange(uint16_t from, uint16_t to) override { return Log("RoutingChange 0x%X 0x%X", from, to); }
  int32_t BroadcastReportPA(uint16_t pa) override { return Log("BroadcastReportPA 0x%X", pa); }
  int32_t BroadcastActiveSource(uint16_t pa) override { return Log("BroadcastActiveSource 0x%X", pa); }
  int32_t BroadcastVID(unsigned long id) override { return Log("BroadcastVID 0x%lX", id); }
};

// Ties the class id to FakeCEC; the end entry closes the table, so a further class goes before it.
_ClassData2 _ComponentData[] = {
    ZUNO_CLASS_ENTRY(CLSID_TCEC, "zuno.TCEC", FakeCEC),
    ZUNO_CLASS_END(),
};

}  // namespace

ZUNO_COMPONENT_LIBRARY(_ComponentData)

extern "C" ZUNO_EXPORT TIFakeCEC* FakeCECControl() { return &TheControl(); }
