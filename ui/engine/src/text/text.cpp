// The text widget: attributes, characters, formatter records and the paint that ties layout,
// drawing and scrolling together.
#include "pelo/text.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "pelo/painter.h"

namespace peloxx {
namespace {
// Keeps a text with its attributes and puts off the costly work until it is painted: setters store
// values and raise reformat_, relayout_ or scrollStatus_, and Paint handles these in that order
// before drawing. A formatter, if set, receives the characters and calls back into the widget's
// Add methods, which append byte records to a TextInfo that DrawTextExt later reads. Without a
// formatter, drawing works from the laid-out rows, or scrolls them.
constexpr char kPeloSource[] = "src/text/text";
short S16(int v) { return static_cast<short>(v); }
}  // namespace

// ------------------------------------------------------------------ formatter records

TextInfo::~TextInfo() {
  std::free(data_);
  data_ = nullptr;
  capacity_ = length_ = 0;
}

void TextInfo::Initialize() {
  std::free(data_);
  length_ = 0;
  capacity_ = 0;
  data_ = static_cast<unsigned char*>(std::malloc(100));
  if (data_) capacity_ = 100;
}

// Callers reserve a whole record before their first Put, so a failed growth cannot leave half of
// one. The strict comparison keeps a byte spare: at length 96 of 100, a 6-byte record needs 102,
// and the buffer grows to 192. After a failed Initialize the pointer is null and realloc allocates
// afresh.
bool TextInfo::MakeRoom(unsigned int n) {
  if (length_ + n < capacity_) return true;
  unsigned int wanted = length_ * 2;
  if (wanted <= length_ + n) wanted = length_ + n + 1;
  // A failed growth keeps what was written; the record is left out.
  unsigned char* grown = static_cast<unsigned char*>(std::realloc(data_, wanted));
  if (!grown) return false;
  data_ = grown;
  capacity_ = wanted;
  return true;
}

// Shares kind 0 with AddColorInfo but is 3 bytes long, not 6. DrawTextExt tells the two apart by
// the painter's colour mode alone, taking 6 bytes in ColorMode32 and 3 otherwise, so a formatter
// must add the one that fits or the following records are misread.
void TextInfo::AddColorIndex(unsigned char index) {
  if (!MakeRoom(3)) return;
  Put(8);
  Put(0);
  Put(index);
}

void TextInfo::AddColorInfo(unsigned char c0, unsigned char c1, unsigned char c2, unsigned char alpha) {
  if (!MakeRoom(6)) return;
  Put(8);
  Put(0);
  Put(c0);
  Put(c1);
  Put(c2);
  Put(alpha);
}

// Positions count from the widget's top left corner and may be negative: -2 is stored as 0xFFFE
// and read back as a signed short.
void TextInfo::AddCharInfo(short x, short y, unsigned short character) {
  if (!MakeRoom(8)) return;
  Put(8);
  Put(16);
  Put16(static_cast<unsigned short>(x));
  Put16(static_cast<unsigned short>(y));
  Put16(character);
}

// Drawn as a bar one pixel high and as wide as the character. The top byte of the colour serves as
// alpha in ColorMode32; in other modes only the low byte is used.
void TextInfo::AddCursorInfo(short x, short y, unsigned short character, unsigned int colour) {
  if (!MakeRoom(12)) return;
  Put(8);
  Put(1);
  Put16(static_cast<unsigned short>(x));
  Put16(static_cast<unsigned short>(y));
  Put16(character);
  Put16(colour >> 16);
  Put16(colour & 0xFFFF);
}

// ------------------------------------------------------------------ the widget

Text::BlockInfo Text::_text_block_info[Text::kMaxBlocks];
Text::RowInfo Text::_text_row_info[Text::kMaxRows];
FontMetrics Text::_font_metrics;
const unsigned short Text::_default_text[1] = {0};
Text* Text::_all_scroll_texts = nullptr;

Text::Text(IResource* resource) : resource_(resource) { classId_ = WidgetClassText; }

Text::~Text() {
  delete[] characters_;
  characters_ = nullptr;
  delete textInfo_;
  textInfo_ = nullptr;
  UnRegister();
  delete[] blocks_;
  delete[] rows_;
  delete[] laidOut_;
  blocks_ = nullptr;
  rows_ = nullptr;
  laidOut_ = nullptr;
  resource_ = nullptr;
}

WidgetBase* Text::Clone() {
  Text* copy = new (std::nothrow) Text(resource_);
  if (!copy) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  copy->Copy(this);
  return copy;
}

// Takes over attributes only; characters given to SetText and the formatter are not passed on. A
// source that is no Text yields just the base widget's values.
void Text::Copy(WidgetBase* from) {
  WidgetBase::Copy(from);
  const Text* t = dynamic_cast<Text*>(from);
  if (!t) return;
  font_ = t->font_;
  fontSize_ = t->fontSize_;
  linePitch_ = t->linePitch_;
  stringTable_ = t->stringTable_;
  stringNumber_ = t->stringNumber_;
  lineNumber_ = t->lineNumber_;
  colour_ = t->colour_;
  flags_ = t->flags_;
}

void Text::AddModifier(IModifier* modifier) { WidgetBase::AddModifier(ModifierBase::FromModifier(modifier)); }

void Text::RemoveModifier(IModifier* modifier) { WidgetBase::RemoveModifier(ModifierBase::FromModifier(modifier)); }

void Text::SetAttribute(AttrIndex index, int value) {
  reformat_ = 1;
  const unsigned short u16 = static_cast<unsigned short>(value);
  switch (index) {
    case AttrWidth:
    case AttrHeight:
      relayout_ = 1;
      SetCommonAttribute(index, value);
      return;
    // Needs no new layout, because blocks without a colour of their own look this one up when
    // drawn.
    case AttrColor: colour_ = static_cast<unsigned int>(value); SetChanged(); return;
    case AttrFont: font_ = u16; SetChanged(); return;
    case AttrFontSize: fontSize_ = u16; relayout_ = 1; SetChanged(); return;
    case AttrGlyphScaleNumerator: scaleNumerator_ = static_cast<unsigned int>(value); relayout_ = 1; SetMoved(); return;
    case AttrGlyphScaleDenominator: scaleDenominator_ = static_cast<unsigned int>(value); relayout_ = 1; SetMoved(); return;
    case AttrLinePitch: linePitch_ = u16; relayout_ = 1; SetChanged(); return;
    case AttrStringTable: stringTable_ = u16; relayout_ = 1; SetChanged(); return;
    case AttrStringNumber: stringNumber_ = u16; relayout_ = 1; SetChanged(); return;
    case AttrLineNumber: lineNumber_ = u16; relayout_ = 1; scrollStatus_ = 1; SetChanged(); return;
    case AttrTextFlags: flags_ = static_cast<unsigned int>(value); relayout_ = 1; SetChanged(); return;
    case AttrTextValue1: value46_ = static_cast<unsigned int>(value); relayout_ = 1; SetChanged(); return;
    case AttrTextValue2: value47_ = static_cast<unsigned int>(value); relayout_ = 1; SetChanged(); return;
    default: SetCommonAttribute(index, value); return;
  }
}

int Text::GetAttribute(AttrIndex index) {
  switch (index) {
    case AttrColor: return static_cast<int>(colour_);
    case AttrFont: return font_;
    case AttrFontSize: return fontSize_;
    case AttrGlyphScaleNumerator: return static_cast<int>(scaleNumerator_);
    case AttrGlyphScaleDenominator: return static_cast<int>(scaleDenominator_);
    case AttrLinePitch: return linePitch_;
    case AttrStringTable: return stringTable_;
    case AttrStringNumber: return stringNumber_;
    case AttrLineNumber: return lineNumber_;
    case AttrTextFlags: return static_cast<int>(flags_);
    case AttrTextValue1: return static_cast<int>(value46_);
    case AttrTextValue2: return static_cast<int>(value47_);
    default: {
      int value = 0;
      return GetCommonAttribute(index, &value) ? value : 0;
    }
  }
}

void Text::SetText(const void* data, unsigned int byteLength, TextEncoding encoding, ITextFormater* formatter) {
  if (data) {
    // Room is counted in characters: 6 bytes of Unicode need 3, while other encodings get one per
    // byte.
    const unsigned int n = encoding == TextEncodingUnicode ? byteLength / 2 : byteLength;
    bool room = true;
    if (n > capacity_ || !characters_) {
      // An empty text still allocates one character, because a non-null characters_ is what makes
      // SourceCharacters prefer it to the string table.
      unsigned short* buffer = new (std::nothrow) unsigned short[n ? n : 1];
      if (!buffer) {
        PELO_REPORT(EOutOfMemory());
        room = false;
      } else {
        delete[] characters_;
        characters_ = buffer;
        capacity_ = n;
      }
    }
    if (!room) {
      characterCount_ = 0;
    } else if (encoding == TextEncodingUnicode) {
      if (n) std::memcpy(characters_, data, size_t(n) * 2);
      characterCount_ = n;
    } else {
      const int converted = peloConvertToUnicode(data, byteLength, encoding, characters_, static_cast<int>(n));
      characterCount_ = converted > 0 ? static_cast<unsigned int>(converted) : 0;
    }
  } else if (characters_) {
    characterCount_ = 0;
  }
  relayout_ = 1;
  reformat_ = 1;
  if (formatter) {
    // If this allocation fails the formatter is still stored, but Paint then skips it and the Add
    // methods do nothing.
    if (!textInfo_) {
      textInfo_ = new (std::nothrow) TextInfo();
      if (!textInfo_) PELO_REPORT(EOutOfMemory());
    }
    formatter_ = formatter;
  } else {
    scrollStatus_ = 1;
  }
  SetChanged();
}

void Text::AddCursorInfo(short x, short y, unsigned short character, unsigned int colour) {
  if (textInfo_) textInfo_->AddCursorInfo(x, y, character, colour);
}

void Text::AddColorInfo(unsigned char c0, unsigned char c1, unsigned char c2, unsigned char alpha) {
  if (textInfo_) textInfo_->AddColorInfo(c0, c1, c2, alpha);
}

void Text::AddCharInfo(short x, short y, unsigned char /*unused*/, unsigned short character) {
  if (textInfo_) textInfo_->AddCharInfo(x, y, character);
}

void Text::AddColorIndex(unsigned char index) {
  if (textInfo_) textInfo_->AddColorIndex(index);
}

void Text::SetStartLine(int line) {
  startLine_ = line;
  relayout_ = 1;
  SetChanged();
}

IFont* Text::OpenFont() { return resource_ ? resource_->OpenFont(Source()->font_) : nullptr; }

IFont* Text::GetFont() { return OpenFont(); }

unsigned int Text::GetTotalLines() {
  if (relayout_) TextPreProcess();
  return totalLines_;
}

unsigned int Text::GetPageLines() {
  if (relayout_) TextPreProcess();
  return pageLines_;
}

// Own characters win even when empty; otherwise the string table is asked. String number 0 gives
// an empty text, but a missing table or string gives null, so callers must test the pointer. Table
// strings are counted up to their terminating zero, whereas own characters need none.
const unsigned short* Text::SourceCharacters(unsigned int* count) {
  *count = 0;
  if (characters_) {
    *count = characterCount_;
    return characters_;
  }
  Text* s = Source();
  if (s->stringNumber_ == 0) return _default_text;
  IStringTable* table = resource_ ? resource_->OpenStringTable(s->stringTable_) : nullptr;
  const unsigned short* text = table ? table->GetString(s->stringNumber_) : nullptr;
  if (!text) return nullptr;
  unsigned int n = 0;
  while (text[n]) n++;
  *count = n;
  return text;
}

void Text::Paint() {
  if (!resource_) return;
  IPainter* painter = Painter();
  Text* s = Source();
  IFont* font = resource_->OpenFont(s->font_);
  // Leaves before the flags below are cleared, so formatting and layout still take place once the
  // font can be opened.
  if (!font) {
    if (painter) {
      const DirtyRect& r = GetFullRect();
      painter->DrawRectangle(r.x1, r.y1, S16(r.x2 - r.x1), S16(r.y2 - r.y1), 0x00FF00FFu, GetPaintedBlending(),
                             static_cast<BlendMode>(blendMode_));
    }
    return;
  }
  IStringTable* table = resource_->OpenStringTable(s->stringTable_);
  if (table != currentStringTable_) {
    relayout_ = 1;
    currentStringTable_ = table;
  }
  if (reformat_) {
    if (formatter_ && textInfo_) {
      textInfo_->Initialize();
      formatter_->FormatText(this, characters_, characters_ ? characterCount_ : 0);
    }
    // Cleared after the call, so attributes the formatter sets on this widget do not cause another
    // formatting run, while a relayout_ they raise is still honoured just below.
    reformat_ = 0;
  }
  if (relayout_) {
    TextPreProcess();
    relayout_ = 0;
  }
  if (scrollStatus_) {
    UpdateScrollStatus();
    scrollStatus_ = 0;
  }
  // Scrolling takes precedence, then the formatter's records. PaintPicture returns false when the
  // text is too short, too large or cannot be kept as a picture, and only then are the glyphs
  // drawn directly.
  if (scrollEnabled_ && registered_)
    PaintScrolling();
  else if (formatter_)
    DrawTextExt();
  else if (!PaintPicture())
    DrawText();
}

IText* peloCreateText(IResource* resource) {
  Text* t = new (std::nothrow) Text(resource);
  if (!t) PELO_REPORT(EOutOfMemory());
  return t;
}

}  // namespace peloxx
