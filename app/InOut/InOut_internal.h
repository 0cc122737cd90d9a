// Inside the input layer: the drivers, and the seams the tests use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "InOut.h"

namespace inout {

// The drivers of the registration table, in table order.
extern InOutDriver CorEventTimerDriver;
extern InOutDriver CorMCUDriver;
extern InOutDriver CorInteDriver;
extern InOutDriver CorHostDriver;

// Registers and opens the given drivers in order (InOut_Init uses the fixed table). Drivers of an
// earlier registration are forgotten.
int InitDrivers(InOutDriver* const* table, size_t count);

// The board description named by InOut_SetBoardDescription ("" when none).
const char* BoardDescription();

}  // namespace inout
