// The EIT store's entry points (si_eit_seam.h) while the EIT store is not part of the library: EIT
// sections reaching the table thread are logged and dropped, present/following filters start as
// ordinary section filters, and the flush and the debug command have nothing to work on. The EIT
// store replaces this file.
#include <atomic>
#include <cstdio>

#include "si_eit_seam.h"
#include "si_internal.h"

namespace {
const char kSiSource[] = "src/corv_sieit";
std::atomic<int> g_fast_parse{0};

void Drop(int filterid, int type, const uint8_t* section) {
  SI_TRACE(2, "no EIT store, section dropped: tabletype=%d,filterid=%d,tid=0x%x,secno=%d\n", type, filterid,
           section[0], section[6]);
}
}  // namespace

int Si_Arib_EitInit(void) { return 0; }

int Corv_Sem_Init(void) { return 1; }

int Si_Arib_StartEITpfFilter(int PhyChanNo, int TableType, SiFilterSpec* desc, SiFilterPattern* pattern) {
  int result = SI_OK;
  Si_Arib_TableStartFilter(PhyChanNo, TableType, SEC_FILTER_KIND_LARGE, desc, pattern, &result);
  return result;
}

int Corv_Si_Arib_SetFastEITParse(int on) {
  g_fast_parse = on;
  return 0;
}

int Corv_Si_Arib_GetFastEITParse(void) { return g_fast_parse; }

void Si_Arib_TableEITHandle(int filterid, int TableType, const uint8_t* section, int) {
  Drop(filterid, TableType, section);
}

void Si_Arib_TableEITFastHandle(int filterid, int TableType, const uint8_t* section, int) {
  Drop(filterid, TableType, section);
}

int Si_Arib_TableIsDupEitSection(const uint8_t*) { return 0; }

void Si_ARIB_Table_FlushAllEITSecINMem(void) {}

void Si_Eit_DebugUsage(void) {
  std::printf("COMPONENT %s: search EIT raw section\n", "eit");
  std::printf("Usage:\n");
  std::printf("\t%s: %s $TS_ID $SERVICE_ID $TYPE(0,1,8,9) $TIME(0-255)to search EIT based on time\n", "eit", "time");
  std::fflush(stdout);
}

int Si_Eit_DebugCommand(int, char**) {
  Si_Eit_DebugUsage();
  return 0;
}
