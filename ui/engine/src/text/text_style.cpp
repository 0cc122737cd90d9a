// The text-style table: fonts, sizes and styles a block's style number may select.
#include "pelo/text.h"

namespace peloxx {

TextStyle TextStyles::_text_style[TextStyles::kCount];

void TextStyles::Reset() {
  for (TextStyle& style : _text_style) {
    style.size = 0;
    style.style = 0;
  }
}

}  // namespace peloxx
