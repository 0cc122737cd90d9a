// Stand-ins for the control kinds this library does not build yet: each is a plain control of its
// class id, bound and animated as the factory asks, so a whole UI description links and runs.
#include "pelo/control.h"
#include "pelo/creators.h"

namespace peloxx {
namespace {
// Only the class id tells these controls apart. None is an object of its kind's own class, so a
// dynamic_cast to that class gives null.
IControl* Plain(IResource* resource, unsigned int classId, unsigned int id, IControlListener* listener,
                IDataBinding* binding, int item, int field, IAnimation* animation) {
  return new Control(resource, classId, id, listener, binding, item, field, animation);
}
}  // namespace

// The unnamed parameters here and below are ignored, but their types must stay as declared in
// creators.h: a changed list would define an overload and leave the declared function undefined at
// link time.
IControl* peloCreateUserControl(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item,
                                int field, IAnimation* a, IUserControl*, int, const int*) {
  return Plain(r, ControlClassUser, id, l, b, item, field, a);
}
IControl* peloCreateLetter(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, int field,
                           unsigned int, IAnimation* a, IText*, ITimeline*, unsigned short, int, int, unsigned int) {
  return Plain(r, ControlClassLetter, id, l, b, item, field, a);
}
// The text, places, characters and options are dropped, so this control neither shows its value
// nor collects digits. number_test.cpp needs a real Number from this function, so that test cannot
// run on this definition.
IControl* peloCreateNumber(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, int field,
                           IAnimation* a, IText*, unsigned int, unsigned short, unsigned short, unsigned short,
                           unsigned int) {
  return Plain(r, ControlClassNumber, id, l, b, item, field, a);
}
IControl* peloCreateEdit(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, int field,
                         IAnimation* a, IText*, unsigned int, unsigned short, unsigned short, unsigned int) {
  return Plain(r, ControlClassEdit, id, l, b, item, field, a);
}
// The kinds that hold children have to be a Container, since a plain Control could not take the
// children a description puts in them. Of the two layers only the first is passed on, as the child
// layer; the second layer and the timeline are ignored.
IControl* peloCreatePanel(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, int field,
                          IAnimation* a, ILayer* childLayer, ILayer*, ITimeline*, int, int, unsigned int) {
  return new Container(r, ControlClassPanel, id, l, b, item, field, a, childLayer);
}
IControl* peloCreatePage(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, int field,
                         IAnimation* a, ILayer* childLayer, ITimeline*, int, int, unsigned int) {
  return new Container(r, ControlClassPage, id, l, b, item, field, a, childLayer);
}
IControl* peloCreateUnion(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, int field,
                          IAnimation* a, ILayer* childLayer, ITimeline*, int, int, unsigned int) {
  return new Container(r, ControlClassUnion, id, l, b, item, field, a, childLayer);
}
// As with the page and the union, the child layer is kept and the timeline dropped, so nothing
// here plays a move between children.
IControl* peloCreateEntry(IResource* r, unsigned int id, IControlListener* l, IDataBinding* b, int item, int field,
                          IAnimation* a, ILayer* childLayer, ITimeline*, int, int, unsigned int) {
  return new Container(r, ControlClassEntry, id, l, b, item, field, a, childLayer);
}

}  // namespace peloxx
