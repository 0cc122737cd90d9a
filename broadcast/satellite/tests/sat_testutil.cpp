/*
 * Sets up the satellite database around each test, feeds it records and sections, and records what
 * it asks of the selection manager. Records go through the live chunk into a table and come back
 * as a sorted copy, so tests can compare them by index. The section builders work from the inside
 * out, wrapping payloads in descriptors and loops whose lengths come from the bytes actually
 * built. The dump reader turns TSDuck's text into the values expected of a parsed NIT. Calls to
 * the selection manager end up in one global record, which is reset for every test.
 */
#include "sat_testutil.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/paths.h"
#include "satellite_neighbours.h"
#include "tvtest/section.h"

namespace sattest {

// Global because the C functions at the end of the file receive no context argument through which
// a test could pass its own record.
Selection g_selection;

// The channel files go before the database starts, so it cannot load what an earlier run left
// behind. The record is cleared before Init too, which keeps any calls made during Init visible to
// the test.
void SatTest::SetUp() {
  ::unlink(plat::Path("/etc/arib/BSChannelInfo").c_str());
  ::unlink(plat::Path("/etc/arib/CSChannelInfo").c_str());
  g_selection = Selection();
  ASSERT_EQ(Corv_Arib_Satellite_Init(), 0);
}

// The database is shut down first, so the files are removed only after it has finished with them.
void SatTest::TearDown() {
  Corv_Arib_Satellite_Exit();
  ::unlink(plat::Path("/etc/arib/BSChannelInfo").c_str());
  ::unlink(plat::Path("/etc/arib/CSChannelInfo").c_str());
  g_selection = Selection();
}

// The memset zeroes the fields not set here. The original network id is taken to equal the network
// id, and the record is marked as coming from a NIT.
AribSatService Service(uint16_t tsid, uint16_t sid, uint8_t type, uint16_t networkid, uint8_t phychan) {
  AribSatService r;
  std::memset(&r, 0, sizeof r);
  r.tsid = tsid;
  r.serviceid = sid;
  r.servicetype = type;
  r.networkid = networkid;
  r.orignetid = networkid;
  r.phychan = phychan;
  r.valid = ARIB_SAT_FROM_NIT;
  return r;
}

void PutLive(uint32_t type, const std::vector<AribSatService>& records) {
  for (const AribSatService& r : records) {
    // The table stores the pointer's record, not the caller's, and it is filled in before the
    // insert so that its ids are there to be used. A failed allocation ends this function only;
    // the calling test carries on.
    AribSatService* copy = Sat_NewLiveRecord();
    ASSERT_NE(copy, nullptr);
    *copy = r;
    Sat_InsertRecord(Sat_LiveTable(type), copy);
  }
}

std::vector<AribSatService> Table(KHashTable* table) {
  std::vector<AribSatService> out;
  // The lambda captures nothing, so it converts to the plain function pointer the table expects;
  // the output vector travels through the user argument. Records are copied, so later changes to
  // the table do not affect the result.
  k_hash_table_foreach(
      table,
      [](kpointer, kpointer value, kpointer user) {
        static_cast<std::vector<AribSatService>*>(user)->push_back(*static_cast<AribSatService*>(value));
      },
      &out);
  // A hash table's visiting order is not one to rely on, so sorting by key gives tests stable
  // positions.
  std::sort(out.begin(), out.end(), [](const AribSatService& a, const AribSatService& b) {
    return Arib_Sat_GetHashKey(a.tsid, a.serviceid) < Arib_Sat_GetHashKey(b.tsid, b.serviceid);
  });
  return out;
}

std::string Name(const uint8_t* bytes, uint8_t length) {
  // The length decides where the text ends, not a zero byte. Capping it at the field's size keeps
  // a wrong stored length from reading past the array.
  return std::string(reinterpret_cast<const char*>(bytes), std::min<size_t>(length, ARIB_SAT_NAME));
}

namespace {
Bytes Loop(const Bytes& body) {
  // The prefix is four set reserved bits and a 12-bit length: a body of 300 bytes, 0x12C, gets F1
  // 2C. Bodies above 4095 bytes would spill into the reserved bits.
  return tvtest::Cat({{static_cast<uint8_t>(0xF0 | (body.size() >> 8)), static_cast<uint8_t>(body.size())}, body});
}
}  // namespace

Bytes Pat(uint16_t tsid, const std::vector<std::pair<uint16_t, uint16_t>>& programs, uint8_t version) {
  Bytes body;
  // Each entry is a 16-bit program number and a 13-bit PID under three set reserved bits, so PID
  // 0x101 is written E1 01. Pass program number 0 to give the network PID.
  for (const auto& p : programs)
    body.insert(body.end(), {static_cast<uint8_t>(p.first >> 8), static_cast<uint8_t>(p.first),
                             static_cast<uint8_t>(0xE0 | (p.second >> 8)), static_cast<uint8_t>(p.second)});
  return tvtest::LongSection(0x00, tsid, version, 0, 0, body);
}

Bytes Nit(uint16_t networkid, uint8_t version, const std::string& name, const std::vector<NitTs>& streams,
          uint8_t number, uint8_t last) {
  Bytes ts_loop;
  for (const NitTs& t : streams) {
    Bytes list;
    for (const auto& s : t.services)
      list.insert(list.end(), {static_cast<uint8_t>(s.first >> 8), static_cast<uint8_t>(s.first), s.second});
    // Three bytes per service and a one-byte descriptor length allow at most 85 services per
    // stream.
    Bytes descriptors = tvtest::Desc(0x41, list);
    if (t.frequency) {
      // The frequency is already BCD and goes out top byte first: 01 17 27 48. In 0xE8 the bits
      // split into 1 for east, 11 for the polarisation and 01000 for modulation 8. The last four
      // bytes hold seven symbol-rate digits, 0288600, and the FEC nibble.
      const uint32_t f = t.frequency;
      // 110.0 degrees east, right-hand circular, TC8PSK, 28.86 Msymbol/s, FEC 8.
      const Bytes delivery = {static_cast<uint8_t>(f >> 24), static_cast<uint8_t>(f >> 16), static_cast<uint8_t>(f >> 8),
                              static_cast<uint8_t>(f), 0x11, 0x00, 0xE8, 0x02, 0x88, 0x60, 0x08};
      descriptors = tvtest::Cat({descriptors, tvtest::Desc(0x43, delivery)});
    }
    ts_loop = tvtest::Cat({ts_loop,
                           {static_cast<uint8_t>(t.tsid >> 8), static_cast<uint8_t>(t.tsid),
                            static_cast<uint8_t>(t.onid >> 8), static_cast<uint8_t>(t.onid)},
                           Loop(descriptors)});
  }
  const Bytes network = tvtest::Desc(0x40, Bytes(name.begin(), name.end()));
  return tvtest::LongSection(0x40, networkid, version, number, last, tvtest::Cat({Loop(network), Loop(ts_loop)}));
}

Bytes Sdt(uint8_t table_id, uint16_t tsid, uint16_t onid, uint8_t version, const std::vector<SdtService>& services) {
  Bytes body = {static_cast<uint8_t>(onid >> 8), static_cast<uint8_t>(onid), 0xFF};
  for (const SdtService& s : services) {
    // The 3 counts the type byte and the two length bytes: "NHK" and "BS1" give 3 + 3 + 3 = 9.
    // Provider and name must together stay within 252 bytes.
    Bytes d = {0x48, static_cast<uint8_t>(3 + s.provider.size() + s.name.size()), s.type,
               static_cast<uint8_t>(s.provider.size())};
    d.insert(d.end(), s.provider.begin(), s.provider.end());
    d.push_back(static_cast<uint8_t>(s.name.size()));
    d.insert(d.end(), s.name.begin(), s.name.end());
    // The low bits of 0xFD announce present/following events but no schedule. The 0x80 sets the
    // running status to 4, running, with scrambling off, above the 12-bit descriptor loop length.
    body.insert(body.end(), {static_cast<uint8_t>(s.id >> 8), static_cast<uint8_t>(s.id), 0xFD,
                             static_cast<uint8_t>(0x80 | (d.size() >> 8)), static_cast<uint8_t>(d.size())});
    body.insert(body.end(), d.begin(), d.end());
  }
  return tvtest::LongSection(table_id, tsid, version, 0, 0, body);
}

namespace {

// The text after `key` on the line, up to `stop` (or the end); "" when the key is absent.
std::string After(const std::string& line, const std::string& key, const std::string& stop = "") {
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  // A missing stop string is not an error; the rest of the line is returned.
  const size_t to = stop.empty() ? std::string::npos : line.find(stop, from);
  return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace

// A "Transport Stream Id" line opens a new entry, and the lines after it fill in that entry until
// the next one. A file that cannot be opened gives an empty list, so callers should check the
// size.
std::vector<DumpTs> ReadTablesDump(const std::string& path, std::string* network_name) {
  std::ifstream in(path);
  std::vector<DumpTs> out;
  std::string line;
  while (std::getline(in, line)) {
    std::string v;
    if (!(v = After(line, "Transport Stream Id: 0x", " ")).empty()) {
      out.emplace_back();
      out.back().tsid = static_cast<uint16_t>(std::stoul(v, nullptr, 16));
      // The original network id has to be on the same line; without it std::stoul throws on the
      // empty string.
      out.back().onid = static_cast<uint16_t>(std::stoul(After(line, "Original Network Id: 0x", " "), nullptr, 16));
    } else if (out.empty()) {
      // The network name is accepted only before the first stream, so a quoted name further down
      // cannot replace it.
      if (!(v = After(line, "Name: \"", "\"")).empty()) *network_name = v;
    } else if (!(v = After(line, "Service id: 0x", " ")).empty()) {
      out.back().services.push_back({static_cast<uint16_t>(std::stoul(v, nullptr, 16)),
                                     static_cast<uint8_t>(std::stoul(After(line, "Type: 0x", " "), nullptr, 16))});
    } else if (!(v = After(line, "Frequency: ", " GHz")).empty()) {
      out.back().frequency = v;
    } else if (!(v = After(line, "Orbital position: ", " degree")).empty()) {
      out.back().orbit = v;
      out.back().east = line.find("east") != std::string::npos;
    } else if (!(v = After(line, "Polarization: ")).empty()) {
      // The dump prints the coded value in parentheses after its description, and that number is
      // what the parser stores.
      out.back().polarisation = std::stoi(After(v, "(", ")"));
    } else if (!(v = After(line, "Symbol rate: ", " Msymbol")).empty()) {
      out.back().symbol_rate = v;
    } else if (!(v = After(line, "Inner FEC: ")).empty()) {
      out.back().fec = std::stoi(After(v, "(", ")"));
    }
  }
  return out;
}

uint32_t Bcd(std::string text, size_t digits) {
  text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
  while (text.size() < digits) text = "0" + text;
  // Reading decimal digits as hexadecimal puts one digit in each nibble: "11.72748" with 8 digits
  // becomes "01172748", then 0x01172748.
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

uint32_t BsChannel(const std::string& ghz) {
  const double mhz = std::stod(ghz) * 1000.0;
  const double n = (mhz - 11727.48) / 38.36;
  // Rounding absorbs the floating-point error of the conversion: 12.14944 GHz is step 11, so
  // channel 23.
  return static_cast<uint32_t>(std::lround(n)) * 2 + 1;
}

}  // namespace sattest

// ------------------------------------------------------------------ the selection manager, recorded

using sattest::g_selection;

extern "C" {
int Corv_Base_SELMessageSend(int32_t type, const void* data, int32_t size) {
  g_selection.types.push_back(type);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The payload is copied, so it stays readable after the caller's buffer is gone. It shares its
  // index with the entry in `types`.
  g_selection.messages.emplace_back(p, p + size);
  // A test can set send_result to make the send appear to fail; the message is recorded either
  // way.
  return g_selection.send_result;
}
int Corv_Base_SELScanSuspend(void) {
  g_selection.scan_suspends++;
  return 0;
}
int Corv_Base_SdtStartOSdt(uint32_t tsId) {
  g_selection.osdt_starts.push_back(tsId);
  return 1;
}
int Corv_Base_SdtStopOSdt(void) {
  g_selection.osdt_stops++;
  return 1;
}
}
