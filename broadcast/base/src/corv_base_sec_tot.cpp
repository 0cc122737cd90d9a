// TOT handling and the broadcast stack's clock: the TOT filter of the tuned stream, the analysis of
// its time and local time offset, the clock kept as an offset to the platform's wall clock, and the
// ARIB time conversions (MJD with BCD time, BCD durations, minutes since 2000).
//
// The clock holds broadcast time (JST) as seconds counted like UTC: date-time fields go in with
// timegm and come out with gmtime_r, so the JST fields read back are the ones written, whatever
// time zone the platform is set to. The offset is 64 bits wide and kept atomically: it is written
// on the selection task and the toolkit's thread and read from any thread.
#include <time.h>

#include <atomic>
#include <cstring>

#include "base_internal.h"
#include "platform/clock.h"

namespace {

const char kBaseSource[] = "src/corv_base_sec_tot";

std::atomic<int64_t> sSiAribTimeOffset{0};
std::atomic<uint8_t> sSiTotRecieveFlag{0};
std::atomic<int32_t> sPhyChan{-1};

pthread_mutex_t gSiAribTotMut = PTHREAD_MUTEX_INITIALIZER;  // the section buffer and sTotInfo
uint8_t sTotSection[kBaseSectionBuffer];
AribTotInfo sTotInfo;
const AribTotInfo* sTotInfoAddress = &sTotInfo;

int64_t RawSeconds() { return plat::GetClock().WallSeconds(); }

// Broadcast date-time fields to seconds counted like UTC.
int64_t ToSeconds(const AribDateTime& d) {
  struct tm tm = {};
  tm.tm_sec = d.sec;
  tm.tm_min = d.min;
  tm.tm_hour = d.hour;
  tm.tm_mday = d.day;
  tm.tm_mon = d.month - 1;
  tm.tm_year = d.year - 1900;
  tm.tm_wday = d.week;
  return static_cast<int64_t>(timegm(&tm));
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// The time and the first local time offset descriptor of a whole TOT section into `info`; false when
// the section is not whole. Only a Japanese region-0 entry of a descriptor that holds one is taken.
bool Base_TotParseSection(const uint8_t* b, uint32_t size, AribTotInfo* info) {
  const uint32_t length = Base_SectionLength(b, size);
  if (length < 7 || length + 3 > size) return false;
  plat::ByteReader r(b, length + 3 - 4);  // without the CRC
  r.Seek(3);
  r.Copy(info->JST_time, 5);
  const uint16_t loop_length = r.U16() & 0x0FFF;
  BASE_LOG(23, "descLoopLen=%#02x\n", loop_length);
  plat::ByteReader loop = r.Sub(loop_length);
  if (!r.ok()) {
    Base_LogOverflow();
    return true;
  }
  if (loop.remaining() < 2) return true;
  const uint8_t tag = loop.U8();
  const uint8_t dlen = loop.U8();
  plat::ByteReader d = loop.Sub(dlen);
  BASE_LOG(19, "descTag=%#x ,descLen=%#x\n", tag, dlen);
  if (!loop.ok()) {
    Base_LogOverflow();
    return true;
  }
  if (tag != 0x58) return true;
  BASE_LOG(4, "LocalTimeOffsetDesc  descLen=%#x\n", dlen);
  // One region entry: country code, region and polarity, offset, time of change, next offset.
  uint8_t entry[13];
  if (!d.Copy(entry, sizeof entry)) {
    Base_LogOverflow();
    return true;
  }
  BASE_LOG(4, "country_code[0]=%#x,country_code[1]=%#x ,country_code[2]=%#x\n", entry[0], entry[1], entry[2]);
  if (entry[0] != 'J' || entry[1] != 'P' || entry[2] != 'N') {
    BASE_LOG(4, "Err:country_code\n");
    return true;
  }
  std::memcpy(info->country_code, entry, 3);
  BASE_LOG(4, "country_region_id=%d\n", entry[3] >> 2);
  if (entry[3] > 3) {
    BASE_LOG(6, "ERR : country_region\n");
    return true;
  }
  info->country_region_id = 0;
  info->ltod_local_time_offset_polarity = entry[3] & 1;
  std::memcpy(info->ltod_local_time_offset, entry + 4, 2);
  std::memcpy(info->time_of_change, entry + 6, 5);
  std::memcpy(info->next_time_offset, entry + 11, 2);
  return true;
}

extern "C" {

// ------------------------------------------------------------------ conversions

uint32_t _si_Arib_BCDtoDecimal(uint32_t bcd) {
  BASE_LOG(19, "bcd=%#lx\n", static_cast<unsigned long>(bcd));
  const uint32_t one = bcd & 0x0F;
  const uint32_t ten = (bcd >> 4) & 0x0F;
  BASE_LOG(19, "placeOfOne=%d\n", static_cast<int>(one));
  BASE_LOG(19, "placeOfTen=%d\n", static_cast<int>(ten));
  const uint32_t dec = ten * 10 + one;
  BASE_LOG(19, "dec=%d\n", static_cast<int>(dec));
  return dec;
}

int _si_Arib_DurationtoDateTime(const uint8_t* bcd, AribDateTime* t) {
  if (!bcd || !t) return 0;
  BASE_LOG(4, "duration=%ld\n", static_cast<long>((bcd[0] << 16) | (bcd[1] << 8) | bcd[2]));
  t->hour = static_cast<uint8_t>(_si_Arib_BCDtoDecimal(bcd[0]));
  t->min = static_cast<uint8_t>(_si_Arib_BCDtoDecimal(bcd[1]));
  t->sec = static_cast<uint8_t>(_si_Arib_BCDtoDecimal(bcd[2]));
  BASE_LOG(4, "hour=%d,min=%d,second=%d\n", t->hour, t->min, t->sec);
  return 0;
}

int _si_Arib_MJD_JTCtoDateTime(const uint8_t* b, AribDateTime* t) {
  if (!b || !t) return 0;
  const int mjd = (b[0] << 8) | b[1];
  BASE_LOG(19, "mjd=%d, nowtime=%ld\n", mjd, static_cast<long>((b[2] << 16) | (b[3] << 8) | b[4]));
  const int y = static_cast<int>((mjd - 15078.2) / 365.25);
  const int a = static_cast<int>(y * 365.25);
  const int m = static_cast<int>((mjd - 14956.1 - a) / 30.6001);
  const int bb = static_cast<int>(m * 30.6001);
  const int k = (m == 14 || m == 15) ? 1 : 0;
  t->year = static_cast<uint16_t>(y + 1900 + k);
  t->month = static_cast<uint8_t>(m - 1 - 12 * k);
  t->day = static_cast<uint8_t>(mjd - 14956 - a - bb);
  t->week = static_cast<uint8_t>(((mjd + 2) % 7) + 1);
  t->hour = static_cast<uint8_t>(_si_Arib_BCDtoDecimal(b[2]));
  t->min = static_cast<uint8_t>(_si_Arib_BCDtoDecimal(b[3]));
  t->sec = static_cast<uint8_t>(_si_Arib_BCDtoDecimal(b[4]));
  return 0;
}

int32_t _si_Arib_TotConvert_Systime_to_unimin(const AribDateTime* t) {
  if (!t) {
    BASE_LOG(1, "NULL Pointer!!");
    return -1;
  }
  if (t->year < 2000) return -1;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t leaps = 0;
  for (int y = 2000; y < t->year; y++) leaps += IsLeap(y) ? 1 : 0;
  int32_t days = 365 * (t->year - 2000 - leaps) + 366 * leaps;
  for (int m = 1; m < t->month && m <= 12; m++) days += kDays[m - 1] + ((m == 2 && IsLeap(t->year)) ? 1 : 0);
  days += t->day;
  return ((days - 1) * 24 + t->hour) * 60 + t->min;
}

// ------------------------------------------------------------------ the clock

void _si_Arib_TotSetSystemTime(const AribDateTime* t) {
  if (!t) return;
  const int64_t wanted = ToSeconds(*t);
  const int64_t now = RawSeconds();
  if (wanted == -1 || wanted <= now) return;
  sSiAribTimeOffset = wanted - now;
  BASE_LOG(0, "year=%d,month=%d,day=%d,week=%d,hour=%d,min=%d,sec=%d\n", t->year, t->month, t->day, t->week, t->hour,
           t->min, t->sec);
}

void _si_Arib_TotGetSystemSeconds(uint32_t* seconds) {
  if (seconds) *seconds = static_cast<uint32_t>(RawSeconds() + sSiAribTimeOffset.load());
}

void getSystemTime(AribDateTime* t) {
  BASE_LOG(19, "TOT getSystemTime\n");
  if (!t) return;
  const time_t now = static_cast<time_t>(RawSeconds() + sSiAribTimeOffset.load());
  struct tm tm = {};
  gmtime_r(&now, &tm);
  t->year = static_cast<uint16_t>(tm.tm_year + 1900);
  t->month = static_cast<uint8_t>(tm.tm_mon + 1);
  t->day = static_cast<uint8_t>(tm.tm_mday);
  t->hour = static_cast<uint8_t>(tm.tm_hour);
  t->min = static_cast<uint8_t>(tm.tm_min);
  t->sec = static_cast<uint8_t>(tm.tm_sec);
  t->week = static_cast<uint8_t>(tm.tm_wday == 0 ? 7 : tm.tm_wday);
  BASE_LOG(19, "year=%d,month=%d,day=%d,week=%d,hour=%d,min=%d,sec=%d\n", t->year, t->month, t->day, t->week, t->hour,
           t->min, t->sec);
}

int64_t _si_Arib_TotGetTimeOffset(void) { return sSiAribTimeOffset.load(); }

// ------------------------------------------------------------------ the table

int _si_Arib_TotStart(void) {
  sSiTotRecieveFlag = 0;
  BaseFilter f;
  f.desc = SiFilterSpec{0x0014, 0, 0, 0, 1, 0};
  std::memset(&f.pattern, 0, sizeof f.pattern);
  f.pattern.pattern[0] = 0x73;
  f.pattern.equalmask[0] = 0xFF;
  f.pattern.dontcare = 19;
  const int32_t phy = Base_Sel().GetPhysicalChan();
  sPhyChan = phy;
  BASE_LOG(4, "Start TOT sPhyChan=%d\n", phy);
  if (phy == -1) return 0;
  BASE_LOG(19, "PID=%#lx,type=%#x,isCycle=%#lx,onetimeonly=%#lx\n", 0x14UL, 0, 0UL, 0UL);
  const int result = Base_StartFilter(phy, SI_TOT, f);
  if (result != SI_OK) {
    BASE_LOG(6, "TOT Start Filtering Fault\n");
    return 0;
  }
  BASE_LOG(6, "TOT Start Filtering Success\n");
  return 1;
}

int _si_Arib_TotStop(void) {
  if (Corv_Si_Arib_StopSecFilter(SI_TOT) != SI_OK) {
    BASE_LOG(6, "TOT Stop Filtering Fault\n");
    return 0;
  }
  BASE_LOG(7, "TOT Stop Filtering Success\n");
  return 1;
}

int Si_Arib_NotifyTotUpdate(int) {
  uint8_t head[3];
  uint32_t size = 0;
  {
    BaseLock lock(&gSiAribTotMut);
    if (Corv_Si_Arib_GetSectionData(sPhyChan, SI_TOT, 0, sTotSection, sizeof sTotSection, &size) != SI_OK ||
        size < 3) {
      sSiTotRecieveFlag = 0;
      return 0;
    }
    std::memcpy(head, sTotSection, sizeof head);
  }
  const uint32_t length = Base_SectionLength(head, sizeof head);
  BASE_LOG(19, "sectionLen=%#x\n", static_cast<unsigned>(length));
  if (length >= 1 && length <= 1021) {
    sSiTotRecieveFlag = 1;
    Arib_SelMessageSend(MSGTYPE_SEL_TOT, nullptr, 0);
  }
  return 0;
}

int _si_Arib_TotAnalyze(void) {
  BASE_LOG(23, "TOT Start Analyze\n");
  if (!sSiTotRecieveFlag) return 207;
  {
    BaseLock lock(&gSiAribTotMut);
    sTotInfo = AribTotInfo{};
    uint32_t size = 0;
    if (Corv_Si_Arib_GetSectionData(sPhyChan, SI_TOT, 0, sTotSection, sizeof sTotSection, &size) != SI_OK)
      return 202;
    const uint32_t length = Base_SectionLength(sTotSection, size);
    BASE_LOG(23, "sectionLen=%#x\n", static_cast<unsigned>(length));
    // The section must hold the time and the loop length, and lie whole in the copy.
    if (length >= 1022 || size >= 1022 || length < 7 || length + 3 > size) return 203;
    Base_TotParseSection(sTotSection, size, &sTotInfo);
  }
  _si_Arib_TotNotifyApp();
  BASE_LOG(19, "TOT Finish Analyze\n");
  return 0;
}

void _si_Arib_TotNotifyApp(void) {
  AribDateTime d = {};
  {
    BaseLock lock(&gSiAribTotMut);
    _si_Arib_MJD_JTCtoDateTime(sTotInfo.JST_time, &d);
  }
  Corv_Si_Arib_SetCurrentDate(0, d.year, d.month, d.day, d.hour, d.min);
  const int64_t t = ToSeconds(d);
  const int64_t now = RawSeconds();
  BASE_LOG(19, "tot_UTCseconds=%lld,curr_seconds=%lld\n", static_cast<long long>(t), static_cast<long long>(now));
  BASE_LOG(19, "diff_second=%lld\n", static_cast<long long>(t - now));
  sSiAribTimeOffset = t - now;
  // The receivers read the record during the call, on this thread.
  const AribTotInfo* address = sTotInfoAddress;
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_TOT_INDEX, &address);
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_TOT_TIME_INDEX, &address);
}

void _si_Arib_TotGetInfo(AribTotInfo* info) {
  if (!info) return;
  BaseLock lock(&gSiAribTotMut);
  *info = sTotInfo;
}

}  // extern "C"

void Base_TotReset() {
  sSiAribTimeOffset = 0;
  sSiTotRecieveFlag = 0;
  BaseLock lock(&gSiAribTotMut);
  sTotInfo = AribTotInfo{};
}
