// The runtime's built-in class list (string, vector, file stream, memory stream).
#pragma once

#include "zuno/zuno.h"

namespace zuno {

const _ClassData2* BuiltinClasses();

}  // namespace zuno
