// Fuzz target: the animation file reader, then every play code, a few engine steps and a hide.
#include <cstddef>
#include <cstdint>

#include "pelo/animation.h"
#include "pelo/creators.h"

namespace {
class Binary : public peloxx::PELOObject<peloxx::IBinary, Binary> {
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
  peloxx::peloSetDebugOutput(Quiet, nullptr);
  peloxx::peloSetAnimationMode(peloxx::AnimationModeStep);
  static const uint8_t kParameters[16] = {0, 0, 0, 5, 0, 0, 0, 40, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 1, 0};
  peloxx::PELOObjPtr<Binary> binary(new Binary(data, size));
  peloxx::PELOObjPtr<peloxx::IAnimation> animation(
      peloxx::peloCreateAnimation(nullptr, binary, peloxx::ParameterBlock(kParameters, sizeof kParameters)));
  if (!animation) return 0;
  for (int play = 0x4000; play <= 0x4016; play++) {
    animation->Play(static_cast<peloxx::AnimationPlay>(play), 0);
    animation->Play(static_cast<peloxx::AnimationPlay>(play), 0xFFFFFFFFu);
  }
  for (int i = 0; i < 8; i++) peloxx::peloUpdateTimeline();
  animation->Hide(false);
  for (int i = 0; i < 40 && animation->IsRunning(); i++) peloxx::peloUpdateTimeline();
  // Nothing may stay in the engine-wide list once the animation is gone.
  for (unsigned int i = 0; animation->GetTimeline(i); i++) animation->GetTimeline(i)->JumpToTime(0);
  animation = nullptr;
  if (peloxx::Timeline::GetFirstRegistered()) __builtin_trap();
  return 0;
}
