/*
 * libimagepool: the pictures of the on-screen display, and the shared-memory heap, hash table and
 * CRC-32 they are kept with.
 *
 * Pictures come from one image resource file (default "pva.img8"; a palette and pre-converted
 * pictures in the OSD's pixel format, all integers big-endian). A loaded picture gets a block of
 * graphics memory from libframepool, its pixel rows are copied there straight from the file, and it
 * is known by a 32-bit id. When graphics memory runs short the least recently used reclaimable
 * pictures give their blocks back and are reloaded on their next use.
 *
 * The store's header, heap and hash table live in one System V segment (key 0x1234 through the
 * platform key base, created 0600). The picture records themselves are memory of the calling
 * process: the graphics engine's process is the store's only user, and it serialises the calls.
 * A damaged or truncated resource file is refused whole (logged; its pictures are then unknown).
 */
#ifndef TV_IMAGEPOOL_H
#define TV_IMAGEPOOL_H

#include <stddef.h>
#include <stdint.h>

#include "framepool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ memory layer */

/* Creates or attaches the segment `key` (a system key) of *size bytes, rounded up to
 * (*size / 4096 + 1) x 4096 and stored back; the heap runs from heap_offset to the segment's end and
 * its break is published in the 32-bit word at break_word_offset. Returns the segment address, or
 * null. A process keeps one segment: while it is attached, the same address is returned. */
void* mem_init(uint32_t* size, uint32_t heap_offset, int key, uint32_t break_word_offset);
/* Old break, or (void*)-1 with errno ENOMEM when increment is negative or passes the heap end. */
void* mem_sbrk(int increment);
/* Adopts a break offset published by another process. */
void mem_setbrk(uint32_t offset);
/* Heap start, heap end and break as segment offsets; returns the break offset. */
uint32_t mem_get_ptr(uint32_t* heap_start, uint32_t* heap_end, uint32_t* brk);
/* Detaches the segment: 0, or -1. */
int mem_destory(void);
/* Base of the hash tables' offsets (the segment start). */
void set_shm_start_point(void* address);

/* ------------------------------------------------------------------ heap (boundary tags, first fit) */

int mm_init(void);              /* 0, or -1 when the break cannot grow */
void* mm_malloc(size_t size);   /* null for 0 bytes or when the heap cannot grow */
void mm_free(void* payload);    /* payloads that are not allocated blocks of the heap are ignored */
void* mm_realloc(void* payload, size_t size); /* always null: resizing is not offered */
void mm_checkheap(int verbose); /* consistency report through the log */

/* ------------------------------------------------------------------ hash table in the heap */

struct hashtable;
typedef unsigned int (*hashtable_hash_fn)(void* key);
typedef int (*hashtable_equal_fn)(void* a, void* b);

extern const unsigned int prime_table_length;

/* min_size above 2^30, or no heap: null. The functions become this process's hash and equality
 * functions for all its tables. */
struct hashtable* create_hashtable(unsigned int min_size, hashtable_hash_fn hash_fn, hashtable_equal_fn equal_fn);
/* -1 on success, 0 when no entry could be allocated. */
int hashtable_insert(struct hashtable* table, void* key, void* value);
void* hashtable_search(struct hashtable* table, void* key);  /* value, or null */
void* hashtable_remove(struct hashtable* table, void* key);  /* removed value, or null */
unsigned int hashtable_count(struct hashtable* table);
/* free_values: the values are heap blocks of the segment and are freed too. */
void hashtable_destroy(struct hashtable* table, int free_values);
unsigned int hash(struct hashtable* table, void* key);

/* ------------------------------------------------------------------ CRC-32 */

/* zlib's crc32 with zlib's arguments and results, under the library's own name (zlib's crc32 stays
 * zlib's in every process that loads the library): imagepool_crc32(0, ...) is the standard CRC-32,
 * and the previous result continues it. A length of 0 returns crc; a null buffer returns 0. */
unsigned long imagepool_crc32(unsigned long crc, const unsigned char* buf, unsigned int len);

/* ------------------------------------------------------------------ pictures */

#define IMAGE_FLAG_RECLAIMABLE 0x1u /* on the reclaim list; its block may be taken back */
#define IMAGE_FLAG_RESIDENT 0x2u    /* owns a frame-buffer block */
#define IMAGE_FLAG_LOCKED 0x4u      /* never reclaimed */
#define IMAGE_FLAG_INVALID 0x8u     /* the pixels must be filled by the load function before use */

typedef struct ImageResource ImageResource;
typedef void (*ImageLoadFunc)(ImageResource* record, void* argument);

struct ImageResource {
  uint8_t* pixels;          /* first pixel in this process's frame-buffer mapping; null without a block */
  uint32_t size;            /* lineLen x height */
  uint32_t bpp;
  uint32_t lineLen;         /* ((width x bpp) / 8 + 15) & ~15 */
  uint32_t width;
  uint32_t height;
  uint32_t flags;           /* IMAGE_FLAG_* */
  uint32_t loadCount;
  ImageResource* newer;     /* reclaim list */
  ImageResource* older;
  uint32_t id;
  char name[48];            /* pictures loaded by name */
  int32_t index;            /* pictures loaded by index */
  ImageLoadFunc load;
  void* loadArg;
};

/* Width and height of a picture of the resource file. */
typedef struct PixmapInfo {
  int32_t width;
  int32_t height;
} PixmapInfo;

/* This process's attachment of the store (null when not attached). */
extern void* ptr_imagepool_shm;
extern void* imagepool_header;

/* 0, or -1 (segment or heap failure; with flag non-zero the frame-buffer manager is stopped too). */
int InitImageResourceManagement(FBManagement* description, int flag);
/* 0 (the last user frees every picture and detaches), or -1 when the store was never started. */
int DestroyImageResourceManagement(void);
/* 1, or -1 for a null name or a length below 1; at most 63 characters are kept. */
int set_imagefile(const char* name, int length);
/* Reads the resource file's header, palette and index; 1. */
int GetPalFromImageFile(void);
/* Copies the 256 palette entries {R, G, B, A} (1024 bytes); 1, or -1 when the store is not started. */
int GetRCPallette(uint8_t* buffer);

int LoadImageResourceFromIndex(int index, int flags, int active, int load); /* id, or -1 */
int LoadImageResourceFromFile(const char* name, int flags, int active, int load); /* id, or -1 */
/* An empty picture filled by `load_function`; id, or -1 for a size that cannot be a picture. */
int NewImageResourceByWH(int width, int height, int flags, ImageLoadFunc load_function, void* argument, int active,
                         int load);
ImageResource* GetImageResource(int id); /* made resident and filled; null for an unknown id */
int DeleteImageResource(int id);          /* 0, or -1 */
int LockImageResource(int id);            /* 0, or -1 */
int UnlockImageResource(int id);          /* 0, or -1 */
uint32_t InvalidPMP(ImageResource* record); /* the record's new flags */
int ReactiveImageResource(int id, int flags);

/* Lower-level access to the resource file. */
int get_pixmap_info_from_rc(const char* name, PixmapInfo* info);          /* 0, or -1 (width -1) */
int get_pixmap_info_from_rc_by_index(int index, PixmapInfo* info);        /* 0, or -1 (width -1) */
int copy_image_info(uint8_t* destination, const char* name, uint32_t length);  /* 1 */
int copy_image_info_by_index(uint8_t* destination, int index, uint32_t length); /* 1 */
/* Reads the header into `palette` (1024 bytes) and the index; 1, or -1 when nothing was read. */
int get_pal_imgheader_from_rc(uint8_t* palette);
ImageResource* search_image_resource(uint32_t id);
int insert_image_resource(ImageResource* record);
ImageResource* remove_image_resource(uint32_t id);

#ifdef __cplusplus
}
#endif

#endif /* TV_IMAGEPOOL_H */
