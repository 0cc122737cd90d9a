// The stand-in browser engine: the seven engine entries of the browser's porting header over the
// host's dtv*Peer functions only, without a renderer. It keeps the readiness block, asks for the
// service-changed event, and on each one loads the service's startup.bml from module 0 of the
// component the event names, then every resource startup.bml references (data= and src=), logging
// each one's name, size and CRC-32; a reference "http://A.B.C.D:PORT/path" is fetched with one GET
// through the host's slimTCP*Peer calls and logged the same way (its body). Idle steps run a
// scenario file, one call a line.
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
// dtvDSMCC_RequestPeer tag module; dtvNVRAM_OpenPeer mode; dtvNVRAM_ClosePeer;
// dtvNVRAM_ReadBinaryPeer category id block offset length (its result is the bytes read in hex);
// dtvNVRAM_WriteBinaryPeer category id block offset HEXBYTES; dtvControl_GetBrowserSupportPeer
// provider function info...; dtvControl_GetOriginalNetworkPeer; dtvControl_GetEventIDPeer;
// dtvControl_GetProgramRelativeTimePeer; dtvControl_NotifyHaltPeer status reason;
// dtvControl_PlayRomSoundPeer number; dtvAudio_OpenPeer size type playnow (a silent clip);
// dtvAudio_SetStatusPeer id status; dtvAudio_GetStatusPeer id; dtvAudio_ClosePeer id;
// dtvVideoStream_UpdatePeer kind x y width height tag; slimGetTZOffsetPeer; slimGetCurrentDatePeer
// (its result y-m-d-h-m-s-ms, month 0-11); slimTCPFetch URL (an http:// object's "SIZE/CRC32", or
// why it failed). Numbers are decimal or 0x hexadecimal.
//
// Keys, counter, halt: a key press moves the focus to the next <div> of the document and redraws it
// with colour index 7; at each load the engine reads a 4-byte counter from the broadcaster's
// non-volatile memory (terrestrial TRCOMMON, else the BS or CS broadcaster area, id 0), draws it at
// (40, 480) and writes it back plus one ("bmlengine: counter N"); a halt event is reported to the
// host with dtvControl_NotifyHaltPeer.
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
