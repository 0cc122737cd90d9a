// The programme search end to end on the stream generator's shared network: after the 8-day
// schedules of the terrestrial streams are collected, a genre search over the real toolkit (its
// genre index and EIT store) finds exactly the events the generator gave that genre, in start
// order, each with its service's number and its name (the set's conversion to EUC-JP read back by
// iconv against the generator's text).
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "APP_epg.h"
#include "APP_language.h"
#include "epg_network_fixture.h"
#include "iconv_text.h"

namespace {

using epgnet::EpgNetwork;
using epgnet::TuneTerrestrial;
using epgnet::Unimin;

// The text with full-width letters and digits read as ASCII: the generator writes ASCII digits in the
// alphanumeric set, which the set's conversion gives as their full-width forms.
std::u32string Folded(std::u32string text) {
  for (char32_t& c : text)
    if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
  return text;
}

struct Found {
  uint16_t service_id;
  int32_t start, end;
  std::u32string name;
  uint32_t number;
  bool operator<(const Found& o) const {
    return std::tie(start, service_id, end, name, number) < std::tie(o.start, o.service_id, o.end, o.name, o.number);
  }
  bool operator==(const Found& o) const {
    return service_id == o.service_id && start == o.start && end == o.end && name == o.name && number == o.number;
  }
};
std::ostream& operator<<(std::ostream& o, const Found& f) {
  o << std::hex << f.service_id << std::dec << "@" << f.start << "-" << f.end << " #" << f.number << " \"";
  for (char32_t c : f.name) {
    if (c < 0x80) o << static_cast<char>(c);
    else o << "\\u" << std::hex << static_cast<uint32_t>(c) << std::dec;
  }
  return o << "\"";
}

TEST_F(EpgNetwork, AGenreSearchFindsTheGeneratedEventsOfThatGenreInStartOrder) {
  Collect();
  const tsgen::Service& first = terrestrial_[0]->services[0];
  ASSERT_NO_FATAL_FAILURE(TuneTerrestrial(first));
  SetClock(network_.start);
  ap_epg_bind_thread();
  const int32_t now = Unimin(network_.start);

  // The genre the generator used most on the terrestrial services.
  std::map<uint8_t, int> uses;
  for (const tsgen::TransportStream* ts : terrestrial_)
    for (const tsgen::Service& s : ts->services)
      for (const tsgen::Event& e : s.events)
        if (e.genre != 0xFF) uses[e.genre]++;
  ASSERT_FALSE(uses.empty());
  const uint8_t genre =
      std::max_element(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  ASSERT_LT(genre >> 4, 12) << "a genre of 12 or more is searched as 'other'";

  // What the generator made of that genre, for a window [from, to) (to 0: not ended by now).
  auto generated = [&](int32_t from, int32_t to) {
    std::vector<Found> out;
    for (const tsgen::TransportStream* ts : terrestrial_)
      for (const tsgen::Service& s : ts->services)
        for (const tsgen::Event& e : s.events) {
          if (e.genre != genre) continue;
          const int32_t start = Unimin(e.start), end = Unimin(e.start + static_cast<tsgen::JstTime>(e.duration));
          const bool in = to == 0 ? now < end
                                  : (from < end && end <= to) || (from <= start && start < to) ||
                                        (start < from && end >= to);
          if (in) out.push_back({s.id, start, end, Folded(apptest::Decode(e.name, "UTF-8")), seltest::ThreeDigit(*ts, s.id)});
        }
    std::sort(out.begin(), out.end());
    return out;
  };
  // The search's results, checked to be in start order.
  auto found = [&]() {
    std::vector<Found> out;
    const EPG_SearchStore* store = APP_Epg_GetSearchResult();
    for (int i = 0; i < store->total_sevent_num; ++i) {
      EPG_SearchResult r;
      EXPECT_EQ(APP_EPG_GetSearchEvent_byIdx(i, &r), 0);
      if (i > 0) {
        EXPECT_LE(store->results[i - 1].start_time.uniMin, r.start_time.uniMin) << "result " << i;
      }
      EXPECT_EQ(r.network_type, 0u);
      const char* euc = App_lang_converter(r.name, static_cast<int>(r.name_len), 1);
      EXPECT_NE(euc, nullptr);
      out.push_back({r.service_id, r.start_time.uniMin, r.end_time.uniMin,
                     euc ? Folded(apptest::Decode(euc, "EUC-JP")) : U"", r.three_digit_num});
    }
    std::sort(out.begin(), out.end());
    return out;
  };

  AribDateTime days[EPG_SEARCH_DAYS] = {};
  ASSERT_EQ(APP_Epg_GetEventByGenre_Date(3, genre >> 4, genre & 0x0F, days, 0), 0);
  const std::vector<Found> all = generated(0, 0);
  ASSERT_FALSE(all.empty());
  ASSERT_LE(all.size(), static_cast<size_t>(EPG_SEARCH_CAPACITY));
  EXPECT_EQ(found(), all);

  // Tomorrow only: its 24 hours.
  AribDateTime today{};
  EPG_GetCurTimeAndUnimin(&today);
  today.hour = today.min = today.sec = 0;
  days[0] = today;
  ASSERT_EQ(ap_epg_getYearMonthDay(&days[0], 1), 0);
  const int32_t tomorrow = now / 1440 * 1440 + 1440;
  ASSERT_EQ(APP_Epg_GetEventByGenre_Date(3, genre >> 4, genre & 0x0F, days, 1), 0);
  const std::vector<Found> day = generated(tomorrow, tomorrow + 1440);
  ASSERT_FALSE(day.empty());
  EXPECT_EQ(found(), day);
}

}  // namespace
