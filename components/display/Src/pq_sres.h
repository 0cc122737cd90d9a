// Super resolution: for the two HD signal classes, decides cycle by cycle from the chip's band-width
// meter whether the picture carries full detail (state 1, "1080": module strength 0) or content
// scaled up from a lower resolution (state 2, "480": the module strength from the user's level),
// through an undecided state 4; SD classes sit in state 2. Module writes go through the dispatcher's
// callback pair. No lock: callers hold the display lock.
#pragma once

#include <stdint.h>

struct SRESOption {
  uint8_t enable;
  uint8_t levelIndex;  // 4 minus the user level
  uint8_t allowLowSet;
  uint8_t holdLevel;
  uint32_t moduleIds[5];  // entry 1 for class 0x20014, entry 2 for 0x20015
  uint8_t thresholdSet;
  uint32_t detailHigh[3], detailLow[3];
  uint8_t aplChangePercent;
  uint8_t quietRounds;
  uint32_t changeLimit;
  uint32_t levelBase[2];
  uint8_t useBarThresholds;
  uint32_t barDetailHigh[3], barDetailLow[3];
};
const uint32_t kSRESOptionSize = 112;
extern const uint8_t UserSRESDefault[kSRESOptionSize];
void SRESOptionDecode(const uint8_t* image, SRESOption* option);

struct SRESGblData {
  uint8_t lastApl;
  uint32_t bandEnergy[6];  // band-major: band 0 group 1, band 0 group 2, ...
  uint32_t weightedSum[2];
  uint32_t coef[4];  // c1 group 1, c1 group 2, c2 group 1, c2 group 2
  uint32_t detailRatio;
  uint32_t blendPercent;  // 101: not yet computed
  uint32_t levelSmoothed;
  uint32_t secondLevel;
  uint8_t state;  // 0 idle, 1 full detail, 2 up-scaled, 4 undecided
  uint32_t coefSet;
  uint32_t signalClass;
  uint32_t changeCount;
  uint32_t highCount, lowCount, partialCount;
  uint32_t credit;
  uint8_t quietRun;
  uint8_t phase;
  uint8_t transitionsLeft;
  uint8_t barFlag;
};

extern SRESOption gUserSRESOption;
extern SRESGblData gSRESGblData;

uint32_t kdPQSRESRawDataInfo();

// Back to the state the library loads with; tests.
void kdPQSRESReset();
