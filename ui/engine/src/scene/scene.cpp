// Scenes: the update pipeline, the paint list and its order, and the three ways of painting.
#include "pelo/scene.h"

#include <algorithm>
#include <new>

#include "pelo/creators.h"
#include "pelo/layer.h"
#include "pelo/painter.h"
#include "pelo/widget.h"
#include "platform/clock.h"

namespace peloxx {
namespace {
// Repaints the changed parts of a tree of widgets. An update removes dying widgets, lets the tree
// settle its changes and order, collects dirty rectangles in paint order, then clears and paints
// them from back to front. Painting goes into the hidden buffer of a flipping view, straight onto
// the view, or into a back buffer that is copied tile by tile. The dirty-rectangle manager calls
// HandleRect back for each piece, and handleMode_, tile_ and current_ tell it what to do, so they
// must be set before each walk.
constexpr char kPeloSource[] = "src/scene/scene";

// Arithmetic on shorts gives int; this narrows it back for rectangles and canvas calls.
short S16(int v) { return static_cast<short>(v); }

// A clean gap of fewer pixels between two dirty pieces is repainted with them: a call of the 2D
// engine costs about as much as clearing and copying this many pixels.
constexpr unsigned int kBridgeArea = 4096;

// Paint order: depth sum, then sequence number, as signed 16-bit values.
bool Before(const WidgetBase* a, const WidgetBase* b) {
  return a->GetDepth() < b->GetDepth() || (a->GetDepth() == b->GetDepth() && a->GetSequence() < b->GetSequence());
}
}  // namespace

// Head of the doubly linked list of live scenes, newest first.
Scene* Scene::_all_scenes = nullptr;
int Scene::_back_buffer_row_count = 1;
int Scene::_back_buffer_col_count = 1;
// Time of the last flip. It is shared, so a flip in one scene starts the waiting interval of them
// all.
unsigned int Scene::_tick_start = 0;
unsigned int Scene::_tick_stop = 0;

Scene::Scene(unsigned char plane, short width, short height, ColorMode colorMode, SceneOption option,
             BlendMode blendMode)
    : width_(width),
      height_(height),
      option_(option),
      blendMode_(blendMode),
      dirtyManager_(static_cast<unsigned short>(std::max<short>(width, 0)),
                    static_cast<unsigned short>(std::max<short>(height, 0))) {
  root_ = static_cast<Layer*>(peloCreateLayer(nullptr));
  if (root_) root_->Hold();

  if (option_ & SceneFlip) {
    viewHeld_ = peloCreateView(plane, width, height, colorMode, true);
    // viewHeld_ keeps the view alive; view_ is the same object as a plain pointer.
    view_ = static_cast<View*>(static_cast<IView*>(viewHeld_));
    if (view_) {
      view_->SetBlendMode(blendMode);
      canvas_ = static_cast<ICanvas*>(view_);
    }
  } else {
    // The grid of this scene: a count that does not divide its size is 1.
    columns_ = _back_buffer_col_count;
    rows_ = _back_buffer_row_count;
    // A width of 1280 takes 4 columns of 320, but 3 columns would leave 2 pixels over, so the
    // scene falls back to one column.
    if (columns_ <= 0 || width <= 0 || width % columns_ != 0) columns_ = 1;
    if (rows_ <= 0 || height <= 0 || height % rows_ != 0) rows_ = 1;
    viewHeld_ = peloCreateView(plane, width, height, colorMode, false);
    view_ = static_cast<View*>(static_cast<IView*>(viewHeld_));
    if (view_) view_->SetBlendMode(blendMode);
    if (option_ & SceneDirect) {
      // Drawing goes straight to the view, so there is no back buffer to divide.
      rows_ = columns_ = 1;
      if (view_) canvas_ = static_cast<ICanvas*>(view_);
    } else {
      // The back buffer is one tile large and is used again for each tile in turn.
      canvas_ = peloCreateCanvas(S16(width / columns_), S16(height / rows_), colorMode);
    }
  }
  if (canvas_) canvas_->SetBlendMode(blendMode);

  next_ = _all_scenes;
  if (next_) next_->previous_ = this;
  _all_scenes = this;

  // What the plane showed before is not the scene's: the first update paints all of it.
  dirtyManager_.Fill();

  if (root_) {
    // The root layer belongs to the scene without entering its paint list.
    root_->scene_ = this;
    root_->width_ = width;
    root_->height_ = height;
    root_->clip_ = DirtyRect{0, 0, width, height};
    root_->depth_ = 0;
    root_->sequence_ = 0;
  }
}

Scene::~Scene() {
  if (previous_) previous_->next_ = next_;
  if (next_) next_->previous_ = previous_;
  if (_all_scenes == this) _all_scenes = next_;
  // The tree leaves the paint list while the dirty-rectangle manager still exists.
  if (root_) root_->Release();
  root_ = nullptr;
  if (painter_) painter_->Release();
  painter_ = nullptr;
}

// A constructor that could not get its root layer, view or canvas leaves the pointer null, and
// this reports it.
bool Scene::IsAvailable() const { return root_ && view_ && canvas_; }

ColorMode Scene::GetColorMode() { return view_ ? view_->GetColorMode() : static_cast<ColorMode>(0); }

// Draws on the view at once and records nothing as dirty, so the next update does not know of it.
int Scene::Clear(short x, short y, short width, short height, unsigned int colour, unsigned char blending) {
  return view_ ? view_->Clear(x, y, width, height, colour, blending) : 0;
}

int Scene::Copy(short x, short y, ICanvas* source, short sourceX, short sourceY, short width, short height) {
  return view_ ? view_->Copy(x, y, source, sourceX, sourceY, width, height) : 0;
}

int Scene::Show(short x, short y, short width, short height) {
  if (!view_) return -1;
  const int result = view_->Show(x, y, width, height);
  // Moving or resizing the plane can give it another buffer. Filling alone would not do: Update
  // returns early unless dirty_ is set too.
  if (view_->TakePictureLost()) {
    dirtyManager_.Fill();
    dirty_ = 1;
  }
  return result;
}

int Scene::Hide() { return view_ ? view_->Hide() : -1; }

void Scene::Flip() {
  if (view_) view_->Flip();
}

void Scene::SetPalette(IPalette* palette) {
  if (view_) view_->SetPalette(palette);
}

void Scene::SetPalette(IPalette* palette, unsigned short brightness, unsigned short opaqueBlending,
                       unsigned short translucentBlending) {
  if (view_) view_->SetPalette(palette, brightness, opaqueBlending, translucentBlending);
}

void Scene::SetPaletteEntry(unsigned char index, unsigned char red, unsigned char green, unsigned char blue,
                            unsigned char blending) {
  if (view_) view_->SetPaletteEntry(index, red, green, blue, blending);
}

void Scene::WaitVSync() {
  if (view_) view_->WaitVSync();
}

// Only stored: it shows where later updates clear dirty areas, and nothing is marked dirty here.
void Scene::SetBackgroundColor(unsigned int colour, unsigned char blending) {
  backgroundColour_ = colour;
  backgroundBlending_ = blending;
}

void Scene::AddLayer(ILayer* layer) {
  if (root_ && layer) root_->AddWidget(layer);
}

void Scene::RemoveLayer(ILayer* layer) {
  if (root_ && layer) root_->RemoveWidget(layer);
}

// The checks against first_ and last_ leave the list alone when w is not in it, and the cleared
// links make a second call change nothing.
void Scene::Unlink(WidgetBase* w) {
  if (w->previousPainted_)
    w->previousPainted_->nextPainted_ = w->nextPainted_;
  else if (first_ == w)
    first_ = w->nextPainted_;
  if (w->nextPainted_)
    w->nextPainted_->previousPainted_ = w->previousPainted_;
  else if (last_ == w)
    last_ = w->previousPainted_;
  w->nextPainted_ = nullptr;
  w->previousPainted_ = nullptr;
}

// A null before appends at the end. The widget must be out of the list already, since its old
// links are overwritten.
void Scene::LinkBefore(WidgetBase* w, WidgetBase* before) {
  WidgetBase* after = before ? before->previousPainted_ : last_;
  w->previousPainted_ = after;
  w->nextPainted_ = before;
  if (after)
    after->nextPainted_ = w;
  else
    first_ = w;
  if (before)
    before->previousPainted_ = w;
  else
    last_ = w;
}

void Scene::AddWidget(WidgetBase* w) {
  // The largest signed 16-bit values match its place at the end of the list until the real depth
  // and sequence are known.
  w->depth_ = 0x7fff;
  w->sequence_ = 0x7fff;
  // No picture of it is on the canvas yet; CanSlide refuses a widget with this value.
  w->paintedBlending_ = 0;
  w->changes_ = WidgetBase::Moved | WidgetBase::Reordered | WidgetBase::Faded;
  LinkBefore(w, nullptr);
}

void Scene::RemoveWidget(WidgetBase* w) {
  // The area it last covered must be repainted with what lies under it.
  dirtyManager_.Add(w->clipped_);
  Unlink(w);
}

// Moves one widget to its place, given that the others are in order; a widget already in place
// costs a look at each neighbour. With depths 1, 2, 5 and a last widget of 3, the walk back passes
// 5, stops at 2 and links the widget between them.
void Scene::SortWidget(WidgetBase* w) {
  WidgetBase* p = w->previousPainted_;
  while (p && !Before(p, w)) p = p->previousPainted_;
  if (p == w->previousPainted_) {
    // Not too far back: maybe too far forward.
    WidgetBase* n = w->nextPainted_;
    while (n && !Before(w, n)) n = n->nextPainted_;
    if (n == w->nextPainted_) return;
    Unlink(w);
    LinkBefore(w, n);
    return;
  }
  Unlink(w);
  LinkBefore(w, p ? p->nextPainted_ : first_);
}

// Holds flipping scenes to one update per interval; others pass at once. Without wait an early
// update is dropped, and since nothing was touched a later call does its work.
bool Scene::Paced(bool wait) {
  if (!(option_ & SceneFlip)) return true;
  for (;;) {
    _tick_stop = peloGetTickCount();
    const unsigned int elapsed = _tick_stop - _tick_start;  // wraps with the tick count
    if (elapsed >= kFlipIntervalMs) return true;
    if (!wait) return false;
    // Sleeps for the rest of the interval and then measures again, as a sleep may end early.
    plat::GetClock().SleepMs(kFlipIntervalMs - elapsed);
  }
}

void Scene::Update(bool force, bool wait) {
  if (!enabled_ || !root_ || !canvas_) return;
  // Asked before any state changes, so a refused update leaves its dirty and dying marks in place.
  if (!Paced(wait)) return;
  if (force) {
    dirtyManager_.Fill();
  } else {
    if (!dirty_ && !dying_) return;
    // The hidden buffer holds an older picture than the one last shown, so the changes since the
    // last update are not enough to bring it up to date.
    if (option_ & SceneFlip) dirtyManager_.Fill();
  }

  sequence_ = 0;
  slides_.clear();
  // The mark stays until Kill reports true, so later updates try again.
  if (dying_ && root_->Kill()) dying_ = 0;
  root_->Modify();
  root_->UpdateLayers();
  root_->Sort();
  for (WidgetBase* w = first_; w; w = w->nextPainted_) {
    // Changes of the object in modified_ count as the widget's own; the flags are dropped once
    // Dirty has used them.
    if (w->modified_) w->changes_ |= w->modified_->changes_;
    w->Dirty(&dirtyManager_);
    w->changes_ = 0;
  }
  // Bridged first: a slide needs its whole rectangle clean, and paints only its strip.
  dirtyManager_.Bridge(kBridgeArea);
  // The update's draws take the 2D engine once.
  struct Drawing {
    // Tied to a scope, so the drawing ends however Update is left, after the last paint and copy.
    Drawing() { peloBeginDrawing(); }
    ~Drawing() { peloEndDrawing(); }
  } drawing;
  SettleSlides();

  painter_ = peloCreatePainter(canvas_);
  if (painter_) {
    painter_->Hold();
    painter_->SetBlendMode(blendMode_);
    painters_++;
    if (option_ & SceneDirect)
      PaintDirect();
    else
      PaintTiles();
    painter_->Release();
    painter_ = nullptr;
  }
  // Only now, because each tile reads the bands again for clearing, checking and copying.
  dirtyManager_.Clear();
  slides_.clear();
}

// Offers to shift the widget's existing pixels by dx, negative to the left, instead of painting it
// all again.
void Scene::OfferSlide(WidgetBase* w, short dx) {
  if (!w) return;
  // Offers come from the bookkeeping pass, where other widgets may still add rectangles: they are
  // settled after it.
  try {
    slides_.push_back(Slide{w, dx, DirtyRect{}});
  } catch (const std::bad_alloc&) {
    // With no room to record the offer, the whole rectangle is repainted.
    dirtyManager_.Add(w->clipped_);
  }
}

bool Scene::CanSlide(const WidgetBase* w, short dx) const {
  const DirtyRect& r = w->clipped_;
  const int width = r.x2 - r.x1;
  // A shift by the full width or more leaves no pixels to keep.
  if (r.IsEmpty() || dx == 0 || dx >= width || -dx >= width) return false;
  // The canvas must keep the scene's pixels from one update to the next.
  if (option_ & SceneFlip) return false;
  // With several tiles the back buffer holds only the last one painted, not the whole scene.
  if (!(option_ & SceneDirect) && (rows_ != 1 || columns_ != 1)) return false;
  if (!w->parent_ || !w->parent_->IsVisible() || !w->IsVisible() || w->paintedBlending_ == 0) return false;
  // Slides settled earlier have already added their strips or rectangles, so a later slide that
  // overlaps them is refused. Passing r as its own clip makes this a plain test for dirt.
  if (dirtyManager_.IsFilled() || dirtyManager_.Check(r, r)) return false;
  // Only the scene's background or a layer's fill over all of the rectangle may lie under it (they
  // look the same moved); any other widget there would move with the text.
  for (const WidgetBase* o = first_; o; o = o->nextPainted_) {
    if (o == w || !o->parent_ || !o->parent_->IsVisible() || !o->IsVisible()) continue;
    const DirtyRect& c = o->clipped_;
    const bool meets = c.x1 < r.x2 && r.x1 < c.x2 && c.y1 < r.y2 && r.y1 < c.y2;
    if (!meets) continue;
    const bool covers = c.x1 <= r.x1 && c.y1 <= r.y1 && c.x2 >= r.x2 && c.y2 >= r.y2;
    if (!o->IsLayer() || !covers) return false;
  }
  return true;
}

void Scene::SettleSlides() {
  for (Slide& s : slides_) {
    WidgetBase* w = s.widget;
    const DirtyRect r = w->clipped_;
    const short height = S16(r.y2 - r.y1);
    bool moved = false;
    if (CanSlide(w, s.dx)) {
      // For x from 100 to 300 and dx = -4, 196 columns move from 104 to 100 and the strip 296 to
      // 300 is uncovered; with dx = 4 they move from 100 to 104 and the strip is 100 to 104.
      const short kept = S16(r.x2 - r.x1 - (s.dx < 0 ? -s.dx : s.dx));
      if (s.dx < 0) {
        moved = peloMoveArea(canvas_, r.x1, r.y1, kept, height, S16(r.x1 - s.dx), r.y1);
        s.strip = DirtyRect{S16(r.x2 + s.dx), r.y1, r.x2, r.y2};
      } else {
        moved = peloMoveArea(canvas_, S16(r.x1 + s.dx), r.y1, kept, height, r.x1, r.y1);
        s.strip = DirtyRect{r.x1, r.y1, S16(r.x1 + s.dx), r.y2};
      }
    }
    if (moved) {
      dirtyManager_.Add(s.strip);
    } else {
      // A null widget marks the offer as failed, so painting and copying treat the widget like any
      // other.
      s.widget = nullptr;
      dirtyManager_.Add(r);
    }
  }
}

// Null means that the widget was not slid and must be painted over its whole rectangle.
const DirtyRect* Scene::SlideStrip(const WidgetBase* w) const {
  for (const Slide& s : slides_)
    if (s.widget == w) return &s.strip;
  return nullptr;
}

// Clears all dirty areas first, then paints each widget piece by piece, clipped to the dirty parts
// of its rectangle. A slid widget needs no special case: its rectangle was clean before its strip
// was added.
void Scene::PaintDirect() {
  tile_ = DirtyRect{0, 0, width_, height_};
  handleMode_ = HandleClear;
  dirtyManager_.Handle(tile_, this);
  handleMode_ = HandlePaint;
  for (WidgetBase* w = first_; w; w = w->nextPainted_) {
    if (!w->IsVisible() || !w->parent_) continue;
    current_ = w;
    dirtyManager_.Handle(w->clipped_, this);
  }
  current_ = nullptr;
  dirty_ = 0;
  if (option_ & SceneFlip) {
    view_->Flip();
    // The interval until the next flip counts from here.
    _tick_start = peloGetTickCount();
  }
}

void Scene::PaintTiles() {
  const short tileWidth = S16(width_ / columns_), tileHeight = S16(height_ / rows_);
  for (int r = 0; r < rows_; r++) {
    for (int c = 0; c < columns_; c++) {
      // A 1280 x 720 scene in a 2 x 2 grid has tiles of 640 x 360; row 1, column 0 starts at (0,
      // 360).
      tile_.x1 = S16(c * tileWidth);
      tile_.y1 = S16(r * tileHeight);
      tile_.x2 = S16(tile_.x1 + tileWidth);
      tile_.y2 = S16(tile_.y1 + tileHeight);
      handleMode_ = HandleClear;
      dirtyManager_.Handle(tile_, this);
      // Widgets paint in scene coordinates; the origin shifts them into the back buffer.
      painter_->SetOrigin(tile_.x1, tile_.y1);
      for (WidgetBase* w = first_; w; w = w->nextPainted_) {
        if (!w->parent_ || !w->parent_->IsVisible() || !w->IsVisible()) continue;
        // One check decides for the whole widget, which is then painted over all of its part of
        // the tile. Only dirty pieces were cleared, and only those are copied below.
        if (!dirtyManager_.Check(w->clipped_, tile_)) continue;
        // A slid widget paints only its uncovered strip; the rest of it was moved.
        const DirtyRect* strip = slides_.empty() ? nullptr : SlideStrip(w);
        const DirtyRect& c = strip ? *strip : w->clipped_;
        paintClip_ = DirtyRect{std::max(c.x1, tile_.x1), std::max(c.y1, tile_.y1), std::min(c.x2, tile_.x2),
                               std::min(c.y2, tile_.y2)};
        // The painter clips in the back buffer's coordinates.
        painter_->SetClipping(S16(c.x1 - tile_.x1), S16(c.y1 - tile_.y1), S16(c.x2 - tile_.x1), S16(c.y2 - tile_.y1));
        w->Paint();
      }
      dirty_ = 0;
      if (option_ & SceneFlip) {
        view_->Flip();
        _tick_start = peloGetTickCount();
      } else {
        handleMode_ = HandleCopy;
        WaitVSync();
        // Must happen before the next tile is cleared, as that one overwrites the same back
        // buffer.
        dirtyManager_.Handle(tile_, this);
        // The moved pixels of slid widgets (one tile: the canvas is the scene).
        for (const Slide& s : slides_)
          if (s.widget) {
            // The move took place in the canvas alone and only the strip is dirty, so the rest has
            // to be copied to the view here.
            const DirtyRect& r = s.widget->clipped_;
            view_->Copy(r.x1, r.y1, canvas_, r.x1, r.y1, S16(r.x2 - r.x1), S16(r.y2 - r.y1));
          }
      }
    }
  }
}

// Cuts a scene rectangle to the current tile and makes it relative to the tile's corner; false
// means nothing is left. For a tile from x 640 to 1280, 600 to 700 becomes 0 to 60, while 1300 to
// 1400 becomes 660 to 640, which is empty.
bool Scene::ToTile(const DirtyRect& r, DirtyRect* out) const {
  out->x1 = r.x1 >= tile_.x1 ? S16(r.x1 - tile_.x1) : 0;
  out->y1 = r.y1 >= tile_.y1 ? S16(r.y1 - tile_.y1) : 0;
  out->x2 = S16(std::min(r.x2, tile_.x2) - tile_.x1);
  out->y2 = S16(std::min(r.y2, tile_.y2) - tile_.y1);
  return !out->IsEmpty();
}

void Scene::HandleRect(const DirtyRect& r) {
  DirtyRect b;
  switch (handleMode_) {
    case HandleClear:
      // The canvas is the view itself here, so scene coordinates need no shift.
      if (option_ & SceneDirect) {
        canvas_->Clear(r.x1, r.y1, S16(r.x2 - r.x1), S16(r.y2 - r.y1), backgroundColour_, backgroundBlending_);
      } else if (ToTile(r, &b)) {
        canvas_->Clear(b.x1, b.y1, S16(b.x2 - b.x1), S16(b.y2 - b.y1), backgroundColour_, backgroundBlending_);
      }
      return;
    case HandleCopy:
      if (ToTile(r, &b))
        view_->Copy(S16(tile_.x1 + b.x1), S16(tile_.y1 + b.y1), canvas_, b.x1, b.y1, S16(b.x2 - b.x1),
                    S16(b.y2 - b.y1));
      return;
    case HandlePaint:
      if ((option_ & SceneDirect) && current_ && painter_) {
        // Kept in scene coordinates; PaintTiles sets it the same way before it paints.
        paintClip_ = r;
        painter_->SetClipping(r.x1, r.y1, r.x2, r.y2);
        current_->Paint();
      }
      return;
    default: return;
  }
}

void Scene::UpdateAllScenes(bool force, bool wait) {
  // Reads next_ after the update, so a scene must outlive its own update.
  for (Scene* s = _all_scenes; s; s = s->next_) s->Update(force, wait);
}

// Applies to scenes created later; each constructor checks the counts against its own size.
void Scene::SetBackBufferGrid(int rows, int columns) {
  _back_buffer_row_count = rows;
  _back_buffer_col_count = columns;
}

IScene* peloCreateScene(unsigned char plane, short width, short height, ColorMode mode, SceneOption option,
                        BlendMode blendMode) {
  return peloMakeAvailable<Scene>(kPeloSource, __LINE__, plane, width, height, mode, option, blendMode);
}

IScene* peloCreateScene(unsigned char plane, short width, short height, ColorMode mode, SceneOption option) {
  return peloCreateScene(plane, width, height, mode, option, BlendModeBlend);
}

}  // namespace peloxx
