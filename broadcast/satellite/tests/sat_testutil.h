// The satellite database for tests: a fixture that sets it up and takes it down, the selection
// manager's calls recorded, and builders of the satellite PAT, NIT and SDT sections.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aribsat_internal.h"
#include "corv_aribsat.h"

namespace sattest {

using Bytes = std::vector<uint8_t>;

// What the database asked of the selection manager.
struct Selection {
  std::vector<Bytes> messages;  // payloads of type 40, in order
  std::vector<int32_t> types;
  int32_t send_result = 0;
  int scan_suspends = 0;
  std::vector<uint32_t> osdt_starts;
  int osdt_stops = 0;
};
extern Selection g_selection;

// The database set up empty (files removed) and taken down after the test.
class SatTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A record of the database's layout.
AribSatService Service(uint16_t tsid, uint16_t sid, uint8_t type = 0x01, uint16_t networkid = 4, uint8_t phychan = 1);
// Inserts copies into the live table of a network (through the live chunk, as the scan does).
void PutLive(uint32_t type, const std::vector<AribSatService>& records);
// The records of a table, ordered by key.
std::vector<AribSatService> Table(KHashTable* table);
std::string Name(const uint8_t* bytes, uint8_t length);

// ------------------------------------------------------------------ sections

Bytes Pat(uint16_t tsid, const std::vector<std::pair<uint16_t, uint16_t>>& programs, uint8_t version = 0);
struct NitTs {
  uint16_t tsid;
  uint16_t onid;
  std::vector<std::pair<uint16_t, uint8_t>> services;  // id, type
  uint32_t frequency = 0;                              // BCD; 0: no delivery descriptor
};
Bytes Nit(uint16_t networkid, uint8_t version, const std::string& name, const std::vector<NitTs>& streams,
          uint8_t number = 0, uint8_t last = 0);
struct SdtService {
  uint16_t id;
  uint8_t type;
  std::string provider;
  std::string name;
};
Bytes Sdt(uint8_t table_id, uint16_t tsid, uint16_t onid, uint8_t version, const std::vector<SdtService>& services);

// ------------------------------------------------------------------ TSDuck's decoding of a NIT

struct DumpTs {
  uint16_t tsid = 0, onid = 0;
  std::vector<std::pair<uint16_t, uint8_t>> services;
  std::string frequency;  // "11.72748"
  std::string orbit;      // "110.0"
  bool east = false;
  int polarisation = -1;
  std::string symbol_rate;  // "28.8600"
  int fec = -1;
};
// The transport streams of a "tables" dump of one NIT, and the network's name.
std::vector<DumpTs> ReadTablesDump(const std::string& path, std::string* network_name);
// Decimal digits read as BCD nibbles, padded on the left to `digits`.
uint32_t Bcd(std::string text, size_t digits);
// The BS channel plan: odd channels from 11,727.48 MHz in steps of 38.36 MHz.
uint32_t BsChannel(const std::string& ghz);

}  // namespace sattest
