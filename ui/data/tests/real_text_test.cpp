// Real Japanese text from a broadcast's tables (the TS name and the event names of a capture's
// dump, without the enclosed symbols EUC-JP lacks), in EUC-JP made by iconv: it round-trips through
// the guide's and the search's text fields, and a text cut inside a character still converts
// (Convert2Unicode, encoding 25) to iconv's characters, reading no byte past the cut.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data_set_harness.h"
#include "ozmo.h"
#include "pelo_data/DEPGDetail.h"
#include "pelo_data/DEPGSerlist.h"
#include "pelo_data/DPSResult.h"
#include "tvtest/tvtest.h"

namespace datatest {
namespace {

constexpr auto kEucJp = static_cast<peloxx::TextEncoding>(25);

// `in` converted by iconv; false when iconv cannot convert all of it.
bool Iconv(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buffer(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1) || srcLeft) return false;
  out->assign(buffer.data(), buffer.size() - dstLeft);
  return true;
}

// The UTF-8 text without the characters beyond U+FFFF (the enclosed ideographs of broadcasts).
std::string WithoutSupplementaryCharacters(const std::string& utf8) {
  std::string kept;
  for (size_t k = 0; k < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[k]);
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (n < 4) kept += utf8.substr(k, n);
    k += n;
  }
  return kept;
}

std::vector<uint16_t> Utf16Of(const std::string& euc) {
  std::string utf16;
  EXPECT_TRUE(Iconv("UTF-16LE", "EUC-JP", euc, &utf16));
  std::vector<uint16_t> units(utf16.size() / 2);
  std::memcpy(units.data(), utf16.data(), units.size() * 2);
  return units;
}

// The quoted values after `key` in the dump, each once, in EUC-JP.
std::vector<std::string> QuotedValues(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(key + ": \"");
    if (at == std::string::npos) continue;
    const size_t start = at + key.size() + 3;
    const std::string utf8 = WithoutSupplementaryCharacters(line.substr(start, line.rfind('"') - start));
    std::string euc;
    EXPECT_TRUE(Iconv("EUC-JP", "UTF-8", utf8, &euc)) << utf8;
    bool seen = false;
    for (const std::string& v : values) seen = seen || v == euc;
    if (!seen) values.push_back(euc);
  }
  return values;
}

std::string TextOf(peloxx::IDataSlot& slot, int item, int field, peloxx::TextEncoding* encoding) {
  unsigned int bytes = 0;
  const char* p = static_cast<const char*>(slot.GetString(item, field, &bytes, encoding));
  return std::string(p, bytes);
}

class RealText : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = tvtest::FixturePath("tsduck-test/test-062.tstabdump.txt");
    if (path.empty()) GTEST_SKIP() << "fixture not available";
    tsNames_ = QuotedValues(path, "TS name");
    eventNames_ = QuotedValues(path, "Event name");
    ASSERT_EQ(tsNames_.size(), 1u);
    ASSERT_EQ(eventNames_.size(), 2u);
  }
  std::vector<std::string> tsNames_, eventNames_;
};

TEST_F(RealText, NamesRoundTripThroughTheGuidesAndTheSearchsFields) {
  SlotBench detail("DataEPGDetail"), serlist("DataEPGSerlist"), result("DataPSResult");
  new DEPGDetail(1, &detail.slot());
  new DEPGSerlist(6, &serlist.slot());
  new DPSResult(512, &result.slot());
  struct {
    SlotBench* bench;
    int item, field;
    const std::string* text;
  } rows[] = {
      {&detail, 0, DEPGDetail::kSerName, &tsNames_[0]},     {&serlist, 5, DEPGSerlist::kSerName, &tsNames_[0]},
      {&detail, 0, DEPGDetail::kEventName, &eventNames_[0]}, {&detail, 0, DEPGDetail::kEventName, &eventNames_[1]},
      {&result, 511, DPSResult::kTitle, &eventNames_[0]},    {&result, 511, DPSResult::kTitle, &eventNames_[1]},
  };
  for (const auto& row : rows) {
    peloxx::IDataSlot& slot = row.bench->slot();
    slot.SetString(row.item, row.field, row.text->data(), static_cast<unsigned int>(row.text->size()), kEucJp);
    peloxx::TextEncoding e = peloxx::TextEncodingByte;
    const std::string kept = TextOf(slot, row.item, row.field, &e);
    EXPECT_EQ(kept, *row.text);
    EXPECT_EQ(e, kEucJp);
    std::vector<uint16_t> units(kept.size());
    const int n = Convert2Unicode(kept.data(), e, units.data(), static_cast<unsigned int>(kept.size()));
    units.resize(static_cast<size_t>(n));
    EXPECT_EQ(units, Utf16Of(kept));
  }
}

TEST_F(RealText, ATextCutInsideACharacterConvertsItsWholeCharactersAndNoMore) {
  SlotBench result("DataPSResult");
  new DPSResult(512, &result.slot());
  const std::string& longName = eventNames_[0].size() > eventNames_[1].size() ? eventNames_[0] : eventNames_[1];
  ASSERT_GT(longName.size(), 25u);
  result.slot().SetString(0, DPSResult::kName, longName.data(), static_cast<unsigned int>(longName.size()), kEucJp);
  peloxx::TextEncoding e = peloxx::TextEncodingByte;
  const std::string kept = TextOf(result.slot(), 0, DPSResult::kName, &e);
  ASSERT_EQ(kept, longName.substr(0, 25));
  // Where the whole characters end: the cut falls inside a two-byte character.
  size_t whole = 0;
  while (whole < kept.size()) {
    const size_t n = static_cast<unsigned char>(kept[whole]) >= 0xA1 ? 2 : 1;
    if (whole + n > kept.size()) break;
    whole += n;
  }
  ASSERT_LT(whole, kept.size());
  // The kept bytes in a buffer of exactly their size, so a read past them is caught.
  std::unique_ptr<char[]> exact(new char[kept.size()]);
  std::memcpy(exact.get(), kept.data(), kept.size());
  std::vector<uint16_t> units(kept.size());
  const int n = Convert2Unicode(exact.get(), e, units.data(), static_cast<unsigned int>(kept.size()));
  const std::vector<uint16_t> want = Utf16Of(kept.substr(0, whole));
  ASSERT_GE(n, static_cast<int>(want.size()));
  EXPECT_LE(n, static_cast<int>(want.size()) + 1);
  units.resize(want.size());
  EXPECT_EQ(units, want);
}

}  // namespace
}  // namespace datatest
