// The custom sub-modules of libDisplay, made by the container "hyx.custom" (THYXCustom) on the
// first request for their names and kept for the container's life:
//   "hyx.custom.sourcechangehandler"  what a picture does while its source or signal changes
//   "hyx.custom.freerunlockhandler"   output timing locked to the main picture or free running
//                                     (TIFreeRunLockHandler)
//   "hyx.custom.sharememhandler"      the display-information block and its announcements
//                                     (TIShareMemHandler)
//   "hyx.custom.weaksignalhandler"    weak-signal and VCR detection on the analog decoder
//   "hyx.custom.chip"                 the video processor's reset sequences (TIChip)
// The four handlers are TIEventHandlers that the source manager registers with the message
// manager when it is activated. Operations are in slot order after QueryInterface, AddRef and
// Release; every call arrives with the display lock held, except TIShareMemHandler::UpdateShareMem.
#pragma once

#include <stdint.h>

#include "display/chip.h"
#include "hyx_system.h"

#define IID_TIFreeRunLockHandler 0x000C0003u
#define IID_TIShareMemHandler 0x000C7080u

// What the display client reads of a picture, element 0 the main picture and 1 the sub picture,
// as the record block the publisher keeps (natural alignment, host byte order).
struct _tagDisplayInfo {
  uint32_t dwSignal;       // the device's signal item; 0x20001 (no signal) when cleared
  uint16_t wRawData;       // super-resolution raw data (main picture's record only)
  uint32_t dwRefreshRate;  // the device's frame-rate item
  uint8_t bProgressive;
  uint16_t wHTotal;
  uint16_t wVTotal;
  uint8_t bMpegNR;         // the last MPEG noise measurement (main picture's record only)
};

// Announcement codes: which picture's record was refreshed.
enum EDisplayInfoCode : uint32_t {
  DISPLAYINFO_NONE = 0,  // time-out or failure
  DISPLAYINFO_MP = 1,
  DISPLAYINFO_PIP = 2,
};

// The display-information publisher: every refresh of a record is announced with one byte (its
// code) on the FIFO "DisplayInfo" of the platform's private run folder.
struct TIShareMemHandler : TIUnknown {
  // The block of two records; valid while the publisher lives.
  virtual _tagDisplayInfo* GetShareMemData() = 0;
  // Waits up to `timeoutMs` (0xFFFFFFFF: 1000 s) for the next announcement and returns its code,
  // oldest first, or 0. Called without the display lock.
  virtual uint32_t UpdateShareMem(uint32_t timeoutMs) = 0;
  ZUNO_DECLARE_IID(IID_TIShareMemHandler)
};

// The state written to the CRTC control module.
enum ECRTCLockStatus : uint8_t {
  CRTC_FREERUN = 0,
  CRTC_LOCK = 1,
};

struct TIFreeRunLockHandler : TIUnknown {
  // The refresh rate of the display output in Hz.
  virtual uint16_t GetCRTCFrameRate() = 0;
  ZUNO_DECLARE_IID(IID_TIFreeRunLockHandler)
};
