// Image mode of the image controller from libDisplay: the device told, the cover messages, the
// window request the window component receives, the frame buffers pointed at a still image and
// given back.
#include <gtest/gtest.h>

#include "auto_clock.h"
#include "chain_fixture.h"
#include "placed_fakes.h"
#include "display/image.h"
#include "hyx_test.h"
#include "hyxrt/hyx_display.h"

namespace displaytest {
namespace {

// A device that records what it is told about image mode and reports a style.
class ImageDevice : public FakeDevice {
 public:
  // The reference that CreateInstance hands out belongs to the test, which gives it back with
  // Drop() in TearDown. The cast down from TIDevice is valid because the creator was instantiated
  // with ImageDevice itself.
  static ImageDevice* Make(const std::string& name) {
    TIDevice* device = nullptr;
    ZunoCreator<ZunoObjNoLock<ImageDevice>>::CreateInstance(nullptr, IID_TIDevice, reinterpret_cast<void**>(&device));
    auto* made = static_cast<ImageDevice*>(device);
    made->name = name;
    return made;
  }
  // Appends one entry per call, such as "0 on" or "2 off", so a test comparing the whole vector
  // also sees repeated calls and their order.
  void SetImageModeStatus(EOutputType output, uint8_t on) override {
    told.push_back(std::to_string(output) + (on ? " on" : " off"));
  }
  uint32_t GetStyle(EOutputType) override { return 0x00090004; }
  std::vector<std::string> told;
};

// Each of the three outputs gets its own recording device, so the `told` lists show which output's
// device the controller spoke to.
class ImageMode : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    fakeSm = PlaceFakeSourceManager(placer);
    for (int i = 0; i < 3; i++) {
      shown[i] = ImageDevice::Make("image" + std::to_string(i));
      fakeSm->devices[i] = shown[i];
    }
    image = Get<TIImageController>("hyx.image");
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(ZU_OK, Get<TIUnknown>("hyx.window.wce")->QueryInterface(IID_TIWindowTest, reinterpret_cast<void**>(&windows)));
    // The reference from QueryInterface goes back at once, and `windows` is then used as a
    // borrowed pointer that TearDown must not release again.
    windows->Release();
    windows->ClearRequests();
    Record({MSG_BLUE_SCREEN});
  }
  void TearDown() override {
    Chain::TearDown();
    for (ImageDevice* d : shown) d->Drop();
  }
  uint32_t FB(uint32_t index) {
    uint32_t a = 0;
    kdGetFBAddr(index, &a);
    return a;
  }

  ScopedAutoClock clock;
  FakeSourceManager* fakeSm = nullptr;
  ImageDevice* shown[3] = {};
  TIImageController* image = nullptr;
  TIWindowTest* windows = nullptr;
};

// The main picture, window 0x50000, becomes request kind 1. The style 0x00090004 in the request is
// the one ImageDevice reports, and the caller's 720, 480 and 1440 reach the timing record
// unchanged.
TEST_F(ImageMode, EnteringTheMainPictureCoversItAndAsksForTheImagesWindow) {
  ASSERT_EQ(1, image->EnterImageMode(0x50000, 720, 480, 1440, nullptr));
  EXPECT_EQ((std::vector<std::string>{"0 on"}), shown[0]->told);
  EXPECT_EQ((std::vector<std::string>{"8 0 3 on 000000"}), Take());
  ASSERT_EQ(1u, windows->GetRequestCount());
  TWindowRequestRecord r;
  ASSERT_EQ(ZU_OK, windows->GetRequest(0, &r));
  EXPECT_EQ(1u, r.which);
  EXPECT_EQ(0x10015u, r.request.dwChannel);
  EXPECT_EQ(0x20001u, r.request.dwSignal);
  EXPECT_EQ(0x3000Bu, r.request.dwFrameRate);
  EXPECT_EQ(0x00090004u, r.request.dwStyle);
  ASSERT_TRUE(r.hasTiming);
  const TCustomTiming want = {0, 0, 720, 480, 132, 22, 100, 100, 1440};
  EXPECT_EQ(0, memcmp(&want, &r.timing, sizeof want));

  EXPECT_EQ(1, image->ChangeImageStyle());
  EXPECT_EQ(2u, windows->GetRequestCount()) << "a style change in image mode asks again";
}

TEST_F(ImageMode, TheSubPictureIsNotCoveredAndOtherWindowsAreRefused) {
  ASSERT_EQ(1, image->EnterImageMode(0x50001, 352, 240, 704, nullptr));
  EXPECT_TRUE(Take().empty()) << "no cover message for the sub picture";
  TWindowRequestRecord r;
  ASSERT_EQ(ZU_OK, windows->GetRequest(0, &r));
  EXPECT_EQ(0u, r.which);
  windows->ClearRequests();
  // Window 0x50002 is refused with 0, yet its device has already been switched to image mode by
  // then. Only the window request is held back.
  EXPECT_EQ(0, image->EnterImageMode(0x50002, 352, 240, 704, nullptr));
  EXPECT_EQ((std::vector<std::string>{"2 on"}), shown[2]->told) << "the composite output's device is told first";
  EXPECT_EQ(0u, windows->GetRequestCount());
}

TEST_F(ImageMode, AStyleChangeOutsideImageModeDoesNothing) {
  // The call returns 1 whether or not it does anything, so the request count is the real evidence
  // here.
  EXPECT_EQ(1, image->ChangeImageStyle());
  EXPECT_EQ(0u, windows->GetRequestCount());
  ASSERT_EQ(1, image->EnterImageMode(0x50001, 352, 240, 704, nullptr));
  ASSERT_EQ(1, image->ExitImageMode(0x50001));
  windows->ClearRequests();
  EXPECT_EQ(1, image->ChangeImageStyle());
  EXPECT_EQ(0u, windows->GetRequestCount());
}

TEST_F(ImageMode, TheSavedBuffersComeBackOnlyForTheSavedWindow) {
  // The two buffers start with different addresses, so a restore that swapped them or copied one
  // into both would fail below.
  kdSetFBAddr(0, 0x00400000);
  kdSetFBAddr(1, 0x00380000);
  EXPECT_EQ(0x00380000u, image->GetImageBufAddr(0x50000));
  ASSERT_EQ(1, image->EnterImageMode(0x50000, 720, 480, 1440, nullptr));
  ASSERT_EQ(1, image->ShowImage(0x50000, 0x00600000, 0, 0, 0, 0));
  EXPECT_EQ(0x00600000u, FB(0));
  EXPECT_EQ(0x00600000u, FB(1));
  // Leaving with the wrong window still returns 1 and tells output 1's device "off", but the saved
  // addresses stay held until 0x50000 itself leaves.
  EXPECT_EQ(1, image->ExitImageMode(0x50001));
  EXPECT_EQ(0x00600000u, FB(0)) << "another window restores nothing";
  EXPECT_EQ(1, image->ExitImageMode(0x50000));
  EXPECT_EQ(0x00400000u, FB(0));
  EXPECT_EQ(0x00380000u, FB(1));
  EXPECT_EQ((std::vector<std::string>{"0 on", "0 off"}), shown[0]->told);
  EXPECT_EQ((std::vector<std::string>{"1 off"}), shown[1]->told);
}

TEST_F(ImageMode, ShowingOnTheSubPictureUsesTheBuffersOfItsDisplayWindow) {
  ASSERT_EQ(1, image->EnterImageMode(0x50001, 352, 240, 704, nullptr));
  Take();
  const uint32_t address = 0x00700000;
  // The 704 bytes before the image, one line at the pitch given to EnterImageMode, are filled with
  // 0x11 first. Reading back alternating 0x00 and 0x80 then proves that ShowImage wrote that line.
  std::vector<uint8_t> before(704, 0x11);
  hyxWriteFB(address - 704, 704, before.data());
  ASSERT_EQ(1, image->ShowImage(0x50001, address, 0, 0, 0, 0));  // "PIPDisplayWindow" is 3
  EXPECT_EQ(address, FB(6));
  EXPECT_EQ(address, FB(0x13));
  EXPECT_EQ((std::vector<std::string>{"8 1 1 off 000000", "8 1 3 off 000000"}), Take());
  std::vector<uint8_t> line(704);
  hyxReadFB(address - 704, 704, line.data());
  for (size_t i = 0; i < line.size(); i++) ASSERT_EQ((i & 1) ? 0x80 : 0x00, line[i]) << i;

  // The line before the image would start at 600 - 704, below zero, so the call returns 0 and
  // buffer 6 keeps the previous address.
  EXPECT_EQ(0, image->ShowImage(0x50001, 600, 0, 0, 0, 0)) << "no room for the line before the image";
  EXPECT_EQ(address, FB(6));
}

}  // namespace
}  // namespace displaytest
