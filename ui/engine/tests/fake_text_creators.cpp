// Stand-ins for the text widget and the scrolling of texts, as the fakes make them.
#include "fakes.h"

namespace peloxx {

using namespace fakes;

void peloUpdateScrollingText() { GetWorld().scrollSteps++; }

IText* peloCreateText(IResource*) {
  GetWorld().widgetsMade.push_back("Text");
  return new FakeWidget<IText>("Text");
}

}  // namespace peloxx
