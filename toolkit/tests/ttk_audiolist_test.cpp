// The audio list of the current service from the EPG engine's components, the PMT's default content
// and the decoder's report; the next-audio step through the dual-mono channels and the PIDs, with
// its wait for the decoder on the platform clock; and the accessors of the current PMT record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "corv_ttk_chan.h"
#include "platform/clock.h"
#include "ttk_ccguide_fakes.h"
#include "corv_epg.h"
#include "ttk_fakes.h"

namespace {

using ccguide::Content;

// An audio component descriptor: component type and tag, main component, quality 3, 48 kHz (7).
std::vector<uint8_t> AudioComponent(uint8_t type, uint8_t tag, const char* language = "jpn") {
  return {0xC4, 9, 0xF2, type, tag, 0x0F, 0xFF, 0x7F,
          static_cast<uint8_t>(language[0]), static_cast<uint8_t>(language[1]), static_cast<uint8_t>(language[2])};
}

class AudioList : public ::testing::Test {
 protected:
  void SetUp() override {
    ccguide::Reset();
    ttkfake::Reset();
    ccguide::Selected().services = {{kService, ccguide::EitBoard::kPhy, 1}};
    ccguide::Selected().current_service = kService;
    TTK_Audio_SetChannelInfoStatus();
    ccguide::Scripted().audio_mode = 2;
    TTK_AV_Arib_SetCurrentPlayingPid(1, 0x111);
    Corv_Ttk_AV_ConfigureDualMonoMode(0, 1);
    ccguide::Scripted().content = {Content(1, 0x00, 0x100), Content(2, 0x10, 0x110), Content(2, 0x11, 0x111),
                                   Content(3, 0x30, 0x130)};
  }
  void TearDown() override {
    TTK_AV_Arib_SetCurrentPlayingPid(1, 0);
    Corv_Ttk_AV_ConfigureDualMonoMode(0, 0);
    TTK_Audio_ClearChannelInfoStatus();
    _prgArib_CurrentLanguageInfoInit();
    ccguide::Reset();
    ttkfake::Reset();
  }
  // The EPG engine's audio components of the current service: its present event's descriptors.
  // The board goes before the test reads the list, so no SI thread runs while it does.
  void Engine(const std::vector<std::vector<uint8_t>>& components) {
    std::vector<uint8_t> descriptors;
    for (const auto& c : components) descriptors.insert(descriptors.end(), c.begin(), c.end());
    ccguide::EitBoard board;
    board.KeepAudioTable();
    board.StorePresentFollowing(
        kService, {ccguide::EitSection(0x4E, kService, 0x7FE0, 0, 1, {ccguide::EitEvent(0x0101, descriptors)}),
                   ccguide::EitSection(0x4E, kService, 0x7FE0, 1, 1, {ccguide::EitEvent(0x0102, {})})});
  }
  static constexpr uint16_t kService = 0x0408;
};

TEST_F(AudioList, EngineComponentsTakeThePmtPidsAndTheDecoderMode) {
  Engine({AudioComponent(3, 0x10), AudioComponent(2, 0x11, "eng")});
  ccguide::Scripted().audio_mode = 7;
  TTK_AudioListRecord list;
  ASSERT_EQ(Corv_Ttk_Arib_GetCurrentAllAudioInfo(&list), 0u);
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.from_epg, 1);
  EXPECT_EQ(list.current, 1);
  EXPECT_EQ(list.entries[0].pid, 0x110);
  EXPECT_EQ(list.entries[0].mode, 2u);  // component type 3: stereo
  EXPECT_EQ(list.entries[1].pid, 0x111);
  EXPECT_EQ(list.entries[1].mode, 7u);  // the playing one: the decoder's mode
  // The tag, then the ten bytes that follow it in the engine's entry.
  const uint8_t info[11] = {0x11, 1, 1, 3, 7, 'e', 'n', 'g', 0, 0, 0};
  EXPECT_EQ(std::memcmp(list.entries[1].info, info, sizeof info), 0);
}

TEST_F(AudioList, AComponentMissingFromThePmtLeavesItsEntryToTheNext) {
  Engine({AudioComponent(3, 0x10), AudioComponent(3, 0x12), AudioComponent(5, 0x11)});
  TTK_AudioListRecord list;
  ASSERT_EQ(Corv_Ttk_Arib_GetCurrentAllAudioInfo(&list), 0u);
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.entries[1].info[0], 0x11);
  EXPECT_EQ(list.entries[1].pid, 0x111);
  EXPECT_EQ(list.entries[2].pid, 0);
  EXPECT_EQ(list.entries[2].info[0], 0);
}

TEST_F(AudioList, TagsOutsideTheAudioRangeFallBackToThePmtOnlyWithADecoderMode) {
  Engine({AudioComponent(3, 0x0F), AudioComponent(3, 0x30)});
  struct Case {
    bool channel_info;
    int decoder_result;
    uint32_t decoder_mode;
    uint32_t result;
  } cases[] = {
      {true, 0, 2, 0},   // listed from the PMT
      {false, 0, 2, 1},  // the decoder has not reported: no list
      {true, 1, 2, 1},   // the decoder's report fails
      {true, 0, 8, 1},   // 3/2 without LFE: no mode
  };
  for (const Case& c : cases) {
    if (c.channel_info)
      TTK_Audio_SetChannelInfoStatus();
    else
      TTK_Audio_ClearChannelInfoStatus();
    ccguide::Scripted().audio_info_result = c.decoder_result;
    ccguide::Scripted().audio_mode = c.decoder_mode;
    TTK_AudioListRecord list;
    std::memset(&list, 0xAB, sizeof list);
    EXPECT_EQ(Corv_Ttk_Arib_GetCurrentAllAudioInfo(&list), c.result) << c.decoder_mode;
    if (c.result != 0) continue;
    EXPECT_EQ(list.from_epg, 0);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.entries[0].pid, 0x110);
    EXPECT_EQ(list.entries[0].mode, 0u);
    EXPECT_EQ(list.entries[0].info[0], 0x10);
    EXPECT_EQ(list.entries[1].pid, 0x111);
    EXPECT_EQ(list.entries[1].mode, 2u);
    EXPECT_EQ(list.current, 1);
  }
}

TEST_F(AudioList, NoPlayingPidOrNoContentGivesNoList) {
  TTK_AudioListRecord list;
  EXPECT_EQ(Corv_Ttk_Arib_GetCurrentAllAudioInfo(nullptr), 1501u);
  ccguide::Scripted().content_result = 1;
  EXPECT_EQ(Corv_Ttk_Arib_GetCurrentAllAudioInfo(&list), 1u);
  ccguide::Scripted().content_result = 0;
  TTK_AV_Arib_SetCurrentPlayingPid(1, 0);
  EXPECT_EQ(Corv_Ttk_Arib_GetCurrentAllAudioInfo(&list), 1u);
}

TEST_F(AudioList, DualMonoStepsLeftRightBothThenSwitchesThePid) {
  Engine({AudioComponent(2, 0x10), AudioComponent(3, 0x11)});
  TTK_AV_Arib_SetCurrentPlayingPid(1, 0x110);
  ccguide::Scripted().audio_mode = 0;  // the decoder plays dual mono
  Corv_Ttk_AV_ConfigureDualMonoMode(0, 0);
  struct Step {
    uint32_t index, count, type, dual;
  } steps[] = {{0, 2, 0, 1}, {0, 2, 0, 2}, {0, 2, 0, 3}, {1, 2, 2, 1}};
  for (const Step& s : steps) {
    uint32_t index = 9, count = 9, type = 9, dual = 9;
    ASSERT_EQ(Corv_Ttk_Arib_SelectCurrentServiceNextAudio(&index, &count, &type, &dual), 0u);
    EXPECT_EQ(index, s.index);
    EXPECT_EQ(count, s.count);
    EXPECT_EQ(type, s.type);
    EXPECT_EQ(dual, s.dual);
    uint32_t configured = 0;
    Corv_Ttk_AV_GetConfigureDualMonoMode(0, &configured);
    EXPECT_EQ(configured, s.dual);
  }
  uint32_t playing = 0;
  ASSERT_EQ(Corv_Ttk_AV_Arib_GetCurrentPlayingPid(1, &playing), 0u);
  EXPECT_EQ(playing, 0x111u);
}

TEST_F(AudioList, ThePidSwitchWaitsForTheDecoderOnThePlatformClock) {
  Engine({AudioComponent(3, 0x10), AudioComponent(3, 0x11)});
  // The flag is cleared by nobody here: the wait runs its ten polls of 50 ms.
  struct JumpingTime {
    JumpingTime() { plat::SetClock(&clock); }
    ~JumpingTime() { plat::SetClock(nullptr); }
    plat::JumpingClock clock;
  } time;
  plat::JumpingClock& clock_ = time.clock;
  const uint64_t before = clock_.MonotonicMs();
  uint32_t index = 0, count = 0, type = 0, dual = 0;
  TTK_Audio_SetChannelInfoStatus();
  ASSERT_EQ(Corv_Ttk_Arib_SelectCurrentServiceNextAudio(&index, &count, &type, &dual), 0u);
  EXPECT_EQ(index, 0u);  // from 1, wrapped
  EXPECT_EQ(clock_.MonotonicMs() - before, 0u);  // the decoder had reported: no wait
  TTK_Audio_ClearChannelInfoStatus();
  ccguide::Scripted().audio_info_result = 1;
  // Without a decoder mode the engine's list still serves; the switch back waits 10 x 50 ms.
  ASSERT_EQ(Corv_Ttk_Arib_SelectCurrentServiceNextAudio(&index, &count, &type, &dual), 0u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(clock_.MonotonicMs() - before, 500u);
}

TEST_F(AudioList, ASingleEntryKeepsItsPidAndResetsTheDualMonoMode) {
  Engine({AudioComponent(3, 0x11)});
  Corv_Ttk_AV_ConfigureDualMonoMode(0, 3);
  uint32_t index = 9, count = 0, type = 0, dual = 0;
  const size_t calls = ttkfake::Calls().size();
  ASSERT_EQ(Corv_Ttk_Arib_SelectCurrentServiceNextAudio(&index, &count, &type, &dual), 0u);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(dual, 1u);
  for (size_t k = calls; k < ttkfake::Calls().size(); k++)
    EXPECT_EQ(ttkfake::Calls()[k].find("StartAudio"), std::string::npos) << ttkfake::Calls()[k];
  // No list: 1 and every output 0.
  ccguide::Selected().current_service = 0x0999;  // a service the engine has no components of
  TTK_Audio_ClearChannelInfoStatus();
  index = count = type = dual = 7;
  EXPECT_EQ(Corv_Ttk_Arib_SelectCurrentServiceNextAudio(&index, &count, &type, &dual), 1u);
  EXPECT_EQ(index + count + type + dual, 0u);
  EXPECT_EQ(Corv_Ttk_Arib_SelectCurrentServiceNextAudio(nullptr, &count, &type, &dual), 1501u);
}

// ------------------------------------------------------------------ the current PMT record

class PmtRecord : public ::testing::Test {
 protected:
  void SetUp() override { Set({}); }
  void TearDown() override { Set({}); }
  struct Component {
    uint8_t tag, change;
    uint16_t pid;
    uint8_t stream_type;
  };
  static void Set(std::vector<Component> components, uint16_t program = 0) {
    pthread_mutex_lock(&gSiAribPmtMut);
    std::memset(&gSiAribPmtContent, 0, sizeof gSiAribPmtContent);
    gSiAribPmtContent.program_number = program;
    gSiAribPmtContent.fContentNum = static_cast<uint8_t>(components.size());
    for (size_t k = 0; k < components.size() && k < ARIB_PMT_MAX_COMPONENTS; k++) {
      AribPmtComponent& c = gSiAribPmtContent.components[k];
      c.fComponentTag = components[k].tag;
      c.fChangeState = components[k].change;
      c.fPid = components[k].pid;
      c.fStreamType = components[k].stream_type;
    }
    pthread_mutex_unlock(&gSiAribPmtMut);
  }
};

TEST_F(PmtRecord, ComponentsAreCopiedWithTheirUnchangedFlag) {
  TTK_ComponentInfo info;
  uint16_t count = 9;
  ASSERT_EQ(Corv_Ttk_AV_GetComponentInfo_Arib(&info, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(info.count, 0u);
  Set({{0x00, 1, 0x100, 0x02}, {0x10, 2, 0x110, 0x0F}}, 0x0408);
  ASSERT_EQ(Corv_Ttk_AV_GetComponentInfo_Arib(&info, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(info.program_number, 0x0408);
  EXPECT_EQ(info.entries[0].component_tag, 0x00);
  EXPECT_EQ(info.entries[0].unchanged, 1);
  EXPECT_EQ(info.entries[0].pid, 0x100);
  EXPECT_EQ(info.entries[0].stream_type, 0x02);
  EXPECT_EQ(info.entries[1].unchanged, 2);
  EXPECT_EQ(info.entries[1].pid, 0x110);
  EXPECT_EQ(Corv_Ttk_AV_GetComponentInfo_Arib(nullptr, &count), 1u);
  EXPECT_EQ(Corv_Ttk_AV_GetComponentInfo_Arib(&info, nullptr), 1u);
}

TEST_F(PmtRecord, PidsByTagAndWhatNeedsAReceivedPmt) {
  Set({{0x00, 1, 0x100, 0x02}, {0x30, 1, 0x130, 0x06}});
  uint16_t pid = 0;
  EXPECT_EQ(Corv_Ttk_Arib_GetPidByComponentTag(0x30, &pid), 0u);
  EXPECT_EQ(pid, 0x130);
  EXPECT_EQ(Corv_Ttk_Arib_GetPidByComponentTag(0x31, &pid), 1u);
  EXPECT_EQ(pid, 8191);
  EXPECT_EQ(Corv_Ttk_Arib_GetPidByComponentTag(0x30, nullptr), 1u);
  // No PMT was received in this process: no PCR PID and nothing to mark active.
  EXPECT_EQ(Corv_Ttk_Arib_SetPCRPid(), 1u);
  AribActiveComponentList active{};
  EXPECT_EQ(Corv_Ttk_Arib_SetActiveComponent(&active), 1u);
  EXPECT_EQ(Corv_Ttk_Arib_SetActiveComponent(nullptr), 1u);
  uint32_t video = 0;
  Corv_Ttk_Arib_GetVideoPidByStreamType(&video);
  EXPECT_EQ(video, 0x100u);
  Corv_Ttk_Arib_GetAudioPidByStreamType(nullptr);
}

}  // namespace
