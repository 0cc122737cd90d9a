// The audio lower layer on the simulated video processor, with a scripted audio output driver on
// the device-node layer; the channel driver above it is the real one.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio_ulbi.h"
#include "sim/video_processor.h"
#include "tvtest/tvtest.h"

namespace audiotest {

struct Command {
  uint32_t command;
  uint32_t argument;
  bool operator==(const Command& o) const { return command == o.command && argument == o.argument; }
};
void PrintTo(const Command& c, std::ostream* os);

// Runs `f` with stdout captured and counts the start sequences of channel `ch` it ran (each logs
// "[SRC] CH:<ch>,"); the captured text goes to `out` when given.
template <class F>
int ChannelStarts(uint8_t ch, F f, std::string* out = nullptr) {
  testing::internal::CaptureStdout();
  f();
  const std::string text = testing::internal::GetCapturedStdout();
  if (out) *out = text;
  const std::string mark = "[SRC] CH:" + std::to_string(ch) + ",";
  int starts = 0;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) starts++;
  return starts;
}

// A driver registered on the audio node in place of the audio output driver: records each command,
// answers from a script (0 by default; 15 and up give -25 as the real one does), and can refuse the
// next opens.
class ScriptedAudioDriver {
 public:
  ScriptedAudioDriver();
  ~ScriptedAudioDriver();
  std::vector<Command> Commands() const;
  void ClearCommands();
  int Opens() const;
  void FailOpens(int count);
  void Answer(uint32_t command, int result);
};

class AudioLayer : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Places lip-sync channel ch's buffers as the attribute database would have (16-byte units).
  void PlaceBuffers(uint8_t ch, uint32_t writeStart, uint32_t writeSize, uint32_t readStart, uint32_t readSize);
  // Writes of the audio pages, without selections, as the model logs them: the pair that pages 56
  // and 47 share is named 47, page 55 is named 46.
  std::vector<sim::VideoProcessorModel::Access> Writes() const { return vp->Writes(); }

  std::unique_ptr<sim::VideoProcessorModel> vp;
};

// Shorthands for expected writes.
inline sim::VideoProcessorModel::Access Lip(uint32_t reg, uint32_t value) {
  return sim::VideoProcessorModel::WriteIndexed(47, reg, value);
}
inline sim::VideoProcessorModel::Access Proc(uint32_t reg, uint32_t value) {
  return sim::VideoProcessorModel::WriteIndexed(46, reg, value);
}

}  // namespace audiotest
