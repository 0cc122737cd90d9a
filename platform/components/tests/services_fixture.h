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
