// The 2D graphics engine calls that the UI engine makes: the graphics engine's own public header
// (libozmo's code built into tvshell), and the colour-lookup helper of the UI engine's software
// blending that draws memory pixels onto a surface (buffer-mode images).
#pragma once

#include <ozmo.h>

extern "C" {

void MHEG_draw_bitmap(struct __dev_info* target, int x, int y, int pitch, int width, int height,
                      unsigned char* pixels, int sourceX, int sourceY);

}  // extern "C"
