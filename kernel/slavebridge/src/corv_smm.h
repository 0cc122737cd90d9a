/*
 * Inside slavebridge: the shared-memory block allocator, the hardware lock and the mailbox
 * addresses both parts use.
 */
#ifndef CORV_SMM_H
#define CORV_SMM_H

#include "kshim/kernel.h"

/* Register set of the chip, chosen at load (cpu_comm.cpp). */
extern unsigned long M_S_Spare_Reg0_Addr;
extern unsigned long S_M_Spare_Reg0_Addr;
extern unsigned long Spin_Lock_Addr;

/* The hardware lock shared with the second CPU: reading non-zero takes it, writing 1 releases it. */
void HwLockTake(void);
void HwLockRelease(void);

/* Word w of the master-to-slave spare block. */
void MasterSpareWrite(int w, u32 value);

int Corv_SMM_Init(unsigned long start, unsigned long length);
/* Physical address of a user area of at least `size` bytes, or 0. */
unsigned long Corv_SMM_Malloc(unsigned long size);
/* 0 freed, -1 refused. */
int Corv_SMM_Free(unsigned long address);
int Corv_SMM_Show(void);
/* 1 when [address, address + length) lies inside one block in use. */
int Corv_SMM_InUse(unsigned long address, unsigned long length);

#endif /* CORV_SMM_H */
