// The decode threads as the base library runs them: start and stop with their exchanges (the test
// plays the display thread where the order matters), mute and languages, the no-data time-out,
// SI buffers given back exactly once whatever state a packet meets, the whole road from PES to
// presentation on the real cyclic thread, and the end of the threads on the base library's stop.
#include <gtest/gtest.h>

#include <cstring>

#include "Demux.h"
#include "cc_testutil.h"
#include "tvtest/pes_filters.h"
#include "tvtest/tvtest.h"

namespace cctest {
namespace {

constexpr uint16_t kPid = 0x130;
constexpr uint16_t kSdPid = 0x138;

// The buffers packets were delivered in, each as often as it was used: the SI library hands a
// given-back buffer out again, so each delivery must be matched by exactly one give-back.
std::map<const void*, int> Delivered(const std::vector<uint8_t*>& buffers) {
  std::map<const void*, int> count;
  for (const uint8_t* b : buffers) count[b]++;
  return count;
}

// The decode threads with the test as the display thread.
class Lifecycle : public ThreadTest {
 protected:
  void SetUp() override {
    ThreadTest::SetUp();
    CCDec_Arib_InstallCaptionHooks(nullptr);
    ASSERT_EQ(COM_Arib_Initilze_thread(), ARIB_SUCCESS);
    started_ = true;
    ASSERT_TRUE(WaitState(CC_TYPE_CAPTION, CC_DEC_STATE_READY));
  }
  // Waits for the next message the decoder posts to the caption display queue.
  int32_t NextDisplay() {
    int32_t type = 0;
    uint8_t data[ARIB_MSG_MAX_DATA];
    tvtest::WaitFor([&] {
      int32_t size = sizeof data;
      return Arib_MessageReceive_Async(CCDISP_MS_QID, &type, data, &size) == ARIB_SUCCESS;
    });
    return type;
  }
  void Reply(int32_t type) {
    const uint64_t before = CcDecodeHandled(CC_TYPE_CAPTION);
    ASSERT_EQ(Arib_MessageSend(CCDEC_MS_QID, type, nullptr, 0), ARIB_SUCCESS);
    ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
  }
  void Decoding() {
    const uint64_t before = CcDecodeHandled(CC_TYPE_CAPTION);
    ASSERT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_CAPTION, kPid), CC_RESULT_OK);
    ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
    ASSERT_EQ(NextDisplay(), MSGTYPE_CC_DISP_START);
    Reply(MSGTYPE_CC_DISP_START_ACK);
    ASSERT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_DECODING);
  }
};

TEST_F(Lifecycle, StartAndStopExchangeWithTheDisplayThread) {
  Decoding();
  // A second start is answered at once and posts nothing.
  EXPECT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_CAPTION, kPid), CC_RESULT_OK);
  const uint64_t before = CcDecodeHandled(CC_TYPE_CAPTION);
  ASSERT_EQ(CCDec_Arib_StopCaption(0, CC_TYPE_CAPTION), CC_RESULT_OK);
  EXPECT_EQ(gSelectPid[CC_TYPE_CAPTION].load(), kCcNoPid);
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
  EXPECT_EQ(CcDecodeHandled(CC_TYPE_CAPTION), before + 1) << "the second start posted nothing";
  ASSERT_EQ(NextDisplay(), MSGTYPE_CC_DISP_STOP);
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_STOPPING);
  Reply(MSGTYPE_CC_DISP_STOP_ACK);
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_READY);
  EXPECT_EQ(CCDec_Arib_StopCaption(0, CC_TYPE_CAPTION), CC_RESULT_OK);
  // Arguments.
  EXPECT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_CAPTION, 0x2000), CC_ERR_PID);
  EXPECT_EQ(CCDec_Arib_StartCaption(1, CC_TYPE_CAPTION, kPid), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(CCDec_Arib_StartCaption(0, 2, kPid), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(CCDec_Arib_StopCaption(1, CC_TYPE_CAPTION), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(CCDec_Arib_StopCaption(0, 2), CC_ERR_INVALID_ARGUMENT);
}

TEST_F(Lifecycle, StopWhileStartingAndStartWhileStopping) {
  // STOP before the display confirmed the start.
  uint64_t before = CcDecodeHandled(CC_TYPE_CAPTION);
  ASSERT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_CAPTION, kPid), CC_RESULT_OK);
  ASSERT_EQ(CCDec_Arib_StopCaption(0, CC_TYPE_CAPTION), CC_RESULT_OK);
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 2));
  EXPECT_EQ(NextDisplay(), MSGTYPE_CC_DISP_START);
  EXPECT_EQ(NextDisplay(), MSGTYPE_CC_DISP_STOP);
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_STOPPING);
  Reply(MSGTYPE_CC_DISP_START_ACK);  // late: refused
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_STOPPING);
  Reply(MSGTYPE_CC_DISP_STOP_ACK);
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_READY);

  // START before the display confirmed the stop: the late STOP_ACK empties nothing.
  Decoding();
  SetPcr(1000000);
  Accept(CC_TYPE_CAPTION, {Language()});
  gReception[CC_TYPE_CAPTION] = 1;
  const Bytes statement = DataGroup(0x01, StatementData(Unit(0x20, {0x0C})));
  before = CcDecodeHandled(CC_TYPE_CAPTION);
  Deliver(kPid, CaptionPes(statement, 1000000 + 450000));  // 5 s ahead
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 1u);
  before = CcDecodeHandled(CC_TYPE_CAPTION);
  ASSERT_EQ(CCDec_Arib_StopCaption(0, CC_TYPE_CAPTION), CC_RESULT_OK);
  ASSERT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_CAPTION, kPid), CC_RESULT_OK);
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 2));
  EXPECT_EQ(NextDisplay(), MSGTYPE_CC_DISP_STOP);
  EXPECT_EQ(NextDisplay(), MSGTYPE_CC_DISP_START);
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_STARTING);
  Reply(MSGTYPE_CC_DISP_STOP_ACK);
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_STARTING);
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 1u);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_CAPTION), 1u);
  Reply(MSGTYPE_CC_DISP_START_ACK);
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_DECODING);
  // A real stop empties the timer queue and the pool.
  ASSERT_EQ(CCDec_Arib_StopCaption(0, CC_TYPE_CAPTION), CC_RESULT_OK);
  EXPECT_EQ(NextDisplay(), MSGTYPE_CC_DISP_STOP);
  Reply(MSGTYPE_CC_DISP_STOP_ACK);
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 0u);
  EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_CAPTION), 0u);
}

TEST_F(Lifecycle, EveryBufferIsGivenBackOnceWhateverStateItMeets) {
  Accept(CC_TYPE_CAPTION, {Language()});
  const Bytes statement = CaptionPes(DataGroup(0x01, StatementData(Unit(0x20, {0x0C}))), 0);
  std::vector<uint8_t*> buffers;
  // In STARTING: not decoded.
  uint64_t before = CcDecodeHandled(CC_TYPE_CAPTION);
  ASSERT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_CAPTION, kPid), CC_RESULT_OK);
  gReception[CC_TYPE_CAPTION] = 1;
  buffers.push_back(Deliver(kPid, statement));
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 2));
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 0u);
  EXPECT_EQ(NextDisplay(), MSGTYPE_CC_DISP_START);
  Reply(MSGTYPE_CC_DISP_START_ACK);
  // In DECODING: decoded, then given back.
  before = CcDecodeHandled(CC_TYPE_CAPTION);
  buffers.push_back(Deliver(kPid, statement));
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 1u);
  // After STOP: refused by the PES callback.
  ASSERT_EQ(CCDec_Arib_StopCaption(0, CC_TYPE_CAPTION), CC_RESULT_OK);
  buffers.push_back(Deliver(kPid, statement));
  // After the thread ended: given back at once, nothing posted.
  StopThreads();
  gSelectPid[CC_TYPE_CAPTION] = kPid;
  buffers.push_back(Deliver(kPid, statement));
  gSelectPid[CC_TYPE_CAPTION] = kCcNoPid;
  EXPECT_EQ(Releases(), Delivered(buffers));
  EXPECT_EQ(FreeSiBuffers(), SI_CC_BUFFERS);
}

TEST_F(Lifecycle, PacketsWaitingAtTheStopAreGivenBack) {
  Decoding();
  Accept(CC_TYPE_CAPTION, {Language()});
  const Bytes statement = CaptionPes(DataGroup(0x01, StatementData(Unit(0x20, {0x0C}))), 0);
  std::vector<uint8_t*> buffers;
  for (int i = 0; i < SI_CC_BUFFERS; i++) buffers.push_back(Deliver(kPid, statement));
  StopThreads();  // some may still wait in the queue: the ending thread gives them back
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_NONE);
  EXPECT_EQ(CcPesSlotsInFlight(CC_TYPE_CAPTION), 0u);
  EXPECT_EQ(Releases(), Delivered(buffers));
  EXPECT_EQ(FreeSiBuffers(), SI_CC_BUFFERS);
}

TEST_F(Lifecycle, MuteClearsOnlySelectableDisplay) {
  Decoding();
  Language selectable;
  selectable.dmf = 0xA;
  Accept(CC_TYPE_CAPTION, {selectable});
  uint64_t before = CcDecodeHandled(CC_TYPE_CAPTION);
  ASSERT_EQ(CCDec_Arib_SetMute(CC_TYPE_CAPTION, 0x101), CC_RESULT_OK);  // the low byte counts
  ASSERT_EQ(CCDec_Arib_SetMute(CC_TYPE_CAPTION, 1), CC_RESULT_OK);      // ignored
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 2));
  EXPECT_EQ(gMuteFlag[CC_TYPE_CAPTION].load(), 1);
  EXPECT_EQ(Drain(CCDISP_MS_QID).size(), 1u);
  before = CcDecodeHandled(CC_TYPE_CAPTION);
  ASSERT_EQ(CCDec_Arib_SetMute(CC_TYPE_CAPTION, 0x100), CC_RESULT_OK);  // unmute
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
  EXPECT_EQ(gMuteFlag[CC_TYPE_CAPTION].load(), 0);
  EXPECT_TRUE(Drain(CCDISP_MS_QID).empty());
  // Automatic display: muting clears nothing.
  Accept(CC_TYPE_CAPTION, {Language()});
  before = CcDecodeHandled(CC_TYPE_CAPTION);
  ASSERT_EQ(CCDec_Arib_SetMute(CC_TYPE_CAPTION, 1), CC_RESULT_OK);
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
  EXPECT_TRUE(Drain(CCDISP_MS_QID).empty());
  EXPECT_EQ(CCDec_Arib_SetMute(2, 1), CC_ERR_INVALID_ARGUMENT);
}

TEST_F(Lifecycle, LanguageChanges) {
  Decoding();
  // Before management data only the tag report runs (and has nothing to report).
  uint64_t before = CcDecodeHandled(CC_TYPE_CAPTION);
  ASSERT_EQ(CCDec_Arib_SetLanguage(0, CC_TYPE_CAPTION, 1), CC_RESULT_OK);
  ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
  EXPECT_TRUE(Drain(CCDISP_MS_QID).empty());
  EXPECT_TRUE(PeerLanguages().empty());
  Language jpn, eng;
  eng.tag = 1;
  eng.code = "eng";
  eng.dmf = 0xA;
  Accept(CC_TYPE_CAPTION, {jpn, eng});
  struct {
    uint32_t language;
    size_t clears;
    std::vector<uint32_t> told;
  } steps[] = {
      {0, 0, {}},      // to Japanese (automatic display): nothing to clear
      {1, 1, {1}},     // to English, selectable: the screen is cleared
      {1, 0, {1}},     // the same language: nothing posted at all
      {0, 0, {1, 0}},
      {5, 0, {1, 0}},  // Russian is not announced: no tag to report
      {6, 0, {1, 0}},  // between two languages not announced: same position
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.language);
    const bool same = gCaptionLanguage[CC_TYPE_CAPTION].load() == s.language;
    before = CcDecodeHandled(CC_TYPE_CAPTION);
    ASSERT_EQ(CCDec_Arib_SetLanguage(0, CC_TYPE_CAPTION, s.language), CC_RESULT_OK);
    if (!same) {
      ASSERT_TRUE(WaitHandled(CC_TYPE_CAPTION, before, 1));
    }
    EXPECT_EQ(CcDecodeHandled(CC_TYPE_CAPTION), before + (same ? 0 : 1));
    EXPECT_EQ(Drain(CCDISP_MS_QID).size(), s.clears);
    EXPECT_EQ(PeerLanguages(), s.told);
  }
  EXPECT_EQ(CCDec_Arib_SetLanguage(1, CC_TYPE_CAPTION, 0), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(CCDec_Arib_SetLanguage(0, CC_TYPE_CAPTION, 10), CC_ERR_INVALID_ARGUMENT);
  // The announced languages.
  uint32_t languages[3] = {7, 7, 7};
  uint32_t count = 3;
  EXPECT_EQ(CCDec_Arib_GetLanguage(0, CC_TYPE_CAPTION, languages, &count), CC_RESULT_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::vector<uint32_t>(languages, languages + 3), (std::vector<uint32_t>{0, 1, 0}));
  count = 1;
  EXPECT_EQ(CCDec_Arib_GetLanguage(0, CC_TYPE_CAPTION, languages, &count), CC_ERR_SMALL_ARRAY);
  EXPECT_EQ(count, 1u);
  count = 3;
  EXPECT_EQ(CCDec_Arib_GetLanguage(0, CC_TYPE_SUPERIMPOSE, languages, &count), CC_ERR_NO_MANAGEMENT);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(CCDec_Arib_GetLanguage(0, CC_TYPE_CAPTION, nullptr, &count), CC_ERR_NULL_POINTER);
}

// ------------------------------------------------------------------ the no-data time-out

class NoData : public DecoderTest {};

TEST_F(NoData, ATimeOutOnceAfter1800TicksOr180Seconds) {
  ASSERT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_CAPTION, kPid), CC_RESULT_OK);
  Drain(CCDEC_MS_QID);
  for (int i = 0; i < 1799; i++) AribCC_Cycle();
  EXPECT_TRUE(Drain(CCDISP_MS_QID).empty());
  AribCC_Cycle();
  std::vector<Msg> posted = Drain(CCDISP_MS_QID);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, MSGTYPE_CC_DISP_TIMEOUT);
  for (int i = 0; i < 3000; i++) AribCC_Cycle();
  EXPECT_TRUE(Drain(CCDISP_MS_QID).empty()) << "once";
  // 180 s without management data, however few ticks.
  ASSERT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_SUPERIMPOSE, kSdPid), CC_RESULT_OK);
  clock().AdvanceMs(179999);
  AribSD_Cycle();
  EXPECT_TRUE(Drain(CCDISP_MS_QID2).empty());
  clock().AdvanceMs(1);
  // A display queue that refuses: tried again on the next tick.
  const int32_t queue = CCDISP_MS_QID2;
  CCDISP_MS_QID2 = -1;
  AribSD_Cycle();
  CCDISP_MS_QID2 = queue;
  AribSD_Cycle();
  posted = Drain(CCDISP_MS_QID2);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, MSGTYPE_CC_DISP_TIMEOUT);
  EXPECT_EQ(CcTimeoutTicks(CC_TYPE_SUPERIMPOSE), kCcTimeoutOff);
  // A stopped type has none.
  ASSERT_EQ(CCDec_Arib_StopCaption(0, CC_TYPE_CAPTION), CC_RESULT_OK);
  EXPECT_EQ(CcTimeoutTicks(CC_TYPE_CAPTION), kCcTimeoutOff);
}

// ------------------------------------------------------------------ the whole road

// The packets come as a broadcast brings them: announced by the second CPU on the PES filter the
// decoder's start opened, copied out by libDemux's data thread, handed by the SI library to the
// callback the base library registers.
class Road : public ThreadTest {
 protected:
  void SetUp() override {
    ThreadTest::SetUp();
    tvtest::pes::Reset();
  }
  void TearDown() override {
    if (connected_) Corv_Arib_BaseCbUninialize();
    ThreadTest::TearDown();
  }
  void Connect() {
    Corv_Arib_BaseCbInialize();
    connected_ = true;
  }
  // Announces the packet on the filter of the PID, each packet at its own place in the ring.
  void Announce(uint16_t pid, const Bytes& packet) {
    const int id = tvtest::pes::FilterOf(pid);
    ASSERT_GE(id, 0) << "no PES filter runs on PID " << pid;
    ASSERT_TRUE(tvtest::pes::Announce(static_cast<uint32_t>(id), pid, packet.data(), packet.size(), offset_));
    offset_ = static_cast<uint32_t>((offset_ + packet.size() + 0xFFF) & ~0xFFFu) % tvtest::pes::kRingSize;
  }
  bool connected_ = false;
  uint32_t offset_ = 0;
};

TEST_F(Road, FromPesToPresentationOnTheCyclicThread) {
  StartThreads();
  Connect();
  ASSERT_EQ(CCDec_Arib_StartCaption(0, CC_TYPE_CAPTION, kPid), CC_RESULT_OK);
  ASSERT_TRUE(WaitState(CC_TYPE_CAPTION, CC_DEC_STATE_DECODING));
  const uint64_t pcr = 5000000;
  SetPcr(pcr);
  Language l;
  l.format = 10;
  const Bytes management = DataGroup(0x00, ManagementData({l}, Unit(0x20, {0x9B, '9', ' ', 'S'})));
  const Bytes statement = DataGroup(0x01, StatementData(Unit(0x20, {0x0C, 0x1C, 0x41, 0x41, 0xA4, 0xA2})));
  // A statement is taken only once management data has been decoded.
  Announce(kPid, CaptionPes(management, pcr));
  ASSERT_TRUE(tvtest::WaitFor([] { return gReception[CC_TYPE_CAPTION].load() == 1; }));
  Announce(kPid, CaptionPes(statement, pcr + 90000));  // 1 s ahead
  ASSERT_TRUE(tvtest::WaitFor([] { return CcTimerEntries(CC_TYPE_CAPTION) == 2; }));
  // Time moves in 90 ms steps. A cyclic thread that was not yet asleep at a step sleeps its 90 ms
  // from then on and is moved by a later step, so the tick a due entry goes out on is not fixed
  // here (the timer tests pin it); what holds is that nothing goes out before it is due.
  for (int step = 1; step <= 60 && g_display.Of(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_PARSE).size() < 2; step++) {
    const uint32_t ticks = glAribSystemTime;
    clock().AdvanceMs(90);
    tvtest::WaitFor([&] { return glAribSystemTime != ticks; }, 200);
    if (step == 10) {
      // 900 ms: the statement is not due yet.
      EXPECT_LE(g_display.Of(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_PARSE).size(), 1u);
      EXPECT_GE(CcTimerEntries(CC_TYPE_CAPTION), 1u);
    }
  }
  ASSERT_TRUE(g_display.Wait(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_PARSE, 2));
  std::vector<DisplayMsg> shown = g_display.Of(CC_TYPE_CAPTION, MSGTYPE_CC_DISP_PARSE);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].management, 1u);
  EXPECT_EQ(shown[1].management, 0u);
  for (const DisplayMsg& m : shown) {
    EXPECT_TRUE(m.valid);
    ASSERT_EQ(m.records.size(), 1u);
  }
  std::vector<Block> blocks;
  ASSERT_TRUE(ParseBlocks(shown[1].records[0].bytes.data(), static_cast<uint32_t>(shown[1].records[0].bytes.size()),
                          &blocks));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].controls, (std::vector<std::vector<uint32_t>>{{0x000C0000}, {0x021C0000, 1, 1}}));
  EXPECT_EQ(blocks[0].text, (Bytes{0xA4, 0xA2}));
  CCManagementRecord record;
  ASSERT_EQ(CCDec_Arib_GetManagement(CC_TYPE_CAPTION, &record), CC_RESULT_OK);
  EXPECT_EQ(record.languages[0].format, 10);
  // Handed back, the unit groups are freed; the SI buffers went back long ago.
  ASSERT_TRUE(tvtest::WaitFor([] { return CcPoolBlocksInUse(CC_TYPE_CAPTION) == 0; }));
  EXPECT_EQ(FreeSiBuffers(), SI_CC_BUFFERS);
  // The base library's stop ends the threads and releases the pools.
  const size_t heap = Corv_Util_MallocInUse("BASE");
  StopThreads();
  EXPECT_EQ(gDecodeState[CC_TYPE_CAPTION].load(), CC_DEC_STATE_NONE);
  EXPECT_EQ(gDecodeState[CC_TYPE_SUPERIMPOSE].load(), CC_DEC_STATE_NONE);
  EXPECT_EQ(Corv_Util_MallocInUse("BASE"), heap - 2 * CC_PES_POOL_SIZE);
}

}  // namespace
}  // namespace cctest
