// Receiver software download: modules of a DSM-CC data carousel assembled straight into the
// caller's buffers. The carousel's PID comes from the current PMT by component tag; the DII is
// accepted when its compatibility descriptor names the caller's maker, model and group, and gives
// each wanted module its size, version and block size; every DDB block is placed once at its offset,
// one bit per block marking what is placed. One thread does the work off the download queue; the
// SI callback thread hands it sections through two pools of slots this module owns (a message
// carries a slot index, never an address; a full pool drops the section, which the carousel
// repeats); the cyclic thread counts the time-out.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "base_internal.h"
#include "platform/paths.h"
#include "platform/env.h"

namespace {

const char kBaseSource[] = "src/corv_base_dld_dsmcc";

enum DldMessage : int32_t { kMsgStart = 1, kMsgDii = 2, kMsgDdb = 3, kMsgTimeout = 4, kMsgCancel = 5 };

constexpr uint32_t kBlockMap = DLD_MAX_BLOCKS / 8;
constexpr int kDumpLevel = 9;          // the DII dumps are written only at this trace level
constexpr int kDumpFiles = 99;

struct ModuleRecord {
  DldModule* modulePtr;
  uint32_t module_size;
  uint32_t write_size;
  uint8_t module_ver_flag;
  uint8_t moduleVersion;
  uint16_t block_size;
  uint16_t block_count;
  uint8_t complete;
  uint8_t block_map[kBlockMap];
};

struct DownloadTarget {
  uint8_t module_num;
  int32_t timeout_ticks;
  uint8_t component_tag;
  ModuleRecord PdownModule[DLD_MAX_MODULES];
};

// Guards the target, its module records, Select_pid and the time-out counter; the DII and DDB
// analyses run under it, so a new start never changes the records under a running analysis.
pthread_mutex_t gdSiAribDldMut = PTHREAD_MUTEX_INITIALIZER;
DownloadTarget sTDownload_Target;
int16_t Select_pid = -1;
int32_t sDldTime = -1;       // ticks since the start; -1 disarmed
int32_t sLastBlock = -1;     // of the last placed block, for the log only
std::atomic<int> sDumpNumber{0};

// Sections from the SI callback thread to the download thread. A slot is free (0), being filled
// by the callback (1) or queued (2); the download thread reads a queued slot and frees it.
template <int N>
struct SectionPool {
  uint8_t data[N][SI_SECTION_MAX];
  uint32_t size[N];
  std::atomic<uint8_t> state[N];

  int Claim() {
    for (int i = 0; i < N; i++) {
      uint8_t free_slot = 0;
      if (state[i].compare_exchange_strong(free_slot, 1, std::memory_order_acquire)) return i;
    }
    return -1;
  }
  void Queue(int i) { state[i].store(2, std::memory_order_release); }
  void Free(int i) { state[i].store(0, std::memory_order_release); }
  bool Queued(int32_t i) const { return i >= 0 && i < N && state[i].load(std::memory_order_acquire) == 2; }
  int Busy() const {
    int n = 0;
    for (int i = 0; i < N; i++) n += state[i].load() != 0;
    return n;
  }
};
// 12,288 bytes of DII sections and 245,760 bytes of DDB sections.
SectionPool<3> gDiiPool;
std::atomic<int> gDiisHandled{0};  // DII sections analysed by the download thread (tests)
std::atomic<int> gStartsHandled{0};  // start messages the download thread has finished (tests)
SectionPool<60> gDdbPool;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The section without its CRC, or false when its own length does not fit `size`.
bool SectionBody(const uint8_t* section, uint32_t size, plat::ByteReader* body) {
  const uint32_t length = Base_SectionLength(section, size);
  if (length < 4 || length + 3 > size) {
    Base_LogOverflow();
    return false;
  }
  *body = plat::ByteReader(section, length + 3 - 4);
  return true;
}

bool AllComplete() {
  const DownloadTarget& t = sTDownload_Target;
  if (t.module_num == 0) return false;
  for (int i = 0; i < t.module_num; i++)
    if (!t.PdownModule[i].complete) return false;
  return true;
}

// The compatibility descriptor (`d` over its descriptorCount and descriptors): a descriptor of the
// set's specifier for this maker, model and group.
bool Compatible(plat::ByteReader d, uint16_t length, const DldModule& m) {
  if (length < 13) return false;
  const uint16_t count = d.U16();
  if (count == 0) return false;
  for (uint16_t n = 0; n < count; n++) {
    d.U8();  // descriptorType
    plat::ByteReader one = d.Sub(d.U8());
    if (!d.ok()) {
      Base_LogOverflow();
      return false;
    }
    const uint8_t specifier_type = one.U8();
    const uint8_t* specifier = one.Bytes(3);
    const uint16_t model = one.U16();
    const uint16_t version = one.U16();
    if (!one.ok()) continue;
    if (specifier_type == 0xFF && specifier[0] == 0x81 && specifier[1] == 0x92 && specifier[2] == 0x82 &&
        (model >> 8) == m.maker_id && (model & 0xFF) == m.model_id && (version >> 12) == m.group_id) {
      BASE_LOG(5, "match! version 0x%03x\n", version & 0x0FFF);
      return true;
    }
  }
  return false;
}

// A DII module's values into a wanted module's record. A record that changes size, version or
// block size starts over: blocks of another version never mix into one buffer.
void Update(ModuleRecord& r, uint32_t size, uint8_t version, uint16_t block_size) {
  if (r.module_ver_flag && (r.module_size != size || r.moduleVersion != version || r.block_size != block_size)) {
    BASE_LOG(2, "module 0x%x changed, placed again\n", r.modulePtr->module_id);
    r.write_size = 0;
    r.block_count = 0;
    r.complete = 0;
    std::memset(r.block_map, 0, sizeof r.block_map);
  }
  r.module_size = size;
  r.module_ver_flag = 1;
  r.moduleVersion = version;
  BASE_LOG(5, "set version %d\n", version);
  r.block_size = block_size;
}

struct DiiModule {
  uint16_t id;
  uint32_t size;
  uint8_t version;
};

// Under gdSiAribDldMut. 1 when a wanted module matched.
int AnalyzeDii(const uint8_t* section, uint32_t size) {
  plat::ByteReader s;
  if (!SectionBody(section, size, &s)) return 0;
  s.Skip(17);
  const uint8_t adaptation = s.U8();
  s.Skip(2 + adaptation);  // messageLength, the adaptation header
  const uint32_t download_id = s.U32();
  const uint16_t block_size = s.U16();
  s.Skip(10);  // windowSize, ackPeriod, tCDownloadWindow, tCDownloadScenario
  const uint16_t compat_length = s.U16();
  plat::ByteReader compat = s.Sub(compat_length);
  const uint16_t count = s.U16();
  if (!s.ok()) {
    Base_LogOverflow();
    return 0;
  }
  // The DII's modules, read once (at most 256 are taken).
  static DiiModule modules[256];
  uint16_t listed = 0;
  if (count >= 1 && count <= 256) {
    for (; listed < count; listed++) {
      modules[listed].id = s.U16();
      modules[listed].size = s.U32();
      modules[listed].version = s.U8();
      s.Skip(s.U8());  // moduleInfo
      if (!s.ok()) {
        Base_LogOverflow();
        return 0;
      }
    }
  }
  DownloadTarget& t = sTDownload_Target;
  int result = 0;
  for (int i = 0; i < t.module_num; i++) {
    ModuleRecord& r = t.PdownModule[i];
    DldModule& m = *r.modulePtr;
    if (m.download_id != download_id) continue;
    BASE_LOG(5, "version_id %d\n", m.version_id);
    if (!Compatible(compat, compat_length, m)) {
      result = 0;
      continue;
    }
    result = 1;
    if (listed == 0) continue;
    if (m.download_flag == 1) {
      for (uint16_t k = 0; k < listed; k++) {
        if (modules[k].id != m.module_id) continue;
        BASE_LOG(5, "Update sTDownload_Target[i=%d]\n", i);
        Update(r, modules[k].size, modules[k].version, block_size);
        break;
      }
      continue;
    }
    // Unfixed: the first wanted module takes the first DII module; a later one the first DII
    // module other than the one the wanted module before it has.
    int pick = 0;
    if (i > 0) {
      pick = -1;
      for (uint16_t k = 0; k < listed && pick < 0; k++)
        if (modules[k].id != t.PdownModule[i - 1].modulePtr->module_id) pick = k;
      if (pick < 0) continue;
    }
    m.module_id = modules[pick].id;
    m.download_flag = 1;
    Update(r, modules[pick].size, modules[pick].version, block_size);
  }
  BASE_LOG(5, "DII Analyze(%ld)(%d)!!\n", static_cast<long>(download_id), result);
  return result;
}

// Under gdSiAribDldMut. 1 when every wanted module is complete.
int AnalyzeDdb(const uint8_t* section, uint32_t size) {
  plat::ByteReader s;
  if (!SectionBody(section, size, &s)) return 0;
  s.Skip(17);
  const uint8_t adaptation = s.U8();
  s.Skip(2 + adaptation);
  const uint16_t module_id = s.U16();
  const uint8_t version = s.U8();
  s.U8();
  const uint16_t block = s.U16();
  if (!s.ok()) {
    Base_LogOverflow();
    return 0;
  }
  const uint8_t* data = section + s.position();
  const uint32_t available = static_cast<uint32_t>(s.remaining());
  DownloadTarget& t = sTDownload_Target;
  ModuleRecord* r = nullptr;
  for (int i = 0; i < t.module_num && !r; i++) {
    ModuleRecord& c = t.PdownModule[i];
    if (c.modulePtr->download_flag == 1 && c.modulePtr->module_id == module_id && c.module_ver_flag == 1 &&
        c.moduleVersion == version)
      r = &c;
  }
  if (!r) {
    BASE_LOG(6, "DDB M_ID:0x%x version 0x%x: no wanted module\n", module_id, version);
    return AllComplete();
  }
  if (r->module_size == 0 || r->block_size == 0) {
    BASE_LOG(2, r->module_size == 0 ? "module_size == 0\n" : "block_size == 0\n");
    return 0;
  }
  const uint32_t last = (r->module_size - 1) / r->block_size;
  if (block > last) {
    BASE_LOG(2, "ErrorDDB Black Last=%d,now=%d\n", static_cast<int>(last), block);
    return 0;
  }
  if (block >= DLD_MAX_BLOCKS) {
    Base_LogOverflow();
    return 0;
  }
  if (r->complete) {
    BASE_LOG(6, "GET_DONE ADD!\n");
    return 0;
  }
  const uint32_t length = block == last ? r->module_size - last * r->block_size : r->block_size;
  const uint64_t end = uint64_t(block) * r->block_size + length;
  if (length > available) {
    BASE_LOG(2, "DDB block %d short: %u of %u bytes\n", block, available, length);
    return 0;
  }
  if (end > r->modulePtr->buffer_size) {
    BASE_LOG(2, "DDB:GET SIZE Error(%d)(%d)!\n", static_cast<int>(end), static_cast<int>(r->modulePtr->buffer_size));
    return 0;
  }
  uint8_t& bits = r->block_map[block / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (block % 8));
  if (!(bits & bit)) {
    std::memcpy(r->modulePtr->buffer + uint64_t(block) * r->block_size, data, length);
    bits |= bit;
    r->block_count++;
    r->write_size += length;
    if (sLastBlock >= 0 && block != sLastBlock + 1)
      BASE_LOG(7, "get uncontinue block num, last block num:%d, current received num:%d\n", sLastBlock, block);
    sLastBlock = block;
  }
  if (r->block_count == last + 1) {
    r->complete = 1;
    BASE_LOG(5, "Finish! DDB Complection!module:%d!\n", r->modulePtr->module_id);
    if (r->module_size != r->modulePtr->buffer_size)
      BASE_LOG(5, "module size %u, buffer %u\n", r->module_size, r->modulePtr->buffer_size);
  }
  return AllComplete();
}

// Written only when the base trace level asks for it, into the private run folder, never over
// an existing file or through a link.
void DumpDii(const uint8_t* data, uint32_t size) {
  if (!MessageEnabled(BASE_TRACE_MODULE, kDumpLevel)) return;
  const int number = sDumpNumber.fetch_add(1);
  if (number >= kDumpFiles) return;
  const std::string dir = plat::RunDir();
  if (dir.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "/sec_dii%.5d", number);
  const int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) BASE_LOG(2, "dump %s short\n", name);
  close(fd);
}

void NotifyEnd(int32_t result, bool to_selection) {
  DldEndInfo info = {0xFF, 0xFF, result};
  {
    BaseLock lock(&gdSiAribDldMut);
    if (sTDownload_Target.module_num > 0) {
      info.maker_id = sTDownload_Target.PdownModule[0].modulePtr->maker_id;
      info.model_id = sTDownload_Target.PdownModule[0].modulePtr->model_id;
    }
  }
  if (to_selection) Arib_SelMessageSend(MSGTYPE_SEL_DOWNLOAD_END, &info, sizeof info);
  BASE_LOG(5, "result %d!\n", result);
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX, &info);
}

// The filters of the start: the DII filter (version 0, current, message 0x1002, no adaptation
// header) and the DDB filter (current, message 0x1003) on the carousel's PID.
int StartFilters() {
  int16_t pid;
  int32_t ticks;
  {
    BaseLock lock(&gdSiAribDldMut);
    sDldTime = 0;
    pid = Select_pid;
    ticks = sTDownload_Target.timeout_ticks;
  }
  SiFilterSpec desc = {};
  desc.pid = static_cast<uint32_t>(pid);
  desc.tabletype = 15;
  SiFilterPattern pattern = {};
  pattern.pattern[0] = 0x3B;
  pattern.equalmask[0] = 0xFF;
  pattern.pattern[5] = 0x01;
  pattern.equalmask[5] = 0x3F;
  const uint8_t dii_header[4] = {0x11, 0x03, 0x10, 0x02};
  for (int i = 0; i < 4; i++) {
    pattern.pattern[8 + i] = dii_header[i];
    pattern.equalmask[8 + i] = 0xFF;
  }
  pattern.equalmask[17] = 0xFF;
  pattern.dontcare = 2;
  int r = Corv_Si_Arib_StartDsmccFilter(SI_DII, &desc, &pattern);
  BASE_LOG(5, "Start DII(0x%x),rtn=%ld\n", pid, static_cast<long>(r));
  if (r != SI_OK) {
    BASE_LOG(2, "Err:Start DII(0x%x)!!\n", pid);
    BASE_LOG(2, "ERROR! DSM_CC DII start!\n");
    return r;
  }
  desc.isCycle = 1;
  pattern = SiFilterPattern{};
  pattern.pattern[0] = 0x3C;
  pattern.equalmask[0] = 0xFF;
  pattern.pattern[5] = 0x01;
  pattern.equalmask[5] = 0x01;
  const uint8_t ddb_header[4] = {0x11, 0x03, 0x10, 0x03};
  for (int i = 0; i < 4; i++) {
    pattern.pattern[8 + i] = ddb_header[i];
    pattern.equalmask[8 + i] = 0xFF;
  }
  pattern.dontcare = 14;
  r = Corv_Si_Arib_StartDsmccFilter(SI_DDB, &desc, &pattern);
  std::printf("download timeout=%ld/100ms, pid:0x%x.\n", static_cast<long>(ticks), pid);
  std::fflush(stdout);
  BASE_LOG(5, "Start DDB(0x%x),rtn=%ld\n", pid, static_cast<long>(r));
  if (r != SI_OK) {
    BASE_LOG(2, "Err:Start DDB(0x%x)!!\n", pid);
    BASE_LOG(2, "ERROR! DSM_CC DDB start!\n");
  }
  return r;
}

void HandleDii(int32_t slot) {
  if (!gDiiPool.Queued(slot)) return;
  int matched;
  {
    BaseLock lock(&gdSiAribDldMut);
    matched = AnalyzeDii(gDiiPool.data[slot], gDiiPool.size[slot]);
  }
  gDiiPool.Free(slot);
  gDiisHandled++;
  if (!matched) {
    BASE_LOG(2, "DSMCC DII Parse fail!!!\n");
    return;
  }
  if (Corv_Si_Arib_StopDsmccFilter(SI_DII) != 0) BASE_LOG(2, "ERROR! DSM_CC STOP DSMCC\n");
}

void HandleDdb(int32_t slot) {
  if (!gDdbPool.Queued(slot)) return;
  int complete;
  {
    BaseLock lock(&gdSiAribDldMut);
    // A section left from an ended download finds nothing to fill.
    complete = sDldTime >= 0 && AnalyzeDdb(gDdbPool.data[slot], gDdbPool.size[slot]);
  }
  gDdbPool.Free(slot);
  if (!complete) return;
  _dsmccArib_Stop_filter();
  BASE_LOG(5, "Fininsh DSMCC!\n");
  NotifyEnd(0, true);
}

void HandleCancel() {
  bool running;
  {
    // Disarmed at once: no time-out of this download follows its cancel.
    BaseLock lock(&gdSiAribDldMut);
    running = sDldTime >= 0;
    sDldTime = -1;
  }
  if (running) {
    BASE_LOG(2, "TV_DOWN_FAIL!\n");
    NotifyEnd(TV_DOWN_FAIL, false);
  }
  _dsmccArib_Stop_filter();
}

// One message of the download queue.
void Dispatch(int32_t type, const int32_t* data, int32_t size) {
  const int32_t slot = size >= 4 ? data[0] : -1;
  switch (type) {
    case kMsgStart:
      if (StartFilters() != SI_OK) {
        _dsmccArib_Stop_filter();
        NotifyEnd(TV_DOWN_FAIL, true);
      }
      gStartsHandled++;
      break;
    case kMsgDii: HandleDii(slot); break;
    case kMsgDdb: HandleDdb(slot); break;
    case kMsgTimeout:
      _dsmccArib_Stop_filter();
      NotifyEnd(TV_DOWN_TIMEOUT, true);
      break;
    case kMsgCancel: HandleCancel(); break;
    default: break;
  }
}

// One waiting section of a filter type into a claimed slot: the slot, or -1 (none waiting, -2
// when the pool is full or the section is refused).
template <int N>
int TakeSection(int tabletype, SectionPool<N>& pool) {
  const int slot = pool.Claim();
  if (slot < 0) {
    // Full: the waiting section is read out and dropped; the carousel sends it again.
    static uint8_t scratch[SI_SECTION_MAX];
    uint32_t size = 0;
    if (Corv_Si_Arib_GetDsmccData(tabletype, scratch, sizeof scratch, &size) != SI_OK) return -1;
    BASE_LOG(3, "section pool full, section dropped\n");
    return -2;
  }
  uint32_t size = 0;
  const int r = Corv_Si_Arib_GetDsmccData(tabletype, pool.data[slot], SI_SECTION_MAX, &size);
  if (r != SI_OK) {
    pool.Free(slot);
    if (tabletype == SI_DII) BASE_LOG(2, "Get DII error(%ld)!!\n", static_cast<long>(r));
    return -1;
  }
  const uint32_t length = Base_SectionLength(pool.data[slot], size);
  if (length >= 4094 || length + 3 > size) {
    BASE_LOG(2, "%s erro Length(%d)!!\n", tabletype == SI_DII ? "DII" : "DDB", static_cast<int>(length));
    pool.Free(slot);
    return -3;
  }
  pool.size[slot] = length + 3;
  return slot;
}

}  // namespace

void Base_DsmccLoad(const DldParam* request) {
  DownloadTarget& t = sTDownload_Target;
  t.module_num = request->module_num;
  t.timeout_ticks = static_cast<int32_t>(request->timeout * 10);
  t.component_tag = request->component_tag;
  for (int i = 0; i < request->module_num; i++) {
    std::memset(&t.PdownModule[i], 0, sizeof t.PdownModule[i]);
    t.PdownModule[i].modulePtr = &request->pDownModule[i];
  }
  sLastBlock = -1;
}

int Base_DsmccAnalyzeDii(const uint8_t* section, uint32_t size) {
  BaseLock lock(&gdSiAribDldMut);
  return AnalyzeDii(section, size);
}

int Base_DsmccAnalyzeDdb(const uint8_t* section, uint32_t size) {
  BaseLock lock(&gdSiAribDldMut);
  return AnalyzeDdb(section, size);
}

void Base_DsmccReset() {
  BaseLock lock(&gdSiAribDldMut);
  sTDownload_Target.module_num = 0;
  sTDownload_Target.timeout_ticks = 0;
  Select_pid = -1;
  sDldTime = -1;
  sLastBlock = -1;
  for (int i = 0; i < 3; i++) gDiiPool.Free(i);
  for (int i = 0; i < 60; i++) gDdbPool.Free(i);
}

int32_t Base_DsmccTime() {
  BaseLock lock(&gdSiAribDldMut);
  return sDldTime;
}

int Base_DsmccPoolBusy() { return gDiiPool.Busy() + gDdbPool.Busy(); }

int Base_DsmccDiisHandled() { return gDiisHandled.load(); }

int Base_DsmccStartsHandled() { return gStartsHandled.load(); }

bool Base_DsmccRunOne(bool wait) {
  int32_t type = 0;
  int32_t data[ARIB_MSG_MAX_DATA / 4] = {};
  int32_t size = ARIB_MSG_MAX_DATA;
  const int received = wait ? Arib_MessageReceive(DWN_MS_QID, &type, data, &size)
                            : Arib_MessageReceive_Async(DWN_MS_QID, &type, data, &size);
  if (received != ARIB_SUCCESS) return false;
  Dispatch(type, data, size);
  return true;
}

extern "C" {

int _Arib_Download_CheckParam(const DldParam* request) {
  if (!request) {
    BASE_LOG(2, "Dld Param Pointer!!\n");
    return 0;
  }
  if (request->module_num == 0) {
    BASE_LOG(2, "Dld Param num=%d!!\n", request->module_num);
    return 0;
  }
  if (!request->pDownModule) return 0;
  for (int i = 0; i < request->module_num; i++) {
    const DldModule& m = request->pDownModule[i];
    if (!m.buffer) return 0;
    if (m.buffer_size == 0) {
      BASE_LOG(2, "Dld Param Size[%d]=%d!!\n", i, static_cast<int>(m.buffer_size));
      return 0;
    }
  }
  return 1;
}

int _Arib_Download_Start(const DldParam* request) {
  if (!_Arib_Download_CheckParam(request)) return 0;
  int16_t pid;
  {
    BaseLock lock(&gdSiAribDldMut);
    Base_DsmccLoad(request);
    Select_pid = static_cast<int16_t>(_si_Arib_PmtTag2EsPid(request->component_tag));
    pid = Select_pid;
    BASE_LOG(5, "sTDownload_Target.module_num(%d)!!\n", sTDownload_Target.module_num);
  }
  if (pid < 0) return 0;
  Arib_MessageSend(DWN_MS_QID, kMsgStart, nullptr, 0);
  return 1;
}

int tvArib_Dsmcc_Canncel(void) { return Arib_MessageSend(DWN_MS_QID, kMsgCancel, nullptr, 0); }

int _dsmccArib_Stop_filter(void) {
  {
    BaseLock lock(&gdSiAribDldMut);
    sDldTime = -1;
  }
  if (Corv_Si_Arib_StopDsmccFilter(SI_DII) != 0) BASE_LOG(2, "ERROR! DSM_CC STOP DSMCC\n");
  if (Corv_Si_Arib_StopDsmccFilter(SI_DDB) != 0) BASE_LOG(2, "ERROR! DSM_CC STOP DSMCC\n");
  return 0;
}

void _dsmccArib_Cycle(void) {
  {
    BaseLock lock(&gdSiAribDldMut);
    if (sDldTime < 0) return;
    if (++sDldTime <= sTDownload_Target.timeout_ticks) return;
    sDldTime = -1;
  }
  Base_PrintTick("DSMCC TIME_OUT!\n");
  Arib_MessageSend(DWN_MS_QID, kMsgTimeout, nullptr, 0);
}

int Si_Arib_NotifyDsmccUpdate(int tabletype) {
  if (tabletype == SI_DII) {
    BASE_LOG(6, "UPDATE DII!!\n");
    const int slot = TakeSection(SI_DII, gDiiPool);
    if (slot < 0) return 0;
    DumpDii(gDiiPool.data[slot], gDiiPool.size[slot]);
    BASE_LOG(6, "DII Length(%d)!!\n", static_cast<int>(gDiiPool.size[slot] - 3));
    gDiiPool.Queue(slot);
    const int32_t index = slot;
    if (Arib_MessageSend(DWN_MS_QID, kMsgDii, &index, sizeof index) != ARIB_SUCCESS) gDiiPool.Free(slot);
    return 0;
  }
  if (tabletype == SI_DDB) {
    BASE_LOG(6, "UPDATE DDB!!\n");
    for (;;) {
      const int slot = TakeSection(SI_DDB, gDdbPool);
      if (slot == -1 || slot == -3) return 0;
      if (slot < 0) continue;
      const uint8_t* s = gDdbPool.data[slot];
      const uint16_t module_id = Be16(s + 3);
      bool wanted = false;
      {
        BaseLock lock(&gdSiAribDldMut);
        for (int i = 0; i < sTDownload_Target.module_num && !wanted; i++) {
          const ModuleRecord& r = sTDownload_Target.PdownModule[i];
          wanted = r.modulePtr->download_flag == 1 && r.modulePtr->module_id == module_id && !r.complete;
        }
      }
      if (!wanted) {
        gDdbPool.Free(slot);
        continue;
      }
      gDdbPool.Queue(slot);
      const int32_t index = slot;
      if (Arib_MessageSend(DWN_MS_QID, kMsgDdb, &index, sizeof index) != ARIB_SUCCESS) gDdbPool.Free(slot);
    }
  }
  BASE_LOG(2, "Up Date error!!\n");
  return 0;
}

void* _dsmccArib_ManageMain(void*) {
  const int handle = Corv_Utility_Mont_RegisterThread("BASE dsmccMain");
  if (!handle) std::printf("Failed to register BASE dsmccMain\n");
  std::printf("_dsmccArib_ManageMain, pid=%d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  plat::NameThread("BASE_dsmccMain");
  for (;;) {
    if (handle) Corv_Utility_Mont_ResetTick(handle);
    int32_t type = 0;
    int32_t data[ARIB_MSG_MAX_DATA / 4] = {};
    int32_t size = ARIB_MSG_MAX_DATA;
    if (Arib_MessageReceive(DWN_MS_QID, &type, data, &size) != ARIB_SUCCESS) {
      if (COM_Arib_TaskStopping()) break;
      continue;
    }
    // A teardown that cancels this thread does so only while it waits for a message, never while
    // it holds the download's lock or a filter's.
    int cancel_state;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    Dispatch(type, data, size);
    pthread_setcancelstate(cancel_state, nullptr);
  }
  if (handle) Corv_Utility_Mont_UnregisterThread(handle);
  return nullptr;
}

}  // extern "C"
