// The device manager: the device of each channel through the module service, the registry that
// makes a new activated device per request, and the registry's growth.
#include <gtest/gtest.h>

#include "device_manager.h"
#include "display_fakes.h"
#include "services_fixture.h"

namespace displaytest {
namespace {

// The order matters: the last test compares this list index by index with the registry and with
// its own list of class ids.
const char* const kDevices[] = {"parvo", "hdmi", "hdscaler", "pcscaler", "mpeg", "muxmp", "muxpp"};

// Places a fake under the module name of every listed device before a test asks the manager for
// anything, so a channel lookup ends at a fake whose name tells which device was chosen.
class DeviceManager : public systest::Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    for (const char* d : kDevices) {
      FakeDevice* fake = FakeDevice::Make(std::string("hyx.device.") + d);
      ASSERT_EQ(ZU_OK, placer->PlaceModule(fake->name.c_str(), static_cast<TIDevice*>(fake)));
      // Make returned one reference for the caller, and it is given up here; from then on the
      // tests rely on the placer to keep the fake alive.
      fake->Drop();
    }
    manager = Get<TIDeviceManager>("hyx.device");
    ASSERT_NE(nullptr, manager);
  }
  // Turns a null device into "(none)", so found and missing channels compare as plain strings. The
  // device pointer is treated as borrowed and is not released.
  std::string DeviceOf(uint32_t channel) {
    TIDevice* device = manager->FindDeviceByChannel(channel);
    return device ? device->GetDeviceName() : "(none)";
  }
  TIDeviceManager* manager = nullptr;
};

TEST_F(DeviceManager, EveryChannelOfTheTableFindsItsDevice) {
  struct Row {
    std::vector<uint32_t> channels;
    const char* device;
  } rows[] = {
      {{0x10004, 0x10005, 0x10006, 0x10007, 0x10008, 0x10009, 0x1000A, 0x1000B, 0x1000C, 0x10012, 0x10013}, "parvo"},
      {{0x10014, 0xB0010}, "hdmi"},
      {{0x10001, 0x10002, 0xB0000, 0xB0001}, "hdscaler"},
      {{0x10003, 0xB0002}, "pcscaler"},
      {{0x10011, 0xB000C}, "mpeg"},
      {{0xB0003, 0xB0004, 0xB0005, 0xB0006, 0xB0007, 0xB0008, 0xB0009, 0xB000D, 0xB000E, 0xB000F}, "parvo"},
      {{0xB0011, 0xB0012}, "muxmp"},
      {{0xB0013}, "muxpp"},
      {{0x10000, 0xB0014, 0x10010, 0x10015, 0xB000A, 0xB000B, 0x20009, 0}, nullptr},
  };
  size_t found = 0;
  for (const Row& row : rows) {
    for (uint32_t channel : row.channels) {
      EXPECT_EQ(row.device ? std::string("hyx.device.") + row.device : "(none)", DeviceOf(channel)) << std::hex << channel;
      // Counts channels, not rows, and from the table alone: 11 + 2 + 4 + 2 + 2 + 10 + 2 + 1 = 34.
      // The total notices a channel lost from the table, which the loop would pass over.
      found += row.device ? 1 : 0;
    }
  }
  EXPECT_EQ(34u, found);
  // One device object per name: both HDMI channels give the same pointer.
  EXPECT_EQ(manager->FindDeviceByChannel(0x10014), manager->FindDeviceByChannel(0xB0010));
  // A device the module service can not give: no device.
  placer->BlockModule("hyx.device.hdmi", 1);
  // This channel was found a moment ago, so the expectation also rules out a manager that keeps
  // the pointer of an earlier lookup.
  EXPECT_EQ("(none)", DeviceOf(0x10014));
}

TEST_F(DeviceManager, RegistDeviceAndDeActivateAreNotSupported) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZU_E_FAIL, manager->RegistDevice(0x10014, "hyx.device.hdmi"));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("TDeviceManager::RegistDevice does not implement yet!"));
  TIModule* module = Get<TIModule>("hyx.device");
  EXPECT_EQ(ZU_E_FAIL, module->DeActivate());
  EXPECT_EQ("hyx.device.hdmi", DeviceOf(0x10014));  // nothing changed
}

TEST_F(DeviceManager, ActivationIsOnceAndBeforeItThereIsNothing) {
  TIModule* fresh = nullptr;
  // Created directly by class id, so the object has not been activated yet and the calls before
  // Activate can be tested.
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TDeviceManager, IID_TIModule, reinterpret_cast<void**>(&fresh)));
  TIDeviceManager* dm = nullptr;
  ASSERT_EQ(ZU_OK, fresh->QueryInterface(IID_TIDeviceManager, reinterpret_cast<void**>(&dm)));
  // Starts non-null, so the null check after the failing call proves that the call itself cleared
  // the pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(ZU_E_FAIL, fresh->GetSubModule("hdmi", IID_TIDevice, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(nullptr, dm->FindDeviceByChannel(0x10014));

  // The first service stays: a second one (without the devices) changes nothing.
  EXPECT_EQ(ZU_OK, fresh->Activate(service));
  TIModuleService* other = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&other)));
  EXPECT_EQ(ZU_OK, fresh->Activate(other));
  TIDevice* device = dm->FindDeviceByChannel(0x10014);
  ASSERT_NE(nullptr, device);
  EXPECT_STREQ("hyx.device.hdmi", device->GetDeviceName());
  other->Release();
  // dm and fresh are two references to one object, from QueryInterface and from its creation, so
  // both are released.
  dm->Release();
  fresh->Release();
}

// A device class registered in-process under THDMI's class id, counting its objects.
int g_made = 0, g_alive = 0;
bool g_failActivate = false;

class TCountedHdmi : public FakeDevice {
 public:
  TCountedHdmi() {
    g_made++;
    g_alive++;
  }
  ~TCountedHdmi() { g_alive--; }
  ZuResult Activate(TIModuleService* service) override {
    // The base records the service before the result is chosen, so activatedWith is set even when
    // g_failActivate makes the call fail.
    FakeDevice::Activate(service);
    return g_failActivate ? ZU_E_FAIL : ZU_OK;
  }
  typedef ZunoCreator2<ZunoCreator<ZunoObjNoLock<TCountedHdmi>>, ZunoFailCreator<ZU_E_NOAGGREGATION>> _CreatorClass;
};

// The registry leads "hdmi" to CLSID_THDMI, so while this table is registered GetSubModule("hdmi")
// makes a TCountedHdmi.
_ClassData2 g_hdmi[] = {
    ZUNO_CLASS_ENTRY(CLSID_THDMI, "zuno.TCountedHdmi", TCountedHdmi),
    ZUNO_CLASS_END(),
};

TEST_F(DeviceManager, EveryGetSubModuleMakesANewActivatedDevice) {
  // The counters are globals and outlive a test, so they start from zero here.
  g_made = g_alive = 0;
  g_failActivate = false;
  ASSERT_EQ(ZU_OK, zuRegisterClasses(1, g_hdmi));
  TIModule* module = Get<TIModule>("hyx.device");
  TIDevice* a = nullptr;
  TIDevice* b = nullptr;
  ASSERT_EQ(ZU_OK, module->GetSubModule("hdmi", IID_TIDevice, reinterpret_cast<void**>(&a)));
  ASSERT_EQ(ZU_OK, module->GetSubModule("hdmi", IID_TIDevice, reinterpret_cast<void**>(&b)));
  EXPECT_NE(a, b);
  EXPECT_EQ(2, g_alive);
  EXPECT_EQ(service, static_cast<FakeDevice*>(a)->activatedWith);

  // Requests that must fail while a and b stay alive. IID_TIDeviceHDMI is refused because a
  // TCountedHdmi keeps family 0, and FakeDevice::Family answers nothing then.
  struct Case {
    const char* name;
    uint32_t iid;
    bool failActivate;
  } failing[] = {
      {"HDMI", IID_TIDevice, false},          // names are case-sensitive
      {"hdmi", IID_TIDeviceHDMI, false},      // the device does not answer the interface
      {"hdmi", IID_TIDevice, true},           // its Activate fails
      {"parvo", IID_TIDevice, false},         // a class libDisplay does not serve yet
      {"nothing", IID_TIDevice, false},
  };
  for (const Case& c : failing) {
    g_failActivate = c.failActivate;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ZU_E_FAIL, module->GetSubModule(c.name, c.iid, &out)) << c.name;
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(2, g_alive) << c.name;  // every object made for a failed request is gone
  }
  a->Release();
  b->Release();
  EXPECT_EQ(0, g_alive);
  zuRegisterClasses(0, g_hdmi);
}

TEST(ModuleRegistry, GrowsByDoublingAndKeepsItsOrder) {
  TModuleRegistry registry(nullptr);
  // Capacity after each add: it doubles only when the array is full, so the fifth entry takes it
  // from 4 to 8 and the ninth from 8 to 16.
  const uint32_t capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (int i = 0; i < 9; i++) {
    ASSERT_EQ(ZU_OK, registry.AddModule(("module" + std::to_string(i)).c_str(), 0x7E570000 + i));
    EXPECT_EQ(capacities[i], registry.Registrations().Capacity()) << i;
  }
  // Read back only after the last growth, so entries lost or swapped while the array was enlarged
  // would show.
  for (uint32_t i = 0; i < 9; i++) {
    EXPECT_EQ("module" + std::to_string(i), registry.Registrations()[i].name);
    EXPECT_EQ(0x7E570000u + i, registry.Registrations()[i].classId);
  }
  // A name longer than 255 characters keeps its first 255.
  ASSERT_EQ(ZU_OK, registry.AddModule(std::string(300, 'x').c_str(), 1));
  EXPECT_EQ(std::string(255, 'x'), registry.Registrations()[9].name);
  EXPECT_EQ(ZU_E_POINTER, registry.AddModule(nullptr, 1));
  // Without a module service nothing is made.
  void* out = nullptr;
  EXPECT_EQ(ZU_E_FAIL, registry.GetModule("module0", IID_TIModule, &out));
}

TEST_F(DeviceManager, TheSevenDevicesAreRegisteredInOrder) {
  // The concrete class is used because the test needs Registry(). The object lives on the stack
  // and ends with the scope, so it is not released.
  ZunoObjNoLock<TDeviceManager> direct;
  ASSERT_EQ(ZU_OK, direct.Activate(service));
  const HYX_Array<HyxModuleData>& r = direct.Registry()->Registrations();
  const uint32_t classes[] = {CLSID_Parvo, CLSID_THDMI, CLSID_THDScaler, CLSID_TPCScaler,
                              CLSID_TVeltraPro, CLSID_TMUXMP, CLSID_TMUXPP};
  ASSERT_EQ(7u, r.Size());
  // Seven adds double the capacity through 1, 2 and 4 to 8, which leaves one free place.
  EXPECT_EQ(8u, r.Capacity());
  for (uint32_t i = 0; i < 7; i++) {
    EXPECT_STREQ(kDevices[i], r[i].name);
    EXPECT_EQ(classes[i], r[i].classId);
  }
  EXPECT_EQ(service, direct.Registry()->Service());
}

}  // namespace
}  // namespace displaytest
