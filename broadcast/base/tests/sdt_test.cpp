// SDT handling and the service logo store over the SI library and the demux path: the service
// records and names, the events to the toolkit, the time-out, the logo store and its file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "platform/paths.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {

// One service entry for Sdt() below; the descriptors are given as finished bytes, one after
// another.
struct SdtService {
  uint16_t id;
  Bytes descriptors;
  bool eit_schedule = false;
};

// Builds a whole section with table id 0x42: the network id and a filler byte, then for each
// service a header of five bytes and its descriptors. Service 0x0400 with the schedule flag and 13
// descriptor bytes starts with 04 00 FF 80 0D. number and last are needed only for a table of
// several sections.
Bytes Sdt(uint16_t tsid, uint16_t onid, uint8_t version, const std::vector<SdtService>& services, uint8_t number = 0,
          uint8_t last = 0) {
  Bytes body = {static_cast<uint8_t>(onid >> 8), static_cast<uint8_t>(onid), 0xFF};
  for (const SdtService& s : services) {
    body.insert(body.end(), {static_cast<uint8_t>(s.id >> 8), static_cast<uint8_t>(s.id),
                             static_cast<uint8_t>(0xFC | (s.eit_schedule ? 0x02 : 0) | 0x01),
                             static_cast<uint8_t>(0x80 | (s.descriptors.size() >> 8)),
                             static_cast<uint8_t>(s.descriptors.size())});
    body.insert(body.end(), s.descriptors.begin(), s.descriptors.end());
  }
  return tvtest::LongSection(0x42, tsid, version, number, last, body);
}

// The length byte counts the type, the two length fields and both strings. "NHK" and "SOGO1" give
// 3 + 3 + 5 = 11, so the descriptor is 13 bytes long with its tag and length. The sum must stay
// below 256.
Bytes ServiceDesc(uint8_t type, const std::string& provider, const std::string& name) {
  Bytes d = {0x48, static_cast<uint8_t>(3 + provider.size() + name.size()), type,
             static_cast<uint8_t>(provider.size())};
  d.insert(d.end(), provider.begin(), provider.end());
  d.push_back(static_cast<uint8_t>(name.size()));
  d.insert(d.end(), name.begin(), name.end());
  return d;
}

// The length byte covers the type and whatever follows it; what rest must contain depends on the
// type.
Bytes LogoDesc(uint8_t type, const Bytes& rest) {
  Bytes d = {0xCF, static_cast<uint8_t>(1 + rest.size()), type};
  d.insert(d.end(), rest.begin(), rest.end());
  return d;
}
// The logo id has nine bits: the ninth goes into the lowest bit of the first byte, the upper seven
// are set to 1. So 0x12 becomes FE 12 and 0x1FF becomes FF FF.
Bytes LogoType2(uint16_t logo_id) { return LogoDesc(2, {static_cast<uint8_t>(0xFE | (logo_id >> 8)), static_cast<uint8_t>(logo_id)}); }

namespace {

const char kLogoFile[] = "/etc/arib/ServiceLogoInfo";

// Runs each test against an empty store and without a logo file. With the SI handlers taken off,
// the test itself decides when an arrival is handled, so the result can be read from the queue
// straight after the call.
class SdtTest : public ::testing::Test {
 protected:
  SdtTest() {
    ::unlink(plat::Path(kLogoFile).c_str());
    Base_SdtReset();
    InstallSelection();
    board_.reset(new BaseBoard());
    RegisterToolkit();
    // The arrivals are called by the test, not by the SI callback thread.
    Corv_Arib_SiDestroyCallback(SI_CB_SDT);
    Corv_Arib_SiDestroyCallback(SI_CB_OTHER_SDT);
  }
  ~SdtTest() override {
    // The board goes first, before the SDT state it feeds is reset.
    board_.reset();
    Base_SdtReset();
    ::unlink(plat::Path(kLogoFile).c_str());
  }
  // Injects the sections on PID 0x0011 and then reports one arrival for them together, also when
  // the list is empty. What comes back are the types of the messages this posted.
  std::vector<int32_t> Deliver(const std::vector<Bytes>& sections) {
    for (const Bytes& s : sections) board_->Inject(0x0011, s);
    Si_Arib_NotifySdtUpdate(SI_SDT);
    return Types(Drain(SEL_MS_QID));
  }
  // A fresh start, the table delivered and analysed: the analysis result.
  int Take(const std::vector<Bytes>& sections, uint16_t tsid = 0x7FE0) {
    // Stopping and starting again makes the filter forget the last version, and the start must
    // name the transport stream the sections carry. A test that wants to see version handling
    // without a restart calls Deliver itself.
    _si_Arib_SdtStop();
    EXPECT_EQ(_si_Arib_SdtStart(tsid), 1);
    EXPECT_EQ(Deliver(sections), (std::vector<int32_t>{MSGTYPE_SEL_SDT}));
    return _si_Arib_SdtAnalyze();
  }
  // Returns a copy, which a later analysis does not change.
  AribSdt Records() {
    AribSdt sdt;
    _si_Arib_SdtGetRecords(&sdt);
    return sdt;
  }
  static bool FileExists() {
    struct stat st;
    return ::stat(plat::Path(kLogoFile).c_str(), &st) == 0;
  }
  static Bytes File() { return tvtest::ReadFile(plat::Path(kLogoFile)); }

  std::unique_ptr<BaseBoard> board_;
};

TEST_F(SdtTest, AVersionIsPostedOnceAndItsServicesAreKept) {
  const Bytes v1 = Sdt(0x7FE0, 0x7FE0, 1,
                       {{0x0400, ServiceDesc(0x01, "NHK", "SOGO1"), true}, {0x0401, ServiceDesc(0x01, "NHK", "SOGO2")}});
  ASSERT_EQ(_si_Arib_SdtStart(0x7FE0), 1);
  EXPECT_EQ(Deliver({v1}), (std::vector<int32_t>{MSGTYPE_SEL_SDT}));
  // No section is injected here, only an arrival reported: the table still held has been posted
  // already and must not be posted twice.
  EXPECT_TRUE(Deliver({}).empty()) << "the same version";
  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);
  // The flag comes from bit 0x02 of the service's flags byte, which Sdt() sets only for 0x0400.
  EXPECT_EQ(_si_Arib_GetEitScheduleFlag(0x0400), 1);
  EXPECT_EQ(_si_Arib_GetEitScheduleFlag(0x0401), 0);
  uint16_t tsid = 0;
  EXPECT_EQ(_si_Arib_GetTS_id(&tsid), 1);
  EXPECT_EQ(tsid, 0x7FE0);
  uint8_t name[20], length = 0;
  ASSERT_EQ(_si_Arib_GetServiceDesc(0x0401, name, &length), 1);
  EXPECT_EQ(std::string(name, name + length), "SOGO2");
  // The analysis restarted the filter for another version: version 2 passes and is posted.
  EXPECT_EQ(Deliver({Sdt(0x7FE0, 0x7FE0, 2, {{0x0400, ServiceDesc(0x01, "NHK", "NEW")}})}),
            (std::vector<int32_t>{MSGTYPE_SEL_SDT}));
  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);
  // The new version replaces the two services of the first one and is not added to them.
  EXPECT_EQ(Records().service_num, 1);
}

TEST_F(SdtTest, AnotherTransportStreamGivesNoServices) {
  const struct {
    const char* what;
    uint16_t tsid, onid;
  } cases[] = {{"another TS id", 0x7FE1, 0x7FE0}, {"another network", 0x7FE0, 0x7FE2}};
  for (const auto& c : cases) {
    // A matching table is taken first in each case, so the zero count afterwards shows that the
    // old services were cleared and not merely that none were added.
    ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 1, {{0x0400, ServiceDesc(0x01, "A", "B"), true}})}), 1);
    ASSERT_EQ(Records().service_num, 1);
    // The filter is started for the table's own TS id, so the section does arrive; it is the
    // analysis that turns it down with 0.
    EXPECT_EQ(Take({Sdt(c.tsid, c.onid, 2, {{0x0400, ServiceDesc(0x01, "A", "B"), true}})}, c.tsid), 0) << c.what;
    EXPECT_EQ(Records().service_num, 0) << c.what;
    EXPECT_EQ(_si_Arib_GetEitScheduleFlag(0x0400), 0) << c.what;
  }
}

TEST_F(SdtTest, LongNamesGiveTwentyBytesToEveryReader) {
  const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 1, {{0x0400, ServiceDesc(0x01, "PROVIDER-NAME-LONGER-THAN-20", name25)}})}), 1);
  EXPECT_EQ(Records().services[0].service_name_len, 25) << "the received length is kept";
  uint8_t name[20], length = 0;
  // The reader gets at most 20 bytes and a length to match, even though the record says 25, so a
  // buffer of 20 is enough.
  ASSERT_EQ(_si_Arib_GetServiceDesc(0x0400, name, &length), 1);
  EXPECT_EQ(std::string(name, name + length), name25.substr(0, 20));
  const std::vector<Event> names = g_events.Of(TV_ARIB_NOTIFY_SERVICE_NAME_INDEX);
  ASSERT_EQ(names.size(), 1u);
  // The event starts with the service id in two bytes, low byte first, then the length, then the
  // name from byte 3 to byte 22.
  EXPECT_EQ(names[0].raw[0] | (names[0].raw[1] << 8), 0x0400) << "service id in host order";
  EXPECT_EQ(names[0].raw[2], 20);
  EXPECT_EQ(std::string(names[0].raw.begin() + 3, names[0].raw.begin() + 23), name25.substr(0, 20));
  const std::vector<Event> providers = g_events.Of(TV_ARIB_NOTIFY_PROVIDER_NAME_INDEX);
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_EQ(std::string(providers[0].raw.begin() + 3, providers[0].raw.begin() + 23), "PROVIDER-NAME-LONGER");
}

TEST_F(SdtTest, AServiceDescriptorOfAnotherTypeIsNotStored) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  // The analysis still succeeds and the service has its record; only the descriptor is passed
  // over. Bit 0x10 of exist_flag says whether one was stored.
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 1, {{0x0400, ServiceDesc(0x02, "A", "RADIO")}})}), 1);
  EXPECT_EQ(Records().services[0].exist_flag & 0x10, 0);
  uint8_t name[20], length = 0;
  EXPECT_EQ(_si_Arib_GetServiceDesc(0x0400, name, &length), 0);
  EXPECT_TRUE(log.Contains("ERR : serviceType"));
  EXPECT_TRUE(log.Contains("Not Exist service_desc"));
}

TEST_F(SdtTest, TheNameListStopsAtTheCallersCapacity) {
  std::vector<SdtService> five;
  for (uint16_t i = 0; i < 5; i++) five.push_back({static_cast<uint16_t>(0x0400 + i), ServiceDesc(0x01, "", "S" + std::to_string(i))});
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 1, five)}), 1);
  SdtServiceNameEntry entries[5] = {};
  // count is the capacity on the way in and the number of entries written on the way out, so it
  // has to be set again for the second call. Finding more services than fit is not an error.
  uint8_t count = 2;
  EXPECT_EQ(_si_Arib_GetServiceDescList(entries, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(entries[1].service_id, 0x0401);
  EXPECT_EQ(entries[2].service_id, 0) << "nothing past the capacity";
  count = 5;
  EXPECT_EQ(_si_Arib_GetServiceDescList(entries, &count), 1);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(entries[4].service_name, entries[4].service_name + entries[4].service_name_len), "S4");
}

TEST_F(SdtTest, TwoSectionsKeepTheirServicesTogether) {
  std::vector<SdtService> a, b;
  for (uint16_t i = 0; i < 10; i++) {
    a.push_back({static_cast<uint16_t>(0x0400 + i), ServiceDesc(0x01, "", "A")});
    b.push_back({static_cast<uint16_t>(0x0500 + i), ServiceDesc(0x01, "", "B")});
  }
  // Both sections are in before the arrival is reported, so one notice covers the whole table.
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 1, a, 0, 1), Sdt(0x7FE0, 0x7FE0, 1, b, 1, 1)}), 1);
  const AribSdt sdt = Records();
  ASSERT_EQ(sdt.service_num, 20);
  // The services stand in section order: the first ten come from section 0, and index 19 is the
  // tenth of section 1, 0x0500 + 9.
  EXPECT_EQ(sdt.services[19].service_id, 0x0509);
}

TEST_F(SdtTest, AServiceLoopRunningPastTheSectionIsDropped) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  Bytes sdt = Sdt(0x7FE0, 0x7FE0, 1, {{0x0400, ServiceDesc(0x01, "", "A")}, {0x0401, ServiceDesc(0x01, "", "B")}});
  // The second service claims 0xFFF bytes of descriptors.
  const size_t second = 11 + 5 + ServiceDesc(0x01, "", "A").size();
  sdt[second + 3] = 0x8F;
  sdt[second + 4] = 0xFF;
  // The section is built anew from its changed body, without the old header and CRC, so the CRC
  // fits and the wrong length gets as far as the analysis.
  sdt = tvtest::LongSection(0x42, 0x7FE0, 1, 0, 0, Bytes(sdt.begin() + 8, sdt.end() - 4));
  ASSERT_EQ(Take({sdt}), 1);
  // The service before the broken one is kept, and the analysis counts as successful.
  EXPECT_EQ(Records().service_num, 1);
  EXPECT_TRUE(log.Contains("buffer overflow"));
}

TEST_F(SdtTest, ATimeoutAt101TicksUnlessSomethingArrived) {
  ASSERT_EQ(_si_Arib_SdtStart(0x7FE0), 1);
  BaseBoard::Cycle(100);
  // A hundred ticks are still within the limit and the next one posts the time-out. It comes once:
  // 200 more ticks bring nothing.
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  BaseBoard::Cycle(1);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_SDT_TIMEOUT}));
  BaseBoard::Cycle(200);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());

  ASSERT_EQ(_si_Arib_SdtStart(0x7FE0), 1);
  BaseBoard::Cycle(100);
  Si_Arib_NotifySdtUpdate(SI_SDT);  // an arrival, even of nothing whole, disarms it
  BaseBoard::Cycle(200);
  EXPECT_TRUE(Drain(SEL_MS_QID).empty());
  // -1 is the value of the counter when no time-out is running.
  EXPECT_EQ(Base_SdtTime(), -1);
}

TEST_F(SdtTest, TheCurrentServicesSimpleLogoEndsTheWalk) {
  // The selected service is the second of four, so there are services on both sides of the point
  // where the walk ends.
  g_sel.service_id = 0x0401;
  const Bytes chars = {'L', 'O', 'G', 'O', '-', 'C', 'H', 'A', 'R', 'S', '1', '2'};
  const Bytes sdt = Sdt(0x7FE0, 0x7FE0, 1,
                        {{0x0400, ServiceDesc(0x01, "P0", "S0")},
                         {0x0401, Cat({ServiceDesc(0x01, "P1", "S1"), LogoDesc(3, chars)})},
                         {0x0402, Cat({ServiceDesc(0x01, "P2", "S2"), LogoType2(0x12)})},
                         {0x0403, Cat({ServiceDesc(0x01, "P3", "S3"), LogoType2(0x13)})}});
  ASSERT_EQ(Take({sdt}), 1);
  ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFYLOGO_INDEX), 1u);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFYLOGO_INDEX)[0].raw, Bytes{0x40});
  // Four services have a name, but only one name event may go out.
  ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFY_SERVICE_NAME_INDEX), 1u);
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_PROVIDER_NAME_INDEX), 1u);
  uint16_t logo = 0;
  EXPECT_EQ(_si_Arib_GetLogoId(0x0402, &logo), 0) << "services after the current one do not reach the store";
  EXPECT_FALSE(FileExists()) << "nothing changed, nothing written";

  const AribSdtService& rec = Records().services[1];
  // The record keeps the received length 12 but only the first ten characters, and the request
  // below likewise reports 10.
  EXPECT_EQ(rec.logo_char_length, 12);
  EXPECT_EQ(Bytes(rec.logo_char, rec.logo_char + 10), Bytes(chars.begin(), chars.begin() + 10));
  uint8_t data[ARIB_CDT_LOGO_MAX];
  TTK_LogoRequest request = {};
  // The caller supplies the buffer; the query copies into it and sets data_size.
  request.data = data;
  ASSERT_EQ(_si_Arib_GetSdtSimpleLogoData(&request), 1);
  EXPECT_EQ(request.data_size, 10u);
  EXPECT_EQ(request.original_network_id, 0x7FE0);
  EXPECT_EQ(Bytes(data, data + 10), Bytes(chars.begin(), chars.begin() + 10));
  g_sel.service_id = 0x0400;
  // The query answers for the selected service, and 0x0400 has no simple logo.
  EXPECT_EQ(_si_Arib_GetSdtSimpleLogoData(&request), 0);
}

TEST_F(SdtTest, LogoTransmissionFieldsAndTheLogoList) {
  // The bytes pair up as logo id 0x0123, version in the low twelve bits of F4 56, so 0x456, and
  // download data id 0x1234.
  const Bytes type1 = LogoDesc(1, {0x01, 0x23, 0xF4, 0x56, 0x12, 0x34});
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 1,
                      {{0x0400, ServiceDesc(0x01, "", "A")}, {0x0401, type1}, {0x0402, LogoType2(0x1FF)}})}),
            1);
  const AribSdt sdt = Records();
  EXPECT_EQ(sdt.services[1].logo_id, 0x123);
  EXPECT_EQ(sdt.services[1].logo_version, 0x456);
  EXPECT_EQ(sdt.services[1].download_data_id, 0x1234);
  SdtLogoInfo list[ARIB_SDT_MAX_SERVICES] = {};
  uint8_t count = 0;
  ASSERT_EQ(_si_Arib_GetLogoInfoListFromSDT(&count, list), 1);
  ASSERT_EQ(count, 2) << "the service without a logo descriptor is left out";
  EXPECT_EQ(list[0].service_id, 0x0401);
  EXPECT_EQ(list[0].download_data_id, 0x1234);
  // The list closes up over the omitted service, so its index is not the index of the record.
  EXPECT_EQ(list[1].service_id, 0x0402);
  EXPECT_EQ(list[1].logo_transmission_type, 2);
  EXPECT_EQ(list[1].logo_id, 0x1FF);
  uint16_t logo = 0;
  ASSERT_EQ(_si_Arib_GetLogoId(0x0401, &logo), 1);
  EXPECT_EQ(logo, 0x123);
}

TEST_F(SdtTest, TheStoreFileHoldsItsEntriesBigEndian) {
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 1, {{0x0400, LogoType2(0x0101)}, {0xABCD, LogoType2(0x01FE)}})}), 1);
  // The file has a fixed size of 64 entries of 4 bytes, each a service id and a logo id with the
  // high byte first. Unused entries are zero.
  Bytes golden(256, 0);
  const Bytes head = {0x04, 0x00, 0x01, 0x01, 0xAB, 0xCD, 0x01, 0xFE};
  std::copy(head.begin(), head.end(), golden.begin());
  EXPECT_EQ(File(), golden);
  // The same ids again: no write.
  ::unlink(plat::Path(kLogoFile).c_str());
  // The file was removed before this table, so a write, even one with the same content, would
  // bring it back.
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 2, {{0x0400, LogoType2(0x0101)}})}), 1);
  EXPECT_FALSE(FileExists());
  // A changed id: one write with the new id.
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 3, {{0x0400, LogoType2(0x0102)}})}), 1);
  // Only byte 3 differs. Service 0xABCD is not in this table but is still in the file, because the
  // whole store is written and entries are not dropped when a service is missing.
  golden[3] = 0x02;
  EXPECT_EQ(File(), golden);

  // The file is read once at start-up; the store then answers from it.
  Base_SdtReset();
  // The reset emptied the store in memory, so the answer for 0xABCD can only come from the file.
  _si_Arib_SdtServiceLogoInit();
  _si_Arib_SdtServiceLogoRead();
  uint16_t logo = 0;
  ASSERT_EQ(_si_Arib_GetLogoId(0xABCD, &logo), 1);
  EXPECT_EQ(logo, 0x01FE);
  // Emptying the stored lists empties the store and its file.
  ASSERT_EQ(Chan_Arib_RmServicesInFlash(), ARIB_SUCCESS);
  const Bytes cleaned = File();
  ASSERT_EQ(cleaned.size(), 256u);
  // An entry is free when its service id is 0. Only the two id bytes of each entry are looked at,
  // not its logo id.
  for (size_t i = 0; i < 256; i += 4) EXPECT_EQ(cleaned[i] | cleaned[i + 1], 0) << "service id of entry " << i / 4;
  EXPECT_EQ(_si_Arib_GetLogoId(0xABCD, &logo), 0);
}

TEST_F(SdtTest, AFullStoreOverwritesFromItsFirstEntryOn) {
  // 64 services over three tables, then two more.
  uint16_t next = 0x0100;
  for (int table = 0, left = 64; left > 0; table++) {
    std::vector<SdtService> services;
    // At most 25 services go into a table, so the 64 arrive as 25, 25 and 14, with the ids 0x0100
    // to 0x013F. Each logo id equals its service id, which makes the entries easy to tell apart in
    // the file.
    for (int i = 0; i < 25 && left > 0; i++, left--, next++) services.push_back({next, LogoType2(next & 0x1FF)});
    ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, static_cast<uint8_t>(table + 1), services)}), 1);
  }
  // Entry 63 starts at byte 252, and the byte after it is the low half of the service id.
  EXPECT_EQ(File()[4 * 63 + 1], 0x3F) << "entry 63 is service 0x013F";
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 10, {{0x0900, LogoType2(0x90)}})}), 1);
  Bytes file = File();
  // The new service takes entry 0 while entry 1 still holds 0x0101.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x09, 0x00, 0x00, 0x90, 0x01, 0x01, 0x01, 0x01}));
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 11, {{0x0901, LogoType2(0x91)}})}), 1);
  file = File();
  // The place to overwrite moves on: the second newcomer goes to entry 1 and leaves the first one
  // alone.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x09, 0x00, 0x00, 0x90, 0x09, 0x01, 0x00, 0x91}));
}

TEST_F(SdtTest, AFailedWriteKeepsTheOldFile) {
  ASSERT_EQ(Take({Sdt(0x7FE0, 0x7FE0, 1, {{0x0400, LogoType2(0x11)}})}), 1);
  const Bytes before = File();
  // Without this the signal sent for exceeding the file size limit would end the process; ignored,
  // it lets the write fail with an error.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  // 100 bytes are less than the 256 of the file, so the write cannot complete. Only the soft limit
  // is lowered, which is why it can be raised again afterwards.
  limit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int taken = Take({Sdt(0x7FE0, 0x7FE0, 2, {{0x0400, LogoType2(0x22)}})});
  const int written = _si_Arib_SdtServiceLogoWrite();
  // The limit holds for the whole process, so it is lifted before the results are checked and the
  // file is read.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(written, 0);
  // The old content is there in full, not cut to 100 bytes. The analysis still returned 1, so a
  // failed write does not show in its result.
  EXPECT_EQ(File(), before);
  uint16_t logo = 0;
  ASSERT_EQ(_si_Arib_GetLogoId(0x0400, &logo), 1);
  EXPECT_EQ(logo, 0x22) << "the store in memory has the new id";
}

TEST_F(SdtTest, AShortOrMissingFileLeavesTheRestOfTheStore) {
  _si_Arib_SdtServiceLogoRead();  // no file
  uint16_t logo = 0;
  EXPECT_EQ(_si_Arib_GetLogoId(0x0400, &logo), 0);
  // One whole entry, service 0x0400 with logo 0x0033, and a single byte of a second. The whole
  // entry is taken although the file is far shorter than 256 bytes.
  const Bytes shortfile = {0x04, 0x00, 0x00, 0x33, 0x04};
  tvtest::WriteFile(plat::Path(kLogoFile), shortfile.data(), shortfile.size());
  _si_Arib_SdtServiceLogoRead();
  // The earlier attempt without a file did not count as the one reading, otherwise this file would
  // have been ignored.
  ASSERT_EQ(_si_Arib_GetLogoId(0x0400, &logo), 1);
  EXPECT_EQ(logo, 0x33);
  // Were this file of zeros read, it would have no entry for 0x0400; the old answer shows that the
  // store was left as it was.
  tvtest::WriteFile(plat::Path(kLogoFile), Bytes(256, 0).data(), 256);
  _si_Arib_SdtServiceLogoRead();
  EXPECT_EQ(_si_Arib_GetLogoId(0x0400, &logo), 1) << "read once only";
}

TEST_F(SdtTest, AWholeOtherSdtIsAnnounced) {
  ASSERT_EQ(_si_Arib_SdtStartOSdt(0x4011), 1);
  // The section has table id 0x46 and no services, and comes on the same PID as the current
  // stream's SDT. It is complete with this one section, which is enough for the notice.
  board_->Inject(0x0011, tvtest::LongSection(0x46, 0x4011, 1, 0, 0, {0x00, 0x04, 0xFF}));
  Si_Arib_NotifyOSdtUpdate(SI_OTHER_SDT);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_OTHER_SDT}));
  EXPECT_EQ(_si_Arib_SdtStopOSdt(), 1);
}

}  // namespace
}  // namespace basetest
