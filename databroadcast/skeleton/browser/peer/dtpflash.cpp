// The data-broadcast non-volatile memory: 19 categories of fixed geometry, each a memory image
// mirrored byte for byte in a file under /etc/arib/, the terrestrial local-id slots (BML_RAM_STATUS)
// and the receiver information. Every access stays inside its id and block; every file is written
// whole through a temporary file and a rename (0600), so a failed write keeps the old file; one
// lock serialises every operation (the browser task, the application and the toolkit all call in).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "dbhost_internal.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

struct Category {
  int32_t id;
  const char* file;
  uint8_t ids;
  uint8_t blocks;
  uint32_t block_size;
};

constexpr Category kCategories[PEER_NVRAM_CATEGORIES] = {
    {1, "PeerNVRAM_BSCOMMON", 1, 16, 64},          {2, "PeerNVRAM_BSBROADCASTER", 20, 16, 64},
    {23, "PeerNVRAM_BSLOCALWEB", 20, 32, 64},      {3, "PeerNVRAM_RECEIVERINFO", 1, 4, 7},
    {5, "PeerNVRAM_CSCOMMON", 7, 32, 64},          {4, "PeerNVRAM_CSBROADCASTER", 18, 46, 64},
    {6, "PeerNVRAM_CSACCESSINFO", 18, 1, 106},     {24, "PeerNVRAM_CSLOCALWEB", 18, 16, 64},
    {7, "PeerNVRAM_BOOKMARK", 1, 50, 128},         {8, "PeerNVRAM_BOOKMARKEXT", 1, 50, 192},
    {9, "PeerNVRAM_BOOKMARKINFO", 1, 1, 50},       {10, "PeerNVRAM_TRCOMMON", 1, 32, 64},
    {11, "PeerNVRAM_TRGROUP", 8, 64, 64},          {12, "PeerNVRAM_TRLOCAL", 12, 64, 64},
    {13, "PeerNVRAM_TRLOCALWEB", 12, 32, 64},      {14, "PeerNVRAM_CERTIFICATE", 1, 8, 3082},
    {15, "PeerNVRAM_DENBUN", 1, 3, 128},           {16, "PeerNVRAM_DENBUNEXT", 1, 3, 1508},
    {17, "PeerNVRAM_DENBUNINFO", 1, 1, 3}};

constexpr uint32_t ImageSize(const Category& c) { return uint32_t{c.ids} * c.blocks * c.block_size; }
constexpr uint32_t TotalImages() {
  uint32_t total = 0;
  for (const Category& c : kCategories) total += ImageSize(c);
  return total;
}

constexpr int32_t kReceiverInfo = 3;
constexpr int32_t kBookmarkExt = 8;
constexpr int32_t kTrLocal = 12;
constexpr int32_t kTrLocalWeb = 13;
constexpr int32_t kLocalIdFirst = 0x7800;
constexpr int32_t kLocalIdLast = 0x7FFF;
constexpr int kLocalSlots = 12;
constexpr mode_t kFileMode = 0600;
const char kStatusFile[] = "BML_RAM_STATUS";

std::mutex g_lock;
uint8_t g_images[TotalImages()];
uint16_t g_slots[2][kLocalSlots];           // TRLOCAL, TRLOCALWEB
int g_replace = 0;                          // the next slot a thirteenth id takes
int32_t g_mode = 0;

// Each image's start in g_images: the images lie one after the other in table order.
uint8_t* Image(int row) {
  uint32_t at = 0;
  for (int i = 0; i < row; i++) at += ImageSize(kCategories[i]);
  return g_images + at;
}

int RowOf(int32_t category) {
  for (int i = 0; i < PEER_NVRAM_CATEGORIES; i++)
    if (kCategories[i].id == category) return i;
  return -1;
}

std::string FilePath(const char* name) { return plat::Path(std::string("/etc/arib/") + name); }

// Reads up to `capacity` bytes of a file into `out`: the count, or -1 when it cannot be opened.
ssize_t ReadUpTo(const std::string& path, uint8_t* out, size_t capacity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t got = 0;
  while (got < capacity) {
    const ssize_t r = ::read(fd, out + got, capacity - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  return static_cast<ssize_t>(got);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A missing file is made empty (0600); an existing one is left as it is.
bool CreateIfMissing(const std::string& path) {
  if (Exists(path)) return true;
  return plat::WriteFileAtomic(path, "", 0, kFileMode);
}

// The slot tables as stored: 24 ids, most significant byte first.
bool WriteStatusFile() {
  const std::string path = FilePath(kStatusFile);
  if (!Exists(path)) return false;  // made at initialisation; a missing one is not made again here
  uint8_t bytes[2 * kLocalSlots * 2];
  int at = 0;
  for (const auto& table : g_slots)
    for (uint16_t id : table) {
      bytes[at++] = static_cast<uint8_t>(id >> 8);
      bytes[at++] = static_cast<uint8_t>(id);
    }
  return plat::WriteFileAtomic(path, bytes, sizeof bytes, kFileMode);
}

void ReadStatusFile(const uint8_t* bytes, size_t size) {
  std::memset(g_slots, 0, sizeof g_slots);
  for (size_t i = 0; i + 1 < size && i / 2 < 2 * kLocalSlots; i += 2)
    g_slots[i / 2 / kLocalSlots][i / 2 % kLocalSlots] = static_cast<uint16_t>((bytes[i] << 8) | bytes[i + 1]);
}

// The slot of a local id for a read: its index, or -1 when no slot holds it.
int SlotForRead(uint16_t (&table)[kLocalSlots], int32_t id) {
  for (int i = 0; i < kLocalSlots; i++)
    if (table[i] == id) return i;
  return -1;
}

// The slot of a local id for a write: the first free or holding it, else the next to replace, whose
// whole area is cleared first.
int SlotForWrite(int row, uint16_t (&table)[kLocalSlots], int32_t id) {
  for (int i = 0; i < kLocalSlots; i++)
    if (table[i] == 0 || table[i] == id) {
      table[i] = static_cast<uint16_t>(id);
      return i;
    }
  DB_TRACE(3, "Reach the MAX!!!\n");
  DB_TRACE(3, "Full!!! \n");
  if (g_replace >= kLocalSlots) g_replace = 0;
  const int slot = g_replace++;
  table[slot] = static_cast<uint16_t>(id);
  const Category& c = kCategories[row];
  std::memset(Image(row) + static_cast<size_t>(slot) * c.blocks * c.block_size, 0,
              static_cast<size_t>(c.blocks) * c.block_size);
  DB_TRACE(3, "Clear!!! \n");
  return slot;
}

enum class Access { kRead, kWrite };

// The common steps of a read or a write: the row and the image offset of (id, block, offset), or a
// result to return (-3, -41 with the destination zeroed by the caller).
struct Located {
  int row = -1;
  size_t at = 0;
  int32_t result = 0;  // nonzero: give this back
};

Located Locate(Access access, int32_t category, int32_t id, int32_t block, int32_t offset, int32_t length) {
  Located l;
  const char* name = access == Access::kRead ? "dtvNVRAM_ReadBinaryPeer" : "dtvNVRAM_WriteBinaryPeer";
  l.row = RowOf(category);
  if (l.row < 0) {
    DB_TRACE(3, "%s ERR\n", name);
    l.result = SLIM_E_DTV_ILLEGALPARAMETER;
    return l;
  }
  const Category& c = kCategories[l.row];
  if (c.ids == 1 && id != 0) {
    DB_TRACE(4, "in_id =%d set to zero\n", static_cast<int>(id));
    id = 0;
  }
  if (c.blocks == 1 && block != 0) {
    DB_TRACE(4, "in_block=%d set to zero\n", static_cast<int>(block));
    block = 0;
  }
  // Strictly inside the block: the edges are outside. Checked before a local id takes a slot, so a
  // refused write takes none and clears no other id's area.
  if (block < 0 || block >= c.blocks || offset < 0 || length < 0 || static_cast<uint32_t>(offset) >= c.block_size ||
      static_cast<uint32_t>(length) > c.block_size - offset) {
    DB_TRACE(3, "%s SLIM_E_DTV_ILLEGALPARAMETER  ERR\n", name);
    l.result = SLIM_E_DTV_ILLEGALPARAMETER;
    return l;
  }
  if (category == kTrLocal || category == kTrLocalWeb) {
    if (id < kLocalIdFirst || id > kLocalIdLast) {
      DB_TRACE(3, "inout_id is out range for trlocalweb and local!\n");
      l.result = SLIM_E_DTV_ILLEGALPARAMETER;
      return l;
    }
    uint16_t(&table)[kLocalSlots] = g_slots[category == kTrLocal ? 0 : 1];
    if (access == Access::kRead) {
      id = SlotForRead(table, id);
      if (id < 0) {
        DB_TRACE(3, "SLIM_E_DTV_UNINITIALIZED ram_status max ERR\n");
        l.result = SLIM_E_DTV_UNINITIALIZED;
        return l;
      }
    } else {
      id = SlotForWrite(l.row, table, id);
      if (!WriteStatusFile()) {
        DB_TRACE(3, "close file error!\n");
        l.result = SLIM_E_DTV_ILLEGALPARAMETER;
        return l;
      }
    }
  }
  // Strictly inside the ids: id = count is outside.
  if (id < 0 || id >= c.ids) {
    DB_TRACE(3, "%s SLIM_E_DTV_ILLEGALPARAMETER  ERR\n", name);
    l.result = SLIM_E_DTV_ILLEGALPARAMETER;
    return l;
  }
  l.at = (static_cast<size_t>(id) * c.blocks + static_cast<size_t>(block)) * c.block_size + static_cast<size_t>(offset);
  return l;
}

bool ModeKnown(int32_t mode) { return mode >= 0 && mode <= SLIM_DTV_NVRAM_MODE_READWRITE; }

int32_t ReadLocked(int32_t category, int32_t id, int32_t block, int32_t offset, void* destination, int32_t length) {
  if (!destination || length < 0) return SLIM_E_DTV_ILLEGALPARAMETER;
  const Located l = Locate(Access::kRead, category, id, block, offset, length);
  if (l.result == SLIM_E_DTV_UNINITIALIZED) std::memset(destination, 0, static_cast<size_t>(length));
  if (l.result != 0) return l.result;
  if (!ModeKnown(g_mode)) {
    DB_TRACE(3, "Peer_ModeOpen pram NG %x\n", static_cast<unsigned>(g_mode));
    DB_TRACE(3, "Peer_ModeOpen openNG\n");
    return SLIM_E_DTV_GENERIC;
  }
  const Category& c = kCategories[l.row];
  const std::string path = FilePath(c.file);
  if (!Exists(path)) {
    DB_TRACE(3, "Peer_ModeOpen openNG\n");
    return SLIM_E_DTV_GENERIC;
  }
  // A session that may read takes the file again; a write-only session serves the image.
  if (g_mode == SLIM_DTV_NVRAM_MODE_READ || g_mode == SLIM_DTV_NVRAM_MODE_READWRITE) {
    const ssize_t got = ReadUpTo(path, Image(l.row), ImageSize(c));
    if (got == 0) {
      if (category == kBookmarkExt) {
        DB_TRACE(4, "dtvNVRAM_ReadBinaryPeer BOOKMARKEXT return=0 data null\n");
        return 0;
      }
      std::memset(destination, 0, static_cast<size_t>(length));
      DB_TRACE(4, "dtvNVRAM_ReadBinaryPeer SLIM_E_DTV_UNINITIALIZED,read fail\n");
      return SLIM_E_DTV_UNINITIALIZED;
    }
  }
  std::memcpy(destination, Image(l.row) + l.at, static_cast<size_t>(length));
  DB_TRACE(11, "dtvNVRAM_ReadBinaryPeer read %d OK\n", static_cast<int>(length));
  return length;
}

int32_t WriteLocked(int32_t category, int32_t id, int32_t block, int32_t offset, const void* source, int32_t length) {
  if (!source || length < 0) return SLIM_E_DTV_ILLEGALPARAMETER;
  const Located l = Locate(Access::kWrite, category, id, block, offset, length);
  if (l.result != 0) return l.result;
  if (!ModeKnown(g_mode)) {
    DB_TRACE(3, "Peer_ModeOpen pram NG %x\n", static_cast<unsigned>(g_mode));
    DB_TRACE(3, "Peer_ModeOpen openNG\n");
    return SLIM_E_DTV_GENERIC;
  }
  const Category& c = kCategories[l.row];
  std::memcpy(Image(l.row) + l.at, source, static_cast<size_t>(length));
  // A read-only session cannot store; the image keeps the new bytes either way.
  if (g_mode == SLIM_DTV_NVRAM_MODE_READ || !plat::WriteFileAtomic(FilePath(c.file), Image(l.row), ImageSize(c), kFileMode)) {
    DB_TRACE(3, "dtvNVRAM_WriteBinaryPeer ERR\n");
    return SLIM_E_DTV_GENERIC;
  }
  return length;
}

int PresetLocked() {
  const int32_t saved = g_mode;
  char postal[8] = {};
  g_mode = 0;
  ReadLocked(kReceiverInfo, 0, 3, 0, postal, 7);
  long number = 0;
  for (int i = 0; i < 7 && postal[i] >= '0' && postal[i] <= '9'; i++) number = number * 10 + (postal[i] - '0');
  if (number != 0) {
    g_mode = saved;
    DB_TRACE(4, "no need default zipcode \n");
    return 0;
  }
  g_mode = SLIM_DTV_NVRAM_MODE_WRITE;
  const uint8_t prefecture = PEER_RECEIVER_PREFECTURE;
  const uint8_t region[2] = {PEER_RECEIVER_REGION >> 8, PEER_RECEIVER_REGION & 0xFF};
  WriteLocked(kReceiverInfo, 0, 1, 0, &prefecture, 1);
  WriteLocked(kReceiverInfo, 0, 2, 0, region, 2);
  WriteLocked(kReceiverInfo, 0, 3, 0, PEER_RECEIVER_POSTAL, 7);
  g_mode = 0;
  return 0;
}

}  // namespace

extern "C" {

SlimDtvResult dtvNVRAM_InitializePeer(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  std::memset(g_images, 0, sizeof g_images);
  SlimDtvResult result = SLIM_E_DTV_OK;
  plat::MakeDirs(plat::Path("/etc/arib"));
  for (int i = 0; i < PEER_NVRAM_CATEGORIES && result == SLIM_E_DTV_OK; i++) {
    const std::string path = FilePath(kCategories[i].file);
    if (!CreateIfMissing(path) || ReadUpTo(path, Image(i), ImageSize(kCategories[i])) < 0) {
      DB_TRACE(1, "dtvNVRAM_InitializePeer ERR %x \n", static_cast<unsigned>(errno));
      result = SLIM_E_DTV_GENERIC;
    }
  }
  g_mode = 0;
  std::memset(g_slots, 0, sizeof g_slots);
  g_replace = 0;
  if (result == SLIM_E_DTV_OK) {
    const std::string path = FilePath(kStatusFile);
    uint8_t bytes[2 * kLocalSlots * 2];
    ssize_t got = -1;
    if (CreateIfMissing(path)) got = ReadUpTo(path, bytes, sizeof bytes);
    if (got < 0) {
      DB_TRACE(1, "dtvNVRAM_InitializePeer ram_status ERR ");
      result = SLIM_E_DTV_GENERIC;
    } else {
      ReadStatusFile(bytes, static_cast<size_t>(got));
    }
  }
  PresetLocked();
  return result;
}

void dtvNVRAM_FinalizePeer(void) {}

SlimDtvResult dtvNVRAM_OpenPeer(int32_t mode) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_mode = mode;
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvNVRAM_ClosePeer(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_mode = 0;
  return SLIM_E_DTV_OK;
}

int32_t dtvNVRAM_ReadBinaryPeer(int32_t category, int32_t id, int32_t block, int32_t offset, void* destination,
                                int32_t length) {
  std::lock_guard<std::mutex> lock(g_lock);
  return ReadLocked(category, id, block, offset, destination, length);
}

int32_t dtvNVRAM_WriteBinaryPeer(int32_t category, int32_t id, int32_t block, int32_t offset, const void* source,
                                 int32_t length) {
  std::lock_guard<std::mutex> lock(g_lock);
  return WriteLocked(category, id, block, offset, source, length);
}

// The structure description and the record count are not used: the data is stored raw.
int32_t dtvNVRAM_ReadPeer(int32_t category, int32_t id, int32_t block, const char*, int32_t, void* destination,
                          int32_t length) {
  return dtvNVRAM_ReadBinaryPeer(category, id, block, 0, destination, length);
}

int32_t dtvNVRAM_WritePeer(int32_t category, int32_t id, int32_t block, const char*, int32_t, const void* source,
                           int32_t length) {
  return dtvNVRAM_WriteBinaryPeer(category, id, block, 0, source, length);
}

int32_t dtvNVRAM_GetBookmarkMaxPeer(void) { return 50; }
int32_t dtvNVRAM_GetDenbunMaxPeer(void) { return 3; }

int Peer_ReceiverInfoSet(uint16_t region, uint8_t prefecture, const char postal[7]) {
  if (!postal) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  g_mode = SLIM_DTV_NVRAM_MODE_WRITE;
  const uint8_t region_bytes[2] = {static_cast<uint8_t>(region >> 8), static_cast<uint8_t>(region)};
  WriteLocked(kReceiverInfo, 0, 1, 0, &prefecture, 1);
  WriteLocked(kReceiverInfo, 0, 2, 0, region_bytes, 2);
  WriteLocked(kReceiverInfo, 0, 3, 0, postal, 7);
  g_mode = 0;
  return 0;
}

int Peer_ReceiverinfoPreset(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  return PresetLocked();
}

int Peer_RamStatusClear(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  std::memset(g_slots, 0, sizeof g_slots);
  return WriteStatusFile() ? 0 : -1;
}

void Corv_BML_ClearMemoryInfo(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (int i = 0; i < PEER_NVRAM_CATEGORIES; i++) {
    std::memset(Image(i), 0, ImageSize(kCategories[i]));
    DB_TRACE(4, "clean size=%d\n", static_cast<int>(ImageSize(kCategories[i])));
  }
}

int Corv_BML_ClearNVRam(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (const Category& c : kCategories)
    if (!plat::WriteFileAtomic(FilePath(c.file), "", 0, kFileMode)) {
      DB_TRACE(1, "Corv_BML_ClearNVRam: %s cannot be cleared\n", c.file);
      return -1;
    }
  return 0;
}

}  // extern "C"
