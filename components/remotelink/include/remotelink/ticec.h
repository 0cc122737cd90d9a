// The HDMI-CEC component's interface TICEC and the records it exchanges with its callers.
//
// The component (class TCEC of libremotelink.so, class id 0x000CB000, module name "hyx.cec") keeps
// the TV's picture of the CEC bus and turns requests into frames for the microcontroller that
// drives the CEC line; see components/remotelink/README.md. Operations stand in their slot order:
// after the two destructors, QueryInterface, AddRef and Release (slots 0 to 4) comes EnableCEC at
// slot 5 and BroadcastVID at slot 63. Callers are compiled against this order: a slot never moves.
//
// Addresses: logical addresses (LA) 0 to 15, 0 the TV, 15 broadcast; device masks are 16 bits with
// bit LA-1 for LA 1 to 15. Physical addresses (PA) are 16 bits, four nibbles A.B.C.D with A on top;
// 0xFFFF is none. Multi-byte values travel most significant byte first. Ports are the HDMI inputs
// 0 to 3.
//
// Results: a sending operation answers 0 when its frame went into the FIFO and 1 when it did not
// (a write failed, the device is not present, or an argument is out of range).
#pragma once

#include <stdint.h>

#include "zuno/zuno.h"

#define CLSID_TCEC 0x000CB000u  // "zuno.TCEC"
#define IID_TICEC 0x000CB001u

// A microcontroller report handed to HandleMessage (28 bytes). For a received CEC message
// (type 0x7A or 0x7B) `length` counts the bytes from `header` on; for a ping result (0x70) header
// and opcode hold the answering devices' mask, high byte first; for a vendor-id reply (0x75)
// header is the replying LA and opcode plus operands 0 and 1 its vendor id.
struct TCECPacket {
  uint8_t type;
  uint8_t mark;  // 0xF0
  uint8_t length;
  uint8_t header;  // initiator LA in bits 7-4, destination in bits 3-0
  uint8_t opcode;
  uint8_t operands[23];
};

// A frame read back with GetInfoUpdate: 0xF0, count, command, payload, 0xAF; the rest has no meaning.
struct tagPAYLOAD {
  uint8_t data[28];
};

// A stored-state query (GetResponse): la at byte 0, kind at byte 1, the answer from byte 4.
struct TResponse {
  uint8_t la;
  uint8_t kind;
  uint8_t reserved[2];
  union {
    uint32_t value;
    uint8_t area[16];  // kinds 1, 4, 6 and 7 answer bytes here
  };
};

// A Record On request: destination, CEC record source type (1 own source, 2 digital service,
// 3 analogue service, 4 external plug, 5 external PA) and that type's operand bytes.
struct TRecordSource {
  uint8_t la;
  uint8_t type;
  uint8_t data[7];
};

struct TMenuLang {
  uint8_t la;
  uint8_t lang[3];  // ISO 639-2 letters
};

struct TLangCode {
  uint8_t code[3];
};

struct TVendorID {
  uint8_t id[3];  // IEEE OUI, most significant byte first
};

// CEC Digital Service Identification: the first seven bytes are sent.
struct TDigtalSrvIdt {
  uint8_t data[7];
  uint8_t reserved;
};

// Analogue Broadcast Type, Analogue Frequency (two bytes), Broadcast System: four bytes are sent.
struct TAnalogVirtualSrvID {
  uint8_t broadcastType;
  uint8_t frequency[2];
  uint8_t broadcastSystem;
  uint8_t reserved[2];
};

// A vendor command: `length` data bytes (at most 14) after the vendor id.
struct TVendorCmd {
  uint8_t length;
  uint8_t vendorId[3];
  uint8_t data[14];
};

// A vendor remote-control key: `length` data bytes (at most 14).
struct TVendorRC {
  uint8_t length;
  uint8_t data[14];
};

// New-source notifications (CheckNewSourceNotify).
enum { CEC_NOTIFY_NONE = 0, CEC_NOTIFY_IMAGE_VIEW_ON = 1, CEC_NOTIFY_TEXT_VIEW_ON = 2, CEC_NOTIFY_ACTIVE_SOURCE = 3, CEC_NOTIFY_STANDBY = 4 };

// GetResponse kinds.
enum {
  CEC_RESP_RECORD_STATUS = 0,
  CEC_RESP_MENU_LANG = 1,
  CEC_RESP_PHYS_ADDR = 2,
  CEC_RESP_DECK_STATUS = 3,
  CEC_RESP_TUNER_STATUS = 4,
  CEC_RESP_VENDOR_SEARCH = 5,
  CEC_RESP_VENDOR_ID = 6,
  CEC_RESP_OSD_NAME = 7,
  CEC_RESP_POWER_STATUS = 8,
  CEC_RESP_CEC_VERSION = 9,
};

// Event bytes of the FIFO (GetInfoUpdate's result): 1 a frame, 2 show the OSD string until
// cleared, 3 show it for the default time, 4 clear it.
enum { CEC_EVENT_FRAME = 1, CEC_EVENT_OSD_UNTIL_CLEARED = 2, CEC_EVENT_OSD_DEFAULT_TIME = 3, CEC_EVENT_OSD_CLEAR = 4 };

struct TICEC : TIUnknown {
  virtual int32_t EnableCEC(uint8_t on) = 0;                                          // 5
  virtual uint8_t CheckNewSourceNotify(uint8_t* port, uint8_t* la) = 0;               // 6
  virtual int32_t InitPortPhysicalAddr(uint16_t pa, uint8_t port) = 0;                // 7
  virtual int32_t NotifyNonHDMI() = 0;                                                // 8
  virtual int32_t NotifyHDMI(uint8_t la) = 0;                                         // 9
  virtual uint16_t FindDeviceOnPort(uint8_t port) = 0;                                // 10
  virtual uint16_t FindTypeOnPort(uint8_t type, uint8_t port) = 0;                    // 11
  virtual int32_t StandbyDevice(uint8_t la) = 0;                                      // 12
  virtual int32_t EnableAutoOff(uint8_t flags) = 0;                                   // 13
  virtual int32_t RecordSource(TRecordSource source) = 0;                             // 14
  virtual int32_t GetResponse(TResponse* response) = 0;                               // 15
  virtual int32_t GetRecordNotify(uint8_t* la) = 0;                                   // 16
  virtual int32_t GetDeviceMenuLang(uint8_t la) = 0;                                  // 17
  virtual int32_t SetMenuLang(TMenuLang lang) = 0;                                    // 18
  virtual int32_t GetCECVersion() = 0;                                                // 19
  virtual int32_t GetDevicePhysicalAddr(uint8_t la) = 0;                              // 20
  virtual uint16_t GetAllDevices() = 0;                                               // 21
  virtual int32_t BookDeckStatusChange(uint8_t la, uint8_t request) = 0;              // 22
  virtual int32_t DeckControl(uint8_t la, uint8_t mode) = 0;                          // 23
  virtual int32_t EnablePingDevices(uint8_t value, uint16_t devices) = 0;             // 24
  virtual int32_t HandleMessage(TCECPacket* packet) = 0;                              // 25
  virtual int32_t ConnectSubMCU(char* name, unsigned long value) = 0;                 // 26
  virtual int32_t DisconnectSubMCU() = 0;                                             // 27
  virtual int32_t SetDeckPlayMode(uint8_t la, uint8_t mode) = 0;                      // 28
  virtual int32_t BookTunerStatusChange(uint8_t la, uint8_t request) = 0;             // 29
  virtual int32_t SelectAnalogService(uint8_t la, TAnalogVirtualSrvID id) = 0;        // 30
  virtual uint8_t GetPortByLA(uint8_t la) = 0;                                        // 31
  virtual int32_t SelectDigitalService(uint8_t la, TDigtalSrvIdt id) = 0;             // 32
  virtual int32_t SetTunerStep(uint8_t la, uint8_t up) = 0;                           // 33
  virtual int32_t FindVendorDev(TVendorID id) = 0;                                    // 34
  virtual int32_t GetTvMenuLangCode(TLangCode* code) = 0;                             // 35
  virtual int32_t SetTvMenuLangCode(TLangCode code) = 0;                              // 36
  virtual int32_t SetTVVendorID(TVendorID id) = 0;                                    // 37
  virtual int32_t GetVendorID(uint8_t la) = 0;                                        // 38
  virtual int32_t SendVendorCmdByLA(uint8_t la, TVendorCmd* cmd) = 0;                 // 39
  virtual int32_t GetPacket(TCECPacket* packet) = 0;                                  // 40
  virtual int32_t SendVendorCmdByVI(uint8_t la, TVendorCmd* cmd) = 0;                 // 41
  virtual int32_t GetVendorCmd(TVendorCmd* cmd) = 0;                                  // 42
  virtual int32_t GetVendorRemoteKey(TVendorRC* rc) = 0;                              // 43
  virtual uint8_t GetPortByPA(uint16_t pa) = 0;                                       // 44
  virtual int32_t SendVendorRCPress(uint8_t la, TVendorRC* rc) = 0;                   // 45
  virtual int32_t GetOSDName(uint8_t* name, uint8_t la) = 0;                          // 46 (15 bytes)
  virtual uint16_t CheckPendingUCPT() = 0;                                            // 47
  virtual int32_t SendVendorRCRelease(uint8_t la) = 0;                                // 48
  virtual int32_t UserControlPressed(uint8_t la, uint8_t key, uint8_t* operands) = 0;  // 49
  virtual int32_t UserControlReleased(uint8_t la) = 0;                                // 50
  virtual int32_t GetPowerStatus(uint8_t la) = 0;                                     // 51
  virtual int32_t SetPowerStatus(uint8_t status) = 0;                                 // 52
  virtual uint8_t GetPortByName(const char* name) = 0;                                // 53
  virtual uint8_t GetCurLogicAddrOnPort(uint8_t port) = 0;                            // 54
  virtual int32_t GetInfoUpdate(tagPAYLOAD* payload, int32_t timeoutMs) = 0;          // 55
  virtual int32_t GetOSDStrNotify(uint8_t* text, uint8_t* name) = 0;                  // 56 (14 and 15 bytes)
  virtual int32_t ChkDevOnline(uint8_t all) = 0;                                      // 57
  virtual int32_t GetStat_ChkDevOnline() = 0;                                         // 58
  virtual int32_t DelayCECHideOsd(uint16_t ms) = 0;                                   // 59
  virtual int32_t RoutingChange(uint16_t from, uint16_t to) = 0;                      // 60
  virtual int32_t BroadcastReportPA(uint16_t pa) = 0;                                 // 61
  virtual int32_t BroadcastActiveSource(uint16_t pa) = 0;                             // 62
  virtual int32_t BroadcastVID(unsigned long id) = 0;                                 // 63
  ZUNO_DECLARE_IID(IID_TICEC)
};
