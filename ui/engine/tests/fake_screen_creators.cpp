// The resource index, scenes, layers, rectangles, patterns and modifiers as stand-ins that record
// what the root object and the factories ask of them.
#include "fakes.h"

namespace peloxx {

using namespace fakes;

IResource* peloOpenResource(const char*) {
  IResource* r = GetWorld().resource;
  return r;
}

IScene* peloCreateScene(unsigned char index, short width, short height, ColorMode mode, SceneOption option) {
  auto* s = new FakeScene(index, width, height, mode, option);
  GetWorld().scenes.push_back(s);
  return s;
}

ILayer* peloCreateLayer(IResource*) {
  GetWorld().widgetsMade.push_back("Layer");
  return new FakeWidget<ILayer>("Layer");
}
IWidget* peloCreateRectangle(IResource*) { return MakeWidget("Rectangle"); }
IWidget* peloCreatePattern(IResource*) { return MakeWidget("Pattern"); }

static IModifier* Modifier(const char* kind) {
  GetWorld().modifiersMade.push_back(kind);
  return new FakeModifier(kind);
}
IModifier* peloCreateTranslateModifier(IResource*) { return Modifier("Translate"); }
IModifier* peloCreatePerspectiveModifier(IResource*) { return Modifier("Perspective"); }
IModifier* peloCreateSpaceScaleModifier(IResource*) { return Modifier("SpaceScale"); }
IModifier* peloCreateMoveToModifier(IResource*) { return Modifier("MoveTo"); }
IModifier* peloCreateFadingModifier(IResource*) { return Modifier("Fading"); }

}  // namespace peloxx
