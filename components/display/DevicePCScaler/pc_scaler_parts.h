// Pieces of the PC input device that stand on their own: the RGB front end's sampling clock and
// phase, the no-signal clock toggle, the signal the windows and the store use, and the timing
// arithmetic of the PC windows (the user's adjust with its floors, the measured scaling of a
// standard timing).
#pragma once

#include <stdint.h>

#include "display/device.h"
#include "hyx_window.h"

namespace pcscaler {

// Sampling phase, 0 to 63: logical page 32 register 0xC0 bits 6-1.
uint8_t GetPhase();
void SetPhase(uint8_t phase);  // bits 7 and 0 kept
// Sampling clock divider: page 32 register 0xBB (bits 14-7) and 0xBC bits 7-1 (bits 6-0).
uint32_t GetPLL();
// Writes the divider and pulses page 32 register 0xB5 bit 5 for 5 ms (the component input's form).
void WritePLL(uint32_t value);
// The PC form: WritePLL with page 16 register 0x0A bit 7 held set meanwhile (restored after).
void SetPLL(uint32_t value);
// The clock to try while no mode is found: about 2200 gives 2576, about 2576 gives 2200 (each
// within 100); any other value is kept.
uint32_t ToggledPLL(uint32_t pll);

// The signal as the windows and the store know it: with separate sync (0x130001) the video
// timings 480i to 1080p (0x20009 ... 0x20015) are their PC forms 0x2007C ... 0x20082.
uint32_t CurSignal(uint32_t signal, uint32_t syncType);

// The video formats (the signal as SignalMapToOrig gives it: 480i to 1080i and 720p) whose
// capture is cut to 970 thousandths on the analog inputs.
bool IsCroppedVideoCapture(uint8_t origSignal);

// Applies the user's adjust to a timing (fields unsigned, adjust and offsets signed). `offsets`
// is the window service's offset record (six signed bytes; bytes 0 and 4 horizontal, 1 and 5
// vertical) or null when it has none: then only the sizes change. A position that would bring the
// sync-to-display distance below its floor (horizontal max(0, -sH), vertical max(0, minimum - sV))
// puts the distance on the floor and rewrites the adjust's position to what was applied.
void ApplyWinAdjust(TCustomTiming* timing, TPCWinAdjust* adjust, const int8_t* offsets, int verticalMinimum);

// Scales a standard timing to the measured line and frame frequency (Hz) at the mode's nominal
// rate (Hz): horizontal by fh / (wVTotal x rate), vertical by (fh / fv) / wVTotal. The percentage
// bytes carry the ratios in percent (100 unscaled), rounded and kept within 1 to 255. False, and
// the timing unchanged, when a frequency, the rate or wVTotal is 0 or a ratio is not finite.
bool ScaleMeasuredTiming(TCustomTiming* timing, double fh, double fv, uint32_t rateHz);

}  // namespace pcscaler
