// Inverse DCT on the second CPU around each codec run.
//
// The codec runs its own inverse DCT for every block: the still-picture codec of the PC has no
// block hook through which blocks could go to the second CPU, so every mode, 0 (software) included,
// leaves the record as it is. That is also where a failed set-up on the set ends (software
// transform), and the release of a record that was never set up does nothing.
#include "raster/jpeg_decoder.h"

extern "C" {

int SetHWIdctParameter(j_decompress_ptr /*record*/, uint32_t /*mode*/) { return 0; }

int DeInitHWIdctParameter(j_decompress_ptr /*record*/) { return 0; }

}  // extern "C"
