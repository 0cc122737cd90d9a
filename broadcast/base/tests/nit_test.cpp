// NIT handling over the SI library and the demux path: the record the service list is built from,
// the channel numbers, the descriptor limits, the time-out and the watch for a new version; real
// networks' NITs against TSDuck's decoding of them.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {

// The NIT of one transport stream: network descriptors, then the TS entry with its descriptors.
Bytes Nit(uint16_t network_id, uint8_t version, const Bytes& network_descriptors, uint16_t tsid,
          const Bytes& ts_descriptors, uint8_t number = 0, uint8_t last = 0) {
  // The network descriptor length is 12 bits wide, with the upper four bits of the first byte set.
  Bytes body = {static_cast<uint8_t>(0xF0 | (network_descriptors.size() >> 8)),
                static_cast<uint8_t>(network_descriptors.size())};
  body.insert(body.end(), network_descriptors.begin(), network_descriptors.end());
  // The stream loop covers the 6-byte entry head as well as its descriptors: 10 descriptor bytes
  // give a loop length of 16, while the entry's own length field says 10.
  const size_t loop = 6 + ts_descriptors.size();
  body.push_back(static_cast<uint8_t>(0xF0 | (loop >> 8)));
  body.push_back(static_cast<uint8_t>(loop));
  body.push_back(static_cast<uint8_t>(tsid >> 8));
  body.push_back(static_cast<uint8_t>(tsid));
  // The original network id in the entry is simply the network id again.
  body.push_back(static_cast<uint8_t>(network_id >> 8));
  body.push_back(static_cast<uint8_t>(network_id));
  body.push_back(static_cast<uint8_t>(0xF0 | (ts_descriptors.size() >> 8)));
  body.push_back(static_cast<uint8_t>(ts_descriptors.size()));
  body.insert(body.end(), ts_descriptors.begin(), ts_descriptors.end());
  return tvtest::LongSection(0x40, network_id, version, number, last, body);
}

Bytes ServiceList(const std::vector<std::pair<uint16_t, uint8_t>>& services) {
  Bytes b;
  // Each service takes three bytes: 0x0400 of type 1 becomes 04 00 01.
  for (const auto& s : services) b.insert(b.end(), {static_cast<uint8_t>(s.first >> 8), static_cast<uint8_t>(s.first), s.second});
  return Desc(0x41, b);
}

// TS information: key, name, one transmission type loop over `ids`.
Bytes TsInfo(uint8_t key, size_t name_length, uint8_t type_info, const std::vector<uint16_t>& ids) {
  // The second byte has the name length in its upper six bits and the number of transmission
  // types, 1 here, in the lower two. A 4-byte name gives 0x11; names must stay below 64 bytes.
  Bytes b = {key, static_cast<uint8_t>((name_length << 2) | 1)};
  for (size_t i = 0; i < name_length; i++) b.push_back(static_cast<uint8_t>('A' + i % 26));
  b.push_back(type_info);
  b.push_back(static_cast<uint8_t>(ids.size()));
  for (uint16_t id : ids) b.insert(b.end(), {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
  return Desc(0xCD, b);
}

namespace {

class NitTest : public ::testing::Test {
 protected:
  NitTest() {
    InstallSelection();
    board_.reset(new BaseBoard());
    // The arrival is called by the test, not by the SI callback thread.
    Corv_Arib_SiDestroyCallback(SI_CB_NIT);
  }
  ~NitTest() override { board_.reset(); }
  // Delivers sections; the messages the arrival check posted.
  std::vector<int32_t> Deliver(const std::vector<Bytes>& sections) {
    // All sections are injected before the single arrival check, so a table split over several
    // sections is judged as a whole. The returned messages are whatever is in the queue by then.
    for (const Bytes& s : sections) board_->Inject(0x0010, s);
    Si_Arib_NotifyNitUpdate(SI_NIT);
    return Types(Drain(SEL_MS_QID));
  }
  // Runs the analysis and returns a copy of the resulting record. A failure is noted without
  // ending the test, so the checks after it still run.
  AribNitService Analyse() {
    EXPECT_EQ(_si_Arib_NitAnalize(), 1);
    AribNitService rec;
    _si_Arib_NitGetService(&rec);
    return rec;
  }

  std::unique_ptr<BaseBoard> board_;
};

TEST_F(NitTest, ChannelNumbersComeFromTheKeyAndTheServiceId) {
  // The expected numbers follow bits 7 and 8 of the service id times 200, plus the key times 10,
  // plus the low three bits, plus 1. For key 3 and 0x0588 that is 600 + 30 + 0 + 1 = 631; for key
  // 12 and 0x0587 it is 600 + 120 + 7 + 1 = 728. Service 0xFFF0 keeps its id as its channel.
  const struct {
    uint8_t key;
    uint16_t service;
    uint8_t type;
    uint16_t channel;
  } cases[] = {{1, 0x0400, 0x01, 11}, {1, 0x0401, 0x01, 12}, {3, 0x0588, 0x01, 631},
               {1, 0xFFF0, 0xA4, 0xFFF0}, {12, 0x0587, 0xC0, 728}};
  for (const auto& c : cases) {
    ASSERT_EQ(_si_Arib_NitStart(0), 1);
    // The version is 1 in every round. The message still comes each time because the watch is
    // stopped and started between the rounds.
    const Bytes nit = Nit(0x7FE0, 1, {}, 0x7FE0, Cat({ServiceList({{c.service, c.type}}), TsInfo(c.key, 4, 0x0F, {c.service})}));
    EXPECT_EQ(Deliver({nit}), (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
    const AribNitService rec = Analyse();
    ASSERT_EQ(rec.fService_num, 1);
    EXPECT_EQ(rec.SSService[0].fChannnel.fCh, c.channel) << std::hex << c.service;
    EXPECT_EQ(rec.SSService[0].fservice_type, c.type);
    EXPECT_EQ(rec.SSService[0].transmission_type_info, 0x0F);
    ASSERT_EQ(_si_Arib_NitStop(), 1);
  }
}

TEST_F(NitTest, NamesAreCutTo20BytesAndATsNameOf21StoresNothing) {
  const Bytes name24 = Desc(0x40, Bytes(24, 'N'));
  // The first byte, 0x43, packs the broadcasting flag 1 into the top two bits and the identifier 3
  // into the lower six.
  const Bytes system = Desc(0xFE, {0x03 | 0x40, 0x01});
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  EXPECT_EQ(Deliver({Nit(0x7FE0, 1, Cat({name24, system}), 0x7FE0,
                         Cat({ServiceList({{0x0400, 1}}), TsInfo(7, 21, 0x0F, {0x0400})}))}),
            (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
  AribNitService rec = Analyse();
  EXPECT_EQ(rec.netnamelen, 20);
  // The 21st byte is compared too, which proves the terminating zero after a name that fills all
  // 20 places.
  EXPECT_EQ(Bytes(rec.network_name, rec.network_name + 21), Cat({Bytes(20, 'N'), Bytes(1, 0)}));
  EXPECT_EQ(rec.broadcasting_flag, 1) << "the descriptor after the long name is still found";
  EXPECT_EQ(rec.broadcasting_identifier, 3);
  EXPECT_EQ(rec.fRemoconNumber, 0) << "a 21-byte TS name stores nothing";
  EXPECT_EQ(rec.tsnamelen, 0);
  EXPECT_EQ(rec.SSService[0].transmission_type_info, 0);
  ASSERT_EQ(_si_Arib_NitStop(), 1);

  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  // Both names are now within their limits, and the TS name is exactly at its limit of 20. There
  // is no service list, so service 0 of the record comes from the TS information alone.
  EXPECT_EQ(Deliver({Nit(0x7FE0, 1, Desc(0x40, Bytes(19, 'M')), 0x7FE0, TsInfo(7, 20, 0x0F, {0x0400}))}),
            (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
  rec = Analyse();
  EXPECT_EQ(rec.netnamelen, 19);
  EXPECT_EQ(rec.network_name[19], 0);
  EXPECT_EQ(rec.fRemoconNumber, 7);
  EXPECT_EQ(rec.tsnamelen, 20);
  EXPECT_EQ(Bytes(rec.ts_name, rec.ts_name + 3), (Bytes{'A', 'B', 'C'}));
  EXPECT_EQ(rec.SSService[0].transmission_type_info, 0x0F);
}

TEST_F(NitTest, ServiceLimits) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  std::vector<std::pair<uint16_t, uint8_t>> forty;
  std::vector<uint16_t> thirty;
  // Two separate id ranges, 0x0400 and 0x0500, show which descriptor an entry of the record came
  // from.
  for (uint16_t i = 0; i < 40; i++) forty.push_back({static_cast<uint16_t>(0x0400 + i), 1});
  for (uint16_t i = 0; i < 30; i++) thirty.push_back(static_cast<uint16_t>(0x0500 + i));
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  // The TS information comes first: it may only fill entries 0..26; the service list then the rest.
  EXPECT_EQ(Deliver({Nit(0x7FE0, 1, {}, 0x7FE0, Cat({TsInfo(1, 0, 0xAF, thirty), ServiceList(forty)}))}),
            (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
  const AribNitService rec = Analyse();
  ASSERT_EQ(rec.fService_num, 36);
  // 27 entries, 0 to 26, come from the TS information. That leaves 36 - 27 = 9 for the service
  // list, which therefore ends with 0x0408 at index 35.
  EXPECT_EQ(rec.SSService[26].fservice_id, 0x0500 + 26);
  EXPECT_EQ(rec.SSService[26].transmission_type_info, 0xAF);
  EXPECT_EQ(rec.SSService[27].fservice_id, 0x0400) << "ids 27..29 of the TS information are dropped";
  EXPECT_EQ(rec.SSService[35].fservice_id, 0x0408);
  EXPECT_TRUE(log.Contains("max service number: 40, _SEC_ARIB_MAX_NUM_SERVICE_CH: 36"));
  EXPECT_TRUE(log.Contains("buffer overflow"));
}

TEST_F(NitTest, ATimeoutOnlyWhenAskedForAndOnceAtTick201) {
  // The argument 0 asks for no time-out, so even twice the waiting time has to stay silent.
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  BaseBoard::Cycle(400);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  ASSERT_EQ(_si_Arib_NitStop(), 1);

  ASSERT_EQ(_si_Arib_NitStart(1), 1);
  // The limit is tested from both sides: 200 ticks are still quiet, and the next single one posts
  // the message.
  BaseBoard::Cycle(200);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  BaseBoard::Cycle(1);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_NIT_TIMEOUT}));
  BaseBoard::Cycle(300);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());

  // A complete table disarms it.
  ASSERT_EQ(_si_Arib_NitStart(1), 1);
  // The table arrives when the timer is already running but well before it expires, so the 300
  // ticks that follow would pass the limit if it were still armed.
  BaseBoard::Cycle(100);
  EXPECT_EQ(Deliver({Nit(0x7FE0, 1, {}, 0x7FE0, {})}), (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
  BaseBoard::Cycle(300);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  // -1 is the value of a timer that is not running.
  EXPECT_EQ(Base_NitTime(), -1);
}

TEST_F(NitTest, AMissingSectionPostsNothingAndTheAnalysisStopsBeforeTheChannelNumbers) {
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  // Section 0 of a table whose last section is 1, so the table is incomplete and no message may be
  // posted.
  const Bytes s0 = Nit(0x7FE0, 1, {}, 0x7FE0, ServiceList({{0x0400, 1}}), 0, 1);
  EXPECT_TRUE(Deliver({s0}).empty());
  const AribNitService rec = Analyse();
  EXPECT_EQ(rec.fService_num, 1) << "section 0 is read";
  EXPECT_EQ(rec.SSService[0].fChannnel.fCh, 0) << "no channel numbers";
  const Bytes s1 = Nit(0x7FE0, 1, {}, 0x7FE0, ServiceList({{0x0401, 1}}), 1, 1);
  // The filter was not restarted, so section 0 is still held and section 1 alone completes the
  // table.
  EXPECT_EQ(Deliver({s1}), (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
  // Section 0 is read a second time here, yet its service is not entered twice: the count is 2,
  // not 3.
  EXPECT_EQ(Analyse().fService_num, 2);
}

TEST_F(NitTest, ANewVersionIsAnalysedIntoTheSameRecord) {
  // 0xAC6A splits into the area code 0xAC6 (12 bits), guard interval 2 and transmission mode 2
  // (two bits each). The next two bytes are the frequency, 0x0CF0.
  const Bytes delivery = Desc(0xFA, {0xAC, 0x6A, 0x0C, 0xF0});
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  EXPECT_EQ(Deliver({Nit(0x7FE0, 1, {}, 0x7FE0, delivery)}), (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
  EXPECT_EQ(Analyse().delivery_num, 1);
  board_->Inject(0x0010, Nit(0x7FE0, 2, {}, 0x7FE0, delivery));
  // The new section was injected just before, so the empty list only runs the arrival check.
  EXPECT_EQ(Deliver({}), (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
  const AribNitService rec = Analyse();
  // The record is not cleared between the two analyses, so the second version's delivery is added
  // behind the first one's.
  EXPECT_EQ(rec.delivery_num, 2);
  EXPECT_EQ(rec.delivery[0].area_code, 0xAC6);
  EXPECT_EQ(rec.delivery[0].guard_interval, 2);
  EXPECT_EQ(rec.delivery[0].transmission_mode, 2);
  EXPECT_EQ(rec.delivery[0].frequency, 0x0CF0u);
}

TEST_F(NitTest, ADescriptorRunningPastItsLoopIsDroppedWithTheRest) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  // The last descriptor claims 40 bytes with only two left in the loop. It follows a valid service
  // list, which has to survive.
  Bytes ts = Cat({ServiceList({{0x0400, 1}}), Bytes{0xFB, 40, 0x04, 0x01}});
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  EXPECT_EQ(Deliver({Nit(0x7FE0, 1, {}, 0x7FE0, ts)}), (std::vector<int32_t>{MSGTYPE_SEL_NIT}));
  const AribNitService rec = Analyse();
  EXPECT_EQ(rec.fService_num, 1);
  EXPECT_EQ(rec.SSService[0].partial_reception, 0);
  EXPECT_TRUE(log.Contains("buffer overflow"));
}

// ------------------------------------------------------------------ real networks

// The value of attribute `name` in the first line holding `element` (empty when none).
std::string Attribute(const std::string& xml, const std::string& element, const std::string& name) {
  // The element is matched as a prefix. Callers add a trailing space where a longer element name
  // could begin the same way, as with "transport_stream ".
  size_t at = xml.find("<" + element);
  if (at == std::string::npos) return "";
  const size_t end = xml.find('>', at);
  const size_t a = xml.find(" " + name + "=\"", at);
  // An attribute found behind the closing '>' belongs to a later element and does not count. The
  // callers pass most results to std::stoul, which throws on the empty string.
  if (a == std::string::npos || a > end) return "";
  // Besides the name, the match holds the leading space, the '=' and the opening quote, hence the
  // 3.
  const size_t from = a + name.size() + 3;
  return xml.substr(from, xml.find('"', from) - from);
}

// The section a single-packet NIT carries.
Bytes SectionOfPacket(const Bytes& ts) {
  EXPECT_GE(ts.size(), 188u);
  // The payload starts after the 4-byte packet head, or after the adaptation field when bit 0x20
  // announces one. The pointer field then gives the distance to the section: with neither
  // adaptation field nor offset it starts at byte 5. The section must end within this one packet.
  size_t at = 4;
  if (ts[3] & 0x20) at += 1 + ts[4];
  at += 1 + ts[at];
  const size_t length = ((ts[at + 1] & 0x0F) << 8 | ts[at + 2]) + 3;
  return Bytes(ts.begin() + static_cast<long>(at), ts.begin() + static_cast<long>(at + length));
}

TEST_F(NitTest, TerrestrialNetworksGiveTheirDeliveryAsTsduckReadsIt) {
  for (const char* name : {"test-208.1", "test-208.2"}) {
    TV_REQUIRE_FIXTURE(ts_path, std::string("tsduck-test/") + name + ".ts");
    TV_REQUIRE_FIXTURE(xml_path, std::string("tsduck-test/") + name + ".in.xml");
    std::ifstream in(xml_path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    ASSERT_EQ(_si_Arib_NitStart(0), 1);
    EXPECT_EQ(Deliver({SectionOfPacket(tvtest::ReadFile(ts_path))}), (std::vector<int32_t>{MSGTYPE_SEL_NIT})) << name;
    const AribNitService rec = Analyse();
    EXPECT_EQ(rec.network_id, std::stoul(Attribute(xml, "NIT", "network_id"), nullptr, 16)) << name;
    EXPECT_EQ(rec.ts_id, std::stoul(Attribute(xml, "transport_stream ", "transport_stream_id"), nullptr, 16));
    ASSERT_EQ(rec.delivery_num, 1);
    const std::string delivery = "ISDB_terrestrial_delivery_system_descriptor";
    EXPECT_EQ(rec.delivery[0].area_code, std::stoul(Attribute(xml, delivery, "area_code"), nullptr, 16));
    // Indexed by the two-bit field values of the record, so the order of the strings is the coding
    // itself. The same goes for modes, where "?" fills the fourth value so that it matches no
    // valid text.
    const char* guards[] = {"1/32", "1/16", "1/8", "1/4"};
    EXPECT_EQ(Attribute(xml, delivery, "guard_interval"), guards[rec.delivery[0].guard_interval]);
    const char* modes[] = {"2k", "4k", "8k", "?"};
    EXPECT_EQ(Attribute(xml, delivery, "transmission_mode"), modes[rec.delivery[0].transmission_mode]);
    EXPECT_EQ(rec.delivery[0].transmission_mode, 2) << "mode 3";
    // The commas between the digits have to go, as std::stoull would stop at the first. The value
    // is then rounded to the nearest unit: 473,142,857 Hz times 7 is 3,311,999,999, and adding
    // 500,000 before the division gives 3312 instead of 3311. The 64-bit type is needed because
    // seven times a frequency above about 613 MHz no longer fits into 32 bits.
    std::string hz = Attribute(xml, "frequency ", "value");
    hz.erase(std::remove(hz.begin(), hz.end(), ','), hz.end());
    // Units of 1/7 MHz.
    EXPECT_EQ(rec.delivery[0].frequency, static_cast<uint32_t>((std::stoull(hz) * 7 + 500000) / 1000000)) << name;
    EXPECT_EQ(rec.fRemoconNumber, std::stoul(Attribute(xml, "TS_information_descriptor", "remote_control_key_id"), nullptr, 16));
    ASSERT_EQ(_si_Arib_NitStop(), 1);
  }
}

}  // namespace
}  // namespace basetest
