// The component runtime: module table, loading of component libraries by file name, lookups by
// CLSID and ProgID, registered class lists and the counting primitives.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "hyx_system.h"
#include "test_probe.h"
#include "tvtest/tvtest.h"
#include "zuno/zuno_builtin.h"
#include "zuno/zuno_obj_imp.h"

namespace {

const uint32_t kCec = 0x000CB000;           // libremotelink.so
const uint32_t kSourceManager = 0x000C0001;  // libDisplay.so (the test one serves only this class)
const uint32_t kHdmi = 0x000C1001;          // libDisplay.so, not served by the test library

// A journal that does not exist reads as "", so comparing with "" shows that no test library was
// loaded or unloaded since SetUp.
std::string Loads() {
  std::ifstream in(tvtest::Root() + "/component-loads.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// RTLD_NOLOAD only asks: dlopen gives a handle if the library is already in the process and null
// otherwise. A handle it does give counts as one more reference, so it is closed at once; kept
// open, it would hold the library in memory and the later checks for unloading would fail.
bool Loaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

class Runtime : public testing::Test {
 protected:
  void SetUp() override {
    // The test libraries open the journal for appending, so lines left by an earlier run would
    // spoil the exact comparisons.
    unlink((tvtest::Root() + "/component-loads.txt").c_str());
    setenv("TV_COMPONENT_PATH", TEST_GOOD_DIR, 1);
    // 1 means the first initialisation. The check therefore also fails if an earlier test left the
    // runtime initialised.
    ASSERT_EQ(1, zuInitialize(nullptr));
  }
  // Puts back what a test changes: the runtime, the test libraries' load journal, the component
  // path and the loggers' levels.
  void TearDown() override {
    // zuUninitialize returns the count that remains, so the loop also drains a test that stopped
    // between its own initialise and uninitialise calls.
    while (zuUninitialize() > 0) {
    }
    // Comes after the loop, because unloading a test library appends an "unload" line and would
    // create the file again.
    unlink((tvtest::Root() + "/component-loads.txt").c_str());
    unsetenv("TV_COMPONENT_PATH");
    HYX_LogManager::ResetConfiguration();
  }
  // Ends the capture as well as reading it, so each call needs a CaptureStdout before it.
  std::string Captured() { return testing::internal::GetCapturedStdout(); }
};

TEST_F(Runtime, LoadsOnFirstCreationOnceAndUnloadsWhenTheLastObjectGoes) {
  const std::string lib = std::string(TEST_GOOD_DIR) + "/libremotelink.so";
  EXPECT_FALSE(Loaded(lib));
  TIModule* a = nullptr;
  ITestProbe* b = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(kCec, IID_TIModule, reinterpret_cast<void**>(&a)));
  EXPECT_TRUE(Loaded(lib));
  ASSERT_EQ(ZU_OK, zuCreateInstance(kCec, IID_ITestProbe, reinterpret_cast<void**>(&b)));
  EXPECT_EQ(kCec, b->Ping());  // made by the library's factory
  // Two objects but one line: the second creation used the library already in memory.
  EXPECT_EQ("load remotelink\n", Loads());

  // The library's factory is one object, kept by its row.
  TIClassFactory* f1 = nullptr;
  TIClassFactory* f2 = nullptr;
  ASSERT_EQ(ZU_OK, zuGetClassObject(kCec, IID_TIClassFactory, reinterpret_cast<void**>(&f1)));
  ASSERT_EQ(ZU_OK, zuGetClassObject(kCec, IID_TIClassFactory, reinterpret_cast<void**>(&f2)));
  EXPECT_EQ(f1, f2);
  TIUnknown* outer = a;
  void* out = nullptr;
  EXPECT_EQ(ZU_E_NOAGGREGATION, f1->CreateInstance(outer, IID_TIModule, &out));
  EXPECT_EQ(nullptr, out);
  // Both factory references go back before the unload checks below, since a factory held from
  // outside keeps its library locked.
  f1->Release();
  f2->Release();

  a->Release();
  zuFreeUnusedLibraries();  // b still lives: the library stays
  EXPECT_TRUE(Loaded(lib));
  EXPECT_EQ(kCec, b->Ping());
  b->Release();
  zuFreeUnusedLibraries();
  EXPECT_FALSE(Loaded(lib));
  EXPECT_EQ("load remotelink\nunload remotelink\n", Loads());

  // The next creation loads it again.
  ASSERT_EQ(ZU_OK, zuCreateInstance(kCec, IID_TIModule, reinterpret_cast<void**>(&a)));
  a->Release();
  // The journal ends with "load" although the object is gone: the last Release does not unload by
  // itself. That takes zuFreeUnusedLibraries, or the final zuUninitialize in TearDown.
  EXPECT_EQ("load remotelink\nunload remotelink\nload remotelink\n", Loads());
}

TEST_F(Runtime, MissingLibraryIsNotRegisteredAndIsTriedAgain) {
  setenv("TV_COMPONENT_PATH", tvtest::Root().c_str(), 1);
  // The second pass shows that a failure is not remembered: the file is looked for again and the
  // same messages appear.
  for (int attempt = 0; attempt < 2; attempt++) {
    testing::internal::CaptureStdout();
    // Starts as a non-null value, so the null seen afterwards must have been written by the
    // failing call.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ZU_E_CLASSNOTREG, zuCreateInstance(kCec, IID_TIModule, &out));
    EXPECT_EQ(nullptr, out);
    std::string text = Captured();
    EXPECT_NE(std::string::npos, text.find("libremotelink.so can't be loaded.")) << text;
    EXPECT_NE(std::string::npos, text.find("dlopen libremotelink.so failed")) << text;
  }
  // Once the file is there, the same row loads it.
  setenv("TV_COMPONENT_PATH", TEST_GOOD_DIR, 1);
  TIModule* a = nullptr;
  EXPECT_EQ(ZU_OK, zuCreateInstance(kCec, IID_TIModule, reinterpret_cast<void**>(&a)));
  if (a) a->Release();
}

TEST_F(Runtime, ClassTheLibraryDoesNotServeIsNotAvailable) {
  testing::internal::CaptureStdout();
  void* out = nullptr;
  EXPECT_EQ(ZU_E_CLASSNOTAVAILABLE, zuCreateInstance(kHdmi, IID_TIModule, &out));
  EXPECT_EQ(nullptr, out);
  // The id is printed in hex without leading zeros: 0x000C1001 appears as C1001. The library
  // itself did load, hence a different code from the one for a missing file.
  EXPECT_NE(std::string::npos, Captured().find("C1001 -- Class not available."));
  // The library's own class is served.
  EXPECT_EQ(ZU_OK, zuCreateInstance(kSourceManager, IID_TIModule, &out));
  static_cast<TIModule*>(out)->Release();
}

TEST_F(Runtime, LibraryWithoutEntryPointIsLetGo) {
  setenv("TV_COMPONENT_PATH", TEST_NOENTRY_DIR, 1);
  testing::internal::CaptureStdout();
  void* out = nullptr;
  // The same code as for a missing file, although this file exists and opens; only the message
  // tells the two cases apart.
  EXPECT_EQ(ZU_E_CLASSNOTREG, zuCreateInstance(kCec, IID_TIModule, &out));
  EXPECT_NE(std::string::npos, Captured().find("CGetClassObject or _CGetClassObject@12 can't found."));
  EXPECT_FALSE(Loaded(std::string(TEST_NOENTRY_DIR) + "/libremotelink.so"));
}

TEST_F(Runtime, StandInModuleServiceLoads) {
  setenv("TV_COMPONENT_PATH", TEST_COMPONENT_DIR, 1);
  TIModuleService* service = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&service)));
  EXPECT_EQ(ZU_OK, service->SetStringValue("MvbFile", "./Misc/database.Mvb"));
  const char* text = nullptr;
  // The text is handed out by pointer and not freed here; it is compared while the service is
  // still held.
  EXPECT_EQ(ZU_OK, service->GetStringValue("MvbFile", &text));
  EXPECT_STREQ("./Misc/database.Mvb", text);
  uint32_t value = 0;
  // Failure codes are negative as signed numbers, so this accepts whichever one the service picks.
  EXPECT_LT(service->GetDwordValue("dwUMACAgent", &value), 0);
  service->Release();
  TIModule* window = nullptr;
  EXPECT_EQ(ZU_OK, zuCreateInstance(0x000C0006, IID_TIModule, reinterpret_cast<void**>(&window)));
  if (window) window->Release();
}

TEST_F(Runtime, InitialisationCounts) {
  TIModule* a = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(kCec, IID_TIModule, reinterpret_cast<void**>(&a)));
  a->Release();
  // SetUp made the count 1. This call makes it 2 and returns 0, the two zuUninitialize calls below
  // return 1 and then 0, and the last line brings it back to 1 for TearDown.
  EXPECT_EQ(0, zuInitialize(nullptr));
  EXPECT_EQ(1, zuUninitialize());  // unloads nothing
  const char* progId = nullptr;
  EXPECT_EQ(ZU_OK, zuProgIDFromClsID(&progId, 0x000C0006));
  EXPECT_EQ(0, zuUninitialize());  // lets every library go and empties the table
  EXPECT_EQ(ZU_E_FAIL, zuProgIDFromClsID(&progId, 0x000C0006));
  ASSERT_EQ(1, zuInitialize(nullptr));
}

// Uses TEST and not the fixture, so zuInitialize has not run and the module table has no row for
// 0x000C0001.
TEST(RuntimeStates, BuiltInClassesWorkBeforeInitialisation) {
  TIStream* stream = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TMemoryStream, IID_TIStream, reinterpret_cast<void**>(&stream)));
  stream->Release();
  testing::internal::CaptureStdout();
  void* out = nullptr;
  EXPECT_EQ(ZU_E_FAIL, zuCreateInstance(0x000C0001, IID_TIModule, &out));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStdout().find("Can not create local zuno object clsid:0x000C0001"));
}

TEST_F(Runtime, ProgIdLookups) {
  struct Case {
    uint32_t clsid;
    const char* progId;
  } cases[] = {
      {0x000C0001, "zuno.TSourceManager"}, {0x000CB000, "zuno.TCEC"},       {0x00010002, "zuno.TFileStream"},
      {0x00010001, "zuno.TVector"},        {0x000C0050, "zuno.TModuleService"}, {0x000C0006, "zuno.TWindowManager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progId);
    uint32_t clsid = 0;
    EXPECT_EQ(ZU_OK, zuClsIDFromProgID(&clsid, c.progId));
    EXPECT_EQ(c.clsid, clsid);
    const char* progId = nullptr;
    EXPECT_EQ(ZU_OK, zuProgIDFromClsID(&progId, c.clsid));
    EXPECT_STREQ(c.progId, progId);
  }
  EXPECT_EQ("", Loads());  // no library was loaded for that
  const char* progId = nullptr;
  // Level-5 messages pass only a logger whose threshold is 5 or lower.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_FAIL, zuProgIDFromClsID(&progId, 0x00010009));
  EXPECT_EQ("", Captured());
  HYX_LogManager::GetLogger("ZUNO");
  ASSERT_EQ(1, HYX_LogManager::ChangeLoggerLevel("ZUNO", HYX_LOG_SEVERE));
  // The check above ended the first capture. This one gathers the output of three failing calls,
  // which is read once and searched for each message.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_FAIL, zuProgIDFromClsID(&progId, 0x00010009));
  uint32_t clsid = 0;
  EXPECT_EQ(ZU_E_FAIL, zuClsIDFromProgID(&clsid, "zuno.tsourcemanager"));  // case counts
  void* out = nullptr;
  EXPECT_EQ(ZU_E_FAIL, zuCreateInstanceByProgID("zuno.Nothing", IID_TIModule, &out));
  std::string text = Captured();
  EXPECT_NE(std::string::npos, text.find("Can not get ProgID of CLSID(0x00010009)")) << text;
  EXPECT_NE(std::string::npos, text.find("Can not get CLSID by ProgID(zuno.tsourcemanager) ")) << text;
  EXPECT_NE(std::string::npos, text.find("Can not find progID:zuno.Nothing.")) << text;
  EXPECT_EQ(ZU_OK, zuCreateInstanceByProgID("zuno.ZunoString", IID_TIString, &out));
  static_cast<TIString*>(out)->Release();
}

// Answers 77, which differs from the class id a test library's Ping returns, so the number tells
// who made the object.
class TListed : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TListed>, public ITestProbe {
 public:
  ZUNO_BEGIN_MAP(TListed)
  ZUNO_INTERFACE_ENTRY(ITestProbe)
  ZUNO_END_MAP()
  uint32_t Ping() override { return 77; }
};

// Reuses the id of a class that the module table places in libDisplay.so, under another ProgID, so
// that the two sources compete for it.
_ClassData2 g_listed[] = {
    ZUNO_CLASS_ENTRY(kSourceManager, "zuno.TListedSourceManager", TListed),
    ZUNO_CLASS_END(),
};

TEST_F(Runtime, RegisteredListsComeBeforeTheModuleTable) {
  // The first argument chooses: 1 adds the list, 0 takes it out. Adding it twice or removing it
  // twice fails.
  ASSERT_EQ(ZU_OK, zuRegisterClasses(1, g_listed));
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_FAIL, zuRegisterClasses(1, g_listed));
  EXPECT_NE(std::string::npos, Captured().find("was registered."));
  ITestProbe* probe = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(kSourceManager, IID_ITestProbe, reinterpret_cast<void**>(&probe)));
  EXPECT_EQ(77u, probe->Ping());
  probe->Release();
  uint32_t clsid = 0;
  EXPECT_EQ(ZU_OK, zuClsIDFromProgID(&clsid, "zuno.TListedSourceManager"));
  EXPECT_EQ(kSourceManager, clsid);
  // The list answered first, so libDisplay.so was never opened.
  EXPECT_EQ("", Loads());
  EXPECT_EQ(ZU_OK, zuRegisterClasses(0, g_listed));
  EXPECT_EQ(ZU_E_FAIL, zuRegisterClasses(0, g_listed));
}

TEST(RuntimeStates, InterlockedCountsWrap) {
  uint16_t count = 0;
  // The new value is returned as an unsigned 16-bit number: 0 - 1 gives 65535, not -1, and adding
  // 1 gives 0 again.
  EXPECT_EQ(65535, zuInterlockedDecrement(&count));
  EXPECT_EQ(0, zuInterlockedIncrement(&count));
  // Filled beforehand, so the empty string below proves that the call wrote a terminator even
  // though it reports length 0.
  char buffer[4] = "xyz";
  EXPECT_EQ(0, zuGetModuleFileName(nullptr, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
}

}  // namespace
