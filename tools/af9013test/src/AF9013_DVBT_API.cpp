// The front end's attribute interface: initialise, tune by attribute, read lock, AFC and figures.
#include <cstdio>
#include <cstring>

#include "Utility.h"
#include "af9013.h"
#include "af9013_trace.h"

namespace {

// Maps numbered attributes onto the front end's functions and gathers the four entry points in one
// table. Initialisation copies the configuration and brings the chip up; after that, tuning goes
// in through the set call, while lock, AFC and figures come out through the get call, where the
// structure's mode field picks digital (1) or analog (0). The first argument is ignored
// throughout, since the chip's state is one shared global.
const char kSource[] = "AF9013_DVBT_API";
Af9013Config g_config;

}  // namespace

int AF9013_DVBT_Init(uint32_t, const Af9013Config* config) {
  std::memcpy(&g_config, config, sizeof g_config);
  return Af9013Init(uint8_t(g_config.tsMode), uint8_t(g_config.bandwidthMhz), g_config.tunerAddress, 0) ? 1 : 0;
}

int AF9013_DVBT_DeInit(uint32_t) { return 0; }

int AF9013_DVBT_SetAttribute(uint32_t, uint32_t id, const uint32_t* frequencyKhz) {
  switch (id) {
    // With no parameter set given, Af901xSetFreq skips Af901xSetSysInfo. The frequency pointer is
    // read only in the two tuning cases.
    case AF9013_ATTR_DIGITAL_FREQ: return Af9013DigitalSetByFreq(*frequencyKhz, nullptr) ? 1 : 0;
    case AF9013_ATTR_ANALOG_FREQ: return Af9013AnalogSetByFreq(*frequencyKhz) ? 1 : 0;
    case AF9013_ATTR_RF_OPTION:
      Af9013Trace(kSource, 121, "AF9013_DVBT_SetRFOption", "NOT SUPPORT YET\n");
      return 0;
    default:
      Af9013Trace(kSource, 245, "AF9013_DVBT_SetAttribute", "\n+++++++++++Unknow command id:%d+++++++++++\n", int(id));
      return 1;
  }
}

int AF9013_DVBT_GetAttribute(uint32_t, uint32_t id, Af9013Attribute* a) {
  const Af901xVariables& v = *pgVariables;
  switch (id) {
    case AF9013_ATTR_LOCK: {
      a->value.value = 0;
      a->aux = 0;
      if (a->mode == 1) {
        int locked = 0;
        // Can block: WaitLock polls up to 120 and then 220 times with a 10 ms delay after each
        // miss, about 3.4 s in all.
        const uint32_t r = Af9013DigitalIsLocked(&locked);
        a->value.lock = uint8_t(locked);
        uint8_t mode = 0;
        // Field value 1 is reported as 2 and 2 as 4. A failed read leaves aux at 0 and does not
        // change the returned code.
        if (Af901xReadRegBits(v.handle, v.demodAddress, v.chipIndex, 0xD3C1, 6, 2, &mode) == AF901X_OK)
          a->aux = mode == 1 ? 2 : mode == 2 ? 4 : 0;
        return int(r);
      }
      if (a->mode == 0) {
        int locked = 0;
        const int r = Af9013AnalogIsLocked(&locked);
        a->value.lock = uint8_t(locked);
        return r;
      }
      return 1;
    }
    case AF9013_ATTR_AFC: return Af9013GetAFC(&a->aux, &a->auxFlag);
    case 4: return 1;
    case AF9013_ATTR_SNR:
      a->value.value = 0;
      if (a->mode != 1) return 1;
      Af9013Trace(kSource, 174, "AF9013_DVBT_GetSNR", "NOT SUPPORT YET FOR SNR\n");
      return 0;
    case AF9013_ATTR_BER: {
      a->value.value = 0;
      if (a->mode != 1) return 1;
      uint32_t errors = 0, bits = 0;
      uint16_t aborts = 0, quality = 0;
      if (Af901xGetPostVitBER(v.handle, v.demodAddress, v.chipIndex, &errors, &bits, &aborts, &quality)) return 1;
      if (bits == 0) return 1;  // nothing counted yet: no figure
      a->value.value = (errors / 1024) / bits;
      return 0;
    }
    case AF9013_ATTR_STRENGTH: {
      a->value.value = 0;
      if (a->mode != 1) return 0;
      uint16_t strength = 0;
      // Goes through Af901xGetStatistic, so a finished error count is also consumed and restarted
      // here.
      if (Af9013GetSignalStrength(&strength)) return 1;
      a->value.value = strength;
      return 0;
    }
    case AF9013_ATTR_RF_OPTION:
      Af9013Trace(kSource, 194, "AF9013_DVBT_GetRFOption", "NOT SUPPORT YET\n");
      return 0;
    default:
      Af9013Trace(kSource, 321, "AF9013_DVBT_GetAttribute", "\n++++++++++++++Unknow command id:%d++++++++++++\n",
                  int(id));
      return 1;
  }
}

// Filled by position, so the order must follow the structure's members.
const Af9013Operations Af9013DvbtOperations = {AF9013_DVBT_Init, AF9013_DVBT_DeInit, AF9013_DVBT_SetAttribute,
                                               AF9013_DVBT_GetAttribute};
