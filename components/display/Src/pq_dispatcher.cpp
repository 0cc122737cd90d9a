// The dynamic picture-quality dispatcher: forwards each item call to the algorithms its mask
// selects, records the input's frame rate and keeps the attribute-database callback pair.
#include <stdio.h>
#include <string.h>

#include "pq_algorithms.h"
#include "pq_dispatch.h"
#include "zuno/zuno.h"

// Each entry point tests the mask bits one by one, so a single call can reach several algorithms,
// and a bit with no branch in that entry point has no effect there. The entry points return
// nothing, so a caller does not learn that an algorithm refused a value. The only state kept here
// is the callback pair, set by kdPQSetPQCallback, and the frame rate, set by kdPQModeChange.
TPQCallback g_PQFuncCallback = {nullptr, nullptr};

namespace {
uint8_t s_refreshRate = 0;
// Exactly fits the text of motion attribute 1: 8 characters of time, a comma and a space, 11 of
// date and the terminator. kdPQMVGetAttr refuses a smaller buffer.
const uint32_t kVersionLength = 22;
}  // namespace

extern "C" ZUNO_EXPORT void kdPQSetPQCallback(TPQCallback* callbacks) {
  if (!callbacks) return;
  g_PQFuncCallback.writeModule = callbacks->writeModule;
  g_PQFuncCallback.readModule = callbacks->readModule;
}

void kdPQInit(uint32_t mask, uintptr_t param, uint32_t length) {
  if (mask & PQ_MASK_DCI4) kdPQDCI4Init();
  if (mask & PQ_MASK_SRES) kdPQSRESInit();
  if (mask & PQ_MASK_BBD) kdPQBBDInit(param, length);
  if (mask & PQ_MASK_DCIAPL) kdInitDynamicAdjust(param, length, 1);
  if (mask & PQ_MASK_MV) kdPQMVInit();
}

void kdPQSetLevel(uint32_t mask, uint32_t level) {
  if (mask & PQ_MASK_DCI4) kdPQDCI4SetLevel(uint8_t(level));
  if (mask & PQ_MASK_SRES) kdPQSRESSetLevel(uint8_t(level));
  if (mask & PQ_MASK_PWM) kdPQPWM4SetLevel(uint8_t(level));
  // Attribute 2 writes a film-mode table to the chip at once. The level goes by address, and
  // kdPQMVSetAttr reads it before returning, so a local is enough.
  if (mask & PQ_MASK_MV) {
    uint32_t copy = level;
    kdPQMVSetAttr(2, &copy);
  }
  if (mask & PQ_MASK_DCIAPL) kdPQDCISetLevel(uint8_t(level));
}

uint8_t kdGetRefreshRate() { return s_refreshRate; }

void kdPQModeChange(uint32_t mask, const _tagPQSOURCE* source) {
  if (!source) {
    printf("\npSource is null in %s: %d\n", __FILE__, __LINE__);
    return;
  }
  // Recorded before the mask tests, so even a call that selects no algorithm updates the rate.
  s_refreshRate = source->ucFrameRate;
  if (mask & PQ_MASK_DCI4) kdPQDCI4Modechange(source->dwSignal, source->dwChannel);
  if (mask & PQ_MASK_SRES) kdPQSRESModechange(source->dwSignal, source->dwChannel);
  if (mask & PQ_MASK_VLPF) kdVLPFFixInit();
  if (mask & PQ_MASK_BBD) {
    // The pair lives in this stack frame, so its address is good only until kdPQBBDSet returns.
    uint16_t size[2] = {source->wWidth, source->wHeight};
    kdPQBBDSet(1002, reinterpret_cast<uintptr_t>(size), sizeof size);
  }
}

void kdPQSet(uint32_t mask, uint32_t id, uintptr_t value, uint32_t length) {
  // One test for both bits, so a mask of 3 forwards the value once, not twice.
  if (mask & (PQ_MASK_DCI4 | PQ_MASK_PWM)) kdPQDCI4SetFacMode(id, value, length);
  if (mask & PQ_MASK_SRES) kdPQSRESSetFacMode(id, value, length);
  if (mask & PQ_MASK_BBD) kdPQBBDSet(id, value, length);
  if (mask & PQ_MASK_MV) {
    // The motion control takes the noise-reduction levels (4 and 5) as one byte.
    if (id != 4 && id != 5) return;
    uint32_t low = uint32_t(value & 0xFF);
    kdPQMVSetAttr(id, &low);
  }
  if (mask & PQ_MASK_DCIAPL) kdAdjustDCIAPLParameter(id, value, length);
}

// Every selected algorithm gets the same output buffer, so with several bits set a later one can
// overwrite an earlier answer.
void kdPQGet(uint32_t mask, uint32_t id, void* out, uint32_t length) {
  if (mask & (PQ_MASK_DCI4 | PQ_MASK_PWM)) kdPQDCI4Get(id, out, length);
  if (mask & PQ_MASK_SRES) kdPQSRESGet(id, out, length);
  if (mask & PQ_MASK_DCIAPL) kdGetDCIAPLParameter(id, out, length);
}

void kdPQCheck(uint32_t mask) {
  if (mask & PQ_MASK_DCI4) kdPQDCI4Check();  // also runs the backlight PWM control
  if (mask & PQ_MASK_SRES) kdPQSRESCheck();
  if (mask & PQ_MASK_VLPF) kdVLPFFixCheck();
  if (mask & PQ_MASK_MV) kdPQMVCheck();
  if (mask & PQ_MASK_BBD) kdPQBBDCheck();
  if (mask & PQ_MASK_DCIAPL) kdDynamicAdjust();
}

void kdPQGetVerInfo(uint32_t mask, char* buffer, uint8_t length) {
  if (mask & PQ_MASK_DCI4) kdPQDCI4GetVerInfo(buffer, length);
  if (mask & PQ_MASK_SRES) kdPQSRESGetVerInfo(buffer, length);
  if (mask & PQ_MASK_MV) {
    char text[kVersionLength] = {};
    kdPQMVGetAttr(1, text, sizeof text);
    if (buffer && length < kVersionLength) memcpy(buffer, text, length);
  }
}
