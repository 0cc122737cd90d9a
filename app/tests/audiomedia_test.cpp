// The music player over the recording clip player: names and decoder types, durations (the tag
// library's figures, and MP3 files built from tables against ffprobe), the clip player's reads,
// the command and state table, seek, the end of the data on the clip thread, and the bracket of
// init, close and exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "APP_audiomedia.h"
#include "audiomedia_internal.h"
#include "media_fakes.h"
#include "mp3_builders.h"
#include "tvtest/tvtest.h"

namespace {

std::string WriteMedia(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = tvtest::Root() + "/media/" + name;
  tvtest::WriteFile(path, bytes.data(), bytes.size());
  return path;
}

// Bytes 1..251 repeating, so that a zero byte is always padding.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = uint8_t(i % 251 + 1);
  return bytes;
}

class AudioMedia : public testing::Test {
 protected:
  void SetUp() override { Start(mediafake::Settings()); }
  void TearDown() override {
    APP_AudioMedia_CloseFile();
    mediafake::StopClipThread();
  }
  void Start(const mediafake::Settings& settings) {
    APP_AudioMedia_CloseFile();
    mediafake::Reset(settings);
    APP_AudioMedia_Init(0);
    APP_AudioMedia_RegisterCallback();
    mediafake::ClearCalls();
  }
  static uint64_t Position() {
    uint64_t value = 0;
    uint32_t unit = 9;
    EXPECT_EQ(APP_AudioMedia_GetPosition(&value, &unit), 0);
    EXPECT_EQ(unit, 1u);
    return value;
  }
};

// ------------------------------------------------------------------ names and durations

TEST_F(AudioMedia, TheExtensionOfTheNameChoosesTheDecoder) {
  struct Case {
    const char* path;
    uint32_t type;
  } cases[] = {
      {"song.WMA", 7},         {"/m/a.Wav", 8},        {"x.wMa", 7},           {"b.wavx", 8},
      {"song.mp3", 5},         {"song.mp2", 5},        {"noextension", 5},     {"dir.wma/song.mp3", 5},
      {"dir.wav/noext", 5},    {"a.wm", 5},            {"a.", 5},              {"/music/.wav", 8},
  };
  for (const Case& c : cases) {
    // Exactly as long as the name: a look past its end is a heap overflow.
    const size_t n = std::strlen(c.path) + 1;
    std::unique_ptr<char[]> exact(new char[n]);
    std::memcpy(exact.get(), c.path, n);
    EXPECT_EQ(audiomedia::DecoderTypeOfName(exact.get()), c.type) << c.path;
  }
}

MP3FileInfo Cbr(unsigned frames, int frame_size, int kbps, MP3CbrInfo* cbr) {
  *cbr = MP3CbrInfo{};
  cbr->bitRate = kbps;
  cbr->frameSize = frame_size;
  MP3FileInfo info{};
  info.frameType = MP3_FRAME_CBR;
  info.frameCount = frames;
  info.pCbrInfo = cbr;
  return info;
}

TEST_F(AudioMedia, DurationsFromTheTagLibrarysFigures) {
  MP3CbrInfo cbr[8];
  struct Case {
    const char* what;
    MP3FileInfo info;
    int32_t seconds;
  } cases[] = {
      // 100 frames of 1000 bytes at 1000 kbit/s: 800 ms.
      {"800 ms", Cbr(100, 1000, 1000, &cbr[0]), 1},
      {"1000 ms", Cbr(125, 1000, 1000, &cbr[1]), 1},
      {"1008 ms", Cbr(126, 1000, 1000, &cbr[2]), 1},
      {"2992 ms", Cbr(374, 1000, 1000, &cbr[3]), 2},
      // 7098 frames of 26122 us (128 kbit/s, 44.1 kHz, 418 bytes): 185.4 s.
      {"185.4 s CBR", Cbr(7098, 418, 128, &cbr[4]), 185},
      {"bit rate 0", Cbr(7098, 418, 0, &cbr[5]), -1},
      {"frame size unknown", Cbr(7098, -1, 128, &cbr[6]), -1},
      {"no frames", Cbr(0, 418, 128, &cbr[7]), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(audiomedia::DurationSeconds(c.info), c.seconds) << c.what;

  MP3FileInfo vbr{};
  vbr.frameType = MP3_FRAME_XING;
  vbr.frameCount = 7098;
  vbr.frameDuration = 26122;
  EXPECT_EQ(audiomedia::DurationSeconds(vbr), 185);
  vbr.frameType = MP3_FRAME_VBRI;
  vbr.frameCount = 30;
  EXPECT_EQ(audiomedia::DurationSeconds(vbr), 1);  // 783 ms
  vbr.frameDuration = 0;
  EXPECT_EQ(audiomedia::DurationSeconds(vbr), -1);
  MP3FileInfo no_record{};
  EXPECT_EQ(audiomedia::DurationSeconds(no_record), -1);
}

// ffprobe's duration of a file in seconds, or NAN when it gives none.
double Ffprobe(const std::string& path) {
  const std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return NAN;
  char line[128] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return got ? std::strtod(line, nullptr) : NAN;
}

TEST_F(AudioMedia, Mp3DurationsAgreeWithFfprobe) {
  if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe not installed";
  using mp3test::Header;
  const Header l3_128k{3, 1, 9, 0, 0};   // MPEG 1 layer III, 128 kbit/s, 44.1 kHz, stereo
  const Header l3_mono{3, 1, 5, 1, 3};   // 64 kbit/s, 48 kHz, mono
  const Header mpeg2_l3{2, 1, 8, 0, 0};  // MPEG 2 layer III, 64 kbit/s, 22.05 kHz
  const Header l2_192k{3, 2, 10, 0, 0};  // MPEG 1 layer II, 192 kbit/s, 44.1 kHz
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t type;
  } cases[] = {
      // Frame counts chosen so that each duration lies well inside a second: a frame more or less
      // in either reading (the VBR header's own frame) cannot change the whole seconds.
      {"cbr_184s.mp3", mp3test::Frames(l3_128k, 7080), 5},
      {"cbr_800ms.mp3", mp3test::Frames(l3_128k, 31), 5},
      {"mono_12s.mp3", mp3test::Frames(l3_mono, 520), 5},
      {"mpeg2_30s.mp3", mp3test::Frames(mpeg2_l3, 1138), 5},
      {"tagged_9s.mp3",
       mp3test::Cat({mp3test::Id3v2(3, {{"TIT2", mp3test::Text("Title")}}, 100), mp3test::Frames(l3_128k, 363),
                     mp3test::Id3v1("Title", "Artist")}),
       5},
      {"xing_61s.mp3", mp3test::Frames(l3_128k, 2350, mp3test::XingBody(l3_128k, 3, 2350, 2350 * 417)), 5},
      {"layer2_20s.mp3", mp3test::Frames(l2_192k, 785), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteMedia(c.name, c.bytes);
    const double reference = Ffprobe(path);
    ASSERT_FALSE(std::isnan(reference));
    ASSERT_EQ(APP_AudioMedia_OpenFile(path.c_str()), 0);
    EXPECT_EQ(APP_AudioMedia_GetDecoderType(), c.type);
    const int32_t want = reference < 1.001 ? 1 : int32_t(std::floor(reference));
    EXPECT_EQ(APP_AudioMedia_GetDurationSeconds(), want) << "ffprobe " << reference;
    // Played, the duration is handed out in seconds.
    ASSERT_EQ(APP_AudioMedia_Play(), 0);
    uint64_t value = 0;
    uint32_t unit = 9;
    ASSERT_EQ(APP_AudioMedia_GetDuration(&value, &unit), 0);
    EXPECT_EQ(unit, 0u);
    EXPECT_EQ(value, uint64_t(want));
    APP_AudioMedia_CloseFile();
  }
}

TEST_F(AudioMedia, WmaAndWavPlayWithTheirTypesAndALengthInBytes) {
  struct Case {
    const char* name;
    uint32_t type;
  } cases[] = {{"track.WMA", 7}, {"voice.Wav", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteMedia(c.name, Pattern(50000));
    ASSERT_EQ(APP_AudioMedia_OpenFile(path.c_str()), 0);
    uint64_t value = 7;
    uint32_t unit = 7;
    EXPECT_EQ(APP_AudioMedia_GetDuration(&value, &unit), -1);  // not playing yet
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(unit, 1u);
    mediafake::ClearCalls();
    ASSERT_EQ(APP_AudioMedia_Play(), 0);
    EXPECT_EQ(mediafake::CallsTo("ClipPlay"), (std::vector<std::string>{"ClipPlay " + std::to_string(c.type) + " 1"}));
    ASSERT_EQ(APP_AudioMedia_GetDuration(&value, &unit), 0);
    EXPECT_EQ(value, 50000u);
    EXPECT_EQ(unit, 1u);
    APP_AudioMedia_CloseFile();
  }
  EXPECT_EQ(APP_AudioMedia_GetDuration(nullptr, nullptr), -1);
}

TEST_F(AudioMedia, OpenFailuresAndPlayWithoutAFile) {
  EXPECT_EQ(APP_AudioMedia_OpenFile(nullptr), 2);
  EXPECT_EQ(APP_AudioMedia_OpenFile((tvtest::Root() + "/media/absent.mp3").c_str()), -1);
  // Nothing open: play and command 0 refuse instead of moving a stream that is not there.
  EXPECT_EQ(APP_AudioMedia_Play(), -1);
  EXPECT_EQ(APP_AudioMedia_Command(0), -1);
  EXPECT_TRUE(mediafake::CallsTo("ClipPlay").empty());
  EXPECT_EQ(APP_AudioMedia_GetState(), uint32_t(APP_AUDIOMEDIA_CLOSED));
}

// ------------------------------------------------------------------ the clip player's reads

TEST_F(AudioMedia, ReadsOfASmallFileArePaddedWithZerosAtItsEnd) {
  const std::vector<uint8_t> content = Pattern(10000);
  ASSERT_EQ(APP_AudioMedia_OpenFile(WriteMedia("short.wav", content).c_str()), 0);
  std::vector<uint8_t> buffer(4096, 0xEE);
  ASSERT_EQ(APP_AudioMedia_ReadData(buffer.data(), 4096), 4096);
  ASSERT_EQ(APP_AudioMedia_ReadData(buffer.data(), 4096), 4096);
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  // At byte 8192: 1808 bytes of the file, then 2288 zeros, 4096 counted.
  ASSERT_EQ(APP_AudioMedia_ReadData(buffer.data(), 4096), 4096);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1808, content.begin() + 8192));
  EXPECT_TRUE(std::all_of(buffer.begin() + 1808, buffer.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(APP_AudioMedia_ReadData(buffer.data(), 4096), 0);  // the end
  EXPECT_EQ(APP_AudioMedia_ReadData(nullptr, 4096), -1);

  // At most 4096 zeros; files of 16384 bytes and more are not padded.
  APP_AudioMedia_OpenFile(WriteMedia("tiny.wav", Pattern(100)).c_str());
  std::vector<uint8_t> big(10000, 0xEE);
  EXPECT_EQ(APP_AudioMedia_ReadData(big.data(), 10000), 100 + 4096);
  EXPECT_EQ(big[100 + 4096], 0xEE);
  APP_AudioMedia_OpenFile(WriteMedia("long.wav", Pattern(20000)).c_str());
  ASSERT_EQ(APP_AudioMedia_ReadData(big.data(), 10000), 10000);
  EXPECT_EQ(APP_AudioMedia_ReadData(big.data(), 16000), 10000);
}

// ------------------------------------------------------------------ commands and states

TEST_F(AudioMedia, CommandsInEachState) {
  const std::string path = WriteMedia("table.wav", Pattern(400000));
  enum Setup { kClosed, kPlaying, kPaused, kStopped };
  struct Case {
    Setup setup;
    uint32_t command;
    int result;
    uint32_t state;
    std::vector<std::string> calls;
    int64_t moved;  // stream movement from byte 163840
  } cases[] = {
      {kClosed, 0, 0, 1, {"InternalMute 0 0", "ClipPlay 8 1"}, -163840},
      {kClosed, 1, 0, 1, {"InternalMute 0 0", "ClipPlay 8 1"}, -163840},
      {kPlaying, 0, -1, 1, {}, 0},
      {kPaused, 0, 0, 1, {"InternalMute 0 0", "ClipPlay 8 1"}, -163840},
      {kStopped, 1, 0, 1, {"InternalMute 0 0", "ClipPlay 8 1"}, -163840},
      {kPlaying, 2, 0, 1, {}, 81920},
      {kPaused, 2, -1, 3, {}, 0},
      {kStopped, 2, -1, 2, {}, 0},
      {kPlaying, 3, 0, 1, {}, -81920},
      {kPaused, 3, -1, 3, {}, 0},
      {kPlaying, 4, 0, 3, {"InternalMute 0 1", "ClipStop"}, 0},
      {kPaused, 4, -1, 3, {}, 0},
      {kPaused, 5, 0, 1, {"InternalMute 0 0", "ClipPlay 8 1"}, 0},
      {kStopped, 5, 0, 1, {"InternalMute 0 0", "ClipPlay 8 1"}, 0},
      {kPlaying, 5, -1, 1, {}, 0},
      {kClosed, 5, -1, 0, {}, 0},
      {kPlaying, 6, 0, 1, {}, 0},
      {kPlaying, 7, 0, 2, {"InternalMute 0 1", "ClipStop"}, 0},
      {kStopped, 7, -1, 2, {}, 0},
      {kPaused, 7, -1, 3, {}, 0},
      {kPlaying, 8, 0, 1, {}, 0},
      {kStopped, 1000, 0, 2, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("setup " + std::to_string(c.setup) + " command " + std::to_string(c.command));
    ASSERT_EQ(APP_AudioMedia_OpenFile(path.c_str()), 0);
    if (c.setup != kClosed) {
      ASSERT_EQ(APP_AudioMedia_Play(), 0);
      ASSERT_EQ(APP_AudioMedia_Command(2), 0);
      ASSERT_EQ(APP_AudioMedia_Command(2), 0);
    }
    if (c.setup == kPaused) {
      ASSERT_EQ(APP_AudioMedia_Command(4), 0);
    }
    if (c.setup == kStopped) {
      ASSERT_EQ(APP_AudioMedia_Command(7), 0);
    }
    if (c.setup == kClosed) {
      uint8_t skip[163840];
      ASSERT_EQ(APP_AudioMedia_ReadData(skip, sizeof skip), int(sizeof skip));
    }
    mediafake::ClearCalls();
    EXPECT_EQ(APP_AudioMedia_Command(c.command), c.result);
    EXPECT_EQ(APP_AudioMedia_GetState(), c.state);
    EXPECT_EQ(mediafake::Calls(), c.calls);
    if (c.state == 1 || c.state == 3) {
      EXPECT_EQ(int64_t(Position()), 163840 + c.moved);
    }
    APP_AudioMedia_CloseFile();
  }
}

TEST_F(AudioMedia, PauseResumeStopAndASkipBackNearTheStart) {
  ASSERT_EQ(APP_AudioMedia_OpenFile(WriteMedia("p.wav", Pattern(300000)).c_str()), 0);
  EXPECT_EQ(APP_AudioMedia_Pause(), -1);
  EXPECT_EQ(APP_AudioMedia_Resume(), -1);
  EXPECT_EQ(APP_AudioMedia_Stop(), -1);
  ASSERT_EQ(APP_AudioMedia_Play(), 0);
  EXPECT_EQ(APP_AudioMedia_Play(), -1);
  mediafake::ClearCalls();
  ASSERT_EQ(APP_AudioMedia_Pause(), 0);
  ASSERT_EQ(APP_AudioMedia_Resume(), 0);
  ASSERT_EQ(APP_AudioMedia_Pause(), 0);
  ASSERT_EQ(APP_AudioMedia_Stop(), 0);
  EXPECT_EQ(mediafake::Calls(), (std::vector<std::string>{"InternalMute 0 1", "ClipPause", "ClipResume",
                                                          "InternalMute 0 0", "InternalMute 0 1", "ClipPause",
                                                          "InternalMute 0 1", "ClipStop"}));
  EXPECT_EQ(APP_AudioMedia_GetState(), uint32_t(APP_AUDIOMEDIA_STOPPED));
  // A skip back of 81920 bytes from byte 40000 is refused by the stream and leaves it there.
  ASSERT_EQ(APP_AudioMedia_Command(0), 0);
  uint8_t some[40000];
  ASSERT_EQ(APP_AudioMedia_ReadData(some, sizeof some), int(sizeof some));
  ASSERT_EQ(APP_AudioMedia_Command(3), 0);
  EXPECT_EQ(Position(), 40000u);
}

TEST_F(AudioMedia, SeekInSecondsOrBytes) {
  ASSERT_EQ(APP_AudioMedia_OpenFile(WriteMedia("s.wav", Pattern(100003)).c_str()), 0);
  EXPECT_EQ(APP_AudioMedia_Seek(0), -1);  // stopped
  ASSERT_EQ(APP_AudioMedia_Play(), 0);
  ASSERT_EQ(APP_AudioMedia_Command(2), 0);
  mediafake::ClearCalls();
  ASSERT_EQ(APP_AudioMedia_Seek(0), 0);  // restarts at byte 0
  EXPECT_EQ(mediafake::Calls(),
            (std::vector<std::string>{"InternalMute 0 1", "ClipStop", "ClipPlay 8 1", "InternalMute 0 0"}));
  EXPECT_EQ(Position(), 0u);
  ASSERT_EQ(APP_AudioMedia_Seek(50003), 0);  // bytes (no duration), down to a multiple of 4
  EXPECT_EQ(Position(), 50000u);
  EXPECT_EQ(APP_AudioMedia_Seek(100003), -1);
  EXPECT_EQ(APP_AudioMedia_Seek(UINT64_MAX), -1);
  EXPECT_EQ(Position(), 50000u);

  // A known duration: seconds (7098 frames of 417 bytes, about three minutes).
  const mp3test::Header h{3, 1, 9, 0, 0};
  const std::vector<uint8_t> mp3 = mp3test::Frames(h, 7098);
  ASSERT_EQ(APP_AudioMedia_OpenFile(WriteMedia("s.mp3", mp3).c_str()), 0);
  const int32_t seconds = APP_AudioMedia_GetDurationSeconds();
  ASSERT_GT(seconds, 180);
  ASSERT_EQ(APP_AudioMedia_Play(), 0);
  ASSERT_EQ(APP_AudioMedia_Seek(100), 0);
  EXPECT_EQ(Position(), (uint64_t(100) * mp3.size() / uint32_t(seconds)) & ~uint64_t(3));
  EXPECT_EQ(APP_AudioMedia_Seek(uint64_t(seconds)), -1);
  // A position whose product with the size leaves 64 bits is refused, not wrapped.
  EXPECT_EQ(APP_AudioMedia_Seek(uint64_t(1) << 60), -1);
}

TEST_F(AudioMedia, PercentOfALargeFileIn64Bits) {
  const std::string path = tvtest::Root() + "/media/large.wav";
  tvtest::WriteFile(path, "RIFF");
  ASSERT_EQ(truncate(path.c_str(), 100000000), 0);  // sparse: 100 MB
  ASSERT_EQ(APP_AudioMedia_OpenFile(path.c_str()), 0);
  EXPECT_EQ(APP_AudioMedia_GetPositionPercent(), 0u);
  ASSERT_EQ(APP_AudioMedia_Play(), 0);
  ASSERT_EQ(APP_AudioMedia_Seek(90000000), 0);
  EXPECT_EQ(APP_AudioMedia_GetPositionPercent(), 90u);  // 32 bits would give 4
  ASSERT_EQ(APP_AudioMedia_Seek(99999996), 0);
  EXPECT_EQ(APP_AudioMedia_GetPositionPercent(), 99u);
  APP_AudioMedia_CloseFile();
  EXPECT_EQ(APP_AudioMedia_GetPositionPercent(), 0u);
}

// ------------------------------------------------------------------ the end of the data

TEST_F(AudioMedia, TheEndOfTheDataStopsWithoutAClipStopOnTheClipThread) {
  mediafake::Settings s;
  s.clip_thread = true;
  Start(s);
  ASSERT_EQ(APP_AudioMedia_OpenFile(WriteMedia("end.wav", Pattern(10000)).c_str()), 0);
  ASSERT_EQ(APP_AudioMedia_Play(), 0);
  mediafake::WaitClipEnds(1);
  EXPECT_EQ(APP_AudioMedia_GetState(), uint32_t(APP_AUDIOMEDIA_STOPPED));
  EXPECT_EQ(mediafake::ClipBytes(), 10000u + 2288u);
  // The A/V core's stop waits for its clip thread to go idle: called there it never returns.
  EXPECT_EQ(mediafake::StopsOnClipThread(), 0);
  EXPECT_EQ(mediafake::CallsTo("InternalMute").back(), "InternalMute 0 1");
  // Command 5 plays on from the end (the clip stopped first, on this thread), command 0 from the start.
  mediafake::ClearCalls();
  ASSERT_EQ(APP_AudioMedia_Command(5), 0);
  mediafake::WaitClipEnds(2);
  EXPECT_EQ(mediafake::Calls(),
            (std::vector<std::string>{"InternalMute 0 0", "ClipStop", "ClipPlay 8 1", "InternalMute 0 1"}));
  EXPECT_EQ(mediafake::ClipBytes(), 0u);
  ASSERT_EQ(APP_AudioMedia_Command(0), 0);
  mediafake::WaitClipEnds(3);
  EXPECT_EQ(mediafake::ClipBytes(), 10000u + 2288u);
  EXPECT_EQ(APP_AudioMedia_GetState(), uint32_t(APP_AUDIOMEDIA_STOPPED));
  EXPECT_EQ(mediafake::StopsOnClipThread(), 0);
}

TEST_F(AudioMedia, APauseRacingTheEndOfTheDataLeavesOneConsistentState) {
  mediafake::Settings s;
  s.clip_thread = true;
  s.chunk = 512;
  Start(s);
  ASSERT_EQ(APP_AudioMedia_OpenFile(WriteMedia("race.wav", Pattern(20000)).c_str()), 0);
  int paused = 0;
  for (int round = 1; round <= 200; round++) {
    SCOPED_TRACE(round);
    ASSERT_EQ(APP_AudioMedia_Command(0), 0);
    // The pause comes from a thread of its own, which starts in about the time the clip takes.
    int pause = 0;
    std::thread pauser([&pause] { pause = APP_AudioMedia_Pause(); });
    pauser.join();
    mediafake::WaitClipEnds(round);
    // Either the pause came first (the end leaves it paused) or the end did (the pause refused).
    EXPECT_EQ(APP_AudioMedia_GetState(), pause == 0 ? 3u : 2u);
    paused += pause == 0;
  }
  EXPECT_EQ(mediafake::StopsOnClipThread(), 0);
  RecordProperty("paused_first", paused);
}

TEST_F(AudioMedia, InitCloseAndExitBracketTheTimerAndTheMutes) {
  mediafake::Settings s;
  s.timer_mode = 4;
  Start(s);
  APP_AudioMedia_Init(1);
  EXPECT_EQ(mediafake::Calls(), (std::vector<std::string>{"TimerGetMode", "TimerSetMode 2", "TimerSetTime 1"}));
  ASSERT_EQ(APP_AudioMedia_OpenFile(WriteMedia("c.wav", Pattern(30000)).c_str()), 0);
  ASSERT_EQ(APP_AudioMedia_Play(), 0);
  mediafake::ClearCalls();
  ASSERT_EQ(APP_AudioMedia_Close(), 0);
  EXPECT_EQ(mediafake::Calls(),
            (std::vector<std::string>{"InternalMute 0 1", "ClipStop", "InternalMute 0 1", "NoVideoMute 0 1"}));
  EXPECT_EQ(APP_AudioMedia_GetState(), uint32_t(APP_AUDIOMEDIA_CLOSED));
  mediafake::ClearCalls();
  ASSERT_EQ(APP_AudioMedia_Exit(), 0);
  EXPECT_EQ(mediafake::Calls(), (std::vector<std::string>{"TimerSetMode 4", "InternalMute 0 0"}));
  // Without the flag the timer is left alone.
  APP_AudioMedia_Init(0);
  mediafake::ClearCalls();
  APP_AudioMedia_Exit();
  EXPECT_EQ(mediafake::Calls(), (std::vector<std::string>{"InternalMute 0 0"}));
}

}  // namespace
