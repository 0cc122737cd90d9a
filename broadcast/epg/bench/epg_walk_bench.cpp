// The schedule walk over every event of a full 4 KB section (one call an event: parse with all
// descriptors, header, flat copy), against libdvbpsi decoding the same section's events and
// their short event, extended event, component and content descriptors.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
#include <dvbpsi/dr_50.h>
#include <dvbpsi/dr_54.h>
// clang-format on

#include <cstring>
#include <vector>

#include "epg_internal.h"
#include "platform/bytes.h"
#include "platform/crc.h"
#include "tvtest/bench.h"
#include "tvtest/section.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Events of a short event (40 characters of name and 120 of text), an extended event of two
// items, a component, an audio component and a content descriptor, as many as a section holds.
Bytes FullSection() {
  Bytes events;
  plat::ByteWriter loop(events);
  for (uint16_t id = 1;; id++) {
    Bytes d;
    plat::ByteWriter w(d);
    w.U8(0x4D), w.U8(4 + 40 + 1 + 120), w.Bytes("jpn", 3), w.U8(40), w.Fill(0x30, 40), w.U8(120), w.Fill(0x41, 120);
    w.U8(0x4E), w.U8(5 + 2 * 66 + 1), w.U8(0x00), w.Bytes("jpn", 3), w.U8(2 * 66);
    for (int k = 0; k < 2; k++) w.U8(4), w.Bytes("abcd", 4), w.U8(60), w.Fill(0x42, 60);
    w.U8(0);
    const uint8_t rest[] = {0x50, 6, 0xF1, 0xB3, 0x00, 'j', 'p', 'n', 0xC4, 9, 0xF2, 0x01, 0x10,
                            0x0F, 0xFF, 0x5E, 'j', 'p', 'n', 0x54, 2, 0x24, 0xFF};
    w.Bytes(rest, sizeof(rest));
    if (14 + events.size() + 12 + d.size() + 4 > 4096) break;
    loop.U16(id), loop.U16(0xE03D), loop.U24(0x060000), loop.U24(0x003000);
    loop.U16(static_cast<uint16_t>(0x8000 | d.size())), loop.Bytes(d.data(), d.size());
  }
  Bytes section;
  plat::ByteWriter b(section);
  b.U8(0x50), b.U16(static_cast<uint16_t>(0xB000 | (11 + events.size() + 4))), b.U16(0x0400), b.U8(0xC3);
  b.U8(16), b.U8(16), b.U16(0x7FE0), b.U16(0x7FE0), b.U8(16), b.U8(0x50), b.Bytes(events.data(), events.size());
  b.U32(plat::Crc32Mpeg2(section.data(), section.size()));
  return section;
}

const Bytes kSection = FullSection();

int Fetch(uint32_t, uint16_t, uint16_t, int, int, int, uint8_t* slots, uint32_t* count) {
  std::memcpy(slots, kSection.data(), kSection.size());
  *count = 1;
  return 0;
}

// libdvbpsi: the section as a table of its own, sent twice as a broadcast repeats it.
Bytes DvbpsiPackets() {
  Bytes s = kSection;
  s[6] = s[7] = s[12] = 0;
  s[13] = s[0];
  const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size() - 4);
  for (int i = 0; i < 4; i++) s[s.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  uint8_t cc = 0;
  Bytes p = tvtest::Packetize(s, 0x12, &cc), again = tvtest::Packetize(s, 0x12, &cc);
  p.insert(p.end(), again.begin(), again.end());
  return p;
}

size_t g_decoded;
void OnEit(void*, dvbpsi_eit_t* eit) {
  for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next) {
    for (dvbpsi_descriptor_t* d = e->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag == 0x4D && dvbpsi_DecodeShortEventDr(d)) g_decoded++;
      if (d->i_tag == 0x4E && dvbpsi_DecodeExtendedEventDr(d)) g_decoded++;
      if (d->i_tag == 0x50 && dvbpsi_DecodeComponentDr(d)) g_decoded++;
      if (d->i_tag == 0x54 && dvbpsi_DecodeContentDr(d)) g_decoded++;
    }
  }
  dvbpsi_eit_delete(eit);
}
void NewSubtable(dvbpsi_t* h, uint8_t table_id, uint16_t extension, void*) {
  if (table_id == 0x50) dvbpsi_eit_attach(h, table_id, extension, OnEit, nullptr);
}

void BM_WalkFullSection(benchmark::State& state) {
  epg::SetSectionFetch(Fetch);
  static std::vector<uint8_t> storage(EPG_STORAGE_SIZE);
  uint8_t header[EPG_EVENT_HEADER_SIZE];
  const Bytes packets = DvbpsiPackets();
  size_t events = 0;
  g_decoded = 0;
  tvbench::AgainstReference(
      state,
      [&] {
        uint8_t flag = 0;
        do {
          if (_prgArib_EitTVServiceParse(storage.data(), 13, 0x0400, 1, 6, 1, &flag, header, 0) != 0) break;
          events++;
        } while (flag);
        benchmark::DoNotOptimize(storage.data());
      },
      [&] {
        dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
        dvbpsi_AttachDemux(h, NewSubtable, nullptr);
        for (size_t at = 0; at + 188 <= packets.size(); at += 188) dvbpsi_packet_push(h, const_cast<uint8_t*>(&packets[at]));
        dvbpsi_DetachDemux(h);
        dvbpsi_delete(h);
      });
  state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
  state.counters["decoded"] = static_cast<double>(g_decoded) / static_cast<double>(state.iterations());
  epg::SetSectionFetch(nullptr);
}
BENCHMARK(BM_WalkFullSection);

}  // namespace
