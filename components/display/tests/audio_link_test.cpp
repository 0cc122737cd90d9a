// The lip-sync engine's link to the audio output driver: the hand-over of the second CPU's buffer
// description, the driver commands, the lip-sync thread object and the capture files; against a
// scripted driver and against the audio output driver itself.
#include <errno.h>
#include <fcntl.h>

#include <fstream>
#include <sstream>

#include "audio_fixture.h"
#include "kshim/control.h"
#include "platform/paths.h"
#include "sim/board.h"
#include "soundout/soundout.h"

namespace audiotest {
namespace {

class AudioLink : public AudioLayer {
 protected:
  // As a member it is registered before SetUp and outlives TearDown, so kdAudioResetRecords closes
  // the device while this driver still serves the node.
  ScriptedAudioDriver driver_;
};

const uint32_t kDescription[4] = {0x04001000, 0x04001010, 0x04001020, 0x04001030};

TEST_F(AudioLink, InitHandsOverTheFourWordsThenMapsAndAllowsTheMasterMode) {
  EXPECT_EQ(1, Audio_Lips_Init(kDescription));
  // Commands 5 to 8 each carry one word of the description, in array order. The vectors are
  // compared whole, so an extra, missing or reordered command fails the test.
  const std::vector<Command> expected = {{5, 0x04001000}, {6, 0x04001010}, {7, 0x04001020},
                                         {8, 0x04001030}, {9, 0},          {14, 0}};
  EXPECT_EQ(expected, driver_.Commands());
  EXPECT_EQ(1, s_AudioCommon.b2ndMipsInitDone);
  EXPECT_EQ(1, driver_.Opens());
  // The device stays open for the next commands.
  EXPECT_EQ(0, IOCTL_CMD(13, 0));
  EXPECT_EQ(1, driver_.Opens());
}

TEST_F(AudioLink, InitWithoutDescriptionOpensNothing) {
  EXPECT_EQ(0, Audio_Lips_Init(nullptr));
  EXPECT_EQ(0, driver_.Opens());
  EXPECT_TRUE(driver_.Commands().empty());
  EXPECT_EQ(0, s_AudioCommon.b2ndMipsInitDone);
}

TEST_F(AudioLink, DeviceThatCannotBeOpenedIsTriedAgainByTheNextCall) {
  // One failure for each of the next two calls. Init must try the open just once: a second try
  // would use up the other failure, and the first IOCTL_CMD would then succeed.
  driver_.FailOpens(2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, Audio_Lips_Init(kDescription));
  EXPECT_EQ(-1, IOCTL_CMD(12, 0));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find(std::string("Open audio lips file: ") + kAudioLipsDevice + " error!")) << log;
  EXPECT_EQ(0, s_AudioCommon.b2ndMipsInitDone);
  EXPECT_TRUE(driver_.Commands().empty());

  // The third open succeeds. Only this command is recorded, so nothing from the two failed calls
  // was queued and sent late.
  EXPECT_EQ(0, IOCTL_CMD(12, 0));
  EXPECT_EQ((std::vector<Command>{{12, 0}}), driver_.Commands());
  EXPECT_EQ(1, driver_.Opens());
}

TEST_F(AudioLink, CommandResultsComeBackAsTheDriverGivesThem) {
  // A non-negative driver result passes through unchanged, while the driver's -ENOTTY for command
  // 15 arrives as -1 with the code in errno.
  driver_.Answer(13, 7);
  EXPECT_EQ(7, IOCTL_CMD(13, 0));
  // Cleared first, so that an ENOTTY left by an earlier call cannot satisfy the check.
  errno = 0;
  EXPECT_EQ(-1, IOCTL_CMD(15, 0));
  EXPECT_EQ(ENOTTY, errno);
}

TEST_F(AudioLink, ThreadStartsOnceUntilTerminated) {
  kdCreate_LipSync_Thread(0);
  // A second create while the thread object exists adds no start; only the create after a
  // terminate raises the count to 2.
  kdCreate_LipSync_Thread(0);
  EXPECT_EQ(1u, kdLipSyncThreadStarts());
  kdTerminate_LipSync_Thread();
  kdCreate_LipSync_Thread(0);
  EXPECT_EQ(2u, kdLipSyncThreadStarts());
  kdTerminate_LipSync_Thread();
  kdTerminate_LipSync_Thread();  // a second end is harmless
}

// Gives an empty string when the file cannot be opened, so a missing file fails a comparison with
// expected text rather than stopping the test.
std::string ReadFile(const std::string& path) {
  std::ifstream in(plat::Path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Capture : public AudioLink {
 protected:
  void SetUp() override {
    AudioLink::SetUp();
    ASSERT_TRUE(plat::MakeDirs(plat::Path("/etc/arib")));
  }
  void TearDown() override {
    // The capture-off test expects these files not to exist, so each test removes its own. The
    // result is ignored because a test may have written only one of them.
    remove(plat::Path("/etc/arib/LipSync.data").c_str());
    remove(plat::Path("/etc/arib/LipSyncInfo.data").c_str());
    AudioLink::TearDown();
  }
};

TEST_F(Capture, InfoLinesGiveEachRegionsPlaceInTheDataFile) {
  kdAudioEnableCapture(1);
  // Two regions, each an address and a size. The first starts at position 0 in the data file, the
  // second at 0x800 behind it, and the position ends at 0x800 + 0x400 = 0xC00.
  const MipsPhyData d = {0x100000, 0x800, 0x200000, 0x400};
  SaveInfoToLocal(&d);
  EXPECT_EQ("0: LPos:       0, A:  100000, S:     800\n"
            "1: LPos:     800, A:  200000, S:     400\n",
            ReadFile("/etc/arib/LipSyncInfo.data"));
  EXPECT_EQ(0xC00u, kdAudioCapturePosition());

  // A region with address 0 gets no line and takes no room in spite of its size 0x800. The other
  // one therefore lands at 0xC00 and moves the position to 0xC10.
  const MipsPhyData second = {0, 0x800, 0x300000, 0x10};
  SaveInfoToLocal(&second);
  EXPECT_EQ("0: LPos:       0, A:  100000, S:     800\n"
            "1: LPos:     800, A:  200000, S:     400\n"
            "1: LPos:     C00, A:  300000, S:      10\n",
            ReadFile("/etc/arib/LipSyncInfo.data"));
  EXPECT_EQ(0xC10u, kdAudioCapturePosition());
}

TEST_F(Capture, NothingIsWrittenWhileCaptureIsOff) {
  const MipsPhyData d = {0x100000, 0x800, 0, 0};
  const uint8_t bytes[4] = {1, 2, 3, 4};
  SaveInfoToLocal(&d);
  SaveToLocal(bytes, 4);
  EXPECT_FALSE(std::ifstream(plat::Path("/etc/arib/LipSyncInfo.data")).good());
  EXPECT_FALSE(std::ifstream(plat::Path("/etc/arib/LipSync.data")).good());
  EXPECT_EQ(0u, kdAudioCapturePosition());

  kdAudioEnableCapture(1);
  SaveToLocal(bytes, 4);
  SaveToLocal(bytes, 2);
  // A null pointer adds nothing even with a length of 9, so the file holds just the 4 + 2 bytes of
  // the calls before.
  SaveToLocal(nullptr, 9);
  EXPECT_EQ(std::string("\1\2\3\4\1\2", 6), ReadFile("/etc/arib/LipSync.data"));
}

TEST_F(Capture, LoopEndsWhenTheDriverRefusesTheWaitAndTheNextCommandReopens) {
  ASSERT_EQ(0, IOCTL_CMD(14, 0));  // the device is open
  // Stays 0 throughout, so the loop can end only because the scripted driver refuses command 15.
  volatile uint8_t stop = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, Audio_Lips_Thread(0, &stop));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, log.find("Velx Audio Wait Int Error!")) << log;
  EXPECT_EQ((std::vector<Command>{{14, 0}, {15, 0}}), driver_.Commands());
  // The failed wait closed the device. This command has to open it again, which takes the count
  // from 1 to 2.
  EXPECT_EQ(0, IOCTL_CMD(13, 0));
  EXPECT_EQ(2, driver_.Opens());
}

// The same commands against the audio output driver.
class AudioLinkSoundout : public AudioLayer {
 protected:
  void SetUp() override {
    AudioLayer::SetUp();
    sim::SetChipIdRegister(0x9100);
    ASSERT_EQ(0, kshim::Insmod(kshim_module_soundout(), "vexo_audio_bufbase=0x2400000 vexo_audio_buflength=0x10000"));
  }
  void TearDown() override {
    kdAudioResetRecords();  // closes the device before the driver goes
    // TearDown also runs after a failed ASSERT in SetUp, when the module may not have been loaded.
    if (kshim::ModuleLoaded("soundout")) kshim::Rmmod("soundout");
    sim::SetChipIdRegister(0);
    AudioLayer::TearDown();
  }
};

TEST_F(AudioLinkSoundout, DriverTakesTheLinksCommands) {
  EXPECT_EQ(1, Audio_Lips_Init(kDescription));
  EXPECT_EQ(1, s_AudioCommon.b2ndMipsInitDone);
  // Unlike the scripted driver, which answers 0 to any command below 15 by default, this one has
  // to handle each of these itself.
  for (uint8_t command : {13, 12, 11, 14}) EXPECT_EQ(0, IOCTL_CMD(command, 0)) << int(command);
  EXPECT_EQ(0, IOCTL_CMD(10, 0));
  // It has no capture wait.
  errno = 0;
  EXPECT_EQ(-1, IOCTL_CMD(15, 0));
  EXPECT_EQ(ENOTTY, errno);
}

}  // namespace
}  // namespace audiotest
