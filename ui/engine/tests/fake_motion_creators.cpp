// Stand-ins for the engine's motion (timelines, sprites and animations) in the
// programs that count engine steps or shape animations instead of running the real ones.
#include "fakes.h"

namespace peloxx {

using namespace fakes;

void peloUpdateTimeline() {
  GetWorld().timelineSteps++;
  if (GetWorld().onTimelineStep) GetWorld().onTimelineStep();
}

ISprite* peloCreateSprite(IResource*) {
  GetWorld().widgetsMade.push_back("Sprite");
  return new FakeWidget<ISprite>("Sprite");
}
IAnimation* peloCreateAnimation(IOSD*, IBinary* binary, const ParameterBlock& parameters) {
  if (!binary) return nullptr;  // no animation file
  auto* a = new FakeAnimation();
  for (size_t i = 0; i < parameters.WordCount() && i < 4; i++) a->parameters.push_back(parameters.Word(i));
  if (GetWorld().shapeAnimation) GetWorld().shapeAnimation(a);
  return a;
}

}  // namespace peloxx
