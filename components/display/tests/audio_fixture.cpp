/*
 * Stands in for the audio output driver and builds the simulated video processor around each audio
 * test. The driver callbacks are plain functions, so they reach the script and the records through
 * g_driver, which the ScriptedAudioDriver constructor fills and its destructor clears. The mutex
 * in that state guards the callbacks and the accessors alike. A test scripts answers or failed
 * opens first, runs the audio layer, then reads the recorded commands back.
 */
#include "kshim/kernel.h"

#include "audio_fixture.h"

#include <mutex>
#include <ostream>

#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"

namespace audiotest {

namespace {

struct DriverState {
  std::mutex mutex;
  std::vector<Command> commands;
  std::map<uint32_t, int> answers;
  int opens = 0;
  int failOpens = 0;
};
// Non-null only while a ScriptedAudioDriver exists. Keep to one at a time, since a second
// constructor would replace the pointer.
DriverState* g_driver = nullptr;

int DriverOpen(struct inode*, struct file*) {
  std::lock_guard<std::mutex> lock(g_driver->mutex);
  // A refused open uses up one count and is not added to opens: after FailOpens(2), two opens give
  // -ENODEV and the third succeeds.
  if (g_driver->failOpens > 0) {
    g_driver->failOpens--;
    return -ENODEV;
  }
  g_driver->opens++;
  return 0;
}
int DriverRelease(struct inode*, struct file*) { return 0; }
int DriverIoctl(struct inode*, struct file*, unsigned int cmd, unsigned long arg) {
  std::lock_guard<std::mutex> lock(g_driver->mutex);
  // Recorded before the range check, so command 15 shows up in Commands() although it is refused,
  // whatever Answer() scripted for it.
  g_driver->commands.push_back({cmd, uint32_t(arg)});
  if (cmd >= 15) return -ENOTTY;
  auto it = g_driver->answers.find(cmd);
  return it == g_driver->answers.end() ? 0 : it->second;
}

file_operations g_fops = [] {
  file_operations f = {};
  f.ioctl = DriverIoctl;
  f.open = DriverOpen;
  f.release = DriverRelease;
  return f;
}();

}  // namespace

void PrintTo(const Command& c, std::ostream* os) { *os << "{" << c.command << ", 0x" << std::hex << c.argument << "}"; }

ScriptedAudioDriver::ScriptedAudioDriver() {
  g_driver = new DriverState;
  EXPECT_EQ(0, register_chrdev(238, kAudioLipsDevice, &g_fops));
}

ScriptedAudioDriver::~ScriptedAudioDriver() {
  // Unregistered before the state goes, so that no new open can reach a deleted g_driver.
  unregister_chrdev(238, kAudioLipsDevice);
  delete g_driver;
  g_driver = nullptr;
}

std::vector<Command> ScriptedAudioDriver::Commands() const {
  std::lock_guard<std::mutex> lock(g_driver->mutex);
  return g_driver->commands;
}
void ScriptedAudioDriver::ClearCommands() {
  std::lock_guard<std::mutex> lock(g_driver->mutex);
  g_driver->commands.clear();
}
int ScriptedAudioDriver::Opens() const {
  std::lock_guard<std::mutex> lock(g_driver->mutex);
  return g_driver->opens;
}
void ScriptedAudioDriver::FailOpens(int count) {
  std::lock_guard<std::mutex> lock(g_driver->mutex);
  g_driver->failOpens = count;
}
void ScriptedAudioDriver::Answer(uint32_t command, int result) {
  std::lock_guard<std::mutex> lock(g_driver->mutex);
  g_driver->answers[command] = result;
}

void AudioLayer::SetUp() {
  vp.reset(new sim::VideoProcessorModel);
  ASSERT_EQ(1, hyxConnInit());
  kdAudioResetRecords();
  vp->Set(55, 162, 0x11);  // both sample-rate converters locked, so a channel start restarts nothing else
  // The layer's INFO lines are part of what the tests check.
  for (const char* name : {"DeviceAudio", "DeviceAudio Aud_lip", "DeviceAudioUlbi"}) {
    HYX_LogManager::GetLogger(name);
    HYX_LogManager::ChangeLoggerLevel(name, HYX_LOG_INFO);
  }
}

void AudioLayer::TearDown() {
  kdAudioResetRecords();  // closes the device and unmaps the buffers while the connection is up
  hyxConnTerm();
  vp.reset();
  HYX_LogManager::ResetConfiguration();
}

void AudioLayer::PlaceBuffers(uint8_t ch, uint32_t writeStart, uint32_t writeSize, uint32_t readStart,
                              uint32_t readSize) {
  // Registers of the top start byte for channels 0 to 3; the size sits three registers higher.
  // Channel 1's write start 0x1000 puts 0x00, 0x10, 0x00 into 0x01 to 0x03.
  static const uint8_t kWrite[4] = {0x11, 0x01, 0x21, 0x31}, kRead[4] = {0x81, 0x91, 0xA1, 0xB1};
  auto put = [this](uint8_t reg, uint32_t v) {
    vp->Set(56, reg, uint8_t(v >> 16));
    vp->Set(56, uint8_t(reg + 1), uint8_t(v >> 8));
    vp->Set(56, uint8_t(reg + 2), uint8_t(v));
  };
  put(kWrite[ch], writeStart);
  put(uint8_t(kWrite[ch] + 3), writeSize);
  put(kRead[ch], readStart);
  put(uint8_t(kRead[ch] + 3), readSize);
}

}  // namespace audiotest
