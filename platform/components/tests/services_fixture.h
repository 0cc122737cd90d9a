// The stand-ins loaded through the object model as the display side loads them, with a module
// service made for each test, and fake modules registered in-process under the class ids of the
// module names they stand for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hyx_test.h"
#include "zuno/zuno_obj_imp.h"

namespace systest {

// What the fakes did, in order ("activate NAME", "deactivate NAME", "destroy NAME", ...).
extern std::vector<std::string> g_journal;

// A plain event handler that counts no references, as the components' own handlers are.
class PlainHandler : public TIEventHandler {
 public:
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
};

// A subscriber of module-write notices that writes them into a journal ("NAME before MODULE",
// "NAME after MODULE WRITTEN"); `before` is its answer to the notice before a write, and with
// `clear` it clears the write's `proceed`.
class WriteJournal : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<WriteJournal>, public TIHXDManagerEvent {
 public:
  ZUNO_BEGIN_MAP(WriteJournal)
  ZUNO_INTERFACE_ENTRY(TIHXDManagerEvent)
  ZUNO_END_MAP()

  // A new subscriber with one reference for the caller.
  static WriteJournal* Make(std::vector<std::string>* journal, const std::string& name);
  ZuResult OnBeforeWriteModule(uint32_t module, uint8_t* proceed) override;
  ZuResult OnAfterWriteModule(uint32_t module, uint8_t written) override;

  std::vector<std::string>* journal = nullptr;
  std::string name;
  ZuResult before = ZU_OK;
  bool clear = false;
};

class Services : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The lent interface of a module, or null (the test fails then).
  template <class T>
  T* Get(const char* name) {
    void* p = nullptr;
    EXPECT_EQ(ZU_OK, service->GetModule(name, *zuTypeInfo<T>::GetIID(), &p)) << name;
    return static_cast<T*>(p);
  }
  // Releases the module service (deactivating and releasing its modules).
  void ReleaseService();

  TIModuleService* service = nullptr;
  TIModuleServiceTest* placer = nullptr;  // the same object's test interface (not counted)
};

}  // namespace systest
