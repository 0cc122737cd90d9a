// The satellite service database: set-up, the BS and CS tables with their files, the lookups and
// queries the toolkit, the PAT handling and the EPG engine make, the tune request, the scan
// callback, the update lists, and the debug command "sat".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aribsat_internal.h"
#include "corv_si.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "satellite_neighbours.h"

namespace {
// SAT_ASSERT_LINE expands to this name, so a source file that uses the macro must define it.
const char kSatSource[] = "corv_aribsatapi.cpp";

const char kBSFile[] = "/etc/arib/BSChannelInfo";
const char kCSFile[] = "/etc/arib/CSChannelInfo";
// Size of a record both in the file and in memory, since the chunks hand out atoms of this size
// for AribSatService. The fields add up to it: 16 bytes of numbers, 3 name lengths, 3 names of 20
// and 1 reserved byte.
constexpr int kAtom = 80;
constexpr unsigned long kArea = 320;
constexpr unsigned kBuckets = 16;
// A file never holds more records than the chunks can give (a larger count is cut to this).
constexpr uint32_t kMaxFileRecords = 4096;

// 1 until the first load of the network. That load also fills the backup table; later loads leave
// the backup alone, so they don't overwrite what the updates have put there.
uint8_t sBSBackupOnLoad = 1;
uint8_t sCSBackupOnLoad = 1;
uint8_t sSatInitDone = 0;
// 9 is neither BS nor CS and stands until Corv_Arib_Sat_SetScanNetworkType is called.
uint32_t sSatScanNetworkType = 9;

// Takes a snapshot of the record pointers in table order, so that callers can free records while
// they loop. The pointers lead into chunk memory, so the caller must hold Sat_Mutex for as long as
// it uses them.
std::vector<AribSatService*> Records(KHashTable* table) {
  std::vector<AribSatService*> out;
  k_hash_table_foreach(
      table, [](kpointer, kpointer value, kpointer user) {
        static_cast<std::vector<AribSatService*>*>(user)->push_back(static_cast<AribSatService*>(value));
      },
      &out);
  return out;
}

// Leaves the reserved bytes of the summary as they were; a caller that wants them zero clears the
// struct first, as Corv_Arib_Sat_GetServices does.
void Summarise(const AribSatService& r, AribSatServiceSummary* out) {
  out->networkid = r.networkid;
  out->tsid = r.tsid;
  out->serviceid = r.serviceid;
  out->phychan = r.phychan;
  out->valid = r.valid;
  out->servicetype = r.servicetype;
  out->cstype = Corv_Arib_Sat_JudgeCSType(r.networkid);
  out->frequency = r.frequency;
}

bool Listed(uint8_t type) {
  switch (type) {
    case 0x01:
    case 0x02:
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA5:
    case 0xC0: return true;
    default: return false;
  }
}

// Adds the file's records to what the live table already holds: equal keys are replaced, other
// records stay. The reload functions empty the table first. When the file can't be read, the table
// is left unchanged.
int Load(uint32_t type) {
  const bool bs = type == ARIB_SAT_BS;
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  std::vector<uint8_t> image;
  if (!Sat_LiveTable(type) ||
      !plat::ReadWholeFile(plat::Path(bs ? kBSFile : kCSFile), image, 4 + size_t(kMaxFileRecords) * kAtom)) {
    SAT_LOG(2, "fail in loading %s!\n", bs ? "BSChannelInfo" : "CSChannelInfo");
    return ARIB_SAT_FILE;
  }
  return Sat_LoadImage(type, image.data(), image.size());
}

// Builds the whole image in memory before any file is touched. With 300 records it is 4 + 300 * 80
// = 24004 bytes and starts with 00 00 01 2C; an empty table gives four zero bytes.
int Save(KHashTable* table, const char* path, const char* name) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  if (!table) return ARIB_SAT_FILE;
  const std::vector<AribSatService*> records = Records(table);
  std::vector<uint8_t> image(4 + records.size() * kAtom);
  const uint32_t n = static_cast<uint32_t>(records.size());
  image[0] = static_cast<uint8_t>(n >> 24);
  image[1] = static_cast<uint8_t>(n >> 16);
  image[2] = static_cast<uint8_t>(n >> 8);
  image[3] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < records.size(); i++) Sat_EncodeRecord(*records[i], image.data() + 4 + i * kAtom);
  // Written beside the old file, flushed, synced and closed before it replaces it.
  if (!plat::WriteFileAtomic(plat::Path(path), image.data(), image.size(), 0644)) {
    SAT_LOG(2, "fail in saving %s!\n", name);
    return ARIB_SAT_FILE;
  }
  return 0;
}

// Gives the records of a table back to `chunk` and empties it.
void FreeAll(KHashTable* table, KMemChunk* chunk, uint32_t* counter) {
  if (!table) return;
  // Looping over a snapshot lets the atoms go back to the chunk before the table itself is
  // emptied. The global table pointer stays in use afterwards, for the next load or scan.
  for (AribSatService* r : Records(table)) {
    k_mem_chunk_free_atom(chunk, r);
    // The counter is unsigned, so the check keeps it from wrapping below zero.
    if (*counter > 0) (*counter)--;
  }
  k_hash_table_destroy2(table);
}

// Filtered copies of a table, sorted by service id.
template <typename Keep>
std::vector<AribSatService*> Select(KHashTable* table, Keep keep) {
  std::vector<AribSatService*> out;
  // Collects pointers in table order; the copying and the sort are done by
  // Corv_Arib_Sat_GetServiceInfo.
  for (AribSatService* r : Records(table))
    if (keep(*r)) out.push_back(r);
  return out;
}

// A number of the debug command, in any C base notation.
uint32_t Number(const char* word) { return static_cast<uint32_t>(std::strtoul(word, nullptr, 0)); }

}  // namespace

KHashTable* BS_ServiceHash = nullptr;
KHashTable* CS_ServiceHash = nullptr;
KHashTable* BS_ServiceHash_backup = nullptr;
KHashTable* CS_ServiceHash_backup = nullptr;
KMemChunk* MemChunk_BSCS = nullptr;
KMemChunk* MemChunk_BSCS_backup = nullptr;
uint32_t AribSat_BSCSChunk = 0;
uint32_t AribSat_BSCSChunkBackup = 0;
uint8_t sBSLoaded = 0, sCSLoaded = 0;
uint32_t sBSServiceMax = 150, sCSServiceMax = 250;
// The live table picked by the latest summary or service info query, or null if that query had a
// bad type.
KHashTable* sSatCurTable = nullptr;
AribSatUpdateList sSatUpdateBS, sSatUpdateCS6, sSatUpdateCS7;

// A function-local static is built on first use, whatever the order in which source files are
// initialised. It is recursive because locked functions call each other, as a reload does with
// Arib_Sat_ScanCreateInit and Load.
std::recursive_mutex& Sat_Mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Prints and returns without stopping the program, so the caller must still return its own error.
void Sat_Assert(const char* source, int line, const char* condition) {
  std::printf("\nfile %s: line %d: assertion `%s' failed!\n", source, line, condition);
  std::fflush(stdout);
}

// Gives null for a type other than 1 or 2 and also before set-up. Callers rely on this as their
// type check.
KHashTable* Sat_LiveTable(uint32_t type) {
  return type == ARIB_SAT_BS ? BS_ServiceHash : type == ARIB_SAT_CS ? CS_ServiceHash : nullptr;
}
KHashTable* Sat_BackupTable(uint32_t type) {
  return type == ARIB_SAT_BS ? BS_ServiceHash_backup : type == ARIB_SAT_CS ? CS_ServiceHash_backup : nullptr;
}
bool Sat_NetworkOfType(uint32_t type, uint16_t networkid) {
  return (type == ARIB_SAT_BS && networkid == 4) || (type == ARIB_SAT_CS && (networkid == 6 || networkid == 7));
}

// The caller owns the record until it is put in a live table; one that is not inserted must go
// back to MemChunk_BSCS and be taken off the counter.
AribSatService* Sat_NewLiveRecord(void) {
  if (!MemChunk_BSCS) return nullptr;
  auto* r = static_cast<AribSatService*>(k_mem_chunk_alloc0_atom(MemChunk_BSCS));
  if (r) AribSat_BSCSChunk++;
  return r;
}

// The table takes over the record, which must come from the chunk that belongs to the table:
// MemChunk_BSCS_backup for a backup table, MemChunk_BSCS for the others. The key is computed here,
// so tsid and serviceid must be set before the call and must not change while the record is in the
// table.
void Sat_InsertRecord(KHashTable* table, AribSatService* record) {
  const uint32_t key = Arib_Sat_GetHashKey(record->tsid, record->serviceid);
  // A record under the same key is replaced; it goes back to its chunk.
  auto* old = static_cast<AribSatService*>(k_hash_table_lookup(table, KUINT_TO_POINTER(key)));
  // The old record has to be looked up before this insert, since the table loses its pointer to it
  // here.
  k_hash_table_insert(table, KUINT_TO_POINTER(key), record);
  // Inserting a record that is already there must not free it, or the table would point to a
  // released atom.
  if (old && old != record) {
    if (table == BS_ServiceHash_backup || table == CS_ServiceHash_backup) {
      k_mem_chunk_free_atom(MemChunk_BSCS_backup, old);
      if (AribSat_BSCSChunkBackup > 0) AribSat_BSCSChunkBackup--;
    } else {
      k_mem_chunk_free_atom(MemChunk_BSCS, old);
      if (AribSat_BSCSChunk > 0) AribSat_BSCSChunk--;
    }
  }
}

// Writes byte by byte, so the file is the same on any CPU byte order. The three names start at 19,
// 39 and 59, each 20 bytes long, which leaves 79 for the last reserved byte. Sat_DecodeRecord must
// change together with this layout.
void Sat_EncodeRecord(const AribSatService& r, uint8_t* out) {
  std::memset(out, 0, kAtom);
  out[0] = r.valid;
  out[1] = r.reserved0;
  out[2] = static_cast<uint8_t>(r.networkid >> 8);
  out[3] = static_cast<uint8_t>(r.networkid);
  out[4] = static_cast<uint8_t>(r.orignetid >> 8);
  out[5] = static_cast<uint8_t>(r.orignetid);
  out[6] = static_cast<uint8_t>(r.tsid >> 8);
  out[7] = static_cast<uint8_t>(r.tsid);
  out[8] = static_cast<uint8_t>(r.serviceid >> 8);
  out[9] = static_cast<uint8_t>(r.serviceid);
  out[10] = r.phychan;
  out[11] = r.servicetype;
  out[12] = static_cast<uint8_t>(r.frequency >> 24);
  out[13] = static_cast<uint8_t>(r.frequency >> 16);
  out[14] = static_cast<uint8_t>(r.frequency >> 8);
  out[15] = static_cast<uint8_t>(r.frequency);
  out[16] = r.networknamelen;
  out[17] = r.servicenamelen;
  out[18] = r.providernamelen;
  std::memcpy(out + 19, r.networkname, ARIB_SAT_NAME);
  std::memcpy(out + 39, r.servicename, ARIB_SAT_NAME);
  std::memcpy(out + 59, r.providername, ARIB_SAT_NAME);
  out[79] = r.reserved1;
}

// Reads the fields in sequence, so the order of these lines is the file layout. The input must
// hold 80 bytes; Sat_LoadImage makes sure of that by cutting the count to whole records. Name
// lengths are taken as stored, even above 20.
void Sat_DecodeRecord(const uint8_t* in, AribSatService* r) {
  plat::ByteReader b(in, kAtom);
  r->valid = b.U8();
  r->reserved0 = b.U8();
  r->networkid = b.U16();
  r->orignetid = b.U16();
  r->tsid = b.U16();
  r->serviceid = b.U16();
  r->phychan = b.U8();
  r->servicetype = b.U8();
  r->frequency = b.U32();
  r->networknamelen = b.U8();
  r->servicenamelen = b.U8();
  r->providernamelen = b.U8();
  b.Copy(r->networkname, ARIB_SAT_NAME);
  b.Copy(r->servicename, ARIB_SAT_NAME);
  b.Copy(r->providername, ARIB_SAT_NAME);
  r->reserved1 = b.U8();
}

// Merges an image into the live table and, on the first load of the network, copies the records to
// the backup table too. An image shorter than 4 bytes counts as zero records: the call still
// succeeds and marks the network as loaded.
int Sat_LoadImage(uint32_t type, const uint8_t* image, size_t size) {
  const bool bs = type == ARIB_SAT_BS;
  const char* name = bs ? "BSChannelInfo" : "CSChannelInfo";
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  KHashTable* table = Sat_LiveTable(type);
  if (!table || (!image && size)) return ARIB_SAT_FILE;
  // Drops the transport streams still pending for this network before its records are replaced.
  // For CS this clears the lists of both networks.
  Sat_ClearUpdateLists(type);
  uint32_t count = size >= 4 ? plat::LoadBe32(image) : 0;
  // A count beyond the records present: the loader stops at the first short record.
  const size_t present = size >= 4 ? (size - 4) / kAtom : 0;
  // For example, a 170-byte image has room for (170 - 4) / 80 = 2 records. A stored count of 5 is
  // cut to 2, and the 6 bytes left over are ignored.
  if (count > present) {
    SAT_LOG(2, "%s holds %d records, not %d\n", name, static_cast<int>(present), static_cast<int>(count));
    count = static_cast<uint32_t>(present);
  }
  uint8_t& backup_on_load = bs ? sBSBackupOnLoad : sCSBackupOnLoad;
  for (uint32_t i = 0; i < count; i++) {
    AribSatService* record = Sat_NewLiveRecord();
    if (!record) {
      SAT_LOG(2, "no mem for service Chunk,end!\n");
      // The records loaded so far stay in the table, and the function still returns 0.
      break;
    }
    // Decoding comes before the insert because the insert takes the key from the record's fields.
    Sat_DecodeRecord(image + 4 + size_t(i) * kAtom, record);
    Sat_InsertRecord(table, record);
    // The backup gets its own copy from its own chunk, so freeing or changing a live record leaves
    // the backup untouched. A failed copy is logged and the load goes on.
    if (backup_on_load && !arib_sat_InsertToBackUPServiceList(Sat_BackupTable(type), record))
      SAT_LOG(2, "Fail to insert to backup service!\n");
  }
  (bs ? sBSLoaded : sCSLoaded) = 1;
  backup_on_load = 0;
  SAT_LOG(2, "%s LOAD End OK!total %s service=%d\n", name, bs ? "BS" : "CS", static_cast<int>(k_hash_table_size(table)));
  return 0;
}

// Callback for k_hash_table_foreach. It returns atoms to the live chunk, so it must not be used on
// a backup table. It leaves the entry in the table, and the caller has to empty the table
// afterwards.
void Arib_Sat_ScanFreeChunk(kpointer key, kpointer record, kpointer) {
  // The key holds the TS id in its upper half: 0x40D0008D is logged as tsid 0x40d0, serviceid 141.
  const uint32_t k = KPOINTER_TO_UINT(key);
  SAT_LOG(5, "free tsid=0x%x,serviceid=%d\n", k >> 16, k & 0xFFFF);
  k_mem_chunk_free_atom(MemChunk_BSCS, record);
  if (AribSat_BSCSChunk > 0) AribSat_BSCSChunk--;
}

void Arib_Sat_ScanCreateInit(KHashTable* table) {
  if (!table) {
    SAT_LOG(2, "table == NULL\n");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  // After this loop the table still points to freed atoms, so the next call must empty it before
  // the lock is released.
  k_hash_table_foreach(table, Arib_Sat_ScanFreeChunk, nullptr);
  k_hash_table_destroy2(table);
}

// Returns 1 for success and 0 for failure, unlike the AribSatResult functions, where 0 is success.
// The caller keeps its record; the table owns a copy.
int arib_sat_InsertToBackUPServiceList(KHashTable* table, const AribSatService* record) {
  if (!table || !record) {
    SAT_LOG(2, "ERROR: NULL pointer!!!\n");
    return 0;
  }
  auto* copy = static_cast<AribSatService*>(k_mem_chunk_alloc0_atom(MemChunk_BSCS_backup));
  if (!copy) {
    SAT_LOG(2, "no mem for service Chunk backup,end!\n");
    return 0;
  }
  AribSat_BSCSChunkBackup++;
  *copy = *record;
  // If the backup already has this key, the older copy is freed and the counter goes back down by
  // one.
  Sat_InsertRecord(table, copy);
  return 1;
}

void Arib_Sat_ScanPrint(const AribSatService* r) {
  // Leaves early when the level is off, so that no strings are built for nothing.
  if (!r || !MessageEnabled(SAT_TRACE_MODULE, 2)) return;
  const std::string hashes(69, '#');
  auto text = [](const uint8_t* s, uint8_t n) {
    // The names need no terminator and the length byte may be larger than the field, so the length
    // is cut to 20.
    return std::string(reinterpret_cast<const char*>(s), std::min<size_t>(n, ARIB_SAT_NAME));
  };
  SAT_LOG(2, "%s\n", hashes.c_str());
  SAT_LOG(2, "tsid=0x%x,serviceid=%d,servicetype=0x%x,phychan=%d,frequency=0x%x\n", r->tsid, r->serviceid,
          r->servicetype, r->phychan, r->frequency);
  SAT_LOG(2, "networkname=%s,servicename=%s,providername=%s\n", text(r->networkname, r->networknamelen).c_str(),
          text(r->servicename, r->servicenamelen).c_str(), text(r->providername, r->providernamelen).c_str());
  SAT_LOG(2, "valid=%d,networkid=0x%x,orignetid=0x%x\n", r->valid, r->networkid, r->orignetid);
  SAT_LOG(2, "%s\n", hashes.c_str());
}

// ------------------------------------------------------------------ update lists

void Sat_ClearUpdateLists(uint32_t type) {
  // Any type other than BS clears both CS lists. Zeroing sets valid and count to 0, which makes
  // arib_sat_HasUpdatedTS find nothing to start.
  if (type == ARIB_SAT_BS) {
    std::memset(&sSatUpdateBS, 0, sizeof sSatUpdateBS);
  } else {
    std::memset(&sSatUpdateCS6, 0, sizeof sSatUpdateCS6);
    std::memset(&sSatUpdateCS7, 0, sizeof sSatUpdateCS7);
  }
}

// The two CS networks have separate lists, so the network id must fit the type: type 2 with
// network 7 gives the CS7 list, while type 1 with network 6 gives null.
AribSatUpdateList* arib_sat_getupdateListForNIT(uint32_t type, uint16_t networkid) {
  if (type != ARIB_SAT_BS && type != ARIB_SAT_CS) {
    SAT_LOG(2, "Unknow network type!!!\n");
    return nullptr;
  }
  if (!Sat_NetworkOfType(type, networkid)) {
    SAT_LOG(2, "Invalid network_id:%d, but network_type is:%d\n", networkid, type);
    return nullptr;
  }
  if (type == ARIB_SAT_BS) return &sSatUpdateBS;
  return networkid == 6 ? &sSatUpdateCS6 : &sSatUpdateCS7;
}

// Notes that the record's transport stream needs its SDT read again. It looks for a pending entry
// of the same stream, then for a freed slot, and appends last. It returns 1 when the stream is in
// the list, also if it was there before.
int arib_sat_InsterToUpdateList(AribSatUpdateList* list, const AribSatService* record) {
  if (!list || !record) return 0;
  list->valid = 1;
  list->done = 0;
  list->changed = 0;
  list->networkid = record->networkid;
  // Counts calls rather than streams: three services of one stream make one entry and three
  // inserts. The 8-bit counter goes back to 0 after 255.
  list->inserts++;
  for (int i = 0; i < list->count; i++) {
    AribSatUpdateEntry& e = list->entries[i];
    if (e.status == 0 && e.tsid == record->tsid) return 1;
  }
  // This is a second loop because a pending entry may sit behind a free slot. Taking the free slot
  // in the first loop could list the same stream twice.
  for (int i = 0; i < list->count; i++) {
    AribSatUpdateEntry& e = list->entries[i];
    // A done entry has given its TS id up; a TS that is pending again takes the first free one.
    if (e.status == 1 && e.tsid == 0) {
      e.status = 0;
      e.tsid = record->tsid;
      return 1;
    }
  }
  if (list->count >= SAT_UPDATE_MAX_TS) {
    SAT_LOG(2, "Warnning: updated TS number exceed MAX_UPDATED_TS_NUM_ONE_TIME(30)\n");
    return 0;
  }
  list->entries[list->count].status = 0;
  list->entries[list->count].tsid = record->tsid;
  list->count++;
  // Warns as soon as the list is full; the insert that filled it has still succeeded.
  if (list->count >= SAT_UPDATE_MAX_TS) SAT_LOG(2, "Warnning: updated TS number exceed MAX_UPDATED_TS_NUM_ONE_TIME(30)\n");
  return 1;
}

// Starts the other SDT of the first pending stream and returns 1, or returns 0 when nothing is
// pending or the list is not valid or already done. The entry stays pending here, so repeated
// calls start the same stream until its status is set to 1.
int arib_sat_HasUpdatedTS(AribSatUpdateList* list) {
  if (!list || list->valid != 1 || list->done != 0) return 0;
  for (int i = 0; i < list->count; i++) {
    if (list->entries[i].status == 0) {
      SAT_LOG(2, "Start OSDT:TSID:0x%x\n", list->entries[i].tsid);
      Corv_Base_SdtStartOSdt(list->entries[i].tsid);
      return 1;
    }
  }
  return 0;
}

void Sat_NotifyServiceChange(uint32_t change) {
  // Read as {change, record} by the toolkit's handler of terrestrial changes: no record here.
  uint32_t data[4] = {change, 0, 0, 0};
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX, data);
}

// ------------------------------------------------------------------ the debug command

void _Sat_Component_Help(void) {
  std::printf("COMPONENT %s: satellite module online debug component\n", "sat");
  std::printf("Usage:\n");
  std::printf("%s %s $ts_id $service_id [flag]:insert a new service\n", "sat", "add");
  std::printf("\t\tflag:whether write into flash\n");
  std::printf("%s %s $ts_id $service_id [flag]:remove a service\n", "sat", "del");
  std::printf("\t\tflag:whether write into flash\n");
  std::printf("%s %s :show current service list\n", "sat", "show");
  std::printf("%s %s :set current NIT version to -1 which cause NIT update\n", "sat", "flush");
  std::fflush(stdout);
}

// The add, del and show commands work on the BS backup table. Unknown words, and add or del
// without both ids, print the help and return -1.
int _Sat_Component_Exec(int argc, char** argv) {
  if (argc < 2 || !argv || !argv[1]) {
    _Sat_Component_Help();
    return -1;
  }
  const std::string sub = argv[1];
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  // The table is null before set-up and after exit, and the commands below need it.
  if (!BS_ServiceHash_backup) {
    std::printf("satellite database not initialised\n");
    std::fflush(stdout);
    return -1;
  }
  int result = 0;
  if ((sub == "add" || sub == "del") && argc >= 4) {
    // Base 0 parsing accepts 0x40D0 as well as 141, and reads a leading 0 as octal. The cast keeps
    // the low 16 bits.
    const uint16_t tsid = static_cast<uint16_t>(Number(argv[2]));
    const uint16_t sid = static_cast<uint16_t>(Number(argv[3]));
    // The presence of a further word counts, whatever it says.
    const bool flash = argc >= 5;
    if (sub == "add") {
      std::printf("Add new BS service:tsid=0x%x,sid=0x%x\n", tsid, sid);
      // Taken from the backup chunk because the record goes into a backup table, and
      // Sat_InsertRecord frees replaced records of that table to this chunk.
      auto* r = static_cast<AribSatService*>(k_mem_chunk_alloc0_atom(MemChunk_BSCS_backup));
      if (!r) {
        SAT_LOG(2, "no mem for service Chunk,end!\n");
        result = -1;
      } else {
        AribSat_BSCSChunkBackup++;
        r->phychan = 31;
        r->networkid = 4;
        r->orignetid = 4;
        r->servicetype = 1;
        r->tsid = tsid;
        r->serviceid = sid;
        r->frequency = tsid;
        // Copies the six letters without a terminator; networknamelen gives the length, and the
        // rest of the field is zero from the allocation.
        std::memcpy(r->networkname, "SATDBG", 6);
        r->networknamelen = 6;
        Sat_InsertRecord(BS_ServiceHash_backup, r);
        if (flash) {
          std::printf("Write change into flash\n");
          Corv_Arib_Sat_SaveBSServices(0);
        }
        std::printf("NOtify ttk to add service\n");
        Sat_NotifyServiceChange(1);
      }
    } else {
      std::printf("Delete BS service:tsid=0x%x,sid=0x%x\n", tsid, sid);
      const uint32_t key = Arib_Sat_GetHashKey(tsid, sid);
      auto* r = static_cast<AribSatService*>(k_hash_table_lookup(BS_ServiceHash_backup, KUINT_TO_POINTER(key)));
      if (!r) {
        std::printf("Error:Can't find service:tsid=0x%x,sid=0x%x in service list\n", tsid, sid);
        result = -1;
      } else {
        // Removed from the table before the atom is freed, so the table does not point to released
        // memory.
        k_hash_table_remove(BS_ServiceHash_backup, KUINT_TO_POINTER(key));
        k_mem_chunk_free_atom(MemChunk_BSCS_backup, r);
        if (AribSat_BSCSChunkBackup > 0) AribSat_BSCSChunkBackup--;
        std::printf("Succeed remove service :tsid=0x%x,sid=0x%x from service list\n", tsid, sid);
        if (flash) {
          std::printf("Write change into flash\n");
          Corv_Arib_Sat_SaveBSServices(0);
        }
        std::printf("NOtify ttk to delete service\n");
        Sat_NotifyServiceChange(2);
      }
    }
  } else if (sub == "show") {
    int n = 1;
    for (AribSatService* r : Records(BS_ServiceHash_backup))
      std::printf("#%d:%d,0x%x,0x%x\n", n++, r->phychan, r->tsid, r->serviceid);
  } else if (sub == "flush") {
    std::printf("Flush current NIT version to -1\n");
    // Stored as -1 in the signed variable. A section's version number has 5 bits (0 to 31), so no
    // received NIT can match it.
    nit_version = static_cast<int16_t>(0xFFFF);
  } else {
    _Sat_Component_Help();
    return -1;
  }
  std::fflush(stdout);
  return result;
}

// ------------------------------------------------------------------ public functions

extern "C" {

// Creates the two chunks and four tables under the lock. Each is made only if its pointer is still
// null, so a call after a failed one keeps what exists and creates the rest.
int Corv_Arib_Satellite_Init(void) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  if (sSatInitDone) {
    SAT_LOG(2, "too many inits!\n");
    return ARIB_SAT_INIT_FAIL;
  }
  // Static because it is registered by address and has to outlive this call.
  static const DebugOnlineCmd command = {{'s', 'a', 't', 0, 0, 0, 0, 0}, _Sat_Component_Exec, _Sat_Component_Help};
  // The command is reachable only through the debug console, which is off unless enabled.
  if (Debug_Online_Server_RegistCmd(&command) == 0) std::printf("%s Utility register SUCCESS\n", "sat");
  else std::printf("%s Utility register FAILED\n", "sat");
  std::printf("\n AribSatellite Lib version=0.1.3\n");
  std::fflush(stdout);
  Corv_Si_Arib_InstallSatCB(Arib_Sat_ScanCallBack);
  if (!MemChunk_BSCS) MemChunk_BSCS = k_mem_chunk_new("MemChunk_BSCS", kAtom, kArea, K_ALLOC_AND_FREE);
  // The comma expression prints the assertion line first and then returns the error.
  if (!MemChunk_BSCS) return SAT_ASSERT_LINE("MemChunk_BSCS != NULL"), ARIB_SAT_INIT_FAIL;
  // The keys are integers carried in pointers, so they are hashed and compared by their own value
  // and nothing is dereferenced.
  if (!BS_ServiceHash) BS_ServiceHash = k_hash_table_new(kBuckets, k_direct_hash, k_direct_equal);
  if (!BS_ServiceHash) return SAT_ASSERT_LINE("BS_ServiceHash != NULL"), ARIB_SAT_INIT_FAIL;
  if (!CS_ServiceHash) CS_ServiceHash = k_hash_table_new(kBuckets, k_direct_hash, k_direct_equal);
  if (!CS_ServiceHash) return SAT_ASSERT_LINE("CS_ServiceHash != NULL"), ARIB_SAT_INIT_FAIL;
  if (!MemChunk_BSCS_backup)
    MemChunk_BSCS_backup = k_mem_chunk_new("MemChunk_BSCS_backup", kAtom, kArea, K_ALLOC_AND_FREE);
  if (!MemChunk_BSCS_backup) return SAT_ASSERT_LINE("MemChunk_BSCS_backup != NULL"), ARIB_SAT_INIT_FAIL;
  if (!BS_ServiceHash_backup) BS_ServiceHash_backup = k_hash_table_new(kBuckets, k_direct_hash, k_direct_equal);
  if (!BS_ServiceHash_backup) return SAT_ASSERT_LINE("BS_ServiceHash_backup != NULL"), ARIB_SAT_INIT_FAIL;
  if (!CS_ServiceHash_backup) CS_ServiceHash_backup = k_hash_table_new(kBuckets, k_direct_hash, k_direct_equal);
  if (!CS_ServiceHash_backup) return SAT_ASSERT_LINE("CS_ServiceHash_backup != NULL"), ARIB_SAT_INIT_FAIL;
  // Set last, so that a failed set-up can be tried again.
  sSatInitDone = 1;
  SAT_LOG(2, "Init OK!\n");
  return 0;
}

// Puts all state back to its start values so that set-up can run again in the same process. The
// scan callback is withdrawn before the tables it works for go away.
void Corv_Arib_Satellite_Exit(void) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  Corv_Si_Arib_InstallSatCB(nullptr);
  for (KHashTable** t : {&BS_ServiceHash, &CS_ServiceHash, &BS_ServiceHash_backup, &CS_ServiceHash_backup}) {
    if (*t) k_hash_table_destroy(*t);
    *t = nullptr;
  }
  // The tables go before the chunks, because their values point into chunk memory. Destroying the
  // chunks releases the records together, so they are not freed one by one.
  if (MemChunk_BSCS) k_mem_chunk_destroy(MemChunk_BSCS);
  if (MemChunk_BSCS_backup) k_mem_chunk_destroy(MemChunk_BSCS_backup);
  MemChunk_BSCS = MemChunk_BSCS_backup = nullptr;
  AribSat_BSCSChunk = AribSat_BSCSChunkBackup = 0;
  sBSLoaded = sCSLoaded = 0;
  // With this the next first load fills the new, empty backup tables again.
  sBSBackupOnLoad = sCSBackupOnLoad = 1;
  sBSScanned = sCSScanned = 0;
  sBSServiceMax = 150;
  sCSServiceMax = 250;
  sSatScanNetworkType = 9;
  sSatCurTable = nullptr;
  Sat_ClearUpdateLists(ARIB_SAT_BS);
  Sat_ClearUpdateLists(ARIB_SAT_CS);
  nit_version = static_cast<int16_t>(0xFFFF);
  Sat_ClearScanFlags();
  sSatInitDone = 0;
}

// Another type changes nothing, and the result is still 0.
int Corv_Arib_Sat_ServiceInit(uint32_t type, uint32_t limit) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  if (type == ARIB_SAT_BS) sBSServiceMax = limit;
  else if (type == ARIB_SAT_CS) sCSServiceMax = limit;
  return 0;
}

// A refused type leaves the earlier setting in place.
int Corv_Arib_Sat_SetScanNetworkType(uint32_t type) {
  if (type != ARIB_SAT_BS && type != ARIB_SAT_CS) {
    SAT_LOG(2, "Incorrect network type: %d for Sat SCAN!! It only support BS/CS\n", type);
    return 401;
  }
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  sSatScanNetworkType = type;
  return 0;
}

int Corv_Arib_Sat_GetScanNetworkType(uint32_t* type) {
  if (!type) return 401;
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  *type = sSatScanNetworkType;
  return 0;
}

int Corv_Arib_Sat_LoadBSServices(void) { return Load(ARIB_SAT_BS); }
int Corv_Arib_Sat_LoadCSServices(void) { return Load(ARIB_SAT_CS); }

// Holds the lock over both steps, so no query sees the table between emptying and loading. The
// load's result is dropped: with no readable file the live table stays empty and the call returns
// 0.
int Corv_Arib_Sat_ReloadBSServices(void) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  Arib_Sat_ScanCreateInit(BS_ServiceHash);
  Load(ARIB_SAT_BS);
  return 0;
}
int Corv_Arib_Sat_ReloadCSServices(void) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  Arib_Sat_ScanCreateInit(CS_ServiceHash);
  Load(ARIB_SAT_CS);
  return 0;
}

int Corv_Arib_Sat_SaveBSServices(uint32_t) { return Save(BS_ServiceHash, kBSFile, "BSChannelInfo"); }
int Corv_Arib_Sat_SaveCSServices(uint32_t) { return Save(CS_ServiceHash, kCSFile, "CSChannelInfo"); }
// Writes to the same file as the live save, so the later save wins. A reload after this one brings
// the backup's records into the live table.
int Corv_Arib_Sat_SaveBSServicesBackUp(void) { return Save(BS_ServiceHash_backup, kBSFile, "BSChannelInfo"); }
int Corv_Arib_Sat_SaveCSServicesBackUp(void) { return Save(CS_ServiceHash_backup, kCSFile, "CSChannelInfo"); }

// The backup tables and the loaded flags are left as they are. A file that does not exist is no
// error, since the unlink results are not used.
int Corv_Arib_Sat_RmServiceInFlash(void) {
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  ::unlink(plat::Path(kCSFile).c_str());
  ::unlink(plat::Path(kBSFile).c_str());
  // Both live tables draw from one chunk, so they share its counter.
  FreeAll(BS_ServiceHash, MemChunk_BSCS, &AribSat_BSCSChunk);
  FreeAll(CS_ServiceHash, MemChunk_BSCS, &AribSat_BSCSChunk);
  return 0;
}

// TS id 0x40D0 with service 141 (0x8D) gives 0x40D0008D. The cast comes before the shift because a
// uint16_t would be promoted to int, and a TS id of 0x8000 or more would overflow it.
uint32_t Arib_Sat_GetHashKey(uint16_t tsid, uint16_t serviceid) { return (uint32_t(tsid) << 16) | serviceid; }

static int LookupByKey(KHashTable* table, uint32_t key, AribSatService* out) {
  if (!out) {
    SAT_LOG(2, "Invalid param, NULL pointer!!!\n");
    return ARIB_SAT_BAD_TYPE;
  }
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  // 0xFF marks "nothing found", so the caller's struct is changed even when the lookup fails. A
  // stored record whose phychan is 0xFF is reported as absent too.
  out->phychan = 0xFF;
  const auto* r = table ? static_cast<AribSatService*>(k_hash_table_lookup(table, KUINT_TO_POINTER(key))) : nullptr;
  if (r) *out = *r;
  if (!r || out->phychan == 0xFF) {
    SAT_LOG(3, "copy fail!\n");
    return ARIB_SAT_BAD_TYPE;
  }
  return 0;
}

int Corv_Arib_Sat_LookupBSServiceByHashKey(uint32_t key, AribSatService* out) {
  return LookupByKey(BS_ServiceHash, key, out);
}
int Corv_Arib_Sat_LookupCSServiceByHashKey(uint32_t key, AribSatService* out) {
  return LookupByKey(CS_ServiceHash, key, out);
}

// Compares only the channel's number; branch and tsid are ignored. If two transport streams carry
// the same service id, the later one in table order overwrites the earlier. Before set-up there is
// no table, and the answer is ARIB_SAT_NOT_FOUND.
int Corv_Arib_Sat_LookupService(uint32_t type, AribSatChannel channel, AribSatService* out) {
  if ((type != ARIB_SAT_BS && type != ARIB_SAT_CS) || !out) {
    SAT_LOG(2, "error type=%d!\n", type);
    return ARIB_SAT_BAD_TYPE;
  }
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  out->phychan = 0xFF;
  KHashTable* table = Sat_LiveTable(type);
  if (table)
    for (AribSatService* r : Records(table))
      if (r->serviceid == channel.number) *out = *r;
  if (out->phychan < 0xFF) {
    SAT_LOG(3, "physical_chan_num=%d look up OK\n", out->phychan);
    return 0;
  }
  SAT_LOG(3, "copy fail!\n");
  return ARIB_SAT_NOT_FOUND;
}

// With no match *out keeps what the caller put in it and the result is still 0, so a caller that
// must tell the cases apart should clear the struct first.
int Corv_Arib_Sat_GetServiceIDInfo(uint32_t type, AribSatServiceSummary* out, uint32_t serviceid) {
  if (!out) return SAT_ASSERT_LINE("service != NULL"), ARIB_SAT_NULL;
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  KHashTable* table = Sat_LiveTable(type);
  sSatCurTable = table;
  if (!table) {
    SAT_LOG(2, "error scantype=%d\n", type);
    return ARIB_SAT_BAD_TYPE;
  }
  for (AribSatService* r : Records(table))
    if (r->serviceid == serviceid) Summarise(*r, out);
  return 0;
}

int Corv_Arib_Sat_GetServices(uint32_t type, void* services, uint32_t* count) {
  if (!services) return SAT_ASSERT_LINE("service != NULL"), ARIB_SAT_NULL;
  if (!count) return SAT_ASSERT_LINE("size != NULL"), ARIB_SAT_NULL;
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  KHashTable* table = Sat_LiveTable(type);
  sSatCurTable = table;
  if (!table) {
    SAT_LOG(2, "error scantype=%d\n", type);
    return ARIB_SAT_BAD_TYPE;
  }
  // The capacity counts summaries, not bytes, and must be set by the caller before the call.
  const uint32_t capacity = *count;
  auto* out = static_cast<AribSatServiceSummary*>(services);
  uint32_t n = 0;
  for (AribSatService* r : Records(table)) {
    // The cut is made in table order, before the sort. With room for 16 and 40 listed services,
    // the result is the first 16 met in the table, not the 16 lowest ids.
    if (n >= capacity) break;
    if (!Listed(r->servicetype)) {
      SAT_LOG(5, "skip servicetype=0x%x,serviceid=%d\n", r->servicetype, r->serviceid);
      continue;
    }
    SAT_LOG(5, "get servicetype=0x%x,tsid=0x%x,serviceid=%d,phychan=%d\n", r->servicetype, r->tsid, r->serviceid,
            r->phychan);
    std::memset(&out[n], 0, sizeof out[n]);
    Summarise(*r, &out[n]);
    n++;
  }
  // A stable sort keeps services with equal ids, from different transport streams, in table order.
  std::stable_sort(out, out + n, [](const AribSatServiceSummary& a, const AribSatServiceSummary& b) {
    return a.serviceid < b.serviceid;
  });
  *count = n;
  return 0;
}

int Corv_Arib_Sat_GetServiceInfo(uint32_t type, uint32_t servicetype, AribSatService* out, uint32_t* count) {
  if (!out) return SAT_ASSERT_LINE("service != NULL"), ARIB_SAT_NULL;
  if (!count) return SAT_ASSERT_LINE("size != NULL"), ARIB_SAT_NULL;
  std::lock_guard<std::recursive_mutex> lock(Sat_Mutex());
  // Sat_LiveTable does not fit here, because this query also takes types 4 and 8: both read the CS
  // table, and the filter below narrows them to network 6 or 7.
  KHashTable* table = type == 1 ? BS_ServiceHash : (type == 2 || type == 4 || type == 8) ? CS_ServiceHash : nullptr;
  sSatCurTable = table;
  if (!table) {
    SAT_LOG(2, "error scantype=%d\n", type);
    return ARIB_SAT_BAD_TYPE;
  }
  // The filter lives in this call's locals: queries on other threads do not share it.
  const std::vector<AribSatService*> picked = Select(table, [type, servicetype](const AribSatService& r) {
    if (servicetype != 0xEE && r.servicetype != servicetype) return false;
    if (type == 4 && r.networkid != 6) return false;
    if (type == 8 && r.networkid != 7) return false;
    return true;
  });
  // Matches beyond the caller's capacity are dropped in table order before the sort: 25 matches
  // with room for 10 give 10 records.
  const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(picked.size()));
  // Whole records are copied under the lock, so the caller holds no pointer into the chunk when a
  // later reload frees it.
  for (uint32_t i = 0; i < n; i++) out[i] = *picked[i];
  std::stable_sort(out, out + n, [](const AribSatService& a, const AribSatService& b) { return a.serviceid < b.serviceid; });
  *count = n;
  return 0;
}

// A BS network id also gives -1, and that is what cstype holds in the summaries of BS services.
int Corv_Arib_Sat_JudgeCSType(uint16_t networkid) {
  if (networkid == 6) return 0;
  if (networkid == 7) return 1;
  SAT_LOG(5, "networkid is %d!\n", networkid);
  return -1;
}

// Splits the key as Arib_Sat_GetHashKey builds it: 0x40D0008D becomes tsid 0x40D0 and number 141.
// A failed send is logged, and the result is 0 either way.
int Corv_Arib_Sat_TuneChannel(uint32_t window, uint32_t type, uint32_t key, uint8_t branch) {
  const uint16_t tsid = static_cast<uint16_t>(key >> 16);
  const uint16_t number = static_cast<uint16_t>(key);
  SAT_LOG(2, "bscstune, tsid=0x%x,serviceid=%d\n", tsid, number);
  Corv_Base_SELScanSuspend();
  // The first 8 bytes follow the layout of AribSatChannel: number at 0, branch at 2, tsid at 4.
  // The window follows at 8 and the network type at 16; unused bytes stay zero. The numbers are
  // copied in the machine's own byte order, so the message is meant for this device and not for
  // storage.
  uint8_t message[20] = {};
  std::memcpy(message, &number, 2);
  message[2] = branch;
  std::memcpy(message + 4, &tsid, 2);
  std::memcpy(message + 8, &window, 4);
  message[16] = static_cast<uint8_t>(type);
  if (Corv_Base_SELMessageSend(40, message, sizeof message) != 0) SAT_LOG(2, "bscs tune fail!\n");
  return 0;
}

}  // extern "C"
