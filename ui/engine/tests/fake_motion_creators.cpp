// Stand-ins for the engine's motion (timelines, sprites and animations) and the format widget in
// the programs that count engine steps, shape animations or list the widgets made instead of
// running the real ones.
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
IWidget* peloCreateFormat(IResource*) { return MakeWidget("Format"); }

IAnimation* peloCreateAnimation(IOSD*, IBinary* binary, const ParameterBlock& parameters) {
  if (!binary) return nullptr;  // no animation file
  auto* a = new FakeAnimation();
  for (size_t i = 0; i < parameters.WordCount() && i < 4; i++) a->parameters.push_back(parameters.Word(i));
  if (GetWorld().shapeAnimation) GetWorld().shapeAnimation(a);
  return a;
}

}  // namespace peloxx
