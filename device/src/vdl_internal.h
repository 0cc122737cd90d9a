// What the display layer's own files share: the log pattern of the layer, the soft assertion and
// the start-up state each part resets for a fresh start.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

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
void ResetVideo();  // the picture side: every video module and table
void ResetTuner();
void ResetSwitch();
void ResetFrontEnd();
void ResetBtsc();
void ResetHdmiSwitch();
void ResetGpio();

// The port the HDMI switch stand-in was last given (tests).
uint8_t HdmiSwitchPort();

// The store's lock: held by the store while it works on its buffer and dirty mask, and by the user
// reset across everything it re-applies (recursive, as setters mark records dirty meanwhile).
void LockStore();
void UnlockStore();

}  // namespace vdl

namespace vdl {

// The file of a settings record (its Id), as the store names it.
const char* SettingsFile(uint32_t id);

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

namespace vdl {

// A word of a table slot as the argument type of the function behind it.
template <typename T>
T FromWord(uintptr_t w) {
  if constexpr (std::is_pointer<T>::value) return reinterpret_cast<T>(w);
  else return static_cast<T>(w);
}

// SlotOf<F>::Call is F as a table slot: the slot's words become F's arguments, the extra ones are
// dropped. Slot<F> is its address.
template <auto F>
struct SlotOf;
template <typename... A, VDL_RESULT (*F)(A...)>
struct SlotOf<F> {
  template <size_t... I>
  static VDL_RESULT Invoke(const uintptr_t* w, std::index_sequence<I...>) {
    return F(FromWord<A>(w[I])...);
  }
  static VDL_RESULT Call(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e) {
    static_assert(sizeof...(A) <= 5, "a slot carries five words");
    const uintptr_t w[5] = {a, b, c, d, e};
    return Invoke(w, std::index_sequence_for<A...>{});
  }
};
template <auto F>
constexpr VDLSlot Slot = &SlotOf<F>::Call;

}  // namespace vdl

namespace vdl {
// A read-modify-write of a 16-bit register of the 0x1B00 block under the block's one lock (GPIO,
// pin share, demultiplexer path, spread spectrum); false without the register block.
bool UpdateBoardRegister(uint32_t offset, uint16_t clear, uint16_t set);
}  // namespace vdl

namespace vdl {
// The saved signal of a window (copied whole under its lock) and its update.
VDLSavedSignal LoadSavedSignal(uint32_t window);
void StoreSavedSignal(uint32_t window, uint32_t code, uint16_t rate);
// The scheduling policy the display start-up thread ran with (-1 before it ran).
int InitThreadPolicy();
}  // namespace vdl

namespace vdl {
// A leaf of the defaults file of at least `need` bytes, or null.
const uint8_t* DefaultsLeaf(void* container, const char* name, unsigned int need);
}  // namespace vdl
