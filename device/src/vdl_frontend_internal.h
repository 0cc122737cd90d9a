// What the front end's two files share.
#pragma once

#include "VDLFrontEnd.h"
#include "vdl_internal.h"

namespace vdl {
// Cleared when the transport-stream outputs are switched on: the next tune sets the registers again.
extern bool ofdm_initialised;
extern bool bs_initialised;
uint8_t SatelliteBandByte();
}  // namespace vdl
