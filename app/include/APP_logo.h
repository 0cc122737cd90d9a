/* Broadcaster logos: terrestrial logos stored as files when the toolkit announces them, BS and CS
 * logos found in the downloaded logo modules, and the PNG decoded into 8-bit indices of the OSD's
 * colour table with a 256-entry palette for the UI's logo pictures.
 *
 * Files under /etc/arib/logo: "%04x_%04x_%02x" (original network id, logo id, logo type) holds one
 * terrestrial logo in 1034 bytes (a 10-byte big-endian header: type, 0, original network id, logo
 * id, version, data length; then 1024 bytes of PNG data, zero-filled); "BSLogoModule_%04x",
 * "BSLogoNHK_%04x" and "CSLogoModule_%04x" (logo type) are the toolkit's logo modules, stored with
 * the base library's CRC trailer.
 *
 * The stores are file-static and unguarded: requests come on the main thread; the announcement
 * (APP_Logo_NotifyLogo) comes on the toolkit's callback thread and touches only the files. */
#ifndef TVSHELL_APP_LOGO_H
#define TVSHELL_APP_LOGO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define APP_LOGO_FOLDER "/etc/arib/logo"
#define APP_LOGO_FILE_SIZE 1034       /* a terrestrial logo file */
#define APP_LOGO_FILE_HEADER 10
#define APP_LOGO_FILE_DATA 1024       /* PNG bytes a terrestrial logo file holds */
#define APP_LOGO_IMAGE_SIZE 4096      /* the image store: at most 4096 pixels, one index each */
#define APP_LOGO_PALETTE_SIZE 1024    /* 256 entries {255, red, green, blue} */
#define APP_LOGO_MODULE_SIZE 81920    /* the most of a logo module that is read */
#define MAX_LOGO_NUM_PER_LOGOTYPE 200 /* logos of a module walked */
#define MAX_SERVICE_NUM_PER_LOGO 200  /* services of a logo compared */
/* The palette a palette PNG without PLTE takes (relative to the board's run folder). */
#define APP_LOGO_PALETTE_FILE "./Misc/arib_logo.plt"

/* The logo of a service of the source (113 terrestrial, 154 BS, 155 CS), decoded: copies the
 * indices (4096 bytes, width bytes per row), the height, the width and the palette (1024 bytes).
 * Logo type 0 to 5 from the CDT, 255 the SDT's simple logo. 1 copied, 0 no logo. */
int APP_Logo_GetImageInfo(int source, int service_id, uint8_t* image, int* height, int* width, uint8_t* palette,
                          int logo_type);
/* UI reason 28: stores each announced terrestrial logo type of the mask (bit i asks for entry i of
 * {0, 1, 2, 3, 4, 5, 255}) as its file; a type that fails does not stop the next. */
void APP_Logo_NotifyLogo(uint8_t mask);
/* Finds and decodes the logo of the service (original network id 4 BS, 6 or 7 CS, else
 * terrestrial) into the image store. */
void APP_Logo_Draw(uint16_t original_network_id, uint16_t service_id, int x, int y, int logo_type);
/* Walks a logo module of `size` bytes for the service: 0 found (*logo, *logo_size the PNG data,
 * inside the module), 1 not found, 1501 null argument. Nothing past `size` is read. */
int APP_Logo_BSCSFind(const uint8_t* module, uint32_t size, uint16_t service_id, const uint8_t** logo,
                      uint32_t* logo_size);
/* Reads up to `length` bytes of a file (read-only); *read_size gets the count when not null.
 * 0, or 1 (missing, unreadable, empty, null argument). */
int APP_Logo_ReadFile(void* buffer, uint32_t length, const char* path, uint32_t* read_size);
/* Writes the file whole through a temporary file and a rename (folder 0755, file 0644), so a
 * reader never sees half a logo. `flags` is accepted for the callers' open flags; the file is
 * always replaced. 0, or 1. */
int APP_Logo_WriteFile(const void* buffer, uint32_t length, const char* path, int flags);

/* ---- PNG decoding into the image and palette stores */
/* Decodes the PNG at (x, y); a null pointer prints the assertion line. */
void tp_draw_bitmap_wrapper(const uint8_t* png, uint32_t size, int x, int y);
void draw_bitmap_logo(const uint8_t* png, uint32_t size, int x, int y);
/* Sets the PNG input (offset 0). The data must stay until the decode. */
void APP_put_png_data(const uint8_t* png, uint32_t size);
/* 0 decoded; -1 when libpng failed, the data ran out or the image has more than 4096 pixels (the
 * image store then stays cleared). Palette images (1, 2, 4 or 8 bits) fill the image store, one
 * index per pixel; RGB and RGBA images (8 or 16 bits) are mapped onto the colour table and handed
 * to the OSD copy. */
int APP_decode_draw_png(int x, int y);
void APP_PNG_ClearLogoInfo(void);
/* 0 when nothing was decoded; else copies the image store and the palette store, 1. */
int APP_PNG_GetImageInfo(uint8_t* image, int* height, int* width, uint8_t* palette);
/* The colour table index of a colour: 8 transparent (alpha below 127); else the colour number of the
 * colour's levels (0, 85, 170, 255), 0 to 63: opaque (alpha 254, 255) the number, one more from 8 on
 * (entry 8 is transparent), half transparent (alpha 127 to 253) 65 plus the number. */
uint8_t APP_PNG_RGBAToClutIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_LOGO_H */
