// The entry points of the adaptive picture algorithms, as the dispatcher calls them. Each algorithm
// is a module of free functions with one file-static state for the whole chip. The dispatcher's
// tests link recording doubles in their place.
//
// Values and outputs as in pq_dispatch.h: pointer-sized, with the byte length of a block.
#pragma once

#include <stdint.h>

// DCI4 dynamic contrast (mask 1; also the backlight PWM's attributes, mask 2).
void kdPQDCI4Init();
void kdPQDCI4SetLevel(uint8_t level);
void kdPQDCI4Modechange(uint32_t signal, uint32_t channel);
void kdPQDCI4SetFacMode(uint32_t id, uintptr_t value, uint32_t length);
void kdPQDCI4Get(uint32_t id, void* out, uint32_t length);
void kdPQDCI4Check();
void kdPQDCI4GetVerInfo(char* buffer, uint8_t length);
// Backlight PWM (mask 2).
void kdPQPWM4SetLevel(uint8_t level);
// Super resolution (mask 4).
void kdPQSRESInit();
void kdPQSRESSetLevel(uint8_t level);
void kdPQSRESModechange(uint32_t signal, uint32_t channel);
void kdPQSRESSetFacMode(uint32_t id, uintptr_t value, uint32_t length);
void kdPQSRESGet(uint32_t id, void* out, uint32_t length);
void kdPQSRESCheck();
void kdPQSRESGetVerInfo(char* buffer, uint8_t length);
// Motion level control (mask 8, pq_mv.h). kdPQMVSetAttr is also exported by that plain name for
// the display client library; both answer 1 for a known attribute, else 0.
void kdPQMVInit();
extern "C" uint32_t kdPQMVSetAttr(uint32_t attribute, uint32_t* value);
uint32_t kdPQMVGetAttr(uint32_t attribute, void* out, uint32_t length);
void kdPQMVCheck();
// VLPF fix (mask 16).
void kdVLPFFixInit();
void kdVLPFFixCheck();
// Black-bar detection (mask 64).
void kdPQBBDInit(uintptr_t param, uint32_t length);
void kdPQBBDSet(uint32_t id, uintptr_t value, uint32_t length);
void kdPQBBDCheck();
// DCI/APL dynamic adjustment (mask 128).
void kdInitDynamicAdjust(uintptr_t param, uint32_t length, uint8_t on);
void kdPQDCISetLevel(uint8_t level);
void kdAdjustDCIAPLParameter(uint32_t id, uintptr_t value, uint32_t length);
void kdGetDCIAPLParameter(uint32_t id, void* out, uint32_t length);
void kdDynamicAdjust();
