// A test interface that the test component libraries and the in-process test classes answer.
#pragma once

#include "zuno/zuno.h"

#define IID_ITestProbe 0x7E570001u

struct ITestProbe : TIUnknown {
  virtual uint32_t Ping() = 0;
  ZUNO_DECLARE_IID(IID_ITestProbe)
};
