// The record of what a scene must clear, repaint and bring to its plane in the next update.
//
// A scene keeps one DirtyManager of its own size. During an update the widgets' bookkeeping Adds
// the rectangles that changed; the painting asks Check whether a widget touches anything dirty and
// has Handle cut a rectangle into its dirty pieces, handing each to an IDirtyRectHandler; Clear
// empties the record at the end. Between updates rectangles accumulate (a widget removed outside an
// update adds its rectangle at once); Fill marks the whole scene.
//
// The record is a stack of horizontal bands, each with a sorted list of x boundaries: the pairs
// [b0, b1), [b2, b3), ... are clean runs, the gaps between them dirty. It is exact for unions of
// rectangles while a band needs at most kMaxBoundaries - 2 boundaries; a band that would need more
// becomes wholly dirty (a larger repaint, never an error). Bands split by Add come from a spare
// list that Clear refills, so once the stack has grown nothing is allocated.
//
// Used on the UI thread only, inside the engine critical section.
#pragma once

#include <cstdint>

namespace peloxx {

// A rectangle with exclusive right and bottom edges; x1 >= x2 or y1 >= y2 is empty.
struct DirtyRect {
  short x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  bool IsEmpty() const { return x1 >= x2 || y1 >= y2; }
  bool operator==(const DirtyRect& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
  bool operator!=(const DirtyRect& o) const { return !(*this == o); }
};

// Receives the dirty pieces of DirtyManager::Handle, top to bottom and, within a band, left to right.
class IDirtyRectHandler {
 public:
  virtual void HandleRect(const DirtyRect& piece) = 0;

 protected:
  ~IDirtyRectHandler() = default;
};

// One band of the scene.
struct DirtyRow {
  static constexpr int kMaxBoundaries = 50;

  unsigned short height = 0;  // pixels; bands are stacked from y = 0 in list order
  unsigned short count = 0;   // boundaries in use, always even; 0: the whole band is dirty
  unsigned short boundaries[kMaxBoundaries] = {};
  DirtyRow* next = nullptr;
};

class DirtyManager {
 public:
  DirtyManager(unsigned short width, unsigned short height);
  ~DirtyManager();
  DirtyManager(const DirtyManager&) = delete;
  DirtyManager& operator=(const DirtyManager&) = delete;

  // Marks r dirty (clamped to the scene; empty and off-scene rectangles add nothing).
  void Add(const DirtyRect& r);
  // Marks the whole scene dirty.
  void Fill();
  // True when r touches `clip` and touches something dirty (coarse: the dirty part need not lie
  // inside clip).
  bool Check(const DirtyRect& r, const DirtyRect& clip) const;
  // Hands every dirty piece of r to the handler (r itself once when the whole scene is dirty).
  void Handle(const DirtyRect& r, IDirtyRectHandler* handler) const;
  // Nothing dirty any more; split bands go to the spare list.
  void Clear();
  // Makes dirty every clean run that lies between two dirty runs of its band and covers fewer than
  // `area` pixels: one larger piece costs less to clear and copy than two calls of the engine.
  void Bridge(unsigned int area);

  bool IsFilled() const { return filled_; }
  const DirtyRow* GetFirstRow() const { return bands_; }
  // Bands allocated since construction (the spare list serves every later split).
  unsigned int GetRowAllocations() const { return allocations_; }

 private:
  // A band from the spare list (or a new one) with row's count and boundaries; null when none can
  // be had.
  DirtyRow* CloneRow(const DirtyRow* row);
  static void Merge(DirtyRow* row, unsigned short x1, unsigned short x2);
  static void FreeList(DirtyRow* row);

  DirtyRow* bands_ = nullptr;
  DirtyRow* spare_ = nullptr;
  unsigned short width_, height_;
  bool filled_ = false;
  unsigned int allocations_ = 0;
};

}  // namespace peloxx
