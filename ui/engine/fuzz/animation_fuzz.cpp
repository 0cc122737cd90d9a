// Fuzz target: the animation file reader on the real root object, so every widget and modifier
// record is made by the engine's factories; the animation's layer goes into a shown scene, every
// play code runs, and engine steps animate and paint it before it is hidden and taken out.
#include <cstddef>
#include <cstdint>

#include "pelo/animation.h"
#include "pelo/creators.h"
#include "stage.h"

namespace {
using namespace peloxx;

class Binary : public PELOObject<IBinary, Binary> {
 public:
  Binary(const uint8_t* data, size_t size) : data_(data), size_(static_cast<unsigned int>(size)) {}
  const void* GetData() override { return data_; }
  unsigned int GetSize() override { return size_; }

 private:
  const uint8_t* data_;
  unsigned int size_;
};

void Quiet(const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelofuzz::Stage& stage = pelofuzz::Stage::Get();
  peloSetDebugOutput(Quiet, nullptr);
  // Parameter words as a control passes them, hostile ones among them.
  static const uint8_t kParameters[16] = {0, 0, 0, 5, 0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF0, 0x7F, 0xFF, 0xFF, 0xFF};
  PELOObjPtr<Binary> binary(new Binary(data, size));
  PELOObjPtr<IAnimation> animation(
      peloCreateAnimation(stage.osd(), binary, ParameterBlock(kParameters, sizeof kParameters)));
  if (!animation) return 0;
  IScene* scene = stage.osd()->GetScene(1);
  PELOObjPtr<ILayer> layer(animation->GetLayer());
  if (layer && scene) scene->AddLayer(layer);
  for (int play = 0x4000; play <= 0x4016; play++) {
    animation->Play(static_cast<AnimationPlay>(play), 0);
    animation->Play(static_cast<AnimationPlay>(play), 0xFFFFFFFFu);
    if (play % 8 == 7) stage.Step(1);
  }
  stage.Step(2);
  animation->Hide(false);
  for (int i = 0; i < 40 && animation->IsRunning(); i++) peloUpdateTimeline();
  stage.Step(1);
  if (layer && scene) scene->RemoveLayer(layer);
  stage.Step(1);
  // Nothing may stay in the engine-wide list once the animation is gone.
  for (unsigned int i = 0; animation->GetTimeline(i); i++) animation->GetTimeline(i)->JumpToTime(0);
  layer = nullptr;
  animation = nullptr;
  if (Timeline::GetFirstRegistered()) __builtin_trap();
  return 0;
}
