// Fuzz target: whatever lies in a configuration file, its restorer reads only inside it and
// leaves the record within its bounds. The first byte chooses the file (analog, user preferences,
// sources, bookings, dynamic information, terrestrial, BS, CS); the rest is the file's content.
#include <cstdint>
#include <cstdlib>

#include "ttk_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* image = data + 1;
  size_t length = size - 1;
  switch (data[0] % 8) {
    case 0: ttk::ApplyAnalogImage(image, length); break;
    case 1: ttk::ApplyUserPrefImage(image, length); break;
    case 2: ttk::ApplySourceImage(image, length); break;
    case 3: ttk::ApplyBookingImage(image, length); break;
    case 4: ttk::ApplyDynamicImage(image, length); break;
    default: ttk::ApplyDigitalImage(data[0] % 8 - 5, image, length); break;
  }
  if (sysInfo.nViSrc > TTK_MAX_SOURCES || Total_Booked_Event > TTK_MAX_BOOKINGS ||
      sysInfo.AirChanTotal > TTK_MAX_DIGITAL_CHANNELS || sysInfo.BSChanTotal > TTK_MAX_DIGITAL_CHANNELS ||
      sysInfo.CSChanTotal > TTK_MAX_DIGITAL_CHANNELS)
    std::abort();
  return 0;
}
