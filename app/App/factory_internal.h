// The factory store's state as a fresh process has it, for the tests of the store and of its
// restorer under the fuzzer (each case starts from a fresh store).
#pragma once

namespace fac {

// The record and the panel record all zero, no defaults generated, write counters at 0.
void ResetStore();

}  // namespace fac
