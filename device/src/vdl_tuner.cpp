// The tuner member table: tuning requests by channel or frequency, the remembered tuner that lets
// a repeated request be skipped, scan mode, and the state query (lock, AFC, strength, BER, C/N).
// One lock, the front end's bus lock, covers tuning, the state query and the remembered tuner, so
// a tune and a measurement never interleave on the bus.
#include <mutex>

#include "platform/clock.h"
#include "vdl_frontend_internal.h"

namespace {

const char kSource[] = "Src/VDL_tuner";
// No tuning branch accepts type 8, so after Forget() a valid request cannot match the remembered
// one and goes to the front end.
constexpr uint32_t kNoTuner = 8;
constexpr uint32_t kNoChannel = 0xFFFFFFFFu;

// Both values are set only after a successful tune and cleared together, under the bus lock.
// last_channel holds a frequency instead when the tune came through Tuner_SetTunerByFreq.
uint32_t last_type = kNoTuner;
uint32_t last_channel = kNoChannel;
// Nonzero turns off the skipping of repeated requests, so a scan really tunes each time.
uint8_t scan_mode = 0;

// Holds the bus lock for a scope, so each early return in the tuning and query methods releases
// it.
class BusLock {
 public:
  BusLock() { VDL_FrontEndLock(); }
  ~BusLock() { VDL_FrontEndUnlock(); }
};

const char* TunerType2Str(uint32_t type) {
  switch (type) {
    case 2: return "OFDM ATV";
    case 3: return "OFDM DTV";
    case 4: return "BS ATV";
    case 5: return "BS DTV";
    case 6: return "CS ATV";
    case 7: return "CS DTV";
    default: return "BAD Tuner";
  }
}

// The caller must hold the bus lock, since tuning compares and writes the same two values under
// it.
void Forget() {
  last_type = kNoTuner;
  last_channel = kNoChannel;
}

// The index works out to Slot[7]. With an empty slot nothing is switched and the tune still counts
// as successful.
void AnalogInput(uint32_t window) {
  VDLSlot slot = VDLVideoMisc.Slot[12 - 5];
  if (slot) slot(window, 1, 1, 1, 1);
}

VDL_RESULT Tuner_SetTunerByChanNo(uint32_t window, uint32_t type, uint32_t channel) {
  BusLock lock;
  // After type 3, channel 27 has tuned, the same request returns here without touching the front
  // end, unless a scan is on or Forget() ran in between.
  if (!scan_mode && type == last_type && channel == last_channel) {
    VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "\033[31;1mReturn,bInScanMode=%d,TunerType=%d,ChanNo=%d[%d]\033[0m\n",
            scan_mode, static_cast<int>(type), static_cast<int>(channel),
            static_cast<int>(plat::GetClock().WallSeconds()));
    return VDL_OK;
  }
  int result;
  if (type == 0 || type == 2) {
    result = TuneAribNtscChan(0, static_cast<int>(type), static_cast<int>(channel));
  } else if (type == 3) {
    result = TuneAribOFDMChan(0, 3, static_cast<int>(channel));
  } else if (type >= 4 && type <= 7) {
    result = TuneAribBsCsChan(0, static_cast<int>(type), static_cast<int>(channel));
  } else {
    VDL_LOG(VDL_TRACE_TUNER, -1, kSource, "invalid TunerType=%d\n", static_cast<int>(type));
    Forget();
    return VDL_OPERATION_FAILED;
  }
  // A failed tune may have moved the front end off the earlier channel. Keeping the old values
  // would let a request for that channel be skipped wrongly.
  if (result != 0) {
    Forget();
    return VDL_OPERATION_FAILED;
  }
  if (type == 0 || type == 2) AnalogInput(window);
  last_type = type;
  last_channel = channel;
  return VDL_OK;
}

// Tuning by frequency reports its failure and forgets the tuner, as tuning by channel does, so a
// failed request is carried out again next time.
VDL_RESULT Tuner_SetTunerByFreq(uint32_t window, uint32_t type, uint32_t frequency, int32_t offset) {
  BusLock lock;
  if (!scan_mode && type == last_type && frequency == last_channel) {
    VDL_LOG(VDL_TRACE_TUNER, 1, kSource, " Tuner_SetTunerByFreq Return,bInScanMode=%d,TunerType=%d,ChanNo=%d\n",
            scan_mode, static_cast<int>(type), static_cast<int>(frequency));
    return VDL_OK;
  }
  int result;
  if (type == 0 || type == 2) {
    // Only the analog types use the offset, and it is narrowed to a signed byte, so it must lie
    // within -128 to 127.
    result = TuneAribNtscFreq(0, static_cast<int>(type), static_cast<int>(frequency), static_cast<int8_t>(offset));
  } else if (type == 3) {
    // For the digital types the argument goes to the same calls as in Tuner_SetTunerByChanNo, so
    // it is handled as a channel number.
    result = TuneAribOFDMChan(0, 3, static_cast<int>(frequency));
  } else if (type >= 4 && type <= 7) {
    result = TuneAribBsCsChan(0, static_cast<int>(type), static_cast<int>(frequency));
  } else {
    VDL_LOG(VDL_TRACE_TUNER, -1, kSource, "invalid TunerType=%d\n", static_cast<int>(type));
    result = -1;
  }
  if (result != 0) {
    Forget();
    return VDL_OPERATION_FAILED;
  }
  if (type == 0 || type == 2) AnalogInput(window);
  last_type = type;
  last_channel = frequency;
  return VDL_OK;
}

VDL_RESULT Tuner_SetScanMode(uint32_t window, uint8_t on) {
  if (window != VDL_MAIN_WIN) {
    VDL_ASSERT_TEXT("Tuner_SetScanMode", "WinType == _MAIN_WIN_");
    return VDL_NOT_SUPPORTED;
  }
  {
    BusLock lock;
    scan_mode = on;
    // Leaving a scan forgets the last scanned channel, so the first tune afterwards is carried out
    // even if it names that channel.
    if (!on) Forget();
  }
  if (on && VDLVideoExt.Slot[6]) VDLVideoExt.Slot[6](0, 0, 0, 0, 0);
  return VDL_OK;
}

VDL_RESULT Tuner_SetTSID(uint32_t tsid) {
  BusLock lock;
  TunerAribSetTSID(static_cast<uint16_t>(tsid));
  return VDL_OK;
}

// Networks other than these three are refused before the switch is touched. The accepted ones all
// select the same path, through the switch table's current member.
VDL_RESULT Tuner_SetDmxPath(uint32_t, uint32_t network) {
  if (network != 113 && network != 154 && network != 155) return VDL_BAD_PARAMETER;
  if (VDLSwitch.SetBSCSPath) VDLSwitch.SetBSCSPath();
  VDL_LOG(VDL_TRACE_TUNER, 2, kSource, "source=%d,input=%d!\n", 0, 6);
  return VDL_OK;
}

VDL_RESULT Tuner_Init(void*) { return TunerInit(0) == 0 ? VDL_OK : VDL_FAILED; }

// The strength the converted C/N implies, when the reading claims a stronger signal than the C/N
// allows (a lower strength figure is a stronger signal).
int32_t ConsistentStrength(int32_t s, int32_t c) {
  // The lowest converted C/N that fits strength s, falling from 56 below 142 to 0 at 208. For s =
  // 150 it is 56 - 16 = 40, as 9 * 1.8 = 16.2 is truncated.
  int32_t floor_cn;
  if (s >= 208) floor_cn = 0;
  else if (s < 142) floor_cn = 56;
  else if (s <= 150) floor_cn = 56 - static_cast<int32_t>((s - 141) * 1.8);
  else if (s <= 160) floor_cn = 38 - (s - 151);
  else floor_cn = 28 - static_cast<int32_t>((s - 161) * (28.0 / 47.0));
  // A C/N at or above the floor leaves the reading alone. Otherwise the same line segments are run
  // backwards from c: s = 150 with c = 30 is below 40 and becomes (38 - 30) + 151 = 159, a weaker
  // signal.
  if (c >= floor_cn) return s;
  if (c <= 0) return 208;
  if (c >= 56) return 141;
  if (c <= 28) return static_cast<int32_t>((28 - c) / (28.0 / 47.0) + 161.0);
  if (c <= 38) return static_cast<int32_t>((38 - c) + 151.0);
  return static_cast<int32_t>((56 - c) / 1.8 + 141.0);
}

float ReadBER(uint32_t type) {
  if (type == 5 || type == 7) return TunerGetBER(3);
  if (type == 3) return TunerGetBER(1);
  return 0.0f;
}

// The flags choose the AFC, lock, strength and BER readings, while CN and the corrected
// SignalStrength are written on every successful call. A null pointer or an AD check request
// returns before the lock is taken and leaves info unchanged.
VDL_RESULT Tuner_GetStateInfo(uint32_t, uint32_t type, TunerStateInfo* info) {
  if (!info) return VDL_NULL_POINTER;
  if (info->Flags & TUNER_INFO_AD_CHECK) {
    VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "NeedCheckAD Not support!\n");
    return VDL_NOT_SUPPORTED;
  }
  BusLock lock;
  const uint8_t flags = info->Flags;
  if (flags & TUNER_INFO_AFC) {
    int afc = 0;
    if (type == 3 || type == 5 || type == 7) afc = 0;
    else if (type == 2 || type == 4 || type == 6) TunerGetAFC(0, static_cast<int>(type), &afc);
    else VDL_LOG(VDL_TRACE_TUNER, -1, kSource, "Unknown tuner type:%d\n", static_cast<int>(type));
    info->AFC = afc;
  }
  if (flags & TUNER_INFO_LOCK) {
    int lock_flag = 0;
    if (type == 3 || type == 5 || type == 7) {
      TunerGetLock(0, static_cast<int>(type), &lock_flag);
    } else if ((type == 0 || type == 2) && VDLVideoExt.Slot[13]) {
      uint8_t sync = 0;
      VDLVideoExt.Slot[13](reinterpret_cast<uintptr_t>(&sync), 0, 0, 0, 0);  // VideoExt_GetParvoSync
      lock_flag = sync ? 1 : 0;
    }
    VDL_LOG(VDL_TRACE_TUNER, 3, kSource, "Returned tuner:%s ChanNo:%d lock infor is %d\n", TunerType2Str(type),
            static_cast<int>(last_channel), lock_flag);
    info->Lock = static_cast<uint8_t>(lock_flag);
  }
  int32_t strength = 0;
  if (flags & TUNER_INFO_STRENGTH) {
    Tuner_GetSignalStrength(0, type, &strength);
    info->SignalStrength = strength;
    info->GoodSignal = 1;
    VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "\n****SignalStrength = %d, bGoodSignalLevel=%d****\n", static_cast<int>(strength),
            info->GoodSignal);
  }
  if (flags & TUNER_INFO_BER) {
    float ber;
    if (flags & TUNER_INFO_BER_AVERAGE) {
      // The settling delay and the five spaced readings run with the bus lock held, so a tune
      // requested meanwhile waits for all of them.
      Corv_Util_Delay(800);
      float sum = 0;
      for (int i = 0; i < 5; i++) {
        sum += ReadBER(type);
        Corv_Util_Delay(40);
      }
      ber = sum / 5;
    } else {
      ber = ReadBER(type);
    }
    // Stored in ten-thousandths and truncated, so a rate of 0.5 becomes 5000.
    info->BER = static_cast<int32_t>(ber * 10000);
    VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "\n****BERValue = %d, bGoodSignalLevel=%d*****\n", static_cast<int>(info->BER),
            info->GoodSignal);
  }
  float cn = 0;
  if (type == 5 || type == 7) cn = TunerGetCN(1);
  else if (type == 3) cn = TunerGetCN(0);
  int32_t c = static_cast<int32_t>(cn);
  VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "\n****CN_Value = %d*****\n", static_cast<int>(c));
  // Below 20 the C/N is doubled, from 20 up it gains 20, and both rules give 40 at 20. So 15
  // becomes 30 and 25 becomes 45, the scale ConsistentStrength expects.
  c = c >= 20 ? c + 20 : c * 2;
  info->CN = c;
  // Read again because the strength flag may not have been set. The corrected figure replaces any
  // stored above.
  Tuner_GetSignalStrength(0, type, &strength);
  info->SignalStrength = ConsistentStrength(strength, c);
  VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "\n****SignalStrength Aftere Convert = %d", static_cast<int>(info->SignalStrength));
  VDL_LOG(VDL_TRACE_TUNER, 1, kSource, "\n****CN_Value After Convert = %d*****\n", static_cast<int>(c));
  return VDL_OK;
}

// The entries are positional and must follow the member order of VDLTuner_t. The null ones have no
// implementation here, so callers must test them first.
const VDLTuner_t kPristineTuner = {
    Tuner_SetTunerByChanNo, Tuner_SetTunerByFreq, nullptr, Tuner_GetStateInfo, Tuner_SetScanMode, nullptr,
    Tuner_SetTSID,          Tuner_SetDmxPath,     Tuner_Init, nullptr,
};

}  // namespace

VDLTuner_t VDLTuner = kPristineTuner;

extern "C" {

VDL_RESULT Tuner_ClearTunerInfo(void) {
  BusLock lock;
  Forget();
  return VDL_OK;
}

// Takes no lock itself; Tuner_GetStateInfo calls it with the bus lock already held. Types 2, 4 and
// 6 get a fixed 100 without a measurement, and an unsupported type leaves *value untouched.
VDL_RESULT Tuner_GetSignalStrength(uint32_t, uint32_t type, int32_t* value) {
  int v = 0;
  if (type == 3 || type == 5 || type == 7) {
    TunerGetSignalStrength(0, static_cast<int>(type), &v);
  } else if (type == 2 || type == 4 || type == 6) {
    v = 100;
  } else {
    VDL_LOG(VDL_TRACE_TUNER, -1, kSource, "Unknown tuner type:%d\n", static_cast<int>(type));
    return VDL_NOT_SUPPORTED;
  }
  if (value) *value = v;
  return VDL_OK;
}

}  // extern "C"

namespace vdl {

// Expects the C/N after the conversion in Tuner_GetStateInfo, not the raw reading: pass 45 for a
// raw 25.
int32_t TunerConsistentStrength(int32_t strength, int32_t converted_cn) {
  return ConsistentStrength(strength, converted_cn);
}

void ResetTuner() {
  VDLTuner = kPristineTuner;
  BusLock lock;
  Forget();
  scan_mode = 0;
}

}  // namespace vdl
