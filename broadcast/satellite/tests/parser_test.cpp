// The PAT, NIT and SDT parsers: the NIT of a BS capture against TSDuck's decoding of it, the
// transponder tables against the BS and CS channel plans, the stores' limits, and sections whose
// declared lengths run past the bytes handed over.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include "board.h"
#include "sat_testutil.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace sattest {
namespace {

// Each test starts with the PAT, NIT and SDT stores initialised on top of a freshly opened
// database, so counts such as ts_count begin at zero. Parses inside one test share the stores,
// which is why some tests call an Init function again halfway.
class ParserTest : public SatTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns only from that function, so the lines below still
    // run; gtest then skips the test body.
    SatTest::SetUp();
    Arib_Sat_PatInit();
    Arib_Sat_NitInit();
    Arib_Sat_SdtInit();
    // The cast stores -1. A section's version is a 5-bit number, 0 to 31, so no NIT can match it
    // and be skipped as already seen.
    nit_version = static_cast<int16_t>(0xFFFF);
  }
};

// ------------------------------------------------------------------ PAT

TEST_F(ParserTest, APatGivesItsTsIdProgramsAndNitPid) {
  // Program number 0 does not name a service: its PID is the network PID. Three entries therefore
  // give nit_pid 0x10 and a count of 2, with 142 at index 1.
  const Bytes pat = Pat(0x40D0, {{0, 0x10}, {141, 0x101}, {142, 0x201}}, 7);
  ASSERT_EQ(Arib_Sat_PatParse(pat.data(), static_cast<uint32_t>(pat.size())), 0);
  EXPECT_EQ(gAribSatPat.valid, 1);
  EXPECT_EQ(gAribSatPat.tsid, 0x40D0);
  EXPECT_EQ(gAribSatPat.version, 7);
  EXPECT_EQ(gAribSatPat.nit_pid, 0x10);
  ASSERT_EQ(gAribSatPat.count, 2);
  EXPECT_EQ(gAribSatPat.programs[1].program_number, 142);
  EXPECT_EQ(gAribSatPat.programs[1].pid, 0x201);
}

TEST_F(ParserTest, PatLengthsAndLimits) {
  // section_length 9: no entry room at all.
  Bytes shortest = Pat(0x40D0, {});
  // A length of 9 covers the five header bytes after the length field and the four CRC bytes,
  // leaving nothing for a four-byte program entry.
  shortest[2] = 9;
  EXPECT_EQ(Arib_Sat_PatParse(shortest.data(), static_cast<uint32_t>(shortest.size())), SAT_PAT_SHORT);
  EXPECT_EQ(gAribSatPat.valid, 0);

  std::vector<std::pair<uint16_t, uint16_t>> programs;
  // Numbers start at 1, so no entry is taken as the network PID and all 300 compete for room. The
  // first 255 are kept, which puts number 255 at index 254.
  for (uint16_t i = 1; i <= 300; i++) programs.push_back({i, static_cast<uint16_t>(0x100 + i)});
  const Bytes big = Pat(0x40D0, programs);
  ASSERT_EQ(Arib_Sat_PatParse(big.data(), static_cast<uint32_t>(big.size())), 0);
  EXPECT_EQ(gAribSatPat.count, 255);
  EXPECT_EQ(gAribSatPat.programs[254].program_number, 255);

  const Bytes nit_only = Pat(0x40D0, {{0, 0x10}});
  // The count falls from 255 to 0 here, so a PAT parse replaces the previous programs instead of
  // adding to them. A PAT without services is still valid.
  ASSERT_EQ(Arib_Sat_PatParse(nit_only.data(), static_cast<uint32_t>(nit_only.size())), 0);
  EXPECT_EQ(gAribSatPat.count, 0);
  EXPECT_EQ(gAribSatPat.nit_pid, 0x10);
  EXPECT_EQ(gAribSatPat.valid, 1);

  // A loop declared longer than the bytes given ends with them.
  const Bytes cut(big.begin(), big.begin() + 8 + 4 * 10);
  // The eight header bytes and ten whole entries are present, while the length field still
  // announces 300 entries. The size argument has to bound the loop as well as the declared length.
  ASSERT_EQ(Arib_Sat_PatParse(cut.data(), static_cast<uint32_t>(cut.size())), 0);
  EXPECT_EQ(gAribSatPat.count, 10);
}

// ------------------------------------------------------------------ NIT

TEST_F(ParserTest, TheNitOfABsCaptureGivesTheTransportStreamsTsduckDecodes) {
  TV_REQUIRE_FIXTURE(ts_path, "tsduck-test/test-101.ts");
  TV_REQUIRE_FIXTURE(dump_path, "tsduck-test/test-101.tables.txt");
  auto sections = tftest::ReferenceSections(tvtest::ReadFile(ts_path));
  ASSERT_FALSE(sections[0x0010].empty());
  const Bytes* nit = nullptr;
  // PID 0x10 can also carry the NIT of other networks under table id 0x41, hence the filter on
  // 0x40. With no break, the last matching section wins; the pointer refers into `sections`, which
  // must outlive it.
  for (const Bytes& s : sections[0x0010])
    if (s[0] == 0x40) nit = &s;
  ASSERT_NE(nit, nullptr);
  std::string name;
  const std::vector<DumpTs> dump = ReadTablesDump(dump_path, &name);
  // The loop below indexes the dump and the store by the same position, so both sizes are asserted
  // before any element is read.
  ASSERT_EQ(dump.size(), 26u);

  ASSERT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 0, nit->data(), static_cast<uint32_t>(nit->size())), 0);
  EXPECT_EQ(gAribSatNit.valid, 1);
  EXPECT_EQ(gAribSatNit.networkid, 4);
  EXPECT_EQ(gAribSatNit.version, 10);
  // The 12 descriptor bytes: two ARIB code-set escapes, then the text TSDuck shows.
  EXPECT_EQ(gAribSatNit.networknamelen, 12);
  const std::string stored = Name(gAribSatNit.networkname, gAribSatNit.networknamelen);
  // Guards the subtraction on the next line, which would wrap around to a huge offset if the
  // stored name were shorter than the decoded one.
  ASSERT_GE(stored.size(), name.size());
  EXPECT_EQ(stored.substr(stored.size() - name.size()), name);
  EXPECT_EQ(gAribSatNit.sysmanage_present, 1);
  EXPECT_EQ(gAribSatNit.broadcasting_flag, 0);
  EXPECT_EQ(gAribSatNit.broadcasting_id, 2);
  ASSERT_EQ(gAribSatNit.ts_count, 26);
  // Streams are matched by index, not by id, so the parser has to store them in the order in which
  // the section lists them.
  for (size_t i = 0; i < dump.size(); i++) {
    const AribSatNitTs& got = gAribSatNit.ts[i];
    const DumpTs& want = dump[i];
    SCOPED_TRACE("TS " + std::to_string(i));
    EXPECT_EQ(got.tsid, want.tsid);
    EXPECT_EQ(got.orignetid, want.onid);
    // The store keeps the descriptor's BCD digits unconverted. The dump's "11.72748" becomes
    // 0x01172748, and in the same way an orbit of "110.0" becomes 0x1100 and a symbol rate of
    // "28.8600" becomes 0x0288600.
    EXPECT_EQ(got.frequency, Bcd(want.frequency, 8));
    EXPECT_EQ(got.orbital_position, Bcd(want.orbit, 4));
    EXPECT_EQ(got.west_east, want.east ? 1 : 0);
    EXPECT_EQ(got.polarisation, want.polarisation);
    EXPECT_EQ(got.symbol_rate, Bcd(want.symbol_rate, 7));
    EXPECT_EQ(got.modulation, 8);
    EXPECT_EQ(got.fec_inner, want.fec);
    // The expected channel is calculated from the dump's frequency, so this checks the parser's
    // table lookup against the arithmetic of the channel plan.
    EXPECT_EQ(got.phychan, BsChannel(want.frequency));
    ASSERT_EQ(got.service_count, static_cast<int32_t>(want.services.size()));
    for (size_t s = 0; s < want.services.size(); s++) {
      EXPECT_EQ(got.services[s].service_id, want.services[s].first);
      EXPECT_EQ(got.services[s].service_type, want.services[s].second);
    }
  }
}

TEST_F(ParserTest, TransponderRowsFollowTheChannelPlansAndTheConverterFrequency) {
  // Reads the eight BCD digits from the top nibble down: 0x01172748 gives 1172748, and dividing by
  // 100 gives 11727.48 MHz.
  auto mhz = [](uint32_t bcd) {
    double v = 0;
    for (int shift = 28; shift >= 0; shift -= 4) v = v * 10 + ((bcd >> shift) & 0xF);
    return v / 100.0;  // five decimals of GHz: hundredths of MHz
  };
  int rows = 0;
  // A row whose phychan is 0 ends the table, so the loop needs no size. The integer division turns
  // odd channels into steps: channel 23 is step 11, or 11727.48 + 421.96 = 12149.44 MHz.
  for (const AribSatFreqRow* r = AribSatNitBSFreqMap; r->phychan; r++, rows++) {
    EXPECT_NEAR(mhz(r->frequency), 11727.48 + (r->phychan - 1) / 2 * 38.36, 0.005) << r->phychan;
    // The intermediate frequency is what remains after subtracting the converter's 10678 MHz:
    // channel 1 lands on 1049.48 MHz.
    EXPECT_NEAR(r->if_mhz, mhz(r->frequency) - 10678.0, 0.01) << r->phychan;
  }
  EXPECT_EQ(rows, 12);
  rows = 0;
  for (const AribSatFreqRow* r = AribSatNitCSFreqMap; r->phychan; r++, rows++) {
    // CS channels are even and start at 2: channel 24 is step 11, or 12291 + 440 = 12731 MHz, the
    // 0x01273100 looked up below.
    EXPECT_NEAR(mhz(r->frequency), 12291.0 + (r->phychan - 2) / 2 * 40.0, 0.005) << r->phychan;
    EXPECT_NEAR(r->if_mhz, mhz(r->frequency) - 10678.0, 0.01) << r->phychan;
  }
  EXPECT_EQ(rows, 12);

  AribSatFreqRow row;
  struct Case {
    uint32_t type, frequency;
    int result;
    uint32_t channel;
  } cases[] = {{ARIB_SAT_BS, 0x01172748, 0, 1},  {ARIB_SAT_CS, 0x01172748, ARIB_SAT_FREQ_NOT_FOUND, 0},
               {ARIB_SAT_CS, 0x01273100, 0, 24}, {ARIB_SAT_BS, 0x01214944, 0, 23},
               {3, 0x01172748, ARIB_SAT_FREQ_NOT_FOUND, 0}};
  // The cases cover both ends of the BS plan, the top of the CS plan, a BS frequency asked of the
  // CS table, and a network type that is neither.
  for (const Case& c : cases) {
    // Cleared so that a row filled in by an earlier case cannot pass for this one's answer.
    row.phychan = 0;
    EXPECT_EQ(Arib_Sat_NitGetInfoByCenterFreq(c.type, c.frequency, &row), c.result) << std::hex << c.frequency;
    if (c.result == 0) {
      EXPECT_EQ(row.phychan, c.channel);
    }
  }
  // The lookup in the other direction, from channel to frequency: CS channel 4 is one 40 MHz step
  // above 12291, so 12331 MHz.
  ASSERT_EQ(Arib_Sat_NitGetInfoByPhyChanNum(ARIB_SAT_CS, 4, &row), 0);
  EXPECT_EQ(row.frequency, 0x01233100u);

  // The same delivery descriptor on a CS parse: no channel.
  const Bytes nit = Nit(6, 1, "CS", {{0x6020, 6, {{0x10, 1}}, 0x01172748}});
  ASSERT_EQ(Arib_Sat_NitParse(ARIB_SAT_CS, 0, nit.data(), static_cast<uint32_t>(nit.size())), 0);
  // The parse still succeeds with a frequency missing from the CS plan. Zero is free to mean "no
  // channel" because it also ends the tables.
  EXPECT_EQ(gAribSatNit.ts[0].phychan, 0u);
}

// The second argument of the parse selects the mode: 1 compares the section's version with
// nit_version and skips an equal one, 0 parses whatever nit_version holds. A skipped section
// leaves the store invalid, as it was before.
TEST_F(ParserTest, NitUpdateModeSkipsTheVersionItHasAndScanModeNeverKeepsOne) {
  const Bytes v3 = Nit(4, 3, "BS", {{0x4010, 4, {{101, 1}}, 0x01172748}});
  nit_version = 3;
  EXPECT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 1, v3.data(), static_cast<uint32_t>(v3.size())), SAT_PARSE_SAME_VERSION);
  EXPECT_EQ(gAribSatNit.valid, 0);
  EXPECT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 0, v3.data(), static_cast<uint32_t>(v3.size())), 0);
  EXPECT_EQ(gAribSatNit.ts_count, 1);
  // With 2 held and 3 arriving, update mode must parse. The parse leaves nit_version alone, so
  // whoever calls it has to record the new version.
  nit_version = 2;
  EXPECT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 1, v3.data(), static_cast<uint32_t>(v3.size())), 0);
  EXPECT_EQ(nit_version, 2) << "only the driver keeps the version";
}

TEST_F(ParserTest, NitRefusalsAndLimits) {
  Bytes nit = Nit(4, 1, "BS", {{0x4010, 4, {{101, 1}}}});
  Bytes bad = nit;
  bad[0] = 0x42;
  EXPECT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 0, bad.data(), static_cast<uint32_t>(bad.size())), SAT_NIT_BAD_TABLE);
  bad = nit;
  // The low four bits of byte 1 are the top of the 12-bit section length. 0xB0 with 18 declares 18
  // bytes, too few; 0xB4 with 0x01 declares 0x401, or 1025, too many.
  bad[1] = 0xB0;
  bad[2] = 18;
  EXPECT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 0, bad.data(), static_cast<uint32_t>(bad.size())), SAT_NIT_BAD_LENGTH);
  bad[1] = 0xB4;
  bad[2] = 0x01;  // 1025
  EXPECT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 0, bad.data(), static_cast<uint32_t>(bad.size())), SAT_NIT_BAD_LENGTH);
  EXPECT_EQ(gAribSatNit.valid, 0);

  // A 25-byte network name keeps 20; 35 services keep 30; a second section adds TSs up to 40.
  std::vector<std::pair<uint16_t, uint8_t>> many;
  for (uint16_t i = 1; i <= 35; i++) many.push_back({i, 1});
  std::vector<NitTs> streams;
  // Only the first stream gets the 35 services; the other 29 carry one each.
  for (uint16_t t = 0; t < 30; t++) streams.push_back({static_cast<uint16_t>(0x4000 + t), 4, t == 0 ? many : std::vector<std::pair<uint16_t, uint8_t>>{{1, 1}}});
  const Bytes first = Nit(4, 1, std::string(25, 'N'), streams);
  ASSERT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 0, first.data(), static_cast<uint32_t>(first.size())), 0);
  EXPECT_EQ(gAribSatNit.networknamelen, 20);
  EXPECT_EQ(gAribSatNit.ts[0].service_count, 30);
  // Ids run from 1, so id 30 at index 29 shows that the first thirty are kept and the tail is
  // dropped.
  EXPECT_EQ(gAribSatNit.ts[0].services[29].service_id, 30);
  // New ids keep the second section's streams distinct from the first's. With 30 already stored
  // only ten fit, so index 39 holds the second section's tenth stream, 0x4100 + 9.
  for (auto& s : streams) s.tsid = static_cast<uint16_t>(s.tsid + 0x100);
  const Bytes second = Nit(4, 1, "N", streams, 1, 1);
  ASSERT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 0, second.data(), static_cast<uint32_t>(second.size())), 0);
  EXPECT_EQ(gAribSatNit.ts_count, 40);
  EXPECT_EQ(gAribSatNit.ts[39].tsid, 0x4109);

  // Loops declared longer than the section end with it.
  Arib_Sat_NitInit();
  Bytes cut = Nit(4, 1, "BS", {{0x4010, 4, {{101, 1}, {102, 1}}}});
  // The length fields still describe the whole section, while the end of the service list is gone.
  cut.resize(cut.size() - 8);
  ASSERT_EQ(Arib_Sat_NitParse(ARIB_SAT_BS, 0, cut.data(), static_cast<uint32_t>(cut.size())), 0);
  // Either outcome passes for the truncated stream: dropped, or stored with what could be read.
  EXPECT_LE(gAribSatNit.ts_count, 1);
}

// ------------------------------------------------------------------ SDT

TEST_F(ParserTest, ActualAndOtherSdtsAddTheirServicesWithNamesCutTo20Bytes) {
  const Bytes actual = Sdt(0x42, 0x40D0, 4, 1, {{141, 0x01, "NHK", "BS1"}, {142, 0xC0, "", ""}});
  ASSERT_EQ(Arib_Sat_SdtParse(0, actual.data(), static_cast<uint32_t>(actual.size())), 0);
  // Table 0x46 describes another transport stream, and its service joins the two already stored.
  // The provider is cut from 30 bytes to 20, yet the parser must step over all 30 to find the
  // service name.
  const Bytes other = Sdt(0x46, 0x4010, 4, 1, {{151, 0xA1, std::string(30, 'P'), "Service name long enough!"}});
  ASSERT_EQ(Arib_Sat_SdtParse(0, other.data(), static_cast<uint32_t>(other.size())), 0);
  ASSERT_EQ(gAribSatSDTServiceEntry, 3);
  EXPECT_EQ(gAribSatSDT[0].serviceid, 141);
  EXPECT_EQ(gAribSatSDT[0].tsid, 0x40D0);
  EXPECT_EQ(gAribSatSDT[0].orignetid, 4);
  EXPECT_EQ(Name(gAribSatSDT[0].providername, gAribSatSDT[0].providernamelen), "NHK");
  EXPECT_EQ(Name(gAribSatSDT[0].servicename, gAribSatSDT[0].servicenamelen), "BS1");
  EXPECT_EQ(gAribSatSDT[1].servicetype, 0xC0);
  const AribSatSdtEntry& e = gAribSatSDT[2];
  EXPECT_EQ(e.tsid, 0x4010);
  EXPECT_EQ(e.servicetype, 0xA1);
  EXPECT_EQ(Name(e.providername, e.providernamelen), std::string(20, 'P'));
  EXPECT_EQ(Name(e.servicename, e.servicenamelen), "Service name long en");
}

TEST_F(ParserTest, SdtRefusalsAndTheStoreLimit) {
  Bytes bad = Sdt(0x4A, 0x40D0, 4, 1, {{141, 1, "", "A"}});
  EXPECT_EQ(Arib_Sat_SdtParse(0, bad.data(), static_cast<uint32_t>(bad.size())), SAT_SDT_BAD_TABLE);
  bad = Sdt(0x42, 0x40D0, 4, 1, {});
  // Declares a length too short for an SDT; the refusal must leave the service count at 0.
  bad[2] = 19;
  EXPECT_EQ(Arib_Sat_SdtParse(0, bad.data(), static_cast<uint32_t>(bad.size())), SAT_SDT_SHORT);
  EXPECT_EQ(gAribSatSDTServiceEntry, 0);

  std::vector<SdtService> services;
  for (uint16_t i = 0; i < 100; i++) services.push_back({i, 1, "", "S"});
  const Bytes sdt = Sdt(0x46, 0x4010, 4, 1, services);
  // The same 100 services are offered three times and repeats are not merged. The store fills at
  // 256, so index 255 is entry 55 of the third pass.
  for (int i = 0; i < 3; i++) ASSERT_EQ(Arib_Sat_SdtParse(0, sdt.data(), static_cast<uint32_t>(sdt.size())), 0);
  EXPECT_EQ(gAribSatSDTServiceEntry, 256);
  EXPECT_EQ(gAribSatSDT[255].serviceid, 55);

  // A descriptor and a service loop running past the section's end are dropped there.
  Arib_Sat_SdtInit();
  Bytes cut = Sdt(0x42, 0x40D0, 4, 1, {{141, 1, "PROVIDER", "NAME"}});
  // Ten bytes off the end remove at least the service name and its length byte, while the
  // descriptor still declares both.
  cut.resize(cut.size() - 10);
  ASSERT_EQ(Arib_Sat_SdtParse(0, cut.data(), static_cast<uint32_t>(cut.size())), 0);
  ASSERT_LE(gAribSatSDTServiceEntry, 1);
  // The service may be dropped or kept; if it is kept, its name has to be empty.
  if (gAribSatSDTServiceEntry == 1) {
    EXPECT_EQ(gAribSatSDT[0].servicenamelen, 0);
  }
}

}  // namespace
}  // namespace sattest
