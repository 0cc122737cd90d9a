// Stand-ins for the display client entries the picture side calls that libpanelhost does not
// serve yet: each takes its request and answers as a client without a picture would (no signal,
// nothing adjusted, no buffer). They go when the client library gains the entries.
#include "vdl_display_client.h"

extern "C" {
void VexoVeltraProDisplayEnable(int, uint32_t, uint32_t) {}
void VexoSetVeltraProMode(int, uint32_t, tagMpegFormat) {}
void VexoClearImageMode(int, uint32_t) {}
void VexoSetImageMode(int, uint32_t, uint32_t, uint32_t, uint32_t) {}
void VexoShowImage(int, uint32_t, uintptr_t) {}
void VexoShowMaskImage(int, uint32_t, uintptr_t, uint32_t, uint32_t, uint32_t) {}
void VexoLoadImage(int, uintptr_t, uintptr_t, uintptr_t) {}
uintptr_t VexoGetBufferAddr(int, uint32_t, uint32_t) { return 0; }
}
