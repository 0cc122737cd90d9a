// The engine's object model: reference-counted objects reached through interfaces, the smart
// pointer, the two intrusive lists, the error objects that the engine prints instead of throwing,
// and the library-wide functions (start-up, tick counter, debug output, format version).
//
// Every creation function (peloCreate...) returns its object with a reference count of 0; whoever
// stores the pointer calls Hold, and the last Release destroys the object.
#pragma once

#include <cstddef>
#include <new>

namespace peloxx {

// Root interface of every engine object.
class IPELOObject {
 public:
  virtual int Hold() = 0;     // the count after the increment
  virtual int Release() = 0;  // the count after the decrement; 0 when the object was destroyed

 protected:
  ~IPELOObject() = default;
};

// Hold/Release of engine class C behind interface I: one plain (not atomic) count, 0 at birth.
// Counts are guarded by the engine critical section where other threads reach an object.
template <class I, class C>
class PELOObject : public I {
 public:
  int Hold() override { return static_cast<int>(++count_); }
  int Release() override {
    if (count_ == 0) return 0;  // released more often than held: ignore rather than wrap
    if (--count_ == 0) {
      delete static_cast<C*>(this);
      return 0;
    }
    return static_cast<int>(count_);
  }

 protected:
  PELOObject() = default;
  virtual ~PELOObject() = default;
  PELOObject(const PELOObject&) = delete;
  PELOObject& operator=(const PELOObject&) = delete;
  unsigned int count_ = 0;
};

// Hold/Release of the application's own objects behind interface I (the data sets and the
// application classes built on them): one signed count, 0 at birth. Both operations are virtual, so
// a class that also serves another counted interface (an IEventListener) overrides them once and
// answers both faces from this one count. The last Release destroys the object through its virtual
// destructor; a Release at 0 destroys nothing and leaves 0, as PELOObject does.
template <class I>
class UserObject : public I {
 public:
  int Hold() override { return ++count_; }
  int Release() override {
    if (count_ <= 0) return 0;  // released more often than held: ignore rather than go negative
    if (--count_ == 0) {
      delete this;
      return 0;
    }
    return count_;
  }

 protected:
  UserObject() = default;
  virtual ~UserObject() = default;
  UserObject(const UserObject&) = delete;
  UserObject& operator=(const UserObject&) = delete;

 private:
  int count_ = 0;
};

// Intrusive smart pointer: holds one reference on the object it points at.
template <class I>
class PELOObjPtr {
 public:
  PELOObjPtr() = default;
  PELOObjPtr(I* p) : p_(p) {  // NOLINT: converts like the plain pointer
    if (p_) p_->Hold();
  }
  PELOObjPtr(const PELOObjPtr& other) : p_(other.p_) {
    if (p_) p_->Hold();
  }
  ~PELOObjPtr() {
    if (p_) p_->Release();
  }
  // Holds the new pointer before releasing the old one, so assigning the pointer already held is safe.
  I* operator=(I* p) {
    if (p) p->Hold();
    I* old = p_;
    p_ = p;
    if (old) old->Release();
    return p;
  }
  PELOObjPtr& operator=(const PELOObjPtr& other) {
    *this = other.p_;
    return *this;
  }
  operator I*() const { return p_; }
  I* operator->() const { return p_; }

 private:
  I* p_ = nullptr;
};

// Singly linked list of interface pointers; with Owned it holds one reference on each element.
template <class I, bool Owned>
class PELOList {
  struct ElementBox {
    I* element;
    ElementBox* next;
  };

 public:
  class Iterator {
   public:
    explicit Iterator(ElementBox* box) : box_(box) {}
    I* GetNextElement() {
      if (!box_) return nullptr;
      I* e = box_->element;
      box_ = box_->next;
      return e;
    }

   private:
    ElementBox* box_;
  };

  PELOList() = default;
  PELOList(const PELOList&) = delete;
  PELOList& operator=(const PELOList&) = delete;
  ~PELOList() { ReleaseElements(); }

  void AddElement(I* e) {
    if (!e) return;
    ElementBox* box = new (std::nothrow) ElementBox{e, nullptr};
    if (!box) return;
    if (Owned) e->Hold();
    ElementBox** at = &head_;
    while (*at) at = &(*at)->next;
    *at = box;
  }
  int RemoveElement(I* e) {
    if (!e) return 0;
    for (ElementBox** at = &head_; *at; at = &(*at)->next) {
      if ((*at)->element == e) {
        ElementBox* box = *at;
        *at = box->next;
        delete box;
        if (Owned) e->Release();
        return 1;
      }
    }
    return 0;
  }
  void ReleaseElements() {
    ElementBox* box = head_;
    head_ = nullptr;
    while (box) {
      ElementBox* next = box->next;
      if (Owned) box->element->Release();
      delete box;
      box = next;
    }
  }
  bool IsEmpty() const { return head_ == nullptr; }
  Iterator GetIterator() const { return Iterator(head_); }

 private:
  ElementBox* head_ = nullptr;
};

template <class Coll, class Elem, bool Owned>
class PELOCollection;

// The link part that an element of a PELOCollection embeds: its next element and its collection.
template <class Coll, class Elem>
class PELOElement {
 public:
  PELOElement() = default;
  PELOElement(const PELOElement&) = delete;
  PELOElement& operator=(const PELOElement&) = delete;
  ~PELOElement() {
    if (collection_) collection_->Unlink(this);
  }
  Elem* GetNextElement() const { return next_; }
  void SetNextElement(Elem* next) { next_ = next; }
  Coll* GetCollection() const { return collection_; }
  void SetCollection(Coll* collection) { collection_ = collection; }

 private:
  Elem* next_ = nullptr;
  Coll* collection_ = nullptr;
};

// Intrusive singly linked list in insertion order. Coll is the collection class itself (derived
// from this template); Elem derives from PELOElement<Coll, Elem>. With Owned the collection holds
// one reference on each element; without, it neither holds nor frees them.
template <class Coll, class Elem, bool Owned>
class PELOCollection {
  using Link = PELOElement<Coll, Elem>;

 public:
  PELOCollection() = default;
  PELOCollection(const PELOCollection&) = delete;
  PELOCollection& operator=(const PELOCollection&) = delete;
  ~PELOCollection() { ReleaseElements(); }

  void AddElement(Elem* e) {
    if (!e) return;
    if (Owned) e->Hold();
    Link* link = e;
    if (Coll* old = link->GetCollection()) old->RemoveElement(e);
    link->SetNextElement(nullptr);
    link->SetCollection(Self());
    if (!head_) {
      head_ = e;
      return;
    }
    Elem* last = head_;
    while (static_cast<Link*>(last)->GetNextElement()) last = static_cast<Link*>(last)->GetNextElement();
    static_cast<Link*>(last)->SetNextElement(e);
  }
  // Puts e in front of `before` (at the end when `before` is null or not in this collection),
  // taking it out of the collection it was in first.
  void InsertElement(Elem* e, Elem* before) {
    if (!e) return;
    if (before == e) before = static_cast<Link*>(e)->GetNextElement();
    if (Owned) e->Hold();
    Link* link = e;
    if (Coll* old = link->GetCollection()) old->RemoveElement(e);
    link->SetCollection(Self());
    Elem* prev = nullptr;
    Elem* at = head_;
    while (at && at != before) {
      prev = at;
      at = static_cast<Link*>(at)->GetNextElement();
    }
    link->SetNextElement(at);
    if (prev)
      static_cast<Link*>(prev)->SetNextElement(e);
    else
      head_ = e;
  }
  int RemoveElement(Elem* e) {
    if (!e || !Unlink(e)) return 0;
    if (Owned) e->Release();
    return 1;
  }
  bool Contains(const Elem* e) const { return e && static_cast<const Link*>(e)->GetCollection() == this; }
  bool IsEmpty() const { return head_ == nullptr; }
  Elem* GetFirstElement() const { return head_; }
  void ReleaseElements() {
    Elem* e = head_;
    head_ = nullptr;
    while (e) {
      Link* link = e;
      Elem* next = link->GetNextElement();
      link->SetNextElement(nullptr);
      link->SetCollection(nullptr);
      if (Owned) e->Release();
      e = next;
    }
  }

 private:
  friend class PELOElement<Coll, Elem>;

  Coll* Self() { return static_cast<Coll*>(this); }

  // Takes the element out of the chain without touching its count. Works on the link part alone,
  // so an element being destroyed can leave its collection.
  bool Unlink(Link* target) {
    if (!head_) return false;
    Link* prev = nullptr;
    for (Elem* e = head_; e; e = static_cast<Link*>(e)->GetNextElement()) {
      Link* link = e;
      if (link == target) {
        if (prev)
          prev->SetNextElement(link->GetNextElement());
        else
          head_ = link->GetNextElement();
        link->SetNextElement(nullptr);
        link->SetCollection(nullptr);
        return true;
      }
      prev = link;
    }
    return false;
  }

  Elem* head_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Fixed point: scales and ratios are 8.8 (256 = 1.0), opacities 0 to 255.

// value x ratio / 256, rounded down (an arithmetic shift); value itself for ratio 256. The short
// form reads the ratio as a signed 16-bit number, as the engine's layers do.
inline short MultiplyRatio(short value, unsigned short ratio) {
  if (ratio == 256) return value;
  return static_cast<short>((static_cast<int>(value) * static_cast<short>(ratio)) >> 8);
}
inline unsigned short MultiplyRatio(unsigned short value, unsigned short ratio) {
  if (ratio == 256) return value;
  return static_cast<unsigned short>((static_cast<unsigned int>(value) * ratio) >> 8);
}
// The 32-bit product wraps as the set's arithmetic does.
inline int MultiplyRatio(int value, unsigned short ratio) {
  if (ratio == 256) return value;
  const int product = static_cast<int>(static_cast<unsigned int>(static_cast<long long>(value) * ratio));
  return product >> 8;
}

// a x b / 255, rounded down: 255 x 255 gives 255, 128 x 255 gives 128, 1 x 254 gives 0.
inline unsigned char MultiplyBlendValues(unsigned char a, unsigned char b) {
  return static_cast<unsigned char>(static_cast<unsigned int>(a) * b / 255u);
}

// ---------------------------------------------------------------------------------------------
// Error objects: built where something fails, printed, never thrown.

class Error {
 public:
  virtual void Output() const = 0;  // the error's text, without line end

 protected:
  ~Error() = default;
};

class EScriptFailure : public Error {
 public:
  explicit EScriptFailure(const char* text) : text_(text) {}
  void Output() const override;

 private:
  const char* text_;
};

class EFileFailure : public Error {
 public:
  explicit EFileFailure(const char* path) : path_(path) {}
  void Output() const override;

 private:
  const char* path_;
};

class EOutOfMemory : public Error {
 public:
  void Output() const override;
};

class EGraphicFailure : public Error {
 public:
  enum ErrorType { kAllocateResource = 1, kCreateFont = 2, kGetFont = 3 };
  EGraphicFailure(int code, ErrorType kind) : code_(code), kind_(kind) {}
  void Output() const override;

 private:
  int code_;
  ErrorType kind_;
};

class EResourceFailure : public Error {
 public:
  explicit EResourceFailure(int index) : index_(index) {}
  void Output() const override;

 private:
  int index_;
};

class EUnexpectedVersion : public Error {
 public:
  EUnexpectedVersion(unsigned int major, unsigned int minor, unsigned int patch)
      : major_(major), minor_(minor), patch_(patch) {}
  void Output() const override;

 private:
  unsigned int major_, minor_, patch_;
};

// A UI description file whose content does not fit its own counts and lengths (or holds what the
// engine refuses, such as a precompiled script). `what` names the fault; `offset` is where it was.
class EInvalidFile : public Error {
 public:
  EInvalidFile(const char* what, unsigned int offset) : what_(what), offset_(offset) {}
  void Output() const override;

 private:
  const char* what_;
  unsigned int offset_;
};

// A path that does not fit the field it is kept in: refused whole, never cut.
class EPathTooLong : public Error {
 public:
  EPathTooLong(const char* path, unsigned int limit) : path_(path), limit_(limit) {}
  void Output() const override;

 private:
  const char* path_;
  unsigned int limit_;
};

// A size the operation cannot use (such as 0 for a division); `what` names the operation.
class EInvalidSize : public Error {
 public:
  EInvalidSize(const char* what, int width, int height) : what_(what), width_(width), height_(height) {}
  void Output() const override;

 private:
  const char* what_;
  int width_, height_;
};

// ---------------------------------------------------------------------------------------------
// Library functions.

int peloInitialize();
void peloUninitialize();
unsigned int peloGetTickCount();
void peloDebugMessage(unsigned int value);
void peloDebugMessage(int value);
void peloDebugMessage(const char* text);
void peloError(const Error& error);
void peloGetVersion(unsigned int* major, unsigned int* minor, unsigned int* patch);
bool peloIsDesignMode();
void peloUpdateTick(unsigned int ms);

// Prints the one-line error report: "Pelo++ ERROR: ", the error's text, " at ", source, ":", line.
void peloReportError(const Error& error, const char* source, int line);

// Makes an engine object that can fail to set itself up: the object when it is available, else
// null (the object is destroyed; its constructor reported why). Out of memory is reported from
// `source`, `line`.
template <class T, class... Args>
T* peloMakeAvailable(const char* source, int line, Args&&... args) {
  T* object = new (std::nothrow) T(static_cast<Args&&>(args)...);
  if (!object) {
    peloReportError(EOutOfMemory(), source, line);
    return nullptr;
  }
  if (!object->IsAvailable()) {
    delete object;
    return nullptr;
  }
  return object;
}

// Where peloDebugMessage writes. The default (null) is standard output; tests capture it.
using PeloDebugOutput = void (*)(const char* text, void* context);
void peloSetDebugOutput(PeloDebugOutput output, void* context);

}  // namespace peloxx

// Reports `error` from the current line of a source file that defines kPeloSource (its path in
// the engine, such as "src/main/osd").
#define PELO_REPORT(error) ::peloxx::peloReportError((error), kPeloSource, __LINE__)
