#include "epgdump.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>
#include <set>

#include "APP_language.h"
#include "Utility.h"
#include "corv_base.h"
#include "corv_epg.h"
#include "corv_si.h"
#include "kshim/control.h"
#include "ozmo.h"
#include "platform/files.h"
#include "sim/board.h"
#include "sim/channel_map.h"
#include "sim/demux.h"
#include "sim/ts_source.h"
#include "tablefeed.h"
#include "tsfilter.h"

namespace epgdump {

// The stream's current service, channel and network, and the services its EIT names (service id:
// transport stream id), read by the selection and satellite-database stand-ins (neighbours.cpp).
uint16_t g_current_service;
int g_chan;
int g_network;
std::map<uint16_t, uint16_t> g_services;

namespace {

using Bytes = std::vector<uint8_t>;

// How long one play of the stream may take.
constexpr int kPlayLimitMs = 3600 * 1000;
// Sections delivered before the play waits for the SI library to handle them, and the file read
// window of a play: small, since each of its pages costs a page fault the first time the window
// is filled (tens of microseconds each on a virtual machine).
constexpr size_t kSettleSections = 8;
constexpr size_t kReadWindow = size_t(64) << 10;

// The section-filter pools of the simulated board (as the SI library's own tests load them).
const char kPools[] =
    "tablefeed_phyaddr=0x2000000 tablefeed_size=0x26000 SECOutputL_num=4 SECOutputL_size=0x4000 "
    "SECOutputM_num=8 SECOutputM_size=0x1000 SECOutputS_num=16 SECOutputS_size=0x400 "
    "SECBlock4KFilter_num=2 SECBlock4KFilter_size=0x4000 SECBlock1KFilter_num=2 SECBlock1KFilter_size=0x1000";

// Whole sections into packets of one PID.
void Packetize(const Bytes& section, uint16_t pid, uint8_t* cc, Bytes* ts) {
  size_t at = 0;
  bool first = true;
  while (at < section.size()) {
    uint8_t p[188];
    std::memset(p, 0xFF, sizeof p);
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>((first ? 0x40 : 0) | (pid >> 8));
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>(0x10 | (*cc & 0x0F));
    *cc = static_cast<uint8_t>(*cc + 1);
    size_t room = 184, o = 4;
    if (first) {
      p[o++] = 0;
      room--;
    }
    const size_t n = std::min(room, section.size() - at);
    std::memcpy(p + o, section.data() + at, n);
    at += n;
    first = false;
    ts->insert(ts->end(), p, p + 188);
  }
}

std::string Bcd2(uint8_t v) {
  char b[3] = {static_cast<char>('0' + (v >> 4)), static_cast<char>('0' + (v & 0x0F)), 0};
  return b;
}

void AppendUtf8(std::string* s, uint32_t c) {
  if (c < 0x80) {
    s->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s->push_back(static_cast<char>(0xC0 | c >> 6));
    s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s->push_back(static_cast<char>(0xE0 | c >> 12));
    s->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s->push_back(static_cast<char>(0xF0 | c >> 18));
    s->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One copied event: the header and its flat items.
Line EventLine(uint16_t service_id, char kind, const uint8_t* header, const uint8_t* items) {
  auto pair_num = [&](int k) { return header[EPG_HDR_PAIR_NUM(k)]; };
  auto offset = [&](int kind_wanted) {
    uint32_t at = 0;
    for (int k = 0; k < kind_wanted; k++) {
      uint32_t size;
      std::memcpy(&size, header + EPG_HDR_PAIR_SIZE(k), 4);
      at += size;
    }
    return at;
  };
  Line l;
  l.service_id = service_id;
  l.kind = kind;
  const uint8_t* ei = items;
  std::memcpy(&l.event_id, ei + EPG_EI_EVENT_ID, 2);
  AribDateTime t = {};
  _si_Arib_MJD_JTCtoDateTime(ei + EPG_EI_START_TIME, &t);
  char start[32];
  std::snprintf(start, sizeof start, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.min, t.sec);
  l.start = start;
  l.duration = Bcd2(ei[EPG_EI_DURATION]) + ":" + Bcd2(ei[EPG_EI_DURATION + 1]) + ":" + Bcd2(ei[EPG_EI_DURATION + 2]);
  if (pair_num(EPG_KIND_SHORT_EVENT)) {
    const uint8_t* se = items + offset(EPG_KIND_SHORT_EVENT);
    l.title = ToUtf8(se + EPG_SE_NAME, se[EPG_SE_NAME_LEN]);
    l.text = ToUtf8(se + EPG_SE_TEXT, se[EPG_SE_TEXT_LEN]);
  }
  if (pair_num(EPG_KIND_CONTENT)) {
    const uint8_t* ct = items + offset(EPG_KIND_CONTENT);
    for (int i = 0; i < std::min<int>(ct[EPG_CT_COUNT], EPG_CT_MAX_ENTRIES); i++)
      l.genres.push_back(static_cast<uint8_t>(ct[EPG_CT_ENTRIES + 4 * i] << 4 | ct[EPG_CT_ENTRIES + 4 * i + 1]));
  }
  return l;
}

// The board and the libraries on it, brought down in reverse.
class Path {
 public:
  bool Up(FILE* err) {
    kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
    sim::SetChipIdRegister(0x8900);
    if (!model_.Attach()) {
      std::fprintf(err, "epgdump: the demultiplexer registers are taken\n");
      return false;
    }
    if (kshim::Insmod(kshim_module_tsfilter(), kPools) != 0) {
      std::fprintf(err, "epgdump: tsfilter did not load\n");
      return false;
    }
    driver_ = true;
    source_.reset(new sim::TsSource(model_));
    source_->SetPids({0x12});  // the EIT's: the only one the tool's filters watch
    // The stream plays as a broadcast reaches the set: the sections are handled as they come, a few
    // at a time, far fewer than the table queue and the filters' buffers hold (the table queue is
    // served in order, so a mark passed means every section before it was).
    source_->SetSettle({[](uint32_t* mark) { return Corv_Si_Arib_PostTableMark(mark) == SI_OK; },
                        [](uint32_t mark) { return Corv_Si_Arib_TableMarkPassed(mark) == 1; },
                        &Corv_Si_Arib_TableMarkPoint(), kSettleSections});
    if (CorVeltraRegMap() != 0 || Corv_Tablefeed_StartTS(0, 0) != TABLEFEED_OK ||
        Corv_Tablefeed_Init(0) != TABLEFEED_OK) {
      std::fprintf(err, "epgdump: the section filter library did not start\n");
      return false;
    }
    tablefeed_ = true;
    Corv_Si_Arib_Init();
    si_ = true;
    return true;
  }
  // The stream is read from the file in blocks while it plays; every play starts at its beginning.
  // The window is small enough to stay in the processor's cache between the read and the feed.
  bool Open(const std::string& file) { return source_->Open(file, kReadWindow); }
  bool Play() {
    source_->Stop();
    source_->Rewind();
    if (!source_->Start(sim::TsSource::Pace::kSettled) || !source_->WaitFinished(kPlayLimitMs)) return false;
    if (source_->ReadFailed()) return false;
    source_->Stop();
    model_.WaitIdle([] { return false; });
    // The table queue is served in order: once a flush posted now is done, every section was handled.
    return Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE) == SI_OK;
  }
  ~Path() {
    if (source_) source_->Stop();
    if (si_) Corv_Si_Arib_Exit();
    if (tablefeed_) Corv_Tablefeed_Exit(0);
    if (driver_) kshim::Rmmod("tsfilter");
    // The watchdog the libraries' threads registered with: its monitor thread is joined too.
    Corv_Utility_Mont_Stop();
  }

 private:
  sim::DemuxModel model_;
  std::unique_ptr<sim::TsSource> source_;
  bool driver_ = false, tablefeed_ = false, si_ = false;
};

}  // namespace

std::string ToUtf8(const uint8_t* text, size_t length) {
  if (!length) return "";
  std::vector<char> euc(APP_LANG_BUFFER_SIZE, 0);
  const int n = App_lang_converter_with_return_buff(text, static_cast<unsigned>(length), euc.data(), 1);
  if (n <= 0) return "";
  std::vector<unsigned short> units(static_cast<size_t>(n));
  const int count = Convert2Unicode(euc.data(), 5, units.data(), static_cast<unsigned>(n));
  std::string out;
  for (int i = 0; i < count; i++) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c) AppendUtf8(&out, c);
  }
  return out;
}

void Usage(FILE* err) {
  std::fprintf(err,
               "usage: epgdump [--sections] [--json] [--chan N] [--network NET] FILE\n"
               "       epgdump [--json] --map MAP CHANNEL\n"
               "  FILE          a transport stream (or, with --sections, whole sections back to back)\n"
               "  --sections    the file holds sections: the EIT ones are played on PID 0x12\n"
               "  --json        one JSON array of event objects in place of the lines\n"
               "  --chan N      the physical channel the stream is filed under (default 13)\n"
               "  --network NET bs, cs or terrestrial (default: from the stream's NIT, else its EIT)\n"
               "  --map MAP     play the stream of the channel CHANNEL (its label) of the channel map MAP\n"
               "                (tsgen's channels.map): a terrestrial one under its UHF channel number\n");
}

bool ParseArguments(int argc, char** argv, Options* o, FILE* err) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--sections") {
      o->sections = true;
    } else if (a == "--json") {
      o->json = true;
    } else if (a == "--map" && i + 1 < argc) {
      o->map = argv[++i];
    } else if (a == "--network" && i + 1 < argc) {
      const std::string n = argv[++i];
      o->network = n == "terrestrial" ? kTerrestrial : n == "bs" ? kBs : n == "cs" ? kCs : -2;
      if (o->network == -2) {
        std::fprintf(err, "epgdump: a network is bs, cs or terrestrial\n");
        return false;
      }
    } else if (a == "--chan" && i + 1 < argc) {
      o->chan_given = true;
      o->chan = std::atoi(argv[++i]);
      if (o->chan < 0 || o->chan > 255) {
        std::fprintf(err, "epgdump: a channel is 0 to 255\n");
        return false;
      }
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(err, "epgdump: unknown option %s\n", a.c_str());
      return false;
    } else if (o->file.empty()) {
      o->file = a;
    } else {
      std::fprintf(err, "epgdump: one file only\n");
      return false;
    }
  }
  if (o->file.empty()) {
    std::fprintf(err, o->map.empty() ? "epgdump: no file given\n" : "epgdump: no channel given\n");
    return false;
  }
  if (!o->map.empty() && (o->sections || o->chan_given || o->network >= 0)) {
    std::fprintf(err, "epgdump: a channel of a map is a stream on its own channel and network (no --sections, --chan "
                      "or --network)\n");
    return false;
  }
  return true;
}

bool MapChannel(const std::string& map, const std::string& label, std::string* file, int* chan, int* network,
                std::string* error) {
  sim::ChannelMap channels;
  if (!channels.Load(map, error)) return false;
  for (const sim::ChannelMapEntry& e : channels.channels()) {
    if (e.name != label) continue;
    if (e.system == sim::DeliverySystem::kBs || e.system == sim::DeliverySystem::kCs) {
      *file = e.file;
      *network = e.system == sim::DeliverySystem::kBs ? kBs : kCs;
      return true;
    }
    if (e.system != sim::DeliverySystem::kTerrestrial) {
      *error = label + " is an " + sim::DeliverySystemName(e.system) + " channel; only digital channels play";
      return false;
    }
    // UHF 13 to 62: 473.143 MHz and 6 MHz apart.
    constexpr int64_t kUhf13Khz = 473143, kStepKhz = 6000;
    const int64_t from13 = static_cast<int64_t>(e.frequency_khz) - kUhf13Khz;
    const int64_t steps = (from13 + kStepKhz / 2) / kStepKhz;
    if (from13 < -kStepKhz / 2 || steps > 49 || std::llabs(from13 - steps * kStepKhz) > 250) {
      *error = label + " at " + std::to_string(e.frequency_khz) + " kHz is not a UHF channel";
      return false;
    }
    *file = e.file;
    *chan = static_cast<int>(13 + steps);
    *network = kTerrestrial;
    return true;
  }
  *error = map + ": no channel " + label;
  return false;
}

void ReportDamage(const Damage& d, FILE* err) {
  const struct {
    uint64_t count;
    const char* what;
  } kinds[] = {
      {d.sync, "packets without their sync byte or cut short"},
      {d.transport, "packets marked with a transport error"},
      {d.continuity, "continuity breaks on the EIT PID (the section being assembled lost)"},
      {d.length, "EIT sections refused by their length"},
      {d.crc, "EIT sections refused by their CRC"},
      {d.cut, "EIT sections cut by the end of the file"},
  };
  for (const auto& k : kinds)
    if (k.count) std::fprintf(err, "epgdump: damage: %llu %s\n", static_cast<unsigned long long>(k.count), k.what);
}

namespace {

// The input block by block: false (with the reason on `err`) when it failed before its end.
template <typename Take>
bool ReadBlocks(plat::BlockReader& in, const std::string& name, FILE* err, Take take) {
  constexpr size_t kBlock = size_t(64) << 10;  // small: each page is a page fault the first time
  std::unique_ptr<uint8_t[]> block(new uint8_t[kBlock]);
  for (;;) {
    const size_t n = in.Read(block.get(), kBlock);
    if (n && !take(block.get(), n)) return false;
    if (n < kBlock) break;
  }
  if (in.Failed()) {
    std::fprintf(err, "epgdump: reading %s failed\n", name.c_str());
    return false;
  }
  return true;
}

// Whole sections of a file of sections, the EIT ones packetized on PID 0x12 into `out`; a section
// longer than the rest of the file is cut by its end.
bool PacketizeSections(plat::BlockReader& in, const std::string& name, plat::SpoolFile* out, Damage* damage, FILE* err) {
  Bytes pending, ts;  // the start of a section the next block finishes; packets of a block
  uint8_t cc = 0;
  bool written = true;
  const bool read = ReadBlocks(in, name, err, [&](const uint8_t* data, size_t n) {
    pending.insert(pending.end(), data, data + n);
    size_t i = 0;
    while (i + 3 <= pending.size()) {
      const size_t length = 3u + (((pending[i + 1] & 0x0F) << 8) | pending[i + 2]);
      if (i + length > pending.size()) break;
      if (pending[i] >= 0x4E && pending[i] <= 0x6F)
        Packetize(Bytes(pending.begin() + i, pending.begin() + i + length), 0x12, &cc, &ts);
      i += length;
    }
    pending.erase(pending.begin(), pending.begin() + i);
    written = out->Write(ts.data(), ts.size());
    ts.clear();
    return written;
  });
  if (!pending.empty()) damage->cut++;
  if (!written) {
    std::fprintf(err, "epgdump: writing the temporary file failed\n");
    return false;
  }
  return read;
}

// An input that cannot be read twice (a pipe) copied into `out` as it comes.
bool CopyInput(plat::BlockReader& in, const std::string& name, plat::SpoolFile* out, FILE* err) {
  bool written = true;
  const bool read =
      ReadBlocks(in, name, err, [&](const uint8_t* data, size_t n) { return written = out->Write(data, n); });
  if (!written) {
    std::fprintf(err, "epgdump: writing the temporary file failed\n");
    return false;
  }
  return read;
}

// The present and following events of one service, copied out of the engine's store.
void PresentAndFollowing(int network, bool other, uint16_t tsid, uint16_t sid, uint8_t* area, std::vector<Line>* out) {
  uint8_t info[2 * EPG_EVENT_HEADER_SIZE];
  auto get_info = [&] {
    if (network == kBs) return Corv_Base_BSEitpfGetInfoSize(tsid, sid, info);
    if (network == kCs) return Corv_Base_CSEitpfGetInfoSize(tsid, sid, info);
    return Corv_Base_EitpfGetInfoSize(0, sid, info);
  };
  auto copy = [&](uint8_t present, uint8_t following) {
    uint32_t size = EPG_STORAGE_SIZE;
    if (network == kBs) return Corv_Base_BSEitpfDatacopy(area, &size, tsid, sid, present, following);
    if (network == kCs) return Corv_Base_CSEitpfDatacopy(area, &size, tsid, sid, present, following);
    return Corv_Base_EitpfDatacopy(area, &size, sid, present, following);
  };
  if (get_info() != 0) return;
  if (info[EPG_HDR_PAIR_NUM(0)] && copy(1, 0) == 0) out->push_back(EventLine(sid, other ? 'P' : 'p', info, area));
  if (info[EPG_EVENT_HEADER_SIZE + EPG_HDR_PAIR_NUM(0)] && copy(0, 1) == 0)
    out->push_back(EventLine(sid, other ? 'F' : 'f', info + EPG_EVENT_HEADER_SIZE, area));
}

// The stored schedule of one service: eight days of 3-hour segments, one event a call.
void Schedule(int network, bool other, int chan, uint16_t tsid, uint16_t sid, uint8_t* area, std::vector<Line>* out) {
  g_current_service = sid;
  for (int16_t day = 1; day <= 8; day++) {
    for (int16_t hour = 0; hour < 24; hour += 3) {
      uint8_t more = 0;
      uint8_t header[EPG_EVENT_HEADER_SIZE];
      for (;;) {
        int r;
        if (network == kBs) r = Corv_Base_BSEitTVServiceParse(area, tsid, sid, day, hour, 1, &more, header);
        else if (network == kCs) r = Corv_Base_CSEitTVServiceParse(area, tsid, sid, day, hour, 1, &more, header);
        else r = Corv_Base_EitTVServiceParse(area, static_cast<uint32_t>(chan), sid, day, hour, 1, &more, header);
        if (r != 0) break;
        out->push_back(EventLine(sid, other ? 'S' : 's', header, area));
        if (!more) break;
      }
    }
  }
}

const char* NetworkName(int network) {
  return network == kBs ? "BS" : network == kCs ? "CS" : "terrestrial";
}

}  // namespace

int Collect(const Options& given, std::vector<Line>* lines, FILE* err) {
  Options options = given;
  if (!options.map.empty()) {
    std::string error;
    if (!MapChannel(given.map, given.file, &options.file, &options.chan, &options.network, &error)) {
      std::fprintf(err, "epgdump: %s\n", error.c_str());
      return 1;
    }
  }
  // The stream is read several times (a first look, then a play for each service's present and
  // following events), each time in blocks. An input that cannot be read again (a pipe), and the
  // packets made from a file of sections, are first written to a temporary file.
  plat::BlockReader in;
  if (!in.Open(options.file)) {
    std::fprintf(err, "epgdump: cannot read %s\n", options.file.c_str());
    return 1;
  }
  Damage damage;
  plat::SpoolFile spool;
  std::string stream = options.file;
  if (options.sections || !in.Rewind()) {
    if (!spool.Make()) {
      std::fprintf(err, "epgdump: no temporary file under %s\n", plat::SpoolFile::Folder().c_str());
      return 1;
    }
    const bool copied = options.sections ? PacketizeSections(in, options.file, &spool, &damage, err)
                                         : CopyInput(in, options.file, &spool, err);
    if (!copied) return 1;
    in.Close();
    stream = spool.path();
    if (!in.Open(stream)) {
      std::fprintf(err, "epgdump: cannot read the temporary file\n");
      return 1;
    }
  }
  const Survey survey = SurveyInput(in, &damage);
  if (in.Failed()) {
    std::fprintf(err, "epgdump: reading %s failed\n", options.file.c_str());
    return 1;
  }
  in.Close();
  ReportDamage(damage, err);
  if (survey.eit_sections == 0) {
    if (damage.Any())
      std::fprintf(err, "epgdump: no EIT section of %s could be read: the damage above refused them\n",
                   options.file.c_str());
    else
      std::fprintf(err, "epgdump: %s carries no EIT\n", options.file.c_str());
    return 1;
  }

  // The network: as asked, else the NIT's, else the EIT's own original network.
  int network = options.network;
  if (network < 0) network = NetworkOfId(survey.nit_network_id);
  if (network < 0) network = NetworkOfId(survey.eit_network_id);
  if (network < 0) network = NetworkOfId(survey.other_network_id);
  if (network < 0) network = kTerrestrial;
  const bool satellite = network != kTerrestrial;

  // The services to read: (other stream, service id) with their transport stream. A terrestrial set
  // keeps only its own stream's events; BS and CS sets keep the other streams' too.
  std::map<std::pair<bool, uint16_t>, uint16_t> services;
  for (const auto* set : {&survey.pf, &survey.schedule})
    for (const ServiceKey& k : *set) services[{false, k.second}] = k.first;
  std::set<uint16_t> left_out;
  for (const auto* set : {&survey.pf_other, &survey.schedule_other}) {
    for (const ServiceKey& k : *set) {
      if (!satellite) left_out.insert(k.second);
      else if (!services.count({false, k.second})) services[{true, k.second}] = k.first;
    }
  }
  if (!left_out.empty())
    std::fprintf(err, "epgdump: the EIT of other streams (%zu services) left out: a terrestrial set keeps only its own "
                      "stream's events\n", left_out.size());
  if (services.empty()) {
    std::fprintf(err, "epgdump: %s carries no EIT of the actual stream\n", options.file.c_str());
    return 1;
  }
  if (survey.earliest.empty()) {
    std::fprintf(err, "epgdump: the EIT sections of %s hold no event\n", options.file.c_str());
    return 1;
  }

  g_chan = options.chan;
  g_network = network;
  g_services.clear();
  for (const auto& s : services) g_services[s.first.second] = s.second;
  Path path;
  if (!path.Up(err)) return 1;
  if (!path.Open(stream)) {
    std::fprintf(err, "epgdump: cannot read %s\n", options.file.c_str());
    return 1;
  }
  Corv_Si_Arib_SetAribDigitalType(network);
  AribDateTime date = {};
  _si_Arib_MJD_JTCtoDateTime(survey.earliest.data(), &date);
  Corv_Si_Arib_SetCurrentDate(0, date.year, date.month, date.day, date.hour, 0);
  std::vector<int> tables = {0x50, 0x58, 0x51, 0x59};
  if (satellite) tables.insert(tables.end(), {0x60, 0x61, 0x68, 0x69});
  for (int table : tables)
    if (Corv_Si_Arib_StartEitSchFilter(options.chan, 0x12, 0xFFFF, table) != SI_OK)
      std::fprintf(err, "epgdump: no section filter for the schedule table 0x%02x: its events are left out\n", table);
  if (satellite && !survey.pf_other.empty()) _prgArib_EitOtherpfFiltering();
  // The engine's present/following filter of the stream's own services takes one at a time. The
  // first play stores the whole schedule: the later ones play without its filters.
  bool played = false;
  for (const ServiceKey& k : survey.pf) {
    g_current_service = k.second;
    Epgpffilter_flag = 0;
    _prgArib_EitpfFiltering();
    if (!path.Play()) {
      std::fprintf(err, "epgdump: the stream did not play\n");
      return 1;
    }
    if (!played) {
      for (int type : {SI_EIT_SCH, SI_EIT_SCH_EXT, SI_EIT_SCH_OTHER, SI_EIT_SCH_OTHER_EXT})
        Corv_Si_Arib_StopEitSchFilter(type);
    }
    played = true;
    _prgArib_EitpfafterParse(satellite ? k.first : 0, k.second, 0x4E, static_cast<uint32_t>(network));
  }
  if (!played && !path.Play()) {
    std::fprintf(err, "epgdump: the stream did not play\n");
    return 1;
  }
  if (satellite)
    for (const ServiceKey& k : survey.pf_other)
      if (!services.count({false, k.second}))
        _prgArib_EitpfafterParse(k.first, k.second, 0x4F, static_cast<uint32_t>(network));

  std::vector<uint8_t> area(EPG_STORAGE_SIZE);
  size_t other_lines = 0, pf_without_event = 0;
  for (const auto& s : services) {
    const bool other = s.first.first;
    const uint16_t sid = s.first.second, tsid = s.second;
    const size_t before = lines->size();
    PresentAndFollowing(network, other, tsid, sid, area.data(), lines);
    const std::set<ServiceKey>& pf = other ? survey.pf_other : survey.pf;
    if (lines->size() == before && pf.count({tsid, sid})) pf_without_event++;
    Schedule(network, other, options.chan, tsid, sid, area.data(), lines);
    if (other) other_lines += lines->size() - before;
  }
  if (pf_without_event)
    std::fprintf(err, "epgdump: the present/following sections of %zu services gave no event (the engine keeps a "
                      "service's pair from its present section on)\n", pf_without_event);
  if (other_lines)
    std::fprintf(err, "epgdump: %zu events of other streams of the %s network (kinds P, F, S)\n", other_lines,
                 NetworkName(network));
  if (lines->empty()) {
    std::fprintf(err, "epgdump: no event of %s could be read%s\n", options.file.c_str(),
                 damage.Any() ? " (damage above)" : "");
    return 1;
  }
  return 0;
}

namespace {
std::string JsonString(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
}
// Tabs and newlines of a text field would break the line format.
std::string Field(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}
}  // namespace

void Print(const std::vector<Line>& lines, bool json, FILE* out) {
  if (json) std::fprintf(out, "[");
  bool first = true;
  for (const Line& l : lines) {
    std::string genres;
    for (uint8_t g : l.genres) {
      char b[8];
      std::snprintf(b, sizeof b, "%s%02x", genres.empty() ? "" : ",", g);
      genres += b;
    }
    if (json) {
      std::string list;
      for (uint8_t g : l.genres) list += (list.empty() ? "" : ",") + std::to_string(g);
      std::fprintf(out,
                   "%s\n{\"service_id\":%u,\"kind\":\"%c\",\"event_id\":%u,\"start\":\"%s\",\"duration\":\"%s\","
                   "\"genres\":[%s],\"title\":%s,\"text\":%s}",
                   first ? "" : ",", l.service_id, l.kind, l.event_id, l.start.c_str(), l.duration.c_str(),
                   list.c_str(), JsonString(l.title).c_str(), JsonString(l.text).c_str());
    } else {
      std::fprintf(out, "%04x\t%c\t%04x\t%s\t%s\t%s\t%s\t%s\n", l.service_id, l.kind, l.event_id, l.start.c_str(),
                   l.duration.c_str(), genres.empty() ? "-" : genres.c_str(), Field(l.title).c_str(),
                   Field(l.text).c_str());
    }
    first = false;
  }
  if (json) std::fprintf(out, "\n]\n");
}

}  // namespace epgdump
