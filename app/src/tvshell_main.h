// tvshell's entry: start-up in its fixed order, then the main loop over the input events.
#pragma once

#include "APP_system.h"
#include "InOut.h"

namespace tvshell {

// Start-up up to the main loop; returns the main thread's watchdog handle (0: none).
int StartUp(int argc, char** argv);

// Hands one input event on: the event-timer tick to the event timer, a code handed to a module with
// HandBeforeUI to that module (the UI never sees it), other type-0 codes to the UI (then the key-flow
// check); types 1, 3 and 5 are dropped silently, other types printed and dropped.
// The program hands APP_EVENT_EPG_PF_REFRESH (APP_epg.h) to the guide's APP_EPG_RunPendingRefresh:
// the toolkit's notification thread queues present/following refreshes and posts that code, so the
// guide's page store is reloaded here, on the main thread, between the UI's events.
void Dispatch(const InOutEvent& event);

// Makes Dispatch give a type-0 code to `handler` instead of the UI (on the main thread; a later
// registration of the same code replaces the handler, a null handler gives the code back to the UI).
// Registered before the main loop runs, from the main thread.
void HandBeforeUI(uint32_t code, int (*handler)(void));

// One pass of the main loop: watchdog tick, wait for an event, dispatch it.
void LoopPass(int watchdog, InOutEvent& event);

// What StartUp and `started` started, stopped in the reverse order: the stops registered with AtStop
// (the last registered first), then the start-up's own services.
void TakeDown(int watchdog);

// `prepare` (when given: what must be there before the start-up, on the main thread with the stop
// signals already blocked), StartUp, then `started` (when given) with the start-up parameters, the
// loop until a stop signal, then TakeDown; the program's exit status.
int Main(int argc, char** argv, void (*started)(const AppInitParam& param) = nullptr, void (*prepare)() = nullptr);

// A stop to run when a stop signal ends the program: TakeDown runs the stops in the reverse order
// of their registration.
void AtStop(void (*stop)());

}  // namespace tvshell

extern "C" {
// Closes the on-screen display, waits 100 ms and restores it; the restore's result.
int UpdatePlt(void);
// Logo copy hook of the broadcaster-logo drawer: copies nothing, 0.
int ACGLogoSysMem2FBCopy(void* source, int width, int height, int pitch);
}
