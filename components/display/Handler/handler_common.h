// What the custom handlers share: their logger, the names their log lines print, the check of
// numbers taken from messages, and the timers they start.
#pragma once

#include <stdint.h>

#include "display/component_common.h"
#include "hyxrt/hyx_log.h"

// The logger "SourceManager" of the handlers.
HYX_Logger* HandlerLog();

const char* OutputName(uint32_t output);                 // "MP", "PIP", "CVBSOUT"
const char* BlueScreenSourceName(uint32_t source);       // "APPLICATION", "SIGNALSTATUS", ...
const char* VideoFreezeSourceName(uint32_t source);      // "APPLICATION", "RFChange", "SIGNALSTATUS"
const char* FreeRunSourceName(uint32_t source);          // "APPLICATION", "SIGNALSTATUS", "SIGNALWEAK_VCR"

// A number taken from a message that indexes a handler's table: true when it is below `count`;
// otherwise a SEVERE line names what was refused.
bool InRange(uint32_t value, uint32_t count, const char* what);
// The output in word 1 of a message: true with *output set, false (refused) above 2.
bool MessageOutput(const TTMessage& message, EOutputType* output);

// The timers a handler starts, one id per slot (0: none). The handler keeps a reference of its own
// on the timer service from the first timer on, so that whatever order things go in, it can stop
// what still runs before it goes: no tick reaches a handler that is gone.
class THandlerTimers {
 public:
  THandlerTimers() = default;
  ~THandlerTimers();
  THandlerTimers(const THandlerTimers&) = delete;
  THandlerTimers& operator=(const THandlerTimers&) = delete;

  // Takes the service (a reference of its own); a null service changes nothing.
  void Attach(TITimerService* service);
  TITimerService* Service() const { return m_pService; }
  // Starts a timer for the handler into the slot; a timer the slot held is stopped first.
  void Start(uint32_t* slot, TIEventHandler* handler, uint32_t period, uint32_t flag1, uint32_t flag2);
  // Stops the slot's timer and forgets its id.
  void Stop(uint32_t* slot);
  // Stops every slot's timer under the display lock (the handler's destructor and DeActivate).
  void StopAll(uint32_t* const* slots, unsigned count);

 private:
  TITimerService* m_pService = nullptr;
};
