// The second CPU itself: its reload with the loader program, its print ring and thread, and single
// pictures through the video input buffer.
#include <dirent.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "av_board.h"
#include "tvtest/tvtest.h"

namespace {

using avtest::AvBoard;
using avtest::CallsOf;

class ControlTest : public AvBoard {};

// Threads of this process with the given name (as the system keeps it: 15 characters).
int ThreadsNamed(const std::string& full_name) {
  const std::string name = full_name.substr(0, 15);
  int n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) n++;
  }
  closedir(dir);
  return n;
}

// Runs in a folder of the test's own with the loader on the search path; puts both back.
class ReloadTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    cwd_ = here;
    const char* path = std::getenv("PATH");
    path_ = path ? path : "";
    had_path_ = path != nullptr;
    const std::string dir = tvtest::Root() + "/set";
    const std::vector<uint8_t> image = tvtest::ReadFile(SLAVEFW_IMAGE);
    ASSERT_FALSE(image.empty());
    tvtest::WriteFile(dir + "/Misc/slavefw.bin", image.data(), image.size());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("PATH", (std::string(SLAVELOAD2_DIR) + ":" + path_).c_str(), 1);
  }
  void TearDown() override {
    if (had_path_) {
      setenv("PATH", path_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    if (!cwd_.empty()) {
      EXPECT_EQ(chdir(cwd_.c_str()), 0);
    }
    ControlTest::TearDown();
  }
  std::string cwd_, path_;
  bool had_path_ = false;
};

// The reload holds the channel while the loader (a program of its own, no shell) writes the image,
// waits for it, and tells the restarted firmware the shared area and trace level again.
TEST_F(ReloadTest, ResetRunsTheLoaderAndWaitsForTheFirmware) {
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  const uint64_t boots = cpu().Boots();
  const size_t share = cpu().CallCount("Streamhub_SetShareBuf");
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Streamhub_ResetSlaveCPU(), 0);
  EXPECT_TRUE(log.Contains("Reset slave!"));
  EXPECT_TRUE(log.Contains("load slavefw.bin image to slave cpu!"));
  EXPECT_TRUE(log.Contains("Start slave cpu!"));
  EXPECT_EQ(cpu().Boots(), boots + 1);
  EXPECT_TRUE(cpu().Running());
  EXPECT_EQ(cpu().CallCount("Streamhub_SetShareBuf"), share + 1);
  EXPECT_EQ(cpu().CallCount("Streamhub_SetSlaveTraceLevel"), 1u);
  // The channel works at once.
  EXPECT_EQ(Corv_Streamhub_StopVideo(0), 0);
}

TEST_F(ReloadTest, ResetReportsALoaderThatFailed) {
  ASSERT_EQ(unlink("Misc/slavefw.bin"), 0);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Streamhub_ResetSlaveCPU(), 1);
  EXPECT_TRUE(log.Contains("slaveload2 ./Misc/slavefw.bin failed"));
  EXPECT_EQ(Corv_Streamhub_StopVideo(0), 1);  // held: not ready, never a wait for a firmware
  // The image back in place, a reload brings the firmware and the channel back.
  const std::vector<uint8_t> image = tvtest::ReadFile(SLAVEFW_IMAGE);
  tvtest::WriteFile("Misc/slavefw.bin", image.data(), image.size());
  EXPECT_EQ(Corv_Streamhub_ResetSlaveCPU(), 0);
  EXPECT_EQ(Corv_Streamhub_StopVideo(0), 0);
}

// ------------------------------------------------------------------ print ring

TEST_F(ControlTest, PrintRingHasOneThreadAndPrintsTheFirmwaresLines) {
  EXPECT_EQ(Corv_Streamhub_StartSlavePrint(2, 0), 0);  // nothing before an enabling call
  EXPECT_EQ(cpu().CallCount("Streamhub_StartSlavePrint"), 0u);
  EXPECT_FALSE(av().Print("lost\n"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Streamhub_StartSlavePrint(3, 1), 0);
  EXPECT_EQ(Corv_Streamhub_StartSlavePrint(3, 1), 0);
  EXPECT_TRUE(tvtest::WaitFor([] { return ThreadsNamed("SlavePrintThread") >= 1; }));
  const auto calls = CallsOf(cpu(), "Streamhub_StartSlavePrint");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 2u);
  EXPECT_EQ(calls[0][1], 16404u);
  auto* ring = static_cast<uint32_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(calls[0][0], 16404));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring[0], 1u);   // enabled
  EXPECT_EQ(ring[1], 3u);   // trace level
  EXPECT_EQ(ring[2], 64u);  // lines
  for (int i = 0; i < 70; i++) ASSERT_TRUE(av().Print("line " + std::to_string(i) + "\n"));
  ASSERT_TRUE(tvtest::WaitFor([&] { return __atomic_load_n(&ring[3], __ATOMIC_ACQUIRE) == 70u; }, 20000));
  EXPECT_EQ(ThreadsNamed("SlavePrintThread"), 1);
  EXPECT_EQ(Corv_Streamhub_StartSlavePrint(3, 0), 0);
  EXPECT_EQ(ThreadsNamed("SlavePrintThread"), 0);
  EXPECT_EQ(ring[0], 0u);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("line 69\n"), std::string::npos);
  // Enabled again: the same ring, one new thread.
  EXPECT_EQ(Corv_Streamhub_StartSlavePrint(3, 1), 0);
  EXPECT_TRUE(tvtest::WaitFor([] { return ThreadsNamed("SlavePrintThread") == 1; }));
  EXPECT_EQ(cpu().CallCount("Streamhub_StartSlavePrint"), 1u);
  EXPECT_EQ(Corv_Streamhub_StartSlavePrint(3, 0), 0);
}

// ------------------------------------------------------------------ single pictures

std::vector<uint8_t> Picture(uint16_t width, uint16_t height, uint8_t fill) {
  std::vector<uint8_t> p = {0x00, 0x00, 0x01, 0xB3, static_cast<uint8_t>(width >> 4),
                            static_cast<uint8_t>((width & 0xF) << 4 | height >> 8), static_cast<uint8_t>(height),
                            0x13};
  p.resize(3000, fill);
  return p;
}

TEST_F(ControlTest, SinglePictureIsDecodedAndReplaced) {
  ASSERT_EQ(Corv_Streamhub_Init4Media(1), 0);
  const std::vector<uint8_t> first = Picture(1920, 1080, 0x11), second = Picture(640, 480, 0x22);
  utiltest::MessageCapture log;
  ASSERT_EQ(Corv_Streamhub_VideoIFrameDecodeStart(0, first.data(), static_cast<uint32_t>(first.size())), 0);
  // Video stopped first, then started on stream type 2, PID 0, with the timer set free.
  std::vector<std::string> order;
  for (const std::string& n : avtest::CallNames(cpu()))
    if (n == "Streamhub_StopVideo" || n == "Streamhub_StartVideo" || n == "Streamhub_ConfigureVideoInput" ||
        n == "Timer_SetSpeed" || n == "Streamhub_UpdateMfvdWp")
      order.push_back(n);
  EXPECT_EQ(order, (std::vector<std::string>{"Streamhub_StopVideo", "Streamhub_ConfigureVideoInput",
                                             "Streamhub_StartVideo", "Timer_SetSpeed", "Streamhub_UpdateMfvdWp",
                                             "Streamhub_UpdateMfvdWp", "Streamhub_UpdateMfvdWp"}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_StartVideo").back(), (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(CallsOf(cpu(), "Streamhub_ConfigureVideoInput").back(), std::vector<uint32_t>{4});
  EXPECT_EQ(CallsOf(cpu(), "Timer_SetSpeed").back(), std::vector<uint32_t>{0xFFFFFFFFu});
  ASSERT_TRUE(tvtest::WaitFor([&] { return av().Pictures().size() >= 3; }));
  const uint32_t crc = static_cast<uint32_t>(crc32(0, first.data(), static_cast<uInt>(first.size())));
  for (const sim::SlavePicture& p : av().Pictures()) {
    EXPECT_EQ(p.width, 1920u);
    EXPECT_EQ(p.height, 1080u);
    EXPECT_EQ(p.crc, crc);
  }

  ASSERT_EQ(Corv_Streamhub_VideoIFrameDecodeStart(0, second.data(), static_cast<uint32_t>(second.size())), 0);
  EXPECT_TRUE(log.Contains("-----------IFrame already started"));
  ASSERT_TRUE(tvtest::WaitFor([&] { return av().Pictures().size() >= 6; }));
  EXPECT_EQ(av().Pictures().back().width, 640u);

  const size_t stops = cpu().CallCount("Streamhub_StopVideo");
  EXPECT_EQ(Corv_Streamhub_VideoIFrameStop(0), 0);
  EXPECT_EQ(cpu().CallCount("Streamhub_StopVideo"), stops + 1);
  EXPECT_EQ(Corv_Streamhub_VideoIFrameStop(0), 0);  // no picture: video is not stopped again
  EXPECT_EQ(cpu().CallCount("Streamhub_StopVideo"), stops + 1);
}

TEST_F(ControlTest, SinglePictureWithoutAStreamLeavesVideoStopped) {
  cpu().AddRoutine("Streamhub_ConfigureVideoInput", [](const uint32_t*, uint32_t* r) {
    r[0] = 2;
    r[1] = 0;
    r[2] = 0;
  });
  const std::vector<uint8_t> picture = Picture(720, 480, 0x33);
  EXPECT_EQ(Corv_Streamhub_VideoIFrameDecodeStart(0, picture.data(), static_cast<uint32_t>(picture.size())), 1);
  EXPECT_EQ(cpu().CallCount("Streamhub_StopVideo"), 1u);
  EXPECT_EQ(cpu().CallCount("Streamhub_StartVideo"), 0u);
  EXPECT_FALSE(cpu().State().video.running);
  EXPECT_EQ(Corv_Streamhub_VideoIFrameStop(0), 0);
  EXPECT_EQ(cpu().CallCount("Streamhub_StopVideo"), 1u);
}

}  // namespace
