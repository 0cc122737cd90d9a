// What the audio layer's files share: the level setters, the prescale update and the neighbours
// the layer drives (the audio component through the display client library, the A/V core's
// lip-sync and effect calls, the BTSC chip).
#pragma once

#include "AN16903A.h"
#include "panelhost/panelhost.h"
#include "streamhub_audio.h"
#include "vdl_internal.h"

VDL_RESULT AudioMode_Init();
VDL_RESULT Audio_SetVolume(uint32_t output, int32_t value);
VDL_RESULT Audio_SetBalance(uint32_t output, int32_t value);
VDL_RESULT Audio_SetBass(uint32_t output, int32_t value);
VDL_RESULT Audio_SetTreble(uint32_t output, int32_t value);
int32_t AudioMisc_MapVolume(int32_t value);
VDL_RESULT AudioMisc_UpdatePrescale();
uint32_t AudioVolumeScale();
// which 0: volume, 1: balance of the output.
void StoreOutputValue(int which, uint32_t output, int32_t value);
// Word 0 (bass) or 2 (treble) of the current mode.
void StoreCurrentEq(int word, int32_t value);

extern "C" {
void vexoAudNotifyCallBack(EM_VEXOAUD_Notify event, UN_VEXOAUD_NotifyParam param);
VDL_RESULT Audio_InstallCB(uint32_t enable);
}

namespace vdl {
void ResetAudioRecords();
}
