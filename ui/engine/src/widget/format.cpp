// The format widget: a string-table line with numbers put into it, drawn as one aligned line.
#include "pelo/format.h"

#include <new>

#include "pelo/painter.h"

namespace peloxx {
namespace {
// Puts up to five numbers into a string-table line and draws the result as one aligned line. Paint
// looks up the font and the string, FormatString expands the placeholders, and DrawText measures
// the line and places it in the widget's rectangle. The expanded text lives in _format_output, one
// buffer shared between the widgets, so it must be used before the next FormatString call. The
// number helpers write no terminator and return a length; Output appends their units and closes
// the text.
constexpr char kPeloSource[] = "src/widget/format";

short S16(int v) { return static_cast<short>(v); }

// Appends units to the shared output, keeping room for the terminating 0; false once it is full.
class Output {
 public:
  explicit Output(unsigned short* buffer) : buffer_(buffer) {}
  bool Put(unsigned short unit) {
    // length_ stays at most kOutputUnits - 1, so End has a place for the 0 even when the text was
    // cut.
    if (length_ + 1 >= Format::kOutputUnits) return false;
    buffer_[length_++] = unit;
    return true;
  }
  void Put(const unsigned short* units, unsigned int count) {
    for (unsigned int i = 0; i < count && Put(units[i]); i++) {
    }
  }
  bool Full() const { return length_ + 1 >= Format::kOutputUnits; }
  void End() { buffer_[length_] = 0; }

 private:
  unsigned short* buffer_;
  unsigned int length_ = 0;
};

// Digits of a magnitude, most significant first; the units written.
unsigned int Digits(unsigned int magnitude, unsigned short* buffer, unsigned int radix) {
  // Enough for radix 10 and 16, the two used here: a 32-bit magnitude has at most 10 decimal or 8
  // hexadecimal digits.
  unsigned short reversed[16] = {};
  unsigned int n = 0;
  // The body runs once even for 0, which gives the digit "0" and not an empty text.
  do {
    const unsigned int d = magnitude % radix;
    reversed[n++] = static_cast<unsigned short>(d < 10 ? '0' + d : 'A' + d - 10);
    magnitude /= radix;
  } while (magnitude != 0);
  for (unsigned int i = 0; i < n; i++) buffer[i] = reversed[n - 1 - i];
  return n;
}

// The magnitude of any int, the most negative one included.
unsigned int Magnitude(int value) {
  // Negating as unsigned avoids signed overflow: -2147483648 gives 2147483648, which no int can
  // hold.
  return value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
}

}  // namespace

unsigned short Format::_format_output[Format::kOutputUnits];

Format::Format(IResource* resource) : resource_(resource) { classId_ = WidgetClassFormat; }

// The resource is only referred to, not owned, so nothing is released.
Format::~Format() { resource_ = nullptr; }

WidgetBase* Format::Clone() {
  Format* copy = new (std::nothrow) Format(resource_);
  if (!copy) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  copy->Copy(this);
  return copy;
}

// The base part is taken over from any widget; the fields below only when the other one is a
// Format too.
void Format::Copy(WidgetBase* from) {
  WidgetBase::Copy(from);
  const Format* f = dynamic_cast<Format*>(from);
  if (!f) return;
  font_ = f->font_;
  size_ = f->size_;
  stringTable_ = f->stringTable_;
  string_ = f->string_;
  colour_ = f->colour_;
  format_ = f->format_;
  for (int i = 0; i < 5; i++) arguments_[i] = f->arguments_[i];
}

void Format::SetAttribute(AttrIndex index, int value) {
  const unsigned short u16 = static_cast<unsigned short>(value);
  // Switching over int lets the plain numbers 26 and 27 stand beside the named attributes. Ids and
  // size are cut to 16 bits, and an index not listed goes on to Widget.
  switch (static_cast<int>(index)) {
    case AttrFontId: font_ = u16; SetMoved(); return;
    case AttrFontSize: size_ = u16; SetMoved(); return;
    case 26: integer26_ = value; SetMoved(); return;
    case 27: integer27_ = value; SetMoved(); return;
    case AttrStringTable: stringTable_ = u16; SetMoved(); return;
    case AttrStringId: string_ = u16; SetMoved(); return;
    case AttrColor: colour_ = static_cast<unsigned int>(value); SetChanged(); return;
    case AttrTextFormat: format_ = static_cast<unsigned int>(value); SetChanged(); return;
    case AttrArg1: case AttrArg2: case AttrArg3: case AttrArg4: case AttrArg5:
      // Relies on AttrArg1 to AttrArg5 being consecutive, as the difference is the array index.
      arguments_[index - AttrArg1] = value;
      SetChanged();
      return;
    default: Widget::SetAttribute(index, value);
  }
}

int Format::GetAttribute(AttrIndex index) {
  switch (static_cast<int>(index)) {
    case AttrFontId: return font_;
    case AttrFontSize: return size_;
    case 26: return integer26_;
    case 27: return integer27_;
    case AttrStringTable: return stringTable_;
    case AttrStringId: return string_;
    case AttrColor: return static_cast<int>(colour_);
    case AttrTextFormat: return static_cast<int>(format_);
    case AttrArg1: case AttrArg2: case AttrArg3: case AttrArg4: case AttrArg5:
      return arguments_[index - AttrArg1];
    default: return Widget::GetAttribute(index);
  }
}

// The sign is written apart from the digits, in hexadecimal too: -255 with radix 16 gives "-FF".
// Any radix other than 16 counts as 10.
unsigned int Format::FormatNumberToString(int value, unsigned short* buffer, unsigned int radix) {
  unsigned int n = 0;
  if (value < 0) buffer[n++] = '-';
  return n + Digits(Magnitude(value), buffer + n, radix == 16 ? 16 : 10);
}

// The value is a whole number whose last precision digits are the fraction: 1234 with precision 2
// gives "12.34", and -5 gives "-0.05". Zero is a plain "0" at any precision.
unsigned int Format::FormatFloatToString(int value, unsigned short* buffer, unsigned int precision) {
  if (value == 0) {
    buffer[0] = '0';
    return 1;
  }
  unsigned int n = 0;
  if (value < 0) buffer[n++] = '-';
  unsigned short digits[16] = {};
  const unsigned int count = Digits(Magnitude(value), digits, 10);
  if (precision < count) {
    for (unsigned int i = 0; i < count - precision; i++) buffer[n++] = digits[i];
    buffer[n++] = '.';
    for (unsigned int i = count - precision; i < count; i++) buffer[n++] = digits[i];
  } else {
    buffer[n++] = '0';
    buffer[n++] = '.';
    // Fills the places between the point and the first digit: 5 with precision 3 needs two zeros
    // for "0.005".
    for (unsigned int i = count; i < precision; i++) buffer[n++] = '0';
    for (unsigned int i = 0; i < count; i++) buffer[n++] = digits[i];
  }
  return n;
}

// A placeholder is "{", an argument number 1 to 5, and optionally ":" with a type letter and one
// precision digit. "{1:f2}" with 1234 gives "12.34", "{1}" gives "1234" and "{{" gives a single
// "{". Any other number or letter gives nothing, and the placeholder is skipped. A null format
// gives an empty text.
const unsigned short* Format::FormatString(const unsigned short* format, int a1, int a2, int a3, int a4, int a5) {
  const int arguments[5] = {a1, a2, a3, a4, a5};
  Output out(_format_output);
  const unsigned short* p = format;
  while (p && *p && !out.Full()) {
    if (*p != '{') {
      out.Put(*p++);
      continue;
    }
    p++;
    if (*p == '{') {
      out.Put('{');
      p++;
      continue;
    }
    if (*p >= '1' && *p <= '5') {
      const int value = arguments[*p - '1'];
      p++;
      unsigned short type = 'd';
      unsigned int precision = 0;
      if (*p == ':') {
        p++;
        if (*p && *p != '}') type = *p++;
        else type = 0;  // "{1:}" gives nothing
        if (*p >= '0' && *p <= '9') precision = *p++ - '0';
      }
      unsigned short text[24] = {};  // a sign, 10 digits, a point and 9 zeros at most
      unsigned int n = 0;
      switch (type) {
        case 'd': case 'D': n = FormatNumberToString(value, text, 10); break;
        case 'x': case 'X': n = FormatNumberToString(value, text, 16); break;
        case 'f': case 'F': n = FormatFloatToString(value, text, precision); break;
        default: break;
      }
      out.Put(text, n);
    }
    // The rest of the placeholder, up to and with its "}" (or the format's end).
    while (*p && *p != '}') p++;
    // The "}" is stepped over only if it is there, so an unclosed placeholder stops on the
    // terminating 0 and ends the outer loop.
    if (*p == '}') p++;
  }
  out.End();
  return _format_output;
}

void Format::DrawText(const unsigned short* text, unsigned int byteLength, TextEncoding /*encoding*/, short x, short y,
                      short width, short height, IFont* font, unsigned short size, FontStyle style,
                      unsigned short /*secondSize*/, unsigned int colour, unsigned char blending, BlendMode mode,
                      unsigned int format, unsigned int last) {
  IPainter* painter = Painter();
  if (!painter || !font || blending == 0) return;
  FontMetrics metrics{};
  if (!font->GetFontMetrics(size, 0, &metrics)) return;
  const short lineHeight = static_cast<short>(metrics.height);
  if (lineHeight == 0) return;
  // Top wins over bottom, and neither means centred: y 10, height 40 and line height 20 give 20. A
  // line taller than the box is centred as well and starts above it.
  short top;
  if (format & TextTop)
    top = y;
  else if (format & TextBottom)
    top = S16(y + height - lineHeight);
  else
    top = S16(y + (S16(height - lineHeight) >> 1));
  if (y + height < top) return;
  const unsigned int count = byteLength / 2;
  short textWidth = 0;
  CharMetrics cm;
  for (unsigned int i = 0; i < count; i++) {
    const int advance = font->GetCharMetrics(text[i], size, style, &cm);
    // The width is the sum of the positive advances, so a character without one does not pull the
    // line back. Kerning is not counted.
    if (advance > 0) textWidth = S16(textWidth + advance);
  }
  // The same rule as for the height, with left before right and centring as the default.
  short left;
  if (format & TextLeft)
    left = x;
  else if (format & TextRight)
    left = S16(x + width - textWidth);
  else
    left = S16(x + (S16(width - textWidth) >> 1));
  // The top byte of the colour is masked off; the opacity goes in separately as blending.
  painter->DrawString(text, count, left, top, font, size, style, colour & 0xFFFFFFu, blending, mode, last);
}

void Format::Paint() {
  if (!resource_) return;
  const Format* s = static_cast<const Format*>(Shown());
  IFont* font = resource_->OpenFont(s->font_);
  IStringTable* table = resource_->OpenStringTable(s->stringTable_);
  // Without a font or table only the base widget is painted; a missing string below draws nothing.
  if (!font || !table) {
    WidgetBase::Paint();
    return;
  }
  const unsigned short* string = table->GetString(s->string_);
  if (!string) return;
  const unsigned short* text =
      FormatString(string, s->arguments_[0], s->arguments_[1], s->arguments_[2], s->arguments_[3], s->arguments_[4]);
  // DrawText takes a length in bytes and halves it again, so the units are counted here and
  // doubled.
  unsigned int units = 0;
  while (text[units]) units++;
  const DirtyRect& r = GetFullRect();
  DrawText(text, units * 2, TextEncoding(1), r.x1, r.y1, S16(r.x2 - r.x1), S16(r.y2 - r.y1), font, s->size_, 0,
           s->size_, s->colour_, GetPaintedBlending(), static_cast<BlendMode>(GetBlendMode()), s->format_, 0x10000);
}

IWidget* peloCreateFormat(IResource* resource) {
  Format* f = new (std::nothrow) Format(resource);
  if (!f) PELO_REPORT(EOutOfMemory());
  return f;
}

}  // namespace peloxx
