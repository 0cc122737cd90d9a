// The HDMI-CEC component "hyx.cec" (class TCEC, 0x000CB000, in libremotelink.so) and its records.
// The component does not talk to the CEC bus itself: an operation that sends something queues a
// link frame for the second microcontroller, and frames the caller receives come back in through
// HandleMessage. Logical addresses are CEC logical addresses (0 to 15), ports the HDMI inputs 0 to
// 3. Unless a comment says otherwise an operation returns its send result: 0 when the frame was
// queued, 1 when the write failed or the destination is neither 15 (broadcast) nor present.
#pragma once

#include <stdint.h>

#include "zuno/zuno.h"

#define CLSID_TCEC 0x000CB000u
#define IID_TICEC 0x000CB001u

// Device masks: bit n-1 set for logical address n.

// An ISO 639-2 language code.
struct TLangCode {
  char code[3];
};
// Set Menu Language: the destination, then the language.
struct TMenuLang {
  uint8_t la;
  char lang[3];
};
struct TVendorID {
  uint8_t id[3];
};
// Analogue service identification: four operand bytes are sent.
struct TAnalogVirtualSrvID {
  uint8_t bytes[6];
};
// Digital service identification: the first seven bytes are sent.
struct TDigtalSrvIdt {
  uint8_t bytes[8];
};
// Record On: the destination, the source type (1 to 5), then the type's operand bytes.
struct TRecordSource {
  uint8_t la;
  uint8_t type;
  uint8_t operands[6];
};
// A vendor remote-control key: a length, then the operand bytes.
struct TVendorRC {
  uint8_t length;
  uint8_t operands[14];
};
// A vendor command: a length, the vendor id, then the command bytes.
struct TVendorCmd {
  uint8_t length;
  uint8_t vendor[3];
  uint8_t command[14];
};
// A frame of the microcontroller link: marker 0xF0, length, link command, data, end byte 0xAF.
// Link command 0x6F carries a CEC message: destination, opcode, operands.
struct TCECPacket {
  uint8_t bytes[28];
};
typedef TCECPacket tagPAYLOAD;
// A request for an answer: the device, the kind of answer (0 to 9), the value.
struct TResponse {
  uint8_t la;
  uint8_t kind;
  uint8_t reserved[2];
  uint32_t value;
};

static_assert(sizeof(TLangCode) == 3 && sizeof(TMenuLang) == 4 && sizeof(TVendorID) == 3, "CEC record sizes");
static_assert(sizeof(TAnalogVirtualSrvID) == 6 && sizeof(TDigtalSrvIdt) == 8 && sizeof(TRecordSource) == 8,
              "CEC record sizes");
static_assert(sizeof(TVendorRC) == 15 && sizeof(TVendorCmd) == 18 && sizeof(TCECPacket) == 28, "CEC record sizes");

struct TICEC : TIUnknown {
  // Stores the switch (received messages are handled only while it is on) and sends it.
  virtual uint32_t EnableCEC(uint8_t on) = 0;
  // The pending source notification, cleared: 0 none, 1 Image View On, 2 Text View On, 3 Active
  // Source, 4 Standby; the sender's port (255 unknown) and logical address.
  virtual uint32_t CheckNewSourceNotify(uint8_t* port, uint8_t* la) = 0;
  // 0, or 1 for a port above 4.
  virtual uint32_t InitPortPhysicalAddr(uint16_t pa, uint8_t port) = 0;
  virtual uint32_t NotifyNonHDMI() = 0;
  virtual uint32_t NotifyHDMI(uint8_t la) = 0;
  virtual uint16_t FindDeviceOnPort(uint8_t port) = 0;
  virtual uint16_t FindTypeOnPort(uint8_t type, uint8_t port) = 0;
  virtual uint32_t StandbyDevice(uint8_t la) = 0;
  virtual uint32_t EnableAutoOff(uint8_t on) = 0;
  virtual uint32_t RecordSource(TRecordSource source) = 0;
  // 1 when an answer of the record's kind from its device is there (the value filled), else 0.
  virtual uint32_t GetResponse(TResponse* response) = 0;
  // 1 with the lowest logical address whose record notification is pending; 0 when none.
  virtual uint32_t GetRecordNotify(uint8_t* la) = 0;
  virtual uint32_t GetDeviceMenuLang(uint8_t la) = 0;
  virtual uint32_t SetMenuLang(TMenuLang lang) = 0;
  virtual uint32_t GetCECVersion() = 0;
  virtual uint32_t GetDevicePhysicalAddr(uint8_t la) = 0;
  virtual uint16_t GetAllDevices() = 0;
  virtual uint32_t BookDeckStatusChange(uint8_t la, uint8_t request) = 0;
  virtual uint32_t DeckControl(uint8_t la, uint8_t mode) = 0;
  virtual uint32_t EnablePingDevices(uint8_t flag, uint16_t mask) = 0;
  // 1 for a frame that is not a link frame; otherwise handles the received message.
  virtual uint32_t HandleMessage(TCECPacket* packet) = 0;
  virtual uint32_t ConnectSubMCU(const char* name, uint32_t value) = 0;  // nothing, 0
  virtual uint32_t DisconnectSubMCU() = 0;                               // nothing, 0
  virtual uint32_t SetDeckPlayMode(uint8_t la, uint8_t mode) = 0;
  virtual uint32_t BookTunerStatusChange(uint8_t la, uint8_t request) = 0;
  virtual uint32_t SelectAnalogService(uint8_t la, TAnalogVirtualSrvID id) = 0;
  virtual uint8_t GetPortByLA(uint8_t la) = 0;  // 255 when none
  virtual uint32_t SelectDigitalService(uint8_t la, TDigtalSrvIdt id) = 0;
  virtual uint32_t SetTunerStep(uint8_t la, uint8_t up) = 0;
  virtual uint32_t FindVendorDev(TVendorID id) = 0;
  virtual uint32_t GetTvMenuLangCode(TLangCode* code) = 0;  // 0
  virtual uint32_t SetTvMenuLangCode(TLangCode code) = 0;   // 0
  virtual uint32_t SetTVVendorID(TVendorID id) = 0;
  virtual uint32_t GetVendorID(uint8_t la) = 0;
  virtual uint32_t SendVendorCmdByLA(uint8_t la, TVendorCmd* command) = 0;
  virtual uint32_t GetPacket(TCECPacket* packet) = 0;  // nothing, 1
  virtual uint32_t SendVendorCmdByVI(uint8_t la, TVendorCmd* command) = 0;
  // 1 with the oldest received one moved out; 0 when none is queued.
  virtual uint32_t GetVendorCmd(TVendorCmd* command) = 0;
  virtual uint32_t GetVendorRemoteKey(TVendorRC* key) = 0;
  virtual uint8_t GetPortByPA(uint16_t pa) = 0;  // 255 when none
  virtual uint32_t SendVendorRCPress(uint8_t la, TVendorRC* key) = 0;
  // Fills the 15-byte buffer: 0 with a known name, 1 with the default name (and asks the device).
  virtual uint32_t GetOSDName(uint8_t* name, uint8_t la) = 0;
  virtual uint16_t CheckPendingUCPT() = 0;  // devices with a pressed key not yet released
  virtual uint32_t SendVendorRCRelease(uint8_t la) = 0;
  // The operand may be null.
  virtual uint32_t UserControlPressed(uint8_t la, uint8_t key, uint8_t* operand) = 0;
  virtual uint32_t UserControlReleased(uint8_t la) = 0;
  virtual uint32_t GetPowerStatus(uint8_t la) = 0;
  virtual uint32_t SetPowerStatus(uint8_t status) = 0;
  virtual uint8_t GetPortByName(const char* name) = 0;  // 255 when none
  virtual uint8_t GetCurLogicAddrOnPort(uint8_t port) = 0;
  // Waits up to ms milliseconds (-1: 200 microseconds) for the next item of the link: its type
  // (1 a frame, copied into payload; 2 and 3 an OSD string to show; 4 clear it), 0 for none.
  virtual uint32_t GetInfoUpdate(tagPAYLOAD* payload, int32_t ms) = 0;
  // The last OSD string (14 bytes) and GetOSDName of its sender.
  virtual uint32_t GetOSDStrNotify(uint8_t* text, uint8_t* name) = 0;
  virtual uint32_t ChkDevOnline(uint8_t all) = 0;
  virtual uint32_t GetStat_ChkDevOnline() = 0;  // 1 when the poll finished or ran past 3000 ms
  virtual uint32_t DelayCECHideOsd(uint16_t ms) = 0;  // 1
  virtual uint32_t RoutingChange(uint16_t from, uint16_t to) = 0;
  virtual uint32_t BroadcastReportPA() = 0;
  virtual uint32_t BroadcastActiveSource() = 0;
  virtual uint32_t BroadcastVID() = 0;
  ZUNO_DECLARE_IID(IID_TICEC)
};
