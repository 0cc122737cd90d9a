// Shared inside the channel layer's section access (src/section): captions, EIT, PMT, audio and the
// downloads announced by SDTT.
#pragma once

#include "ttk_chan_internal.h"
