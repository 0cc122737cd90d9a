// The decoded-format record from the second CPU over hostile bytes: read, then taken by the MPEG
// path's poller and mapped (signal, size class, timing, automatic style, WSS word) on a device
// without services.
#include <cstddef>
#include <cstdint>

#include "veltra_pro.h"

ZUNO_NO_MODULE()

namespace {
tagMpegFormat g_format;
const tagMpegFormat* Fetch() { return &g_format; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ReadMpegFormat(data, size, &g_format)) return 0;
  TIDeviceMPEG* p = nullptr;
  if (ZunoCreator<ZunoObj<TVeltraPro>>::CreateInstance(nullptr, IID_TIDeviceMPEG, reinterpret_cast<void**>(&p)) != ZU_OK)
    return 0;
  TVeltraPro* device = static_cast<TVeltraPro*>(p);
  TMpegModeDetectHandler poller(device);
  poller.SetGetMpegFormatFun(&Fetch);
  TTMessage tick(MSG_TIMER);
  poller.ProcessEvent(&tick);
  device->SetVeltraProMode(&g_format);
  volatile uint32_t sink = device->GetMpegCompatibleSignal() ^ device->GetVeltraProMapSignal();
  uint32_t h = 0, v = 0;
  device->GetMPegCompatibleTiming(&h, &v);
  sink = sink ^ h ^ v ^ kdGetMPEGAribStyle(g_format, 10) ^ device->GetFramerate();
  uint32_t word = 0;
  device->MakeWSSInfo(&word);
  sink = sink ^ word;
  (void)sink;
  p->Release();
  return 0;
}
