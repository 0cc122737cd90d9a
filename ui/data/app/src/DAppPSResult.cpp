// The programme search's results over the application's result store.
#include "DAppPSResult.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DAppEPGDetail.h"
#include "app_neighbours.h"
#include "corv_ttk_chan.h"
#include "epg_booking.h"
#include "epg_texts.h"
#include "field_text.h"
#include "logo_picture.h"
#include "pelo/image.h"
#include "pelo_app.h"
#include "slot_access.h"
#include "ui_trace.h"

using peloapp::AnswerText;
namespace epg = peloapp::epg;

namespace {

// Runs a programme search and serves its rows, then shows, books or tunes the one picked as
// current. Writing kSearch collects the conditions from two other data sets and has the
// application fill its result store; rows are read through store_ and count_. Writing
// kSetCurrentSerID picks the current result, which the details, sound, logo and booking follow,
// while channel, name, time and title follow the item asked for. Texts share one static buffer, so
// each must be used before the next is read.
constexpr unsigned int kMayBook = 0xF000004Fu;
constexpr unsigned int kBookOrUnbook = 0xF000004Eu;
constexpr unsigned int kCommandDetailTuned = 0x10002Bu;
constexpr int kSourceTerrestrial = 113;
constexpr int kEuc = 25, kGb = 3, kPlain = 0;
const char kSpace[] = " ";

// The class's one text buffer: a text stays until the next GetString.
char g_text[4096];
// The booking store's channel type of a result's network.
uint32_t ChannelTypeOf(uint32_t network) { return network == 0 ? 4u : network == 1 ? 8u : network <= 8 ? 9u : 0u; }

const void* Empty(unsigned int* bytes, peloxx::TextEncoding* encoding) { return AnswerText("", 0, kEuc, bytes, encoding); }

// Expects the text already in g_text. The length is held to 4095 because snprintf reports what it
// needed, even when the text was cut; a negative length becomes an empty text.
const void* Formatted(int length, int encoding, unsigned int* bytes, peloxx::TextEncoding* textEncoding) {
  const unsigned int n = length < 0 ? 0u : std::min<unsigned int>(static_cast<unsigned int>(length), sizeof g_text - 1);
  return AnswerText(g_text, n, encoding, bytes, textEncoding);
}

}  // namespace

DAppPSResult::DAppPSResult(peloxx::IDataSlot* slot) : Listening(kCapacity, slot) {}

DAppPSResult::~DAppPSResult() = default;

int DAppPSResult::GetItemCount() { return count_; }

void DAppPSResult::SetInteger(int item, int field, int value) {
  // Checked against the capacity, not the count, because a search must be able to start while
  // there are no results.
  if (item < 0 || item >= kCapacity) return;
  if (field == kSearch) {
    Search(item);
  } else if (field == kSetCurrentSerID && IsResult(value)) {
    // Only a result of the last search can be the current one.
    currentIndex_ = value;
    // A search changes neither the index nor this ID, so a result has to be picked again after
    // each search for both to name the same row.
    currentServiceId_ = store_->results[value].service_id;
  }
}

void DAppPSResult::Search(int item) {
  // With the count at 0 no row is valid until the new results are in.
  count_ = 0;
  AribDateTime today{};
  searchTime_ = EPG_GetCurTimeAndUnimin(&today);
  // The time of day is cleared so that the dates copied from today below stand for whole days.
  today.hour = today.min = today.sec = 0;

  // A missing slot or data set leaves the conditions at 0, and the search still runs.
  int source = 0, large = 0, middle = 0;
  if (peloxx::IDataSlot* slot = peloapp::SlotOf("DataProgramSearch"))
    if (peloxx::IDataSet* conditions = slot->GetDataSet()) {
      source = conditions->GetInteger(0, 0);
      large = conditions->GetInteger(0, 1);
      middle = conditions->GetInteger(0, 2);
    }
  AribDateTime dates[8];
  int dateCount = 0;
  peloxx::IDataSlot* daySlot = peloapp::SlotOf("DataProgramSearchDate");
  peloxx::IDataSet* days = daySlot ? daySlot->GetDataSet() : nullptr;
  for (int i = 0; i < 8 && days; ++i) {
    // Ticked days are packed to the front: ticks on days 0 and 3 fill dates[0] and dates[1] and
    // give a count of 2.
    if (days->GetInteger(i, 1) != 1) continue;
    dates[dateCount] = today;
    ap_epg_getYearMonthDay(&dates[dateCount], i);
    ++dateCount;
  }
  // The application's source is one higher than the condition field: 0 is passed as 1.
  APP_Epg_GetEventByGenre_Date(source + 1, large, middle, dates, dateCount);
  store_ = APP_Epg_GetSearchResult();
  // Held between 0 and the capacity, so 600 hits give 512 rows. A null store gives 0, which keeps
  // ResultAt from using the null pointer.
  count_ = store_ ? std::max(0, std::min<int>(store_->total_sevent_num, kCapacity)) : 0;
  // Names the base class explicitly, since this class's own SetInteger would start the search
  // again.
  DPSResult::SetInteger(item, kSearch, 0);
}

int DAppPSResult::GetInteger(int item, int field) {
  // Fields about the current result need a valid item too, so without results they all answer 0.
  if (!IsResult(item)) return 0;
  switch (field) {
    case kPSIsBook: {
      const EPG_SearchResult* current = Current();
      if (!current) return 0;
      // A programme that has started answers 2 even if booked: with start minute 1000, minute 999
      // gives the booked flag and minute 1000 gives 2.
      return EPG_GetCurTimeAndUnimin(nullptr) >= current->start_time.uniMin ? 2 : current->is_booked;
    }
    case kPSSound:
    case kPSDefinition: {
      EPG_EventBInfo basic{};
      // Describes the current result, not the item; without basic information the sound is 13 and
      // the definition 0.
      const bool ok = APP_EPG_GetEventBasicInfoByPSResultIdx(currentIndex_, &basic) == 0;
      if (field == kPSSound) return ok ? epg::SoundIndex(basic) : 13;
      return ok ? DAppEPGDetail::type2Int32(basic.video_component) : 0;
    }
    // This class refreshes the flag only when the row's title is read, so the icon is as recent as
    // that read.
    case kPSIsBookIcon: return store_->results[item].is_booked;
    default: return 0;
  }
}

void DAppPSResult::MarkBooked(int item, EPG_SearchResult* result) {
  // Cleared first, so a booking removed since the last read loses its mark.
  result->is_booked = 0;
  const TTK_BookRecord* bookings = nullptr;
  const int count = epg::ReadBookings(&bookings);
  for (int i = 0; i < count; ++i) {
    const TTK_BookRecord& b = bookings[i];
    const APTime& s = result->start_time;
    // A booking matches on channel type, three-digit number and start to the minute. The result's
    // network is translated first: 0 is type 4, 1 is type 8, and 2 to 8 are type 9.
    if (b.chan.ChanType != ChannelTypeOf(result->network_type) || b.chan.chan_3digit_num != result->three_digit_num ||
        b.start.year != s.year || b.start.month != s.month || b.start.day != s.day || b.start.hour != s.hour ||
        b.start.min != s.minute)
      continue;
    result->is_booked = 1;
    if (result->network_type == 0) std::printf("\n###############item: %d, book: %d\n", item, 1);
    break;
  }
}

const void* DAppPSResult::GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  g_text[0] = '\0';
  EPG_SearchResult* result = ResultAt(item);
  // Even texts tied to no row, such as the clock, need a valid item and are empty without results.
  if (!result || field < 0 || field > kPSResultTitle) return Empty(bytes, encoding);
  switch (field) {
    case kCNum: {
      static const char kTerrestrial[] = "\xC3\xCF\xBE\xE5";  // 地上
      const uint32_t network = result->network_type;
      const char* prefix = network == 1 ? "BS" : (network == 2 || network == 4 || network == 8) ? "CS" : kTerrestrial;
      const int n = static_cast<int>(result->three_digit_num);
      // On network 1, channel 7 reads "BS007" and channel 42 "BS042".
      int length = std::snprintf(g_text, sizeof g_text, n < 10 ? "%s00%1d" : n < 100 ? "%s0%2d" : "%s%3d", prefix, n);
      if (APP_Input_GetInputSrcID(0) == kSourceTerrestrial) {
        TTK_ChanStruct sharing[13];
        // Goes in as the size of the array and comes back as the number of services found. The
        // branch is added only when at least two share the number, turning "011" into "011-2".
        int count = 13;
        TTK_ChanStruct channel{};
        if (APP_Chan_Get_ServicesBy3DigitNum(0, n, sharing, &count) == 0 && count >= 2 &&
            Corv_Ttk_Chan_Get_ChanByServiceID(network, result->service_id, &channel) == 0)
          length += std::snprintf(g_text + length, sizeof g_text - static_cast<size_t>(length), "-%d", channel.branch_num);
      }
      return Formatted(length, kEuc, bytes, encoding);
    }
    case kName: {
      // One byte more than the size offered below, so a name of the full 200 bytes still ends in
      // NUL.
      std::memset(g_text, 0, 201);
      uint32_t size = 200;
      uint8_t converted = 0;
      if (APP_Chan_GetChanNameByServiceID(result->network_type, result->service_id, g_text, &size, &converted) == -1 ||
          size == 0 || g_text[0] == '\0')
        return AnswerText(kSpace, 1, kEuc, bytes, encoding);
      const int length = static_cast<int>(strnlen(g_text, std::min<size_t>(size, 200)));
      // The flag filled in by the name lookup decides the encoding the text is announced with.
      return Formatted(length, converted ? kEuc : kPlain, bytes, encoding);
    }
    case kPTime: {
      const APTime& s = result->start_time;
      const APTime& e = result->end_time;
      // Reading a time also records its start, which CurrentStart falls back on when there is no
      // current result.
      eventStart_ = DAppEPGDetail::Convert2Unimin(s.year, s.month, s.day, s.hour, s.minute);
      const int length = std::snprintf(g_text, sizeof g_text, "%02d/%02d(%s) %s%02d:%02d-%s%02d:%02d", s.month, s.day,
                                       epg::WeekdayGb(s.week), epg::HalfDayMark(s.hour), epg::HalfDayHour(s.hour),
                                       s.minute, epg::HalfDayMark(e.hour), epg::HalfDayHour(e.hour), e.minute);
      return Formatted(length, kGb, bytes, encoding);
    }
    case kTitle:
    case kPSResultTitle: {
      // Must come before the text is built, because the booked flag decides the indent.
      MarkBooked(item, result);
      epg::TextBuffer out(g_text, sizeof g_text);
      if (field == kPSResultTitle && result->is_booked) out.Append("   ");
      out.AppendBroadcast(result->name, std::min<size_t>(result->name_len, sizeof result->name));
      // A length of 3 is the indent alone, so an empty name still gets a space: one in all when
      // unbooked, four when booked.
      if (out.Length() == 0 || (field == kPSResultTitle && result->is_booked && out.Length() == 3)) out.Append(kSpace);
      return AnswerText(out.Text(), static_cast<unsigned int>(out.Length()), kEuc, bytes, encoding);
    }
    case kPSSerMapNo: {
      const EPG_SearchResult* current = Current();
      const int number = current ? APP_Chan_GetChanNumberByServiceID(static_cast<int>(current->network_type),
                                                                      currentServiceId_)
                                 : 0;
      // No current result and no channel number both show as a single space.
      if (number == 0) return AnswerText(kSpace, 1, kEuc, bytes, encoding);
      return Formatted(std::snprintf(g_text, sizeof g_text, "%d", number), kEuc, bytes, encoding);
    }
    case kPSDetail_String: {
      static EPG_EventExtendInfo info;
      // The record is static and keeps its last content, so it is cleared before each request.
      std::memset(&info, 0, sizeof info);
      epg::TextBuffer out(g_text, sizeof g_text);
      // The first request only tells whether there is a programme to describe; the content passed
      // to Describe comes from the second, made with 2. The item count stays 1 if that one brings
      // none.
      if (APP_EPG_GetEventFullInfoByPSResultIdx(currentIndex_, 1, &info) != 0 || info.item_num == 0) {
        out.Append(epg::kNoProgramme);
      } else {
        std::memset(&info, 0, sizeof info);
        int items = 1;
        if (APP_EPG_GetEventFullInfoByPSResultIdx(currentIndex_, 2, &info) == 0 && info.item_num > 0) items = info.item_num;
        epg::Describe(info, items, false, &out);
      }
      return AnswerText(out.Text(), static_cast<unsigned int>(out.Length()), kEuc, bytes, encoding);
    }
    case kCurrentTime: {
      if (!APP_Time_IsSystemTimeUpdated()) return Formatted(std::snprintf(g_text, sizeof g_text, "--:--"), kGb, bytes, encoding);
      AribDateTime now{};
      APP_Time_GetTime(&now);
      return Formatted(std::snprintf(g_text, sizeof g_text, "%s%02d:%02d", epg::HalfDayMark(now.hour),
                                     epg::HalfDayHour(now.hour), now.min),
                       kGb, bytes, encoding);
    }
    default: return Empty(bytes, encoding);
  }
}

peloxx::IImage* DAppPSResult::GetImage(int, int field) {
  const EPG_SearchResult* current = Current();
  // A service ID of 0 means that no result has been picked yet.
  if (field != kPSSerlogo || currentServiceId_ == 0 || !current) return nullptr;
  peloxx::IImage* logo = peloapp::MakeLogoPicture(
      APP_Input_GetSourceIndexByNetType(static_cast<int>(current->network_type)), currentServiceId_, 2);
  if (!logo) return nullptr;
  // Replaced only once a new logo exists, so a failed request leaves the previous picture held.
  logo_ = logo;
  return logo;
}

int DAppPSResult::OnEvent(unsigned int event, int* result) {
  return epg::OnBookingEvent(event, result, kMayBook, kBookOrUnbook, [this] { return CanBook(); },
                             [this] { BookOrUnbook(); });
}

int DAppPSResult::CanBook() {
  return epg::MayBook(currentServiceId_, CurrentStart(), EPG_GetCurTimeAndUnimin(nullptr));
}

void DAppPSResult::BookOrUnbook() {
  // Item 0 merely passes the row check, as the state is that of the current result. Without
  // results the state is 0, and the null check on Current() below ends the call.
  const int state = GetInteger(0, kPSIsBook);
  if (state == 1) {
    epg::Unbook(currentServiceId_, CurrentStart());
    peloapp::Redraw("DataPSResult");
    return;
  }
  if (state != 0 && state != 2) return;
  const EPG_SearchResult* current = Current();
  if (!current) return;

  static EPG_EventExtendInfo info;
  std::memset(&info, 0, sizeof info);
  EPG_ServiceDetail service{};
  TTK_ChanStruct channel{};
  // The clock is read again, so a programme that starts after the state was taken is tuned rather
  // than booked.
  const int now = EPG_GetCurTimeAndUnimin(nullptr);
  const bool haveInfo = APP_EPG_GetEventFullInfoByPSResultIdx(currentIndex_, 1, &info) == 0;
  const bool haveChannel = Corv_Ttk_Chan_Get_ChanByServiceID(current->network_type, currentServiceId_, &channel) == 0;
  if (haveChannel) {
    char name[32] = {};
    uint8_t valid = 0;
    if (Corv_Ttk_GetChanName(&channel, name, sizeof name, &valid) == 0) {
      // Names travel as a length and bytes, cut to the record's field; if a lookup fails, the
      // length stays 0 from the cleared record.
      service.name_length = static_cast<uint8_t>(strnlen(name, sizeof service.name));
      std::memcpy(service.name, name, service.name_length);
    }
    char provider[32] = {};
    if (Corv_Ttk_GetTSName(&channel, provider, sizeof provider) == 0) {
      service.provider_length = static_cast<uint8_t>(strnlen(provider, sizeof service.provider));
      std::memcpy(service.provider, provider, service.provider_length);
    }
    service.network_type = static_cast<uint8_t>(current->network_type);
    service.three_digit_num = static_cast<uint16_t>(current->three_digit_num);
  }
  // Tuning needs the event information as well as the channel; if either is missing, the list is
  // just redrawn.
  if (haveInfo && haveChannel) {
    if (now >= CurrentStart()) {
      APP_Chan_TuneChan(0, &channel);
      Pelo_AppCommand(kCommandDetailTuned);
      return;
    }
    if (state == 0) epg::UnbookAll();  // the new booking replaces the others
    const int booked = APP_EPG_BookEvent(&service, &info);
    UI_TRACE(1, "Book the event[%d]\n", booked);
  }
  peloapp::Redraw("DataPSResult");
}
