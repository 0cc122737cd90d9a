/*
 * Plays the SI library for the engine under test and records what the engine does with it. The
 * fake calls take their answers and refusals from the global g_si when they are called, and the
 * starts, stops and flushes leave a line of text there, so a test steers them just by writing to
 * g_si. Events go the other way: Record copies their bytes into g_raised, and RaisedOf picks them
 * out by code. SetUp must run before the engine is used, and TearDown takes the fakes out again.
 */
#include "epg_fakes.h"

#include <cstdio>

namespace epgtest {

FakeSi g_si;
std::vector<Raised> g_raised;

namespace {

std::string Line(const char* fmt, int a, int b = -1, int c = -1) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// The callback is given no length, so the event code decides how many bytes Record copies. A size
// above that of the raised payload would read past its end.
size_t EventSize(uint32_t event) {
  switch (event) {
    case TV_ARIB_NOTIFY_EITPF_UPDATE_INDEX: return 240;
    case TV_ARIB_NOTIFY_SERVICE_DISABLE_INDEX: return 6;
    default: return 8;
  }
}

int32_t Record(uint32_t event, void* data) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  g_raised.push_back({event, Bytes(p, p + EventSize(event))});
  return 0;
}

epg::SiOps FakeOps() {
  epg::SiOps o = epg::RealSiOps();
  o.StartSecFilter = [](int chan, int type, SiFilterSpec* settings, SiFilterPattern* pattern) {
    // The labels show which pattern bytes matter: byte 6 is the section number, bytes 3 and 4 the
    // service id, high byte first, so 0x04 0x08 prints as sid=0408.
    g_si.calls.push_back(Line("StartSecFilter %d %d 0x%02x", chan, type, pattern->pattern[0]) +
                         Line(" sec=%d sid=%04x cycle=%d", pattern->pattern[6],
                              pattern->pattern[3] << 8 | pattern->pattern[4], static_cast<int>(settings->isCycle)));
    // The count goes up after the comparison, so 1 refuses the second call and the default -1
    // refuses none.
    return g_si.start_sec_calls++ == g_si.fail_start_sec_call ? SI_ERR_NO_FILTER : SI_OK;
  };
  o.StopEitPfFilter = [](int chan, int table) {
    g_si.calls.push_back(Line("StopEitPfFilter %d 0x%02x", chan, table));
    return g_si.refused_pf_stops.count(table) ? SI_ERR_BAD_ARGUMENT : SI_OK;
  };
  o.StartEitSchFilter = [](int chan, int pid, int service, int table) {
    g_si.calls.push_back(Line("StartEitSchFilter %d 0x%02x", chan, table) + Line(" pid=%d sid=%04x", pid, service));
    return g_si.refused_sch_tables.count(table) ? SI_ERR_NO_FILTER : SI_OK;
  };
  o.StopEitSchFilter = [](int type) {
    g_si.calls.push_back(Line("StopEitSchFilter %d", type));
    return g_si.refused_stop_types.count(type) ? SI_ERR_BAD_ARGUMENT : SI_OK;
  };
  o.FlushSectionData = [](int chan, int type) {
    g_si.calls.push_back(Line("FlushSectionData %d %d", chan, type));
    return SI_OK;
  };
  o.SetFastEITParse = [](int on) {
    g_si.fast_parse = on;
    return SI_OK;
  };
  o.GetAribDigitalType = [](int* type) {
    *type = g_si.digital_type;
    return SI_OK;
  };
  o.DestroyFlaglist = [] { g_si.calls.push_back("DestroyFlaglist"); };
  o.PrintEitFlag = [](int) {};
  o.DupPrintEitFlag = [](int) {};
  o.GetCurrentDate = [](SiDate* d) {
    *d = g_si.date;
    return SI_OK;
  };
  o.SetCurrentDate = [](int valid, int y, int m, int d, int h, int min) {
    // Stored as well as logged, so the next GetCurrentDate returns the corrected date.
    g_si.date = {valid, y, m, d, h, min};
    g_si.calls.push_back(Line("SetCurrentDate %d-%d-%d", y, m, d) + Line(" %d:%d", h, min));
    return SI_OK;
  };
  // An unknown key gives size 0 and SI_ERR_NO_DATA. The incoming size is not read, so data must
  // have room for the whole stored section.
  auto get = [](int network, int key, int section, int service, uint8_t* data, uint32_t* size) {
    auto it = g_si.pf.find({network, key, section, static_cast<uint16_t>(service)});
    *size = 0;
    if (it == g_si.pf.end()) return SI_ERR_NO_DATA;
    std::memcpy(data, it->second.data(), it->second.size());
    *size = static_cast<uint32_t>(it->second.size());
    return SI_OK;
  };
  // A static can be named without a capture, which lets the three lambdas below convert to plain
  // function pointers.
  static decltype(get) s_get = get;
  o.GetEitPfData = [](int chan, int, int section, int service, uint8_t* data, uint32_t* size) {
    return s_get(0, chan, section, service, data, size);
  };
  o.GetBSEitPfData = [](int ts, int, int section, int service, uint8_t* data, uint32_t* size) {
    return s_get(1, ts, section, service, data, size);
  };
  o.GetCSEitPfData = [](int ts, int, int section, int service, uint8_t* data, uint32_t* size) {
    return s_get(2, ts, section, service, data, size);
  };
  o.GetEitScheduleFlag = [](uint16_t service) { return g_si.schedule_services.count(service) ? 1 : 0; };
  o.PatStop = [] { g_si.calls.push_back("PatStop"); return 1; };
  o.NitStop = [] { g_si.calls.push_back("NitStop"); return 1; };
  o.TotStop = [] { g_si.calls.push_back("TotStop"); return 1; };
  o.SdtStop = [] { g_si.calls.push_back("SdtStop"); return 1; };
  return o;
}

}  // namespace

std::vector<Bytes> RaisedOf(uint32_t event) {
  std::vector<Bytes> out;
  for (const Raised& r : g_raised)
    if (r.event == event) out.push_back(r.data);
  return out;
}

// The order matters: the fakes go in before the engine is reset, so library calls made by the
// reset reach them, and the log is cleared afterwards so that a test sees its own calls only. The
// recorder comes last for the same reason. The table is static because it is handed over by
// address.
void EngineTest::SetUp() {
  g_si = FakeSi();
  g_raised.clear();
  ForgetTheTest();
  static const epg::SiOps ops = FakeOps();
  epg::SetSiOps(&ops);
  _prgArib_InitEitStatus();
  epg::PfForgetStores();
  epg::MvForget();
  epg::ForgetCheckedChan();
  epg::ForgetCyclePasses();
  g_si.calls.clear();
  Corv_Arib_BaseRegistercallback(Record);
}

// The recorder goes first and the fake table late, so the engine's reset raises nothing into
// g_raised and still runs against the fakes.
void EngineTest::TearDown() {
  Corv_Arib_BaseRegistercallback(nullptr);
  epg::SetSystemTimeSource(nullptr);
  epg::PfForgetStores();
  epg::MvForget();
  _prgArib_InitEitStatus();
  epg::SetSiOps(nullptr);
  std::memset(&gSiAribPmtContent, 0, sizeof gSiAribPmtContent);
  ForgetTheTest();
}

// The key comes from the section's own bytes, so it needs at least seven. The table id is not part
// of it: a second section with the same service and number replaces the first.
void EngineTest::StorePf(int network, int chan_or_ts, const Bytes& section) {
  const uint16_t service = static_cast<uint16_t>(section[3] << 8 | section[4]);
  g_si.pf[{network, chan_or_ts, section[6], service}] = section;
}

size_t EngineTest::Count(const std::string& prefix) const {
  size_t n = 0;
  for (const std::string& c : g_si.calls) n += c.compare(0, prefix.size(), prefix) == 0;
  return n;
}

}  // namespace epgtest
