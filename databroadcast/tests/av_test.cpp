// Clips, built-in sounds and the video: the clip pool's limits, the audio-status events of every
// end, a built-in sound that pre-empts a clip and reaches the clip player whole, the broadcast
// audio's component, and the video window sent once per change.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ctrl_fakes.h"
#include "dbhost_internal.h"
#include "host_fakes.h"
#include "platform/files.h"
#include "tvtest/tvtest.h"

namespace {

// The audio-status events waiting: their status words.
std::vector<int> StatusEvents() {
  std::vector<int> out;
  SlimDtvEvent e;
  // With a timeout of 0 the loop takes just what is already queued, so an empty result proves
  // nothing about an event still on its way; a test that expects a later one uses NextStatusEvent.
  while (EQ_PopEventFromBMLEventQueue(&e, 0)) {
    EXPECT_EQ(SLIM_DTV_EVENT_AUDIOCLIPSTATUS, e.fBody[0]);
    // The status is the 16-bit field at byte 4, right behind the 32-bit event type in word 0.
    out.push_back(dbhost::BodyHalf(e.fBody, 4));
  }
  return out;
}

// Waits (on the queue's own signal) for the next event.
bool NextEvent(SlimDtvEvent* e) {
  // The tries are bounded so that an event that never comes fails the test instead of hanging it.
  for (int i = 0; i < 20; i++)
    if (EQ_PopEventFromBMLEventQueue(e, 500)) return true;
  return false;
}
// The next event's status word, or INT_MIN.
int NextStatusEvent() {
  SlimDtvEvent e;
  // INT_MIN lies outside the 16-bit range of a status word, so a missing event can't pass for a
  // real status.
  return NextEvent(&e) ? dbhost::BodyHalf(e.fBody, 4) : INT_MIN;
}

// Each test starts with empty fakes, a fresh event queue, an initialised audio module and its own
// working folder. Clip ids therefore count from 0 and the calls recorded by the fakes belong to
// the test alone.
class AudioVideo : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    ctrlfake::Reset();
    Peer_SetModuleHooks(nullptr);
    BMLEM_Initialize();
    // Only the first word, the event type, is set and the rest are 0. The queue drops events that
    // no mask asks for, so without this mask no test would see a clip's end.
    int32_t mask[SLIM_DTV_EVENT_BODY / 4] = {SLIM_DTV_EVENT_AUDIOCLIPSTATUS};
    ASSERT_EQ(SLIM_E_DTV_OK, dtvEvent_SetEventMaskPeer(5, mask));
    BMLAudioInit();
    // A window remembered from an earlier test would swallow the first toolkit call of a test that
    // sets the same one.
    Peer_ForgetVideoWindow();
    // The run folder with the built-in sounds.
    ASSERT_NE(nullptr, getcwd(cwd_, sizeof cwd_));
    run_ = tvtest::Root() + "/avrun";
    mkdir(run_.c_str(), 0700);
    mkdir((run_ + "/roms").c_str(), 0700);
    // The file names count from 1 to 14, while the sound numbers passed to the player count from
    // 0.
    for (int n = 1; n <= 14; n++) {
      const std::string name = "/" + std::to_string(n) + "-12.aifc";
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(plat::ReadWholeFile(std::string(TV_BOARD_ROMS_DIR) + name, bytes)) << name;
      ASSERT_TRUE(plat::WriteFileAtomic(run_ + "/roms" + name, bytes.data(), bytes.size()));
    }
    // The folder is changed only after the copying, so a relative source path still resolves;
    // TearDown goes back to the folder kept in cwd_.
    ASSERT_EQ(0, chdir(run_.c_str()));
  }
  void TearDown() override {
    BMLAudioStop();
    // Checked after BMLAudioStop, which must have ended the audio thread by the time it returns.
    EXPECT_EQ(0, tvtest::ThreadsNamed("DSMCCAudioThre"));
    EXPECT_EQ(0, chdir(cwd_));
    Peer_ForgetVideoWindow();
    BMLEM_Initialize();
  }
  char cwd_[4096] = {};
  std::string run_;
};

TEST_F(AudioVideo, ClipSizesAndTypes) {
  std::vector<uint8_t> clip(0x80000, 0x5A);
  // The size limit is exclusive: 0x80000 bytes are refused, while 0x7FFFF, one byte less, are
  // stored below.
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvAudio_OpenPeer(clip.data(), 0x80000, 12, 0, nullptr, 0));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvAudio_OpenPeer(nullptr, 10, 12, 0, nullptr, 0));
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvAudio_OpenPeer(clip.data(), 10, 13, 0, nullptr, 0));
  EXPECT_EQ(0, dtvAudio_OpenPeer(clip.data(), 0x7FFFF, 12, 0, nullptr, 0));
  EXPECT_EQ(0, dtvAudio_GetStatusPeer(0));  // stored, not playing
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvAudio_GetStatusPeer(1));
  EXPECT_TRUE(ctrlfake::Plays().empty());
}

TEST_F(AudioVideo, TheEleventhClipFindsThePoolFullUntilOneIsClosed) {
  const uint8_t clip[8] = {};
  // Ids are slot numbers, 0 to 9 in order of opening. Closing 4 later makes 4 the only free slot,
  // so the next open must return it.
  for (int32_t i = 0; i < 10; i++) ASSERT_EQ(i, dtvAudio_OpenPeer(clip, 8, 11, 0, nullptr, 0));
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvAudio_OpenPeer(clip, 8, 11, 0, nullptr, 0));
  dtvAudio_ClosePeer(4);
  dtvAudio_ClosePeer(4);  // a slot not in use: logged, nothing else
  EXPECT_EQ(4, dtvAudio_OpenPeer(clip, 8, 11, 0, nullptr, 0));
}

TEST_F(AudioVideo, AClipPlaysWholeAndItsEndSendsOneStatusEventWithTheNotification) {
  std::vector<uint8_t> clip(10000);
  for (size_t i = 0; i < clip.size(); i++) clip[i] = static_cast<uint8_t>(i * 7);
  const uint8_t notify[3] = {0xA1, 0xA2, 0xA3};
  const int32_t id = dtvAudio_OpenPeer(clip.data(), static_cast<int32_t>(clip.size()), 11, 1, notify, 3);
  ASSERT_EQ(0, id);
  EXPECT_EQ(1, dtvAudio_GetStatusPeer(id));
  ASSERT_TRUE(ctrlfake::PlayToEnd());
  SlimDtvEvent e;
  ASSERT_TRUE(NextEvent(&e));
  EXPECT_EQ(SLIM_DTV_EVENT_AUDIOCLIPSTATUS, e.fBody[0]);
  EXPECT_EQ(0, dbhost::BodyHalf(e.fBody, 4));
  // The notification bytes follow directly behind the status: the status takes bytes 4 and 5, the
  // notification starts at byte 6.
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<const uint8_t*>(e.fBody) + 6, notify, 3));
  ASSERT_EQ(1u, ctrlfake::Plays().size());
  EXPECT_EQ(2, ctrlfake::Plays()[0].type);  // type 11: decoder 2
  EXPECT_EQ(clip, ctrlfake::Plays()[0].bytes);
  // The event can arrive before the slot's status is back to 0, so the status is polled rather
  // than read once.
  ASSERT_TRUE(tvtest::WaitFor([&] { return dtvAudio_GetStatusPeer(id) == 0; }));
  EXPECT_EQ(1, ctrlfake::Stops());
  EXPECT_TRUE(StatusEvents().empty());
}

TEST_F(AudioVideo, ABuiltInSoundDuringAClipStopsItWithOneEventThenPlaysTheFileWhole) {
  const uint8_t clip[64] = {1, 2, 3};
  ASSERT_EQ(0, dtvAudio_OpenPeer(clip, 64, 12, 1, nullptr, 0));
  EXPECT_EQ(SLIM_E_DTV_OK, dtvControl_PlayRomSoundPeer("13"));
  // Taken without waiting: the interrupted clip's event must be queued before the call that starts
  // the sound returns.
  EXPECT_EQ(std::vector<int>{0}, StatusEvents());  // the clip's end
  EXPECT_EQ(0, dtvAudio_GetStatusPeer(0));
  ASSERT_TRUE(ctrlfake::PlayToEnd());
  const std::vector<ctrlfake::ClipPlay> plays = ctrlfake::Plays();
  ASSERT_EQ(2u, plays.size());
  EXPECT_EQ(4, plays[0].type);
  EXPECT_EQ(4, plays[1].type);
  std::vector<uint8_t> file;
  // Sound "13" is file 14-12.aifc, the number plus one. That makes 13 the last sound, and 14 is
  // refused below.
  ASSERT_TRUE(plat::ReadWholeFile(run_ + "/roms/14-12.aifc", file));
  ASSERT_GT(file.size(), 100u);
  EXPECT_EQ(file, plays[1].bytes);
  EXPECT_EQ(0, NextStatusEvent());  // the sound's end
  // One stop for the interrupted clip and one for the sound's own end, which may follow its event.
  ASSERT_TRUE(tvtest::WaitFor([] { return ctrlfake::Stops() == 2; }));
  EXPECT_EQ(-1, BMLAudioPlayRoomSound(14));
  EXPECT_EQ(-1, BMLAudioPlayRoomSound(-1));
}

TEST_F(AudioVideo, StoppingThePlayingClipSendsOneEventAndAnotherClipIsRefused) {
  const uint8_t clip[16] = {};
  ASSERT_EQ(0, dtvAudio_OpenPeer(clip, 16, 11, 0, nullptr, 0));
  ASSERT_EQ(1, dtvAudio_OpenPeer(clip, 16, 11, 0, nullptr, 0));
  EXPECT_EQ(SLIM_E_DTV_OK, dtvAudio_SetStatusPeer(1, 1));
  // A refused request must leave clip 1 playing: the single event counted below belongs to the
  // stop that follows.
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvAudio_SetStatusPeer(0, 0));  // not the playing one
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvAudio_SetStatusPeer(1, 2));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvAudio_SetStatusPeer(5, 0));
  EXPECT_EQ(SLIM_E_DTV_OK, dtvAudio_SetStatusPeer(1, 0));
  EXPECT_EQ(std::vector<int>{0}, StatusEvents());
  EXPECT_FALSE(ctrlfake::Playing());
  EXPECT_EQ(0, dtvAudio_GetStatusPeer(1));
  // The stopped clip's player has nothing to end: no second event.
  EXPECT_FALSE(ctrlfake::PlayToEnd());
  EXPECT_TRUE(StatusEvents().empty());
}

TEST_F(AudioVideo, BroadcastAudioComponentAndMute) {
  // Pairs of component tag and PID: tag 0x11 leads to PID 0x112 in the play call expected below.
  ctrlfake::Answers().audio = {{0x10, 0x111}, {0x11, 0x112}};
  ctrlfake::Answers().playing_audio = 0x111;
  EXPECT_EQ(SLIM_E_DTV_OK, dtvAudioStream_UpdatePeer(1, -1, 0));
  EXPECT_EQ((std::vector<std::string>{"AudioMute 1"}), ctrlfake::Calls());
  ctrlfake::ClearCalls();
  EXPECT_EQ(SLIM_E_DTV_OK, dtvAudioStream_UpdatePeer(0, 0x10, -1));  // already playing
  EXPECT_EQ(SLIM_E_DTV_OK, dtvAudioStream_UpdatePeer(1, 0x11, -1));
  EXPECT_EQ(SLIM_E_DTV_OK, dtvAudioStream_UpdatePeer(1, 0x12, -1));  // no such component
  // The first argument reaches AudioMute on each update. Tag 0x10 is already playing and gives
  // just "AudioMute 0"; 0x11 gives "AudioMute 1" and the play call; the unknown 0x12 gives
  // "AudioMute 1" alone, yet still returns OK.
  EXPECT_EQ((std::vector<std::string>{"AudioMute 0", "AudioMute 1", "BMLPlayMediaWithPid 1 0x112", "AudioMute 1"}),
            ctrlfake::Calls());
  EXPECT_EQ(0, dtvAudioStream_GetMainAudioStreamPeer());
}

TEST_F(AudioVideo, TheSameVideoWindowTwiceMakesOneToolkitCall) {
  // Left, top, width and height. The toolkit call lists them as left, width, top, height, so {480,
  // 0, 480, 270} appears as 480 480 0 270, followed by the 960 by 540 plane.
  const int32_t rect[4] = {480, 0, 480, 270};
  EXPECT_EQ(1, BMLVideoSetVideoDisplayArea(0, rect, 960, 540));
  // The repeat still reports success, although no call goes out.
  EXPECT_EQ(1, BMLVideoSetVideoDisplayArea(0, rect, 960, 540));
  EXPECT_EQ(1, BMLVideoSetFullScreen(960, 540));
  EXPECT_EQ((std::vector<std::string>{"SetBMLVideoWindow 0 (0 480 480 0 270 960 540) 2",
                                      "SetBMLVideoWindow 1 (0 0 960 0 540 960 540) 2"}),
            ctrlfake::Calls());
  uint16_t record[7];
  ASSERT_EQ(1, Peer_GetPreviousVideoWindow(record));
  // The record holds the last window sent, here the full screen: entry 2 is its width.
  EXPECT_EQ(960, record[2]);
  EXPECT_EQ(540, record[6]);
  Peer_ForgetVideoWindow();
  EXPECT_EQ(0, Peer_GetPreviousVideoWindow(record));
}

}  // namespace
