// Time-shift playback: a recorded stream comes back byte for byte, holds at the writer and is
// released once two files lie between them; pause and resume; the jump checks over a circle of
// ten files and the decoder's compensation; a failed read stops playback.
#include <algorithm>
#include <cstring>

#include "pvr_board.h"
#include "sim/board.h"

namespace {

using pvrtest::Fw;
using pvrtest::PvrBoard;

constexpr uint32_t kFile = 1588224;  // the file size at 400000 bytes a second

class PvrPlayTest : public PvrBoard {
 protected:
  // Starts recording `name` (eight files) and feeds `data` up to `upto` bytes (whole pieces).
  void Record(const char* name, const std::vector<uint8_t>& data, uint64_t upto) {
    Corv_PVR_RecordRequest request = Request(name, 8 * kFile);
    Corv_PVR_RecordOptions options = Options();
    ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
    FeedUpTo(data, upto);
  }
  void FeedUpTo(const std::vector<uint8_t>& data, uint64_t upto) {
    while (fed_ < upto) {
      ASSERT_LE(fed_ + kPiece, data.size());
      ASSERT_NO_FATAL_FAILURE(Feed(data.data() + fed_, kPiece));
      clock_.AdvanceMs(100);
    }
  }
  // Plays `name` with the reader's rounds in real time.
  int Play(const char* name) {
    clock_.instant = false;
    Corv_PVR_RecordRequest request = Request(name, 0);
    Corv_PVR_PlayStart start = PlayStart();
    return Corv_PVR_StartPlayback(&request, &start);
  }
  // Drains the play ring into `out` until `done` holds.
  template <typename F>
  bool Collect(std::vector<uint8_t>* out, F done) {
    return tvtest::WaitFor(
        [&] {
          std::vector<uint8_t> got = DrainPlayRing();
          out->insert(out->end(), got.begin(), got.end());
          return done();
        },
        30000);
  }
  std::vector<uint32_t> Commands() {
    std::lock_guard<std::mutex> lock(Fw().mutex);
    return Fw().commands;
  }
};

// A pattern of whole packets when no capture is at hand.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& stream, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + stream.size());
  while (out.size() < size) out.insert(out.end(), stream.begin(), stream.end());
  out.resize(size);
  return out;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& data, size_t from, size_t to) {
  return std::vector<uint8_t>(data.begin() + from, data.begin() + to);
}

TEST_F(PvrPlayTest, ARecordedStreamPlaysBackByteExactHoldingAtTheWriter) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-203.1.ts");
  const std::vector<uint8_t> stream = tvtest::ReadFile(path);
  const std::vector<uint8_t> data = Repeat(stream, (5 * kFile / kPiece + 1) * kPiece);
  ASSERT_NO_FATAL_FAILURE(Record("live", data, 3 * kFile + kPiece));  // writing file 3
  ASSERT_EQ(Play("live"), 0);

  // Files 0 to 2 come back; the next file is being written, so playback holds.
  std::vector<uint8_t> played;
  ASSERT_TRUE(Collect(&played, [&] { return played.size() >= 3 * kFile && EventCount(PVR_EVENT_HOLD) == 1; }));
  ASSERT_TRUE(tvtest::WaitFor([] { return Corv_PVR_GetPlayState() == PVR_STATE_HELD; }));
  EXPECT_EQ(played.size(), 3 * kFile);
  EXPECT_TRUE(played == Slice(data, 0, 3 * kFile)) << "the played bytes differ from the recorded";
  EXPECT_EQ(Commands(), std::vector<uint32_t>{PVR_DEV_HOLD});
  uint32_t position = 0, ms = 0;
  Corv_PVR_GetPlaybackSize(&position);
  EXPECT_EQ(position, 3 * kFile);
  Corv_PVR_GetPlaybackTime(&ms);
  EXPECT_EQ(ms, g_PvrSavedFiles[2].start + g_PvrSavedFiles[2].duration / 1000 * 1000);
  EXPECT_EQ(EventCount(PVR_EVENT_RELEASE), 0);

  // Once file 3 is complete two files lie between reader and writer: released, file 3 plays,
  // and playback holds again before file 4.
  ASSERT_NO_FATAL_FAILURE(FeedUpTo(data, 4 * kFile + kPiece));
  ASSERT_TRUE(Collect(&played, [&] { return played.size() >= 4 * kFile && EventCount(PVR_EVENT_HOLD) == 2; }));
  EXPECT_EQ(EventCount(PVR_EVENT_RELEASE), 1);
  EXPECT_EQ(played.size(), 4 * kFile);
  EXPECT_TRUE(played == Slice(data, 0, 4 * kFile));
  ASSERT_TRUE(tvtest::WaitFor([&] { return Commands().size() == 3; }));
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{PVR_DEV_HOLD, PVR_DEV_PLAY, PVR_DEV_HOLD}));
  EXPECT_EQ(Fw().read_starts.size(), 1u);
  EXPECT_EQ(Fw().read_starts[0], (std::vector<uint32_t>{0, 1, 0})) << "188-byte packets; no address leaves";

  EXPECT_EQ(Corv_PVR_StopPlayback(), 0);
  EXPECT_EQ(Corv_PVR_GetPlayState(), PVR_STATE_STOPPED);
  EXPECT_EQ(Corv_PVR_StopRecording(), 0);
}

TEST_F(PvrPlayTest, PauseAndResumeExceptOnTheChipThatCannot) {
  struct Case {
    const char* what;
    uint16_t chip_register;
    int result;
  };
  const Case cases[] = {
      {"Ulba", 0x9100, 0},
      {"Tarq revision A (chip 1280)", 0x8900, 1},
  };
  const std::vector<uint8_t> data = Repeat({0x47, 0x01, 0x00, 0x10}, (3 * kFile / kPiece + 2) * kPiece);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Down();
    ASSERT_NO_FATAL_FAILURE(Bring(c.chip_register));
    ASSERT_NO_FATAL_FAILURE(Record("pause", data, 3 * kFile + kPiece));
    EXPECT_EQ(Corv_PVR_ResumePlayback(), 1) << "nothing plays";
    ASSERT_EQ(Play("pause"), 0);
    EXPECT_EQ(Corv_PVR_ResumePlayback(), 1) << "not paused";
    EXPECT_EQ(Corv_PVR_PausePlayback(), c.result);
    EXPECT_EQ(Corv_PVR_GetPlayState(), c.result == 0 ? PVR_STATE_PAUSED : PVR_STATE_PLAYING);
    EXPECT_EQ(Corv_PVR_PausePlayback(), 1) << "paused already, or the chip cannot";
    EXPECT_EQ(Corv_PVR_ResumePlayback(), c.result);
    EXPECT_EQ(Corv_PVR_GetPlayState(), PVR_STATE_PLAYING);
    EXPECT_EQ(Commands(), c.result == 0 ? (std::vector<uint32_t>{PVR_DEV_PAUSE, PVR_DEV_PLAY}) : std::vector<uint32_t>{});
    EXPECT_EQ(Corv_PVR_StopPlayback(), 0);
  }
}

// Where a jump may go in a circle of ten files, by the file being read and the one written.
TEST_F(PvrPlayTest, JumpChecksOverACircleOfTenFiles) {
  struct Case {
    const char* what;
    uint32_t written, read;
    bool turned;     // the circle has gone round once
    uint32_t pending;  // a jump not yet taken (ms back)
    int forward, backward, playback;
  };
  const Case cases[] = {
      {"two files behind the writer", 5, 3, false, 0, 0, 1, 1},
      {"three behind", 5, 2, false, 0, 1, 1, 1},
      {"one behind", 5, 4, false, 0, 1, 1, 0},
      {"first file, before the circle turned", 5, 0, false, 0, 1, 0, 1},
      {"second file, before the circle turned", 5, 1, false, 0, 1, 1, 1},
      {"just after the oldest file", 5, 7, true, 0, 1, 0, 1},
      {"two after the oldest", 5, 8, true, 0, 1, 1, 1},
      {"round the circle's end", 5, 0, true, 0, 1, 1, 1},
      {"a jump still pending", 5, 2, false, 1000, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(g_PvrSavedFiles, 0, sizeof g_PvrSavedFiles);
    for (uint32_t i = 0; i < 10; i++) g_PvrSavedFiles[i].completions = (i < c.written || c.turned) ? 1 : 0;
    g_PVRInfo[10] = 10;
    g_PVRInfo[6] = c.written;
    g_PVRInfo[5] = c.read;
    g_PVRInfo[3] = c.pending;
    EXPECT_EQ(Corv_PVR_Check4Forward(), c.forward);
    EXPECT_EQ(Corv_PVR_Check4Backward(), c.backward);
    EXPECT_EQ(Corv_PVR_Check4Playback(), c.playback);
  }
}

TEST_F(PvrPlayTest, AJumpTheCircleCannotTakeIsRefused) {
  const std::vector<uint8_t> data = Repeat({0x47, 0x01, 0x00, 0x10}, (3 * kFile / kPiece + 2) * kPiece);
  EXPECT_EQ(Corv_PVR_Jump(0, 5), 1) << "nothing plays";
  EXPECT_TRUE(Events().empty());
  ASSERT_NO_FATAL_FAILURE(Record("jump", data, 3 * kFile + kPiece));
  ASSERT_EQ(Play("jump"), 0);
  // Reading file 0 before the circle turned: nothing lies behind.
  EXPECT_EQ(Corv_PVR_Jump(1, 5), 1);
  EXPECT_EQ(EventCount(PVR_EVENT_JUMP_REFUSED), 1);
  EXPECT_EQ(Fw().stop_reads, 0);
  Corv_PVR_StopPlayback();
}

// A forward jump shorter than what the decoder holds (the compensation) becomes a backward one.
TEST_F(PvrPlayTest, ForwardJumpsAllowForTheDecodersBuffer) {
  // Writing file 5: the reader may go on into files 1 and 2 and still jump forward.
  const std::vector<uint8_t> data = Repeat({0x47, 0x01, 0x00, 0x10}, (5 * kFile / kPiece + 2) * kPiece);
  ASSERT_NO_FATAL_FAILURE(Record("comp", data, 5 * kFile + kPiece));
  jump_compensate_time = 2000;
  ASSERT_EQ(Play("comp"), 0);
  struct Case {
    int seconds;
    uint32_t backward, forward;  // pending when the reading restarted
  };
  const Case cases[] = {{1, 1000, 0}, {3, 0, 1000}, {2, 0, 0}};
  size_t stops = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    ASSERT_EQ(Corv_PVR_Jump(0, c.seconds), 0);
    stops++;
    ASSERT_EQ(Fw().pending_at_stop.size(), stops);
    EXPECT_EQ(Fw().pending_at_stop.back(), std::make_pair(c.backward, c.forward));
    // The reader takes the jump at its next fill.
    std::vector<uint8_t> played;
    ASSERT_TRUE(Collect(&played, [] { return g_PVRInfo[3] == 0 && g_PVRInfo[4] == 0; }));
  }
  EXPECT_EQ(Fw().read_starts.size(), 1 + stops) << "every jump restarts the reading";
  Corv_PVR_StopPlayback();
}

// A backward jump that leaves the file being read goes to the file holding that time, at the
// packet where that time begins.
TEST_F(PvrPlayTest, ABackwardJumpLandsAtThatTimeInAnEarlierFile) {
  const std::vector<uint8_t> data = Repeat({0x47, 0x01, 0x00, 0x10}, (4 * kFile / kPiece + 2) * kPiece);
  ASSERT_NO_FATAL_FAILURE(Record("back", data, 4 * kFile + kPiece));
  jump_compensate_time = 0;
  // Piece n was taken at n x 100 ms: file 0 filled up with piece 32.
  ASSERT_EQ(g_PvrSavedFiles[0].duration, kFile / kPiece * 100);
  ASSERT_EQ(g_PvrSavedFiles[1].start, g_PvrSavedFiles[0].duration);
  ASSERT_EQ(Play("back"), 0);
  // Three fills of the empty ring: all of file 0 and most of file 1.
  const uint32_t fill = (kPlayRingSize - 1) / 188 * 188;
  auto ring_full = [&] {
    return (Fw().play_control[2] + kPlayRingSize - Fw().play_control[3]) % kPlayRingSize == fill;
  };
  std::vector<uint8_t> played;
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(tvtest::WaitFor(ring_full));
    std::vector<uint8_t> got = DrainPlayRing();
    played.insert(played.end(), got.begin(), got.end());
  }
  ASSERT_TRUE(tvtest::WaitFor(ring_full));
  ASSERT_EQ(g_PVRInfo[5], 1u);
  const uint64_t position = 3 * uint64_t{fill} - kFile;  // in file 1
  const PvrSavedFile& f0 = g_PvrSavedFiles[0];
  const PvrSavedFile& f1 = g_PvrSavedFiles[1];
  const uint64_t t = position * f1.duration / f1.length;
  const uint64_t target = f1.start + t - 5000;
  ASSERT_LT(target, f1.start) << "the jump leaves file 1";
  uint64_t offset = (target - f0.start) * f0.length / f0.duration;
  offset -= offset % 188;

  ASSERT_EQ(Corv_PVR_Jump(1, 5), 0);
  EXPECT_EQ(Fw().pending_at_stop.back(), std::make_pair(5000u, 0u));
  std::vector<uint8_t> ring = DrainPlayRing();  // what was there before the jump
  played.insert(played.end(), ring.begin(), ring.end());
  EXPECT_TRUE(played == Slice(data, 0, played.size()));
  std::vector<uint8_t> after;
  ASSERT_TRUE(Collect(&after, [&] { return after.size() >= 188 * 1000; }));
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 188 * 1000, data.begin() + offset))
      << "expected the bytes from " << offset;
  EXPECT_EQ(g_PVRInfo[3], 0u);
  Corv_PVR_StopPlayback();
}

// Playback of a recording that is not the one being made reads nothing: it stops with 304.
TEST_F(PvrPlayTest, PlaybackThatCannotReadStops) {
  const std::vector<uint8_t> data = Repeat({0x47, 0x01, 0x00, 0x10}, (3 * kFile / kPiece + 2) * kPiece);
  ASSERT_NO_FATAL_FAILURE(Record("made", data, 3 * kFile + kPiece));
  ASSERT_EQ(Play("other"), 0);
  ASSERT_TRUE(WaitEvent(PVR_EVENT_READ_FAILED));
  ASSERT_TRUE(tvtest::WaitFor([] { return Corv_PVR_GetPlayState() == PVR_STATE_STOPPED; }));
  EXPECT_EQ(Fw().stop_reads, 1);
  EXPECT_EQ(Corv_PVR_StopPlayback(), 0) << "stopped already";
  EXPECT_EQ(Corv_PVR_PausePlayback(), 1);
}

TEST_F(PvrPlayTest, PlaybackWaitsForTwoCompleteFiles) {
  const std::vector<uint8_t> data = Repeat({0x47, 0x01, 0x00, 0x10}, (3 * kFile / kPiece + 2) * kPiece);
  ASSERT_NO_FATAL_FAILURE(Record("early", data, kFile + kPiece));  // writing file 1
  EXPECT_EQ(Play("early"), 1);
  EXPECT_EQ(Corv_PVR_GetPlayState(), PVR_STATE_STOPPED);
  ASSERT_NO_FATAL_FAILURE(FeedUpTo(data, 2 * kFile + kPiece));
  ASSERT_TRUE(WaitEvent(PVR_EVENT_PLAYBACK_POSSIBLE));
  EXPECT_EQ(Play("early"), 0);
  // A new recording stops playback first.
  Corv_PVR_StopRecording();
  Corv_PVR_RecordRequest request = Request("next", 8 * kFile);
  Corv_PVR_RecordOptions options = Options();
  ASSERT_EQ(Corv_PVR_StartRecording(&request, &options), 0);
  EXPECT_EQ(Corv_PVR_GetPlayState(), PVR_STATE_STOPPED);
  EXPECT_EQ(Fw().stop_reads, 1);
}

// The library's stop while playing and recording ends both and joins both threads.
TEST_F(PvrPlayTest, TheStopWhilePlayingJoinsTheReader) {
  const std::vector<uint8_t> data = Repeat({0x47, 0x01, 0x00, 0x10}, (3 * kFile / kPiece + 2) * kPiece);
  ASSERT_NO_FATAL_FAILURE(Record("exit", data, 3 * kFile + kPiece));
  ASSERT_EQ(Play("exit"), 0);
  EXPECT_EQ(Corv_PVR_Exit(), 0);
  EXPECT_EQ(tvtest::ThreadsNamed("PVRRead"), 0);
  EXPECT_EQ(tvtest::ThreadsNamed("PVRDump"), 0);
  EXPECT_EQ(Fw().stop_reads, 1);
  EXPECT_EQ(Fw().stop_dumps, 2);
  ASSERT_EQ(Corv_PVR_Init(), 0);
  EXPECT_EQ(Corv_PVR_GetPlayState(), PVR_STATE_STOPPED);
}

}  // namespace
