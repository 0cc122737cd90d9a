// The letter control.
#include "pelo/letter.h"

#include <new>

#include "session_command.h"

namespace peloxx {
namespace {
// Edits one character of a bound text field, at a fixed index. Command steps the character through
// a set, or stores a digit key, and writes the result through the binding. Update reads it back,
// shows it as text and plays the timeline to the filled or the empty time. Zero stands for an
// empty position throughout.
constexpr char kPeloSource[] = "src/control/letter";

// Digit commands run in order, so the distance from the first one is the digit: 0x80000013 stores
// '3'.
constexpr ControlCommand kFirstDigit = 0x80000010u;
constexpr ControlCommand kLastDigit = 0x80000019u;

// Out of a range at one end: round to the other.
unsigned short Round(unsigned short ch, unsigned short first, unsigned short last) {
  // Characters far outside the range land on an end too: in the digits set, stepping up from empty
  // gives 1, which is below '0', and so '9'.
  if (ch < first) return last;
  if (ch > last) return first;
  return ch;
}
}  // namespace

Letter::Letter(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
               int item, int field, unsigned int characterIndex, IAnimation* animation, IText* text,
               ITimeline* timeline, unsigned short characterTable, int emptyTime, int filledTime, unsigned int flags)
    : Control(resource, ControlClassLetter, controlId, listener, binding, item, field, animation),
      text_(text),
      timeline_(timeline),
      table_(characterTable),
      emptyTime_(emptyTime),
      filledTime_(filledTime),
      index_(characterIndex),
      flags_(flags) {}

Letter::~Letter() {
  timeline_ = nullptr;
  text_ = nullptr;
}

void Letter::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  if (!binding || !NeedUpdate(mode, item, field)) return;
  const unsigned short ch = binding->GetChar(GetDataItem(), GetDataField(), index_);
  // The text is a single 16-bit unit with no terminator after it, so its size of 2 is passed
  // along.
  if (text_) text_->SetText(&ch, 2, TextEncodingUnicode, nullptr);
  if (timeline_) timeline_->PlayToTime(ch ? filledTime_ : emptyTime_);
}

void Letter::Focus(bool focused) {
  Control::Focus(focused);
  DataBinding* binding = GetDataBinding();
  // The base call comes first, so IsFocused tells whether the focus was really taken before the
  // character is wiped.
  if ((flags_ & kLetterClearOnFocus) && IsFocused() && binding) {
    binding->SetChar(GetDataItem(), GetDataField(), index_, 0);
  }
}

unsigned short Letter::StepInTable(unsigned short ch, int d) {
  IResource* resource = GetResource();
  IStringTable* table = (table_ && resource) ? resource->OpenStringTable(0) : nullptr;
  const unsigned short* choices = table ? table->GetString(table_) : nullptr;
  // Without a table, or with an empty string in it, the character stays as it is; the code below
  // relies on at least one entry.
  if (!choices || !choices[0]) return ch;
  int length = 0;
  int k = -1;
  // One pass finds both the length and the position. Only the first match counts if the table
  // repeats a character.
  for (; choices[length]; length++) {
    if (k < 0 && choices[length] == ch) k = length;
  }
  // A character not in the table counts as position 0. With the table "ABC", stepping up from it
  // gives 'B' and stepping down gives 'C'.
  const int n = (k < 0 ? 0 : k) + d;
  if (n < 0) return choices[length - 1];
  return n >= length ? choices[0] : choices[n];
}

unsigned short Letter::Step(unsigned short ch, int d) {
  const unsigned int set = flags_ & 7;
  if (set == kLetterTable) return StepInTable(ch, d);
  // The cast wraps at 16 bits: stepping down from empty gives 65535, which Round turns into the
  // first character of the range.
  ch = static_cast<unsigned short>(ch + d);
  switch (set) {
    case kLetterDigits:
      return Round(ch, '0', '9');
    case kLetterCapitals:
      return Round(ch, 'A', 'Z');
    case kLetterDigitsAndCapitals:
      // Between the digits and the letters the step goes on to the next set.
      if (ch > '9' && ch < 'A') return d < 0 ? '9' : 'A';
      // Only the outer ends are left here: past 'Z' comes '0', and before '0' comes 'Z'.
      return Round(ch, '0', 'Z');
    default:
      return ch;
  }
}

bool Letter::Command(ControlCommand command) {
  // The form's scripts come first.
  if (Control::Command(command)) return true;
  DataBinding* binding = GetDataBinding();
  // Having no character set turns off the digit keys as well as stepping.
  if ((flags_ & 7) == kLetterNoSet || !binding) return false;
  const int item = GetDataItem();
  const int field = GetDataField();
  unsigned short ch = binding->GetChar(item, field, index_);
  // An empty position keeps the focus from moving on to the right.
  if (ch == 0 && command == kCommandRight) return true;
  // Small letters are stepped as capitals, so up from 'b' gives 'C'.
  if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned short>(ch - 0x20);

  // Digit keys store their digit whichever set is chosen, capitals included, as they do not pass
  // through Step.
  if ((flags_ & kLetterDigitKeys) && command >= kFirstDigit && command <= kLastDigit) {
    // The session hears of the key before the character is stored.
    if (flags_ & kLetterDigitSendsRight) SendToSession(GetForm(), kCommandRight);
    if (flags_ & kLetterDigitSendsOk) SendToSession(GetForm(), kCommandOk);
    binding->SetChar(item, field, index_, static_cast<unsigned short>('0' + (command - kFirstDigit)));
    return true;
  }
  if (!(flags_ & kLetterUpDown) || (command != kCommandUp && command != kCommandDown)) return false;
  binding->SetChar(item, field, index_, Step(ch, command == kCommandUp ? 1 : -1));
  return true;
}

IControl* peloCreateLetter(IResource* resource, unsigned int controlId, IControlListener* listener,
                           IDataBinding* binding, int item, int field, unsigned int characterIndex,
                           IAnimation* animation, IText* text, ITimeline* timeline, unsigned short characterTable,
                           int emptyTime, int filledTime, unsigned int flags) {
  Letter* letter = new (std::nothrow) Letter(resource, controlId, listener, binding, item, field, characterIndex,
                                             animation, text, timeline, characterTable, emptyTime, filledTime, flags);
  if (!letter) PELO_REPORT(EOutOfMemory());
  return letter;
}

}  // namespace peloxx
