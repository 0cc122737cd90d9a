// The sections of every table, the caption and superimpose PES packets and the data carousel of one
// transport stream, with the interval at which each is repeated.
#include "tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "arib_text.h"
#include "platform/crc.h"

namespace tsgen {
namespace {

struct Fault {
  int line;
  std::string what;
};

constexpr JstTime kDay = 86400;
constexpr size_t kPsiMax = 1024;
constexpr size_t kPrivateMax = 4096;
constexpr uint8_t kVersion = 1;
constexpr size_t kBlock = 4066;  // a DDB's block size, as every carousel here announces it

// Repetition intervals in seconds.
constexpr double kPatInterval = 0.1, kPmtInterval = 0.1, kCatInterval = 1, kNitInterval = 10, kSdtInterval = 2,
                 kEitPfInterval = 2, kEitFirstDaysInterval = 10, kEitLaterDaysInterval = 30, kTotInterval = 5,
                 kBitInterval = 20, kNbitInterval = 10, kLdtInterval = 10, kCdtInterval = 10, kSdttInterval = 30,
                 kCaptionInterval = 2, kSuperimposeInterval = 5, kDiiInterval = 1, kDdbInterval = 2;

void U8(Bytes& b, unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
void U16(Bytes& b, unsigned v) {
  U8(b, v >> 8);
  U8(b, v);
}
void U24(Bytes& b, uint32_t v) {
  U8(b, v >> 16);
  U16(b, v & 0xFFFF);
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v >> 16);
  U16(b, v & 0xFFFF);
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes Coded(const std::string& text) {
  Bytes b;
  std::string error;
  EncodeAribText(text, &b, &error);  // checked when the description was read
  return b;
}

Bytes Descriptor(uint8_t tag, const Bytes& body, int line) {
  if (body.size() > 255) {
    char what[64];
    std::snprintf(what, sizeof what, "a descriptor (tag 0x%02X) would pass 255 bytes", tag);
    throw Fault{line, what};
  }
  Bytes d = {tag, static_cast<uint8_t>(body.size())};
  Append(d, body);
  return d;
}

// A length-prefixed text of at most 255 bytes.
void Text8(Bytes& b, const std::string& text, int line) {
  const Bytes t = Coded(text);
  if (t.size() > 255) throw Fault{line, "a text would pass 255 bytes once coded"};
  U8(b, t.size());
  Append(b, t);
}

// A section with the long header (syntax indicator set, current), its length and CRC.
Bytes LongSection(uint8_t table_id, uint16_t extension, uint8_t number, uint8_t last, const Bytes& body, size_t max,
                  int line, const std::string& what, uint8_t version = kVersion) {
  const size_t total = 8 + body.size() + 4;
  if (total > max)
    throw Fault{line, what + " would take " + std::to_string(total) + " bytes, more than a section's " +
                          std::to_string(max)};
  Bytes s;
  s.reserve(total);
  U8(s, table_id);
  U16(s, 0xB000 | (total - 3));
  U16(s, extension);
  U8(s, 0xC1 | ((version & 0x1F) << 1));
  U8(s, number);
  U8(s, last);
  Append(s, body);
  U32(s, plat::Crc32Mpeg2(s.data(), s.size()));
  return s;
}

uint8_t Bcd(unsigned v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

void PutDuration(Bytes& b, uint32_t seconds) {
  U8(b, Bcd(seconds / 3600));
  U8(b, Bcd(seconds / 60 % 60));
  U8(b, Bcd(seconds % 60));
}

// ------------------------------------------------------------------------ PAT, CAT, PMT

Carousel Pat(const TransportStream& ts) {
  Bytes body;
  U16(body, 0);
  U16(body, 0xE010);  // the NIT
  for (const Service& s : ts.services) {
    U16(body, s.id);
    U16(body, 0xE000 | s.pmt_pid);
  }
  Carousel c{"PAT", 0x0000, false, kPatInterval, 0};
  c.bursts.push_back({LongSection(0x00, ts.id, 0, 0, body, kPsiMax, ts.line, "the PAT")});
  return c;
}

Carousel Cat() {
  Carousel c{"CAT", 0x0001, false, kCatInterval, 0.02};
  c.bursts.push_back({LongSection(0x01, 0xFFFF, 0, 0, {}, kPsiMax, 0, "the CAT")});
  return c;
}

Bytes ComponentDescriptors(const Component& c) {
  Bytes d = Descriptor(0x52, {c.component_tag}, c.line);  // stream identifier
  switch (c.kind) {
    case Component::kCaption:
    case Component::kSuperimpose:
      // data component: captions (0x0008); DMF automatic display, programme-synchronised timing
      Append(d, Descriptor(0xFD, {0x00, 0x08, 0x3D}, c.line));
      break;
    case Component::kCarousel:
      // data component: BML (0x000C); carousel transmission, auto start, then the carousel info
      Append(d, Descriptor(0xFD, {0x00, 0x0C, 0x10, 0x0F, 0x1F, 0x1F}, c.line));
      break;
    default: break;
  }
  return d;
}

Carousel Pmt(const Service& s, int index) {
  Bytes body;
  U16(body, 0xE000 | s.pcr_pid);
  U16(body, 0xF000);  // no programme descriptors
  for (const Component& c : s.components) {
    const Bytes d = ComponentDescriptors(c);
    U8(body, c.stream_type);
    U16(body, 0xE000 | c.pid);
    U16(body, 0xF000 | d.size());
    Append(body, d);
  }
  Carousel c{"PMT of service " + std::to_string(s.id), s.pmt_pid, false, kPmtInterval, 0.005 + 0.003 * index};
  c.bursts.push_back({LongSection(0x02, s.id, 0, 0, body, kPsiMax, s.line, "the PMT of [service " + s.label + "]")});
  return c;
}

// ------------------------------------------------------------------------ NIT, SDT, BIT

uint8_t Bcd2(uint32_t v) { return Bcd(v % 100); }

Bytes DeliveryDescriptor(const Network& n, const TransportStream& ts) {
  Bytes b;
  if (ts.system == System::kTerrestrial) {
    U16(b, (n.area_code << 4) | (1 << 2) | 2);  // guard interval 1/8, mode 3
    U16(b, static_cast<unsigned>(std::lround(double(ts.frequency_khz) * 7 / 1000)));  // 1/7 MHz
    return Descriptor(0xFA, b, ts.line);
  }
  const uint32_t tens_of_khz = ts.frequency_khz / 10;  // GHz with five decimals, 8 BCD digits
  for (int i = 3; i >= 0; i--) U8(b, Bcd2(tens_of_khz / static_cast<uint32_t>(std::pow(100, i))));
  U8(b, Bcd2(ts.orbit / 100));
  U8(b, Bcd2(ts.orbit));
  const unsigned polarisation = ts.polarisation == 'H' ? 0 : ts.polarisation == 'V' ? 1 : ts.polarisation == 'L' ? 2 : 3;
  U8(b, 0x80 | (polarisation << 5) | 0x08);  // east, ISDB-S
  const uint32_t rate = ts.symbol_rate * 10;   // 7 BCD digits of 100 symbol/s, and the FEC nibble
  U8(b, Bcd2(rate / 100000));
  U8(b, Bcd2(rate / 1000));
  U8(b, Bcd2(rate / 10));
  U8(b, ((rate % 10) << 4) | 0x0F);
  return Descriptor(0x43, b, ts.line);
}

Carousel Nit(const Network& n, const TransportStream& self, const std::vector<const TransportStream*>& streams) {
  const uint16_t network_id = self.network_id;
  const int line = self.line;
  Bytes nd;
  if (!self.network_name.empty()) {
    const Bytes name = Coded(self.network_name);
    Append(nd, Descriptor(0x40, name, line));
  }
  Bytes body;
  U16(body, 0xF000 | nd.size());
  Append(body, nd);
  Bytes loop;
  for (const TransportStream* ts : streams) {
    Bytes d;
    if (ts->system == System::kTerrestrial) {
      Bytes info;
      const Bytes name = Coded(ts->name);
      if (name.size() > 63) throw Fault{ts->line, "the TS name would pass 63 bytes once coded"};
      U8(info, ts->remote_key);
      U8(info, (name.size() << 2) | 1);
      Append(info, name);
      U8(info, 0x0F);  // transmission type A
      U8(info, ts->services.size());
      for (const Service& s : ts->services) U16(info, s.id);
      Append(d, Descriptor(0xCD, info, ts->line));
    }
    Bytes list;
    for (const Service& s : ts->services) {
      U16(list, s.id);
      U8(list, s.type);
    }
    Append(d, Descriptor(0x41, list, ts->line));
    Append(d, DeliveryDescriptor(n, *ts));
    U16(loop, ts->id);
    U16(loop, network_id);
    U16(loop, 0xF000 | d.size());
    Append(loop, d);
  }
  U16(body, 0xF000 | loop.size());
  Append(body, loop);
  Carousel c{"NIT", 0x0010, false, kNitInterval, 0.03};
  c.bursts.push_back({LongSection(0x40, network_id, 0, 0, body, kPsiMax, line, "the NIT")});
  return c;
}

Bytes SdtSection(uint8_t table_id, uint16_t network_id, const TransportStream& ts) {
  Bytes body;
  U16(body, network_id);
  U8(body, 0xFF);
  for (const Service& s : ts.services) {
    Bytes d;
    Bytes sd;
    U8(sd, s.type);
    Text8(sd, s.provider, s.line);
    Text8(sd, s.name, s.line);
    Append(d, Descriptor(0x48, sd, s.line));
    if (s.has_logo) {
      Bytes logo = {0x01};
      U16(logo, 0xFE00 | s.logo.id);
      U16(logo, 0xF000 | s.logo.version);
      U16(logo, s.logo.download_data_id ? s.logo.download_data_id : s.logo.id);
      Append(d, Descriptor(0xCF, logo, s.logo.line));
    }
    U16(body, s.id);
    U8(body, 0xE0 | (s.eit_schedule ? 2 : 0) | (s.eit_pf ? 1 : 0));
    U16(body, 0x8000 | d.size());  // running
    Append(body, d);
  }
  return LongSection(table_id, ts.id, 0, 0, body, kPsiMax, ts.line,
                     std::string(table_id == 0x42 ? "the SDT" : "the SDT other") + " of [ts " + ts.label + "]");
}

Carousel Bit(const Network& n, uint16_t network_id) {
  Bytes body;
  U16(body, 0xF000);  // broadcast view propriety, no first descriptors
  Bytes d;
  if (!n.broadcaster_name.empty()) Append(d, Descriptor(0xD8, Coded(n.broadcaster_name), 1));
  U8(body, n.broadcaster_id);
  U16(body, 0xF000 | d.size());
  Append(body, d);
  Carousel c{"BIT", 0x0024, false, kBitInterval, 0.07};
  c.bursts.push_back({LongSection(0xC4, network_id, 0, 0, body, kPsiMax, 1, "the BIT")});
  return c;
}

// ------------------------------------------------------------------------ NBIT, LDT

Carousel Nbit(const Network& n, uint16_t network_id) {
  // The body table (one section, number 0) carries each notice's title and text; the reference
  // table names the body's section in its user-defined byte and carries the title alone.
  Bytes body, ref;
  for (const Notice& notice : n.notices) {
    Bytes title;
    Text8(title, notice.title, notice.line);
    Bytes info = title;
    Text8(info, notice.text, notice.line);
    Bytes title_only = title;
    U8(title_only, 0);  // no text
    const Bytes d = Descriptor(0xDB, info, notice.line);  // board information
    const Bytes r = Descriptor(0xDB, title_only, notice.line);
    for (Bytes* b : {&body, &ref}) {
      U16(*b, notice.id);
      U8(*b, 0x10 | (notice.location << 2) | 3);  // information type 1 (information), where the body is
      U8(*b, b == &ref ? 0 : 0xFF);               // user defined: the body's section number
      U8(*b, 0);                                   // no keys
    }
    U16(body, 0xF000 | d.size());
    Append(body, d);
    U16(ref, 0xF000 | r.size());
    Append(ref, r);
  }
  Carousel c{"NBIT", 0x0025, false, kNbitInterval, 0.09};
  // The reference first: a receiver's board starts afresh from each reference and takes the bodies
  // into the entries it lists.
  c.bursts.push_back({LongSection(0xC6, network_id, 0, 0, ref, kPsiMax, n.notices[0].line, "the NBIT reference"),
                      LongSection(0xC5, network_id, 0, 0, body, kPsiMax, n.notices[0].line, "the NBIT")});
  return c;
}

void AddLdt(const Network& n, uint16_t network_id, const TransportStream& ts, Carousel* c) {
  std::map<uint16_t, std::vector<const LinkedDescription*>> by_service;
  for (const LinkedDescription& d : n.descriptions) by_service[d.service_id].push_back(&d);
  for (const auto& entry : by_service) {
    Bytes body;
    U16(body, ts.id);
    U16(body, network_id);
    for (const LinkedDescription* d : entry.second) {
      Bytes se = {'j', 'p', 'n'};
      Text8(se, d->name, d->line);
      Text8(se, d->text, d->line);
      const Bytes desc = Descriptor(0x4D, se, d->line);
      U16(body, d->id);
      U24(body, 0xFFF000 | static_cast<uint32_t>(desc.size()));
      Append(body, desc);
    }
    c->bursts.push_back(
        {LongSection(0xC7, entry.first, 0, 0, body, kPsiMax, entry.second[0]->line, "the LDT of service " +
                                                                                         std::to_string(entry.first))});
  }
}

// ------------------------------------------------------------------------ EIT

Bytes ShortEvent(const Event& e) {
  Bytes b = {'j', 'p', 'n'};
  Text8(b, e.name, e.line);
  Text8(b, e.text, e.line);
  return Descriptor(0x4D, b, e.line);
}

Bytes BasicDescriptors(const Service& s, const Event& e) {
  Bytes d = ShortEvent(e);
  if (e.genre != 0xFF) Append(d, Descriptor(0x54, {e.genre, 0xFF}, e.line));
  for (const Component& c : s.components) {
    if (c.kind == Component::kVideo)  // video, 1080i 16:9
      Append(d, Descriptor(0x50, {0xF1, 0xB3, c.component_tag, 'j', 'p', 'n'}, e.line));
    if (c.kind == Component::kAudio)  // stereo AAC, main, 48 kHz
      Append(d, Descriptor(0xC4, {0xF2, 0x03, c.component_tag, 0x0F, 0xFF, 0x5F, 'j', 'p', 'n'}, e.line));
  }
  return d;
}

// Extended event descriptors: items packed into descriptors of at most 255 bytes, the text last.
Bytes ExtendedDescriptors(const Event& e) {
  std::vector<Bytes> items;  // each coded item: description and text with their lengths
  for (const ExtendedItem& item : e.items) {
    Bytes b;
    Text8(b, item.description, e.line);
    Text8(b, item.text, e.line);
    items.push_back(b);
  }
  const Bytes text = Coded(e.extended);
  std::vector<std::pair<Bytes, Bytes>> parts;  // items, text of each descriptor
  Bytes current;
  for (const Bytes& item : items) {
    if (item.size() > 255 - 5) throw Fault{e.line, "an extended item would pass a descriptor"};
    if (current.size() + item.size() > 255 - 5) {
      parts.push_back({current, {}});
      current.clear();
    }
    Append(current, item);
  }
  if (text.size() > 255 - 5 - current.size()) {
    if (!current.empty()) parts.push_back({current, {}});
    current.clear();
    if (text.size() > 255 - 5) throw Fault{e.line, "the extended text would pass a descriptor"};
  }
  if (!current.empty() || !text.empty()) parts.push_back({current, text});
  Bytes out;
  if (parts.size() > 16) throw Fault{e.line, "the extended event needs more than 16 descriptors"};
  for (size_t i = 0; i < parts.size(); i++) {
    Bytes b;
    U8(b, (i << 4) | (parts.size() - 1));
    Append(b, {'j', 'p', 'n'});
    U8(b, parts[i].first.size());
    Append(b, parts[i].first);
    U8(b, parts[i].second.size());
    Append(b, parts[i].second);
    Append(out, Descriptor(0x4E, b, e.line));
  }
  return out;
}

Bytes EventEntry(const Event& e, unsigned running, const Bytes& descriptors) {
  Bytes b;
  U16(b, e.id);
  PutMjdTime(&b, e.start);
  PutDuration(b, e.duration);
  U16(b, (running << 13) | descriptors.size());
  if (descriptors.size() > 0xFFF) throw Fault{e.line, "the event's descriptors pass 4095 bytes"};
  Append(b, descriptors);
  return b;
}

Bytes EitSection(uint8_t table_id, const Service& s, const TransportStream& ts, uint16_t network_id, uint8_t number,
                 uint8_t last, uint8_t segment_last, uint8_t last_table, const Bytes& events, int line) {
  Bytes body;
  U16(body, ts.id);
  U16(body, network_id);
  U8(body, segment_last);
  U8(body, last_table);
  Append(body, events);
  return LongSection(table_id, s.id, number, last, body, kPrivateMax, line,
                     "an EIT section of [service " + s.label + "]");
}

Carousel EitPf(const Network& n, const Service& s, const TransportStream& ts, uint16_t network_id, int index) {
  const Event* present = nullptr;
  const Event* following = nullptr;
  for (const Event& e : s.events) {
    if (e.start <= n.start && n.start < e.start + e.duration) present = &e;
    else if (e.start > n.start && !following) following = &e;
  }
  Carousel c{"EIT present/following of service " + std::to_string(s.id), 0x0012, false, kEitPfInterval,
             0.11 + 0.01 * index};
  std::vector<Bytes> burst;
  const Event* pf[2] = {present, following};
  for (int i = 0; i < 2; i++) {
    Bytes events;
    if (pf[i]) {
      Bytes d = BasicDescriptors(s, *pf[i]);
      Append(d, ExtendedDescriptors(*pf[i]));
      events = EventEntry(*pf[i], i == 0 ? 4 : 1, d);
    }
    burst.push_back(EitSection(0x4E, s, ts, network_id, static_cast<uint8_t>(i), 1, 1, 0x4E, events,
                               pf[i] ? pf[i]->line : s.line));
  }
  c.bursts.push_back(burst);
  return c;
}

// The schedule of one kind (basic or extended) over 8 days: table ids first and first + 1, 32
// segments of three hours each, at most eight sections a segment; every segment sends at least one.
void EitSchedule(const Network& n, const Service& s, const TransportStream& ts, uint16_t network_id, bool extended,
                 int index, std::vector<Carousel>* out) {
  const uint8_t first = extended ? 0x58 : 0x50;
  const JstTime day0 = n.start - n.start % kDay;
  for (int table = 0; table < 2; table++) {
    const uint8_t table_id = static_cast<uint8_t>(first + table);
    std::vector<std::vector<Bytes>> segments(32);  // event entries per segment
    std::vector<std::vector<int>> lines(32);
    for (const Event& e : s.events) {
      const JstTime offset = e.start - day0 - table * 4 * kDay;
      if (offset < 0 || offset >= 4 * kDay) continue;
      const Bytes d = extended ? ExtendedDescriptors(e) : BasicDescriptors(s, e);
      if (extended && d.empty()) continue;
      segments[offset / (3 * 3600)].push_back(EventEntry(e, 0, d));
      lines[offset / (3 * 3600)].push_back(e.line);
    }
    // Pack each segment's events into sections of at most 4096 bytes.
    std::vector<std::vector<Bytes>> packed(32);
    for (int seg = 0; seg < 32; seg++) {
      Bytes current;
      for (size_t i = 0; i < segments[seg].size(); i++) {
        const Bytes& entry = segments[seg][i];
        if (14 + entry.size() + 4 > kPrivateMax) throw Fault{lines[seg][i], "the event would not fit in a section"};
        if (14 + current.size() + entry.size() + 4 > kPrivateMax) {
          packed[seg].push_back(current);
          current.clear();
        }
        Append(current, entry);
      }
      packed[seg].push_back(current);
      if (packed[seg].size() > 8)
        throw Fault{lines[seg].empty() ? s.line : lines[seg][0],
                    "the events of one three-hour segment need more than eight sections"};
    }
    const uint8_t last = static_cast<uint8_t>(31 * 8 + packed[31].size() - 1);
    char what[64];
    std::snprintf(what, sizeof what, "EIT schedule %s 0x%02X of service %u", extended ? "extended" : "basic",
                  table_id, s.id);
    Carousel c{what,
               0x0012, false, table == 0 && !extended ? kEitFirstDaysInterval : kEitLaterDaysInterval,
               0.2 + 0.05 * index + 0.01 * (table + 2 * extended)};
    for (int seg = 0; seg < 32; seg++) {
      const uint8_t segment_last = static_cast<uint8_t>(seg * 8 + packed[seg].size() - 1);
      for (size_t k = 0; k < packed[seg].size(); k++)
        c.bursts.push_back({EitSection(table_id, s, ts, network_id, static_cast<uint8_t>(seg * 8 + k), last,
                                       segment_last, static_cast<uint8_t>(first + 1), packed[seg][k], s.line)});
    }
    out->push_back(std::move(c));
  }
}

// ------------------------------------------------------------------------ TOT, TDT

Carousel TimeTables(const Network& n) {
  Carousel c{"TOT", 0x0014, false, kTotInterval, 0.5};
  // The sections' times are filled when they are sent (see the stream writer); here a template.
  Bytes lto = {'J', 'P', 'N', 0x02, 0x00, 0x00};  // region 0, offset +00:00
  PutMjdTime(&lto, n.start);                     // time of change
  U16(lto, 0x0000);                              // next offset
  const Bytes d = Descriptor(0x58, lto, 1);
  Bytes tot;
  U8(tot, 0x73);
  U16(tot, 0x7000 | (5 + 2 + d.size() + 4));
  PutMjdTime(&tot, n.start);
  U16(tot, 0xF000 | d.size());
  Append(tot, d);
  U32(tot, plat::Crc32Mpeg2(tot.data(), tot.size()));
  std::vector<Bytes> burst = {tot};
  if (n.tdt) {
    Bytes tdt = {0x70, 0x70, 0x05};
    PutMjdTime(&tdt, n.start);
    burst.push_back(tdt);
  }
  c.bursts.push_back(burst);
  return c;
}

// ------------------------------------------------------------------------ CDT, SDTT

void AddLogos(const Network& n, uint16_t network_id, std::vector<Carousel>* out) {
  // One table per download_data_id, its section n carrying the logo of type n, as receivers read
  // it: a type no service of the table gives goes out as an empty logo module, so that the table's
  // sections 0 to the highest type are all there.
  std::map<uint16_t, std::map<uint8_t, const Service*>> by_id;  // download_data_id: type: service
  for (const TransportStream& other : n.streams)
    for (const Service& s : other.services)
      if (s.has_logo && other.network_id == network_id) {
        const uint16_t id = s.logo.download_data_id ? s.logo.download_data_id : s.logo.id;
        auto& types = by_id[id];
        auto it = types.find(s.logo.type);
        if (it == types.end()) types[s.logo.type] = &s;
        else if (it->second->logo.id != s.logo.id || it->second->logo.png != s.logo.png)
          throw Fault{s.logo.line, "download data id " + std::to_string(id) + " already carries another logo of type " +
                                       std::to_string(s.logo.type)};
      }
  if (by_id.empty()) return;
  Carousel c{"CDT", 0x0029, false, kCdtInterval, 0.4};
  for (const auto& entry : by_id) {
    const uint8_t last = entry.second.rbegin()->first;
    const Logo& first = entry.second.begin()->second->logo;
    std::vector<Bytes> burst;
    for (uint8_t type = 0; type <= last; type++) {
      auto it = entry.second.find(type);
      const Logo& logo = it == entry.second.end() ? first : it->second->logo;
      const size_t size = it == entry.second.end() ? 0 : logo.png.size();
      Bytes body;
      U16(body, network_id);
      U8(body, 0x01);  // logo data
      U16(body, 0xF000);
      U8(body, type);
      U16(body, 0xFE00 | logo.id);
      U16(body, 0xF000 | logo.version);
      U16(body, size);
      body.insert(body.end(), logo.png.begin(), logo.png.begin() + static_cast<long>(size));
      burst.push_back(LongSection(0xC8, entry.first, type, last, body, kPrivateMax, logo.line, "the CDT of the logo"));
    }
    c.bursts.push_back(burst);
  }
  out->push_back(std::move(c));
}

// ------------------------------------------------------------------------ logo download

// The compatibility descriptor a receiver's download takes: one descriptor of the set's specifier
// (type 0xFF, data 81 92 82) naming the maker, model and group, with the target version.
Bytes DownloadCompatibility(const Download& d) {
  Bytes one = {0xFF, 0x81, 0x92, 0x82};
  U16(one, static_cast<unsigned>(d.maker << 8 | d.model));
  U16(one, d.target_version & 0x0FFF);  // group 0
  U8(one, 0);                           // no sub-descriptors
  Bytes b;
  U16(b, 2 + 2 + one.size());  // compatibilityDescriptorLength
  U16(b, 1);                   // descriptorCount
  U8(b, 0x01);                 // descriptorType: the system hardware
  U8(b, one.size());
  Append(b, one);
  return b;
}

struct LogoModule {
  uint8_t type;
  Bytes bytes;
};

// The logo modules of the network's services: one per logo type that a service gives, {u8 logo
// type, u16 number of logos, per logo {u16 logo id, u8 number of services, per service {u16
// original network id, u16 TS id, u16 service id}, u16 size, the PNG}}, logos by id.
std::vector<LogoModule> LogoModules(const Network& n, uint16_t network_id, int line) {
  std::map<uint8_t, std::map<uint16_t, std::vector<std::pair<const TransportStream*, const Service*>>>> by_type;
  for (const TransportStream& t : n.streams)
    for (const Service& s : t.services)
      if (s.has_logo && t.network_id == network_id) by_type[s.logo.type][s.logo.id].push_back({&t, &s});
  if (by_type.empty()) throw Fault{line, "logo_modules: no service of the network has a logo"};
  std::vector<LogoModule> out;
  for (const auto& type : by_type) {
    LogoModule m{type.first, {}};
    U8(m.bytes, type.first);
    U16(m.bytes, type.second.size());
    for (const auto& logo : type.second) {
      const Service& first = *logo.second[0].second;
      if (logo.second.size() > 255) throw Fault{first.logo.line, "more than 255 services share a logo"};
      U16(m.bytes, logo.first);
      U8(m.bytes, logo.second.size());
      for (const auto& ts_service : logo.second) {
        const Service& s = *ts_service.second;
        if (s.logo.png != first.logo.png)
          throw Fault{s.logo.line, "logo id " + std::to_string(logo.first) + " of type " + std::to_string(type.first) +
                                       " already carries another logo"};
        U16(m.bytes, ts_service.first->network_id);
        U16(m.bytes, ts_service.first->id);
        U16(m.bytes, s.id);
      }
      U16(m.bytes, first.logo.png.size());
      Append(m.bytes, first.logo.png);
    }
    out.push_back(std::move(m));
  }
  return out;
}

// The carousel component of the service a download announces, or a fault at the download.
const Component& DownloadCarousel(const TransportStream& ts, const Download& d) {
  for (const Service& s : ts.services)
    if (s.id == d.service_id)
      for (const Component& c : s.components)
        if (c.kind == Component::kCarousel) return c;
  throw Fault{d.line, "logo_modules: service " + std::to_string(d.service_id) + " of [ts " + ts.label +
                          "] has no carousel component"};
}

// A module's DDB sections in blocks of 4066 bytes (at least one, so an empty module is announced
// too): each a DownloadDataBlock message of the download, numbered by block.
void DownloadDataBlocks(uint32_t download_id, uint16_t module_id, uint8_t module_version, const Bytes& bytes,
                        int line, const std::string& what, uint8_t section_version, Carousel* ddb) {
  const size_t blocks = std::max<size_t>(1, (bytes.size() + kBlock - 1) / kBlock);
  for (size_t b = 0; b < blocks; b++) {
    const size_t from = b * kBlock, n = std::min(kBlock, bytes.size() - std::min(from, bytes.size()));
    Bytes msg = {0x11, 0x03, 0x10, 0x03};
    U32(msg, download_id);
    Append(msg, {0xFF, 0x00});
    U16(msg, 6 + n);
    U16(msg, module_id);
    Append(msg, {module_version, 0xFF});
    U16(msg, static_cast<unsigned>(b));
    msg.insert(msg.end(), bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + n));
    ddb->bursts.push_back({LongSection(0x3C, module_id, static_cast<uint8_t>(b), static_cast<uint8_t>(blocks - 1), msg,
                                       kPrivateMax, line, what, section_version)});
  }
}

// The modules of a download as a data carousel: the DII with the download's compatibility, each
// module's id its logo type, module version the new version's low byte; DDB blocks of 4066 bytes.
void LogoCarousel(const Download& d, const Component& c, const std::vector<LogoModule>& modules,
                  std::vector<Carousel>* out) {
  const uint8_t version = static_cast<uint8_t>(d.new_version);
  Bytes dii;
  U32(dii, d.download_id);
  U16(dii, kBlock);
  U8(dii, 0);
  U8(dii, 0);
  U32(dii, 0);
  U32(dii, 0);
  Append(dii, DownloadCompatibility(d));
  U16(dii, modules.size());
  const std::string label = "the logo download of line " + std::to_string(d.line);
  Carousel ddb{"DDB of " + label, c.pid, false, kDdbInterval, 0.85};
  for (const LogoModule& m : modules) {
    const size_t blocks = std::max<size_t>(1, (m.bytes.size() + kBlock - 1) / kBlock);
    if (blocks > 256) throw Fault{d.line, "a logo module needs more than 256 blocks"};
    const Bytes info = Descriptor(0x02, Bytes(d.logo_modules.begin(), d.logo_modules.end()), d.line);  // Name
    U16(dii, m.type);
    U32(dii, m.bytes.size());
    U8(dii, version);
    U8(dii, info.size());
    Append(dii, info);
    DownloadDataBlocks(d.download_id, m.type, version, m.bytes, d.line, "a DDB of " + label, version, &ddb);
  }
  U16(dii, 0);  // no private data
  Bytes msg = {0x11, 0x03, 0x10, 0x02};
  U32(msg, 0x80000002);  // transaction id: originator 10 (network)
  Append(msg, {0xFF, 0x00});
  U16(msg, dii.size());
  Append(msg, dii);
  Carousel k{"DII of " + label, c.pid, false, kDiiInterval, 0.8};
  k.bursts.push_back({LongSection(0x3B, 0x0002, 0, 0, msg, kPrivateMax, d.line, "the DII of " + label, 0)});
  out->push_back(std::move(k));
  out->push_back(std::move(ddb));
}

// The SDTT of each maker and model (a content per announcement), and the carousels of the logo
// downloads among them.
void AddDownloads(const Network& n, const TransportStream& ts, uint16_t network_id, std::vector<Carousel>* out) {
  std::map<uint16_t, std::vector<const Download*>> by_model;
  for (const Download& d : ts.downloads) by_model[static_cast<uint16_t>(d.maker << 8 | d.model)].push_back(&d);
  if (by_model.empty()) return;
  Carousel c{"SDTT", 0x0023, false, kSdttInterval, 0.45};
  std::vector<Carousel> carousels;
  for (const auto& entry : by_model) {
    Bytes body;
    U16(body, ts.id);
    U16(body, network_id);
    U16(body, entry.second[0]->service_id);
    U8(body, entry.second.size());
    for (const Download* d : entry.second) {
      std::vector<LogoModule> modules;
      uint8_t component_tag = 0x50;
      uint32_t size = d->size;
      if (!d->logo_modules.empty()) {
        const Component& carousel = DownloadCarousel(ts, *d);
        component_tag = carousel.component_tag;
        modules = LogoModules(n, network_id, d->line);
        if (size == 0)
          for (const LogoModule& m : modules) size += static_cast<uint32_t>(m.bytes.size());
        LogoCarousel(*d, carousel, modules, &carousels);
      }
      Bytes content;  // the download content descriptor
      U8(content, modules.empty() ? 0x08 : 0x18);  // module info with modules, text info
      U32(content, size);
      U32(content, d->download_id);
      U32(content, 0xFFFFFFFF);  // DII time-out
      U24(content, 0x000003);    // leak rate 0, reserved
      U8(content, component_tag);
      if (!modules.empty()) {
        U16(content, modules.size());
        for (const LogoModule& m : modules) {
          const Bytes info = Descriptor(0x02, Bytes(d->logo_modules.begin(), d->logo_modules.end()), d->line);
          U16(content, m.type);
          U32(content, m.bytes.size());
          U8(content, info.size());
          Append(content, info);
        }
      }
      U8(content, 0);  // no private data
      Append(content, {'j', 'p', 'n'});
      Text8(content, d->text, d->line);
      const Bytes desc = Descriptor(0xC9, content, d->line);
      Bytes schedule;
      PutMjdTime(&schedule, d->start);
      PutDuration(schedule, d->duration);
      U16(body, 0x0000 | d->target_version);  // group 0
      U16(body, (d->new_version << 4) | (1 << 2));  // new version, download level 1, version indicator 0
      U16(body, ((schedule.size() + desc.size()) << 4) | 0x0F);
      U16(body, (schedule.size() << 4) | 0x0);
      Append(body, schedule);
      Append(body, desc);
    }
    c.bursts.push_back(
        {LongSection(0xC3, entry.first, 0, 0, body, kPrivateMax, entry.second[0]->line, "the SDTT")});
  }
  out->push_back(std::move(c));
  for (Carousel& k : carousels) out->push_back(std::move(k));
}

// ------------------------------------------------------------------------ caption and superimpose PES

Bytes DataGroup(uint8_t id, const Bytes& data) {
  Bytes g;
  U8(g, id << 2);  // version 0
  U8(g, 0);
  U8(g, 0);
  U16(g, data.size());
  Append(g, data);
  U16(g, plat::Crc16Ccitt(g.data(), g.size()));
  return g;
}

// A caption (private stream 1, synchronised, with a PTS filled when sent) or superimpose (private
// stream 2, asynchronous) PES packet holding one data group.
Bytes CaptionPes(bool caption, const Bytes& group) {
  Bytes pes = {0x00, 0x00, 0x01, static_cast<uint8_t>(caption ? 0xBD : 0xBF), 0, 0};
  if (caption) Append(pes, {0x84, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01});  // PTS 0 for now
  Append(pes, {static_cast<uint8_t>(caption ? 0x80 : 0x81), 0xFF, 0xF0});
  Append(pes, group);
  pes[4] = static_cast<uint8_t>((pes.size() - 6) >> 8);
  pes[5] = static_cast<uint8_t>(pes.size() - 6);
  return pes;
}

Carousel Captions(const Service& s, const Component& c, const std::string& text, int index) {
  const bool caption = c.kind == Component::kCaption;
  Bytes management = {0x3F, 0x01, 0x10, 'j', 'p', 'n', 0x80};  // one language, 960x540 horizontal, 8-unit code
  U24(management, 0);
  Bytes unit = {0x0C, 0x1C, 0x40 + 9, 0x40 + 2};  // clear screen, position row 9 column 2
  Append(unit, Coded(text));
  Bytes statement = {0x3F};
  U24(statement, 5 + unit.size());
  Append(statement, {0x1F, 0x20});
  U24(statement, unit.size());
  Append(statement, unit);
  Carousel k{std::string(caption ? "captions" : "superimposed text") + " of service " + std::to_string(s.id), c.pid,
             true, caption ? kCaptionInterval : kSuperimposeInterval, 0.6 + 0.02 * index};
  k.pts_delay = caption ? 0.3 : 0;
  k.bursts.push_back({CaptionPes(caption, DataGroup(0x00, management))});
  k.bursts.push_back({CaptionPes(caption, DataGroup(0x01, statement))});
  return k;
}

// ------------------------------------------------------------------------ data carousel

void DataCarousel(const Service& s, const Component& c, std::vector<Carousel>* out, int index) {
  Bytes dii;
  U32(dii, s.download_id);
  U16(dii, kBlock);
  U8(dii, 0);
  U8(dii, 0);
  U32(dii, 0);
  U32(dii, 0);
  U16(dii, 0);  // no compatibility descriptor
  U16(dii, s.carousel.size());
  Carousel ddb{"DDB of service " + std::to_string(s.id), c.pid, false, kDdbInterval, 0.75 + 0.02 * index};
  for (size_t m = 0; m < s.carousel.size(); m++) {
    const CarouselFile& f = s.carousel[m];
    const size_t blocks = std::max<size_t>(1, (f.bytes.size() + kBlock - 1) / kBlock);
    if (blocks > 256) throw Fault{c.line, f.name + " needs more than 256 blocks"};
    Bytes info = Descriptor(0x02, Bytes(f.name.begin(), f.name.end()), c.line);  // Name
    Append(info, Descriptor(0x01, Bytes(f.type.begin(), f.type.end()), c.line));  // Type
    if (f.compressed) {
      Bytes compression = {0x00};  // compression_type: zlib
      U32(compression, f.original_size);
      Append(info, Descriptor(0xC2, compression, c.line));  // Compression Type
    }
    if (info.size() > 255) throw Fault{c.line, f.name + ": the module information would pass 255 bytes"};
    U16(dii, f.module_id);
    U32(dii, f.bytes.size());
    U8(dii, 1);
    U8(dii, info.size());
    Append(dii, info);
    DownloadDataBlocks(s.download_id, f.module_id, 1, f.bytes, c.line, "a DDB", kVersion, &ddb);
  }
  U16(dii, 0);  // no private data
  Bytes msg = {0x11, 0x03, 0x10, 0x02};
  U32(msg, 0x80000002);  // transaction id: originator 10 (network), as the ARIB profile has it
  Append(msg, {0xFF, 0x00});
  U16(msg, dii.size());
  Append(msg, dii);
  Carousel k{"DII of service " + std::to_string(s.id), c.pid, false, kDiiInterval, 0.7 + 0.02 * index};
  // A DII section's version number is 0 (its module versions are in the message).
  k.bursts.push_back({LongSection(0x3B, 0x0002, 0, 0, msg, kPrivateMax, c.line, "the DII", 0)});
  out->push_back(std::move(k));
  out->push_back(std::move(ddb));
}

void Build(const Network& n, const TransportStream& ts, std::vector<Carousel>* out) {
  const uint16_t network_id = ts.network_id;
  out->push_back(Pat(ts));
  out->push_back(Cat());
  for (size_t i = 0; i < ts.services.size(); i++) out->push_back(Pmt(ts.services[i], static_cast<int>(i)));
  // The streams of this network (this one first): the NIT lists them, the SDT other describes them.
  std::vector<const TransportStream*> all = {&ts};
  for (const TransportStream& t : n.streams)
    if (&t != &ts && t.network_id == ts.network_id && t.system == ts.system) all.push_back(&t);
  out->push_back(Nit(n, ts, all));
  Carousel sdt{"SDT", 0x0011, false, kSdtInterval, 0.04};
  std::vector<Bytes> burst = {SdtSection(0x42, network_id, ts)};
  for (const TransportStream* other : all)
    if (other != &ts) burst.push_back(SdtSection(0x46, network_id, *other));
  sdt.bursts.push_back(burst);
  out->push_back(std::move(sdt));
  out->push_back(Bit(n, network_id));
  if (!n.notices.empty()) out->push_back(Nbit(n, network_id));
  if (!n.descriptions.empty()) {
    Carousel ldt{"LDT", 0x0025, false, kLdtInterval, 0.095};
    AddLdt(n, network_id, ts, &ldt);
    out->push_back(std::move(ldt));
  }
  for (size_t i = 0; i < ts.services.size(); i++) {
    const Service& s = ts.services[i];
    if (s.eit_pf) out->push_back(EitPf(n, s, ts, network_id, static_cast<int>(i)));
    if (s.eit_schedule) {
      EitSchedule(n, s, ts, network_id, false, static_cast<int>(i), out);
      EitSchedule(n, s, ts, network_id, true, static_cast<int>(i), out);
    }
  }
  out->push_back(TimeTables(n));
  AddLogos(n, network_id, out);
  AddDownloads(n, ts, network_id, out);
  for (size_t i = 0; i < ts.services.size(); i++) {
    const Service& s = ts.services[i];
    for (const Component& c : s.components) {
      if (c.kind == Component::kCaption && !s.caption_text.empty())
        out->push_back(Captions(s, c, s.caption_text, static_cast<int>(i)));
      if (c.kind == Component::kSuperimpose && !s.superimpose_text.empty())
        out->push_back(Captions(s, c, s.superimpose_text, static_cast<int>(i)));
      if (c.kind == Component::kCarousel && !s.carousel.empty()) DataCarousel(s, c, out, static_cast<int>(i));
    }
  }
}

}  // namespace

void PutMjdTime(Bytes* out, JstTime t) {
  const int64_t days = t >= 0 ? t / kDay : (t - kDay + 1) / kDay;
  const int64_t seconds = t - days * kDay;
  U16(*out, static_cast<unsigned>(days + 40587));
  U8(*out, Bcd(static_cast<unsigned>(seconds / 3600)));
  U8(*out, Bcd(static_cast<unsigned>(seconds / 60 % 60)));
  U8(*out, Bcd(static_cast<unsigned>(seconds % 60)));
}

void SetPts(Bytes* pes, uint64_t pts) {
  if (pes->size() < 14 || (*pes)[3] != 0xBD) return;
  uint8_t* p = pes->data() + 9;
  p[0] = static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E));
  p[1] = static_cast<uint8_t>(pts >> 22);
  p[2] = static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE));
  p[3] = static_cast<uint8_t>(pts >> 7);
  p[4] = static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE));
}

bool BuildCarousels(const Network& network, const TransportStream& ts, std::vector<Carousel>* out, std::string* error) {
  std::vector<Carousel> carousels;
  try {
    Build(network, ts, &carousels);
  } catch (const Fault& f) {
    *error = "line " + std::to_string(f.line) + ": " + f.what;
    return false;
  }
  *out = std::move(carousels);
  return true;
}

}  // namespace tsgen
