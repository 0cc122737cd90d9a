// The event-driven items on the libSystem stand-in: a fake source manager with an HD device on the
// main picture, the module ids the items read, the message manager's posts and the timer service
// pumped by hand on the platform clock, and a listener of the super-resolution message (19). The
// algorithms' state and the movie item's check memory start from their load state and go back to
// it.
#pragma once

#include <string>
#include <vector>

#include "display_fakes.h"
#include "quality_fixture.h"

namespace qualitytest {

// Records the value of every message 19.
class SRESListener : public systest::PlainHandler {
 public:
  ZuResult ProcessEvent(TTMessage* message) override {
    if (message && message->GetMessageType() == MSG_SRES_CHANGE) values.push_back(uint32_t(message->Word(1)));
    return 1;
  }
  std::vector<uint32_t> values;
};

class EventItems : public Quality {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the clock on in steps of 10 ms, delivering the due ticks of each step.
  void Pump(uint32_t ms);
  void BeforeSignalChange(EOutputType output, TIDevice* device);
  void AfterSignalChange(EOutputType output, TIDevice* device);
  void VideoStyleChanged(EOutputType output, TIDevice* device);
  // The settings database (SetUp loads it with no words): the movie item's parameter block (81
  // words, `words` set over zeros) for the HD device's channel and both its signals 1080i and
  // 1080p, a DCI block, super-resolution settings for 1080i, and the given extra text.
  void LoadDatabase(const std::vector<std::pair<uint32_t, uint32_t>>& words, const std::string& extra = "");
  std::vector<std::string> TakeJournal();

  displaytest::FakeSourceManager* sources = nullptr;
  displaytest::FakeDevice* hd = nullptr;  // channel 0x10014, signal 0x20014, on the main picture
  TIMessageManager* messages = nullptr;
  TITimerServiceTest* pump = nullptr;
  SRESListener listener;
};

}  // namespace qualitytest
