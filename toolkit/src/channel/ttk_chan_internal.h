// Shared inside the channel layer (src/channel): the toolkit's internals and the neighbours it
// calls, and what its files give one another.
#pragma once

#include <cstdint>

#include "corv_ttk_chan.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

// A null argument: the assertion line naming the failed expression by `text`, and `ret`.
#define TTK_CHAN_REQUIRE(cond, text, ret) \
  do {                                    \
    if (!(cond)) {                        \
      TTK_ASSERT_REPORT_TEXT(text);       \
      return ret;                         \
    }                                     \
  } while (0)

namespace ttk {
namespace chan {

// The table of a digital channel type (4, 8, 9) and its total; nullptr for another type.
TTK_ChanEntry* DigitalTable(uint32_t chan_type, uint32_t* total);
// The entry a tuner-channel record points at (types 0, 3, 4, 8, 9), nullptr for another type or an
// index outside the table (analog 1..113; digital 1..199).
TTK_ChanEntry* EntryOf(const TTK_ChanStruct& chan);

}  // namespace chan
}  // namespace ttk
