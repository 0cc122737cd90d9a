// A broadcaster's logo as a picture: the application decodes it into 8-bit palette indices and a
// palette, and the channel list and the banner turn that into an engine picture.
#pragma once

#include "pelo/interfaces.h"

namespace peloapp {

// The logo of service `serviceId` of input `source` as a new picture (no reference taken), or null
// when the application has none for it or hands back sizes the index buffer cannot hold. `kind`
// is the application's logo kind (2 the list's small logo, 5 the banner's).
peloxx::IImage* MakeLogoPicture(int source, int serviceId, int kind);

// Whether a palette picture of this size fits the index buffer of `bufferBytes`, its rows padded
// to 4 bytes as the engine reads them.
bool LogoFits(int width, int height, int bufferBytes);

}  // namespace peloapp
