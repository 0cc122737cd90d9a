// Picture controls over the engine's data slot and binding: the sprite shows the image of the
// bound field, reloaded on every refresh but the change of another value.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/image.h"
#include "pelo/picture.h"
#include "recorders.h"
#include "value_recorders.h"

namespace controltest {
namespace {

// Images by (item, field).
class ImageDataSet : public TableDataSet {
 public:
  explicit ImageDataSet(Log* log) : TableDataSet(log) {}
  IImage* GetImage(int item, int field) override {
    auto found = images.find({item, field});
    return found == images.end() ? nullptr : static_cast<IImage*>(found->second);
  }
  std::map<std::pair<int, int>, PELOObjPtr<IImage>> images;
};

// A sprite that records the images it is given.
class RecordingSprite : public PELOObject<pelotest::WidgetStandIn<ISprite>, RecordingSprite> {
 public:
  void SetImage(IImage* image) override { shown.push_back(image); }
  void UpdateImage() override {}
  std::vector<IImage*> shown;
};

// An image that only has a size; the picture passes images on without looking inside.
class StandInImage : public PELOObject<IImage, StandInImage> {
 public:
  unsigned short GetWidth() override { return 1; }
  unsigned short GetHeight() override { return 1; }
  unsigned short GetFrameCount() override { return 1; }
  unsigned short GetFrameDelay() override { return 0; }
  int ImageClear(ColorMode, short, short, short, short, unsigned int, unsigned char) override { return 0; }
  void SetImageData(unsigned int*, unsigned int, short, short, short, short) override {}
};

IImage* OnePixel() { return new StandInImage; }

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    data->images[{1, 2}] = OnePixel();
    data->images[{1, 3}] = OnePixel();
    data->images[{2, 2}] = OnePixel();
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
  }
  IControl* Make(unsigned int options, bool bound = true) {
    IControl* picture = peloCreatePicture(nullptr, 1, nullptr, bound ? static_cast<IDataBinding*>(binding) : nullptr,
                                          1, 2, new RecordingAnimation(&log, "A"), sprite, options);
    held.emplace_back(picture);
    return picture;
  }
  IImage* Image(int item, int field) { return data->images[{item, field}]; }

  Log log;
  PELOObjPtr<ImageDataSet> data{new ImageDataSet(&log)};
  PELOObjPtr<RecordingSprite> sprite{new RecordingSprite};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  std::vector<PELOObjPtr<IControl>> held;
};

TEST_F(Pictures, ShowsTheImageOfItsFieldAndChangesOnlyForIt) {
  IControl* picture = Make(0);
  picture->Show(true);
  ASSERT_EQ(sprite->shown, (std::vector<IImage*>{Image(1, 2)}));
  slot->UpdateItem(1, 3);  // another field of the item
  slot->UpdateItem(2, 2);  // another item
  EXPECT_EQ(sprite->shown.size(), 1u);
  PELOObjPtr<IImage> old = Image(1, 2);
  data->images[{1, 2}] = OnePixel();
  slot->UpdateItem(1, 2);
  EXPECT_EQ(sprite->shown, (std::vector<IImage*>{old, Image(1, 2)}));
}

TEST_F(Pictures, EveryOtherRefreshReloads) {
  IControl* picture = Make(0);
  picture->Show(true);
  sprite->shown.clear();
  picture->Update(23, 0, 0);
  picture->Update(1, 0, 0);
  picture->Update(4, 7, 7);
  EXPECT_EQ(sprite->shown, (std::vector<IImage*>{Image(1, 2), Image(1, 2), Image(1, 2)}));
  // A picture of the binding's current item shows the image of the item it moved to.
  IControl* current = peloCreatePicture(nullptr, 2, nullptr, binding, static_cast<int>(0x80000000u), 2, nullptr,
                                        sprite, 0);
  held.emplace_back(current);
  current->Show(true);
  binding->SetCurrentItem(2);
  EXPECT_EQ(sprite->shown.back(), Image(2, 2));
}

TEST_F(Pictures, AMissingImageIsPassedOnAsNull) {
  data->images.erase({1, 2});
  Make(0)->Update(23, 0, 0);
  EXPECT_EQ(sprite->shown, (std::vector<IImage*>{nullptr}));
}

TEST_F(Pictures, AnUnboundPictureKeepsItsSpritesImage) {
  IControl* picture = Make(0, false);
  picture->Show(true);
  picture->Update(23, 0, 0);
  EXPECT_TRUE(sprite->shown.empty());
}

TEST_F(Pictures, TakesTheFocusOnlyWithTheFocusBit) {
  EXPECT_TRUE(Make(0)->IsStatic());
  EXPECT_FALSE(Make(1)->IsStatic());
}

}  // namespace
}  // namespace controltest
