// BS and CS broadcaster logos carried by download: choosing the logo modules of a new version from
// an announcement, and storing each downloaded module as a logo module file under /etc/arib/logo
// for the application's logo service. The files are written whole through a temporary file (the
// base library's CRC-trailer store) under this module's mutex with the busy byte set.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <memory>

#include "platform/paths.h"
#include "ttk_announce.h"

namespace {

namespace announce = ttk::announce;

// Turns a logo announcement into a stored list of modules to download, and later turns the
// downloaded modules into files. TTK_BSCSLogo_NotifySDTT filters by maker, model, version and
// module name, commits its choice to the download record and raises the announcement.
// TTK_BSCSLogo_CompatibilityAnalize reads the module list back from such a record and writes one
// file per module with data. The two meet only in the record; the file guard covers the writing
// alone.
constexpr uint8_t kNameDescriptor = 0x02;
constexpr uint32_t kLogoDii = 1200;  // DII time-out cap of a logo download (20 minutes)
constexpr uint32_t kLogoBS = 1;
constexpr uint32_t kLogoCS = 2;
constexpr uint32_t kUnsupportedType = 1500;
constexpr const char* kLogoFolder = "/etc/arib/logo";


struct Kind {
  uint32_t type;     // 1 BS, 2 CS
  const char* name;  // the logo module's name, compared over its length
};

// Matches a prefix: "LOGO_05" fits "LOGO", but "CS_LOGO" does not, as the comparison starts at the
// first byte. The size is tested first so a short descriptor is not read past its end.
bool NameMatches(const Kind& kind, const uint8_t* data, uint8_t size) {
  const size_t n = std::strlen(kind.name);
  return size >= n && std::memcmp(data, kind.name, n) == 0;
}

}  // namespace

extern "C" {

uint32_t TTK_BSCSLogo_FilesBusy(void) { return announce::FilesBusy(ttk::LogoFiles()); }

uint32_t TTK_BSCSLogo_NotifySDTT(const TTK_SDTTResult* info) {
  // Must outlive the announcement, whose module information is read through pointers obtained from
  // a reader over this buffer.
  std::vector<uint8_t> buffer(announce::kAnalysisBufferSize);
  const uint32_t length = announce::Fetch(info, buffer.data(), announce::kAnalysisBufferSize);
  if (length == 0) return 0;
  announce::Announcement an;
  if (!announce::Read(buffer.data(), length, &an)) return 0;

  bool skip = false;
  Kind kind{0, ""};
  if (an.head.maker_id == 0xFF && an.head.model_id == 0xFE) {
    kind = Kind{kLogoBS, "LOGO"};
  } else if (an.head.maker_id == 0xFF && an.head.model_id == 0xFC) {
    kind = Kind{kLogoCS, "CS_LOGO"};
  } else {
    TTK_LOG(1, "Maker ID:%d, Model ID not match:%d!!!\n", an.head.maker_id, an.head.model_id);
    // Skipping rather than returning lets the unread-length log at the end still run.
    skip = true;
  }
  if (!skip) TTK_LOG(1, "Maker ID:%d, Model ID Match:%d!!!\n", an.head.maker_id, an.head.model_id);
  TTK_DownloadRecord* record = nullptr;
  if (!skip && (TTK_BSCSLogo_GetDownloadModule(&record, kind.type) != 0 || !record)) skip = true;

  std::unique_ptr<TTK_DownloadInfo> stored(new TTK_DownloadInfo);
  uint16_t kept_version = 0;
  if (!skip) {
    announce::Load(record, stored.get());
    // The service's ids are stored before the version is compared, so even an announcement of the
    // version already held refreshes them.
    if (an.has_selection) {
      stored->ts.original_network_id = an.selection.original_network_id;
      stored->ts.ts_id = an.selection.transport_stream_id;
      stored->ts.service_id = an.selection.service_id;
      announce::Store(*stored, record);
    }
    kept_version = stored->curVersion;
  }

  announce::ModuleList modules;
  bool found = false;
  uint16_t version = 0;
  for (const announce::Content& c : an.contents) {
    version = c.record.new_version;
    TTK_LOG(4, "versionNum=%d.\n", version);
    // One content with the held version ends the whole update: with version 5 held and contents 6
    // then 5, the modules gathered from 6 are dropped too.
    if (!skip && kept_version == version) {
      TTK_LOG(1, "The same BS/CS logo versin,no need update.\n");
      skip = true;
    }
    if (skip) break;
    for (const announce::Download& d : c.downloads)
      for (const announce::Module& m : d.modules) {
        bool take = false;
        announce::ForEachDescriptor(m.info, m.record.module_info_length,
                                    [&](uint8_t tag, const uint8_t* data, uint8_t size) {
                                      if (tag != kNameDescriptor) return;
                                      TTK_LOG(4, "Name descriptor.length=%d.\n", size);
                                      // After the first match, found admits each later module that
                                      // has a name descriptor, whatever its name.
                                      if (NameMatches(kind, data, size) || found) take = true;
                                    });
        if (!take) continue;
        found = true;
        TTK_DownloadModule entry{};
        // The entry carries the target version, while the update check and downloadVersion use the
        // new version.
        entry.version = c.record.target_version;
        entry.download_flag = 1;
        entry.maker_id = an.head.maker_id;
        entry.model_id = an.head.model_id;
        entry.download_id = d.record.download_id;
        entry.group_id = c.record.group;
        entry.module_id = m.record.module_id;
        entry.module_size = m.record.module_size;
        // A full list refuses further entries, but those already gathered are still committed.
        if (modules.Add(entry)) TTK_LOG(1, "Has logo update.\n");
      }
  }

  if (!skip && found) {
    announce::LogRecorded(modules);
    uint32_t dii = announce::FirstDiiTimeOut(an);
    // A time-out of 3000 becomes 1200, while 600 stays as announced.
    if (dii > kLogoDii) {
      dii = kLogoDii;
      TTK_LOG(1, "Set DII Time Out Value!:20 minutes\n");
    }
    bool save = false;
    // Loaded again because the lock was released after the first load, and the record may have
    // changed since.
    announce::Load(record, stored.get());
    modules.CommitTo(stored.get(), dii, an.head.component_tag);
    stored->source = TTK_Dld_SourceOfNetwork(stored->ts.original_network_id);
    // A repeated announcement rewrites the record but asks for a preferences save only when the
    // version differs.
    if (stored->downloadVersion != version) {
      TTK_LOG(1, "pDownInfo->downloadVersion:%d,versionNum:%d.\n", stored->downloadVersion, version);
      stored->downloadVersion = version;
      save = true;
    }
    announce::Store(*stored, record);
    if (save) Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
    // Raised after the record is stored, so that a receiver can already find the module list
    // there.
    announce::RaiseAnnounced(info);
  }
  announce::LogUnread(an, length);
  return 0;
}

uint32_t TTK_BSCSLogo_CompatibilityAnalize(TTK_DownloadRecord* record, uint32_t kind) {
  const uint32_t record_kind = record ? TTK_Dld_RecordKind(record) : 4;
  // The null test comes first, so the stand-by kind 4 for a null record never reaches the lookup.
  if (!record || !Ttk_Arib_DownloadModules(record_kind + 1)) {
    TTK_LOG(1, "Get compatibility error.\n");
    return 1;
  }
  // Held until the function returns, on every path, so TTK_BSCSLogo_FilesBusy answers 1 throughout
  // the writing.
  announce::FilesWriting writing(ttk::LogoFiles());
  std::unique_ptr<TTK_DownloadInfo> info(new TTK_DownloadInfo);
  announce::Load(record, info.get());
  const uint32_t count = info->compatibility.module_count;
  plat::MakeDirs(plat::Path(kLogoFolder), 0755);
  uint32_t result = 0;
  // The first error ends the loop; files written before it remain.
  for (uint32_t i = 0; i < count && result == 0; i++) {
    uint32_t room = 0;
    const uint8_t* data = TTK_Dld_ModuleData(record, i, &room);
    if (!data) continue;
    // A module of 5000 bytes with room for 4096 is written as 4096.
    const uint32_t size = std::min(info->modules[i].module_size, room);
    if (size == 0) continue;
    // Needs the zero-size check above, since this reads the module's first byte.
    const uint8_t logo_type = data[0];
    TTK_LOG(4, "logo_type:0x%x.\n", logo_type);
    const char* prefix;
    if (kind == 1) {
      prefix = "BSLogoModule";
    } else if (kind == 2 || kind == 4 || kind == 8) {
      prefix = "CSLogoModule";
    } else {
      TTK_LOG(1, "Not support feature.\n");
      result = kUnsupportedType;
      break;
    }
    char path[64];
    // For kind 1, logo type 5 gives /etc/arib/logo/BSLogoModule_0005. Modules with the same type
    // share one path.
    std::snprintf(path, sizeof path, "%s/%s_%04x", kLogoFolder, prefix, logo_type);
    uint32_t written = size;
    const int r = Corv_Base_COMFileWrite(data, &written, path);
    if (r != 0) {
      TTK_LOG(1, "Write file %s error.\n", path);
      result = static_cast<uint32_t>(r);
    }
  }
  return result;
}

}  // extern "C"
