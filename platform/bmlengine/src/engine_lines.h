// The stand-in engine's result lines ("bmlengine: ..."), shared by its files (see bmlengine.h).
#pragma once

namespace bmlengine {

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace bmlengine
