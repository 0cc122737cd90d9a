// Background service 6: follows the analog broadcast's sound offer (the work is in the audio
// module). The routine stands alone in its file so that a program can bring its own service
// routine without taking the audio module's.
#include "ttk_internal.h"

extern "C" void TTK_BG_CheckEIAJ(uint32_t) { ttk::CheckAnalogSoundOffer(); }
