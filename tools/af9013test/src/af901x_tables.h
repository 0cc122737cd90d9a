// The AF9013 driver's tables: register initialisation lists, the channel estimator coefficients
// per ADC clock and bandwidth, and the signal-level tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One field write: register, bit position, length in bits, value, and a zero byte (6 bytes).
struct RegField {
  uint16_t reg;
  uint8_t position;
  uint8_t length;
  uint8_t value;
  uint8_t zero;
};

extern const std::array<RegField, 114> ofsm_init;
extern const std::array<RegField, 68> tuner_init;
inline const std::array<RegField, 114>& OfsmInit() { return ofsm_init; }
inline const std::array<RegField, 68>& TunerInitTable() { return tuner_init; }

struct CfoeRow {
  uint32_t adcClockKhz;
  uint8_t bandwidthMhz;
  uint8_t e[4];
  uint32_t w1, w2, w3, w4, w5;
};
extern const CfoeRow kCfoeTable[12];

extern const int32_t RF_IF_X100[21];
extern const int32_t RF_LEVEL[21];
