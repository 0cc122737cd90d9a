// The number control (class id 11): one integer of a data item shown as decimal digits in a fixed
// number of places, typed in anew digit by digit with the digit keys. While the user types, the
// typed digits (and placeholders for the places still open) stay on screen whatever the data does;
// the last place, OK, or the loss of focus commits the input, clamped to the field's limits, and
// back, up, down or the loss of focus can drop it. Values and limits are signed.
#pragma once

#include "pelo/control.h"

namespace peloxx {

// The input mode (options & 3) and the other option bits of a number control.
constexpr unsigned int kNumberNoKeys = 0;
constexpr unsigned int kNumberTyping = 2;  // 1 and 3: digit keys are taken and ignored
constexpr unsigned int kNumberOkCommits = 4;
constexpr unsigned int kNumberBackDrops = 8;
constexpr unsigned int kNumberFullSendsRight = 16;
constexpr unsigned int kNumberOtherSendsOk = 32;
constexpr unsigned int kNumberUpDownSteps = 64;
constexpr unsigned int kNumberBlurCommits = 128;
constexpr unsigned int kNumberLeadingZeros = 256;

// The most places a number control has.
constexpr unsigned int kNumberMaxDigits = 8;

class Number : public Control {
 public:
  Number(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
         int field, IAnimation* animation, IText* text, unsigned int digits, unsigned short spare,
         unsigned short placeholder, unsigned short negativeCharacter, unsigned int options);
  ~Number() override;

  void Focus(bool focused) override;
  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

  // Writes the typed digits to the field and ends the input.
  void CommitValue();

  unsigned int GetDigits() const { return digits_; }
  unsigned int GetInputCount() const { return inputCount_; }
  // A word of the control record the control keeps but does not use.
  unsigned short GetSpare() const { return spare_; }

 private:
  // Ends the input and shows the stored value again.
  void Drop();
  // The places typed so far, or all of them when open places show a placeholder.
  void ShowInput();
  void ShowPlaces(unsigned int places);

  PELOObjPtr<IText> text_;
  unsigned int digits_;
  unsigned short spare_;
  unsigned short placeholder_;
  unsigned short negative_;
  unsigned short input_[kNumberMaxDigits] = {};
  unsigned short inputCount_ = 0;
  unsigned int options_;
};

}  // namespace peloxx
