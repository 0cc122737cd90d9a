// Decode control over the firmware model: start-up, the shared information area and its status
// entries, the routines the second CPU calls, capabilities, the format check and the clocks.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "av_board.h"
#include "format_streams.h"
#include "sim/board.h"
#include "sim/regbus.h"

namespace {

using avtest::AvBoard;
using avtest::CallNames;
using avtest::CallsOf;
using streamhub_test::H264;
using streamhub_test::Mpeg4;
using streamhub_test::EveryField;
using streamhub_test::Vol;

class ApiTest : public AvBoard {};

class ApiTransportTest : public AvBoard {
 protected:
  void SetUp() override { Bring(true); }
};

// ------------------------------------------------------------------ start-up

TEST_F(ApiTransportTest, StartUpCallsTheFirmwareInOrder) {
  ASSERT_EQ(Corv_Streamhub_Init(1, 2), 0);
  std::vector<std::string> seen;
  for (const std::string& n : CallNames(cpu()))
    if (n == "Streamhub_SetTSInput" || n == "Streamhub_SetShareBuf" || n == "Streamhub_SetSlaveTraceLevel")
      seen.push_back(n);
  EXPECT_EQ(seen, (std::vector<std::string>{"Streamhub_SetTSInput", "Streamhub_SetShareBuf",
                                            "Streamhub_SetSlaveTraceLevel"}));
  // The transport input as given, the area where the channel made it.
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_SetTSInput").at(0), (std::vector<uint32_t>{1, 2}));
  unsigned int length = 0;
  void* area = Corv_Util_CPUComm_CreatShareInfo(&length);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(cpu().State().share_buf, Corv_Util_CPUComm_Convert2PhyAddr(area));
  EXPECT_EQ(cpu().State().share_length, 9216u);
  // The two routines the second CPU calls are installed before anything reaches it.
  const uint32_t args[4] = {3, 0, 0x12345678, 48000};
  uint32_t results[CPUCOMM_RESULT_WORDS] = {};
  EXPECT_EQ(cpu().CallMaster("Corv_Streamhub_SetSampleRate", args, results), sim::SlaveCpu::kDone);
  EXPECT_EQ(results[0], 1u);
}

// Exit joins every thread Init and the print ring started (the demux path's among them); Init
// after it brings the library up again.
TEST_F(ApiTransportTest, ExitJoinsTheLibrarysThreadsAndInitWorksAgain) {
  const int before = tvtest::Threads();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Corv_Streamhub_Init(1, 2), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Corv_Streamhub_StartSlavePrint(3, 1), 0);
    EXPECT_TRUE(tvtest::WaitFor([] { return tvtest::ThreadsNamed("SlavePrintThrea") == 1; }));
    EXPECT_EQ(CallsOf(cpu(), "Streamhub_SetTSInput").size(), size_t(round + 1));
    // A ring of its own each time: the last one went back to the channel with the stop.
    EXPECT_EQ(CallsOf(cpu(), "Streamhub_StartSlavePrint").size(), size_t(round + 1));
    EXPECT_EQ(Corv_Streamhub_Exit(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tvtest::Threads(), before);
  }
}

TEST_F(ApiTest, SettingsEntryIsFoundOnlyOnceTheFirmwarePublishedIt) {
  av().SetPublishInfo(false);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Streamhub_Init4Media(1), 1);
  EXPECT_TRUE(log.Contains("ERROR: can't create audio shared info"));
  EXPECT_TRUE(log.Contains("Create audio share info failed!"));
  uint32_t out[2] = {7, 7};
  EXPECT_EQ(Corv_Streamhub_GetVideoPTS(out), 1);  // nothing to read yet
  EXPECT_TRUE(av().PublishInfo());
  EXPECT_EQ(Corv_Streamhub_Init4Media(1), 0);
  // Found, not made: the main CPU reads the firmware's own entry.
  uint8_t* info = av().InfoEntry("AudioSharedInfo");
  ASSERT_NE(info, nullptr);
  const uint32_t pts[2] = {1, 0x2345};
  std::memcpy(info + 232, pts, sizeof pts);
  EXPECT_EQ(Corv_Streamhub_GetVideoPTS(out), 0);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[1], 0x2345u);
}

TEST_F(ApiTest, OsdRunTimeIsCreatedByItsWriter) {
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  EXPECT_EQ(av().InfoEntry("OsdRunTime"), nullptr);
  EXPECT_EQ(Corv_Streamhub_SaveOsdRunTime(), 1);
  uint32_t size = 0;
  ASSERT_NE(av().InfoEntry("OsdRunTime", &size), nullptr);
  EXPECT_EQ(size, 4u);
}

// An entry whose size the second CPU wrote wrong is never read past the area: the walk stops and
// the reader reports "not there".
TEST_F(ApiTest, EntryRunningPastTheAreaIsNotRead) {
  av().SetPublishInfo(false);
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 1);
  unsigned int length = 0;
  auto* area = static_cast<uint8_t*>(Corv_Util_CPUComm_CreatShareInfo(&length));
  ASSERT_NE(area, nullptr);
  struct Case {
    uint32_t first_size;  // the size word of a first, unrelated entry
    bool found;
  };
  const Case cases[] = {
      {8, true},             // a small first entry, then "VideoLocked"
      {length - 28, true},   // "VideoLocked" well inside
      {length - 20, true},   // "VideoLocked" ending with the area
      {length - 18, false},  // its head fits, its word would run past the area
      {length - 16, false},  // the next entry would start in the area's last 8 bytes
      {0xFFFFFFF0u, false},  // a size that wraps
  };
  const uint32_t other = Corv_Util_Name2ID("VideoCount", 4, 0);
  const uint32_t locked = Corv_Util_Name2ID("VideoLocked", 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_size);
    Corv_Streamhub_Exit();  // forget the cached entries
    ASSERT_EQ(Corv_Streamhub_Init4Media(1), 1);
    std::memset(area, 0, length);
    const uint32_t head[2] = {other, c.first_size};
    std::memcpy(area, head, sizeof head);
    const uint64_t next = 8ull + c.first_size;
    const uint32_t entry[3] = {locked, 4, 1};
    if (next + 8 <= length) std::memcpy(area + next, entry, 8);
    if (next + 12 <= length) std::memcpy(area + next + 8, entry + 2, 4);
    uint32_t value = 9;
    EXPECT_EQ(Corv_Streamhub_CheckVideoLocked(0, &value), 0);
    EXPECT_EQ(value, c.found ? 1u : 0u);
  }
}

// ------------------------------------------------------------------ status entries

TEST_F(ApiTest, CheckDataReportsCountersThatMoved) {
  av().SetPublishInfo(false);
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 1);
  int video = 9, audio = 9;
  EXPECT_EQ(Corv_Streamhub_CheckData(0, &video, &audio), 0);
  EXPECT_EQ(video, 0);
  EXPECT_EQ(audio, 0);
  ASSERT_TRUE(av().PublishInfo());
  uint8_t* v = av().InfoEntry("VideoCount");
  uint8_t* a = av().InfoEntry("Audio0Count");
  ASSERT_TRUE(v && a);
  struct Step {
    uint32_t video, audio;
    int video_moved, audio_moved;
  };
  const Step steps[] = {
      {5, 5, 0, 0},  // the call that finds the counters reports nothing, and takes them
      {6, 5, 1, 0},
      {6, 5, 0, 0},
      {6, 9, 0, 1},
      {7, 10, 1, 1},
  };
  for (const Step& s : steps) {
    std::memcpy(v, &s.video, 4);
    std::memcpy(a, &s.audio, 4);
    EXPECT_EQ(Corv_Streamhub_CheckData(0, &video, &audio), 0);
    EXPECT_EQ(video, s.video_moved) << s.video;
    EXPECT_EQ(audio, s.audio_moved) << s.audio;
  }
}

TEST_F(ApiTest, LockWordsAreReadFromTheirEntries) {
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  const uint32_t one = 1;
  std::memcpy(av().InfoEntry("AudioLocked"), &one, 4);
  std::memcpy(av().InfoEntry("VideoLocked"), &one, 4);
  uint32_t audio = 9, video = 9;
  // The first audio call only finds the entry; the first video call already reads it.
  EXPECT_EQ(Corv_Streamhub_CheckAudioLocked(0, &audio), 0);
  EXPECT_EQ(Corv_Streamhub_CheckVideoLocked(0, &video), 0);
  EXPECT_EQ(audio, 0u);
  EXPECT_EQ(video, 1u);
  EXPECT_EQ(Corv_Streamhub_CheckAudioLocked(0, &audio), 0);
  EXPECT_EQ(audio, 1u);
}

TEST_F(ApiTest, TaskStateBitsFollowTheTaskCounters) {
  av().SetAutoDrain(false);
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  uint32_t bits = 0xDEAD;
  EXPECT_EQ(Corv_Streamhub_CheckSlaveTaskState(&bits), 0);  // finds the entry only
  EXPECT_EQ(bits, 0xDEADu);
  // Task 3 stalls; task 5 stalls too but waits (state 2): it counts as alive while others move.
  av().StallTask(3, true);
  av().StallTask(5, true);
  uint8_t* tasks = av().InfoEntry("SlaveTaskState");
  const uint32_t waiting = 2;
  std::memcpy(tasks + 16 * 5 + 4, &waiting, 4);
  av().DrainNow();
  EXPECT_EQ(Corv_Streamhub_CheckSlaveTaskState(&bits), 0);
  // Task 5's record was not copied (its counter did not move), so its saved state is still 0.
  EXPECT_EQ(bits, 0xFFu & ~(1u << 4) & ~(1u << 6));
  // Once task 5's record is taken (its counter moves once), its state 2 keeps it alive.
  av().StallTask(5, false);
  av().DrainNow();
  EXPECT_EQ(Corv_Streamhub_CheckSlaveTaskState(&bits), 0);
  av().StallTask(5, true);
  av().DrainNow();
  EXPECT_EQ(Corv_Streamhub_CheckSlaveTaskState(&bits), 0);
  EXPECT_EQ(bits, 0xFFu & ~(1u << 4));
  // Nothing moved: nothing is alive.
  for (int t = 0; t < 7; t++) av().StallTask(t, true);
  av().DrainNow();
  EXPECT_EQ(Corv_Streamhub_CheckSlaveTaskState(&bits), 0);
  EXPECT_EQ(bits, 0u);
}

TEST_F(ApiTest, AudioInfoAndFreeRunWords) {
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  uint8_t* info = av().InfoEntry("AudioSharedInfo");
  ASSERT_NE(info, nullptr);
  for (uint32_t w = 0; w < 7; w++) {
    const uint32_t value = 0x100 + w;
    std::memcpy(info + 248 + 48 * 2 + 4 * w, &value, 4);
  }
  Corv_Streamhub_AudioInfo out;
  std::memset(&out, 0xAB, sizeof out);
  EXPECT_EQ(Corv_Streamhub_GetAudioInfo(3, &out), 1);
  EXPECT_EQ(out.words[0], 0xABABABABu);
  EXPECT_EQ(Corv_Streamhub_GetAudioInfo(2, &out), 0);
  EXPECT_EQ(out.words[0], 0x100u);
  EXPECT_EQ(out.words[6], 0x106u);

  std::memset(info + 240, 0, 4);
  const uint32_t one = 1;
  std::memcpy(info + 288, &one, 4);
  int state = 9;
  EXPECT_EQ(Corv_Streamhub_VideoGetFreeRunStatus(&state), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(Corv_Streamhub_AudioGetFreeRunStatus(&state), 0);
  EXPECT_EQ(state, 1);
  // Set only tells whether the state differs; the words stay.
  EXPECT_EQ(Corv_Streamhub_VideoSetFreeRunStatus(1), 1);
  EXPECT_EQ(Corv_Streamhub_VideoSetFreeRunStatus(0), 0);
  EXPECT_EQ(Corv_Streamhub_AudioSetFreeRunStatus(1), 0);
  EXPECT_EQ(Corv_Streamhub_AudioSetFreeRunStatus(0), 1);
  uint32_t word = 9;
  std::memcpy(&word, info + 240, 4);
  EXPECT_EQ(word, 0u);
}

// ------------------------------------------------------------------ routines the second CPU calls

TEST_F(ApiTest, InfoCallbacksTwentyEntriesFirstMatchWins) {
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  static std::atomic<int> calls[3];
  static std::atomic<uint32_t> got[3];
  for (auto& c : calls) c = 0;
  struct Fn {
    static void First(int, const uint32_t* v, uint32_t v2) {
      calls[0]++;
      got[0] = v[0] + v2;
    }
    static void Second(int, const uint32_t* v, uint32_t v2) {
      calls[1]++;
      got[1] = v[0] + v2;
    }
    static void Late(int, const uint32_t*, uint32_t) { calls[2]++; }
  };
  EXPECT_EQ(Corv_Streamhub_InstallInfoCallback(256, Fn::First), 0);
  EXPECT_EQ(Corv_Streamhub_InstallInfoCallback(256, Fn::Second), 0);
  for (int i = 2; i < STREAMHUB_INFO_CALLBACKS; i++) EXPECT_EQ(Corv_Streamhub_InstallInfoCallback(100 + i, Fn::Late), 0);
  EXPECT_EQ(Corv_Streamhub_InstallInfoCallback(77, Fn::Late), 0);  // the table is full: not stored

  auto update = [&](uint32_t type) {
    const uint32_t args[4] = {3, type, 10, 32};
    uint32_t results[CPUCOMM_RESULT_WORDS] = {};
    ASSERT_EQ(cpu().CallMaster("SlaveInfoUpdate", args, results), sim::SlaveCpu::kDone);
  };
  update(256);
  update(77);
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(got[0], 42u);
  EXPECT_EQ(calls[1], 0);
  EXPECT_EQ(calls[2], 0);
  EXPECT_EQ(Corv_Streamhub_UnInstallInfoCallback(256), 0);
  update(256);
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(got[1], 42u);
  for (int i = 2; i < STREAMHUB_INFO_CALLBACKS; i++) Corv_Streamhub_UnInstallInfoCallback(100 + i);
  Corv_Streamhub_UnInstallInfoCallback(256);
}

TEST_F(ApiTest, SampleRateGoesToTheOutputsClockRegisters) {
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  ASSERT_EQ(CorVeltraRegMap(), 0);
  struct Case {
    uint32_t output;
    int offset;  // -1: nothing written
  };
  const Case cases[] = {{0, 156}, {1, 152}, {2, 160}, {3, -1}};
  const int offsets[] = {152, 156, 160};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    auto* base = reinterpret_cast<volatile uint8_t*>(REG1b00BASE);
    for (int o : offsets) sim::Write16(base + o, 0), sim::Write16(base + o + 2, 0);
    const uint32_t args[4] = {3, c.output, 0xBEEF1234, 44100};
    uint32_t results[CPUCOMM_RESULT_WORDS] = {};
    ASSERT_EQ(cpu().CallMaster("Corv_Streamhub_SetSampleRate", args, results), sim::SlaveCpu::kDone);
    EXPECT_EQ(results[0], 1u);
    for (int o : offsets) {
      const bool written = o == c.offset;
      EXPECT_EQ(sim::Read16(base + o), written ? 0x1234 : 0) << o;
      EXPECT_EQ(sim::Read16(base + o + 2), written ? 0xBEEF : 0) << o;
    }
  }
}

// ------------------------------------------------------------------ decoder control

TEST_F(ApiTest, DecoderWrappersSendTheirArguments) {
  struct Case {
    const char* routine;
    std::function<int()> call;
    std::vector<uint32_t> args;
  };
  MpegFormat mode = {720, 480, 2, 30000, 1001, 0, {5, 6}, {}};
  const Case cases[] = {
      {"Streamhub_StartVideo", [] { return Corv_Streamhub_StartVideo(0, 2, 0x111); }, {2, 0x111}},
      {"Streamhub_StartAudio", [] { return Corv_Streamhub_StartAudio(0, 2, 0x112, 0); }, {2, 0x112, 0, 1}},
      {"Streamhub_StartAudio", [] { return Corv_Streamhub_StartAudio(3, 10, 0, 3); }, {10, 0, 3, 0}},
      {"Streamhub_StopAudio", [] { return Corv_Streamhub_StopAudio(0, 5); }, {5, 1}},
      {"Streamhub_PauseAudio", [] { return Corv_Streamhub_PauseAudio(0, 7); }, {7}},
      {"Streamhub_StartPCR", [] { return Corv_Streamhub_StartPCR(0, 0x1FF); }, {0x1FF}},
      {"Streamhub_SetFastPlay", [] { return Corv_Streamhub_SetFastPlay(0x100); }, {0}},
      {"Streamhub_SetVideoMode", [&] { return Corv_Streamhub_SetDisplayMode(0, &mode, 0x101); },
       {720, 480, 2, 30000, 1001, 0, 5, 6, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    const size_t before = cpu().CallCount(c.routine);
    EXPECT_EQ(c.call(), 0);
    const auto calls = CallsOf(cpu(), c.routine);
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), c.args);
  }
  // A frame-rate scale of 0 with the check set is refused before the call.
  mode.wFrameRateScale = 0;
  const size_t before = cpu().CallCount("Streamhub_SetVideoMode");
  EXPECT_EQ(Corv_Streamhub_SetDisplayMode(0, &mode, 1), 1);
  EXPECT_EQ(cpu().CallCount("Streamhub_SetVideoMode"), before);
  // A firmware that refuses: the wrappers say not done.
  cpu().SetBehaviour(sim::SlaveCpu::Behaviour::kRefuse);
  EXPECT_EQ(Corv_Streamhub_StopVideo(0), 1);
  EXPECT_EQ(Corv_Streamhub_SetFastPlay(1), 0);
  cpu().SetBehaviour(sim::SlaveCpu::Behaviour::kServe);
}

TEST_F(ApiTest, DisplayModeIsCopiedOnceTheFirmwareWroteIt) {
  av().SetPublishInfo(false);
  Corv_Streamhub_Init4Media(1);
  MpegFormat out;
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Streamhub_GetDisplayMode(0, nullptr), 1);
  EXPECT_TRUE(log.Contains("pMpegFormat is NULL"));
  EXPECT_EQ(Corv_Streamhub_GetDisplayMode(0, &out), 1);
  ASSERT_TRUE(av().PublishInfo());
  uint8_t* entry = av().InfoEntry("VideoFormat");
  const uint32_t words[2] = {1920, 1080};
  std::memcpy(entry, words, sizeof words);
  EXPECT_EQ(Corv_Streamhub_GetDisplayMode(0, &out), 0);
  EXPECT_EQ(out.wWidth, 1920u);
  EXPECT_EQ(out.wHeight, 1080u);
}

// ------------------------------------------------------------------ capabilities

TEST_F(ApiTest, CapabilitiesFollowTheChip) {
  struct Case {
    uint16_t chip_register;
    std::vector<int> video, audio;
  };
  const std::vector<int> full_audio = {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13};
  const Case cases[] = {
      {0x0000, {}, {1, 3}},                      // older than every family with capability 301
      {0x8900, {0, 1, 2, 3, 4}, full_audio},     // Tarq
      {0x9000, {0, 1, 2, 3, 4, 5}, full_audio},  // Ulbe: 400
      {0x9100, {0, 1, 2, 3, 4, 5, 6}, full_audio},  // Ulba: 400 and 401
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip_register);
    sim::SetChipIdRegister(c.chip_register);
    int video[16], audio[16];
    int nv = 16, na = 16;
    EXPECT_EQ(Corv_Streamhub_GetCaps(video, &nv, audio, &na), 0);
    EXPECT_EQ(std::vector<int>(video, video + nv), c.video);
    EXPECT_EQ(std::vector<int>(audio, audio + na), c.audio);
    // A count one too small gives 0 and 3; the other list is still filled.
    if (!c.video.empty()) {
      nv = static_cast<int>(c.video.size()) - 1;
      na = 16;
      EXPECT_EQ(Corv_Streamhub_GetCaps(video, &nv, audio, &na), 3);
      EXPECT_EQ(nv, 0);
      EXPECT_EQ(na, static_cast<int>(c.audio.size()));
    }
    nv = 16;
    na = static_cast<int>(c.audio.size()) - 1;
    EXPECT_EQ(Corv_Streamhub_GetCaps(video, &nv, audio, &na), 3);
    EXPECT_EQ(na, 0);
    EXPECT_EQ(nv, static_cast<int>(c.video.size()));
    // A list without its count is left out.
    na = 0;
    EXPECT_EQ(Corv_Streamhub_GetCaps(nullptr, &nv, audio, nullptr), 0);
  }
  sim::SetChipIdRegister(sim::kDefaultChipIdRegister);
}

// ------------------------------------------------------------------ format check

TEST_F(ApiTest, FormatSupportTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int codec;
    int result;
  };
  Vol gmc;
  gmc.sprite = 2;
  Vol static_sprite;
  static_sprite.sprite = 1;
  Vol bad_type;
  bad_type.type = 19;
  Vol binary;
  binary.shape = 2;
  const Vol rich = EveryField();
  Vol power_of_two;  // a resolution of 32 codes its increment in 5 bits
  power_of_two.fixed_rate = true;
  power_of_two.resolution = 32;
  power_of_two.increment_bits = 5;
  power_of_two.sprite = 2;
  Vol verid1;  // a version-1 layer has no global motion compensation
  verid1.identifier = true;
  verid1.verid = 1;
  verid1.sprite = 0;
  const Case cases[] = {
      {"baseline 3.0", H264(66, 30), 0, 1},
      {"high 4.1", H264(100, 41), 0, 1},
      {"high 4.2", H264(100, 42), 0, 0},
      {"extended 5.1", H264(88, 51), 0, 0},
      {"high 10", H264(110, 30), 0, 0},
      {"high 4:4:4 intra", H264(244, 30), 0, -1},
      {"reference bits cleared", H264(77, 30, 0x07), 0, 1},
      {"no sequence parameter set", {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84}, 0, 2},
      {"cut after the profile", {0x00, 0x00, 0x01, 0x67, 0x64}, 0, 2},
      {"empty", {}, 0, 2},
      {"codec not checked", H264(244, 30), 1, 1},
      {"MPEG-4 simple", Mpeg4(Vol()), 3, 1},
      {"MPEG-4 global motion", Mpeg4(gmc), 3, 0},
      {"MPEG-4 static sprite", Mpeg4(static_sprite), 3, 1},
      {"MPEG-4 type 19", Mpeg4(bad_type), 3, 2},
      {"MPEG-4 binary only", Mpeg4(binary), 3, 0},
      {"MPEG-4 every field", Mpeg4(rich), 3, 0},
      {"MPEG-4 resolution 32", Mpeg4(power_of_two), 3, 0},
      {"MPEG-4 version 1", Mpeg4(verid1), 3, 1},
      {"MPEG-4 no layer", {0x00, 0x00, 0x01, 0xB0, 0x03, 0x00, 0x00, 0x01, 0xB5}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Corv_Streamhub_StartVideo(0, 2, 0x100), 0);  // opens the window
    EXPECT_EQ(Corv_Streamhub_FormatSupport(c.data.data(), static_cast<uint32_t>(c.data.size()), c.codec), c.result);
  }
  EXPECT_EQ(Corv_Streamhub_FormatSupport(nullptr, 10, 0), 2);
}

TEST_F(ApiTest, FormatWindowClosesAfterADecisionOrFiveCalls) {
  const std::vector<uint8_t> good = H264(100, 40), none = {0, 0, 0, 1, 0x65, 0};
  auto check = [](const std::vector<uint8_t>& d) {
    return Corv_Streamhub_FormatSupport(d.data(), static_cast<uint32_t>(d.size()), 0);
  };
  ASSERT_EQ(Corv_Streamhub_StartVideo(0, 2, 0x100), 0);
  EXPECT_EQ(check(good), 1);
  EXPECT_EQ(check(good), 2);  // decided: closed
  ASSERT_EQ(Corv_Streamhub_StartVideo(0, 2, 0x100), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(check(none), 2);
  EXPECT_EQ(check(good), 1);  // the fifth call is still carried out
  ASSERT_EQ(Corv_Streamhub_StartVideo(0, 2, 0x100), 0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(check(none), 2);
  EXPECT_EQ(check(good), 2);  // the sixth is not
  // A video that did not start leaves the window closed.
  cpu().SetBehaviour(sim::SlaveCpu::Behaviour::kRefuse);
  EXPECT_EQ(Corv_Streamhub_StartVideo(0, 2, 0x100), 1);
  cpu().SetBehaviour(sim::SlaveCpu::Behaviour::kServe);
  EXPECT_EQ(check(good), 2);
}

// ------------------------------------------------------------------ clocks

TEST(PcrTest, TimeStampTo27MHzCount) {
  struct Case {
    uint8_t bytes[5];
    uint64_t count;
  };
  const Case cases[] = {
      {{0x01, 0, 0, 0, 0x01}, ((1ull << 32) + 1) * 300},
      {{0, 0, 0, 0, 0}, 0},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x01}, ((1ull << 33) - 1) * 300},
      {{0x90, 0x5F, 0x01, 0x00, 0x00}, 90000ull * 300},
      {{0x00, 0x00, 0x00, 0x00, 0xFE}, 0},  // bits above 32 are not part of the stamp
  };
  for (const Case& c : cases) {
    uint32_t out[2] = {};
    EXPECT_EQ(Corv_PCR_GetPTS_27MBase(c.bytes, out), 0);
    EXPECT_EQ((uint64_t(out[0]) << 32) | out[1], c.count);
  }
  // The count's two words: high word first, each 300 x 1 for a stamp of 2^32 + 1.
  uint32_t out[2] = {};
  const uint8_t both_words[5] = {0x01, 0, 0, 0, 0x01};
  Corv_PCR_GetPTS_27MBase(both_words, out);
  EXPECT_EQ(out[0], 0x12Cu);
  EXPECT_EQ(out[1], 0x12Cu);
}

TEST_F(ApiTransportTest, PcrOfTheStartedPidComesFromTheTransport) {
  ASSERT_EQ(Corv_Streamhub_Init(0, 0), 0);
  ASSERT_EQ(Corv_Streamhub_StartPCR(0, 0x1FF), 0);
  uint64_t pcr = 0;
  EXPECT_NE(Corv_PCR_GetSWPCR(&pcr), 0);  // nothing captured yet
  std::vector<uint8_t> stream = avtest::PcrPacket(0x100, 1000, 0);  // another PID
  const std::vector<uint8_t> ours = avtest::PcrPacket(0x1FF, 0x123456789ull, 17);
  stream.insert(stream.end(), ours.begin(), ours.end());
  source().SetData(stream);
  ASSERT_EQ(source().Step(2), 2u);
  EXPECT_EQ(Corv_PCR_GetSWPCR(&pcr), 0);
  EXPECT_EQ(pcr, 0x123456789ull * 300 + 17);
  uint64_t stc = 0;
  EXPECT_EQ(Corv_PCR_GetSWSTC(&stc), 0);
  EXPECT_GE(stc, pcr);
}

}  // namespace
