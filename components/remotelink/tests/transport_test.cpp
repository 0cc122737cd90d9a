// The frames for the CEC microcontroller against the Linux CEC headers' message builders, the
// microcontroller commands' payloads, the FIFO's records and its refusals.
#include <fcntl.h>
#include <linux/cec-funcs.h>
#include <linux/cec.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "cec_fixture.h"
#include "platform/paths.h"

namespace cectest {
namespace {

// Exercises the senders of the CEC transport and checks what arrives at the other end of the FIFO.
// A test calls a sender, which answers 0 when its record went in and 1 when it was refused, then
// takes the bytes out through the fixture's `reader` or, as the receiving side does, through
// GetInfoUpdate. Both ends share one FIFO, so a test must empty it before it counts the records of
// its next call. A record is an event byte, followed for event 1 by a 28-byte frame: 0xF0, count,
// command, up to 24 payload bytes and the end mark 0xAF.
class CecTransport : public CecFixture {};

// Takes only the `len` bytes that go on the bus, so the reply and timeout fields of cec_msg stay
// out of the comparison.
std::vector<uint8_t> Bytes(const cec_msg& m) { return std::vector<uint8_t>(m.msg, m.msg + m.len); }

// Starts a message holding just its header byte, initiator in the high half and destination in the
// low: To(4) gives 0x04, To(15) the broadcast header 0x0F. The header builders then append opcode
// and operands.
cec_msg To(uint8_t dest) {
  cec_msg m;
  cec_msg_init(&m, CEC_LOG_ADDR_TV, dest);
  return m;
}

TEST_F(CecTransport, EveryMessageSenderBuildsWhatTheLinuxHeadersBuild) {
  const uint8_t data[4] = {0x11, 0x22, 0x33, 0x44};
  // The vendor id 0x008045 in its three leading bytes, then three data bytes. The sender gets all
  // six with a last argument of 1, while the Linux builder takes the id apart from the data.
  const uint8_t withId[6] = {0x00, 0x80, 0x45, 0x01, 0x02, 0x03};
  cec_op_digital_service_id digital = {};
  digital.service_id_method = CEC_OP_SERVICE_ID_METHOD_BY_DIG_ID;
  digital.dig_bcast_system = CEC_OP_DIG_SERVICE_BCAST_SYSTEM_ARIB_BS;
  digital.arib = {0x1234, 0x5678, 0x9ABC};
  cec_msg digitalMsg = To(4);
  cec_msg_select_digital_service(&digitalMsg, &digital);
  // Skips header and opcode and keeps the seven operand bytes: one for method and broadcast
  // system, then 12 34 56 78 9A BC. The sender expects the operands already packed this way.
  const std::vector<uint8_t> digitalBytes(digitalMsg.msg + 2, digitalMsg.msg + 9);
  const uint8_t analog[4] = {CEC_OP_ANA_BCAST_TYPE_TERRESTRIAL, 0x12, 0x34, CEC_OP_BCAST_SYSTEM_NTSC_M};

  // `build` receives a message already addressed to `dest`, which must therefore match the
  // destination the sender uses, 15 for broadcasts. The first row passes 0xAB123456 to show that
  // only the low 24 bits of a vendor id are sent.
  struct Case {
    const char* name;
    std::function<int()> send;
    std::function<void(cec_msg*)> build;
    uint8_t dest;
  } cases[] = {
      {"vendor id", [] { return MCUBroadcastVendorID(0xAB123456); }, [](cec_msg* m) { cec_msg_device_vendor_id(m, 0x123456); }, 15},
      {"report pa", [] { return MCUReportPhysicalAddress(0x1000); },
       [](cec_msg* m) { cec_msg_report_physical_addr(m, 0x1000, CEC_OP_PRIM_DEVTYPE_TV); }, 15},
      {"routing change", [] { return MCURoutingChange(0x1000, 0x2100); }, [](cec_msg* m) { cec_msg_routing_change(m, 0, 0x1000, 0x2100); }, 15},
      {"stream path", [] { return MCUSetStreamPath(0x1200); }, [](cec_msg* m) { cec_msg_set_stream_path(m, 0x1200); }, 15},
      {"active source", [] { return MCUActiveSource(0x3000); }, [](cec_msg* m) { cec_msg_active_source(m, 0x3000); }, 15},
      {"power status", [] { return MCUGetPowerStatus(4); }, [](cec_msg* m) { cec_msg_give_device_power_status(m, 0); }, 4},
      {"ucp", [&] { return MCUSendUsrCtrlPress(8, data, 1); },
       [&](cec_msg* m) {
         // Zeroed so that has_opt_arg is 0 and the builder stops after the key code, giving 08 44
         // 11.
         cec_op_ui_command ui = {};
         ui.ui_cmd = data[0];
         cec_msg_user_control_pressed(m, &ui);
       },
       8},
      {"ucr", [] { return MCUSendUsrCtrlRelease(5); }, [](cec_msg* m) { cec_msg_user_control_released(m); }, 5},
      {"osd name", [] { return MCUGetOSDName(11); }, [](cec_msg* m) { cec_msg_give_osd_name(m, 0); }, 11},
      {"vendor rc down", [&] { return MCUSendVendorRCPress(4, data, 3); },
       [&](cec_msg* m) { cec_msg_vendor_remote_button_down(m, 3, data); }, 4},
      {"vendor rc up", [] { return MCUSendVendorRCRelease(4); }, [](cec_msg* m) { cec_msg_vendor_remote_button_up(m); }, 4},
      {"vendor cmd", [&] { return MCUSendVendorCmd(4, data, 3, 0); }, [&](cec_msg* m) { cec_msg_vendor_command(m, 3, data); }, 4},
      {"vendor cmd id", [&] { return MCUSendVendorCmd(4, withId, 6, 1); },
       [&](cec_msg* m) { cec_msg_vendor_command_with_id(m, 0x008045, 3, withId + 3); }, 4},
      {"step inc", [] { return MCUTunerStepInc(3); }, [](cec_msg* m) { cec_msg_tuner_step_increment(m); }, 3},
      {"step dec", [] { return MCUTunerStepDec(3); }, [](cec_msg* m) { cec_msg_tuner_step_decrement(m); }, 3},
      {"digital", [&] { return MCUSelectDigitService(4, digitalBytes.data()); },
       [&](cec_msg* m) { cec_msg_select_digital_service(m, &digital); }, 4},
      {"analog", [&] { return MCUSelectAnalogService(4, analog); },
       [](cec_msg* m) { cec_msg_select_analogue_service(m, CEC_OP_ANA_BCAST_TYPE_TERRESTRIAL, 0x1234, CEC_OP_BCAST_SYSTEM_NTSC_M); }, 4},
      {"play", [] { return MCUSetDeckPlayMode(4, CEC_OP_PLAY_MODE_PLAY_FWD); }, [](cec_msg* m) { cec_msg_play(m, CEC_OP_PLAY_MODE_PLAY_FWD); }, 4},
      {"tuner status", [] { return MCUBookTunerStatus(3, CEC_OP_STATUS_REQ_ONCE); },
       [](cec_msg* m) { cec_msg_give_tuner_device_status(m, 0, CEC_OP_STATUS_REQ_ONCE); }, 3},
      {"deck status", [] { return MCUBookDeckStatus(4, CEC_OP_STATUS_REQ_ON); },
       [](cec_msg* m) { cec_msg_give_deck_status(m, 0, CEC_OP_STATUS_REQ_ON); }, 4},
      {"menu lang", [] { return MCUSetMenuLang(15, reinterpret_cast<const uint8_t*>("jpn")); },
       [](cec_msg* m) { cec_msg_set_menu_language(m, "jpn"); }, 15},
      {"get menu lang", [] { return MCUGetMenuLang(4); }, [](cec_msg* m) { cec_msg_get_menu_language(m, 0); }, 4},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, c.send()) << c.name;
    cec_msg expected = To(c.dest);
    c.build(&expected);
    // Draining in each round leaves the FIFO empty for the next case, so the count of one also
    // catches a sender that writes twice.
    const std::vector<Record> records = reader->Drain();
    ASSERT_EQ(1u, records.size()) << c.name << Describe(records);
    EXPECT_EQ(1, records[0].event) << c.name;
    EXPECT_EQ(111, records[0].command) << c.name;
    EXPECT_EQ(Bytes(expected), records[0].payload) << c.name;  // count n + 1 checked by the reader
  }
}

TEST_F(CecTransport, TheWorkedFramesComeOutByteForByte) {
  ASSERT_EQ(0, MCUGetCECVersion());
  ASSERT_EQ(0, MCUGetPowerStatus(4));
  ASSERT_EQ(0, MCUReportPhysicalAddress(0x1000));
  const std::vector<uint8_t> bytes = reader->Bytes();
  // Each record fills 29 bytes however short its payload, so the records start at offsets 0, 29
  // and 58.
  ASSERT_EQ(3u * 29u, bytes.size());
  // The count covers the command and its payload: 1 here, as command 123 (0x7B) has none. The end
  // mark follows the last used byte directly, not at the end of the slot.
  EXPECT_EQ((std::vector<uint8_t>{1, 0xF0, 0x01, 0x7B, 0xAF}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5));
  EXPECT_EQ((std::vector<uint8_t>{1, 0xF0, 0x03, 0x6F, 0x04, 0x8F, 0xAF}),
            std::vector<uint8_t>(bytes.begin() + 29, bytes.begin() + 36));
  // Count 6 is the command plus five message bytes: header 0x0F, opcode 0x84, the address 0x1000
  // high byte first, and device type 0 for a TV.
  EXPECT_EQ((std::vector<uint8_t>{1, 0xF0, 0x06, 0x6F, 0x0F, 0x84, 0x10, 0x00, 0x00, 0xAF}),
            std::vector<uint8_t>(bytes.begin() + 58, bytes.begin() + 68));
}

TEST_F(CecTransport, MicrocontrollerCommandsCarryTheirPayloads) {
  const uint8_t id[3] = {0x00, 0x80, 0x45};
  struct Case {
    std::function<int()> send;
    // Values of 16 bits go high byte first: MCUPingDevice(0x1234, 9) gives 112, 0x12, 0x34, 9.
    std::vector<uint8_t> command;  // code, payload
  } cases[] = {
      {[] { return MCUSwitchCEC(1); }, {96, 1}},
      {[] { return MCUStandbyDevice(4); }, {100, 4}},
      {[&] { return MCUSetTVVendorID(id); }, {101, 0x00, 0x80, 0x45}},
      {[] { return MCUSendDeckCtrl(4, 3); }, {102, 4, 3}},
      {[] { return MCUSendUIKey(0x41); }, {105, 0x41}},
      {[] { return MCUSetPowerStatus(1); }, {106, 1}},
      {[] { return MCUSetActiveDevice(7); }, {107, 7}},
      {[] { return MCUPingDevice(0x1234, 9); }, {112, 0x12, 0x34, 9}},
      {[] { return MCUGetDevicePA(9); }, {114, 9}},
      {[] { return MCUGetVendorID(15); }, {117, 15}},
      {[] { return MCUSetAutoOffDevices(0x81); }, {122, 0x81}},
      {[] { return MCUGetCECVersion(); }, {123}},
      {[] { return MCUEnableCEConAux(1); }, {124, 1}},
      {[] { return MCUChkDevOnline(0x7FFF); }, {125, 0x7F, 0xFF}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, c.send()) << int(c.command[0]);
    EXPECT_EQ(std::vector<std::vector<uint8_t>>{c.command}, Commands(reader->Drain())) << int(c.command[0]);
  }
}

TEST_F(CecTransport, GetInfoUpdateReadsRecordsInOrderAndNothingFromAnEmptyFifo) {
  tagPAYLOAD frame;
  // A fill value that shows whether a call wrote to the frame.
  memset(&frame, 0xEE, sizeof frame);
  EXPECT_EQ(0, MCUGetInfoUpdate(&frame, 0));
  EXPECT_EQ(0, MCUGetInfoUpdate(&frame, -1));
  EXPECT_EQ(0xEE, frame.data[0]);  // nothing copied

  ASSERT_EQ(0, MCUGetPowerStatus(4));
  ASSERT_EQ(0, UpdateCECData(3));
  ASSERT_EQ(0, MCUGetOSDName(5));
  EXPECT_EQ(1, api->GetInfoUpdate(&frame, 0));
  // The event number comes back as the return value, so the frame begins at 0xF0 without it.
  EXPECT_EQ((std::vector<uint8_t>{0xF0, 0x03, 0x6F, 0x04, 0x8F, 0xAF}), std::vector<uint8_t>(frame.data, frame.data + 6));
  memset(&frame, 0xEE, sizeof frame);
  // Event 3 has no frame: the call returns the number and leaves the caller's buffer alone.
  EXPECT_EQ(3, api->GetInfoUpdate(&frame, -1));
  EXPECT_EQ(0xEE, frame.data[0]);
  EXPECT_EQ(1, api->GetInfoUpdate(&frame, 1000));
  // Index 4 is the opcode, after 0xF0, count, command and header.
  EXPECT_EQ(0x46, frame.data[4]);
  EXPECT_EQ(0, api->GetInfoUpdate(&frame, 0));
}

TEST_F(CecTransport, APayloadThatDoesNotFitAFrameIsRefusedWhole) {
  char payload[25];
  memset(payload, 0x5A, sizeof payload);
  EXPECT_EQ(1, SendCECPackage(111, payload, 25));
  EXPECT_EQ(1, MCUSendMessage(payload, 25));
  EXPECT_TRUE(reader->Bytes().empty());
  // 24 bytes is the most: the end mark takes the last byte.
  ASSERT_EQ(0, SendCECPackage(111, payload, 24));
  const std::vector<uint8_t> bytes = reader->Bytes();
  ASSERT_EQ(29u, bytes.size());
  // 24 payload bytes plus the command.
  EXPECT_EQ(25, bytes[2]);
  // Payload occupies indexes 4 to 27, which leaves 28, the last byte of the record, for the end
  // mark.
  EXPECT_EQ(0xAF, bytes[28]);
}

TEST_F(CecTransport, AFullFifoMakesEverySenderAnswer1AndKeepsTheStreamWhole) {
  // Ends only because a write to a full FIFO is refused instead of blocking.
  while (UpdateCECData(2) == 0) {
  }
  const uint8_t three[3] = {'e', 'n', 'g'};
  const std::function<int()> senders[] = {
      [] { return MCUSwitchCEC(1); },        [] { return MCUGetCECVersion(); },
      [] { return MCUChkDevOnline(0x7FFF); }, [] { return MCUReportPhysicalAddress(0x1000); },
      [&] { return MCUSetMenuLang(4, three); }, [] { return UpdateCECData(4); },
  };
  for (size_t i = 0; i < sizeof senders / sizeof senders[0]; i++) EXPECT_EQ(1, senders[i]()) << i;
  EXPECT_EQ(1, api->EnableCEC(1));
  EXPECT_EQ(1, api->StandbyDevice(4));
  EXPECT_EQ(1, api->BroadcastActiveSource(0x1000));
  // The stream holds only the event bytes: no frame went in part-way.
  for (uint8_t b : reader->Bytes()) ASSERT_EQ(2, b);
  // Reading the stream above made room again, and the earlier refusals do not stick.
  EXPECT_EQ(0, MCUGetOSDName(4));
  EXPECT_EQ(1u, Messages(reader->Drain()).size());
}

TEST_F(CecTransport, TheFifoIsOursAlone) {
  struct stat st;
  const std::string path = MCUCECTransPipePath();
  EXPECT_EQ(plat::RunDir() + "/CECInfo", path);
  // lstat, not stat, so that a link to a FIFO would fail the check.
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The mask keeps the setuid, setgid and sticky bits along with the permissions, so none of them
  // may be set either.
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(geteuid(), st.st_uid);

  // A file put in its place is neither opened as the FIFO nor truncated.
  delete reader;
  reader = nullptr;
  // Both ends are closed before the path is replaced; otherwise later calls could still go through
  // the old FIFO.
  MCUCloseCECTransPipe();
  ASSERT_EQ(0, unlink(path.c_str()));
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(5, write(fd, "keep!", 5));
    close(fd);
  }
  MCUCreateCECTransPipe();
  EXPECT_EQ(1, MCUGetCECVersion());
  tagPAYLOAD frame;
  EXPECT_EQ(0, MCUGetInfoUpdate(&frame, 0));
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // Still five bytes: the refused command was not written into the file either.
  EXPECT_EQ(5, st.st_size);

  // A link to a FIFO elsewhere is not followed; a FIFO open to others is refused.
  ASSERT_EQ(0, unlink(path.c_str()));
  const std::string other = plat::RunDir() + "/elsewhere";
  ASSERT_EQ(0, mkfifo(other.c_str(), 0600));
  ASSERT_EQ(0, symlink(other.c_str(), path.c_str()));
  MCUCreateCECTransPipe();
  // The link's target is a FIFO of mode 0600 with our own owner, so the link itself is the reason
  // for the refusal.
  EXPECT_EQ(1, MCUGetCECVersion());
  ASSERT_EQ(0, unlink(path.c_str()));
  ASSERT_EQ(0, rename(other.c_str(), path.c_str()));
  // Set with chmod because the umask would filter the mode given to mkfifo.
  ASSERT_EQ(0, chmod(path.c_str(), 0622));
  MCUCreateCECTransPipe();
  EXPECT_EQ(1, MCUGetCECVersion());

  // Our own FIFO again: frames flow.
  ASSERT_EQ(0, chmod(path.c_str(), 0600));
  // The same FIFO is accepted once its mode is 0600 again, so the mode alone caused the last
  // refusal.
  MCUCreateCECTransPipe();
  reader = new RawReader();
  EXPECT_EQ(0, MCUGetCECVersion());
  EXPECT_EQ(1u, reader->Drain().size());
}

}  // namespace
}  // namespace cectest
