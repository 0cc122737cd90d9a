// The caption PES reader given its input in pieces of every size, as blocks of a long capture or a
// pipe bring it: the packets, the damage counted and the error line are those of the whole input
// read at once, whatever the cuts (the state carried from piece to piece is where a streaming
// reader goes wrong). Intact and damaged streams of a fixture, cut at random and at every offset
// near the damage.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "caption_player.h"
#include "caption_streams.h"
#include "tvtest/tvtest.h"

namespace {

using captiondump::CaptionPes;
using captiondump::PesReader;

struct Read {
  std::vector<CaptionPes> packets;
  captiondump::TsDamage damage;
  std::string error;
  bool whole = false;
};

// The input in pieces of the given sizes (the last one takes the rest).
Read InPieces(PesReader::Kind kind, const std::vector<uint8_t>& input, const std::vector<size_t>& sizes) {
  Read r;
  PesReader reader(kind, -1, &r.damage);
  size_t at = 0;
  for (size_t i = 0; at < input.size() && !reader.Done(); i++) {
    const size_t n = i < sizes.size() ? std::min(sizes[i], input.size() - at) : input.size() - at;
    if (n) std::memcpy(reader.Space(n), input.data() + at, n);
    reader.Take(n, &r.packets);
    at += n;
  }
  r.whole = reader.End(&r.packets, &r.error);
  return r;
}

void ExpectSame(const Read& want, const Read& got) {
  EXPECT_EQ(got.whole, want.whole);
  EXPECT_EQ(got.error, want.error);
  EXPECT_EQ(got.damage.resyncs, want.damage.resyncs);
  EXPECT_EQ(got.damage.skipped_bytes, want.damage.skipped_bytes);
  EXPECT_EQ(got.damage.tail_bytes, want.damage.tail_bytes);
  EXPECT_EQ(got.damage.dropped_pes, want.damage.dropped_pes);
  ASSERT_EQ(got.packets.size(), want.packets.size());
  for (size_t i = 0; i < want.packets.size(); i++) {
    EXPECT_EQ(got.packets[i].pts, want.packets[i].pts) << i;
    EXPECT_TRUE(got.packets[i].packet == want.packets[i].packet) << "packet " << i;
  }
}

TEST(PesReader, PiecesOfEverySizeReadAsTheWholeInput) {
  TV_REQUIRE_FIXTURE(path, "johnoneil-arib/detective_conan_846.es");
  const std::vector<uint8_t> es = tvtest::ReadFile(path);
  const std::vector<uint8_t> ts = captiontest::TsOfEs(es);
  struct Case {
    const char* name;
    PesReader::Kind kind;
    std::vector<uint8_t> input;
    size_t damage_at;  // where the damage is (cuts are also made at every offset around it)
  };
  std::vector<Case> cases;
  cases.push_back({"es", PesReader::Kind::kEs, es, 0});
  {
    std::vector<uint8_t> cut(es.begin(), es.begin() + std::ptrdiff_t(es.size() / 2 + 3));
    cases.push_back({"es cut", PesReader::Kind::kEs, cut, cut.size() - 200});
    std::vector<uint8_t> bad = es;
    bad[es.size() / 3] ^= 0xFF;
    cases.push_back({"es damaged", PesReader::Kind::kEs, bad, es.size() / 3});
  }
  cases.push_back({"ts", PesReader::Kind::kTs, ts, 0});
  {
    std::vector<uint8_t> t = ts;
    t[188 * 30] = 0x46;
    t[188 * 31] = 0;
    t.resize(t.size() - 88);
    cases.push_back({"ts sync lost and cut", PesReader::Kind::kTs, t, 188 * 30});
    t = ts;
    t.insert(t.begin() + 188 * 20 + 100, 50, uint8_t(0x47));
    t.erase(t.begin(), t.begin() + 77);
    cases.push_back({"ts bytes inserted, damaged start", PesReader::Kind::kTs, t, 188 * 20});
    t = ts;
    t.erase(t.begin() + 188 * 40, t.begin() + 188 * 41);
    cases.push_back({"ts packet lost", PesReader::Kind::kTs, t, 188 * 40});
    cases.push_back({"ts of noise", PesReader::Kind::kTs, std::vector<uint8_t>(188 * 20, 0x47), 188 * 10});
  }
  std::mt19937 random(76);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read want = InPieces(c.kind, c.input, {});
    if (c.damage_at == 0) {
      EXPECT_TRUE(want.whole) << want.error;
      EXPECT_GT(want.packets.size(), 100u);
    }
    // Random pieces, from one byte to a few packets.
    for (const size_t largest : {size_t(1), size_t(7), size_t(190), size_t(4000)}) {
      std::vector<size_t> sizes;
      for (size_t sum = 0; sum < c.input.size();) {
        sizes.push_back(1 + random() % largest);
        sum += sizes.back();
      }
      SCOPED_TRACE(largest);
      ExpectSame(want, InPieces(c.kind, c.input, sizes));
    }
    // One cut at every offset of a stretch of 400 bytes around the damage.
    const size_t from = c.damage_at > 200 ? c.damage_at - 200 : 0;
    for (size_t cut = from; cut < from + 400 && cut < c.input.size(); cut++) {
      SCOPED_TRACE(cut);
      ExpectSame(want, InPieces(c.kind, c.input, {cut}));
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
