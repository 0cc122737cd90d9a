// Data bindings: named cursors over a data slot, and the controls that show data through them.
#include <cstring>
#include <new>

#include "pelo/data.h"
#include "pelo/thread.h"
#include "main/text.h"

namespace peloxx {

// A binding joins one slot to the controls and listeners that follow it, and keeps a current and a
// start position for items and fields. Reads and writes of data pass straight to the slot; without
// one, reads give zero, null or an empty string and writes do nothing. Changes come back through
// Update and UpdateItem, which the slot calls and which reach the visible controls. Moving the
// current position first asks the listeners, then updates the controls, then tells the listeners.
DataBinding::DataBinding(const char* name, IDataSlot* slot) : name_(CopyName(name)), slot_(slot) {
  // The slot holds the binding; the binding does not hold its slot.
  if (DataSlot* s = Slot()) s->AddDataBinding(this);
}

DataBinding::~DataBinding() {
  delete[] name_;
  listeners_.ReleaseElements();
  controls_.ReleaseElements();
}

// Gives null for a missing slot and for other IDataSlot implementations. Registration and
// activation are then skipped, while data calls still go through slot_.
DataSlot* DataBinding::Slot() const { return dynamic_cast<DataSlot*>(slot_); }

namespace {
// Offsets come from form files and scripts: they add with 32-bit wrap-around, never overflow.
int Offset(int start, int v) { return static_cast<int>(static_cast<unsigned int>(start) + static_cast<unsigned int>(v)); }
}  // namespace

// Turns a relative position into an absolute one: with startItem_ = 10, v = 3 gives item 13, while
// kRelativeCurrent gives the current item whatever the start is.
int DataBinding::GetItem(int v) const { return v == kRelativeCurrent ? currentItem_ : Offset(startItem_, v); }
int DataBinding::GetField(int v) const { return v == kRelativeCurrent ? currentField_ : Offset(startField_, v); }

void DataBinding::UpdateAllControls(ControlUpdateMode mode, int a, int b) {
  auto it = controls_.GetIterator();
  while (IControl* control = it.GetNextElement()) {
    // Hidden controls are skipped and get no later notice of this update from here.
    if (control->IsVisible()) control->Update(mode, a, b);
  }
}

void DataBinding::Update() {
  PeloxxLock lock;
  UpdateAllControls(kUpdateAll, 0, 0);
}

void DataBinding::UpdateItem(int item, int field) { UpdateAllControls(kUpdateData, item, field); }

// The first listener that refuses ends the change with the old item still in place; listeners
// asked before it hear nothing more. The item is not checked against the item count.
void DataBinding::SetCurrentItem(int item) {
  if (item == currentItem_) return;
  auto ask = listeners_.GetIterator();
  while (IDataListener* l = ask.GetNextElement())
    if (!l->OnCurrentItemChanging(this, static_cast<unsigned int>(item))) return;
  // Stored before the controls are updated, so that they already read the new item.
  currentItem_ = item;
  UpdateAllControls(kUpdateCurrentItem, 0, 0);
  // A fresh iterator is needed because the first one has run to its end.
  auto tell = listeners_.GetIterator();
  while (IDataListener* l = tell.GetNextElement()) l->OnCurrentItemChanged(this, static_cast<unsigned int>(item));
}

// Follows the same ask, store, update and tell order as SetCurrentItem.
void DataBinding::SetCurrentField(int field) {
  if (field == currentField_) return;
  auto ask = listeners_.GetIterator();
  while (IDataListener* l = ask.GetNextElement())
    if (!l->OnCurrentFieldChanging(this, static_cast<unsigned int>(field))) return;
  currentField_ = field;
  UpdateAllControls(kUpdateCurrentField, 0, 0);
  auto tell = listeners_.GetIterator();
  while (IDataListener* l = tell.GetNextElement()) l->OnCurrentFieldChanged(this, static_cast<unsigned int>(field));
}

// Moving the start asks no listeners, and updates the controls even when the value is unchanged.
void DataBinding::SetStartItem(int item) {
  startItem_ = item;
  UpdateAllControls(kUpdateStartItem, 0, 0);
}

void DataBinding::SetStartField(int field) {
  startField_ = field;
  UpdateAllControls(kUpdateStartField, 0, 0);
}

void DataBinding::AddDataListener(IDataListener* listener) { listeners_.AddElement(listener); }
void DataBinding::RemoveDataListener(IDataListener* listener) { listeners_.RemoveElement(listener); }

// The first refusal ends the round and gives false; without listeners the change is allowed.
bool DataBinding::OnDataChanging(int a, int b, int c) {
  auto it = listeners_.GetIterator();
  while (IDataListener* l = it.GetNextElement())
    if (!l->OnDataChanging(this, a, b, c)) return false;
  return true;
}

void DataBinding::OnDataChanged(int a, int b, int c) {
  auto it = listeners_.GetIterator();
  while (IDataListener* l = it.GetNextElement()) l->OnDataChanged(this, a, b, c);
}

int DataBinding::GetItemCount() { return slot_ ? slot_->GetItemCount() : 0; }
int DataBinding::GetFieldCount() { return slot_ ? slot_->GetFieldCount() : 0; }
int DataBinding::GetMinValue(int item, int field) { return slot_ ? slot_->GetMinValue(item, field) : 0; }
int DataBinding::GetMaxValue(int item, int field) { return slot_ ? slot_->GetMaxValue(item, field) : 0; }
int DataBinding::GetMaxLength(int item, int field) { return slot_ ? slot_->GetMaxLength(item, field) : 0; }
int DataBinding::GetInteger(int item, int field) { return slot_ ? slot_->GetInteger(item, field) : 0; }
void DataBinding::SetInteger(int item, int field, int value) {
  if (slot_) slot_->SetInteger(item, field, value);
}
const void* DataBinding::GetString(int item, int field, unsigned int* bytes, TextEncoding* encoding) {
  if (slot_) return slot_->GetString(item, field, bytes, encoding);
  // Without a slot the optional outputs are still filled, and the shared empty string is returned
  // instead of null.
  if (bytes) *bytes = 0;
  if (encoding) *encoding = TextEncodingUnicode;
  return DataSlot::_empty_string;
}
void DataBinding::SetString(int item, int field, const void* data, unsigned int bytes, TextEncoding encoding) {
  if (slot_) slot_->SetString(item, field, data, bytes, encoding);
}
unsigned short DataBinding::GetChar(int item, int field, unsigned int index) {
  return slot_ ? slot_->GetChar(item, field, index) : 0;
}
void DataBinding::SetChar(int item, int field, unsigned int index, unsigned short ch) {
  if (slot_) slot_->SetChar(item, field, index, ch);
}
IImage* DataBinding::GetImage(int item, int field) { return slot_ ? slot_->GetImage(item, field) : nullptr; }
void DataBinding::SetImage(int item, int field, IImage* image) {
  if (slot_) slot_->SetImage(item, field, image);
}

// The highest valid index, or 0 for an empty set. One item also gives 0, so the result does not
// prove that an item exists.
int DataBinding::GetMaximumItem() {
  int n = GetItemCount();
  return n > 0 ? n - 1 : 0;
}

int DataBinding::GetMaximumField() {
  int n = GetFieldCount();
  return n > 0 ? n - 1 : 0;
}

void DataBinding::AddControl(IControl* control) {
  if (!control) return;
  // The control must be in the list before Activate, which looks for bindings with controls.
  controls_.AddElement(control);
  if (DataSlot* s = Slot()) s->Activate();
}

void DataBinding::RemoveControl(IControl* control) {
  // The control must leave the list first; otherwise Deactivate would still find it and keep the
  // data set open.
  controls_.RemoveElement(control);
  if (DataSlot* s = Slot()) s->Deactivate();
}

IDataBinding* peloCreateDataBinding(const char* name, IDataSlot* slot) {
  // Gives null when memory runs out, without a report.
  return new (std::nothrow) DataBinding(name, slot);
}

}  // namespace peloxx
