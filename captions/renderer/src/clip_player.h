// The A/V core's clip player, as the built-in sounds use it. libcaptiondraw binds these by name
// from the program that loads it; they are weak, so a program without the A/V core still loads
// the library and its sound requests fail with a line. The A/V core provides them with these
// signatures (clip 1 is the one captions play).
#pragma once

#include <cstdint>

extern "C" {

// Data callback: fills up to `length` bytes at `destination`; the count given, 0 at the end.
typedef int (*CorvClipDataCallback)(uint8_t* destination, int length);
// End callback: called on the clip thread with 1 when the clip has played out; a stopped clip does
// not call back.
typedef void (*CorvClipEndCallback)(int status);

// 0 started; 1 busy (the clip is playing) or refused; 5 an unknown clip.
int Corv_Streamhub_AudioClipPlayExt(CorvClipDataCallback data, int decoder_type, int clip) __attribute__((weak));
// Stops the clip and waits for its thread; 0, or 5 for an unknown clip.
int Corv_Streamhub_AudioClipStopExt(int clip) __attribute__((weak));
int Corv_Streamhub_InstallAudioClipCallback(int clip, CorvClipEndCallback end) __attribute__((weak));

}  // extern "C"
