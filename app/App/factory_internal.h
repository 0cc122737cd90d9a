// The factory store's state as a fresh process has it, for the tests of the store and of its
// restorer under the fuzzer (each case starts from a fresh store); and the enabled-source count the
// input module's source-list rebuild keeps with the store.
#pragma once

#include <cstdint>

namespace fac {

// The record and the panel record all zero, no defaults generated, write counters at 0.
void ResetStore();

// Stores the count APP_FAC_GetSourceListsCount gives (the input module's source-list rebuild).
void SetSourceListsCount(int32_t count);

}  // namespace fac
