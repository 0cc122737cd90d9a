// Section memory: the four section pools and the one memory budget of the section and EIT stores.
#include "si_internal.h"

SiAribConfigT SiAribConfig = {SI_MAX_MEM_SIZE};

namespace {

const char kSiSource[] = "src/corv_sitable";

struct SizeClass {
  const char* name;
  int atom;
  unsigned long area;
};
constexpr SizeClass kClasses[] = {
    {"MemChunk_1K", 512, 4096}, {"MemChunk_2K", 1024, 8192}, {"MemChunk_3K", 2048, 16384}, {"MemChunk_4K", 4096, 32768}};
constexpr int kClassCount = sizeof kClasses / sizeof kClasses[0];
KMemChunk* g_pools[kClassCount];

// Charges: the total and one subtotal per charge class (types 0-8, 15, 16, 17, and the rest).
std::atomic<int32_t> g_total{0};
std::atomic<int32_t> g_subtotal[13];

int ClassOf(int type) {
  if (type >= 0 && type <= SI_CDT) return type;
  if (type == SI_EIT_SCH) return 9;
  if (type == SI_EIT_SCH_EXT) return 10;
  if (type == SI_EIT_PF) return 11;
  return 12;
}

}  // namespace

void Si_Arib_TableCreatePools() {
  for (int i = 0; i < kClassCount; i++)
    if (!g_pools[i]) g_pools[i] = k_mem_chunk_new(kClasses[i].name, kClasses[i].atom, kClasses[i].area, K_ALLOC_AND_FREE);
}

void Si_Arib_TableDestroyPools() {
  for (KMemChunk*& pool : g_pools) {
    if (pool) k_mem_chunk_destroy(pool);
    pool = nullptr;
  }
  g_total = 0;
  for (auto& sub : g_subtotal) sub = 0;
}

KMemChunk* Si_Arib_TableFindChunk(uint32_t length) {
  for (int i = 0; i < kClassCount; i++)
    if (length <= static_cast<uint32_t>(kClasses[i].atom)) return g_pools[i];
  SI_TRACE(2, "seclen=%d,too large!\n", static_cast<int>(length));
  return nullptr;
}

int Si_Arib_TableSizeUp(KMemChunk* chunk, int TableType) {
  const int32_t a = k_mem_chunk_get_atomsize(chunk);
  // The test is made on the total before this charge, so the total passes the limit by one atom
  // at most, also with charges from several threads.
  int32_t total = g_total.load();
  do {
    if (total > static_cast<int32_t>(SiAribConfig.MaxMemSize)) {
      SI_TRACE(1, "SI costs too much memory,size=%d,SiAribConfig.MaxMemSize=%d!\n", total,
               static_cast<int>(SiAribConfig.MaxMemSize));
      return 1;
    }
  } while (!g_total.compare_exchange_weak(total, total + a));
  const int32_t sub = g_subtotal[ClassOf(TableType)].fetch_add(a) + a;
  if (TableType == SI_EIT_SCH && sub % 16 == 0) SI_TRACE(2, "Eit_size:0x%x,sisize:0x%x,autosize:0x%x.\n", sub, total, a);
  if (TableType == SI_EIT_PF && sub % 16 == 0) SI_TRACE(2, "Eit_size:%d,sisize:%d,autosize:%d.\n", sub, total, a);
  SI_TRACE(5, "epgsize=%d,addatomsize=%d\n", total, a);
  return 0;
}

void Si_Arib_TableSizeDown(KMemChunk* chunk, int TableType) {
  const int32_t a = k_mem_chunk_get_atomsize(chunk);
  int32_t total = g_total.load();
  SI_TRACE(5, "epgsize=%d,decr atomsize=%d\n", total, a);
  // The last atom charged may be given back too: the total then returns to 0 (refusing it would
  // leave an atom charged that nothing holds). Only a release larger than the total is refused.
  // Releases come from several threads (table thread, flush thread, getters): the test and the
  // subtraction are one step.
  do {
    if (total < a) {
      SI_TRACE(2, "sisize %d is too small!\n", total);
      return;
    }
  } while (!g_total.compare_exchange_weak(total, total - a));
  std::atomic<int32_t>& sub = g_subtotal[ClassOf(TableType)];
  if (sub.load() < a) sub.store(0);
  else sub.fetch_sub(a);
}

void Si_Arib_TableFlaList(uint8_t* section, const int* TableType) {
  if (!section) return;
  KMemChunk* chunk = Si_Arib_TableFindChunk(Si_Arib_TableGetSectLen(section) + 3);
  if (!chunk) return;
  SI_TRACE(5, "flush secno=%d,tableid=0x%x\n", section[6], section[0]);
  k_mem_chunk_free_atom(chunk, section);
  if (TableType) Si_Arib_TableSizeDown(chunk, *TableType);
}

int32_t Si_Arib_TableGetMemSize() { return g_total.load(); }
