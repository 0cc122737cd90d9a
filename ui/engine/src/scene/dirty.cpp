// The dirty-rectangle manager: bands of x boundaries, split where rectangles begin and end.
#include "pelo/dirty.h"

#include <algorithm>
#include <new>

namespace peloxx {

namespace {

// The band's dirty runs, left to right: [0, b0), [b1, b2), ..., [b(n-1), width).
template <class F>
void ForEachDirtyRun(const DirtyRow* row, unsigned short width, F visit) {
  // A cleared band {0, width} yields [0, 0) and [width, width), both empty, so visitors must skip
  // empty runs. A count of 0 yields [0, width), the whole band. The visitor returns false to stop
  // early.
  const int n = row->count;
  for (int k = 0; k <= n; k += 2) {
    const int start = k == 0 ? 0 : row->boundaries[k - 1];
    const int end = k < n ? row->boundaries[k] : width;
    if (!visit(start, end)) return;
  }
}

}  // namespace

// The bands run from top to bottom and their heights add up to height_. Within a band the
// boundaries come in pairs, each pair a clean run [b0, b1), and what lies between the pairs is
// dirty; so the count is even, and 0 means wholly dirty.
DirtyManager::DirtyManager(unsigned short width, unsigned short height) : width_(width), height_(height) {
  bands_ = new (std::nothrow) DirtyRow;
  if (!bands_) {
    filled_ = true;  // without a band the whole scene counts as dirty, always
    return;
  }
  // Counts bands taken from the heap; reused spare bands do not add to it.
  allocations_++;
  Clear();
}

DirtyManager::~DirtyManager() {
  FreeList(bands_);
  FreeList(spare_);
}

void DirtyManager::FreeList(DirtyRow* row) {
  while (row) {
    DirtyRow* next = row->next;
    delete row;
    row = next;
  }
}

void DirtyManager::Fill() { filled_ = true; }

void DirtyManager::Clear() {
  // Without a band filled_ must stay true, so nothing is reset.
  if (!bands_) return;
  // The first band stays to cover the whole height; the others go to the spare list, from which
  // the splits of later updates are served without new allocations.
  if (bands_->next) {
    DirtyRow* last = bands_->next;
    while (last->next) last = last->next;
    last->next = spare_;
    spare_ = bands_->next;
  }
  bands_->next = nullptr;
  bands_->height = height_;
  bands_->count = 2;
  bands_->boundaries[0] = 0;
  bands_->boundaries[1] = width_;
  filled_ = false;
}

// Copies the runs only; the caller must set height and link the copy in. Null means that neither a
// spare band nor memory was left.
DirtyRow* DirtyManager::CloneRow(const DirtyRow* row) {
  DirtyRow* copy = spare_;
  if (copy) {
    spare_ = copy->next;
  } else {
    copy = new (std::nothrow) DirtyRow;
    if (!copy) return nullptr;
    allocations_++;
  }
  copy->count = row->count;
  std::copy(row->boundaries, row->boundaries + row->count, copy->boundaries);
  copy->next = nullptr;
  return copy;
}

// Makes [x1, x2) dirty by dropping the boundaries inside it and adding its ends where they fall in
// clean runs. In {0, 100}, adding [10, 20) gives {0, 10, 20, 100}; adding [15, 30) to that drops
// 20, inserts 30 and gives {0, 10, 30, 100}.
void DirtyManager::Merge(DirtyRow* row, unsigned short x1, unsigned short x2) {
  const int n = row->count;
  unsigned short* b = row->boundaries;
  int i = 0;
  while (i < n && b[i] < x1) i++;
  int j = i;
  while (j < n && b[j] < x2) j++;
  unsigned short insert[2];
  int inserted = 0;
  if (i % 2 == 1) insert[inserted++] = x1;  // x1 ends the clean run it falls in
  if (j % 2 == 1) insert[inserted++] = x2;  // x2 starts the clean run it falls in
  const int total = n - (j - i) + inserted;
  if (total >= DirtyRow::kMaxBoundaries) {
    row->count = 0;  // too many runs to record: the whole band is dirty
    return;
  }
  // The tail is set aside first, because inserting can overwrite boundaries that have yet to move.
  unsigned short rest[DirtyRow::kMaxBoundaries];
  const int tail = n - j;
  std::copy(b + j, b + n, rest);
  for (int k = 0; k < inserted; k++) b[i + k] = insert[k];
  std::copy(rest, rest + tail, b + i + inserted);
  row->count = static_cast<unsigned short>(total);
}

// Splits bands so that the rectangle's top and bottom fall on band edges, then merges its x range
// into the bands between. For one band of 0 to 100 and a rectangle from y 20 to 50, the bands
// become 20, 30 and 50 high, and only the middle one changes.
void DirtyManager::Add(const DirtyRect& r) {
  if (filled_ || !bands_) return;
  const int x1 = std::max<int>(r.x1, 0), y1 = std::max<int>(r.y1, 0);
  const int x2 = std::min<int>(r.x2, width_), y2 = std::min<int>(r.y2, height_);
  if (x1 >= x2 || y1 >= y2) return;

  int y = 0;
  for (DirtyRow* row = bands_; row && y < y2; row = row->next) {
    int end = y + row->height;
    // A wholly dirty band cannot get dirtier, so it is neither split nor merged.
    if (row->count != 0 && y1 < end) {
      if (y < y1) {
        // Split at y1 and go on with the lower part.
        DirtyRow* lower = CloneRow(row);
        if (!lower) {
          // Without memory for the split the whole band turns dirty: more is repainted, but
          // nothing is missed.
          row->count = 0;
          y = end;
          continue;
        }
        lower->height = static_cast<unsigned short>(end - y1);
        lower->next = row->next;
        row->height = static_cast<unsigned short>(y1 - y);
        row->next = lower;
        row = lower;
        y = y1;
      }
      if (end > y2) {
        DirtyRow* below = CloneRow(row);
        if (!below) {
          row->count = 0;
          y = end;
          continue;
        }
        below->height = static_cast<unsigned short>(end - y2);
        below->next = row->next;
        row->height = static_cast<unsigned short>(y2 - y);
        row->next = below;
        end = y2;
      }
      Merge(row, static_cast<unsigned short>(x1), static_cast<unsigned short>(x2));
    }
    y = end;
  }
}

void DirtyManager::Bridge(unsigned int area) {
  if (filled_ || !bands_) return;
  for (DirtyRow* row = bands_; row; row = row->next) {
    if (row->count == 0) continue;
    unsigned short* b = row->boundaries;
    int kept = 0;
    for (int k = 0; k < row->count; k += 2) {
      const unsigned short start = b[k], end = b[k + 1];
      const bool dirtyBefore = start > 0;
      const bool dirtyAfter = end < width_;
      // Dropping the pair joins its two dirty neighbours. With an area of 4096, a gap 40 wide in a
      // band 100 high (4000) goes and one 41 wide (4100) stays. Clean runs at the left or right
      // edge stay whatever their size.
      if (dirtyBefore && dirtyAfter && static_cast<unsigned int>(end - start) * row->height < area) continue;
      // Packing in place works because kept never passes k, and the pair was read beforehand.
      b[kept++] = start;
      b[kept++] = end;
    }
    // No clean run left: the band is wholly dirty.
    row->count = static_cast<unsigned short>(kept);
  }
}

// Tells whether r meets clip and has a dirty pixel anywhere in it; that pixel may lie outside
// clip. Rectangles that only share an edge do not meet.
bool DirtyManager::Check(const DirtyRect& r, const DirtyRect& clip) const {
  const bool touches = clip.y1 < r.y2 && r.y1 < clip.y2 && clip.x1 < r.x2 && r.x1 < clip.x2;
  if (!touches) return false;
  if (filled_ || !bands_) return true;
  int y = 0;
  for (const DirtyRow* row = bands_; row && y < r.y2; row = row->next) {
    const int end = y + row->height;
    if (r.y1 < end) {
      if (row->count == 0) return true;
      bool hit = false;
      ForEachDirtyRun(row, width_, [&](int start, int stop) {
        if (start >= r.x2) return false;
        if (start < stop && r.x1 < stop) {
          hit = true;
          return false;
        }
        return true;
      });
      if (hit) return true;
    }
    y = end;
  }
  return false;
}

// Passes the dirty parts of r on band by band from the top and from left to right, so a dirty area
// that spans several bands arrives in several pieces. The handler runs in the middle of the walk
// and must not add to this manager or clear it.
void DirtyManager::Handle(const DirtyRect& r, IDirtyRectHandler* handler) const {
  if (!handler || r.IsEmpty()) return;
  if (filled_ || !bands_) {
    handler->HandleRect(r);
    return;
  }
  int y = 0;
  for (const DirtyRow* row = bands_; row && y < r.y2; row = row->next) {
    const int end = y + row->height;
    if (r.y1 < end) {
      DirtyRect piece;
      piece.y1 = static_cast<short>(std::max<int>(y, r.y1));
      piece.y2 = static_cast<short>(std::min<int>(end, r.y2));
      if (piece.y1 < piece.y2) {
        // A wholly dirty band needs no cut at run edges: the piece keeps r's full width.
        if (row->count == 0) {
          piece.x1 = r.x1;
          piece.x2 = r.x2;
          handler->HandleRect(piece);
        } else {
          ForEachDirtyRun(row, width_, [&](int start, int stop) {
            if (start >= r.x2) return false;
            if (start < stop && r.x1 < stop) {
              piece.x1 = static_cast<short>(std::max<int>(start, r.x1));
              piece.x2 = static_cast<short>(std::min<int>(stop, r.x2));
              handler->HandleRect(piece);
            }
            return true;
          });
        }
      }
    }
    y = end;
  }
}

}  // namespace peloxx
