// The runtime's string, vector and stream classes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/paths.h"

#include "tvtest/tvtest.h"
#include "zuno/zuno_builtin.h"

namespace {

template <class I>
I* Create(uint32_t clsid, uint32_t iid) {
  void* out = nullptr;
  EXPECT_EQ(ZU_OK, zuCreateInstance(clsid, iid, &out));
  return static_cast<I*>(out);
}

TEST(ZunoString, Operations) {
  TIString* s = Create<TIString>(CLSID_ZunoString, IID_TIString);
  ASSERT_TRUE(s);
  EXPECT_EQ(0u, s->Length());
  EXPECT_STREQ("", s->C_str());
  EXPECT_EQ(0, s->GetAt(0));

  struct Case {
    const char* what;
    ZuResult (*op)(TIString*);
    const char* expected;
  } cases[] = {
      {"Assign2 takes a count", [](TIString* t) { return t->Assign2("abcdef", 3); }, "abc"},
      {"Assign2 stops at the text's end", [](TIString* t) { return t->Assign2("ab", 10); }, "ab"},
      {"Assign3 takes position and count", [](TIString* t) { return t->Assign3("abcdef", 2, 3); }, "cde"},
      {"Assign3 beyond the end is empty", [](TIString* t) { return t->Assign3("abc", 9, 3); }, ""},
      {"Append2 takes a position",
       [](TIString* t) {
         t->Assign1("ab");
         return t->Append2("xyz", 1);
       },
       "abyz"},
      {"Erase", [](TIString* t) { t->Assign1("abcd"); return t->Erase(1, 10); }, "a"},
      {"Erase beyond the end", [](TIString* t) { t->Assign1("abcd"); return t->Erase(5, 1); }, "abcd"},
      {"PushBack appends the character", [](TIString* t) { t->Assign1("a"); return t->PushBack('B'); }, "aB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZU_OK, c.op(s));
    EXPECT_STREQ(c.expected, s->C_str());
  }
  EXPECT_EQ(ZU_E_FAIL, s->Assign1(nullptr));
  EXPECT_EQ(ZU_E_NOTIMPL, s->Insert1("x", 0));
  EXPECT_EQ(-1, s->Compare1(nullptr));
  s->Assign1("hello");
  EXPECT_EQ(0, s->Compare1("hello"));
  EXPECT_LT(s->Compare1("world"), 0);
  EXPECT_EQ('e', s->GetAt(1));
  EXPECT_EQ(0, s->GetAt(5));

  TIString* sub = s->SubStr(2, 10);
  ASSERT_TRUE(sub);
  EXPECT_STREQ("llo", sub->C_str());
  s->Assign1("changed");
  EXPECT_STREQ("llo", sub->C_str());  // independent of its source
  EXPECT_EQ(0u, sub->Release());      // it came with one reference
  TIString* empty = s->SubStr(8, 1);
  EXPECT_STREQ("", empty->C_str());
  empty->Release();
  s->Release();
}

TEST(TVector, ElementsAndReferences) {
  TIVector* v = Create<TIVector>(CLSID_TVector, IID_TIVector);
  TIString* a = Create<TIString>(CLSID_ZunoString, IID_TIString);
  TIString* b = Create<TIString>(CLSID_ZunoString, IID_TIString);
  auto refs = [](TIUnknown* x) {
    x->AddRef();
    return x->Release();
  };
  EXPECT_EQ(ZU_OK, v->PopBack());
  EXPECT_EQ(ZU_OK, v->Clear());
  EXPECT_EQ(ZU_E_FAIL, v->PushBack(nullptr));
  EXPECT_EQ(ZU_OK, v->Insert(0, a));  // on an empty vector: appends
  EXPECT_EQ(2u, refs(a));
  EXPECT_EQ(ZU_OK, v->PushBack(b));
  b->AddRef();
  EXPECT_EQ(ZU_OK, v->PushBackNoAddRef(b));  // takes over the reference just made
  EXPECT_EQ(3u, refs(b));
  uint32_t count = 0;
  EXPECT_EQ(ZU_OK, v->GetCount(&count));
  EXPECT_EQ(3u, count);
  TIUnknown* item = reinterpret_cast<TIUnknown*>(1);
  EXPECT_EQ(ZU_OK, v->GetAt(0, &item));
  EXPECT_EQ(static_cast<TIUnknown*>(a), item);
  EXPECT_EQ(2u, refs(a));  // lent, not counted
  EXPECT_EQ(ZU_E_FAIL, v->GetAt(3, &item));
  EXPECT_EQ(nullptr, item);
  EXPECT_EQ(ZU_OK, v->Swap(0, 2));
  v->GetAt(0, &item);
  EXPECT_EQ(static_cast<TIUnknown*>(b), item);
  EXPECT_EQ(ZU_E_INVALIDARG, v->Swap(0, 3));
  EXPECT_EQ(ZU_OK, v->Erase(0, 2));  // removes elements 0 and 1 (both b)
  EXPECT_EQ(ZU_OK, v->GetCount(&count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(1u, refs(b));
  EXPECT_EQ(ZU_OK, v->SetAt(0, b));  // a is let go
  EXPECT_EQ(1u, refs(a));
  EXPECT_EQ(ZU_E_INVALIDARG, v->SetAt(1, a));
  EXPECT_EQ(ZU_E_INVALIDARG, v->EraseAt(1));
  EXPECT_EQ(0u, v->Release());  // releases its elements
  EXPECT_EQ(1u, refs(b));
  a->Release();
  b->Release();
}

TEST(TMemoryStream, SizeAndPosition) {
  TIMemoryStream* m = Create<TIMemoryStream>(CLSID_TMemoryStream, IID_TIMemoryStream);
  TIStream* s = nullptr;
  ASSERT_EQ(ZU_OK, m->QueryInterface(IID_TIStream, reinterpret_cast<void**>(&s)));
  EXPECT_EQ(static_cast<TIStream*>(m), s);  // both ids lead to the same part
  s->Release();
  uint32_t size = 1, pos = 1, done = 0;
  EXPECT_EQ(nullptr, m->GetBuffer());
  const char data[] = "0123456789";
  EXPECT_EQ(ZU_OK, m->Write(data, 10, &done));
  EXPECT_EQ(10u, done);
  m->Get_Size(&size);
  m->Get_Position(&pos);
  EXPECT_EQ(256u, size);
  EXPECT_EQ(10u, pos);
  EXPECT_EQ(ZU_OK, m->Clear());
  char buf[300] = {};
  EXPECT_EQ(ZU_OK, m->Write(buf, 256, &done));  // the size is the multiple of 256 above the end
  m->Get_Size(&size);
  EXPECT_EQ(512u, size);

  EXPECT_EQ(ZU_OK, m->Set_Size(100));
  EXPECT_EQ(ZU_OK, m->Set_Position(100));
  EXPECT_EQ(ZU_E_OUTOFMEMORY, m->Set_Position(101));
  m->Get_Position(&pos);
  EXPECT_EQ(100u, pos);
  m->Set_Position(95);
  EXPECT_EQ(ZU_OK, m->Read(buf, 10, &done));
  EXPECT_EQ(5u, done);
  m->Get_Position(&pos);
  EXPECT_EQ(100u, pos);
  EXPECT_EQ(ZU_OK, m->Read(buf, 10, &done));
  EXPECT_EQ(0u, done);
  EXPECT_EQ(ZU_E_NOTIMPL, m->Seek(0, 0, nullptr));
  EXPECT_EQ(ZU_E_FAIL, m->Commit());
  EXPECT_EQ(ZU_OK, m->Clear());
  m->Get_Size(&size);
  EXPECT_EQ(0u, size);
  m->Release();
}

TEST(TFileStream, ReadsAWholeFileIntoAMemoryStream) {
  const std::string path = tvtest::Root() + "/file.bin";
  std::string content(1000, '\0');
  for (size_t i = 0; i < content.size(); i++) content[i] = char(i * 7);
  tvtest::WriteFile(path, content);

  TIFileStream* f = Create<TIFileStream>(CLSID_TFileStream, IID_TIFileStream);
  ASSERT_EQ(ZU_OK, f->Open(path.c_str(), 0));
  const char* name = nullptr;
  f->GetFileName(&name);
  EXPECT_EQ(path, name);
  uint32_t size = 0;
  ASSERT_EQ(ZU_OK, f->Get_Size(&size));
  EXPECT_EQ(1000u, size);
  TIStream* mem = Create<TIStream>(CLSID_TMemoryStream, IID_TIStream);
  TIMemoryStream* m = nullptr;
  mem->QueryInterface(IID_TIMemoryStream, reinterpret_cast<void**>(&m));
  ASSERT_EQ(ZU_OK, mem->Set_Size(size));
  ASSERT_EQ(ZU_OK, f->Read(m->GetBuffer(), size, nullptr));
  EXPECT_EQ(0, memcmp(content.data(), m->GetBuffer(), size));

  // Past the end: a short read is a failure that reports what it got.
  uint32_t done = 0;
  f->Set_Position(990);
  EXPECT_EQ(ZU_E_FAIL, f->Read(m->GetBuffer(), 20, &done));
  EXPECT_EQ(10u, done);
  uint32_t at = 0;
  EXPECT_EQ(ZU_OK, f->Seek(uint32_t(-4), 2, &at));
  EXPECT_EQ(996u, at);
  EXPECT_EQ(ZU_OK, f->Commit());  // reopens at the start
  f->Get_Position(&at);
  EXPECT_EQ(0u, at);
  m->Release();
  mem->Release();
  f->Release();
}

TEST(TFileStream, MissingFileAndCreateMode) {
  TIFileStream* f = Create<TIFileStream>(CLSID_TFileStream, IID_TIFileStream);
  char buf[4];
  uint32_t size = 0;
  EXPECT_EQ(ZU_E_FAIL, f->Open("/nothing/here", 0));
  EXPECT_EQ(ZU_E_FAIL, f->Read(buf, 4, nullptr));
  EXPECT_EQ(ZU_E_FAIL, f->Get_Size(&size));
  EXPECT_EQ(ZU_E_FAIL, f->Commit());
  // The set's flags: 0x100 create, 0x200 truncate, 1 write only. A system path lands under TV_ROOT.
  ASSERT_TRUE(plat::MakeDirs(tvtest::Root() + "/etc/arib"));
  ASSERT_EQ(ZU_OK, f->Open("/etc/arib/new.bin", 0x100 | 0x200 | 1));
  uint32_t done = 0;
  EXPECT_EQ(ZU_OK, f->Write("abc", 3, &done));
  f->Release();
  EXPECT_EQ(3u, tvtest::ReadFile(tvtest::Root() + "/etc/arib/new.bin").size());
}

}  // namespace
