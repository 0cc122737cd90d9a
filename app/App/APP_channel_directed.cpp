// Tunes asked for by the broadcast or the system, the rain-attenuation quality switch and the
// signal-level test (its thread measures; the UI thread enters, answers and leaves).
#include "APP_channel_directed.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "APP_Message.h"
#include "APP_background.h"
#include "APP_channel.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_thread_start.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "platform/clock.h"
#include "VDL.h"

namespace {

constexpr uint32_t kSignalLevelReading = 0x20001f;
// Raw readings run backwards: a smaller number gives a higher level, and from 208 up the level is
// 0. The same number can therefore stand for a tuner without lock.
constexpr uint32_t kNoSignal = 208;
constexpr uint32_t kSourceTerrestrial = 113;
constexpr uint32_t kSourceBS = 154;
constexpr uint32_t kSourceCS = 155;
constexpr uint32_t kServiceTypeVideo = 1;
constexpr uint32_t kServiceTypeData = 192;
constexpr uint32_t kNoServiceFound = 23;
constexpr uint64_t kReadingPauseMs = 200;
constexpr uint32_t kLeaveDelayMs = 1000;

// Requests the toolkit's notifications store (callback thread) and the UI confirms (UI thread).
std::atomic<uint16_t> g_ews_service{0};
std::atomic<uint32_t> g_event_delay_chan{0};
std::mutex g_record_mutex;  // the booked and data-broadcast records
TTK_ChanStruct g_book_chan{};
TTK_ChanStruct g_bml_chan{};
// Nonzero after a switch to quality 1. It makes repeated reports of the same condition do nothing,
// so the toolkit is called only when the state changes.
std::atomic<uint8_t> g_quality_switched{0};

// The signal-level test: the UI thread and the test thread share the channel under test and the last
// reading; the stop wakes the pass's pause.
struct SignalTest {
  // The physical channel to measure. 0 also tells the test thread to end after the pass that reads
  // it.
  std::atomic<uint32_t> phy{0};
  std::atomic<uint32_t> last_reading{kNoSignal};
  // Only cuts the pauses short. What ends the thread is phy at 0, so a leave has to set both.
  std::atomic<bool> stopping{false};
  plat::WaitPoint wake;
  pthread_t thread{};
  bool running = false;  // UI thread only
};
SignalTest g_test;

bool OnDigitalSource() { return Corv_Ttk_Input_IsDTVID(Corv_Ttk_Input_GetCurSrcID(0)) != 0; }

// Looks up a channel number in the current network and tunes the first service with it.
int TuneByNumber(uint32_t number) {
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  TTK_ChanStruct chan{};
  uint32_t room = 1;
  // Result 23 or a count of 0 means there is nothing to tune. Other nonzero results go on with the
  // record that was filled in.
  const uint32_t ret = Corv_Ttk_Chan_Get_ServicesBy3DigitNum(network, static_cast<uint16_t>(number), &chan, &room);
  // A number shared by several services fills the first record and reports the lack of room.
  if (ret == kNoServiceFound || room == 0) return -1;
  return APP_Chan_TuneChan(0, &chan);
}

// Switches window 0 to the source a booked or data-broadcast record needs, then tunes it.
int TuneStoredRecord(const TTK_ChanStruct& stored, const char* unsupported) {
  TTK_ChanStruct chan = stored;
  const TVInputSrcID source = Corv_Ttk_Input_GetCurSrcID(0);
  switch (chan.ChanType) {
    case 8:
      if (source != kSourceBS) APP_Input_SetSource(0, kSourceBS);
      break;
    case 9: {
      uint32_t path = 0;
      uint32_t current = 0;
      // Being on the CS source is not enough, because the record may need another CS path. Unless
      // both paths can be read and are equal, the source is set again.
      const bool same = source == kSourceCS && Corv_Ttk_Chan_GetCSPathByChan(chan, &path) == 0 &&
                        Corv_Ttk_SYS_GetCurrentCSPath(&current) == 0 && path == current;
      if (!same) APP_Input_SetSource(0, kSourceCS);
      break;
    }
    case 4:
      if (source != kSourceTerrestrial) APP_Input_SetSource(0, kSourceTerrestrial);
      break;
    default:
      // An unknown type is only logged. The tune below still runs, on whatever source is current.
      APP_TRACE(-1, unsupported, static_cast<int>(chan.ChanType));
      break;
  }
  return APP_Chan_TuneChan(0, &chan);
}

// wanted 0: the current channel's own service type.
int TuneLatestOfKind(int window, uint32_t wanted, bool return_when_same) {
  // The window only selects whose latest channel is looked up. The source, the current channel and
  // the tune are those of window 0.
  const TVInputSrcID source = Corv_Ttk_Input_GetCurSrcID(0);
  if (!Corv_Ttk_Input_IsDTVID(source)) return -1;
  TTK_ChanStruct current{};
  if (APP_Chan_GetCurrentChan(0, &current) != 0) APP_TRACE(2, " Can't get current chan!\n");
  const uint32_t type = wanted != 0 ? wanted : current.serviceType;
  // Serves the data and video tunes: already being on the wanted kind is a success without a new
  // tune.
  if (return_when_same && current.serviceType == wanted) return 0;
  TTK_ChanStruct chan{};
  // The default channel is asked for only when no latest one is found, and the call fails only
  // when both lookups do.
  if (Corv_Ttk_Chan_GetLatestChannel(static_cast<uint32_t>(window), source, type, &chan) != 0 &&
      Corv_Ttk_Chan_GetDefaultChannel(source, type, &chan) != 0) {
    APP_TRACE(2, " Can't get default  service!\n");
    return -1;
  }
  const int result = APP_Chan_TuneChan(0, &chan);
  if (result != 0) APP_TRACE(2, " APP_Chan_TuneChan Failed!\n");
  return result;
}

// One reading of the test thread: the raw strength when the tuner reports lock, else 208.
uint32_t ReadSignal(uint32_t phy) {
  const uint32_t tuner_type = APP_Chan_GetCurTunerType();
  uint16_t strength = 0;
  // Strength is sampled before the pause and lock is checked after it, so a strength counts only
  // if the tuner reports lock once the pause is over.
  const uint32_t ret = Corv_Ttk_Tuner_GetSignalStrength(tuner_type, static_cast<uint8_t>(phy), &strength);
  // The pause between readings; a leave ends it at once.
  plat::Clock& clock = plat::GetClock();
  // Fixed once for the whole pause, so waking early and waiting again does not lengthen it beyond
  // 200 ms.
  const uint64_t deadline = clock.DeadlineAfterMs(kReadingPauseMs);
  while (!g_test.stopping.load()) {
    // The sequence is taken before the flag is tested again. A leave sets the flag first and
    // signals afterwards, so either this test sees the flag or the signal comes after the sequence
    // was taken.
    const uint64_t seen = g_test.wake.Sequence();
    if (g_test.stopping.load()) break;
    if (clock.Wait(g_test.wake, seen, deadline) == plat::WaitResult::kTimedOut) break;
  }
  if (ret != 0) return kNoSignal;
  TunerStateInfo state;
  std::memset(&state, 0, sizeof state);
  if (Corv_Ttk_Tuner_GetStateInfo(tuner_type, &state) != 0 || state.Lock == 0) return kNoSignal;
  return strength;
}

void* SignalLevelTestThread(void*) {
  for (;;) {
    // Loaded once, so the channel measured also decides whether the pass is the last. If phy
    // changes from 27 to 0 during a pass, that pass finishes for 27, and the next one reads 0,
    // stores its reading, notifies and ends.
    const uint32_t phy = g_test.phy.load();
    g_test.last_reading.store(ReadSignal(phy));
    APP_SYS_SendNotify(kSignalLevelReading);
    if (phy == 0) break;  // the pass that began with channel 0 is the last
  }
  return nullptr;
}

}  // namespace

extern "C" {

void APP_Chan_SetEWSChanServiceID(uint16_t service_id) { g_ews_service.store(service_id); }
int APP_Chan_GetEWSChanServiceID(void) { return g_ews_service.load(); }
void APP_Chan_SetEventDelayChan(uint32_t chan_number) { g_event_delay_chan.store(chan_number); }
int APP_Chan_GetEventDelayChan(void) { return static_cast<int>(g_event_delay_chan.load()); }

void APP_Chan_SetBookChan(TTK_ChanStruct chan) {
  std::lock_guard<std::mutex> lock(g_record_mutex);
  g_book_chan = chan;
}
void APP_Chan_SetBMLChan(TTK_ChanStruct chan) {
  std::lock_guard<std::mutex> lock(g_record_mutex);
  g_bml_chan = chan;
}

// The source is checked first, so on a source that is not digital the messages stay up. The stored
// service ID is turned into a channel number only now, using the network in force at the time of
// the tune.
int APP_Chan_TuneEWSChan(void) {
  if (!OnDigitalSource()) return -1;
  APP_Msg_ClearALLMsg();
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  const int number = APP_Chan_GetChanNumberByServiceID(static_cast<int>(network), g_ews_service.load());
  return TuneByNumber(static_cast<uint32_t>(number));
}

int APP_Chan_TuneEventDelayChan(void) {
  if (!OnDigitalSource()) return -1;
  APP_Msg_ClearALLMsg();
  return TuneByNumber(g_event_delay_chan.load());
}

// Declining only takes the messages down. The stored service ID is kept.
int APP_Chan_DontTuneEWSChan(void) {
  APP_Msg_ClearALLMsg();
  return 0;
}
int APP_Chan_DontTuneEventDelayChan(void) {
  APP_Msg_ClearALLMsg();
  return 0;
}

int APP_Chan_TuneBookChan(void) {
  APP_TRACE(1, "Tune Booking Program Here!\n\n");
  TTK_ChanStruct chan;
  {
    // Copied out under the lock, so that a callback storing a new record does not wait for the
    // source switch and the tune.
    std::lock_guard<std::mutex> lock(g_record_mutex);
    chan = g_book_chan;
  }
  return TuneStoredRecord(chan, "Not support book channel type:%d.\n");
}

int APP_Chan_TuneBMLChan(void) {
  APP_TRACE(1, "Tune BML Program Here!\n\n");
  TTK_ChanStruct chan;
  {
    std::lock_guard<std::mutex> lock(g_record_mutex);
    chan = g_bml_chan;
  }
  return TuneStoredRecord(chan, "Not support  channel type:%d.\n");
}

int APP_Chan_TuneTempServiceChan(void) {
  // Here a source that is not digital means nothing to do and gives 0, where the warning and
  // event-delay tunes give -1.
  if (!OnDigitalSource()) return 0;
  TTK_ChanStruct chan{};
  // Loaded first, so any field the message module leaves alone keeps the current channel's value.
  APP_Chan_GetCurrentChan(0, &chan);
  APP_Msg_GetTempServiceSelectedChInfo(&chan);
  return APP_Chan_TuneChan(0, &chan);
}

int APP_Chan_TuneLatestChan(int window) { return TuneLatestOfKind(window, 0, false); }
int APP_Chan_TuneLatestDataChan(int window) { return TuneLatestOfKind(window, kServiceTypeData, true); }
int APP_Chan_TuneLatestVideoChan(int window) { return TuneLatestOfKind(window, kServiceTypeVideo, true); }
int APP_Chan_TuneMainLatestChan(void) { return APP_Chan_TuneLatestChan(0); }

int APP_Chan_TuneLastChan(int window) {
  // Away from a TV source, the way back is to select the last TV source. No channel is looked up
  // or tuned here in that case.
  if (!Corv_Ttk_Input_IsTVID(Corv_Ttk_Input_GetCurSrcID(0))) {
    int32_t source = 0;
    APP_CFG_GetLastTVSource(&source);
    return APP_Input_SetSource(window, source);
  }
  TTK_ChanStruct chan{};
  if (Corv_Ttk_Chan_GetLastChan(static_cast<uint32_t>(window), &chan) != 0) return -1;
  return APP_Chan_TuneChan(window, &chan);
}

int APP_Chan_ForceTuneCurChan(int window) {
  (void)window;
  APP_TRACE(1, "Signal unstable, force to tune channel! \n");
  TTK_ChanStruct chan{};
  const int got = APP_Chan_GetCurrentChan(0, &chan);
  if (got != 0) return got;
  // Outside the idle status the tuner is left alone and the caller gets -1.
  if (!APP_SYS_IsSystemStatusOnIdle()) return -1;
  const int result = APP_Chan_TTKTuneChan(0, &chan);
  if (result != 0) APP_TRACE(1, "Failed to tune chan=%d\n", chan.chan_3digit_num);
  return result;
}

// Works as a two-state switch: the qualities 1, 1, 2, 2 in a row reach the toolkit twice, at the
// first 1 and at the first 2. Nothing happens off digital sources or with the rain broadcast
// setting off.
void APP_Chan_TuneChanByQuality(uint32_t quality) {
  if (!OnDigitalSource() || !APP_SYS_GetRainBroadcast()) return;
  if (quality == 1) {
    if (g_quality_switched.load() != 0) return;
    Corv_Ttk_Chan_TuneChanByQualityType(1);
    APP_TRACE(1, "\n\nAPP_Chan_TuneChanByQuality return; Quality = %d \n", 1);
    g_quality_switched.store(1);
  } else {
    if (g_quality_switched.load() == 0) return;
    Corv_Ttk_Chan_TuneChanByQualityType(quality);
    APP_TRACE(1, "\n\nAPP_Chan_TuneChanByQuality return; Quality = %d \n", static_cast<int>(quality));
    g_quality_switched.store(0);
  }
}

int APP_Chan_HasOtherQuality(void) {
  const int has = static_cast<int>(Corv_Ttk_Chan_HasOtherQuality());
  APP_TRACE(1, "\n\n***********APP_Chan_HasOtherQuality bHasQuality =%d**************\n\n", has);
  return has;
}

// Changes the remembered state without tuning. After a 0, the next report of quality 1 switches
// again.
void APP_Chan_SetChanQuality(uint8_t flag) { g_quality_switched.store(flag); }

// Maps raw readings to levels from 56 down to 0 in joined pieces, with the fractions cut off. Raw
// 141 gives 56, 142 gives 55, 150 gives 40, 151 gives 38, 160 gives 29, 161 gives 28, 207 gives 1
// and 208 gives 0. The order of the tests keeps the unsigned subtractions from wrapping.
int APP_Chan_ConvertSignalLevel(uint32_t raw) {
  if (raw >= kNoSignal) return 0;
  if (raw < 142) return 56;
  if (raw <= 150) return 56 - static_cast<int>((raw - 141) * 1.8);
  if (raw <= 160) return 38 - static_cast<int>(raw - 151);
  return 28 - static_cast<int>((raw - 161) * 0.5957446808510638);
}

int APP_Chan_EnterSignalLevelTest(int32_t* level) {
  if (!level) {
    APP_ASSERT_PRINT("strength");
    return 0;
  }
  if (g_test.running) {  // one test at a time: answer with the channel under test
    *level = APP_Chan_ConvertSignalLevel(g_test.last_reading.load());
    return static_cast<int>(g_test.phy.load());
  }
  // The status and the channel switch mode are set before the first measurement. Both must be
  // undone on every way out, either below when the thread fails to start or in
  // APP_Chan_LeaveSignalLevelTest.
  APP_SYS_SetSystemStatus(APP_SYS_STATUS_SIGNAL_TEST, 1);
  const uint32_t tuner_type = APP_Chan_GetCurTunerType();
  const uint32_t phy = APP_Chan_GetCurrentPhyNum();
  APP_BG_EnterChannelSwitchMode(0);
  uint16_t strength = 0;
  Corv_Ttk_Tuner_GetSignalStrength(tuner_type, static_cast<uint8_t>(phy), &strength);
  APP_TRACE(3, "APP_Chan_EnterSignalLevelTest...Before Convert temp_strength =%d", strength);
  *level = APP_Chan_ConvertSignalLevel(strength);
  APP_TRACE(3, "After Convert =%d", *level);
  // The shared fields must be ready before the thread starts: a phy still at 0 would end it after
  // one pass, and a stopping flag left from the previous test would remove its pauses.
  g_test.phy.store(phy);
  g_test.last_reading.store(strength);
  g_test.stopping.store(false);
  if (appthread::Start(&g_test.thread, "APP_SigTestThread", SignalLevelTestThread, nullptr) != 0) {
    APP_TRACE(-1, "can't create APP_Chan_SignalLevelTestThread !\n");
    g_test.phy.store(0);
    APP_SYS_ClearSystemStatus(APP_SYS_STATUS_SIGNAL_TEST);
    APP_BG_LeaveChannelSwitchMode(0, 0);
  } else {
    // Set only once the thread exists, since a leave joins the thread whenever this is true.
    g_test.running = true;
  }
  APP_TRACE(1, "PhyNo = %d \n", static_cast<int>(phy));
  return static_cast<int>(phy);
}

// The thread picks up the new channel at its next pass. The level returned comes from the last
// finished pass and may still belong to the previous channel.
int APP_Chan_SignalLevelTestSetPhyNo(int physical) {
  g_test.phy.store(static_cast<uint32_t>(physical));
  return APP_Chan_ConvertSignalLevel(g_test.last_reading.load());
}

int APP_Chan_LeaveSignalLevelTest(void) {
  // The order matters: phy at 0 makes the next pass the last, the flag is set before the signal
  // that wakes the pause, and the join comes after both. Once joined, the thread no longer reads
  // the tuner that is retuned below.
  g_test.phy.store(0);
  if (g_test.running) {
    g_test.stopping.store(true);
    g_test.wake.Signal();
    pthread_join(g_test.thread, nullptr);
    g_test.running = false;
    APP_SYS_ClearSystemStatus(APP_SYS_STATUS_SIGNAL_TEST);
  }
  TTK_ChanStruct chan{};
  // Runs even when no test thread was started, and goes back to the channel that was current
  // before the test.
  if (APP_Chan_GetCurrentChan(0, &chan) == 0) APP_Chan_TTKTuneChan(0, &chan);
  APP_BG_LeaveChannelSwitchMode(0, kLeaveDelayMs);
  return 0;
}

}  // extern "C"
