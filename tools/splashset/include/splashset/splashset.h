// splashset: shows the boot logo while the main program starts.
//
//   splashset <name> <width> <height>
//
// Decides the panel and the logo image from the factory store /etc/arib/FacInfo (falling back to
// the board description ./Misc/system.cfg), brings up the display client, places the logo window
// in the middle of the output timing window, copies the raw logo image (16 bits a pixel, as stored)
// into plane 0's frame buffer through /dev/veltrareg and switches the plane on. It asks the
// microcontroller through the serial bridge how the set was powered on and switches the backlight
// on for modes 0 and 3. Exit status 0 when the logo is shown, -2 otherwise.
//
// The second build, splashset-b, never reads "LogoSelect": without a store the logo index follows
// the panel id alone.
#pragma once

#include <stdint.h>

#define SPLASHSET_MAX_WIDTH 1920
#define SPLASHSET_MAX_HEIGHT 1080
#define SPLASHSET_NAME_SIZE 20

// GPIO lines the tool drives.
#define SPLASHSET_GPIO_BACKLIGHT 59  // 0 switches the backlight on
#define SPLASHSET_GPIO_TCON 60       // 1 switches the panel timing controller on

// Factory store offsets (the record behind its 4-byte store header).
#define FACINFO_HOTEL_MODE 136
#define FACINFO_HOTEL_LOGO 166
#define FACINFO_LOGO_INDEX 212
#define FACINFO_PANEL_ID 213

struct LogoParam {
  const char* name;
  uint32_t width;
  uint32_t height;
  uint32_t format;  // 2: 16 bits a pixel
  uint32_t reserved[2];
};

extern "C" {

extern LogoParam g_LogoParam;
extern const char* g_pLogoPath;                     // "/opt/" for the panels of fixed logo size, else ""
extern char pLogoFileName[SPLASHSET_NAME_SIZE];     // the logo's system path

// True when the setup logo may be shown as chosen (no store, hotel mode off, or no hotel logo).
bool splashset_IsEnable(void);
// The store's panel id, else "Display"/"PanelType" of the board description; -1 when neither.
int splashset_GetPanelId(void);
// "Display"/"LogoSelect" of the board description; 0 when it has none.
int splashset_GetLogoSelect(void);
// The arguments' values: 0 when the width is 1..1920 and a multiple of 8 and the height 1..1080
// (both plain decimal numbers), else -2.
int splashset_CheckSize(const char* width, const char* height, uint32_t* w, uint32_t* h);
// Panel, logo size and name, the display client and the logo window. 0.
int splashset_Init(const char* name, uint32_t width, uint32_t height);
int splashset_SetWindow(void);
// The set's power-on mode asked of the microcontroller over `sock` (opened on "kq_cmd_handler");
// 0 when no reply of at least two bytes arrives.
int splashset_GetPowerOnMode(int sock);
// Copies the logo into the frame buffer at `fb_address`: 0, or -1 when the file or the register
// device cannot be opened, the file is larger than the logo's width x height x 2 bytes or the
// frame buffer cannot be mapped for it.
int splashset_LoadFile(const char* path, uint32_t fb_address);
// Loads the logo and switches its plane on: 0, or -1 (nothing switched on).
int splashset_ShowLogo(void);
// The whole program; its exit status.
int splashset_Main(int argc, char** argv);

}
