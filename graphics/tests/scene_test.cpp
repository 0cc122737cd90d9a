// A small scene drawn through the public calls onto an OSD plane, composed as the screen shows it
// and compared with its golden picture (decoded pixels). TV_UPDATE_GOLDEN=1 rewrites the file.
#include "fixture.h"

namespace ozmotest {
namespace {

TEST_F(Engine, SceneMatchesGolden) {
  __dev_info* plane = ShownPlane(48, 32);

  ASSERT_EQ(Corv_Ozmo_DrawRect(plane, 0, 0, 47, 31, 0xFF202040), 1);
  ASSERT_EQ(Corv_Ozmo_DrawRect(plane, 4, 4, 19, 15, 0xFFE0C020), 1);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_Rop(ctx, 0xF0);
  Corv_Ozmo_SetCtx_Hatch(ctx, 4);
  Corv_Ozmo_SetCtx_PatternForeColor(ctx, 0xFF20C020);
  Corv_Ozmo_SetCtx_PatternBackColor(ctx, 0xFF103010);
  ASSERT_EQ(Corv_Ozmo_FillRect_Ext(ctx, plane, 24, 4, 43, 15), 1);
  ASSERT_EQ(Corv_Ozmo_DrawLine(plane, 2, 30, 45, 2, 0xFFFFFFFF), 1);

  // A sprite with a keyed background, copied twice.
  __dev_info* sprite = Surface(8, 8, 32);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      const int dx = 2 * x - 7, dy = 2 * y - 7;
      SetPx(sprite, x, y, dx * dx + dy * dy <= 49 ? 0xFFFF4040u : 0xFF000000u);
    }
  const int keyed = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_SrcColorKey(keyed, 1, 0, 0xFF000000);
  ASSERT_EQ(Corv_Ozmo_Bitblt_Ext(keyed, plane, 20, 20, 8, 8, sprite, 0, 0), 1);
  ASSERT_EQ(Corv_Ozmo_Bitblt_Ext(keyed, plane, 34, 21, 8, 8, sprite, 0, 0), 1);

  ExpectScreenMatchesGolden("scene.png", 48, 32);
  EXPECT_EQ(Corv_Ozmo_DestroyHW(plane), 1);
}

}  // namespace
}  // namespace ozmotest
