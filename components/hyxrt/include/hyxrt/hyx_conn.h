// The process's connection to the video processor and its register access.
//
// hyxConnInit opens the register device "/dev/veltrareg", maps the register windows (64 KB each at
// 0x14010000, 0x15020000 and 0x1B000000), opens the I2C bus and the display and demultiplexer
// drivers and identifies the chip. Three generations of register functions end in the same
// accessors:
//   - absolute (hyx...VelxReg...): a 32-bit physical register address;
//   - paged (kd...): a register number 0..255 of the selected register page, directly or through
//     the page's index/data port;
//   - linear-page (hyxReadReg ...): a block address of the newer register map and a register number,
//     converted to a logical page.
// Register, I2C and memory functions return 1 for success and 0 for failure (reads return the
// value, 0 when the access failed). Nothing here locks: callers hold the display lock
// (hyx_vexo_sem_request) around each register sequence.
#pragma once

#include <stdint.h>

// Access code: low nibble the unit size (1, 2, 4), high nibble the space: 0x00 registers (unit by
// unit), 0x10 second-CPU registers, 0x20 memory (block copies), 0x40 DRX block registers.
enum {
  HYX_SPACE_REG = 0x00,
  HYX_SPACE_CPU2 = 0x10,
  HYX_SPACE_MEM = 0x20,
  HYX_SPACE_DRX = 0x40,
};

// Called before every single-register write (kind 0) or after every single-register read (kind 1)
// of the platform table, with the access code, the address and the value.
typedef void (*HyxRegCallback)(uint8_t code, uint32_t address, void* value);

struct ConnOperations {
  int (*SetAttr)(const char* name, const char* value);
  int (*GetAttr)(const char* name, char* buffer);
  int (*Init)(void);
  int (*Term)(void);
  int (*ReadReg)(uint8_t code, uint32_t address, void* out);
  int (*WriteReg)(uint8_t code, uint32_t address, const void* value);
  int (*WriteRegMask)(uint8_t code, uint32_t address, const void* mask, const void* value);
  int (*ReadRegs)(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, void* out);
  int (*WriteRegs)(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, const void* values);
  int (*WriteRegsMask)(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, const void* masks,
                       const void* values);
  int (*ReadBulk)(uint8_t code, uint32_t address, uint32_t count, void* dst);
  int (*WriteBulk)(uint8_t code, uint32_t address, uint32_t count, const void* src);
  int (*I2CRead)(uint8_t device, uint32_t dataLength, uint32_t subLength, const uint8_t* sub, uint8_t* data);
  int (*I2CWrite)(uint8_t device, uint32_t dataLength, uint32_t subLength, const uint8_t* sub, const uint8_t* data);
  int (*I2CWriteMask)(uint8_t device, uint32_t dataLength, uint32_t subLength, const uint8_t* sub,
                      const uint8_t* mask, const uint8_t* value);
  int (*ReadRegsIndex)(uint8_t code, uint32_t base, uint32_t count, uint32_t indexRegister, uint32_t dataRegister,
                       const uint8_t* indexes, uint8_t* out);
  int (*InstallCallback)(int kind, HyxRegCallback function);
  int (*CompareDDRdata)(void);
  int (*ReadRawData)(void);
  int (*WriteRawData)(void);
};

extern "C" {

// ------------------------------------------------------------------ tables

// Installs the platform table as the connection's table; returns it.
const ConnOperations* platformInitConnOperations(void);
// The table whose entries do no hardware access (every entry 1; register traffic goes to the
// installed callbacks).
const ConnOperations* GetOfflineConnOperations(void);
void SetRegConnOperationPointer(const ConnOperations* table);
void SetI2CConnOperationPointer(const ConnOperations* table);

// ------------------------------------------------------------------ connection

int hyxConnInit(void);  // 1 when connected
void hyxConnTerm(void);
int kdInitVyroI2C(void);
void kdTermVyroI2C(void);
int hyxConnSetAttr(const char* name, const char* value);
int hyxConnGetAttr(const char* name, char* buffer);
int hyxInstallRegWriteCallback(HyxRegCallback function);
int hyxInstallRegReadCallback(HyxRegCallback function);
int hyxConnReadRawData(void);
int hyxConnWriteRawData(void);
int hyxCompareDDRdata(void);

// ------------------------------------------------------------------ chip identity

int hyxInitChipID(void);
uint8_t hyxGetChipID(void);       // family code (identity & 0xF0)
uint8_t hyxGetRevID(void);        // identity & 7
uint8_t hyxIsChipVeltra(void);    // bit 3
uint16_t hyxGetVeltraChipID(void);  // extended identity & 0xFF00
uint16_t hyxGetVeltraRevID(void);   // extended identity & 0x1F
void hyxSetChipIDDirect(uint8_t id);
uint8_t hyxGetChipIDDirect(void);
void hyxClearChipID(void);
int kdInitChipID(void);
uint8_t kdGetChipID(void);
uint8_t kdGetRevID(void);
uint8_t kdIsChipVeltra(void);
uint16_t kdGetVeltraChipID(void);

// ------------------------------------------------------------------ absolute register functions

uint8_t hyxReadVelxRegByte(uint32_t address);
uint16_t hyxReadVelxRegWord(uint32_t address);
uint32_t hyxReadVelxRegDword(uint32_t address);
int hyxWriteVelxRegByte(uint32_t address, uint8_t value);
int hyxWriteVelxRegWord(uint32_t address, uint16_t value);
int hyxWriteVelxRegDword(uint32_t address, uint32_t value);
int hyxWriteVelxRegMaskByte(uint32_t address, uint8_t mask, uint8_t value);
int hyxWriteVelxRegMaskWord(uint32_t address, uint16_t mask, uint16_t value);
int hyxWriteVelxRegMaskDword(uint32_t address, uint32_t mask, uint32_t value);
int hyxReadVelxRegBitByte(uint32_t address, uint8_t bits);
int hyxReadVelxRegBitWord(uint32_t address, uint16_t bits);
int hyxReadVelxRegBitDword(uint32_t address, uint32_t bits);
int hyxWriteVelxRegBitByte(uint32_t address, uint8_t bits, int flag);
int hyxWriteVelxRegBitWord(uint32_t address, uint16_t bits, int flag);
int hyxWriteVelxRegBitDword(uint32_t address, uint32_t bits, int flag);
int hyxReadVelxRegsByte(uint32_t base, uint32_t count, const uint32_t* offsets, uint8_t* out);
int hyxReadVelxRegsWord(uint32_t base, uint32_t count, const uint32_t* offsets, uint16_t* out);
int hyxReadVelxRegsDword(uint32_t base, uint32_t count, const uint32_t* offsets, uint32_t* out);
int hyxWriteVelxRegsByte(uint32_t base, uint32_t count, const uint32_t* offsets, const uint8_t* values);
int hyxWriteVelxRegsWord(uint32_t base, uint32_t count, const uint32_t* offsets, const uint16_t* values);
int hyxWriteVelxRegsDword(uint32_t base, uint32_t count, const uint32_t* offsets, const uint32_t* values);
int hyxWriteVelxRegsMaskByte(uint32_t base, uint32_t count, const uint32_t* offsets, const uint8_t* masks,
                             const uint8_t* values);
int hyxWriteVelxRegsMaskWord(uint32_t base, uint32_t count, const uint32_t* offsets, const uint16_t* masks,
                             const uint16_t* values);
int hyxWriteVelxRegsMaskDword(uint32_t base, uint32_t count, const uint32_t* offsets, const uint32_t* masks,
                              const uint32_t* values);
int hyxReadVelxRegBulkByte(uint32_t address, uint32_t count, uint8_t* dst);
int hyxReadVelxRegBulkWord(uint32_t address, uint32_t count, uint16_t* dst);
int hyxReadVelxRegBulkDword(uint32_t address, uint32_t count, uint32_t* dst);
int hyxWriteVelxRegBulkByte(uint32_t address, uint32_t count, const uint8_t* src);
int hyxWriteVelxRegBulkWord(uint32_t address, uint32_t count, const uint16_t* src);
int hyxWriteVelxRegBulkDword(uint32_t address, uint32_t count, const uint32_t* src);
int hyxReadVelxRegsByteIndex(uint32_t base, uint32_t count, uint32_t indexRegister, uint32_t dataRegister,
                             const uint8_t* indexes, uint8_t* out);

// Dispatchers by width (1, 2 or 4).
uint32_t hyxReadVelxReg(int width, uint32_t address);  // other widths: 0
int hyxWriteVelxReg(int width, uint32_t address, uint32_t value);
int hyxWriteVelxRegMask(int width, uint32_t address, uint32_t mask, uint32_t value);
int hyxReadVelxRegs(int width, uint32_t base, uint32_t count, const uint32_t* offsets, void* out);
int hyxWriteVelxRegs(int width, uint32_t base, uint32_t count, const uint32_t* offsets, const void* values);
int hyxWriteVelxRegsMask(int width, uint32_t base, uint32_t count, const uint32_t* offsets, const void* masks,
                         const void* values);
int hyxWriteVelxRegBit(int width, uint32_t address, uint32_t bits, int flag);  // other widths: 1
int hyxReadVelxRegBit(int width, uint32_t address, uint32_t bits);             // other widths: 0
int hyxReadVelxRegBulk(uint8_t code, uint32_t address, uint32_t count, void* dst);
int hyxWriteVelxRegBulk(uint8_t code, uint32_t address, uint32_t count, const void* src);
uint32_t kdReadVeltraRegister(int width, uint32_t address);
int kdWriteVeltraRegister(int width, uint32_t address, uint32_t value);
int kdWriteVeltraRegisterMask(int width, uint32_t address, uint32_t mask, uint32_t value);
int kdVeltraWrite(uint32_t address, uint8_t width, const void* src, uint32_t count);

// Second CPU and DRX block (the platform table serves neither: reads give 0).
uint32_t hyxReadCPU2Reg(int width, uint32_t address);
int hyxWriteCPU2Reg(int width, uint32_t address, uint32_t value);
uint32_t hyxReadDRXReg(int width, uint32_t address);
int hyxWriteDRXReg(int width, uint32_t address, uint32_t value);
int hyxReadDRXRegBulk(uint8_t code, uint32_t address, uint32_t count, void* dst);
int hyxWriteDRXRegBulk(uint8_t code, uint32_t address, uint32_t count, const void* src);
uint32_t kdReadVeltraCPU2Register(int width, uint32_t address);
int kdWriteVeltraCPU2Register(int width, uint32_t address, uint32_t value);
int kdWriteVeltraCPU2RegisterMask(int width, uint32_t address, uint32_t mask, uint32_t value);

// ------------------------------------------------------------------ paged register functions

// Logical pages 0..62 (61 and 62: the second HDMI receiver's EDID control and image, linear
// pages 0x1550EA00 and 0x1550EB00); 64, 128 and 33 stand for 52, 53 and 38; any other number
// above 62 is written to the page-select register 0xFF as it is.
void kdSetVyroLogicalPage(uint8_t page);
void kdSetPage(uint8_t page);
uint8_t kdGetVyroLogicalPage(void);
int kdWriteReg(uint8_t reg, uint8_t value);  // register 0xFF selects the physical page
uint8_t kdReadReg(uint8_t reg);              // register 0xFF gives the page's select code
int kdWriteIndexPort(uint8_t index, uint8_t value);
uint8_t kdReadIndexPort(uint8_t index);
int kdWriteLogicalReg(uint8_t reg, uint8_t value);
uint8_t kdReadLogicalReg(uint8_t reg);
int kdWriteLogicalMask(uint8_t reg, uint8_t mask, uint8_t value);
int kdWriteMask(uint8_t reg, uint8_t mask, uint8_t value);
int kdWriteMaskIndexPort(uint8_t index, uint8_t mask, uint8_t value);
int kdWriteBit(uint8_t reg, uint8_t bits, int flag);
int kdReadBit(uint8_t reg, uint8_t bits);
int kdWriteWord(uint8_t reg, uint16_t value);
uint16_t kdReadWord(uint8_t reg);
uint8_t kdReadVeltraReg(uint8_t reg);
uint8_t kdReadRegI2C(uint8_t reg);
uint8_t kdReadVyroFIFOValue(uint8_t reg);
int kdWriteVeltraReg(uint8_t reg, uint8_t value);
int kdWriteRegI2C(uint8_t reg, uint8_t value);
int kdWriteVyroPortValue(uint8_t reg, uint8_t value);
void kdDelay50ns(void);
// Device 0, 0xFE or one with bits 2, 3 and 6 set: the video processor; any other: an I2C device.
int kdWriteRegs(uint8_t device, uint8_t indexRegister, uint8_t dataRegister, const uint8_t* registers,
                const uint8_t* values, uint32_t count);
int kdReadRegs(uint8_t device, uint8_t indexRegister, uint8_t dataRegister, const uint8_t* registers, uint8_t* out,
               uint32_t count);
void kdInitializeVyroPort(uint8_t reg);
void kdTerminateVyroPort(void);
int kdInitWin32OSD(void);
void kdTermWin32OSD(void);
int kdWin32OSDEnabled(void);
int kdRWRegSet(void);

uint16_t hyxWord(uint16_t v);
uint32_t hyxDword(uint32_t v);
uint64_t hyxDouble(uint64_t v);
uint16_t kdWord(uint16_t v);
uint16_t kdGetRWord(uint16_t v);
uint32_t kdDword(uint32_t v);
uint32_t kdGetRDword(uint32_t v);
uint16_t kdGetWord(uint32_t v);
uint32_t kdGetDword(uint32_t v);
uint16_t kdCastWordVal(const void* p);
uint32_t kdCastDwordVal(const void* p);

// ------------------------------------------------------------------ linear-page functions

int hyxLogicalPageToLinearPage(uint8_t reg, uint8_t logicalPage, uint32_t* linearPage);
int hyxLinearPageToLogicalPage(uint8_t reg, uint32_t linearPage, uint8_t* logicalPage);
uint8_t hyxReadReg(uint32_t linearPage, uint8_t reg);
int hyxWriteReg(uint32_t linearPage, uint8_t reg, uint8_t value);  // 0 in every case
int hyxWriteWord(uint32_t linearPage, uint8_t reg, uint16_t value);
uint16_t hyxReadWord(uint32_t linearPage, uint8_t reg);
int hyxReadBit(uint32_t linearPage, uint8_t reg, uint8_t bits);
int hyxWriteMask(uint32_t linearPage, uint8_t reg, uint8_t mask, uint8_t value);
int hyxWriteBit(uint32_t linearPage, uint8_t reg, uint8_t bits, int flag);
int hyxReadRegs(uint32_t linearPage, uint32_t count, const uint8_t* registers, uint8_t* out);
int hyxWriteRegs(uint32_t linearPage, uint32_t count, const uint8_t* registers, const uint8_t* values);
int hyxWriteMasks(uint32_t linearPage, uint32_t count, const uint8_t* registers, const uint8_t* masks,
                  const uint8_t* values);

}  // extern "C"
