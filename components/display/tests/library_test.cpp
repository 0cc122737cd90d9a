// libDisplay as libzuno loads it: its class factories and the library's lock count (read through
// CCanUnloadNow), classes it does not have, aggregation refused, and its interface maps.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "display/audio.h"
#include "display/component_common.h"
#include "services_fixture.h"

namespace displaytest {
namespace {

// Loads the library through libzuno but calls its exported functions directly, so the tests can
// watch the lock count without libzuno in between. A test that releases `factory` itself must null
// it or fetch a new one, because TearDown releases whatever is left there.
class Library : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TV_COMPONENT_PATH");
    ASSERT_EQ(1, zuInitialize(nullptr));
    // The first class object loads the library.
    ASSERT_EQ(ZU_OK, zuGetClassObject(CLSID_TDeviceManager, IID_TIClassFactory, reinterpret_cast<void**>(&factory)));
    // RTLD_NOLOAD yields a handle only if the library is already resident, so a non-null result
    // proves that the call above loaded this very file. The handle adds a reference to the
    // library, which dlclose in TearDown gives back.
    handle = dlopen(TEST_COMPONENT_DIR "/libDisplay.so", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    canUnloadNow = reinterpret_cast<ZunoCanUnloadNowFunc>(dlsym(handle, "CCanUnloadNow"));
    getClassObject = reinterpret_cast<ZunoGetClassObjectFunc>(dlsym(handle, "CGetClassObject"));
    ASSERT_NE(nullptr, canUnloadNow);
    ASSERT_NE(nullptr, getClassObject);
    ASSERT_NE(nullptr, dlsym(handle, "CGetClassData2"));
  }
  void TearDown() override {
    // The factory goes before the handle is closed, since its code lives in the library.
    if (factory) factory->Release();
    if (handle) dlclose(handle);
    while (zuUninitialize() > 0) {
    }
  }
  TIClassFactory* factory = nullptr;
  void* handle = nullptr;
  ZunoCanUnloadNowFunc canUnloadNow = nullptr;
  ZunoGetClassObjectFunc getClassObject = nullptr;
};

TEST_F(Library, AFactoryHeldBeyondItsRowAnObjectAndAServerLockKeepTheLibrary) {
  // The factory held by this test (count 2) locks the library; the row's own reference does not.
  EXPECT_EQ(ZU_E_FAIL, canUnloadNow());
  TIClassFactory* again = nullptr;
  ASSERT_EQ(ZU_OK, getClassObject(CLSID_TDeviceManager, IID_TIClassFactory, reinterpret_cast<void**>(&again)));
  EXPECT_EQ(factory, again);  // one factory per class
  again->Release();
  EXPECT_EQ(ZU_E_FAIL, canUnloadNow());
  // This drops the count from 2 to the row's own reference, which does not lock, so the library
  // may now go.
  factory->Release();
  factory = nullptr;
  EXPECT_EQ(ZU_OK, canUnloadNow());

  // Server locks count one each.
  ASSERT_EQ(ZU_OK, getClassObject(CLSID_TDeviceManager, IID_TIClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_EQ(ZU_OK, factory->LockServer(1));
  EXPECT_EQ(ZU_OK, factory->LockServer(1));
  // With the factory reference gone, only the two server locks can hold the library. One
  // LockServer(0) leaves one lock, and the second frees it.
  factory->Release();
  factory = nullptr;
  ASSERT_EQ(ZU_OK, getClassObject(CLSID_TDeviceManager, IID_TIClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_EQ(ZU_OK, factory->LockServer(0));
  factory->Release();
  EXPECT_EQ(ZU_E_FAIL, canUnloadNow());  // one lock left
  ASSERT_EQ(ZU_OK, getClassObject(CLSID_TDeviceManager, IID_TIClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_EQ(ZU_OK, factory->LockServer(0));
  factory->Release();
  factory = nullptr;
  EXPECT_EQ(ZU_OK, canUnloadNow());

  // An object lives: the library stays until it goes.
  TIModule* module = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_HXDHandler, IID_TIModule, reinterpret_cast<void**>(&module)));
  EXPECT_EQ(ZU_E_FAIL, canUnloadNow());
  // AddRef returning 2 shows that the object was created with exactly one reference. The library
  // lock belongs to the object and not to each reference, so it ends only when Release returns 0.
  EXPECT_EQ(2u, module->AddRef());
  EXPECT_EQ(1u, module->Release());
  EXPECT_EQ(ZU_E_FAIL, canUnloadNow());
  EXPECT_EQ(0u, module->Release());
  EXPECT_EQ(ZU_OK, canUnloadNow());
}

TEST_F(Library, AClassOfAnotherLibraryIsNotAvailable) {
  // The value 1 is a marker that is never dereferenced. If the call wrote anything to `out`, even
  // null, the comparison below would fail.
  void* out = reinterpret_cast<void*>(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_CLASSNOTAVAILABLE, getClassObject(0x000C0050, IID_TIClassFactory, &out));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("C0050 -- Class not available."));
  EXPECT_EQ(reinterpret_cast<void*>(1), out);  // not written
  EXPECT_EQ(ZU_E_CLASSNOTAVAILABLE, getClassObject(0, IID_TIClassFactory, &out));
}

TEST_F(Library, AnOuterObjectIsRefusedAndNothingIsMade) {
  factory->Release();
  factory = nullptr;
  ASSERT_EQ(ZU_OK, getClassObject(CLSID_HXDHandler, IID_TIClassFactory, reinterpret_cast<void**>(&factory)));
  TIModule* outer = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TDeviceManager, IID_TIModule, reinterpret_cast<void**>(&outer)));
  void* out = reinterpret_cast<void*>(1);
  // A refused outer object leaves `out` untouched, while the unsupported interface further down
  // sets it to null. Callers cannot rely on null after every failure.
  EXPECT_EQ(ZU_E_NOAGGREGATION, factory->CreateInstance(outer, IID_TIModule, &out));
  EXPECT_EQ(reinterpret_cast<void*>(1), out);
  outer->Release();
  factory->Release();
  factory = nullptr;
  EXPECT_EQ(ZU_OK, canUnloadNow());  // nothing else lives
  // A factory is no device manager.
  ASSERT_EQ(ZU_OK, getClassObject(CLSID_TDeviceManager, IID_TIClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_EQ(ZU_E_NOINTERFACE, getClassObject(CLSID_TDeviceManager, IID_TIDeviceManager, &out));
  EXPECT_EQ(nullptr, out);
}

// Whichever interface a caller holds, asking it for IID_TIUnknown must give the same pointer,
// because that pointer is how two interfaces are recognised as one object.
TEST_F(Library, InterfaceMapsAnswerTheirInterfacesWithOneIdentity) {
  struct Case {
    uint32_t clsid;
    std::vector<uint32_t> answered;
    std::vector<uint32_t> refused;
  } cases[] = {
      {CLSID_TDeviceManager, {IID_TIDeviceManager, IID_TIModule}, {IID_TIDevice, IID_TIHXDHandler, IID_TIClassFactory}},
      {CLSID_HXDHandler, {IID_TIHXDHandler, IID_TIModule, IID_TIEvent, IID_TIHXDManagerEvent}, {IID_TIDeviceManager, IID_TIEventHandler}},
      {CLSID_TVEXOAudio, {IID_TIAudioUlbi, IID_TIAudioProject, IID_TIModule, IID_TIHXDManagerEvent}, {IID_TIDevice, IID_TIEvent}},
  };
  for (const Case& c : cases) {
    TIUnknown* identity = nullptr;
    ASSERT_EQ(ZU_OK, zuCreateInstance(c.clsid, IID_TIUnknown, reinterpret_cast<void**>(&identity)));
    for (uint32_t iid : c.answered) {
      void* p = nullptr;
      ASSERT_EQ(ZU_OK, identity->QueryInterface(iid, &p)) << std::hex << iid;
      TIUnknown* back = nullptr;
      static_cast<TIUnknown*>(p)->QueryInterface(IID_TIUnknown, reinterpret_cast<void**>(&back));
      EXPECT_EQ(identity, back);
      // Both references taken in this round go back here, so the final Release of `identity` can
      // destroy the object and the unload check at the end holds.
      back->Release();
      static_cast<TIUnknown*>(p)->Release();
    }
    for (uint32_t iid : c.refused) {
      // Starting from 1 instead of null shows that a refused query actively clears the pointer.
      void* p = reinterpret_cast<void*>(1);
      EXPECT_EQ(ZU_E_NOINTERFACE, identity->QueryInterface(iid, &p)) << std::hex << iid;
      EXPECT_EQ(nullptr, p);
    }
    EXPECT_EQ(ZU_E_POINTER, identity->QueryInterface(IID_TIModule, nullptr));
    identity->Release();
  }
  // Created for an interface the class does not answer: nothing stays.
  factory->Release();
  factory = nullptr;
  void* out = nullptr;
  EXPECT_EQ(ZU_E_NOINTERFACE, zuCreateInstance(CLSID_TDeviceManager, IID_TIDevice, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(ZU_OK, canUnloadNow());
}

}  // namespace
}  // namespace displaytest
