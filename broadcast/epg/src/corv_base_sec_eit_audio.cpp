// The audio information table: per service, the audio components its latest present event
// announced, filled by the dispatcher and read by the toolkit through the base library.
#include <cstring>

#include "epg_internal.h"
#include "epg_neighbours.h"

// Holds a fixed table of services with the audio components of each, written during the event
// parse and read for the currently selected service. On an event's first component AudioInfoUpdate
// finds the service's slot or claims a free one; later components reach it through the index that
// the dispatcher carries from call to call. The reader copies a whole entry out. Both paths hold
// gAudioInfoMut while they use the table.
pthread_mutex_t gAudioInfoMut = PTHREAD_MUTEX_INITIALIZER;

namespace {
AudioInfoEntry g_AudioInfoTable[EPG_AUDIO_SERVICES];
}
// The entry is handed out as raw bytes, so its size is part of the interface and the caller's
// buffer must hold 56 bytes.
static_assert(sizeof(AudioInfoEntry) == 56, "audio information entry size");

// Releasing the slots is enough, because a slot is zeroed when it is claimed again.
void _prgArib_CurrentLanguageInfoInit(void) {
  for (AudioInfoEntry& e : g_AudioInfoTable) e.in_use = 0;
}

namespace epg {

// The caller starts an event with an index of -1 and keeps both variables for its length. Once
// table_full is set, further components of that event return without another search.
void AudioInfoUpdate(uint16_t service_id, int* service_index, bool* table_full) {
  if (*table_full) return;
  pthread_mutex_lock(&gAudioInfoMut);
  if (*service_index < 0) {
    for (int i = 0; i < EPG_AUDIO_SERVICES; i++) {
      AudioInfoEntry& e = g_AudioInfoTable[i];
      if (e.in_use && e.service_id == service_id) {
        // Restarting the count on the first component makes a new event replace the service's
        // earlier list instead of extending it.
        e.component_count = 0;
        *service_index = i;
        EPG_LOG_FN(2, "_prgArib_EitpfGetLauguageEntry", "audio UPDATE! serviceid=0x%x at %d\n", service_id, i);
        break;
      }
      // A free slot ends the search: slots fill from the front and are released together, so no
      // match can lie behind it.
      if (!e.in_use) {
        // The slot stays marked free until a component has been stored, so a rejected component
        // does not occupy it.
        std::memset(&e, 0, sizeof(e));
        *service_index = i;
        EPG_LOG_FN(2, "_prgArib_EitpfGetLauguageEntry", "new_index=%d for sid=0x%x\n", i, service_id);
        EPG_LOG_FN(2, "_prgArib_EitpfGetLauguageEntry", "current,audio_index=%d,serviceid=0x%x\n", i, service_id);
        break;
      }
    }
    if (*service_index < 0) {
      EPG_LOG_FN(1, "_prgArib_EitpfGetLauguageEntry", "need change MAX_SERVICE_NUM");
      *table_full = true;
      pthread_mutex_unlock(&gAudioInfoMut);
      return;
    }
  } else {
    EPG_LOG_FN(2, "_prgArib_EitpfGetLauguageEntry", "MORE component!service_index=%d for sid=0x%x\n", *service_index,
               service_id);
  }
  // The count gives the position: a count of 3 writes components[2], and a count of 0 gives -1,
  // which is refused below.
  const int component = g_eit.acomponent_count - 1;
  const EitEventinfo* ev = g_eit.Event();
  if (*service_index >= EPG_AUDIO_SERVICES || component < 0 || component >= EPG_AUDIO_COMPONENTS || !ev ||
      !ev->audio_component) {
    EPG_LOG_FN(1, "_prgArib_EitpfSetLauguageEntry", "wrong parameter!\n");
    pthread_mutex_unlock(&gAudioInfoMut);
    return;
  }
  // While the event is parsed its chain head is the item just recorded.
  const AudioComponentItem* a = g_eit.At<AudioComponentItem>(ev->audio_component);
  AudioInfoEntry& e = g_AudioInfoTable[*service_index];
  AudioInfoComponent& c = e.components[component];
  c.component_type = a->component_type;
  c.component_tag = a->component_tag;
  c.main_component_flag = a->main_component_flag;
  // Flag 0 means one language, flag 1 two.
  c.language_count = static_cast<uint8_t>(a->ES_multi_lingual_flag + 1);
  c.quality_indicator = a->quality_indicator;
  c.sampling_rate = a->sampling_rate;
  std::memcpy(c.ISO_639_language_code, a->ISO_639_language_code, 3);
  std::memcpy(c.ISO_639_language_code_2, a->ISO_639_language_code_2, 3);
  e.in_use = 1;
  e.service_id = service_id;
  e.component_count++;
  EPG_LOG_FN(2, "_prgArib_EitpfSetLauguageEntry",
             "service_index=%d, sid=0x%x,audio_pid_num=%d,component=%d,language_num=%d,component_type=%d\n\n",
             *service_index, service_id, e.component_count, component, c.language_count, c.component_type);
  pthread_mutex_unlock(&gAudioInfoMut);
}

}  // namespace epg

// Returns 0 with the entry and its component count. When the service has no slot it returns 1,
// sets the count to 0 and leaves the entry untouched.
uint32_t _prgArib_GetCurrentServiceAllAudioInfo(uint8_t* entry, uint8_t* count) {
  const uint16_t sid = _selArib_GetServiceId();
  if (!entry || !count) return 1;
  pthread_mutex_lock(&gAudioInfoMut);
  for (int i = 0; i < EPG_AUDIO_SERVICES; i++) {
    const AudioInfoEntry& e = g_AudioInfoTable[i];
    if (!e.in_use || e.service_id != sid) continue;
    EPG_LOG(2, "good, find matched sid=0x%x\n", sid);
    // The snapshot is taken under the lock, so writing to the caller's memory and logging happen
    // after its release without seeing a half-updated entry.
    const AudioInfoEntry copy = e;
    pthread_mutex_unlock(&gAudioInfoMut);
    std::memcpy(entry, &copy, sizeof(copy));
    *count = static_cast<uint8_t>(copy.component_count);
    EPG_LOG(2, "current seiviceid=0x%x has %d pid,service_index=%d,component_type0=%d,component_type1=%d\n", sid,
            *count, i, copy.components[0].component_type, copy.components[1].component_type);
    return 0;
  }
  EPG_LOG(2, "can not find seivice id:0x%x \n", sid);
  *count = 0;
  pthread_mutex_unlock(&gAudioInfoMut);
  return 1;
}

uint32_t Corv_Base_GetCurrentServiceAllAudioInfo(uint32_t* count, uint8_t* entry) {
  if (!count) return _prgArib_GetCurrentServiceAllAudioInfo(entry, nullptr);
  uint8_t n = 0;
  const uint32_t result = _prgArib_GetCurrentServiceAllAudioInfo(entry, &n);
  // Without an entry the inner call stops before setting n, so the caller's count is left alone.
  if (entry) *count = n;
  return result;
}
