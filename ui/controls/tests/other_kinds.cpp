// Stand-ins for the control kinds this library does not build yet: each is a plain control of its
// class id, bound and animated as the factory asks, so a whole UI description links and runs.
#include "pelo/control.h"
#include "pelo/creators.h"

namespace peloxx {
namespace {
IControl* Plain(IResource* resource, unsigned int classId, unsigned int id, IControlListener* listener,
                IDataBinding* binding, int item, int field, IAnimation* animation) {
  return new Control(resource, classId, id, listener, binding, item, field, animation);
}
}  // namespace

IControl* peloCreateMemo(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, int field,
                         IAnimation* a, IText*, unsigned int, unsigned int, int, int, unsigned int, unsigned int) {
  return Plain(r, ControlClassMemo, id, l, b, item, field, a);
}
IControl* peloCreateList(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, IAnimation* a,
                         ILayer* childLayer, short, short, short, short, ITimeline*, int, int, ITimeline*, unsigned int,
                         unsigned int, unsigned int) {
  return new Container(r, ControlClassList, id, l, b, item, 0, a, childLayer);
}

}  // namespace peloxx
