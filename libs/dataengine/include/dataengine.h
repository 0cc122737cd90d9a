/*
 * libdataengine: named values (bytes, 16-bit and 32-bit values, binary blocks) in System V shared
 * memory, readable and settable by name from several processes, each bound to presentation
 * functions that are called with the new value when it is set.
 *
 * Three hand-built objects, each a record of data words followed by its table of operations; every
 * operation takes the record first:
 *   - the item store (new_shm_dataitem): the item segment (key 0x5678) of a 48-byte header and
 *     12-byte items {id, size, value}, and the binary segment (key 0x9ABC) holding the binary items'
 *     blocks. Keys go through the platform key base; segments are created 0600. A name's id is
 *     zlib's crc32(13398, name, length), 0xFFFFFFFF for the empty name.
 *   - the data engine (new_data_engine): registers parameters in the store, typed get and set by
 *     name, and the presentation functions of each parameter.
 *   - the function manager (new_module): loads presentation functions by name from shared
 *     libraries (up to 128 libraries).
 * A second process that connects while the first still has the store attached joins its items;
 * the segment lock word in the item segment serialises the stores of all processes.
 */
#ifndef TV_DATAENGINE_H
#define TV_DATAENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* zlib's crc32 under the library's own name (see imagepool.h): the ids of names are
 * dataengine_crc32(13398, name, length). */
unsigned long dataengine_crc32(unsigned long crc, const unsigned char* buf, unsigned int len);

#define DATAITEM_SHM_KEY 0x5678
#define DATAITEM_BIN_KEY 0x9ABC
#define DATAITEM_HEADER_SIZE 48
#define DATAITEM_SIGNATURE 0x123456u
#define DATAITEM_SEED 13398u

/* Parameter types. */
#define DE_TYPE_BYTE 0
#define DE_TYPE_16BIT 1
#define DE_TYPE_32BIT 2
#define DE_TYPE_BINARY 3

/* Removed list entries carry these link values. */
#define DE_LIST_POISON1 ((void*)0x100100)
#define DE_LIST_POISON2 ((void*)0x200200)

typedef struct ShmItemHeader {
  uint32_t shmem_size;         /* size of the item segment */
  uint32_t bin_size;           /* size asked for the binary segment */
  uint32_t bin_allocated_size; /* size of the binary segment as allocated */
  uint32_t header_size;        /* 48 */
  uint32_t version;
  uint32_t lock;               /* 1 free, 0 held */
  uint32_t item_number;
  uint32_t binitem_number;
  uint32_t top_bin;            /* bytes of the binary segment in use */
  uint32_t top_mem;            /* bytes of items in use */
  uint32_t signature;          /* 0x123456 once initialised */
  uint32_t nr_user;
} ShmItemHeader;

/* An item: a byte in the value's lowest-order byte, a 16-bit value in its lower half, a 32-bit
 * value in the whole word, or for a binary item the offset of its block in the binary segment. */
typedef struct ShmItem {
  uint32_t id;
  uint32_t size;
  uint32_t value;
} ShmItem;

/* ------------------------------------------------------------------ the item store */

typedef struct ShmDataItem ShmDataItem;
struct ShmDataItem {
  ShmItemHeader* shmem; /* the attached item segment */
  uint8_t* shmembin;    /* the attached binary segment */
  /* 1 */ ShmItemHeader* (*__do_allocate_shmem)(ShmDataItem* store, uint32_t items);
  /* 2 */ uint8_t* (*__do_allocate_shmembin)(ShmDataItem* store, uint32_t size);
  /* 3 */ int (*detach_shmem)(ShmDataItem* store);
  /* 4 */ int (*detach_shmembin)(ShmDataItem* store);
  /* 5 */ int (*release)(ShmDataItem* store); /* also frees the record */
  /* 6 */ int (*attach_user)(ShmDataItem* store);
  /* 7 */ ShmItem* (*find_item_by_name)(ShmDataItem* store, const char* name);
  /* 8 */ ShmItem* (*item_by_index)(ShmDataItem* store, uint32_t index);
  /* 9 */ ShmItem* (*find_item_by_id)(ShmDataItem* store, uint32_t id);
  /* 10 */ ShmItem* (*append_item)(ShmDataItem* store, const char* name, int type, uint32_t size);
  /* 11 */ void (*print_shm_header)(ShmDataItem* store);
  /* 12 */ void (*print_shm_items)(ShmDataItem* store);
  /* 13 */ void (*PrintShmItemByOffset)(ShmDataItem* store, int type, uint32_t offset);
  /* 14 */ void (*lock)(ShmDataItem* store);
  /* 15 */ void (*unlock)(ShmDataItem* store);
  /* 16 */ uint32_t (*item_count)(ShmDataItem* store);
  /* 17 */ int (*has_bin)(ShmDataItem* store);
  /* 18 */ void (*count_item)(ShmDataItem* store);
  /* 19 */ void (*uncount_item)(ShmDataItem* store);
  /* 20 */ ShmItemHeader* (*header)(ShmDataItem* store);
  /* 21 */ int (*initialised)(ShmDataItem* store);
  /* 22 */ int (*SetByteValue)(ShmDataItem* store, uint32_t offset, int8_t value);
  /* 23 */ int (*Set16BitValue)(ShmDataItem* store, uint32_t offset, int16_t value);
  /* 24 */ int (*Set32BitValue)(ShmDataItem* store, uint32_t offset, int32_t value);
  /* 25 */ int (*CopyBlock)(ShmDataItem* store, uint32_t offset, const void* data, uint32_t length);
  /* 26 */ int (*SetByteInBlock)(ShmDataItem* store, uint32_t offset, uint32_t at, uint8_t value);
  /* 27 */ int (*Set16BitInBlock)(ShmDataItem* store, uint32_t offset, uint32_t at, uint16_t value);
  /* 28 */ int (*SetWordInBlock)(ShmDataItem* store, uint32_t offset, uint32_t at, uint32_t value);
  /* 29 */ void* (*block_address)(ShmDataItem* store, uint32_t offset);
  /* this process's segment ids */
  int shmid;
  int binid;
};

/* "Offset" arguments are an item's offset from the start of the item segment. Every store checks
 * the item and the bytes it touches against the segments (0 when they lie outside). */
ShmDataItem* new_shm_dataitem(void);

/* ------------------------------------------------------------------ lists and definitions */

typedef struct DeList {
  struct DeList* next;
  struct DeList* prev;
} DeList;

/* A presentation function: scalar items are given (value, 0), binary items (block address, size). */
typedef void (*DePresentFunc)(intptr_t value, intptr_t size);

typedef struct DeFuncEntry {
  DeList link;
  char* funcName; /* null for functions attached by address */
  char* itemName;
  DePresentFunc func;
} DeFuncEntry;

typedef struct DeLocalItem {
  uint32_t id;
  uint32_t offset; /* the shared item's offset in the item segment */
  int32_t type;
  DeList funcs;    /* DeFuncEntry */
  DeList link;     /* in the engine's item list */
} DeLocalItem;

/* A function of a parameter definition: by address, or by name from a library. */
typedef struct DeFuncDef {
  const char* funcName;
  const char* library;
  DePresentFunc func;
} DeFuncDef;

typedef struct DeParamDef {
  const char* name;
  int32_t type;
  int32_t value;        /* initial value of types 0 to 2 */
  const void* block;    /* initial block of type 3 (size bytes) */
  uint32_t size;        /* block size of type 3 */
  const DeFuncDef* funcs;
  uint32_t funcCount;
} DeParamDef;

typedef struct DeConnectRequest {
  uint32_t reserved[7];
  uint32_t itemCount; /* word 7 */
  uint32_t wantBin;   /* word 8 */
  uint32_t binSize;   /* word 9 */
  uint32_t reserved10;
  const DeParamDef* params; /* word 11: the definitions */
  uint32_t paramCount;
} DeConnectRequest;

/* ------------------------------------------------------------------ the function manager */

#define FM_LIBRARIES 128

typedef struct FmFunction {
  DeList link;
  char* name;
  void* address;
} FmFunction;

typedef struct FmLibrary {
  char path[128];
  void* handle;
  DeList funcs; /* FmFunction */
} FmLibrary;

typedef struct FuncManager FuncManager;
struct FuncManager {
  FmLibrary libs[FM_LIBRARIES];
  int used;
  /* 1 */ int (*find_library)(FuncManager* fm, const char* path);
  /* 2 */ void* (*find_function)(FuncManager* fm, const char* name, const char* path);
  /* 3 */ void* (*load_func)(FuncManager* fm, const char* name, const char* path);
  /* 4 */ int (*load_library)(FuncManager* fm, const char* path);
  /* 5 */ int (*unload_library)(FuncManager* fm, const char* path);
  /* 6 */ int (*free)(FuncManager* fm);
};

FuncManager* new_module(void);

/* ------------------------------------------------------------------ the data engine */

typedef struct DataEngine DataEngine;
struct DataEngine {
  DeLocalItem* items; /* as many as the store was made for, in registration order */
  uint32_t capacity;
  uint32_t count;     /* local items in use */
  DeList itemList;
  ShmDataItem* store;
  FuncManager* funcman;
  /* 1 */ ShmItem* (*__do_reg_param)(DataEngine* de, const char* name, int type, uint32_t size);
  /* 2 */ ShmItem* (*__do_reg_param_withinitvalue)(DataEngine* de, const char* name, int type, intptr_t initial,
                                                   uint32_t size);
  /* 3 */ void* (*value_address)(DataEngine* de, const char* name, int* type);
  /* 4 */ int (*attach_function)(DataEngine* de, const char* name, DePresentFunc func);
  /* 5 */ int (*__do_reg_prsntfunc_byname)(DataEngine* de, const char* name, const char* library, const char* function);
  /* 6 */ int (*get_byte)(DataEngine* de, const char* name);
  /* 7 */ void (*set_byte_notify)(DataEngine* de, const char* name, int8_t value);
  /* 8 */ void (*set_byte)(DataEngine* de, const char* name, int8_t value);
  /* 9 */ int (*get_16bit)(DataEngine* de, const char* name);
  /* 10 */ void (*set_16bit_notify)(DataEngine* de, const char* name, int16_t value);
  /* 11 */ void (*set_16bit_notify2)(DataEngine* de, const char* name, int16_t value);
  /* 12 */ int32_t (*get_32bit)(DataEngine* de, const char* name);
  /* 13 */ void (*set_32bit_notify)(DataEngine* de, const char* name, int32_t value);
  /* 14 */ void (*set_32bit)(DataEngine* de, const char* name, int32_t value);
  /* 15 */ void* (*get_block)(DataEngine* de, const char* name, void* buffer, uint32_t length);
  /* 16 */ void (*set_block_notify)(DataEngine* de, const char* name, const void* data, uint32_t length);
  /* 17 */ void (*set_block_notify2)(DataEngine* de, const char* name, const void* data, uint32_t length);
  /* 18 */ int (*get_byte_in_block)(DataEngine* de, const char* name, uint32_t at);
  /* 19 */ void (*set_byte_in_block_notify)(DataEngine* de, const char* name, uint8_t value, uint32_t at);
  /* 20 */ int (*get_16bit_in_block)(DataEngine* de, const char* name, uint32_t at);
  /* 21 */ void (*set_16bit_in_block_notify)(DataEngine* de, const char* name, uint16_t value, uint32_t at);
  /* 22 */ int32_t (*get_word_in_block)(DataEngine* de, const char* name, uint32_t at);
  /* 23 */ void (*set_word_in_block_notify)(DataEngine* de, const char* name, uint32_t value, uint32_t at);
  /* 24 */ int (*__do_connect_de)(DataEngine* de, const DeConnectRequest* request);
  /* 25 */ int (*destroy)(DataEngine* de); /* frees the engine record too */
  /* 26 */ int (*__do_realize_prsntfunc_byitem)(DataEngine* de, const char* name);
  /* 27 */ DeLocalItem* (*find_local_item)(DataEngine* de, const char* name);
  /* 28 */ int (*free)(DataEngine* de, void* pointer);
  /* 29 */ void (*print_data_items)(DataEngine* de);
};

DataEngine* new_data_engine(void);

#ifdef __cplusplus
}
#endif

#endif /* TV_DATAENGINE_H */
