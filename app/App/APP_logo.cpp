// Broadcaster logos: terrestrial logos stored as files when the toolkit announces them, and the logo
// of a service found (terrestrial in its file, BS and CS in the logo modules) and decoded.
#include "APP_logo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app_assert.h"
#include "app_trace.h"
#include "corv_base.h"
#include "corv_ttk_chan.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr int kTerrestrialSource = 113;
constexpr int kBSSource = 154;
constexpr int kCSSource = 155;
constexpr uint16_t kBSNetwork = 4;
constexpr uint16_t kCSNetwork = 7;
constexpr uint32_t kServiceListRecords = 100;  // 9200 bytes of 92-byte records
// Position n holds the logo type announced by bit n of the mask in APP_Logo_NotifyLogo, so the
// order matters: bit 5 is type 5, but bit 6 is type 255.
constexpr uint8_t kNotifiedTypes[7] = {0, 1, 2, 3, 4, 5, 255};

// A logo module as read: at most 81920 bytes, without the stored trailer.
struct Module {
  uint8_t bytes[APP_LOGO_MODULE_SIZE];
  uint32_t size = 0;
};
Module g_bs;
Module g_bs_second;
Module g_cs;
bool g_bs_cached = false;
bool g_cs_cached = false;
int g_bs_second_count = 0;
// Set by APP_Logo_GetImageInfo before it draws. Both drawing paths look up this value, not a
// parameter, so it has to be in place before APP_Logo_Draw runs.
uint16_t g_logo_service_id = 0;

// One request's terrestrial file.
uint8_t g_file[APP_LOGO_FILE_SIZE];

// Reads a module file through the base library, which checks its trailer: `module.size` is 0 when
// the file is missing, too long, or its trailer does not match. -1 when it does not open.
int ReadModule(const char* path, Module& module) {
  // Cleared first, so every early return leaves an empty module, not the size of an earlier read
  // beside its old bytes.
  module.size = 0;
  struct stat st;
  if (::stat(plat::Path(path).c_str(), &st) != 0) {
    const int err = errno;
    APP_TRACE(3, "Open %s file error, %s[%d]\n", path, std::strerror(err), err);
    return -1;
  }
  // The file size includes the 4-byte trailer: a file of 1004 bytes carries 1000 bytes of module.
  // Four bytes or fewer leave no content, and a larger module than the fixed array holds is
  // refused before anything is read.
  if (!S_ISREG(st.st_mode) || st.st_size <= 4 || st.st_size - 4 > APP_LOGO_MODULE_SIZE) {
    APP_TRACE(2, "logo module %s of %lld bytes not read\n", path, static_cast<long long>(st.st_size));
    return 0;
  }
  uint32_t size = static_cast<uint32_t>(st.st_size - 4);
  if (Corv_Base_COMFileRead(module.bytes, &size, path) != 0) {
    APP_TRACE(2, "logo module %s not read (its trailer does not match)\n", path);
    return 0;
  }
  module.size = size;
  return 0;
}

// Only the low 16 bits of the type enter the name, as four hex digits: type 5 ends in "_0005".
void ModulePath(char* out, size_t room, const char* name, int logo_type) {
  std::snprintf(out, room, "%s/%s_%04x", APP_LOGO_FOLDER, name, static_cast<unsigned>(logo_type) & 0xFFFF);
}

// Finds the file that APP_Logo_NotifyLogo stored: service to logo id through the toolkit, then
// network, logo id and type into the name. Both functions must build the same name; network
// 0x7fe0, logo id 0x12 and type 5 give "7fe0_0012_05". Any failure returns without drawing.
void DrawTerrestrial(uint16_t original_network_id, int x, int y, int logo_type) {
  uint16_t logo_id = 0;
  if (Corv_Ttk_Logo_GetIdByServID(g_logo_service_id, &logo_id) != 0) return;
  char path[64];
  std::snprintf(path, sizeof path, "%s/%04x_%04x_%02x", APP_LOGO_FOLDER, original_network_id, logo_id,
                static_cast<unsigned>(logo_type) & 0xFF);
  APP_TRACE(2, "logo file name is %s\n", path);
  if (APP_Logo_ReadFile(g_file, sizeof g_file, path, nullptr) != 0) {
    const int err = errno;
    APP_TRACE(2, "Open %s file error, %s[%d]\n", path, std::strerror(err), err);
    return;
  }
  // The length is stored high byte first in header bytes 8 and 9: 0x01 0x2C is 300.
  const uint16_t length = plat::LoadBe16(g_file + 8);
  APP_TRACE(3, "logo_type           = 0x%x\n", g_file[0]);
  APP_TRACE(3, "original_network_id = 0x%x\n", plat::LoadBe16(g_file + 2));
  APP_TRACE(3, "logo_id             = 0x%x\n", plat::LoadBe16(g_file + 4));
  APP_TRACE(3, "logo_version        = 0x%x\n", plat::LoadBe16(g_file + 6));
  APP_TRACE(3, "logodata_length     = 0x%x\n", length);
  if (length == 0) return;
  // The length comes from the file itself, so it is checked against the data room before the
  // decoder is given a pointer into g_file.
  if (length > APP_LOGO_FILE_DATA) {
    APP_TRACE(1, "logo file %s: length %u beyond its data\n", path, length);
    return;
  }
  tp_draw_bitmap_wrapper(g_file + APP_LOGO_FILE_HEADER, length, x, y);
}

// The BS module (and the second BS module's count) of the type; the cache holds while logo type 0
// is asked again and the second module had logos of the type.
bool LoadBS(int logo_type) {
  if (logo_type != 0) g_bs_cached = false;
  APP_TRACE(3, "In BSCS mode!\n");
  if (g_bs_cached) return true;
  char path[64];
  ModulePath(path, sizeof path, "BSLogoModule", logo_type);
  if (ReadModule(path, g_bs) != 0) return false;
  // Reset before the first module is judged, so an unusable first module cannot leave the second
  // one of an earlier request open to the search.
  g_bs_second_count = 0;
  g_bs_second.size = 0;
  if (g_bs.size == 0) {
    APP_TRACE(2, "Can not get BSCS logo\n");
    // Still true: the search then fails on the empty module and the zero count stops the second
    // search, so nothing is drawn.
    return true;
  }
  ModulePath(path, sizeof path, "BSLogoNHK", logo_type);
  if (ReadModule(path, g_bs_second) == 0 && g_bs_second.size > 0) {
    APP_TRACE(3, "Get BS NHK logo.\n");
    // A module starts with its type in one byte and its logo count in two, high byte first. Bytes
    // 00 00 02 asked for as type 0 give a count of 2; with another type the count stays 0 and the
    // module is not searched.
    if (g_bs_second.bytes[0] == static_cast<uint8_t>(logo_type) && g_bs_second.size >= 3) {
      APP_TRACE(2, "NHK logo type match:%d.\n", logo_type);
      g_bs_second_count = plat::LoadBe16(g_bs_second.bytes + 1);
    } else {
      APP_TRACE(2, "logo file:%s, NHK log0:%d, input logo_type:%d.\n", path, g_bs_second.bytes[0], logo_type);
    }
  } else if (g_bs_second.size == 0) {
    APP_TRACE(3, "Can not get BS NHK logo.\n");
  }
  // With no logos in the second module the flag stays false, and the next request reads both files
  // again.
  if (g_bs_second_count >= 1) g_bs_cached = true;
  return true;
}

bool LoadCS(int logo_type) {
  if (logo_type != 0) g_cs_cached = false;
  if (g_cs_cached) return true;
  char path[64];
  ModulePath(path, sizeof path, "CSLogoModule", logo_type);
  // Returns before the flag is set, so a file that is absent now is looked for again on the next
  // request.
  if (ReadModule(path, g_cs) != 0) return false;
  if (g_cs.size == 0) APP_TRACE(2, "Can not get BSCS logo\n");
  g_cs_cached = true;
  return true;
}

void DrawSatellite(bool bs, int x, int y, int logo_type) {
  if (bs ? !LoadBS(logo_type) : !LoadCS(logo_type)) return;
  const Module& module = bs ? g_bs : g_cs;
  APP_TRACE(2, "logo_service_id = 0x%x \n", g_logo_service_id);
  const uint8_t* logo = nullptr;
  uint32_t size = 0;
  // On success `logo` points into the static module buffer, not to a copy, so it holds only until
  // that module is loaded again.
  if (APP_Logo_BSCSFind(module.bytes, module.size, g_logo_service_id, &logo, &size) == 0) {
    APP_TRACE(2, "Find service:%d logo.\n", g_logo_service_id);
  } else {
    APP_TRACE(2, "Not find service:%d logo.flg=%d, logoNHK_num =%d\n", g_logo_service_id, g_bs_cached ? 1 : 0,
              g_bs_second_count);
    // CS has no second module, so a miss there is final. For BS the second module is tried only
    // when its header gave a count.
    if (!bs || (g_bs_second_count < 1 && !g_bs_cached)) return;
    if (APP_Logo_BSCSFind(g_bs_second.bytes, g_bs_second.size, g_logo_service_id, &logo, &size) != 0) {
      APP_TRACE(2, "Not find service:%d logo.\n", g_logo_service_id);
      return;
    }
    APP_TRACE(2, "Find NHK service:%d logo,data_size:%d,data_p:%d,logo_size:%d\n", g_logo_service_id,
              static_cast<int>(size), static_cast<int>(logo - g_bs_second.bytes), static_cast<int>(size));
  }
  tp_draw_bitmap_wrapper(logo, size, x, y);
}

}  // namespace

extern "C" {

// Returns 0 once at least one byte was read. A file shorter than `length` also succeeds: the rest
// of the buffer stays zero, and `read_size` tells how much came from the file.
int APP_Logo_ReadFile(void* buffer, uint32_t length, const char* path, uint32_t* read_size) {
  if (read_size) *read_size = 0;
  if (!buffer || !path) {
    APP_ASSERT_PRINT(!buffer ? "ptr" : "filename");
    return 1;
  }
  std::memset(buffer, 0, length);
  const int fd = ::open(plat::Path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    APP_TRACE(3, "Open file error\n");
    return 1;
  }
  uint32_t got = 0;
  // One read may return less than asked, so the loop continues from `got`. An interrupted read is
  // repeated; end of file or another error ends the loop with the bytes so far.
  while (got < length) {
    const ssize_t r = ::read(fd, static_cast<uint8_t*>(buffer) + got, length - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<uint32_t>(r);
  }
  if (::close(fd) != 0) {
    APP_TRACE(1, "tp_file_read: Close file error !\n");
    return 1;
  }
  if (got == 0) {
    APP_TRACE(1, "logo_file_read: size is 0 !\n");
    return 1;
  }
  if (read_size) *read_size = got;
  return 0;
}

int APP_Logo_WriteFile(const void* buffer, uint32_t length, const char* path, int flags) {
  (void)flags;
  if (!buffer || !path) {
    APP_ASSERT_PRINT(!buffer ? "ptr" : "filename");
    return 1;
  }
  // The folder is made first because the file is written inside it; if that fails, the write is
  // not tried.
  if (!plat::MakeDirs(plat::Path(APP_LOGO_FOLDER), 0755) ||
      !plat::WriteFileAtomic(plat::Path(path), buffer, length, 0644)) {
    APP_TRACE(1, " Write file error !\n");
    return 1;
  }
  return 0;
}

// For each set bit, fetches the logo from the toolkit and writes header and data to the file
// DrawTerrestrial reads. Mask 0x41 stores types 0 and 255; bit 7 is ignored. A type that fails is
// passed over and the others are still stored.
void APP_Logo_NotifyLogo(uint8_t mask) {
  // The toolkit may hand a whole CDT logo; the file keeps the first 1024 bytes' room only.
  static uint8_t buffer[APP_LOGO_FILE_HEADER + ARIB_CDT_LOGO_MAX];
  for (int bit = 0; bit < 7; bit++) {
    if (!(mask & (1u << bit))) continue;
    // The buffer is shared by all types and the file is written at full size, so without this a
    // short logo would be followed by bytes of the one before.
    std::memset(buffer, 0, sizeof buffer);
    TTK_LogoRequest request{};
    request.logo_type = kNotifiedTypes[bit];
    request.data = buffer + APP_LOGO_FILE_HEADER;
    if (Corv_Ttk_Logo_GetInfo(&request) != 0) {
      APP_TRACE(3, "Logo Data Get Failed\n");
      continue;
    }
    if (request.data_size > APP_LOGO_FILE_DATA) {
      APP_TRACE(1, "logo type %d of %u bytes does not fit its file\n", request.logo_type,
                static_cast<unsigned>(request.data_size));
      continue;
    }
    // The header is type, a zero byte, then network, logo id, version and length, each in two
    // bytes with the high byte first. DrawTerrestrial reads them at the same offsets.
    buffer[0] = request.logo_type;
    buffer[1] = 0;
    buffer[2] = static_cast<uint8_t>(request.original_network_id >> 8);
    buffer[3] = static_cast<uint8_t>(request.original_network_id);
    buffer[4] = static_cast<uint8_t>(request.logo_id >> 8);
    buffer[5] = static_cast<uint8_t>(request.logo_id);
    buffer[6] = static_cast<uint8_t>(request.logo_version >> 8);
    buffer[7] = static_cast<uint8_t>(request.logo_version);
    buffer[8] = static_cast<uint8_t>(request.data_size >> 8);
    buffer[9] = static_cast<uint8_t>(request.data_size);
    char path[64];
    std::snprintf(path, sizeof path, "%s/%04x_%04x_%02x", APP_LOGO_FOLDER, request.original_network_id,
                  request.logo_id, request.logo_type);
    APP_Logo_WriteFile(buffer, APP_LOGO_FILE_SIZE, path, O_RDWR | O_CREAT);
  }
}

// Walks the records in order, since their sizes vary and there is no index, and stops at the first
// logo that lists the service. Returns 0 when found, 1 when absent or the module is malformed,
// 1501 on a null pointer; the outputs are written only on 0.
int APP_Logo_BSCSFind(const uint8_t* module, uint32_t size, uint16_t service_id, const uint8_t** logo,
                      uint32_t* logo_size) {
  if (!module || !logo || !logo_size) {
    APP_ASSERT_PRINT(!module ? "logo_save_data" : !logo ? "pLogo" : "psize");
    return 1501;
  }
  plat::ByteReader r(module, size);
  const uint8_t type = r.U8();
  const uint16_t count = r.U16();
  APP_TRACE(2, "logo type is %d \n", type);
  APP_TRACE(2, "logo number is %d \n", count);
  if (!r.ok() || count == 0) return 1;
  for (uint32_t i = 0; i < count; i++) {
    if (i >= MAX_LOGO_NUM_PER_LOGOTYPE) {
      APP_TRACE(1, "ERROR: logo mumber > MAX_LOGO_NUM_PER_LOGOTYPE\n");
      break;
    }
    r.U16();  // logo id
    const uint8_t services = r.U8();
    if (services > MAX_SERVICE_NUM_PER_LOGO) APP_TRACE(1, "ERROR: service number > MAX_SERVICE_NUM_PER_LOGO\n");
    bool marked = false;
    // Service entries past the limit are still read, though they cannot match, because the reader
    // has to arrive at the data size that follows them.
    for (uint32_t s = 0; s < services; s++) {
      r.U16();  // original network id
      r.U16();  // TS id
      const uint16_t id = r.U16();
      if (s < MAX_SERVICE_NUM_PER_LOGO && r.ok() && id == service_id) {
        if (!marked) APP_TRACE(2, "Get the BS logo: logo_service_id = 0x%x \n", service_id);
        marked = true;
      }
    }
    const uint16_t data_size = r.U16();
    // Checked before the match is used, so a logo cut off by the end of the module is never handed
    // out.
    if (!r.ok() || r.remaining() < data_size) {
      APP_TRACE(1, "logo module ends inside logo %u\n", static_cast<unsigned>(i));
      return 1;
    }
    if (marked) {
      *logo = r.current();
      *logo_size = data_size;
      APP_TRACE(3, "logo data size is %d \n", data_size);
      return 0;
    }
    // Moves to the next record. One with 2 services and 300 data bytes takes 2 + 1 + 2 × 6 + 2 +
    // 300 = 317 bytes.
    r.Skip(data_size);
  }
  return 1;
}

void APP_Logo_Draw(uint16_t original_network_id, uint16_t service_id, int x, int y, int logo_type) {
  (void)service_id;  // the lookups use the service of the request
  APP_TRACE(2, "APP_Logo_Draw IN, org_netwk_id = %d\n", original_network_id);
  // Network 4 goes to the BS modules, 6 and 7 share the CS module, and every other network is
  // looked up as a terrestrial file.
  if (original_network_id == kBSNetwork)
    DrawSatellite(true, x, y, logo_type);
  else if (original_network_id == 6 || original_network_id == kCSNetwork)
    DrawSatellite(false, x, y, logo_type);
  else
    DrawTerrestrial(original_network_id, x, y, logo_type);
}

int APP_Logo_GetImageInfo(int source, int service_id, uint8_t* image, int* height, int* width, uint8_t* palette,
                          int logo_type) {
  if (!image || !height || !width || !palette) {
    APP_ASSERT_PRINT(!image ? "pImage" : !height ? "pHeight" : !width ? "pWidth" : "pPalette");
    return 0;
  }
  g_logo_service_id = static_cast<uint16_t>(service_id);
  // Stays -1 for an unknown source or a terrestrial service not in the list; both end the request
  // with 0.
  int network = -1;
  if (source == kTerrestrialSource) {
    static ServiceListInfo list[kServiceListRecords];
    uint32_t count = 0;
    if (Corv_Ttk_Chan_GetServiceList_Arib(list, sizeof list, &count) != 0) return 0;
    // Bounded by the array as well as by the reported count; the first record with the service id
    // decides the network.
    for (uint32_t i = 0; i < count && i < kServiceListRecords; i++)
      if (list[i].service_id == g_logo_service_id) {
        network = list[i].original_network_id;
        break;
      }
  } else if (source == kBSSource) {
    network = kBSNetwork;
  } else if (source == kCSSource) {
    network = kCSNetwork;
  }
  if (network < 0) {
    APP_TRACE(1, "wrong network id:%d\n", -1);
    return 0;
  }
  if (service_id == 0) return 0;
  // The draw can return without decoding anything, so the earlier result is cleared first;
  // otherwise the last call could report the logo of a previous request.
  APP_PNG_ClearLogoInfo();
  APP_Logo_Draw(static_cast<uint16_t>(network), g_logo_service_id, 0, 0, logo_type);
  return APP_PNG_GetImageInfo(image, height, width, palette);
}

}  // extern "C"
