// The edit.
#include "pelo/edit.h"

#include <algorithm>
#include <new>

#include "session_command.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/control/edit";

constexpr ControlCommand kFirstDigit = 0x80000010u;
constexpr ControlCommand kFirstCapital = 0x80000020u;
constexpr ControlCommand kFirstSmall = 0x80000040u;

bool In(ControlCommand command, ControlCommand first, unsigned int count) {
  return command >= first && command < first + count;
}
}  // namespace

Edit::Edit(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
           int field, IAnimation* animation, IText* text, unsigned int displayLength, unsigned short maskCharacter,
           unsigned short fillCharacter, unsigned int options)
    : Control(resource, ControlClassEdit, controlId, listener, binding, item, field, animation),
      text_(text),
      mask_(maskCharacter),
      fill_(fillCharacter),
      options_(options),
      displayLength_(std::min(displayLength, kEditMaxDisplay)),
      capacity_(displayLength) {
  if ((options_ & kEditLongText) && GetDataBinding()) {
    const int longest = GetDataBinding()->GetMaxLength(GetDataItem(), GetDataField());
    capacity_ = longest > 0 ? static_cast<unsigned int>(longest) : 0;
  }
  // The display length is a word of the form file: 0xFFFFFFFF would ask for an 8 GB buffer.
  capacity_ = std::min(capacity_, kEditMaxCapacity);
  // The typed text has room for the whole capacity, also when nothing is shown (display length 0
  // with the long text option), so a character is never written without a buffer.
  const unsigned int size = std::max(displayLength_, capacity_);
  if (size > 0) {
    buffer_.reset(new (std::nothrow) unsigned short[size]());
    if (displayLength_ > 0) display_.reset(new (std::nothrow) unsigned short[displayLength_]());
    if (!buffer_ || (displayLength_ > 0 && !display_)) {
      PELO_REPORT(EOutOfMemory());
      buffer_.reset();
      display_.reset();
      displayLength_ = 0;
      capacity_ = 0;
    } else {
      bufferSize_ = size;
    }
  }
}

Edit::~Edit() { text_ = nullptr; }

unsigned int Edit::FullLength() const { return (options_ & kEditLongText) ? capacity_ : displayLength_; }

unsigned short Edit::CharacterOf(ControlCommand command) const {
  const unsigned int mode = options_ & 3;
  const bool digits = (options_ & kEditDigitKeys) && (mode == kEditDigits || mode == kEditAll);
  const bool letters = mode == kEditLetters || (mode == kEditAll && (options_ & kEditDigitKeys));
  if (digits && In(command, kFirstDigit, 10)) return static_cast<unsigned short>('0' + (command - kFirstDigit));
  if (letters && In(command, kFirstCapital, 26)) return static_cast<unsigned short>('A' + (command - kFirstCapital));
  if (letters && In(command, kFirstSmall, 26)) return static_cast<unsigned short>('a' + (command - kFirstSmall));
  return 0;
}

bool Edit::Command(ControlCommand command) {
  // The form's scripts come first.
  if (Control::Command(command)) return true;
  const unsigned int mode = options_ & 3;
  DataBinding* binding = GetDataBinding();
  if (mode == kEditNoKeys || !binding) return false;

  bool changed = false;
  const bool room = length_ < capacity_;
  const unsigned short ch = CharacterOf(command);
  if (mode == kEditDigits) {
    if (room && ch) {
      buffer_[length_++] = ch;
      changed = true;
    }
  } else if (mode == kEditLetters || (options_ & kEditDigitKeys)) {
    // Letter modes claim every command while there is room, so directions do not leave a
    // half-typed text.
    if (room) {
      if (ch) buffer_[length_++] = ch;
      changed = true;
    }
  }

  // A full edit passes OK on once per filling: the OK that comes back through the session finds it
  // already sent, so an OK no script takes cannot go round for ever.
  if ((options_ & kEditAdvanceMask) == kEditAdvanceOk && length_ >= FullLength() && !advanced_) {
    advanced_ = true;
    SendToSession(GetForm(), kCommandOk);
  }

  if (command == kCommandLeft && length_ > 0) {
    length_--;
    changed = true;
  }
  if (length_ < FullLength()) advanced_ = false;

  if (changed) {
    binding->SetString(GetDataItem(), GetDataField(), buffer_.get(), length_ * 2, TextEncodingUnicode);
  }
  return changed;
}

void Edit::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  if (!binding || !NeedUpdate(mode, item, field)) return;
  unsigned int bytes = 0;
  TextEncoding encoding = TextEncodingUnicode;
  const void* data = binding->GetString(GetDataItem(), GetDataField(), &bytes, &encoding);
  const bool wide = data && encoding == TextEncodingUnicode;
  const unsigned int n = !data ? 0 : wide ? bytes / 2 : bytes;
  // Bytes of other encodings are one character each, widened as signed bytes.
  auto at = [data, wide](unsigned int i) -> unsigned short {
    if (wide) return static_cast<const unsigned short*>(data)[i];
    return static_cast<unsigned short>(static_cast<short>(static_cast<const signed char*>(data)[i]));
  };

  // The typed text continues the field as it now is.
  length_ = std::min(n, capacity_);
  for (unsigned int i = 0; i < length_; i++) buffer_[i] = at(i);
  if (length_ < FullLength()) advanced_ = false;
  if (!text_) return;

  const unsigned int shown = std::min(n, displayLength_);
  // A long text shows its end with the long text option, else its beginning.
  const unsigned int from = ((options_ & kEditLongText) && n > displayLength_) ? n - displayLength_ : 0;
  unsigned int count = shown;
  if (fill_) {
    for (unsigned int i = 0; i < shown; i++) display_[i] = at(from + i);
    for (unsigned int i = shown; i < displayLength_; i++) display_[i] = fill_;
    count = displayLength_;
  } else if (mask_) {
    for (unsigned int i = 0; i < shown; i++) display_[i] = mask_;
  } else {
    for (unsigned int i = 0; i < shown; i++) display_[i] = at(from + i);
  }
  text_->SetText(display_.get(), count * 2, TextEncodingUnicode, nullptr);
}

IControl* peloCreateEdit(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
                         int item, int field, IAnimation* animation, IText* text, unsigned int displayLength,
                         unsigned short maskCharacter, unsigned short fillCharacter, unsigned int options) {
  Edit* edit = new (std::nothrow) Edit(resource, controlId, listener, binding, item, field, animation, text,
                                       displayLength, maskCharacter, fillCharacter, options);
  if (!edit) PELO_REPORT(EOutOfMemory());
  return edit;
}

}  // namespace peloxx
