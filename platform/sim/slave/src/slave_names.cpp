// The registry of names both CPUs know, and the firmware's own table of them.
#include "sim/slave_names.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/crc.h"

namespace sim {

namespace {

using K = SlaveNameKind;

// Each id has one name: entries are added and never removed or replaced, so an id once given out
// stays valid until the process ends. The mutex guards by_id once the registry has been built.
struct Registry {
  std::mutex mutex;
  std::map<uint32_t, std::string> by_id;
};

// The function-local static is built once, on first use, even when several threads arrive
// together. Filling it from FirmwareNames() therefore needs no lock, and the firmware's names are
// in the map before any lookup or addition can run. With emplace, the first of two names with the
// same id would keep it.
Registry& TheRegistry() {
  static Registry* registry = [] {
    // Never deleted, so threads or static destructors that still look up a name during exit do not
    // find a destroyed map or mutex.
    auto* r = new Registry;  // used until the process ends
    for (const SlaveName& n : FirmwareNames()) r->by_id.emplace(SlaveNameHash(n.name), n.name);
    return r;
  }();
  return *registry;
}

}  // namespace

// Besides filling the registry, this list drives BuiltinRoutines::Table(), which makes one entry
// for each kFirmwareRoutine name, in this order. A new routine name added here answers "done"
// without further code; one that must keep state also needs an entry in kStateful with exactly the
// same spelling.
const std::vector<SlaveName>& FirmwareNames() {
  static const std::vector<SlaveName> names = {
      // A/V decode control
      {"Streamhub_SetShareBuf", K::kFirmwareRoutine},
      {"Streamhub_SetSlaveTraceLevel", K::kFirmwareRoutine},
      {"Streamhub_StartSlavePrint", K::kFirmwareRoutine},
      {"Streamhub_SlaveAlive", K::kFirmwareRoutine},
      {"Streamhub_SetTSInput", K::kFirmwareRoutine},
      {"Streamhub_StartVideo", K::kFirmwareRoutine},
      {"Streamhub_StopVideo", K::kFirmwareRoutine},
      {"Streamhub_PauseVideo", K::kFirmwareRoutine},
      {"Streamhub_ResumeVideo", K::kFirmwareRoutine},
      {"Streamhub_FlushVideo", K::kFirmwareRoutine},
      {"Streamhub_StartAudio", K::kFirmwareRoutine},
      {"Streamhub_StopAudio", K::kFirmwareRoutine},
      {"Streamhub_PauseAudio", K::kFirmwareRoutine},
      {"Streamhub_ResumeAudio", K::kFirmwareRoutine},
      {"Streamhub_FlushAudio", K::kFirmwareRoutine},
      {"Streamhub_StartPCR", K::kFirmwareRoutine},
      {"Streamhub_StopPCR", K::kFirmwareRoutine},
      {"Streamhub_SetFastPlay", K::kFirmwareRoutine},
      {"Streamhub_SetMPEGDisplay", K::kFirmwareRoutine},
      {"Streamhub_EnableMPEGDisplay", K::kFirmwareRoutine},
      {"Streamhub_SetVideoMode", K::kFirmwareRoutine},
      // audio output settings and effects
      {"Streamhub_AudioMute", K::kFirmwareRoutine},
      {"Streamhub_SetAudioOutput", K::kFirmwareRoutine},
      {"Streamhub_SetAudioStereoOutput", K::kFirmwareRoutine},
      {"Streamhub_SetAudioDualOutput", K::kFirmwareRoutine},
      {"Streamhub_SetADVolume", K::kFirmwareRoutine},
      {"Streamhub_SetAudioAttr", K::kFirmwareRoutine},
      {"Streamhub_GetAudioAttr", K::kFirmwareRoutine},
      {"Streamhub_GetAudioState", K::kFirmwareRoutine},
      {"Streamhub_SetAudioBBEArgs", K::kFirmwareRoutine},
      {"Streamhub_SetAudioEQArgs", K::kFirmwareRoutine},
      {"Streamhub_SetAudioSRSArgs", K::kFirmwareRoutine},
      {"Streamhub_SetAudioSRSTruVolArgs", K::kFirmwareRoutine},
      {"Streamhub_SetSRS", K::kFirmwareRoutine},
      {"Streamhub_SetSRSTruVol", K::kFirmwareRoutine},
      {"Streamhub_SRSTruDialogTest", K::kFirmwareRoutine},
      {"Streamhub_CloseSRSTruVolTestFile", K::kFirmwareRoutine},
      {"Streamhub_SetDDPLUS", K::kFirmwareRoutine},
      {"Streamhub_SetPCM", K::kFirmwareRoutine},
      // stream buffers, timer and lip sync, pictures
      {"Streamhub_ConfigureVideoInput", K::kFirmwareRoutine},
      {"Streamhub_ConfigureAudioInput", K::kFirmwareRoutine},
      {"Streamhub_ConfigureAudioOutput", K::kFirmwareRoutine},
      {"Streamhub_UpdateMfvdWp", K::kFirmwareRoutine},
      {"Streamhub_LipSyncIOBufferGet", K::kFirmwareRoutine},
      {"Streamhub_StartJPEGIdct", K::kFirmwareRoutine},
      {"Timer_SetSpeed", K::kFirmwareRoutine},
      {"Timer_Pause", K::kFirmwareRoutine},
      {"Timer_Unpause", K::kFirmwareRoutine},
      {"Timer_ToUnpause", K::kFirmwareRoutine},
      {"Timer_GetTime", K::kFirmwareRoutine},
      {"Timer_GetSysTime", K::kFirmwareRoutine},
      {"Timer_SetTime", K::kFirmwareRoutine},
      {"Timer_SetMode", K::kFirmwareRoutine},
      // transport: PES filters, PCR and STC, recording
      {"Demux_GetHWPCR", K::kFirmwareRoutine},
      {"Demux_GetHWSTC", K::kFirmwareRoutine},
      {"Demux_GetFreePESFilterId", K::kFirmwareRoutine},
      {"Demux_GetPESFltAddr", K::kFirmwareRoutine},
      {"Demux_StartPESFilter", K::kFirmwareRoutine},
      {"Demux_StopPESFilter", K::kFirmwareRoutine},
      {"Demux_GetPVRAddr", K::kFirmwareRoutine},
      {"Demux_GetPVRRingBufferInfo", K::kFirmwareRoutine},
      {"Demux_SendPVRCommand", K::kFirmwareRoutine},
      {"Demux_StartPVRDump", K::kFirmwareRoutine},
      {"Demux_StopPVRDump", K::kFirmwareRoutine},
      {"Demux_StartPVRRead", K::kFirmwareRoutine},
      {"Demux_StopPVRRead", K::kFirmwareRoutine},
      // the main CPU's routines the firmware calls
      {"Corv_Streamhub_SetSampleRate", K::kMainRoutine},
      {"SlaveInfoUpdate", K::kMainRoutine},
      {"PES_Int_Dispatch", K::kMainRoutine},
      {"Corv_Demux_PVRDumpIntDispatch", K::kMainRoutine},
      {"Corv_JpegDecoder_HWIdctNotify", K::kMainRoutine},
      // the shared information area
      {"SlaveTaskState", K::kInfoEntry},
      {"AudioLocked", K::kInfoEntry},
      {"VideoLocked", K::kInfoEntry},
      {"VideoCount", K::kInfoEntry},
      {"Audio0Count", K::kInfoEntry},
      {"VideoFormat", K::kInfoEntry},
      {"AudioSharedInfo", K::kInfoEntry},
      {"OsdRunTime", K::kInfoEntry},
  };
  return names;
}

// Computes the id without consulting the registry, so it also yields an id for a name nobody has
// added. Use SlaveNameId to learn whether a name is known. Null, empty and overlong names give
// kNoSlaveId.
uint32_t SlaveNameHash(const char* name) {
  if (!name) return kNoSlaveId;
  const size_t length = std::strlen(name);
  if (length == 0 || length > kMaxSlaveNameLength) return kNoSlaveId;
  uint32_t id = plat::Crc32(0, name, length);
  // Zero and kNoSlaveId are moved to neighbouring values, so a usable name never gets either of
  // them. A name whose checksum already is that neighbour then shares the id, which the name
  // comparison in the registry functions catches.
  if (id == 0) return 1;
  if (id == kNoSlaveId) return kNoSlaveId - 1;
  return id;
}

// Looks up without adding: a well-formed but unregistered name gives kNoSlaveId.
uint32_t SlaveNameId(const char* name) {
  const uint32_t id = SlaveNameHash(name);
  if (id == kNoSlaveId) return kNoSlaveId;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.by_id.find(id);
  // Finding the id is not enough, since two names can share a checksum. The stored name must match
  // too, or a colliding name would be taken for the registered one.
  return it != r.by_id.end() && it->second == name ? id : kNoSlaveId;
}

// Safe to repeat: adding a known name returns the same id. A name whose id already belongs to
// another name is refused, and the earlier owner stays.
uint32_t AddSlaveName(const char* name) {
  const uint32_t id = SlaveNameHash(name);
  if (id == kNoSlaveId) return kNoSlaveId;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // When the id is taken, emplace leaves the entry alone and returns an iterator to it. The one
  // comparison below therefore covers a new name, a repeated one and a collision.
  auto it = r.by_id.emplace(id, name).first;
  return it->second == name ? id : kNoSlaveId;
}

// Returns a copy made while the lock is held, so the caller needs no lock to use it. An unknown id
// gives an empty string.
std::string SlaveNameOf(uint32_t id) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.by_id.find(id);
  return it == r.by_id.end() ? std::string() : it->second;
}

}  // namespace sim
