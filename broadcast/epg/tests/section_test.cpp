#include "epg_testutil.h"
