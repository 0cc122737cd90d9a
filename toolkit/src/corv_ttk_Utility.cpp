// Status prints of the toolkit: a date, a channel record, an analog channel entry, the dynamic
// information file image and the input sources, logged for whoever debugs the set. They change
// nothing and return nothing their callers use.
#include <cstring>

#include "platform/bytes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

namespace {

// Where the dynamic information image keeps what is printed of it.
constexpr size_t kCurSrcAt = 4;
// Byte offset from the start of the image; the source id there is a 32-bit big-endian number, read
// with LoadBe32.
constexpr size_t kPrevSrcAt = 12;
// Start of the first channel record. The records are not evenly spaced: 48 bytes apart up to the
// air digital one at 116, then 120 apart, so offsets cannot be worked out from a single stride.
constexpr size_t kCurrentChanAt = 20;
constexpr size_t kLastAirAtvAt = 68;
constexpr size_t kLastAirDtvAt = 116;
constexpr size_t kLastBsDtvAt = 236;
constexpr size_t kLastCsDtvAt = 356;

// Logged whatever the trace level of the toolkit.
constexpr int kAlways = 0;

// Gives null for anything but the three digital types. The result goes to a %s, so call it only
// for types listed here.
const char* DigitalName(uint32_t chan_type) {
  switch (chan_type) {
    case 4: return "TV_AIR_DIGITAL";
    case 8: return "TV_BS_DIGITAL";
    case 9: return "TV_CS_DIGITAL";
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

void TTK_Util_Print_SysDate(AribDateTime t) {
  TTK_LOG(4, "YY-MM-DD:%d-%d-%d, Week:%d HH-MM-SS: %d-%d-%d\n", t.year, t.month, t.day, t.week, t.hour, t.min,
          t.sec);
}

// Each channel type prints just the fields that mean something for it. A null pointer or an
// unknown type is logged at level 1, the ordinary records at level 4.
void TTK_Util_PrintChanStruct(const TTK_ChanStruct* chan) {
  if (!chan) {
    TTK_LOG(1, "NULL pointer\n");
    return;
  }
  switch (chan->ChanType) {
    case 0:
      // In analog records chan_3digit_num is printed as the key number.
      TTK_LOG(4, "TV_CABLE_ANALOG: ProgIndex:%d, KEY_num:%d\n", static_cast<int>(chan->ProgIndex),
              chan->chan_3digit_num);
      return;
    case 3:
      TTK_LOG(4, "TV_AIR_ANALOG: ProgIndex:%d, KEY_num:%d\n", static_cast<int>(chan->ProgIndex),
              chan->chan_3digit_num);
      return;
    // A type added to these labels needs a name in DigitalName too, or a null pointer would reach
    // the %s.
    case 4:
    case 8:
    case 9:
      TTK_LOG(4, "%s: ProgIndex:%d, ServiceType:%d, Branch_num:%d, Chan_3digit_num:%d, tsid:%d\n",
              DigitalName(chan->ChanType), static_cast<int>(chan->ProgIndex), static_cast<int>(chan->serviceType),
              chan->branch_num, chan->chan_3digit_num, chan->tsid);
      return;
    case 6:
      TTK_LOG(4, "AV Input\n");
      return;
    case 7:
      TTK_LOG(4, "HDMI Input\n");
      return;
    default:
      TTK_LOG(1, "unhandled channel type:%d\n", static_cast<int>(chan->ChanType));
      return;
  }
}

void TTK_Util_Print_AnalogChanInfo(uint32_t index) {
  // Checked before the entry is touched; an index out of range prints nothing, and neither does an
  // entry without the valid flag.
  if (index >= TTK_ANALOG_ENTRIES) return;
  const TTK_ChanEntry& e = sysInfo.AnalogChan[index];
  if (!(e.flags & TTK_CHAN_VALID)) return;
  // The entry's shown number is its key number.
  TTK_LOG(4, "No %d, valid=%d, ChanNo=%d, keynum=%d, ShowNum=%d, FineTune=%d\n", static_cast<int>(index), 1, e.ChanNo,
          e.keynum, e.keynum, static_cast<int>(e.FineTune));
}

// Takes no length, so the caller must pass an image that reaches through the CS record starting at
// byte 356. A null image is ignored.
void TTK_DispDynamicInfo(const uint8_t* image) {
  if (!image) return;
  const TTK_ChanStruct current = ttk::ChanInImage(image, kCurrentChanAt);
  const TTK_ChanStruct atv = ttk::ChanInImage(image, kLastAirAtvAt);
  const TTK_ChanStruct air = ttk::ChanInImage(image, kLastAirDtvAt);
  const TTK_ChanStruct bs = ttk::ChanInImage(image, kLastBsDtvAt);
  const TTK_ChanStruct cs = ttk::ChanInImage(image, kLastCsDtvAt);
  // The arguments follow the format string strictly in order, so a field added to one must be
  // added at the same place in the other. Ids are big-endian: bytes 00 00 00 71 print as 113, air
  // digital.
  TTK_LOG(4,
          "\nCurrent InputID: %d,\tPrevInputID: %d\t[Analog=111, AirDigital=113, BS=154, CS=155]"
          "Current Chan: \t\tChanType:%d\tProgIndex:%d\t3digit_num:%d\tbranch_num:%d,\ttsid:%d"
          "LastAnalogChan Chan: \tChanType:%d\tProgIndex:%d"
          "LastAirDigital Chan: \tChanType:%d\tProgIndex:%d\t3digit_num:%d"
          "LastBS Chan: \t\tChanType:%d\tProgIndex:%d\t3digit_num:%d\tbranch_num:%d,\ttsid:%d"
          "LastCS Chan: \t\tChanType:%d\tProgIndex:%d\t3digit_num:%d\tbranch_num:%d,\ttsid:%d\n\n",
          static_cast<int>(plat::LoadBe32(image + kCurSrcAt)), static_cast<int>(plat::LoadBe32(image + kPrevSrcAt)),
          static_cast<int>(current.ChanType), static_cast<int>(current.ProgIndex), current.chan_3digit_num,
          current.branch_num, current.tsid, static_cast<int>(atv.ChanType), static_cast<int>(atv.ProgIndex),
          static_cast<int>(air.ChanType), static_cast<int>(air.ProgIndex), air.chan_3digit_num,
          static_cast<int>(bs.ChanType), static_cast<int>(bs.ProgIndex), bs.chan_3digit_num, bs.branch_num, bs.tsid,
          static_cast<int>(cs.ChanType), static_cast<int>(cs.ProgIndex), cs.chan_3digit_num, cs.branch_num, cs.tsid);
}

uint32_t TTK_DispSysInfo(void) {
  uint32_t n;
  TTK_InputSrcEntry sources[TTK_MAX_SOURCES];
  {
    // The sources are copied under the lock and printed after its release, so slow logging does
    // not hold up other users of sysInfo.
    ttk::SysLock lock;
    // The stored count is cut to the size of the local array, which the loop below walks.
    n = sysInfo.nViSrc < TTK_MAX_SOURCES ? sysInfo.nViSrc : TTK_MAX_SOURCES;
    std::memcpy(sources, sysInfo.ViSrc, sizeof sources);
  }
  for (uint32_t i = 0; i < n; i++) {
    // One byte longer than the field: a description that fills Desc completely has no terminator
    // of its own, and %s needs one.
    char desc[sizeof sources[i].Desc + 1];
    std::memcpy(desc, sources[i].Desc, sizeof sources[i].Desc);
    desc[sizeof sources[i].Desc] = '\0';
    TTK_LOG(kAlways, "Input index:%d, id:%d Desc:%s, Enable:%d\n", static_cast<int>(sources[i].index),
            static_cast<int>(sources[i].ID), desc, sources[i].Enable);
  }
  TTK_LOG(kAlways, "CURCHAN(_MAIN_WIN_):\n");
  TTK_ChanStruct current;
  // The result of the lookup is not looked at. If it leaves the record untouched, the zeroes print
  // as a cable analog channel with index 0.
  std::memset(&current, 0, sizeof current);
  Corv_Ttk_Chan_GetCurrentChan(0, &current);
  TTK_Util_PrintChanStruct(&current);
  return 0;
}

}  // extern "C"

namespace ttk {

void PrintBookings() {
  // The counter is cut to the table size so that the loop stays inside BookProgramGroup.
  const uint32_t n = Total_Booked_Event < TTK_MAX_BOOKINGS ? Total_Booked_Event : TTK_MAX_BOOKINGS;
  for (uint32_t i = 0; i < n; i++) {
    TTK_LOG(4, "BookProgramGroup No.%d\n", static_cast<int>(i));
    TTK_Util_PrintChanStruct(&BookProgramGroup[i].chan);
    TTK_Util_Print_SysDate(BookProgramGroup[i].start);
  }
}

}  // namespace ttk
