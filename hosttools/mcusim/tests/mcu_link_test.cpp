// The whole microcontroller link: tvshell's input layer -> serialbridge -> pseudo-terminal -> the
// simulated microcontroller, all in this process.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "InOut.h"
#include "Utility.h"
#include "link_bench.h"
#include "mcusim/McuSim.h"
#include "mcusim/SerialLine.h"
#include "platform/paths.h"
#include "serialbridge/SerialBridge.h"
#include "tvtest/tvtest.h"

// The input layer asks the factory settings for the aging mode.
extern "C" int APP_FAC_GetAgingMode(uint8_t* out) {
  *out = 0;
  return 0;
}

namespace {

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Start());
    sim_ = &bench_.sim();
    // Key frames are forwarded once the input layer's request {0x7D, 1} has passed the bridge.
    ASSERT_TRUE(KeyArrives(5, 0x10000b));
    InOutEvent extra;
    while (InOut_GetInputWithin(100, &extra)) {
    }
  }

  void TearDown() override { bench_.Stop(); }

  // Presses a key on the microcontroller (again until the bridge forwards it) and reads the event.
  bool KeyArrives(uint8_t number, uint32_t code) {
    for (int attempt = 0; attempt < 50; attempt++) {
      sim_->SendKey({number, 0}, false);
      InOutEvent e = {};
      if (InOut_GetInputWithin(200, &e)) return e.type == 0 && e.code == code;
    }
    return false;
  }

  static bool InOut_GetInputWithin(int ms, InOutEvent* e);

  // Everything the microcontroller wrote before now has been read and handled by the bridge: it
  // acknowledges a key frame sent after it (and the key is taken off the input).
  void Barrier() {
    const int acked = sim_->State().events_acked;
    sim_->SendKey({7, 0}, false);
    ASSERT_TRUE(sim_->WaitFor([acked](const mcusim::McuState& s) { return s.events_acked > acked; }, 10000));
    InOutEvent e;
    ASSERT_TRUE(InOut_GetInputWithin(5000, &e));
    EXPECT_EQ(e.code, 0x10000fu);
  }

  mcusim::LinkBench bench_;
  mcusim::McuSim* sim_ = nullptr;
};

bool Link::InOut_GetInputWithin(int ms, InOutEvent* e) {
  InOut_SetInputWaitForTest(ms);
  bool got = InOut_GetInput(e) == 0;
  InOut_SetInputWaitForTest(0);
  return got;
}

TEST_F(Link, KeysOfBothTablesArrive) {
  sim_->SendKey({0x05, 0}, true);
  sim_->SendKey({0x01, 1}, false);
  sim_->SendRaw(0xCAFE0001);
  InOutEvent e;
  ASSERT_TRUE(InOut_GetInputWithin(5000, &e));
  EXPECT_EQ(e.code, 0x110000bu);
  ASSERT_TRUE(InOut_GetInputWithin(5000, &e));
  EXPECT_EQ(e.code, 0x10001bu);
  ASSERT_TRUE(InOut_GetInputWithin(5000, &e));
  EXPECT_EQ(e.type, 4u);
  EXPECT_EQ(e.code, 0xCAFE0001u);
}

// The simulator's key names reach the main program as the codes of the input layer's table 1 that
// the UI's key handling acts on: the screens' keys among them.
TEST_F(Link, NamedKeysArriveAsTheInputLayersCodes) {
  const struct {
    const char* name;
    uint32_t code;
  } cases[] = {{"OK", 0x10000b},   {"BACK", 0x100016},  {"POWER", 0x100017}, {"UP", 0x100007},
               {"1", 0x100019},    {"12", 0x10007e},    {"CH_UP", 0x100012}, {"MUTE", 0x100087},
               {"MENU", 0x100011}, {"GUIDE", 0x100010}, {"LIST", 0x100028},  {"INFO", 0x10000f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mcusim::KeySpec key;
    ASSERT_TRUE(mcusim::LookupKey(c.name, &key));
    ASSERT_TRUE(sim_->SendKey(key, false));
    InOutEvent e = {};
    ASSERT_TRUE(InOut_GetInputWithin(5000, &e));
    EXPECT_EQ(e.type, 0u);
    EXPECT_EQ(e.code, c.code);
  }
}

TEST_F(Link, EveryRequestGetsItsAnswer) {
  sim_->Update([](mcusim::McuState& s) {
    s.version = 0x020304;
    s.power_on_mode = 2;
    s.power_on_drive_status = 5;
    s.clock_seconds = 1235910896;  // 2009-03-01 12:34:56 UTC
  });
  int32_t v = 0;
  ASSERT_EQ(InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &v), 0);
  EXPECT_EQ(v, 0x020304);
  ASSERT_EQ(InOut_Ioctl(IOCTL_MCU_GET_POWER_ON_MODE, &v), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(InOut_Ioctl(IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS, &v), 0);
  EXPECT_EQ(v, 5);
  ASSERT_EQ(InOut_Ioctl(IOCTL_MCU_GET_CLOCK_TIME, &v), 0);
  EXPECT_GE(v, 1235910896);
  EXPECT_LE(v, 1235910896 + 30);
  uint8_t mac[6];
  ASSERT_EQ(InOut_Ioctl(IOCTL_MCU_GET_MAC_ADDR, mac), 0);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x00, 0x1c, 0x7e, 0x00, 0x00, 0x01}));
  uint32_t image[2];
  ASSERT_EQ(InOut_Ioctl(IOCTL_MCU_GET_IMAGE_UPDATE_ADDR, image), 0);
  EXPECT_EQ(image[0], 0x80000000u);
  EXPECT_EQ(image[1], 0x00400000u);

  // Commands act on the microcontroller.
  int32_t wake = 1235910896;
  EXPECT_EQ(InOut_Ioctl(IOCTL_MCU_SET_WAKEUP_ON_TIME, &wake), 0);
  int32_t state = 1;
  EXPECT_EQ(InOut_Ioctl(IOCTL_MCU_SET_SW_UPDATE_STATE, &state), 0);
  EXPECT_EQ(InOut_Ioctl(IOCTL_MCU_SET_POWER_OFF, nullptr), 0);
  ASSERT_TRUE(sim_->WaitFor([](const mcusim::McuState& s) { return s.power_offs == 1; }, 10000));
  mcusim::McuState s = sim_->State();
  EXPECT_TRUE(s.service[0].set);
  EXPECT_EQ(s.service[0].year, 9);
  EXPECT_EQ(s.service[0].second, 56);
  EXPECT_EQ(s.sw_state, 1);
  EXPECT_EQ(s.pairing_errors, 0);
}

// Three threads ask at once; the control lock keeps each request and its reply together.
TEST_F(Link, RequestsFromThreeThreadsNeverInterleave) {
  sim_->Update([](mcusim::McuState& s) { s.version = 0x0a0b0c; });
  std::atomic<int> wrong{0};
  auto clock_reader = [&] {
    for (int i = 0; i < 15; i++) {
      int32_t t = 0;
      int32_t before = static_cast<int32_t>(sim_->State().clock_seconds);
      if (InOut_Ioctl(IOCTL_MCU_GET_CLOCK_TIME, &t) != 0 || t < before || t > before + 30) wrong++;
    }
  };
  auto mac_reader = [&] {
    for (int i = 0; i < 15; i++) {
      uint8_t mac[6] = {};
      if (InOut_Ioctl(IOCTL_MCU_GET_MAC_ADDR, mac) != 0 || mac[2] != 0x7e || mac[5] != 0x01) wrong++;
      int32_t t = 1300000000 + i;
      InOut_Ioctl(IOCTL_MCU_SET_EPG_UPDATE_TIME, &t);
    }
  };
  auto version_reader = [&] {
    for (int i = 0; i < 15; i++) {
      int32_t v = 0;
      if (InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &v) != 0 || v != 0x0a0b0c) wrong++;
      uint32_t image[2] = {};
      if (InOut_Ioctl(IOCTL_MCU_GET_IMAGE_UPDATE_ADDR, image) != 0 || image[0] != 0x80000000u) wrong++;
    }
  };
  std::thread a(clock_reader), b(mac_reader), c(version_reader);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(wrong.load(), 0);
  // Commands without a reply may still be on their way.
  const int all = 15 * 2 + 15 * 4 + 15 * 3;
  EXPECT_TRUE(sim_->WaitFor([all](const mcusim::McuState& s) { return s.commands >= all; }, 10000));
  EXPECT_EQ(sim_->State().pairing_errors, 0);
}

TEST_F(Link, NoReplyGivesMinusOneAndTheLinkRecovers) {
  sim_->SetNoReply(true);
  int32_t v = 0x5555;
  EXPECT_EQ(InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &v), -1);
  EXPECT_EQ(v, 0x5555);
  sim_->SetNoReply(false);
  Barrier();
  ASSERT_EQ(InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &v), 0);
  EXPECT_EQ(v, 0x010000);
}

TEST_F(Link, LateReplies) {
  sim_->Update([](mcusim::McuState& s) { s.version = 0x030201; });
  // Later than the bridge waits (it sends again) but within the driver's wait: answered.
  sim_->SetReplyDelayMs(300);
  int32_t v = 0;
  EXPECT_EQ(InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &v), 0);
  EXPECT_EQ(v, 0x030201);
  ASSERT_TRUE(sim_->WaitFor([](const mcusim::McuState& s) { return s.replies_pending == 0; }, 10000));
  Barrier();
  // Later than the driver waits: -1 and the output untouched.
  sim_->SetReplyDelayMs(2600);
  uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(InOut_Ioctl(IOCTL_MCU_GET_MAC_ADDR, mac), -1);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  sim_->SetReplyDelayMs(0);
  ASSERT_TRUE(sim_->WaitFor([](const mcusim::McuState& s) { return s.replies_pending == 0; }, 20000));
  Barrier();
  ASSERT_EQ(InOut_Ioctl(IOCTL_MCU_GET_MCU_VERSION, &v), 0);
  EXPECT_EQ(v, 0x030201);
}

// The simulator's quit ends the bridge with status 0 every time: it closes the line only once the
// bridge has closed its end (closing first would hang the line up and lose the frame unread).
TEST(BridgeQuit, EndsTheBridgeCleanlyEveryTime) {
  const std::string listen = plat::RunDir() + "/quit_listen";
  for (int round = 0; round < 25; round++) {
    mcusim::SerialLine line;
    ASSERT_TRUE(line.Open(plat::Path("/dev/ttyS1"))) << line.error();
    mcusim::McuSim sim(line.master());
    sim.Start();
    std::vector<std::string> args = {"serialbridge", "/dev/ttyS1", "57600", "quit_gui", "quit_cmd", "quit_listen"};
    std::atomic<int> status{-1};
    std::thread bridge([&] {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(&a[0]);
      status = SerialBridge_Main(static_cast<int>(argv.size()), argv.data());
    });
    ASSERT_TRUE(tvtest::WaitFor([&] { return access(listen.c_str(), F_OK) == 0; }, 10000));
    const bool closed = mcusim::QuitBridge(sim, line, 10000);
    sim.Stop();
    line.Close();  // a bridge still running would now see the line lost
    bridge.join();
    EXPECT_TRUE(closed) << round;
    ASSERT_EQ(status.load(), 0) << "round " << round;
  }
}

}  // namespace
