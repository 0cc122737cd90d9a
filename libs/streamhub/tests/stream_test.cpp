// Stream rings: the test plays the second CPU on rings it makes in two-CPU memory (so pointers,
// modes and sizes can be set to every edge), and the firmware model for the configured buffers.
#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <thread>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "av_board.h"
#include "platform/clock.h"
#include "sim/board.h"

namespace {

using avtest::AvBoard;

// A data ring of `size` bytes (and a header ring of `headers` entries) as the firmware lays them
// out; the test reads and moves the pointers as the decoder would.
struct TestRings {
  uint8_t* data_control = nullptr;
  uint8_t* data = nullptr;
  uint8_t* header_control = nullptr;
  uint8_t* header = nullptr;
  uint32_t size = 0;
  uint32_t data_start = 0, header_start = 0;

  TestRings(uint32_t ring_size, uint32_t mode, uint32_t headers = 0) : size(ring_size) {
    data_control = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(20));
    data = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(ring_size));
    data_start = Corv_Util_CPUComm_Convert2PhyAddr(data);
    Put(data_control, 0, data_start);
    Put(data_control, 4, data_start + ring_size - 1);
    Put(data_control, 16, mode);
    if (headers) {
      header_control = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(20));
      header = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(headers * 32));
      header_start = Corv_Util_CPUComm_Convert2PhyAddr(header);
      Put(header_control, 0, header_start);
      Put(header_control, 4, header_start + headers * 32 - 1);
    }
  }
  ~TestRings() {
    for (void* p : {data_control, data, header_control, header})
      if (p) Corv_Util_CPUComm_Free(p);
  }
  static void Put(uint8_t* at, uint32_t offset, uint32_t v) { std::memcpy(at + offset, &v, 4); }
  static uint32_t Get(const uint8_t* at, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, at + offset, 4);
    return v;
  }
  Corv_Streamhub_Stream* New() {
    return Corv_Streamhub_Stream_New(Corv_Util_CPUComm_Convert2PhyAddr(data_control),
                                     header_control ? Corv_Util_CPUComm_Convert2PhyAddr(header_control) : 0);
  }
  // Data pointers as offsets.
  void SetPointers(uint32_t write, uint32_t read) {
    Put(data_control, 8, data_start + write);
    Put(data_control, 12, data_start + read);
  }
  uint32_t Write() const { return Get(data_control, 8) - data_start; }
  uint32_t Read() const { return Get(data_control, 12) - data_start; }
  uint32_t HeaderWrite() const { return Get(header_control, 8) - header_start; }
  uint32_t HeaderRead() const { return Get(header_control, 12) - header_start; }
  const uint8_t* Entry(uint32_t index) const { return header + 32 * index; }
};

class StreamTest : public AvBoard {};

// Tests whose code waits on time run without a second CPU (the channel's direct way gives the
// memory both CPUs see), so no thread but the test's own waits on the test's clock.
class StreamTimeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0); }
  void TearDown() override { Corv_Util_CPUComm_Exit(); }
};

// A clock whose every timed wait plays the other side first (`on_wait`, the decoder), then ends
// at its deadline: the waits of the code under test run one after another on the test's thread.
class SteppingClock : public plat::Clock {
 public:
  SteppingClock() { plat::SetClock(this); }
  ~SteppingClock() override { plat::SetClock(nullptr); }
  uint64_t MonotonicNs() override { return now_; }
  int64_t WallNs() override { return static_cast<int64_t>(now_); }
  void SetWallNs(int64_t) override {}
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    if (point.Sequence() != seen) return plat::WaitResult::kSignalled;
    waits++;
    if (on_wait) on_wait();
    if (deadline_ns == kForever) {
      ADD_FAILURE() << "a wait without a deadline";
      return plat::WaitResult::kSignalled;
    }
    now_ = std::max(now_, deadline_ns);
    return plat::WaitResult::kTimedOut;
  }
  std::function<void()> on_wait;
  int waits = 0;

 private:
  uint64_t now_ = 0;
};

// Room for a piece at the ring's edges: free space one below and at the limit, in each mode.
TEST_F(StreamTest, RoomAtTheEdgesInEachMode) {
  struct Case {
    const char* what;
    uint32_t mode, write, read, length;
    bool room;
    uint32_t at;             // where the piece goes
    uint32_t second_length;  // the part at the ring's start
  };
  const Case cases[] = {
      {"mode 3 empty, 996 fits", 3, 0, 0, 996, true, 0, 0},
      {"mode 3 empty, 997 does not", 3, 0, 0, 997, false, 0, 0},
      {"mode 0 empty, 997 fits the tail", 0, 0, 0, 997, true, 0, 0},
      {"mode 0 empty, 998 does not", 0, 0, 0, 998, false, 0, 0},
      {"mode 0 skips the tail", 0, 900, 500, 150, true, 0, 0},
      {"mode 0 start one below the read", 0, 900, 500, 496, true, 0, 0},
      {"mode 0 start at the read", 0, 900, 500, 497, false, 0, 0},
      {"mode 3 wraps over the end", 3, 900, 500, 150, true, 900, 50},
      {"mode 4 wraps up to the reserve", 4, 900, 500, 596, true, 900, 496},
      {"mode 3 one past the reserve", 3, 900, 500, 597, false, 0, 0},
      {"write behind read: one below", 3, 100, 500, 396, true, 100, 0},
      {"write behind read: at the limit", 0, 100, 500, 397, false, 0, 0},
      {"other modes have no room", 1, 0, 0, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRings rings(1000, c.mode);
    Corv_Streamhub_Stream* s = rings.New();
    ASSERT_NE(s, nullptr);
    rings.SetPointers(c.write, c.read);
    void* second = reinterpret_cast<void*>(1);
    uint32_t second_length = 77;
    auto* room = static_cast<uint8_t*>(Corv_Streamhub_Stream_Getbuffer_Timeout(s, c.length, &second, &second_length, 0));
    EXPECT_EQ(room != nullptr, c.room);
    if (room) {
      EXPECT_EQ(room, rings.data + c.at);
      EXPECT_EQ(second_length, c.second_length);
      EXPECT_EQ(second, c.second_length ? static_cast<void*>(rings.data) : nullptr);
    } else {
      EXPECT_EQ(second_length, 0u);
    }
    Corv_Streamhub_Stream_Free(s);
  }
}

TEST_F(StreamTest, AvailableKeepsTheReserveAndOneByte) {
  TestRings rings(1000, 3);
  Corv_Streamhub_Stream* s = rings.New();
  ASSERT_NE(s, nullptr);
  const struct {
    uint32_t write, read;
    int available, remained;
  } cases[] = {{0, 0, 996, 0}, {600, 100, 496, 500}, {100, 600, 496, 500}, {99, 100, 0, 999}, {97, 100, 0, 997}};
  for (const auto& c : cases) {
    rings.SetPointers(c.write, c.read);
    EXPECT_EQ(Corv_Streamhub_Stream_Available(s), c.available) << c.write << " " << c.read;
    EXPECT_EQ(Corv_Streamhub_Stream_Remained(s), c.remained);
  }
  EXPECT_EQ(Corv_Streamhub_Stream_Available(nullptr), -1);
  EXPECT_EQ(Corv_Streamhub_Stream_Remained(nullptr), -1);
  Corv_Streamhub_Stream_Free(s);
}

// A piece that wraps is written in two parts, its header records where it starts, and the reader
// gets it back whole; the pointers move to the true end of the piece.
TEST_F(StreamTest, WrappedPieceIsSplitAndReadBackWhole) {
  TestRings rings(1000, 3, 4);
  Corv_Streamhub_Stream* s = rings.New();
  ASSERT_NE(s, nullptr);
  rings.SetPointers(900, 900);
  std::vector<uint8_t> piece(150);
  for (size_t i = 0; i < piece.size(); i++) piece[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(Corv_Streamhub_Stream_Append(s, piece.data(), 150, 0, -1, -1), 1);
  EXPECT_EQ(std::memcmp(rings.data + 900, piece.data(), 100), 0);
  EXPECT_EQ(std::memcmp(rings.data, piece.data() + 100, 50), 0);
  EXPECT_EQ(rings.Write(), 50u);
  EXPECT_EQ(rings.HeaderWrite(), 32u);
  EXPECT_EQ(TestRings::Get(rings.Entry(0), 4), 900u);
  EXPECT_EQ(TestRings::Get(rings.Entry(0), 16), 150u);

  std::vector<uint8_t> out(200, 0);
  EXPECT_EQ(Corv_Streamhub_Stream_Read(s, out.data(), 149), 0);  // too short: nothing taken
  EXPECT_EQ(rings.HeaderRead(), 0u);
  EXPECT_EQ(rings.Read(), 900u);
  EXPECT_EQ(Corv_Streamhub_Stream_Read(s, out.data(), 200), 150);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), out.begin()));
  EXPECT_EQ(rings.Read(), 50u);
  EXPECT_EQ(rings.HeaderRead(), 32u);
  EXPECT_EQ(Corv_Streamhub_Stream_Read(s, out.data(), 200), 0);  // empty
  Corv_Streamhub_Stream_Free(s);
}

// The room handed out is filled in place: Append copies nothing and keeps the second part.
TEST_F(StreamTest, RoomFilledInPlaceIsAppendedWithoutACopy) {
  TestRings rings(1000, 3);
  Corv_Streamhub_Stream* s = rings.New();
  ASSERT_NE(s, nullptr);
  rings.SetPointers(980, 500);
  void* second = nullptr;
  uint32_t second_length = 0;
  auto* room = static_cast<uint8_t*>(Corv_Streamhub_Stream_Getbuffer_Timeout(s, 40, &second, &second_length, -1));
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(second_length, 20u);
  std::memset(room, 0xA1, 20);
  std::memset(second, 0xB2, 20);
  ASSERT_EQ(Corv_Streamhub_Stream_Append(s, room, 40, 0, -1, -1), 1);
  EXPECT_EQ(rings.Write(), 20u);
  EXPECT_EQ(rings.data[999], 0xA1);
  EXPECT_EQ(rings.data[0], 0xB2);
  // Reading without a header ring gives bytes, round the end.
  uint8_t out[600];
  EXPECT_EQ(Corv_Streamhub_Stream_Read(s, out, sizeof out), 520);
  EXPECT_EQ(out[480], 0xA1);
  EXPECT_EQ(out[499], 0xA1);
  EXPECT_EQ(out[500], 0xB2);
  EXPECT_EQ(out[519], 0xB2);
  EXPECT_EQ(rings.Read(), 20u);
  Corv_Streamhub_Stream_Free(s);
}

// Header bytes of a piece, exactly as the decoder reads them.
TEST_F(StreamTest, HeaderEntryBytes) {
  struct Case {
    int32_t pts_high, pts_low;
    uint8_t byte13, byte15;
    uint32_t word2;
  };
  const Case cases[] = {
      {-1, -1, 0x00, 0x00, 0},
      {1, 0x10, 0x80, 0x80, 0x10},
      {0, 0x10, 0x80, 0x00, 0x10},
      {0, 0, 0x80, 0x00, 0},
      {-1, 0x7, 0x80, 0x80, 0x7},  // only both -1 means "no stamp"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pts_low);
    TestRings rings(1000, 3, 4);
    Corv_Streamhub_Stream* s = rings.New();
    ASSERT_NE(s, nullptr);
    rings.SetPointers(100, 100);
    std::memset(rings.header, 0xEE, 4 * 32);
    const uint8_t piece[12] = {1, 2, 3};
    ASSERT_EQ(Corv_Streamhub_Stream_Append(s, piece, sizeof piece, 0, c.pts_high, c.pts_low), 1);
    uint8_t expect[32] = {};
    TestRings::Put(expect, 4, 100);
    TestRings::Put(expect, 8, c.word2);
    expect[13] = c.byte13;
    expect[15] = c.byte15;
    TestRings::Put(expect, 16, 12);
    EXPECT_EQ(std::vector<uint8_t>(rings.Entry(0), rings.Entry(0) + 32), std::vector<uint8_t>(expect, expect + 32));
    Corv_Streamhub_Stream_Free(s);
  }
}

TEST_F(StreamTest, EndOfStreamPieceAndMark) {
  TestRings rings(1000, 0, 4);
  Corv_Streamhub_Stream* s = rings.New();
  ASSERT_NE(s, nullptr);
  std::memset(rings.data, 0xEE, 1000);
  ASSERT_EQ(Corv_Streamhub_Stream_Append_EOS(s), 1);
  EXPECT_EQ(TestRings::Get(rings.Entry(0), 20), STREAMHUB_EOS_WORD);
  EXPECT_EQ(TestRings::Get(rings.Entry(0), 16), 128u);
  EXPECT_EQ(rings.data[0], 0);
  EXPECT_EQ(rings.data[127], 0);
  EXPECT_EQ(rings.data[128], 0xEE);
  // The next piece is an ordinary one.
  const uint8_t piece[4] = {};
  ASSERT_EQ(Corv_Streamhub_Stream_Append(s, piece, 4, 0, -1, -1), 1);
  EXPECT_EQ(TestRings::Get(rings.Entry(1), 20), 0u);
  EXPECT_EQ(Corv_Streamhub_Stream_IsEos(s), 0);
  TestRings::Put(rings.header_control, 16, 1);  // the decoder met the end
  EXPECT_EQ(Corv_Streamhub_Stream_IsEos(s), 1);
  Corv_Streamhub_Stream_Free(s);
}

// Lengths the other side wrote are bounded by the ring: a header entry that leaves the ring is
// dropped, and a piece longer than the ring is refused before anything is written.
TEST_F(StreamTest, LengthsAreBoundedByTheRing) {
  TestRings rings(1000, 3, 4);
  Corv_Streamhub_Stream* s = rings.New();
  ASSERT_NE(s, nullptr);
  utiltest::MessageCapture log;
  std::vector<uint8_t> big(1000, 0x55);
  std::memset(rings.data, 0, 1000);
  EXPECT_EQ(Corv_Streamhub_Stream_Append(s, big.data(), 997, 0, -1, -1), 0);
  EXPECT_EQ(Corv_Streamhub_Stream_Getbuffer_Timeout(s, 997, nullptr, nullptr, -1), nullptr);
  EXPECT_EQ(rings.Write(), 0u);
  EXPECT_EQ(rings.data[0], 0);

  struct Bad {
    uint32_t offset, length;
  };
  for (const Bad& b : {Bad{1000, 4}, Bad{0, 1001}, Bad{0xFFFFFFF0u, 32}}) {
    rings.SetPointers(0, 0);
    TestRings::Put(rings.header_control, 8, rings.header_start + 32);
    TestRings::Put(rings.header_control, 12, rings.header_start);
    TestRings::Put(rings.header, 4, b.offset);
    TestRings::Put(rings.header, 16, b.length);
    std::vector<uint8_t> out(4096);
    EXPECT_EQ(Corv_Streamhub_Stream_Read(s, out.data(), static_cast<uint32_t>(out.size())), 0);
    EXPECT_EQ(rings.HeaderRead(), 32u);  // dropped, not read again
  }
  // Pointers outside the ring: no room, never a write there.
  rings.SetPointers(0, 0);
  TestRings::Put(rings.data_control, 8, rings.data_start + 5000);
  EXPECT_EQ(Corv_Streamhub_Stream_Append(s, big.data(), 10, 0, -1, -1), 0);
  EXPECT_EQ(Corv_Streamhub_Stream_Read(s, big.data(), 10), 0);
  Corv_Streamhub_Stream_Free(s);
}

TEST_F(StreamTest, RingsThatMakeNoSenseAreRefused) {
  TestRings rings(1000, 3);
  TestRings::Put(rings.data_control, 4, rings.data_start - 1);  // end before start
  EXPECT_EQ(rings.New(), nullptr);
  EXPECT_EQ(Corv_Streamhub_Stream_New(0, 0), nullptr);           // no buffer
  EXPECT_EQ(Corv_Streamhub_Stream_New(0xFFFFFF00u, 0), nullptr);  // outside the board's memory
  EXPECT_EQ(Corv_Streamhub_Stream_New(Corv_Util_CPUComm_Convert2PhyAddr(rings.data_control) + 2, 0), nullptr);
  EXPECT_EQ(Corv_Streamhub_Stream_Free(nullptr), -1);
}

// A writer waiting for room ends as soon as another thread cancels the stream (no time passes on
// the test's clock).
TEST_F(StreamTimeTest, CancelEndsABlockedWriter) {
  plat::ScopedManualClock clock;
  struct Case {
    bool header_full;  // waits for a header entry instead of data room
    bool getbuffer;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    TestRings rings(1000, 3, 2);
    Corv_Streamhub_Stream* s = rings.New();
    ASSERT_NE(s, nullptr);
    if (c.header_full) {
      TestRings::Put(rings.header_control, 8, rings.header_start + 32);  // one entry waits: full
    } else {
      rings.SetPointers(499, 500);
    }
    std::atomic<int> result{-1};
    std::thread writer([&] {
      const uint8_t piece[100] = {};
      if (c.getbuffer) {
        result = Corv_Streamhub_Stream_Getbuffer_Timeout(s, 100, nullptr, nullptr, -1) ? 1 : 0;
      } else {
        result = Corv_Streamhub_Stream_Append(s, piece, 100, 0, -1, -1);
      }
    });
    ASSERT_TRUE(clock->WaitForWaiters(1));
    EXPECT_EQ(result, -1);
    Corv_Streamhub_Stream_CancelWaitStatus(s, 0x101);
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rings.Write(), c.header_full ? 0u : 499u);
    Corv_Streamhub_Stream_Free(s);
  }
}

// Getbuffer gives up after its number of looks (timeoutMs / 200 waits); room that comes meanwhile
// is found.
TEST_F(StreamTimeTest, GetbufferLooksAgainUntilItsTimeIsUp) {
  SteppingClock clock;
  TestRings rings(1000, 3);
  Corv_Streamhub_Stream* s = rings.New();
  ASSERT_NE(s, nullptr);
  rings.SetPointers(499, 500);
  EXPECT_EQ(Corv_Streamhub_Stream_Getbuffer_Timeout(s, 100, nullptr, nullptr, 600), nullptr);
  EXPECT_EQ(clock.waits, 3);
  EXPECT_EQ(clock.MonotonicNs(), 600u * 1000000u);
  EXPECT_EQ(Corv_Streamhub_Stream_Getbuffer_Timeout(s, 100, nullptr, nullptr, 100), nullptr);
  EXPECT_EQ(clock.waits, 3);  // less than one look's time: no wait
  // The decoder reads during the second wait: the third look finds room.
  clock.waits = 0;
  clock.on_wait = [&] {
    if (clock.waits == 2) rings.SetPointers(499, 499);
  };
  EXPECT_EQ(Corv_Streamhub_Stream_Getbuffer_Timeout(s, 100, nullptr, nullptr, 600), rings.data + 499);
  EXPECT_EQ(clock.waits, 2);
  Corv_Streamhub_Stream_Free(s);
}

// Flush drops what waits once the decoder stands still, and reports an error (dropping nothing)
// while it keeps reading.
TEST_F(StreamTimeTest, FlushWaitsForTheDecoderToStop) {
  SteppingClock clock;
  TestRings rings(1000, 3, 4);
  Corv_Streamhub_Stream* s = rings.New();
  ASSERT_NE(s, nullptr);
  rings.SetPointers(600, 100);
  TestRings::Put(rings.header_control, 8, rings.header_start + 96);
  TestRings::Put(rings.header_control, 12, rings.header_start + 32);
  uint32_t read = 100;
  clock.on_wait = [&] { rings.SetPointers(600, ++read); };  // still reading
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Streamhub_Stream_Flush(s), 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(clock.waits, 5);
  EXPECT_EQ(clock.MonotonicNs(), 250u * 1000000u);
  EXPECT_NE(printed.find("Corv_Streamhub_Stream_Flush[321]Error: The decoder cannot stop"), std::string::npos);
  EXPECT_EQ(rings.Write(), 600u);
  EXPECT_EQ(rings.HeaderWrite(), 96u);

  // It reads during the first two looks, then stops.
  clock.waits = 0;
  clock.on_wait = [&] {
    if (clock.waits <= 2) rings.SetPointers(600, ++read);
  };
  EXPECT_EQ(Corv_Streamhub_Stream_Flush(s), 0);
  EXPECT_EQ(clock.waits, 3);
  EXPECT_EQ(rings.Write(), read);
  EXPECT_EQ(rings.HeaderWrite(), 32u);
  EXPECT_EQ(Corv_Streamhub_Stream_IsEmpty(s), 1);
  Corv_Streamhub_Stream_Free(s);
}

TEST_F(StreamTest, TypeAndResetAndNulls) {
  TestRings rings(1000, 3, 4);
  Corv_Streamhub_Stream* s = rings.New();
  ASSERT_NE(s, nullptr);
  int mode = -1;
  EXPECT_EQ(Corv_Streamhub_Stream_SetType(s, 4), 1);
  EXPECT_EQ(Corv_Streamhub_Stream_GetType(s, &mode), 1);
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(Corv_Streamhub_Stream_SetType(nullptr, 4), 0);
  EXPECT_EQ(Corv_Streamhub_Stream_GetType(nullptr, &mode), 0);
  rings.SetPointers(300, 200);
  TestRings::Put(rings.header_control, 8, rings.header_start + 64);
  EXPECT_EQ(Corv_Streamhub_Stream_Reset(s), 0);
  EXPECT_EQ(rings.Write(), 0u);
  EXPECT_EQ(rings.Read(), 0u);
  EXPECT_EQ(rings.HeaderWrite(), 0u);
  EXPECT_EQ(Corv_Streamhub_Stream_Read(nullptr, &mode, 4), -1);
  EXPECT_EQ(Corv_Streamhub_Stream_Append(nullptr, &mode, 4, 0, -1, -1), 0);
  EXPECT_EQ(Corv_Streamhub_Stream_Append_EOS(nullptr), 0);
  EXPECT_EQ(timeout_waiting(nullptr, 10), -1);
  Corv_Streamhub_Stream_Free(s);
}

// The firmware's buffers: a video stream keeps the video reserve and the chip's header word, and
// the model's decoder takes the pieces.
TEST_F(StreamTest, ConfiguredStreamsOnTheFirmwareBuffers) {
  av().SetAutoDrain(false);
  struct Case {
    uint16_t chip;
    uint32_t word;
  };
  for (const Case& c : {Case{0x8900, 0xE1010000u}, Case{0x9100, 481u}}) {
    sim::SetChipIdRegister(c.chip);
    Corv_Streamhub_Stream* v = Corv_Streamhub_Stream_VideoNew(4);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Corv_Streamhub_Stream_Available(v), int(sim::SlaveAv::kVideoRingSize) - 1024 - 1);
    const uint8_t picture[64] = {0, 0, 1, 0xB3};
    ASSERT_EQ(Corv_Streamhub_Stream_Append(v, picture, sizeof picture, 0, 0, 0), 1);
    Corv_Streamhub_Stream_Free(v);
    // The firmware's header ring holds the piece with the chip's word.
    uint32_t args[2] = {1, 4};
    uint32_t r[CPUCOMM_RESULT_WORDS] = {};
    ASSERT_EQ(Corv_Util_CPUComm_CallSlave("Streamhub_ConfigureVideoInput", args, r), 0);
    auto* header_control = static_cast<uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(r[2], 20));
    ASSERT_NE(header_control, nullptr);
    auto* entry = static_cast<uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(TestRings::Get(header_control, 0), 32));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(TestRings::Get(entry, 0), c.word);
    EXPECT_EQ(TestRings::Get(entry, 16), 64u);
  }
  sim::SetChipIdRegister(sim::kDefaultChipIdRegister);
  EXPECT_EQ(Corv_Streamhub_Stream_VideoNew(9), nullptr);  // no such buffer
  Corv_Streamhub_Stream* a = Corv_Streamhub_Stream_AudioNew(4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Corv_Streamhub_Stream_Available(a), int(sim::SlaveAv::kAudioRingSize) - 3 - 1);
  Corv_Streamhub_Stream_Free(a);
}

}  // namespace
