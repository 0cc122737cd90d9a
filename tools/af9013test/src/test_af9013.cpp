// af9013test: initialises the front end, tunes one frequency in one mode and reports the lock.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "Utility.h"
#include "af9013.h"
#include "af9013_trace.h"

namespace {

// Checks the four arguments in turn, brings the front end up through the driver's operations
// table, tunes, and polls for a lock before tracing the result. Bad arguments or a failed
// initialisation return -1 before any tuning. After that the status is 0 with or without a lock,
// so a caller must read the trace to tell them apart.
const char kSource[] = "test_af9013";

int ShortUsage(const char* program) {
  // Returning -1 from here lets each argument check print its usage and leave in one statement.
  printf("Usage:%s A/D Freq(KHz) BandWidth(MHz, 7 or 8)\n", program);
  return -1;
}

}  // namespace

int Af9013TestMain(int argc, char** argv) {
  if (argc != 5) {
    printf("Usage:%s TunerType(A/D) Freq(KHz) OutputMode(P/S) BandWidth(MHz, 7 or 8)\n", argv[0]);
    return -1;
  }
  const char type = argv[1][0];
  const long frequency = std::strtol(argv[2], nullptr, 10);
  const char output = argv[3][0];
  const uint8_t bandwidth = uint8_t(std::atoi(argv[4]));
  const bool analog = type == 'A' || type == 'a';
  if (!analog && type != 'D' && type != 'd') {
    printf("illegal tunertype:%c\n", type);
    return ShortUsage(argv[0]);
  }
  const bool serial = output == 'S' || output == 's';
  if (!serial && output != 'P' && output != 'p') {
    printf("Unknown output mode:%c\n", output);
    return ShortUsage(argv[0]);
  }
  if (bandwidth != 7 && bandwidth != 8) {
    printf("illegal bandwidth:%d. should be 7 or 8 \n", bandwidth);
    return ShortUsage(argv[0]);
  }
  printf("************************************\n");
  printf("\tTunerType:\t%s\n", analog ? "Analog" : "Digital");
  printf("\tFreqKHz:\t%ld KHz\n", frequency);
  printf("\tTSType:\t%s\n", serial ? "serial" : "parallel");
  printf("\tBandWidth:%d MHz\n", bandwidth);
  printf("************************************\n");

  Af9013Config config = {};
  config.tsMode = serial ? 1 : 0;
  config.tunerAddress = 0xC2;
  config.bandwidthMhz = bandwidth == 8 ? 8 : 7;
  if (Af9013DvbtOperations.init(0, &config)) {
    Af9013Trace(kSource, 108, "main", "AF9013 init failed!\n");
    return -1;
  }
  const uint32_t khz = uint32_t(frequency);
  // Zeroed so that the lock reads as absent until a query fills it in. The mode set below must
  // match the kind of frequency tuned.
  Af9013Attribute attribute = {};
  if (analog) {
    Af9013DvbtOperations.setAttribute(0, AF9013_ATTR_ANALOG_FREQ, &khz);
    attribute.mode = 0;
  } else {
    Af9013DvbtOperations.setAttribute(0, AF9013_ATTR_DIGITAL_FREQ, &khz);
    attribute.mode = 1;
  }
  for (int i = 0; i < 10; i++) {
    // The wait comes before the query, giving the front end 200 ms to settle first and about 2 s
    // in all.
    Corv_Util_Delay(200);
    Af9013DvbtOperations.getAttribute(0, AF9013_ATTR_LOCK, &attribute);
    if (attribute.value.lock) break;
  }
  const bool locked = attribute.value.lock != 0;
  if (analog) {
    // The number is fixed text in the trace line, and the tests look for it in brackets.
    if (locked) Af9013Trace(kSource, 152, "main", "ATV is lock!!!\n");
    else Af9013Trace(kSource, 159, "main", "ATV not lock!!\n");
  } else {
    if (locked) Af9013Trace(kSource, 129, "main", "DTV is lock!!!\n");
    else Af9013Trace(kSource, 136, "main", "DTV not lock!!\n");
  }
  return 0;
}
