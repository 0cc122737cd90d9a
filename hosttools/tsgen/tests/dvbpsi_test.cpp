// The generated network read by parsers we did not write: libdvbpsi's PAT, PMT, NIT, SDT, EIT and
// TOT decoders (the text of every name through libaribb24), and ffprobe's list of programs and PIDs,
// each compared with what the description asked for.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/tot.h>
#include <dvbpsi/dr_41.h>
#include <dvbpsi/dr_43.h>
#include <dvbpsi/dr_48.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
#include <dvbpsi/dr_52.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/dr_58.h>
}

#include "tsgen_testutil.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes the raw bytes of a descriptor's text field with libaribb24, so a name is compared as
// characters and not as the bytes our own encoder chose.
std::u32string Text(const uint8_t* p, size_t n) { return tsgentest::U32(tsgentest::Libaribb24(Bytes(p, p + n))); }
// The description's text in full-width form, the form in which Text's results are compared.
std::u32string Want(const std::string& utf8) { return tsgentest::FullWidth(utf8, true); }

// One byte of two decimal digits: 0x45 gives 4 * 10 + 5 = 45.
unsigned FromBcd(unsigned b) { return (b >> 4) * 10 + (b & 15); }
// The 40-bit start time of EIT and TOT: 16 bits of Modified Julian Date, then hours, minutes and
// seconds in BCD. 40587 is the date of 1 January 1970. No time zone is applied, so the result
// counts Japan's clock as if it were UTC. For example 0xEFCC090000 is day 61388 at 09:00: (61388 -
// 40587) * 86400 + 32400 = 1797238800, 14 December 2026 09:00.
tsgen::JstTime FromMjdTime(uint64_t v) {
  const int64_t mjd = static_cast<int64_t>(v >> 24);
  return (mjd - 40587) * 86400 + FromBcd((v >> 16) & 0xFF) * 3600 + FromBcd((v >> 8) & 0xFF) * 60 + FromBcd(v & 0xFF);
}
// Six BCD digits, HHMMSS, to seconds: 0x013000 is 1 * 3600 + 30 * 60 = 5400.
uint32_t FromBcdDuration(uint32_t v) { return FromBcd(v >> 16) * 3600 + FromBcd((v >> 8) & 0xFF) * 60 + FromBcd(v & 0xFF); }

// Descriptors are kept by tag as raw payload, without the tag and length bytes.
struct Es {
  uint8_t type;
  uint16_t pid;
  std::map<uint8_t, Bytes> descriptors;
};
struct Pmt {
  uint16_t pcr = 0;
  // In the order of the PMT, which the test compares index by index with the service's components.
  std::vector<Es> es;
};
struct NitTs {
  uint16_t onid;
  std::map<uint8_t, Bytes> descriptors;
};
// OnSdt fills this with a positional initialiser, so the order of the fields matters.
struct SdtService {
  bool schedule, pf;
  uint8_t running;
  uint8_t type;
  std::u32string provider, name;
  bool logo;
};
struct EitEvent {
  tsgen::JstTime start;
  uint32_t duration;
  uint8_t running;
  std::u32string name, text;
  // -1 stands for no content descriptor; the test maps the description's 0xFF to it.
  int genre = -1;
  std::vector<std::pair<std::u32string, std::u32string>> items;
  // The text of all extended event descriptors joined in the order they arrive.
  std::u32string extended;
};

// Everything the decoders reported for one stream.
struct Seen {
  uint16_t pat_tsid = 0;
  std::map<uint16_t, uint16_t> programs;  // program number: PMT PID
  // By program number, not by PID.
  std::map<uint16_t, Pmt> pmts;
  uint16_t nit_network = 0;
  std::u32string network_name;
  std::map<uint16_t, NitTs> nit;
  std::map<std::pair<uint8_t, uint16_t>, std::map<uint16_t, SdtService>> sdts;  // (table, tsid)
  std::map<std::pair<uint8_t, uint16_t>, std::map<uint16_t, EitEvent>> eits;    // (table, service): events
  std::vector<tsgen::JstTime> tots;
  std::string lto_country;
  std::vector<std::string> errors;
  // The decoder for each PID that Decode feeds. Filled at the start and by OnPat as programs
  // appear, and emptied before Decode returns, so a finished Seen holds no library handles.
  std::map<uint16_t, dvbpsi_t*> handles;
};

// Where the callbacks put their results: Message gets no user pointer and OnPmt uses its own for
// the program number. It is set only while Decode runs, so two streams can't be decoded at the
// same time.
Seen* g_seen = nullptr;

void Message(dvbpsi_t*, const dvbpsi_msg_level_t level, const char* msg) {
  if (level == DVBPSI_MSG_ERROR) g_seen->errors.push_back(msg);
}

// Copies the payloads, because the list belongs to the table and goes when the callback deletes
// it. If a tag occurs twice, the last one stays.
std::map<uint8_t, Bytes> Descriptors(dvbpsi_descriptor_t* d) {
  std::map<uint8_t, Bytes> out;
  for (; d; d = d->p_next) out[d->i_tag] = Bytes(d->p_data, d->p_data + d->i_length);
  return out;
}

// The user pointer is not an address but the program number that OnPat put there. As in the other
// callbacks, the table is ours once delivered and has to be deleted here.
void OnPmt(void* data, dvbpsi_pmt_t* pmt) {
  Pmt& p = g_seen->pmts[static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data))];
  p.pcr = pmt->i_pcr_pid;
  for (dvbpsi_pmt_es_t* es = pmt->p_first_es; es; es = es->p_next)
    p.es.push_back({es->i_type, es->i_pid, Descriptors(es->p_first_descriptor)});
  dvbpsi_pmt_delete(pmt);
}

// Sets up the PMT decoders while the stream is being read, so PMT packets that come before the
// first PAT are passed over.
void OnPat(void*, dvbpsi_pat_t* pat) {
  g_seen->pat_tsid = pat->i_ts_id;
  for (dvbpsi_pat_program_t* p = pat->p_first_program; p; p = p->p_next) {
    g_seen->programs[p->i_number] = p->i_pid;
    // Program 0 names the NIT's PID and has no PMT. A PID that already has a decoder is skipped,
    // so a further PAT doesn't replace a handle and lose the old one.
    if (p->i_number == 0 || g_seen->handles.count(p->i_pid)) continue;
    dvbpsi_t* h = dvbpsi_new(Message, DVBPSI_MSG_ERROR);
    EXPECT_TRUE(dvbpsi_pmt_attach(h, p->i_number, OnPmt, reinterpret_cast<void*>(uintptr_t(p->i_number))));
    // This adds to the map while Decode's loop holds an iterator into it, which is sound because
    // inserting into a std::map leaves existing iterators valid.
    g_seen->handles[p->i_pid] = h;
  }
  dvbpsi_pat_delete(pat);
}

void OnNit(void*, dvbpsi_nit_t* nit) {
  // NewSubtable also attaches decoders for table 0x41, another network's NIT; such a table is only
  // deleted, so the results describe the stream's own network.
  if (nit->i_table_id == 0x40) {
    g_seen->nit_network = nit->i_network_id;
    for (dvbpsi_descriptor_t* d = nit->p_first_descriptor; d; d = d->p_next)
      if (d->i_tag == 0x40) g_seen->network_name = Text(d->p_data, d->i_length);
    for (dvbpsi_nit_ts_t* ts = nit->p_first_ts; ts; ts = ts->p_next)
      g_seen->nit[ts->i_ts_id] = {ts->i_orig_network_id, Descriptors(ts->p_first_descriptor)};
  }
  dvbpsi_nit_delete(nit);
}

void OnSdt(void*, dvbpsi_sdt_t* sdt) {
  // For an SDT the extension is the transport stream id, so the actual table and those of other
  // streams are kept apart.
  auto& services = g_seen->sdts[{sdt->i_table_id, sdt->i_extension}];
  for (dvbpsi_sdt_service_t* s = sdt->p_first_service; s; s = s->p_next) {
    SdtService out{s->b_eit_schedule, s->b_eit_present, s->i_running_status, 0, {}, {}, false};
    for (dvbpsi_descriptor_t* d = s->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag == 0x48) {
        // The decoded structure stays attached to its descriptor and is freed with the table, so
        // it isn't freed here; Text has copied what is needed by then.
        dvbpsi_service_dr_t* dr = dvbpsi_DecodeServiceDr(d);
        if (!dr) continue;
        out.type = dr->i_service_type;
        out.provider = Text(dr->i_service_provider_name, dr->i_service_provider_name_length);
        out.name = Text(dr->i_service_name, dr->i_service_name_length);
      }
      // Set by the mere presence of the logo descriptor, whatever it contains.
      out.logo |= d->i_tag == 0xCF;
    }
    services[s->i_service_id] = out;
  }
  dvbpsi_sdt_delete(sdt);
}

void OnEit(void*, dvbpsi_eit_t* eit) {
  auto& events = g_seen->eits[{eit->i_table_id, eit->i_extension}];
  for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next) {
    // Finds the event or creates it. Items and extended text are added to what is there, since a
    // long description is spread over several descriptors, while the other fields are overwritten.
    EitEvent& out = events[e->i_event_id];
    out.start = FromMjdTime(e->i_start_time);
    out.duration = FromBcdDuration(e->i_duration);
    out.running = e->i_running_status;
    for (dvbpsi_descriptor_t* d = e->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag == 0x4D) {
        dvbpsi_short_event_dr_t* dr = dvbpsi_DecodeShortEventDr(d);
        if (!dr) continue;
        out.name = Text(dr->i_event_name, dr->i_event_name_length);
        out.text = Text(dr->i_text, dr->i_text_length);
      } else if (d->i_tag == 0x54) {
        dvbpsi_content_dr_t* dr = dvbpsi_DecodeContentDr(d);
        // Only the first genre is kept; an empty list leaves -1.
        if (dr && dr->i_contents_number) out.genre = dr->p_content[0].i_type;
      } else if (d->i_tag == 0x4E) {
        dvbpsi_extended_event_dr_t* dr = dvbpsi_DecodeExtendedEventDr(d);
        if (!dr) continue;
        for (int i = 0; i < dr->i_entry_count; i++)
          out.items.push_back({Text(dr->i_item_description[i], dr->i_item_description_length[i]),
                               Text(dr->i_item[i], dr->i_item_length[i])});
        out.extended += Text(dr->i_text, dr->i_text_length);
      }
    }
  }
  dvbpsi_eit_delete(eit);
}

// Despite the field's name the value is Japan time, as ARIB sends it, and is compared with the
// network's start without a shift. The country code is three bytes without a terminator, so it is
// copied by length.
void OnTot(void*, dvbpsi_tot_t* tot) {
  g_seen->tots.push_back(FromMjdTime(tot->i_utc_time));
  for (dvbpsi_descriptor_t* d = tot->p_first_descriptor; d; d = d->p_next)
    if (d->i_tag == 0x58)
      if (dvbpsi_local_time_offset_dr_t* dr = dvbpsi_DecodeLocalTimeOffsetDr(d))
        if (dr->i_local_time_offsets_number)
          g_seen->lto_country.assign(reinterpret_cast<const char*>(dr->p_local_time_offset[0].i_country_code), 3);
  dvbpsi_tot_delete(tot);
}

// The demultiplexer calls this when it meets a new pair of table id and extension, and the decoder
// attached here then receives its sections. The range 0x4E to 0x6F takes in present/following and
// all schedule tables. Other ids get no decoder and their sections are dropped.
void NewSubtable(dvbpsi_t* h, uint8_t table_id, uint16_t extension, void*) {
  if (table_id == 0x40 || table_id == 0x41) dvbpsi_nit_attach(h, table_id, extension, OnNit, nullptr);
  else if (table_id == 0x42 || table_id == 0x46) dvbpsi_sdt_attach(h, table_id, extension, OnSdt, nullptr);
  else if (table_id >= 0x4E && table_id <= 0x6F) dvbpsi_eit_attach(h, table_id, extension, OnEit, nullptr);
  else if (table_id == 0x73) dvbpsi_tot_attach(h, table_id, extension, OnTot, nullptr);
}

// Pushes a whole file through libdvbpsi, packet by packet, and returns what the callbacks
// gathered. The PAT decoder is fixed, the PMT decoders follow from the PAT, and the PIDs that
// carry several tables go through a demultiplexer each.
Seen Decode(const std::string& path) {
  Seen seen;
  g_seen = &seen;
  dvbpsi_t* pat = dvbpsi_new(Message, DVBPSI_MSG_ERROR);
  EXPECT_TRUE(dvbpsi_pat_attach(pat, OnPat, nullptr));
  seen.handles[0x0000] = pat;
  std::vector<dvbpsi_t*> demuxes;
  // The PIDs of the NIT, SDT, EIT and TOT.
  for (uint16_t pid : {0x0010, 0x0011, 0x0012, 0x0014}) {
    dvbpsi_t* h = dvbpsi_new(Message, DVBPSI_MSG_ERROR);
    EXPECT_TRUE(dvbpsi_AttachDemux(h, NewSubtable, nullptr));
    seen.handles[pid] = h;
    demuxes.push_back(h);
  }
  Bytes ts = tvtest::ReadFile(path);
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    // The 13-bit PID: the low five bits of the second byte and all of the third.
    const uint16_t pid = static_cast<uint16_t>(((ts[at + 1] & 0x1F) << 8) | ts[at + 2]);
    auto it = seen.handles.find(pid);
    if (it != seen.handles.end()) dvbpsi_packet_push(it->second, &ts[at]);
  }
  dvbpsi_pat_detach(pat);
  dvbpsi_delete(pat);
  // Detaching a demultiplexer also releases the decoders that NewSubtable attached to it.
  for (dvbpsi_t* h : demuxes) {
    dvbpsi_DetachDemux(h);
    dvbpsi_delete(h);
  }
  // What is left above 0x0014 are the PMT decoders from OnPat; the handles up to there were
  // deleted just before and must not be deleted twice.
  for (auto& h : seen.handles)
    if (h.first > 0x0014) {
      dvbpsi_pmt_detach(h.second);
      dvbpsi_delete(h.second);
    }
  seen.handles.clear();
  // Cleared because seen is a local: the pointer would dangle once the function returns.
  g_seen = nullptr;
  return seen;
}

// The parameter is the stream's index in the example network.
class Libdvbpsi : public ::testing::TestWithParam<int> {};

// Decodes the stream file of the build once, then goes through it table by table against the
// description that it was generated from.
TEST_P(Libdvbpsi, ReadsTheTablesAsDescribed) {
  const tsgen::Network n = tsgentest::ExampleNetwork();
  const tsgen::TransportStream& ts = n.streams[static_cast<size_t>(GetParam())];
  const Seen seen = Decode(std::string(TV_TEST_NETWORK_DIR) + "/" + ts.file);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(seen.errors.empty()) << seen.errors.front();

  // PAT and PMTs.
  EXPECT_EQ(seen.pat_tsid, ts.id);
  std::map<uint16_t, uint16_t> programs = {{0, 0x0010}};
  for (const tsgen::Service& s : ts.services) programs[s.id] = s.pmt_pid;
  EXPECT_EQ(seen.programs, programs);
  for (const tsgen::Service& s : ts.services) {
    ASSERT_TRUE(seen.pmts.count(s.id)) << s.label;
    const Pmt& pmt = seen.pmts.at(s.id);
    EXPECT_EQ(pmt.pcr, s.pcr_pid) << s.label;
    // Asserted because the loop below indexes both lists together.
    ASSERT_EQ(pmt.es.size(), s.components.size()) << s.label;
    for (size_t i = 0; i < s.components.size(); i++) {
      const tsgen::Component& c = s.components[i];
      const Es& es = pmt.es[i];
      EXPECT_EQ(es.pid, c.pid);
      // Both arrays are indexed by the component's kind and follow the order of that enumeration;
      // a kind added or moved there needs the same change here. The first entry, for example, is
      // stream type 0x02, MPEG-2 video, with component tag 0x00.
      static const uint8_t kTypes[] = {0x02, 0x0F, 0x06, 0x06, 0x0D};
      static const uint8_t kTags[] = {0x00, 0x10, 0x30, 0x38, 0x40};
      EXPECT_EQ(es.type, kTypes[c.kind]) << s.label << " " << c.pid;
      ASSERT_TRUE(es.descriptors.count(0x52));
      EXPECT_EQ(es.descriptors.at(0x52), Bytes{kTags[c.kind]});
      // Relies on the data kinds, from captions to the carousel, coming last in the enumeration.
      // Their descriptor opens with a 16-bit data component id, high byte first.
      if (c.kind >= tsgen::Component::kCaption) {
        ASSERT_TRUE(es.descriptors.count(0xFD)) << "data component";
        const uint16_t id = static_cast<uint16_t>(es.descriptors.at(0xFD)[0] << 8 | es.descriptors.at(0xFD)[1]);
        EXPECT_EQ(id, c.kind == tsgen::Component::kCarousel ? 0x000C : 0x0008);
      }
    }
  }

  // NIT: this network's streams, their services and delivery.
  EXPECT_EQ(seen.nit_network, ts.network_id);
  EXPECT_EQ(seen.network_name, Want(ts.network_name));
  std::set<uint16_t> listed, expected_listed;
  for (const auto& e : seen.nit) listed.insert(e.first);
  for (const tsgen::TransportStream& other : n.streams)
    if (other.network_id == ts.network_id && other.system == ts.system) expected_listed.insert(other.id);
  EXPECT_EQ(listed, expected_listed);
  for (const tsgen::TransportStream& other : n.streams) {
    if (!seen.nit.count(other.id)) continue;
    const NitTs& e = seen.nit.at(other.id);
    EXPECT_EQ(e.onid, other.network_id);
    ASSERT_TRUE(e.descriptors.count(0x41));
    Bytes list;
    // Three bytes for each service, in order: a service 0x0400 of type 1 gives 04 00 01.
    for (const tsgen::Service& s : other.services) list.insert(list.end(), {uint8_t(s.id >> 8), uint8_t(s.id), s.type});
    EXPECT_EQ(e.descriptors.at(0x41), list) << "service list of " << other.label;
    if (other.system == tsgen::System::kTerrestrial) {
      const Bytes& d = e.descriptors.at(0xFA);
      // The field counts sevenths of a MHz: 3312 is 3312 * 1000 / 7 = 473142.86 kHz, against
      // 473143 in the description, hence the tolerance of 1.
      EXPECT_NEAR((d[2] << 8 | d[3]) * 1000.0 / 7, other.frequency_khz, 1) << "1/7 MHz";
      EXPECT_EQ(e.descriptors.at(0xCD).at(0), other.remote_key);
      const Bytes& info = e.descriptors.at(0xCD);
      // The upper six bits of the second byte are the length of the name, which starts at the
      // third.
      EXPECT_EQ(Text(&info[2], info[1] >> 2), Want(other.name));
    } else {
      // The NIT's own descriptors were freed in OnNit, so the copied payload is wrapped in a new
      // one for the library to decode. Deleting it at the end frees the decoded structure too.
      dvbpsi_descriptor_t* raw = dvbpsi_NewDescriptor(0x43, static_cast<uint8_t>(e.descriptors.at(0x43).size()),
                                                      const_cast<uint8_t*>(e.descriptors.at(0x43).data()));
      dvbpsi_sat_deliv_sys_dr_t* sat = dvbpsi_DecodeSatDelivSysDr(raw);
      ASSERT_NE(sat, nullptr);
      char digits[16];
      // Makes the BCD value by printing decimal digits and reading them back as hexadecimal. The
      // unit is 10 kHz: 11727480 kHz becomes "01172748", then 0x01172748, which is 11.72748 GHz.
      std::snprintf(digits, sizeof digits, "%08u", other.frequency_khz / 10);
      EXPECT_EQ(sat->i_frequency, std::stoul(digits, nullptr, 16)) << "GHz in BCD";
      // BCD in tenths of a degree: 110.0, east by the flag below.
      EXPECT_EQ(sat->i_orbital_position, 0x1100);
      EXPECT_EQ(sat->i_west_east_flag, 1);
      EXPECT_EQ(sat->i_polarization, 3) << "right-hand circular";
      EXPECT_EQ(sat->i_symbol_rate, 0x0288600u) << "28.86 Msymbol/s in BCD";
      dvbpsi_DeleteDescriptors(raw);
    }
  }

  // SDT actual and other.
  for (const tsgen::TransportStream& other : n.streams) {
    if (!expected_listed.count(other.id)) continue;
    // Comparing addresses works because ts refers to an element of the same vector that the loop
    // walks; a copy of the stream would always look like another one.
    const uint8_t table = &other == &ts ? 0x42 : 0x46;
    ASSERT_TRUE(seen.sdts.count({table, other.id})) << other.label;
    const auto& services = seen.sdts.at({table, other.id});
    ASSERT_EQ(services.size(), other.services.size());
    for (const tsgen::Service& s : other.services) {
      const SdtService& got = services.at(s.id);
      EXPECT_EQ(got.schedule, s.eit_schedule);
      EXPECT_EQ(got.pf, s.eit_pf);
      EXPECT_EQ(got.running, 4);
      EXPECT_EQ(got.type, s.type);
      EXPECT_EQ(got.name, Want(s.name));
      EXPECT_EQ(got.provider, Want(s.provider));
      EXPECT_EQ(got.logo, s.has_logo);
    }
  }

  // EIT: present/following, and the whole 8-day schedule, basic and extended.
  const tsgen::JstTime day0 = n.start - n.start % 86400;
  for (const tsgen::Service& s : ts.services) {
    if (s.eit_pf) {
      ASSERT_TRUE(seen.eits.count({0x4E, s.id})) << s.label;
      const auto& pf = seen.eits.at({0x4E, s.id});
      for (const tsgen::Event& e : s.events) {
        // The end is exclusive: an event that ends exactly at the start of the network is over,
        // and one that begins then is present.
        const bool present = e.start <= n.start && n.start < e.start + e.duration;
        if (!present) continue;
        ASSERT_TRUE(pf.count(e.id)) << s.label;
        EXPECT_EQ(pf.at(e.id).name, Want(e.name));
        EXPECT_EQ(pf.at(e.id).running, 4);
      }
    }
    if (!s.eit_schedule) continue;
    std::map<uint16_t, EitEvent> basic, extended;
    for (uint8_t table : {0x50, 0x51, 0x58, 0x59}) {
      ASSERT_TRUE(seen.eits.count({table, s.id})) << s.label << " table " << int(table);
      // Each kind of schedule is split over two tables of four days, 0x50 and 0x51 for the basic
      // one, 0x58 and 0x59 for the extended one; they are joined here by event id.
      for (const auto& e : seen.eits.at({table, s.id})) (table < 0x58 ? basic : extended)[e.first] = e.second;
    }
    size_t in_week = 0;
    for (const tsgen::Event& e : s.events) {
      // The start alone decides: an event that began before midnight and runs into the first day
      // is not counted.
      if (e.start < day0 || e.start >= day0 + 8 * 86400) continue;
      in_week++;
      ASSERT_TRUE(basic.count(e.id)) << s.label << " event " << e.id;
      const EitEvent& b = basic.at(e.id);
      EXPECT_EQ(b.start, e.start) << tsgen::FormatTime(b.start);
      EXPECT_EQ(b.duration, e.duration);
      EXPECT_EQ(b.name, Want(e.name));
      EXPECT_EQ(b.text, Want(e.text));
      EXPECT_EQ(b.genre, e.genre == 0xFF ? -1 : e.genre);
      // An event with neither items nor a long text needs no entry in the extended tables.
      if (e.items.empty() && e.extended.empty()) continue;
      ASSERT_TRUE(extended.count(e.id)) << s.label << " event " << e.id;
      const EitEvent& x = extended.at(e.id);
      ASSERT_EQ(x.items.size(), e.items.size());
      for (size_t i = 0; i < e.items.size(); i++) {
        EXPECT_EQ(x.items[i].first, Want(e.items[i].description));
        EXPECT_EQ(x.items[i].second, Want(e.items[i].text));
      }
      EXPECT_EQ(x.extended, Want(e.extended));
    }
    // Every described event was found above, so equal counts mean that the tables hold no
    // additional ones.
    EXPECT_EQ(basic.size(), in_week) << s.label;
    // Keeps the loop from passing on a nearly empty schedule. With 60 minutes per event the bound
    // is 11520 / 120 = 96 events over the 8 days.
    EXPECT_GT(in_week, 8u * 24 * 60 / (s.schedule_minutes + 60)) << s.label;
  }

  // TOT: Japan, every five seconds from the start.
  ASSERT_FALSE(seen.tots.empty());
  EXPECT_EQ(seen.tots.front(), n.start);
  EXPECT_EQ(seen.lto_country, "JPN");
}

// The names must stay in the order of the example network's streams, as both are reached by the
// same index.
std::string StreamName(const ::testing::TestParamInfo<int>& info) {
  static const char* names[] = {"uhf13", "uhf16", "uhf21", "bs1"};
  return names[info.param];
}

// The end of the range is exclusive, so the indices are 0 to 3.
INSTANTIATE_TEST_SUITE_P(Streams, Libdvbpsi, ::testing::Range(0, 4), StreamName);

TEST(Ffprobe, ListsTheProgramsAndPidsOfEveryStream) {
  // A machine without ffprobe skips this test instead of failing it.
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe not installed";
  const tsgen::Network n = tsgentest::ExampleNetwork();
  for (const tsgen::TransportStream& ts : n.streams) {
    const std::string cmd = "ffprobe -v error -show_entries program=program_id,pmt_pid,pcr_pid:program_stream=id "
                            "-of compact " TV_TEST_NETWORK_DIR "/" + ts.file;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // Reads to the end of the output before pclose, so ffprobe can't be cut off while it is still
    // writing and its exit status is its own.
    for (size_t n_read; (n_read = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n_read);
    EXPECT_EQ(pclose(p), 0) << ts.file;
    // Rebuilds ffprobe's compact output exactly. The first stream continues the program's line and
    // the others get their own:
    // "program|program_id=1024|pmt_pid=8136|pcr_pid=273|stream|id=0x111", then "stream|id=0x112",
    // then an empty line. The order of services and components therefore counts too.
    std::string want;
    for (const tsgen::Service& s : ts.services) {
      want += "program|program_id=" + std::to_string(s.id) + "|pmt_pid=" + std::to_string(s.pmt_pid) +
              "|pcr_pid=" + std::to_string(s.pcr_pid);
      for (size_t i = 0; i < s.components.size(); i++) {
        char pid[16];
        std::snprintf(pid, sizeof pid, "0x%x", s.components[i].pid);
        want += std::string(i ? "stream" : "|stream") + "|id=" + pid + "\n";
      }
      // Without a stream nothing has ended the program's line yet, so it is ended here, before the
      // empty line that closes each program.
      if (s.components.empty()) want += "\n";
      want += "\n";
    }
    EXPECT_EQ(out, want) << ts.file;
  }
}

}  // namespace
