// The clock and timer data set: fields 3 to 9 and 11 are the automatic turn-on time and the timers
// of the application's time services, 10 the clock as a GB2312 text, 12 the power-off count-down.
#include "DAppTime.h"

#include <cstdio>

#include "APP_power.h"
#include "APP_time.h"
#include "app_neighbours.h"

namespace {

// GB2312 for the morning and afternoon prefixes of the clock text.
constexpr char kMorning[] = "\xCE\xE7\xC7\xB0";    // 午前
constexpr char kAfternoon[] = "\xCE\xE7\xE1\xE1";  // 午後
constexpr auto kGB2312 = static_cast<peloxx::TextEncoding>(3);

}  // namespace

DAppTime::DAppTime(peloxx::IDataSlot* slot) : Listening(0, slot) {}

int DAppTime::GetInteger(int item, int field) {
  AribDateTime on = {};
  switch (field) {
    case kYear:
    case kMonth:
    case kDay:
    case kHour:
    case kMinute:
    case kAMPM:
      APP_Time_GetAutoTurnOnTime(&on);
      break;
    default:
      break;
  }
  switch (field) {
    case kYear:
      return on.year;
    case kMonth:
      return on.month;
    case kDay:
      return on.day;
    case kHour:
      return on.hour >= 12 ? on.hour - 12 : on.hour;
    case kMinute:
      return on.min;
    case kAMPM:
      pm_ = on.hour >= 12 ? 1 : 0;
      return pm_;
    case kSleepTime:
      return APP_Time_GetSleepTime() / 30;
    case kOnTimerFunc: {
      int32_t mode = 0;
      APP_Time_GetAutoTurnOnMode(&mode);
      return 1 - mode;
    }
    case kCountDown:
      return countDown_;
    default:
      return DTime::GetInteger(item, field);
  }
}

void DAppTime::SetInteger(int item, int field, int value) {
  switch (field) {
    case kYear:
    case kMonth:
    case kDay:
    case kHour:
    case kMinute:
    case kAMPM: {
      AribDateTime on = {};
      APP_Time_GetAutoTurnOnTime(&on);
      switch (field) {
        case kYear:
          on.year = static_cast<uint16_t>(value);
          break;
        case kMonth:
          on.month = static_cast<uint8_t>(value);
          break;
        case kDay:
          on.day = static_cast<uint8_t>(value);
          break;
        case kMinute:
          on.min = static_cast<uint8_t>(value);
          break;
        case kHour:
          // The entry shows 12-hour values; the half of the day comes from the AM/PM field.
          if (pm_ && value < 12) value += 12;
          if (!pm_ && value >= 12) value -= 12;
          on.hour = static_cast<uint8_t>(value);
          break;
        default:  // kAMPM: moves the hour into the chosen half, once
          pm_ = value;
          if (pm_ && on.hour < 12) on.hour = static_cast<uint8_t>(on.hour + 12);
          if (!pm_ && on.hour >= 12) on.hour = static_cast<uint8_t>(on.hour - 12);
          break;
      }
      APP_Time_SetAutoTurnOnTime(&on);
      return;
    }
    case kSleepTime:
      APP_Time_SetSleepTime(value * 30);
      return;
    case kOnTimerFunc:
      APP_Time_SetAutoTurnOnMode(1 - value);
      return;
    case kCountDown:
      countDown_ = value;
      return;
    default:
      DTime::SetInteger(item, field, value);
      return;
  }
}

const void* DAppTime::GetString(int, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (field != kCurrentTime) {
    if (bytes) *bytes = 0;
    if (encoding) *encoding = peloxx::TextEncodingByte;
    return "";
  }
  int length = 0;
  AribDateTime now = {};
  if (APP_Time_IsSystemTimeUpdated() && APP_Time_GetTime(&now) == 0) {
    const bool afternoon = now.hour >= 12;
    const int hour = afternoon ? now.hour - 12 : now.hour;
    length = std::snprintf(clock_, sizeof clock_, "%s%2d:%02d", afternoon ? kAfternoon : kMorning, hour, now.min);
  } else {
    length = std::snprintf(clock_, sizeof clock_, "--:--");
  }
  if (length < 0) length = 0;
  if (length >= static_cast<int>(sizeof clock_)) length = sizeof clock_ - 1;
  if (bytes) *bytes = static_cast<unsigned int>(length);
  if (encoding) *encoding = kGB2312;
  return clock_;
}

void DAppTime::SetSleepTimeCountDown() {
  if (--countDown_ < 0) APP_Power_SetPowerMode(1);
}

int DAppTime::OnEvent(unsigned int event, int* result) {
  switch (event) {
    case 0xf000000e:  // the count-down screen's answer: is the clock set?
      if (result) *result = APP_Time_IsSystemTimeUpdated() ? 1 : 0;
      countDown_ = 60;
      APP_Power_PowerOffCountDownCancel();
      return 1;
    case 0xf0000029:  // the user stopped the count-down
      countDown_ = 60;
      APP_Power_PowerOffCountDownCancel();
      return 1;
    default:
      return 0;
  }
}
