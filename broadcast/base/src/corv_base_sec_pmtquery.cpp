// Queries on the component list of the current PMT (PIDs by tag or stream type, the components to
// present, the data components, the presented components), and the comparison of the PMTs of the
// other programs of the stream with the current one.
#include <algorithm>
#include <cstring>

#include "base_internal.h"

namespace {

// Answers questions about the current program's component list, held in gSiAribPmtContent, by
// walking it from the front. The lookups and the data component list only read it, while setting
// the presented components writes their state back into it. The default content is a selection
// from the list in which a class of tags stands behind one representative tag. For another
// program's PMT, the arrival routine only posts a message; the update routine then fetches the
// section, parses it, compares it with the current list and raises an event with the outcome.
const char kBaseSource[] = "src/corv_base_sec_pmtquery";

enum EsKind { kNone = 0, kVideo = 1, kAudio = 2, kCaption = 3, kSuperimpose = 4, kData = 5 };

// The kind of a component tag and the tag that represents its class in the default content (0xFF:
// none; every video and audio tag of 0x00 to 0x2F represents itself).
void Classify(uint8_t tag, uint8_t* kind, uint8_t* representative) {
  *kind = kNone;
  *representative = 0xFF;
  // The tests run upwards, so each range starts where the one before ends. Tag 0x12 is audio and
  // represents itself, 0x32 is a caption represented by 0x30, and 0x87 matches no range and keeps
  // kNone and 0xFF.
  if (tag <= 0x0F) {
    *kind = kVideo;
    *representative = tag;
    BASE_LOG(6, "I am video, componenttag=0x%x\n", tag);
  } else if (tag <= 0x2F) {
    *kind = kAudio;
    *representative = tag;
    BASE_LOG(6, "I am aac, componenttag=0x%x\n", tag);
  } else if (tag <= 0x37) {
    *kind = kCaption;
    *representative = 0x30;
  } else if (tag <= 0x3F) {
    *kind = kSuperimpose;
    *representative = 0x38;
  } else if (tag <= 0x7F) {
    *kind = kData;
    *representative = 0x40;
  } else if (tag == 0x81 || tag == 0x82) {
    *kind = kVideo;
    *representative = 0x81;
  } else if (tag == 0x83 || tag == 0x84) {
    *kind = kAudio;
    *representative = 0x83;
  } else if (tag == 0x85 || tag == 0x86) {
    *kind = kAudio;
    *representative = 0x85;
  }
  BASE_LOG(6, "componentTag=0x%x,esKind=%d\n", tag, *kind);
}

// Caps the stated number of components at the array size, so loops bounded by it stay inside
// components even when the count is larger.
int Components(const AribPmtContent& content) { return std::min<int>(content.fContentNum, ARIB_PMT_MAX_COMPONENTS); }

// The first match in list order wins. The value for no match lies outside the 13-bit PID range, so
// it cannot be mistaken for a PID.
uint32_t FirstPidOfType(uint8_t stream_type) {
  for (int i = 0; i < Components(gSiAribPmtContent); i++)
    if (gSiAribPmtContent.components[i].fStreamType == stream_type) return gSiAribPmtContent.components[i].fPid;
  return 0xFFFFFFFFu;
}

// Whether the other program carries the current program's components in the same places: every
// component of the current list up to the first without a PID.
bool SameComponents(const AribPmtContent& current, const AribPmtContent& other) {
  // The comparison goes by place: the same components in another order count as different.
  // Components that the other program has beyond the end of the current list are not looked at,
  // and an empty current list compares as the same.
  for (int i = 0; i < ARIB_PMT_MAX_COMPONENTS; i++) {
    const AribPmtComponent& a = current.components[i];
    if (a.fPid == 0) {
      BASE_LOG(6, "break at %d\n", i);
      break;
    }
    const AribPmtComponent& b = other.components[i];
    BASE_LOG(7, "serviceid=0x%x,fComponentTag=0x%x,fStreamType=%d,fPid=0x%x\n", current.program_number,
             a.fComponentTag, a.fStreamType, a.fPid);
    BASE_LOG(7, "serviceidB=0x%x,fComponentTag=0x%x,fStreamType=%d,fPid=0x%x\n", other.program_number,
             b.fComponentTag, b.fStreamType, b.fPid);
    if (a.fComponentTag != b.fComponentTag || a.fStreamType != b.fStreamType || a.fPid != b.fPid) return false;
  }
  return true;
}

}  // namespace

extern "C" {

// A result of -1 means that no component has the tag, so the sign must be checked before the value
// is used as a PID.
int32_t _si_Arib_PmtTag2EsPid(uint8_t tag) {
  for (int i = 0; i < Components(gSiAribPmtContent); i++)
    if (gSiAribPmtContent.components[i].fComponentTag == tag) return gSiAribPmtContent.components[i].fPid;
  return -1;
}

// Returns 0 whether or not a stream was found. The caller has to look at *pid, which is 0xFFFFFFFF
// when no component has stream type 0x02.
int _si_Arib_PmtGetVideoPidByStreamType(uint32_t* pid) {
  if (!pid) return 0;
  *pid = FirstPidOfType(0x02);
  BASE_LOG(5, "GET video pid=0x%x\n", *pid);
  return 0;
}

// Works like the video query, with stream type 0x0F; here too only *pid tells whether something
// was found.
int _si_Arib_PmtGetAudioPidByStreamType(uint32_t* pid) {
  if (!pid) return 0;
  *pid = FirstPidOfType(0x0F);
  BASE_LOG(5, "GET audio pid=0x%x\n", *pid);
  return 0;
}

int _si_Arib_PmtGetDataEncode(AribPmtDataEncode* list) {
  if (!list) return 0;
  // Cleared before the first check that can fail, so a caller that gets 0 for a non-null list
  // still holds an empty one.
  std::memset(list, 0, sizeof *list);
  if (!_si_Arib_PmtChekRecieve()) {
    BASE_LOG(2, "pmt not receive!\n");
    return 0;
  }
  for (int i = 0; i < Components(gSiAribPmtContent); i++) {
    const AribPmtComponent& c = gSiAribPmtContent.components[i];
    // A component without additional information is left out, even if its stream type is 0x0D.
    if (c.fAddLength == 0) {
      BASE_LOG(7, "%ld fAddLength zero!\n", static_cast<long>(i));
      continue;
    }
    if (c.fStreamType != 0x0D) continue;
    AribPmtDataEncodeEntry& e = list->entries[list->count++];
    e.component_tag = c.fComponentTag;
    e.pid = c.fPid;
    e.stream_type = c.fStreamType;
    // Caps the length at the size of the information field; the copy below uses the capped value,
    // so e.add_length states the bytes really stored.
    e.add_length = std::min<uint8_t>(c.fAddLength, ARIB_PMT_ADD_INFO);
    std::memcpy(e.additional_info, c.additional_info, e.add_length);
    e.data_component_id = c.fdata_component_id;
  }
  if (list->count == 0) {
    BASE_LOG(5, "DataEncode, nothing!\n");
    return 0;
  }
  BASE_LOG(5, "DataEncode, num=%d\n", list->count);
  return 1;
}

// *count is the capacity of entries on the way in and the number of entries filled on the way out.
// With a null pointer or a capacity of 0 nothing is written.
void _si_Arib_PmtGetDefaultContentFromPmt(AribPmtComponent* entries, uint32_t* count) {
  if (!entries || !count) return;
  if (*count == 0) {
    BASE_LOG(2, "input buffer=0!\n");
    return;
  }
  BASE_LOG(6, "count buffer=%d\n", static_cast<int>(*count));
  // The whole buffer gets the marks 0xFF and 0xFFFF first, so the places after the last filled
  // entry can be told from real components.
  for (uint32_t i = 0; i < *count; i++) {
    entries[i] = AribPmtComponent{};
    entries[i].fComponentTag = 0xFF;
    entries[i].fStreamType = 0xFF;
    entries[i].fPid = 0xFFFF;
  }
  const int n = Components(gSiAribPmtContent);
  uint32_t filled = 0;
  for (int i = 0; i < n; i++) {
    const AribPmtComponent* c = gSiAribPmtContent.components;
    BASE_LOG(7, "gSiAribPmtContent %ld, componetag=0x%x\n", static_cast<long>(i), c[i].fComponentTag);
    if (filled == *count) {
      BASE_LOG(6, "input full %d\n", static_cast<int>(filled));
      break;
    }
    uint8_t kind, representative;
    Classify(c[i].fComponentTag, &kind, &representative);
    if (representative == 0xFF) {
      BASE_LOG(7, "defaltRag== 0xFF,ignore it");
      continue;
    }
    // Skips further members of the class that was written last: for tags 0x30, 0x31 the second one
    // also maps to 0x30 and adds nothing. Only the last entry is compared.
    if (filled > 0 && entries[filled - 1].fComponentTag == representative) {
      BASE_LOG(7, "fComponentTag== defaltRag");
      continue;
    }
    // Looks from the current place onwards for the representative itself, as its PID and type are
    // the ones to hand out. For 0x31 followed by 0x30 the entry is taken from the second; if 0x31
    // stands alone, nothing is written.
    for (int j = i; j < n; j++) {
      if (c[j].fComponentTag != representative) continue;
      BASE_LOG(7, "fComponentTag=0x%x,defaltRag=0x%x\n", c[j].fComponentTag, representative);
      AribPmtComponent& out = entries[filled++];
      out.fComponentTag = c[j].fComponentTag;
      out.fPid = c[j].fPid;
      out.fStreamType = c[j].fStreamType;
      out.reference_PID = c[j].reference_PID;
      out.quality_level = c[j].quality_level;
      // In this output active carries the EsKind value, not the presentation state that
      // _si_Arib_PmtSetActiveComponent stores in the same field.
      out.active = kind;
      BASE_LOG(6, " outputContent, componetag=0x%x\n", out.fComponentTag);
      break;
    }
  }
  *count = filled;
}

int _si_Arib_PmtSetActiveComponent(const AribActiveComponentList* list) {
  const int n = Components(gSiAribPmtContent);
  // The list is taken only if it has exactly as many entries as the PMT has components; otherwise
  // no state changes and the result is 0.
  if (!list || !_si_Arib_PmtChekRecieve() || n == 0 || list->count != n) return 0;
  for (int e = 0; e < list->count && e < ARIB_PMT_MAX_COMPONENTS; e++) {
    const AribActiveComponentEntry& entry = list->entries[e];
    bool found = false;
    for (int i = 0; i < n && !found; i++) {
      AribPmtComponent& c = gSiAribPmtContent.components[i];
      // Entries are matched by tag, so their order is free. A tag that the PMT does not have is
      // passed over, and the result is still 1.
      if (c.fComponentTag != entry.component_tag) continue;
      c.active = static_cast<uint8_t>(entry.state & 0xFF);
      found = true;
    }
    if (!found && n == ARIB_PMT_MAX_COMPONENTS) BASE_LOG(2, "buffer overflow\n");
  }
  return 1;
}

int Si_Arib_NotifyOpmtUpdate(uint8_t* section, int size) {
  // Zeroed so that a section shorter than six bytes, or none at all, still gives a defined
  // message. Only these bytes travel with it; _si_Arib_OpmtUpdate gets the section from the slot.
  uint8_t head[6] = {};
  if (section && size > 0) std::memcpy(head, section, std::min<size_t>(sizeof head, static_cast<size_t>(size)));
  Arib_SelMessageSend(MSGTYPE_SEL_OTHER_PMT, head, sizeof head);
  BASE_LOG(5, "send other PMT\n");
  return 0;
}

void _si_Arib_OpmtUpdate(void) {
  BASE_LOG(5, "OPmt in!\n");
  uint8_t* section = nullptr;
  int slot = 0;
  if (!Corv_Si_Arib_OpmtGetData(&section, &slot) || !section) return;
  BASE_LOG(5, "OPmtAnalize, IN!\n");
  // The monitor's slot holds at most SI_OPMT_BUFFER bytes; the section's own length bounds the rest.
  AribPmtContent other = {};
  BasePmtParse info;
  if (Base_ParsePmt(section, SI_OPMT_BUFFER, false, &other, nullptr, &info)) {
    BASE_LOG(5, "OPmtAnalize end!\n");
    // Held just for the comparison and the read of the program number, so the two belong to the
    // same PMT and the event below goes out without the lock.
    pthread_mutex_lock(&gSiAribPmtMut);
    const bool same = SameComponents(gSiAribPmtContent, other);
    const uint16_t current = gSiAribPmtContent.program_number;
    pthread_mutex_unlock(&gSiAribPmtMut);
    // With equal components the larger service id is reported: current 0x400 and other 0x5C0 give
    // 0x5C0, current 0x400 and other 0x3F0 give 0x400. With different components it is the other
    // program's id.
    const uint16_t report = same ? std::max(current, other.program_number) : other.program_number;
    BASE_LOG(4, "current sid=0x%x, opmt sid=0x%x, notify sid=0x%x, same=%d\n", current, other.program_number, report,
             same ? 1 : 0);
    uint32_t data[2] = {report, same ? 1u : 0u};
    Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_OTHER_PMT_INDEX, data);
  }
  // Done after a failed parse as well, so a slot whose section was taken is reset and restarted
  // either way. The section pointer must not be used after this.
  Corv_Si_Arib_OpmtResetData(slot);
  Corv_Si_Arib_OpmtRestart(slot);
}

}  // extern "C"
