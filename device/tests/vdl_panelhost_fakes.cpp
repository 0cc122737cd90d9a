// Recording stand-ins of the display client library entries the layer calls, for the unit tests;
// the end-to-end test links the real library instead. Each call lands in the journal as its name
// and its arguments ("contrast 0 256"); queries answer from vdltest::Scripted().
#include <cstring>
#include <initializer_list>

#include "panelhost/panelhost.h"
#include "streamhub_audio.h"
#include "vdl_display_client.h"
#include "vdl_fakes.h"

namespace {
// Words are printed unsigned, so a negative setting that arrives as uint32_t -1 is journalled as
// 4294967295. Tests have to expect that form.
void Log(const char* name, std::initializer_list<uint64_t> words) {
  std::string s = name;
  for (uint64_t w : words) s += " " + std::to_string(w);
  vdltest::Record(s);
}
vdltest::Display& D() { return vdltest::Scripted(); }
}  // namespace

// For attribute 129 the value is an address, which would differ from run to run, so the first word
// found there is journalled in its place. The block must therefore be readable for at least four
// bytes; a null value is logged as 0.
void BexaAudioSetAttr(uint32_t attribute, uintptr_t value) {
  if (attribute == 129 && value) {
    // The address of the lip-sync block: what the component would read there.
    uint32_t first;
    // Copied bytewise, so the address needs no particular alignment.
    std::memcpy(&first, reinterpret_cast<const void*>(value), sizeof first);
    value = first;
  }
  vdltest::Record("attr " + std::to_string(attribute) + " " + std::to_string(value));
}
void kdAudioInstallNotifier(TAudioNotifierFunc notifier) { vdltest::Record(notifier ? "notifier" : "notifier null"); }
void kdAudioInstallStreamhubCallBackExt(TSOCDataFunc callback) { vdltest::Record(callback ? "socdata" : "socdata null"); }
void VexoSetParvoDetectSignal(int, uint32_t mask) { vdltest::Record("parvo " + std::to_string(mask)); }

// The name is joined into a string, so it must not be null. The two unnamed arguments leave no
// trace in the journal.
int32_t VexoClientInit(const char* database, uint32_t, int32_t panel, uint32_t) {
  vdltest::Record(std::string("clientinit ") + database + " " + std::to_string(panel));
  return 1;
}
int32_t VexoClientFinal(void) {
  vdltest::Record("clientfinal");
  return 1;
}
void VexoSetNoSignalBlueScreen(int, uint32_t a, uint32_t b) { Log("bluescreen", {a, b}); }
void VexoSetScreenCoverColor(int, uint32_t w, uint32_t c) { Log("cover", {w, c}); }
void VexoSyncLockEnable(int, uint32_t on) { Log("synclock", {on}); }
void VexoSetMPSource(int, uint32_t code, uint32_t a, uint32_t b) { Log("mpsource", {code, a, b}); }
void VexoSetPIPSource(int, uint32_t code, uint32_t a, uint32_t b) { Log("pipsource", {code, a, b}); }
// Only the name is journalled; a test can count swaps but not see their arguments.
void VexoSetDisplaySwap(int, uint32_t, uint32_t) { Log("displayswap", {}); }
void VexoSetContrast(int, uint32_t w, uint32_t v) { Log("contrast", {w, v}); }
void VexoSetBrightness(int, uint32_t w, uint32_t v) { Log("brightness", {w, v}); }
void VexoSetSaturation(int, uint32_t w, uint32_t v) { Log("saturation", {w, v}); }
void VexoSetHue(int, uint32_t w, uint32_t v) { Log("hue", {w, v}); }
void VexoSetSharpness(int, uint32_t w, uint32_t v) { Log("sharpness", {w, v}); }
void VexoSetPictureCmd(int, uint32_t c, uint32_t v) { Log("pictcmd", {c, v}); }
void VexoSetBlackLevel(int, uint32_t v) { Log("blacklevel", {v}); }
void VexoSetRFInputer(int, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) { Log("rfinputer", {a, b, c, d, e}); }
// Answers mode 0 without consulting the script and leaves no journal entry.
uint32_t VexoGetHDMIAudioMode(int, uint8_t* mode) {
  if (mode) *mode = 0;
  return 0;
}
uint8_t VexoGetHDMIMode(int) { return D().hdmi_mode; }
uint8_t VexoGetParvoSync(int) { return D().parvo_sync; }
// Page and register wrap to the table's 64 by 256, so page 64 reads page 0. Reads are not
// journalled.
uint8_t VexoReadRegister(int, uint32_t page, uint32_t reg) { return D().registers[page & 63][reg & 255]; }
// Only the bits in the mask change: a register at 0xF0 written with mask 0x0F and value 0x35 ends
// at 0xF5. A later read returns the merged byte, while the journal keeps the arguments as they
// were passed.
void VexoWriteRegister(int, uint32_t page, uint32_t reg, uint32_t mask, uint32_t value) {
  uint8_t& r = D().registers[page & 63][reg & 255];
  r = static_cast<uint8_t>((r & ~mask) | (value & mask));
  Log("writereg", {page, reg, mask, value});
}
void VexoSetADCRGBGain(int, uint32_t r, uint32_t g, uint32_t b) { Log("adcgain", {r, g, b}); }
void VexoSetADCRGBOffset(int, uint32_t r, uint32_t g, uint32_t b) { Log("adcoffset", {r, g, b}); }
// All three pointers are written unchecked, so the caller must supply each one.
void VexoGetADCRGBGain(int, uint8_t* r, uint8_t* g, uint8_t* b) {
  *r = D().adc_gain[0];
  *g = D().adc_gain[1];
  *b = D().adc_gain[2];
}
void VexoGetADCRGBOffset(int, uint16_t* r, uint16_t* g, uint16_t* b) {
  *r = D().adc_offset[0];
  *g = D().adc_offset[1];
  *b = D().adc_offset[2];
}
// The three output pointers are left untouched; the caller's variables keep the values they had.
void VexoCalibTune(uint32_t channel, uint32_t mode, uint8_t*, uint8_t*, uint8_t*) { Log("calibtune", {channel, mode}); }
void VexoSetScreenColor(int, uint32_t c) { Log("screencolor", {c}); }
void VexoSetVideoFreeze(int, uint32_t w, uint32_t f) { Log("freeze", {w, f}); }
// The handler itself is not kept, only whether one was given, so a test that wants the event calls
// the handler by its own means.
void VexoSetHDMIHotPlug(TVexoHotPlugHandler h) { vdltest::Record(h ? "hotplug handler" : "hotplug null"); }
void VexoSetHDMIEQToggle(TVexoEQToggleHandler h) { vdltest::Record(h ? "eqtoggle handler" : "eqtoggle null"); }

extern "C" {
// Windows 0 and 1 have their own scripted signal and higher numbers wrap, so 2 answers as 0,
// though the journal shows 2. Only these five fields are written; any others in the record keep
// the caller's values.
void VexoGetInputerSignal(int, uint32_t window, InputerSignalInfo* info) {
  const VexoInputSignal& s = D().signal[window & 1];
  info->bSignal = s.SignalId;
  info->wHSize = s.Width;
  info->wVSize = s.Height;
  info->bProgressive = s.Progressive;
  info->wRefreshRate = s.FrameRate;
  Log("getsignal", {window});
}
// The selector is both input and part of the record, so it is saved before the copy overwrites it
// and put back after. Selector 10 gets entry 1 but still reads 10.
void VexoGetWindowPosition(int, VexoWindowPosition* p) {
  const uint8_t selector = p->Selector;
  *p = D().window[selector % 9];
  p->Selector = selector;
}
// Command 8 is the one whose answer a test can script, to play a failed adjustment; other commands
// report 1.
uint32_t VexoSetScreen(int, uint32_t command, uint32_t value) {
  Log("screen", {command, value});
  return command == 8 ? D().auto_adjust : 1;
}
// The bound is the size of the scripted table; a command past it answers 0 instead of reading
// beyond the end.
uint32_t VexoGetScreen(int, uint32_t command) { return command < 106 ? D().screen[command] : 0; }
void VexoSetMPStyle(int, uint32_t style) { Log("mpstyle", {style}); }
void VexoSetPIPStyle(int, uint32_t style) { Log("pipstyle", {style}); }
// Reads eight bytes, so the caller's array must be at least that long.
void VexoSetColorAdjust(int, uint32_t, const uint8_t* b) {
  Log("coloradjust", {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]});
}
void VexoSetMEMCMode(int, uint32_t mode) { Log("memc", {mode}); }
void VexoSetNR(int, uint32_t level) { Log("nr", {level}); }
void VexoSetScalerMode(int, uint32_t mode) { Log("scaler", {mode}); }
void VexoSetDemoMode(int, uint32_t mask, uint32_t on) { Log("demo", {mask, on}); }
void VexoSetSaveEnergy(int, uint32_t on) { Log("saveenergy", {on}); }
void VexoVeltraProDisplayEnable(int, uint32_t decoder, uint32_t on) { Log("displayenable", {decoder, on}); }
// Of the format only the two sizes reach the journal, so a change in its other fields cannot be
// checked here.
void VexoSetVeltraProMode(int, uint32_t decoder, tagMpegFormat f) { Log("dtvmode", {decoder, f.HSize, f.VSize}); }
void VexoSetLVDS(int, uint32_t panel, uint32_t format) { Log("lvds", {panel, format}); }
void VexoClearImageMode(int, uint32_t w) { Log("clearimage", {w}); }
void VexoSetImageMode(int, uint32_t w, uint32_t width, uint32_t height, uint32_t pitch) {
  Log("imagemode", {w, width, height, pitch});
}
void VexoShowImage(int, uint32_t w, uint32_t buffer) { Log("showimage", {w, buffer}); }
void VexoShowMaskImage(int, uint32_t w, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Log("maskimage", {w, a, b, c, d});
}
// The three arguments are logged as plain numbers and never followed, so a test may pass made-up
// addresses.
void VexoLoadImage(int, uintptr_t a, uintptr_t b, uintptr_t c) { Log("loadimage", {a, b, c}); }
// One scripted address for every window and index, since the arguments are ignored.
uint32_t VexoGetBufferAddr(int, uint32_t, uint32_t) { return D().buffer; }
void VexoSetDebug(int, uint32_t mode) { Log("debug", {mode}); }
void VexoSetPIPLocation(int, uint32_t location) { Log("piploc", {location}); }
// The third argument is dropped: the entry reads "pop", the on flag, then the layout.
void VexoSetPOP(int, uint32_t on, uint32_t, uint32_t layout) { Log("pop", {on, layout}); }
void VexoBMLOnOff(int, uint32_t on) { Log("bml", {on}); }
// Only the right and bottom edges are logged, and the area must not be null.
void VexoSetDisplayLogicalWindow(int, uint32_t w, uint32_t aspect, const VexoBMLArea* a) {
  Log("logicalwindow", {w, aspect, a->Right, a->Bottom});
}
// Two separate answers: the return value comes from bml_status and the byte behind the pointer
// from bml_video_status. A null pointer skips the second.
int FakeBMLStatus(uint8_t* status) {
  if (status) *status = D().bml_video_status;
  return D().bml_status;
}
void APP_VDLCallbackHandler(uint32_t reason) { Log("appcallback", {reason}); }
}
