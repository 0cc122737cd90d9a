// The reference EPG walk of the epgdump benchmark: libdvbpsi decodes every EIT section, and each
// event's short-event and content descriptors. Shared by the walk inside the benchmark's process
// and the walk run as a program of its own (eit_walk.cpp), so that both do the same work.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/psi.h>
// libdvbpsi's table step for one section: exported, in no installed header.
void dvbpsi_eit_sections_decode(dvbpsi_eit_t* p_eit, dvbpsi_psi_section_t* p_section);
}

namespace eitwalk {

// The events walked and a sum of what was read, so that nothing is left undone.
struct Walked {
  size_t events = 0;
  uint64_t sum = 0;
};

// One section: an EIT one is decoded with its events' descriptors, any other passed over.
inline void WalkEit(Walked* w, dvbpsi_psi_section_t* s) {
  const uint8_t table = s->i_table_id;
  if (table < 0x4E || table > 0x6F) return;
  dvbpsi_eit_t* eit = dvbpsi_eit_new(table, s->i_extension, s->i_version, s->b_current_next, 0, 0, 0, 0);
  if (!eit) return;
  dvbpsi_eit_sections_decode(eit, s);
  for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next) {
    w->events++;
    w->sum += e->i_event_id + e->i_start_time + e->i_duration;
    for (dvbpsi_descriptor_t* d = e->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag == 0x4D) {
        if (dvbpsi_short_event_dr_t* dr = dvbpsi_DecodeShortEventDr(d))
          w->sum += dr->i_event_name_length + dr->i_text_length + dr->i_event_name[0];
      } else if (d->i_tag == 0x54) {
        if (dvbpsi_content_dr_t* dr = dvbpsi_DecodeContentDr(d))
          for (int i = 0; i < dr->i_contents_number; i++) w->sum += dr->p_content[i].i_type;
      }
    }
  }
  dvbpsi_eit_delete(eit);
}

}  // namespace eitwalk
