// Download records and the runtime module table.
//
// The four download records of the user preferences keep the announced modules, the service that
// carries them and the versions, laid out field by field (most significant byte first) with zero
// where the set once kept addresses. The module buffers of a download live here instead, in one
// table per record kind, named by a handle (kind + 1) that a download tune sends to the selection
// task; the task resolves it through Ttk_Arib_DownloadModules.
//
// The table is guarded by its own mutex; a table's buffers are written by the download thread
// between the tune and the end event, and freed only after that event.
#include <cstring>
#include <mutex>

#include "platform/bytes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace {

constexpr uint32_t kKinds = 4;
constexpr uint32_t kNone = kKinds;

struct Table {
  bool in_use = false;
  bool owns = false;  // the software's buffers belong to the application
  uint32_t count = 0;
  DldModule modules[TTK_DLD_MODULES];
};

std::mutex gTableMutex;
Table gTables[kKinds];

void Release(Table& t) {
  if (t.owns)
    for (uint32_t i = 0; i < t.count; i++) Corv_Util_Free(t.modules[i].buffer);
  std::memset(t.modules, 0, sizeof t.modules);
  t.count = 0;
  t.owns = false;
  t.in_use = false;
}

DldModule ToBase(const TTK_DownloadModule& m) {
  DldModule d;
  std::memset(&d, 0, sizeof d);
  d.version_id = m.version;
  d.maker_id = m.maker_id;
  d.model_id = m.model_id;
  d.download_id = m.download_id;
  d.group_id = m.group_id;
  d.download_flag = m.download_flag;
  d.module_id = m.module_id;
  d.buffer_size = m.module_size;
  return d;
}

}  // namespace

extern "C" {

void TTK_Dld_Decode(const TTK_DownloadRecord* stored, TTK_DownloadInfo* info) {
  std::memset(info, 0, sizeof *info);
  plat::ByteReader c(stored->compatibility, sizeof stored->compatibility);
  info->compatibility.module_count = c.U8();
  c.Seek(4);
  info->compatibility.time_out_DII = c.U32();
  info->compatibility.component_tag = c.U8();
  info->compatibility.module_table = 0;  // never taken from a stored record
  for (uint32_t i = 0; i < TTK_DLD_MODULES; i++) {
    plat::ByteReader r(stored->modules[i], sizeof stored->modules[i]);
    TTK_DownloadModule& m = info->modules[i];
    m.version = r.U16();
    m.maker_id = r.U8();
    m.model_id = r.U8();
    m.download_id = r.U32();
    m.group_id = r.U8();
    m.download_flag = r.U8();
    m.module_id = r.U16();
    m.module_size = r.U32();
  }
  info->ts.original_network_id = stored->original_network_id;
  info->ts.ts_id = stored->ts_id;
  info->ts.service_id = stored->service_id;
  info->source = stored->source;
  info->downloadVersion = stored->received_version;
  info->curVersion = stored->kept_version;
}

void TTK_Dld_Encode(const TTK_DownloadInfo* info, TTK_DownloadRecord* stored) {
  plat::ByteWriter c(stored->compatibility, sizeof stored->compatibility);
  c.U8(info->compatibility.module_count);
  c.Fill(0, 3);
  c.U32(info->compatibility.time_out_DII);
  c.U8(info->compatibility.component_tag);
  c.Fill(0, 3);
  c.U32(0);  // the module table: a handle of this run only
  for (uint32_t i = 0; i < TTK_DLD_MODULES; i++) {
    plat::ByteWriter w(stored->modules[i], sizeof stored->modules[i]);
    const TTK_DownloadModule& m = info->modules[i];
    w.U16(m.version);
    w.U8(m.maker_id);
    w.U8(m.model_id);
    w.U32(m.download_id);
    w.U8(m.group_id);
    w.U8(m.download_flag);
    w.U16(m.module_id);
    w.U32(m.module_size);
    w.U32(0);  // the buffer: kept in the runtime table
  }
  stored->original_network_id = info->ts.original_network_id;
  stored->ts_id = info->ts.ts_id;
  stored->service_id = info->ts.service_id;
  std::memset(stored->reserved, 0, sizeof stored->reserved);
  stored->source = info->source;
  stored->received_version = info->downloadVersion;
  stored->kept_version = info->curVersion;
}

TTK_DownloadRecord* TTK_Dld_Record(uint32_t kind) {
  return kind < kKinds ? &sysInfo.UserPref.download[kind] : nullptr;
}

uint32_t TTK_Dld_RecordKind(const TTK_DownloadRecord* record) {
  for (uint32_t k = 0; k < kKinds; k++)
    if (record == &sysInfo.UserPref.download[k]) return k;
  return kNone;
}

uint32_t TTK_Dld_SourceOfNetwork(uint16_t original_network_id) {
  if (original_network_id == 4) return 154;
  if (original_network_id == 6 || original_network_id == 7) return 155;
  return 113;
}

uint32_t TTK_Dld_AllocRecordModules(TTK_DownloadRecord* record, uint32_t* handle) {
  const uint32_t kind = record ? TTK_Dld_RecordKind(record) : kNone;
  if (!handle || kind == kNone || kind == TTK_DLD_SOFTWARE) {
    TTK_ASSERT_REPORT(pCompatibility != NULL && pModuleInfo != NULL);
    return TTK_ERR_NULL;
  }
  TTK_DownloadInfo* info = new TTK_DownloadInfo;
  {
    ttk::SysLock sys;
    TTK_Dld_Decode(record, info);
  }
  const uint32_t count = info->compatibility.module_count;
  if (count == 0) {
    delete info;
    TTK_LOG(1, "There's no module.\n");
    return 2;
  }
  std::lock_guard<std::mutex> lock(gTableMutex);
  Table& t = gTables[kind];
  Release(t);  // a table left from a download that never ended
  t.owns = true;
  t.count = count;
  for (uint32_t i = 0; i < count; i++) {
    t.modules[i] = ToBase(info->modules[i]);
    if (info->modules[i].download_flag != 1) continue;
    // At least one byte, so an announced size of 0 still has a buffer to name.
    void* b = Corv_Util_Malloc("TTK", info->modules[i].module_size ? info->modules[i].module_size : 1, __FILE__,
                               __LINE__);
    if (!b) {
      TTK_LOG(1, "====malloc failed(%#lx)====!\n", static_cast<unsigned long>(info->modules[i].module_size));
      Release(t);
      delete info;
      return TTK_FAIL;
    }
    t.modules[i].buffer = static_cast<uint8_t*>(b);
  }
  t.in_use = true;
  delete info;
  *handle = kind + 1;
  return TTK_OK;
}

uint32_t TTK_Dld_RegisterSoftwareModules(const TTK_DLCompatibility* compat, const TTK_DLModuleInfo* modules) {
  if (!compat || !modules || compat->module_count == 0) return 0;
  std::lock_guard<std::mutex> lock(gTableMutex);
  Table& t = gTables[TTK_DLD_SOFTWARE];
  Release(t);
  t.count = compat->module_count;
  for (uint32_t i = 0; i < t.count; i++) {
    const TTK_DLModuleInfo& m = modules[i];
    DldModule& d = t.modules[i];
    d.version_id = m.module_version;
    d.maker_id = m.ident[0];
    d.model_id = m.ident[1];
    d.download_id = plat::LoadBe32(m.ident + 2);
    d.group_id = m.ident[6];
    d.download_flag = m.download_flag;
    d.module_id = m.module_id;
    d.buffer_size = m.size;
    d.buffer = m.buffer;
  }
  t.in_use = true;
  return TTK_DLD_SOFTWARE + 1;
}

DldModule* Ttk_Arib_DownloadModules(uint32_t handle) {
  if (handle == 0 || handle > kKinds) return nullptr;
  std::lock_guard<std::mutex> lock(gTableMutex);
  Table& t = gTables[handle - 1];
  return t.in_use ? t.modules : nullptr;
}

const uint8_t* TTK_Dld_ModuleData(const TTK_DownloadRecord* record, uint32_t index, uint32_t* size) {
  const uint32_t kind = record ? TTK_Dld_RecordKind(record) : kNone;
  if (kind == kNone || index >= TTK_DLD_MODULES) return nullptr;
  std::lock_guard<std::mutex> lock(gTableMutex);
  const Table& t = gTables[kind];
  if (!t.in_use || index >= t.count || !t.modules[index].buffer) return nullptr;
  if (size) *size = t.modules[index].buffer_size;
  return t.modules[index].buffer;
}

void TTK_Dld_FreeModules(uint32_t handle) {
  if (handle == 0 || handle > kKinds) return;
  std::lock_guard<std::mutex> lock(gTableMutex);
  Release(gTables[handle - 1]);
}

void TTK_Dld_FreeRecordModules(TTK_DownloadRecord* record) {
  const uint32_t kind = record ? TTK_Dld_RecordKind(record) : kNone;
  if (kind != kNone) TTK_Dld_FreeModules(kind + 1);
}

}  // extern "C"

namespace ttk {
void ResetDownloadTables() {
  std::lock_guard<std::mutex> lock(gTableMutex);
  for (Table& t : gTables) Release(t);
}
}  // namespace ttk
