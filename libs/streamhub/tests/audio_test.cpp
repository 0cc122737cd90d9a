// Audio over the firmware model: sound clips, lip sync, the timer, buffered PCM into the WAV sink,
// the settings blocks and external audio.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "av_board.h"
#include "tvtest/tvtest.h"

namespace {

using avtest::AvBoard;
using avtest::CallNames;
using avtest::CallsOf;

// Runs the library's audio calls against a modelled slave processor and checks the return codes,
// the routine calls with the argument words the model recorded, and the bytes or settings blocks
// that arrived there. The fixture starts the library for each test and clears the player and clip
// callbacks afterwards, since they write to globals that outlive a test. Clips and external audio
// are served by library threads, so the tests share mutex-guarded globals with them and wait on
// conditions with a timeout. Many checks look only at the last call of a routine, so the order of
// the steps within a test matters.
class AudioTest : public AvBoard {
 protected:
  void SetUp() override {
    AvBoard::SetUp();
    ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  }
  // The callbacks go before the board does. StopDuringFillHasNoCallback, for one, leaves an end
  // callback that never fired and could otherwise reach into a later test.
  void TearDown() override {
    Corv_Streamhub_AudioRegistPlayerCallback(nullptr);
    for (int slot = 0; slot < STREAMHUB_CLIP_SLOTS; slot++) Corv_Streamhub_InstallAudioClipCallback(slot, nullptr);
    AvBoard::TearDown();
  }
};

// ------------------------------------------------------------------ clips

// What the clip callbacks saw, for the test to wait on.
struct ClipEvents {
  // Guards every field below. The callbacks take it on the library's threads, so a test that reads
  // a field directly must hold it too.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> ends;                    // end callback statuses
  std::vector<std::pair<int, int>> player;  // player callbacks
  // Counts reader calls, those that give 0 bytes included.
  int reads = 0;
  size_t clip_left = 0;   // bytes the reader still gives
  bool endless = false;   // the reader never ends

  // Call it while no clip is running: a reader still at work would take its bytes out of the new
  // clip's count.
  void Reset(size_t bytes, bool forever = false) {
    std::lock_guard<std::mutex> lock(mutex);
    ends.clear();
    player.clear();
    reads = 0;
    clip_left = bytes;
    endless = forever;
  }
  // The predicate runs with the mutex held, so it reads the fields directly and must not lock
  // again. The result is the predicate's last value; false means 20 seconds went by without it.
  template <typename F>
  bool WaitUntil(F done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), done);
  }
};
// Global because the callbacks are plain functions with no context argument to carry a pointer to
// it.
ClipEvents g_events;

// Gives what is left, at most length bytes, and returns the count; 0 ends the clip. Asked for 8192
// bytes at a time, a clip of 20000 comes as 8192, 8192, 3616, then 0.
int ClipReader(uint8_t* buffer, int length) {
  std::lock_guard<std::mutex> lock(g_events.mutex);
  g_events.reads++;
  g_events.changed.notify_all();
  size_t n = g_events.endless ? size_t(length) : std::min(g_events.clip_left, size_t(length));
  // An endless clip leaves clip_left alone; it is 0 there, and taking from it would wrap the
  // unsigned count.
  g_events.clip_left -= g_events.endless ? 0 : n;
  std::memset(buffer, 0x5A, n);
  return static_cast<int>(n);
}

void ClipEnd(int status) {
  std::lock_guard<std::mutex> lock(g_events.mutex);
  g_events.ends.push_back(status);
  g_events.changed.notify_all();
}

void PlayerEvent(int event, int value) {
  std::lock_guard<std::mutex> lock(g_events.mutex);
  g_events.player.push_back({event, value});
  g_events.changed.notify_all();
}

// A slot out of range gives 5; a bad type or a missing reader gives 1. The refusal has to come
// before anything is sent to the firmware.
TEST_F(AudioTest, ClipRequestsThatAreRefused) {
  utiltest::MessageCapture log;
  struct Case {
    const char* what;
    Corv_Streamhub_AudioClipReader reader;
    int type, slot, result;
  };
  // Slots are 0 and 1, so 2 and -1 lie just outside. Types 6, 9, 13 and 15 are neighbours of types
  // that ClipTypesMapToStreamTypes shows to be accepted.
  const Case cases[] = {
      {"slot 2", ClipReader, 4, 2, 5},         {"slot -1", ClipReader, 4, -1, 5},
      {"type 6", ClipReader, 6, 1, 1},         {"type 9", ClipReader, 9, 0, 1},
      {"type 13", ClipReader, 13, 0, 1},       {"type 15", ClipReader, 15, 1, 1},
      {"no reader", nullptr, 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Corv_Streamhub_AudioClipPlayExt(c.reader, c.type, c.slot), c.result);
  }
  EXPECT_TRUE(log.Contains("ERROR: invalid ClipID[2]"));
  EXPECT_TRUE(log.Contains("Invalid audio decoder type:6"));
  // Nothing started: the slots are free, no path was started, stop has nothing to wait for.
  EXPECT_EQ(cpu().CallCount("Streamhub_StartAudio"), 0u);
  EXPECT_EQ(Corv_Streamhub_AudioClipStopExt(2), 5);
  // Stopping an idle slot succeeds and only logs; no stop routine is sent, as the count below
  // shows.
  EXPECT_EQ(Corv_Streamhub_AudioClipStopExt(1), 0);
  EXPECT_TRUE(log.Contains("clipplay[1] has been stopped"));
  EXPECT_EQ(cpu().CallCount("Streamhub_StopAudio"), 0u);
  // The slot is the second argument here. Pause answers a bad slot with 1, where play, stop and
  // install answer 5.
  EXPECT_EQ(Corv_Streamhub_AudioClipPauseExt(1, 2), 1);
  EXPECT_EQ(Corv_Streamhub_InstallAudioClipCallback(2, ClipEnd), 5);
}

TEST_F(AudioTest, ClipTypesMapToStreamTypes) {
  // Pairs of clip type and the stream type sent to the firmware. Only 3, 4 and 5 change, to 5, 12
  // and 3.
  const int types[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 12}, {5, 3}, {7, 7}, {8, 8}, {14, 14}};
  for (const auto& t : types) {
    // With no bytes to give the clip ends by itself, but its slot stays taken, so each round must
    // stop it before the next can play.
    g_events.Reset(0);
    ASSERT_EQ(Corv_Streamhub_AudioClipPlayExt(ClipReader, t[0], 1), 0) << t[0];
    // The words are the stream type, 0, the path and 1; slot 1 plays on path 7.
    EXPECT_EQ(CallsOf(cpu(), "Streamhub_StartAudio").back(), (std::vector<uint32_t>{uint32_t(t[1]), 0, 7, 1}));
    ASSERT_EQ(Corv_Streamhub_AudioClipStopExt(1), 0);
    EXPECT_EQ(CallsOf(cpu(), "Streamhub_StopAudio").back(), (std::vector<uint32_t>{7, 1}));
  }
}

// A clip plays to its end: every byte reaches the decoder of its path before the end callback; the
// slot stays taken until its owner stops it.
TEST_F(AudioTest, ClipPlaysToItsEndThenCallsBack) {
  struct Case {
    int slot, path;
  };
  for (const Case& c : {Case{1, 7}, Case{0, 5}}) {
    SCOPED_TRACE(c.slot);
    const size_t clip = 20000;
    g_events.Reset(clip);
    // Read before the clip starts, so that the difference below counts this clip's bytes alone.
    const uint64_t before = av().PathBytes(c.path);
    Corv_Streamhub_InstallAudioClipCallback(c.slot, ClipEnd);
    Corv_Streamhub_AudioRegistPlayerCallback(PlayerEvent);
    ASSERT_EQ(Corv_Streamhub_AudioClipPlayExt(ClipReader, 4, c.slot), 0);
    const bool player = c.slot == 0;
    // Slot 0 must wait for both events: the player is called after the end callback, so waiting
    // for the end alone could check the player list too early.
    ASSERT_TRUE(g_events.WaitUntil([&] { return !g_events.ends.empty() && (!player || !g_events.player.empty()); }));
    EXPECT_EQ(av().PathBytes(c.path) - before, clip);
    {
      // The lock ends with this block because Reset further down takes the same mutex, which
      // cannot be locked twice by one thread.
      std::lock_guard<std::mutex> lock(g_events.mutex);
      EXPECT_EQ(g_events.ends, std::vector<int>{1});
      // The player hears of slot 0's clips only; it is called after the end callback.
      if (c.slot == 0) {
        EXPECT_EQ(g_events.player, (std::vector<std::pair<int, int>>{{101, 0}}));
      } else {
        EXPECT_TRUE(g_events.player.empty());
      }
    }
    utiltest::MessageCapture log;
    // The clip has ended, yet the slot was not stopped, so a new play is refused with 1.
    EXPECT_EQ(Corv_Streamhub_AudioClipPlayExt(ClipReader, 4, c.slot), 1);  // a replay while it plays
    EXPECT_TRUE(log.Contains("Previous clip play has not stopped"));
    EXPECT_EQ(Corv_Streamhub_AudioClipStopExt(c.slot), 0);
    // Stopped, the slot plays again; the end callback was used up by the first clip.
    g_events.Reset(100);
    // Nothing is installed again, so the end list must stay empty whether the 100 bytes run out
    // before the stop or not.
    ASSERT_EQ(Corv_Streamhub_AudioClipPlayExt(ClipReader, 4, c.slot), 0);
    ASSERT_EQ(Corv_Streamhub_AudioClipStopExt(c.slot), 0);
    std::lock_guard<std::mutex> lock(g_events.mutex);
    EXPECT_TRUE(g_events.ends.empty());
  }
}

// The very first read gives 0 bytes: a clip without any audio must still report its end, or its
// owner would wait for ever.
TEST_F(AudioTest, ReaderThatEndsAtOnceStillCallsBack) {
  g_events.Reset(0);
  Corv_Streamhub_InstallAudioClipCallback(1, ClipEnd);
  ASSERT_EQ(Corv_Streamhub_AudioClipPlayExt(ClipReader, 4, 1), 0);
  ASSERT_TRUE(g_events.WaitUntil([] { return !g_events.ends.empty(); }));
  EXPECT_EQ(Corv_Streamhub_AudioClipStopExt(1), 0);
}

// Stop while the play thread is filling: it leaves without any callback, stop returns once it let
// go of its stream, and the path is stopped.
TEST_F(AudioTest, StopDuringFillHasNoCallback) {
  av().SetRate(64000);  // the decoder takes the clip slowly: the ring fills and the thread waits
  g_events.Reset(0, true);
  Corv_Streamhub_InstallAudioClipCallback(1, ClipEnd);
  Corv_Streamhub_AudioRegistPlayerCallback(PlayerEvent);
  ASSERT_EQ(Corv_Streamhub_AudioClipPlayExt(ClipReader, 4, 1), 0);
  // Three reads show that the play thread is inside its fill loop; a stop sent sooner might only
  // test a clip that had hardly begun.
  ASSERT_TRUE(g_events.WaitUntil([] { return g_events.reads >= 3; }));
  EXPECT_EQ(Corv_Streamhub_AudioClipStopExt(1), 0);
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_StopAudio").back(), (std::vector<uint32_t>{7, 1}));
  std::lock_guard<std::mutex> lock(g_events.mutex);
  EXPECT_TRUE(g_events.ends.empty());
  EXPECT_TRUE(g_events.player.empty());
}

// No clip needs to be playing. A first argument of 0x101 pauses and 0 resumes; the call without a
// slot acts on slot 0, hence path 5, while slot 1 gives path 7.
TEST_F(AudioTest, PauseGoesToTheSlotsPath) {
  EXPECT_EQ(Corv_Streamhub_AudioClipPauseExt(0x101, 1), 0);
  EXPECT_EQ(Corv_Streamhub_AudioClipPause(0), 0);
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_PauseAudio"), (std::vector<std::vector<uint32_t>>{{7}}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_ResumeAudio"), (std::vector<std::vector<uint32_t>>{{5}}));
  EXPECT_EQ(Corv_Streamhub_AudioInstallCallback(ClipEnd), 0);
  // One is already in place, so the second install is refused with 1.
  EXPECT_EQ(Corv_Streamhub_AudioInstallCallback(ClipEnd), 1);
}

// ------------------------------------------------------------------ timer

TEST_F(AudioTest, TimerBytesAndMode) {
  int mode = 0;
  EXPECT_EQ(Corv_Streamhub_TimerGetMode(&mode), 0);
  EXPECT_EQ(mode, 1);  // before any set
  // A null pointer has its own result, 2, apart from the 1 of a refused call further down.
  EXPECT_EQ(Corv_Streamhub_TimerGetMode(nullptr), 2);
  EXPECT_EQ(Corv_Streamhub_TimerSetMode(3), 0);
  EXPECT_EQ(Corv_Streamhub_TimerGetMode(&mode), 0);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(CallsOf(cpu(), "Timer_SetMode").back(), std::vector<uint32_t>{3});
  EXPECT_EQ(Corv_Streamhub_TimerSetMode(1), 0);

  // Paused first, because a running timer could move on between the set and the read.
  EXPECT_EQ(Corv_Streamhub_TimerPause(), 0);
  // The time travels as four words of one byte each, highest first: 0x01020304 goes out as 1, 2,
  // 3, 4.
  EXPECT_EQ(Corv_Streamhub_TimerSetTime(0x01020304), 0);
  EXPECT_EQ(CallsOf(cpu(), "Timer_SetTime").back(), (std::vector<uint32_t>{1, 2, 3, 4}));
  uint32_t time = 0;
  EXPECT_EQ(Corv_Streamhub_TimerGetTime(&time), 0);
  EXPECT_EQ(time, 0x01020304u);  // paused: the time stands
  // A negative speed is sent as its 32-bit two's complement, so -1 becomes 0xFFFFFFFF.
  EXPECT_EQ(Corv_Streamhub_TimerSetSpeed(-1), 0);
  EXPECT_EQ(CallsOf(cpu(), "Timer_SetSpeed").back(), std::vector<uint32_t>{0xFFFFFFFFu});
  EXPECT_EQ(Corv_Streamhub_TimerUnPause(), 0);
  cpu().SetBehaviour(sim::SlaveCpu::Behaviour::kRefuse);
  EXPECT_EQ(Corv_Streamhub_TimerGetTime(&time), 1);
  // Serving again before TearDown, which should not run against a model that refuses calls.
  cpu().SetBehaviour(sim::SlaveCpu::Behaviour::kServe);
}

// ------------------------------------------------------------------ lip sync

TEST_F(AudioTest, LipSyncObjects) {
  utiltest::MessageCapture log;
  Corv_Streamhub_LipSyncBuffers buffers = {};
  // Only object 0 can be opened.
  EXPECT_EQ(Corv_Streamhub_LipSync_Open(1, &buffers), 1);
  EXPECT_TRUE(log.Contains("LIPSYNC_PATH_1 is not supported now"));
  EXPECT_EQ(Corv_Streamhub_LipSync_Start(0, 0, 0, 48000, 2, 16), 1);  // not open
  EXPECT_TRUE(log.Contains("LipSync object id(0) doesn't exist"));
  ASSERT_EQ(Corv_Streamhub_LipSync_Open(0, &buffers), 0);
  // The four words are two pairs, each a nonzero word followed by a buffer size.
  EXPECT_NE(buffers.words[0], 0u);
  EXPECT_EQ(buffers.words[1], sim::SlaveAv::kLipSyncBufferSize);
  EXPECT_NE(buffers.words[2], 0u);
  EXPECT_EQ(buffers.words[3], sim::SlaveAv::kLipSyncBufferSize);
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_LipSyncIOBufferGet").back(), std::vector<uint32_t>{0});
  EXPECT_EQ(Corv_Streamhub_LipSync_Open(0, &buffers), 1);
  EXPECT_TRUE(log.Contains("LipSync object id(0) already exists"));

  // The third argument picks the format: 0 is PCM, 1 is coded, and 2 is refused.
  EXPECT_EQ(Corv_Streamhub_LipSync_Start(0, 0, 2, 48000, 2, 16), 1);
  EXPECT_EQ(Corv_Streamhub_LipSync_Start(0, 0, 0, 44100, 2, 16), 0);
  // The rate moves behind the channels and bits: 44100, 2, 16 in the call is sent as 2, 16, 44100
  // between two ones. PCM then starts as stream type 10 on path 3.
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_SetPCM").back(), (std::vector<uint32_t>{1, 2, 16, 44100, 1}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_StartAudio").back(), (std::vector<uint32_t>{10, 0, 3, 1}));
  const size_t starts = cpu().CallCount("Streamhub_StartAudio");
  // A started object answers 0 even when asked for another format, so a change of format takes a
  // stop first.
  EXPECT_EQ(Corv_Streamhub_LipSync_Start(0, 0, 1, 48000, 2, 16), 0);  // started: nothing sent
  EXPECT_EQ(cpu().CallCount("Streamhub_StartAudio"), starts);
  EXPECT_EQ(Corv_Streamhub_LipSync_Stop(0, 0), 0);
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_StopAudio").back(), (std::vector<uint32_t>{3, 1}));
  // A second stop also succeeds.
  EXPECT_EQ(Corv_Streamhub_LipSync_Stop(0, 0), 0);
  EXPECT_EQ(Corv_Streamhub_LipSync_Start(0, 0, 1, 48000, 2, 16), 0);  // coded
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_StartAudio").back(), (std::vector<uint32_t>{6, 0, 3, 1}));
  const size_t stops = cpu().CallCount("Streamhub_StopAudio");
  EXPECT_EQ(Corv_Streamhub_LipSync_Close(0), 0);  // stops it first
  EXPECT_EQ(cpu().CallCount("Streamhub_StopAudio"), stops + 1);
  EXPECT_EQ(Corv_Streamhub_LipSync_Close(0), 1);
  EXPECT_EQ(Corv_Streamhub_LipSync_Open(0, &buffers), 0);  // open again after close
}

// ------------------------------------------------------------------ buffered PCM

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast before its shift: as a promoted int, a value of 0x80 or more shifted by
  // 24 would run into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// PCM pushed reaches the WAV sink sample for sample (the input reverses the bytes of each word,
// the decoder turns them back).
TEST_F(AudioTest, PcmPushedReachesTheWavSinkSampleExact) {
  const std::string wav = tvtest::Root() + "/path3.wav";
  ASSERT_TRUE(av().SetWavSink(3, wav));
  std::vector<uint8_t> pcm;
  for (int frame = 0; frame < 6000; frame++) {
    // Left climbs by 7 and right falls by 3 a frame, so swapped channels or lost frames show up.
    // Left outgrows 16 bits and wraps: frame 5000 gives 35000, stored as -30536.
    const int16_t left = static_cast<int16_t>(frame * 7), right = static_cast<int16_t>(-frame * 3);
    for (int16_t v : {left, right}) {
      pcm.push_back(static_cast<uint8_t>(v));
      pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  }
  // Blocks of odd multiples of four bytes, so pieces wrap round the ring's end.
  size_t at = 0;
  while (at < pcm.size()) {
    // The 24000 bytes go in as four blocks of 4948 and a last one of 4208.
    const size_t n = std::min<size_t>(4 * 1237, pcm.size() - at);
    // Success is 1 here, not 0 as with most calls above.
    ASSERT_EQ(Corv_LipSyncBuf_InputFB(pcm.data() + at, static_cast<uint32_t>(n), 0), 1);
    at += n;
  }
  // The test opened and started no lip sync object: pushing with format 0 sent the PCM setup and
  // the start by itself.
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_SetPCM").back(), (std::vector<uint32_t>{1, 2, 16, 48000, 1}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_StartAudio").back(), (std::vector<uint32_t>{10, 0, 3, 1}));
  // The push returns before the decoder has taken everything, so wait for the byte count before
  // looking at the file.
  ASSERT_TRUE(tvtest::WaitFor([&] { return av().PathBytes(3) >= pcm.size(); }, 20000));
  EXPECT_EQ(Corv_Streamhub_GetAudioPos(), 0);
  ASSERT_TRUE(av().SetWavSink(3, ""));
  const std::vector<uint8_t> file = tvtest::ReadFile(wav);
  // Makes sure the whole header is there, as the reads below use fixed offsets into it.
  ASSERT_GE(file.size(), 44u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 24000 of audio and 44 of header give 24036
  // here, and 24000 at offset 40.
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
  EXPECT_EQ(file[22], 2);              // channels
  EXPECT_EQ(Le32(file, 24), 48000u);   // rate
  EXPECT_EQ(file[34], 16);             // bits
  EXPECT_EQ(Le32(file, 40), pcm.size());
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), file.begin() + 44));
}

TEST_F(AudioTest, SwitchingTheInputFormatRestartsPath3) {
  const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(Corv_LipSyncBuf_InputFB(block, sizeof block, 0), 1);
  // Marks where the log of calls stands, so that only those caused by the next two pushes are
  // compared.
  const size_t calls = cpu().Calls().size();
  ASSERT_EQ(Corv_LipSyncBuf_InputFB(block, sizeof block, 2), 1);  // keeps the format
  // Going from PCM to coded input stops path 3, starts it again as stream type 6 and then
  // configures its input, in that order.
  ASSERT_EQ(Corv_LipSyncBuf_InputFB(block, sizeof block, 1), 1);
  std::vector<std::string> names;
  for (const sim::SlaveCall& c : cpu().Calls()) names.push_back(c.name);
  names.erase(names.begin(), names.begin() + static_cast<long>(calls));
  EXPECT_EQ(names, (std::vector<std::string>{"Streamhub_StopAudio", "Streamhub_StartAudio",
                                             "Streamhub_ConfigureAudioInput"}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_StopAudio").back(), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_StartAudio").back(), (std::vector<uint32_t>{6, 0, 3, 1}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_ConfigureAudioInput").back(), std::vector<uint32_t>{3});
}

// ------------------------------------------------------------------ settings

TEST_F(AudioTest, OutModeMapping) {
  // Pairs of mode and the code sent for it.
  const int codes[][2] = {{0, 2}, {1, 4}, {2, 0}, {3, 6}};
  for (const auto& m : codes) {
    EXPECT_EQ(Corv_Streamhub_SetAudioOutMode(m[0]), 0);
    EXPECT_EQ(CallsOf(cpu(), "Streamhub_SetAudioOutput").back(), std::vector<uint32_t>{uint32_t(m[1])});
  }
  const size_t sent = cpu().CallCount("Streamhub_SetAudioOutput");
  EXPECT_EQ(Corv_Streamhub_SetAudioOutMode(4), 5);
  EXPECT_EQ(Corv_Streamhub_SetAudioOutMode(-1), 5);
  EXPECT_EQ(cpu().CallCount("Streamhub_SetAudioOutput"), sent);
  int out = 0;
  // The result is the firmware code, not a status: mode 3 gives 6. The two refused modes left the
  // last good one in place.
  EXPECT_EQ(Corv_Streamhub_GetAudioOutMode(&out), 6);
  EXPECT_EQ(out, 3);
}

// Each block is written where the firmware takes it over, then its routine is called.
TEST_F(AudioTest, SettingsBlocksAsLaidOut) {
  uint8_t* info = av().InfoEntry("AudioSharedInfo");
  ASSERT_NE(info, nullptr);
  // The functions hide the differing signatures, so one loop can run all four blocks. Offsets are
  // in bytes, lengths in 32-bit words.
  struct Case {
    const char* routine;
    uint32_t offset, words;
    std::function<int(const uint32_t*)> set;
    std::function<int(uint32_t*)> get;
    std::vector<uint32_t> args;
  };
  // Each block starts where the one before ends: 0 + 7 * 4 = 28, 28 + 25 * 4 = 128, 128 + 15 * 4 =
  // 188, and the last ends at 188 + 11 * 4 = 232.
  const Case cases[] = {
      {"Streamhub_SetAudioBBEArgs", 0, 7, [](const uint32_t* s) { return Corv_Streamhub_SetAudioBBEArgs(0, 9, s); },
       [](uint32_t* o) { return Corv_Streamhub_GetAudioBBEArgs(0, 9, o); }, {9}},
      {"Streamhub_SetAudioSRSArgs", 28, 25, [](const uint32_t* s) { return Corv_Streamhub_SetAudioSRSArgs(0, 8, s); },
       [](uint32_t* o) { return Corv_Streamhub_GetAudioSRSArgs(0, 8, o); }, {8}},
      {"Streamhub_SetAudioEQArgs", 128, 15, [](const uint32_t* s) { return Corv_Streamhub_SetAudioEQArgs(0, s); },
       [](uint32_t* o) { return Corv_Streamhub_GetAudioEQArgs(0, o); }, {0}},
      {"Streamhub_SetAudioSRSTruVolArgs", 188, 11,
       [](const uint32_t* s) { return Corv_Streamhub_SetAudioSRSTruVolArgs(0, 7, s); },
       [](uint32_t* o) { return Corv_Streamhub_GetAudioSRSTruVolArgs(0, 7, o); }, {7}},
  };
  // A fill that none of the test words matches, so a word left unwritten shows.
  std::memset(info, 0xEE, 232);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    std::vector<uint32_t> words(c.words);
    // Values differ between blocks as well as within them: word 3 of the block at 28 is 28003. A
    // block written to another's place is thus caught.
    for (uint32_t i = 0; i < c.words; i++) words[i] = c.offset * 1000 + i;
    EXPECT_EQ(c.set(words.data()), 0);
    // The call itself carries a single word; the block travels through the shared area.
    EXPECT_EQ(CallsOf(cpu(), c.routine).back(), c.args);
    EXPECT_EQ(av().Settings(c.routine), words);  // what the firmware took over
    std::vector<uint32_t> in_area(c.words);
    std::memcpy(in_area.data(), info + c.offset, 4 * c.words);
    EXPECT_EQ(in_area, words);
    // One guard word more than the block, to catch a getter that writes too far.
    std::vector<uint32_t> out(c.words + 1, 0xCC);
    EXPECT_EQ(c.get(out.data()), 0);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end() - 1), words);
    EXPECT_EQ(out.back(), 0xCCu);  // nothing past the block
  }
  uint32_t after = 0;
  std::memcpy(&after, info + 232 - 4, 4);
  EXPECT_EQ(after, 188u * 1000 + 10);  // blocks abut; nothing past the last one
}

TEST_F(AudioTest, EffectSwitches) {
  // The low byte of 0x201 is 1, which switches the equalizer on and becomes word 0 of the block.
  // Without a curve the remaining 14 words are the defaults.
  EXPECT_EQ(Corv_Streamhub_SetAudioEQEffect(0, 0x201, nullptr), 0);
  EXPECT_EQ(av().Settings("Streamhub_SetAudioEQArgs"),
            (std::vector<uint32_t>{1, 100, 100, 350, 100, 10, 1000, 100, 10, 3000, 100, 10, 8000, 100, 4}));
  uint32_t curve[15];
  for (uint32_t i = 0; i < 15; i++) curve[i] = 50 + i;
  // The switch replaces the curve's own first word: 50 becomes 0, while 51 to 64 pass unchanged.
  EXPECT_EQ(Corv_Streamhub_SetAudioEQEffect(0, 0x100, curve), 0);  // low byte 0: off
  EXPECT_EQ(av().Settings("Streamhub_SetAudioEQArgs"),
            (std::vector<uint32_t>{0, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64}));

  const uint32_t bbe[7] = {1, 2, 3, 4, 5, 6, 0};
  // Here the switch is the last word. The block is set with it off, so the next call must change
  // it to 1 and keep the other six.
  ASSERT_EQ(Corv_Streamhub_SetAudioBBEArgs(0, 0, bbe), 0);
  EXPECT_EQ(Corv_Streamhub_SetAudioBBEEffect(0, 3, 1), 0);
  EXPECT_EQ(av().Settings("Streamhub_SetAudioBBEArgs"), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 1}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_SetAudioBBEArgs").back(), std::vector<uint32_t>{3});

  // This message is printed to standard output, so it is caught there and not with MessageCapture.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Streamhub_SetAudioSRSTruVolEffect(0, 0, 0x101), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Set SRSTruVol status : start"), std::string::npos);
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_SetSRSTruVol").back(), (std::vector<uint32_t>{0, 1}));
  // Just the low byte counts as the switch: 0x101 above was sent as 1, and 0x100 goes out as 0.
  EXPECT_EQ(Corv_Streamhub_SetAudioSRSEffect(0, 2, 0x100), 0);
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_SetSRS").back(), (std::vector<uint32_t>{2, 0}));

  const uint32_t dialog[8] = {11, 12, 13, 14, 15, 16, 17, 18};
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Streamhub_SetAudioTruDialogTest(dialog, 5), 0);
  testing::internal::GetCapturedStdout();
  const std::vector<uint32_t> sent = CallsOf(cpu(), "Streamhub_SRSTruDialogTest").back();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], 5u);
  // The routine was sent an address, not the words; it has to be converted before the 32 bytes,
  // eight words, can be read here.
  auto* block = static_cast<uint32_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(sent[0], 32));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(block, block + 8), std::vector<uint32_t>(dialog, dialog + 8));
}

TEST_F(AudioTest, DolbyDigitalPlusLimits) {
  struct Case {
    uint32_t a, b, c, d, e, f;
    int result;
  };
  const uint32_t big = 0x3ffffff;
  // The first row has every argument at its upper limit. The refused rows each push one argument
  // past it, and 0xFFFFFFFF would slip through if the first were compared as signed.
  const Case cases[] = {
      {3, 7, 2, 2, big, big, 0},     {0, 0, 0, 0, 0, 0, 0},         {4, 0, 0, 0, 0, 0, 1},
      {0, 8, 0, 0, 0, 0, 1},         {0, 0, 3, 0, 0, 0, 1},         {0, 0, 0, 3, 0, 0, 1},
      {0, 0, 0, 0, big + 1, 0, 1},   {0, 0, 0, 0, 0, big + 1, 1},   {0xFFFFFFFFu, 0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const size_t before = cpu().CallCount("Streamhub_SetDDPLUS");
    EXPECT_EQ(Corv_Streamhub_SetDDPLUS(0, c.a, c.b, c.c, c.d, c.e, c.f), c.result);
    const auto calls = CallsOf(cpu(), "Streamhub_SetDDPLUS");
    // A refused call must send nothing. Being fatal, this check also guarantees that back() below
    // has an element.
    ASSERT_EQ(calls.size(), before + (c.result == 0 ? 1 : 0));
    if (c.result == 0) {
      EXPECT_EQ(calls.back(), (std::vector<uint32_t>{0, c.a, c.b, c.c, c.d, c.e, c.f}));
    }
  }
}

TEST_F(AudioTest, AttributesAndState) {
  // Canned answers: the first word gives the number of words that follow. The attribute is the
  // second of two, the state the only one.
  cpu().AddRoutine("Streamhub_GetAudioAttr", [](const uint32_t*, uint32_t* r) {
    r[0] = 2;
    r[1] = 0;
    r[2] = 0x77;
  });
  cpu().AddRoutine("Streamhub_GetAudioState", [](const uint32_t*, uint32_t* r) {
    r[0] = 1;
    r[1] = 4;
  });
  uint32_t value = 0;
  EXPECT_EQ(Corv_Streamhub_GetAudioAttr(0, 3, &value), 0);
  EXPECT_EQ(value, 0x77u);
  EXPECT_EQ(Corv_Streamhub_GetAudioState(0), 4);
  EXPECT_EQ(Corv_Streamhub_AudioMute(1), 1);  // the model answers done (1): "status nonzero"
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_AudioMute").back(), std::vector<uint32_t>{1});
}

// ------------------------------------------------------------------ external audio

struct ExtSink {
  // Guards bytes, which the output thread appends to while the test waits.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint8_t> bytes;
};
ExtSink g_ext;

// Copies the data out before returning, so nothing depends on the library's buffer afterwards.
void ExtOutput(const uint8_t* data, int length) {
  std::lock_guard<std::mutex> lock(g_ext.mutex);
  g_ext.bytes.insert(g_ext.bytes.end(), data, data + length);
  g_ext.changed.notify_all();
}

// One output thread however often it is enabled; it hands over the decoded audio in order.
TEST_F(AudioTest, ExternalAudioHasOneThread) {
  {
    std::lock_guard<std::mutex> lock(g_ext.mutex);
    g_ext.bytes.clear();
  }
  EXPECT_EQ(Corv_Streamhub_EnableExtAudio(0, ExtOutput), 0);  // not running: nothing changes
  EXPECT_EQ(Corv_Streamhub_EnableExtAudio(1, ExtOutput), 0);
  EXPECT_EQ(Corv_Streamhub_EnableExtAudio(1, ExtOutput), 0);
  ASSERT_EQ(Corv_Streamhub_StartAudio(0, 2, 0x110, 0), 0);
  {
    std::unique_lock<std::mutex> lock(g_ext.mutex);
    // 40000 bytes are 10000 frames of two 16-bit samples, enough for a long unbroken run to check.
    ASSERT_TRUE(g_ext.changed.wait_for(lock, std::chrono::seconds(20), [] { return g_ext.bytes.size() >= 40000; }));
  }
  EXPECT_EQ(Corv_Streamhub_EnableExtAudio(0, ExtOutput), 0);
  EXPECT_EQ(Corv_Streamhub_EnableExtAudio(0, ExtOutput), 0);
  // Two enables and three disables, yet the output was configured once: repeated calls in the same
  // state do nothing.
  EXPECT_EQ(cpu().CallCount("Streamhub_ConfigureAudioOutput"), 1u);
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_ConfigureAudioOutput").back(), std::vector<uint32_t>{4});
  // The firmware writes frames n, n + 1, ... with left n and right ~n: once the thread reads, none
  // is lost and none comes twice. (Frames written before the stream was made are dropped when the
  // stream puts the ring's pointers back to its start.)
  std::lock_guard<std::mutex> lock(g_ext.mutex);
  ASSERT_EQ(g_ext.bytes.size() % 4, 0u);
  const size_t frames = g_ext.bytes.size() / 4;
  // Counting starts from whatever frame came first, since earlier ones may have been dropped.
  const uint16_t first = static_cast<uint16_t>(g_ext.bytes[0] | g_ext.bytes[1] << 8);
  for (size_t n = 0; n < frames; n++) {
    const uint16_t left = static_cast<uint16_t>(g_ext.bytes[4 * n] | g_ext.bytes[4 * n + 1] << 8);
    const uint16_t right = static_cast<uint16_t>(g_ext.bytes[4 * n + 2] | g_ext.bytes[4 * n + 3] << 8);
    // The sum is cut to 16 bits because the counter wraps: 65535 is followed by 0. A second thread
    // taking part of the audio would break the run at frame n.
    ASSERT_EQ(left, static_cast<uint16_t>(first + n)) << n;
    // ~ works on a promoted int, so the cast is needed: for left 1 it gives -2, which becomes
    // 0xFFFE.
    ASSERT_EQ(right, static_cast<uint16_t>(~left)) << n;
  }
}

}  // namespace
