// The number control.
#include "pelo/number.h"

#include <new>

#include "session_command.h"

namespace peloxx {
namespace {
// Shows a bound integer as text and lets the user type or step it. Digits collect in input_ with
// inputCount_ counting them, and while that count is not 0 Update leaves the text alone. Typing
// ends through CommitValue, which clamps and writes to the binding, or through Drop, which shows
// the bound value again. Between inputs Update uses the same input_ buffer to build the text, so
// the two uses rely on inputCount_ to stay apart.
constexpr char kPeloSource[] = "src/control/number";

constexpr ControlCommand kFirstDigit = 0x80000010u;
constexpr ControlCommand kLastDigit = 0x80000019u;

// Keeps the count between 1 and kNumberMaxDigits, so a control has at least one place and the
// loops over digits_ stay within buffers of kNumberMaxDigits.
unsigned int Places(unsigned int digits) {
  if (digits == 0) return 1;
  return digits > kNumberMaxDigits ? kNumberMaxDigits : digits;
}
}  // namespace

Number::Number(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
               int item, int field, IAnimation* animation, IText* text, unsigned int digits, unsigned short spare,
               unsigned short placeholder, unsigned short negativeCharacter, unsigned int options)
    : Control(resource, ControlClassNumber, controlId, listener, binding, item, field, animation),
      text_(text),
      digits_(Places(digits)),
      spare_(spare),
      placeholder_(placeholder),
      negative_(negativeCharacter),
      options_(options) {}

Number::~Number() { text_ = nullptr; }

// The length passed to SetText is in bytes, two for each 16-bit character.
void Number::ShowPlaces(unsigned int places) {
  if (text_) text_->SetText(input_, places * 2, TextEncodingUnicode, nullptr);
}

// With three places and a placeholder of '-', typing 4 shows "4--"; with no placeholder only "4"
// is shown.
void Number::ShowInput() { ShowPlaces(placeholder_ ? digits_ : inputCount_); }

void Number::Drop() {
  // Must come before Update, which returns early while digits are pending.
  inputCount_ = 0;
  Update(kUpdateAll, 0, 0);
}

void Number::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  // Typed digits stay on screen until they are committed or dropped.
  if (inputCount_ != 0 || !text_ || !binding || !NeedUpdate(mode, item, field)) return;
  const int value = binding->GetInteger(GetDataItem(), GetDataField());
  if (value < 0) {
    // With leading zeros a negative value leaves the text as it is.
    if (options_ & kNumberLeadingZeros) return;
    text_->SetText(&negative_, 2, TextEncodingUnicode, nullptr);
    return;
  }
  // The lowest places of the value, most significant first.
  unsigned int k = 0;
  unsigned short lowest[kNumberMaxDigits];
  unsigned int rest = static_cast<unsigned int>(value);
  // Runs at least once, so 0 still shows one digit. Places beyond digits_ are cut from the top:
  // 1234 in three places shows "234".
  do {
    lowest[k++] = static_cast<unsigned short>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && k < digits_);
  // The digits were gathered lowest first and are written back from the right end. For 42 in four
  // places lowest holds '2', '4' and the text is "0042" with leading zeros, "42" without.
  const unsigned int places = (options_ & kNumberLeadingZeros) ? digits_ : k;
  for (unsigned int i = 0; i < places; i++) input_[i] = '0';
  for (unsigned int i = 0; i < k; i++) input_[places - 1 - i] = lowest[i];
  ShowPlaces(places);
}

bool Number::Command(ControlCommand command) {
  // The form's scripts come first.
  if (Control::Command(command)) return true;
  const unsigned int mode = options_ & 3;
  if (mode == kNumberNoKeys) return false;

  if (command >= kFirstDigit && command <= kLastDigit) {
    // Outside typing mode digit keys are swallowed: reported as handled, with no effect.
    if (mode != kNumberTyping) return true;
    if (inputCount_ == 0) {
      for (unsigned int i = 0; i < digits_; i++) input_[i] = placeholder_;
    }
    // The index stays below digits_, because the digit that fills the last place commits at once
    // and CommitValue sets the count back to 0.
    input_[inputCount_++] = static_cast<unsigned short>('0' + (command - kFirstDigit));
    ShowInput();
    if (inputCount_ >= digits_) CommitValue();
    return true;
  }
  if (command == kCommandOk && (options_ & kNumberOkCommits)) {
    // With nothing typed the command is reported as unhandled, so an empty input never overwrites
    // the bound value.
    if (inputCount_ == 0) return false;
    CommitValue();
    return true;
  }
  if (command == kCommandBack && (options_ & kNumberBackDrops) && inputCount_ != 0) {
    Drop();
    return true;
  }
  if ((command == kCommandUp || command == kCommandDown) && (options_ & kNumberUpDownSteps)) {
    // Pending digits go first, so the step starts from the bound value and not from what was being
    // typed.
    Drop();
    DataBinding* binding = GetDataBinding();
    if (!binding) return true;
    const int item = GetDataItem();
    const int field = GetDataField();
    // A value outside the range is pulled to the end it steps towards: with a high of 10, Up from
    // 12 gives 10, while Down gives 11.
    const int value = binding->GetInteger(item, field);
    const int low = binding->GetMinValue(item, field);
    const int high = binding->GetMaxValue(item, field);
    // Compared before stepping, as signed numbers, so neither end of the range overflows.
    const int next = command == kCommandUp ? (value < high ? value + 1 : high) : (value > low ? value - 1 : low);
    binding->SetInteger(item, field, next);
    return true;
  }
  if (command == kCommandLeft) {
    if (inputCount_ == 0) return false;
    // Works as a backspace. Removing the last digit leaves the places empty; the bound value is
    // shown again only by a later Update.
    input_[--inputCount_] = placeholder_;
    ShowInput();
    return true;
  }
  return false;
}

void Number::CommitValue() {
  const unsigned int typed = inputCount_;
  // The input ends here also for an unbound control, whose places are full.
  inputCount_ = 0;
  DataBinding* binding = GetDataBinding();
  if (!binding) return;
  int value = 0;
  for (unsigned int i = 0; i < typed; i++) {
    // Anything that is not a digit counts as 9; the mask turns a character below '0' into a large
    // number, so one comparison catches both sides.
    unsigned int d = static_cast<unsigned int>(input_[i] - '0') & 0xFFFFu;
    if (d > 9) d = 9;
    value = value * 10 + static_cast<int>(d);
  }
  const int item = GetDataItem();
  const int field = GetDataField();
  const int high = binding->GetMaxValue(item, field);
  const int low = binding->GetMinValue(item, field);
  // Typing 250 where the maximum is 199 stores 199.
  if (value > high) value = high;
  if (value < low) value = low;
  binding->SetInteger(item, field, value);
  // Only the commit of a full field can send right, since OK and loss of focus find fewer than
  // digits_ typed. If the digit arrived through the session, the session is busy and queues this
  // command until the current one is done.
  if ((options_ & kNumberFullSendsRight) && typed >= digits_) {
    SendToSession(GetForm(), kCommandRight);
  } else if (options_ & kNumberOtherSendsOk) {
    SendToSession(GetForm(), kCommandOk);
  }
}

void Number::Focus(bool focused) {
  // Pending input is settled before the base class hears of the lost focus, so no typed digits
  // outlast it.
  if (!focused && inputCount_ != 0) {
    if (options_ & kNumberBlurCommits) {
      CommitValue();
    } else {
      Drop();
    }
  }
  Control::Focus(focused);
}

IControl* peloCreateNumber(IResource* resource, unsigned int controlId, IControlListener* listener,
                           IDataBinding* binding, int item, int field, IAnimation* animation, IText* text,
                           unsigned int digits, unsigned short spare, unsigned short placeholder,
                           unsigned short negativeCharacter, unsigned int options) {
  Number* number = new (std::nothrow) Number(resource, controlId, listener, binding, item, field, animation, text,
                                             digits, spare, placeholder, negativeCharacter, options);
  if (!number) PELO_REPORT(EOutOfMemory());
  return number;
}

}  // namespace peloxx
