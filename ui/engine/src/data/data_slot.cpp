// Data slots: the named sockets through which the application's data sets reach the screens.
#include <cstring>
#include <new>

#include "pelo/data.h"
#include "pelo/thread.h"
#include "main/text.h"

namespace peloxx {

// A slot stands between one replaceable data set and the bindings that show its data. Reads go to
// the data set and fall back to zero, null or an empty string without one. Writes go to the data
// set and then to UpdateItem, which passes the change to every binding. The slot opens its data
// set when the first control appears on one of its bindings and closes it when the last one has
// gone. It holds a reference to the data set as long as it is attached.
const unsigned short DataSlot::_empty_string[1] = {0};

DataSlot::DataSlot(const char* name) : name_(CopyName(name)) {}

DataSlot::~DataSlot() {
  delete[] name_;
  if (dataSet_) dataSet_->Release();
  bindings_.ReleaseElements();
}

void DataSlot::SetDataSet(IDataSet* dataSet) {
  // Hold the new one first: attaching the data set already attached must not destroy it.
  if (dataSet) dataSet->Hold();
  IDataSet* old = dataSet_;
  // The member is switched before the old set is released, so it never refers to a set that the
  // release may destroy.
  dataSet_ = dataSet;
  if (old) old->Release();
}

int DataSlot::GetItemCount() { return dataSet_ ? dataSet_->GetItemCount() : 0; }
int DataSlot::GetFieldCount() { return dataSet_ ? dataSet_->GetFieldCount() : 0; }
int DataSlot::GetMinValue(int item, int field) { return dataSet_ ? dataSet_->GetMinValue(item, field) : 0; }
int DataSlot::GetMaxValue(int item, int field) { return dataSet_ ? dataSet_->GetMaxValue(item, field) : 0; }
int DataSlot::GetMaxLength(int item, int field) { return dataSet_ ? dataSet_->GetMaxLength(item, field) : 0; }
int DataSlot::GetInteger(int item, int field) { return dataSet_ ? dataSet_->GetInteger(item, field) : 0; }
IImage* DataSlot::GetImage(int item, int field) { return dataSet_ ? dataSet_->GetImage(item, field) : nullptr; }

void DataSlot::SetInteger(int item, int field, int value) {
  if (dataSet_) dataSet_->SetInteger(item, field, value);
  // The bindings are told even when no data set is attached.
  UpdateItem(item, field);
}

void DataSlot::SetImage(int item, int field, IImage* image) {
  if (dataSet_) dataSet_->SetImage(item, field, image);
  UpdateItem(item, field);
}

const void* DataSlot::GetString(int item, int field, unsigned int* bytes, TextEncoding* encoding) {
  unsigned int scratchBytes;
  TextEncoding scratchEncoding;
  if (!bytes) bytes = &scratchBytes;
  if (!encoding) encoding = &scratchEncoding;
  *bytes = 0;
  *encoding = TextEncodingUnicode;
  if (!dataSet_) return _empty_string;
  PeloxxLock lock;
  return dataSet_->GetString(item, field, bytes, encoding);
}

void DataSlot::SetString(int item, int field, const void* data, unsigned int bytes, TextEncoding encoding) {
  if (dataSet_) {
    // The lock covers only the data set call; it ends with this block, before UpdateItem reaches
    // the controls.
    PeloxxLock lock;
    dataSet_->SetString(item, field, data, bytes, encoding);
  }
  UpdateItem(item, field);
}

unsigned short DataSlot::GetChar(int item, int field, unsigned int index) {
  if (!dataSet_) return 0;
  PeloxxLock lock;
  return static_cast<unsigned short>(dataSet_->GetChar(item, field, index));
}

void DataSlot::SetChar(int item, int field, unsigned int index, unsigned short ch) {
  if (dataSet_) {
    PeloxxLock lock;
    dataSet_->SetChar(item, field, index, ch);
  }
  UpdateItem(item, field);
}

void DataSlot::Update() {
  // DataBinding::Update takes the same lock again while this one is held, so PeloxxLock must allow
  // nesting on one thread.
  PeloxxLock lock;
  auto it = bindings_.GetIterator();
  while (IDataBinding* binding = it.GetNextElement()) binding->Update();
}

void DataSlot::UpdateItem(int item, int field) {
  auto it = bindings_.GetIterator();
  while (IDataBinding* binding = it.GetNextElement()) binding->UpdateItem(item, field);
}

void DataSlot::AddDataBinding(DataBinding* binding) { bindings_.AddElement(binding); }

void DataSlot::RemoveDataBinding(DataBinding* binding) { bindings_.RemoveElement(binding); }

namespace {
// One binding with a control is enough to keep the slot active, so the search ends at the first.
bool AnyBindingHasControls(const PELOList<IDataBinding, true>& bindings) {
  auto it = bindings.GetIterator();
  while (IDataBinding* b = it.GetNextElement()) {
    auto* binding = static_cast<DataBinding*>(b);  // the list holds only DataBinding objects
    if (binding->HasControls()) return true;
  }
  return false;
}
}  // namespace

void DataSlot::Activate() {
  // Further controls find active_ already set, so two controls on the slot open the data set only
  // once.
  if (active_ || !AnyBindingHasControls(bindings_)) return;
  // Set before Open, so a nested call made while the data set opens returns at once.
  active_ = true;
  if (dataSet_) dataSet_->Open();
}

void DataSlot::Deactivate() {
  // While any binding still has a control the data set stays open; with two controls, only the
  // removal of the second closes it.
  if (!active_ || AnyBindingHasControls(bindings_)) return;
  active_ = false;
  if (dataSet_) dataSet_->Close();
}

IDataSlot* peloCreateDataSlot(const char* name) {
  return new (std::nothrow) DataSlot(name);
}

}  // namespace peloxx
