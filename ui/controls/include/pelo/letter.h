// The letter control (class id 10): one character of a bound string, at a fixed index, shown in a
// text widget with a timeline played to a filled or an empty time. Up and down step the character
// through the digits, the capital letters, both, the characters of a string of the string table,
// or plain codes; the digit keys put a digit there. Several letters on one field edit a string one
// character each. The letter keeps no character of its own: it reads and writes the data.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// Character sets (flags & 7) and the other flags of a letter.
constexpr unsigned int kLetterNoSet = 0;
constexpr unsigned int kLetterDigits = 1;
constexpr unsigned int kLetterCapitals = 2;
constexpr unsigned int kLetterDigitsAndCapitals = 3;
constexpr unsigned int kLetterTable = 4;  // 5 to 7: the code steps by one without bounds
constexpr unsigned int kLetterUpDown = 0x8;
constexpr unsigned int kLetterDigitKeys = 0x10;
constexpr unsigned int kLetterDigitSendsRight = 0x20;
constexpr unsigned int kLetterDigitSendsOk = 0x40;
constexpr unsigned int kLetterClearOnFocus = 0x80;

class Letter : public Control {
 public:
  Letter(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
         int field, unsigned int characterIndex, IAnimation* animation, IText* text, ITimeline* timeline,
         unsigned short characterTable, int emptyTime, int filledTime, unsigned int flags);
  ~Letter() override;

  void Focus(bool focused) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

 private:
  // The character `d` (+1 or -1) steps away from `ch` in the character set.
  unsigned short Step(unsigned short ch, int d);
  // The same in the characters of the table string.
  unsigned short StepInTable(unsigned short ch, int d);

  PELOObjPtr<IText> text_;
  PELOObjPtr<ITimeline> timeline_;
  unsigned short table_;
  int emptyTime_;
  int filledTime_;
  unsigned int index_;
  unsigned int flags_;
};

}  // namespace peloxx
