// Stand-ins for the text and format widgets and the scrolling of texts, as the fakes make them.
#include "fakes.h"

namespace peloxx {

using namespace fakes;

void peloUpdateScrollingText() { GetWorld().scrollSteps++; }

IText* peloCreateText(IResource*) {
  GetWorld().widgetsMade.push_back("Text");
  return new FakeWidget<IText>("Text");
}
IWidget* peloCreateFormat(IResource*) { return MakeWidget("Format"); }

}  // namespace peloxx
