// The format widget (class id 5): one line of a string table with up to five integers put into it,
// so that a screen can show a channel number or a level without a data binding.
//
// Placeholders in the string: "{n}" or "{n:t}" or "{n:tp}" with n 1 to 5 (AttrArg1 .. AttrArg5),
// t "d" decimal (the default), "x" hexadecimal in capitals, "f" fixed point with p (one digit,
// default 0) decimals of a number held times 10^p; "{{" is a literal "{". Another digit or type
// letter gives nothing for the placeholder (up to its "}"). Negative numbers print "-" and the
// magnitude; -2147483648 prints whole.
//
// The line is drawn in AttrFontId at AttrFontSize, colour AttrColor, aligned in the widget by
// AttrTextFormat (TextFormat; centred without a flag of a direction); no font or no string table
// shows the magenta box, no string shows nothing. The formatted string goes to one engine-wide
// buffer of kOutputUnits units (cut there); painting and formatting run on the UI thread.
#pragma once

#include "pelo/font.h"
#include "pelo/widget.h"

namespace peloxx {

enum TextFormat : unsigned int { TextLeft = 1, TextRight = 2, TextTop = 4, TextBottom = 8 };

class Format : public Widget {
 public:
  // Units of the output buffer, the terminating 0 included.
  static constexpr unsigned int kOutputUnits = 1024;

  explicit Format(IResource* resource);
  ~Format() override;

  WidgetBase* Clone() override;
  // The base values, font, size, string table and number, colour, format and arguments (not the
  // two integers 26 and 27).
  void Copy(WidgetBase* from) override;
  void Paint() override;
  void SetAttribute(AttrIndex index, int value) override;
  int GetAttribute(AttrIndex index) override;

  // The formatted text (zero-terminated) in the shared buffer; valid until the next formatting.
  static const unsigned short* FormatString(const unsigned short* format, int a1, int a2, int a3, int a4, int a5);
  // Digits of a number in radix 10 or 16 (capitals), "-" before a negative one; the units written.
  static unsigned int FormatNumberToString(int value, unsigned short* buffer, unsigned int radix);
  // A number held times 10^precision as a fixed-point text; the units written.
  static unsigned int FormatFloatToString(int value, unsigned short* buffer, unsigned int precision);
  // One line in the box (x, y, width, height) aligned by `format`; encoding and second size unused.
  void DrawText(const unsigned short* text, unsigned int byteLength, TextEncoding encoding, short x, short y,
                short width, short height, IFont* font, unsigned short size, FontStyle style,
                unsigned short secondSize, unsigned int colour, unsigned char blending, BlendMode mode,
                unsigned int format, unsigned int last);

  static unsigned short _format_output[kOutputUnits];

 private:
  PELOObjPtr<IResource> resource_;
  unsigned short font_ = 0;
  unsigned short size_ = 16;
  int integer26_ = 100, integer27_ = 100;
  unsigned short stringTable_ = 0;
  unsigned short string_ = 0;
  unsigned int colour_ = 0xFFFFFF;
  unsigned int format_ = 0;
  int arguments_[5] = {0, 0, 0, 0, 0};
};

// A format widget holding the resource, reference count 0.
IWidget* peloCreateFormat(IResource* resource);

}  // namespace peloxx
