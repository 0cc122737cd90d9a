// TOT handling and the time conversions: MJD dates against Python's calendar, minutes since 2000,
// and the clock that follows the broadcast time whatever the platform's time zone.
#include <stdlib.h>
#include <time.h>

#include <string>

#include "base_testutil.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"


namespace basetest {
namespace {

// {MJD, year, month, day, ISO weekday}: made with Python's datetime (date(1858, 11, 17) + MJD days).
// The 16-bit MJD ends on 2038-04-22.
const struct {
  // The regular rows lie 211 days apart, which is 30 weeks and a day, so the weekday moves on by
  // one from row to row. The extra rows cover the end of 1999, the leap days of 2000 and 2004, the
  // day on which signed 32-bit Unix seconds run out with the day after it, and the largest 16-bit
  // value.
  uint16_t mjd;
  int year, month, day, week;
} kMjdTable[] = {
    {0xBB14, 1990, 1, 1, 1},
    {0xBBE7, 1990, 7, 31, 2},
    {0xBCBA, 1991, 2, 27, 3},
    {0xBD8D, 1991, 9, 26, 4},
    {0xBE60, 1992, 4, 24, 5},
    {0xBF33, 1992, 11, 21, 6},
    {0xC006, 1993, 6, 20, 7},
    {0xC0D9, 1994, 1, 17, 1},
    {0xC1AC, 1994, 8, 16, 2},
    {0xC27F, 1995, 3, 15, 3},
    {0xC352, 1995, 10, 12, 4},
    {0xC425, 1996, 5, 10, 5},
    {0xC4F8, 1996, 12, 7, 6},
    {0xC5CB, 1997, 7, 6, 7},
    {0xC69E, 1998, 2, 2, 1},
    {0xC771, 1998, 9, 1, 2},
    {0xC844, 1999, 3, 31, 3},
    {0xC917, 1999, 10, 28, 4},
    {0xC957, 1999, 12, 31, 5},
    {0xC993, 2000, 2, 29, 2},
    {0xC994, 2000, 3, 1, 3},
    {0xC9EA, 2000, 5, 26, 5},
    {0xCABD, 2000, 12, 23, 6},
    {0xCB90, 2001, 7, 22, 7},
    {0xCC63, 2002, 2, 18, 1},
    {0xCD36, 2002, 9, 17, 2},
    {0xCE09, 2003, 4, 16, 3},
    {0xCEDC, 2003, 11, 13, 4},
    {0xCF48, 2004, 2, 29, 7},
    {0xCFAF, 2004, 6, 11, 5},
    {0xD082, 2005, 1, 8, 6},
    {0xD155, 2005, 8, 7, 7},
    {0xD228, 2006, 3, 6, 1},
    {0xD2FB, 2006, 10, 3, 2},
    {0xD3CE, 2007, 5, 2, 3},
    {0xD4A1, 2007, 11, 29, 4},
    {0xD574, 2008, 6, 27, 5},
    {0xD647, 2009, 1, 24, 6},
    {0xD71A, 2009, 8, 23, 7},
    {0xD7ED, 2010, 3, 22, 1},
    {0xD8C0, 2010, 10, 19, 2},
    {0xD993, 2011, 5, 18, 3},
    {0xDA66, 2011, 12, 15, 4},
    {0xDB39, 2012, 7, 13, 5},
    {0xDC0C, 2013, 2, 9, 6},
    {0xDCDF, 2013, 9, 8, 7},
    {0xDDB2, 2014, 4, 7, 1},
    {0xDE85, 2014, 11, 4, 2},
    {0xDF58, 2015, 6, 3, 3},
    {0xE02B, 2015, 12, 31, 4},
    {0xE0FE, 2016, 7, 29, 5},
    {0xE1D1, 2017, 2, 25, 6},
    {0xE2A4, 2017, 9, 24, 7},
    {0xE377, 2018, 4, 23, 1},
    {0xE44A, 2018, 11, 20, 2},
    {0xE51D, 2019, 6, 19, 3},
    {0xE5F0, 2020, 1, 16, 4},
    {0xE6C3, 2020, 8, 14, 5},
    {0xE796, 2021, 3, 13, 6},
    {0xE869, 2021, 10, 10, 7},
    {0xE93C, 2022, 5, 9, 1},
    {0xEA0F, 2022, 12, 6, 2},
    {0xEAE2, 2023, 7, 5, 3},
    {0xEBB5, 2024, 2, 1, 4},
    {0xEC88, 2024, 8, 30, 5},
    {0xED5B, 2025, 3, 29, 6},
    {0xEE2E, 2025, 10, 26, 7},
    {0xEF01, 2026, 5, 25, 1},
    {0xEFD4, 2026, 12, 22, 2},
    {0xF0A7, 2027, 7, 21, 3},
    {0xF17A, 2028, 2, 17, 4},
    {0xF24D, 2028, 9, 15, 5},
    {0xF320, 2029, 4, 14, 6},
    {0xF3F3, 2029, 11, 11, 7},
    {0xF4C6, 2030, 6, 10, 1},
    {0xF599, 2031, 1, 7, 2},
    {0xF66C, 2031, 8, 6, 3},
    {0xF73F, 2032, 3, 4, 4},
    {0xF812, 2032, 10, 1, 5},
    {0xF8E5, 2033, 4, 30, 6},
    {0xF9B8, 2033, 11, 27, 7},
    {0xFA8B, 2034, 6, 26, 1},
    {0xFB5E, 2035, 1, 23, 2},
    {0xFC31, 2035, 8, 22, 3},
    {0xFD04, 2036, 3, 20, 4},
    {0xFDD7, 2036, 10, 17, 5},
    {0xFEAA, 2037, 5, 16, 6},
    {0xFF7D, 2037, 12, 13, 7},
    {0xFFA2, 2038, 1, 19, 2},
    {0xFFA3, 2038, 1, 20, 3},
    {0xFFFF, 2038, 4, 22, 4}
    };

// {year, month, day, hour, minute, minutes since 2000-01-01}: made with Python's datetime.
const struct {
  // The regular rows are 476957 minutes apart (331 days, 5 hours and 17 minutes), which varies
  // month, day, hour and minute together. The last rows test that 2100 is no leap year: from 28
  // February 12:00 to 1 March 00:01 there are only 721 minutes.
  int year, month, day, hour, minute;
  int32_t minutes;
} kMinuteTable[] = {
    {2000, 1, 1, 0, 0, 0},
    {2000, 1, 1, 7, 13, 433},
    {2000, 2, 29, 23, 59, 86399},
    {2000, 11, 27, 12, 30, 477390},
    {2001, 10, 24, 17, 47, 954347},
    {2002, 9, 20, 23, 4, 1431304},
    {2003, 8, 18, 4, 21, 1908261},
    {2004, 7, 14, 9, 38, 2385218},
    {2005, 6, 10, 14, 55, 2862175},
    {2006, 5, 7, 20, 12, 3339132},
    {2007, 4, 4, 1, 29, 3816089},
    {2008, 2, 29, 6, 46, 4293046},
    {2009, 1, 25, 12, 3, 4770003},
    {2009, 12, 22, 17, 20, 5246960},
    {2010, 11, 18, 22, 37, 5723917},
    {2011, 10, 16, 3, 54, 6200874},
    {2012, 9, 11, 9, 11, 6677831},
    {2013, 8, 8, 14, 28, 7154788},
    {2014, 7, 5, 19, 45, 7631745},
    {2015, 6, 2, 1, 2, 8108702},
    {2016, 4, 28, 6, 19, 8585659},
    {2017, 3, 25, 11, 36, 9062616},
    {2018, 2, 19, 16, 53, 9539573},
    {2019, 1, 16, 22, 10, 10016530},
    {2019, 12, 14, 3, 27, 10493487},
    {2020, 11, 9, 8, 44, 10970444},
    {2021, 10, 6, 14, 1, 11447401},
    {2022, 9, 2, 19, 18, 11924358},
    {2023, 7, 31, 0, 35, 12401315},
    {2024, 6, 26, 5, 52, 12878272},
    {2025, 5, 23, 11, 9, 13355229},
    {2026, 4, 19, 16, 26, 13832186},
    {2027, 3, 16, 21, 43, 14309143},
    {2028, 2, 11, 3, 0, 14786100},
    {2029, 1, 7, 8, 17, 15263057},
    {2029, 12, 4, 13, 34, 15740014},
    {2030, 10, 31, 18, 51, 16216971},
    {2031, 9, 28, 0, 8, 16693928},
    {2032, 8, 24, 5, 25, 17170885},
    {2033, 7, 21, 10, 42, 17647842},
    {2034, 6, 17, 15, 59, 18124799},
    {2035, 5, 14, 21, 16, 18601756},
    {2036, 4, 10, 2, 33, 19078713},
    {2037, 3, 7, 7, 50, 19555670},
    {2038, 2, 1, 13, 7, 20032627},
    {2038, 12, 29, 18, 24, 20509584},
    {2039, 11, 25, 23, 41, 20986541},
    {2040, 10, 22, 4, 58, 21463498},
    {2041, 9, 18, 10, 15, 21940455},
    {2042, 8, 15, 15, 32, 22417412},
    {2043, 7, 12, 20, 49, 22894369},
    {2044, 6, 8, 2, 6, 23371326},
    {2045, 5, 5, 7, 23, 23848283},
    {2046, 4, 1, 12, 40, 24325240},
    {2047, 2, 26, 17, 57, 24802197},
    {2048, 1, 23, 23, 14, 25279154},
    {2048, 12, 20, 4, 31, 25756111},
    {2049, 11, 16, 9, 48, 26233068},
    {2050, 10, 13, 15, 5, 26710025},
    {2051, 9, 9, 20, 22, 27186982},
    {2052, 8, 6, 1, 39, 27663939},
    {2053, 7, 3, 6, 56, 28140896},
    {2054, 5, 30, 12, 13, 28617853},
    {2055, 4, 26, 17, 30, 29094810},
    {2056, 3, 22, 22, 47, 29571767},
    {2057, 2, 17, 4, 4, 30048724},
    {2058, 1, 14, 9, 21, 30525681},
    {2058, 12, 11, 14, 38, 31002638},
    {2059, 11, 7, 19, 55, 31479595},
    {2060, 10, 4, 1, 12, 31956552},
    {2061, 8, 31, 6, 29, 32433509},
    {2062, 7, 28, 11, 46, 32910466},
    {2063, 6, 24, 17, 3, 33387423},
    {2064, 5, 20, 22, 20, 33864380},
    {2065, 4, 17, 3, 37, 34341337},
    {2066, 3, 14, 8, 54, 34818294},
    {2067, 2, 8, 14, 11, 35295251},
    {2068, 1, 5, 19, 28, 35772208},
    {2068, 12, 2, 0, 45, 36249165},
    {2069, 10, 29, 6, 2, 36726122},
    {2070, 9, 25, 11, 19, 37203079},
    {2071, 8, 22, 16, 36, 37680036},
    {2072, 7, 18, 21, 53, 38156993},
    {2073, 6, 15, 3, 10, 38633950},
    {2074, 5, 12, 8, 27, 39110907},
    {2075, 4, 8, 13, 44, 39587864},
    {2076, 3, 4, 19, 1, 40064821},
    {2077, 1, 30, 0, 18, 40541778},
    {2077, 12, 27, 5, 35, 41018735},
    {2078, 11, 23, 10, 52, 41495692},
    {2079, 10, 20, 16, 9, 41972649},
    {2080, 9, 15, 21, 26, 42449606},
    {2081, 8, 13, 2, 43, 42926563},
    {2082, 7, 10, 8, 0, 43403520},
    {2083, 6, 6, 13, 17, 43880477},
    {2084, 5, 2, 18, 34, 44357434},
    {2085, 3, 29, 23, 51, 44834391},
    {2086, 2, 24, 5, 8, 45311348},
    {2087, 1, 21, 10, 25, 45788305},
    {2087, 12, 18, 15, 42, 46265262},
    {2088, 11, 13, 20, 59, 46742219},
    {2089, 10, 11, 2, 16, 47219176},
    {2090, 9, 7, 7, 33, 47696133},
    {2091, 8, 4, 12, 50, 48173090},
    {2092, 6, 30, 18, 7, 48650047},
    {2093, 5, 27, 23, 24, 49127004},
    {2094, 4, 24, 4, 41, 49603961},
    {2095, 3, 21, 9, 58, 50080918},
    {2096, 2, 15, 15, 15, 50557875},
    {2097, 1, 11, 20, 32, 51034832},
    {2097, 12, 9, 1, 49, 51511789},
    {2098, 11, 5, 7, 6, 51988746},
    {2099, 10, 2, 12, 23, 52465703},
    {2100, 2, 28, 12, 0, 52680240},
    {2100, 3, 1, 0, 1, 52680961},
    {2100, 8, 29, 17, 40, 52942660},
    {2100, 12, 31, 23, 59, 53121599}
    };

TEST(TimeConversion, MjdDatesAgreeWithPythonsCalendar) {
  for (const auto& row : kMjdTable) {
    // The date is two bytes, high byte first, and the time three BCD bytes, so 0x23 0x59 0x58 must
    // come out as 23:59:58 and not as the binary values 35, 89 and 88.
    const uint8_t b[5] = {static_cast<uint8_t>(row.mjd >> 8), static_cast<uint8_t>(row.mjd), 0x23, 0x59, 0x58};
    AribDateTime t = {};
    ASSERT_EQ(_si_Arib_MJD_JTCtoDateTime(b, &t), 0);
    EXPECT_EQ(t.year, row.year) << "MJD " << row.mjd;
    EXPECT_EQ(t.month, row.month) << "MJD " << row.mjd;
    EXPECT_EQ(t.day, row.day) << "MJD " << row.mjd;
    EXPECT_EQ(t.week, row.week) << "MJD " << row.mjd;
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.min, 59);
    EXPECT_EQ(t.sec, 58);
  }
}

TEST(TimeConversion, BroadcastExamples) {
  // 0xC079 is day 49273, 13 October 1993. The other two cases are neighbouring days, 0xD4FD and
  // 0xD4FE, where the date has to pass through 29 February 2008 before it reaches March.
  const struct {
    uint8_t b[5];
    int year, month, day, week, hour, min, sec;
  } cases[] = {
      {{0xC0, 0x79, 0x12, 0x45, 0x00}, 1993, 10, 13, 3, 12, 45, 0},
      {{0xD4, 0xFD, 0x00, 0x00, 0x00}, 2008, 2, 29, 5, 0, 0, 0},
      {{0xD4, 0xFE, 0x00, 0x00, 0x00}, 2008, 3, 1, 6, 0, 0, 0},
  };
  for (const auto& c : cases) {
    AribDateTime t = {};
    _si_Arib_MJD_JTCtoDateTime(c.b, &t);
    // Comparing all seven fields as one vector makes a failure print the whole date and time
    // instead of a single wrong field.
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.week, t.hour, t.min, t.sec}),
              (std::vector<int>{c.year, c.month, c.day, c.week, c.hour, c.min, c.sec}));
  }
}

TEST(TimeConversion, MinutesSince2000) {
  // The expected values can be checked by hand: 1 March 2000 is 31 + 29 = 60 days, or 86400
  // minutes, and 1 January 2001 is 366 days, or 527040. The minute before 2000 gives -1, so the
  // count is signed and runs on below zero.
  const struct {
    int year, month, day, hour, min;
    int32_t minutes;
  } cases[] = {{2000, 1, 1, 0, 0, 0},        {2000, 1, 2, 0, 0, 1440},      {2000, 3, 1, 0, 0, 86400},
               {2001, 1, 1, 0, 0, 527040},   {2009, 1, 1, 0, 0, 4734720},   {1999, 12, 31, 23, 59, -1}};
  for (const auto& c : cases) {
    // The fields go in as year, month, day, week, hour, minute, second. The 59 seconds must be
    // dropped and not rounded up to a further minute.
    AribDateTime t = {static_cast<uint16_t>(c.year), static_cast<uint8_t>(c.month), static_cast<uint8_t>(c.day), 1,
                      static_cast<uint8_t>(c.hour), static_cast<uint8_t>(c.min), 59};
    EXPECT_EQ(_si_Arib_TotConvert_Systime_to_unimin(&t), c.minutes) << c.year << "-" << c.month << "-" << c.day;
  }
  for (const auto& row : kMinuteTable) {
    // The weekday is 0 here and 1 in the loop above; the result depends on neither, as it is
    // worked out from the date alone.
    AribDateTime t = {static_cast<uint16_t>(row.year), static_cast<uint8_t>(row.month), static_cast<uint8_t>(row.day),
                      0, static_cast<uint8_t>(row.hour), static_cast<uint8_t>(row.minute), 0};
    EXPECT_EQ(_si_Arib_TotConvert_Systime_to_unimin(&t), row.minutes)
        << row.year << "-" << row.month << "-" << row.day << " " << row.hour << ":" << row.minute;
  }
  // A null time gives the same -1 as 1999-12-31 23:59, so a caller cannot tell the two apart by
  // the result.
  EXPECT_EQ(_si_Arib_TotConvert_Systime_to_unimin(nullptr), -1);
}

TEST(TimeConversion, BcdValuesAndDurations) {
  // Each half byte is one decimal digit: 5 * 10 + 9 = 59. In 0x123 the 1 lies above the low byte
  // and is ignored, which leaves 23.
  EXPECT_EQ(_si_Arib_BCDtoDecimal(0x59), 59u);
  EXPECT_EQ(_si_Arib_BCDtoDecimal(0x123), 23u) << "only the low byte";
  AribDateTime t = {};
  // A duration has no date, so the year is set beforehand to show that the conversion writes only
  // the time fields.
  t.year = 2011;
  const uint8_t d[3] = {0x01, 0x30, 0x00};
  EXPECT_EQ(_si_Arib_DurationtoDateTime(d, &t), 0);
  EXPECT_EQ(t.hour, 1);
  EXPECT_EQ(t.min, 30);
  EXPECT_EQ(t.sec, 0);
  EXPECT_EQ(t.year, 2011) << "untouched";
}

// A TOT section: the JST time and a descriptor loop, with its CRC.
Bytes Tot(const uint8_t jst[5], const Bytes& descriptors) {
  // The two zero bytes hold the place of the section length, which is known only once the
  // descriptors are in.
  Bytes s = {0x73, 0, 0};
  s.insert(s.end(), jst, jst + 5);
  // The loop length has 12 bits: its upper four share a byte with reserved bits, which are sent as
  // ones.
  s.push_back(static_cast<uint8_t>(0xF0 | (descriptors.size() >> 8)));
  s.push_back(static_cast<uint8_t>(descriptors.size()));
  s.insert(s.end(), descriptors.begin(), descriptors.end());
  // The section length counts what follows its own field, so the first 3 bytes are left out and
  // the 4 CRC bytes, not yet appended, are added. Without descriptors that is 10 - 3 + 4 = 11.
  const size_t length = s.size() - 3 + 4;
  s[1] = static_cast<uint8_t>(0x30 | (length >> 8));
  s[2] = static_cast<uint8_t>(length);
  // The CRC also covers the length bytes, so it can be computed only after they are filled in. It
  // is appended with its highest byte first.
  const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
  return s;
}

// A Japanese local time offset entry (region 0, polarity 0, offset +09:00, change 2008-03-01).
Bytes LocalTimeOffset(const char* country = "JPN", uint8_t region_byte = 0x02) {
  // The length 13 is 3 bytes of country, 1 of region, 2 of offset, 5 for the time of change and 2
  // for the next offset. The region byte holds the region in its upper six bits and the polarity
  // in the lowest, so 0x02 is region 0 and 0x06 region 1. The change falls on 0xD4FE at 01:02:03,
  // and the next offset is 10:00.
  return {0x58, 13, static_cast<uint8_t>(country[0]), static_cast<uint8_t>(country[1]), static_cast<uint8_t>(country[2]),
          region_byte, 0x09, 0x00, 0xD4, 0xFE, 0x01, 0x02, 0x03, 0x10, 0x00};
}

// Sets TZ for the scope and restores the old value.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    // The old value is copied before setenv(), which may invalidate the string getenv() returned.
    // had_ keeps an unset TZ apart from an empty one, as the two must be restored differently.
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    // The C library may keep using the zone it read earlier, so it is told to read TZ again, both
    // here and when the old value comes back.
    tzset();
  }
  ~ScopedTz() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class TotTest : public ::testing::Test {
 protected:
  TotTest() {
    InstallSelection();
    board_.reset(new BaseBoard());
    RegisterToolkit();
    // The arrival is called by the test, not by the SI callback thread.
    Corv_Arib_SiDestroyCallback(SI_CB_TOT);
  }
  ~TotTest() override {
    // Runs after every test, including those that never started the TOT handling or have already
    // stopped it, so stopping has to be harmless in any state. The final reset keeps one test's
    // broadcast time out of the next.
    _si_Arib_TotStop();
    board_.reset();
    Base_TotReset();
  }
  // Delivers a TOT and runs what the selection task does with it; the analysis result, or -1 when
  // nothing was posted.
  int Receive(const Bytes& tot) {
    // The section is put on PID 0x0014 before its arrival is reported, so it is there when the
    // handling looks for it. The arrival only posts a message; the analysis runs below on the
    // test's thread, where its result can be returned.
    board_->Inject(0x0014, tot);
    Si_Arib_NotifyTotUpdate(SI_TOT);
    std::vector<int32_t> types = Types(Drain(SEL_MS_QID));
    // -1 means that the arrival posted nothing, which keeps it apart from the results of the
    // analysis itself.
    if (types.empty()) return -1;
    EXPECT_EQ(types, (std::vector<int32_t>{MSGTYPE_SEL_TOT}));
    return _si_Arib_TotAnalyze();
  }

  ManualTime clock_;
  std::unique_ptr<BaseBoard> board_;
};

TEST_F(TotTest, TheClockFollowsTheTotInEveryTimeZone) {
  const uint8_t jst[5] = {0xD4, 0xFD, 0x23, 0x59, 0x30};  // 2008-02-29 23:59:30, a Friday
  // The zones lie at, ahead of and behind UTC. Code that passed the broadcast time through the
  // platform's local time would be hours off in at least one of them.
  for (const char* tz : {"UTC", "Asia/Tokyo", "America/New_York"}) {
    ScopedTz zone(tz);
    // The time and the recorded events are cleared for each zone; otherwise a zone could pass on
    // the time left by the one before, and the event counts below would grow beyond 1.
    Base_TotReset();
    g_events.Clear();
    ASSERT_EQ(_si_Arib_TotStart(), 1);
    ASSERT_EQ(Receive(Tot(jst, LocalTimeOffset())), 0) << tz;
    AribDateTime now = {};
    getSystemTime(&now);
    EXPECT_EQ((std::vector<int>{now.year, now.month, now.day, now.week, now.hour, now.min, now.sec}),
              (std::vector<int>{2008, 2, 29, 5, 23, 59, 30}))
        << tz;
    // 31 seconds after 23:59:30 is 00:00:01, so this one step crosses midnight, the leap day and
    // the month, and the weekday goes from 5 to 6.
    clock_->AdvanceMs(31000);
    getSystemTime(&now);
    EXPECT_EQ((std::vector<int>{now.year, now.month, now.day, now.week, now.hour, now.min, now.sec}),
              (std::vector<int>{2008, 3, 1, 6, 0, 0, 1}))
        << tz << ": the clock runs on from the TOT";
    SiDate date = {};
    // The running clock is already in March, yet this date still reads 29 February 23:59: it gives
    // the time of the last TOT and does not advance with the clock.
    Corv_Si_Arib_GetCurrentDate(&date);
    EXPECT_EQ((std::vector<int>{date.year, date.month, date.day, date.hour, date.minute}),
              (std::vector<int>{2008, 2, 29, 23, 59}));
    ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFY_TOT_INDEX), 1u);
    ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFY_TOT_TIME_INDEX), 1u);
    AribTotInfo info = {};
    _si_Arib_TotGetInfo(&info);
    EXPECT_EQ(Bytes(info.JST_time, info.JST_time + 5), Bytes(jst, jst + 5));
    EXPECT_EQ(Bytes(info.country_code, info.country_code + 3), (Bytes{'J', 'P', 'N'}));
    EXPECT_EQ(Bytes(info.time_of_change, info.time_of_change + 5), (Bytes{0xD4, 0xFE, 0x01, 0x02, 0x03}));
    EXPECT_EQ(info.ltod_local_time_offset[0], 0x09);
    EXPECT_EQ(info.next_time_offset[0], 0x10);
    // Stopped inside the loop because the next zone starts the handling again and expects that
    // start to return 1.
    ASSERT_EQ(_si_Arib_TotStop(), 1);
  }
}

TEST_F(TotTest, EventsCarryTheAddressOfTheRecord) {
  std::vector<uint8_t> seen;
  // The callback captures nothing, so it cannot name the local vector; a static pointer can be
  // used inside it without a capture.
  static std::vector<uint8_t>* sink;
  sink = &seen;
  Corv_Arib_BaseRegistercallback([](uint32_t event, void* data) -> int32_t {
    if (event == TV_ARIB_NOTIFY_TOT_INDEX || event == TV_ARIB_NOTIFY_TOT_TIME_INDEX) {
      // The event data is the address of a pointer to the record, not the record itself, so one
      // dereference is needed before the fields can be read.
      const AribTotInfo* info = *static_cast<AribTotInfo* const*>(data);
      sink->insert(sink->end(), info->JST_time, info->JST_time + 5);
    }
    return 0;
  });
  const uint8_t jst[5] = {0xC0, 0x79, 0x12, 0x45, 0x00};
  ASSERT_EQ(_si_Arib_TotStart(), 1);
  ASSERT_EQ(Receive(Tot(jst, {})), 0);
  // The five time bytes appear twice because both events are sent for one TOT, and the new time is
  // already in the record at the first of them.
  EXPECT_EQ(seen, (Bytes{0xC0, 0x79, 0x12, 0x45, 0x00, 0xC0, 0x79, 0x12, 0x45, 0x00}));
}

TEST_F(TotTest, OnlyAJapaneseRegionZeroFirstDescriptorIsTaken) {
  const uint8_t jst[5] = {0xD4, 0xFD, 0x12, 0x00, 0x00};
  // The accepted case comes first on purpose of the order: the refused ones after it then also
  // show that offset data from an earlier TOT does not stay in the record.
  const struct {
    const char* what;
    Bytes descriptors;
    bool taken;
  } cases[] = {
      {"first descriptor", LocalTimeOffset(), true},
      {"second descriptor", [] {
         Bytes d = {0x40, 1, 0x41};
         Bytes l = LocalTimeOffset();
         d.insert(d.end(), l.begin(), l.end());
         return d;
       }(), false},
      {"another country", LocalTimeOffset("KOR"), false},
      {"region 1", LocalTimeOffset("JPN", 0x06), false},
      {"a short descriptor", Bytes{0x58, 4, 'J', 'P', 'N', 0x02}, false},
  };
  ASSERT_EQ(_si_Arib_TotStart(), 1);
  for (const auto& c : cases) {
    // A descriptor that is not taken is no error: the analysis still returns 0 and applies the
    // time, and only the offset fields stay zero.
    ASSERT_EQ(Receive(Tot(jst, c.descriptors)), 0) << c.what;
    AribTotInfo info = {};
    _si_Arib_TotGetInfo(&info);
    EXPECT_EQ(info.time_of_change[0], c.taken ? 0xD4 : 0) << c.what;
    EXPECT_EQ(Bytes(info.JST_time, info.JST_time + 5), Bytes(jst, jst + 5)) << c.what << ": the time is applied";
  }
}

TEST_F(TotTest, NothingReceivedIsReported) {
  // The analysis is called directly, since Receive() would return -1 before reaching it when no
  // message is posted.
  EXPECT_EQ(_si_Arib_TotAnalyze(), 207);
}

TEST_F(TotTest, AnEarlierTimeIsNotSetButTheNextTotSetsIt) {
  // The offset is compared instead of the time read back, because an unchanged offset proves that
  // the call left the clock alone.
  const int64_t before = _si_Arib_TotGetTimeOffset();
  AribDateTime early = {2005, 1, 1, 6, 0, 0, 0};
  _si_Arib_TotSetSystemTime(&early);
  EXPECT_EQ(_si_Arib_TotGetTimeOffset(), before);
  AribDateTime later = {2030, 1, 1, 2, 0, 0, 0};
  _si_Arib_TotSetSystemTime(&later);
  AribDateTime now = {};
  getSystemTime(&now);
  EXPECT_EQ((std::vector<int>{now.year, now.month, now.day, now.week}), (std::vector<int>{2030, 1, 1, 2}));
  const uint8_t jst[5] = {0xD4, 0xFD, 0x00, 0x00, 0x00};  // 2008: before the raw clock
  ASSERT_EQ(_si_Arib_TotStart(), 1);
  // The clock stands in 2030 by now, so this TOT moves it back by 22 years. The refusal of earlier
  // times applies to _si_Arib_TotSetSystemTime() and not to a received TOT.
  ASSERT_EQ(Receive(Tot(jst, {})), 0);
  getSystemTime(&now);
  EXPECT_EQ((std::vector<int>{now.year, now.month, now.day}), (std::vector<int>{2008, 2, 29}));
  uint32_t seconds = 0;
  _si_Arib_TotGetSystemSeconds(&seconds);
  // 1204243200 is 13938 days of 86400 seconds. Added to 40587, the MJD of 1970-01-01, that gives
  // 54525, which is the 0xD4FD sent above; no nine hours are taken off for Japanese time.
  EXPECT_EQ(seconds, 1204243200u) << "2008-02-29 00:00:00 counted like UTC";
}

TEST_F(TotTest, SundayIsSevenAndMondayOne) {
  // 6 January 2030 is a Sunday, the day that C's tm_wday counts as 0 and that has to be reported
  // here as 7.
  AribDateTime sunday = {2030, 1, 6, 7, 12, 0, 0};
  _si_Arib_TotSetSystemTime(&sunday);
  AribDateTime now = {};
  getSystemTime(&now);
  EXPECT_EQ(now.week, 7);
  // Exactly one day later the weekday must wrap from 7 to 1. It can only come from the advanced
  // clock, as the time passed in said 7.
  clock_->AdvanceMs(24u * 3600u * 1000u);
  getSystemTime(&now);
  EXPECT_EQ(now.week, 1);
}

}  // namespace
}  // namespace basetest
