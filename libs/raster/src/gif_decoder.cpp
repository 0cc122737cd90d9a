// The GIF decoder (format 3) and animation player. giflib does the LZW decoding; the decoder keeps
// its own canvas of the logical screen: the shown frame F and the base frame B that the next frame
// is drawn over (transparency and the GIF89a disposal methods), draws F through the image cache and
// the row output after every frame, waits the frame's delay and plays passes by the slide-show mode.
// A picture of one frame over the whole screen keeps the frame's colour indices in place of F.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gif_compat.h"
#include "platform/clock.h"
#include "raster/format_decoders.h"
#include "raster/image_scale.h"
#include "raster_internal.h"

namespace {

const char kSrc[] = "Src/gif_decoder";

const int InterlacedOffset[4] = {0, 4, 2, 1};
const int InterlacedJumps[4] = {8, 8, 4, 2};

constexpr int kGraphicControl = 249, kApplication = 255, kComment = 254, kPlainText = 1;

struct GIFDecoderHandle_t {
  GifFileType* gif;
  uint8_t* m_pBits;          // F then B, each SHeight rows of CanvasRowBytes
  uint8_t* shown;            // F: in m_pBits
  uint8_t* base;             // B: in m_pBits
  bool backgroundPending;    // F stands for the background but has not been written yet
  uint32_t background;       // the request's colour, which a screen starts in
  uint32_t fillTransparent;  // disposal fill of a frame with a transparent index
  uint32_t fillOther;        // disposal fill otherwise
  int m_iImageTotal;
  int framesDecoded;
  int frameDrawn;
  uint32_t loopCount;  // the file's loop count - 1 (0 when none; endless gives 0xFFFFFFFF)
  // canvas geometry (rowBytes apart in F and B) and the line the GIF library delivers indices into
  int screenWidth, screenHeight;
  size_t rowBytes;
  uint8_t* line;
  size_t lineSize;
  // Rows [dirtyTop, dirtyEnd) where F may differ from B, B holding the base there. Rows
  // [syncTop, syncEnd) where B may not have been brought up to F, F holding the base there. The
  // two never both have rows; F equals B everywhere else.
  int dirtyTop, dirtyEnd;
  int syncTop, syncEnd;
  // A picture of one frame over the whole screen without a transparent index keeps the frame's
  // colour indices (a byte a pixel) and its colours in place of F: its rows become blue, green,
  // red only as they are drawn, straight into the image cache, so neither a canvas of three bytes
  // a pixel nor its copy into the cache is written, and F's memory is never touched (fresh memory
  // costs a fault a page). Rows the frame did not reach (damage) show the background.
  bool indexed;
  uint8_t* indices;
  bool indexedInterlaced;
  int indexedRows;       // rows read whole, in the data's order
  uint8_t* indexedRow;   // a row of the screen, three bytes a pixel, where the cache does not take it
  raster::ColourTable indexedColours;
  // The file's first frame covers the screen exactly without a transparent index (GetGIFFrames):
  // a picture of that one frame takes its indices in place of the canvas, m_pBits staying null.
  bool firstFrameWhole;
};

GIFDecoderHandle_t* Record(ImageHandle* handle) {
  return handle && handle->image ? static_cast<GIFDecoderHandle_t*>(handle->image->decoderData) : nullptr;
}

uint8_t* FrameF(GIFDecoderHandle_t* h) { return h->shown; }
uint8_t* FrameB(GIFDecoderHandle_t* h) { return h->base; }

size_t CanvasRowBytes(int width) { return (3 * (size_t(width) + 1)) & ~size_t(3); }

// The indices of a picture kept as its colour indices and its drawn row: both, or neither.
bool ReserveIndices(GIFDecoderHandle_t* h) {
  if (h->indices) return true;
  h->indices = static_cast<uint8_t*>(std::malloc(size_t(h->screenWidth) * size_t(h->screenHeight)));
  h->indexedRow = static_cast<uint8_t*>(std::malloc(3 * size_t(h->screenWidth)));
  if (!h->indices || !h->indexedRow) {
    std::free(h->indices);
    std::free(h->indexedRow);
    h->indices = h->indexedRow = nullptr;
  }
  return h->indices != nullptr;
}

// F and B both in the decoder's own memory.
void UseOwnCanvas(GIFDecoderHandle_t* h) {
  h->rowBytes = CanvasRowBytes(h->screenWidth);
  h->shown = h->m_pBits;
  h->base = h->m_pBits + h->rowBytes * size_t(h->screenHeight);
}

// A canvas of several megabytes is fresh memory that the background fill writes whole at once:
// asked for in large pages it costs a few faults instead of one per 4 KiB page (a 12-megapixel
// screen's 9,000 took most of the decode's time in a virtual machine). Only advice: without large
// pages nothing changes.
void AskLargePages(void* at, uint64_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uint64_t kWorthIt = 4u << 20;
  if (bytes < kWorthIt) return;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (uintptr_t(at) + page - 1) & ~(page - 1);
  const uintptr_t to = (uintptr_t(at) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)at;
  (void)bytes;
#endif
}

// MallocGIFMem: two frames of the logical screen (the line is kept apart, sized per frame), within
// the free memory.
uint64_t CanvasBytes(const GIFDecoderHandle_t* h) {
  return 2 * uint64_t(CanvasRowBytes(h->screenWidth)) * uint64_t(h->screenHeight);
}
bool ReserveCanvas(GIFDecoderHandle_t* h) {
  const uint64_t bytes = CanvasBytes(h);
  if (raster::FitsFreeMemory(bytes)) h->m_pBits = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  if (!h->m_pBits) return false;
  AskLargePages(h->m_pBits, bytes);
  UseOwnCanvas(h);
  return true;
}

// The line buffer holds at least one frame row (frames may be wider than the screen).
bool EnsureLine(GIFDecoderHandle_t* h, int width) {
  const size_t need = width > 0 ? size_t(width) : 1;
  if (h->line && h->lineSize >= need) return true;
  void* line = std::realloc(h->line, need);
  if (!line) return false;
  h->line = static_cast<uint8_t*>(line);
  h->lineSize = need;
  return true;
}

void FillPixel(uint8_t* p, uint32_t colour) {
  p[0] = static_cast<uint8_t>(colour >> 16);
  p[1] = static_cast<uint8_t>(colour >> 8);
  p[2] = static_cast<uint8_t>(colour);
}

// Fills the part of a frame (F or B) that a rectangle covers on the screen.
void FillRect(GIFDecoderHandle_t* h, uint8_t* frame, int left, int top, int width, int height, uint32_t colour) {
  const int x0 = left < 0 ? 0 : left, y0 = top < 0 ? 0 : top;
  const int64_t x1 = std::min<int64_t>(int64_t(left) + width, h->screenWidth);
  const int64_t y1 = std::min<int64_t>(int64_t(top) + height, h->screenHeight);
  if (y0 >= y1 || x0 >= x1) return;
  // The first row pixel by pixel, the others copied from it.
  uint8_t* first = frame + h->rowBytes * size_t(y0) + 3 * size_t(x0);
  const size_t bytes = 3 * size_t(x1 - x0);
  for (uint8_t* p = first; p < first + bytes; p += 3) FillPixel(p, colour);
  for (int64_t y = y0 + 1; y < y1; y++) std::memcpy(frame + h->rowBytes * size_t(y) + 3 * size_t(x0), first, bytes);
}

// Writes the background that F has stood for since the screen was opened.
void WritePendingBackground(GIFDecoderHandle_t* h) {
  if (!h->backgroundPending) return;
  h->backgroundPending = false;
  FillRect(h, FrameF(h), 0, 0, h->screenWidth, h->screenHeight, h->background);
}

// Brings B up to F on the rows it was left behind on.
void SyncBase(GIFDecoderHandle_t* h) {
  if (h->syncEnd > h->syncTop) {
    if (h->backgroundPending) {
      FillRect(h, FrameB(h), 0, h->syncTop, h->screenWidth, h->syncEnd - h->syncTop, h->background);
    } else {
      const size_t at = h->rowBytes * size_t(h->syncTop);
      std::memcpy(FrameB(h) + at, FrameF(h) + at, h->rowBytes * size_t(h->syncEnd - h->syncTop));
    }
  }
  h->syncTop = h->syncEnd = 0;
}

void CloseGIF(GIFDecoderHandle_t* h) {
  if (!h->gif) return;
  if (gifcompat::DGifCloseFile(h->gif) != GIF_OK) {
    RASTER_LOG(kSrc, 0, "DGifCloseFile error=%d\n", gifcompat::GifLastError());
  }
  h->gif = nullptr;
}

// Reads (and drops) the remaining sub-blocks of an extension: 0, or -3.
int DrainExtension(GIFDecoderHandle_t* h, GifByteType* ext) {
  while (ext) {
    if (DGifGetExtensionNext(h->gif, &ext) != GIF_OK) {
      RASTER_LOG(kSrc, 0, "DGifGetExtensionNext error=%d\n", gifcompat::GifLastError(h->gif));
      return -3;
    }
  }
  return 0;
}

// Calls `take` with a frame's rows in the order its data holds them (interlace order when
// interlaced) while it returns true: the number of rows it took.
template <typename Take>
int ForFrameRows(bool interlaced, int height, Take take) {
  int taken = 0;
  if (interlaced) {
    for (int pass = 0; pass < 4; pass++) {
      for (int row = InterlacedOffset[pass]; row < height; row += InterlacedJumps[pass], taken++) {
        if (!take(row)) return taken;
      }
    }
  } else {
    for (int row = 0; row < height; row++, taken++) {
      if (!take(row)) return taken;
    }
  }
  return taken;
}

// Where a frame's row comes in its data: its own number, or its place in the interlace passes.
int DataPosition(bool interlaced, int height, int row) {
  if (!interlaced) return row;
  int before = 0;
  for (int pass = 0; pass < 4; pass++) {
    const int offset = InterlacedOffset[pass], jump = InterlacedJumps[pass];
    if (row >= offset && (row - offset) % jump == 0) return before + (row - offset) / jump;
    before += height > offset ? (height - offset + jump - 1) / jump : 0;
  }
  return before;
}

// Reads a frame's lines; `put` takes each line and its row. `*rowsRead` tells how many lines in
// the data's order were read whole, also when damage stops the reading (false). With `rows`, each
// line is read into its row there (a frame's width apart) instead of the decoder's line.
template <typename Put>
bool ReadFrameLines(GIFDecoderHandle_t* h, Put put, int* rowsRead, uint8_t* rows = nullptr) {
  const GifImageDesc& d = h->gif->Image;
  *rowsRead = 0;
  if (!EnsureLine(h, d.Width)) return false;
  bool ok = true;
  *rowsRead = ForFrameRows(d.Interlace, d.Height, [&](int row) {
    uint8_t* line = rows ? rows + size_t(d.Width) * size_t(row) : h->line;
    if (DGifGetLine(h->gif, line, d.Width) != GIF_OK) {
      RASTER_LOG(kSrc, 0, "DGifGetLine error=%d\n", gifcompat::GifLastError(h->gif));
      ok = false;
      return false;
    }
    put(row);
    return true;
  });
  return ok;
}

// Passes over a frame's compressed data block by block without decompressing it.
bool SkipFrameCodes(GIFDecoderHandle_t* h) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(h->gif, &code_size, &block) != GIF_OK) {
    RASTER_LOG(kSrc, 0, "DGifGetLine error=%d\n", gifcompat::GifLastError(h->gif));
    return false;
  }
  while (block) {
    if (DGifGetCodeNext(h->gif, &block) != GIF_OK) {
      RASTER_LOG(kSrc, 0, "DGifGetLine error=%d\n", gifcompat::GifLastError(h->gif));
      return false;
    }
  }
  return true;
}

// Counts the frames of the file (those counted before a damage stand). The frames' data is passed
// over, not decoded: the player decodes each frame once.
int GetGIFFrames(Image* image, GIFDecoderHandle_t* h) {
  GifFileType* gif = gifcompat::DGifOpenFileName(image->fileName);
  if (!gif) {
    gifcompat::PrintGifError();
    return 0;
  }
  h->gif = gif;
  h->screenWidth = gif->SWidth;
  h->screenHeight = gif->SHeight;
  int frames = 0;
  bool more = true;
  bool transparent = false;  // a graphic control before the first frame names a transparent index
  h->firstFrameWhole = false;
  while (more) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      RASTER_LOG(kSrc, 0, "ERROR while Get Record Type.\n");
      break;
    }
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif) != GIF_OK) {
          gifcompat::PrintGifError(gif);
          more = false;
          break;
        }
        if (frames == 0) {
          const GifImageDesc& d = gif->Image;
          h->firstFrameWhole = !transparent && d.Left == 0 && d.Top == 0 && d.Width == h->screenWidth &&
                               d.Height == h->screenHeight;
        }
        frames++;
        more = SkipFrameCodes(h);
        break;
      case EXTENSION_RECORD_TYPE: {
        int code;
        GifByteType* ext;
        if (DGifGetExtension(gif, &code, &ext) != GIF_OK) {
          gifcompat::PrintGifError(gif);
          more = false;
          break;
        }
        if (code == kGraphicControl && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = true;
        if (DrainExtension(h, ext) != 0) {
          gifcompat::PrintGifError(gif);
          more = false;
        }
        break;
      }
      default:  // terminator, or nothing sensible
        more = false;
        break;
    }
  }
  CloseGIF(h);
  return frames;
}

int OpenGIF(Image* image, GIFDecoderHandle_t* h) {
  if (!image) {
    RASTER_LOG(kSrc, 0, "Invalid Parameters!\n");
    return -1;
  }
  if (!h || (!h->m_pBits && !h->indices)) {
    RASTER_LOG(kSrc, 0, "Invalid image fields!\n");
    return -1;
  }
  CloseGIF(h);
  h->gif = gifcompat::DGifOpenFileName(image->fileName);
  if (!h->gif) {
    gifcompat::PrintGifError();
    return -1;
  }
  // The canvas was made for this screen; a file that changed since is refused.
  if (h->gif->SWidth != h->screenWidth || h->gif->SHeight != h->screenHeight) {
    RASTER_LOG(kSrc, 0, "Invalid image fields!\n");
    CloseGIF(h);
    return -1;
  }
  h->framesDecoded = 0;
  h->loopCount = 0;
  h->indexed = false;
  h->background = h->fillTransparent = h->fillOther = image->background;
  // The screen starts in the background, written into F only where the first frame leaves it in
  // sight (WritePendingBackground), and into B only when a frame needs it (SyncBase).
  h->backgroundPending = true;
  h->dirtyTop = h->dirtyEnd = 0;
  h->syncTop = 0;
  h->syncEnd = h->screenHeight;
  const ColorMapObject* map = h->gif->SColorMap;
  if (map && map->Colors && h->gif->SBackGroundColor >= 0 && h->gif->SBackGroundColor < map->ColorCount) {
    const GifColorType& c = map->Colors[h->gif->SBackGroundColor];
    h->fillOther = uint32_t(c.Red) | uint32_t(c.Green) << 8 | uint32_t(c.Blue) << 16;
  }
  return 0;
}

// Composes the next frame: its display time in ms (> 0), 0 at the end of the file, or < 0.
int NextFrame(GIFDecoderHandle_t* h) {
  if (!h->gif) return 0;
  int disposal = 0, transparent = -1, delay = 0;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(h->gif, &type) != GIF_OK) {
      RASTER_LOG(kSrc, 0, "ERROR while Get Record Type.\n");
      return 0;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      if (DGifGetExtension(h->gif, &code, &ext) != GIF_OK) {
        RASTER_LOG(kSrc, 0, "DGifGetExtension error=%d\n", gifcompat::GifLastError(h->gif));
        return -2;
      }
      if (code == kGraphicControl) {
        if (!ext) {
          RASTER_ASSERT_LINE(kSrc, "pExtension");
        } else {
          if (ext[0] != 4) RASTER_ASSERT_LINE(kSrc, "pExtension[0] == 4");
          if (ext[0] >= 4) {
            const int flags = ext[1];
            if (flags & 1) transparent = ext[4];
            delay = ext[2] | ext[3] << 8;
            disposal = (flags >> 2) & 7;
          }
        }
      } else if (code == kApplication) {
        if (ext && ext[0] == 11 && std::memcmp(ext + 1, "NETSCAPE2.", 10) == 0) {
          if (DGifGetExtensionNext(h->gif, &ext) != GIF_OK) {
            RASTER_LOG(kSrc, 0, "DGifGetExtensionNext error=%d\n", gifcompat::GifLastError(h->gif));
            return -3;
          }
          if (ext && ext[0] == 3 && (ext[1] & 7) == 1) h->loopCount = uint32_t(ext[2] | ext[3] << 8) - 1u;
        }
      } else if (code != kComment && code != kPlainText) {
        RASTER_LOG(kSrc, 0, "pExtension record of unknown type\n");
      }
      const int drained = DrainExtension(h, ext);
      if (drained != 0) return drained;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return 0;  // terminator

    if (DGifGetImageDesc(h->gif) != GIF_OK) {
      gifcompat::PrintGifError(h->gif);
      return -1;
    }
    h->framesDecoded++;
    const GifImageDesc d = h->gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : h->gif->SColorMap;
    // A frame over the whole screen without a transparent index hides all of the background.
    const bool covers = transparent < 0 && d.Left <= 0 && d.Top <= 0 &&
                        int64_t(d.Left) + d.Width >= h->screenWidth && int64_t(d.Top) + d.Height >= h->screenHeight;
    const bool backgroundUnder = h->backgroundPending && covers;
    bool indexed = backgroundUnder && h->m_iImageTotal == 1 && d.Left == 0 && d.Top == 0 &&
                   d.Width == h->screenWidth && d.Height == h->screenHeight;
    indexed = indexed && ReserveIndices(h);
    // A frame the open did not find (the file changed since) is drawn on a canvas made now.
    const bool canvas = h->m_pBits != nullptr || (!indexed && ReserveCanvas(h));
    if (!canvas && !indexed) {
      RASTER_LOG(kSrc, 0, "Fail to malloc for GIF m_pBits!\n");
      CloseGIF(h);
      return -1;
    }
    uint8_t* f = FrameF(h);
    // F becomes B again; only the rows where the two may differ are copied.
    if (h->dirtyEnd > h->dirtyTop) {
      const size_t at = h->rowBytes * size_t(h->dirtyTop);
      std::memcpy(f + at, FrameB(h) + at, h->rowBytes * size_t(h->dirtyEnd - h->dirtyTop));
    }
    const int frameTop = int(std::clamp<int64_t>(d.Top, 0, h->screenHeight));
    const int frameEnd = int(std::clamp<int64_t>(int64_t(d.Top) + d.Height, 0, h->screenHeight));
    // B must hold the base before a frame disposed of to the background or to what was there
    // before it; a frame that stays becomes the base itself, and B may stay behind F. (A picture
    // without a canvas is one frame: nothing is drawn over it, so it has no base to keep.)
    const bool keeps = disposal != 2 && disposal != 3;
    if (!keeps && canvas) SyncBase(h);
    if (!backgroundUnder) WritePendingBackground(h);
    // The frame draws only inside its rows, so F and B differ at most there.
    h->dirtyTop = frameTop;
    h->dirtyEnd = frameEnd;
    // The frame's colours by index (black past the colour map), and the frame's columns on the
    // screen.
    raster::ColourTable colours = {};
    if (map && map->Colors) {
      for (int i = 0; i < 256 && i < map->ColorCount; i++) {
        colours.Set(i, map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red);
      }
    }
    const int first = int(std::clamp<int64_t>(-int64_t(d.Left), 0, std::max(d.Width, 0)));
    const int end = int(std::clamp<int64_t>(int64_t(h->screenWidth) - d.Left, first, std::max(d.Width, 0)));
    int rowsRead = 0;
    const bool ok = ReadFrameLines(
        h,
        [&](int row) {
      const int64_t y = int64_t(d.Top) + row;
      if (y < 0 || y >= h->screenHeight) return;  // outside the screen
      if (indexed) return;  // read in place
      uint8_t* p = f + h->rowBytes * size_t(y) + 3 * size_t(int64_t(d.Left) + first);
      const uint8_t* line = h->line;
      if (transparent < 0) {
        if (end > first) raster::LookUpColourRow(line + first, end - first, colours, p);
      } else {
        for (int i = first; i < end; i++, p += 3) {
          if (line[i] != transparent) std::memcpy(p, colours.words[line[i]], 3);
        }
      }
        },
        &rowsRead, indexed ? h->indices : nullptr);
    if (indexed) {
      h->backgroundPending = false;
      h->indexed = true;
      h->indexedInterlaced = d.Interlace;
      h->indexedRows = rowsRead;
      h->indexedColours = colours;
    } else if (backgroundUnder) {
      // The rows the frame did not reach before damage show the background.
      h->backgroundPending = false;
      int index = 0;
      ForFrameRows(d.Interlace, d.Height, [&](int row) {
        if (index++ >= rowsRead) FillRect(h, f, 0, d.Top + row, h->screenWidth, 1, h->background);
        return true;
      });
    }
    if (!ok) {
      // A frame cut short by damage is shown as far as it was drawn and ends the file's frames
      // (B may not hold what was under it, so no later frame may be drawn over it).
      CloseGIF(h);
      return -1;
    }
    if (disposal == 2 && canvas) {
      FillRect(h, FrameB(h), d.Left, d.Top, d.Width, d.Height, transparent >= 0 ? h->fillTransparent : h->fillOther);
    } else if (keeps) {
      // B becomes F on the frame's rows when a later frame needs it.
      if (frameEnd > frameTop) {
        if (h->syncEnd > h->syncTop) {
          h->syncTop = std::min(h->syncTop, frameTop);
          h->syncEnd = std::max(h->syncEnd, frameEnd);
        } else {
          h->syncTop = frameTop;
          h->syncEnd = frameEnd;
        }
      }
      h->dirtyTop = h->dirtyEnd = 0;
    }
    if (delay > 0) return 10 * delay;
    if (h->framesDecoded < h->m_iImageTotal) return 100;
    // The last frame without a delay: read on to the end of the file.
    disposal = 0;
  }
}

// Draws (and caches) an indexed picture's rows, each made where the cache keeps it, or in the
// decoder's own row.
void DrawIndexed(GIFDecoderHandle_t* h, Image* image, uint32_t* output, gfxShowRowFunc showRow) {
  const int width = h->screenWidth, height = h->screenHeight;
  int row_count = 0;
  for (int y = 0; y < height; y++) {
    uint8_t* slot = image->pImageCache ? ImageCacheRow(image, width, y) : nullptr;
    uint8_t* pixels = slot ? slot : h->indexedRow;
    if (DataPosition(h->indexedInterlaced, height, y) < h->indexedRows) {
      raster::LookUpColourRow(h->indices + size_t(width) * size_t(y), width, h->indexedColours, pixels);
    } else {
      for (int x = 0; x < width; x++) FillPixel(pixels + 3 * size_t(x), h->background);
    }
    if (image->pImageCache && CacheImage(image, pixels, image->width, y) != 0) {
      RASTER_LOG(kSrc, 0, "Cannot cache image!\n");
    }
    corv_show_scanline(y, 0, 0, image->width, image->height, image, &row_count, output, pixels, showRow);
  }
}

void DrawGIF(int time, Image* image, uint32_t* output, gfxShowRowFunc showRow) {
  GIFDecoderHandle_t* h = image ? static_cast<GIFDecoderHandle_t*>(image->decoderData) : nullptr;
  if (!h) {
    RASTER_LOG(kSrc, 0, "gif handle NULL.\n");
    return;
  }
  RASTER_LOG(kSrc, 3, "gif: p_handle->m_iImageTota: %d\n", h->m_iImageTotal);
  if (!h->m_pBits && !h->indexed) {
    // No frame was read into a picture without a canvas: the background, as its indices with no
    // row read.
    h->indexedRows = 0;
    h->indexedInterlaced = false;
    h->indexed = true;
    h->backgroundPending = false;
  }
  WritePendingBackground(h);  // no frame was drawn over it
  if (h->indexed) {
    DrawIndexed(h, image, output, showRow);
  } else {
    int row_count = 0;
    for (int y = 0; y < h->screenHeight; y++) {
      const uint8_t* row = FrameF(h) + h->rowBytes * size_t(y);
      if (image->pImageCache && CacheImage(image, row, image->width, y) != 0) {
        RASTER_LOG(kSrc, 0, "Cannot cache image!\n");
      }
      corv_show_scanline(y, 0, 0, image->width, image->height, image, &row_count, output, row, showRow);
    }
  }
  h->frameDrawn = 1;
  if (time > 0) plat::GetClock().SleepMs(static_cast<uint64_t>(time));
}

void read_gif_file_showrow_cb(Image* image, GIFDecoderHandle_t* h, gfxShowRowFunc showRow) {
  uint32_t* output = static_cast<uint32_t*>(std::malloc(ImageOutputRowBytes(image->dispAttr, image->dispWidth)));
  if (!output) {
    RASTER_LOG(kSrc, 0, "Failed to allocate memory for output!\n");
    return;
  }
  if (h->m_iImageTotal < 2) {
    DrawGIF(NextFrame(h), image, output, showRow);
    std::free(output);
    return;
  }
  raster::ClearCancel();
  int passes = 0;
  for (;;) {
    bool drew = false;
    bool stop = false;
    for (;;) {
      const int mode = ImageSlideDisplayMode();
      if ((mode == 0 || mode == 2) && raster::CancelRequested()) {
        std::printf(" MODE 0: decode all frames, gif loop infinitely until canceled by app!\n");
        stop = true;
        break;
      }
      if (mode == 1 && h->frameDrawn) {
        std::printf(" MODE 1: decode 1 frame, then return!\n");
        stop = true;
        break;
      }
      const int t = NextFrame(h);
      if (t < 1) break;
      DrawGIF(t > 50 ? t : 50, image, output, showRow);
      drew = true;
    }
    if (stop) break;
    passes++;
    if (ImageSlideDisplayMode() == 2) {
      const uint32_t limit = h->loopCount >= 3 ? 2 : h->loopCount;
      if (uint32_t(passes) > limit) {
        std::printf(" MODE 2: decode all frames, loop only definite times!\n");
        break;
      }
    }
    // A pass that drew nothing would only repeat without a pause.
    if (!drew) break;
    CloseGIF(h);
    if (OpenGIF(image, h) != 0) {
      RASTER_LOG(kSrc, 0, "cannot open gif file\n");
      break;
    }
  }
  std::fflush(stdout);
  raster::ClearCancel();
  std::free(output);
}

void FreeRecord(Image* image, GIFDecoderHandle_t* h) {
  CloseGIF(h);
  std::free(h->m_pBits);
  std::free(h->line);
  std::free(h->indexedRow);
  std::free(h->indices);
  std::free(h);
  image->decoderData = nullptr;
}

}  // namespace

extern "C" {

int Corv_GIF_Image_Init(ImageHandle* handle, int /*flag*/) {
  Image* image = handle ? handle->image : nullptr;
  if (!image || !image->fileName) {
    RASTER_LOG(kSrc, 0, "Invalid GIF parametes!\n");
    return -1;
  }
  GIFDecoderHandle_t* h = static_cast<GIFDecoderHandle_t*>(std::calloc(1, sizeof(GIFDecoderHandle_t)));
  if (!h) {
    RASTER_LOG(kSrc, 0, "Fail to malloc for GIF handle!\n");
    return -1;
  }
  image->decoderData = h;
  gifcompat::SetReadProcHandle(&decoder_reader);

  const int frames = GetGIFFrames(image, h);
  bool canvas = false;
  if (frames > 0) {
    // The canvas's size is the limit for every picture; one frame that covers the screen exactly
    // without a transparent index takes only its indices (NextFrame keeps it so) where it can.
    h->rowBytes = CanvasRowBytes(h->screenWidth);
    if (frames == 1 && h->firstFrameWhole && raster::FitsFreeMemory(CanvasBytes(h)) && ReserveIndices(h)) {
      canvas = true;
    } else {
      canvas = ReserveCanvas(h);
    }
    if (!canvas) RASTER_LOG(kSrc, 0, "Fail to malloc for GIF m_pBits!\n");
  }
  if (!canvas) {
    RASTER_LOG(kSrc, 0, "cannot calculate frames of gif file %s", image->fileName);
    FreeRecord(image, h);
    return -1;
  }
  h->m_iImageTotal = frames;
  if (OpenGIF(image, h) != 0) {
    RASTER_LOG(kSrc, 0, "cannot open gif file %s", image->fileName);
    FreeRecord(image, h);
    return -1;
  }
  image->width = h->screenWidth;
  image->height = h->screenHeight;
  image->depth = 8;
  image->storageClass = 2;
  image->hasAlpha = 0;
  return 0;
}

int Corv_GIF_ImageDec_ShowImage(ImageHandle* handle) {
  const gfxShowRowFunc showRow = raster::RegisteredRowFunc(handle, IMAGE_FORMAT_GIF, kSrc);
  if (!showRow) return -1;
  Image* image = handle ? handle->image : nullptr;
  GIFDecoderHandle_t* h = Record(handle);
  if (!h) {
    RASTER_LOG(kSrc, 0, "p_handle NULL.\n");
    return -1;
  }
  read_gif_file_showrow_cb(image, h, showRow);
  return 0;
}

int Corv_GIF_Image_deInit(ImageHandle* handle) {
  GIFDecoderHandle_t* h = Record(handle);
  if (h) FreeRecord(handle->image, h);
  return 0;
}

}  // extern "C"
