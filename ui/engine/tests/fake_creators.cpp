// Creators of what the engine does not build yet (forms, sessions, controls and scripting), as the
// fakes make them.
#include "fakes.h"

namespace peloxx {

using namespace fakes;

// The form is noted in the world in order of creation, so a test finds the first one at forms[0].
// The OSD, the listener and the last form argument are dropped.
IForm* peloCreateForm(unsigned int formId, IOSD*, unsigned char scene, IFormListener*, IBinary* binary, IForm*) {
  auto* f = new FakeForm(formId, scene, binary);
  GetWorld().forms.push_back(f);
  return f;
}

ISession* peloCreateSession() { return new FakeSession(); }

IScriptEngine* peloCreateLua(IScriptHost* host) {
  // The null return lets a test run the engine without scripting; world.script then keeps its
  // former value.
  if (GetWorld().noScriptEngine) return nullptr;
  auto* e = new FakeScriptEngine(host);
  // Just the latest engine is remembered. Its destructor clears the entry again if it still points
  // to that engine.
  GetWorld().script = e;
  return e;
}

// The third argument is the object the agent owns. It is null for the OSD, slots and bindings,
// which an agent merely refers to.
IScriptAgent* peloCreateOSDAgent(IOSD* osd) { return new FakeAgent(ScriptObjectOSD, osd, nullptr); }
IScriptAgent* peloCreateDataSlotAgent(IDataSlot* slot) { return new FakeAgent(ScriptObjectDataSlot, slot, nullptr); }
IScriptAgent* peloCreateDataBindingAgent(IDataBinding* binding) {
  return new FakeAgent(ScriptObjectDataBinding, binding, nullptr);
}
// The form is passed twice when owned: once as the object to act on, once as the one to own. The
// session and timeout agents follow the same pattern.
IScriptAgent* peloCreateFormAgent(IForm* form, bool owned) {
  return new FakeAgent(ScriptObjectForm, form, owned ? form : nullptr);
}
IScriptAgent* peloCreateSessionAgent(ISession* session, bool owned) {
  return new FakeAgent(ScriptObjectSession, session, owned ? session : nullptr);
}
IScriptAgent* peloCreateTimeoutAgent(ITimeout* timeout, bool owned) {
  return new FakeAgent(ScriptObjectTimeout, timeout, owned ? timeout : nullptr);
}

// ------------------------------------------------------------------ controls

namespace {
// Every control creator below ends here. Numbers and objects keep the order of the creator's
// parameters, because the tests compare the lists element by element. Pointers lose their type on
// the way into the list but keep the address of the interface they came from.
FakeControl* Make(const char* kind, unsigned int classId, unsigned int controlId, IDataBinding* binding,
                  IAnimation* animation, std::initializer_list<int64_t> numbers, std::initializer_list<void*> objects) {
  // The check comes before the constructor, so a failing creator never registers a control with
  // the binding.
  if (GetWorld().controlCreatorsFail) return nullptr;
  auto* c = new FakeControl(kind, classId, controlId, binding, animation);
  c->numbers = numbers;
  c->objects = objects;
  // The world does not hold the control. The destructor of FakeControl sets this entry to null
  // instead of removing it, so the positions of the others stay valid.
  GetWorld().controls.push_back(c);
  return c;
}
}  // namespace

IControl* peloCreateUserControl(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                                IAnimation* a, IUserControl* user, int count, const int* values) {
  // The list takes void pointers, hence the const_cast. The values pointer is stored even when
  // null, so objects always has two entries: the user control, then the values.
  FakeControl* c = Make("UserControl", 0, id, b, a, {item, field, count}, {user, const_cast<int*>(values)});
  // Make returns null when creators are set to fail, so the result needs this test before it is
  // written to.
  if (c) c->userControl = user;
  return c;
}
IControl* peloCreateFocusBox(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                             IAnimation* a, ITimeline* t1, ITimeline* t2, int base, int step) {
  // From the record {1, 2, 3, 40, 4, 5, 6, 7} this gets item 2, field 3, timelines 4 and 5, base 6
  // and step 7.
  return Make("FocusBox", 1, id, b, a, {item, field, base, step}, {t1, t2});
}
IControl* peloCreateScrollBar(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                              IAnimation* a, ITimeline* t1, ITimeline* t2, unsigned int options) {
  // The options are unsigned: a word of -1 would be listed as 4294967295.
  return Make("ScrollBar", 2, id, b, a, {item, field, options}, {t1, t2});
}
IControl* peloCreateRead(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                         IAnimation* a, ITimeline* t, int base, int divisor, int maximum, unsigned int i1,
                         unsigned int i2, int s1, int s2, unsigned int wait, unsigned int options) {
  // One timeline takes word 4, and the nine words after it follow item and field unchanged.
  return Make("Read", 3, id, b, a, {item, field, base, divisor, maximum, i1, i2, s1, s2, wait, options}, {t});
}
IControl* peloCreateMemo(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                         IAnimation* a, IText* text, unsigned int gx, unsigned int gy, int sx, int sy,
                         unsigned int wait, unsigned int options) {
  // The fifth number is signed and the two before it are not, so a word of -7 stays -7 only from
  // sx onwards.
  return Make("Memo", 4, id, b, a, {item, field, gx, gy, sx, sy, wait, options}, {text});
}
IControl* peloCreatePicture(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                            IAnimation* a, ISprite* sprite, unsigned int options) {
  return Make("Picture", 5, id, b, a, {item, field, options}, {sprite});
}
IControl* peloCreateButton(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                           int value, IAnimation* a, ITimeline* t, int off, int on) {
  // The value stands before the animation in the record, so a Button names its file in word 4
  // where FocusBox uses word 3. Meter has the same shift for its stepField.
  return Make("Button", 6, id, b, a, {item, field, value, off, on}, {t});
}
IControl* peloCreateMeter(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                          int stepField, IAnimation* a, ITimeline* t, int min, int max, int step,
                          unsigned int options) {
  return Make("Meter", 7, id, b, a, {item, field, stepField, min, max, step, options}, {t});
}
IControl* peloCreateSwitch(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                           IAnimation* a, ITimeline* t, int base, int step, unsigned int ia, unsigned int ib, int sa,
                           int sb, unsigned int wait, unsigned int options) {
  return Make("Switch", 8, id, b, a, {item, field, base, step, ia, ib, sa, sb, wait, options}, {t});
}
IControl* peloCreateIndex(IResource*, unsigned int id, IControlListener*, IDataBinding* b, IAnimation* a,
                          ITimeline* t, int base, int step, unsigned int s, unsigned int flags) {
  // An Index has neither item nor field. Its record names the file in word 1 and the timeline in
  // word 2, and the numbers start with word 3.
  return Make("Index", 9, id, b, a, {base, step, s, flags}, {t});
}
IControl* peloCreateLetter(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                           unsigned int index, IAnimation* a, IText* text, ITimeline* t, unsigned short table,
                           int empty, int filled, unsigned int flags) {
  // The table is 16 bits wide, so the upper half of its word is gone before it is listed: 0x12345
  // becomes 0x2345.
  return Make("Letter", 10, id, b, a, {item, field, index, table, empty, filled, flags}, {text, t});
}
IControl* peloCreateNumber(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                           IAnimation* a, IText* text, unsigned int digits, unsigned short spare,
                           unsigned short placeholder, unsigned short negative, unsigned int options) {
  // Three words shrink to unsigned 16 bits: 0x10006 gives 6, 0x20007 gives 7 and -1 gives 65535.
  return Make("Number", 11, id, b, a, {item, field, digits, spare, placeholder, negative, options}, {text});
}
IControl* peloCreateEdit(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                         IAnimation* a, IText* text, unsigned int length, unsigned short mask, unsigned short fill,
                         unsigned int options) {
  return Make("Edit", 12, id, b, a, {item, field, length, mask, fill, options}, {text});
}
IControl* peloCreatePanel(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                          IAnimation* a, ILayer* l1, ILayer* l2, ITimeline* t, int base, int step,
                          unsigned int flags) {
  // Both layers come before the timeline in the list, as in the record: words 0, 4 and 6 yield
  // Layer, Layer2 and timeline 6.
  return Make("Panel", 13, id, b, a, {item, field, base, step, flags}, {l1, l2, t});
}
IControl* peloCreatePage(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                         IAnimation* a, ILayer* l, ITimeline* t, int base, int step, unsigned int flags) {
  return Make("Page", 14, id, b, a, {item, field, base, step, flags}, {l, t});
}
IControl* peloCreateUnion(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                          IAnimation* a, ILayer* l, ITimeline* t, int offset, int factor, unsigned int options) {
  // Union, Page and Entry take the same types in the same order, so a mix-up between them shows
  // only in the kind and the class id.
  return Make("Union", 15, id, b, a, {item, field, offset, factor, options}, {l, t});
}
IControl* peloCreateEntry(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                          IAnimation* a, ILayer* l, ITimeline* t, int base, int step, unsigned int options) {
  return Make("Entry", 16, id, b, a, {item, field, base, step, options}, {l, t});
}
IControl* peloCreateMenu(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, int field,
                         IAnimation* a, ILayer* l, short wx, short wy, short ww, short wh, ITimeline* t1, int fb,
                         int fs, ITimeline* t2, int sb, int ss, unsigned int x, unsigned int y, unsigned int options) {
  // The timelines sit between the numbers in the record, each followed by its own pair, but are
  // listed apart from them. The four shorts are signed, so 0x18000 arrives as -32768.
  return Make("Menu", 17, id, b, a, {item, field, wx, wy, ww, wh, fb, fs, sb, ss, x, y, options}, {l, t1, t2});
}
IControl* peloCreateList(IResource*, unsigned int id, IControlListener*, IDataBinding* b, int item, IAnimation* a,
                         ILayer* l, short wx, short wy, short ww, short wh, ITimeline* t1, int fb, int fs,
                         ITimeline* t2, unsigned int x, unsigned int y, unsigned int options) {
  // A List has an item but no field, which puts its file in word 2. Unlike in Menu, the second
  // timeline has no numbers of its own: x follows it directly.
  return Make("List", 18, id, b, a, {item, wx, wy, ww, wh, fb, fs, x, y, options}, {l, t1, t2});
}

}  // namespace peloxx
