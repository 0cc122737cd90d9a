// What the music player computes apart from its state, for its tests.
#pragma once

#include <cstdint>

#include "soundtags/mp3_tag.h"

namespace audiomedia {

// The play time of an MP3 file in whole seconds from the tag library's file information: frames ×
// frame duration for a file with a VBR table, else frames × frame size × 8 / bit rate; 1001 ms and
// more become seconds (rounded down), less becomes 1 s. -1 (unknown) when the figures cannot give a
// time (bit rate 0, frame size unknown, no record).
int32_t DurationSeconds(const MP3FileInfo& info);

// The clip decoder type the file's name asks for: the first three letters after the last dot of
// the name (not of a folder), in either case: "wma" 7, "wav" 8, else 5 (MP3, or MPEG audio from
// its header).
uint32_t DecoderTypeOfName(const char* path);

}  // namespace audiomedia
