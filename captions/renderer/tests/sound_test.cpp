// Built-in sounds through the clip player: the file's bytes reach the player whole, one sound
// plays at a time, a request waits up to 3 s on the platform clock, a failed open leaves nothing
// behind, and a busy player ends the request's sound at once.
#include <filesystem>

#include "caption_fixture.h"
#include "clip_player.h"
#include "clip_player_fake.h"

namespace captest {
namespace {

class Sounds : public Captions {
 protected:
  void SetUp() override {
    Captions::SetUp();
    // The build makes them before this program (a missing tool fails the build).
    ASSERT_TRUE(std::filesystem::exists(std::string(CAPTION_ROMS_DIR) + "/14-12.aifc"))
        << "the built-in sound files were not made: build the board_roms target";
    std::filesystem::copy(CAPTION_ROMS_DIR, tvtest::Root() + "/roms");
    FakeClipPlayer::Reset();
    clock_.SetAuto(false);  // a waiting request waits until the test moves time
  }
  void TearDown() override {
    FakeClipPlayer::EndClip();
    Captions::TearDown();
    FakeClipPlayer::Reset();
    std::filesystem::remove_all(tvtest::Root() + "/roms");
  }
  static std::vector<uint8_t> Rom(int number) {
    return tvtest::ReadFile(std::string(CAPTION_ROMS_DIR) + "/" + std::to_string(number + 1) + "-12.aifc");
  }
  static int Play(int number) {
    int r = 0;
    Output([&] { r = AribCC_PlayRomSound(number, 0); });
    return r;
  }
};

TEST_F(Sounds, PraPlaysTheFileWholeAndRefusesNumbersPastThirteen) {
  const std::string out = Output([] { CC_Arib_text_pra(13); });
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(1));
  EXPECT_EQ(FakeClipPlayer::Played()[0], Rom(13)) << "14-12.aifc, byte for byte";
  EXPECT_NE(out.find("DSMCCPool.CurROMid: 13"), std::string::npos) << out;
  EXPECT_NE(out.find("CC_Arib_text_pra Sound number:13"), std::string::npos);
  // 14 fails at once, without waiting for the sound that plays.
  const uint64_t waits = clock_.Waits();
  EXPECT_EQ(Play(14), -1);
  EXPECT_EQ(Play(-1), -1);
  EXPECT_EQ(clock_.Waits(), waits);
  EXPECT_EQ(FakeClipPlayer::Starts(), 1);
  // The end of the clip stops it and frees the sound: the next one starts at once.
  FakeClipPlayer::EndClip();
  ASSERT_TRUE(FakeClipPlayer::WaitForStops(1));
  EXPECT_EQ(Play(0), 0);
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(2));
  EXPECT_EQ(FakeClipPlayer::Played()[1], Rom(0));
}

TEST_F(Sounds, ASecondRequestWaitsForTheFirstToEnd) {
  ASSERT_EQ(Play(2), 0);
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(1));
  const uint64_t waits = clock_.Waits();
  int second = 99;
  std::thread request([&] { second = Play(5); });
  EXPECT_TRUE(clock_.WaitForWaits(waits + 1));  // waiting for the first sound
  EXPECT_EQ(FakeClipPlayer::Starts(), 1);
  FakeClipPlayer::EndClip();
  request.join();
  EXPECT_EQ(second, 0);
  EXPECT_EQ(clock_.MonotonicMs(), 0u) << "it played as soon as the first ended";
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(2));
  EXPECT_EQ(FakeClipPlayer::Played()[1], Rom(5));
}

TEST_F(Sounds, ARequestWaitingThreeSecondsFailsAndStopsTheFirst) {
  ASSERT_EQ(Play(0), 0);
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(1));
  const uint64_t waits = clock_.Waits();
  std::atomic<int> second{99};
  std::thread request([&] { second = Play(1); });
  clock_.WaitForWaits(waits + 1);
  clock_.AdvanceMs(2999);
  EXPECT_EQ(second, 99) << "still waiting after 2.999 s";
  EXPECT_EQ(FakeClipPlayer::Stops(), 0);
  clock_.AdvanceMs(1);
  request.join();
  EXPECT_EQ(second, -1);
  ASSERT_TRUE(FakeClipPlayer::WaitForStops(1)) << "the first sound was stopped";
  EXPECT_EQ(FakeClipPlayer::Starts(), 1);
  EXPECT_EQ(Play(3), 0);
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(2));
  EXPECT_EQ(FakeClipPlayer::Played()[1], Rom(3));
}

TEST_F(Sounds, AMissingFileFailsAndTheNextRequestPlaysAtOnce) {
  std::filesystem::remove(tvtest::Root() + "/roms/3-12.aifc");
  std::string out;
  int r = 0;
  out = Output([&] { r = AribCC_PlayRomSound(2, 0); });
  EXPECT_EQ(r, -1);
  EXPECT_NE(out.find("./roms/3-12.aifc"), std::string::npos) << out;
  const uint64_t waits = clock_.Waits();
  EXPECT_EQ(Play(4), 0) << "no wait for the sound that never played";
  EXPECT_EQ(clock_.Waits(), waits);
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(1));
  EXPECT_EQ(FakeClipPlayer::Played()[0], Rom(4));
}

TEST_F(Sounds, ABusyPlayerEndsTheRequestAtOnce) {
  // Another user of clip 1 (data broadcasting) plays: the player answers busy, the request ends.
  ASSERT_EQ(Corv_Streamhub_AudioClipPlayExt([](uint8_t*, int) { return 0; }, 4, 1), 0);
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(1));
  EXPECT_EQ(Play(6), 0);
  EXPECT_EQ(FakeClipPlayer::BusyAnswers(), 1);
  ASSERT_TRUE(FakeClipPlayer::WaitForStops(1));
  EXPECT_EQ(Play(7), 0);
  ASSERT_TRUE(FakeClipPlayer::WaitForStarts(2));
  EXPECT_EQ(FakeClipPlayer::Played()[1], Rom(7));
}

// The library's stop joins the thread the first sound started; started again, it plays again.
TEST_F(Sounds, StopJoinsTheSoundThreadAndAStartAgainPlays) {
  const int before = tvtest::Threads();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Play(round), 0);
    ASSERT_TRUE(FakeClipPlayer::WaitForStarts(round + 1));
    EXPECT_EQ(FakeClipPlayer::Played()[round], Rom(round));
    EXPECT_TRUE(tvtest::WaitFor([] { return tvtest::ThreadsNamed("AribCC_RomSound") == 1; }));
    FakeClipPlayer::EndClip();
    ASSERT_TRUE(FakeClipPlayer::WaitForStops(round + 1));
    Output([] { CC_Arib_text_stop(); });
    EXPECT_EQ(tvtest::ThreadsNamed("AribCC_RomSound"), 0);
    EXPECT_EQ(tvtest::Threads(), before);
    Output([&] { CC_Arib_text_init(kPlane, 0, 0, plane_width_, plane_height_); });
  }
}

}  // namespace
}  // namespace captest
