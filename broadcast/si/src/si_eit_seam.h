// Where the section side meets the EIT store: the EIT store's entry points that start-up, the
// filter start, the filter table, the table thread, the cycle-mode splitter, the flush thread and
// the "eit" debug command call (the public ones, Corv_Sem_Init and the fast-parse switch, are in
// corv_si.h).
#pragma once

#include <cstdint>

#include "corv_si.h"

// Start-up of the EIT event index: 0. Its stop empties the index and frees its tables.
int Si_Arib_EitInit(void);
void Si_Arib_EitExit(void);

// Present/following filter start for table types 17 and 20, reached through
// Corv_Si_Arib_StartSecFilter with its arguments: 0 or SI_ERR_NO_FILTER.
int Si_Arib_StartEITpfFilter(int PhyChanNo, int TableType, SiFilterSpec* desc, SiFilterPattern* pattern);

// An EIT section (table types 15 to 20) on the SI table thread, checked: its section_length + 3
// bytes lie inside the buffer and its CRC is intact.
void Si_Arib_TableEITHandle(int filterid, int TableType, const uint8_t* section, int PhyChanNo);
void Si_Arib_TableEITFastHandle(int filterid, int TableType, const uint8_t* section, int PhyChanNo);

// Cycle-mode splitter: 1 when the fast switch is on and the duplicate list already holds the
// section (checked under the duplicate-list lock), so the section is skipped.
int Si_Arib_TableIsDupEitSection(const uint8_t* section);

// A filter-table slot is set free: a one-time schedule filter's tag goes and its count drops.
void Si_Arib_TableEitOnceRelease(int filterid);

// The flush thread's work on a day change: all EIT schedule sections in memory.
void Si_ARIB_Table_FlushAllEITSecINMem(void);

// The "eit" debug command set registered at start-up.
int Si_Eit_DebugCommand(int argc, char** argv);
void Si_Eit_DebugUsage(void);
