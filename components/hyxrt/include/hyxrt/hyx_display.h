// Display memory layout of the video processor: frame-buffer and plane start addresses (0..20),
// line pitches, windows, zoom and line buffers, OSD plane palettes and blend tables, output enables,
// gamma, picture freeze, the capture format, the block-move engine, frame-buffer line filling, the
// scaler's coefficient table and register groups. The hyx functions address registers by linear
// page, the kd functions by logical page. Callers hold the display lock.
#pragma once

#include <stdint.h>

// One entry of a register group.
struct HYX_RegGroupEntry {
  uint32_t width;   // 1, 2 or 4
  uint32_t masked;  // 1 for a masked write
  uint32_t address;
  uint32_t value;
  uint32_t mask;    // all ones for unmasked entries
};
struct HYX_RegGroup;

extern "C" {

int hyxGetFBAddr(uint32_t index, uint32_t* address);
int kdGetFBAddr(uint32_t index, uint32_t* address);
int hyxSetFBAddr(uint32_t index, uint32_t address);
int kdSetFBAddr(uint32_t index, uint32_t address);
int hyxGetRowByte(uint32_t plane);
int kdGetRowByte(uint32_t plane);
int hyxSetRowByte(uint32_t plane, uint32_t bytes);
int kdSetRowByte(uint32_t plane, uint32_t bytes);
int kdSetRowByteLBLVL(uint32_t selector, uint32_t width, uint32_t zoom);

int hyxGetWindow(uint32_t selector, uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height);
int kdGetWindow(uint32_t selector, uint16_t* x, uint16_t* y, uint16_t* width, uint16_t* height);
int hyxSetWindow(uint32_t selector, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
int kdSetWindow(uint32_t selector, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
int kdGetWindowZoom(uint32_t selector, uint16_t* horizontal, uint16_t* vertical);
int kdSetWindowZoom(uint32_t selector, uint16_t horizontal, uint16_t vertical);

int hyxSetPlaneBlendEntry(uint32_t plane, uint8_t index, uint8_t value);
int kdSetPlaneBlendEntry(uint32_t plane, uint8_t index, uint8_t value);
// Palette record: a count code (4: 16 colours, else 256), then colour triples.
int hyxSetPlanePalette(uint32_t plane, const uint8_t* palette);
int kdSetPlanePalette(uint32_t plane, const uint8_t* palette);
int kdSetPalette(const uint8_t* palette);
int kdSetBlendEntryEx(uint8_t index, uint8_t value);
int hyxSetPalette(const uint8_t* palette);
int hyxSetBlendEntryEx(uint8_t index, uint8_t value);

int hyxSetVyroOn(uint16_t bits);
int hyxSetVyroOff(uint16_t bits);
int kdSetVyroOn(uint16_t bits);
int kdSetVyroOff(uint16_t bits);
int hyxGAMAEnable(int flag);
int kdGAMAEnable(int flag);
int kdEnableGamma(int flag);
int hyxFreezePicture(int mode, int freeze);
int kdFreezePicture(int mode, int freeze);
int hyxGetCaptureFormat(int path);

int hyxReadFB(uint32_t address, uint32_t length, uint8_t* dst);
int hyxWriteFB(uint32_t address, uint32_t length, const uint8_t* src);
int hyxBlockMove(uint32_t first, uint32_t second, uint32_t length);
int hyxClearFBLines(int format, uint32_t address, uint32_t pitch, uint32_t lines, int interlaced);
int hyxSetBlueScreen(int format, uint32_t address, uint32_t pitch, uint32_t x, uint32_t y, uint32_t width,
                     uint32_t lines, int interlaced);

int hyxReadScalarLUT(uint8_t* out);  // 1024 bytes
// First byte: kernel 0..5; kernel 2 takes one more byte, kernel 3 the 768 coefficient bytes.
int hyxWriteScalarLUT(const uint8_t* description);
uint8_t Convert2Coef(int value);

int hyxRegGroupCreate(HYX_RegGroup** group);
void hyxRegGroupDelete(HYX_RegGroup* group);
int hyxRegGroupClear(HYX_RegGroup* group);
uint32_t hyxRegGroupRegCount(HYX_RegGroup* group);
int hyxRegGroupAddByte(HYX_RegGroup* group, uint32_t address, uint8_t value);
int hyxRegGroupAddWord(HYX_RegGroup* group, uint32_t address, uint16_t value);
int hyxRegGroupAddDword(HYX_RegGroup* group, uint32_t address, uint32_t value);
int hyxRegGroupAddByteMask(HYX_RegGroup* group, uint32_t address, uint8_t value, uint8_t mask);
int hyxRegGroupAddWordMask(HYX_RegGroup* group, uint32_t address, uint16_t value, uint16_t mask);
int hyxRegGroupAddDwordMask(HYX_RegGroup* group, uint32_t address, uint32_t value, uint32_t mask);
int hyxRegGroupGet(HYX_RegGroup* group, uint32_t index, HYX_RegGroupEntry* entry);
int hyxRegGroupWrite(HYX_RegGroup* group);
uint32_t hyxRegGroupBuildSize(HYX_RegGroup* group);
int hyxRegGroupBuild(HYX_RegGroup* group, uint8_t* out);
// Loads a blob of `size` bytes (0 for a wrong magic or a blob that ends inside an entry; the group
// is then unchanged).
int hyxRegGroupLoad(HYX_RegGroup* group, const uint8_t* blob, uint32_t size);
int hyxRegGroupWriteDirect(const uint8_t* blob, uint32_t size);

}  // extern "C"
