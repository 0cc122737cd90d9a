// The toolkit's access to the stored service lists (the selection manager's terrestrial list and the
// satellite database, both saved under /etc/arib through their owners), the start-up and shut-down
// of the ARIB broadcast side, and a few small files of its own under /etc/arib.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/paths.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_record_codec.h"
#include "ttk_section_internal.h"

namespace {

// Spelled without a trailing slash because opendir and MakeDirs take it as it stands. FreeInfoPath
// adds the slash itself before comparing, so a sibling such as "/etc/aribx" does not pass as lying
// inside the folder.
constexpr char kAribDir[] = "/etc/arib";
constexpr char kLastChanFile[] = "/etc/arib/LastChanInfo";
constexpr char kLocalInfoFile[] = "/etc/arib/localinfo";
constexpr uint32_t kLastChanSize = 24;
// No length travels with the pointer in the local-info calls, so their callers must pass a buffer
// of at least 26 bytes.
constexpr uint32_t kLocalInfoSize = 26;
constexpr uint32_t kBsChan = 8;
constexpr uint32_t kCsChan = 9;

// The next-audio index the before-tune step resets; nothing reads it.
uint32_t gNextAudioPidIndex = 0;

// Asks the selection manager for its record pointer and count and hands both to the file layer as
// one group. The records are not copied here. Returns the file layer's code, 0 for success.
int SaveTerrestrialList() {
  ServiceListGroupOut out = {};
  ServiceListInfo* records = Corv_Base_SELGetServiceGrp(&out);
  const ServiceListGroup group = {static_cast<uint16_t>(out.count), records};
  return Corv_Base_COMSaveServiceList(&group);
}

// A free-information path: a file under /etc/arib/ named without "." or ".." parts, resolved
// through the platform's path layer. Empty when refused.
std::string FreeInfoPath(const char* path) {
  // A null path gives the same empty string as a refused one, so callers need a single empty()
  // test.
  if (!path) return std::string();
  const std::string p(path);
  const std::string prefix = std::string(kAribDir) + "/";
  // The second condition refuses the bare folder "/etc/arib/", which names no file.
  if (p.compare(0, prefix.size(), prefix) != 0 || p.size() == prefix.size()) return std::string();
  size_t at = prefix.size();
  // Walks the parts between slashes. The bound is <= so that a trailing slash is seen: for
  // "/etc/arib/a/" (12 characters) the part "a" ends at 11, the next one starts at 12 and is
  // empty, and the path is refused.
  while (at <= p.size()) {
    const size_t end = std::min(p.find('/', at), p.size());
    const std::string part = p.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return std::string();
    at = end + 1;
  }
  // Mapped only after the checks, which are written against the logical /etc/arib name and would
  // not match a path already moved under another root.
  return plat::Path(p);
}

}  // namespace

namespace ttk {
uint32_t NextAudioPidIndex() { return gNextAudioPidIndex; }
}  // namespace ttk

extern "C" {

uint32_t Corv_Ttk_Chan_SaveServiceList(void) {
  const int result = SaveTerrestrialList();
  if (result != 0) {
    TTK_LOG(1, "Save fail!\n");
  } else {
    TTK_LOG(5, "Save air ok!\n");
  }
  return static_cast<uint32_t>(result);
}

// Allocates the list for the given dimensions, fills it from the stored file, then lets the
// selection manager take it over. Returns 0, 4004 when the allocation fails, or TTK_FAIL when the
// load fails.
uint32_t Corv_Ttk_SYS_LoadServiceList_Arib(uint8_t phy_chans, uint8_t services_per_chan) {
  uint32_t result = 0;
  TTK_LOG(5, "Allocate memory (PhyChanNo=%d, MxVirChanNo=%d)!\n", phy_chans, services_per_chan);
  if (Corv_Base_SELSvListMemoryAllocate(phy_chans, services_per_chan) != 0) {
    TTK_LOG(4, "Error memory allocate !\n");
    // Forgetting the dimensions makes the next successful load with non-zero dimensions take the
    // "not match" branch.
    gPrePhyChanNo = 0;
    gPreMxVirChanNo = 0;
    result = 4004;
  } else {
    ServiceListGroupOut out = {};
    const uint32_t records = static_cast<uint32_t>(phy_chans) * services_per_chan;
    // The count is the full capacity, not out.count: 50 channels of 8 services ask for 400
    // records. The largest product, 255 x 255 = 65025, still fits the 16-bit field.
    ServiceListGroup group = {static_cast<uint16_t>(records), Corv_Base_SELGetServiceGrp(&out)};
    const int loaded = Corv_Base_COMLoadServiceList(&group, records);
    if (loaded != 0) {
      TTK_LOG(1, "Error Load service list !\n");
      gPrePhyChanNo = phy_chans;
      gPreMxVirChanNo = services_per_chan;
      // Only a checksum error is announced to the application; other load errors are told by the
      // return value alone.
      if (loaded == ARIB_FILE_CRC_ERROR) {
        TTK_UIParam param;
        std::memset(&param, 0, sizeof param);
        param.ServiceListError.flag = 1;
        param.ServiceListError.error = ARIB_FILE_CRC_ERROR;
        TTK_UICallback(_SERVICE_LIST_ERROR_, &param);
        TTK_LOG(1, "\033[31;1mFile system error.\033[0m\n");
      }
      result = TTK_FAIL;
    } else {
      TTK_LOG(1, "Success Load service list !\n");
      // Must be tested before the two globals are overwritten below, as they still hold the
      // dimensions of the previous call.
      if (gPrePhyChanNo == phy_chans && gPreMxVirChanNo == services_per_chan) {
        TTK_LOG(4, "Match previous service list and this time !\n");
        Corv_Base_SELSetAllServiceNum();
      } else {
        TTK_LOG(4, "not match the previous service list and this time\n");
        Corv_Base_SELInitServiceList(nullptr);
      }
      gPrePhyChanNo = phy_chans;
      gPreMxVirChanNo = services_per_chan;
    }
  }
  TTK_LOG(5, "gPrePhyChanNo=%d, gPreMxVirChanNo=%d), Return_Code=%d!\n", gPrePhyChanNo, gPreMxVirChanNo,
          static_cast<int>(result));
  return result;
}

uint32_t TTK_SYS_LoadBSCSChannel(uint32_t chan_type) {
  if (chan_type == kBsChan) return static_cast<uint32_t>(Corv_Arib_Sat_LoadBSServices());
  if (chan_type == kCsChan) return static_cast<uint32_t>(Corv_Arib_Sat_LoadCSServices());
  return TTK_FAIL;
}

uint32_t TTK_SYS_SaveBSCSChannel(uint32_t chan_type) {
  if (chan_type == kBsChan) return static_cast<uint32_t>(Corv_Arib_Sat_SaveBSServices(0));
  if (chan_type == kCsChan) return static_cast<uint32_t>(Corv_Arib_Sat_SaveCSServices(0));
  return TTK_FAIL;
}

// The satellite layer numbers the networks 1 for BS and 2 for CS here, so the channel types 8 and
// 9 are translated rather than passed on.
uint32_t TTK_SYS_InitBSCSChannel(uint32_t chan_type, uint32_t argument) {
  if (chan_type == kBsChan) return static_cast<uint32_t>(Corv_Arib_Sat_ServiceInit(1, argument));
  if (chan_type == kCsChan) return static_cast<uint32_t>(Corv_Arib_Sat_ServiceInit(2, argument));
  return TTK_FAIL;
}

uint32_t TTK_SYS_Initialize_Arib(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5,
                                 TTK_AribInitResult* result) {
  if (!result) {
    TTK_ASSERT_REPORT(result);
    return TTK_FAIL;
  }
  // Cleared before any step that can fail, so the caller never reads stale words after an error.
  std::memset(result, 0, sizeof *result);
  const std::string dir = plat::Path(kAribDir);
  DIR* d = opendir(dir.c_str());
  TTK_LOG(6, "Init_Arib: opendir(d=0x%x)\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(d)));
  if (d) {
    TTK_LOG(6, "Init_Arib: Found /etc/arib folder !\n");
    const int closed = closedir(d);
    TTK_LOG(6, "Init_Arib: closedir(result = 0x%x)\n", static_cast<unsigned>(closed));
    if (closed != 0) return TTK_FAIL;
  } else {
    TTK_LOG(6, "No found /etc/arib folder ! We make /etc/arib folder here.\n");
    // Made with its parents: under a test or run root the folders above it may be missing too.
    const long made = plat::MakeDirs(dir, 0755) ? 0 : -1;
    // A failed creation is only logged; start-up goes on without the folder.
    TTK_LOG(6, "Init_Arib: Make /etc/arib folder (result = 0x%lx).\n", static_cast<unsigned long>(made));
  }
  Corv_Si_Arib_Init();
  // The caption initialisation takes the third and fourth parameters the other way round.
  Corv_base_CCComInitializeCaption(p1, p2, p4, p3, p5);
  result->word[0] = 0;
  const int started = Corv_Base_COMInitilze();
  if (started != 0) {
    TTK_LOG(6, "Init_Arib: Error, Create message que and thread !\n");
    // The start code goes to the caller in word 0, because the return value says no more than
    // TTK_FAIL.
    result->word[0] = static_cast<uint32_t>(started);
    return TTK_FAIL;
  }
  TTK_LOG(6, "Init_Arib: Success, Create message que and thread !\n");
  PeerRamInit();
  return TTK_OK;
}

// Runs every shut-down step even when the power-off fails; that failure is kept in word 0 and
// decides the return value at the end.
uint32_t TTK_SYS_Finalize_Arib(TTK_AribInitResult* result) {
  if (!result) {
    TTK_ASSERT_REPORT(result);
    return TTK_FAIL;
  }
  const uint32_t power_off = TTK_SYS_DTVPowerof_Arib();
  result->word[0] = power_off;
  if (power_off != 0) {
    TTK_LOG(6, "Power off control fail !\n");
  } else {
    TTK_LOG(6, "Power off control success !\n");
  }
  result->word[7] = 0;
  // The list is saved before the message thread is deleted. The outcome of the save does not
  // affect the result.
  SaveTerrestrialList();
  COM_Arib_Del_Msg_Thread();
  return power_off != 0 ? TTK_FAIL : TTK_OK;
}

void TTK_SetNextAudioPidIndex(uint32_t index) { gNextAudioPidIndex = index; }

uint32_t Corv_Ttk_SYS_SaveLastChannel(const TTK_ChanStruct* chan) {
  if (!chan) {
    TTK_ASSERT_REPORT(chan);
    return TTK_ERR_NULL;
  }
  uint8_t image[kLastChanSize];
  plat::ByteWriter w(image, sizeof image);
  ttk::PutChanStruct(w, *chan);
  uint32_t length = sizeof image;
  // ok() is tested first, so an image that did not fit its 24 bytes is never written to the file.
  if (!w.ok() || Corv_Base_COMFileWrite(image, &length, kLastChanFile) != 0) {
    TTK_LOG(1, "fail!\n");
    return TTK_FAIL;
  }
  TTK_LOG(5, "open success!\n");
  return TTK_OK;
}

uint32_t TTK_SYS_SaveLocalInfo(const uint8_t* info) {
  if (!info) {
    TTK_ASSERT_REPORT(info);
    return TTK_ERR_NULL;
  }
  uint32_t length = kLocalInfoSize;
  return Corv_Base_COMFileWrite(info, &length, kLocalInfoFile) != 0 ? TTK_FAIL : TTK_OK;
}

uint32_t TTK_SYS_LoadLocalInfo(uint8_t* info) {
  if (!info) {
    TTK_ASSERT_REPORT(info);
    return TTK_ERR_NULL;
  }
  uint32_t length = kLocalInfoSize;
  const int read = Corv_Base_COMFileRead(info, &length, kLocalInfoFile);
  if (read == 0) return TTK_OK;
  // A file that cannot be opened, as on a first run, gets its own code 4000, so the caller can
  // tell it from a failed read.
  return read == ARIB_FILE_OPEN_ERROR ? 4000 : TTK_FAIL;
}

// Returns 4000 for a refused path, a null buffer or a file that cannot be opened, 4002 when
// flushing, closing or renaming fails, and 4003 for a short write.
uint32_t TTK_SYS_SaveFreeInfo_Arib(const char* path, const uint8_t* buffer, uint8_t length) {
  const std::string file = FreeInfoPath(path);
  if (file.empty() || !buffer) {
    TTK_LOG(1, "out of memory for Save_Free info\n");
    return 4000;
  }
  // Written beside the file and renamed over it, so a failed write keeps the old content.
  const std::string temp = file + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    TTK_LOG(1, "out of memory for Save_Free info\n");
    return 4000;
  }
  const size_t written = std::fwrite(buffer, 1, length, f);
  // The data must reach the disk before the rename, or a power cut could leave the new name on an
  // incomplete file.
  const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  // fclose stands first in the condition so that the stream is closed even when the flush has
  // failed.
  if (std::fclose(f) != 0 || !flushed) {
    TTK_LOG(1, "fail in closing %sSave file\n", "/etc/arib/");
    std::remove(temp.c_str());
    return 4002;
  }
  if (written != length) {
    TTK_LOG(1, "Save_Free info: wrote %u of %u bytes\n", static_cast<unsigned>(written), length);
    std::remove(temp.c_str());
    return 4003;
  }
  if (std::rename(temp.c_str(), file.c_str()) != 0) {
    std::remove(temp.c_str());
    return 4002;
  }
  TTK_LOG(6, "\n\nTV_SYS_SaveFreeInfo_Arib, end OK!\n\n");
  return TTK_OK;
}

uint32_t TTK_SYS_LoadFreeInfo_Arib(const char* path, uint8_t* buffer, uint8_t length) {
  const std::string file = FreeInfoPath(path);
  FILE* f = file.empty() || !buffer ? nullptr : std::fopen(file.c_str(), "rb");
  if (!f) {
    TTK_LOG(6, "fail in opening Save_Free info\n");
    return 4000;
  }
  // Read into a local array first, so a short file leaves the caller's buffer untouched. A uint8_t
  // length is at most 255 and fits.
  uint8_t data[256];
  const size_t read = std::fread(data, 1, length, f);
  if (std::fclose(f) != 0) return 4001;
  if (read != length) {
    TTK_LOG(6, "Save_Free info: read %u of %u bytes\n", static_cast<unsigned>(read), length);
    return 4003;
  }
  std::memcpy(buffer, data, length);
  return TTK_OK;
}

// This call reports success with a non-zero value, the reverse of the file calls above. sync()
// then asks the system to write out its cached data.
uint32_t TTK_SYS_SaveEitIndexTable(void) {
  if (Corv_Sem_SaveIndexTable() != 0) {
    sync();
    return TTK_OK;
  }
  return TTK_FAIL;
}

}  // extern "C"
