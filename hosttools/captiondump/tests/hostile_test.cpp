// Fifty thousand hostile caption packets through the whole player in this process: the real
// decoder's reception checks, data group and unit decoding, the display walk and the real renderer
// on the simulated board. Damaged copies of real data groups (bytes changed, lengths cut, PES
// lengths past their data) in buffers of their exact size, so a read past an end is seen by the
// sanitizers; real management data now and then keeps statements reaching the display walk.
//
// Bound: once warmed up (the screens, the DRCS store and the pools have taken their shape in the
// first 5,000 packets), the heap in use grows by at most 256 KiB over the next 45,000, no unit
// group stays in the pool and no entry on the display timer. The graphics engine's glyph cache is
// counted apart: damaged text keeps asking for glyphs not seen before (symbols from the fallback
// faces among them), and the cache fills towards its own budget of 512 KiB, which it never passes.
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "caption_player.h"
#include "../../../graphics/src/text_internal.h"
#include "cc_internal.h"
#include "tvtest/tvtest.h"

namespace {

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// Bytes the program has allocated and not freed: the sanitizer's count where it runs, else malloc's.
size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  return mallinfo2().uordblks;
}

TEST(HostileCaptions, FiftyThousandDamagedPacketsGrowNothing) {
  TV_REQUIRE_FIXTURE(path, "johnoneil-arib/aijin.es");
  std::vector<captiondump::CaptionPes> packets;
  std::string error;
  ASSERT_TRUE(captiondump::ReadEs(tvtest::ReadFile(path), &packets, &error)) << error;
  std::vector<size_t> management;
  for (size_t i = 0; i < packets.size(); i++)
    if (((packets[i].packet[12] >> 2) & 0x0F) == 0) management.push_back(i);
  ASSERT_FALSE(management.empty());

  captiondump::Player player;
  captiondump::Player::Options options;
  options.width = 320, options.height = 180;
  ASSERT_TRUE(player.Start(options));
  uint32_t seed = 4711;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  size_t warm = 0, presented = 0;
  for (int n = 0; n < 50000; n++) {
    std::vector<captiondump::Presentation> shown;
    if (n % 50 == 0) {
      player.Feed(size_t(n), packets[management[next() % management.size()]], &shown);
    } else {
      captiondump::CaptionPes pes = packets[next() % packets.size()];
      std::vector<uint8_t>& p = pes.packet;
      // Damage past the PES header: the data group, its units and their lengths.
      for (int k = 1 + next() % 4; k > 0; k--) p[12 + next() % (p.size() - 12)] = uint8_t(next());
      if (next() % 4 == 0) p.resize(12 + next() % (p.size() - 12));  // cut short
      if (next() % 8 == 0) p[5] = uint8_t(next());                      // a PES length past the data
      p.shrink_to_fit();
      player.Feed(size_t(n), pes, &shown);
    }
    presented += shown.size();
    ASSERT_EQ(CcPoolBlocksInUse(CC_TYPE_CAPTION), 0u) << "packet " << n;
    if (n == 5000) warm = HeapInUse() - ozmo::GlyphCacheBytes();
  }
  EXPECT_EQ(CcTimerEntries(CC_TYPE_CAPTION), 0u);
  EXPECT_GT(presented, 1000u) << "the damaged statements should reach the display walk";
  EXPECT_LE(HeapInUse() - ozmo::GlyphCacheBytes(), warm + 256 * 1024);
  EXPECT_LE(ozmo::GlyphCacheBytes(), 512u * 1024);
  player.Stop();
}

}  // namespace
