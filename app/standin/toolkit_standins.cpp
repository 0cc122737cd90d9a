// Stand-ins of what the TV toolkit calls of subsystems that are not linked into tvshell yet. Each
// logs its call at the application's trace level 1 and answers as an idle neighbour would; each
// goes when its owner is linked.
#include "Utility.h"
#include "app_trace.h"
#include "corv_ttk.h"

extern "C" {

// ---------------------------------------------------------------- data-broadcast modules of the next stretch
// (none left: the host layer, its graphics planes and its non-volatile memory are linked).

}  // extern "C"
