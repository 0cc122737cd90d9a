// Where the section side meets the EIT store: the EIT store's entry points that start-up, the
// filter start, the table thread, the cycle-mode splitter, the flush thread and the "eit" debug
// command call. The EIT store defines them; until it is in the library si_eit_pending.cpp does.
#pragma once

#include <cstdint>

#include "corv_si.h"

// Start-up: the EIT event store (0) and the EIT flash store (1 on success).
int Si_Arib_EitInit(void);
int Corv_Sem_Init(void);

// Present/following filter start for table types 17 and 20, reached through
// Corv_Si_Arib_StartSecFilter with its arguments: 0 or SI_ERR_NO_FILTER.
int Si_Arib_StartEITpfFilter(int PhyChanNo, int TableType, SiFilterSpec* desc, SiFilterPattern* pattern);

// The fast EIT parse switch (0 normal).
int Corv_Si_Arib_SetFastEITParse(int on);
int Corv_Si_Arib_GetFastEITParse(void);

// An EIT section (table types 15 to 20) on the SI table thread, checked: its section_length + 3
// bytes lie inside the buffer and its CRC is intact.
void Si_Arib_TableEITHandle(int filterid, int TableType, const uint8_t* section, int PhyChanNo);
void Si_Arib_TableEITFastHandle(int filterid, int TableType, const uint8_t* section, int PhyChanNo);

// Cycle-mode splitter: 1 when the fast switch is on and the duplicate list already holds the
// section (checked under the duplicate-list lock), so the section is skipped.
int Si_Arib_TableIsDupEitSection(const uint8_t* section);

// The flush thread's work on a day change: all EIT schedule sections in memory.
void Si_ARIB_Table_FlushAllEITSecINMem(void);

// The "eit" debug command set registered at start-up.
int Si_Eit_DebugCommand(int argc, char** argv);
void Si_Eit_DebugUsage(void);
