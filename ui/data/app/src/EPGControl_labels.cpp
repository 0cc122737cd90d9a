// The labels around the guide grid, written through the description's data slots: the hours beside
// the time axis, the eight dates, the current date and time, the guide's title by network and one
// heading per column (key, three-digit number, name, logo).
#include <cstdio>
#include <cstring>

#include "DAppEPGSerlist.h"
#include "EPGControl.h"
#include "app_globals.h"
#include "app_neighbours.h"
#include "channel_number.h"
#include "corv_ttk_chan.h"
#include "dapp.h"
#include "epg_grid_log.h"
#include "pelo/image.h"
#include "ui_trace.h"

namespace {
// Looks up a named data slot on the root object, writes its fields and, for the hours and dates,
// moves the current item of the matching binding. The title and the clock are two fields of the
// same item of DataDEPGCurSrc. Column headings start from a service index, pass through HeadingOf
// and go to DataEPGSerlist, while logos bypass the slot and are painted into the picture that
// LogoAt returns. UpdateServiceList limits its columns by ser_total, so that count must be current
// before the call.
constexpr int kEucJp = 25;
constexpr int kGb2312 = 3;

// Weekdays 1 Monday to 7 Sunday.
const char* const kWeekdayEucJp[7] = {"\xB7\xEE", "\xB2\xD0", "\xBF\xE5", "\xCC\xDA", "\xB6\xE2", "\xC5\xDA", "\xC6\xFC"};
const char* const kWeekdayGb[7] = {"\xD4\xC2", "\xBB\xF0", "\xCB\xAE", "\xC4\xBE", "\xBD\xF0", "\xCD\xC1", "\xC8\xD5"};
constexpr char kMorningGb[] = "\xCE\xE7\xC7\xB0";    // 午前
constexpr char kAfternoonGb[] = "\xCE\xE7\xE1\xE1";  // 午後

// 番組表（地上デジタル）, 番組表（BSデジタル）, 番組表（CSデジタル）
constexpr char kTitleTerrestrial[] = "\xC8\xD6\xC1\xC8\xC9\xBD\xA1\xCA\xC3\xCF\xBE\xE5\xA5\xC7\xA5\xB8\xA5\xBF\xA5\xEB\xA1\xCB";
constexpr char kTitleBS[] = "\xC8\xD6\xC1\xC8\xC9\xBD\xA1\xCA" "BS" "\xA5\xC7\xA5\xB8\xA5\xBF\xA5\xEB\xA1\xCB";
constexpr char kTitleCS[] = "\xC8\xD6\xC1\xC8\xC9\xBD\xA1\xCA" "CS" "\xA5\xC7\xA5\xB8\xA5\xBF\xA5\xEB\xA1\xCB";
constexpr char kTitleError[] = ":Error";

// A logo heading: 57 x 26 pixels of 32 bits.
constexpr int kLogoWidth = 57, kLogoHeight = 26;
constexpr int kLogoBytes = kLogoWidth * kLogoHeight * 4;
// The application hands at most this many palette indexes.
constexpr int kLogoIndexes = 4096;

// Shared by the whole process, not kept per EPGControl: once it is true, a later object writes no
// hours again.
bool g_hours_filled = false;

// Anything outside 1 to 7 gives a blank, so a bad weekday never indexes past the table; 7 reads
// names[6].
const char* Weekday(const char* const* names, int weekday) {
  return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : " ";
}

// The length passed on is in bytes, not characters, and the encoding must match the table the text
// came from.
void SetText(peloxx::IDataSlot* slot, int item, int field, const char* text, int encoding) {
  slot->SetString(item, field, text, static_cast<unsigned>(std::strlen(text)), static_cast<peloxx::TextEncoding>(encoding));
}
}  // namespace

int EPGControl::UpdateHourLabel(int t) {
  peloxx::IDataSlot* slot = osd ? osd->GetDataSlot("DataEPGHour") : nullptr;
  if (!slot) return 0;
  if (!g_hours_filled) {
    for (int i = 0; i < 24; ++i) slot->SetInteger(i, 0, i);
    g_hours_filled = true;
  }
  int hour = 0, day = 0;
  // For a time before the grid's opening hour this call leaves its outputs alone, so the zeros set
  // above make the label start at hour 0.
  CalHourAndDayIdx(t, &hour, &day);
  if (peloxx::IDataBinding* binding = osd->GetDataBinding("DataEPGHour")) {
    // Works because item i was filled with the number i, so an hour doubles as its own item index.
    binding->SetStartItem(hour);
    const int now = Now();
    // The current hour is marked only while it is the page's first one: with t = 6000, a time of
    // 6059 marks it and 6060 gives -1.
    binding->SetCurrentItem(t <= now && now < t + 60 ? hour : -1);
  }
  return 0;
}

int EPGControl::UpdateDateLabel(int day) {
  if (day >= kDateLabels) GRID_LOG("EEEEEEEEEEEEEEEEE  Something wrong! day_idx = %d!!!\n", day);
  unsigned char t[8] = {};
  APP_Arib_GetTime(t);
  // The year arrives as two bytes, high byte first: 0x07 and 0xE8 make 2024.
  const int year = t[0] << 8 | t[1], month = t[2];
  int mday = t[3], weekday = t[4];
  peloxx::IDataSlot* slot = osd ? osd->GetDataSlot("DataEPGDate") : nullptr;
  for (int item = 0; item < kDateLabels; ++item) {
    char text[32];
    std::snprintf(text, sizeof text, "%d(%s)", mday, Weekday(kWeekdayEucJp, weekday));
    weekday = weekday >= 7 ? 1 : weekday + 1;
    // The month is never advanced: the day goes back to 1 past today's month.
    mday += 1;
    // On 28 February 2023 the 29th fails the check, so item 1 reads day 1; in 2024 the 29th passes
    // and the 30th fails. The weekday advances separately and is not affected.
    if (!IsDayValid(mday, month, year)) mday = 1;
    if (slot) SetText(slot, item, 0, text, kEucJp);
  }
  if (!slot) return 0;
  peloxx::IDataBinding* binding = osd->GetDataBinding("DataEPGDate");
  if (binding) binding->SetCurrentItem(day);
  return 0;
}

int EPGControl::UpdateCurTime() {
  peloxx::IDataSlot* slot = osd ? osd->GetDataSlot("DataDEPGCurSrc") : nullptr;
  if (!slot) return -1;
  AribDateTime t = {};
  char text[64] = " ";
  // When the time cannot be read, the blank set above is still written, which wipes the time shown
  // before.
  if (EPG_GetCurTimeAndUnimin(&t) != -1) {
    const int hour = t.hour;
    // Twelve-hour clock counted from 0: 12:05 prints as afternoon 00:05 and 0:05 as morning 00:05.
    // The words come from the GB tables, so the text must go out as kGb2312.
    std::snprintf(text, sizeof text, "%2d/%2d(%s) %s%02d:%02d", t.month, t.day, Weekday(kWeekdayGb, t.week),
                  hour < 12 ? kMorningGb : kAfternoonGb, hour >= 12 ? hour - 12 : hour, t.min);
  }
  SetText(slot, 0, 2, text, kGb2312);
  return 0;
}

int EPGControl::UpdateSrcPath() {
  const char* title = kTitleError;
  // Sources 2, 3 and 4 share one title; a value outside 0 to 4 keeps the error text.
  switch (EPG_GetCurSource()) {
    case 0: title = kTitleTerrestrial; break;
    case 1: title = kTitleBS; break;
    case 2:
    case 3:
    case 4: title = kTitleCS; break;
    default: break;
  }
  if (peloxx::IDataSlot* slot = osd ? osd->GetDataSlot("DataDEPGCurSrc") : nullptr) SetText(slot, 0, 0, title, kEucJp);
  return 0;
}

int EPGControl::UpdateServiceList(int first) {
  peloxx::IDataSlot* slot = osd ? osd->GetDataSlot("DataEPGSerlist") : nullptr;
  if (!slot) return 0;
  // Stopping at ser_total keeps the wrap below from showing one service in two columns.
  for (int k = 0; EPGPageInfo_.service_num >= 1 && ser_total >= 1 && k < EPGPageInfo_.service_num && k < ser_total;
       ++k) {
    // With 10 services and first = 8, columns 0 to 5 show services 8, 9, 0, 1, 2 and 3.
    const int service = Wrap(k + first);
    EPG_SerInfo info;
    std::memset(&info, 0, sizeof info);
    // A service that cannot be read is skipped, and its column keeps the texts and picture it had.
    if (EPG_GetSerInfoByIndex(service, &info) != 0) {
      GRID_LOG("EEEEEEEEEE   EPG_GetSerInfoByIndex fail! Service_idx = %d, k = %d, ser_toatl = %d\n", service, k,
               ser_total);
      continue;
    }
    // The heading points into info instead of copying the name, so info must live as long as h is
    // used.
    const ServiceHeading h = HeadingOf(info);
    char text[32];
    if (h.remote_key != 0)
      std::snprintf(text, sizeof text, "%d", h.remote_key);
    else
      std::strcpy(text, " ");
    SetText(slot, k, 0, text, kEucJp);

    // The three-digit number; on terrestrial digital with the branch of a shared number.
    TTK_ChanStruct channel;
    std::memset(&channel, 0, sizeof channel);
    // Stays at the plain form unless the lookup below succeeds, since the branch number comes from
    // the channel it fills.
    int source = peloapp::kSourceBS;  // the plain number
    if (APP_Input_GetInputSrcID(0) == peloapp::kSourceTerrestrial) {
      const uint32_t err = Corv_Ttk_Chan_Get_ChanByServiceID(0, static_cast<uint32_t>(h.service_id), &channel);
      if (err == 0) source = peloapp::kSourceTerrestrial;
      UI_TRACE(1, "serInfo.Ser_3_dgt_num = %d, InOutChanNumber = %d, TvErr= %d\n", h.three_digit, channel.branch_num,
               static_cast<int>(err));
    }
    // Must follow the lookup, which fills the same struct: the number shown is the one from the
    // service record.
    channel.chan_3digit_num = static_cast<uint16_t>(h.three_digit);
    peloapp::FormatChannelNumber(text, sizeof text, channel, source, 1);
    SetText(slot, k, 1, text, kEucJp);

    // The name goes out with its own length, already cut to its field by HeadingOf, so it needs no
    // terminating zero.
    slot->SetString(k, 2, h.name, static_cast<unsigned>(h.name_length),
                    static_cast<peloxx::TextEncoding>(h.name_made_here ? 0 : kEucJp));

    // The logo: its indexes must lie inside the application's index buffer, and the picture of
    // the heading must hold it.
    if (h.logo_width < 0 || h.logo_height < 0 || h.logo_width * h.logo_height > kLogoIndexes) {
      // HeadingOf caps both sides at 32767, so the product tested above cannot overflow an int.
      GRID_LOG("logo of %d x %d pixels is larger than its buffer!\n", h.logo_width, h.logo_height);
      continue;
    }
    unsigned int pixels[kLogoBytes / 4] = {};
    const int ret = Index2TrueClr(h.logo, h.logo_width * h.logo_height, h.palette, 1024, peloxx::ColorMode(8), pixels,
                                  kLogoBytes);
    if (ret != 0) {
      GRID_LOG("Index2TrueClr Error!ret = %d\n", ret);
      continue;
    }
    // The area alone is not enough: 114 x 13 is 1482 pixels, as many as 57 x 26, yet twice too
    // wide.
    if (h.logo_width > kLogoWidth || h.logo_height > kLogoHeight) {
      GRID_LOG("logo of %d x %d pixels does not fit its heading!\n", h.logo_width, h.logo_height);
      continue;
    }
    // The heading's picture, painted in place (shown or not yet).
    if (peloxx::IImage* picture = pDAppEPGSerlist ? pDAppEPGSerlist->LogoAt(k) : nullptr) {
      // Clearing the full area first removes the previous service's logo, also where the new one
      // is smaller or has no size.
      picture->ImageClear(peloxx::ColorMode(32), 0, 0, kLogoWidth, kLogoHeight, 0, 0);
      if (h.logo_width > 0 && h.logo_height > 0)
        picture->SetImageData(pixels, static_cast<unsigned>(h.logo_width * 4), 0, 0, static_cast<short>(h.logo_width),
                              static_cast<short>(h.logo_height));
    }
  }
  if (osd) osd->Update(true, false);
  return 0;
}

int EPGControl::Index2TrueClr(const unsigned char* indexes, int count, const unsigned char* palette, int palette_count,
                              peloxx::ColorMode mode, unsigned int* out, int out_bytes) {
  return Index2TrueClr_(indexes, count, palette, palette_count, mode, reinterpret_cast<unsigned char*>(out), out_bytes);
}
