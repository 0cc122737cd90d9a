// tvshell's captions: the caption decoder and its display threads installed in the base library's
// task table, the caption start-up on the caption plane, and their stop at the program's end.
#pragma once

#include "APP_system.h"

namespace tvshell {

// The caption plane: the OSD plane above the UI's that the caption renderer draws on.
constexpr int kCaptionPlane = 9;

// Installs the decoder's hooks (decode threads, display threads, timer checks, PES callback) in
// the base library, whose start runs them, and starts the decoder state of both caption types and
// the renderer on the caption plane with the panel's geometry.
void StartCaptions(const AppInitParam& param);
// The reverse: the decoder state of both types, then the renderer (its scroll and sound threads
// joined). The base library's threads must have ended. Idempotent.
void StopCaptions();

}  // namespace tvshell
