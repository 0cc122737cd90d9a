// The text engine: ARIB 8-unit bytes to UCS-2, characters laid out from the active position with
// their size, spacing, colours, ornament, enclosure and repeat, DRCS characters from the stored
// patterns, active-position controls, and presentation: plain, rolled up or scrolled sideways by a
// thread of its own. Works on the text states of aribccdisp.cpp through the graphics layer.
#include <algorithm>
#include <cstring>
#include <system_error>

#include "aribcc_internal.h"

namespace aribcc {

// Stop request of each type: CancelScroll sets it, the scroll thread polls it once after each
// character, and CancelScroll clears it again when that thread has reported its end.
volatile uint8_t g_scroll_cancel[2];

namespace {

// The last run drawn by each type: whether it was split after a non-spacing character, and its
// last character (a non-spacing character shares the cell of the character after it).
struct RunMemory {
  bool split = false;
  uint16_t last = 0;
};
// Kept between calls, so a non-spacing character that ends one run can still share its cell with
// the first character of the next run.
RunMemory g_runs[2];

// Horizontal scroll: the thread's argument record of each type, the cancel flag of each type (the
// exported gis_hscroll_cancel stops every scroll), and the point where the end of a scroll is told.
struct ScrollArgs {
  int type;
  int mode;
  int speed;
};
// Static storage, because the new thread gets a pointer to its record and reads it after
// horizontal_scroll_text may have moved on.
ScrollArgs g_scroll_args[2];
// Signalled after scroll_done is set. A waiter takes Sequence() before it tests scroll_done, so an
// end that falls between the test and the wait is not missed.
plat::WaitPoint g_scroll_point;

// Holds converted characters, not ARIB codes. Byte 0x7E of sets 2 and 9 converts to 0xFFE3 and so
// counts as non-spacing too.
constexpr uint16_t kNonSpacing[] = {0x00B4, 0xFF40, 0x00A8, 0xFF3E, 0xFFE3, 0xFF3F, 0x25EF};

bool NonSpacing(uint16_t c) { return std::find(std::begin(kNonSpacing), std::end(kNonSpacing), c) != std::end(kNonSpacing); }
// Set 13 takes two bytes a character, sets 14 to 28 one. The set less 13 is the index into the
// stored pattern lists.
bool IsDrcsSet(int set) { return set >= 13 && set <= 28; }
uint8_t AlphaOf(CaptionColour c) { return uint8_t(c >> 24); }

// The byte converter's memory between bytes of one run: the first byte of a two-byte character.
struct Pending {
  // -1 means no first byte is held; 0 cannot serve, since a byte masked to seven bits may be 0.
  // Each run starts a new record, so a first byte left at the end of a run is dropped.
  int kanji = -1;
  int drcs = -1;
};

// One byte: its character (0: none, or still waiting for a second byte) and code set. False ends
// the run (a control byte).
bool ConvertByte(const CaptionTextState* s, Pending* pending, uint8_t b, uint16_t* ch, int* set) {
  *ch = 0;
  *set = 0;
  if (b < 0x20) return false;
  // The high bit picks the right or left half, whose value picks one of the four designated sets.
  // An index of 4 or more gives no character and the byte is skipped without ending the run.
  const uint32_t index = b >= 0x80 ? s->gr_set : s->gl_set;
  if (index >= 4) return true;
  *set = int(s->g_sets[index]);
  // Both halves share one code table from here on: 0xB0 and 0x30 are both 0x30.
  const int c = b & 0x7F;
  switch (*set) {
    case 1: {
      if (pending->kanji < 0) {
        pending->kanji = c;
        return true;
      }
      const int first = pending->kanji;
      pending->kanji = -1;
      // The table stores its rows packed: first bytes 0x21-0x28 are rows 0-7, 0x30-0x74 are rows
      // 8-76 and 0x7A-0x7E are rows 77-81. For example 0x30 gives 0x30 - 0x28 = 8. -1 stays for
      // the gaps.
      int row = -1;
      // JIS X 0208 rows 1-8 and 16-84 and the additional symbols of rows 90-94; the rows between
      // hold nothing.
      if (first >= 0x21 && first <= 0x28) row = first - 0x21;
      else if (first >= 0x30 && first <= 0x74) row = first - 0x28;
      else if (first >= 0x7A && first <= 0x7E) row = first - 0x2D;
      // Keeps the column within 0 to 93. The held first byte is already gone, so the byte after a
      // bad pair starts a new character.
      if (c < 0x21 || c > 0x7E) {
        PrintError("arib_unicode_map", "invalide text = %d\n", c);
        return true;
      }
      if (row < 0) return true;
      const int code = (first << 8) | c;
      // Vertical writing takes a down or up triangle for these two codes in place of the table's
      // symbol.
      if (s->direction == 1 && code == 0x7C50) *ch = 0x25BC;
      else if (s->direction == 1 && code == 0x7C51) *ch = 0x25B2;
      else *ch = arib_unicode_map[row][c - 0x21];
      return true;
    }
    case 2:
    // Shifts ASCII to its full-width form, 0x41 to 0xFF21. Codes 0x5C and 0x7E are the yen sign
    // and the overline, which lie outside that shift.
    case 9: *ch = c == 0x7E ? 0xFFE3 : c == 0x5C ? 0xFFE5 : uint16_t(c + 0xFEE0); return true;
    case 3:
    case 10:
    case 4:
    case 11: {
      const bool hiragana = *set == 3 || *set == 10;
      // Below 0x77 the kana follow Unicode order, so an offset is enough: 0x22 becomes U+3042 in
      // hiragana and U+30A2 in katakana. From 0x77 the order differs. The highest code, 0x7F,
      // reads the last of the nine tail entries.
      if (c >= 0x77) {
        // 0x79 is the prolonged sound mark of JIS X 0208 cell 1-28 (U+30FC), not the horizontal bar.
        static const uint16_t kTail[9] = {0, 0, 0x30FC, 0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x25A0};
        // The two iteration marks differ between the scripts, so they are chosen here and the
        // first two entries of the tail table are not read.
        if (c == 0x77) *ch = hiragana ? 0x309D : 0x30FD;
        else if (c == 0x78) *ch = hiragana ? 0x309E : 0x30FE;
        else *ch = kTail[c - 0x77];
      } else {
        *ch = uint16_t(c + (hiragana ? 0x3020 : 0x3080));
      }
      return true;
    }
    // Half-width katakana: 0x31 becomes U+FF71.
    case 12: *ch = uint16_t(c + 0xFF40); return true;
    case 13:
      // Both bytes of a two-byte DRCS code are packed into one value, which draw_drcs splits again
      // to find the pattern.
      if (pending->drcs < 0) {
        pending->drcs = c;
        return true;
      }
      *ch = uint16_t((pending->drcs << 8) | c);
      pending->drcs = -1;
      return true;
    case 5:
    case 6:
    case 7:
    // Characters of these sets are not drawn: the result stays 0, which the callers skip.
    case 8: return true;
    default:
      // One-byte DRCS sets 14 to 28 get high bytes 0xF0 to 0xFE: 14 + 226 is 240, so code 0x21 of
      // set 14 becomes 0xF021. This keeps them apart from ordinary text; draw_drcs uses only the
      // low byte and takes the set from the state. An unknown set gives a space.
      if (IsDrcsSet(*set)) *ch = uint16_t((((*set + 226) & 0xFF) << 8) | c);
      else *ch = 0x0020;
      return true;
  }
}

// Colours, size and ornament come as arguments because a scrolled character carries those it had
// on arrival, not the state's present ones. The state supplies only raster colour, direction and
// dot height.
void HandAttributes(int type, const CaptionTextState* s, uint8_t flash, uint8_t underline, uint8_t ornament,
                    uint8_t size, CaptionColour fg, CaptionColour half_fg, CaptionColour bg, CaptionColour half_bg,
                    CaptionColour edge) {
  ACGSetFGColor(type, fg, flash, 0);
  ACGSetBGColor(type, bg);
  ACGSetMidColor(type, half_fg, half_bg);
  ACGSetEdgeColor(type, edge);
  // A background with zero alpha has no colour to flash against, so the raster colour stands in
  // for it.
  if (flash) ACGSetFlashBGColor(type, fg, AlphaOf(bg) != 0 ? bg : s->raster_colour);
  ACGSetUnderline(type, underline);
  ACGSetOrnament(type, ornament);
  ACGSetPrintDirection(type, int(s->direction));
  ACGSetFontScale(type, size);
  ACGSetFontSize(type, s->dot_height);
}

// Turns the marks left by reset_active_position into a real first line. Horizontally pos_y is the
// bottom edge of the line, so 0 becomes one cell height. Vertically pos_x is the centre of the
// column, so with a window of 960 and a cell of 40 it goes from 960 to 940.
void Normalise(CaptionTextState* s, const Cell& cell) {
  if (s->direction == 0) {
    if (s->pos_y == 0) s->pos_y = uint16_t(cell.height);
  } else if (s->pos_x == s->win_width) {
    s->pos_x = uint16_t(s->win_width - cell.width / 2);
  }
}

// Wraps to the first line after the last. With a window height of 180 and a cell of 60, pos_y runs
// 60, 120, 180, 60. Vertically, with a width of 120 and a cell of 40, pos_x runs 100, 60, 20, 100.
void move_to_next_line(CaptionTextState* s, const Cell& cell) {
  if (s->direction == 0) {
    if (s->pos_y + cell.height > s->win_height) s->pos_y = uint16_t(cell.height);
    else s->pos_y = uint16_t(s->pos_y + cell.height);
  } else if (s->pos_x < cell.width) {
    s->pos_x = uint16_t(s->win_width - cell.width / 2);
  } else {
    s->pos_x = uint16_t(s->pos_x - cell.width);
  }
}

// Reaching the edge exactly already moves to the next line: with a width of 120 and a cell of 40,
// pos_x runs 0, 40, 80, and the next step is 0 on the line below.
void move_forward(CaptionTextState* s, const Cell& cell) {
  if (s->direction == 0) {
    if (s->pos_x + cell.width < s->win_width) {
      s->pos_x = uint16_t(s->pos_x + cell.width);
      return;
    }
    Cell n;  // the line advances by a normal-size cell
    if (!get_char_cell(s, true, &n, 0)) n = cell;
    s->pos_x = 0;
    move_to_next_line(s, n);
  } else {
    if (s->pos_y + cell.height < s->win_height) {
      s->pos_y = uint16_t(s->pos_y + cell.height);
      return;
    }
    s->pos_y = 0;
    move_to_next_line(s, cell);
  }
}

// Moves the window and leaves its size alone; one larger than the screen ends at 0.
void fit_window_to_screen(CaptionTextState* s) {
  if (s->win_x + s->win_width > s->screen_width) s->win_x = uint16_t(std::max(0, s->screen_width - s->win_width));
  if (s->win_y + s->win_height > s->screen_height)
    s->win_y = uint16_t(std::max(0, s->screen_height - s->win_height));
}

void CopyWindow(int type, const CaptionTextState* s, int keyed) {
  ACGShowWindow(type, s->win_x, s->win_y, s->win_width, s->win_height, 0, 0, keyed);
}

// Runs the animation on the screen first, then shifts the window's own content by the same line so
// that both agree. The height is capped at the window's, so a tall cell cannot give a negative
// remainder.
void roll_up_one_line(int type, CaptionTextState* s) {
  Cell cell;
  if (!get_char_cell(s, true, &cell) || cell.height <= 0) return;
  const int h = std::min<int>(cell.height, s->win_height);
  ACGRollupStart(type);
  for (int remaining = h; remaining > 0;) {
    // Two rows a step, with a single row last for an odd height: 60 takes 30 steps, 61 takes 31.
    const int step = remaining == 1 ? 1 : 2;
    ACGRollup(type, s->win_x, s->win_width, s->win_y, s->win_y + step, h - step, 0, 0);
    ACGShowWindow(type, s->win_x, s->win_y + h - step, s->win_width, s->win_height - (h - step), 0, h - remaining, 0);
    SleepUnlocked(15000);
    remaining -= step;
  }
  // With a one-line window nothing is left to move up, and the fill below covers it whole.
  if (s->win_height > h) ACGBlockMove(type, 0, h, s->win_width, s->win_height - h, 0, 0);
  ACGFillWindow(type, 0, s->win_height - h, s->win_width, h, s->raster_colour);
  // The next line is written into the band just cleared, whose bottom edge is the window's.
  s->pos_x = 0;
  s->pos_y = s->win_height;
}

// Frames n cells as one box. Sides are one less than the size because the end points are drawn
// too: three cells of 40 give a side of 119. Line spacing is left out across the text, while
// character spacing stays in along it.
void DrawBox(int type, const CaptionTextState* s, int ox, int oy, int n, const Cell& cell) {
  const bool vertical = s->direction == 1;
  const int bw = vertical ? cell.width - s->line_spacing - 1 : n * cell.width - 1;
  const int bh = vertical ? n * cell.height - 1 : cell.height - s->line_spacing - 1;
  if (bw < 1 || bh < 1) {
    Print("width or height zero! width:%d,height:%d\n", bw, bh);
    return;
  }
  const CaptionColour c = s->fg_colour;
  const int left = ox, top = oy, right = ox + bw, bottom = oy + bh;
  // enclosure: bottom, right, top, left. In vertical writing the sides turn with the text.
  const uint8_t* e = s->enclosure;
  // A quarter turn clockwise: the left side of horizontal text, where the line starts, becomes the
  // top of a vertical one, and the top becomes the right.
  const bool top_edge = vertical ? e[3] : e[2];
  const bool bottom_edge = vertical ? e[1] : e[0];
  const bool left_edge = vertical ? e[0] : e[3];
  const bool right_edge = vertical ? e[2] : e[1];
  if (top_edge) ACGDrawLine(type, left, top, right, top, c);
  if (bottom_edge) ACGDrawLine(type, left, bottom, right, bottom, c);
  if (left_edge) ACGDrawLine(type, left, top, left, bottom, c);
  if (right_edge) ACGDrawLine(type, right, top, right, bottom, c);
}

// Group 1 is searched first, so its pattern hides one with the same code and size in group 0. The
// size must match exactly, as patterns are not scaled. The result still belongs to the state's
// list.
const DrcsPattern* find_drcs(const CaptionTextState* s, int set, int code1, int code2, int width, int height) {
  for (int group : {1, 0})
    for (const DrcsPattern* p = s->drcs[group][set]; p; p = p->next)
      if (p->code1 == code1 && p->code2 == code2 && p->width == width && p->height == height) return p;
  return nullptr;
}

void draw_drcs(int type, CaptionTextState* s, const uint16_t* chars, int n, int x, int y, const Cell& cell) {
  int width, height;
  // With 36 dots the sizes ask for 36 x 36 (size 0), 18 x 36 (size 2, when dot_height is 36 as
  // well) and 18 x 18 (size 1).
  switch (s->size) {
    case 0: width = height = s->dot_width; break;
    case 2: width = s->dot_width / 2, height = s->dot_height; break;
    case 1: width = height = s->dot_width / 2; break;
    default: Print("there is no drcs font for this font scale!\n"); return;
  }
  const int set = s->code_set - 13;
  if (s->flash) ACGSetFlashBGColor(type, s->fg_colour, AlphaOf(s->bg_colour) != 0 ? s->bg_colour : s->raster_colour);
  // The order is that of the two-bit dot values 0 to 3, so a value can be used directly as the
  // subscript.
  const uint8_t index[4] = {uint8_t(AribColor2Index(s->bg_colour, 0)), uint8_t(AribColor2Index(s->half_bg_colour, 0)),
                            uint8_t(AribColor2Index(s->half_fg_colour, 0)),
                            uint8_t(AribColor2Index(s->fg_colour, s->flash))};
  for (int i = 0; i < n; i++, x += cell.width) {
    // In the two-byte set the high byte of the character is the first code. A one-byte set has a
    // fixed one: set 14 is index 1 and gives 0x41.
    const int code1 = set == 0 ? chars[i] >> 8 : set + 0x40;
    const int code2 = chars[i] & 0xFF;
    const DrcsPattern* p = find_drcs(s, set, code1, code2, width, height);
    if (!p) {
      Print("The drcs of code1=0x%02x,code2=0x%02x is not found!\n", code1, code2);
      // x still advances, so a lacking pattern leaves an empty cell and those after it keep their
      // places.
      continue;
    }
    // Dots to palette indexes: two bits a dot give background, half-tone background, half-tone
    // foreground, foreground; one bit a dot background or foreground. The store holds at most
    // 36 x 36 dots of one or two bits.
    uint8_t pixels[kDrcsMaxDots * kDrcsMaxDots];
    // Rows are padded to a multiple of four: 18 dots take 20 bytes, while 36 stay 36.
    const int pitch = (p->width + 3) & ~3;
    // Runs on from row to row without a restart, as the stored rows are not padded to whole bytes.
    size_t bit = 0;
    for (int row = 0; row < p->height; row++)
      for (int col = 0; col < p->width; col++) {
        int v = 0;
        // High bit first: at two bits a dot, the byte 0xB4 gives 2, 3, 1, 0.
        for (int k = 0; k < p->depth; k++, bit++) v = (v << 1) | ((p->pattern[bit / 8] >> (7 - bit % 8)) & 1);
        pixels[row * pitch + col] = p->depth == 1 ? index[v ? 3 : 0] : index[v];
      }
    ACGSysMem2FBCopy(type, pixels, p->width, p->height, 8, pitch, x, y);
  }
}

void EndOfLine(int type, CaptionTextState* s, const Cell& cell, int left);

}  // namespace

void horizontal_scroll_thread_func_entry(void* argument);

// Size factors are in halves: with 36 dots and a spacing of 4, size 0 is 2 * 40 / 2 = 40 wide and
// size 1 is 20. A negative size takes the state's own; one above 5 returns false and leaves the
// cell untouched.
bool get_char_cell(const CaptionTextState* s, bool with_spacing, Cell* cell, int size) {
  static const int kWidth[6] = {2, 1, 1, 2, 4, 4};
  static const int kHeight[6] = {2, 1, 2, 4, 2, 4};
  if (size < 0) size = s->size;
  if (size > 5) return false;
  const bool vertical = s->direction == 1;
  int wf = kWidth[size], hf = kHeight[size];
  // Size 2 is half a character along the line, which in vertical writing means half the height and
  // not half the width.
  if (vertical && size == 2) wf = 2, hf = 1;
  // Spacing follows the text: character spacing widens a horizontal cell but heightens a vertical
  // one, and line spacing the reverse.
  const int cs = with_spacing ? s->char_spacing : 0, ls = with_spacing ? s->line_spacing : 0;
  if (!vertical) {
    cell->width = wf * (s->dot_width + cs) / 2;
    cell->height = hf * (s->dot_height + ls) / 2;
  } else {
    cell->width = wf * (s->dot_width + ls) / 2;
    cell->height = hf * (s->dot_height + cs) / 2;
  }
  return true;
}

// The values are marks rather than drawable positions, since the cell size may still change;
// Normalise resolves them once a cell is known.
void reset_active_position(CaptionTextState* s) {
  s->pos_x = s->direction == 0 ? 0 : s->win_width;
  s->pos_y = 0;
}

// Converts without drawing or changing the state. Both output arrays need room for capacity
// entries. It stops at a control byte or when they are full, and returns the number of characters,
// which is below the number of bytes when pairs or skipped codes occur.
int ConvertAribText(CaptionTextState* s, const uint8_t* bytes, int length, uint16_t* out, uint8_t* code_sets,
                    int capacity) {
  Pending pending;
  int n = 0;
  for (int i = 0; i < length && n < capacity; i++) {
    uint16_t ch;
    int set;
    if (!ConvertByte(s, &pending, bytes[i], &ch, &set)) break;
    if (ch == 0) continue;
    out[n] = ch;
    code_sets[n] = uint8_t(set);
    n++;
  }
  return n;
}

namespace {

// Lays a run out line by line from the active position, or queues it when the window scrolls
// sideways. Gives 0 when drawn or queued and -1 when it stops; lines drawn before a stop remain.
// The whole run is drawn with one code set and one set of attributes, so callers must split text
// where these change.
int draw_caption_to_window(int type, const uint16_t* chars, int count, int split) {
  CaptionTextState* s = GetAribText(type);
  if (!s) return -1;
  if (count <= 0 || !chars) {
    Print("caption length is zero!\n");
    return -1;
  }
  RunMemory& memory = g_runs[type];
  // Must be read before the memory is overwritten below: it says whether this run's first
  // character goes into the cell of the one before.
  bool overlap = memory.split && NonSpacing(memory.last);
  memory.split = split != 0;
  memory.last = chars[count - 1];
  Cell cell, bare;
  if (!get_char_cell(s, true, &cell) || cell.width <= 0 || cell.height <= 0) {
    Print("character size is zero:width=%d,height=%d\n", s->dot_width, s->dot_height);
    return -1;
  }
  // Nothing is drawn here in the sideways modes. Each character is stored with its attributes
  // until CC_Arib_text_show starts the thread; beyond 64 waiting characters the rest are dropped.
  if (s->scroll_mode == 1 || s->scroll_mode == 2) {
    for (int i = 0; i < count && s->scroll_count < 64; i++) {
      ScrollCell& c = s->scroll_cells[s->scroll_count++];
      c = {chars[i], s->flash, s->underline, s->ornament, s->size, s->fg_colour, s->half_fg_colour,
           s->bg_colour, s->half_bg_colour, s->edge_colour};
    }
    s->text_len = 0;
    return 0;
  }
  // Rolling modes write on the bottom line, and earlier lines move up from it.
  if (s->scroll_mode == 3 || s->scroll_mode == 4 || s->rollup) {
    s->pos_y = s->win_height;
    s->rows_per_window = uint16_t(s->win_height / cell.height);
  }
  HandAttributes(type, s, s->flash, s->underline, s->ornament, s->size, s->fg_colour, s->half_fg_colour,
                 s->bg_colour, s->half_bg_colour, s->edge_colour);
  Normalise(s, cell);
  get_char_cell(s, false, &bare);
  const bool vertical = s->direction == 1;
  const int w = cell.width, h = cell.height;
  // The gap along the writing direction only, already scaled to the character size.
  const int spacing = vertical ? h - bare.height : w - bare.width;
  int left = count;
  const uint16_t* p = chars;
  // Each pass draws what fits on the current line: with a width of 960, pos_x at 880 and a cell of
  // 40, two characters, and the rest goes round again.
  while (left > 0) {
    if (s->pos_y > s->win_height) {
      Print("reach the last row of the vertical print\n");
      return -1;
    }
    int cells;
    if (!vertical) {
      cells = (s->win_width - s->pos_x) / w;
    } else {
      if (s->pos_x / w == 0) {
        Print("there is not empty rows to draw text!!\n");
        return -1;
      }
      cells = (s->win_height - s->pos_y) / h;
    }
    if (cells <= 0) {
      if ((!vertical && s->pos_x == 0) || (vertical && s->pos_y == 0)) {
        Print("character size is bigger than the window:width=%d,height=%d\n", w, h);
        return -1;  // not one cell fits a line: wrapping would never end
      }
      EndOfLine(type, s, cell, left);
      continue;
    }
    const int n = std::min(cells, left);
    // A shared first character takes no new cell. A run of one then advances by 0 and fills no
    // background, so the mark already drawn in that cell is kept.
    const int advance = overlap ? n - 1 : n;
    if (advance > 0 && AlphaOf(s->bg_colour) != 0) {
      if (!vertical) ACGFillWindow(type, s->pos_x, s->pos_y - h, advance * w, h, s->bg_colour);
      else ACGFillWindow(type, s->pos_x - w / 2, s->pos_y, w, advance * h, s->bg_colour);
    }
    int ox, oy;
    if (vertical) {
      ox = s->pos_x - bare.width / 2;
      oy = s->pos_y;
    } else {
      ox = s->pos_x;
      const int ls = s->line_spacing;
      // Leaves about half of the line spacing below the glyph. With 36 dots and a spacing of 24,
      // size 0 is raised by 12; size 1, whose spacing is halved to 12, takes the first branch and
      // is raised by 6.
      oy = (h - bare.height + 1) / 2 < (ls + 1) / 2 ? s->pos_y - bare.height - (ls + 1) / 4
                                                      : s->pos_y - bare.height - (ls + 1) / 2;
    }
    // Steps back one cell for the first pass only. At the start of a line there is no cell to step
    // back to, so the position stays.
    if (overlap) {
      if (vertical) {
        if (oy >= h) oy -= h;
      } else if (ox >= w) {
        ox -= w;
      }
      overlap = false;
    }
    if (IsDrcsSet(s->code_set)) draw_drcs(type, s, p, n, ox, oy, cell);
    else ACGTextOut(type, ox, oy, p, n, 0, spacing);
    if (s->enclosure[0] | s->enclosure[1] | s->enclosure[2] | s->enclosure[3]) DrawBox(type, s, ox, oy, n, cell);
    left -= n;
    p += n;
    if (!vertical) {
      s->pos_x = uint16_t(s->pos_x + advance * w);
      // Wraps as soon as the line is full. The count still to draw tells EndOfLine whether more
      // text follows.
      if (s->pos_x >= s->win_width) EndOfLine(type, s, cell, left);
    } else {
      s->pos_y = uint16_t(s->pos_y + advance * h);
      if (s->pos_y >= s->win_height) EndOfLine(type, s, cell, left);
    }
  }
  return 0;
}

// In the rolling modes the finished line is shown and rolled only when more text follows; a run
// that just fills its line leaves that to the next show. Drawing already holds a Guard here and
// the show takes another, so Guards must nest.
void EndOfLine(int type, CaptionTextState* s, const Cell& cell, int left) {
  if (s->direction == 0) {
    s->pos_x = 0;
    if ((s->scroll_mode > 2 || s->rollup) && left > 0) {
      // CC_Arib_text_show does nothing without this flag and clears it, so it is set before each
      // call.
      g_presentation = true;
      CC_Arib_text_show(type);
      // Mode 3 stops rolling once a windowful of lines has gone up, so the window is cleared and
      // the count begins again.
      if (s->scroll_mode == 3 && s->rollup_count == s->rows_per_window) {
        CC_Arib_text_clearscreen(type);
        g_presentation = true;
        CC_Arib_text_show(type);
        s->rollup_count = 0;
      }
      s->pos_x = 0;
      s->pos_y = s->win_height;
    } else {
      s->pos_y = uint16_t(s->pos_y + cell.height);
    }
  } else {
    s->pos_y = 0;
    // Steps left only while a whole column remains there: with a cell of 40, pos_x 60 goes to 20,
    // but 50 stays.
    if (s->pos_x >= 3 * cell.width / 2) s->pos_x = uint16_t(s->pos_x - cell.width);
  }
}

// Appends a character to the run; false (with the line) when the buffer is full.
bool Append(CaptionTextState* s, uint16_t ch) {
  if (s->text_len >= 255) {
    Print("caption.text overflow length:%d\n", s->text_len);
    return false;
  }
  s->text[s->text_len++] = ch;
  return true;
}

// When splitting, each piece ends with its non-spacing character, and the next piece starts on top
// of it. The run A, U+00B4, B is drawn as A with the accent, then B in the accent's cell. An
// accent at the very end carries over to the next call through g_runs.
void DrawBuffer(int type, CaptionTextState* s, bool split_at_nonspacing) {
  if (s->text_len == 0) return;
  if (!split_at_nonspacing) {
    draw_caption_to_window(type, s->text, s->text_len, 0);
  } else {
    int start = 0;
    for (int i = 0; i < s->text_len; i++)
      if (NonSpacing(s->text[i])) {
        draw_caption_to_window(type, s->text + start, i + 1 - start, 1);
        start = i + 1;
      }
    if (start < s->text_len) draw_caption_to_window(type, s->text + start, s->text_len - start, 1);
  }
  s->text_len = 0;
}

void horizontal_scroll_text(int type, CaptionTextState* s) {
  g_scroll_args[type] = {type, s->scroll_mode, s->scroll_speed};
  if (!s->scroll_done) CancelScroll(type, "wait for the last hscroll finish!\n");
  // Assigning to a std::thread that is still joinable would end the program, so even a finished
  // one is joined first.
  if (s->scroll_thread.joinable()) s->scroll_thread.join();  // it has ended
  // Cleared before the thread exists, so that a cancel right after the start already finds a
  // scroll to wait for.
  s->scroll_done = 0;
  try {
    s->scroll_thread = std::thread(horizontal_scroll_thread_func_entry, &g_scroll_args[type]);
  } catch (const std::system_error&) {
    PrintError(__func__, "create hscroll thread failed!");
    // Without this, CancelScroll would wait for an end that no thread will report.
    s->scroll_done = 1;
    return;
  }
  SleepUnlocked(1000000);
}

}  // namespace

// Returns at once when no scroll runs, otherwise only after the thread has reported its end. The
// message is a format given two integers and is printed on each round of the wait; a text without
// conversions simply ignores them.
void CancelScroll(int type, const char* message) {
  CaptionTextState* s = GetAribText(type);
  if (!s) return;
  if (!s->scroll_done) {
    g_scroll_cancel[type] = 1;
    for (;;) {
      const uint64_t seen = g_scroll_point.Sequence();
      if (s->scroll_done) break;
      Print(message, int(s->scroll_done), int(g_scroll_cancel[type]));
      WaitUnlocked(g_scroll_point, seen, 30000);
    }
    // Reset only after the end is seen: earlier, the running scroll might miss it, and left set,
    // it would stop the next scroll too.
    g_scroll_cancel[type] = 0;
  }
}

// Joins without cancelling: a scroll in progress is waited for to its end unless a cancel flag was
// set beforehand.
void JoinScrollThreads() {
  for (int t = 0; t < 2; t++) {
    CaptionTextState* s = GetAribText(t);
    if (s->scroll_thread.joinable()) s->scroll_thread.join();
  }
}

}  // namespace aribcc

using namespace aribcc;

namespace aribcc {
void horizontal_scroll_thread_func_entry(void* argument) { horizontal_scroll_thread_func(argument); }
}  // namespace aribcc

extern "C" {

// Draws each character in the rightmost cell of the window, straight in screen coordinates, and
// rolls the line left by the width of the character after it. A last roll then settles the text
// according to the mode.
void* horizontal_scroll_thread_func(void* argument) {
  // Copied, because the record is overwritten when the next scroll is prepared.
  const ScrollArgs args = *static_cast<const ScrollArgs*>(argument);
  const int type = args.type;
  Guard guard;
  CaptionTextState* s = GetAribText(type);
  if (!s) {
    Print("The pText returned is NULL!\n");
    return nullptr;
  }
  auto cancelled = [&] { return gis_hscroll_cancel || g_scroll_cancel[type]; };
  // Sets scroll_done before the signal, so a woken waiter finds it. The size goes back because the
  // loop below changes it for each character.
  auto finish = [&](uint8_t saved_size) {
    s->scroll_done = 1;
    s->size = saved_size;
    g_scroll_point.Signal();
  };
  // The thread takes the cells it scrolls: characters that arrive meanwhile wait for the next
  // scroll, and a cancelled scroll drops only its own.
  const int n = std::min<int>(s->scroll_count, 64);
  ScrollCell cells[64];
  std::copy(s->scroll_cells, s->scroll_cells + n, cells);
  s->scroll_count = 0;
  const uint8_t saved_size = s->size;
  int drawn = 0, last_width = 0;
  for (int i = 0; i < n; i++) {
    const ScrollCell c = cells[i];
    s->size = c.size;
    Cell cell, bare;
    if (!get_char_cell(s, true, &cell) || !get_char_cell(s, false, &bare)) break;
    const int w = cell.width, h = cell.height;
    if (s->pos_y == 0) s->pos_y = uint16_t(h);
    HandAttributes(type, s, c.flash, c.underline, c.ornament, c.size, c.fg_colour, c.half_fg_colour, c.bg_colour,
                   c.half_bg_colour, c.edge_colour);
    const int top = s->pos_y + s->win_y - h;
    const int x = s->win_x + s->win_width - w;
    ACGFillRect(type, x, top, w, h, c.bg_colour);
    ACGTextOut(type, x, s->pos_y + s->win_y - bare.height - (h - bare.height + 1) / 2, &c.character, 1, 1,
               s->char_spacing);
    // The room made is that of the next character, which may differ in size from this one. The
    // last character makes none here.
    if (i + 1 < n) {
      Cell following;
      if (get_char_cell(s, true, &following, cells[i + 1].size))
        ACGRollLeft(type, s->win_x, top, s->win_width, following.height, following.width, s->raster_colour,
                    args.speed);
    }
    // A cancel takes effect between characters, and the closing roll is then left out.
    if (cancelled()) {
      finish(saved_size);
      return nullptr;
    }
    drawn += w;
    last_width = w;
  }
  // The distance that brings a short text to the left edge: in a window of 400, six characters of
  // 40 cover 240, so 160 remain. Mode 1 rolls by that and leaves pos_x at 240, right after the
  // text. The other mode rolls a full window width, which takes the text out, and starts again at
  // 0.
  const int remaining = n * last_width < s->win_width ? s->win_width - drawn : 0;
  if (args.mode == 1) {
    ACGRollLeft(type, s->win_x, s->win_y, s->win_width, s->win_height, remaining, s->raster_colour, args.speed);
    s->pos_x = uint16_t(std::max(0, s->win_width - remaining));
  } else {
    ACGRollLeft(type, s->win_x, s->win_y, s->win_width, s->win_height, s->win_width, s->raster_colour, args.speed);
    s->pos_x = 0;
  }
  finish(saved_size);
  return nullptr;
}

// Converts the bytes, gathers characters in the state's buffer and draws them at the end, so the
// positions used for a repeat are those from before the run. The result is 1 on each path and
// tells the caller nothing about success. Runs are expected to hold no byte below 0x20, as one
// ends the call before the final drawing.
int CC_Arib_text_draw_text(int type, const uint8_t* bytes, int length) {
  Guard guard;
  if (!gIs_CCShow_Enable) return 1;
  CaptionTextState* s = GetAribText(type);
  if (!s || !bytes || length <= 0) {
    PrintError(__func__, "\nGet Arib text return NULL!");
    return 1;
  }
  Pending pending;
  s->text_len = 0;
  g_presentation = true;
  bool any_nonspacing = false;
  uint16_t remembered = 0;  // a non-spacing character waiting for a repeat
  for (int i = 0; i < length; i++) {
    uint16_t ch;
    int set;
    if (!ConvertByte(s, &pending, bytes[i], &ch, &set)) return 1;
    if (ch == 0) continue;
    // The text gathered so far must go out under its own code set, before the set changes on the
    // next line. The pattern is then drawn alone by the second call below.
    if (IsDrcsSet(set)) DrawBuffer(type, s, false);
    s->code_set = uint8_t(set);
    const bool nonspacing = NonSpacing(ch);
    // 255 means no repeat is pending.
    if (s->repeat == 255) {
      if (Append(s, ch)) any_nonspacing |= nonspacing;
    } else if (nonspacing) {
      // Held back, since the repeat applies to the mark together with the character after it.
      remembered = ch;
    } else {
      int count = s->repeat;
      // A repeat of 0 fills the rest of the line: with a width of 960, pos_x at 800 and a cell of
      // 40, four times.
      if (count == 0) {
        Cell cell;
        if (!get_char_cell(s, true, &cell) || cell.width <= 0 || cell.height <= 0) {
          Print("character size is zero:width=%d,height=%d\n", s->dot_width, s->dot_height);
          cell = {s->dot_width, s->dot_height};
        }
        count = s->direction == 1 ? (s->win_height - s->pos_y) / std::max(cell.height, 1)
                                  : (s->win_width - s->pos_x) / std::max(cell.width, 1);
      }
      for (int k = 0; k < count; k++) {
        if (remembered && Append(s, remembered)) any_nonspacing = true;
        if (!Append(s, ch)) break;
      }
      remembered = 0;
      // A repeat counts for one character only.
      s->repeat = 255;
    }
    if (IsDrcsSet(set)) DrawBuffer(type, s, false);
  }
  DrawBuffer(type, s, any_nonspacing);
  s->has_content = 1;
  // Set again, because a line rolled up while drawing has used up the flag.
  g_presentation = true;
  return 1;
}

// Draws directly, past the text buffer, so a pending repeat is neither applied nor used up. Kind 0
// is an ideographic space and kind 1 a filled square; other kinds draw nothing.
void CC_Arib_text_special(int type, int kind) {
  Guard guard;
  if (!gIs_CCShow_Enable) return;
  CaptionTextState* s = GetAribText(type);
  if (!s) {
    PrintError(__func__, "\nGet Arib text return NULL!");
    return;
  }
  g_presentation = true;
  // A space or a delete is a character of the font whatever set came before it.
  if (IsDrcsSet(s->code_set)) s->code_set = 0;
  uint16_t ch = kind == 0 ? 0x3000 : 0x25A0;
  if (kind == 0 || kind == 1) draw_caption_to_window(type, &ch, 1, 0);
  else draw_caption_to_window(type, nullptr, 0, 0);
  s->has_content = 1;
}

void CC_Arib_text_position_control(int type, int kind, int count, int count2, int x, int y) {
  Guard guard;
  CaptionTextState* s = GetAribText(type);
  if (!s) {
    PrintError(__func__, "\nGet Arib text return NULL!");
    return;
  }
  if (kind == 0) return;
  const uint8_t saved_size = s->size;
  // Line moves step by the normal-size cell whatever the current size is. The real size is put
  // back on each way out.
  if (kind == 3 || kind == 4) s->size = 0;
  Cell cell;
  if (!get_char_cell(s, true, &cell) || cell.width <= 0 || cell.height <= 0) {
    s->size = saved_size;
    return;
  }
  const int w = cell.width, h = cell.height;
  const bool vertical = s->direction == 1;
  // Bounds the loops below whatever counts arrive.
  count = std::min(std::max(count, 0), 4096);
  count2 = std::min(std::max(count2, 0), 4096);
  Normalise(s, cell);
  switch (kind) {
    case 1:  // APB
      if (!vertical) {
        // From the first cell it goes to the last cell of the line above, or of the bottom line
        // when already at the top: with a width of 960 and a cell of 40, pos_x becomes 920.
        if (s->pos_x < w) {
          s->pos_x = uint16_t(std::max(0, s->win_width - w));
          if (s->pos_y > h) {
            s->pos_y = uint16_t(s->pos_y - h);
          } else {
            s->pos_y = s->win_height;
            s->rows_per_window = uint16_t(s->win_height / h);
          }
        } else {
          s->pos_x = uint16_t(s->pos_x - w);
        }
      } else if (s->pos_y < h) {
        // To the bottom of the column on the right, or of the leftmost column from the rightmost.
        s->pos_y = uint16_t(std::max(0, s->win_height - h));
        // pos_x is a column's centre, so half a cell must fit beside it for a column to exist on
        // the right. With a width of 960 and a cell of 40, the rightmost column at 940 fails the
        // test and goes to 20.
        if (s->pos_x + w / 2 < s->win_width) {
          s->pos_x = uint16_t(s->pos_x + w);
        } else {
          s->rows_per_window = uint16_t(s->win_width / w);
          s->pos_x = uint16_t(w / 2);
        }
      } else {
        s->pos_y = uint16_t(s->pos_y - h);
      }
      break;
    case 2: move_forward(s, cell); break;
    case 3: move_to_next_line(s, cell); break;
    case 4:  // APU
      if (!vertical) {
        if (s->pos_y > h) {
          s->pos_y = uint16_t(s->pos_y - h);
        } else {
          s->pos_y = s->win_height;
          s->rows_per_window = uint16_t(s->win_height / h);
        }
      } else if (s->pos_x + w / 2 < s->win_width) {
        s->pos_x = uint16_t(s->pos_x + w);
      } else {
        s->rows_per_window = uint16_t(s->win_width / w);
        s->pos_x = uint16_t(w / 2);
      }
      break;
    case 5:
      for (int i = 0; i < count; i++) move_forward(s, cell);
      break;
    case 6:
      move_to_next_line(s, cell);
      if (!vertical) s->pos_x = 0;
      else s->pos_y = 0;
      break;
    // Counts from the window's start, lines first and then characters. With a 40 x 60 cell in a
    // large enough horizontal window, 2 and 3 give pos_y 60 + 120 = 180 and pos_x 120.
    case 7:
      reset_active_position(s);
      Normalise(s, cell);
      for (int i = 0; i < count; i++) move_to_next_line(s, cell);
      for (int i = 0; i < count2; i++) move_forward(s, cell);
      break;
    // Screen coordinates become window ones: x 140 in a window at 100 gives 40. Points left of or
    // above the window go to 0.
    case 8:
      s->pos_x = uint16_t(x < s->win_x ? 0 : x - s->win_x);
      s->pos_y = uint16_t(y < s->win_y ? 0 : y - s->win_y);
      break;
    default: break;
  }
  s->size = saved_size;
}

void CC_Arib_text_show(int type) {
  Guard guard;
  CaptionTextState* s = GetAribText(type);
  if (!s) {
    PrintError(__func__, "\nGet Arib text return NULL!");
    return;
  }
  // The flag is shared by both types and used up here, so a second show without new content does
  // nothing.
  if (!gIs_CCShow_Enable || !g_presentation) return;
  g_presentation = false;
  CaptionTextState* other = GetAribText(1 - type);
  // The old place of the window is not known any more, so the whole screen is cleared and the
  // other type's window has to be put back.
  if (s->window_moved) {
    if (s->screen_width && s->screen_height) ACGFillRect(type, 0, 0, s->screen_width, s->screen_height, s->screen_colour);
    if (other->has_content) CopyWindow(1 - type, other, 0);
    s->window_moved = 0;
  }
  // The change to mode 4 stays in the state, so later shows roll through the default case below.
  if (s->rollup && s->scroll_mode == 0) {
    s->scroll_mode = 4;
    roll_up_one_line(type, s);
    return;
  }
  switch (s->scroll_mode) {
    case 0: {
      // When the two windows overlap, type 0 ends up above type 1: either it is copied again after
      // type 1, or it is itself the one copied last. It is then copied keyed.
      const bool overlap = other->has_content && is_ccsd_overlap();
      fit_window_to_screen(s);
      if (type == 1) {
        CopyWindow(type, s, 0);
        if (overlap) {
          fit_window_to_screen(other);
          CopyWindow(0, other, 1);
        }
      } else {
        CopyWindow(type, s, overlap ? 1 : 0);
      }
      break;
    }
    case 1:
    case 2:
      if (s->scroll_count > 0) horizontal_scroll_text(type, s);
      break;
    case 3: {
      Cell cell;
      if (get_char_cell(s, true, &cell) && cell.height > 0) s->rows_per_window = uint16_t(s->win_height / cell.height);
      // Once a windowful has been rolled, nothing moves until the count is set back by EndOfLine
      // or a clear.
      if (s->rollup_count < s->rows_per_window) {
        roll_up_one_line(type, s);
        s->rollup_count++;
      }
      break;
    }
    default: roll_up_one_line(type, s); break;
  }
}

void CC_Arib_text_clearscreen(int type) {
  Guard guard;
  CaptionTextState* s = GetAribText(type);
  if (!s) {
    PrintError(__func__, "\nGet Arib text return NULL!");
    return;
  }
  // First of all, since a scroll still running would draw into the window after it was cleared.
  CancelScroll(type, "wait for the hscroll finish!is_scroll_finish:%d,is_scroll_cancel:%d\n");
  if (s->win_width && s->win_height) ACGFillWindow(type, 0, 0, s->win_width, s->win_height, s->raster_colour);
  reset_active_position(s);
  s->rollup_count = 0;
  s->has_content = 0;
  // With the display off, the window's content and position are still reset and only the screen is
  // left alone.
  if (!gIs_CCShow_Enable) return;
  g_presentation = true;
  if (s->win_width && s->win_height) ACGFillRect(type, s->win_x, s->win_y, s->win_width, s->win_height, s->raster_colour);
  CaptionTextState* other = GetAribText(1 - type);
  // The fill may have wiped a part of the other type's window where the two overlap.
  if (other->has_content) {
    fit_window_to_screen(other);
    CopyWindow(1 - type, other, 0);
  }
}

}  // extern "C"
