// Time-outs: countdowns advanced by the application's periodic tick (peloUpdateTick) that, when
// they run out, do their action. OSDTimeout, the kind scripts create, issues a UI command through
// the root object as if a key had produced it. Every time-out is linked into one global collection.
#pragma once

#include "pelo/interfaces.h"
#include "pelo/object.h"

namespace peloxx {

class Timeout;
class TimeoutCollection : public PELOCollection<TimeoutCollection, Timeout, false> {};

class Timeout : public PELOElement<TimeoutCollection, Timeout> {
 public:
  Timeout();
  virtual ~Timeout();
  Timeout(const Timeout&) = delete;
  Timeout& operator=(const Timeout&) = delete;

  virtual void OnTimeOut() = 0;
  virtual int Hold();
  virtual int Release();

  unsigned int GetTimeout() const { return period_; }
  void SetTimeout(unsigned int ms);
  void TimeoutReset();
  void TimeoutStart();
  void TimeoutStop();
  void CheckTimeout(unsigned int ms);
  bool IsRunning() const { return running_; }
  unsigned int GetRemaining() const { return remaining_; }

  static void CheckAllTimeout(unsigned int ms);

  static TimeoutCollection _timeouts;
  static Timeout* _iterator;
  static bool _walking;

 private:
  unsigned int period_ = 0;
  unsigned int remaining_ = 0;
  bool running_ = false;
  unsigned int count_ = 0;
};

class ITimeout : public IPELOObject {
 public:
  virtual void SetCommand(unsigned int command) = 0;
  virtual void SetTimeout(unsigned int ms) = 0;
  virtual void Reset() = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

class OSDTimeout : public Timeout, public ITimeout {
 public:
  explicit OSDTimeout(IOSD* osd) : osd_(osd) {}

  void OnTimeOut() override;
  int Hold() override { return Timeout::Hold(); }
  int Release() override { return Timeout::Release(); }
  void SetCommand(unsigned int command) override { command_ = command; }
  void SetTimeout(unsigned int ms) override { Timeout::SetTimeout(ms); }
  void Reset() override { TimeoutReset(); }
  void Start() override { TimeoutStart(); }
  void Stop() override { TimeoutStop(); }
  unsigned int GetCommand() const { return command_; }

 private:
  IOSD* osd_;  // not held: the root object outlives its time-outs' commands
  unsigned int command_ = 0x80000000u;
};

ITimeout* peloCreateOSDTimeout(IOSD* osd);

}  // namespace peloxx
