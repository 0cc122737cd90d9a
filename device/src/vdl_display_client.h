// The display client entries the picture side calls beyond what libpanelhost publishes today: the
// window manager's signal, screen and style requests, the still-image controller, the colour
// adjust and the MPEG path's display mode. tvshell links the stand-ins of vdl_display_pending.cpp
// until the client library serves them; the unit tests link recording fakes.
#pragma once

#include <stdint.h>

#include "display/mpeg_format.h"
#include "panelhost/panelhost.h"

extern "C" {
void VexoVeltraProDisplayEnable(int handle, uint32_t decoder, uint32_t on);
void VexoSetVeltraProMode(int handle, uint32_t decoder, tagMpegFormat format);
void VexoClearImageMode(int handle, uint32_t window);
void VexoSetImageMode(int handle, uint32_t window, uint32_t width, uint32_t height, uint32_t pitch);
void VexoShowImage(int handle, uint32_t window, uintptr_t buffer);
void VexoShowMaskImage(int handle, uint32_t window, uintptr_t a, uint32_t b, uint32_t c, uint32_t d);
void VexoLoadImage(int handle, uintptr_t a, uintptr_t b, uintptr_t c);
uintptr_t VexoGetBufferAddr(int handle, uint32_t window, uint32_t index);

// The data-broadcast host's answer whether the browser's video may show: non-zero unless the video
// status it last reported is 1 or 4 (that status into *status when not null).
int Corv_BML_CheckBMLStatus(uint8_t* status);
}
