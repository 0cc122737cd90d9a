// The picture control (class id 5): shows the image of one field of a data item (a channel logo, a
// thumbnail) in a sprite of its animation, reloading it on every refresh except a change of
// another value. It takes the focus only when asked to.
#pragma once

#include "pelo/control.h"

namespace peloxx {

constexpr unsigned int kPictureFocusable = 1;

class Picture : public Control {
 public:
  Picture(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding, int item,
          int field, IAnimation* animation, ISprite* sprite, unsigned int options);
  ~Picture() override;

  bool IsStatic() override { return (options_ & kPictureFocusable) == 0; }
  void Update(ControlUpdateMode mode, int item, int field) override;

 private:
  PELOObjPtr<ISprite> sprite_;
  unsigned int options_;
};

}  // namespace peloxx
