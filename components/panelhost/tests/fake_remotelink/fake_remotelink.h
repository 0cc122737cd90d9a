// The test-only control of the fake libremotelink.so that the display client's tests load in
// place of the real one (same file name and class id 0x000CB000, found first through
// TV_COMPONENT_PATH). Its TICEC journals every operation with its arguments ("cec RoutingChange
// 0x1000 0x2000") and whether the caller held the display lock, and answers as scripted.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct FakeCECCall {
  std::string text;
  bool locked;
};

class TIFakeCEC {
 public:
  // Forgets the journal and the scripts (result 0, no devices).
  virtual void Reset() = 0;
  virtual std::vector<FakeCECCall> Calls() = 0;
  virtual void ClearJournal() = 0;
  // What every operation returns, narrowed to its own result type (GetAllDevices excepted).
  virtual void SetResult(uint32_t result) = 0;
  // The mask GetAllDevices gives.
  virtual void SetDevices(uint16_t mask) = 0;

 protected:
  ~TIFakeCEC() = default;
};

extern "C" TIFakeCEC* FakeCECControl();
