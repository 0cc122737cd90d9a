// The simulated board under tvshell: the hardware models and the kernel drivers that the set has
// in place before its main program starts (its init script loads the drivers), brought up in
// tvshell's own process on the PC.
#pragma once

namespace tvshell {

// In order: the I2C controllers with the tuner front ends (the channel map of TV_CHANNEL_MAP) and
// the bus driver; the video display driver (/dev/disp_video); the section-filter block with its driver (/dev/demux), the front ends playing
// the tuned channel into it at the stream's own pace; the second CPU with its bridge driver; the
// graphics blocks with the 2D engine's driver (/dev/veltra2dge). A part that does not come up is
// logged once and the set goes on without it.
void BoardStart();
// The reverse order; safe when nothing started and more than once.
void BoardStop();

}  // namespace tvshell
