// tvshell's captions: the caption decoder's display hooks installed before the start-up (the
// toolkit's start-up initialises the decoder and the renderer with the OSD geometry, and the base
// library's start runs the caption threads), and their stop at the program's end.
#pragma once

namespace tvshell {

// Hooks the caption display to the decoder (display threads, timer checks, PES callback).
void InstallCaptionDisplay();
// The decoder state of both caption types, then the renderer (its scroll and sound threads
// joined). The base library's threads must have ended. Idempotent.
void StopCaptions();

}  // namespace tvshell
