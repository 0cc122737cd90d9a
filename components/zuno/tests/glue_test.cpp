// The component glue: interface maps, reference counts, creators, the cached class factory and the
// library lock count, on classes of this test program (which is its own component library here).
#include <gtest/gtest.h>

#include "test_probe.h"
#include "zuno/zuno_builtin.h"
#include "zuno/zuno_obj_imp.h"

namespace {

int g_alive = 0;

class TTwo : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TTwo>, public TIModule, public ITestProbe {
 public:
  ZUNO_BEGIN_MAP(TTwo)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(ITestProbe)
  ZUNO_END_MAP()

  TTwo() { g_alive++; }
  ~TTwo() { g_alive--; }
  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override { return ZU_OK; }
  ZuResult GetSubModule(const char*, uint32_t, void**) override { return ZU_E_FAIL; }
  uint32_t Ping() override { return 2; }
};

// Interface ids answered by the function entries of TFuncs.
const uint32_t kIidNegative = 0x7E57000A;  // the entry fails: the walk ends with its code
const uint32_t kIidPositive = 0x7E57000B;  // the entry answers ZU_FALSE: the walk goes on
const uint32_t kIidAnswered = 0x7E57000C;  // the entry answers
const uint32_t kIidBlindHit = 0x7E57000D;  // only the blind entry answers
struct INeg { ZUNO_DECLARE_IID(kIidNegative) };
struct IPos { ZUNO_DECLARE_IID(kIidPositive) };
struct IAns { ZUNO_DECLARE_IID(kIidAnswered) };

int g_blind_calls = 0;

class TFuncs : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TFuncs>, public ITestProbe {
 public:
  static ZuResult Blind(void* object, uint32_t iid, void** out, uintptr_t) {
    g_blind_calls++;
    if (iid != kIidBlindHit) return ZU_E_FAIL;
    auto* self = static_cast<TFuncs*>(object);
    self->AddRef();
    *out = static_cast<ITestProbe*>(self);
    return ZU_OK;
  }
  static ZuResult Fails(void*, uint32_t, void**, uintptr_t data) { return ZuResult(data); }
  static ZuResult Answers(void* object, uint32_t, void** out, uintptr_t) {
    auto* self = static_cast<TFuncs*>(object);
    self->AddRef();
    *out = static_cast<ITestProbe*>(self);
    return ZU_OK;
  }

  ZUNO_BEGIN_MAP(TFuncs)
  ZUNO_INTERFACE_ENTRY(ITestProbe)
  ZUNO_INTERFACE_ENTRY_FUNC(INeg, ZU_E_NOTIMPL, Fails)
  ZUNO_INTERFACE_ENTRY_FUNC(IPos, ZU_FALSE, Fails)
  ZUNO_INTERFACE_ENTRY_FUNC_BLIND(0, Blind)
  ZUNO_INTERFACE_ENTRY_FUNC(IAns, 0, Answers)
  ZUNO_END_MAP()

  uint32_t Ping() override { return 3; }
};

class TBadMap : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TBadMap>, public ITestProbe {
 public:
  ZUNO_BEGIN_MAP(TBadMap)
  ZUNO_INTERFACE_ENTRY_FUNC(ITestProbe, 0, TFuncs::Answers)
  ZUNO_END_MAP()
  uint32_t Ping() override { return 4; }
};

_ClassData2 g_classes[] = {
    ZUNO_CLASS_ENTRY(0x7E570100, "zuno.TTwo", TTwo),
    ZUNO_CLASS_ENTRY(0x7E570101, "zuno.TFuncs", TFuncs),
    ZUNO_CLASS_END(),
};

}  // namespace

// This program's module object.
static TTLModuleLock g_module(g_classes);
TTLModuleLock* ZunoModule() { return &g_module; }

namespace {

template <class T>
T* Make() {
  void* out = nullptr;
  EXPECT_EQ(ZU_OK, T::_CreatorClass::CreateInstance(nullptr, *ITestProbe::GetIID(), &out));
  return static_cast<T*>(static_cast<ITestProbe*>(out));
}

TEST(Glue, QueryInterfaceRules) {
  TTwo* two = Make<TTwo>();
  TFuncs* funcs = Make<TFuncs>();
  TIUnknown* two_module = static_cast<TIModule*>(two);
  TIUnknown* two_probe = static_cast<ITestProbe*>(two);
  TIUnknown* funcs_probe = static_cast<ITestProbe*>(funcs);
  ASSERT_NE(static_cast<void*>(two_module), static_cast<void*>(two_probe));  // parts at different places

  struct Case {
    const char* what;
    TIUnknown* object;
    uint32_t iid;
    ZuResult result;
    void* expected;  // what *out must be
  } cases[] = {
      {"identity is the first entry", two_probe, IID_TIUnknown, ZU_OK, two_module},
      {"first interface", two_probe, IID_TIModule, ZU_OK, two_module},
      {"second interface", two_module, IID_ITestProbe, ZU_OK, two_probe},
      {"unknown id", two_module, 0x12345678, ZU_E_NOINTERFACE, nullptr},
      {"identity without an entry naming it", funcs_probe, IID_TIUnknown, ZU_OK, funcs_probe},
      {"function entry with negative code ends the walk", funcs_probe, kIidNegative, ZU_E_NOTIMPL, nullptr},
      {"positive code lets the walk go on to the end", funcs_probe, kIidPositive, ZU_E_NOINTERFACE, nullptr},
      {"blind entry answers", funcs_probe, kIidBlindHit, ZU_OK, funcs_probe},
      {"failing blind entry is passed over", funcs_probe, kIidAnswered, ZU_OK, funcs_probe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* out = reinterpret_cast<void*>(1);
    ZuResult r = c.object->QueryInterface(c.iid, &out);
    EXPECT_EQ(c.result, r);
    EXPECT_EQ(c.expected, out);
    if (out) static_cast<TIUnknown*>(out)->Release();
  }
  EXPECT_EQ(ZU_E_POINTER, two_module->QueryInterface(IID_TIModule, nullptr));
  // Every successful answer took one reference, which the loop gave back.
  EXPECT_EQ(1u, two_module->AddRef() - 1);
  two_module->Release();
  two_module->Release();
  funcs_probe->Release();
  EXPECT_EQ(0, g_alive);
}

TEST(Glue, MapNotStartingWithSimpleEntryFailsEveryQuery) {
  void* out = nullptr;
  ZuResult r = ZunoCreator<ZunoObj<TBadMap>>::CreateInstance(nullptr, IID_ITestProbe, &out);
  EXPECT_EQ(ZU_E_FAIL, r);  // the creator's first query fails, so the object is gone again
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(ZU_OK, g_module.CanUnloadNow());

  ZunoObj<TBadMap>* raw = new ZunoObj<TBadMap>;
  EXPECT_EQ(ZU_E_FAIL, raw->QueryInterface(IID_TIUnknown, &out));
  EXPECT_EQ(ZU_E_FAIL, raw->QueryInterface(IID_ITestProbe, &out));
  raw->Release();  // count 0: taken as 1, the object is deleted
}

TEST(Glue, ReferenceCountEdges) {
  TTwo* two = Make<TTwo>();
  ITestProbe* p = two;
  EXPECT_EQ(2u, p->AddRef());
  EXPECT_EQ(1u, p->Release());
  two->m_count = 0x8000;  // negative as a signed 16-bit number
  EXPECT_EQ(1u, p->AddRef());
  two->m_count = 0;
  EXPECT_EQ(0u, p->Release());  // deleted, never wraps to 65535
  EXPECT_EQ(0, g_alive);
}

TEST(Glue, CreatorRefusesAggregationAndUnknownInterfaces) {
  int outer_object = 0;
  void* out = nullptr;
  EXPECT_EQ(ZU_E_NOAGGREGATION, TTwo::_CreatorClass::CreateInstance(&outer_object, IID_TIModule, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0, g_alive);  // nothing was built
  EXPECT_EQ(ZU_E_NOINTERFACE, TTwo::_CreatorClass::CreateInstance(nullptr, 0x12345678, &out));
  EXPECT_EQ(ZU_E_POINTER, TTwo::_CreatorClass::CreateInstance(nullptr, IID_TIModule, nullptr));
  EXPECT_EQ(0, g_alive);
  EXPECT_EQ(ZU_OK, g_module.CanUnloadNow());  // the failed attempts left no lock
}

TEST(Glue, ClassFactoryIsCachedAndLocksTheLibraryWhileHeld) {
  ASSERT_EQ(ZU_OK, g_module.CanUnloadNow());
  TIClassFactory* f1 = nullptr;
  TIClassFactory* f2 = nullptr;
  ASSERT_EQ(ZU_OK, g_module.GetClassObject(0x7E570100, IID_TIClassFactory, reinterpret_cast<void**>(&f1)));
  EXPECT_EQ(ZU_E_FAIL, g_module.CanUnloadNow());
  ASSERT_EQ(ZU_OK, g_module.GetClassObject(0x7E570100, IID_TIClassFactory, reinterpret_cast<void**>(&f2)));
  EXPECT_EQ(f1, f2);
  EXPECT_EQ(1u, g_module.LockCount());  // one lock for all outside references
  f2->Release();
  f1->Release();
  EXPECT_EQ(ZU_OK, g_module.CanUnloadNow());

  // A factory asked for an interface it lacks stays cached with the row's reference.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(ZU_E_NOINTERFACE, g_module.GetClassObject(0x7E570100, IID_TIModule, &out));
  EXPECT_EQ(nullptr, out);

  ASSERT_EQ(ZU_OK, g_module.GetClassObject(0x7E570100, IID_TIClassFactory, reinterpret_cast<void**>(&f1)));
  TIModule* object = nullptr;
  EXPECT_EQ(ZU_E_NOAGGREGATION, f1->CreateInstance(reinterpret_cast<TIUnknown*>(f1), IID_TIModule,
                                                   reinterpret_cast<void**>(&object)));
  ASSERT_EQ(ZU_OK, f1->CreateInstance(nullptr, IID_TIModule, reinterpret_cast<void**>(&object)));
  f1->Release();
  EXPECT_EQ(ZU_E_FAIL, g_module.CanUnloadNow());  // the object holds the library
  EXPECT_EQ(0u, object->Release());
  EXPECT_EQ(ZU_OK, g_module.CanUnloadNow());

  ASSERT_EQ(ZU_OK, g_module.GetClassObject(0x7E570100, IID_TIClassFactory, reinterpret_cast<void**>(&f1)));
  f1->LockServer(1);
  f1->LockServer(1);
  f1->Release();
  f1->LockServer(0);
  EXPECT_EQ(ZU_E_FAIL, g_module.CanUnloadNow());
  f1->LockServer(0);
  EXPECT_EQ(ZU_OK, g_module.CanUnloadNow());
}

TEST(Glue, UnknownClassIsNotAvailable) {
  testing::internal::CaptureStdout();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(ZU_E_CLASSNOTAVAILABLE, g_module.GetClassObject(0x000C0050, IID_TIClassFactory, &out));
  EXPECT_EQ(reinterpret_cast<void*>(1), out);  // not written
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, text.find("C0050 -- Class not available.")) << text;
}

TEST(Glue, SmartPointers) {
  ZunoPtrBase<TIString> text;
  ASSERT_EQ(ZU_OK, text.CreateInstance(CLSID_ZunoString));
  TIString* held = text;
  EXPECT_EQ(ZU_E_FAIL, text.CreateInstance(CLSID_ZunoString));  // a full holder keeps its pointer
  EXPECT_EQ(held, text.p);
  EXPECT_FALSE(!text);
  text->Assign1("abc");
  {
    ZunoPtrBase<TIString> second(held);  // takes a reference of its own
    EXPECT_EQ(3u, held->AddRef());
    held->Release();
  }
  {
    ZunoPtr<TIUnknown> unknown(held);  // QueryInterface: one more reference while it lives
    EXPECT_EQ(3u, held->AddRef());
    held->Release();
  }
  EXPECT_EQ(2u, held->AddRef());
  ZunoAutoPtr<TIString> owner(held);  // takes over the reference just added
  EXPECT_EQ(held, owner.Get());
  owner.Release();
  EXPECT_EQ(nullptr, owner.Get());
  EXPECT_EQ(2u, held->AddRef());
  held->Release();
}

}  // namespace
