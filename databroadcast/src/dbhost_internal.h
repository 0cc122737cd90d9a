// What the host layer's files share among themselves: the trace of the host layer and the state
// more than one file reads.
#pragma once

#include <cstdint>

#include "Utility.h"
#include "dbhost.h"

// The host layer logs under entry 22, its header ending in a tab.
#define DBHOST_TRACE_MODULE 22
#define DB_TRACE(level, ...) MSG_TRACE_TAB(DBHOST_TRACE_MODULE, level, __VA_ARGS__)

namespace dbhost {

// ================================================================== i90a

// The body of an event: 16-bit and 32-bit fields at byte offsets (host order).
int16_t BodyHalf(const void* body, int offset);
int32_t BodyWord(const void* body, int offset);
void SetBodyHalf(void* body, int offset, int16_t value);
void SetBodyWord(void* body, int offset, int32_t value);
inline int32_t EventType(const SlimDtvEvent& event) { return event.fBody[0]; }

// The modules of the next stretches (Peer_SetModuleHooks); every row may be empty.
const DbHostModuleHooks& ModuleHooks();

// The browser task's stop: once requested, the task ends at its next pass instead of starting the
// engine again; reset at power-on.
void RequestBrowserStop();
void ResetBrowserStop();

// Queues 257 and 258 removed with the messages left on them (after the DSM-CC task ended).
void RemoveDsmccQueues();
// System V queue of a system key through plat::IpcKey, mode 0600, emptied of what an earlier run
// left: its id, or -1.
int OpenQueue(int systemKey);
void DrainQueue(int id);

// ================================================================== i90b

// ================================================================== end of sections

}  // namespace dbhost
