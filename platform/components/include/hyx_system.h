// Interfaces of the outside component library libSystem that the display side calls.
#pragma once

#include "zuno/zuno.h"

#define CLSID_TModuleService 0x000C0050u
#define IID_TIModuleService 0x00000001u

// Hands out the display side's components by module name and keeps named settings.
struct TIModuleService : TIUnknown {
  // Negative when no module of that name exists or it does not answer `iid`. The caller keeps
  // the pointer without releasing it; it stays valid while the module service lives.
  virtual ZuResult GetModule(const char* name, uint32_t iid, void** out) = 0;
  virtual ZuResult SetStringValue(const char* name, const char* text) = 0;
  // Negative when the name is unknown; the text belongs to the service.
  virtual ZuResult GetStringValue(const char* name, const char** text) = 0;
  virtual ZuResult SetDwordValue(const char* name, uint32_t value) = 0;
  virtual ZuResult GetDwordValue(const char* name, uint32_t* value) = 0;
  ZUNO_DECLARE_IID(IID_TIModuleService)
};
