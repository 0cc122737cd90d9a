// SDT handling and the service logo store: the service description table of the tuned stream
// (names, EIT schedule flags, logo transmission descriptors), the watch for the SDT of other
// streams, and the store that maps service ids to logo ids across power cycles.
//
// The arrival checks run on the SI callback thread, the start, the analysis and the other-SDT filter
// on the selection task, the time-out on the cyclic thread, the getters on any thread.
// gSiAribSdtMut guards the time-out counter; gSiAribSdtDataMut the service records, the TS and
// network ids; gSiAribLogoStoreMut the logo store. Base events are raised with no lock held.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "base_internal.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Follows the service description table from filter to getters. Starting arms a section filter and
// a time-out; the arrival check stops the count, compares the version and posts a message. The
// analysis then reads the sections again, collects the services, publishes them for the getters,
// raises the name and logo events and sets the filter to wait for another version. Logo ids found
// on the way go into a small store that is written to a file when it changes. The SDT of other
// streams has its own filter and arrival check, without time-out or version check.
const char kBaseSource[] = "src/corv_base_sec_sdt";
// Counted in calls of _si_Arib_SdtCyclicHndlr: from 0, the 101st call raises the time-out.
constexpr int16_t kSdtTimeout = 101;
constexpr uint8_t kSimpleLogo = 0x40;
const char kLogoFile[] = "/etc/arib/ServiceLogoInfo";

pthread_mutex_t gSiAribSdtMut = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gSiAribSdtDataMut = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gSiAribLogoStoreMut = PTHREAD_MUTEX_INITIALIZER;

// Under gSiAribSdtDataMut:
AribSdt sSiArib_SDT;
// Published together with the records, under the same lock, so a reader that holds it sees ids and
// services of one section. Base_SdtReset leaves both ids as they are.
uint16_t sTS_id = 0;
uint16_t org_net_id = 0;
// Under gSiAribSdtMut:
int16_t sSiAribSdtTime = -1;

// 1 once an SDT with a new version has arrived. A start, a failed arrival check, the time-out and
// a reset put it back to 0; a stop does not. Most getters answer 0 without looking at the records
// while it is not 1.
std::atomic<uint8_t> sSiSdtRecieveFlag{0};
// Version of the last SDT passed on for analysis. Versions run from 0 to 31, so -1 equals none of
// them and the next complete SDT is taken as new.
std::atomic<int> sSdtVersionNum{-1};
// The channel noted at the last start. The arrival check and the analysis read sections by this
// value, not by the channel selected at that moment.
std::atomic<int32_t> sPhyChan{-1};

// Kept after the start because StartAgain reuses it and changes only the conditions on byte 5.
BaseFilter sSdtFilter;  // selection task
// Each of the three users has its own buffer, so an arrival on the callback thread cannot
// overwrite the section being analysed. StartAgain also takes the version from this one and must
// run before it is filled again.
uint8_t sSdtSection[SI_SECTION_MAX];   // the analysis (selection task)
uint8_t sSdtArrival[SI_SECTION_MAX];   // the arrival check (SI callback thread)
uint8_t sOSdtArrival[SI_SECTION_MAX];  // the other-SDT arrival (SI callback thread)

// The logo store, under gSiAribLogoStoreMut.
struct LogoEntry {
  // 0 marks a free entry. Entries are taken from the front, so the first free one ends the used
  // part.
  uint16_t service_id;
  uint16_t logo_id;
};
LogoEntry serviceLogo[ARIB_LOGO_STORE_ENTRIES];
// The entry to be overwritten next once the store is full.
uint32_t sServiceLogoCursor = 0;
// Set to 1 by a successful load, which turns later loads into no-ops until Base_SdtReset clears
// it.
uint8_t sServiceLogoLoaded = 0;

void Lock(pthread_mutex_t* m) {
  if (pthread_mutex_lock(m) != 0) BASE_LOG(2, "sdt mutex lock error\n");
}
void Unlock(pthread_mutex_t* m) {
  if (pthread_mutex_unlock(m) != 0) BASE_LOG(2, "sdt mutex unlock error\n");
}

// -1 stops the time-out count and 0 starts it afresh.
void SetTime(int16_t value) {
  Lock(&gSiAribSdtMut);
  sSiAribSdtTime = value;
  Unlock(&gSiAribSdtMut);
}

// For a type outside this set the service descriptor is dropped: the record stays, but without
// names and without the 0x10 bit.
bool AcceptedServiceType(uint8_t t) { return t == 0x01 || t == 0xA1 || t == 0xA3 || t == 0xAA || t == 0xC0; }

void ServiceDescAnalyze(plat::ByteReader d, AribSdtService* rec) {
  BASE_LOG(2, "Start ServiceDesc Analyze\n");
  const uint8_t type = d.U8();
  if (!d.ok()) {
    Base_LogOverflow();
    return;
  }
  if (!AcceptedServiceType(type)) {
    BASE_LOG(2, "ERR : serviceType\n");
    return;
  }
  // Work goes on in a copy that is written back at the very end, so a descriptor that breaks off
  // halfway leaves the record as it was.
  AribSdtService r = *rec;
  r.service_type = type;
  r.service_provider_name_len = d.U8();
  const uint8_t* provider = d.Bytes(r.service_provider_name_len);
  r.service_name_len = d.U8();
  const uint8_t* name = d.Bytes(r.service_name_len);
  if (!d.ok() || !provider || !name) {
    Base_LogOverflow();
    return;
  }
  // At most 20 bytes are stored while the length field keeps the transmitted value: a name of 24
  // bytes gives length 24 and 20 stored bytes. Whoever reads the name has to cap the length again,
  // as the getters and NotifyName do.
  std::memcpy(r.service_provider_name, provider, r.service_provider_name_len < 20 ? r.service_provider_name_len : 20);
  std::memcpy(r.service_name, name, r.service_name_len < 20 ? r.service_name_len : 20);
  // 0x10 says that the service descriptor was read, 0x02 below says the same of the logo
  // descriptor. The getters test these bits, not the field values.
  r.exist_flag |= 0x10;
  BASE_LOG(2, "exist_flag=%#x, service_type=%#x\n", r.exist_flag, r.service_type);
  BASE_LOG(2, "providerNameLen=%#x, serviceNameLen=%#x\n", r.service_provider_name_len, r.service_name_len);
  *rec = r;
}

void LogoTransDescAnalyze(plat::ByteReader d, AribSdtService* rec) {
  BASE_LOG(2, "Start LogoTransDesc Analyze\n");
  const uint8_t type = d.U8();
  AribSdtService r = *rec;
  r.logo_transmission_type = type;
  if (type == 1 || type == 2) {
    // The id is the low 9 bits; the upper 7 are masked off, so 0xFE05 gives logo id 5.
    r.logo_id = d.U16() & 0x01FF;
    // Only type 1 goes on with a 12-bit version and the download data id; type 2 ends after the
    // logo id.
    if (type == 1) {
      r.logo_version = d.U16() & 0x0FFF;
      r.download_data_id = d.U16();
    }
  } else if (type == 3) {
    // The characters are what follows the type byte, so a body of 13 bytes has 12. The length
    // keeps that value even if fewer characters fit, and readers cap it at ARIB_LOGO_CHARS.
    r.logo_char_length = static_cast<uint8_t>(d.size() - 1);
    const size_t n = d.remaining() < ARIB_LOGO_CHARS ? d.remaining() : ARIB_LOGO_CHARS;
    d.Copy(r.logo_char, n);
    if (d.remaining() > 0) BASE_LOG(2, "buffer overflow\n");
  }
  if (!d.ok()) {
    Base_LogOverflow();
    return;
  }
  // Reached by other types too; for them the record has just the type and this bit.
  r.exist_flag |= 0x02;
  BASE_LOG(2, "exist_flag=%#x\n", r.exist_flag);
  BASE_LOG(2, "service_id=0x%x,logo_transmission_type=%#x\n", r.service_id, type);
  *rec = r;
}

// The store update for one service: true when the store changed.
bool LogoStoreUpdate(uint16_t service_id, uint16_t logo_id) {
  BaseLock lock(&gSiAribLogoStoreMut);
  // The match is tested before the free entry, and free entries lie behind the used ones, so a
  // known service is updated in place and not entered twice.
  for (LogoEntry& e : serviceLogo) {
    if (e.service_id == service_id) {
      // The old id is compared before it is overwritten. An equal id gives false, which spares the
      // caller a file write.
      const bool changed = e.logo_id != logo_id;
      if (changed) BASE_LOG(2, "service[0x%x] diff logo id[%d]\n", service_id, e.logo_id);
      e.logo_id = logo_id;
      BASE_LOG(2, "service[0x%x]save logo id[%d]\n", service_id, logo_id);
      return changed;
    }
    if (e.service_id == 0) {
      e = LogoEntry{service_id, logo_id};
      BASE_LOG(2, "service[0x%x]save the logo id[%d]\n", service_id, logo_id);
      return true;
    }
  }
  BASE_LOG(0, "serviceLogo full!!!\n");
  // When full, entries are replaced in turn from the front. After the last one the cursor equals
  // ARIB_LOGO_STORE_ENTRIES and has to go back to 0 before it is used as an index.
  if (sServiceLogoCursor >= ARIB_LOGO_STORE_ENTRIES) sServiceLogoCursor = 0;
  serviceLogo[sServiceLogoCursor++] = LogoEntry{service_id, logo_id};
  return true;
}

// The name event's record: {service_id, length, up to 20 name bytes}.
struct NameEvent {
  uint16_t service_id;
  uint8_t length;
  uint8_t name[ARIB_SDT_NAME];
};

void NotifyName(uint32_t event, uint16_t service_id, uint8_t length, const uint8_t* name) {
  // Zeroed so that the bytes behind a short name are defined. The length is capped to the array
  // size before the copy, since records may state more than they hold.
  NameEvent e = {};
  e.service_id = service_id;
  e.length = length < ARIB_SDT_NAME ? length : ARIB_SDT_NAME;
  std::memcpy(e.name, name, e.length);
  Corv_Arib_BaseNotify(event, &e);
}

// The finishing steps over a copy of the records (no lock held while events go out).
void Finish(const AribSdt& sdt) {
  const uint16_t cur = Base_Sel().GetServiceId();
  BASE_LOG(2, "cur_serviceId=0x%04x,service_num=%d\n", cur, sdt.service_num);
  bool changed = false;
  for (int i = 0; i < sdt.service_num && i < ARIB_SDT_MAX_SERVICES; i++) {
    const AribSdtService& s = sdt.services[i];
    BASE_LOG(2, "sdt_service_id=0x%04x\n", s.service_id);
    const bool logo = (s.exist_flag & 0x02) != 0;
    // Types 1 and 2 carry a logo id, type 3 carries characters and has nothing for the store. The
    // update stands left of the || on purpose: the other way round, it would be skipped for the
    // services after the first change.
    if (logo && (s.logo_transmission_type == 1 || s.logo_transmission_type == 2))
      changed = LogoStoreUpdate(s.service_id, s.logo_id) || changed;
    if (s.service_id == cur && logo) {
      if (s.logo_transmission_type == 3) {
        uint8_t simple = kSimpleLogo;
        Corv_Arib_BaseNotify(TV_ARIB_NOTIFYLOGO_INDEX, &simple);
      }
      break;
    }
    if (s.exist_flag & 0x10) {
      // An empty name raises no event.
      if (s.service_name_len) NotifyName(TV_ARIB_NOTIFY_SERVICE_NAME_INDEX, s.service_id, s.service_name_len, s.service_name);
      if (s.service_provider_name_len)
        NotifyName(TV_ARIB_NOTIFY_PROVIDER_NAME_INDEX, s.service_id, s.service_provider_name_len,
                   s.service_provider_name);
    }
  }
  // One write after the loop covers however many entries changed. The write takes the store lock
  // itself, so it must not be held here.
  if (changed) _si_Arib_SdtServiceLogoWrite();
}

bool CheckData(const uint8_t* b, uint32_t size) {
  const uint32_t length = Base_SectionLength(b, size);
  if (size >= 8)
    BASE_LOG(2, "sectionLen=%d, sectionNum=%#x, lastSecNum=%#x\n", static_cast<int>(length), b[6], b[7]);
  // The size test comes first because bytes 6 and 7 are read at the end. The length does not count
  // the 3 bytes up to and including the length field: a length of 100 needs at least 103 bytes. A
  // section number above the last one is refused.
  return size >= 8 && length != 0 && length < 4094 && length + 3 <= size && b[7] >= b[6];
}

void StartAgain() {
  BASE_LOG(2, "SDT _si_Arib_SdtStartAgai\n");
  if (Corv_Si_Arib_StopSecFilter(SI_SDT) != SI_OK) {
    BASE_LOG(2, "Err:Stop Filter\n");
    return;
  }
  // Lets through only a table that differs from the one just analysed: bit 0 must be set, and the
  // version bits 0x3E must differ from the last section read. If that had byte 5 = 0xC7, version
  // 3, sections of version 3 no longer pass. The time-out is not started, so waiting for a change
  // has no limit.
  sSdtFilter.pattern.pattern[5] = sSdtSection[5];
  sSdtFilter.pattern.equalmask[5] = 0x01;
  sSdtFilter.pattern.notequalmask[5] = 0x3E;
  Base_StartFilter(sPhyChan, SI_SDT, sSdtFilter);
}

BaseFilter SdtFilter(uint8_t table_id, uint16_t ts_id) {
  BaseFilter f;
  // Clearing also zeroes the not-equal masks, so a new filter takes whatever version comes first.
  std::memset(&f, 0, sizeof f);
  f.desc = SiFilterSpec{0x0011, 15, 0, 0, 0, 0};
  // Positions are those of the section header: table id, syntax bit, the two bytes of the stream
  // id and the current/next bit. A ts_id of 0x40F1 asks for 0x40 in byte 3 and 0xF1 in byte 4.
  const struct {
    int byte;
    uint8_t value, equal;
  } match[] = {{0, table_id, 0xFF},
               {1, 0x80, 0x80},
               {3, static_cast<uint8_t>(ts_id >> 8), 0xFF},
               {4, static_cast<uint8_t>(ts_id), 0xFF},
               {5, 0x01, 0x01}};
  for (const auto& m : match) {
    f.pattern.pattern[m.byte] = m.value;
    f.pattern.equalmask[m.byte] = m.equal;
  }
  f.pattern.dontcare = 14;
  return f;
}

}  // namespace

// The service loop of one SDT section into `sdt` (from its service_num on): false when the loop
// ran past the section (the service that did is dropped, with the rest of the section).
bool Base_SdtParseSection(const uint8_t* b, uint32_t size, AribSdt* sdt) {
  const uint32_t length = Base_SectionLength(b, size);
  // 12 is the length of a section without services: 8 header bytes after the length field and 4 of
  // CRC. Anything shorter has no loop to read, and the result then says only whether the section
  // fits the buffer.
  if (length < 12 || length + 3 > size) return length + 3 <= size;
  plat::ByteReader loop(b, length + 3 - 4);  // without the CRC
  // The service loop starts at byte 11. With a length of 30 the section has 33 bytes, the reader
  // sees 29, and 18 are left for services.
  loop.Seek(11);
  while (loop.remaining() >= 5) {
    // A full table ends the section but is not an error: the services already stored stay and the
    // result is true.
    if (sdt->service_num >= ARIB_SDT_MAX_SERVICES) {
      BASE_LOG(2, "buffer overflow\n");
      return true;
    }
    AribSdtService rec = {};
    const size_t offset = loop.position();
    rec.service_id = loop.U16();
    const uint8_t flags = loop.U8();
    rec.EIT_schedule_flag = (flags >> 1) & 1;
    const uint16_t d = loop.U16();
    // The low 12 bits are the length; the four above it hold status bits, among them the one
    // logged as free_CA_mode.
    const uint16_t descriptors_length = d & 0x0FFF;
    BASE_LOG(2, "offset=%d, ServiceId=%#x, descLoopLen=%#x, H_EIT_flag=%#x, M_EIT_flag=%#x, L_EIT_flag=%#x\n",
             static_cast<int>(offset), rec.service_id, descriptors_length, (flags >> 4) & 1, (flags >> 3) & 1,
             (flags >> 2) & 1);
    BASE_LOG(2, "EIT_schedule_flag=%#x, EIT_pf_flag=%#x, free_CA_mode=%#x\n", (flags >> 1) & 1, flags & 1,
             (d >> 12) & 1);
    // Taking the descriptors as a reader of their own keeps a bad descriptor inside its service
    // and leaves the outer loop at the next service.
    plat::ByteReader descriptors = loop.Sub(descriptors_length);
    if (!loop.ok()) {
      Base_LogOverflow();
      return false;
    }
    BASE_LOG(2, "SDT Start Desc Analyze\n");
    Base_ForEachDescriptor(descriptors, [&](uint8_t tag, plat::ByteReader body) {
      BASE_LOG(2, "descTag=%#x, descLength=%#x\n", tag, static_cast<unsigned>(body.size()));
      if (tag == 0x48) ServiceDescAnalyze(body, &rec);
      else if (tag == 0xCF) LogoTransDescAnalyze(body, &rec);
    });
    // The service is stored even if no descriptor was usable; its exist_flag is then 0.
    sdt->services[sdt->service_num++] = rec;
  }
  return true;
}

int16_t Base_SdtTime() {
  BaseLock lock(&gSiAribSdtMut);
  return sSiAribSdtTime;
}

void Base_SdtReset() {
  SetTime(-1);
  sSiSdtRecieveFlag = 0;
  sSdtVersionNum = -1;
  {
    // The scope ends this lock before the store lock is taken, so the two are not held together.
    BaseLock lock(&gSiAribSdtDataMut);
    sSiArib_SDT = AribSdt{};
  }
  BaseLock lock(&gSiAribLogoStoreMut);
  std::memset(serviceLogo, 0, sizeof serviceLogo);
  sServiceLogoCursor = 0;
  // Clearing the flag with the store lets the next _si_Arib_SdtServiceLogoRead load the file
  // again. The file itself is not touched.
  sServiceLogoLoaded = 0;
}

extern "C" {

int _si_Arib_SdtStart(uint16_t ts_id) {
  BASE_LOG(1, "here\n");
  sSdtFilter = SdtFilter(0x42, ts_id);
  sSiSdtRecieveFlag = 0;
  const int32_t phy = Base_Sel().GetPhysicalChan();
  sPhyChan = phy;
  BASE_LOG(2, "SDT sPhyChan=%d\n", phy);
  // -1 stands for no physical channel: no filter is started and no count begins.
  if (phy == -1) {
    BASE_LOG(1, "here\n");
    return 0;
  }
  if (Base_StartFilter(phy, SI_SDT, sSdtFilter) != SI_OK) {
    BASE_LOG(2, "SDT Start Filtering Fault\n");
    return 0;
  }
  SetTime(0);
  BASE_LOG(3, "SDT Start Filtering Success\n");
  return 1;
}

int _si_Arib_SdtStop(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  // If the filter cannot be stopped, the count and the version stay as they are and the stored
  // sections are not flushed.
  if (Corv_Si_Arib_StopSecFilter(SI_SDT) != SI_OK) {
    BASE_LOG(2, "SDT Stop Filtering Fault\n");
    return 0;
  }
  SetTime(-1);
  // Forgetting the version makes the next SDT count as new, even if it has the same version as the
  // last.
  sSdtVersionNum = -1;
  BASE_LOG(4, "SDT Stop Filtering Success\n");
  Corv_Si_Arib_FlushSectionData(phy, SI_SDT);
  return 1;
}

int Si_Arib_NotifySdtUpdate(int) {
  BASE_LOG(2, "SDT Notify Update\n");
  // Any arrival ends the time-out, including one that fails the checks below.
  SetTime(-1);
  for (int n = 0; n <= 0xFF; n++) {
    uint32_t size = 0;
    // Sections are checked from number 0 up to the last one. One that is missing or malformed
    // clears the flag, and no message is sent.
    if (Corv_Si_Arib_GetSectionData(sPhyChan, SI_SDT, n, sSdtArrival, sizeof sSdtArrival, &size) != SI_OK ||
        !CheckData(sSdtArrival, size)) {
      BASE_LOG(2, "sSiSdtRecieveFlag corv_false in Si_Arib_NotifySdtUpdate\n");
      sSiSdtRecieveFlag = 0;
      return 0;
    }
    // Earlier sections are only checked; the version is taken from the one whose number equals the
    // last section number.
    if (sSdtArrival[6] != sSdtArrival[7]) continue;
    const int version = (sSdtArrival[5] >> 1) & 0x1F;
    BASE_LOG(2, "SDT versionNum=%d, sSdtVersionNum=%d\n", version, sSdtVersionNum.load());
    // A repeat of the known version is not analysed again, and the flag keeps its value.
    if (version == sSdtVersionNum) return 0;
    sSdtVersionNum = version;
    // Set before the message goes out, as _si_Arib_SdtAnalyze gives up when it finds the flag at
    // 0.
    sSiSdtRecieveFlag = 1;
    if (Arib_SelMessageSend(MSGTYPE_SEL_SDT, nullptr, 0) == ARIB_SUCCESS) BASE_LOG(2, "Sdt MsgSend Success\n");
    else BASE_LOG(2, "Sdt MsgSend Fault\n");
    return 0;
  }
  return 0;
}

void _si_Arib_SdtCyclicHndlr(void) {
  Lock(&gSiAribSdtMut);
  // The sign test comes first, so a stopped count is not incremented and stays at -1.
  if (sSiAribSdtTime < 0 || ++sSiAribSdtTime < kSdtTimeout) {
    Unlock(&gSiAribSdtMut);
    return;
  }
  sSiSdtRecieveFlag = 0;
  BASE_LOG(1, "sSiSdtRecieveFlag corv_false in _si_Arib_SdtCyclicHndlr\n");
  // Stops the count, so one start gives at most one time-out message. The message is sent after
  // the lock is released.
  sSiAribSdtTime = -1;
  Unlock(&gSiAribSdtMut);
  Arib_SelMessageSend(MSGTYPE_SEL_SDT_TIMEOUT, nullptr, 0);
}

int _si_Arib_SdtAnalyze(void) {
  BASE_LOG(2, "SDT Start Analyze\n");
  {
    BaseLock lock(&gSiAribSdtDataMut);
    // From here on readers find no services until the first section is published; if the analysis
    // fails before that, it stays so.
    sSiArib_SDT.service_num = 0;
  }
  if (!sSiSdtRecieveFlag) {
    BASE_LOG(2, "SDT RecieveFlag=corv_false in Analyze\n");
    return 0;
  }
  BASE_LOG(2, "SDT RecieveFlag=corv_true in Analyze\n");
  // Services of all sections are gathered here, each section adding behind the ones before.
  AribSdt sdt = {};
  uint16_t tsid = 0, onid = 0;
  for (int n = 0; n <= 0xFF; n++) {
    uint32_t size = 0;
    const int result = Corv_Si_Arib_GetSectionData(sPhyChan, SI_SDT, n, sSdtSection, sizeof sSdtSection, &size);
    BASE_LOG(2, "SDT GetSectoinData in Analyze \n");
    if (result != SI_OK) return 0;
    const uint32_t length = Base_SectionLength(sSdtSection, size);
    BASE_LOG(2, "sectionLen=%#x\n", static_cast<unsigned>(length));
    // At least 12 bytes are needed because the header is read up to byte 9 below, and the stated
    // length must fit the bytes received.
    if (length >= 0xFFE || size >= 0xFFE || size < 12 || length + 3 > size) {
      BASE_LOG(1, "Err:sectionLen\n");
      return 0;
    }
    tsid = static_cast<uint16_t>((sSdtSection[3] << 8) | sSdtSection[4]);
    uint16_t chan_net = 0, chan_onid = 0, chan_tsid = 0;
    // Both ids must agree with the selected channel, so a section left over from another stream is
    // not published.
    if (!Base_Sel().GetChanInfo(&chan_net, &chan_onid, &chan_tsid)) return 0;
    BASE_LOG(2, "sTS_id=%#x,net_id=%#x,org_net_id=%#x,ts_id=%#x\n", tsid, chan_net, chan_onid, chan_tsid);
    if (tsid != chan_tsid) {
      BASE_LOG(2, "ERR : ts_id=0x%x:0x%x\n", tsid, chan_tsid);
      return 0;
    }
    if (sSdtSection[7] < sSdtSection[6]) return 0;
    onid = static_cast<uint16_t>((sSdtSection[8] << 8) | sSdtSection[9]);
    if (onid != chan_onid) {
      BASE_LOG(2, "ERR : original_network_id\n");
      return 0;
    }
    BASE_LOG(2, "tsid=%#x, sectionNum=%#x, lastSectionNum=%#x, org_net_id=%#x\n", tsid, sSdtSection[6],
             sSdtSection[7], onid);
    // The result is not used: when the loop runs past the section, the services read before that
    // point are still published.
    Base_SdtParseSection(sSdtSection, size, &sdt);
    {
      // The records are published section by section, as the readers expect them.
      BaseLock lock(&gSiAribSdtDataMut);
      sSiArib_SDT = sdt;
      sTS_id = tsid;
      org_net_id = onid;
    }
    // Ends at the last section or as soon as 26 services have been gathered, whichever comes
    // first.
    if (sSdtSection[6] == sSdtSection[7] || sdt.service_num >= 26) break;
  }
  // Works on the local copy, so the events go out without a lock. StartAgain follows because it
  // needs the version byte still in sSdtSection.
  Finish(sdt);
  StartAgain();
  BASE_LOG(2, "SDT Finish Analyze\n");
  return 1;
}

int _si_Arib_GetTS_id(uint16_t* ts_id) {
  if (sSiSdtRecieveFlag != 1 || !ts_id) return 0;
  BaseLock lock(&gSiAribSdtDataMut);
  *ts_id = sTS_id;
  BASE_LOG(2, "SDT _si_Arib_GetTS_id TS_id=%#x\n", sTS_id);
  return 1;
}

// Does not look at the receive flag. 0 can mean that the schedule flag is off or that the service
// is not in the table.
int _si_Arib_GetEitScheduleFlag(uint16_t service_id) {
  BaseLock lock(&gSiAribSdtDataMut);
  for (int i = 0; i < sSiArib_SDT.service_num; i++)
    if (sSiArib_SDT.services[i].service_id == service_id && sSiArib_SDT.services[i].EIT_schedule_flag) return 1;
  return 0;
}

// name must have room for ARIB_SDT_NAME bytes. No terminating zero is written, so the text ends at
// *length, which is 0 when no name was found.
int _si_Arib_GetServiceDesc(uint16_t service_id, uint8_t* name, uint8_t* length) {
  BASE_LOG(2, "In\n");
  if (!name || !length) return 0;
  *length = 0;
  if (sSiSdtRecieveFlag != 1) {
    BASE_LOG(2, "Not Exist SDT\n");
    return 0;
  }
  BaseLock lock(&gSiAribSdtDataMut);
  for (int i = 0; i < sSiArib_SDT.service_num; i++) {
    const AribSdtService& s = sSiArib_SDT.services[i];
    if (s.service_id == 0 || s.service_id != service_id) {
      BASE_LOG(2, "Not Exist serviceID\n");
      continue;
    }
    // The first record with the id decides; without a service descriptor the search ends there.
    if (!(s.exist_flag & 0x10)) {
      BASE_LOG(2, "Not Exist service_desc\n");
      return 0;
    }
    const uint8_t n = s.service_name_len < ARIB_SDT_NAME ? s.service_name_len : ARIB_SDT_NAME;
    BASE_LOG(2, "%s, service_id=%d, service_name_len=%#x\n", "service_name copy", s.service_id, s.service_name_len);
    std::memcpy(name, s.service_name, n);
    *length = n;
    return 1;
  }
  return 0;
}

// *count gives the capacity on entry and the number of entries written on return. Services without
// an id or a service descriptor take no place, and the rest is cut off when the buffer is full.
int _si_Arib_GetServiceDescList(SdtServiceNameEntry* entries, uint8_t* count) {
  BASE_LOG(2, "In\n");
  if (!entries || !count) {
    BASE_LOG(0, "Error: NULL pointer!!!\n");
    return 0;
  }
  const uint8_t capacity = *count;
  *count = 0;
  if (sSiSdtRecieveFlag != 1) {
    BASE_LOG(2, "Not Exist SDT\n");
    return 0;
  }
  BaseLock lock(&gSiAribSdtDataMut);
  for (int i = 0; i < sSiArib_SDT.service_num; i++) {
    const AribSdtService& s = sSiArib_SDT.services[i];
    if (s.service_id == 0) continue;
    if (!(s.exist_flag & 0x10)) {
      BASE_LOG(2, "Not Exist service_desc\n");
      continue;
    }
    if (*count >= capacity) {
      BASE_LOG(2, "Input buffer overflow\n");
      break;
    }
    SdtServiceNameEntry& e = entries[(*count)++];
    e.service_id = s.service_id;
    e.service_name_len = s.service_name_len < ARIB_SDT_NAME ? s.service_name_len : ARIB_SDT_NAME;
    std::memcpy(e.service_name, s.service_name, e.service_name_len);
    BASE_LOG(2, "%s, service_id=%d, service_name_len=%#x\n", "service_name copy", s.service_id, s.service_name_len);
  }
  return *count > 0 ? 1 : 0;
}

void _si_Arib_SdtGetRecords(AribSdt* copy) {
  if (!copy) return;
  // The whole table is copied under one lock, so the service count and the records belong
  // together.
  BaseLock lock(&gSiAribSdtDataMut);
  *copy = sSiArib_SDT;
}

int _si_Arib_SdtStartOSdt(uint16_t ts_id) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  BASE_LOG(2, "SDT sPhyChan=%d\n", phy);
  if (phy == -1) {
    BASE_LOG(1, "here\n");
    return 0;
  }
  // The filter is built on the spot and not kept, since it is not restarted with a version
  // condition. Table id 0x46 is the SDT of other streams, 0x42 that of the tuned one.
  if (Base_StartFilter(phy, SI_OTHER_SDT, SdtFilter(0x46, ts_id)) != SI_OK) {
    BASE_LOG(2, "SDT Start Filtering Fault\n");
    return 0;
  }
  BASE_LOG(3, "OSDT Start Filtering Success\n");
  return 1;
}

int _si_Arib_SdtStopOSdt(void) {
  const int32_t phy = Base_Sel().GetPhysicalChan();
  if (Corv_Si_Arib_StopSecFilter(SI_OTHER_SDT) != SI_OK) {
    BASE_LOG(0, "SDT Stop Filtering Fault\n");
    return 0;
  }
  Corv_Si_Arib_FlushSectionData(phy, SI_OTHER_SDT);
  return 1;
}

int Si_Arib_NotifyOSdtUpdate(int) {
  BASE_LOG(0, "OSdt Update!!!\n");
  for (int n = 0; n <= 0xFF; n++) {
    uint32_t size = 0;
    if (Corv_Si_Arib_GetSectionData(Base_Sel().GetPhysicalChan(), SI_OTHER_SDT, n, sOSdtArrival, sizeof sOSdtArrival,
                                    &size) != SI_OK ||
        !CheckData(sOSdtArrival, size)) {
      BASE_LOG(0, "OSdt Check Error\n");
      return 0;
    }
    // A message goes out each time the sections check out up to the last one, repeated versions
    // included.
    if (sOSdtArrival[6] == sOSdtArrival[7]) {
      if (Arib_SelMessageSend(MSGTYPE_SEL_OTHER_SDT, nullptr, 0) == ARIB_SUCCESS) BASE_LOG(2, "Sdt MsgSend Success\n");
      else BASE_LOG(0, "OSdt MsgSend Fault\n");
      return 0;
    }
  }
  return 0;
}

// ------------------------------------------------------------------ the logo store

void _si_Arib_SdtServiceLogoInit(void) {
  BaseLock lock(&gSiAribLogoStoreMut);
  // Only the service ids are cleared, which is enough to mark the entries free. Memory alone
  // changes; _si_Arib_SdtServiceLogoClean writes the result to the file.
  for (LogoEntry& e : serviceLogo) e.service_id = 0;
}

void _si_Arib_SdtServiceLogoRead(void) {
  BaseLock lock(&gSiAribLogoStoreMut);
  if (sServiceLogoLoaded == 1) {
    BASE_LOG(3, "already loading ServiceLogoInfo!\n");
    return;
  }
  BASE_LOG(2, "In BS service logo load!\n");
  std::FILE* f = std::fopen(plat::Path(kLogoFile).c_str(), "rb");
  // The loaded flag stays 0 when the file cannot be opened, so a later call tries again.
  if (!f) {
    BASE_LOG(2, "fail in loading ServiceLogoInfo!\n");
    return;
  }
  uint8_t image[ARIB_LOGO_STORE_SIZE];
  const size_t got = std::fread(image, 1, sizeof image, f);
  if (std::fclose(f) != 0) {
    BASE_LOG(2, "fail in closing ServiceLogoInfo file\n");
    return;
  }
  // The bytes read replace the start of the store; a short file leaves the rest as it was.
  plat::ByteReader r(image, got);
  // An entry takes 4 bytes. From a file of 10 bytes two entries are read and the last 2 bytes are
  // ignored.
  for (size_t i = 0; i < ARIB_LOGO_STORE_ENTRIES && r.remaining() >= 4; i++) {
    serviceLogo[i].service_id = r.U16();
    serviceLogo[i].logo_id = r.U16();
  }
  sServiceLogoLoaded = 1;
  BASE_LOG(2, "ServiceLogoInfo size=%d LOAD End OK!\n", got == sizeof image ? 1 : 0);
}

int _si_Arib_SdtServiceLogoWrite(void) {
  BASE_LOG(2, "In SDT logo save size=%d!\n", ARIB_LOGO_STORE_SIZE);
  uint8_t image[ARIB_LOGO_STORE_SIZE];
  {
    // The lock covers only the building of the image, so a slow file write does not hold up users
    // of the store.
    BaseLock lock(&gSiAribLogoStoreMut);
    plat::ByteWriter w(image, sizeof image);
    for (const LogoEntry& e : serviceLogo) {
      w.U16(e.service_id);
      w.U16(e.logo_id);
    }
  }
  if (!plat::WriteFileAtomic(plat::Path(kLogoFile), image, sizeof image)) {
    BASE_LOG(2, "fail in writing ServiceLogoInfo!\n");
    return 0;
  }
  BASE_LOG(2, "closing ServiceLogoInfo file size=%d\n", 1);
  return 1;
}

void _si_Arib_SdtServiceLogoClean(void) {
  _si_Arib_SdtServiceLogoInit();
  _si_Arib_SdtServiceLogoWrite();
}

// Answers from the store, not from the SDT, so an id loaded from the file is available before an
// SDT has arrived.
int _si_Arib_GetLogoId(uint16_t service_id, uint16_t* logo_id) {
  BASE_LOG(4, "Get logo id for servcie(0x%x)\n", service_id);
  if (!logo_id) return 0;
  BaseLock lock(&gSiAribLogoStoreMut);
  for (const LogoEntry& e : serviceLogo) {
    if (e.service_id == service_id) {
      *logo_id = e.logo_id;
      BASE_LOG(7, "Get the logo id is %d", e.logo_id);
      return 1;
    }
  }
  return 0;
}

// No capacity is passed in, so entries must have room for up to ARIB_SDT_MAX_SERVICES records.
int _si_Arib_GetLogoInfoListFromSDT(uint8_t* count, SdtLogoInfo* entries) {
  BASE_LOG(2, "SDT _si_Arib_GetLogoInfoListFromSDT\n");
  if (!count || !entries) return 0;
  *count = 0;
  BaseLock lock(&gSiAribSdtDataMut);
  if (sSiSdtRecieveFlag != 1 || sSiArib_SDT.service_num == 0) return 0;
  for (int i = 0; i < sSiArib_SDT.service_num && i < ARIB_SDT_MAX_SERVICES; i++) {
    const AribSdtService& s = sSiArib_SDT.services[i];
    if (!(s.exist_flag & 0x02)) continue;
    SdtLogoInfo& e = entries[(*count)++];
    e.logo_transmission_type = s.logo_transmission_type;
    e.service_id = s.service_id;
    // Only the fields that the type carries are set; the others keep what the caller had in them.
    if (s.logo_transmission_type == 1) {
      e.logo_id = s.logo_id;
      e.download_data_id = s.download_data_id;
    } else if (s.logo_transmission_type == 2) {
      e.logo_id = s.logo_id;
    }
  }
  return *count > 0 ? 1 : 0;
}

int _si_Arib_GetSdtSimpleLogoData(TTK_LogoRequest* request) {
  if (sSiSdtRecieveFlag != 1) {
    BASE_LOG(2, "SDT:NOTEXIST SDT\n");
    return 0;
  }
  if (!request || !request->data) return 0;
  // Read before the lock is taken, so no call into the selection object is made while the records
  // are locked.
  const uint16_t cur = Base_Sel().GetServiceId();
  Lock(&gSiAribSdtDataMut);
  for (int i = 0; i < sSiArib_SDT.service_num; i++) {
    const AribSdtService& s = sSiArib_SDT.services[i];
    if (s.service_id != cur) continue;
    BASE_LOG(2, "service_id=%#x,sSiArib_SDT[%d] exist_flag=%#x,logo_transmission_type=%#x\n", s.service_id, i,
             s.exist_flag, s.logo_transmission_type);
    if (!(s.exist_flag & 0x02) || s.logo_transmission_type != 3) {
      BASE_LOG(2, "SDT:NOTEXIST SimpleLogo in SDT\n");
      continue;
    }
    // The stated length may exceed the characters stored, so it is capped; request->data needs
    // room for ARIB_LOGO_CHARS bytes.
    const uint8_t n = s.logo_char_length < ARIB_LOGO_CHARS ? s.logo_char_length : ARIB_LOGO_CHARS;
    // Read under the lock that also guards the records, so the network id belongs to the SDT the
    // logo came from.
    request->original_network_id = org_net_id;
    request->data_size = n;
    std::memcpy(request->data, s.logo_char, n);
    BASE_LOG(2, "logo_type=%#x, logodata_length=%#x\n", request->logo_type, n);
    Unlock(&gSiAribSdtDataMut);
    return 1;
  }
  Unlock(&gSiAribSdtDataMut);
  return 0;
}

}  // extern "C"
