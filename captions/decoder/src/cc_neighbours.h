// What the caption decoder calls of neighbours that are not part of it: the data-broadcast host
// (told the caption language tag in force) and the caption renderer libcaptiondraw (the CC_Arib_*
// operations of aribcc.h). The program that links the decoder links them with it; the tests bring
// recording doubles.
#pragma once

#include <cstdint>

#include "aribcc.h"

extern "C" {
// The data-broadcast host records the caption language tag and judges the caption status it
// reports to the browser. Called on the caption decode thread; the result is not used.
int Peer_GetCCLanguage(uint32_t language);
}
