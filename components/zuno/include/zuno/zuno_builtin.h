// The runtime's own classes and their interfaces: a string, a vector of interface references and
// two streams (over a file and over a memory buffer). Create them with zuCreateInstance.
//
//   class           CLSID       interfaces
//   TVector         0x00010001  TIVector
//   ZunoString      0x00010004  TIString
//   TFileStream     0x00010002  TIFileStream, TIStream
//   TMemoryStream   0x00010003  TIMemoryStream, TIStream
#pragma once

#include "zuno/zuno.h"

#define CLSID_TVector 0x00010001u
#define CLSID_TFileStream 0x00010002u
#define CLSID_TMemoryStream 0x00010003u
#define CLSID_ZunoString 0x00010004u

#define IID_TIStream 0x00010004u
#define IID_TIString 0x00010005u
#define IID_TIVector 0x0001000Bu
#define IID_TIFileStream 0x00010011u
#define IID_TIMemoryStream 0x00010012u

struct TICompare;

struct TIString : TIUnknown {
  virtual ZuResult Assign1(const char* text) = 0;
  virtual ZuResult Assign2(const char* text, uint32_t count) = 0;
  virtual ZuResult Assign3(const char* text, uint32_t pos, uint32_t count) = 0;
  virtual ZuResult Append1(const char* text) = 0;
  virtual ZuResult Append2(const char* text, uint32_t pos) = 0;
  virtual ZuResult Append3(const char* text, uint32_t pos, uint32_t count) = 0;
  virtual ZuResult Insert1(const char* text, uint32_t pos) = 0;
  virtual ZuResult Insert2(const char* text, uint32_t pos, uint32_t count) = 0;
  virtual ZuResult Insert3(const char* text, uint32_t pos, uint32_t from, uint32_t count) = 0;
  virtual ZuResult Erase(uint32_t pos, uint32_t count) = 0;
  virtual ZuResult Replace1(const char* text, uint32_t pos, uint32_t count) = 0;
  virtual ZuResult Replace2(const char* text, uint32_t pos, uint32_t count, uint32_t from, uint32_t length) = 0;
  virtual ZuResult Find1(const char* text, uint32_t* pos) = 0;
  virtual ZuResult Find2(const char* text, int32_t from, uint32_t* pos) = 0;
  virtual ZuResult Find3(const char* text, int32_t from, uint32_t count, uint32_t* pos) = 0;
  virtual ZuResult Rfind1(const char* text, uint32_t* pos) = 0;
  virtual ZuResult Rfind2(const char* text, int32_t from, uint32_t* pos) = 0;
  virtual ZuResult Rfind3(const char* text, int32_t from, uint32_t count, uint32_t* pos) = 0;
  virtual char GetAt(uint32_t index) = 0;
  virtual uint32_t Length() = 0;
  // A new string with one reference that the caller owns.
  virtual TIString* SubStr(int32_t pos, uint32_t count) = 0;
  virtual int32_t Compare1(const char* text) = 0;
  virtual int32_t Compare2(const char* text, int32_t pos, int32_t count) = 0;
  virtual int32_t Compare3(const char* text, int32_t pos, int32_t count, int32_t from) = 0;
  virtual ZuResult PushBack(char c) = 0;
  virtual const char* C_str() = 0;
  ZUNO_DECLARE_IID(IID_TIString)
};

// Holds one reference on each element, except on those stored by a NoAddRef operation, whose
// caller's reference it takes over. GetAt lends the element (no reference).
struct TIVector : TIUnknown {
  virtual ZuResult PushBack(TIUnknown* item) = 0;
  virtual ZuResult PushBackNoAddRef(TIUnknown* item) = 0;
  virtual ZuResult PopBack() = 0;
  virtual ZuResult Clear() = 0;
  virtual ZuResult Insert(uint32_t index, TIUnknown* item) = 0;
  virtual ZuResult InsertNoAddRef(uint32_t index, TIUnknown* item) = 0;
  virtual ZuResult SetAt(uint32_t index, TIUnknown* item) = 0;
  virtual ZuResult SetAtNoAddRef(uint32_t index, TIUnknown* item) = 0;
  virtual ZuResult EraseAt(uint32_t index) = 0;
  // Removes the elements from `first` up to, not including, `last`.
  virtual ZuResult Erase(uint32_t first, uint32_t last) = 0;
  virtual ZuResult Sort(TICompare* compare) = 0;
  virtual ZuResult Swap(uint32_t a, uint32_t b) = 0;
  virtual ZuResult GetCount(uint32_t* count) = 0;
  virtual ZuResult GetAt(uint32_t index, TIUnknown** item) = 0;
  ZUNO_DECLARE_IID(IID_TIVector)
};

struct TIStream : TIUnknown {
  virtual ZuResult Read(void* buffer, uint32_t count, uint32_t* done) = 0;
  virtual ZuResult Write(const void* buffer, uint32_t count, uint32_t* done) = 0;
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  virtual ZuResult Seek(uint32_t offset, uint16_t origin, uint32_t* position) = 0;
  virtual ZuResult CopyTo(TIStream* target, uint32_t count, uint32_t* done) = 0;
  virtual ZuResult Get_Size(uint32_t* size) = 0;
  virtual ZuResult Set_Size(uint32_t size) = 0;
  virtual ZuResult Get_Position(uint32_t* position) = 0;
  virtual ZuResult Set_Position(uint32_t position) = 0;
  virtual ZuResult Commit() = 0;
  ZUNO_DECLARE_IID(IID_TIStream)
};

// Open modes are the set's open flags: 0 read only, 1 write only, 2 read-write, 0x8 append,
// 0x100 create (permissions 0600), 0x200 truncate, 0x400 exclusive.
struct TIFileStream : TIStream {
  virtual ZuResult Open(const char* name, uint16_t mode) = 0;
  virtual ZuResult GetFileName(const char** name) = 0;
  ZUNO_DECLARE_IID(IID_TIFileStream)
};

struct TIMemoryStream : TIStream {
  virtual ZuResult Clear() = 0;
  virtual void* GetBuffer() = 0;
  ZUNO_DECLARE_IID(IID_TIMemoryStream)
};
