// The 2D graphics engine calls that the UI engine makes: the graphics engine's own public header
// (libozmo's code built into tvshell), and the UI engine's software blending on 8-bit planes.
#pragma once

#include <ozmo.h>

#include "pelo/colour_lookup.h"
