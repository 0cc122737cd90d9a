// The EIT section store: table nodes per network and table, a copy of every accepted section, the
// flag nodes that record which sections of a service arrived, the renumbering store of sections read
// from flash, and the duplicate flag list of the collection over all services.
#include <cstdio>
#include <cstring>

#include "platform/crc.h"
#include "si_eit.h"

// Guards the node hashes and SiEitFlagHash, while a node's lists and flags are under the node's
// own lock. Si_Arib_TableSetEitFlag takes this lock while holding a node's lock, so code holding
// this one must not wait for a node's lock, or two threads can block each other.
pthread_mutex_t g_eit_node_lock = PTHREAD_MUTEX_INITIALIZER;
// Guards sdupflist and its nodes. DupNode, Si_Arib_DupHasEitSection and Si_Arib_DupHandleOneSec do
// not take it themselves.
pthread_mutex_t g_eit_dup_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

const char kSiSource[] = "src/corv_sieitstore";

// Null means that no collection is running; lookups then find nothing and nothing can be recorded.
KHashTable* sdupflist = nullptr;  // duplicate list: (table index, service) -> EitFlagNode*

// The search key of the section compare: the new section and what the compare found.
struct EitCompareKey {
  const uint8_t* section;
  // Meaningful only after a hit, as a compare that does not match leaves it alone.
  int result;  // 0 same, 1 changed
};

// A stored copy with the new section's service and number: result 0 when version and CRC are the
// same (or the digital type is unknown), 1 otherwise.
int Si_Arib_TableEITCompare(kconstpointer saved, kconstpointer key) {
  auto* s = static_cast<const uint8_t*>(saved);
  // The list search hands the key over as const, yet the verdict is written back through it, so
  // the caller's key object must not itself be const.
  auto* k = static_cast<EitCompareKey*>(const_cast<void*>(key));
  const uint8_t* n = k->section;
  // 1 tells the list search to go on and 0 to stop, so a changed section still returns 0: the copy
  // was found, and result says how it differs.
  if (Si_Eit_ServiceId(s) != Si_Eit_ServiceId(n) || Si_Arib_TableGetSecNo(s) != Si_Arib_TableGetSecNo(n)) return 1;
  const int net = Si_Eit_Network();
  k->result = 0;
  if (net >= 0 && net <= 2 &&
      (Si_Arib_TableGetVersion(s) != Si_Arib_TableGetVersion(n) || Si_Eit_Crc(s) != Si_Eit_Crc(n)))
    k->result = 1;
  return 0;
}

// The flag node of a service in a node's flag list (the node's lock is held).
int Si_Arib_TableEITComp2(kconstpointer flag, kconstpointer sid) {
  const auto* f = static_cast<const EitFlagNode*>(flag);
  if (f->service_id == KPOINTER_TO_UINT(sid)) return 0;
  SI_TRACE(4, "different serviceid %d:%d\n", f->service_id, KPOINTER_TO_UINT(sid));
  return 1;
}

// The service id travels as the pointer's value, not as an address, and the compare reads it back
// the same way.
EitFlagNode* FindFlag(EitTableNode* node, uint32_t sid) {
  KSList* hit = k_slist_find_custom(node->flags, KUINT_TO_POINTER(sid), Si_Arib_TableEITComp2);
  return hit ? static_cast<EitFlagNode*>(hit->data) : nullptr;
}

// The copy with a section's service and number in a node's list, or null.
KSList* FindCopy(EitTableNode* node, const uint8_t* section) {
  const SiEitKey key = {static_cast<uint8_t>(Si_Arib_TableGetSecNo(section)),
                        static_cast<uint16_t>(Si_Eit_ServiceId(section))};
  return k_slist_find_custom(node->sections, &key, Si_Arib_CompareEit);
}

// Must give the same low part as Si_Arib_TableGetHashKey_BSCS for satellite: 0x58 gives 8, and
// present/following gives 14. On network 0 the whole table id is kept.
uint8_t NodeKeyByte(int net, uint32_t tid) {
  if (net == 0) return static_cast<uint8_t>(tid);
  return static_cast<uint8_t>(Si_Eit_IsPf(tid) ? 14 : (tid & 0x0F));
}

// The node of a section, made when missing (charged to the budget as type 16).
EitTableNode* FindOrCreateNode(int net, int type, const uint8_t* section, int phychan) {
  KHashTable* hash = Si_Eit_NodeHash(net, type);
  if (!hash) return nullptr;
  const uint32_t key = Si_Eit_NodeKey(net, section, phychan);
  // Lookup and insert happen under one hold of the lock, so two threads storing the first sections
  // of a table cannot both make a node for it.
  pthread_mutex_lock(&g_eit_node_lock);
  auto* node = static_cast<EitTableNode*>(k_hash_table_lookup(hash, KUINT_TO_POINTER(key)));
  if (!node) {
    // The budget is charged before the allocation, and a nonzero answer means there is no room. If
    // the allocation then fails, the charge is taken back, or the budget would shrink for good.
    if (Si_Arib_TableSizeUp(SiEitMemChunk, SI_EIT_SCH_EXT)) {
      pthread_mutex_unlock(&g_eit_node_lock);
      SI_TRACE(2, "mem out for EIT Chunk!\n");
      return nullptr;
    }
    node = static_cast<EitTableNode*>(k_mem_chunk_alloc0_atom(SiEitMemChunk));
    if (!node) {
      Si_Arib_TableSizeDown(SiEitMemChunk, SI_EIT_SCH_EXT);
      pthread_mutex_unlock(&g_eit_node_lock);
      SI_TRACE(2, "no mem for EIT Chunk,end!\n");
      return nullptr;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // StoreCopy holds this lock when it calls Si_Arib_TableSetEitFlag, which locks it again. With
    // a plain mutex that second lock would hang the thread.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&node->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    if (net == 0) node->phychan = static_cast<uint32_t>(phychan);
    else node->tsid = static_cast<uint16_t>(Si_Eit_TsId(section));
    node->key = NodeKeyByte(net, section[0]);
    // Inserted last, with the lock initialised and the key set, because other threads can find the
    // node as soon as the hash lock is released.
    k_hash_table_insert(hash, KUINT_TO_POINTER(key), node);
    SI_TRACE(3, "create eit tablenode on eithash,tableid=0x%x\n", section[0]);
  }
  pthread_mutex_unlock(&g_eit_node_lock);
  return node;
}

// Steps shared by the store from the air and the store from flash: node, copy and flags.
void StoreCopy(int type, const uint8_t* section, int phychan, int update) {
  const int net = Si_Eit_Network();
  if (net < 0 || net > 2) return;
  EitTableNode* node = FindOrCreateNode(net, type, section, phychan);
  if (!node) return;
  const uint32_t size = Si_Arib_TableGetSectLen(section) + 3;
  const uint32_t sid = Si_Eit_ServiceId(section), secno = Si_Arib_TableGetSecNo(section);
  pthread_mutex_lock(&node->lock);
  // A copy already present is kept, not replaced. To store a changed section, the old copy must
  // first be removed, as Si_Arib_TableUpdateEIT does.
  if (FindCopy(node, section)) {
    pthread_mutex_unlock(&node->lock);
    SI_TRACE(2, "@Already Saved:PhyChanNo:%d,tableid=0x%x,ServiceId:%d,secno:0x%x\n", phychan, section[0], sid, secno);
    return;
  }
  KMemChunk* chunk = Si_Arib_TableFindChunk(size);
  if (!chunk) {
    pthread_mutex_unlock(&node->lock);
    return;
  }
  // Charged to this chunk and type. Each failure from here on has to release the node's lock, and
  // once charged, to give the charge back too.
  if (Si_Arib_TableSizeUp(chunk, type)) {
    pthread_mutex_unlock(&node->lock);
    SI_TRACE(2, "mem out for si table!\n");
    return;
  }
  auto* copy = static_cast<uint8_t*>(k_mem_chunk_alloc_atom(chunk));
  if (!copy) {
    Si_Arib_TableSizeDown(chunk, type);
    pthread_mutex_unlock(&node->lock);
    SI_TRACE(1, "no memchunk for table=%d\n", type);
    return;
  }
  std::memcpy(copy, section, size);
  // The list holds the copy, so the caller's buffer can be reused after the call. The flags and
  // the event index below are also given the copy, since the index keeps pointers into it.
  node->sections = k_slist_append(node->sections, copy);
  const int version = static_cast<int>(Si_Arib_TableGetVersion(section));
  SI_TRACE(3, "save eit sid=%d,tableid=0x%x,secno=%d,lastsecno=%d,seg_last_sec_num=%d,ver=%d,totalseclen=%d\n", sid,
           section[0], secno, section[7], Si_Eit_SegLast(section), version, static_cast<int>(size));
  if (Si_Eit_IsPf(section[0])) {
    // 2 is what Si_Arib_TableUpdateEIT returns after removing a changed section. This must run
    // before Si_Arib_TableSetEitFlag, which overwrites the flag's version and sets the new arrival
    // bit: afterwards the versions would compare equal and the old bits would stay.
    if (update == 2) {
      EitFlagNode* flag = FindFlag(node, sid);
      if (!flag) {
        SI_TRACE(2, "Can not find serviceid=0x%x\n", sid);
      } else if (flag->version != version) {
        // Si_Arib_TableClearEitPfFlag: present and following of the old version are gone.
        flag->bits.words[0] &= ~3u;
        SI_TRACE(4, "set eit flag,serviceid=0x%x\n", sid);
      }
    }
    Si_Arib_TableSetEitFlag(copy, node, version);
  } else {
    Si_Arib_TableSetEitFlag(copy, node, version);
    // Runs with the node's lock held and takes gSiEitMutex inside, so code holding gSiEitMutex
    // must not wait for a node's lock.
    if (Si_Arib_TableGetEitType(section[0]) != SI_BAD_TABLE) Si_Arib_EitSimpleParse(copy, 0);
  }
  pthread_mutex_unlock(&node->lock);
}

// ------------------------------------------------------------------ duplicate list

void FreeDupNode(kpointer, kpointer flag, kpointer) {
  // The type has to be the one the node was charged with in Si_Arib_DupHandleOneSec, so that the
  // budget comes out even.
  const int type = SI_EIT_PF;
  k_mem_chunk_free_atom(SiEitFlagChunk, flag);
  Si_Arib_TableSizeDown(SiEitFlagChunk, type);
}

// Needs g_eit_dup_lock. The nodes are given back while the table can still be walked, then the
// table goes, and the null pointer makes later lookups miss.
void DestroyDupListLocked() {
  if (!sdupflist) return;
  k_hash_table_foreach(sdupflist, FreeDupNode, nullptr);
  k_hash_table_destroy(sdupflist);
  sdupflist = nullptr;
}

// The key uses the low four bits of the table id, so 0x50 and 0x60 of one service share a node.
// The pointer is good only until the list is destroyed, so it should be used under g_eit_dup_lock.
EitFlagNode* DupNode(const uint8_t* section) {
  if (!sdupflist) return nullptr;
  const uint32_t key = Si_Arib_TableGetHashKey(section[0] & 0x0Fu, Si_Eit_ServiceId(section));
  return static_cast<EitFlagNode*>(k_hash_table_lookup(sdupflist, KUINT_TO_POINTER(key)));
}

// Prints two lines: the 32 segment bytes, then the 256 section bits as eight words. It takes no
// lock, so the caller passes copies or holds the lock that covers the data.
void PrintFlagLines(const char* prefix, const uint8_t* segment, const uint32_t* words) {
  std::printf("%s:%2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x %2x%2x%2x%2x\n",
              prefix, segment[0], segment[1], segment[2], segment[3], segment[4], segment[5], segment[6], segment[7],
              segment[8], segment[9], segment[10], segment[11], segment[12], segment[13], segment[14], segment[15],
              segment[16], segment[17], segment[18], segment[19], segment[20], segment[21], segment[22], segment[23],
              segment[24], segment[25], segment[26], segment[27], segment[28], segment[29], segment[30], segment[31]);
  std::printf("%s:%8lx %8lx %8lx %8lx %8lx %8lx %8lx %8lx\n", prefix, static_cast<unsigned long>(words[0]),
              static_cast<unsigned long>(words[1]), static_cast<unsigned long>(words[2]),
              static_cast<unsigned long>(words[3]), static_cast<unsigned long>(words[4]),
              static_cast<unsigned long>(words[5]), static_cast<unsigned long>(words[6]),
              static_cast<unsigned long>(words[7]));
}

// index is the low four bits of the table id, as used in the flag keys; prefix is just the label
// printed.
constexpr struct {
  uint32_t index;
  const char* prefix;
} kPrintedTables[] = {{0, "50"}, {1, "51"}, {8, "58"}, {9, "59"}};

}  // namespace

// ------------------------------------------------------------------ keys and nodes

int Si_Eit_Network() {
  int net = 0;
  Corv_Si_Arib_GetAribDigitalType(&net);
  return net;
}

// Table ids outside 0x50 to 0x6F, such as 0x4E for present/following, give SI_BAD_TABLE, which
// callers use to keep those sections out of the event index.
int Si_Arib_TableGetEitType(int table_id) {
  if (table_id >= 0x50 && table_id <= 0x57) return SI_EIT_SCH;
  if (table_id >= 0x58 && table_id <= 0x5F) return SI_EIT_SCH_EXT;
  if (table_id >= 0x60 && table_id <= 0x67) return SI_EIT_SCH_OTHER;
  if (table_id >= 0x68 && table_id <= 0x6F) return SI_EIT_SCH_OTHER_EXT;
  return SI_BAD_TABLE;
}

// Transport stream 0x4010 with table 0x58 gives 0x40100008. Tables 0x50 and 0x60 of one stream
// give the same key and so share a node.
uint32_t Si_Arib_TableGetHashKey_BSCS(uint32_t tsid, uint32_t table_id) {
  const uint32_t k = Si_Eit_IsPf(table_id) ? 14 : (table_id & 0x0F);
  return (tsid << 16) | k;
}

// The type matters only on network 0, which has a separate hash for present/following. The
// satellite hashes hold both sorts, told apart by the key.
KHashTable* Si_Eit_NodeHash(int net, int type) {
  switch (net) {
    case 0: return type == SI_EIT_PF ? SiPfEitHash : SiEitHash;
    case 1: return SiBSEitHash;
    case 2: return SiCSEitHash;
    default: return nullptr;
  }
}

// phychan counts only on network 0; satellite nodes are found by the transport stream id in the
// section itself.
uint32_t Si_Eit_NodeKey(int net, const uint8_t* section, int phychan) {
  if (net == 0) return Si_Arib_TableGetHashKey(static_cast<uint32_t>(phychan), section[0]);
  return Si_Arib_TableGetHashKey_BSCS(Si_Eit_TsId(section), section[0]);
}

// The lock covers the lookup alone. Before reading or changing the node's lists the caller must
// take node->lock.
EitTableNode* Si_Eit_LookupNode(KHashTable* hash, uint32_t key) {
  if (!hash) return nullptr;
  pthread_mutex_lock(&g_eit_node_lock);
  auto* node = static_cast<EitTableNode*>(k_hash_table_lookup(hash, KUINT_TO_POINTER(key)));
  pthread_mutex_unlock(&g_eit_node_lock);
  return node;
}

EitTableNode* Si_Eit_FindNode(int type, const uint8_t* section, int phychan) {
  const int net = Si_Eit_Network();
  KHashTable* hash = Si_Eit_NodeHash(net, type);
  return hash ? Si_Eit_LookupNode(hash, Si_Eit_NodeKey(net, section, phychan)) : nullptr;
}

namespace {
void CollectNode(kpointer, kpointer node, kpointer list) {
  auto** out = static_cast<KSList**>(list);
  *out = k_slist_prepend(*out, node);
}
}  // namespace

// Gathers the node pointers under the lock and returns them as a new list, so the caller can lock
// the nodes one by one without holding g_eit_node_lock. The nodes still belong to the hash.
KSList* Si_Eit_AllNodes(KHashTable* hash) {
  KSList* nodes = nullptr;
  pthread_mutex_lock(&g_eit_node_lock);
  k_hash_table_foreach(hash, CollectNode, &nodes);
  pthread_mutex_unlock(&g_eit_node_lock);
  return nodes;
}

// ------------------------------------------------------------------ store calls

extern "C" int Si_Arib_CompareEit(kconstpointer section, kconstpointer key) {
  // A null on either side counts as no match, so the list search simply moves on.
  if (!section || !key) return 1;
  auto* s = static_cast<const uint8_t*>(section);
  auto* k = static_cast<const SiEitKey*>(key);
  return Si_Arib_TableGetSecNo(s) == k->SectNumber && Si_Eit_ServiceId(s) == k->ServiceId ? 0 : 1;
}

// Returns 0 when no copy with this service and number is stored, 1 when the stored one is the
// same, and 2 when it differed and has been removed. After 0 or 2 there is room for the new copy.
int Si_Arib_TableUpdateEIT(int type, const uint8_t* section, int phychan) {
  EitTableNode* node = Si_Eit_FindNode(type, section, phychan);
  if (!node) {
    SI_TRACE(5, "list == NULL3\n");
    SI_TRACE(4, "tabletype=%d,update=%d\n", type, 0);
    return 0;
  }
  const uint32_t sid = Si_Eit_ServiceId(section), secno = Si_Arib_TableGetSecNo(section);
  pthread_mutex_lock(&node->lock);
  if (EitFlagNode* flag = FindFlag(node, sid))
    SI_TRACE(4, "saved section,serviceid=0x%x,tid=0x%x,ver=%d!\n", sid, section[0], flag->version);
  else
    SI_TRACE(4, "first section! serviceid=serviceid,EIT subtable=0x%x come!\n", section[0]);
  EitCompareKey key = {section, 0};
  KSList* hit = k_slist_find_custom(node->sections, &key, Si_Arib_TableEITCompare);
  if (!hit) {
    pthread_mutex_unlock(&node->lock);
    SI_TRACE(5, "list == NULL\n");
    SI_TRACE(4, "tabletype=%d,update=%d\n", type, 0);
    return 0;
  }
  if (key.result == 0) {
    pthread_mutex_unlock(&node->lock);
    SI_TRACE(4, "same eit,tid=0x%x,sid=0x%x,vers=%d,secno=%d\n", section[0], sid, Si_Arib_TableGetVersion(section), secno);
    return 1;
  }
  auto* old = static_cast<uint8_t*>(hit->data);
  // The copy leaves the list before it is released, so the list never names a released section.
  // All of this happens under the node's lock, and old was read first because removing the entry
  // invalidates hit.
  node->sections = k_slist_remove(node->sections, old);
  Si_Arib_EitReleaseSection(old, type);
  pthread_mutex_unlock(&node->lock);
  SI_TRACE(3, "eitupdate,tabletype=%d,tid=0x%x,sid=0x%x,secno=%d\n", type, section[0], sid, secno);
  SI_TRACE(4, "tabletype=%d,update=%d\n", type, 2);
  return 2;
}

void Si_Arib_TableSaveEIT(int type, const uint8_t* section, int phychan, int update) {
  StoreCopy(type, section, phychan, update);
}

void Si_Arib_TableSetEitFlag(const uint8_t* section, EitTableNode* node, int version) {
  const uint32_t sid = Si_Eit_ServiceId(section), secno = Si_Arib_TableGetSecNo(section);
  // May already be held by this thread through StoreCopy; the recursive lock allows that.
  pthread_mutex_lock(&node->lock);
  EitFlagNode* flag = FindFlag(node, sid);
  if (!flag) {
    if (Si_Arib_TableSizeUp(SiEitFlagChunk, SI_EIT_PF)) {
      pthread_mutex_unlock(&node->lock);
      SI_TRACE(2, "mem out for EIT flagChunk!\n");
      return;
    }
    flag = static_cast<EitFlagNode*>(k_mem_chunk_alloc0_atom(SiEitFlagChunk));
    if (!flag) {
      Si_Arib_TableSizeDown(SiEitFlagChunk, SI_EIT_PF);
      pthread_mutex_unlock(&node->lock);
      SI_TRACE(2, "no mem for EIT flag Chunk,end!\n");
      return;
    }
    flag->service_id = sid;
    flag->key = node->key;
    flag->owner = node;
    // The flag node is filled in before it goes into the hash, where other threads can find it.
    // owner must be set by then, because Corv_Si_Arib_PrintEitFlag locks through it.
    pthread_mutex_lock(&g_eit_node_lock);
    k_hash_table_insert(SiEitFlagHash, KUINT_TO_POINTER(Si_Arib_TableGetHashKey(section[0] & 0x0Fu, sid)), flag);
    pthread_mutex_unlock(&g_eit_node_lock);
    node->flags = k_slist_append(node->flags, flag);
    SI_TRACE(5, "create serviceid=0x%x eitflag node\n", sid);
  }
  // One bit per section number: section 37 sets bit 5 of word 1.
  flag->bits.words[secno / 32] |= 1u << (secno % 32);
  // Eight sections form a segment, so section 37 belongs to segment 4. What is stored is the full
  // number of the segment's last section, unlike in the duplicate list, which stores a count.
  flag->segment[secno / 8] = static_cast<uint8_t>(Si_Eit_SegLast(section));
  flag->last_section_number = section[7];
  flag->version = static_cast<int16_t>(version);
  pthread_mutex_unlock(&node->lock);
  SI_TRACE(2, "set eit flag,serviceid=0x%x,secno=%d,ver=%d, tableid=0x%x\n", sid, secno, version, section[0]);
}

int Si_Arib_TableSaveEITSecFromFlash(int type, uint8_t* section, uint32_t size, int phychan, int wanted_secno,
                                     int wanted_tid) {
  // The size is tested first so that the length field is read only from a buffer that contains it.
  // The length must then fit the buffer and also reach the minimum, since bytes up to 12 and the
  // CRC are rewritten below.
  if (!section || size < kEitMinSection || Si_Arib_TableGetSectLen(section) + 3 > size ||
      Si_Arib_TableGetSectLen(section) + 3 < kEitMinSection) {
    SI_TRACE_LIMITED(0, "Invalid section from flash, size=%d\n", static_cast<int>(size));
    SI_TRACE_LIMITED(0, "Adjust sec number fail!!!!\n");
    return -1;
  }
  const uint32_t secno = Si_Arib_TableGetSecNo(section), seglast = Si_Eit_SegLast(section);
  SI_TRACE(1, "\n\nEIT(%d): net_work_id:%d, service_id:%d, table_id:0x%x, wanted_secno:%d, secno:%d !!!!!!!\n\n", type,
           Si_Eit_NetworkId(section), Si_Eit_ServiceId(section), section[0], wanted_secno, secno);
  // si_arib_adjustSecNo
  bool ok = true;
  if (type == SI_EIT_SCH || type == SI_EIT_SCH_EXT) {
    static const int kBasic[] = {0x50, 0x51, 0x60, 0x61}, kExtended[] = {0x58, 0x59, 0x68, 0x69};
    const int* allowed = type == SI_EIT_SCH ? kBasic : kExtended;
    bool match = false;
    // The wanted table must fit the type: 0x50, 0x51, 0x60 or 0x61 for the basic schedule, and the
    // same plus 8 for the extended one.
    for (int i = 0; i < 4; i++) match |= allowed[i] == wanted_tid;
    if (!match) {
      SI_TRACE_LIMITED(0, "ERROR!!!! Not match tableid and Table type(0x%x : %d)!!!\n", wanted_tid, type);
      ok = false;
    }
  } else {
    SI_TRACE_LIMITED(0, "ERROR!!!! Unknow Table type(%d)!!!\n", type);
    ok = false;
  }
  // A different table number is only traced, not refused, because the table id is about to be
  // overwritten.
  if (ok && (section[0] & 0x0F) != (wanted_tid & 0x0F))
    SI_TRACE(2, "tableid:secno(0x%x:0x%x):(0x%x:0x%x)!!!!\n", section[0], secno, wanted_tid, wanted_secno);
  if (ok && (wanted_secno < 0 || wanted_secno > 255)) {
    SI_TRACE_LIMITED(0, "Invalid wanted secno(%d) ERROR!!!!\n", wanted_secno);
    ok = false;
  }
  // The segment's last section moves with the section; it must stay a section number.
  const int new_seglast = static_cast<int>(seglast) + (wanted_secno - static_cast<int>(secno));
  // With secno not above seglast, the new last section cannot fall below wanted_secno and so is
  // not negative. For example, section 10 of a segment ending at 15, wanted as 74, moves the end
  // to 79.
  if (ok && (secno > seglast || new_seglast > 255)) {
    SI_TRACE_LIMITED(0, "Invalid secno(%d) and seg_last_sec_num(%d) ERROR!!!!\n", secno, seglast);
    ok = false;
  }
  if (!ok) {
    SI_TRACE_LIMITED(0, "Adjust sec number fail!!!!\n");
    return -1;
  }
  // The caller's buffer is changed in place: table id, section number and the segment's last
  // section. This waits until all checks have passed, so a refused section stays as it was read.
  section[0] = static_cast<uint8_t>(wanted_tid);
  section[6] = static_cast<uint8_t>(wanted_secno);
  section[12] = static_cast<uint8_t>(new_seglast);
  // The section changed: a reader checking its CRC must still find it intact.
  const uint32_t length = Si_Arib_TableGetSectLen(section) + 3;
  // Computed over all but the last four bytes and written there high byte first. It must follow
  // the three changes above and come before StoreCopy, which copies the bytes as they stand.
  const uint32_t crc = plat::Crc32Mpeg2(section, length - 4);
  for (int i = 0; i < 4; i++) section[length - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  // StoreCopy reports nothing back, so the 0 returned here means the section was renumbered, not
  // that a new copy was stored; one with the same service and number may already be there.
  StoreCopy(type, section, phychan, 0);
  return 0;
}

int Si_Arib_TableGetEitInfo(int day, int time, int table_id, int* secno) {
  // Present/following has no days or time slots, so day and time are not checked and the section
  // is 0.
  if (Si_Eit_IsPf(static_cast<uint32_t>(table_id))) {
    *secno = 0;
    SI_TRACE(5, "tableid=0x%x,secno=%d\n", table_id, *secno);
    return 0;
  }
  if (day < 1 || day > 8 || time < 1 || time > 8) {
    SI_TRACE(1, "day=%d,time=%d out of range\n", day, time);
    return -1;
  }
  // Days 5 to 8 lie in the second table, where numbering starts again. A day takes 64 sections and
  // a time slot 8, so day 6, time 3 gives 1 * 64 + 2 * 8 = 80.
  const int d = day >= 5 ? day - 4 : day;
  *secno = (d - 1) * 64 + (time - 1) * 8;
  SI_TRACE(5, "day=%d,time=%d,tableid=0x%x,secno=%d\n", day, time, table_id, *secno);
  return 0;
}

// Does no parsing itself: it queues a message with the filter and the channel current at this
// moment, and leaves the section to the queue's reader.
int Si_Arib_TableEitCallback(int, int filterid, int) {
  const int phyno = SiPhyChanNo;
  SiMsg msg = {SI_MSG_EIT_SECTION, static_cast<uint16_t>(phyno), static_cast<uint16_t>(filterid), 0};
  Si_Arib_MsgSendNotice(Si_Arib_TableQid, &msg);
  SI_TRACE(5, "send eit-sch msg,phyno=%d,filterid=%d\n", phyno, filterid);
  return 0;
}

void Si_Arib_TableSendEITMsg(int type, int service_id, uint32_t complete, uint32_t update) {
  SiMsg msg = {0, static_cast<uint16_t>(type), static_cast<uint16_t>(service_id), 0};
  // A complete mask wins over an update mask, so a call with both sends only the complete message.
  // With neither, nothing is sent.
  if (complete) {
    msg.type = SI_MSG_EIT_COMPLETE;
    msg.data = complete;
  } else if (update) {
    msg.type = SI_MSG_EIT_UPDATE;
    msg.data = update;
  } else {
    return;
  }
  Si_Arib_MsgSend(Si_Arib_CallbackQid, &msg);
}

// ------------------------------------------------------------------ duplicate list

int Corv_Si_Arib_CreateFlaglist(void) {
  SI_TRACE(1, "In\n");
  pthread_mutex_lock(&g_eit_dup_lock);
  // A list left from an earlier collection is dropped with its nodes, so the new collection starts
  // with no section marked as seen.
  if (sdupflist) {
    SI_TRACE(1, "There has flaglist already\n");
    DestroyDupListLocked();
  }
  sdupflist = k_hash_table_new(66, k_direct_hash, k_direct_equal);
  const int made = sdupflist != nullptr;
  pthread_mutex_unlock(&g_eit_dup_lock);
  if (!made) SI_TRACE(1, "NULL == sdupflist\n");
  return made;
}

void Corv_Si_Arib_DestroyFlaglist(void) {
  SI_TRACE(2, "In\n");
  pthread_mutex_lock(&g_eit_dup_lock);
  DestroyDupListLocked();
  pthread_mutex_unlock(&g_eit_dup_lock);
}

// Expects g_eit_dup_lock to be held. Without a running collection DupNode gives null, and the
// section counts as new.
int Si_Arib_DupHasEitSection(const uint8_t* section) {
  if (!section) {
    SI_ASSERT_FAILED("sec!=NULL");
    return 0;
  }
  const EitFlagNode* node = DupNode(section);
  const uint32_t secno = Si_Arib_TableGetSecNo(section);
  if (!node || !Si_Eit_DupBit(node, secno)) return 0;
  std::printf("Already:Service:0x%x,table id: 0x%x,sec num:0x%x\n", Si_Eit_ServiceId(section), section[0], secno);
  std::fflush(stdout);
  return 1;
}

int Si_Arib_TableIsDupEitSection(const uint8_t* section) {
  // With fast parsing off, no section is reported as a duplicate, whatever the list holds.
  if (!Corv_Si_Arib_GetFastEITParse()) return 0;
  pthread_mutex_lock(&g_eit_dup_lock);
  const int known = Si_Arib_DupHasEitSection(section);
  pthread_mutex_unlock(&g_eit_dup_lock);
  return known;
}

// Returns 1 when the section was recorded before, 0 when it is new and -1 on failure. With mode 0
// it only asks: nothing is recorded, and for a new section *out is left untouched.
int Si_Arib_DupHandleOneSec(const uint8_t* section, EitFlagNode** out, int mode) {
  if (!section) {
    SI_ASSERT_FAILED("sec!=NULL");
    return -1;
  }
  if (!out) {
    SI_ASSERT_FAILED("flag!=NULL");
    return -1;
  }
  const uint32_t sid = Si_Eit_ServiceId(section), secno = Si_Arib_TableGetSecNo(section);
  EitFlagNode* node = DupNode(section);
  if (node && Si_Eit_DupBit(node, secno)) {
    *out = node;
    return 1;
  }
  if (mode == 0) return 0;
  if (!sdupflist) return -1;  // no collection runs: nothing can be recorded
  if (!node) {
    if (Si_Arib_TableSizeUp(SiEitFlagChunk, SI_EIT_PF)) {
      SI_TRACE(1, "mem out for EIT flagChunk!\n");
      SI_ASSERT_FAILED("bits!=NULL");
      return -1;
    }
    node = static_cast<EitFlagNode*>(k_mem_chunk_alloc0_atom(SiEitFlagChunk));
    if (!node) {
      Si_Arib_TableSizeDown(SiEitFlagChunk, SI_EIT_PF);
      SI_TRACE(1, "no mem for EIT flag Chunk,end!\n");
      SI_ASSERT_FAILED("bits!=NULL");
      return -1;
    }
    // The owner field stays null, since these nodes belong to the duplicate list and not to a
    // table node. The key low bits must match those DupNode searches with.
    node->key = static_cast<uint8_t>(section[0] & 0x0F);
    node->service_id = sid;
    k_hash_table_insert(sdupflist, KUINT_TO_POINTER(Si_Arib_TableGetHashKey(section[0] & 0x0Fu, sid)), node);
    SI_TRACE(2, "Create node for service:0x%x,table:0x%x\n", sid, section[0]);
  }
  // Set by bytes here, where Si_Arib_TableSetEitFlag uses words: section 37 sets bit 5 of byte 4.
  node->bits.bytes[secno / 8] |= static_cast<uint8_t>(1u << (secno % 8));
  // Stores how many sections the segment has: a last section of 37 gives (37 & 7) + 1 = 6. As this
  // is at least 1, a 0 means that nothing of the segment has arrived.
  node->segment[secno / 8] = static_cast<uint8_t>((Si_Eit_SegLast(section) & 7) + 1);
  node->last_section_number = section[7];
  // Counts distinct sections, because a repeated one has already returned above.
  node->count++;
  SI_TRACE(2, "Service:0x%x,table id: 0x%x,sec num:0x%x,count:%d\n", sid, section[0], secno, node->count);
  *out = node;
  return 0;
}

// Looks the node of a section up again (the list may have been destroyed since it was flagged).
EitFlagNode* Si_Eit_DupNodeOf(const uint8_t* section) { return DupNode(section); }

// ------------------------------------------------------------------ debug prints

void Corv_Si_Arib_DupPrintEitFlag(int serviceId) {
  if (serviceId == 0) {
    SI_TRACE(1, "service id is0\n");
    return;
  }
  std::printf("Service:0x%x\n", serviceId);
  pthread_mutex_lock(&g_eit_dup_lock);
  for (const auto& t : kPrintedTables) {
    // Tested under the lock, because another thread may destroy the list between two calls.
    if (!sdupflist) break;
    auto* node = static_cast<EitFlagNode*>(
        k_hash_table_lookup(sdupflist, KUINT_TO_POINTER(Si_Arib_TableGetHashKey(t.index, serviceId))));
    if (!node) continue;
    uint32_t words[8];
    std::memcpy(words, node->bits.bytes, sizeof words);
    PrintFlagLines(t.prefix, node->segment, words);
  }
  pthread_mutex_unlock(&g_eit_dup_lock);
  std::fflush(stdout);
}

void Corv_Si_Arib_PrintEitFlag(int serviceId) {
  if (serviceId == 0) {
    SI_TRACE(1, "service id is0\n");
    return;
  }
  std::printf("Service:0x%x\n", serviceId);
  for (const auto& t : kPrintedTables) {
    // Released before the owner's lock is taken below. Holding both here would reverse the order
    // used in Si_Arib_TableSetEitFlag and could block both threads.
    pthread_mutex_lock(&g_eit_node_lock);
    auto* node = static_cast<EitFlagNode*>(
        k_hash_table_lookup(SiEitFlagHash, KUINT_TO_POINTER(Si_Arib_TableGetHashKey(t.index, serviceId))));
    pthread_mutex_unlock(&g_eit_node_lock);
    if (!node) continue;
    // Flag nodes live as long as the program; their bits change under their table node's lock.
    uint8_t segment[32];
    uint32_t words[8];
    // Segments and bits are copied in one hold so that they fit together; the printing then runs
    // without the lock and does not delay the store.
    pthread_mutex_lock(&node->owner->lock);
    std::memcpy(segment, node->segment, sizeof segment);
    std::memcpy(words, node->bits.words, sizeof words);
    pthread_mutex_unlock(&node->owner->lock);
    PrintFlagLines(t.prefix, segment, words);
  }
  std::fflush(stdout);
}

// ------------------------------------------------------------------ dates

void _Si_Eit_MJD_JTCtoDateTime(uint64_t start_time, int* year, int* month, int* day, int* weekday, int* hour,
                               int* minute, int* second) {
  // start_time holds 40 bits: a 16-bit day number, then hour, minute and second as two decimal
  // digits each. For 0xC079124500 the day number is 49273, yp is 93 and mp is 11, which gives 13
  // October 1993, weekday 3 (Monday is 1), 12:45:00.
  const int mjd = static_cast<int>((start_time >> 24) & 0xFFFF);
  const int yp = static_cast<int>((mjd - 15078.2) / 365.25);
  const int mp = static_cast<int>((mjd - 14956.1 - static_cast<int>(yp * 365.25)) / 30.6001);
  // The formula counts January and February as months 14 and 15 of the year before. For those, k
  // moves the year on by one and takes 12 off the month, so mp 14 becomes month 1.
  const int k = (mp == 14 || mp == 15) ? 1 : 0;
  *day = mjd - 14956 - static_cast<int>(yp * 365.25) - static_cast<int>(mp * 30.6001);
  *year = 1900 + yp + k;
  *month = mp - 1 - k * 12;
  *weekday = (mjd + 2) % 7 + 1;
  // Each half of the byte is one decimal digit: 0x45 gives 4 * 10 + 5 = 45. The digits are not
  // checked for being at most 9.
  auto bcd = [](uint32_t v) { return static_cast<int>((v >> 4) * 10 + (v & 0x0F)); };
  *hour = bcd((start_time >> 16) & 0xFF);
  *minute = bcd((start_time >> 8) & 0xFF);
  *second = bcd(start_time & 0xFF);
}
