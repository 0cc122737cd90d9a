#include "ttk_chan_fakes.h"
