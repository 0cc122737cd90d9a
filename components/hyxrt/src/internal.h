// Shared inside libhyxrt.
#pragma once

#include "hyxrt/hyx_conn.h"

namespace hyxrt {

// The table of the I2C functions (null before hyxConnInit).
const ConnOperations* I2cOps();

}  // namespace hyxrt
