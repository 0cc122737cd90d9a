// Text layout: characters to blocks and rows, with the inline codes, wrapping and Arabic shaping.
#include <algorithm>
#include <cstring>
#include <new>

#include "pelo/arabic.h"
#include "pelo/text.h"

namespace peloxx {
namespace {
// Turns a text into blocks, runs of characters with one colour, and rows, ranges of block numbers
// with a width. TextPreProcess copies the source into laidOut_, shapes Arabic, replaces
// non-printing units and then walks the copy. A code met on the way is mostly just remembered, and
// the next ordinary character acts on it. Builder collects the result in working tables shared
// between texts, from which it is copied into the object at the end. Blocks point into laidOut_,
// so that buffer must live as long as they do. Scrolling reruns the layout while relayout_ is set
// and reads its row widths and line counts.
constexpr char kPeloSource[] = "src/text/text_layout";

// A text that needs more blocks or rows than the layout keeps.
class ETextTooLong : public Error {
 public:
  ETextTooLong(unsigned int blocks, unsigned int rows) : blocks_(blocks), rows_(rows) {}
  void Output() const override {
    peloDebugMessage("text cut at ");
    peloDebugMessage(blocks_);
    peloDebugMessage(" blocks and ");
    peloDebugMessage(rows_);
    peloDebugMessage(" rows");
  }

 private:
  unsigned int blocks_, rows_;
};

constexpr unsigned short kPayload = 0x07C0;
constexpr unsigned short kEscape = 0x07DB;
// Itself one of the non-printing units, so replacing the others by it cannot clash with a
// printable character.
constexpr unsigned short kBlockBreak = 0x0010;

// The value a payload character carries.
unsigned int PayloadValue(unsigned short c) { return static_cast<unsigned short>(c - kPayload); }

// The working block and row and how they are started and committed to the tables.
struct Builder {
  Text::BlockInfo block;
  Text::RowInfo row;
  int rowWidth = 0;
  unsigned int blockCount = 0, rowCount = 0;

  // The tables need a free place here. TextPreProcess tests for two before each pass: one for the
  // pass itself and one for the commit after the loop.
  void CommitBlock() { Text::_text_block_info[blockCount++] = block; }
  void CommitRow() {
    row.width = static_cast<short>(rowWidth);
    Text::_text_row_info[rowCount++] = row;
  }
  void StartBlock(const unsigned short* at, int width, unsigned int colour, unsigned int count = 1) {
    block.characters = at;
    block.count = count;
    block.width = static_cast<short>(width);
    block.style = 0;
    block.colour = colour;
    block.alpha = static_cast<unsigned char>(colour >> 24);
  }
  // The block still being built will get the number blockCount, so a row has to be started after
  // the previous block is committed, or it would claim that block too.
  void StartRow(int width) {
    row.first = row.last = static_cast<short>(blockCount);
    rowWidth = width;
  }
};

}  // namespace

// The line ends 000A, 000D, 008A and E08A are left out on purpose: the layout still has to see
// them after the replacement.
bool Text::IsNonePrintCode(unsigned short c) {
  if (c <= 0x0009 || c == 0x000B || c == 0x000C || (c >= 0x000E && c <= 0x001F) || c == 0x007F) return true;
  if ((c >= 0x0080 && c <= 0x0089) || (c >= 0x008B && c <= 0x009F)) return true;
  return c >= 0xE080 && c <= 0xE089;
}

bool Text::IsControlCode(unsigned short c) {
  switch (c) {
    case 0x0801: case 0x0802: case 0x0803: case 0x0804:
    case 0x0821: case 0x0822: case 0x0823: case 0x0824:
    case 0x000D: case 0x000A: case 0x008A: case 0xE08A: case kEscape:
      return true;
    default:
      return false;
  }
}

// Digits, ASCII letters and the double quote hold a word together. Any other unit, such as a
// space, a hyphen or an ideograph, allows a wrap after it.
bool Text::IsBreakCode(unsigned short c) {
  if (c == 0x0022 || (c >= 0x0030 && c <= 0x0039)) return false;
  return !((c >= 0x0041 && c <= 0x005A) || (c >= 0x0061 && c <= 0x007A));
}

bool Text::IsComplexScript(const unsigned short* characters, unsigned int count) {
  for (unsigned int i = 0; i < count; i++)
    if (characters[i] >= 0x0600 && characters[i] <= 0x06FF) return true;
  return false;
}

// Works in place, and only when the first unit is Arabic. The units are reversed into visual order
// before shaping; shaping may join some, so the count can shrink but is clamped never to grow
// beyond the buffer.
void Text::ArabicConvert(unsigned short* characters, unsigned int* count) {
  if (*count < 1 || characters[0] < 0x0600 || characters[0] > 0x06FF) return;
  const unsigned int n = *count;
  unsigned short* visual = new (std::nothrow) unsigned short[n];
  if (!visual) {
    PELO_REPORT(EOutOfMemory());
    return;
  }
  for (unsigned int i = 0; i < n; i++) visual[i] = characters[n - 1 - i];
  int shaped = static_cast<int>(std::min(n, 0x7FFFFFFFu));
  arabic_reshape(&shaped, visual, kLayoutArabicLevel);
  const unsigned int kept = std::min(n, static_cast<unsigned int>(shaped > 0 ? shaped : 0));
  std::memcpy(characters, visual, size_t(kept) * 2);
  *count = kept;
  delete[] visual;
}

// Kerning with the previous character is added only for a single character; a longer run kerns its
// own pairs and ignores previous. Passing 0 means there is no neighbour, as at the start of a row.
int Text::MeasureString(const unsigned short* characters, unsigned int count, IFont* font, unsigned short size,
                        FontStyle style, unsigned short previous) {
  if (!font || !characters) return 0;
  CharMetrics m;
  if (count == 1) {
    font->GetCharMetrics(characters[0], size, style, &m);
    int width = static_cast<int>(m.width);
    if (previous) width += font->GetKerning(previous, characters[0], size, style);
    return width;
  }
  int width = 0;
  for (unsigned int i = 0; i < count; i++) {
    m = CharMetrics();
    font->GetCharMetrics(characters[i], size, style, &m);
    width += static_cast<int>(m.width);
    if (i + 1 < count) width += font->GetKerning(characters[i], characters[i + 1], size, style);
  }
  return width;
}

// Gives how many leading characters fit, without kerning. With characters 10 wide and a width of
// 25 the sum reaches 30 at index 2, so 2 is returned; an exact fit still counts.
unsigned int Text::MeasureStringByWidth(const unsigned short* characters, unsigned int count, IFont* font,
                                        unsigned short size, FontStyle style, unsigned int width) {
  if (!font || !characters) return 0;
  unsigned int sum = 0;
  for (unsigned int i = 0; i < count; i++) {
    CharMetrics m;
    font->GetCharMetrics(characters[i], size, style, &m);
    sum += m.width;
    if (sum > width) return i;
  }
  return count;
}

void Text::TextPreProcess() {
  // Advances on each call, even when no font opens and the old blocks stay.
  layoutGeneration_++;
  if (!resource_) return;
  Text* s = Source();
  IFont* font = resource_->OpenFont(s->font_);
  if (!font) return;

  unsigned int count = 0;
  const unsigned short* source = SourceCharacters(&count);
  // AttrLineNumber n: only the n-th line (lines end at 10; the text at its end or a 0).
  if (source && count && s->lineNumber_) {
    unsigned int end = 0;
    while (end < count && source[end]) end++;
    unsigned int at = 0;
    for (unsigned int line = 1; line < s->lineNumber_ && at < end; line++) {
      while (at < end && source[at] != 10) at++;
      if (at < end) at++;
    }
    if (at >= end) {
      count = 0;
    } else {
      if (source[at] == 10) at++;
      unsigned int stop = at;
      while (stop < end && source[stop] != 10) stop++;
      source += at;
      count = stop - at;
    }
  }

  // The layout's own copy: the replacements and the Arabic shaping below never touch the source.
  if (count + 1 > laidOutCapacity_ || !laidOut_) {
    // One unit more than the text, for the closing 0. The buffer is kept and reused as long as
    // later texts fit.
    unsigned short* copy = new (std::nothrow) unsigned short[count + 1];
    if (!copy) {
      PELO_REPORT(EOutOfMemory());
      return;
    }
    delete[] laidOut_;
    laidOut_ = copy;
    laidOutCapacity_ = count + 1;
    // The previous blocks pointed into the old copy.
    blockCount_ = rowCount_ = 0;
  }
  if (count) std::memcpy(laidOut_, source, size_t(count) * 2);
  laidOut_[count] = 0;
  unsigned short* text = laidOut_;

  const short width = s->width_, height = s->height_;
  unsigned short size = s->fontSize_;
  FontStyle style = 0;
  const unsigned short pitch = s->linePitch_;
  const bool multiLine = (s->flags_ & TextMultiLine) != 0;

  if (IsComplexScript(text, count)) ArabicConvert(text, &count);
  blockCount_ = rowCount_ = 0;
  // The page size below divides by the pitch. Leaving here keeps the text without blocks and
  // relayout_ as it was.
  if (pitch == 0) return;
  for (unsigned int i = 0; i < count; i++)
    if (IsNonePrintCode(text[i])) text[i] = kBlockBreak;

  // Past the end this reads as a payload of value 0, so a code cut off by the text's end gets
  // zeros instead of stray memory.
  auto at = [&](unsigned int i) -> unsigned short { return i < count ? text[i] : kPayload; };
  Builder b;
  b.StartBlock(text, 0, 0xFFFFFFFFu, 0);
  b.StartRow(0);
  unsigned int colour = 0xFFFFFFFFu;
  // The code waiting for the next laid out character. A later code replaces an earlier one, but a
  // colour already set stays in force.
  unsigned int code = 0;
  unsigned short examined = 0, previous = 0;
  unsigned int lastBreak = 0, breakStart = 0;
  bool pending = false;

  for (unsigned int p = 0; p < count; p++) {
    // Each pass commits at most one block and one row, and the end one more of each.
    if (b.blockCount + 2 > kMaxBlocks || b.rowCount + 2 > kMaxRows) {
      PELO_REPORT(ETextTooLong(kMaxBlocks, kMaxRows));
      break;
    }
    previous = examined;
    unsigned short c = text[p];
    if (c == kEscape) {
      if (++p >= count) break;
      previous = kEscape;
      c = text[p];
    }
    examined = c;

    switch (c) {
      // Payload values 4, 1, 2, 3, 255 give length 4 and colour 0xFF030201, lowest byte first.
      // With the code at 0, p ends on the last payload unit, 5, and the loop moves on to 6.
      // Marking 6 as lastBreak lets a row end right before the recoloured character.
      case 0x0803: {
        code = c;
        const unsigned int length = PayloadValue(at(p + 1));
        colour = (PayloadValue(at(p + 5)) & 0xFF) << 24 | (PayloadValue(at(p + 4)) & 0xFF) << 16 |
                 (PayloadValue(at(p + 3)) & 0xFF) << 8 | (PayloadValue(at(p + 2)) & 0xFF);
        p = static_cast<unsigned int>(std::min<unsigned long long>(p + 1ull + length, count));
        lastBreak = p + 1;
        continue;
      }
      case 0x0802:
        code = c;
        p = static_cast<unsigned int>(std::min<unsigned long long>(p + 1ull + PayloadValue(at(p + 1)), count));
        continue;
      case kBlockBreak:
      case 0x0801:
      case 0x0804:
      case 0x0821:
      case 0x0822:
      case 0x0824:
        code = c;
        continue;
      case 0x0823:
        code = c;
        colour = 0xFFFFFFFFu;
        continue;
      case 0x000A:
      // A 000D 000A pair in either order is one line end. If another control code follows, it
      // would overwrite the remembered one, so the row is closed at once: "a", 000A, 000A, "b"
      // gives three rows, the middle one of width 0.
      case 0x000D: {
        code = c;
        const unsigned short other = c == 0x000A ? 0x000D : 0x000A;
        if (p + 1 < count && text[p + 1] == other) p++;
        if (p + 1 < count && IsControlCode(text[p + 1])) {
          b.CommitBlock();
          b.CommitRow();
          b.StartBlock(text + p, 0, colour);
          b.StartRow(0);
        }
        continue;
      }
      case 0x008A:
      // Next to a break character this ends the row. Between two letters it only starts a new
      // block, so the word stays on its row.
      case 0xE08A: {
        const bool before = p > 0 && IsBreakCode(text[p - 1]);
        const bool after = p + 1 < count && IsBreakCode(text[p + 1]);
        code = before || after ? c : kBlockBreak;
        continue;
      }
      default:
        break;
    }

    // A character laid out.
    const TextStyle& entry = TextStyles::Get(b.block.style);
    if (entry.font) {
      size = entry.size;
      style = entry.style;
    }
    // The first character laid out after a break is where the next row will begin, past any codes
    // standing between them.
    if (pending) {
      breakStart = p;
      pending = false;
    }
    const int w = MeasureString(text + p, 1, font, size, style, previous);
    switch (code) {
      case 0x0803:
      case kBlockBreak: {
        b.CommitBlock();
        b.StartBlock(text + p, w, colour);
        bool stays = true;
        // lastBreak equals p only directly after a colour code. With width 100, rowWidth 90 and w
        // 15, the row closes with the block just committed, and the character opens the next row,
        // measured afresh without kerning.
        if (multiLine && b.rowWidth + w > width && lastBreak == p) {
          // The row ends before this block.
          b.row.last = static_cast<short>(b.blockCount - 1);
          b.CommitRow();
          const int alone = MeasureString(text + p, 1, font, size, style, 0);
          b.StartBlock(text + p, alone, colour);
          b.StartRow(alone);
          stays = false;
        }
        if (stays) {
          b.rowWidth += w;
          b.row.last = static_cast<short>(b.blockCount);
        }
        break;
      }
      case 0x000A:
      case 0x000D:
      case 0x008A:
      case 0xE08A:
        b.CommitBlock();
        b.CommitRow();
        b.StartBlock(text + p, w, colour);
        b.StartRow(w);
        break;
      case 0x0823:
        b.CommitBlock();
        b.StartBlock(text + p, w, colour);
        b.rowWidth += w;
        b.row.last = static_cast<short>(b.blockCount);
        break;
      case 0x0801:
      case 0x0802:
      case 0x0804:
      case 0x0821:
      case 0x0822:
      case 0x0824:
        // The character is taken up by the code: the block ends before it and the next one
        // starts after it, so that no block holds it.
        b.CommitBlock();
        b.StartBlock(text + p + 1, 0, colour, 0);
        break;
      default: {
        const unsigned int start = static_cast<unsigned int>(b.block.characters - text);
        const int before = b.block.width;
        b.block.count += 1;
        b.block.width = static_cast<short>(b.block.width + w);
        // A single line never wraps. The break must also lie beyond this block's first character;
        // without one the word runs on past the width.
        if (!multiLine || b.rowWidth + w < width || !(lastBreak >= start + 1)) {
          b.rowWidth += w;
          b.row.last = static_cast<short>(b.blockCount);
          break;
        }
        // The row wraps after the last break character of this block.
        b.block.count = lastBreak - start + 1;
        b.block.width = static_cast<short>(MeasureString(b.block.characters, b.block.count, font, size, style, 0));
        // rowWidth does not hold w yet, so only the block's old width is exchanged: a row of 80
        // whose block shrinks from 50 to 30 becomes 60.
        b.rowWidth = b.rowWidth - before + b.block.width;
        b.row.last = static_cast<short>(b.blockCount);
        b.CommitBlock();
        b.CommitRow();
        // Going back to n lays out again what followed the break. The limit to p keeps the
        // overflowing character from being skipped.
        unsigned int n = lastBreak < breakStart ? breakStart : lastBreak + 1;
        if (n > p) n = p;
        p = n;
        const int alone = MeasureString(text + n, 1, font, size, style, 0);
        b.StartBlock(text + n, alone, colour);
        b.StartRow(alone);
        break;
      }
    }
    code = 0;
    if (IsBreakCode(text[p])) {
      lastBreak = p;
      pending = true;
    }
  }
  // The open block and row are committed even for an empty text, which so has one row of width 0.
  // A single line end closing the text adds no row, as no character follows to act on it.
  b.row.last = static_cast<short>(b.blockCount);
  b.CommitBlock();
  b.CommitRow();

  font->GetFontMetrics(size, style, &_font_metrics);
  const unsigned short lineHeight = _font_metrics.height;
  // Height 100, line height 20 and pitch 25 give 80 / 25 + 1 = 4 lines, the last ending at 95. At
  // least one line counts, however low the box.
  pageLines_ = height < lineHeight ? 1 : static_cast<unsigned int>((height - lineHeight) / pitch + 1);
  totalLines_ = b.rowCount;
  relayout_ = 0;

  delete[] blocks_;
  delete[] rows_;
  blocks_ = b.blockCount ? new (std::nothrow) BlockInfo[b.blockCount] : nullptr;
  rows_ = b.rowCount ? new (std::nothrow) RowInfo[b.rowCount] : nullptr;
  if ((b.blockCount && !blocks_) || (b.rowCount && !rows_)) {
    PELO_REPORT(EOutOfMemory());
    delete[] blocks_;
    delete[] rows_;
    blocks_ = nullptr;
    rows_ = nullptr;
    blockCount_ = rowCount_ = 0;
    totalLines_ = 0;
    return;
  }
  // The working tables are overwritten by the next layout of any text, so each text keeps its own
  // copy, sized to what it uses.
  std::copy(_text_block_info, _text_block_info + b.blockCount, blocks_);
  std::copy(_text_row_info, _text_row_info + b.rowCount, rows_);
  blockCount_ = static_cast<unsigned short>(b.blockCount);
  rowCount_ = static_cast<unsigned short>(b.rowCount);
}

}  // namespace peloxx
