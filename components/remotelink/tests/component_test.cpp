// TCEC's own operations: a new component's answers, the known-device rule, ports and their depth,
// device types, names, user-control keys, Record On and the stored answers.
#include <linux/cec-funcs.h>
#include <linux/cec.h>

#include <functional>

#include "cec_fixture.h"

namespace cectest {
namespace {

// Adds the discovery a test needs before it can address a device: the component refuses many
// requests to an LA it has not seen online.
class CecComponent : public CecFixture {
 protected:
  // Devices found by a discovery: a ping result with `online`, then each device's address.
  void Discover(uint16_t online, const std::vector<std::pair<uint8_t, uint16_t>>& addresses) {
    // Bytes 3 and 4 land in the packet's header and opcode, which HandleMessage joins, high byte
    // first, into the online mask. Bit la - 1 stands for an LA, so 0x0008 is LA 4 and 0x0808 is LA
    // 4 and 12. The ping has to come before the addresses, because OnPing clears the port map that
    // they fill.
    sim::CecReport ping{};
    ping[0] = 0x70;
    ping[1] = 0xF0;
    ping[3] = uint8_t(online >> 8);
    ping[4] = uint8_t(online);
    ASSERT_EQ(0, Hand(ping));
    for (const auto& a : addresses) {
      ASSERT_EQ(0, Receive(a.first, {0x84, uint8_t(a.second >> 8), uint8_t(a.second), 4}));
      // Aborting opcode 0x46 ends the wait for this device's name. After the last device no
      // address is outstanding, so OnNameDone publishes the port map and marks the discovery
      // finished.
      ASSERT_EQ(0, Receive(a.first, {0x00, 0x46, 0x00}));  // no name
    }
    // Discovery itself sends address and name requests; dropping them here leaves a test with only
    // the records of its own calls.
    reader->Drain();
  }
};

TEST_F(CecComponent, ANewComponentKnowsNothing) {
  EXPECT_EQ(0, api->GetAllDevices());
  // 255 means no port here, and no LA in the loop below, since 0 is a valid port and also the TV's
  // LA.
  for (uint8_t la = 0; la < 16; la++) EXPECT_EQ(255, api->GetPortByLA(la)) << int(la);
  for (uint8_t p = 0; p < 4; p++) {
    EXPECT_EQ(255, api->GetCurLogicAddrOnPort(p));
    EXPECT_EQ(0, api->FindDeviceOnPort(p));
  }
  uint8_t port = 7, la = 7;
  EXPECT_EQ(0, api->CheckNewSourceNotify(&port, &la));
  EXPECT_EQ(1, api->GetStat_ChkDevOnline());
  EXPECT_EQ(0, api->CheckPendingUCPT());
  EXPECT_EQ(0, api->GetRecordNotify(&la));
  TLangCode code;
  EXPECT_EQ(0, api->GetTvMenuLangCode(&code));
  EXPECT_EQ(0, memcmp(code.code, "eng", 3));

  // Of these kinds only 3 and 5 answer before a device has reported anything, 3 with the default
  // 0x1F and 5 with 0. The other rows return 0, as nothing is stored for them yet.
  struct Case {
    uint8_t kind;
    int32_t answered;
    uint32_t value;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0x1F}, {5, 1, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}, {10, 0, 0}};
  for (const Case& c : cases) {
    TResponse r = {};
    r.la = 4;
    r.kind = c.kind;
    EXPECT_EQ(c.answered, api->GetResponse(&r)) << int(c.kind);
    if (c.answered) {
      EXPECT_EQ(c.value, r.value) << int(c.kind);
    }
  }
  // The questions above are answered from stored state, so none of them may put a command in the
  // FIFO.
  EXPECT_TRUE(reader->Drain().empty());
}

TEST_F(CecComponent, RequestsToADeviceNotPresentAreRefusedUnlessBroadcast) {
  TAnalogVirtualSrvID analog = {};
  TDigtalSrvIdt digital = {};
  TVendorCmd cmd = {};
  cmd.length = 2;
  TVendorRC rc = {};
  rc.length = 1;
  // Each entry takes just an LA, so the loop below can put one rule to every request; the index
  // printed on a failure is the position in this list.
  const std::function<int32_t(uint8_t)> known[] = {
      [&](uint8_t la) { return api->BookDeckStatusChange(la, 1); },
      [&](uint8_t la) { return api->DeckControl(la, 1); },
      [&](uint8_t la) { return api->SetDeckPlayMode(la, 0x24); },
      [&](uint8_t la) { return api->BookTunerStatusChange(la, 1); },
      [&](uint8_t la) { return api->SelectAnalogService(la, analog); },
      [&](uint8_t la) { return api->SelectDigitalService(la, digital); },
      [&](uint8_t la) { return api->SetTunerStep(la, 1); },
      [&](uint8_t la) { return api->GetVendorID(la); },
      [&](uint8_t la) { return api->SendVendorCmdByLA(la, &cmd); },
      [&](uint8_t la) { return api->SendVendorCmdByVI(la, &cmd); },
      [&](uint8_t la) { return api->SendVendorRCPress(la, &rc); },
      [&](uint8_t la) { return api->SendVendorRCRelease(la); },
      [&](uint8_t la) { return api->UserControlPressed(la, 0x44, nullptr); },
      [&](uint8_t la) { return api->GetPowerStatus(la); },
      [&](uint8_t la) {
        TRecordSource s = {};
        s.la = la;
        s.type = 1;
        return api->RecordSource(s);
      },
  };
  Discover(0x0008, {{4, 0x1000}});
  for (size_t i = 0; i < sizeof known / sizeof known[0]; i++) {
    // LA 0 is the TV itself, 5 was not in the ping result, and 16 and 255 are outside the LA
    // range. All four have to be refused before anything is written.
    for (uint8_t la : {uint8_t(0), uint8_t(5), uint8_t(16), uint8_t(255)}) EXPECT_EQ(1, known[i](la)) << i << " la " << int(la);
    EXPECT_TRUE(reader->Drain().empty()) << i;
    EXPECT_EQ(0, known[i](4)) << i;
    // LA 15 is the broadcast address. It is accepted although the ping result did not have its
    // bit.
    EXPECT_EQ(0, known[i](15)) << i;
    const std::vector<Record> records = reader->Drain();
    // One record for LA 4 and one for LA 15: an accepted request writes exactly one frame.
    EXPECT_EQ(2u, records.size()) << i << Describe(records);
  }
  // The presses stay pending because the test sends no release: bit 3 is LA 4 and bit 14 is LA 15,
  // together 0x4008.
  EXPECT_EQ(0x4008, api->CheckPendingUCPT());  // LA 4 and 15 got User Control Pressed
}

TEST_F(CecComponent, APortsDepthFollowsItsLastUsedNibble) {
  // The depth is the number of low bits left out of the comparison: 12 for 0x1000, 8 for 0x2200
  // and 4 for 0x3230. With 0x2200, the address 0x2210 shares the upper byte 0x22 and is under the
  // port, while 0x2300 is not.
  struct Case {
    uint16_t pa;
    uint8_t port;
    std::vector<uint16_t> under, notUnder;
  } cases[] = {
      {0x1000, 0, {0x1000, 0x1800, 0x1F00, 0x1234}, {0x2000, 0x0000, 0xF000}},
      {0x2200, 1, {0x2200, 0x2210, 0x22FF}, {0x2300, 0x2000, 0x1200}},
      {0x3230, 2, {0x3230, 0x3231, 0x323F}, {0x3240, 0x3200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, api->InitPortPhysicalAddr(c.pa, c.port));
    for (uint16_t pa : c.under) EXPECT_EQ(c.port, api->GetPortByPA(pa)) << std::hex << pa;
    // The ports of earlier cases stay set, so the answer need not be 255: 0x1200 is not under port
    // 1 but is found on port 0, which the first case put at 0x1000.
    for (uint16_t pa : c.notUnder) EXPECT_NE(c.port, api->GetPortByPA(pa)) << std::hex << pa;
  }
  // 0x1234 uses every nibble: port 3 keeps its depth of 12, so it covers 0x1000 to 0x1FFF (after
  // the ports before it).
  EXPECT_EQ(0, api->InitPortPhysicalAddr(0x1234, 3));
  // Port 0 was at 0x1000 and would answer for 0x1F00 before port 3 is reached, so it is moved away
  // first.
  EXPECT_EQ(0, api->InitPortPhysicalAddr(0x2000, 0));
  EXPECT_EQ(3, api->GetPortByPA(0x1F00));
  EXPECT_EQ(0, api->GetPortByPA(0x2800));
  // Port 2 still has 0x3230 with a depth of 4, which covers only 0x3230 to 0x323F, so 0x3000 is on
  // no port.
  EXPECT_EQ(255, api->GetPortByPA(0x3000));
  // There are four ports, 0 to 3. Index 4 is refused and must leave nothing behind, which the
  // lookup of 0x4000 confirms.
  EXPECT_EQ(1, api->InitPortPhysicalAddr(0x4000, 4));
  EXPECT_EQ(255, api->GetPortByPA(0x4000));
}

// Every length a vendor record can give, against the kernel's own message builders: what fits a
// 16-byte CEC message goes out as Linux builds it; a Vendor Command With ID has room for 11 data
// bytes after its 3-byte id, so longer data is refused and nothing is sent.
TEST_F(CecComponent, VendorCommandsAreTheMessagesLinuxBuildsAndLongerDataIsRefused) {
  Discover(0x0008, {{4, 0x1000}});
  const uint32_t vendorId = 0x008045;
  // Running to 15 goes one past the larger limit, so both ways of sending are tried at their limit
  // and beyond it.
  for (uint8_t length = 0; length <= 15; length++) {
    SCOPED_TRACE(int(length));
    TVendorCmd cmd = {};
    cmd.length = length;
    cmd.vendorId[0] = uint8_t(vendorId >> 16);
    cmd.vendorId[1] = uint8_t(vendorId >> 8);
    cmd.vendorId[2] = uint8_t(vendorId);
    // The bytes all differ, so one that is dropped, repeated or moved shows up in the comparison.
    for (uint8_t i = 0; i < sizeof cmd.data; i++) cmd.data[i] = uint8_t(0xC0 + i);
    struct Way {
      const char* name;
      std::function<int32_t()> send;
      unsigned limit;  // data bytes a message has room for
      std::function<void(cec_msg&)> build;
    } ways[] = {
        {"by LA", [&] { return api->SendVendorCmdByLA(4, &cmd); }, 14,
         [&](cec_msg& m) { cec_msg_vendor_command(&m, length, cmd.data); }},
        {"with id", [&] { return api->SendVendorCmdByVI(4, &cmd); }, 11,
         [&](cec_msg& m) { cec_msg_vendor_command_with_id(&m, vendorId, length, cmd.data); }},
    };
    for (const Way& w : ways) {
      SCOPED_TRACE(w.name);
      const int32_t result = w.send();
      const std::vector<Record> records = reader->Drain();
      // Length 12 is refused with the id but still goes out by LA; 15 is refused both ways. The
      // continue also means the Linux builder is not asked for a message that is too long.
      if (length > w.limit) {
        EXPECT_EQ(1, result);
        EXPECT_TRUE(records.empty()) << Describe(records);
        continue;
      }
      EXPECT_EQ(0, result);
      cec_msg expected = {};
      cec_msg_init(&expected, CEC_LOG_ADDR_TV, 4);
      w.build(expected);
      ASSERT_EQ(1u, records.size()) << Describe(records);
      EXPECT_EQ(111, records[0].command);
      // The payload is the destination and the message after its header block.
      std::vector<uint8_t> want{4};
      // By LA with length 2, the Linux message is 04 89 C0 C1 and the expected payload is the same
      // four bytes. The destination can stand in for the header because the TV's LA, the upper
      // half of the header, is 0.
      want.insert(want.end(), expected.msg + 1, expected.msg + expected.len);
      EXPECT_EQ(want, records[0].payload);
      EXPECT_LE(records[0].payload.size(), size_t(CEC_MAX_MSG_SIZE));
    }
  }
}

TEST_F(CecComponent, DevicesOfATypeAreTheLinuxTypeMasksShiftedByOne) {
  // The port needs its address before the discovery: OnAddressReported skips ports without one,
  // and the devices would then be filed under no port.
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x1000, 2));
  std::vector<std::pair<uint8_t, uint16_t>> all;
  // The addresses run from 0x1001 to 0x100E, all under 0x1000, so port 2 holds LA 1 to 14 and only
  // the type decides what FindTypeOnPort returns.
  for (uint8_t la = 1; la <= 14; la++) all.push_back({la, uint16_t(0x1000 + la)});
  Discover(0x3FFF, all);
  ASSERT_EQ(0x3FFF, api->FindDeviceOnPort(2));
  struct Case {
    uint8_t type;
    uint16_t linuxMask;
  } cases[] = {{1, CEC_LOG_ADDR_MASK_RECORD}, {2, CEC_LOG_ADDR_MASK_TUNER}, {3, CEC_LOG_ADDR_MASK_PLAYBACK},
               {4, CEC_LOG_ADDR_MASK_AUDIOSYSTEM}, {5, CEC_LOG_ADDR_MASK_BACKUP}, {6, CEC_LOG_ADDR_MASK_SPECIFIC},
               {7, CEC_LOG_ADDR_MASK_UNREGISTERED}, {0, 0}, {8, 0}};
  for (const Case& c : cases) {
    // Linux gives LA n bit n, the component bit n - 1. Playback is LA 4, 8 and 11, which is 0x0910
    // for Linux and 0x0488 here. The mask 0x3FFF keeps LA 1 to 14, so type 7, which is LA 15
    // alone, comes out as 0.
    EXPECT_EQ(uint16_t((c.linuxMask >> 1) & 0x3FFF), api->FindTypeOnPort(c.type, 2)) << int(c.type);
    EXPECT_EQ(0, api->FindTypeOnPort(c.type, 1)) << int(c.type);
    // Port 4 does not exist and gives an empty mask, just like port 1, which has no devices.
    EXPECT_EQ(0, api->FindTypeOnPort(c.type, 4)) << int(c.type);
  }
  EXPECT_EQ(2, api->GetPortByLA(9));
  EXPECT_EQ(255, api->GetPortByLA(0));
  EXPECT_EQ(255, api->GetPortByLA(15));
}

TEST_F(CecComponent, AnOsdNameIsTheDefaultUntilTheDeviceGivesItsOwn) {
  uint8_t name[15];
  // The filler makes untouched bytes visible: the zero expected in name[14] can only come from
  // GetOSDName.
  memset(name, 0xEE, sizeof name);
  EXPECT_EQ(1, api->GetOSDName(name, 4));
  EXPECT_EQ(std::string("Playback 1"), reinterpret_cast<const char*>(name));
  EXPECT_EQ(0, name[14]);
  // While no name is stored, the call returns 1 with the default and asks the device for its name
  // with opcode 0x46.
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{0x04, 0x46}}), Messages(reader->Drain()));

  ASSERT_EQ(0, Receive(4, {0x47, 'B', 'D', '-', 'P', 'l', 'a', 'y', 'e', 'r'}));
  // With the name stored the call returns 0 and does not ask again, hence the empty FIFO. No
  // discovery has run in this test, so a name is kept even from a device that no ping result has
  // listed.
  EXPECT_EQ(0, api->GetOSDName(name, 4));
  EXPECT_EQ(std::string("BD-Player"), reinterpret_cast<const char*>(name));
  EXPECT_TRUE(reader->Drain().empty());
  TResponse r = {};
  r.la = 4;
  r.kind = CEC_RESP_OSD_NAME;
  EXPECT_EQ(1, api->GetResponse(&r));
  EXPECT_EQ(std::string("BD-Player"), reinterpret_cast<const char*>(r.area));

  memset(name, 0xEE, sizeof name);
  // LA 255 succeeds with a cleared name, while 16 is refused. Neither leads to a request on the
  // bus.
  EXPECT_EQ(0, api->GetOSDName(name, 255));
  EXPECT_EQ(std::vector<uint8_t>(15, 0), std::vector<uint8_t>(name, name + 15));
  EXPECT_EQ(1, api->GetOSDName(name, 16));
  EXPECT_TRUE(reader->Drain().empty());
}

TEST_F(CecComponent, APortIsFoundByStoredOrDefaultName) {
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x1000, 0));
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x2000, 1));
  // 0x0808 is LA 4 and 12. Their addresses put LA 4 on port 0 and LA 12 on port 1.
  Discover(0x0808, {{4, 0x1100}, {12, 0x2100}});
  ASSERT_EQ(0, Receive(4, {0x47, 'D', 'i', 's', 'c'}));
  EXPECT_EQ(0, api->GetPortByName("Disc"));
  EXPECT_EQ(0, api->GetPortByName("Playback 1"));  // the default names still name their LA
  EXPECT_EQ(1, api->GetPortByName("Unknown Device"));  // LA 12, the first of three
  // This is a default name too, but its LA was not discovered and so is on no port.
  EXPECT_EQ(255, api->GetPortByName("Tuner 1"));
  EXPECT_EQ(255, api->GetPortByName("nothing"));
  EXPECT_EQ(255, api->GetPortByName(nullptr));
}

TEST_F(CecComponent, UserControlPressedTakesOperandsOnlyForTheKeysThatHaveThem) {
  Discover(0x0008, {{4, 0x1000}});
  uint8_t operands[4] = {0x01, 0x02, 0x03, 0x04};
  // Each row passes the same four operands, or null, and the key decides how many are sent: 0x60
  // takes only the first, 0x67 all four. A key that takes none, such as 0x44, is refused when
  // operands are given.
  struct Case {
    uint8_t key;
    bool withOperands;
    int32_t result;
    std::vector<uint8_t> sent;  // empty: nothing
  } cases[] = {
      {0x44, true, 1, {}},
      {0x44, false, 0, {0x04, 0x44, 0x44}},
      {0x60, true, 0, {0x04, 0x44, 0x60, 0x01}},
      {0x67, true, 0, {0x04, 0x44, 0x67, 0x01, 0x02, 0x03, 0x04}},
      {0x68, true, 0, {0x04, 0x44, 0x68, 0x01}},
      {0x69, true, 0, {0x04, 0x44, 0x69, 0x01}},
      {0x6A, true, 0, {0x04, 0x44, 0x6A, 0x01}},
      {0x6B, true, 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, api->UserControlPressed(4, c.key, c.withOperands ? operands : nullptr)) << std::hex << int(c.key);
    const std::vector<std::vector<uint8_t>> sent = Messages(reader->Drain());
    if (c.sent.empty()) {
      EXPECT_TRUE(sent.empty()) << std::hex << int(c.key);
    } else {
      EXPECT_EQ(std::vector<std::vector<uint8_t>>{c.sent}, sent) << std::hex << int(c.key);
    }
  }
  // The Tune Function's operands are what the Linux builder makes of a channel identifier.
  cec_op_ui_command ui = {};
  ui.ui_cmd = CEC_OP_UI_CMD_TUNE_FUNCTION;
  ui.has_opt_arg = 1;
  // The format 2 goes into the upper six bits of the first byte, above the top bits of the major
  // number, so the operands are 09 02 03 04.
  ui.channel_identifier = {CEC_OP_CHANNEL_NUMBER_FMT_2_PART, 0x0102, 0x0304};
  cec_msg m;
  cec_msg_init(&m, 0, 4);
  cec_msg_user_control_pressed(&m, &ui);
  // The operands start at msg + 3, after the header, the opcode and the key.
  ASSERT_EQ(0, api->UserControlPressed(4, 0x67, m.msg + 3));
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(m.msg, m.msg + m.len)}), Messages(reader->Drain()));

  // Pending presses are one bit for each device, not a count: after all the presses above a single
  // release clears it.
  EXPECT_EQ(0x0008, api->CheckPendingUCPT());
  EXPECT_EQ(0, api->UserControlReleased(4));
  EXPECT_EQ(0, api->CheckPendingUCPT());
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{0x04, 0x45}}), Messages(reader->Drain()));
  EXPECT_EQ(1, api->UserControlReleased(16));
}

TEST_F(CecComponent, RecordOnCarriesTheOperandsOfItsSourceType) {
  Discover(0x0001, {{1, 0x1000}});
  // These sources need 0, 7, 4, 1 and 2 operand bytes after the type, so each row asks for a
  // different message length.
  cec_op_record_src sources[5] = {};
  sources[0].type = CEC_OP_RECORD_SRC_OWN;
  sources[1].type = CEC_OP_RECORD_SRC_DIGITAL;
  sources[1].digital.service_id_method = CEC_OP_SERVICE_ID_METHOD_BY_DIG_ID;
  sources[1].digital.dig_bcast_system = CEC_OP_DIG_SERVICE_BCAST_SYSTEM_ARIB_GEN;
  sources[1].digital.arib = {0x7FE1, 0x0400, 0x0101};
  sources[2].type = CEC_OP_RECORD_SRC_ANALOG;
  sources[2].analog = {CEC_OP_ANA_BCAST_TYPE_CABLE, 0x2345, CEC_OP_BCAST_SYSTEM_PAL_BG};
  sources[3].type = CEC_OP_RECORD_SRC_EXT_PLUG;
  sources[3].ext_plug.plug = 3;
  sources[4].type = CEC_OP_RECORD_SRC_EXT_PHYS_ADDR;
  sources[4].ext_phys_addr.phys_addr = 0x2100;
  for (const cec_op_record_src& src : sources) {
    cec_msg m;
    cec_msg_init(&m, 0, 1);
    cec_msg_record_on(&m, 0, &src);
    TRecordSource s = {};
    s.la = 1;
    s.type = m.msg[2];
    // The message length counts the header, the opcode and the type, which leaves len - 3 operand
    // bytes; for the own source that is 0. RecordSource is given no length, so it has to know from
    // the type how many bytes to send.
    memcpy(s.data, m.msg + 3, m.len - 3u);
    EXPECT_EQ(0, api->RecordSource(s)) << int(src.type);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(m.msg, m.msg + m.len)}), Messages(reader->Drain()))
        << int(src.type);
  }
}

TEST_F(CecComponent, RecordSourceOfAnUnknownTypeStillWaitsForAStatus) {
  Discover(0x0001, {{1, 0x1000}});
  // This sets the request bit of LA 1, which GetRecordNotify reports below.
  ASSERT_EQ(0, Receive(1, {0x0F}));  // Record TV Screen
  // A status is stored beforehand so that the missing answer further down proves RecordSource
  // replaced it.
  ASSERT_EQ(0, Receive(1, {0x0A, 0x01}));  // Record Status
  uint8_t la = 0;
  EXPECT_EQ(1, api->GetRecordNotify(&la));
  EXPECT_EQ(1, la);
  TRecordSource s = {};
  s.la = 1;
  s.type = 0;
  // The call fails and sends nothing, yet it still settles the recorder's request and puts the
  // status back to waiting.
  EXPECT_EQ(1, api->RecordSource(s));
  EXPECT_TRUE(reader->Drain().empty());
  EXPECT_EQ(0, api->GetRecordNotify(&la));  // answered
  TResponse r = {};
  r.la = 1;
  r.kind = CEC_RESP_RECORD_STATUS;
  EXPECT_EQ(0, api->GetResponse(&r));  // 0x41: waiting
  // A new status from the recorder ends the waiting, and the same question is now answered with
  // its value.
  ASSERT_EQ(0, Receive(1, {0x0A, 0x05}));
  EXPECT_EQ(1, api->GetResponse(&r));
  EXPECT_EQ(5u, r.value);
}

TEST_F(CecComponent, StoredAnswersComeBackByKind) {
  Discover(0x0088, {{4, 0x1000}, {8, 0x2000}});
  // These two questions have to come first: a vendor id or power status is kept only when it comes
  // from the LA last asked. Without them the replies from LA 4 and 8 below would be dropped.
  ASSERT_EQ(0, api->GetVendorID(4));
  ASSERT_EQ(0, api->GetPowerStatus(8));
  ASSERT_EQ(0, Receive(4, {0x0A, 0x1A}));                       // Record Status
  ASSERT_EQ(0, Receive(4, {0x32, 'j', 'p', 'n'}));              // Set Menu Language
  ASSERT_EQ(0, Receive(4, {0x1B, 0x11}));                       // Deck Status
  // Eleven operands are sent but ten are kept, so the row for kind 4 expects a 0 after the 10.
  ASSERT_EQ(0, Receive(4, {0x07, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));  // Tuner Device Status
  ASSERT_EQ(0, Receive(4, {0x87, 0x00, 0x80, 0x45}));           // Device Vendor ID
  ASSERT_EQ(0, Receive(8, {0x87, 0x00, 0x00, 0x39}));           // not the device asked
  ASSERT_EQ(0, Receive(8, {0x90, 0x01}));                       // Report Power Status
  ASSERT_EQ(0, Receive(4, {0x47, 'N', 'a', 'm', 'e'}));

  // Rows without an answer cover a device that sent nothing of that kind, a reply from a device
  // that was not asked, the absent LA 5 and kind 9. LA 8 sent no deck status and gets the default
  // 0x1F, but LA 16 gets no answer even for that kind. An address is a word, so 0x1000 is stored
  // as 00 10.
  struct Case {
    uint8_t la, kind;
    int32_t answered;
    std::vector<uint8_t> bytes;  // the answer's first bytes, as stored (little-endian word)
  } cases[] = {
      {4, 0, 1, {0x1A, 0, 0, 0}},
      {8, 0, 0, {}},
      {4, 1, 1, {'j', 'p', 'n'}},
      {8, 1, 0, {}},
      {4, 2, 1, {0x00, 0x10, 0, 0}},
      {8, 2, 1, {0x00, 0x20, 0, 0}},
      {5, 2, 0, {}},
      {4, 3, 1, {0x11, 0, 0, 0}},
      {8, 3, 1, {0x1F, 0, 0, 0}},
      {4, 4, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
      {4, 6, 1, {0x00, 0x80, 0x45}},
      {8, 6, 0, {}},
      {4, 7, 1, {'N', 'a', 'm', 'e', 0}},
      {8, 7, 0, {}},
      {8, 8, 1, {0x01, 0, 0, 0}},
      {4, 8, 0, {}},
      {4, 9, 0, {}},
      {16, 3, 0, {}},
  };
  for (const Case& c : cases) {
    TResponse r = {};
    r.la = c.la;
    r.kind = c.kind;
    EXPECT_EQ(c.answered, api->GetResponse(&r)) << int(c.la) << " kind " << int(c.kind);
    if (c.answered) {
      // Only as many bytes as the row lists are compared, so a short row says nothing about the
      // rest of the area.
      EXPECT_EQ(c.bytes, std::vector<uint8_t>(r.area, r.area + c.bytes.size())) << int(c.la) << " kind " << int(c.kind);
    }
  }
}

TEST_F(CecComponent, CommandsOfTheCallerReachTheMicrocontroller) {
  Discover(0x0008, {{4, 0x1000}});
  TVendorID vid = {{0x00, 0x80, 0x45}};
  TMenuLang lang = {4, {'j', 'p', 'n'}};
  TVendorCmd cmd = {};
  cmd.length = 2;
  memcpy(cmd.vendorId, vid.id, 3);
  cmd.data[0] = 0xAA;
  cmd.data[1] = 0xBB;
  // The rows also fix how values are packed. ChkDevOnline(1) asks about all fifteen LAs, 0x7FFF,
  // and ChkDevOnline(0) only about those known, here 0x0008. EnablePingDevices sends the mask
  // before the flag, and BroadcastVID drops the top byte of 0xFF008045. A first message byte of
  // 0x0F is the TV broadcasting, 0x04 is the TV to LA 4.
  struct Case {
    std::function<int32_t()> call;
    std::vector<uint8_t> command;  // microcontroller command and payload; 111 carries a message
  } cases[] = {
      {[&] { return api->EnableCEC(0); }, {96, 0}},
      {[&] { return api->EnableCEC(1); }, {96, 1}},
      {[&] { return api->StandbyDevice(4); }, {100, 4}},
      {[&] { return api->EnableAutoOff(3); }, {122, 3}},
      {[&] { return api->SetTVVendorID(vid); }, {101, 0x00, 0x80, 0x45}},
      {[&] { return api->DeckControl(4, 2); }, {102, 4, 2}},
      {[&] { return api->SetPowerStatus(1); }, {106, 1}},
      {[&] { return api->EnablePingDevices(1, 0x0088); }, {112, 0x00, 0x88, 1}},
      {[&] { return api->GetCECVersion(); }, {123}},
      {[&] { return api->GetVendorID(4); }, {117, 4}},
      {[&] { return api->ChkDevOnline(1); }, {125, 0x7F, 0xFF}},
      {[&] { return api->ChkDevOnline(0); }, {125, 0x00, 0x08}},
      {[&] { return api->NotifyNonHDMI(); }, {111, 0x0F, 0x82, 0x00, 0x00}},
      {[&] { return api->BroadcastReportPA(0x0000); }, {111, 0x0F, 0x84, 0x00, 0x00, 0x00}},
      {[&] { return api->BroadcastActiveSource(0x1000); }, {111, 0x0F, 0x82, 0x10, 0x00}},
      {[&] { return api->BroadcastVID(0xFF008045ul); }, {111, 0x0F, 0x87, 0x00, 0x80, 0x45}},
      {[&] { return api->RoutingChange(0x1000, 0x2000); }, {111, 0x0F, 0x80, 0x10, 0x00, 0x20, 0x00}},
      {[&] { return api->GetDeviceMenuLang(4); }, {111, 0x04, 0x91}},
      {[&] { return api->SetMenuLang(lang); }, {111, 0x04, 0x32, 'j', 'p', 'n'}},
      {[&] { return api->SendVendorCmdByLA(4, &cmd); }, {111, 0x04, 0x89, 0xAA, 0xBB}},
      {[&] { return api->SendVendorCmdByVI(4, &cmd); }, {111, 0x04, 0xA0, 0x00, 0x80, 0x45, 0xAA, 0xBB}},
      {[&] { return api->SetTunerStep(4, 0); }, {111, 0x04, 0x06}},
      {[&] { return api->GetDevicePhysicalAddr(8); }, {}},  // not present: 1, nothing
  };
  for (const Case& c : cases) {
    const int32_t result = c.call();
    const std::vector<Record> records = reader->Drain();
    // An empty command marks a call that has to be refused without writing anything.
    if (c.command.empty()) {
      EXPECT_EQ(1, result);
      EXPECT_TRUE(records.empty());
      continue;
    }
    EXPECT_EQ(0, result) << int(c.command[0]);
    // ASSERT rather than EXPECT, because records[0] is read next and must exist.
    ASSERT_EQ(1u, records.size()) << Describe(records);
    std::vector<uint8_t> got{records[0].command};
    got.insert(got.end(), records[0].payload.begin(), records[0].payload.end());
    EXPECT_EQ(c.command, got);
  }
  // The language of the TV is its own setting; a device's language is not it.
  TLangCode code = {{'j', 'p', 'n'}};
  EXPECT_EQ(0, api->SetTvMenuLangCode(code));
  memset(&code, 0, sizeof code);
  EXPECT_EQ(0, api->GetTvMenuLangCode(&code));
  EXPECT_EQ(0, memcmp(code.code, "jpn", 3));
  // A known address is answered at once.
  EXPECT_EQ(0, api->GetDevicePhysicalAddr(4));
  // Lengths that do not fit a CEC message are refused.
  cmd.length = 15;
  // By LA there is room for 14 data bytes and with the id for 11, so 15 is too long for both.
  EXPECT_EQ(1, api->SendVendorCmdByLA(4, &cmd));
  EXPECT_EQ(1, api->SendVendorCmdByVI(4, &cmd));
  TVendorRC rc = {};
  rc.length = 15;
  EXPECT_EQ(1, api->SendVendorRCPress(4, &rc));
  EXPECT_EQ(1, api->SendVendorCmdByLA(4, nullptr));
  // So are LAs beyond 15.
  TMenuLang far = {16, {'e', 'n', 'g'}};
  EXPECT_EQ(1, api->SetMenuLang(far));
  // The low four bits of 0x84 are 4, the device that is present, so a method that cut the LA down
  // to four bits instead of checking its range would be caught here.
  for (uint8_t la : {uint8_t(16), uint8_t(0x84), uint8_t(255)}) {
    EXPECT_EQ(1, api->StandbyDevice(la));
    EXPECT_EQ(1, api->GetDeviceMenuLang(la));
    EXPECT_EQ(1, api->UserControlReleased(la));
    EXPECT_EQ(1, api->GetDevicePhysicalAddr(la));
    EXPECT_EQ(1, api->NotifyHDMI(la));
  }
  // Covers every call since the table: the refused ones, the TV's own language and the address
  // that was already known all leave the FIFO empty.
  EXPECT_TRUE(reader->Drain().empty());
  // Ignored parts of the interface.
  EXPECT_EQ(0, api->ConnectSubMCU(nullptr, 0));
  EXPECT_EQ(0, api->DisconnectSubMCU());
  EXPECT_EQ(1, api->GetPacket(nullptr));
}

TEST_F(CecComponent, NotifyHdmiSetsThePathOfADeviceWithAKnownAddressAndPort) {
  ASSERT_EQ(0, api->InitPortPhysicalAddr(0x2000, 1));
  // LA 4 has not reported an address yet, so there is no path to set.
  EXPECT_EQ(1, api->NotifyHDMI(4));
  // 0x2100 is under port 1 at 0x2000, while 0x3000 is under no port that has an address.
  Discover(0x0088, {{4, 0x2100}, {8, 0x3000}});
  EXPECT_EQ(1, api->NotifyHDMI(8));  // on no port
  EXPECT_TRUE(reader->Drain().empty());
  EXPECT_EQ(0, api->NotifyHDMI(4));
  EXPECT_EQ(4, api->GetCurLogicAddrOnPort(1));
  // The message is a broadcast whose two operands are the device's address, 0x2100, high byte
  // first.
  EXPECT_EQ((std::vector<std::vector<uint8_t>>{{0x0F, 0x86, 0x21, 0x00}}), Messages(reader->Drain()));
  // Port 4 is out of range and gets the same 255 as a port without a device.
  EXPECT_EQ(255, api->GetCurLogicAddrOnPort(4));
}

}  // namespace
}  // namespace cectest
