// The device manager: channel table, device registry and the device of a channel.
#include "device_manager.h"

#include <string.h>

#include "hyxrt/hyx_log.h"

namespace {

// Turns an input channel into its device and a short device name into a new object.
// FindDeviceByChannel looks the channel up in a fixed table and asks the module service for the
// module named there; GetSubModule hands a short name to the registry, which creates and activates
// an object of the class registered under it. Activate has to come first, because it stores the
// service and fills the registry; until then both lookups fail.
HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TDeviceManager");
  return s_log;
}

struct ChannelRow {
  uint32_t channel;
  const char* module;
};

// Searched from the first row; no channel occurs twice. 0x0001xxxx: inputs of the main and sub
// picture; 0x000Bxxxx: inputs of the composite video output.
const ChannelRow kChannels[] = {
    {0x10004, "hyx.device.parvo"},    {0x10005, "hyx.device.parvo"},    {0x10006, "hyx.device.parvo"},
    {0x10007, "hyx.device.parvo"},    {0x10008, "hyx.device.parvo"},    {0x10009, "hyx.device.parvo"},
    {0x1000A, "hyx.device.parvo"},    {0x1000B, "hyx.device.parvo"},    {0x1000C, "hyx.device.parvo"},
    {0x10012, "hyx.device.parvo"},    {0x10013, "hyx.device.parvo"},    {0x10014, "hyx.device.hdmi"},
    {0x10001, "hyx.device.hdscaler"}, {0x10002, "hyx.device.hdscaler"}, {0x10003, "hyx.device.pcscaler"},
    {0x10011, "hyx.device.mpeg"},     {0xB0000, "hyx.device.hdscaler"}, {0xB0001, "hyx.device.hdscaler"},
    {0xB0002, "hyx.device.pcscaler"}, {0xB0003, "hyx.device.parvo"},    {0xB0004, "hyx.device.parvo"},
    {0xB0005, "hyx.device.parvo"},    {0xB0006, "hyx.device.parvo"},    {0xB0007, "hyx.device.parvo"},
    {0xB0008, "hyx.device.parvo"},    {0xB0009, "hyx.device.parvo"},    {0xB000D, "hyx.device.parvo"},
    {0xB000E, "hyx.device.parvo"},    {0xB000F, "hyx.device.parvo"},    {0xB000C, "hyx.device.mpeg"},
    {0xB0010, "hyx.device.hdmi"},     {0xB0011, "hyx.device.muxmp"},    {0xB0012, "hyx.device.muxmp"},
    {0xB0013, "hyx.device.muxpp"},
};

// The name here is the last part of a module name in kChannels: "hdmi" stands for
// "hyx.device.hdmi". A new module name in the channel table therefore needs a row here as well.
struct Registration {
  const char* name;
  uint32_t classId;
};

const Registration kDevices[] = {
    {"parvo", CLSID_Parvo},       {"hdmi", CLSID_THDMI},   {"hdscaler", CLSID_THDScaler}, {"pcscaler", CLSID_TPCScaler},
    {"mpeg", CLSID_TVeltraPro},   {"muxmp", CLSID_TMUXMP}, {"muxpp", CLSID_TMUXPP},
};

}  // namespace

// ------------------------------------------------------------------ registry

ZuResult TModuleRegistry::AddModule(const char* name, int classId) {
  if (!name) return ZU_E_POINTER;
  HyxModuleData data;
  // strncpy writes no terminator when the name fills the space, so the next line sets one: a name
  // of 300 characters is kept as its first 255.
  strncpy(data.name, name, sizeof data.name - 1);
  data.name[sizeof data.name - 1] = '\0';
  data.classId = uint32_t(classId);
  return m_modules.Add(data);
}

ZuResult TModuleRegistry::GetModule(const char* name, uint32_t iid, void** out) {
  if (!m_pModuleService || !name || !out) return ZU_E_FAIL;
  *out = nullptr;
  const HyxModuleData* found = nullptr;
  // The first match wins, so a second registration under the same name is not reached.
  for (const HyxModuleData* d = m_modules.Begin(); d && d != m_modules.End(); d++) {
    if (strcmp(d->name, name) != 0) continue;
    found = d;
    break;
  }
  if (!found) return ZU_E_FAIL;
  TIModule* module = nullptr;
  if (ZU_FAILED(zuCreateInstance(found->classId, IID_TIModule, reinterpret_cast<void**>(&module))) || !module)
    return ZU_E_FAIL;
  // Activation comes before QueryInterface, so the caller gets no object that failed to activate.
  // QueryInterface takes the caller's reference; the one from creation is dropped on both paths.
  if (ZU_FAILED(module->Activate(m_pModuleService)) || ZU_FAILED(module->QueryInterface(iid, out)) || !*out) {
    *out = nullptr;
    module->Release();
    return ZU_E_FAIL;
  }
  module->Release();
  return ZU_OK;
}

// ------------------------------------------------------------------ device manager

ZuResult TDeviceManager::Activate(TIModuleService* service) {
  // The registry doubles as the sign of an earlier activation, which keeps the devices from being
  // registered twice.
  if (m_pRegistry) return ZU_OK;
  m_pModuleService = service;
  m_pRegistry = new (std::nothrow) TModuleRegistry(service);
  if (!m_pRegistry) return ZU_E_OUTOFMEMORY;
  for (const Registration& r : kDevices) {
    ZuResult result = m_pRegistry->AddModule(r.name, int(r.classId));
    if (ZU_FAILED(result)) return result;
  }
  return ZU_OK;
}

ZuResult TDeviceManager::DeActivate() { return ZU_E_FAIL; }

ZuResult TDeviceManager::GetSubModule(const char* name, uint32_t iid, void** out) {
  if (!m_pRegistry) {
    if (out) *out = nullptr;
    return ZU_E_FAIL;
  }
  return m_pRegistry->GetModule(name, iid, out);
}

TIDevice* TDeviceManager::FindDeviceByChannel(uint32_t channel) {
  for (const ChannelRow& row : kChannels) {
    if (row.channel != channel) continue;
    void* device = nullptr;
    // Channel 0x10014 asks the service for "hyx.device.hdmi". A failure here ends the search, as
    // no other row has this channel.
    if (!m_pModuleService || ZU_FAILED(m_pModuleService->GetModule(row.module, IID_TIDevice, &device))) return nullptr;
    return static_cast<TIDevice*>(device);
  }
  return nullptr;
}

ZuResult TDeviceManager::RegistDevice(uint32_t, const char*) {
  HYX_LOG(Log(), HYX_LOG_FATAL, "TDeviceManager::RegistDevice does not implement yet!");
  return ZU_E_FAIL;
}
