// Screens through the root object: scenes of layers and rectangles painted by the real graphics
// engine on the simulated board and composed as the screen shows them.
#include <atomic>
#include <thread>

#include "pelo/modifier.h"
#include "platform/clock.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

// Builds small trees of layers and boxes under a root object, steps them with Update and checks
// the result. Tests that look at pixels compose the simulated screen and compare it with a golden
// picture for the board's chip, with a second way of painting, or with colours worked out from the
// coordinates. The others read counters of the scene, such as its painter count, to tell whether a
// step painted at all. Open has to come first, since the helpers work on the root object it leaves
// in osd_.
class Scenes : public Screen {
 protected:
  // A root object and its scene 1 over a w x h canvas (32-bit unless said otherwise).
  Scene* Open(short width, short height, SceneOption option = 2, unsigned int colourMode = 5) {
    // Some tests open several scenes in turn, so the previous root object is released first; scene
    // pointers from an earlier Open must not be used afterwards.
    if (osd_) osd_->Release();
    // Cleared so that a failing OpenOsd does not leave a released object to be released again by
    // the next Open.
    osd_ = nullptr;
    if (!OpenOsd(width, height, colourMode, option)) return nullptr;
    return static_cast<Scene*>(OpenScene(width, height));
  }
  // The widget gets its attributes before it joins the layer; the pointer is returned so that a
  // test can change or remove it later.
  IWidget* Box(ILayer* layer, std::initializer_list<std::pair<AttrIndex, int>> values) {
    IWidget* w = Make(1);
    Set(w, values);
    layer->AddWidget(w);
    return w;
  }
  ILayer* AddLayer(ILayer* parent, std::initializer_list<std::pair<AttrIndex, int>> values) {
    ILayer* l = MakeLayer();
    Set(l, values);
    parent->AddWidget(l);
    return l;
  }
  // The size is that of the composed screen, not of the scene, which may be smaller. The step is
  // not forced but may wait, which matters in flip mode.
  simgfx::Image Shown(short width, short height) {
    osd_->Show(1);
    osd_->Update(false, true);
    return tvtest::ComposeScreen(width, height);
  }
  std::string ChipGolden(const std::string& name) const { return Golden(name + "-" + BoardChip().name + ".png"); }
  // The tree the painting ways are compared on: rectangles overlapping each other and the tiles.
  void BuildMix(Scene* scene) {
    ILayer* layer = AddLayer(scene->GetRootLayer(), {{AttrX, 3}, {AttrY, 2}, {AttrWidth, 150}, {AttrHeight, 110},
                                                     {AttrBackColor, 0x202020}, {AttrBackAlpha, 255}});
    const uint32_t colours[] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040, 0x40E0E0};
    // Each box overlaps the next by 25 x 22 pixels, and odd ones have a border. Box 2 covers x 63
    // to 112 and y 46 to 85 on the screen, so it crosses both seams of a 2 x 2 grid, at x 80 and y
    // 60.
    for (int i = 0; i < 5; i++)
      Box(layer, {{AttrX, 10 + i * 25}, {AttrY, 8 + i * 18}, {AttrWidth, 50}, {AttrHeight, 40}, {AttrColor, int(colours[i])},
                  {AttrBlending, 150 + i * 20}, {AttrBorderWidth, i % 2 ? 3 : 0}, {AttrBorderColor, 0xFFFFFF}});
  }
};

TEST_F(Scenes, BorderedRectangles) {
  Scene* scene = Open(160, 120);
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x203040, 255);
  ILayer* layer = MakeLayer();
  scene->AddLayer(layer);
  Set(layer, {{AttrWidth, 160}, {AttrHeight, 120}});
  Box(layer, {{AttrX, 10}, {AttrY, 10}, {AttrWidth, 60}, {AttrHeight, 40}, {AttrColor, 0xC04040},
              {AttrBorderWidth, 4}, {AttrBorderColor, 0xFFFFFF}});
  // Here only the border is translucent, while in the next box only the fill is: the two have
  // separate blending values.
  Box(layer, {{AttrX, 80}, {AttrY, 20}, {AttrWidth, 50}, {AttrHeight, 50}, {AttrColor, 0x40C040},
              {AttrBorderWidth, 6}, {AttrBorderColor, 0x000080}, {AttrBorderBlending, 128}});
  Box(layer, {{AttrX, 20}, {AttrY, 70}, {AttrWidth, 120}, {AttrHeight, 30}, {AttrColor, 0x4040C0}, {AttrBlending, 160}});
  tvtest::ExpectMatchesGolden(Shown(160, 120), ChipGolden("rectangles"), tvtest::kNear);
}

TEST_F(Scenes, ClippedAndScrolledLayers) {
  Scene* scene = Open(160, 120);
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x101010, 255);
  // A window with a background, its children cut at its clip insets and scrolled.
  ILayer* window = AddLayer(scene->GetRootLayer(), {{AttrX, 20}, {AttrY, 15}, {AttrWidth, 120}, {AttrHeight, 90},
                                                    {AttrBackColor, 0x304050}, {AttrBackAlpha, 255},
                                                    {AttrClipLeft, 6}, {AttrClipRight, -6}, {AttrClipTop, 6},
                                                    {AttrClipBottom, -6}, {AttrScrollX, 15}, {AttrScrollY, -5}});
  // The insets leave x 26 to 133 and y 21 to 98 of the screen for these children. The colour steps
  // carry from green into red, so box 2 is 0x910080; the sums stay within 24 bits.
  for (int i = 0; i < 5; i++)
    Box(window, {{AttrX, i * 30}, {AttrY, i * 16}, {AttrWidth, 40}, {AttrHeight, 24}, {AttrColor, 0x30C080 + i * 0x302000}});
  // A nested layer half outside the window, scaled: its children are cut at the window's clip.
  ILayer* nested = AddLayer(window, {{AttrX, 90}, {AttrY, 50}, {AttrWidth, 40}, {AttrHeight, 40}, {AttrXScale, 512},
                                     {AttrBackColor, 0xE0E040}, {AttrBackAlpha, 128}});
  Box(nested, {{AttrX, 5}, {AttrY, 5}, {AttrWidth, 10}, {AttrHeight, 10}, {AttrColor, 0xE04040}});
  tvtest::ExpectMatchesGolden(Shown(160, 120), ChipGolden("layers"), tvtest::kNear);
}

TEST_F(Scenes, TranslateAndFadingModifiers) {
  Scene* scene = Open(160, 120);
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x000040, 255);
  ILayer* row = AddLayer(scene->GetRootLayer(), {{AttrWidth, 160}, {AttrHeight, 120}});
  // A row of boxes faded by their distance from the middle.
  for (int i = 0; i < 8; i++) Box(row, {{AttrX, 4 + i * 19}, {AttrY, 10}, {AttrWidth, 16}, {AttrHeight, 40}, {AttrColor, 0xFFC000}});
  // The fade is set on the layer and acts on its children, whereas the translations below are set
  // on single boxes.
  IModifier* fade = osd_->GetModifierFactory()->CreateFromClassID(10);
  Set(fade, {{AttrX, 80}, {AttrY, 10}, {AttrWidth, 80}, {AttrHeight, 10}});
  row->AddModifier(fade);
  // A box moved by two translations, another moved half way to a target.
  IWidget* moved = Box(row, {{AttrX, 10}, {AttrY, 60}, {AttrWidth, 30}, {AttrHeight, 30}, {AttrColor, 0x40E0E0}});
  IModifier* first = osd_->GetModifierFactory()->CreateFromClassID(6);
  Set(first, {{AttrX, 20}});
  IModifier* second = osd_->GetModifierFactory()->CreateFromClassID(6);
  Set(second, {{AttrX, 30}, {AttrY, 10}});
  // Both translations count, so the box shows at x 10 + 20 + 30 = 60 and y 60 + 10 = 70.
  moved->AddModifier(first);
  moved->AddModifier(second);
  IWidget* halfway = Box(row, {{AttrX, 100}, {AttrY, 60}, {AttrWidth, 20}, {AttrHeight, 20}, {AttrColor, 0xE040E0}});
  IModifier* toward = osd_->GetModifierFactory()->CreateFromClassID(9);
  // A ratio of 128 is half the way: from (100, 60) towards (140, 100) the box shows at (120, 80).
  Set(toward, {{AttrX, 140}, {AttrY, 100}, {AttrRatio, 128}});
  halfway->AddModifier(toward);
  tvtest::ExpectMatchesGolden(Shown(160, 120), ChipGolden("modifiers"), tvtest::kNear);
  // The widgets themselves did not move.
  EXPECT_EQ(moved->GetAttribute(AttrX), 10);
  EXPECT_EQ(halfway->GetAttribute(AttrX), 100);
}

TEST_F(Scenes, TileDirectAndFlipComposeAlike) {
  struct Mode {
    const char* name;
    SceneOption option;
    int rows, columns;
  };
  // Holds the picture of the first mode; a width of 0 means that there is none yet.
  simgfx::Image reference;
  for (const Mode& m : {Mode{"one tile", 2, 1, 1}, Mode{"2 x 2 tiles", 2, 2, 2}, Mode{"4 x 3 tiles", 2, 4, 3},
                        Mode{"direct", SceneDirect, 1, 1}, Mode{"flip", SceneFlip, 1, 1}}) {
    SCOPED_TRACE(m.name);
    // The grid belongs to the class and not to one scene, so it is set before Open makes the
    // scene.
    Scene::SetBackBufferGrid(m.rows, m.columns);
    Scene* scene = Open(160, 120, m.option);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetRows(), (m.option & (SceneDirect | SceneFlip)) ? 1 : m.rows);
    osd_->SetSceneBackground(1, 0x000060, 255);
    BuildMix(scene);
    const simgfx::Image got = Shown(160, 120);
    if (reference.width == 0) {
      reference = got;
      tvtest::ExpectMatchesGolden(got, ChipGolden("mix"), tvtest::kNear);
    } else {
      tvtest::ExpectMatchesGolden(got, ChipGolden("mix"), tvtest::kNear);
      // The golden picture allows small differences, but the ways of painting must agree with each
      // other exactly.
      EXPECT_EQ(got.rgb, reference.rgb);
    }
    // A change afterwards repaints the same way in every mode.
    WidgetBase* first = static_cast<Layer*>(scene->GetRootLayer())->GetChildren().GetFirstElement();
    // This is the first box of BuildMix, moved within its layer from x 10 to 60.
    static_cast<Layer*>(first)->GetChildren().GetFirstElement()->GetWidget()->SetAttribute(AttrX, 60);
    osd_->Update(false, true);
    // With the layer at (3, 2) the box covered x 13 to 62 and now covers 63 to 112, from y 10
    // down. The next box starts at y 28, so at y 20 only this box or the layer's background can
    // show.
    const simgfx::Image moved = tvtest::ComposeScreen(160, 120);
    EXPECT_EQ(moved.At(20, 20), 0x202020u);  // the box left this place...
    EXPECT_NE(moved.At(70, 20), 0x202020u);  // ...for this one
  }
}

TEST_F(Scenes, GridsThatDoNotDivideTheSceneAreOneTile) {
  Scene::SetBackBufferGrid(1, 2);
  Scene* scene = Open(161, 120);
  ASSERT_NE(scene, nullptr);
  // 161 pixels do not split into two equal columns, so the grid falls back to one.
  EXPECT_EQ(scene->GetColumns(), 1);
  Scene::SetBackBufferGrid(0, 4);
  scene = Open(160, 120);
  EXPECT_EQ(scene->GetColumns(), 4);
  // A row count of 0 is taken as 1 and does not spoil the four columns.
  EXPECT_EQ(scene->GetRows(), 1);
  // The canvas is as large as one tile, 160 / 4 = 40, and not as the scene.
  EXPECT_EQ(scene->GetCanvas()->GetWidth(), 40);
}

TEST_F(Scenes, RectangleBordersAndFills) {
  Scene* scene = Open(160, 120);
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x000000, 255);
  ILayer* layer = AddLayer(scene->GetRootLayer(), {});
  struct Case {
    const char* name;
    int width, height, border, borderBlending;
    // True if the border's colour fills the whole box, false if the fill's colour does; no case
    // here shows both.
    bool borderSeen;
  };
  // In a box 50 high, two strips of 25 meet in the middle and leave no fill. In one 25 high they
  // would overlap, and the border is left out altogether.
  for (const Case& c : {Case{"border fits: four strips cover it", 100, 50, 25, 255, true},
                        Case{"border as high as the box: fill only", 100, 25, 25, 255, false},
                        Case{"transparent border: fill only", 100, 50, 1, 0, false}}) {
    SCOPED_TRACE(c.name);
    IWidget* box = Box(layer, {{AttrX, 30}, {AttrY, 30}, {AttrWidth, c.width}, {AttrHeight, c.height},
                               {AttrColor, 0x00C000}, {AttrBorderWidth, c.border}, {AttrBorderColor, 0xC00000},
                               {AttrBorderBlending, c.borderBlending}});
    const simgfx::Image screen = Shown(160, 120);
    for (int y = 0; y < 120; y++)
      for (int x = 0; x < 160; x++) {
        const bool inside = x >= 30 && x < 30 + c.width && y >= 30 && y < 30 + c.height;
        const uint32_t want = !inside ? 0x000000 : c.borderSeen ? 0xC00000 : 0x00C000;
        ASSERT_EQ(screen.At(x, y), want) << x << "," << y;
      }
    // Each case draws at the same place, so its box has to go before the next one is added.
    layer->RemoveWidget(box);
  }
  // A 1-pixel border in a box 30 x 20: the border around, the fill inside.
  Box(layer, {{AttrX, 10}, {AttrY, 10}, {AttrWidth, 30}, {AttrHeight, 20}, {AttrColor, 0x00C000},
              {AttrBorderWidth, 1}, {AttrBorderColor, 0xC00000}});
  // The box covers x 10 to 39 and y 10 to 29. The points below are two opposite corners and the
  // pixels one step inside them.
  const simgfx::Image screen = Shown(160, 120);
  EXPECT_EQ(screen.At(10, 10), 0xC00000u);
  EXPECT_EQ(screen.At(39, 29), 0xC00000u);
  EXPECT_EQ(screen.At(11, 11), 0x00C000u);
  EXPECT_EQ(screen.At(38, 28), 0x00C000u);
}

TEST_F(Scenes, ABorderStaysWhenItsLayerFadesOut) {
  Scene* scene = Open(120, 80);
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x000000, 255);
  ILayer* layer = AddLayer(scene->GetRootLayer(), {});
  Box(layer, {{AttrX, 20}, {AttrY, 20}, {AttrWidth, 60}, {AttrHeight, 40}, {AttrColor, 0x00C000},
              {AttrBorderWidth, 5}, {AttrBorderColor, 0xC0C0C0}});
  simgfx::Image screen = Shown(120, 80);
  EXPECT_EQ(screen.At(50, 40), 0x00C000u);
  // Changes only the layer; the box keeps its own attributes.
  layer->SetAttribute(AttrBlending, 0);
  screen = Shown(120, 80);
  EXPECT_EQ(screen.At(50, 40), 0x000000u) << "the fill fades with its layer";
  // The box covers x 20 to 79 and y 20 to 59 with a border of 5, so this point lies in the left
  // strip and the next one in the bottom strip.
  EXPECT_EQ(screen.At(22, 40), 0xC0C0C0u) << "the border keeps its own blending";
  EXPECT_EQ(screen.At(50, 58), 0xC0C0C0u);
}

TEST_F(Scenes, AnEnlargedShowRepaintsAndScalesThePicture) {
  Scene* scene = Open(80, 60);
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x102030, 255);
  ILayer* layer = AddLayer(scene->GetRootLayer(), {});
  Box(layer, {{AttrX, 10}, {AttrY, 10}, {AttrWidth, 20}, {AttrHeight, 10}, {AttrColor, 0xF08000}});
  const simgfx::Image small = Shown(160, 120);
  // The same scene shown twice the size.
  scene->Show(0, 0, 160, 120);
  // The step is not forced, so the new size alone has to bring about the repaint.
  osd_->Update(false, false);
  const simgfx::Image large = tvtest::ComposeScreen(160, 120);
  // Each scene pixel becomes an exact 2 x 2 block without smoothing: (20, 20) to (21, 21) all show
  // the scene's (10, 10), the corner of the box.
  for (int y = 0; y < 120; y++)
    for (int x = 0; x < 160; x++) ASSERT_EQ(large.At(x, y), small.At(x / 2, y / 2)) << x << "," << y;
}

TEST_F(Scenes, AnUnchangedStepPaintsNothing) {
  Scene* scene = Open(80, 60);
  ASSERT_NE(scene, nullptr);
  ILayer* layer = AddLayer(scene->GetRootLayer(), {});
  IWidget* box = Box(layer, {{AttrWidth, 10}, {AttrHeight, 10}, {AttrColor, 0xFF}});
  // Paints the new scene, so that the count read next is that of a scene with nothing left to do.
  osd_->Update(false, false);
  const unsigned int painters = scene->GetPainterCount();
  osd_->Update(false, false);
  EXPECT_EQ(scene->GetPainterCount(), painters);
  osd_->Update(true, false);
  EXPECT_EQ(scene->GetPainterCount(), painters + 1) << "a forced step repaints";
  box->SetAttribute(AttrColor, 0xFF00);
  // The colour has changed already when the scene is disabled; the change must outlast the skipped
  // step and be painted by the unforced step after Enable.
  osd_->Disable(1);
  osd_->Update(false, false);
  EXPECT_EQ(scene->GetPainterCount(), painters + 1) << "a disabled scene keeps its changes";
  osd_->Enable(1);
  osd_->Update(false, false);
  EXPECT_EQ(scene->GetPainterCount(), painters + 2);
}

TEST_F(Scenes, TheDirtyManagerAllocatesNothingAfterTheFirstUpdate) {
  Scene* scene = Open(960, 540);
  ASSERT_NE(scene, nullptr);
  ILayer* layer = AddLayer(scene->GetRootLayer(), {});
  // The factors scatter the boxes, and the remainders keep them inside the scene: no box reaches
  // beyond x 931 or y 531.
  for (int i = 0; i < 200; i++)
    Box(layer, {{AttrX, (i * 47) % 900}, {AttrY, (i * 29) % 500}, {AttrWidth, 32}, {AttrHeight, 32}, {AttrColor, i * 997}});
  IWidget* mover = Box(layer, {{AttrWidth, 32}, {AttrHeight, 32}, {AttrColor, 0xFFFFFF}});
  osd_->Update(false, false);  // the whole new scene
  // Two moves split the five bands a move can need (two rectangles that overlap in height).
  Set(mover, {{AttrX, 100}, {AttrY, 100}});
  osd_->Update(false, false);
  // The old place covers y 100 to 131 and the new one 116 to 147. That makes five bands: above,
  // 100 to 115, 116 to 131, 132 to 147, and below.
  Set(mover, {{AttrX, 110}, {AttrY, 116}});
  osd_->Update(false, false);
  const unsigned int rows = scene->GetDirtyManager().GetRowAllocations();
  EXPECT_EQ(rows, 5u);
  // Jumps to scattered places, so that bands are split and given back again and again.
  for (int step = 0; step < 200; step++) {
    Set(mover, {{AttrX, (step * 37) % 900}, {AttrY, (step * 23) % 500}});
    osd_->Update(false, false);
  }
  EXPECT_EQ(scene->GetDirtyManager().GetRowAllocations(), rows) << "bands come back from the spare list";
}

TEST_F(Scenes, FlipModeKeepsItsFrameTime) {
  // Stands before Open, so that the engine runs on the manual clock from the start.
  plat::ScopedManualClock clock;
  Scene* scene = Open(80, 60, SceneFlip);
  ASSERT_NE(scene, nullptr);
  ILayer* layer = AddLayer(scene->GetRootLayer(), {});
  IWidget* box = Box(layer, {{AttrWidth, 10}, {AttrHeight, 10}, {AttrColor, 0xFF}});
  osd_->Update(false, false);  // the tick count starts again under the manual clock
  clock->AdvanceMs(20);
  box->SetAttribute(AttrColor, 0xFF00);
  osd_->Update(false, false);  // the frame time counts from this flip
  const unsigned int painters = scene->GetPainterCount();
  EXPECT_GE(painters, 1u);

  // Less than 20 ms later: skipped without wait.
  clock->AdvanceMs(5);
  // This change is not lost with the skipped step: the waiting step below paints it.
  box->SetAttribute(AttrX, 5);
  osd_->Update(false, false);
  EXPECT_EQ(scene->GetPainterCount(), painters);
  // With wait it sleeps until the 20 ms are over, then paints.
  std::atomic<bool> done{false};
  // Needs its own thread, because the step sleeps on the manual clock and only the test's thread
  // moves that clock on.
  std::thread stepper([&] {
    osd_->Update(false, true);
    done = true;
  });
  // Makes sure the step is really asleep; without this the checks below could pass merely because
  // the thread had not started.
  ASSERT_TRUE(clock->WaitForWaiters(1));
  EXPECT_FALSE(done);
  EXPECT_EQ(scene->GetPainterCount(), painters);
  // With the 5 ms above this makes exactly the 20 ms since the last flip.
  clock->AdvanceMs(15);
  stepper.join();
  EXPECT_EQ(scene->GetPainterCount(), painters + 1);

  // When the tick count wraps to 0 the next frame is not held up.
  const uint64_t span = 4294967ull * 1000 * 1000000;  // the tick count starts again after this long
  // Sets the clock back, and the forced step after it runs with wait on the test's own thread, so
  // the test would hang if that step were held up.
  clock->SetMonotonicNs(0);
  osd_->Update(true, true);
  // This flip happens 10 ms before the tick count starts again.
  clock->SetMonotonicNs(span - 10ull * 1000000);
  osd_->Update(true, true);
  const unsigned int beforeWrap = scene->GetPainterCount();
  // Only 12 ms after the last flip, but the tick count now reads 2, far below the value kept from
  // that flip. The step has to take this as a wrap and paint at once instead of waiting.
  clock->SetMonotonicNs(span + 2ull * 1000000);
  std::atomic<bool> wrapped{false};
  std::thread late([&] {
    osd_->Update(true, true);
    wrapped = true;
  });
  // Gives the step up to 5 seconds to finish while the manual clock stands still, so that a step
  // held up shows as a failure and not as a hang.
  const bool inTime = tvtest::WaitFor([&] { return wrapped.load(); }, 5000);
  if (!inTime) clock->AdvanceMs(20);  // let a stalled step go before failing
  late.join();
  EXPECT_TRUE(inTime) << "the step waited across the wrap";
  // Exactly one painter more: the step painted, and did so once.
  EXPECT_EQ(scene->GetPainterCount(), beforeWrap + 1);
}

}  // namespace
}  // namespace screentest
