// What the picture side uses beyond the display client library's own header: the MPEG formats. The
// unit tests link recording fakes of the library.
#pragma once

#include <stdint.h>

#include "display/mpeg_format.h"
#include "panelhost/panelhost.h"
