// The boot-logo program's steps: store and board-description look-ups, the logo window, the copy
// into the frame buffer and the power-on mode question to the microcontroller.
#include "splashset/splashset.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utility.h"
#include "VDLGpio.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "kshim/devcall.h"
#include "panelhost/panelhost.h"
#include "platform/paths.h"

// The width and height here also bound the logo file's size in splashset_LoadFile, so they must be
// final before the copy starts.
LogoParam g_LogoParam = {nullptr, 0, 0, 2, {0, 0}};
const char* g_pLogoPath = "";
char pLogoFileName[SPLASHSET_NAME_SIZE];

namespace {

const char kFacInfo[] = "/etc/arib/FacInfo";
const char kSystemCfg[] = "./Misc/system.cfg";
const char kDevice[] = "/dev/veltrareg";
const char kCmdSocket[] = "kq_cmd_handler";
const char kMcuSocket[] = "kq_rs232_server";
// Must stay a power of two, because splashset_LoadFile rounds addresses and lengths with masks
// built from it.
constexpr uint32_t kMapAlign = 0x10000;

// Stays -1 when no panel id is found; both panel switches then take their default: no fixed size,
// logo index 1.
int s_panel_id = -1;
int s_logo_select = 0;

// The store fields the tool reads; false when the store cannot be opened or is too short to hold
// them (a short store is treated like a missing one rather than read past its end).
struct FacFields {
  uint8_t hotel_mode, hotel_logo, logo_index, panel_id;
};
// Fills *out only on success. The buffer ends at the panel id, so that offset must stay the
// highest of the four read here.
bool ReadFacInfo(FacFields* out) {
  FILE* f = std::fopen(plat::Path(kFacInfo).c_str(), "rb");
  if (!f) return false;
  uint8_t head[FACINFO_PANEL_ID + 1];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n != sizeof head) return false;
  out->hotel_mode = head[FACINFO_HOTEL_MODE];
  out->hotel_logo = head[FACINFO_HOTEL_LOGO];
  out->logo_index = head[FACINFO_LOGO_INDEX];
  out->panel_id = head[FACINFO_PANEL_ID];
  return true;
}

// Loads and releases the configuration file on each call, so no parser state is held between
// look-ups.
bool ReadDisplayKey(const char* key, int* value) {
  if (Corv_Util_ParamParser_Init(plat::Path(kSystemCfg).c_str()) != 0) return false;
  const bool found = Corv_Util_ParamParser_GetInt("Display", key, value) != 0;
  Corv_Util_ParamParser_Free();
  return found;
}

// Panels whose logo has a fixed size and lives in /opt/.
bool FixedSize(int panel, uint32_t* width, uint32_t* height) {
  // Panel 11 has a fixed size here but takes the default index in IndexForPanel, so without a
  // store it shows /opt/logo1.yuv.
  switch (panel) {
    case 0: case 5: case 8: case 11:
      *width = 1920, *height = 1080;
      return true;
    case 3: case 4: case 6: case 7: case 10:
      *width = 1360, *height = 768;
      return true;
    default:
      return false;
  }
}

// The logo index without a store: by panel id (and, for panel 8, the logo type).
int IndexForPanel(int panel, int logo_select) {
  switch (panel) {
    case 8:
#ifdef SPLASHSET_NO_LOGOSELECT
      (void)logo_select;
      return 3;
#else
      // Any non-zero type counts as set: LogoSelect 2 gives logo1, and 0 or a missing key gives
      // logo3.
      return logo_select ? 1 : 3;
#endif
    case 0: case 5:
      return 3;
    case 3: case 4: case 6: case 7: case 10:
      return 4;
    default:  // 1, 2, 9, 11 and above
      return 1;
  }
}

// Reads g_pLogoPath at the time of the call, so the directory must be settled first. Index 4 with
// "/opt/" gives "/opt/logo4.yuv".
void SetLogoName(int index) {
  std::snprintf(pLogoFileName, sizeof pLogoFileName, "%slogo%d.yuv", g_pLogoPath, index);
  g_LogoParam.name = pLogoFileName;
}

// Accepts plain decimal digits only, so signs, spaces and "13a0" are refused. *out is written only
// when the value is within low to high.
bool ParseSize(const char* text, long low, long high, uint32_t* out) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; p++)
    if (*p < '0' || *p > '9') return false;
  // Five digits at most keeps strtol far from overflow; it also refuses zero-padded text such as
  // "00000000001360".
  if (std::strlen(text) > 5) return false;
  const long v = std::strtol(text, nullptr, 10);
  if (v < low || v > high) return false;
  *out = uint32_t(v);
  return true;
}

}  // namespace

extern "C" {

// True means the logo chosen by splashset_Init stays. Only a readable store with both bytes
// non-zero gives false: mode 1 with logo 0 is still true, mode 2 with logo 7 is false.
bool splashset_IsEnable(void) {
  FacFields fac;
  if (!ReadFacInfo(&fac)) {
    std::printf("\n\n---  fopen factory file failed ----\n\n");
    return true;
  }
  if (fac.hotel_mode == 0) return true;
  return fac.hotel_logo == 0;
}

// The store wins over system.cfg whenever it can be read, even if its panel id is 0. With neither
// source the result is -1, which callers pass on as an ordinary id.
int splashset_GetPanelId(void) {
  FacFields fac;
  if (ReadFacInfo(&fac)) return fac.panel_id;
  std::printf("Open factory file failed, get the panel id from system.cfg\n");
  int panel = -1;
  if (!ReadDisplayKey("PanelType", &panel)) {
    std::printf("Get PanelID failed!!\n");
    return -1;
  }
  std::printf("PanelTypeIndex = [%d] in system.cfg\n", panel);
  return panel;
}

int splashset_GetLogoSelect(void) {
  std::printf("Open factory file failed, get the logo type from system.cfg\n");
  int type = 0;
  if (!ReadDisplayKey("LogoSelect", &type)) {
    std::printf("Get LogoType failed!!\n");
    return 0;
  }
  std::printf("LogoTypeIndex = [%d] in system.cfg\n", type);
  return type;
}

// Writes *w and *h only when both values pass, so a refusal leaves the caller's variables alone.
// 1360 passes as 8 * 170; 1365 leaves a remainder of 5 and gives -2.
int splashset_CheckSize(const char* width, const char* height, uint32_t* w, uint32_t* h) {
  uint32_t vw = 0, vh = 0;
  if (!ParseSize(width, 1, SPLASHSET_MAX_WIDTH, &vw) || vw % 8 != 0 || !ParseSize(height, 1, SPLASHSET_MAX_HEIGHT, &vh))
    return -2;
  *w = vw;
  *h = vh;
  return 0;
}

int splashset_Init(const char* name, uint32_t width, uint32_t height) {
  (void)name;
  s_panel_id = splashset_GetPanelId();
  FacFields fac;
#ifndef SPLASHSET_NO_LOGOSELECT
  // The type matters only when the index comes from the panel id, so with a readable store
  // system.cfg is not consulted for it.
  s_logo_select = ReadFacInfo(&fac) ? 0 : splashset_GetLogoSelect();
#endif
  // splashset_SetWindow sets the directory only for fixed-size panels; without this reset a second
  // call with another panel would keep the earlier "/opt/".
  g_pLogoPath = "";
  g_LogoParam.width = width;
  g_LogoParam.height = height;
  g_LogoParam.format = 2;

  std::printf("Init Display start\n");
  std::printf("PanelID = %d\n", s_panel_id);
  VexoClientInit("./Misc/database.Mvb", 1, s_panel_id, 0);
  std::printf("Init Display End\n");

  kdSetPage(16);
  kdWriteReg(2, 0);
  kdWriteReg(3, 0);
  kdWriteReg(4, 0);
  kdSetPage(1);
  kdWriteMask(16, 0x10, 0);

  // Has to come before SetLogoName, since this call may change the directory that goes into the
  // name.
  splashset_SetWindow();

  if (ReadFacInfo(&fac)) {
    // A stored index of 0 means logo 1; other values are used as they are, so 5 gives logo5.yuv.
    SetLogoName(fac.logo_index ? fac.logo_index : 1);
  } else {
    std::printf("Open factory file failed\n");
    SetLogoName(IndexForPanel(s_panel_id, s_logo_select));
  }
  return 0;
}

int splashset_SetWindow(void) {
  uint32_t w = 0, h = 0;
  // A fixed size replaces the one from the command line: 640x480 on panel 3 becomes 1360x768.
  // Other panels keep the given size and a name relative to the run folder.
  if (FixedSize(s_panel_id, &w, &h)) {
    g_pLogoPath = "/opt/";
    g_LogoParam.width = w;
    g_LogoParam.height = h;
  }
  const int logo_w = int(g_LogoParam.width), logo_h = int(g_LogoParam.height);

  VexoWindowPosition crtc = {};
  crtc.Selector = 8;  // the output timing window
  VexoGetWindowPosition(0, &crtc);
  std::printf("CRTC[HStart:%x VStart:%x Width:%x Height:%x]\n", crtc.X, crtc.Y, crtc.Width, crtc.Height);

  // The horizontal total and the flag are on the page the plane set-up selected last.
  kdSetPage(1);
  const int total = kdReadWord(6) & 0x7FF;
  std::printf("Hotal %x\n", total);
  int window_w = crtc.Width;
  // Worked example: a width of 0x200 and a total of 0x500 give 512 + 1280 - 1 = 1791, so a
  // 1360-wide logo starts 215 right of crtc.X. A total of exactly 1024 leaves the width unchanged.
  if ((kdReadWord(7) & 0x08) && total > 1024) window_w = (window_w & 0x7FF) + total - 1;

  // Half of the spare space goes on each side: a 1920x1080 timing window at (0x100, 0x20) puts a
  // 1360x768 logo at x = 256 + 280 = 536 and y = 32 + 156 - 9 = 179.
  const int x = crtc.X + (window_w - logo_w) / 2;
  const int y = crtc.Y + (int(crtc.Height) - logo_h) / 2 - 9;
  std::printf("Disp[HStart:%x VStart:%x Width:%x Height:%x]\n", x, y, logo_w, logo_h);
  std::printf("Winkey[HStart:%x VStart:%x Width:%x Height:%x]\n", x, y + 5, logo_w + 12, logo_h + 4);
  hyxSetWindow(0, uint16_t(x), uint16_t(y), uint16_t(logo_w), uint16_t(logo_h));
  hyxSetWindow(9, uint16_t(x), uint16_t(y + 5), uint16_t(logo_w + 12), uint16_t(logo_h + 4));
  kdSetWindowZoom(0, 1024, 1024);

  kdSetVyroLogicalPage(0);
  kdWriteLogicalMask(36, 0x08, 0x08);
  kdWriteLogicalMask(160, 0x70, 0);
  kdWriteLogicalMask(65, 0xFF, 0xA5);
  kdWriteLogicalMask(71, 0xFF, 8);
  kdSetRowByteLBLVL(2, uint32_t(logo_w), 1024);
  kdSetVyroLogicalPage(0);
  // The sum is kept to 12 bits; a width of 1360 writes 1363.
  kdWriteWord(15, uint16_t((logo_w + 3) & 0xFFF));
  return 0;
}

// Asks over the socket and takes byte 1 of the answer as the mode. No answer is not an error for
// the caller: it simply reads as mode 0.
int splashset_GetPowerOnMode(int sock) {
  // The payload carries one spare byte for the bridge's framing.
  const uint8_t question[5] = {0x31, 0, 0, 0, 0};
  SocketComm_Sendto(sock, question, sizeof question, kMcuSocket, 1000);
  std::printf(" Start to get replay\n");
  uint8_t reply[31];
  const int n = SocketComm_Recv(sock, reply, sizeof reply, 0, 1000);
  // A failed or one-byte receive must not reach reply[1], which would be uninitialised. {0x73, 2}
  // gives 2, {0x73} gives 0.
  return n >= 2 ? reply[1] : 0;
}

// Copies the file straight into the mapped frame buffer. The size is checked before the device is
// opened, so a refused file leaves the frame buffer untouched, and each early return closes what
// was opened up to then.
int splashset_LoadFile(const char* path, uint32_t fb_address) {
  const int file = open(plat::Path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    std::printf("splashset_LoadFile  failed[%s]\n", path);
    return -1;
  }
  struct stat st;
  // Two bytes per pixel, multiplied in 64 bits so the product cannot wrap. 1360x768 allows 2088960
  // bytes; a smaller file is accepted and fills only the start of the buffer.
  const uint64_t limit = uint64_t(g_LogoParam.width) * g_LogoParam.height * 2;
  if (fstat(file, &st) != 0 || st.st_size <= 0 || uint64_t(st.st_size) > limit) {
    std::printf("splashset_LoadFile  failed[%s]: %lld bytes for a %ux%u logo\n", path,
                static_cast<long long>(st.st_size), g_LogoParam.width, g_LogoParam.height);
    close(file);
    return -1;
  }
  const size_t size = size_t(st.st_size);
  const int dev = DevOpen(kDevice, O_RDWR);
  if (dev < 0) {
    std::printf("splashset_LoadFile  failed");
    close(file);
    return -1;
  }
  // The mapping starts on a 64 KiB boundary at or below the address and its length is rounded up
  // to cover the end. For 0x01012345 and 0x1FE000 bytes: base 0x01010000, offset 0x2345, length
  // 0x210000.
  const uint32_t base = fb_address & ~(kMapAlign - 1);
  const size_t offset = fb_address - base;
  const size_t length = (offset + size + kMapAlign - 1) & ~size_t(kMapAlign - 1);
  void* map = DevMmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, dev, off_t(base));
  if (map == MAP_FAILED) {
    std::printf("splashset_LoadFile  failed: frame buffer 0x%08x (+%zu) cannot be mapped\n", fb_address, size);
    DevClose(dev);
    close(file);
    return -1;
  }
  uint8_t* dst = static_cast<uint8_t*>(map) + offset;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(file, dst + done, size - done);
    // Must precede the next test, which would otherwise take an interrupted read for the end of
    // the file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank: what was read stays
    done += size_t(n);
  }
  DevMunmap(map, length);
  DevClose(dev);
  close(file);
  return 0;
}

// Needs splashset_Init to have run, as it uses the name and size chosen there.
int splashset_ShowLogo(void) {
  kdSetPage(16);
  kdWriteReg(3, 0xFF);
  kdWriteReg(3, 0);
  uint32_t fb = 0;
  kdGetFBAddr(0, &fb);
  std::printf("Final setup logo name is [%s]\n", pLogoFileName);
  // Returning here skips the register writes that follow a successful copy.
  if (splashset_LoadFile(pLogoFileName, fb) != 0) return -1;
  kdSetPage(16);
  kdWriteReg(3, 0x80);
  kdWriteReg(3, 0);
  kdWriteReg(3, 0x80);
  kdWriteReg(4, 0x40);
  kdSetVyroLogicalPage(25);
  kdWriteMaskIndexPort(73, 0x01, 0);
  kdWriteLogicalMask(36, 0xFF, 3);
  kdWriteLogicalMask(37, 0xFF, 0xD0);
  return 0;
}

namespace {
// A negative descriptor means the socket never started, so the name is left alone too.
void CloseSocket(int sock) {
  if (sock < 0) return;
  close(sock);
  SocketComm_Unlink(kCmdSocket);
}
}  // namespace

// Every exit passes through CloseSocket, and each failure returns -2. A bad size stops before any
// register is touched, whereas a wrong argument count still runs the display set-up with an empty
// name and size 0 before it fails.
int splashset_Main(int argc, char** argv) {
  const int sock = SocketComm_Start(kCmdSocket, 64);
  uint32_t width = 0, height = 0;
  const bool count_ok = argc == 4;
  if (count_ok) {
    if (splashset_CheckSize(argv[2], argv[3], &width, &height) != 0) {
      std::printf("Parameter value isn't right -------\n\n");
      CloseSocket(sock);
      return -2;
    }
    std::printf("splashset name is %s\n", (std::string("/opt/") + argv[1]).c_str());
  } else {
    std::printf("Parameter format isn't right!!!\n");
  }

  CorVeltraRegMap();
  Corv_Veltra_GPIO_SetPort(SPLASHSET_GPIO_BACKLIGHT, 1);
  Corv_Veltra_GPIO_SetPort(SPLASHSET_GPIO_TCON, 0);
  Corv_Veltra_GPIO_SetPort(40, 1);
  Corv_Veltra_GPIO_SetPort(46, 1);
  // The TCON line goes low first and high only after ports 40 and 46 are raised, so the order of
  // these writes matters.
  Corv_Veltra_GPIO_SetPort(SPLASHSET_GPIO_TCON, 1);
  std::printf("splashset Open TCON!\n");

  splashset_Init(count_ok ? argv[1] : "", width, height);
  if (!count_ok) {
    CloseSocket(sock);
    return -2;
  }

  if (!splashset_IsEnable()) {
    std::printf("\33[34m Factory disable setup logo opion\33[0m \n");
    // Overwrites the buffer g_LogoParam.name already points to, so both stay in step. It must
    // follow splashset_Init, which would otherwise set the name again; directory and size are
    // kept.
    std::snprintf(pLogoFileName, sizeof pLogoFileName, "%slogo1.yuv", g_pLogoPath);
  }
  std::printf("Logo file:%s\n", pLogoFileName);

  const int mode = splashset_GetPowerOnMode(sock);
  std::printf("s_SysPowerOnMode = %d\n", mode);
  // Mode 0 also stands for a missing reply, so a silent microcontroller still gets the backlight,
  // which is on at level 0. Other modes leave it at 1, yet the logo is loaded all the same.
  if (mode == 0 || mode == 3) {
    Corv_Veltra_GPIO_SetPort(SPLASHSET_GPIO_BACKLIGHT, 0);
    std::printf("splashset Open Backlight!\n");
  }

  const int shown = splashset_ShowLogo();
  CloseSocket(sock);
  if (shown != 0) return -2;
  std::printf("Exit\n");
  return 0;
}

}  // extern "C"
