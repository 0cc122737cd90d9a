// The stand-in browser engine: the seven engine entries of the browser's porting header over the
// host's dtv*Peer functions only, without a renderer. It keeps the readiness block, asks for the
// service-changed event, and on each one loads the service's startup.bml from module 0 of the
// component the event names, then every resource startup.bml references (data= and src=), logging
// each one's name, size and CRC-32. Idle steps run a scenario file, one call a line.
//
// Result lines ("bmlengine: ..."), in order, are kept in memory (the newest few thousand) and also written to the log (trace
// entry 22, level -1) and appended to the file TV_BMLENGINE_LOG names, when set.
//
// Scenario file (TV_BMLENGINE_SCENARIO, or SetScenario): one step a line, blank lines
// and lines starting with # skipped:
//   CALL ARG... = EXPECTED   a porting call with its arguments and the result it should give
//   exit CODE                the engine stops with that exit code (-1 quits the browser task)
// Calls: dtvEPG_TunePeer onid tsid sid; dtvEPG_TuneToComponentPeer onid tsid sid tag;
// dtvEPG_ReservePeer / dtvEPG_IsReservedPeer / dtvEPG_CancelReservationPeer onid tsid sid eid;
// dtvGreg_WritePeer index text; dtvGreg_ReadPeer index (its result is the text read);
// dtvCC_GetDisplayStatusPeer index; dtvCC_SetDisplayStatusPeer index status;
// dtvDSMCC_RequestPeer tag module. Numbers are decimal or 0x hexadecimal.
#pragma once

#include <string>
#include <vector>

namespace bmlengine {

std::vector<std::string> Lines();
void ClearLines();
// A scenario file for the next BrowseWin_Initialize ("" none; then TV_BMLENGINE_SCENARIO).
void SetScenario(const std::string& path);
// The readiness block of the last BrowseWin_Initialize.
std::vector<int> ReadinessBlock();
// How long a module may take to arrive before it counts as missing (ms of the platform clock).
void SetModuleWaitMs(unsigned ms);

}  // namespace bmlengine
