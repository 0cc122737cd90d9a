// Reports from the microcontroller: received CEC messages, discovery with its ping results,
// address reports and names, the vendor search, and reports that break the rules.
#include <linux/cec-funcs.h>
#include <linux/cec.h>

#include "cec_fixture.h"
#include "platform/clock.h"

namespace cectest {
namespace {

class CecHandling : public CecFixture {
 protected:
  sim::CecReport Ping(uint16_t online) {
    sim::CecReport r{};
    r[0] = 0x70;
    r[1] = 0xF0;
    r[3] = uint8_t(online >> 8);
    r[4] = uint8_t(online);
    return r;
  }
  sim::CecReport VendorReply(uint8_t la, uint32_t id) {
    sim::CecReport r{};
    r[0] = 0x75;
    r[1] = 0xF0;
    r[3] = la;
    r[4] = uint8_t(id >> 16);
    r[5] = uint8_t(id >> 8);
    r[6] = uint8_t(id);
    return r;
  }
  // The report also read with the Linux headers' parser: what the component takes is what they see.
  static cec_msg AsLinux(const sim::CecReport& r) {
    cec_msg m = {};
    m.len = r[2];
    memcpy(m.msg, &r[3], m.len);
    return m;
  }
};

TEST_F(CecHandling, AReportWithoutTheMarkIsRefusedAndAStoppedComponentHandlesNothing) {
  // A frame as the TV writes it has its mark at byte 0, not 1.
  ASSERT_EQ(0, MCUGetOSDName(4));
  tagPAYLOAD frame;
  ASSERT_EQ(1, api->GetInfoUpdate(&frame, 0));
  EXPECT_EQ(1, api->HandleMessage(reinterpret_cast<TCECPacket*>(&frame)));
  EXPECT_EQ(1, api->HandleMessage(nullptr));

  EXPECT_EQ(0, api->EnableCEC(0));
  reader->Drain();
  EXPECT_EQ(0, Receive(4, {0x04}));  // Image View On
  EXPECT_EQ(0, Receive(5, {0x91}));  // Get Menu Language
  uint8_t port, la;
  EXPECT_EQ(0, api->CheckNewSourceNotify(&port, &la));
  EXPECT_TRUE(reader->Drain().empty());
  // Requests still go out.
  EXPECT_EQ(0, api->GetDeviceMenuLang(4));
  EXPECT_EQ(1u, reader->Drain().size());
  EXPECT_EQ(0, api->EnableCEC(1));
  EXPECT_EQ(0, Receive(4, {0x04}));
  EXPECT_EQ(1, api->CheckNewSourceNotify(&port, &la));
}

TEST_F(CecHandling, TheWorkedDiscoveryFindsAddressesPortsAndNames) {
  plat::ScopedManualClock clock;
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x1000, 0));
  ASSERT_EQ(0, api->ChkDevOnline(1));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{125, 0x7F, 0xFF}}), Commands(reader->Drain()));
  EXPECT_EQ(0, api->GetStat_ChkDevOnline());

  // LA 1 and 4 answer: both attached, both asked for their address.
  ASSERT_EQ(0, Hand(Ping(0x0009)));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{114, 1}, {114, 4}}), Commands(reader->Drain()));
  EXPECT_EQ(0x0009, api->GetAllDevices());
  EXPECT_EQ(0, api->GetStat_ChkDevOnline());
  EXPECT_EQ(0, api->FindDeviceOnPort(0));  // nothing published yet

  // LA 4 reports 0x1000: under port 0, the port's current device; asked for its name.
  const sim::CecReport address = sim::CecLine::Message(4, 15, {0x84, 0x10, 0x00, CEC_OP_PRIM_DEVTYPE_PLAYBACK});
  {
    const cec_msg m = AsLinux(address);
    uint16_t pa = 0;
    uint8_t type = 0;
    cec_ops_report_physical_addr(&m, &pa, &type);
    EXPECT_EQ(0x1000, pa);
    EXPECT_EQ(4, cec_msg_initiator(&m));
  }
  ASSERT_EQ(0, Hand(address));
  EXPECT_EQ(4, api->GetCurLogicAddrOnPort(0));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{0x04, 0x46}}), Messages(reader->Drain()));
  TResponse r = {};
  r.la = 4;
  r.kind = CEC_RESP_PHYS_ADDR;
  EXPECT_EQ(1, api->GetResponse(&r));
  EXPECT_EQ(0x1000u, r.value);
  EXPECT_EQ(0, api->GetStat_ChkDevOnline());

  // Its name: stored; LA 1 is still pending and no pending LA lies above 4, so nothing goes out.
  const sim::CecReport name = sim::CecLine::Message(4, 0, {0x47, 'R', 'e', 'c', 'o', 'r', 'd', 'e', 'r'});
  {
    const cec_msg m = AsLinux(name);
    char text[15] = {};
    cec_ops_set_osd_name(&m, text);
    EXPECT_STREQ("Recorder", text);
  }
  ASSERT_EQ(0, Hand(name));
  EXPECT_TRUE(reader->Drain().empty());
  EXPECT_EQ(0, api->FindDeviceOnPort(0));
  EXPECT_EQ(0, api->GetStat_ChkDevOnline());

  // LA 1 never answers: 3000 ms after the last address report the caller may go on.
  clock->AdvanceMs(2999);
  EXPECT_EQ(0, api->GetStat_ChkDevOnline());
  clock->AdvanceMs(1);
  EXPECT_EQ(1, api->GetStat_ChkDevOnline());

  // Both go: the empty bitmaps are published and the discovery is finished.
  ASSERT_EQ(0, Hand(Ping(0x0000)));
  EXPECT_TRUE(reader->Drain().empty());
  EXPECT_EQ(0, api->GetAllDevices());
  EXPECT_EQ(0, api->FindDeviceOnPort(0));
  EXPECT_EQ(255, api->GetCurLogicAddrOnPort(0));  // its device left
  EXPECT_EQ(1, api->GetStat_ChkDevOnline());
  r.kind = CEC_RESP_OSD_NAME;
  EXPECT_EQ(0, api->GetResponse(&r));  // the name went with the device
  r.kind = CEC_RESP_PHYS_ADDR;
  EXPECT_EQ(0, api->GetResponse(&r));
}

TEST_F(CecHandling, DiscoveryPublishesThePortsWhenTheLastNameArrives) {
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x1000, 0));
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x2000, 1));
  ASSERT_EQ(0, api->ChkDevOnline(1));
  ASSERT_EQ(0, Hand(Ping(0x0089)));  // LA 1, 4, 8
  reader->Drain();
  ASSERT_EQ(0, Receive(1, {0x84, 0x10, 0x00, 1}));
  ASSERT_EQ(0, Receive(8, {0x84, 0x21, 0x00, 4}));
  reader->Drain();
  // LA 1's name: LA 4 is still pending above it and is asked again.
  ASSERT_EQ(0, Receive(1, {0x47, 'R'}));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{114, 4}}), Commands(reader->Drain()));
  ASSERT_EQ(0, Receive(4, {0x84, 0x11, 0x00, 4}));
  EXPECT_EQ(0, api->FindDeviceOnPort(0));
  // LA 4 has no name: its Feature Abort ends the discovery.
  ASSERT_EQ(0, Receive(4, {0x00, 0x46, 0x00}));
  EXPECT_EQ(1, api->GetStat_ChkDevOnline());
  EXPECT_EQ(0x0009, api->FindDeviceOnPort(0));
  EXPECT_EQ(0x0080, api->FindDeviceOnPort(1));
  EXPECT_EQ(4, api->GetCurLogicAddrOnPort(0));  // the last device reported on it
  EXPECT_EQ(0, api->GetPortByLA(4));
  EXPECT_EQ(1, api->GetPortByLA(8));
  // A second discovery with the same devices asks each for its address again.
  ASSERT_EQ(0, api->ChkDevOnline(0));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{125, 0x00, 0x89}}), Commands(reader->Drain()));
  ASSERT_EQ(0, Hand(Ping(0x0089)));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{114, 1}, {114, 4}, {114, 8}}), Commands(reader->Drain()));
  EXPECT_EQ(0x0009, api->FindDeviceOnPort(0));  // the published lists stay until it ends
}

TEST_F(CecHandling, TheSimulatedLineRunsADiscoveryEndToEnd) {
  sim::CecLine line;
  line.Attach({4, 0x1100, 4, "BD Recorder", 0x008045, 0});
  line.Attach({5, 0x1000, 5, "", 0x000039, 0});
  line.Attach({8, 0x2000, 4, "A name far too long for OSD", 0x008045, 0});
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x1000, 0));
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x2000, 1));
  ASSERT_EQ(0, api->ChkDevOnline(1));
  delete reader;  // GetInfoUpdate is the reader here
  reader = nullptr;
  tagPAYLOAD frame;
  int frames = 0;
  for (int n; (n = api->GetInfoUpdate(&frame, 0)) != 0; frames++) {
    ASSERT_EQ(1, n);
    for (const sim::CecReport& report : line.Carry(frame.data)) ASSERT_EQ(0, Hand(report));
  }
  EXPECT_GT(frames, 6);
  EXPECT_EQ(1, api->GetStat_ChkDevOnline());
  EXPECT_EQ(0x0098, api->GetAllDevices());
  EXPECT_EQ(0x0018, api->FindDeviceOnPort(0));
  EXPECT_EQ(0x0080, api->FindDeviceOnPort(1));
  uint8_t name[15];
  EXPECT_EQ(0, api->GetOSDName(name, 4));
  EXPECT_STREQ("BD Recorder", reinterpret_cast<const char*>(name));
  EXPECT_EQ(0, api->GetOSDName(name, 8));
  EXPECT_STREQ("A name far too", reinterpret_cast<const char*>(name));  // 14 characters
  EXPECT_EQ(1, api->GetOSDName(name, 5));  // refused: the default
  EXPECT_STREQ("Audio", reinterpret_cast<const char*>(name));
  EXPECT_EQ(1, api->GetPortByName("A name far too"));

  // Vendor search through the line.
  TVendorID id = {{0x00, 0x80, 0x45}};
  ASSERT_EQ(0, api->FindVendorDev(id));
  while (api->GetInfoUpdate(&frame, 0) == 1)
    for (const sim::CecReport& report : line.Carry(frame.data)) ASSERT_EQ(0, Hand(report));
  TResponse r = {};
  r.kind = CEC_RESP_VENDOR_SEARCH;
  memcpy(r.area, id.id, 3);
  EXPECT_EQ(1, api->GetResponse(&r));
  EXPECT_EQ(0x0088u, r.value);
  const std::vector<std::vector<uint8_t>>& commands = line.Commands();
  EXPECT_EQ((std::vector<uint8_t>{117, 15}), commands.back());
}

TEST_F(CecHandling, AVendorSearchWalksThePresentDevicesAndLA15) {
  ASSERT_EQ(0, Hand(Ping(0x0088)));  // LA 4 and 8
  reader->Drain();
  TVendorID id = {{0x00, 0x80, 0x45}};
  ASSERT_EQ(0, api->FindVendorDev(id));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{117, 4}}), Commands(reader->Drain()));
  EXPECT_EQ(0, api->FindVendorDev(id));  // that search runs
  EXPECT_TRUE(reader->Drain().empty());
  ASSERT_EQ(0, Hand(VendorReply(4, 0x008045)));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{117, 8}}), Commands(reader->Drain()));
  ASSERT_EQ(0, Hand(VendorReply(8, 0x008045)));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{117, 15}}), Commands(reader->Drain()));
  ASSERT_EQ(0, Hand(VendorReply(15, 0)));
  EXPECT_TRUE(reader->Drain().empty());
  // Every reply is handled, in a search or not: a match counts and the walk goes on after its
  // sender. LA 0 (the TV) and numbers above 15 have no bit; above 15 nothing is left to ask.
  ASSERT_EQ(0, Hand(VendorReply(4, 0x008045)));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{117, 8}}), Commands(reader->Drain()));
  ASSERT_EQ(0, Hand(VendorReply(0x94, 0x008045)));
  EXPECT_TRUE(reader->Drain().empty());
  ASSERT_EQ(0, Hand(VendorReply(0, 0x008045)));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{117, 4}}), Commands(reader->Drain()));

  struct Case {
    uint32_t value;
    std::vector<uint8_t> area;
    int32_t answered;
  } cases[] = {{0, {}, 1}, {0, {0x00, 0x80, 0x45}, 1}, {0, {0x00, 0x00, 0x39}, 0}};
  for (const Case& c : cases) {
    TResponse r = {};
    r.kind = CEC_RESP_VENDOR_SEARCH;
    r.value = c.value;
    std::copy(c.area.begin(), c.area.end(), r.area);
    EXPECT_EQ(c.answered, api->GetResponse(&r));
    if (c.answered) {
      EXPECT_EQ(0x0088u, r.value);
    }
  }
  // A reply ends the busy state even while the walk goes on: the same search starts again.
  ASSERT_EQ(0, api->FindVendorDev(id));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{117, 4}}), Commands(reader->Drain()));
  ASSERT_EQ(0, Hand(VendorReply(4, 0x008045)));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{117, 8}}), Commands(reader->Drain()));
  ASSERT_EQ(0, api->FindVendorDev(id));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{117, 4}}), Commands(reader->Drain()));
  // Nobody present: no search.
  ASSERT_EQ(0, Hand(Ping(0)));
  reader->Drain();
  TVendorID other = {{0x00, 0x00, 0x39}};
  EXPECT_EQ(0, api->FindVendorDev(other));
  EXPECT_TRUE(reader->Drain().empty());
}

TEST_F(CecHandling, DevicesAskingToBeShownLeaveANotification) {
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x1000, 0));
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x3000, 2));
  ASSERT_EQ(0, Hand(Ping(0x0008)));
  ASSERT_EQ(0, Receive(4, {0x84, 0x10, 0x00, 4}));
  ASSERT_EQ(0, Receive(4, {0x47, 'X'}));
  struct Case {
    uint8_t from;
    std::vector<uint8_t> message;
    uint8_t kind, port;
  } cases[] = {
      {4, {0x04}, 1, 0},
      {4, {0x0D}, 2, 0},
      {4, {0x82, 0x10, 0x00}, 3, 0},
      {9, {0x82, 0x31, 0x00}, 3, 2},  // on no port: found by its address
      {9, {0x82, 0x51, 0x00}, 3, 255},
      {9, {0x36}, 4, 255},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, Receive(c.from, c.message));
    uint8_t port = 0, la = 0;
    EXPECT_EQ(c.kind, api->CheckNewSourceNotify(&port, &la));
    EXPECT_EQ(c.port, port) << int(c.kind);
    EXPECT_EQ(c.from, la);
    EXPECT_EQ(0, api->CheckNewSourceNotify(&port, &la));
  }
  // A later one replaces one not fetched; Routing Change and Set Stream Path are not followed.
  ASSERT_EQ(0, Receive(4, {0x04}));
  ASSERT_EQ(0, Receive(4, {0x0D}));
  ASSERT_EQ(0, Receive(4, {0x80, 0x10, 0x00, 0x20, 0x00}));
  ASSERT_EQ(0, Receive(4, {0x86, 0x20, 0x00}));
  uint8_t port, la;
  EXPECT_EQ(2, api->CheckNewSourceNotify(&port, &la));
  reader->Drain();
}

TEST_F(CecHandling, OsdStringsAreKeptAndAnnouncedByTheirDisplayControl) {
  const sim::CecReport until = sim::CecLine::Message(4, 0, {0x64, 0x40, 'H', 'e', 'l', 'l', 'o'});
  {
    const cec_msg m = AsLinux(until);
    uint8_t control = 0;
    char text[14] = {};
    cec_ops_set_osd_string(&m, &control, text);
    EXPECT_EQ(CEC_OP_DISP_CTL_UNTIL_CLEARED, control);
    EXPECT_STREQ("Hello", text);
  }
  ASSERT_EQ(0, Hand(until));
  ASSERT_EQ(0, Receive(4, {0x64, 0x80}));       // clear: the text stays
  ASSERT_EQ(0, Receive(4, {0x64, 0xC0, 'x'}));  // nothing
  uint8_t text[14], name[15];
  EXPECT_EQ(1, api->GetOSDStrNotify(text, name));
  EXPECT_STREQ("Hello", reinterpret_cast<const char*>(text));
  ASSERT_EQ(0, Receive(4, {0x64, 0x00, 'T', 'h', 'i', 'r', 't', 'e', 'e', 'n', ' ', 'c', 'h', 'a', 'r'}));
  tagPAYLOAD frame;
  EXPECT_EQ(2, api->GetInfoUpdate(&frame, 0));
  EXPECT_EQ(4, api->GetInfoUpdate(&frame, 0));
  EXPECT_EQ(1, api->GetInfoUpdate(&frame, 0));  // Give OSD Name, for the sender's name
  EXPECT_EQ(3, api->GetInfoUpdate(&frame, 0));
  EXPECT_EQ(0, api->GetInfoUpdate(&frame, 0));
  memset(text, 0xEE, sizeof text);
  EXPECT_EQ(1, api->GetOSDStrNotify(text, name));  // LA 4's name is not known yet
  EXPECT_STREQ("Thirteen char", reinterpret_cast<const char*>(text));  // the longest a message carries
  EXPECT_STREQ("Playback 1", reinterpret_cast<const char*>(name));
}

TEST_F(CecHandling, GetMenuLanguageIsAnsweredWithTheTvsLanguage) {
  ASSERT_EQ(0, Receive(5, {0x91}));
  const std::vector<std::vector<uint8_t>> sent = Messages(reader->Drain());
  ASSERT_EQ(1u, sent.size());
  cec_msg m = {};
  m.len = uint32_t(sent[0].size());
  memcpy(m.msg, sent[0].data(), m.len);
  char lang[4] = {};
  cec_ops_set_menu_language(&m, lang);
  EXPECT_STREQ("eng", lang);
  EXPECT_EQ(0x0F, m.msg[0]);
  EXPECT_EQ(CEC_MSG_SET_MENU_LANGUAGE, m.msg[1]);
  TLangCode jpn = {{'j', 'p', 'n'}};
  api->SetTvMenuLangCode(jpn);
  ASSERT_EQ(0, Receive(5, {0x91}));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{0x0F, 0x32, 'j', 'p', 'n'}}), Messages(reader->Drain()));
}

TEST_F(CecHandling, VendorRecordsCarryTheBytesReceived) {
  const uint8_t withId[] = {0xA0, 0x00, 0x80, 0x45, 0x10, 0x20};
  const sim::CecReport idReport = sim::CecLine::Message(4, 0, std::vector<uint8_t>(withId, withId + sizeof withId));
  {
    const cec_msg m = AsLinux(idReport);
    uint32_t vendor = 0;
    uint8_t size = 0;
    const uint8_t* bytes = nullptr;
    cec_ops_vendor_command_with_id(&m, &vendor, &size, &bytes);
    EXPECT_EQ(0x008045u, vendor);
    EXPECT_EQ(2, size);
  }
  ASSERT_EQ(0, Hand(idReport));
  ASSERT_EQ(0, Receive(4, {0x89, 1, 2, 3}));
  ASSERT_EQ(0, Receive(4, {0x8A, 0x55}));
  ASSERT_EQ(0, Receive(4, {0x8B}));
  TVendorCmd cmd;
  memset(&cmd, 0xEE, sizeof cmd);
  ASSERT_EQ(1, api->GetVendorCmd(&cmd));
  EXPECT_EQ(2, cmd.length);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x80, 0x45}), std::vector<uint8_t>(cmd.vendorId, cmd.vendorId + 3));
  EXPECT_EQ((std::vector<uint8_t>{0x10, 0x20, 0, 0}), std::vector<uint8_t>(cmd.data, cmd.data + 4));
  ASSERT_EQ(1, api->GetVendorCmd(&cmd));
  EXPECT_EQ(3, cmd.length);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), std::vector<uint8_t>(cmd.vendorId, cmd.vendorId + 3));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 0}), std::vector<uint8_t>(cmd.data, cmd.data + 4));
  EXPECT_EQ(0, api->GetVendorCmd(&cmd));
  TVendorRC rc;
  ASSERT_EQ(1, api->GetVendorRemoteKey(&rc));
  EXPECT_EQ(1, rc.length);
  EXPECT_EQ(0x55, rc.data[0]);
  ASSERT_EQ(1, api->GetVendorRemoteKey(&rc));
  EXPECT_EQ(0, rc.length);
  EXPECT_EQ(0, api->GetVendorRemoteKey(&rc));

  // The queues keep the newest.
  for (uint8_t i = 0; i < TCEC::kVendorQueueLimit + 3; i++) ASSERT_EQ(0, Receive(4, {0x89, i}));
  for (uint8_t i = 3; i < TCEC::kVendorQueueLimit + 3; i++) {
    ASSERT_EQ(1, api->GetVendorCmd(&cmd));
    EXPECT_EQ(i, cmd.data[0]);
  }
  EXPECT_EQ(0, api->GetVendorCmd(&cmd));
}

TEST_F(CecHandling, MessagesThatBreakTheRulesChangeNothing) {
  struct Case {
    const char* what;
    sim::CecReport report;
  };
  std::vector<Case> cases;
  auto with = [](sim::CecReport r, uint8_t length) {
    r[2] = length;
    return r;
  };
  cases.push_back({"name without text", with(sim::CecLine::Message(4, 0, {0x47, 'A'}), 2)});
  cases.push_back({"address cut", with(sim::CecLine::Message(4, 0, {0x84, 0x10, 0x00, 4}), 3)});
  cases.push_back({"length above 16", with(sim::CecLine::Message(4, 0, {0x89, 1, 2}), 17)});
  cases.push_back({"length 255", with(sim::CecLine::Message(4, 0, {0x0A, 1}), 255)});
  cases.push_back({"header only", with(sim::CecLine::Message(4, 0, {0x04}), 1)});
  cases.push_back({"menu language cut", with(sim::CecLine::Message(4, 0, {0x32, 'j', 'p', 'n'}), 4)});
  cases.push_back({"vendor id cut", with(sim::CecLine::Message(4, 0, {0xA0, 0, 0x80, 0x45}), 4)});
  cases.push_back({"from the TV", sim::CecLine::Message(0, 0, {0x04})});
  cases.push_back({"from the TV, address", sim::CecLine::Message(0, 15, {0x84, 0x10, 0x00, 0})});
  cases.push_back({"osd string without control", with(sim::CecLine::Message(4, 0, {0x64, 0x40}), 2)});
  sim::CecReport other = sim::CecLine::Message(4, 0, {0x04});
  other[0] = 0x71;
  cases.push_back({"another report type", other});
  for (const Case& c : cases) {
    ASSERT_EQ(0, Hand(c.report)) << c.what;
    uint8_t port, la;
    EXPECT_EQ(0, api->CheckNewSourceNotify(&port, &la)) << c.what;
    EXPECT_EQ(0, api->GetAllDevices()) << c.what;
    TVendorCmd cmd;
    EXPECT_EQ(0, api->GetVendorCmd(&cmd)) << c.what;
    TResponse r = {};
    r.la = 4;
    for (uint8_t kind : {0, 1, 7}) {
      r.kind = kind;
      EXPECT_EQ(0, api->GetResponse(&r)) << c.what << " kind " << int(kind);
    }
    EXPECT_TRUE(reader->Drain().empty()) << c.what;
  }
  // Bit 7 of the type is not looked at; bit 15 of a ping result names no device.
  sim::CecReport high = sim::CecLine::Message(4, 0, {0x04});
  high[0] = 0xFA;
  ASSERT_EQ(0, Hand(high));
  uint8_t port, la;
  EXPECT_EQ(1, api->CheckNewSourceNotify(&port, &la));
  ASSERT_EQ(0, Hand(Ping(0xFFFF)));
  EXPECT_EQ(0x7FFF, api->GetAllDevices());
  reader->Drain();
}

}  // namespace
}  // namespace cectest
