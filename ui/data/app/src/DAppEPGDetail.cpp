// The programme details: the programme on air (call flag 1) or the guide's pick (call flag 3).
#include "DAppEPGDetail.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app_neighbours.h"
#include "corv_ttk_chan.h"
#include "epg_booking.h"
#include "epg_texts.h"
#include "field_text.h"
#include "pelo/image.h"
#include "pelo_app.h"
#include "slot_access.h"
#include "ui_trace.h"

using peloapp::AnswerText;
namespace epg = peloapp::epg;

namespace {

constexpr unsigned int kMayBook = 0xF0000044u;
constexpr unsigned int kBookOrUnbook = 0xF00000E1u;
constexpr unsigned int kCommandDetailTuned = 0x10002Bu;
constexpr int kOnAir = 1, kGuidePick = 3;
constexpr int kUndecidedMinutes = 10065;  // an end this far or further is not known

constexpr int kEuc = 25, kGb = 3, kPlain = 0;
const char kSpace[] = " ";
const char kEmpty[] = "";

constexpr int kLogoWidth = 57, kLogoHeight = 26;
constexpr int kLogoPixelBytes = kLogoWidth * kLogoHeight * 4;  // 5928
constexpr int kIndexBytes = 4096, kPaletteBytes = 1024;

// The class's one text buffer: a text stays until the next GetString.
char g_text[4096];

const char* Source() { return "CorvaneARIB/src/DAppEPGOther"; }

// "%2d/%2d(%s) %s%02d:%02d-%s%02d:%02d", or with 未定 for the end when it is not known.
const void* TimeLine(const EPG_EventBInfo& basic, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  const APTime& s = basic.start_time;
  const APTime& e = basic.end_time;
  int n;
  // The length in minutes decides the form: 1000 to 1060 gives 60 and prints both times, while a
  // difference of 10065 or more prints the undecided mark in place of the end.
  if (e.uniMin - s.uniMin < kUndecidedMinutes)
    n = std::snprintf(g_text, sizeof g_text, "%2d/%2d(%s) %s%02d:%02d-%s%02d:%02d", s.month, s.day, epg::WeekdayGb(s.week),
                      epg::HalfDayMark(s.hour), epg::HalfDayHour(s.hour), s.minute, epg::HalfDayMark(e.hour),
                      epg::HalfDayHour(e.hour), e.minute);
  else
    n = std::snprintf(g_text, sizeof g_text, "%2d/%2d(%s) %s%02d:%02d-%s", s.month, s.day, epg::WeekdayGb(s.week),
                      epg::HalfDayMark(s.hour), epg::HalfDayHour(s.hour), s.minute, epg::kUndecidedGb);
  // snprintf answers a negative number on failure, which would become a huge length once cast to
  // unsigned.
  return AnswerText(g_text, static_cast<unsigned int>(std::max(n, 0)), kGb, bytes, encoding);
}

const void* Number(int number, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  // Zero stands for "no number" here and shows as a blank; GuideString passes 0 on purpose when
  // its lookup fails.
  if (number == 0) return AnswerText(kSpace, 1, kEuc, bytes, encoding);
  const int n = std::snprintf(g_text, sizeof g_text, "%d", number);
  return AnswerText(g_text, static_cast<unsigned int>(n), kEuc, bytes, encoding);
}

const void* EventName(int result, const EPG_EventBInfo& basic, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  // A failed lookup and an event without a name show the same "no data" text.
  if (result != 0 || basic.event_name_length == 0) return AnswerText(epg::kNoData, kEuc, bytes, encoding);
  epg::TextBuffer out(g_text, sizeof g_text);
  // The length comes with the record, so it is capped at the size of the name field.
  out.AppendBroadcast(basic.event_name, std::min<size_t>(basic.event_name_length, sizeof basic.event_name));
  return AnswerText(out.Text(), static_cast<unsigned int>(out.Length()), kEuc, bytes, encoding);
}

const void* Description(int result, const EPG_EventExtendInfo& info, bool noteEmpty, unsigned int* bytes,
                        peloxx::TextEncoding* encoding) {
  epg::TextBuffer out(g_text, sizeof g_text);
  // After a failed lookup the item count is given as 0, so no item of the record is described.
  // noteEmpty is false for the programme on air and true for the guide's pick.
  epg::Describe(info, result == 0 ? info.item_num : 0, noteEmpty, &out);
  return AnswerText(out.Text(), static_cast<unsigned int>(out.Length()), kEuc, bytes, encoding);
}

const void* Genre(int genreClass, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  const char* name = epg::GenreName(genreClass);
  // A class without a name, such as the -1 the callers pass for values out of range, shows as a
  // blank.
  return AnswerText(name ? name : kSpace, kEuc, bytes, encoding);
}

int Now() { return EPG_GetCurTimeAndUnimin(nullptr); }

}  // namespace

DAppEPGDetail::DAppEPGDetail(peloxx::IDataSlot* slot) : Listening(1, slot) {
  static const unsigned char kClear[kLogoPixelBytes] = {};
  // One picture is made here and drawn again at each GetImage. Creation may leave it null, which
  // GetImage checks before drawing.
  logo_ = peloxx::peloCreateImage(peloxx::ColorMode32, kLogoWidth, kLogoHeight, kClear, nullptr, 0, 0);
}

DAppEPGDetail::~DAppEPGDetail() = default;

int DAppEPGDetail::type2Int32(int type) {
  if (type == 0) return -1;
  if (type >= 1 && type <= 4) return type - 1;
  static const int kFirst[] = {0xA1, 0xB1, 0xC1, 0xD1};
  // Each group of four codes follows the one before: 0xB3 is in the second group, so it gives 4 *
  // 2 + 2 = 10. A code between groups, such as 0xA5, falls through to 21.
  for (int i = 0; i < 4; ++i)
    if (type >= kFirst[i] && type < kFirst[i] + 4) return 4 * (i + 1) + (type - kFirst[i]);
  return 21;
}

int DAppEPGDetail::GetMonthdays(int year, int month) { return EpgMonthDays(year, month); }

// Counts minutes from 1 January 2000, 00:00. For 1 March 2001, 00:00 the days are 366 + 31 + 28 =
// 425, which gives 425 * 1440 = 612000.
int DAppEPGDetail::Convert2Unimin(int year, int month, int day, int hour, int minute) {
  if (year < 2000) return -1;
  int days = 0;
  // The length of February tells a leap year, so the leap rule stays in GetMonthdays alone.
  for (int y = 2000; y < year; ++y) days += GetMonthdays(y, 2) == 29 ? 366 : 365;
  for (int m = 1; m < month && m <= 12; ++m) days += GetMonthdays(year, m);
  // The day counts from 1, so one is taken off before the days become hours.
  return ((days + day - 1) * 24 + hour) * 60 + minute;
}

void DAppEPGDetail::SetInteger(int item, int field, int value) {
  // What is stored here steers the later reads: the call flag picks the source, the service id and
  // time find the guide's event, and the index finds its service.
  if (!IsItem(item)) return;
  switch (field) {
    case kService_ID: serviceId_ = value; break;
    case kEvent_Time: eventTime_ = value; break;
    case kCall_flag: callFlag_ = value; break;
    case kService_Index: serviceIndex_ = value; break;
    default: break;
  }
}

// With refresh the current service and time are stored in the object, and without it the stored
// ones are used. GetString therefore shows the programme that the last GetInteger found, and
// on-air texts need such a read first.
int DAppEPGDetail::ReadOnAir(bool refresh, EPG_EventExtendInfo* info) {
  // Cleared before any return, so callers that look at the record after a failure do not read
  // stray memory.
  std::memset(info, 0, sizeof *info);
  if (refresh) {
    serviceId_ = APP_Chan_GetServiceId();
    // Leaves before the time is taken, so eventTime_ keeps its earlier value when there is no
    // current service.
    if (serviceId_ == 0) {
      std::printf("[%s]:[%d]:[%s]_service_ID is 0!\n", Source(), __LINE__, "GetInteger");
      return -1;
    }
    eventTime_ = Now();
  }
  const int result = APP_EPG_GetEventExtendInfoByUniMin(serviceId_, eventTime_, 1, info);
  if (result != 0)
    std::printf("[%s]:[%d]:[%s]APP_EPG_GetEventExtendInfoByUniMin failed!\n", Source(), __LINE__,
                refresh ? "GetInteger" : "GetString");
  return result;
}

int DAppEPGDetail::GetInteger(int item, int field) {
  if (!IsItem(item) || (callFlag_ != kOnAir && callFlag_ != kGuidePick)) return -1;
  if (callFlag_ == kOnAir) {
    EPG_EventExtendInfo info;
    // Done for every field, including those that ignore the result, because it also refreshes
    // serviceId_ and eventTime_ for the reads that follow.
    const int r = ReadOnAir(true, &info);
    switch (field) {
      case kService_ID: return serviceIndex_;
      case kRating: return APP_SYS_GetCurEventParentCtl() != 0 ? 1 : 0;
      case kEventGenre: return r != 0 ? 15 : info.basic.genre[0];
      case kEvent_Time: return eventTime_;
      case kCall_flag: return callFlag_;
      // Three outcomes: a format index on success, 255 for the result -2, and 0 for other
      // failures.
      case kDefinition: return r == 0 ? type2Int32(info.basic.video_component) : r == -2 ? 255 : 0;
      case kSound: return r != 0 ? 13 : epg::SoundIndex(info.basic);
      case kIsBook: return 2;
      // A field without a case answers the result of the lookup itself.
      default: return r;
    }
  }

  // Fields that need no event are answered first. The four that do need one break out to the
  // lookup below.
  switch (field) {
    case kService_ID: return serviceIndex_;  // the screen reads the row's index through this field
    case kRating: return APP_SYS_GetCurEventParentCtl() != 0 ? 1 : 0;
    // The guide's records carry no signal, aspect, optical, analog or lock data: a fixed "unknown".
    case kSigIsDTV:
    case kAspect:
    case kOptical:
    case kAnalog:
    case kLock: return 0;
    case kEvent_Time: return eventTime_;
    case kCall_flag: return kGuidePick;
    case kEventGenre:
    case kDefinition:
    case kSound:
    case kIsBook: break;
    default: return -1;
  }
  EPG_EventBInfo basic{};
  const int r = APP_EPG_GetEventBInfoByUniMin(serviceId_, eventTime_, &basic);
  switch (field) {
    case kEventGenre: return r != 0 ? 15 : basic.genre[0];
    case kDefinition: return r == 0 ? type2Int32(basic.video_component) : r == -2 ? 255 : 0;
    // Here -2 gives 255, while the on-air branch answers 13 for each failure.
    case kSound: return r == 0 ? epg::SoundIndex(basic) : r == -2 ? 255 : 13;
    default:  // kIsBook
      // A result of -2 still goes on to the time test; other failures answer 0.
      if (r != 0 && r != -2) return 0;
      // The start time is tested first, so a programme that has begun gives 2 even if booked. With
      // a start of 1000, minute 1000 gives 2, and minute 999 gives 1 if booked and 0 if not.
      return Now() >= basic.start_time.uniMin ? 2 : (basic.is_booked ? 1 : 0);
  }
}

const void* DAppEPGDetail::GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  // Ends the life of the previous text, even when this call answers a constant.
  g_text[0] = '\0';
  if (!IsItem(item)) return AnswerText(kSpace, 1, kEuc, bytes, encoding);
  const bool hasText = field == kEventName || field == kSerMapNo || field == kSerName || field == kEventTimeString ||
                       field == kDetail_String || field == kEventGenreString;
  // A field without text or an unknown call flag gets an empty string, while a bad item gets a
  // space.
  if (!hasText || (callFlag_ != kOnAir && callFlag_ != kGuidePick)) return AnswerText(kEmpty, 0, kEuc, bytes, encoding);
  return callFlag_ == kOnAir ? OnAirString(field, bytes, encoding) : GuideString(field, bytes, encoding);
}

const void* DAppEPGDetail::OnAirString(int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (field == kSerMapNo) return Number(APP_Chan_GetCurChanRC(), bytes, encoding);
  if (field == kSerName) {
    TTK_ChanStruct channel{};
    uint32_t size = 50;
    uint8_t converted = 0;
    // Clears one byte more than the 50 offered to the call, so the name is terminated even at full
    // length.
    std::memset(g_text, 0, 51);
    if (APP_Chan_GetCurrentChan(0, &channel) != 0 || APP_Chan_GetChanName(&channel, g_text, &size, &converted) != 0)
      return AnswerText(kSpace, 1, kEuc, bytes, encoding);
    // size comes back from the call and is capped again before it is used as an index.
    const size_t length = std::min<size_t>(size, 50);
    g_text[length] = '\0';
    // The flag set by the call tells which encoding the name is in.
    return AnswerText(g_text, static_cast<unsigned int>(length), converted ? kEuc : kPlain, bytes, encoding);
  }
  EPG_EventExtendInfo info;
  const int r = ReadOnAir(false, &info);
  switch (field) {
    case kEventName: return EventName(r, info.basic, bytes, encoding);
    case kEventTimeString:
      if (r != 0) return AnswerText(kSpace, 1, kGb, bytes, encoding);
      return TimeLine(info.basic, bytes, encoding);
    case kDetail_String: return Description(r, info, false, bytes, encoding);
    default:  // kEventGenreString
      if (r != 0) return AnswerText(kSpace, 1, kEuc, bytes, encoding);
      return Genre(info.basic.genre[0] < 16 ? info.basic.genre[0] : -1, bytes, encoding);  // 16, 17: CS only
  }
}

const void* DAppEPGDetail::GuideString(int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (field == kSerMapNo || field == kSerName) {
    static EPG_SerInfo service;
    // The record is static and still holds the previous service, so it is cleared before each
    // lookup.
    std::memset(&service, 0, sizeof service);
    const int r = EPG_GetSerInfoByIndex(serviceIndex_, &service);
    if (field == kSerMapNo) return Number(r < 0 ? 0 : static_cast<int>(service.three_digit_num), bytes, encoding);
    if (r < 0) return AnswerText(kSpace, 1, kEuc, bytes, encoding);
    // service_name_len is capped one below the field's size, and the terminator is added to the
    // copy in g_text.
    const size_t length = std::min<size_t>(service.service_name_len, sizeof service.service_name - 1);
    std::memcpy(g_text, service.service_name, length);
    g_text[length] = '\0';
    return AnswerText(g_text, static_cast<unsigned int>(length), service.name_kind == 2 ? kPlain : kEuc, bytes, encoding);
  }
  if (field == kDetail_String) {
    EPG_EventExtendInfo info;
    std::memset(&info, 0, sizeof info);
    const int r = APP_EPG_GetEventExtendInfoByUniMin(serviceId_, eventTime_, 0, &info);
    // The record was cleared above, so after a failure only the empty note can be asked of
    // Describe.
    return Description(r, info, true, bytes, encoding);
  }
  EPG_EventBInfo basic{};
  const int r = APP_EPG_GetEventBInfoByUniMin(serviceId_, eventTime_, &basic);
  switch (field) {
    case kEventName: return EventName(r, basic, bytes, encoding);
    case kEventTimeString:
      if (r != 0) return AnswerText(kSpace, 1, kGb, bytes, encoding);
      return TimeLine(basic, bytes, encoding);
    default: {  // kEventGenreString
      if (r != 0) return AnswerText(kSpace, 1, kEuc, bytes, encoding);
      int genreClass = basic.genre[0];
      // On a CS input, class 14 with second value 1 is split by the third value: 14, 1, 0 becomes
      // 16, and 14, 1, 2 becomes 17. Another third value stays at 14.
      if (genreClass == 14 && basic.genre[1] == 1 &&
          Corv_Ttk_Input_IsCSDigitalID(static_cast<TVInputSrcID>(APP_Input_GetInputSrcID(0)))) {
        if (basic.genre[2] == 0) genreClass = 16;
        else if (basic.genre[2] == 1 || basic.genre[2] == 2) genreClass = 17;
      } else if (genreClass >= 16) {
        // A broadcast value of 16 or more is dropped, so 16 and 17 can come only from the CS split
        // above.
        genreClass = -1;
      }
      return Genre(genreClass, bytes, encoding);
    }
  }
}

peloxx::IImage* DAppEPGDetail::GetImage(int, int) {
  // With another call flag the picture is handed out as it was last drawn.
  if (callFlag_ != kOnAir && callFlag_ != kGuidePick) return logo_;
  if (!logo_) return nullptr;
  static EPG_SerInfo service;
  std::memset(&service, 0, sizeof service);
  const unsigned char* indices = service.logo_data;
  const unsigned char* palette = service.logo_palette;
  int width = 0, height = 0;
  if (callFlag_ == kOnAir) {
    serviceId_ = APP_Chan_GetServiceId();
    // This call reports failure with 0, the reverse of EPG_GetSerInfoByIndex below, where 0 is
    // success.
    if (APP_Logo_GetImageInfo(APP_Input_GetInputSrcID(0), serviceId_, service.logo_data, &height, &width,
                              service.logo_palette, 2) == 0) {
      std::printf("[%s]:[%d]:[%s]Get Logo fail!\n", Source(), __LINE__, "GetImage");
      // A failed call may have filled part of the record, so indices and palette are cleared
      // again.
      std::memset(&service, 0, sizeof service);
      width = height = 0;
    }
  } else if (EPG_GetSerInfoByIndex(serviceIndex_, &service) == 0) {
    // Capping at 0x7FFF keeps the product in the size check below inside a 32-bit long and lets
    // the sizes fit the short casts at the end.
    width = static_cast<int>(std::min<uint32_t>(service.logo_width, 0x7FFF));
    height = static_cast<int>(std::min<uint32_t>(service.logo_height, 0x7FFF));
  }
  // A size the index buffer cannot hold (or the heading's picture) draws no logo.
  if (width < 0 || height < 0 || static_cast<long>(width) * height > kIndexBytes) width = height = 0;

  static uint32_t pixels[kLogoPixelBytes / 4];
  std::memset(pixels, 0, sizeof pixels);
  // The same picture serves every programme, so the old logo is wiped before drawing. Otherwise a
  // smaller logo, or none, would leave parts of it visible.
  logo_->ImageClear(peloxx::ColorMode32, 0, 0, kLogoWidth, kLogoHeight, 0, 0);
  // The palette has four bytes a colour, so 1024 / 4 = 256 entries. The size of pixels goes along
  // as the output limit.
  const int result = Index2TrueClr_(indices, width * height, palette, kPaletteBytes / 4, peloxx::ColorMode8,
                                    reinterpret_cast<unsigned char*>(pixels), kLogoPixelBytes);
  if (result != 0) {
    std::printf("[%s]:[%d]:[%s]Index2TrueClr Error!ret = %d\n", Source(), __LINE__, "GetImage", result);
    // By now the picture has been wiped, so a failed conversion leaves logo_ blank as well as
    // answering null.
    return nullptr;
  }
  // A row is width * 4 bytes because the pixels are 32 bits wide: a width of 48 gives 192.
  logo_->SetImageData(pixels, static_cast<unsigned int>(width * 4), 0, 0, static_cast<short>(width),
                      static_cast<short>(height));
  return logo_;
}

// Pictures from outside are ignored, so logo_ stays the one made in the constructor.
void DAppEPGDetail::SetImage(int, int, peloxx::IImage*) {}

int DAppEPGDetail::OnEvent(unsigned int event, int* result) {
  // Booking belongs to the guide's pick; for the programme on air the event is reported as not
  // handled.
  if (callFlag_ != kGuidePick) return 0;
  return epg::OnBookingEvent(event, result, kMayBook, kBookOrUnbook, [this] { return CanBook(); },
                             [this] { BookOrUnbook(); });
}

int DAppEPGDetail::CanBook() { return epg::MayBook(serviceId_, eventTime_, Now()); }

void DAppEPGDetail::BookOrUnbook() {
  // Uses the state the screen shows: 1 is removed, 0 is booked, and 2 goes on because a programme
  // that has begun may still be running and can be tuned.
  const int state = GetInteger(0, kIsBook);
  if (state == 1) {
    epg::Unbook(serviceId_, eventTime_);
    peloapp::Redraw("DataEPGDetail");
    return;
  }
  if (state != 0 && state != 2) return;

  static EPG_EventExtendInfo info;
  EPG_ServiceDetail service{};
  std::memset(&info, 0, sizeof info);
  // Read once, so both ends of the running time are compared with the same minute.
  const int now = Now();
  if (APP_EPG_GetEventExtendInfoByUniMin(serviceId_, eventTime_, 0, &info) != 0 ||
      APP_EPG_GetServiceInfo(serviceId_, &service) != 0) {
    // Nothing is looked up, so no booking is replaced either.
    UI_TRACE(1, "Fail Booking the event\n");
  } else if (info.basic.start_time.uniMin <= now && now < info.basic.end_time.uniMin) {
    // Tuned instead of booked while it runs: from 1000 to 1060 that is minutes 1000 to 1059, as
    // the end is excluded. This path returns without a redraw.
    APP_EPG_TuneServiceByID(serviceId_);
    Pelo_AppCommand(kCommandDetailTuned);
    return;
  } else {
    // Must come before APP_EPG_BookEvent, or the new booking would be removed with the old ones.
    // It also waits until both lookups have succeeded, so a failure costs no booking.
    if (state == 0) epg::UnbookAll();  // the new booking replaces the others
    const int booked = APP_EPG_BookEvent(&service, &info);
    UI_TRACE(1, "Book the event[%d]\n", booked);
  }
  peloapp::Redraw("DataEPGDetail");
}
