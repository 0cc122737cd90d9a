/* The firmware-update store and the update images the start-up looks for. */
#ifndef TVSHELL_APP_BURNER_H
#define TVSHELL_APP_BURNER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Restores the firmware-update store (its defaults when that fails). */
int APP_Burner_Init(void);
/* Looks for a microcontroller image to apply (the start-up's microcontroller phase). */
int APP_Burner_CheckMCUImageUpdate(void);
/* Looks for a kernel image to burn (after the microcontroller phase). */
int APP_Burner_CheckKernalImageUpdate(void);

/* Non-zero when the microcontroller's firmware was updated since the program started. */
int APP_Burner_MCUIsUpdated(void);

/* ---- the firmware-update store: /etc/arib/BurnerInfo, 72 bytes stored big-endian field by field
 * (the store word first); all zero in a fresh process. Any thread. */
#define APP_BURNER_INFO_FILE "/etc/arib/BurnerInfo"
#define APP_BURNER_STORE_WORD 0x12121212u
#define APP_BURNER_RECORD_SIZE 72
#define APP_BURNER_VERSION_SIZE 50 /* the kernel version: 49 characters and the terminator */

typedef struct BurnerInfo {
  uint32_t StoreWord;                         /* [0] */
  uint8_t MCUVersionCheck;                    /* [4] a microcontroller image waits to be checked */
  uint8_t KernalVersionCheck;                 /* [5] a kernel image waits to be checked */
  char KernalVersion[APP_BURNER_VERSION_SIZE]; /* [6] of the last kernel image burned */
  uint32_t Reserved;                          /* [56] */
  uint32_t MCUSerialNumber;                   /* [60] of the last microcontroller image written */
  uint32_t Softwaresize;                      /* [64] of the downloaded receiver software */
  uint8_t ClearEITFlag;                       /* [68] erase the EIT partition at the next start */
} BurnerInfo;

/* Reads the store: 0 when a whole record with the store word was stored (then taken as it is),
 * else -1 with the record in memory unchanged. */
int APP_Burner_RestoreInfo(void);
/* Writes the record when the stored one differs: 0, -1 when it could not be written. */
int APP_Burner_SaveInfo(void);
/* Clears every field and saves. */
int APP_Burner_RestoreDefaultInfo(void);
/* Store one request or the software size and save: 0, or -1 when the save failed. */
int APP_Burber_EnableKernalVersionCheck(uint8_t on);
int APP_Burber_EnableMCUVersionCheck(uint8_t on);
int APP_Burber_SetClearEITFlag(uint8_t on);
int APP_Burber_SaveSoftwaresize(uint32_t size);
uint8_t APP_Burner_GetKernalVersionCheckFlag(void);
uint8_t APP_Burner_GetMCUVersionCheckFlag(void);
uint8_t APP_Burner_GetClearEITFlag(void);
uint32_t APP_Burner_GetSoftwaresize(void);
/* The stored kernel version (terminated; valid until the next call from any thread). */
const char* APP_Burner_GetKernalVersion(void);
/* The microcontroller image's version: Revision/MCU of the board description, read anew on each
 * call; "Invalid" when missing. */
const char* APP_Burner_GetMCUVersion(void);

/* ---- flash devices (memory-technology devices of the board). Every write erases the erase blocks
 * it covers, writes them block by block inside the device (keeping the bytes of a partly covered
 * block) and reads each block back; a mismatch is a failure. */
/* Writes `len` bytes at the start of the partition `path`: 0, or -1 (null or empty buffer, a
 * device that is not a flash, a buffer larger than the device, an erase, write or read-back
 * failure). */
int APP_Burner_BurnNand(const char* path, const uint8_t* buffer, uint32_t len);
/* Erases the blocks holding the first `len` bytes of `path` and checks they read 0xFF: 0 or -1. */
int APP_Burner_EraseNandDevice(const char* path, uint32_t len);
/* Reads (write 0) or writes `len` bytes at `offset` of a NOR flash: 0, or -1 for a NAND device or a
 * range outside the device and every failure. */
int APP_Burner_AccessSPI(const char* path, uint8_t* buffer, uint32_t len, uint32_t offset, int write);
/* Dumps the 65,536-byte microcontroller image at `address` (at least 0x20000) of /tmp/spi into
 * /etc/MCURead_<address as five hex digits>: 0 or -1. The address is the device offset, as for the
 * update. */
int APP_Burner_ReadMCUImage(uint32_t address);
/* CRC-8 (polynomial 0x07, initial 0, no reflection, no final XOR) of `len` bytes. */
uint8_t APP_Burner_CRC8(const uint8_t* data, uint8_t len);
/* The background thread's hook: nothing to do. */
void APP_Burner_BGService(void);

/* The stored form: encode always succeeds; decode 0, or -1 for a record of another size. */
void APP_Burner_EncodeInfo(const BurnerInfo* info, uint8_t out[APP_BURNER_RECORD_SIZE]);
int APP_Burner_DecodeInfo(const uint8_t* bytes, unsigned int size, BurnerInfo* out);
/* A copy of the record in memory: 0, -1 for null. */
int APP_Burner_GetInfo(BurnerInfo* out);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_BURNER_H */
