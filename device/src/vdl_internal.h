// What the display layer's own files share: the log pattern of the layer, the soft assertion and
// the start-up state each part resets for a fresh start.
#pragma once

#include "Utility.h"
#include "VDL.h"

// Trace entries of the layer.
#define VDL_TRACE_COMMON 0
#define VDL_TRACE_DISPLAY 2
#define VDL_TRACE_CORE 14
#define VDL_TRACE_TUNER 16

// "file:<source> [line] func:<routine>\t<text>" when the entry is at least the level.
#define VDL_LOG(module, level, src, ...)                                 \
  do {                                                                   \
    if (MessageEnabled((module), (level))) {                             \
      MessageModule(module);                                             \
      MessageLevelInfo(level);                                           \
      Message("file:%s [%d] func:%s\t", (src), __LINE__, __func__);      \
      Message(__VA_ARGS__);                                              \
      MessageFlush();                                                    \
    }                                                                    \
  } while (0)

// The soft assertion: prints the condition text and goes on.
#define VDL_ASSERT_TEXT(routine, text) VDL_SoftAssert(__FILE__, __LINE__, (routine), (text))

namespace vdl {

// Each part's start-up state back to the program's first moments (tests: a fresh start).
void ResetCore();
void ResetCommon();
void ResetConfig();
void ResetAudio();
void ResetBoardPlaceholders();
void ResetTuner();
void ResetSwitch();
void ResetFrontEnd();
void ResetBtsc();
void ResetGpio();

// The port the HDMI switch stand-in was last given (tests).
uint8_t HdmiSwitchPort();

// The store's lock: held by the store while it works on its buffer and dirty mask, and by the user
// reset across everything it re-applies (recursive, as setters mark records dirty meanwhile).
void LockStore();
void UnlockStore();

}  // namespace vdl

namespace vdl {

// Test views of the store.
uint32_t ConfigBufferSize();
uint32_t ConfigDirtyMask();

// Holds the store's lock for a scope (the records it saves are changed under it too).
class StoreLock {
 public:
  StoreLock() { LockStore(); }
  ~StoreLock() { UnlockStore(); }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
};

// Everything back to the program's first moments: every part's state and the tables.
void ResetAll();

}  // namespace vdl

namespace vdl {
// The tuner's strength correction (strength reading, converted C/N).
int32_t TunerConsistentStrength(int32_t strength, int32_t converted_cn);
}  // namespace vdl
