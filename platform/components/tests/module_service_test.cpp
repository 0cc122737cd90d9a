// The module service: top-level names made by class and activated, dotted names asked of their
// longest known prefix, one instance per name, failures not kept, teardown, the test interface
// and the named values.
#include <gtest/gtest.h>

#include "services_fixture.h"

namespace systest {
namespace {

#define IID_INamed 0x7E5A1001u
struct INamed : TIUnknown {
  virtual const char* Name() = 0;
  ZUNO_DECLARE_IID(IID_INamed)
};

// Fakes registered in-process under the class ids of three module names.
const char* const kNames[] = {"hyx.sourcemanager", "hyx.image", "hyx.custom"};

// One script per fake slot, kept outside the fakes because the service creates them itself. The
// counters and askOwnName are orders set by a test; ownNameResult, activatedWith and subAsks are
// what a fake writes back. Failures count down, so failActivations = 1 fails the first activation
// and lets the next one succeed.
struct Script {
  int failActivations = 0;
  bool askOwnName = false;
  ZuResult ownNameResult = ZU_OK;
  TIModuleService* activatedWith = nullptr;
  int subFailures = 0;
  std::vector<std::string> subAsks;
};
Script g_script[3];

// Common part of the fakes. The defaults suit a leaf: activation succeeds silently and there are
// no sub-modules. The name can be changed after construction, which MakeLeaf and the placed
// container rely on.
class TNamed : public TIModule, public INamed {
 public:
  const char* Name() override { return m_name.c_str(); }
  ZuResult Activate(TIModuleService*) override { return ZU_OK; }
  ZuResult DeActivate() override {
    // Deactivation is journaled here and destruction in the derived destructors, so a test can see
    // the two phases apart.
    g_journal.push_back("deactivate " + m_name);
    return ZU_OK;
  }
  ZuResult GetSubModule(const char*, uint32_t, void** out) override {
    *out = nullptr;
    return ZU_E_FAIL;
  }
  std::string m_name;
};

// A sub-module that a container makes.
class TLeaf : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TLeaf>, public TNamed {
 public:
  ZUNO_BEGIN_MAP(TLeaf)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(INamed)
  ZUNO_END_MAP()
  ~TLeaf() { g_journal.push_back("destroy " + m_name); }
};

// Creation gives one reference, QueryInterface adds the caller's, and the Release drops the first.
// If the leaf does not answer `iid`, that Release drops its only reference and the failure is
// returned.
ZuResult MakeLeaf(const std::string& name, uint32_t iid, void** out) {
  TIModule* leaf = nullptr;
  ZuResult r = ZunoCreator<ZunoObjNoLock<TLeaf>>::CreateInstance(nullptr, IID_TIModule, reinterpret_cast<void**>(&leaf));
  if (ZU_FAILED(r)) return r;
  // The cast holds because the object was created as a TLeaf just above. The name is set before
  // the caller gets the leaf, since its journal lines use it.
  static_cast<TLeaf*>(leaf)->m_name = name;
  r = leaf->QueryInterface(iid, out);
  leaf->Release();
  return r;
}

// Slot is the index into both kNames and g_script, and g_fakes lists the classes in the same
// order, so the three have to be changed together.
template <int Slot>
class TFake : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TFake<Slot>>, public TNamed {
 public:
  ZUNO_BEGIN_MAP(TFake)
  ZUNO_INTERFACE_ENTRY(TIModule)
  ZUNO_INTERFACE_ENTRY(INamed)
  ZUNO_END_MAP()

  TFake() { m_name = kNames[Slot]; }
  ~TFake() { g_journal.push_back("destroy " + m_name); }
  ZuResult Activate(TIModuleService* service) override {
    Script& s = g_script[Slot];
    g_journal.push_back("activate " + m_name);
    s.activatedWith = service;
    // Asks for this module's own name while its activation is still running. The answer is only
    // recorded, so the activation goes on whatever the service says.
    if (s.askOwnName) {
      void* p = nullptr;
      s.ownNameResult = service->GetModule(kNames[Slot], IID_TIModule, &p);
    }
    // The activation is already in the journal at this point, so a failed attempt shows up there
    // as well.
    if (s.failActivations > 0) {
      s.failActivations--;
      return ZU_E_FAIL;
    }
    return ZU_OK;
  }
  // Slot 2 is a container: its sub-modules are leaves named after it.
  ZuResult GetSubModule(const char* name, uint32_t iid, void** out) override {
    Script& s = g_script[Slot];
    // Recorded before any refusal, so an ask that fails is counted too.
    s.subAsks.push_back(name);
    *out = nullptr;
    if (Slot != 2) return ZU_E_FAIL;
    if (s.subFailures > 0) {
      s.subFailures--;
      return ZU_E_FAIL;
    }
    // Built from m_name and not from kNames, so a container renamed "placed" makes "placed.leaf"
    // and a test can tell which container answered.
    return MakeLeaf(m_name + "." + name, iid, out);
  }
};

_ClassData2 g_fakes[] = {
    ZUNO_CLASS_ENTRY(0x000C0001, "zuno.TFakeSourceManager", TFake<0>),
    ZUNO_CLASS_ENTRY(0x000C000B, "zuno.TFakeImage", TFake<1>),
    ZUNO_CLASS_ENTRY(0x000C000F, "zuno.TFakeCustom", TFake<2>),
    ZUNO_CLASS_END(),
};

class ModuleService : public Services {
 protected:
  void SetUp() override {
    // The scripts are global and would otherwise carry failures and recorded asks from one test
    // into the next.
    for (Script& s : g_script) s = Script();
    Services::SetUp();
    // Modules are made when first asked for, so registering the fakes after the service exists is
    // still early enough.
    ASSERT_EQ(ZU_OK, zuRegisterClasses(1, g_fakes));
  }
  void TearDown() override {
    // The modules go while their classes are still registered. The base TearDown releases again,
    // which does nothing once `service` is null.
    ReleaseService();
    zuRegisterClasses(0, g_fakes);
    Services::TearDown();
  }
  // The pointer is lent by the service, so it is not released here. A failure becomes "(none)",
  // which lets tests compare plain strings.
  std::string NameOf(const char* module) {
    void* p = nullptr;
    if (ZU_FAILED(service->GetModule(module, IID_INamed, &p))) return "(none)";
    return static_cast<INamed*>(p)->Name();
  }
};

TEST_F(ModuleService, TopLevelModuleIsMadeOnceActivatedWithTheServiceAndLent) {
  TIModule* first = Get<TIModule>("hyx.sourcemanager");
  TIModule* again = Get<TIModule>("hyx.sourcemanager");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, again);
  EXPECT_EQ("hyx.sourcemanager", NameOf("hyx.sourcemanager"));
  EXPECT_EQ(service, g_script[0].activatedWith);
  EXPECT_EQ(std::vector<std::string>{"activate hyx.sourcemanager"}, g_journal);
  // Two Get calls and one NameOf make three: a request answered with the existing instance counts
  // as well.
  EXPECT_EQ(3u, placer->GetLookupCount("hyx.sourcemanager"));
  // Lent: the caller's own AddRef/Release pair leaves the module alive.
  first->AddRef();
  first->Release();
  EXPECT_EQ(first, Get<TIModule>("hyx.sourcemanager"));
}

// The modules are made in the order image, custom, custom.one, sourcemanager. Teardown makes two
// full passes in reverse: every module is deactivated before the first one is destroyed, so a
// module can still reach the others while it deactivates.
TEST_F(ModuleService, TeardownDeactivatesLastMadeFirstThenReleases) {
  Get<TIModule>("hyx.image");
  Get<TIModule>("hyx.custom.one");  // makes hyx.custom, then its sub-module
  Get<TIModule>("hyx.sourcemanager");
  g_journal.clear();
  ReleaseService();
  const std::vector<std::string> expected = {
      "deactivate hyx.sourcemanager", "deactivate hyx.custom.one", "deactivate hyx.custom", "deactivate hyx.image",
      "destroy hyx.sourcemanager",    "destroy hyx.custom.one",    "destroy hyx.custom",    "destroy hyx.image",
  };
  EXPECT_EQ(expected, g_journal);
}

TEST_F(ModuleService, FailedActivateIsNotKeptAndTriedAgain) {
  g_script[1].failActivations = 1;
  // Starts non-null so that the null check below proves the failing call cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_LT(service->GetModule("hyx.image", IID_TIModule, &p), 0);
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ((std::vector<std::string>{"activate hyx.image", "destroy hyx.image"}), g_journal);
  EXPECT_NE(nullptr, Get<TIModule>("hyx.image"));
  // The two entries of the failed attempt plus one new "activate" make three.
  EXPECT_EQ(3u, g_journal.size());
}

TEST_F(ModuleService, DottedNamesAreAskedOfTheLongestKnownPrefix) {
  EXPECT_EQ("hyx.custom.one", NameOf("hyx.custom.one"));
  // The second request is served from the kept instance, so the container hears "one" a single
  // time.
  EXPECT_EQ("hyx.custom.one", NameOf("hyx.custom.one"));
  EXPECT_EQ(std::vector<std::string>{"one"}, g_script[2].subAsks);  // one instance per name

  // A failed sub-module is not kept.
  g_script[2].subFailures = 1;
  EXPECT_EQ("(none)", NameOf("hyx.custom.two"));
  EXPECT_EQ("hyx.custom.two", NameOf("hyx.custom.two"));
  // The first "two" is the refused ask and the second is the retry, which succeeded.
  EXPECT_EQ((std::vector<std::string>{"one", "two", "two"}), g_script[2].subAsks);

  // A placed container under a longer prefix serves the names below it.
  TIModule* group = nullptr;
  // Made directly by the test and not by the service, so nothing activates it.
  ASSERT_EQ(ZU_OK, ZunoCreator<ZunoObjNoLock<TFake<2>>>::CreateInstance(nullptr, IID_TIModule, reinterpret_cast<void**>(&group)));
  static_cast<TFake<2>*>(group)->m_name = "placed";
  ASSERT_EQ(ZU_OK, placer->PlaceModule("hyx.custom.group", group));
  // The placer keeps a reference of its own, so the one from creation can go and the container
  // still answers below.
  group->Release();
  g_script[2].subAsks.clear();
  EXPECT_EQ("placed.leaf", NameOf("hyx.custom.group.leaf"));
  EXPECT_EQ(std::vector<std::string>{"leaf"}, g_script[2].subAsks);  // not "group.leaf" of hyx.custom

  // No known prefix: nothing to ask.
  void* p = nullptr;
  // Neither "hyx.nothing" nor "hyx" names a module, so no container is found to pass "leaf" to.
  EXPECT_LT(service->GetModule("hyx.nothing.leaf", IID_TIModule, &p), 0);
  EXPECT_LT(service->GetModule("hyx", IID_TIModule, &p), 0);
  EXPECT_LT(service->GetModule(nullptr, IID_TIModule, &p), 0);
  // A missing out pointer has its own exact code, while the failures above are only required to be
  // negative.
  EXPECT_EQ(ZU_E_POINTER, service->GetModule("hyx.image", IID_TIModule, nullptr));
}

TEST_F(ModuleService, AnIidTheModuleDoesNotAnswerFailsButTheModuleIsKept) {
  void* p = nullptr;
  EXPECT_LT(service->GetModule("hyx.sourcemanager", IID_TITimerService, &p), 0);
  EXPECT_EQ(nullptr, p);
  EXPECT_NE(nullptr, Get<TIModule>("hyx.sourcemanager"));
  // One activation for both requests: the refused interface did not cost the module its place.
  EXPECT_EQ(std::vector<std::string>{"activate hyx.sourcemanager"}, g_journal);
}

// The inner request arrives before the module is finished. It has to fail instead of making a
// second instance, which the single journal entry shows, and the outer request still succeeds.
TEST_F(ModuleService, AModuleAskingForItselfWhileItIsMadeGetsAFailure) {
  g_script[0].askOwnName = true;
  EXPECT_NE(nullptr, Get<TIModule>("hyx.sourcemanager"));
  EXPECT_LT(g_script[0].ownNameResult, 0);
  EXPECT_EQ(std::vector<std::string>{"activate hyx.sourcemanager"}, g_journal);
}

TEST_F(ModuleService, PlacedAndBlockedNamesAndLookupCounts) {
  TIModule* fake = nullptr;
  // A slot 1 fake, which calls itself "hyx.image", is placed under another module's name, so it
  // cannot be mistaken for the module the service would make there.
  ASSERT_EQ(ZU_OK, ZunoCreator<ZunoObjNoLock<TFake<1>>>::CreateInstance(nullptr, IID_TIModule, reinterpret_cast<void**>(&fake)));
  ASSERT_EQ(ZU_OK, placer->PlaceModule("hyx.sourcemanager", fake));
  fake->Release();
  EXPECT_EQ(fake, Get<TIModule>("hyx.sourcemanager"));
  EXPECT_TRUE(g_journal.empty());  // placed objects are not activated

  // Blocking hides the name but keeps the placed object: after unblocking, the same pointer comes
  // back.
  ASSERT_EQ(ZU_OK, placer->BlockModule("hyx.sourcemanager", 1));
  void* p = nullptr;
  EXPECT_LT(service->GetModule("hyx.sourcemanager", IID_TIModule, &p), 0);
  ASSERT_EQ(ZU_OK, placer->BlockModule("hyx.sourcemanager", 0));
  EXPECT_EQ(fake, Get<TIModule>("hyx.sourcemanager"));
  // Two successful requests and the blocked one between them make three; a refused lookup is
  // counted too.
  EXPECT_EQ(3u, placer->GetLookupCount("hyx.sourcemanager"));
  EXPECT_EQ(0u, placer->GetLookupCount("hyx.image"));

  // Forgetting the placed object: the next request makes the module.
  ASSERT_EQ(ZU_OK, placer->PlaceModule("hyx.sourcemanager", nullptr));
  EXPECT_EQ((std::vector<std::string>{"destroy hyx.image"}), g_journal);  // the fake of slot 1 went
  EXPECT_EQ("hyx.sourcemanager", NameOf("hyx.sourcemanager"));
}

TEST_F(ModuleService, NamedValuesAndTexts) {
  // 77 is an arbitrary mark that shows whether a failed read writes to the output.
  uint32_t value = 77;
  EXPECT_LT(service->GetDwordValue("dwCaptureFormatTableID", &value), 0);
  EXPECT_EQ(77u, value);  // untouched
  const char* text = "unchanged";
  EXPECT_LT(service->GetStringValue("MvbFile", &text), 0);
  EXPECT_STREQ("unchanged", text);

  EXPECT_EQ(ZU_OK, service->SetDwordValue("dwCaptureFormatTableID", 9));
  EXPECT_EQ(ZU_OK, service->SetStringValue("MvbFile", "./Misc/database.Mvb"));
  EXPECT_EQ(ZU_OK, service->GetDwordValue("dwCaptureFormatTableID", &value));
  EXPECT_EQ(9u, value);
  EXPECT_EQ(ZU_OK, service->GetStringValue("MvbFile", &text));
  EXPECT_STREQ("./Misc/database.Mvb", text);
  EXPECT_LT(service->GetDwordValue("dwcaptureformattableid", &value), 0);  // names are case-sensitive

  // A second service in the same process, to show that values and serial numbers belong to the
  // service and not to the runtime.
  TIModuleService* other = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&other)));
  EXPECT_NE(service->GetSerial(), other->GetSerial());
  EXPECT_LT(other->GetDwordValue("dwCaptureFormatTableID", &value), 0);  // each service its own values
  other->Release();
}

// These names have no fake registered, so the requests reach the real components, each asked for
// its own interface.
TEST_F(ModuleService, TheSystemAndWindowModules) {
  EXPECT_NE(nullptr, Get<TIMessageManager>("hyx.messagemanager"));
  EXPECT_NE(nullptr, Get<TITimerService>("hyx.timeservice"));
  EXPECT_NE(nullptr, Get<TIWindow>("hyx.window.wce"));
  EXPECT_NE(nullptr, Get<TIWindowManager>("hyx.window.windowmanager"));
  EXPECT_NE(nullptr, Get<IAutoPhase>("hyx.window.autophase"));
  void* p = nullptr;
  // A known module asked for an interface it lacks and an unknown name both fail.
  EXPECT_LT(service->GetModule("hyx.messagemanager", IID_TITimerService, &p), 0);
  EXPECT_LT(service->GetModule("hyx.bogus", IID_TIModule, &p), 0);
}

}  // namespace
}  // namespace systest
