// The data path between the application and the screens: text buffers (EncodedString), the
// application's data sets (IDataSet), the named data slots they attach to and the data bindings
// (cursors over a slot) through which controls read and write.
#pragma once

#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/types.h"

namespace peloxx {

// Fixed-capacity text of one encoding. The buffer always has room for `capacity` 16-bit units, so a
// text field made for bytes can also take 16-bit text (the edit control writes encoding 1).
class EncodedString {
 public:
  EncodedString(unsigned int capacity, TextEncoding encoding);
  ~EncodedString();
  EncodedString(const EncodedString&) = delete;
  EncodedString& operator=(const EncodedString&) = delete;

  // Stores a text, cut at the capacity; the rest of the buffer is zeroed.
  void Set(const void* data, unsigned int bytes, TextEncoding encoding);
  // The buffer (null when the capacity is 0); bytes = length x 2 for encoding 1, else length.
  const void* Get(unsigned int* bytes, TextEncoding* encoding) const;
  void SetChar(unsigned int index, unsigned short ch);
  unsigned short GetChar(unsigned int index) const;

  unsigned int GetLength() const { return length_; }
  unsigned int GetCapacity() const { return capacity_; }
  TextEncoding GetEncoding() const { return encoding_; }

 private:
  unsigned char* characters_ = nullptr;
  unsigned int length_ = 0;
  unsigned int capacity_ = 0;
  TextEncoding encoding_;
};

// What the application's data sets offer (each screen's fields). Indices are passed unchanged.
class IDataSet : public IPELOObject {
 public:
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual int GetItemCount() = 0;
  virtual int GetFieldCount() = 0;
  virtual int GetMinValue(int item, int field) = 0;
  virtual int GetMaxValue(int item, int field) = 0;
  virtual int GetMaxLength(int item, int field) = 0;
  virtual int GetInteger(int item, int field) = 0;
  virtual void SetInteger(int item, int field, int value) = 0;
  virtual const void* GetString(int item, int field, unsigned int* bytes, TextEncoding* encoding) = 0;
  virtual void SetString(int item, int field, const void* data, unsigned int bytes, TextEncoding encoding) = 0;
  virtual unsigned short GetChar(int item, int field, unsigned int index) = 0;
  virtual void SetChar(int item, int field, unsigned int index, unsigned short ch) = 0;
  virtual IImage* GetImage(int item, int field) = 0;
  virtual void SetImage(int item, int field, IImage* image) = 0;
  virtual int GetFieldType(const char* name) = 0;   // 0 integer, 1 string
  virtual int GetFieldIndex(const char* name) = 0;
};

class IDataSlot : public IPELOObject {
 public:
  virtual const char* GetName() = 0;
  virtual IDataSet* GetDataSet() = 0;
  virtual void SetDataSet(IDataSet* dataSet) = 0;
  virtual int GetItemCount() = 0;
  virtual int GetFieldCount() = 0;
  virtual int GetMinValue(int item, int field) = 0;
  virtual int GetMaxValue(int item, int field) = 0;
  virtual int GetMaxLength(int item, int field) = 0;
  virtual int GetInteger(int item, int field) = 0;
  virtual void SetInteger(int item, int field, int value) = 0;
  virtual const void* GetString(int item, int field, unsigned int* bytes, TextEncoding* encoding) = 0;
  virtual void SetString(int item, int field, const void* data, unsigned int bytes, TextEncoding encoding) = 0;
  virtual unsigned short GetChar(int item, int field, unsigned int index) = 0;
  virtual void SetChar(int item, int field, unsigned int index, unsigned short ch) = 0;
  virtual IImage* GetImage(int item, int field) = 0;
  virtual void SetImage(int item, int field, IImage* image) = 0;
  virtual void Update() = 0;
  virtual void UpdateItem(int item, int field) = 0;
};

// Observer of a binding's cursor; a false answer to a "Changing" call refuses the change.
class IDataListener : public IPELOObject {
 public:
  virtual bool OnDataChanging(IDataBinding* binding, int a, int b, int c) = 0;
  virtual void OnDataChanged(IDataBinding* binding, int a, int b, int c) = 0;
  virtual bool OnCurrentItemChanging(IDataBinding* binding, unsigned int item) = 0;
  virtual void OnCurrentItemChanged(IDataBinding* binding, unsigned int item) = 0;
  virtual bool OnCurrentFieldChanging(IDataBinding* binding, unsigned int field) = 0;
  virtual void OnCurrentFieldChanged(IDataBinding* binding, unsigned int field) = 0;
};

class IDataBinding : public IPELOObject {
 public:
  virtual const char* GetName() = 0;
  virtual int GetCurrentItem() = 0;
  virtual void SetCurrentItem(int item) = 0;
  virtual int GetCurrentField() = 0;
  virtual void SetCurrentField(int field) = 0;
  virtual int GetStartItem() = 0;
  virtual void SetStartItem(int item) = 0;
  virtual int GetStartField() = 0;
  virtual void SetStartField(int field) = 0;
  virtual void AddDataListener(IDataListener* listener) = 0;
  virtual void RemoveDataListener(IDataListener* listener) = 0;
  virtual void Update() = 0;
  virtual void UpdateItem(int item, int field) = 0;
};

class DataBinding;

class DataSlot : public PELOObject<IDataSlot, DataSlot> {
 public:
  explicit DataSlot(const char* name);
  ~DataSlot();

  const char* GetName() override { return name_ ? name_ : ""; }
  IDataSet* GetDataSet() override { return dataSet_; }
  void SetDataSet(IDataSet* dataSet) override;
  int GetItemCount() override;
  int GetFieldCount() override;
  int GetMinValue(int item, int field) override;
  int GetMaxValue(int item, int field) override;
  int GetMaxLength(int item, int field) override;
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, TextEncoding* encoding) override;
  void SetString(int item, int field, const void* data, unsigned int bytes, TextEncoding encoding) override;
  unsigned short GetChar(int item, int field, unsigned int index) override;
  void SetChar(int item, int field, unsigned int index, unsigned short ch) override;
  IImage* GetImage(int item, int field) override;
  void SetImage(int item, int field, IImage* image) override;
  void Update() override;
  void UpdateItem(int item, int field) override;

  void AddDataBinding(DataBinding* binding);
  void RemoveDataBinding(DataBinding* binding);
  void Activate();
  void Deactivate();
  bool IsActive() const { return active_; }

  static const unsigned short _empty_string[1];

 private:
  char* name_;
  IDataSet* dataSet_ = nullptr;
  PELOList<IDataBinding, true> bindings_;
  bool active_ = false;
};

class DataBinding : public PELOObject<IDataBinding, DataBinding> {
 public:
  DataBinding(const char* name, IDataSlot* slot);
  ~DataBinding();

  const char* GetName() override { return name_ ? name_ : ""; }
  int GetCurrentItem() override { return currentItem_; }
  void SetCurrentItem(int item) override;
  int GetCurrentField() override { return currentField_; }
  void SetCurrentField(int field) override;
  int GetStartItem() override { return startItem_; }
  void SetStartItem(int item) override;
  int GetStartField() override { return startField_; }
  void SetStartField(int field) override;
  void AddDataListener(IDataListener* listener) override;
  void RemoveDataListener(IDataListener* listener) override;
  void Update() override;
  void UpdateItem(int item, int field) override;

  // The relative-index rule: kRelativeCurrent follows the current item (field); any other value
  // is an offset from the start item (field).
  int GetItem(int v) const;
  int GetField(int v) const;

  // Data access forwarded to the slot with absolute indices (a binding without a slot answers 0,
  // null or the empty text).
  int GetItemCount();
  int GetFieldCount();
  int GetMinValue(int item, int field);
  int GetMaxValue(int item, int field);
  int GetMaxLength(int item, int field);
  int GetInteger(int item, int field);
  void SetInteger(int item, int field, int value);
  const void* GetString(int item, int field, unsigned int* bytes, TextEncoding* encoding);
  void SetString(int item, int field, const void* data, unsigned int bytes, TextEncoding encoding);
  unsigned short GetChar(int item, int field, unsigned int index);
  void SetChar(int item, int field, unsigned int index, unsigned short ch);
  IImage* GetImage(int item, int field);
  void SetImage(int item, int field, IImage* image);
  int GetMaximumItem();
  int GetMaximumField();

  void AddControl(IControl* control);
  void RemoveControl(IControl* control);
  bool HasControls() const { return !controls_.IsEmpty(); }
  void UpdateAllControls(ControlUpdateMode mode, int a, int b);

  bool OnDataChanging(int a, int b, int c);
  void OnDataChanged(int a, int b, int c);

 private:
  DataSlot* Slot() const;

  char* name_;
  IDataSlot* slot_;
  int currentItem_ = 0;
  int currentField_ = 0;
  int startItem_ = 0;
  int startField_ = 0;
  PELOList<IControl, false> controls_;
  PELOList<IDataListener, true> listeners_;
};

IDataSlot* peloCreateDataSlot(const char* name);
IDataBinding* peloCreateDataBinding(const char* name, IDataSlot* slot);

}  // namespace peloxx
