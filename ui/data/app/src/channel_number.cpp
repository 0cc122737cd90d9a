// The one formatting of channel numbers that the channel list and the banner share.
#include "channel_number.h"

#include <cstdio>
#include <cstring>

#include "app_neighbours.h"

namespace peloapp {

// Formats a number as three zero-padded digits, or in a narrower form for analog, then for
// terrestrial digital adds the branch when several services share the number. The caller must have
// set branch_num in the channel.
void FormatChannelNumber(char* text, std::size_t size, const TTK_ChanStruct& channel, int source,
                         int analogWidth) {
  if (!text || size == 0) return;
  const int n = channel.chan_3digit_num;
  if (n >= 100) {
    std::snprintf(text, size, "%3d", n);
  } else if (source == kSourceAnalog) {
    const int width = n < 10 ? analogWidth : 2;
    const char* prefix = channel.ChanType == TV_AIR_ANALOG ? "" : "C";
    std::snprintf(text, size, "%s%*d", prefix, width, n);
  } else {
    std::snprintf(text, size, n < 10 ? "00%1d" : "0%2d", n);
  }
  if (source != kSourceTerrestrial) return;
  TTK_ChanStruct sharing[13];
  int count = 13;
  if (APP_Chan_Get_ServicesBy3DigitNum(0, n, sharing, &count) == 0 && count >= 2) {
    const std::size_t used = std::strlen(text);
    // Number 11 with branch 2 becomes 011-2; a short buffer cuts the suffix.
    if (used < size) std::snprintf(text + used, size - used, "-%d", channel.branch_num);
  }
}

}  // namespace peloapp
