// The toolkit's getters over the current PAT that the base library keeps: the temporary services
// the PAT announces and the programmes it added, each copied under the PAT mutex.
#include <pthread.h>

#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

extern "C" {

uint32_t Corv_Ttk_Arib_GetTemporaryServiceInfo(AribPatSpecial* services) {
  if (!services) {
    TTK_ASSERT_REPORT(services);
    return TTK_ERR_NULL;
  }
  if (!_si_Arib_PatChekRecieve()) {
    TTK_LOG(4, "return error!\n");
    return TTK_FAIL;
  }
  AribPatSpecial copy;
  pthread_mutex_lock(&gSiAribPatMut);
  copy = gSiAribPatSpecial;
  pthread_mutex_unlock(&gSiAribPatMut);
  if (copy.fnum == 0) {
    TTK_LOG(4, "gSiAribPatSpecial.fnum = %d\n", copy.fnum);
    return TTK_FAIL;
  }
  // The count never reaches past the record's room, whatever the PAT handling stored.
  if (copy.fnum > ARIB_PAT_MAX_PROGRAMS) copy.fnum = ARIB_PAT_MAX_PROGRAMS;
  *services = copy;
  TTK_LOG(3, "Got %d Services:\n", copy.fnum);
  for (int i = 0; i < copy.fnum; i++) {
    const AribPatSpecialEntry& e = copy.entries[i];
    TTK_LOG(3, "service id: %d,service type:%d, fCh:%d, fNode:%d\n", e.service_id, e.service_type, e.fCh, e.fNode);
  }
  return TTK_OK;
}

uint32_t Corv_Ttk_Arib_GetNewProgram(AribPatNewProgram* programs) {
  if (!programs) {
    TTK_ASSERT_REPORT(programs);
    return TTK_ERR_NULL;
  }
  if (!_si_Arib_PatChekRecieve()) {
    TTK_LOG(4, "no pat!\n");
    return TTK_FAIL;
  }
  AribPatNewProgram copy;
  pthread_mutex_lock(&gSiAribPatMut);
  copy = gSiAribPatNewProgram;
  pthread_mutex_unlock(&gSiAribPatMut);
  if (copy.count == 0) {
    TTK_LOG(4, "pat programnum=0!\n");
    return TTK_FAIL;
  }
  if (copy.count > ARIB_PAT_MAX_PROGRAMS) copy.count = ARIB_PAT_MAX_PROGRAMS;
  *programs = copy;
  return TTK_OK;
}

}  // extern "C"
