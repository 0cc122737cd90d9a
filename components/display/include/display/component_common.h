// The toolkit every display component shares, in libDisplay and in the display client library
// (both link the static library displaycommon, each keeping its own caches):
//   - TComponentCommon: the cached lookup of the twelve unique modules by interface id, and small
//     helpers and code maps;
//   - TMessageSender: builds the event messages of the display chain and posts them through the
//     message manager (hyx_system.h), which delivers them at once to every registered handler;
//   - SignalMapToOrig and CVBSOutDeviceSignalMapToOutputSignal, the signal code maps.
//
// Nothing here starts a thread or takes a lock: callers hold the display lock, which also guards
// the static caches.
//
// Message layouts (words 1 to 4 of TTMessage; bytes counted in memory order):
//   3 before source change   output, device (TIDevice*), channel
//   4 after source change    output, device
//   5 before signal change   output, device
//   6 in signal changing     output, device, two values of the new mode
//   7 after signal change    output, device
//   8 blue screen            output, requester (EBlueScreenSrc), bytes 0-2 of word 3 the colour,
//                            byte 3 of word 3 on (1) or off (0)
//   9 free run               output, device, requester (EFreeRunLockSrc), byte 0 of word 4 the flag
//   10 video update to audio output
//   16 set window failed     output, device
//   17 composite-output agent byte 0 of word 1 the flag
//   18 video freeze          output, requester (EVideoFreezeSrc), byte 0 of word 3 the flag
//   19 super-resolution      the value
//   20 video style changed   output, device, style
//   21 TV channel changed    output, bytes 0-3 of word 2 the four bytes
#pragma once

#include <stdint.h>

#include "display/device.h"
#include "display/hxd_handler.h"
#include "hyx_system.h"
#include "hyx_window.h"

enum EBlueScreenSrc : uint32_t {
  BLUESCREEN_APPLICATION = 0,
  BLUESCREEN_SIGNALSTATUS = 1,
  BLUESCREEN_WINDOWSTYLE = 2,
  BLUESCREEN_IMAGEMODE = 3,
};

enum EFreeRunLockSrc : uint32_t {
  FREERUN_APPLICATION = 0,
  FREERUN_SIGNALSTATUS = 1,
  FREERUN_SIGNALWEAK_VCR = 2,
};

enum EVideoFreezeSrc : uint32_t {
  FREEZE_APPLICATION = 0,
  FREEZE_RFCHANGE = 1,
  FREEZE_SIGNALSTATUS = 2,
};

// The cover colour of a blue screen, in the order of the colour registers.
struct BlueScreenColor {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

class TComponentCommon {
 public:
  // The unique module of an interface id: 1 with *out set (lent, cached for the process), or 0
  // with *out null and a FATAL log line. A failed lookup is not cached; a cache filled from
  // another module service is dropped first.
  static uint8_t GetUniqueModule2(TIModuleService* service, uint32_t iid, void** out);

  // Each interface in argument order through GetUniqueModule2; 1 when all were found, 0 at the
  // first that was not (the ones before it stay set, the ones after it are not asked for).
  template <class T, class... Rest>
  static uint8_t GetUniqueModule(TIModuleService* service, T** first, Rest**... rest) {
    static_assert(sizeof...(Rest) < 4, "at most four interfaces");
    if (!GetUniqueModule2(service, *zuTypeInfo<T>::GetIID(), reinterpret_cast<void**>(first))) return 0;
    if constexpr (sizeof...(Rest) == 0) {
      return 1;
    } else {
      return GetUniqueModule(service, rest...);
    }
  }

  // Forgets every cached unique module (when their module service goes).
  static void ForgetUniqueModules();

  // 1 when a and b are at most `tolerance` apart.
  static uint8_t Between(uint16_t a, uint16_t b, uint8_t tolerance);
  static uint8_t Between(double a, double b, double tolerance);
  // The output item of an output (1: 0x50001, 2: 0x50002, any other: 0x50000) and back.
  static uint32_t DeviceOutputToMPPIP(EOutputType output);
  static EOutputType DeviceMPPIPToOutput(uint32_t item);
  // How many of the three enable bytes are exactly 1.
  static uint8_t GetEnableCount(const uint8_t* flags);
  // Sets the composite output's signal standard from the device that feeds it: 0 when output 2
  // has no device, else 1.
  static uint8_t SetCVBSOutOutputSignal(TISourceManager* sourceManager);
  // The rate in Hz of a frame-rate code: 50 for 0x30002 and 0x30007, 60 for the other codes of the
  // table and for every code outside it.
  static uint8_t GetMapFramerate(uint32_t frameRateCode);

  struct RefreshRate {
    uint32_t code;
    uint8_t hz;
  };
  static const RefreshRate RefreshRateMapOrignal[8];
};

// The composite-output standard (0xD000x) of an analog input signal; 0xFFFFFFFF for any other.
uint32_t CVBSOutDeviceSignalMapToOutputSignal(uint32_t signal);

// The short signal code of a signal; `channel` 0x10003 (the PC input) picks the PC codes where a
// signal has two. 0 for a signal with no code.
uint8_t SignalMapToOrig(uint32_t signal, uint32_t channel);

// Builds and posts the display chain's messages. It holds the message manager without owning it.
// Each operation returns the post's result, or ZU_E_FAIL when there is no message manager.
class TMessageSender {
 public:
  explicit TMessageSender(TIMessageManager* manager) : m_pMessageManager(manager) {}
  // Finds the message manager as a unique module (null when that fails).
  explicit TMessageSender(TIModuleService* service);

  ZuResult SendBeforeSourceChange(EOutputType output, TIDevice* device, uint32_t channel);
  ZuResult SendAfterSourceChange(EOutputType output, TIDevice* device);
  ZuResult SendBeforeSignalChange(EOutputType output, TIDevice* device);
  ZuResult SendInSignalChanging(EOutputType output, TIDevice* device, uint32_t first, uint32_t second);
  ZuResult SendAfterSignalChange(EOutputType output, TIDevice* device);
  // Remembers the colour as the output's last colour, then posts it.
  ZuResult SendBlueScreen(EOutputType output, EBlueScreenSrc source, BlueScreenColor color, uint8_t on);
  // Posts the output's last colour (black until one was given).
  ZuResult SendBlueScreen(EOutputType output, EBlueScreenSrc source, uint8_t on);
  ZuResult SendFreeRun(EOutputType output, TIDevice* device, EFreeRunLockSrc source, uint8_t flag);
  ZuResult SendVideoUpdateToAudio(EOutputType output);
  ZuResult SendSetWindowFailed(EOutputType output, TIDevice* device);
  ZuResult SetCVBSOUTAGENT(uint8_t flag);
  ZuResult SetVideoFreeze(EOutputType output, EVideoFreezeSrc source, uint8_t flag);
  ZuResult SendSRESChange(uint32_t value);
  ZuResult SendVideoStyleChanged(EOutputType output, TIDevice* device, uint32_t style);
  ZuResult SendTVChannelChanged(EOutputType output, uint8_t a, uint8_t b, uint8_t c, uint8_t d);

  // The last blue-screen colour of each output (outputs above 2 keep none).
  static BlueScreenColor m_bsc[3];

 private:
  ZuResult Post(TTMessage& message);
  TIMessageManager* m_pMessageManager;
};
