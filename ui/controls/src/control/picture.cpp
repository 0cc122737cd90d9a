// The picture control.
#include "pelo/picture.h"

#include <new>

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/control/picture";
// One value of the data changed.
constexpr ControlUpdateMode kUpdateValue = 16;
}  // namespace

Picture::Picture(IResource* resource, unsigned int controlId, IControlListener* listener, IDataBinding* binding,
                 int item, int field, IAnimation* animation, ISprite* sprite, unsigned int options)
    : Control(resource, ControlClassPicture, controlId, listener, binding, item, field, animation),
      sprite_(sprite),
      options_(options) {}

Picture::~Picture() { sprite_ = nullptr; }

void Picture::Update(ControlUpdateMode mode, int item, int field) {
  DataBinding* binding = GetDataBinding();
  if (!binding || !sprite_) return;
  // Every refresh but the change of another value reloads: a moved current item shows its image.
  if (mode == kUpdateValue && (item != GetDataItem() || field != GetDataField())) return;
  sprite_->SetImage(binding->GetImage(GetDataItem(), GetDataField()));
}

IControl* peloCreatePicture(IResource* resource, unsigned int controlId, IControlListener* listener,
                            IDataBinding* binding, int item, int field, IAnimation* animation, ISprite* sprite,
                            unsigned int options) {
  Picture* picture =
      new (std::nothrow) Picture(resource, controlId, listener, binding, item, field, animation, sprite, options);
  if (!picture) PELO_REPORT(EOutOfMemory());
  return picture;
}

}  // namespace peloxx
