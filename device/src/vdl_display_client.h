// What the picture side calls beyond the display client library's own header: the data-broadcast
// host's answer on the browser's video. The unit tests link recording fakes of both.
#pragma once

#include <stdint.h>

#include "display/mpeg_format.h"
#include "panelhost/panelhost.h"

extern "C" {
// The data-broadcast host's answer whether the browser's video may show: non-zero unless the video
// status it last reported is 1 or 4 (that status into *status when not null).
int Corv_BML_CheckBMLStatus(uint8_t* status);
}
