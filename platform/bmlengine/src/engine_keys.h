// The stand-in engine's behaviour beyond loading and drawing: the focus that a key press moves to
// the next box (redrawn with index 7), the counter it keeps in the broadcaster's non-volatile memory
// (read and drawn at each load, written back plus one), the halt it reports to the host, and the
// scenario steps of the control, memory and audio-video porting calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "slim_dtv_peer.h"

namespace bmlengine {

// The category and id of the counter: terrestrial (original network 3) TRCOMMON (10), id 0; BS the
// BS broadcaster area (2), CS the CS broadcaster area (4), id 0. Block 0, bytes 0-3, high byte first.
struct CounterPlace {
  int32_t category;
  int32_t id;
};
CounterPlace CounterPlaceOf(int32_t originalNetwork);
// The counter's box on the screen.
constexpr int32_t kCounterLeft = 40, kCounterTop = 480, kCounterWidth = 240, kCounterHeight = 40;

// At each load, after the document is drawn: reads the counter (none stored reads as 0), draws it,
// writes it plus one. The value drawn, or -1 when the memory could not be read.
int64_t KeepCounter();
// A new document: no box has the focus.
void ResetFocus();
// A key event: a press (401) moves the focus to the next box of the document (<div>, in document
// order, wrapping) and redraws it with index 7; the box that had it gets its own colour back.
// The focused box's index in the document, or -1 when nothing moved.
int32_t OnKey(const SlimDtvEvent& event);
// A halt event: tells the host (dtvControl_NotifyHaltPeer with the event's status and reason).
void OnHalt(const SlimDtvEvent& event);

// One scenario step of these porting calls: false when `call` is not one of them (or its arguments
// do not fit); otherwise the call's result as text.
bool RunControlStep(const std::string& call, const std::vector<std::string>& args, const std::vector<int32_t>& n,
                    std::string* result);

}  // namespace bmlengine
