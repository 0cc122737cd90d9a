// Shared by the input-source and A/V modules: what the other modules of the toolkit call and
// cannot reach through the public header (the A/V core's video format record is private).
#pragma once

#include <cstdint>

#include "corv_ttk.h"
#include "ttk_neighbours.h"

extern "C" {
// 1 while the A/V core has no video format yet.
uint32_t TTK_AV_GetDisplayMode(uint32_t window, MpegFormat* format);
// Installed with the A/V core for information id 256 (a new video format).
void MpegDisplayCallback(int id, const uint32_t* values, uint32_t value2);
}

namespace ttk {

// Whether the current PMT has been received; by default the base library's answer. Tests install
// their own (null: back to the base library).
void SetPmtReceivedQuery(uint8_t (*query)(void));

}  // namespace ttk
