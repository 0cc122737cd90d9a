// The algorithm entry points that are not built yet: each accepts its call and does nothing, so
// the dispatcher and the items run whole meanwhile. An algorithm that lands replaces its lines here.
#include "pq_algorithms.h"
#include "zuno/zuno.h"

void kdPQMVInit() {}
extern "C" ZUNO_EXPORT void kdPQMVSetAttr(uint32_t, uint32_t*) {}
void kdPQMVGetAttr(uint32_t, void*, uint32_t) {}
void kdPQMVCheck() {}
