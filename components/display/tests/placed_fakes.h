// Fakes placed in a chain's module service in place of what libDisplay would make.
#pragma once

#include "display_fakes.h"
#include "hyx_test.h"

namespace displaytest {

// A fake source manager under "hyx.sourcemanager" (the service holds it; the pointer is lent).
inline FakeSourceManager* PlaceFakeSourceManager(TIModuleServiceTest* placer) {
  FakeSourceManager* fake = FakeSourceManager::Make();
  placer->PlaceModule("hyx.sourcemanager", static_cast<TISourceManager*>(fake));
  static_cast<TISourceManager*>(fake)->Release();
  return fake;
}

}  // namespace displaytest
