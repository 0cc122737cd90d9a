// Recording stand-ins of the A/V core calls the layer makes (the display client library's are in
// vdl_panelhost_fakes.cpp) and the journal that both share.
#include "vdl_fakes.h"

#include <cstdio>
#include <mutex>

#include "panelhost/panelhost.h"
#include "streamhub_audio.h"

namespace vdltest {
namespace {
// Guards the journal, the scripted open result and the kept block pointer. It is not recursive, so
// a function that holds it must not call Record() or Calls().
std::mutex mutex;
std::vector<std::string> calls;
int open_result = 0;
// Scripted() hands this out by reference without taking the mutex, so a test fills it before the
// calls that read it.
Display display;

const void* lipsync_block = nullptr;
}  // namespace

void Record(const std::string& s) {
  std::lock_guard<std::mutex> lock(mutex);
  calls.push_back(s);
}

const void* LipSyncBlock() {
  std::lock_guard<std::mutex> lock(mutex);
  return lipsync_block;
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(mutex);
  return calls;
}

Display& Scripted() { return display; }
void ResetScripted() { display = Display{}; }

std::vector<std::string> CallsOf(const std::string& prefix) {
  std::vector<std::string> out;
  // The prefix has to end at a word boundary: "pictcmd 1" finds "pictcmd 1 5" but not "pictcmd 10
  // 5".
  for (const std::string& c : Calls())
    if (c.compare(0, prefix.size(), prefix) == 0 && (c.size() == prefix.size() || c[prefix.size()] == ' '))
      out.push_back(c);
  return out;
}

// Also puts back the open result and forgets the block, so a test that wants a failing open
// scripts it after this call.
void ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex);
  calls.clear();
  open_result = 0;
  lipsync_block = nullptr;
}

std::vector<std::pair<uint32_t, uint32_t>> Attributes() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const std::string& c : Calls()) {
    unsigned a, v;
    if (std::sscanf(c.c_str(), "attr %u %u", &a, &v) == 2) out.emplace_back(a, v);
  }
  return out;
}

void SetLipSyncOpenResult(int result) {
  std::lock_guard<std::mutex> lock(mutex);
  open_result = result;
}

}  // namespace vdltest


extern "C" {
// The lock is dropped before Record(), which takes the same mutex. The block pointer is kept even
// when the scripted open fails, but only a successful open writes the first word.
int Corv_Streamhub_LipSync_Open(int, Corv_Streamhub_LipSyncBuffers* buffers) {
  int result;
  {
    std::lock_guard<std::mutex> lock(vdltest::mutex);
    result = vdltest::open_result;
    vdltest::lipsync_block = buffers;
  }
  vdltest::Record("open");
  if (result == 0 && buffers) buffers->words[0] = 0x04100000u;
  return result;
}
int Corv_Streamhub_LipSync_Start(int, int, int format, int rate, int channels, int bits) {
  vdltest::Record("start " + std::to_string(format) + " " + std::to_string(rate) + " " + std::to_string(channels) + " " +
                  std::to_string(bits));
  return 0;
}
int Corv_Streamhub_LipSync_Stop(int, int) {
  vdltest::Record("stop");
  return 0;
}
int Corv_Streamhub_SetAudioSRSEffect(int, int, int on) {
  vdltest::Record("srs " + std::to_string(on));
  return 0;
}
int Corv_Streamhub_SetAudioSRSTruVolEffect(int, int, int on) {
  vdltest::Record("truvol " + std::to_string(on));
  return 0;
}
int Corv_Streamhub_SetAudioStereoMode(int, int mode) {
  vdltest::Record("stereo " + std::to_string(mode));
  return 0;
}
int Corv_Streamhub_SetAudioDualMonoMode(int, int mode) {
  vdltest::Record("dualmono " + std::to_string(mode));
  return 0;
}
}
