// What the host layer's files share among themselves: the trace of the host layer and the state
// more than one file reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Utility.h"
#include "dbhost.h"

// The host layer logs under entry 22, its header ending in a tab.
#define DBHOST_TRACE_MODULE 22
#define DB_TRACE(level, ...) MSG_TRACE_TAB(DBHOST_TRACE_MODULE, level, __VA_ARGS__)

namespace dbhost {

// ================================================================== browser task, events, status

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

// Queues 257 and 258 opened empty and every pool block free (power-on, before the DSM-CC task
// starts, so that nothing sent to it is lost).
void OpenDsmccQueues();
// Queues 257 and 258 removed with the messages left on them (after the DSM-CC task ended).
void RemoveDsmccQueues();
// System V queue of a system key through plat::IpcKey, mode 0600, emptied of what an earlier run
// left: its id, or -1.
int OpenQueue(int systemKey);
void DrainQueue(int id);

// ================================================================== hand-over, filters, ring, timers

// ---- section filters (Peer_FilterTable: 15 entries matching a PID and a table id)
#define PEER_FILTER_ENTRIES 15
struct PeerFilterEntry {
  uint8_t in_use;
  int32_t filterid;
  uint32_t pid;
  uint8_t table_id;
  uint32_t flag;
};
void FilterTableSnapshot(PeerFilterEntry out[PEER_FILTER_ENTRIES]);

// ---- the filter-data ring: 64 slots of one section. A section's road: the SI library's browser
// thread calls Si_Arib_NotifyBrowserUpdate, which copies each waiting section once into a slot
// (its CRC taken in the same pass), checks it and sends a wake-up on queue 259; the filter-data
// thread announces each ready slot exactly once to the engine (DsmccAPI_NotifyFilterEvent, the slot
// as filter id and the ring counter + 1 as the section's handle); the engine reads it on its task
// through DsmccPeer_FilterRead, which frees the slot.
#define PEER_RING_SLOTS 64
#define PEER_SECTION_MAX 4096
#define PEER_WAKEUP_DATA 10  // first text byte of a wake-up: a section has been queued
#define PEER_WAKEUP_STOP 11  // first text byte that ends the filter-data thread
// The engine's read of an announced section: only the slot at the out counter, by its own handle;
// copies `length` bytes when they fit and frees the slot. 0 or -1.
int ReadFilterQue(int32_t slot, uint32_t handle, int32_t length, uint32_t* pid, uint8_t* buffer, int32_t capacity);
struct RingCounters {
  uint32_t in, out, announced;
  uint64_t wakeups_sent, wakeups_received, refused;
  uint64_t misread;  // engine reads that named no announced section
  uint64_t dropped;  // sections fetched across a reset of the ring, dropped
};
// A section the SI library handed over ends as exactly one of: refused, dropped, or read by the
// engine (out, which a reset moves over the queued ones); in - out are still queued.
RingCounters RingSnapshot();
// The arrival of one filter's waiting sections (Si_Arib_NotifyBrowserUpdate over the SI library's
// Corv_Si_Arib_GetBrowserDataCrc): `fetch` fills the buffer with the next section, 0 with its size
// and the CRC-32/MPEG-2 of those bytes (taken as it copied them), or nonzero when none waits. -1
// when the ring was full.
using SectionFetch = int (*)(void* context, int filterid, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                             uint32_t* crc);
int ArriveSections(int filterid, SectionFetch fetch, void* context);
// The filter-data thread's hand-over (PeerNotifyDSMCCGetFilterData over DsmccAPI_NotifyFilterEvent):
// each ready section not announced yet, in ring order; `announce` 0 when the engine took it.
using SectionAnnounce = int (*)(int32_t slot, uint32_t handle, int32_t length);
void AnnounceReady(SectionAnnounce announce);
// Removes queues 259 and 260 (the orderly stop; a later PeerDsmccQueReg makes them anew).
void RemoveHostQueues();

// ---- hand-over: the start judgement with its result (0 handed over or PMT change passed on, 1 not).
int JudgeBMLstart();

// ================================================================== graphics planes: video window
// The video window the audio and video module sets for the next batch's end (video_rect, video_tag,
// dirty bit 16), and what that end (or the clear to video only, with a null rectangle: full screen)
// runs to place the window and start component `tag`.
void dtpgraph_SetVideoWindow(const int32_t rect[4], int32_t tag);
using DtpgraphVideoApply = void (*)(const int32_t rect[4], int32_t tag);
void dtpgraph_SetVideoApply(DtpgraphVideoApply apply);

// ================================================================== system time, network parameters, sockets

// Forgets the tick's start and the once-flags (tests).
void ResetSystemTime();

// Parsers of the network parameters' files and arguments (shared with their fuzz targets). Text is
// read as given, `size` bytes, never past.
// The resolver file: the first two valid "nameserver" addresses (pair: primary, secondary; a
// missing one 0.0.0.0). The number found.
int ParseResolver(const char* text, size_t size, uint8_t pair[8]);
// The DHCP client's lease: the dotted values of IPADDR=, NETMASK=, GATEWAY= into bytes 0-11 (a
// missing or bad value stays 0).
void ParseLease(const char* text, size_t size, uint8_t block[12]);
// The first device of a /proc/net/dev text that is neither "lo" nor "ppp...": false when none.
bool FirstNetDevice(const std::string& text, std::string* name);
// "a.b.c.d", each part 0-255 in decimal: true with the host-order address.
bool ParseDottedQuad(const char* text, uint32_t* address);

// ================================================================== end of sections

}  // namespace dbhost
