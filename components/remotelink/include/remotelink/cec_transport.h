// The frames of libremotelink for the microcontroller that drives the CEC line, and the FIFO
// that carries them to the caller.
//
// Every command is a 28-byte frame: 0xF0, count (payload bytes + 1), command code, payload (at
// most 24 bytes), 0xAF; the remaining bytes are left as an earlier frame wrote them. A raw CEC
// message travels as the payload of command 111: the header byte (initiator 0, the TV, so the
// byte is the destination LA), the opcode and the operands.
//
// The FIFO "CECInfo" lives in the platform's private run folder (plat::RunDir()). It carries
// records: an event byte, and after event byte 1 the 28-byte frame, both in one write. The library
// opens both ends itself; MCUGetInfoUpdate reads the records back.
//
// Senders answer 0 when the record went into the FIFO, 1 when it did not (the FIFO is full or not
// open, or the payload does not fit a frame). Callers serialise the senders; the hide timer
// writes single event bytes from the timer thread, and every record is one write into the pipe.
#pragma once

#include <stdint.h>

#define CEC_EXPORT __attribute__((visibility("default")))

extern "C" {

// The frame buffer SendCECPackage fills.
extern CEC_EXPORT uint8_t pl[28];

// Makes (when missing) and opens the FIFO; closes the descriptors of an earlier call first.
CEC_EXPORT void MCUCreateCECTransPipe(void);
// Closes both ends (the library's unload does it too).
CEC_EXPORT void MCUCloseCECTransPipe(void);
// The FIFO's path ("" when the private run folder cannot be had).
CEC_EXPORT const char* MCUCECTransPipePath(void);

CEC_EXPORT int UpdateCECData(int event);
CEC_EXPORT int SendCECPackage(int command, const char* payload, unsigned n);
CEC_EXPORT int MCUSendMessage(const char* message, int n);
// 0 nothing (time-out, read failure, FIFO not open), 1 a frame copied into `frame` (28 bytes),
// else the event byte read. `timeoutMs` -1 waits 200 microseconds.
CEC_EXPORT int MCUGetInfoUpdate(void* frame, int timeoutMs);

// Microcontroller commands.
CEC_EXPORT int MCUSwitchCEC(uint8_t on);                         // 96
CEC_EXPORT int MCUStandbyDevice(uint8_t la);                     // 100
CEC_EXPORT int MCUSetTVVendorID(const uint8_t id[3]);            // 101
CEC_EXPORT int MCUSendDeckCtrl(uint8_t la, uint8_t mode);        // 102
CEC_EXPORT int MCUSendUIKey(uint8_t key);                        // 105
CEC_EXPORT int MCUSetPowerStatus(uint8_t status);                // 106
CEC_EXPORT int MCUSetActiveDevice(uint8_t value);                // 107
CEC_EXPORT int MCUPingDevice(uint16_t devices, uint8_t value);   // 112
CEC_EXPORT int MCUGetDevicePA(uint8_t la);                       // 114
CEC_EXPORT int MCUGetVendorID(uint8_t la);                       // 117
CEC_EXPORT int MCUSetAutoOffDevices(uint8_t flags);              // 122
CEC_EXPORT int MCUGetCECVersion(void);                           // 123
CEC_EXPORT int MCUEnableCEConAux(uint8_t value);                 // 124
CEC_EXPORT int MCUChkDevOnline(uint16_t devices);                // 125

// CEC messages (command 111).
CEC_EXPORT int MCUBroadcastVendorID(uint32_t id);
CEC_EXPORT int MCUReportPhysicalAddress(uint16_t pa);
CEC_EXPORT int MCURoutingChange(uint16_t from, uint16_t to);
CEC_EXPORT int MCUSetStreamPath(uint16_t pa);
CEC_EXPORT int MCUActiveSource(uint16_t pa);
CEC_EXPORT int MCUGetPowerStatus(uint8_t la);
CEC_EXPORT int MCUSendUsrCtrlPress(uint8_t la, const uint8_t* data, unsigned k);
CEC_EXPORT int MCUSendUsrCtrlRelease(uint8_t la);
CEC_EXPORT int MCUGetOSDName(uint8_t la);
CEC_EXPORT int MCUSendVendorRCPress(uint8_t la, const uint8_t* data, unsigned k);
CEC_EXPORT int MCUSendVendorRCRelease(uint8_t la);
CEC_EXPORT int MCUSendVendorCmd(uint8_t la, const uint8_t* data, unsigned k, uint8_t withId);
CEC_EXPORT int MCUTunerStepInc(uint8_t la);
CEC_EXPORT int MCUTunerStepDec(uint8_t la);
CEC_EXPORT int MCUSelectDigitService(uint8_t la, const uint8_t ident[7]);
CEC_EXPORT int MCUSelectAnalogService(uint8_t la, const uint8_t ident[4]);
CEC_EXPORT int MCUSetDeckPlayMode(uint8_t la, uint8_t mode);
CEC_EXPORT int MCUBookTunerStatus(uint8_t la, uint8_t request);
CEC_EXPORT int MCUBookDeckStatus(uint8_t la, uint8_t request);
CEC_EXPORT int MCUSetMenuLang(uint8_t la, const uint8_t lang[3]);
CEC_EXPORT int MCUGetMenuLang(uint8_t la);
// Record On to `la` with the `k` operand bytes of `data` (record source type first).
CEC_EXPORT int MCURecordSource(uint8_t la, const uint8_t* data, unsigned k);

}  // extern "C"
