// The image resource manager: pictures of the resource file in frame-buffer blocks, known by id,
// reclaimed least recently used first when graphics memory runs short.
//
// Store header (words in the host's order): 0 initialisation mark; 1 segment size; 2 and 3 the ids
// of the oldest and newest pictures on the reclaim list (0 when empty; the records themselves are
// this process's memory); 4 offset of the hash table; 5 bits per pixel of the resource file; 6 heap
// start; 7 heap break; 8 heap end; 9 user count; 10 lock word (1 free); 11-266 the palette, four
// bytes an entry {R, G, B, A}. The heap follows from byte 1068.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "gfxshm/gfxshm.h"
#include "imagepool.h"
#include "platform/paths.h"
#include "resource_file.h"

void* ptr_imagepool_shm = nullptr;
void* imagepool_header = nullptr;

namespace {

const char kSource[] = "corv_ozmo_imagerc";

constexpr uint32_t kShmKey = 0x1234;
// mem_init rounds this up to (16384 / 4096 + 1) x 4096 = 20480 bytes and stores the result back.
constexpr uint32_t kShmRequest = 16384;
// Eleven header words (44 bytes) plus the 1024 palette bytes; it must move if either of them
// grows.
constexpr uint32_t kHeapOffset = 1068;
// Byte offset of word kWBreak: 7 x 4 = 28. The two must stay in step, because mem_init publishes
// the heap's break there.
constexpr uint32_t kBreakWordOffset = 28;
constexpr uint32_t kMark = 0x123456;

enum : uint32_t {
  kWMark = 0,
  kWSize = 1,
  kWOldest = 2,
  kWNewest = 3,
  kWTable = 4,
  kWBpp = 5,
  kWHeapStart = 6,
  kWBreak = 7,
  kWHeapEnd = 8,
  kWUsers = 9,
  kWLock = 10,
  kWPalette = 11,
};

// This process's copy of the frame-buffer description; baseFB turns block addresses into pixel
// pointers and fbLen bounds the picture size.
FBManagement picdev;
char image_resource_file_name[64] = "pva.img8";
uint32_t images_in_image_resource_file = 0;
uint32_t palettes_in_image_resource_file = 0;
uint32_t image_head_in_image_resource_file = 0;
// Replaced as a whole by a successful header read and emptied by a refused file, so entry pointers
// must not be kept across a read.
std::vector<imagepool::ResourceIndexEntry> images_head_resource;

struct hashtable* g_table = nullptr;
// Ends of the reclaim list. Following `newer` leads from g_oldest to g_newest; both are null when
// the list is empty.
ImageResource* g_oldest = nullptr;
ImageResource* g_newest = nullptr;
// Incremented before use, so the first picture made by NewImageResourceByWH gets id 2.
uint32_t g_counter = 1;

uint32_t* Header() { return static_cast<uint32_t*>(imagepool_header); }
uint32_t& H(uint32_t w) { return Header()[w]; }
// The pointer is tested first because the mark lives in the segment and cannot be read while none
// is attached.
bool Started() { return imagepool_header && H(kWMark) == kMark; }
uint8_t* PaletteBytes() { return reinterpret_cast<uint8_t*>(Header() + kWPalette); }

// Keys are pointers to 32-bit ids, and an id serves as its own hash.
unsigned int image_id_hash(void* key) { return *static_cast<uint32_t*>(key); }
int image_id_equal(void* a, void* b) { return *static_cast<uint32_t*>(a) == *static_cast<uint32_t*>(b); }

}  // namespace

extern "C" unsigned long imagepool_crc32(unsigned long crc, const unsigned char* buf, unsigned int len) {
  return gfxshm::ZlibCrc32(crc, buf, len);
}

namespace {

// The CRC is started from 0xFFFFFFFF, not from the usual 0, so it differs from a plain zlib CRC-32
// of the name. The ids in a resource file must be computed the same way for a lookup by name to
// succeed.
uint32_t NameCrc(const char* name) {
  return static_cast<uint32_t>(imagepool_crc32(0xFFFFFFFFul, reinterpret_cast<const unsigned char*>(name), unsigned(strlen(name))));
}

// Linear scan in file order; if two entries share an id, the first one is found.
const imagepool::ResourceIndexEntry* EntryById(uint32_t id) {
  for (const auto& e : images_head_resource)
    if (e.id == id) return &e;
  return nullptr;
}
const imagepool::ResourceIndexEntry* EntryByIndex(int index) {
  if (index < 0 || uint32_t(index) >= images_head_resource.size()) return nullptr;
  return &images_head_resource[size_t(index)];
}

// --- the reclaim list ---

bool OnList(const ImageResource* r) { return r == g_newest || r->newer != nullptr; }

// Ids go into the shared header instead of pointers, because the records are private memory of
// this process.
void PublishList() {
  if (!imagepool_header) return;
  H(kWOldest) = g_oldest ? g_oldest->id : 0;
  H(kWNewest) = g_newest ? g_newest->id : 0;
}

// A missing neighbour means the record is at that end of the list, so the end pointer moves
// instead. Both links are cleared afterwards, because OnList takes a non-null `newer` as a sign of
// membership; calling this for a record off the list does nothing.
void unlink_image_resource(ImageResource* r) {
  if (!OnList(r)) return;
  if (r->newer) r->newer->older = r->older;
  else g_newest = r->older;
  if (r->older) r->older->newer = r->newer;
  else g_oldest = r->newer;
  r->newer = r->older = nullptr;
  PublishList();
}

// Puts the record at the newest end, whether or not it was on the list. Unlinking first keeps it
// from being linked twice.
void touch_image_resource(ImageResource* r) {
  unlink_image_resource(r);
  r->older = g_newest;
  r->newer = nullptr;
  if (g_newest) g_newest->newer = r;
  g_newest = r;
  if (!g_oldest) g_oldest = r;
  PublishList();
}

// Undoes the mapping in NewPixMap: block address 0x3000 gives pixels at baseFB + 0x2000, and
// adding 4096 to that distance gives 0x3000 again for FreeFB.
uint32_t BlockAddress(const ImageResource* r) { return uint32_t(r->pixels - picdev.baseFB) + 4096; }

// The RESIDENT flag decides whether there is a block to give back, and it is cleared here, so a
// second call for the same record frees nothing.
void ReleaseBlock(ImageResource* r) {
  if ((r->flags & IMAGE_FLAG_RESIDENT) && r->pixels) FreeFB(BlockAddress(r));
  r->flags &= ~IMAGE_FLAG_RESIDENT;
}

// Walks from the least recently used end and takes one picture per call, returning its id, or 0
// when nothing can be taken. Locked pictures are passed over but keep their place on the list. The
// record itself survives, still in the table, so a later use can give it a new block.
uint32_t reclaim_image_resource() {
  for (ImageResource* r = g_oldest; r; r = r->newer) {
    if (r->flags & IMAGE_FLAG_LOCKED) continue;
    unlink_image_resource(r);
    ReleaseBlock(r);
    return r->id;
  }
  return 0;
}

// Takes a block for the record's size; false when none could be had.
bool NewPixMap(ImageResource* r) {
  // The size is worked out in 64 bits; one that does not fit 32 bits is turned into a failed
  // allocation instead of being cut to a smaller block.
  const uint64_t line = imagepool::LineLength(r->width, r->bpp);
  const uint64_t size = line * r->height;
  r->lineLen = uint32_t(line);
  r->size = uint32_t(size);
  const uint32_t b = size <= 0xFFFFFFFFull ? AllocateFB(uint32_t(size)) : 0;
  GFX_TRACE(kSource, 3, "\nNew image has been allocated, bpp %x,width %x,height %x,linelen %x,size %x\n", r->bpp, r->width,
            r->height, r->lineLen, r->size);
  if (!b) return false;
  // Block addresses are counted from 4096, so block 4096 is the first byte at baseFB.
  r->pixels = picdev.baseFB + b - 4096;
  return true;
}

// A record with a name is looked up by that name, any other by its index. Without a block there is
// nowhere to copy to, so nothing happens.
void load_image_resource_data(ImageResource* r, void*) {
  if (!r->pixels) return;
  if (r->name[0]) copy_image_info(r->pixels, r->name, r->size);
  else copy_image_info_by_index(r->pixels, r->index, r->size);
}

// A picture that can never fit the frame buffer is refused before any picture is reclaimed for it.
bool FitsFrameBuffer(uint64_t width, uint64_t height, uint32_t bpp) {
  const uint64_t size = imagepool::LineLength(width, bpp) * height;
  // An fbLen of 0 sets no limit of its own; then the 32-bit size is the sole bound.
  return size <= 0xFFFFFFFFull && (picdev.fbLen == 0 || size <= picdev.fbLen);
}

// Builds a record that is in neither the table nor the reclaim list; the caller sets its id and
// load function and registers it. With `active` it also takes a block, and running out of memory
// of either kind ends the process.
ImageResource* NewPmp(uint32_t width, uint32_t height, uint32_t flags, int active) {
  auto* r = static_cast<ImageResource*>(calloc(1, sizeof(ImageResource)));
  if (!r) {
    GFX_TRACE(kSource, 0, "Error: Cannot get a new T_Pmp\n");
    exit(-1);
  }
  r->width = width;
  r->height = height;
  r->bpp = Started() ? H(kWBpp) : 8;
  // Just the reclaimable bit is taken from the caller; the resident, locked and invalid bits are
  // managed by this code.
  r->flags = flags & IMAGE_FLAG_RECLAIMABLE;
  r->lineLen = uint32_t(imagepool::LineLength(width, r->bpp));
  r->size = uint32_t(uint64_t(r->lineLen) * height);
  r->index = -1;
  if (active) {
    // The largest free block is measured again after each reclaim, since a freed block helps only
    // if it leaves a big enough gap. The loop also ends when nothing more can be reclaimed, and
    // the allocation is then tried regardless.
    while (QueryFBMaxBlockSize() < r->size && reclaim_image_resource() != 0) {
    }
    GFX_TRACE(kSource, 6, "before NewPixmap, bpp is %d\n", int(r->bpp));
    if (!NewPixMap(r)) exit(-1);
  }
  GFX_TRACE(kSource, 3, "\nNew pmp,addr %x,width %x,height %x,size %x, linelen %x\n",
            unsigned(reinterpret_cast<uintptr_t>(r->pixels)), r->width, r->height, r->size, r->lineLen);
  return r;
}

// Call it once the block is taken and the load function is set. Without `load` the picture is
// marked invalid, which puts the filling off until GetImageResource first returns it.
void FillNow(ImageResource* r, int load) {
  if (load) {
    if (r->load) r->load(r, r->loadArg);
    r->flags |= IMAGE_FLAG_RESIDENT;
  } else {
    r->flags |= IMAGE_FLAG_RESIDENT | IMAGE_FLAG_INVALID;
  }
}

// Found again by a load call: counted, and made resident as the call asks.
int Reload(ImageResource* r, int flags, int active, int load) {
  r->loadCount++;
  // An inactive call just counts the load; the picture keeps its block, or stays without one.
  if (!active) return int(r->id);
  if (load) {
    ReactiveImageResource(int(r->id), flags);
  } else {
    // The invalid mark is taken off for the call so that ReactiveImageResource does not fill a
    // picture that already has its block, then set again so that the next GetImageResource does.
    r->flags &= ~IMAGE_FLAG_INVALID;
    ReactiveImageResource(int(r->id), flags);
    r->flags |= IMAGE_FLAG_INVALID;
  }
  return int(r->id);
}

// The record's id must be set before this, as it is the table's key and is published with the
// list. Pictures that are not reclaimable stay off the list, where reclaim_image_resource cannot
// find them.
void Register(ImageResource* r) {
  insert_image_resource(r);
  if (r->flags & IMAGE_FLAG_RECLAIMABLE) touch_image_resource(r);
}

// Every picture record of this process (the table holds them too, keyed by id).
std::vector<ImageResource*>& Records() {
  // Allocated once and not destroyed at exit, so it stays usable whatever order static objects are
  // torn down in.
  static auto* records = new std::vector<ImageResource*>;
  return *records;
}

void Forget(ImageResource* r) {
  std::vector<ImageResource*>& all = Records();
  for (size_t i = 0; i < all.size(); i++)
    if (all[i] == r) {
      // The last record takes the vacated place, so the order of Records() is not kept.
      all[i] = all.back();
      all.pop_back();
      break;
    }
}

// The table is left holding pointers to freed records, so the callers drop g_table right after
// this.
void FreeEveryRecord() {
  for (ImageResource* r : Records()) {
    ReleaseBlock(r);
    free(r);
  }
  Records().clear();
  g_oldest = g_newest = nullptr;
}

// Reads in two steps: the first 12 bytes, enough for bits per pixel, picture count and palette
// count, tell how long the whole header is; then the rest is read and parsed.
bool ReadIndexFile(FILE* f, uint64_t file_size, imagepool::ResourceHeader* out, std::string* error) {
  uint8_t first[12];
  const size_t got = fread(first, 1, sizeof first, f);
  uint64_t need = imagepool::HeaderBytesNeeded(first, got);
  if (need == 0) need = got;  // too short or bad: the parser names the fault
  // Checked before the buffer is sized, so a huge count in a small file cannot ask for more memory
  // than the file's own length.
  if (need > file_size) {
    *error = "file shorter than its index";
    return false;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size_t(need));
  } catch (const std::bad_alloc&) {
    GFX_TRACE(kSource, 0, "ERROR(NO ROOM FOR images_head_resource)\n");
    *error = "";
    return false;
  }
  // The header can be shorter than the 12 bytes already read, so the copy is limited to the
  // smaller of the two.
  if (!bytes.empty()) memcpy(bytes.data(), first, std::min<size_t>(got, bytes.size()));
  if (bytes.size() > got && (fseek(f, long(got), SEEK_SET) != 0 ||
                             fread(bytes.data() + got, 1, bytes.size() - got, f) != bytes.size() - got)) {
    *error = "short read";
    return false;
  }
  return imagepool::ParseResourceHeader(bytes.data(), bytes.size(), file_size, out, error) == imagepool::ParseResult::kOk;
}

// The file, or null; its size through `size`.
FILE* OpenResourceFile(uint64_t* size) {
  // The caller closes the returned file. The size is taken from the open file, so it belongs to
  // the same file that is then read.
  if (!image_resource_file_name[0]) return nullptr;
  FILE* f = fopen(plat::Path(image_resource_file_name).c_str(), "rb");
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) != 0) {
    fclose(f);
    return nullptr;
  }
  *size = uint64_t(st.st_size);
  return f;
}

// Reads `length` bytes at `offset` of the file into `destination`, in pieces of `piece` bytes;
// nothing is read unless the file holds all of them.
void ReadPixels(uint8_t* destination, uint32_t offset, uint32_t length, size_t piece) {
  uint64_t size = 0;
  FILE* f = OpenResourceFile(&size);
  if (!f) return;
  // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
  // and pass the test.
  if (uint64_t(offset) + length <= size && fseek(f, long(offset), SEEK_SET) == 0) {
    for (uint32_t done = 0; done < length;) {
      // The last piece may be shorter: 10000 bytes in pieces of 4096 are read as 4096, 4096 and
      // 1808.
      const size_t n = std::min<size_t>(piece, length - done);
      // A short read ends the copy and leaves the rest of the destination as it was.
      if (fread(destination + done, 1, n, f) != n) break;
      done += uint32_t(n);
    }
  }
  fclose(f);
}

}  // namespace

// ------------------------------------------------------------------ start and stop

int InitImageResourceManagement(FBManagement* description, int flag) {
  uint32_t size = kShmRequest;
  void* seg = mem_init(&size, kHeapOffset, kShmKey, kBreakWordOffset);
  if (!seg) return -1;
  // This has to come before picdev is replaced, because the old blocks' addresses are worked out
  // from the old baseFB.
  if (g_table) FreeEveryRecord();  // a new start forgets the pictures of the last one
  g_table = nullptr;
  if (description) picdev = *description;
  ptr_imagepool_shm = seg;
  imagepool_header = seg;
  // A fresh System V segment is filled with zeros, and 1 is the free state, so the word must be
  // set before it can be taken.
  H(kWLock) = 1;
  gfxshm::LockWord(&H(kWLock));
  if (mm_init() != 0) {
    gfxshm::UnlockWord(&H(kWLock));
    if (flag) DestroyFBManagement(description);
    return -1;
  }
  H(kWMark) = kMark;
  // Comes before the table is created, since the table's offsets are counted from this address.
  set_shm_start_point(seg);
  g_table = create_hashtable(16, image_id_hash, image_id_equal);
  if (!g_table) exit(-1);
  // Stored as an offset, which holds at whatever address the segment is attached.
  H(kWTable) = uint32_t(reinterpret_cast<uint8_t*>(g_table) - static_cast<uint8_t*>(seg));
  g_oldest = g_newest = nullptr;
  PublishList();
  H(kWSize) = size;
  // The count is set, not added to, so two starts are undone by one stop.
  H(kWUsers) = 1;
  uint32_t start = 0, end = 0, brk = 0;
  // Read after the table is created, so that the published break takes in the table's own blocks.
  mem_get_ptr(&start, &end, &brk);
  H(kWHeapStart) = start;
  H(kWHeapEnd) = end;
  H(kWBreak) = brk;
  if (!image_resource_file_name[0]) strcpy(image_resource_file_name, "pva.img8");
  gfxshm::UnlockWord(&H(kWLock));
  return 0;
}

// While other users remain, just the count drops. The last one frees the records, then the table,
// and clears the mark while still holding the lock. The lock word lies in the segment, so it is
// released before the segment is detached, and the pointers are cleared last.
int DestroyImageResourceManagement(void) {
  if (!Started()) return -1;
  gfxshm::LockWord(&H(kWLock));
  if (H(kWUsers) > 0) H(kWUsers)--;
  if (H(kWUsers) > 0) {
    gfxshm::UnlockWord(&H(kWLock));
    return 0;
  }
  FreeEveryRecord();
  // The values are records from calloc, already freed above, not blocks of the segment's heap,
  // hence the 0.
  hashtable_destroy(g_table, 0);
  g_table = nullptr;
  H(kWMark) = 0;
  gfxshm::UnlockWord(&H(kWLock));
  mem_destory();
  ptr_imagepool_shm = nullptr;
  imagepool_header = nullptr;
  return 0;
}

// `length` bounds the read, so the name need not be terminated within it. The index in memory
// still describes the previous file until GetPalFromImageFile is called again.
int set_imagefile(const char* name, int length) {
  if (!name || length < 1) return -1;
  const size_t n = strnlen(name, std::min<size_t>(size_t(length), sizeof image_resource_file_name - 1));
  memcpy(image_resource_file_name, name, n);
  image_resource_file_name[n] = '\0';
  return 1;
}

int get_pal_imgheader_from_rc(uint8_t* palette) {
  uint64_t size = 0;
  FILE* f = OpenResourceFile(&size);
  if (!f) return -1;
  imagepool::ResourceHeader h;
  std::string error;
  const bool ok = ReadIndexFile(f, size, &h, &error);
  fclose(f);
  if (!ok) {
    // A damaged file is refused whole: its pictures are unknown, the palette stays as it was.
    if (!error.empty())
      GFX_TRACE(kSource, 0, "Error: image resource file %s refused: %s\n", image_resource_file_name, error.c_str());
    // With the index emptied, lookups by name or index fail until a good file has been read;
    // records loaded earlier stay in the table.
    images_head_resource.clear();
    images_in_image_resource_file = 0;
    return -1;
  }
  if (h.bpp == 8 && palette) {
    for (size_t i = 0; i < h.palette.size(); i++) {
      const uint32_t e = h.palette[i];
      // File entries are 0xAARRGGBB: 0x8000FF00 is stored as 00 FF 00 80. Entries beyond the
      // file's own count keep their earlier values.
      palette[4 * i] = uint8_t(e >> 16);
      palette[4 * i + 1] = uint8_t(e >> 8);
      palette[4 * i + 2] = uint8_t(e);
      palette[4 * i + 3] = uint8_t(e >> 24);
    }
  }
  // New pictures take their bits per pixel from this word; records that already exist keep the
  // value they were made with.
  if (Started()) H(kWBpp) = h.bpp;
  palettes_in_image_resource_file = h.palette_count;
  image_head_in_image_resource_file = uint32_t(h.header_length);
  images_head_resource = std::move(h.index);
  images_in_image_resource_file = uint32_t(images_head_resource.size());
  return 1;
}

// Before the store is started just the index is kept, as there is no header to hold the palette
// and bits per pixel; call it again after the start. The result is 1 even when the file is
// refused, so it says nothing about success.
int GetPalFromImageFile(void) {
  if (!Started()) {
    get_pal_imgheader_from_rc(nullptr);
    return 1;
  }
  gfxshm::LockWord(&H(kWLock));
  get_pal_imgheader_from_rc(PaletteBytes());
  gfxshm::UnlockWord(&H(kWLock));
  return 1;
}

int GetRCPallette(uint8_t* buffer) {
  if (!Started() || !buffer) return -1;
  memcpy(buffer, PaletteBytes(), 1024);
  return 1;
}

// ------------------------------------------------------------------ the file's pictures

namespace {

// For an unknown picture the width becomes -1 and the height is left untouched.
int PixmapInfoOf(const imagepool::ResourceIndexEntry* e, PixmapInfo* info) {
  if (!info) return -1;
  if (!e) {
    info->width = -1;
    return -1;
  }
  info->width = int32_t(e->width);
  info->height = int32_t(e->height);
  return 0;
}

}  // namespace

int get_pixmap_info_from_rc(const char* name, PixmapInfo* info) {
  return PixmapInfoOf(name ? EntryById(NameCrc(name)) : nullptr, info);
}

int get_pixmap_info_from_rc_by_index(int index, PixmapInfo* info) { return PixmapInfoOf(EntryByIndex(index), info); }

// Asks for the whole length in one read, where the variant by index reads 4096 bytes at a time. It
// returns 1 whether or not anything was copied.
int copy_image_info(uint8_t* destination, const char* name, uint32_t length) {
  const imagepool::ResourceIndexEntry* e = name ? EntryById(NameCrc(name)) : nullptr;
  if (e && destination) ReadPixels(destination, e->offset, length, length ? length : 1);
  return 1;
}

int copy_image_info_by_index(uint8_t* destination, int index, uint32_t length) {
  const imagepool::ResourceIndexEntry* e = EntryByIndex(index);
  if (e && destination) ReadPixels(destination, e->offset, length, 4096);
  return 1;
}

// ------------------------------------------------------------------ the table

ImageResource* search_image_resource(uint32_t id) {
  return g_table ? static_cast<ImageResource*>(hashtable_search(g_table, &id)) : nullptr;
}

// Without a table or record the result is 0, the same as a failed insertion; success is -1.
int insert_image_resource(ImageResource* record) {
  if (!g_table || !record) return 0;
  return hashtable_insert(g_table, &record->id, record);
}

// Takes the record out of the table without freeing it, its block or its place on the reclaim
// list; DeleteImageResource does those.
ImageResource* remove_image_resource(uint32_t id) {
  return g_table ? static_cast<ImageResource*>(hashtable_remove(g_table, &id)) : nullptr;
}

// ------------------------------------------------------------------ pictures

int LoadImageResourceFromIndex(int index, int flags, int active, int load) {
  GFX_TRACE(kSource, 3, "flags = %x, active = %x, load = %x, index = %d\n", flags, active, load, index);
  const imagepool::ResourceIndexEntry* e = Started() ? EntryByIndex(index) : nullptr;
  if (!e) {
    GFX_TRACE(kSource, 3, "Error: index = %d (total = %d)\n", index, int(images_in_image_resource_file));
    return -1;
  }
  // The search goes by the entry's id, not by the index, so a picture already in the table is
  // counted and reused instead of made twice.
  if (ImageResource* r = search_image_resource(e->id)) {
    GFX_TRACE(kSource, 3, "picture index(%d) has ever been loaded\n", index);
    return Reload(r, flags, active, load);
  }
  // NewPmp ends the process when it gets no block, so a size that cannot fit has to be turned away
  // here.
  if (!FitsFrameBuffer(e->width, e->height, H(kWBpp))) {
    GFX_TRACE(kSource, 0, "Error: picture index(%d) does not fit the frame buffer\n", index);
    return -1;
  }
  ImageResource* r = NewPmp(e->width, e->height, uint32_t(flags), active);
  Records().push_back(r);
  r->loadCount = 1;
  r->id = e->id;
  r->index = index;
  r->load = load_image_resource_data;
  r->loadArg = nullptr;
  // The id, index and load function are set by now because filling uses them. Registering comes
  // last, so a picture is not on the reclaim list while its own block is being found.
  if (active) FillNow(r, load);
  Register(r);
  GFX_TRACE(kSource, 3, "\npicture index(%d) has been loaded successfully\n", index);
  return int(r->id);
}

int LoadImageResourceFromFile(const char* name, int flags, int active, int load) {
  GFX_TRACE(kSource, 6, "flags = %x, active = %x, load = %x,file = %s\n", flags, active, load, name ? name : "");
  if (!name || !Started()) return -1;
  const uint32_t crc = NameCrc(name);
  // The top bit is forced on, so names do not share ids with the small counter values of
  // NewImageResourceByWH. A file id 0x12345678 is known as 0x92345678 when loaded by name but as
  // 0x12345678 by index, giving two records. As an int such an id is negative, so callers must
  // test for -1, not for below 0.
  const uint32_t id = crc | 0x80000000u;
  if (ImageResource* r = search_image_resource(id)) {
    GFX_TRACE(kSource, 6, "picture %s has ever been loaded\n", name);
    return Reload(r, flags, active, load);
  }
  PixmapInfo info;
  // The file is searched with the plain CRC, without the added top bit.
  if (get_pixmap_info_from_rc(name, &info) != 0) {
    GFX_TRACE(kSource, 0, "Error: I do not know the image in %s\n", name);
    printf("Assert FAILED, File:%s Line:%d Routine:%s \n", kSource, __LINE__, __func__);
    return -1;
  }
  if (!FitsFrameBuffer(uint32_t(info.width), uint32_t(info.height), H(kWBpp))) {
    GFX_TRACE(kSource, 0, "Error: picture %s does not fit the frame buffer\n", name);
    return -1;
  }
  ImageResource* r = NewPmp(uint32_t(info.width), uint32_t(info.height), uint32_t(flags), active);
  Records().push_back(r);
  r->loadCount = 1;
  r->id = id;
  snprintf(r->name, sizeof r->name, "%s", name);
  r->index = -1;
  r->load = load_image_resource_data;
  if (active) FillNow(r, load);
  Register(r);
  GFX_TRACE(kSource, 6, "picture %s has been loaded successfully\n", name);
  return int(r->id);
}

int NewImageResourceByWH(int width, int height, int flags, ImageLoadFunc load_function, void* argument, int active,
                         int load) {
  GFX_TRACE(kSource, 6, "flags = %x, active = %x, load = %x\n", flags, active, load);
  // The sign is tested before the casts, which would turn a negative size into a huge positive
  // one.
  if (!Started() || width <= 0 || height <= 0 || !FitsFrameBuffer(uint32_t(width), uint32_t(height), H(kWBpp))) return -1;
  ImageResource* r = NewPmp(uint32_t(width), uint32_t(height), uint32_t(flags), active);
  Records().push_back(r);
  r->loadCount = 1;
  r->id = ++g_counter;
  r->load = load_function;
  r->loadArg = argument;
  if (active) FillNow(r, load);
  Register(r);
  return int(r->id);
}

int ReactiveImageResource(int id, int flags) {
  ImageResource* r = search_image_resource(uint32_t(id));
  if (!r) {
    GFX_TRACE(kSource, 2, "Error:cannot find the imageResource(%x)\n", unsigned(id));
    return 0;
  }
  // When the caller and the record disagree about the reclaimable bit, the picture becomes not
  // reclaimable, whichever of them had it set, and leaves the list.
  if (uint32_t(flags & 1) != (r->flags & IMAGE_FLAG_RECLAIMABLE)) {
    GFX_TRACE(kSource, 2, "Warning: resource(%x, %x, %x) may be wrong\n", unsigned(id), unsigned(flags), r->flags);
    r->flags &= ~IMAGE_FLAG_RECLAIMABLE;
    unlink_image_resource(r);
  }
  if (!(r->flags & IMAGE_FLAG_RESIDENT)) {
    for (;;) {
      const uint32_t max = QueryFBMaxBlockSize();
      GFX_TRACE(kSource, 6, "Max size of FB Block = %x\n", max);
      if (max >= r->size) {
        if (!NewPixMap(r)) {
          GFX_TRACE(kSource, 0, "Error: Cannot get a new pixelmap\n");
          exit(-1);
        }
        GFX_TRACE(kSource, 6, "OK in  get new pixmap\n");
        break;
      }
      // One picture is given up per round, then the free space is measured again. When none is
      // left, a last allocation is tried, and its failure ends the process.
      if (reclaim_image_resource() == 0) {
        GFX_TRACE(kSource, 0, "Error: There isnot enough memory for image resource\n");
        if (!NewPixMap(r)) {
          GFX_TRACE(kSource, 0, "Error : Cannot get a new pixelmap\n");
          exit(-1);
        }
        break;
      }
    }
    // A new block does not hold this picture's pixels yet, so it is marked invalid and the step
    // below fills it.
    r->flags |= IMAGE_FLAG_RESIDENT | IMAGE_FLAG_INVALID;
    // Reclaiming took the record off the list, so it has to be put back now that it owns a block
    // again.
    if (r->flags & IMAGE_FLAG_RECLAIMABLE) touch_image_resource(r);
  }
  if (r->flags & IMAGE_FLAG_INVALID) {
    if (r->load) r->load(r, r->loadArg);
    r->flags &= ~IMAGE_FLAG_INVALID;
  }
  return id;
}

// The pointer stays good until the picture is deleted or the store is started again or stopped.
// Its pixels can be lost sooner: a later load may reclaim the block unless the picture is locked.
ImageResource* GetImageResource(int id) {
  ImageResource* r = search_image_resource(uint32_t(id));
  if (!r) return nullptr;
  if (r->flags & IMAGE_FLAG_RESIDENT) {
    if (r->flags & IMAGE_FLAG_INVALID) {
      if (r->load) r->load(r, r->loadArg);
      r->flags &= ~IMAGE_FLAG_INVALID;
    }
  } else if (uint32_t(id) & 0x80000000u) {
    // The load calls find the existing record and go through Reload, so coming back this way also
    // raises loadCount; the ReactiveImageResource path below does not.
    if (r->name[0]) LoadImageResourceFromFile(r->name, int(r->flags & 1), 1, 1);
    else LoadImageResourceFromIndex(r->index, int(r->flags & 1), 1, 1);
  } else {
    ReactiveImageResource(id, int(r->flags & 1));
  }
  // Each use moves the picture to the newest end, which is what makes reclaiming take the least
  // recently used first.
  if (r->flags & IMAGE_FLAG_RECLAIMABLE) touch_image_resource(r);
  return r;
}

int DeleteImageResource(int id) {
  ImageResource* r = search_image_resource(uint32_t(id));
  if (!r) {
    GFX_TRACE(kSource, 2, "warning: cannot find the imageResource(%x)\n", unsigned(id));
    return -1;
  }
  // The record leaves the list, the table and Records() before it is freed, so none of them keeps
  // a dangling pointer. Neither loadCount nor a lock holds this back: one call deletes the
  // picture.
  unlink_image_resource(r);
  ReleaseBlock(r);
  remove_image_resource(r->id);
  Forget(r);
  free(r);
  return 0;
}

int LockImageResource(int id) {
  ImageResource* r = search_image_resource(uint32_t(id));
  if (!r) return -1;
  // A flag, not a count: one unlock undoes any number of locks. It does not give a picture without
  // a block a new one.
  r->flags |= IMAGE_FLAG_LOCKED;
  return 0;
}

int UnlockImageResource(int id) {
  ImageResource* r = search_image_resource(uint32_t(id));
  if (!r) return -1;
  r->flags &= ~IMAGE_FLAG_LOCKED;
  return 0;
}

// Marks the pixels as stale without touching the block; the next GetImageResource runs the load
// function again.
uint32_t InvalidPMP(ImageResource* record) {
  if (!record) return 0;
  record->flags |= IMAGE_FLAG_INVALID;
  return record->flags;
}
