// The dirty-rectangle manager against a plain model: a mask with one flag per pixel.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pelo/dirty.h"

namespace {

using peloxx::DirtyManager;
using peloxx::DirtyRect;

DirtyRect R(int x1, int y1, int x2, int y2) {
  return DirtyRect{short(x1), short(y1), short(x2), short(y2)};
}

// The pieces Handle hands out.
class Pieces : public peloxx::IDirtyRectHandler {
 public:
  void HandleRect(const DirtyRect& piece) override { list.push_back(piece); }
  std::vector<DirtyRect> list;
};

std::vector<DirtyRect> Handle(const DirtyManager& dm, const DirtyRect& r) {
  Pieces p;
  dm.Handle(r, &p);
  return p.list;
}

// One flag per pixel of the scene.
struct Mask {
  Mask(int w, int h) : width(w), height(h), bits(size_t(w) * h, 0) {}
  void Add(const DirtyRect& r) {
    for (int y = std::max<int>(r.y1, 0); y < std::min<int>(r.y2, height); y++)
      for (int x = std::max<int>(r.x1, 0); x < std::min<int>(r.x2, width); x++) bits[size_t(y) * width + x] = 1;
  }
  bool Any(const DirtyRect& r) const {
    for (int y = std::max<int>(r.y1, 0); y < std::min<int>(r.y2, height); y++)
      for (int x = std::max<int>(r.x1, 0); x < std::min<int>(r.x2, width); x++)
        if (bits[size_t(y) * width + x]) return true;
    return false;
  }
  int width, height;
  std::vector<uint8_t> bits;
};

// Handle's pieces of the whole scene are disjoint and cover exactly the model's dirty pixels.
void ExpectExactUnion(const DirtyManager& dm, const Mask& model) {
  std::vector<uint8_t> seen(model.bits.size(), 0);
  for (const DirtyRect& p : Handle(dm, R(0, 0, model.width, model.height))) {
    ASSERT_FALSE(p.IsEmpty());
    for (int y = p.y1; y < p.y2; y++)
      for (int x = p.x1; x < p.x2; x++) {
        ASSERT_EQ(seen[size_t(y) * model.width + x], 0) << "pieces overlap at " << x << "," << y;
        seen[size_t(y) * model.width + x] = 1;
      }
  }
  ASSERT_EQ(seen, model.bits);
}

TEST(DirtyManager, RandomRectanglesGiveDisjointPiecesCoveringTheirUnion) {
  std::mt19937 rng(34);
  for (int round = 0; round < 60; round++) {
    const int w = 40 + int(rng() % 200), h = 30 + int(rng() % 120);
    DirtyManager dm(static_cast<unsigned short>(w), static_cast<unsigned short>(h));
    Mask model(w, h);
    const int count = 1 + int(rng() % 12);
    for (int i = 0; i < count; i++) {
      // Some rectangles reach past the scene, some are empty or inverted.
      const int x1 = int(rng() % (w + 20)) - 10, y1 = int(rng() % (h + 20)) - 10;
      const DirtyRect r = R(x1, y1, x1 + int(rng() % 60) - 5, y1 + int(rng() % 40) - 5);
      dm.Add(r);
      model.Add(r);
    }
    ExpectExactUnion(dm, model);
    // Check agrees with the model for any rectangle that lies inside the clip.
    for (int i = 0; i < 40; i++) {
      const int x1 = int(rng() % w), y1 = int(rng() % h);
      const DirtyRect r = R(x1, y1, x1 + 1 + int(rng() % 30), y1 + 1 + int(rng() % 30));
      EXPECT_EQ(dm.Check(r, R(0, 0, w, h)), model.Any(r)) << round << ": " << r.x1 << "," << r.y1;
    }
    // A piece asked for inside any rectangle stays inside it.
    const DirtyRect part = R(w / 4, h / 4, w / 2, h / 2);
    for (const DirtyRect& p : Handle(dm, part)) {
      EXPECT_GE(p.x1, part.x1);
      EXPECT_LE(p.x2, part.x2);
      EXPECT_GE(p.y1, part.y1);
      EXPECT_LE(p.y2, part.y2);
    }
  }
}

TEST(DirtyManager, WorkedCases) {
  DirtyManager dm(960, 540);
  dm.Add(R(-10, -10, 20, 20));
  EXPECT_EQ(Handle(dm, R(0, 0, 960, 540)), std::vector<DirtyRect>{R(0, 0, 20, 20)});

  // A rectangle of zero width adds nothing and splits no band.
  DirtyManager thin(960, 540);
  thin.Add(R(100, 100, 100, 200));
  EXPECT_TRUE(Handle(thin, R(0, 0, 960, 540)).empty());
  EXPECT_EQ(thin.GetFirstRow()->next, nullptr);

  // After Fill, Handle yields exactly its rectangle and Check says yes to whatever touches the clip.
  dm.Fill();
  EXPECT_EQ(Handle(dm, R(5, 6, 7, 8)), std::vector<DirtyRect>{R(5, 6, 7, 8)});
  EXPECT_TRUE(dm.Check(R(900, 500, 901, 501), R(0, 0, 960, 540)));
  EXPECT_FALSE(dm.Check(R(900, 500, 901, 501), R(0, 0, 100, 100)));

  // After Clear nothing is dirty.
  dm.Clear();
  EXPECT_FALSE(dm.Check(R(0, 0, 960, 540), R(0, 0, 960, 540)));
  EXPECT_TRUE(Handle(dm, R(0, 0, 960, 540)).empty());
}

TEST(DirtyManager, A24thRunMakesItsBandWhollyDirty) {
  DirtyManager dm(960, 540);
  // 23 runs with the same top and bottom, touching neither each other nor the edges.
  for (int i = 0; i < 23; i++) dm.Add(R(10 + 40 * i, 100, 30 + 40 * i, 120));
  const peloxx::DirtyRow* band = dm.GetFirstRow()->next;
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->height, 20);
  EXPECT_EQ(band->count, 48);
  EXPECT_EQ(Handle(dm, R(0, 100, 960, 120)).size(), 23u);
  dm.Add(R(940, 100, 950, 120));
  EXPECT_EQ(band->count, 0);
  // The whole band, across the width of the rectangle asked for.
  EXPECT_EQ(Handle(dm, R(5, 90, 800, 130)), (std::vector<DirtyRect>{R(5, 100, 800, 120)}));
}

TEST(DirtyManager, SplitBandsAreReusedAfterClear) {
  DirtyManager dm(320, 240);
  std::mt19937 rng(7);
  auto scatter = [&] {
    for (int i = 0; i < 30; i++) {
      const int x = int(rng() % 300), y = int(rng() % 220);
      dm.Add(R(x, y, x + 15, y + 15));
    }
  };
  scatter();
  dm.Clear();
  const unsigned int grown = dm.GetRowAllocations();
  for (int round = 0; round < 20; round++) {
    rng.seed(7);  // the same rectangles need the same bands again
    scatter();
    dm.Clear();
  }
  EXPECT_EQ(dm.GetRowAllocations(), grown);
}

// Bridging: a clean gap between two dirty pieces of a band, smaller than the area, becomes dirty;
// larger gaps and clean runs at the scene's edges stay clean.
TEST(DirtyBridge, SmallGapsBetweenDirtyPiecesOnly) {
  struct Case {
    const char* name;
    std::vector<DirtyRect> added;
    unsigned int area;
    std::vector<DirtyRect> pieces;
  } cases[] = {
      {"a small gap closes", {R(10, 0, 20, 10), R(30, 0, 40, 10)}, 101, {R(10, 0, 40, 10)}},
      {"a gap of the area stays", {R(10, 0, 20, 10), R(30, 0, 40, 10)}, 100, {R(10, 0, 20, 10), R(30, 0, 40, 10)}},
      {"three pieces, one gap small", {R(0, 0, 5, 4), R(7, 0, 9, 4), R(50, 0, 60, 4)}, 20,
       {R(0, 0, 9, 4), R(50, 0, 60, 4)}},
      {"clean edges stay clean", {R(1, 0, 99, 2)}, 1000, {R(1, 0, 99, 2)}},
      {"every gap closes: the band is whole", {R(0, 0, 40, 3), R(45, 0, 100, 3)}, 100, {R(0, 0, 100, 3)}},
      {"bands apart", {R(10, 0, 20, 2), R(30, 5, 40, 7)}, 1000, {R(10, 0, 20, 2), R(30, 5, 40, 7)}},
  };
  for (const Case& c : cases) {
    DirtyManager dm(100, 10);
    for (const DirtyRect& r : c.added) dm.Add(r);
    dm.Bridge(c.area);
    EXPECT_EQ(Handle(dm, R(0, 0, 100, 10)), c.pieces) << c.name;
  }
}

}  // namespace
