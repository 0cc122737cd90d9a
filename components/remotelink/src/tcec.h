// TCEC, the HDMI-CEC component: the TV's picture of the CEC bus and every TICEC operation.
#pragma once

#include <stdint.h>

#include <deque>
#include <vector>

#include "hyx_system.h"
#include "remotelink/ticec.h"
#include "zuno/zuno_obj_imp.h"

// Keeps what is known about an HDMI-CEC bus and offers it, together with requests to the devices,
// through TICEC; TIModule brings in the timer service and ends its use. Callers send a request and
// poll for the answer later, so the results wait in fields, some of them with an LA and a valid
// flag that tie an answer to its question. Known decides which LAs the device requests may
// address. TCECHandler carries timer ticks back to its owner, which creates it in Activate and
// deletes it in DeActivate.
class TCEC;

// Receives the hide timer's ticks; owned by TCEC, counts no references.
class TCECHandler : public TIEventHandler {
 public:
  explicit TCECHandler(TCEC* owner) : m_owner(owner) {}
  // No interface is offered, so `out` is cleared to keep the caller from using an old pointer.
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  // Holding a reference keeps nothing alive: DeActivate deletes the handler outright, after
  // stopping the timer.
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult ProcessEvent(TTMessage* message) override;

 private:
  // A plain back pointer; it can't outlive the owner, because ~TCEC deletes the handler through
  // DeActivate.
  TCEC* m_owner;
};

// An LA with its OSD name. GetPortByName compares at most 15 bytes, so a name may fill the array
// without a terminator.
struct TOSDNamePair {
  uint8_t la;
  uint8_t name[15];
  uint8_t valid;
};

class TCEC : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TCEC>, public TICEC, public TIModule {
 public:
  ZUNO_BEGIN_MAP(TCEC)
  ZUNO_INTERFACE_ENTRY(TICEC)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_END_MAP()

  // Received vendor commands and keys kept at most; the oldest goes first.
  static const size_t kVendorQueueLimit = 32;

  TCEC();
  ~TCEC() override;

  // TICEC, in slot order.
  int32_t EnableCEC(uint8_t on) override;
  uint8_t CheckNewSourceNotify(uint8_t* port, uint8_t* la) override;
  int32_t InitPortPhysicalAddr(uint16_t pa, uint8_t port) override;
  int32_t NotifyNonHDMI() override;
  int32_t NotifyHDMI(uint8_t la) override;
  uint16_t FindDeviceOnPort(uint8_t port) override;
  uint16_t FindTypeOnPort(uint8_t type, uint8_t port) override;
  int32_t StandbyDevice(uint8_t la) override;
  int32_t EnableAutoOff(uint8_t flags) override;
  int32_t RecordSource(TRecordSource source) override;
  // Returns 1 when the response was filled in and 0 when there is nothing to give, so callers can
  // poll it after a request.
  int32_t GetResponse(TResponse* response) override;
  int32_t GetRecordNotify(uint8_t* la) override;
  int32_t GetDeviceMenuLang(uint8_t la) override;
  int32_t SetMenuLang(TMenuLang lang) override;
  int32_t GetCECVersion() override;
  int32_t GetDevicePhysicalAddr(uint8_t la) override;
  uint16_t GetAllDevices() override;
  int32_t BookDeckStatusChange(uint8_t la, uint8_t request) override;
  int32_t DeckControl(uint8_t la, uint8_t mode) override;
  int32_t EnablePingDevices(uint8_t value, uint16_t devices) override;
  int32_t HandleMessage(TCECPacket* packet) override;
  int32_t ConnectSubMCU(char* name, unsigned long value) override;
  int32_t DisconnectSubMCU() override;
  int32_t SetDeckPlayMode(uint8_t la, uint8_t mode) override;
  int32_t BookTunerStatusChange(uint8_t la, uint8_t request) override;
  int32_t SelectAnalogService(uint8_t la, TAnalogVirtualSrvID id) override;
  uint8_t GetPortByLA(uint8_t la) override;
  int32_t SelectDigitalService(uint8_t la, TDigtalSrvIdt id) override;
  int32_t SetTunerStep(uint8_t la, uint8_t up) override;
  int32_t FindVendorDev(TVendorID id) override;
  int32_t GetTvMenuLangCode(TLangCode* code) override;
  int32_t SetTvMenuLangCode(TLangCode code) override;
  int32_t SetTVVendorID(TVendorID id) override;
  int32_t GetVendorID(uint8_t la) override;
  int32_t SendVendorCmdByLA(uint8_t la, TVendorCmd* cmd) override;
  int32_t GetPacket(TCECPacket* packet) override;
  int32_t SendVendorCmdByVI(uint8_t la, TVendorCmd* cmd) override;
  int32_t GetVendorCmd(TVendorCmd* cmd) override;
  int32_t GetVendorRemoteKey(TVendorRC* rc) override;
  uint8_t GetPortByPA(uint16_t pa) override;
  int32_t SendVendorRCPress(uint8_t la, TVendorRC* rc) override;
  int32_t GetOSDName(uint8_t* name, uint8_t la) override;
  uint16_t CheckPendingUCPT() override;
  int32_t SendVendorRCRelease(uint8_t la) override;
  int32_t UserControlPressed(uint8_t la, uint8_t key, uint8_t* operands) override;
  int32_t UserControlReleased(uint8_t la) override;
  int32_t GetPowerStatus(uint8_t la) override;
  int32_t SetPowerStatus(uint8_t status) override;
  uint8_t GetPortByName(const char* name) override;
  uint8_t GetCurLogicAddrOnPort(uint8_t port) override;
  int32_t GetInfoUpdate(tagPAYLOAD* payload, int32_t timeoutMs) override;
  int32_t GetOSDStrNotify(uint8_t* text, uint8_t* name) override;
  int32_t ChkDevOnline(uint8_t all) override;
  int32_t GetStat_ChkDevOnline() override;
  int32_t DelayCECHideOsd(uint16_t ms) override;
  int32_t RoutingChange(uint16_t from, uint16_t to) override;
  int32_t BroadcastReportPA(uint16_t pa) override;
  int32_t BroadcastActiveSource(uint16_t pa) override;
  int32_t BroadcastVID(unsigned long id) override;

  // TIModule.
  ZuResult Activate(TIModuleService* service) override;
  ZuResult DeActivate() override;
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override;

  // A tick of the hide timer (the handler's thread, under the display lock).
  void OnHideTimer(uint32_t timerId);

 private:
  // LA 1 is 0x0001, LA 4 is 0x0008 and LA 15 is 0x4000. LA 0 and values above 15 give 0, so a mask
  // test with the result fails and doubles as a range check.
  static uint16_t Bit(uint8_t la) { return la >= 1 && la <= 15 ? uint16_t(1u << (la - 1)) : 0; }
  // LA 15, the broadcast address, passes without a lookup, while LA 0 and values above 15 fail. A
  // true result thus also means that la can index the 16-entry tables.
  bool Known(uint8_t la) const { return la == 15 || (la < 15 && (m_allDevices & Bit(la))); }
  bool UnderPort(uint16_t pa, unsigned port) const;
  void PublishPorts();
  void RemoveName(uint8_t la);
  const TOSDNamePair* FindName(uint8_t la) const;

  // Received reports.
  void OnPing(uint16_t online);
  void OnVendorReply(uint8_t la, const uint8_t* id);
  void OnCecMessage(uint8_t sender, uint8_t opcode, const uint8_t* operands, unsigned count);
  void OnAddressReported(uint8_t sender, uint16_t pa, const uint8_t* operands);
  void OnNameDone(uint8_t sender, bool fromName);
  void NewSource(uint8_t kind, uint8_t sender, const uint8_t* operands, unsigned count);
  void OnOsdString(uint8_t sender, const uint8_t* operands, unsigned count);
  template <class Record>
  void Queue(std::deque<Record>& queue, const Record& record, const char* what);

  // 0xFFFF marks a port whose address has not been set.
  uint16_t m_portPhysAddr[4];
  // How many low address bits belong to devices behind the port, such as 8 for a port at 0x1200.
  uint8_t m_portDepth[4];
  uint16_t m_gPortDevices[4];
  // One device mask per port; the lookups by port, type, LA and name all read this one.
  uint16_t m_gResPortDevices[4];
  // The LA that NotifyHDMI last selected on the port, or 255.
  uint8_t m_curLogicAddr[4];
  uint16_t m_allDevices = 0;
  uint16_t m_newDeviceEnum = 0;
  // Test the LA's bit here before using its entry in m_devicePA.
  uint16_t m_paKnownDevices = 0;
  uint16_t m_devicePA[16];
  // 0x40 at the start and 0x41 after RecordSource both count as no status to report.
  uint8_t m_recordStatus[16];
  uint8_t m_deckStatus[16];
  uint8_t m_tunerStatus[16][10];
  // Devices that wait for a record source; GetRecordNotify reads the mask and RecordSource clears
  // the bit.
  uint16_t m_recordTvScreenRequests = 0;
  uint8_t m_deviceMenuLangLA = 255;
  uint8_t m_deviceMenuLang[3] = {0, 0, 0};
  // 255 until the version is known; GetCECVersion sends its question only in that state.
  uint8_t m_cecVersion = 255;
  // One slot for the latest GetVendorID call; the id counts only while the valid flag is set.
  uint8_t m_vendorQueryLA = 0;
  uint8_t m_vendorQueryId[3] = {0, 0, 0};
  uint8_t m_vendorQueryValid = 0;
  // The same kind of slot for GetPowerStatus, independent of the vendor one.
  uint8_t m_powerQueryLA = 0;
  uint8_t m_powerQueryStatus = 0;
  uint8_t m_powerQueryValid = 0;
  uint8_t m_vendorSearchId[3] = {0, 0, 0};
  uint16_t m_vendorSearchResult = 0;
  uint8_t m_vendorSearchBusy = 0;
  std::vector<TOSDNamePair> m_osdNames;
  std::deque<TVendorCmd> m_vendorCmds;
  std::deque<TVendorRC> m_vendorRemoteKeys;
  // 0 means no news; CheckNewSourceNotify puts it back to 0.
  uint8_t m_newSourceKind = 0;
  uint8_t m_newSourcePort = 255;
  uint8_t m_newSourceLA = 255;
  uint8_t m_osdString[14];
  uint8_t m_osdStringLA = 255;
  // Set before the press is sent and kept whatever the send returns, until UserControlReleased.
  uint16_t m_pendingUCPT = 0;
  uint8_t m_tvMenuLang[3] = {'e', 'n', 'g'};
  uint8_t m_enumFinished = 1;
  uint32_t m_enumStartTick = 0;
  uint8_t m_cecEnabled = 1;
  // Stays set after DeActivate; the null m_handler is what bars new timers then.
  TITimerService* m_timerService = nullptr;
  TCECHandler* m_handler = nullptr;
  // 0 when no timer runs, otherwise the id a tick has to match.
  uint32_t m_hideTimerId = 0;
};
