// Screens through the root object: scenes of layers, rectangles and patterns painted by the real
// graphics engine on the simulated board and composed as the screen shows them.
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

TEST_F(Screen, BorderedRectangles) {
  ASSERT_NE(OpenOsd(160, 120, 5, 2), nullptr);
  IScene* scene = OpenScene(160, 120);
  ASSERT_NE(scene, nullptr);
  osd_->SetSceneBackground(1, 0x203040, 255);
  ILayer* layer = MakeLayer();
  scene->AddLayer(layer);
  Set(layer, {{AttrWidth, 160}, {AttrHeight, 120}});
  IWidget* a = Make(1);
  Set(a, {{AttrX, 10}, {AttrY, 10}, {AttrWidth, 60}, {AttrHeight, 40}, {AttrColor, 0xC04040},
          {AttrBorderWidth, 4}, {AttrBorderColor, 0xFFFFFF}});
  IWidget* b = Make(1);
  Set(b, {{AttrX, 80}, {AttrY, 20}, {AttrWidth, 50}, {AttrHeight, 50}, {AttrColor, 0x40C040},
          {AttrBorderWidth, 6}, {AttrBorderColor, 0x000080}, {AttrBorderBlending, 128}});
  IWidget* c = Make(1);
  Set(c, {{AttrX, 20}, {AttrY, 70}, {AttrWidth, 120}, {AttrHeight, 30}, {AttrColor, 0x4040C0}, {AttrBlending, 160}});
  layer->AddWidget(a);
  layer->AddWidget(b);
  layer->AddWidget(c);
  osd_->Show(1);
  osd_->Update(false, false);
  tvtest::ExpectScreenMatchesGolden(Golden(std::string("rectangles-") + BoardChip().name + ".png"), 160, 120,
                                    tvtest::kNear);
}

}  // namespace
}  // namespace screentest
