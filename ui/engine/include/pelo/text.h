// The text widget (class id 4): text laid out, aligned, cut, coloured and scrolled in the widget's
// rectangle.
//
// Characters come from SetText (the controls copy their data-set strings this way) or, until the
// first SetText, from string AttrStringNumber of string table AttrStringTable (0: the current table);
// AttrLineNumber n keeps only the text's n-th line (lines end at character 10).
//
// Every change only sets flags; the next paint does the work:
//   layout   (TextPreProcess) cuts the characters into blocks (runs drawn with one string call, in
//            one colour) and rows, measuring each character with the font at AttrFontSize. Rows end
//            at line breaks (10, 13, and the pairs 10 13 / 13 10); with TextMultiLine they also wrap
//            at the widget's width after the last break character of the current block (a
//            character other than a letter, a digit or '"': Japanese text wraps anywhere); a word
//            longer than a row overflows it. Inline codes (below) change the colour or split
//            blocks. A text starting with an Arabic letter is reversed into visual order and
//            shaped (pelo/arabic.h). The layout works on its own copy of the characters, so a
//            string table's text is never changed. It keeps at most kMaxBlocks blocks and
//            kMaxRows rows; a longer text is cut there with one report.
//   drawing  (DrawText) places the rows from AttrTextFlags' alignment, AttrLinePitch apart, draws
//            the rows from the start line that fit the page (page lines: the rows whose line
//            height fits the widget's height), ends text that does not fit with "..." when
//            TextEllipsis is set, drops soft hyphens (0xAD) inside a run, and draws a missing font
//            as the magenta box. With a formatter (ITextFormater) the formatted drawing replays the
//            records the formatter wrote instead (DrawTextExt).
//   scrolling a text that does not fit (its first row wider than the widget, or more rows than a
//            page) and has scrolling enabled is registered; every engine step
//            (peloUpdateScrollingText) moves it by its speed, after its wait, and the paint draws
//            it at its offset (sideways for one line, up or down for several) with a second copy
//            a gap behind. The formatted drawing is not used while a text scrolls.
//
// Inline codes (a payload character carries the value v as 0x07C0 + v):
//   0x07DB c                 c is laid out as usual (codes in c act)
//   0x000A, 0x000D           line break; 0x008A, 0xE08A optional line break (breaks only next to a
//                            break character, else splits the block)
//   0x0010 and every non-printing character: block split, not drawn
//   0x0803 0x07C4 b0 b1 b2 b3  colour (b3 << 24 | b2 << 16 | b1 << 8 | b0; b3 is the alpha)
//   0x0823                   back to the widget's colour (AttrColor)
//   0x0802 0x07C0+L + L characters, 0x0801, 0x0804, 0x0821, 0x0822, 0x0824: skipped, and each
//                            single code also takes up the character after it
//
// Texts live on the UI thread inside the engine critical section: the layout's working tables,
// the font-metrics record, the text-style table and the scrolling list are engine-wide.
#pragma once

#include <cstdint>

#include "pelo/display.h"
#include "pelo/font.h"
#include "pelo/widget.h"

namespace peloxx {

enum TextFlag : unsigned int {
  TextAlignLeft = 0x01,
  TextAlignRight = 0x02,   // when TextAlignLeft is clear
  TextAlignTop = 0x04,
  TextAlignBottom = 0x08,  // when TextAlignTop is clear
  TextMultiLine = 0x10,    // rows wrap at the widget's width; scrolling is vertical
  TextEllipsis = 0x20,     // text that does not fit ends with "..."
};

// The drawing records of a formatter: each starts with the byte 8; multi-byte values big-endian.
//   colour index  8, 0, index                      (palette devices)
//   colour        8, 0, c0, c1, c2, alpha          (32-bit devices; colour c0 + c1 << 8 + c2 << 16)
//   character     8, 16, x (2), y (2), character (2)
//   cursor        8, 1, x (2), y (2), character (2), colour (4): a bar under the character's place
class TextInfo {
 public:
  TextInfo() { Initialize(); }
  ~TextInfo();
  TextInfo(const TextInfo&) = delete;
  TextInfo& operator=(const TextInfo&) = delete;

  // Empties the buffer (100 bytes of room).
  void Initialize();
  void AddColorIndex(unsigned char index);
  void AddColorInfo(unsigned char c0, unsigned char c1, unsigned char c2, unsigned char alpha);
  void AddCharInfo(short x, short y, unsigned short character);
  void AddCursorInfo(short x, short y, unsigned short character, unsigned int colour);

  const unsigned char* GetData() const { return data_; }
  unsigned int GetLength() const { return length_; }

 private:
  // Room for n more bytes; false (the record is left out) when it cannot be made.
  bool MakeRoom(unsigned int n);
  void Put(unsigned char byte) { data_[length_++] = byte; }
  void Put16(unsigned int v) {
    Put(static_cast<unsigned char>(v >> 8));
    Put(static_cast<unsigned char>(v));
  }

  unsigned char* data_ = nullptr;
  unsigned int length_ = 0;
  unsigned int capacity_ = 0;
};

class IText;

// An object that lays out formatted text itself: FormatText fills the text's records through
// IText::Add...; PrepareCharBitmap turns the glyph just loaded into palette indices for palette
// devices (bitmap: metrics width x rows bytes).
class ITextFormater {
 public:
  virtual void FormatText(IText* text, const unsigned short* characters, unsigned int count) = 0;
  virtual void PrepareCharBitmap(const CharMetrics* metrics, unsigned int colour, unsigned char blending,
                                 char* bitmap) = 0;

 protected:
  ~ITextFormater() = default;
};

// A font, size and style that a block's style number selects instead of the widget's font size and
// style 0 (when the entry has a font). The engine stores no font in the table, so every block
// measures and draws with the widget's values; peloInitialize clears the entries.
struct TextStyle {
  PELOObjPtr<IFont> font;
  unsigned short size = 0;
  unsigned short style = 0;
};

class TextStyles {
 public:
  static constexpr unsigned int kCount = 10;
  static TextStyle _text_style[kCount];
  // Sizes and styles to 0.
  static void Reset();
  // The entry of a style number (entry 0 for a number past the table).
  static TextStyle& Get(unsigned int style) { return _text_style[style < kCount ? style : 0]; }
};

class Text : public WidgetTemplate<IText, Text> {
 public:
  // One run of characters drawn with one call.
  struct BlockInfo {
    const unsigned short* characters = nullptr;  // into the text's laid-out copy
    unsigned int count = 0;
    short width = 0;
    unsigned char style = 0;
    unsigned int colour = 0xFFFFFFFFu;  // 0xFFFFFFFF: the widget's own colour
    unsigned char alpha = 0xFF;          // the colour's top byte
  };
  // One row: blocks first .. last (inclusive) and its width.
  struct RowInfo {
    short first = 0;
    short last = 0;
    short width = 0;
  };

  static constexpr unsigned int kMaxBlocks = 2000;
  static constexpr unsigned int kMaxRows = 1000;

  explicit Text(IResource* resource);
  ~Text() override;

  WidgetBase* Clone() override;
  // The base values, font, font size, line pitch, string table, string number, line number,
  // colour and flags (not the characters, glyph scale, values 46 and 47 or scrolling).
  void Copy(WidgetBase* from) override;
  void Paint() override;
  short SlideDistance() const override { return static_cast<short>(scrollX_ - paintedScrollX_); }
  void AddModifier(IModifier* modifier) override;
  void RemoveModifier(IModifier* modifier) override;
  void SetAttribute(AttrIndex index, int value) override;
  int GetAttribute(AttrIndex index) override;

  void SetText(const void* data, unsigned int byteLength, TextEncoding encoding, ITextFormater* formatter) override;
  void AddCursorInfo(short x, short y, unsigned short character, unsigned int colour) override;
  void AddColorInfo(unsigned char c0, unsigned char c1, unsigned char c2, unsigned char alpha) override;
  void AddCharInfo(short x, short y, unsigned char unused, unsigned short character) override;
  void AddColorIndex(unsigned char index) override;
  void SetStartLine(int line) override;
  void SetScrollEnable(bool enable) override;
  void SetScrollInterval(int gapX, int gapY) override;
  void SetScrollSpeed(int speedX, int speedY) override;
  void SetScrollWait(unsigned int milliseconds) override { scrollWait_ = milliseconds; }
  IFont* GetFont() override;
  unsigned int GetTotalLines() override;
  unsigned int GetPageLines() override;

  // The layout (see the header comment).
  void TextPreProcess();
  // The plain and the formatted drawing.
  // The plain drawing goes to `target` whole when given (the text's picture), else to the scene's
  // painter inside its paint clip.
  void DrawText(IPainter* target = nullptr);
  void DrawTextExt();
  // The plain drawing of a long text through its picture: drawn again only when something it shows
  // changed, then blended over the scene (see Text::PaintPicture). False when the text has no
  // picture (short, too large, or a painter or device that cannot blend one); the caller draws.
  bool PaintPicture();
  // Scrolling: registration, its re-evaluation after a layout, and one engine step.
  void Register();
  void UnRegister();
  void UpdateScrollStatus();
  void UpdateScrollPosition();
  static void ScrollingTextRunAll();

  // Measuring with a font: one character (with the kerning after `previous` when not 0), or a run
  // with the kerning of each pair.
  static int MeasureString(const unsigned short* characters, unsigned int count, IFont* font, unsigned short size,
                           FontStyle style, unsigned short previous);
  // The index of the first character at which the advances' running sum exceeds `width`; `count`
  // when it never does.
  static unsigned int MeasureStringByWidth(const unsigned short* characters, unsigned int count, IFont* font,
                                           unsigned short size, FontStyle style, unsigned int width);
  // Character classes of the layout.
  static bool IsNonePrintCode(unsigned short c);
  static bool IsControlCode(unsigned short c);
  static bool IsBreakCode(unsigned short c);
  static bool IsComplexScript(const unsigned short* characters, unsigned int count);
  // Reverses a text that starts with an Arabic letter into visual order and shapes it; *count may
  // shrink.
  static void ArabicConvert(unsigned short* characters, unsigned int* count);

  // State, for the controls, tests and tools.
  unsigned short GetBlockCount() const { return blockCount_; }
  unsigned short GetRowCount() const { return rowCount_; }
  const BlockInfo* GetBlock(unsigned int index) const { return index < blockCount_ ? &blocks_[index] : nullptr; }
  const RowInfo* GetRow(unsigned int index) const { return index < rowCount_ ? &rows_[index] : nullptr; }
  const unsigned short* GetCharacters() const { return characters_; }
  unsigned int GetCharacterCount() const { return characterCount_; }
  unsigned int GetCapacity() const { return capacity_; }
  const TextInfo* GetTextInfo() const { return textInfo_; }
  bool IsScrollEnabled() const { return scrollEnabled_ != 0; }
  bool IsRegistered() const { return registered_ != 0; }
  int GetScrollOffsetX() const { return scrollX_; }
  int GetScrollOffsetY() const { return scrollY_; }
  bool NeedsLayout() const { return relayout_ != 0; }
  // Whether the last paint drew from a picture of the text.
  bool HasPicture() const { return pictureValid_; }
  static Text* GetFirstScrolling() { return _all_scroll_texts; }
  Text* GetNextScrolling() const { return nextScroll_; }

  // Engine-wide: the layout's working tables, the font metrics that layout, drawing, scrolling and
  // the format widget fill, and the empty text.
  static BlockInfo _text_block_info[kMaxBlocks];
  static RowInfo _text_row_info[kMaxRows];
  static FontMetrics _font_metrics;
  static const unsigned short _default_text[1];

 private:
  // The widget whose attributes are shown: the modified copy, else the text.
  Text* Source() { return static_cast<Text*>(Shown()); }
  // The characters the layout starts from (see the header comment), before the line selection.
  const unsigned short* SourceCharacters(unsigned int* count);
  // Draws k characters of a block at (x, y), dropping soft hyphens inside the run; the width drawn.
  // `knownWidth` is the run's width when it is a whole block (-1: measure what is drawn).
  int DrawRun(IPainter* painter, const DirtyRect* clip, const unsigned short* characters, unsigned int k,
              int knownWidth, int x, int y, IFont* font, unsigned short size, FontStyle style, unsigned int colour,
              unsigned char blending);
  // The text's height, pitch x (total lines - 1) + line height, in 16 bits.
  short TextHeight(unsigned short lineHeight);
  // The paint of a registered scrolling text: the plain drawing at the offset, and its copy.
  void PaintScrolling();
  // The font number's font; null without a resource or such a font.
  IFont* OpenFont();

  TextInfo* textInfo_ = nullptr;
  BlockInfo* blocks_ = nullptr;
  RowInfo* rows_ = nullptr;
  unsigned short blockCount_ = 0, rowCount_ = 0;
  int gapX_ = 60, gapY_ = 60;
  int speedX_ = 1, speedY_ = 1;
  unsigned int scrollWait_ = 0;
  unsigned short* characters_ = nullptr;
  unsigned int characterCount_ = 0;
  unsigned int capacity_ = 0;
  // The laid-out copy of the characters that the blocks point into.
  unsigned short* laidOut_ = nullptr;
  unsigned int laidOutCapacity_ = 0;
  PELOObjPtr<IResource> resource_;
  int startLine_ = 0;
  unsigned int totalLines_ = 0;
  unsigned int pageLines_ = 0;
  unsigned short font_ = 0;
  unsigned short fontSize_ = 16;
  unsigned int scaleNumerator_ = 100;
  unsigned int scaleDenominator_ = 100;
  unsigned short linePitch_ = 16;
  unsigned int value47_ = 0;
  unsigned short stringTable_ = 0;
  unsigned short stringNumber_ = 0;
  unsigned short lineNumber_ = 0;
  unsigned int colour_ = 0x00FFFFFFu;
  unsigned int flags_ = 0;
  IStringTable* currentStringTable_ = nullptr;  // not held
  int scrollX_ = 0, scrollY_ = 0;
  int paintedScrollX_ = 0;  // the horizontal offset of the last paint
  unsigned char scrollEnabled_ = 0;
  unsigned int registrationTick_ = 0;
  unsigned int lastScrollTick_ = 0;
  unsigned int value46_ = 0;
  unsigned char relayout_ = 1;
  unsigned char scrollStatus_ = 1;
  unsigned char reformat_ = 1;
  unsigned char registered_ = 0;
  Text* previousScroll_ = nullptr;
  Text* nextScroll_ = nullptr;
  ITextFormater* formatter_ = nullptr;  // not held
  // Everything the plain drawing's pixels depend on, relative to the text's rectangle.
  struct PictureKey {
    unsigned int layout = 0;  // layoutGeneration_
    IFont* font = nullptr;
    unsigned short size = 0, pitch = 0;
    unsigned int colour = 0, flags = 0;
    unsigned char blending = 0;
    int width = 0, height = 0, startLine = 0;
    unsigned int totalLines = 0, pageLines = 0;
    IFont* styleFonts[TextStyles::kCount] = {};
    unsigned short styleSizes[TextStyles::kCount] = {}, styleStyles[TextStyles::kCount] = {};
    bool operator==(const PictureKey& o) const;
  };
  PictureKey CurrentPictureKey(IFont* font, unsigned char blending);
  unsigned int layoutGeneration_ = 0;  // counts the layouts
  PELOObjPtr<ICanvas> picture_;
  PictureKey pictureKey_;
  bool pictureValid_ = false;
  int pictureTop_ = 0, pictureBottom_ = 0;  // the picture's rows that can hold ink
  int inkTop_ = 0, inkBottom_ = 0;          // the line boxes the last drawing drew (scene y)

  static Text* _all_scroll_texts;
};

// A text holding the resource (which may be null), reference count 0.
IText* peloCreateText(IResource* resource);

}  // namespace peloxx
