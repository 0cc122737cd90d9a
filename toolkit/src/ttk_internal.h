// Shared inside the toolkit: the assertion report, the log and the file images of the system
// information record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Utility.h"
#include "corv_ttk.h"

#define TTK_LOG(level, ...) MSG_TRACE(TTK_TRACE_MODULE, level, __VA_ARGS__)

// The toolkit's assertion report: printed to standard output; the caller returns its error code.
#define TTK_ASSERT_REPORT(cond) TTK_ASSERT_REPORT_TEXT(#cond)
// The same, naming the failed expression by a text of the caller's.
#define TTK_ASSERT_REPORT_TEXT(text)                                                                \
  std::printf("\n\033[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! " \
              "\033[0m \n",                                                                         \
              __FILE__, __LINE__, __func__, text)

namespace ttk {

// Paths of the configuration files.
extern const char* const kAnalogFile;
extern const char* const kUserPrefFile;
extern const char* const kDynamicFile;
extern const char* const kSourceFile;
extern const char* const kBookingFile;
extern const char* const kIsdbtFile;
extern const char* const kBsFile;
extern const char* const kCsFile;

// Sizes of the file images.
constexpr uint32_t kAnalogImageSize = 4564;
constexpr uint32_t kUserPrefImageSize = 20568;
constexpr uint32_t kDynamicImageSize = 428;
constexpr uint32_t kSourceImageSize = 1288;
constexpr uint32_t kBookingImageSize = 124376;
constexpr uint32_t kDigitalImageMax = 8048;
constexpr uint32_t DigitalImageSize(uint32_t n) { return 8 + 40 * (n + 1); }

// The default source list from a table of factory rows (at most 20 are looked at): 0, or 1 when
// no end row (id 900) came within them and the list was left as it was.
uint32_t FillSourceList(const TTK_InputSrcRow* rows, uint32_t count);

// Forgets every mark without writing (the marks of ids without a file are otherwise kept for
// good). For tests that must leave the mask as they found it.
void ForgetPendingItems();

// Applies a file image to the record: 0 applied, 1 foreign (wrong magic, wrong length, a count
// or index the record cannot hold), nothing changed. For the restorers and the fuzz target.
uint32_t ApplyAnalogImage(const uint8_t* image, size_t size);
uint32_t ApplyUserPrefImage(const uint8_t* image, size_t size);
uint32_t ApplySourceImage(const uint8_t* image, size_t size);
uint32_t ApplyBookingImage(const uint8_t* image, size_t size);
uint32_t ApplyDynamicImage(const uint8_t* image, size_t size);
uint32_t ApplyDigitalImage(uint32_t network, const uint8_t* image, size_t size);

// The clock chip. This board has none behind the display layer (its microcontroller keeps the time
// and the wake-up alarm), so by default writes go nowhere, a read fills nothing and the alarm is
// refused; a board with a chip, or a test, installs its routines. GetTime returns 0 only when it
// filled the record.
struct ClockChip {
  int (*SetTime)(const TTK_ClockChipRecord* t);
  int (*GetTime)(TTK_ClockChipRecord* t);
  int (*SetAlarmTime)(uint8_t enable, const TTK_ClockChipRecord* t);
};
void SetClockChip(const ClockChip* chip);  // null: none
// Writes the clock chip with the date and time of UTC seconds.
void SetSystemTime(int64_t seconds);
// Forgets the offsets (start-up state); for tests.
void ResetClock();

// Frees both data-broadcast reservation tables (unconfigured again); for tests.
void ForgetReserveTables();

// The background thread's completed ticks, and whether it now waits for the next one (tests).
uint64_t BgTicks();
bool BgWaiting();

}  // namespace ttk

namespace ttk {

// Holds the record lock for its lifetime.
class SysLock {
 public:
  SysLock() { TTK_SYS_Lock(); }
  ~SysLock() { TTK_SYS_Unlock(); }
  SysLock(const SysLock&) = delete;
  SysLock& operator=(const SysLock&) = delete;
};

// Whether a background service is registered and enabled, and whether a fast run of it is asked
// for (tests).
bool BgEnabled(TTK_BGServiceId id);
bool BgFastPending(TTK_BGServiceId id);

}  // namespace ttk

// ---------------------------------------------------------------- tuner control, power-on restore
extern "C" {
// The parental rating taken for the current tune lives in the parental record below
// (ttk::GetParentalState and its kin): set by the tuning end and the base-event dispatch, cleared by
// the channel module's before-tune step. A tune request and its tuning end follow one another
// through the selection task's queue.

// The second half of the power-on restore: pre-tune, source, channel (`chan` may be rewritten).
// 0, or the status of the channel lookup that found nothing.
uint32_t TTK_CFG_RestoreInitWindow(TTK_ChanStruct* chan, uint32_t input_index);
}

namespace ttk {
// The last tuning result reported (what reason 7 carries).
uint32_t LastTuningResult();
// Forgets the scan's key marks; for tests.
void ClearScanKeyMarks();
}  // namespace ttk

namespace ttk {

// Reads the clock chip: true when a chip is installed and its GetTime returned 0 (the record may
// still be as it was: this board's chip fills nothing).
bool ReadClockChip(TTK_ClockChipRecord* t);

// The software download's monitoring and user-choice flags, and forgetting the whole state (tests).
bool DownloadMonitoring();
bool DownloadUserChose();
void ResetDownload();

// The base library's stops the download uses: the SDTT analysis (1 stopped) and the carousel
// download filters. A test installs its own; null gives the base library's back.
struct DownloadStops {
  int (*SdttStop)(void);
  int (*DsmccStop)(void);
};
void SetDownloadStops(const DownloadStops* stops);

// The signal-format check with its result: 0, 900 while the services are paused or no source is
// shown, 1 without the display layer's slot, or the display layer's failure.
uint32_t CheckSignalFormat();

}  // namespace ttk

// ---------------------------------------------------------------- base-event handling
// Entries of the toolkit's component module that the base-event handler calls, and the state
// it shares with the tuning end.
extern "C" {
// Component changes of the watched service (base events 68 and 67).
void TTK_Data_NotifyComponentChanged(uint32_t event, void* data);
void TTK_Data_ComponentFollowingNotify(uint32_t event, void* data);
}

#include <functional>

namespace ttk {

// The parental control of the current tune: the privateID last taken or reported (0 none), where
// it came from (1 EIT, 2 PMT, 0 none) and whether one is in force. Its objects are
// gCurentPControlVersion, gPControlSource and gCurHasParentCtrl (corv_ttk_Parental.cpp); every
// module reads and writes them through these calls, as a whole, under their lock.
struct ParentalState {
  uint32_t version;
  uint32_t source;
  uint8_t in_force;
};
ParentalState GetParentalState();
void SetParentalState(const ParentalState& state);
// Runs `change` on the record under the lock, keeps what it left, and returns its result.
bool UpdateParentalState(const std::function<bool(ParentalState&)>& change);

// The modem connection record handed with reason 32 (a copy).
TTK_PPPStatusRecord GetPPPStatusRecord();

}  // namespace ttk

// ---------------------------------------------------------------- audio modes
namespace ttk {

// One run of the analog sound adjustment (background service 6).
void CheckAnalogSoundOffer();

}  // namespace ttk

// ---------------------------------------------------------------- window requests
namespace ttk {
// Covers the main window in black (on nonzero) or removes the cover, whatever window is asked for.
uint32_t BlackScreen(uint32_t on);
}  // namespace ttk

// ---------------------------------------------------------------- status prints
extern "C" {
// At trace level 4: a date; a channel record (null or a type without a name at level 1); an entry
// of the analog table when it is valid (an index past the table prints nothing); the dynamic
// information file image (kDynamicImageSize bytes, as saved).
void TTK_Util_Print_SysDate(AribDateTime t);
void TTK_Util_PrintChanStruct(const TTK_ChanStruct* chan);
void TTK_Util_Print_AnalogChanInfo(uint32_t index);
void TTK_DispDynamicInfo(const uint8_t* image);
// The input sources and the main window's channel, whatever the trace level; 0.
uint32_t TTK_DispSysInfo(void);
}

namespace ttk {
// The channel record stored big-endian at `offset` of a configuration file image.
TTK_ChanStruct ChanInImage(const uint8_t* image, size_t offset);
// Prints every booking in use, its channel and its start. Call with the record lock held.
void PrintBookings();
}  // namespace ttk

