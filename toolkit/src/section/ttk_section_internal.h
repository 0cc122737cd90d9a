// Shared inside the channel layer's section access (src/section): captions, EIT, PMT, audio and the
// downloads announced by SDTT.
#pragma once

#include "ttk_chan_internal.h"

// ---------------------------------------------------------------- captions, EIT, audio list
// The base library's wrappers of the caption decoder that the caption control calls besides the
// start and stop (ttk_neighbours.h): the language (codes 0 to 9; 0, or an error), the announced
// languages (*count room in, number out; 0, 521 none), mute (0, 559), and the body-reception flag.
#include "corv_epg.h"
#include "corv_select.h"
#include "corv_si.h"

extern "C" {
uint32_t Corv_base_CCDecSetLanguage(uint32_t window, uint32_t type, uint32_t language);
uint32_t Corv_base_CCDecGetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count);
uint32_t Corv_base_CCDecSetMute(uint32_t type, uint8_t mute, uint32_t value1, uint32_t value2);
uint32_t Corv_base_CCDecCCBodyDataReceived(uint32_t type);
}
