// SDTT handling: the download trigger table on the PID the caller names. An arrival is reported
// with event 15 and the length its analysis needs; the analysis lays the table out in the caller's
// buffer as linked records whose links are offsets from the buffer's start. One walk serves both:
// it counts the bytes, and when given a buffer it writes them, every write checked against the
// length it counted and the caller's size.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base_internal.h"

namespace {

const char kBaseSource[] = "src/corv_base_sec_sdtt";

pthread_mutex_t gMutex_Timer = PTHREAD_MUTEX_INITIALIZER;
uint32_t gSdtt_analyze = 0;       // under gMutex_Timer
int32_t sSiAribSdttTime = -1;     // under gMutex_Timer; -1 disarmed
uint8_t sMakerId = 0xFF;          // of the last length computation, under gMutex_Timer
uint8_t sModelId = 0xFF;

constexpr int32_t kSdttTimeoutTicks = 6801;
constexpr uint32_t kVariableLimit = 256;  // offsets inside a descriptor's variable part
constexpr int32_t kFakeChannel = 250;

uint32_t State() {
  BaseLock lock(&gMutex_Timer);
  return gSdtt_analyze;
}
void SetState(uint32_t state) {
  BaseLock lock(&gMutex_Timer);
  gSdtt_analyze = state;
}

// Where the walk places its records: counting only (no buffer), or writing into the caller's
// buffer up to `limit` bytes.
class Placer {
 public:
  Placer(uint8_t* buffer, uint32_t limit) : buffer_(buffer), limit_(limit) {}
  bool writing() const { return buffer_ != nullptr; }
  uint32_t cursor() const { return cursor_; }
  void set_cursor(uint32_t c) { cursor_ = c; }
  // Reserves n bytes at the cursor: their offset, or false when they pass the limit.
  bool Take(uint32_t n, uint32_t* at) {
    if (writing() && (cursor_ > limit_ || n > limit_ - cursor_)) return false;
    *at = cursor_;
    cursor_ += n;
    return true;
  }
  // A record of type T at `at` (only while writing; the range was reserved by Take).
  template <typename T>
  T* At(uint32_t at) {
    return reinterpret_cast<T*>(buffer_ + at);
  }
  void Copy(uint32_t at, const uint8_t* data, uint32_t n) {
    if (writing() && n) std::memcpy(buffer_ + at, data, n);
  }

 private:
  uint8_t* buffer_;
  uint32_t limit_;
  uint32_t cursor_ = 0;
};

// (n with its two low bits cleared) + 4: the room a copied block of n bytes takes.
uint32_t BlockRoom(uint32_t n) { return (n & ~3u) + 4; }

// One download content descriptor (tag 0xC9; `d` from its byte 2). False: the table fails.
bool DownloadContent(plat::ByteReader d, Placer& p, SdttDldInfo* dld, bool analysis) {
  const uint8_t flags = d.U8();
  const uint32_t component_size = d.U32();
  const uint32_t download_id = d.U32();
  const uint32_t time_out = d.U32();
  const uint32_t leak = d.U24();
  d.U8();  // component_tag, taken by the content
  plat::ByteReader v = d.Sub(d.remaining());
  if (!d.ok()) {
    Base_LogOverflow();
    return false;
  }
  const bool compatibility = flags & 0x20, module_info = flags & 0x10, text_info = flags & 0x08;
  if (dld) {
    std::memset(dld, 0, sizeof *dld);
    dld->download_id = download_id;
    dld->reboot = (flags >> 7) & 1;
    dld->add_on = (flags >> 6) & 1;
    dld->time_out_value_DII = time_out;
    dld->component_size = component_size;
    dld->leak_rate = leak >> 2;
  }
  if (compatibility) v.Skip(v.U16());
  uint16_t modules = 0;
  uint32_t modules_at = 0;
  if (module_info) {
    if (v.position() >= kVariableLimit) {
      Base_LogOverflow();
      return false;
    }
    modules = v.U16();
    if (!p.Take(16u * modules, &modules_at)) {
      Base_LogOverflow();
      return false;
    }
    // The module records first, then each module's info block in module order.
    for (uint16_t m = 0; m < modules; m++) {
      const uint16_t id = v.U16();
      const uint32_t size = v.U32();
      const uint8_t length = v.U8();
      const uint8_t* info = v.Bytes(length);
      if (!v.ok()) {
        Base_LogOverflow();
        return false;
      }
      uint32_t info_at = 0;
      if (length && !p.Take(BlockRoom(length), &info_at)) {
        Base_LogOverflow();
        return false;
      }
      if (p.writing()) {
        SdttModuleInfo* rec = p.At<SdttModuleInfo>(modules_at + 16u * m);
        std::memset(rec, 0, sizeof *rec);
        rec->module_id = id;
        rec->module_size = size;
        rec->module_info_length = length;
        rec->module_info = length ? info_at : 0;
        p.Copy(info_at, info, length);
      }
    }
  }
  // private_data_length and the private data bytes; the text information follows them.
  const uint8_t private_length = v.U8();
  v.Skip(private_length);
  if ((analysis || text_info) && v.position() >= kVariableLimit) {
    Base_LogOverflow();
    return false;
  }
  if (!v.ok()) {
    Base_LogOverflow();
    return false;
  }
  uint32_t gap = 0;
  if (!p.Take(4, &gap)) {
    Base_LogOverflow();
    return false;
  }
  if (dld && module_info) {
    dld->num_of_modules = modules;
    dld->modules = modules ? modules_at : 0;
  }
  if (text_info) {
    const uint8_t* language = v.Bytes(3);
    const uint8_t length = v.U8();
    const uint8_t* text = v.Bytes(length);
    if (!v.ok()) {
      Base_LogOverflow();
      return false;
    }
    if (length) {
      uint32_t text_at = 0;
      if (!p.Take(BlockRoom(length), &text_at)) {
        Base_LogOverflow();
        return false;
      }
      p.Copy(text_at, text, length);
      if (dld) {
        dld->text_length = length;
        std::memcpy(dld->ISO_639_language_code, language, 3);
        dld->text = text_at;
      }
    }
  }
  return true;
}

// One section's records at the cursor (the first section's record stands at 0). False: the walk
// ends here.
bool Section(const uint8_t* s, uint32_t size, bool first, Placer& p, bool analysis) {
  const uint32_t length = Base_SectionLength(s, size);
  if (length < 15 || length + 3 > size) {
    Base_LogOverflow();
    return false;
  }
  plat::ByteReader r(s, length + 3 - 4);  // without the CRC
  r.Seek(8);
  const uint16_t tsid = r.U16(), onid = r.U16(), service_id = r.U16();
  const uint8_t contents = r.U8();
  if (!r.ok()) {
    Base_LogOverflow();
    return false;
  }
  if (service_id == 0xFFFF) {
    BASE_LOG(2, "error SDTT service(0x%x)\n", service_id);
    return false;
  }
  uint32_t record = 0, selection = 0, groups = 0;
  if (!first && !p.Take(16, &record)) {
    Base_LogOverflow();
    return false;
  }
  if (first && !p.Take(8, &selection)) {
    Base_LogOverflow();
    return false;
  }
  if (!p.Take(24u * contents, &groups)) {
    Base_LogOverflow();
    return false;
  }
  SdttDldAnaTable* table = nullptr;
  if (p.writing()) {
    table = p.At<SdttDldAnaTable>(record);
    if (first) {
      table->maker_id = s[3];
      table->model_id = s[4];
      table->ids_valid = 1;
      SdttSelectionInfo* sel = p.At<SdttSelectionInfo>(selection);
      std::memset(sel, 0, sizeof *sel);
      sel->transport_stream_id = tsid;
      sel->original_network_id = onid;
      sel->service_id = service_id;
      table->selection = selection;
    } else {
      table->selection = groups;
    }
    table->group_num = contents;
    table->groups = contents ? groups : 0;
  }
  for (uint8_t c = 0; c < contents; c++) {
    // group 4, target_version 12, new_version 12, download_level 2, version_indicator 2,
    // content_description_length 12, reserved 4, schedule_description_length 12,
    // schedule_timeshift_information 4.
    const uint8_t* h = r.Bytes(8);
    if (!h) {
      Base_LogOverflow();
      return false;
    }
    const uint16_t content_length = static_cast<uint16_t>((h[4] << 4) | (h[5] >> 4));
    const uint16_t schedule_length = static_cast<uint16_t>((h[6] << 4) | (h[7] >> 4));
    plat::ByteReader content = r.Sub(content_length);
    const uint8_t* schedules = content.Bytes(schedule_length);
    if (!r.ok() || !content.ok()) {
      Base_LogOverflow();
      return false;
    }
    uint32_t schedules_at = 0;
    if (!p.Take(schedule_length, &schedules_at)) {
      Base_LogOverflow();
      return false;
    }
    p.Copy(schedules_at, schedules, schedule_length);
    // The download content descriptors, while the tag is 0xC9.
    std::vector<plat::ByteReader> dlds;
    uint8_t component_tag = 0;
    bool first_descriptor = true;
    while (content.remaining() >= 2 && content.current()[0] == 0xC9) {
      content.U8();
      const uint8_t dlength = content.U8();
      plat::ByteReader d = content.Sub(dlength);
      if (!content.ok()) {
        Base_LogOverflow();
        return false;
      }
      if (first_descriptor && dlength >= 17) component_tag = d.data()[16];
      first_descriptor = false;
      dlds.push_back(d);
    }
    if (first_descriptor && content.remaining() >= 19) component_tag = content.current()[18];
    uint32_t dlds_at = 0;
    if (!p.Take(36u * static_cast<uint32_t>(dlds.size()), &dlds_at)) {
      Base_LogOverflow();
      return false;
    }
    if (p.writing()) {
      SdttGroupInfo* g = p.At<SdttGroupInfo>(groups + 24u * c);
      std::memset(g, 0, sizeof *g);
      g->group = h[0] >> 4;
      g->target_version = static_cast<uint16_t>(((h[0] & 0x0F) << 8) | h[1]);
      g->new_version = static_cast<uint16_t>((h[2] << 4) | (h[3] >> 4));
      g->download_level = (h[3] >> 2) & 3;
      g->version_indicator = h[3] & 3;
      g->schedule_timeshift_information = h[7] & 0x0F;
      g->schedule_num = schedule_length / 8;
      g->schedules = schedule_length ? schedules_at : 0;
      g->dld_num = static_cast<uint16_t>(dlds.size());
      g->dlds = dlds.empty() ? 0 : dlds_at;
      table->component_tag = component_tag;
    }
    for (size_t i = 0; i < dlds.size(); i++) {
      SdttDldInfo* dld = p.writing() ? p.At<SdttDldInfo>(dlds_at + 36u * static_cast<uint32_t>(i)) : nullptr;
      if (!DownloadContent(dlds[i], p, dld, analysis)) return false;
    }
  }
  return true;
}

}  // namespace

// Walks the table section by section: the result length, or 0 when the table cannot be laid out.
// With a buffer, writes the records up to `limit`; *ended_in_first tells whether the walk ended
// inside section 0.
uint32_t Base_SdttWalk(const BaseSdttSource& source, uint8_t* buffer, uint32_t limit, bool* ended_in_first) {
  static thread_local uint8_t section[SI_SECTION_MAX];
  const bool analysis = buffer != nullptr;
  Placer p(buffer, limit);
  p.set_cursor(16);
  if (ended_in_first) *ended_in_first = true;
  uint32_t last = 0;
  for (uint32_t n = 0; n <= last; n++) {
    uint32_t size = 0;
    std::memset(section, 0, sizeof section);
    const int r = source(n, section, sizeof section, &size);
    if (r != SI_OK) {
      BASE_LOG(2, "error SDTT GET(%ld)\n", static_cast<long>(r));
      return 0;
    }
    if (n == 0) {
      last = section[7];
      if (!analysis) {
        BaseLock lock(&gMutex_Timer);
        sMakerId = section[3];
        sModelId = section[4];
      }
    }
    if (!Section(section, size < sizeof section ? size : sizeof section, n == 0, p, analysis)) return 0;
    if (ended_in_first) *ended_in_first = false;
  }
  return p.cursor();
}

namespace {

// The stored sections of the SDTT on a channel.
BaseSdttSource Stored(int32_t phy) {
  return [phy](uint32_t n, uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    return Corv_Si_Arib_GetSectionData(phy, SI_SDTT, static_cast<int>(n), buffer, capacity, size);
  };
}

}  // namespace

void Base_SdttReset() {
  BaseLock lock(&gMutex_Timer);
  gSdtt_analyze = 0;
  sSiAribSdttTime = -1;
  sMakerId = sModelId = 0xFF;
}

uint32_t Base_SdttState() { return State(); }
int32_t Base_SdttTime() {
  BaseLock lock(&gMutex_Timer);
  return sSiAribSdttTime;
}

extern "C" {

void _si_Arib_SdttNotifyApp(uint32_t result, int32_t length) {
  SdttNotifyInfo info;
  {
    BaseLock lock(&gMutex_Timer);
    info = SdttNotifyInfo{result, length, sMakerId, sModelId};
  }
  SdttNotifyInfo* address = &info;
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_SDTT_INDEX, &address);
}

int _si_Arib_SdttStart(uint16_t pid, uint8_t maker_id, uint8_t model_id) {
  int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy == -1) {
    std::printf("\033[31;1mCurrent is ATV,use fake physical channel(250) instend!\033[0m\n");
    phy = kFakeChannel;
  }
  BaseFilter filter;
  std::memset(&filter, 0, sizeof filter);
  filter.desc = SiFilterSpec{pid, 15, 0, 0, 0, 0};
  filter.pattern.pattern[0] = 0xC3;
  filter.pattern.equalmask[0] = 0xFF;
  filter.pattern.pattern[1] = 0x80;
  filter.pattern.equalmask[1] = 0x80;
  filter.pattern.pattern[5] = 0x01;
  filter.pattern.equalmask[5] = 0x01;
  filter.pattern.dontcare = 16;
  if (pid == 0x0028) {
    filter.pattern.pattern[3] = maker_id;
    filter.pattern.equalmask[3] = 0xFF;
    filter.pattern.pattern[4] = model_id;
    filter.pattern.equalmask[4] = 0xFF;
    filter.pattern.dontcare = 14;
  }
  std::printf("\033[31;1mstrict check maker:0x%x/model_id:0x%x/PID=0x%x!\033[0m\n", maker_id, model_id, pid);
  if (Base_StartFilter(phy, SI_SDTT, filter) != SI_OK) {
    SetState(0);
    BASE_LOG(2, "\033[31;1mSDTT StartFiltering Falied\033[0m\n");
    return 0;
  }
  {
    BaseLock lock(&gMutex_Timer);
    sSiAribSdttTime = 0;
    gSdtt_analyze = 1;
  }
  BASE_LOG(2, "\033[31;1mSDTT StartFiltering Success\tPID=0x%04x\033[0m\n", pid);
  return 1;
}

int _si_Arib_SdttStop(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (Corv_Si_Arib_StopSecFilter(SI_SDTT) != SI_OK) {
    BASE_LOG(2, "SDTT Stop Filtering Failed\n");
    return 0;
  }
  {
    BaseLock lock(&gMutex_Timer);
    gSdtt_analyze = 0;
    sSiAribSdttTime = -1;
  }
  Corv_Si_Arib_FlushSectionData(phy, SI_SDTT);
  BASE_LOG(2, "SDTT Stop Filtering Success\n");
  return 1;
}

int Si_Arib_NotifySdttUpdate(int, int) {
  SetState(2);
  const int32_t length = _si_Arib_SdttGetResultLength();
  if (length < 1) {
    SetState(99);
    _si_Arib_SdttNotifyApp(TV_SDTT_NODATA, -1);
  } else {
    _si_Arib_SdttNotifyApp(0, length);
  }
  return 0;
}

void _si_Arib_SdttCycle(void) {
  {
    BaseLock lock(&gMutex_Timer);
    if (sSiAribSdttTime == -1) return;
    if (++sSiAribSdttTime < kSdttTimeoutTicks) return;
    sSiAribSdttTime = 0;
    gSdtt_analyze = 99;
  }
  BASE_LOG(2, "SDTT TIMEOUT!!!\n");
  _si_Arib_SdttNotifyApp(TV_SDTT_TIMEOUT, -1);
}

int32_t _si_Arib_SdttGetResultLength(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy == -1 || State() != 2) return 0;
  return static_cast<int32_t>(Base_SdttWalk(Stored(phy), nullptr, 0, nullptr));
}

void* _si_Arib_SdttAnalyze(void* buffer, int32_t size) {
  if (!buffer) return nullptr;
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (phy == -1) return nullptr;
  const int32_t length = _si_Arib_SdttGetResultLength();
  if (length <= 0 || length > size) return nullptr;
  // The table is read again for the writing walk; a table that grew in between is cut at the
  // length counted first.
  bool ended_in_first = true;
  auto* out = static_cast<uint8_t*>(buffer);
  SdttDldAnaTable* first = reinterpret_cast<SdttDldAnaTable*>(out);
  std::memset(first, 0, sizeof *first);
  first->selection = 16;
  const uint32_t end = Base_SdttWalk(Stored(phy), out, static_cast<uint32_t>(length), &ended_in_first);
  if (end == 0 && ended_in_first) return nullptr;
  return buffer;
}

}  // extern "C"
