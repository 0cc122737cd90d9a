// The banner's texts are formatted at every read from the application's current state; the
// three-digit entry is kept here until the script asks to tune or cancel it.
#include "DAppBanner.h"

#include <cstdio>
#include <cstring>

#include "app_neighbours.h"
#include "channel_number.h"
#include "field_text.h"
#include "logo_picture.h"
#include "pelo/image.h"
#include "slot_access.h"
#include "ui_trace.h"

using peloapp::kSourceAnalog;
using peloapp::kSourceBS;
using peloapp::kSourceCS;
using peloapp::kSourceTerrestrial;

namespace {

// The one text buffer of the class: the last formatted text stays until the next is made.
char g_text[256];

// GB2312 labels: 午前 (AM), 午後 (PM), 地上 (terrestrial).
const char kMorning[] = "\xCE\xE7\xC7\xB0";
const char kAfternoon[] = "\xCE\xE7\xE1\xE1";
const char kTerrestrial[] = "\xB5\xD8\xC9\xCF";

const char kNothing[] = " ";

}  // namespace

// The entry has no initialiser in the class, so it is filled here before the first read can reach
// it.
DAppBanner::DAppBanner(peloxx::IDataSlot* slot) : Listening(0, slot) { ResetEntry(); }

// The banner keeps its own hold on the last logo it handed out, and gives it up here.
DAppBanner::~DAppBanner() {
  if (logo_) logo_->Release();
}

// Copies the terminator too, so the fourth place becomes 0 and not '-'.
void DAppBanner::ResetEntry() { std::memcpy(entry_, "---", 4); }

int DAppBanner::EnteredNumber(int digits) const {
  // The digits typed so far make the number: a place still showing '-' ends it (-1: none typed).
  int n = -1;
  // "05-" gives 0, then 0 * 10 + 5 = 5, and stops at the '-'. "-12" stops at once and gives -1, so
  // a typed 0 can be told from no entry.
  for (int i = 0; i < digits; ++i) {
    if (entry_[i] < '0' || entry_[i] > '9') break;
    n = (n < 0 ? 0 : n * 10) + (entry_[i] - '0');
  }
  return n;
}

int DAppBanner::GetInteger(int, int field) {
  if (field == kPosition) {
    TTK_ChanStruct channel{};
    // While the one-key source flag is 1 there is no broadcast position to report, and 0 also
    // stands for no current channel.
    if (oneKeySource_ == 1 || APP_Banner_GetCurEventChan(&channel) == -1) return 0;
    return APP_Chan_GetChanRC(&channel);
  }
  if (field == kOverlapChanNum) return overlapCount_;
  return 0;
}

void DAppBanner::SetInteger(int, int field, int value) {
  switch (field) {
    // This field is an action: writing it tunes at once and stores nothing. The suffix below is
    // stored unchecked, and TuneEntry tests its range before using it as an index.
    case kOneNumChannel: APP_Chan_OneNumberTune(value); break;
    case kIsOneKeySource: oneKeySource_ = value; break;
    case kChannelSuffix: channelSuffix_ = value; break;
    case kOverlapChanNum: overlapCount_ = value; break;
    default: break;
  }
}

unsigned short DAppBanner::GetChar(int, int field, unsigned int index) {
  if (field == kThreeNumChannel) {
    // Analog entries have three places, the other sources four. An index past them, or another
    // field, gets the first place.
    const unsigned int digits = APP_Input_GetInputSrcID(0) == kSourceAnalog ? 3 : 4;
    if (index < digits) return static_cast<unsigned char>(entry_[index]);
  }
  return static_cast<unsigned char>(entry_[0]);
}

void DAppBanner::SetChar(int, int field, unsigned int index, unsigned short ch) {
  if (field != kThreeNumChannel) return;
  if (APP_Input_GetInputSrcID(0) == kSourceAnalog) {
    // Analog one-touch and channel numbers run from 13 to 63 (1 to 12 are keys).
    switch (index) {
      case 0:
        // Keeps the tens digit within 1 to 6: '0' becomes '1' and '9' becomes '6'.
        entry_[0] = static_cast<char>(ch < '1' ? '1' : ch >= '7' ? '6' : ch);
        break;
      case 1:
        // The units limit depends on the tens digit already stored, so place 0 must be written
        // first. "12" becomes 13 and "65" becomes 63, while "27" stays as typed.
        if ((entry_[0] == '1' && ch < '3') || (entry_[0] == '6' && ch >= '4')) {
          entry_[1] = '3';
        } else {
          entry_[1] = static_cast<char>(ch);
        }
        break;
      case 2: entry_[2] = static_cast<char>(ch); break;
      default: break;
    }
    return;
  }
  // The index is unsigned, so this one test keeps the write inside the four bytes of the entry.
  if (index < 4) entry_[index] = static_cast<char>(ch);
}

const void* DAppBanner::GetString(int, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  // With the one-key source flag at 1 the broadcast fields answer blank or empty, but the clock
  // below still shows.
  const bool broadcast = oneKeySource_ != 1;
  switch (field) {
    case kSignalFormat: {
      const char* format = broadcast ? APP_Signal_GetFormatString() : "";
      return peloapp::AnswerText(format ? format : "", 25, bytes, encoding);
    }
    case kCurrentEvent: {
      uint32_t length = 0;
      const char* name = broadcast ? APP_Banner_GetCurrentEventName(&length) : nullptr;
      if (!name) return peloapp::AnswerText(kNothing, 0, 25, bytes, encoding);
      return peloapp::AnswerText(name, 25, bytes, encoding);
    }
    case kCurrentEventTime: {
      const char* start = broadcast ? APP_Banner_GetCurrentEventStartTime() : nullptr;
      // The end time is asked for only when there is a start, so the text is either a full
      // "start-end" range or blank.
      const char* end = start ? APP_Banner_GetCurrentEventEndTime() : nullptr;
      if (!start || !end) return peloapp::AnswerText(kNothing, 0, 3, bytes, encoding);
      std::snprintf(g_text, sizeof g_text, "%s-%s", start, end);
      return peloapp::AnswerText(g_text, 3, bytes, encoding);
    }
    case kCurrentTime: {
      AribDateTime now{};
      // Until the system time has been set and can be read, the banner shows "--:--" instead of a
      // wrong hour.
      if (APP_Time_IsSystemTimeUpdated() && APP_Time_GetTime(&now) == 0) {
        const int hour = now.hour;
        // Hours run from 00 to 11 in each half: 15:07 shows as 03:07 and 12:05 as 00:05, both with
        // the afternoon label.
        std::snprintf(g_text, sizeof g_text, "%s%02d:%02d", hour >= 12 ? kAfternoon : kMorning,
                      hour >= 12 ? hour - 12 : hour, now.min);
      } else {
        std::snprintf(g_text, sizeof g_text, "--:--");
      }
      return peloapp::AnswerText(g_text, 3, bytes, encoding);
    }
    case kSource: {
      if (!broadcast) return peloapp::AnswerText(kNothing, 0, 3, bytes, encoding);
      switch (APP_Input_GetInputSrcID(0)) {
        case kSourceAnalog: std::snprintf(g_text, sizeof g_text, "%sA", kTerrestrial); break;
        case kSourceTerrestrial: std::snprintf(g_text, sizeof g_text, "%sD", kTerrestrial); break;
        case kSourceBS: std::snprintf(g_text, sizeof g_text, "BS"); break;
        case kSourceCS: std::snprintf(g_text, sizeof g_text, "%s", APP_Win_IsCS1TV() ? "CS1" : "CS2"); break;
        default: break;  // external inputs: the banner does not show this field
      }
      return peloapp::AnswerText(g_text, 3, bytes, encoding);
    }
    case kChannelNum: {
      TTK_ChanStruct channel{};
      if (!broadcast || APP_Banner_GetCurEventChan(&channel) == -1) return peloapp::AnswerText(kNothing, 0, 25, bytes, encoding);
      peloapp::FormatChannelNumber(g_text, sizeof g_text, channel, APP_Input_GetInputSrcID(0), 1);
      return peloapp::AnswerText(g_text, 25, bytes, encoding);
    }
    default:
      return peloapp::AnswerText(nullptr, 0, 0, bytes, encoding);
  }
}

peloxx::IImage* DAppBanner::GetImage(int, int field) {
  if (field != kServiceLogo || oneKeySource_ == 1) return nullptr;
  TTK_ChanStruct channel{};
  if (APP_Banner_GetCurEventChan(&channel) == -1) return nullptr;
  // Starts at 0, so a lookup that writes no id ends as no logo.
  uint16_t serviceId = 0;
  Corv_Ttk_Get_ServiceID(&channel, &serviceId);
  if (serviceId == 0) return nullptr;
  peloxx::IImage* logo = peloapp::MakeLogoPicture(APP_Input_GetInputSrcID(0), serviceId, 5);
  if (!logo) return nullptr;
  // The new picture is held before the old one is released, so the order also works when both are
  // the same object. The returned pointer stays held until the next logo replaces it.
  logo->Hold();
  if (logo_) logo_->Release();
  logo_ = logo;
  return logo;
}

void DAppBanner::TuneEntry() {
  if (APP_Input_GetInputSrcID(0) == kSourceAnalog) {
    // Only two places count here. As SetChar limits a full pair to 13 to 63, a number below 13
    // comes from a single digit: "5--" tunes one-touch key 5, "27-" tunes channel 27.
    const int n = EnteredNumber(2);
    if (n < 0) return;
    if (n < 13) {
      APP_Chan_OneNumberTune(n);
    } else {
      APP_Chan_ThreeNumberTune(n);
    }
    return;
  }
  const int n = EnteredNumber(3);
  if (n < 0) return;
  // Several terrestrial services can share one three-digit number. The script's count and suffix
  // then pick an entry of the list filled by event 0xf000005e; otherwise the number itself is
  // tuned.
  if (APP_Input_GetInputSrcID(0) == kSourceTerrestrial && overlapCount_ >= 2 && channelSuffix_ >= 0 &&
      channelSuffix_ < kOverlapCapacity) {
    APP_Chan_TuneChan(0, &overlap_[channelSuffix_]);
  } else {
    APP_Chan_ThreeNumberTune(n);
  }
}

int DAppBanner::OnEvent(unsigned int event, int* result) {
  switch (event) {
    case 0xf000000a:
      // Tuning reads the entry, so it must come before the reset.
      TuneEntry();
      ResetEntry();
      return 1;
    case 0xf000000b:
      ResetEntry();
      return 1;
    case 0xf0000012:
      APP_Chan_OneNumberTune(11);
      return 1;
    case 0xf0000013:
      APP_Chan_OneNumberTune(12);
      return 1;
    case 0xf0000016:
      std::printf("\n\n ----------  OnTuneNum10Chan ----------\n");
      APP_Chan_OneNumberTune(10);
      return 1;
    case 0xf0000038:
      APP_Banner_ShowCurEventInfo(nullptr, 0);
      return 1;
    case 0xf000005e: {
      // Passes the list's capacity in and is read back as the number of services found.
      int count = kOverlapCapacity;
      const int found = APP_Chan_Get_ServicesBy3DigitNum(0, EnteredNumber(3), overlap_, &count);
      // A failed search answers 1, which is below the 2 that TuneEntry needs to use the list. The
      // count is not stored here: it reaches overlapCount_ only through SetInteger.
      if (result) *result = found == 0 ? count : 1;
      return 1;
    }
    default:
      return 0;
  }
}
