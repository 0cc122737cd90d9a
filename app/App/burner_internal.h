// The firmware-update store's state as a fresh process has it, for the tests of the store and of
// its restore under the fuzzer (each case starts from a fresh store).
#pragma once

namespace burner {

// The record all zero, the write count at 0, no microcontroller update in this run.
void ResetStore();

}  // namespace burner
