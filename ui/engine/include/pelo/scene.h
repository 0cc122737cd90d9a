// Scenes: one OSD plane as a retained picture.
//
// A scene owns the plane's view, the canvas it paints into (a back buffer, or the view itself), a
// root layer holding the widget tree, the paint list of all its widgets back to front, and a
// dirty-rectangle manager. The root object opens one scene per plane (peloCreateScene) and calls
// Update on every open scene each engine step (every 25 ms), inside the engine critical section.
//
// An update that finds nothing changed returns at once. Otherwise it removes finished widgets, runs
// the widgets' modifier, placement, order and bookkeeping passes (pelo/widget.h) and repaints only
// the dirty pieces, in one of three ways (SceneOption):
//   - default (the application passes 2): into a back buffer of one tile, copying the dirty pieces
//     to the view; with a back-buffer grid (SetBackBufferGrid) the back buffer is one tile of the
//     grid and the scene is painted tile by tile;
//   - direct (8): into the view itself, clearing and painting each widget only in its dirty pieces;
//   - flip (1): into the hidden buffer of a double-buffered view, the whole scene every update,
//     then Flip; at most one update each 20 ms (Update with wait sleeps until then, without it
//     the early step is skipped).
// Painting in tiles, the painter's origin is the tile's corner and its clipping is given in the
// back buffer's coordinates, so a grid of any size paints the picture a single tile paints.
#pragma once

#include <vector>

#include "pelo/dirty.h"
#include "pelo/display.h"
#include "pelo/interfaces.h"
#include "pelo/object.h"

namespace peloxx {

class WidgetBase;
class Layer;
class IPainter;

enum SceneOptionBit : unsigned int {
  SceneFlip = 1,    // double-buffered view, whole repaints, Flip, 20 ms pacing
  SceneDirect = 8,  // the view is the canvas
};

class Scene : public PELOObject<IScene, Scene>, public IDirtyRectHandler {
 public:
  // Frame time of flip-mode scenes, in milliseconds of peloGetTickCount.
  static constexpr unsigned int kFlipIntervalMs = 20;

  Scene(unsigned char plane, short width, short height, ColorMode colorMode, SceneOption option,
        BlendMode blendMode);
  ~Scene();

  // False when the view or the back buffer could not be made.
  bool IsAvailable() const;

  ColorMode GetColorMode() override;
  short GetWidth() override { return width_; }
  short GetHeight() override { return height_; }
  int Clear(short x, short y, short width, short height, unsigned int colour, unsigned char blending) override;
  int Copy(short x, short y, ICanvas* source, short sourceX, short sourceY, short width, short height) override;
  // Kept for the painters of the next updates; the view and canvas keep the mode they were made with.
  void SetBlendMode(BlendMode mode) override { blendMode_ = mode; }
  // Shows the view; when the view had to set its plane up on a new surface, the next update
  // repaints everything.
  int Show(short x, short y, short width, short height) override;
  int Hide() override;
  void Flip() override;
  void SetPalette(IPalette* palette) override;
  void SetPalette(IPalette* palette, unsigned short brightness, unsigned short opaqueBlending,
                  unsigned short translucentBlending) override;
  void SetPaletteEntry(unsigned char index, unsigned char red, unsigned char green, unsigned char blue,
                       unsigned char blending) override;
  void WaitVSync() override;
  void SetBackgroundColor(unsigned int colour, unsigned char blending) override;
  void AddLayer(ILayer* layer) override;
  void RemoveLayer(ILayer* layer) override;
  void Update(bool force, bool wait) override;
  // While disabled, Update does nothing; what changed meanwhile is painted after Enable(true).
  void Enable(bool enable) override { enabled_ = enable ? 1 : 0; }

  void HandleRect(const DirtyRect& piece) override;

  // For the widgets: a change to paint, a removal to run, the paint list and its order.
  void SetDirty() { dirty_ = 1; }
  void SetWidgetDying() { dying_ = 1; }
  void AddWidget(WidgetBase* widget);
  void RemoveWidget(WidgetBase* widget);
  void SortWidget(WidgetBase* widget);
  unsigned short NextSequence() { return sequence_++; }
  // The painter of the update being painted, or null.
  IPainter* GetPainter() const { return painter_; }
  // The bookkeeping of a widget whose content slid dx pixels sideways (Slid): the pixels are moved
  // in the canvas and only the uncovered strip is repainted, when nothing else changes there and no
  // other widget paints over that rectangle; otherwise the whole rectangle is repainted.
  void OfferSlide(WidgetBase* widget, short dx);
  // Where the widget being painted is clipped, in scene coordinates (a drawing may skip what lies
  // outside it).
  const DirtyRect& GetPaintClip() const { return paintClip_; }

  // Every scene, front to back (the newest first).
  static void UpdateAllScenes(bool force, bool wait);
  // The back-buffer grid of the scenes made afterwards (default 1 x 1). A count that is not
  // positive or does not divide the scene's size is taken as 1; direct and flip scenes paint in
  // one tile whatever the grid.
  static void SetBackBufferGrid(int rows, int columns);

  // State, for the root object, tools and tests.
  Layer* GetRootLayer() const { return root_; }
  View* GetView() const { return view_; }
  ICanvas* GetCanvas() const { return canvas_; }
  DirtyManager& GetDirtyManager() { return dirtyManager_; }
  WidgetBase* GetFirstPainted() const { return first_; }
  WidgetBase* GetLastPainted() const { return last_; }
  SceneOption GetOption() const { return option_; }
  int GetRows() const { return rows_; }
  int GetColumns() const { return columns_; }
  bool IsDirty() const { return dirty_ != 0; }
  bool IsDying() const { return dying_ != 0; }
  // Painters made by updates since construction.
  unsigned int GetPainterCount() const { return painters_; }

 private:
  enum HandleMode : unsigned int { HandleClear = 0, HandleCopy = 1, HandlePaint = 2 };

  void Unlink(WidgetBase* widget);
  // Puts the widget in front of `before` (at the end for null).
  void LinkBefore(WidgetBase* widget, WidgetBase* before);
  // A piece in the current tile's back-buffer coordinates; false when none of it lies there.
  bool ToTile(const DirtyRect& r, DirtyRect* out) const;
  void PaintTiles();
  // Moves the pixels of the offered slides or gives their rectangles to the dirty record.
  void SettleSlides();
  bool CanSlide(const WidgetBase* widget, short dx) const;
  // The strip to repaint of a slid widget; null when the widget did not slide.
  const DirtyRect* SlideStrip(const WidgetBase* widget) const;
  void PaintDirect();
  // Flip pacing: false when an update without wait comes too early.
  bool Paced(bool wait);

  unsigned short sequence_ = 0;
  IPainter* painter_ = nullptr;
  PELOObjPtr<IView> viewHeld_;
  View* view_ = nullptr;
  PELOObjPtr<ICanvas> canvas_;
  Layer* root_ = nullptr;  // held
  short width_, height_;
  SceneOption option_;
  unsigned int backgroundColour_ = 0;
  unsigned char backgroundBlending_ = 0;
  BlendMode blendMode_;
  DirtyRect tile_;
  unsigned char dying_ = 0;
  unsigned char dirty_ = 1;
  unsigned char enabled_ = 1;
  struct Slide {
    WidgetBase* widget;
    short dx;
    DirtyRect strip;
  };
  std::vector<Slide> slides_;  // this update's; at most one per scrolling text
  DirtyRect paintClip_;
  DirtyManager dirtyManager_;
  unsigned int handleMode_ = HandleClear;
  WidgetBase* first_ = nullptr;
  WidgetBase* last_ = nullptr;
  WidgetBase* current_ = nullptr;
  Scene* previous_ = nullptr;
  Scene* next_ = nullptr;
  int rows_ = 1, columns_ = 1;
  unsigned int painters_ = 0;

  static Scene* _all_scenes;
  static int _back_buffer_row_count;
  static int _back_buffer_col_count;
  static unsigned int _tick_start;
  static unsigned int _tick_stop;
};

// Creators: the scene with a reference count of 0, or null when its view or back buffer could not
// be made. `plane` is the scene's plane index (scene number - 1; plane 8 + index).
IScene* peloCreateScene(unsigned char plane, short width, short height, ColorMode mode, SceneOption option);
IScene* peloCreateScene(unsigned char plane, short width, short height, ColorMode mode, SceneOption option,
                        BlendMode blendMode);

}  // namespace peloxx
