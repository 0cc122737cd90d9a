// The browser's graphic, still and switching planes (dtpgraph.cpp, dtpgraph_still.cpp) and its text
// and DRCS drawing (dtpgraph_text.cpp): what the three files share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "dbhost_internal.h"
#include "ozmo.h"

namespace dtpgraph {

constexpr int kTransparent = SLIM_DTV_TRANSPARENT_INDEX;
constexpr int kStillBytesWide = 1920;  // 960 YCbCr 4:2:2 pixels of 2 bytes
constexpr int kStillRows = 540;
constexpr int kSwitchWidth = 960;
constexpr int kSwitchHeight = 540;
constexpr int kSysmemBytes = 1920 * 1080;
constexpr int kClutRangesMax = 20;
// The caption font, which data broadcasting draws its text with too.
extern const char* const kFontFile;

struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

// The plane settings file's values, in the file's order (kSettingKeys).
enum SettingIndex {
  kHigherResolution, kGraphicPlaneId, kSwitchPlaneId,
  kOsdStartX960, kOsdStartY960, kOsdHScale960, kOsdVScale960, kOsdFifo960,
  kOsdStartX720, kOsdStartY720, kOsdHScale720, kOsdVScale720, kOsdFifo720,
  kSwitchStartX960, kSwitchStartY960, kSwitchHScale960, kSwitchVScale960, kSwitchFifo960,
  kSwitchStartX720, kSwitchStartY720, kSwitchHScale720, kSwitchVScale720, kSwitchFifo720,
  kStillStartX960, kStillStartY960, kStillHScale960, kStillVScale960,
  kStillStartX720, kStillStartY720, kStillHScale720, kStillVScale720,
  kSettingCount
};
extern const char* const kSettingKeys[kSettingCount];
struct PlaneSettings {
  uint32_t value[kSettingCount];
  int found = 0;  // keys found in order before the first missing one
};
PlaneSettings DefaultPlaneSettings();
// Reads a settings file's text (keys in the order of kSettingKeys, each search going on from the
// line after the previous key; a key not found leaves it and every later key at its default).
// Lines longer than 199 characters are cut there.
PlaneSettings ParsePlaneSettings(const char* text, size_t length);

// The panel and the coordinate expansion of the current configuration and view.
struct Panel {
  bool full_hd = true;
  bool expand = false;
  bool higher_resolution = false;
  int width = 960, height = 540;
};
Panel CurrentPanel();
Panel PanelOf(bool full_hd, bool expand, bool higher_resolution);
int32_t ExpandFor(const Panel& panel, int view_width, int32_t v);
int32_t InvertFor(const Panel& panel, int view_width, int32_t p);
int32_t Expand(int32_t v);         // view to panel (sign kept)
int32_t InvertExpand(int32_t p);   // panel to view: the largest v whose expansion is at most p
Rect ExpandRect(const Rect& r);
// The rectangle limited to 0..width-1, 0..height-1: false when nothing is left.
bool ClipRect(Rect* r, int width, int height);

// The graphic context: the browser task's, but read by the status entries of other threads.
struct Context {
  int ctx_id = -1;
  __dev_info* graphic_front = nullptr;  // the graphic plane's record
  __dev_info* graphic_back = nullptr;   // panel-size drawing surface
  __dev_info* still_front = nullptr;
  __dev_info* still_back = nullptr;
  uint32_t still_image = 0;
  __dev_info* switch_front = nullptr;
  __dev_info* switch_back = nullptr;
  OzmoPaletteEntry clut[SLIM_DTV_CLUT_ENTRIES] = {};
  int clut_pending = 0;
  struct Range {
    int first = 0, count = 0;
  } clut_ranges[kClutRangesMax];
  bool clut_reload_all = false;  // a range came beyond the 20 kept: the whole table goes
  int view_width = 960, view_height = 540, view_ratio = 2;
  bool in_batch = false;
  uint32_t dirty = 0;
  Rect video_rect;
  int32_t video_tag = 0;
  std::vector<uint8_t> sysmem;
  Rect update_area;
  bool initialised = false;
};
Context& Ctx();
constexpr uint32_t kDirtyClut = 1, kDirtyGraphic = 2, kDirtyStill = 4, kDirtySwitch = 8, kDirtyVideo = 16;

// Still and switching planes (dtpgraph_still.cpp).
void ResetSwitchingPlane();
void CommitSwitchingPlane();  // the drawing surface to the shown one
void ClearStillPlane();
void StillPlaneViewMode(int width, int height);
// The still-image request the batch's end applies: 0 none, 1 hide, 2 show.
void SetStillRequest(int request);
int TakeStillRequest();

// Text and DRCS (dtpgraph_text.cpp).
void ClearDrcs();

// The readers of outside bytes (dtpgraph_parse.cpp), without drawing.
// The character at t[0] with n bytes left: its bytes (0 when it is cut short by the end) and its
// kind: 0 half width, 1 full width, 2 DRCS, -1 outside every class (one byte, drawn as it stands).
struct CharClass {
  int bytes = 1;
  int kind = 0;
};
CharClass CharacterAt(const uint8_t* t, int32_t n);
constexpr int kDrcsDotsMax = 36;
size_t PatternBytes(int width, int height);  // 2 bits a dot
struct DrcsFont {
  uint8_t code1, code2, font, width, height;  // codes as received - 0x20
  const uint8_t* pattern;                     // PatternBytes(width, height) bytes
};
struct DrcsParse {
  int fonts = 0;                // fonts handed to `add`
  const char* fault = nullptr;  // the first fault, or null
  int32_t fault_at = 0;
};
// Hands each font of DRCS data to `add` in order, up to the first fault.
DrcsParse ParseDrcs(const uint8_t* data, int32_t length, void (*add)(const DrcsFont&, void*), void* context);

// Nearest-neighbour scaling of an 8-bit bitmap's rectangle into `out` (dw x dh, rows dw apart):
// false (nothing written) when the destination is larger than 1920 x 1080.
bool ScaleDotSample(const uint8_t* source, int pitch, int sx, int sy, int sw, int sh, uint8_t* out, int dw, int dh);

}  // namespace dtpgraph
