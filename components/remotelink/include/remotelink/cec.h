// The CEC component's interface as the display client sees it: the component's own header.
#pragma once

#include "remotelink/ticec.h"
