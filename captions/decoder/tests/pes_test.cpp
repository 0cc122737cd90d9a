// PES intake: which packets reach the decoder queue and with what, every refused packet's buffer
// given back exactly once; presentation times from PTS and PCR on the manual clock; the language
// tag reported to the data-broadcast host.
#include <gtest/gtest.h>

#include <cstring>

#include "cc_testutil.h"

namespace cctest {
namespace {

// Feeds hand-built PES packets to the intake and checks the return code, the message on the
// caption or superimpose queue and the number of times the packet buffer is released. An accepted
// packet stays in a slot until its message releases it or the slot set is closed, so the tests
// drain a queue first and count releases afterwards. The later fixtures set the PCR, the clock and
// the selected language directly and call the timing and language functions without any packet.
constexpr uint16_t kCaptionPid = 0x130;
constexpr uint16_t kSuperimposePid = 0x138;

class PesIntake : public DecoderTest {
 protected:
  // Intake needs both conditions set here: a selected PID that matches the packet, and open slots
  // for that caption type. Without the first the result is CC_ERR_PID, without the second
  // CC_ERR_INVALID_ARGUMENT.
  void SetUp() override {
    DecoderTest::SetUp();
    gSelectPid[CC_TYPE_CAPTION] = kCaptionPid;
    gSelectPid[CC_TYPE_SUPERIMPOSE] = kSuperimposePid;
    CcPesSlotOpen(CC_TYPE_CAPTION);
    CcPesSlotOpen(CC_TYPE_SUPERIMPOSE);
  }
  void TearDown() override {
    gSelectPid[CC_TYPE_CAPTION] = kCcNoPid;
    gSelectPid[CC_TYPE_SUPERIMPOSE] = kCcNoPid;
    DecoderTest::TearDown();
  }
  // A management data group, so the packets can be posted without any management data having been
  // accepted before.
  const Bytes group_ = DataGroup(0x00, ManagementData({Language()}, Unit(0x20, {0x0C})));
};

TEST_F(PesIntake, WhichPacketsArePosted) {
  const Bytes caption = CaptionPes(group_, 0x123456789ULL);
  // Takes the packet by value, so each case changes one byte of its own copy and the shared
  // caption stays intact.
  auto with = [](Bytes p, size_t at, uint8_t v) {
    p[at] = v;
    return p;
  };
  Bytes short_header = CaptionPes(group_, 5);
  short_header[8] = 0xF0;  // PES_header_data_length past the packet
  Bytes long_group = CaptionPes(group_);
  // This packet has no PTS, so the group starts at 9 + 3 = 12. Byte 4 of the group is the low byte
  // of its size, and 0x7F claims at least 127 bytes.
  long_group[9 + 3 + 4] = 0x7F;  // data_group_size past the packet
  struct {
    const char* what;
    int pid;
    Bytes packet;
    // A result of 0 does not mean the packet was posted: several malformed packets are dropped
    // quietly with 0, which is why posted is a separate column.
    int result;
    bool posted;
  } cases[] = {
      {"caption with PTS", kCaptionPid, caption, 0, true},
      {"caption without PTS", kCaptionPid, CaptionPes(group_), 0, true},
      {"superimposed text", kSuperimposePid, SuperimposePes(group_), 0, true},
      {"private_stream_2 with the caption identifier", kSuperimposePid, with(SuperimposePes(group_), 6, 0x80), 0, false},
      {"private_stream_1 with the superimpose identifier", kCaptionPid, with(caption, 14, 0x81), 0, false},
      {"PES_packet_length 0", kCaptionPid, with(with(caption, 4, 0), 5, 0), 0, false},
      {"PES_packet_length 0x7FFB", kCaptionPid, with(with(caption, 4, 0x7F), 5, 0xFB), 0, false},
      {"PES_packet_length 0xFFFF", kCaptionPid, with(with(caption, 4, 0xFF), 5, 0xFF), 0, false},
      {"start code", kCaptionPid, with(caption, 2, 2), 0, false},
      {"private_stream_id", kCaptionPid, with(caption, 15, 0xFE), 0, false},
      {"header past the packet", kCaptionPid, short_header, 0, false},
      {"other stream id", kCaptionPid, with(caption, 3, 0xBE), CC_ERR_INVALID_DATA, false},
      {"data group past the packet", kCaptionPid, long_group, CC_ERR_INVALID_DATA, false},
      {"no PES header", kCaptionPid, {0, 0, 1, 0xBD, 0}, CC_ERR_INVALID_DATA, false},
      {"PID 0x2000", 0x2000, caption, CC_ERR_PID, false},
      {"another PID", kCaptionPid + 1, caption, CC_ERR_PID, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReleases();
    uint8_t* buffer = Held(c.packet);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Si_Arib_NotifyCcPes(c.pid, buffer, 0, static_cast<int>(c.packet.size())), c.result);
    // Byte 3 is the stream id: 0xBF (private_stream_2) carries superimposed text. Everything else,
    // the 0xBE case included, is looked for on the caption queue.
    const uint32_t type = c.packet[3] == 0xBF ? CC_TYPE_SUPERIMPOSE : CC_TYPE_CAPTION;
    std::vector<Msg> posted = Drain(type == CC_TYPE_CAPTION ? CCDEC_MS_QID : CCDEC_MS_QID2);
    EXPECT_EQ(posted.size(), c.posted ? 1u : 0u);
    // A posted buffer still belongs to its slot and must not be released yet; a refused one must
    // already be back when the call returns.
    EXPECT_EQ(Releases()[buffer], c.posted ? 0 : 1);
    CcPesSlotClose(type);  // gives back what was posted
    CcPesSlotOpen(type);
    // Posted or refused, the count is now exactly 1: closing must release a held buffer and must
    // not release a refused one again.
    EXPECT_EQ(Releases()[buffer], 1);
    EXPECT_EQ(Releases().size(), 1u);
    // Every case carries the same management group, so the remembered size is cleared to keep one
    // case from influencing the next.
    gLastManagementPesSize[type] = 0;
  }
  // Counts the pool as a whole, so a buffer lost in any of the cases shows up here.
  EXPECT_EQ(FreeSiBuffers(), SI_CC_BUFFERS);
}

TEST_F(PesIntake, TheMessageNamesTheSlotAndTheDataGroup) {
  const Bytes caption = CaptionPes(group_, 0x123456789ULL);
  uint8_t* buffer = Held(caption);
  ASSERT_EQ(Si_Arib_NotifyCcPes(kCaptionPid, buffer, 0, static_cast<int>(caption.size())), 0);
  const Bytes superimpose = SuperimposePes(group_);
  uint8_t* sd_buffer = Held(superimpose);
  ASSERT_EQ(Si_Arib_NotifyCcPes(kSuperimposePid, sd_buffer, 0, static_cast<int>(superimpose.size())), 0);
  std::vector<Msg> posted = Drain(CCDEC_MS_QID);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, MSGTYPE_CC_DEC_PES);
  ASSERT_EQ(posted[0].data.size(), static_cast<size_t>(CC_PES_MSG_SIZE));
  CcPesMsg msg;
  CcPesMsg_Unpack(posted[0].data.data(), &msg);
  // 9 bytes of PES header, 5 of PTS and 3 before the data group put it at offset 17.
  EXPECT_EQ(msg.dataGroupOffset, 9u + 5 + 3);
  // The value needs 33 bits, so a PTS cut to 32 bits anywhere on the way would fail here.
  EXPECT_EQ(msg.time, 0x123456789ULL);
  // The length counts from the start of the packet and stops two bytes before the end of the
  // group.
  EXPECT_EQ(msg.length, 9u + 5 + 3 + group_.size() - 2);
  EXPECT_EQ(msg.offset, 0u);
  const uint8_t* packet = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(CcPesSlotResolve(CC_TYPE_CAPTION, msg, &packet, &size));
  EXPECT_EQ(packet, buffer);
  EXPECT_EQ(size, msg.length);
  // Another sequence number is a stale message: it names nothing and gives nothing back.
  CcPesMsg stale = msg;
  stale.sequence++;
  EXPECT_FALSE(CcPesSlotResolve(CC_TYPE_CAPTION, stale, &packet, &size));
  CcPesSlotRelease(CC_TYPE_CAPTION, stale);
  EXPECT_EQ(Releases()[buffer], 0);
  CcPesSlotRelease(CC_TYPE_CAPTION, msg);
  // The second release of the same message must do nothing, so the count below stays at 1.
  CcPesSlotRelease(CC_TYPE_CAPTION, msg);
  EXPECT_EQ(Releases()[buffer], 1);

  posted = Drain(CCDEC_MS_QID2);
  ASSERT_EQ(posted.size(), 1u);
  CcPesMsg_Unpack(posted[0].data.data(), &msg);
  // private_stream_2 has no flags, header length or PTS: 6 bytes of PES header and 3 more lead to
  // the group, and the time becomes CC_TIME_ON_RECEPTION.
  EXPECT_EQ(msg.dataGroupOffset, 9u);
  EXPECT_EQ(msg.time, CC_TIME_ON_RECEPTION);
}

TEST_F(PesIntake, ADecoderThatIsNotRunningTakesNoPacket) {
  CcPesSlotClose(CC_TYPE_CAPTION);
  const Bytes caption = CaptionPes(group_, 0);
  uint8_t* buffer = Held(caption);
  EXPECT_EQ(Si_Arib_NotifyCcPes(kCaptionPid, buffer, 0, static_cast<int>(caption.size())), CC_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(Drain(CCDEC_MS_QID).empty());
  EXPECT_EQ(Releases()[buffer], 1);
  // A queue that refuses the message: the buffer comes back too.
  CcPesSlotOpen(CC_TYPE_CAPTION);
  ClearReleases();
  const int32_t queue = CCDEC_MS_QID;
  // An invalid queue id makes the send fail after the packet itself has passed. The real id is put
  // back before the checks, because later code still needs the queue.
  CCDEC_MS_QID = -1;
  gLastManagementPesSize[CC_TYPE_CAPTION] = 0;
  buffer = Held(caption);
  EXPECT_EQ(Si_Arib_NotifyCcPes(kCaptionPid, buffer, 0, static_cast<int>(caption.size())), ARIB_SYS_ERROR);
  CCDEC_MS_QID = queue;
  EXPECT_EQ(Releases()[buffer], 1);
  // The slot must be free again as well as the buffer, or failed sends would use up the slots.
  EXPECT_EQ(CcPesSlotsInFlight(CC_TYPE_CAPTION), 0u);
  EXPECT_EQ(Si_Arib_NotifyCcPes(kCaptionPid, nullptr, 0, 10), CC_ERR_NULL_POINTER);
}

// ------------------------------------------------------------------ presentation times

class PresentationTime : public DecoderTest {};

// PTS and PCR count at 90 kHz, 90 ticks to the millisecond. A caption is scheduled from 9000 ticks
// (100 ms) ahead up to, but not including, 900000 (10 s). Part milliseconds are dropped: 899999
// ticks give 9999 ms and 45045 give 500. Outside that window the time returned is the current one.
TEST_F(PresentationTime, ScheduledWithinTenSecondsAheadElsePresentedNow) {
  const uint64_t pcr = 1000000;
  struct {
    uint64_t pcr;
    uint64_t pts;
    int result;
    int64_t delay_ms;
  } cases[] = {
      {pcr, pcr + 9000, CC_RESULT_OK, 100},
      {pcr, pcr + 8999, CC_ERR_PRESENT_NOW, 0},
      {pcr, pcr + 899999, CC_RESULT_OK, 9999},
      {pcr, pcr + 900000, CC_ERR_PRESENT_NOW, 0},
      {pcr, pcr + 45045, CC_RESULT_OK, 500},
      {pcr, pcr - 1, CC_ERR_PRESENT_NOW, 0},
      {pcr, 0, CC_ERR_PRESENT_NOW, 0},  // a caption without PTS
      {(1ULL << 33) - 1000, 5000, CC_ERR_PRESENT_NOW, 0},  // wrapped: counts as behind
  };
  clock().AdvanceMs(123456);  // microseconds that carry into seconds
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pcr << " " << c.pts);
    SetPcr(c.pcr);
    struct timeval present = {0, 0};
    EXPECT_EQ(_CCDec_Arib_GetPresentTimeFromPTS(c.pts, &present), c.result);
    EXPECT_EQ(CcMs(present), CcMs(CcNow()) + c.delay_ms);
  }
  // Starts non-zero so that the last check proves a failing call clears the time.
  struct timeval present = {1, 1};
  // The on-reception marker is not a time and is refused, unlike a PTS of 0, which means present
  // now.
  EXPECT_EQ(_CCDec_Arib_GetPresentTimeFromPTS(CC_TIME_ON_RECEPTION, &present), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(_CCDec_Arib_GetPresentTimeFromPTS(0, nullptr), CC_ERR_NULL_POINTER);
  // Makes the PCR read itself fail; the caller gets CC_ERR_INVALID_ARGUMENT, not the 5.
  SetPcrResult(5);
  EXPECT_EQ(_CCDec_Arib_GetPresentTimeFromPTS(pcr, &present), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(CcMs(present), 0);
}

// ------------------------------------------------------------------ the language tag

class LanguageTag : public DecoderTest {};

TEST_F(LanguageTag, TheHostHearsOfEachChangeOfTheCaptionTag) {
  EXPECT_EQ(_CCDec_Arib_NotifyLanguageTag(CC_TYPE_CAPTION), CC_ERR_NO_MANAGEMENT);
  Language jpn, eng;
  eng.tag = 1;
  eng.code = "eng";
  Accept(CC_TYPE_CAPTION, {jpn, eng});
  Accept(CC_TYPE_SUPERIMPOSE, {jpn, eng});
  struct {
    uint32_t type;
    uint32_t language;
    int result;
    // The list is cumulative and the steps build on each other, so their order matters. After the
    // refused language 5 the last tag is still 1, which makes the return to 0 a change that is
    // reported.
    std::vector<uint32_t> told;  // every tag the host heard so far
  } steps[] = {
      {CC_TYPE_CAPTION, 0, CC_RESULT_OK, {}},   // tag 0, as at start
      {CC_TYPE_CAPTION, 1, CC_RESULT_OK, {1}},
      {CC_TYPE_CAPTION, 1, CC_RESULT_OK, {1}},  // the same tag again: once
      {CC_TYPE_CAPTION, 5, CC_ERR_LANGUAGE_TAG, {1}},  // not announced: nothing reported
      {CC_TYPE_CAPTION, 0, CC_RESULT_OK, {1, 0}},
      {CC_TYPE_SUPERIMPOSE, 1, CC_RESULT_OK, {1, 0}},  // superimposed text never tells
  };
  for (const auto& s : steps) {
    gCaptionLanguage[s.type] = s.language;
    EXPECT_EQ(_CCDec_Arib_NotifyLanguageTag(s.type), s.result);
    EXPECT_EQ(PeerLanguages(), s.told);
  }
  // The superimpose tag is remembered even though the host was not told of it.
  EXPECT_EQ(gLastLanguageTag[CC_TYPE_SUPERIMPOSE].load(), 1);
}

}  // namespace
}  // namespace cctest
