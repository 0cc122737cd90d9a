// The edit (class id 12): a short text or number typed with the remote's digit and letter keys into
// one bound text field. Characters are added at the end and taken back from the end with left;
// after every change the whole text goes back to the field as 16-bit characters, and the field's
// refresh shows it in a text widget: plain, every character as one mask character, padded with a
// fill character to the display length, or by its last characters when it is longer than the
// display. A full edit can pass OK to its form's session, once each time it fills up.
#pragma once

#include <memory>

#include "pelo/control.h"

namespace peloxx {

// The character mode (options & 3) and the other option bits of an edit.
constexpr unsigned int kEditNoKeys = 0;
constexpr unsigned int kEditDigits = 1;   // digits, with kEditDigitKeys only
constexpr unsigned int kEditLetters = 2;  // letters
constexpr unsigned int kEditAll = 3;      // letters and digits, with kEditDigitKeys only
constexpr unsigned int kEditDigitKeys = 8;
constexpr unsigned int kEditAdvanceMask = 0x30;
constexpr unsigned int kEditAdvanceOk = 0x20;  // a full edit sends OK to the session
constexpr unsigned int kEditLongText = 64;     // capacity from the field; long texts show their end

// The widest text an edit shows.
constexpr unsigned int kEditMaxDisplay = 1024;
// The most characters an edit takes, whatever its record or field asks for (a data field's text
// is far shorter; the bound keeps a hostile length from sizing the buffer).
constexpr unsigned int kEditMaxCapacity = 4096;

class Edit : public Control {
 public:
  Edit(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
       int field, IAnimation* animation, IText* text, unsigned int displayLength, unsigned short maskCharacter,
       unsigned short fillCharacter, unsigned int options);
  ~Edit() override;

  bool Command(ControlCommand command) override;
  void Update(ControlUpdateMode mode, int item, int field) override;

  unsigned int GetLength() const { return length_; }
  unsigned int GetDisplayLength() const { return displayLength_; }
  unsigned int GetCapacity() const { return capacity_; }

 private:
  // The character a key command types in the current mode, or 0.
  unsigned short CharacterOf(ControlCommand command) const;
  // The length at which the edit counts as full.
  unsigned int FullLength() const;

  PELOObjPtr<IText> text_;
  unsigned short mask_;
  unsigned short fill_;
  unsigned int options_;
  std::unique_ptr<unsigned short[]> buffer_;   // the entered text; bufferSize_ characters
  std::unique_ptr<unsigned short[]> display_;  // what the widget gets; displayLength_ characters
  unsigned int bufferSize_ = 0;
  unsigned int length_ = 0;
  unsigned int displayLength_;
  unsigned int capacity_;
  bool advanced_ = false;  // OK has gone to the session since the edit last filled up
};

}  // namespace peloxx
