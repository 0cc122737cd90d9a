// The channel number as the channel list and the banner show it: a one-touch key on the analog
// tuner, a three-digit number (with its branch when several services share it) on the digital
// sources.
#pragma once

#include <cstddef>

#include "corv_ttk.h"

namespace peloapp {

// Input source ids the data sets tell apart.
constexpr int kSourceAnalog = 111;
constexpr int kSourceTerrestrial = 113;
constexpr int kSourceBS = 154;
constexpr int kSourceCS = 155;

// Writes the number of `channel` into `text` (always terminated, cut at `size`): on the analog
// source "%Nd" for an air channel and "C%Nd" for a cable one, where N is `analogWidth` below 10
// and 2 from 10; on other sources "00%1d" below 10, "0%2d" from 10; "%3d" from 100. On terrestrial
// digital, when two or more services share the number, "-<branch>" follows.
void FormatChannelNumber(char* text, std::size_t size, const TTK_ChanStruct& channel, int source,
                         int analogWidth);

}  // namespace peloapp
