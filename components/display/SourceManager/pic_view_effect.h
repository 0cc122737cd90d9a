// The picture viewer's transition effects: maze (a random block dissolve through an OSD plane laid
// over the picture), sepia (a tint through the colour registers), mono (saturation ramped down and
// up), fade (saturation and contrast ramped down and up) and the slideshow (the frame buffer's
// start scrolled). A transition runs Start (maze, slideshow), Out, the new picture written, In,
// End (maze, slideshow). Callers hold the display lock; mono and fade hold it through their ramps.
#pragma once

#include <stdint.h>

#include "display/image.h"

struct _tagEffectStatus {
  // mono
  uint8_t bMonoActive = 0;
  uint8_t bMonoSaturation = 0;
  uint8_t bMonoStep = 0;
  // fade
  uint8_t bFadeActive = 0;
  uint8_t bFadeSaturation = 0;
  uint8_t bFadeContrast = 0;
  uint8_t bFadeSaturationStep = 0;
  uint8_t bFadeContrastStep = 0;
  // sepia
  uint8_t bSepiaActive = 0;
  uint8_t bySepiaMatrix[18] = {};
  uint8_t bySepiaSaved[18] = {};
  // maze
  uint8_t bMazeActive = 0;
  uint8_t byMazePage = 0;
  uint8_t byMazePlane = 0;
  uint16_t wMazeX = 0, wMazeWidth = 0, wMazeY = 0, wMazeHeight = 0;
  uint8_t* pMazeSavedRegs = nullptr;  // 48 bytes
  uint8_t* pMazeSavedLUT = nullptr;   // 1024 bytes
  uint16_t* pMazeOrder = nullptr;
  uint8_t* pMazeCell = nullptr;
  uint8_t byMazeLUTIndex = 0;
  uint32_t dwMazePlaneAddr = 0;
  uint8_t bMazePlaneWasOn = 0;
  uint8_t bMazeHasLUT = 0;
  // slideshow
  uint8_t bSlideActive = 0;
  uint32_t dwSlideBaseAddr = 0;
  uint16_t wSlideRowBytes = 0;
  uint32_t dwSlideType = 0;
  uint16_t wSlideLines = 0;
  uint8_t bySlideSavedReg = 0;
};

class TPicViewEffectCont {
 public:
  TPicViewEffectCont();
  virtual ~TPicViewEffectCont();

  // The image controller's four phases. Parameters: maze Start [0] the plane (4 to 7); maze Out
  // and In [0] x, [1] y, [2] width, [3] height, [4] cell width, [5] cell height (the window inside
  // the picture's active window); slideshow Start [1] lines, [2] the type. Out: 1 done, 0 not.
  uint32_t Start(_tagEffect effect, const uint16_t* parameters);
  uint32_t Out(_tagEffect effect, const uint16_t* parameters);
  uint32_t In(_tagEffect effect, const uint16_t* parameters);
  uint32_t End(_tagEffect effect);

  uint8_t Switch_start_maze(uint8_t plane);
  uint8_t Switch_out_maze(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t cellWidth, uint16_t cellHeight);
  uint8_t Switch_in_maze(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t cellWidth, uint16_t cellHeight);
  uint8_t Switch_end_maze();
  uint8_t MazeFulfill(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t cellWidth, uint16_t cellHeight,
                      uint8_t fill);
  void OSDBlockDump(uint32_t pitch, uint32_t base, uint16_t cellWidth, uint16_t cellHeight, uint32_t column,
                    uint32_t row, const uint8_t* bytes);
  static void GetRandArrays(uint16_t* order, uint32_t count);
  static void InitialMazeRegiters(uint8_t page);
  static void OSDOnOff(uint8_t plane, uint8_t on);
  static void ClearMemory(uint32_t address, uint32_t size, uint8_t value);

  uint8_t Switch_out_sepia();
  uint8_t Switch_in_sepia();
  uint8_t Switch_out_Mono();
  uint8_t Switch_In_Mono();
  uint8_t Switch_out_fade();
  uint8_t Switch_in_fade();
  uint8_t Switch_start_slideshow(uint16_t ignored, uint16_t lines, _tagSlideShowType type);
  uint8_t Switch_out_slideshow();
  uint8_t Switch_in_slideshow();
  uint8_t Switch_end_slideshow();

  const _tagEffectStatus& Status() const { return m_status; }

  // The sepia tint written by Out (documented with its values in the source).
  static const uint8_t kSepiaMatrix[18];

 private:
  void FreeMaze();
  _tagEffectStatus m_status;
};
