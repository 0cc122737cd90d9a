// Start-up and shut-down of the display side in the calling process: the chip connection, the
// component runtime and the module service, the settings database, the chip reset, the
// picture-quality algorithms, the audio driver, the timer service and the message manager, and
// the chip's start-up registers. Neither takes the display lock; they run alone.
#include <stdio.h>

#include "client.h"
#include "hyx_test.h"
#include "display/chip.h"
#include "display/quality.h"
#include "hyxrt/hyx_display.h"

namespace {

// What VexoClientInit took and VexoClientFinal gives back.
int g_connections = 0;           // successful hyxConnInit calls
bool g_runtimeStarted = false;   // zuInitialize made for the module service

// The adaptive algorithms started together: all six must be there.
bool StartPictureAlgorithms(TIModuleService* service) {
  static const char* const kNames[6] = {"hyx.quality.bbd",         "hyx.quality.vlpf", "hyx.quality.sres",
                                        "hyx.quality.moviedetect", "hyx.quality.dci",  "hyx.quality.backlight"};
  TIPQDynam* items[6] = {};
  for (int i = 0; i < 6; i++) service->GetModule(kNames[i], IID_TIPQDynam, reinterpret_cast<void**>(&items[i]));
  for (TIPQDynam* item : items)
    if (!item) return false;
  TIPQDynam *bbd = items[0], *vlpf = items[1], *movie = items[3], *dci = items[4], *backlight = items[5];
  uint32_t blackBarLimit = 227;
  bbd->Init(&blackBarLimit);
  vlpf->Init(nullptr);
  movie->Init(nullptr);
  movie->Enable();
  movie->SetLevel(0);
  dci->Init(nullptr);
  backlight->Init(nullptr);
  return true;
}

void WriteStartupRegisters() {
  hyxWriteVelxRegMask(1, 0x1502883E, 0x06, 0x00);
  kdSetVyroLogicalPage(0x20);
  kdWriteMask(0x9F, 0x06, 0x06);
  for (uint32_t i = 0; i < 9; i++) {
    kdWriteVeltraRegister(1, 0x15028D01 + 3 * i, 0x00);
    kdWriteVeltraRegister(1, 0x15028D02 + 3 * i, 0x80);
    kdWriteVeltraRegister(1, 0x15028D03 + 3 * i, 0x80);
  }
  kdWriteVeltraRegister(1, 0x15028D00, 0x16);
  hyxWriteVelxRegMaskDword(0x15022064, 0x0F, 0x01);
}

}  // namespace

int32_t VexoClientInit(const char* database, uint32_t, int32_t panel, uint32_t) {
  CLIENT_TRY
  CVEXOInOut trace("VexoClientInit");
  if (hyxConnInit()) g_connections++;
  else CLIENT_LOG(HYX_LOG_FATAL, "Can not connect to chip!");
  hyx_vexo_sem_init();

  if (!panelhost::g_moduleService) {
    if (!g_runtimeStarted) {
      zuInitialize(nullptr);
      g_runtimeStarted = true;
    }
    RegisterZUNO();
    TIModuleService* service = nullptr;
    if (ZU_FAILED(zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&service))) ||
        !service) {
      CLIENT_LOG(HYX_LOG_FATAL, "zuCreateInstance ModuleService failed!");
      return 0;
    }
    panelhost::g_moduleService = service;
  }
  TIModuleService* service = panelhost::g_moduleService;

  const char* path = GetMvbFilePath(database);
  if (!path) return 0;
  service->SetStringValue("MvbFile", path);
  TIHXDHandler* handler = LookUp<TIHXDHandler>("hyx.hxdhandler");
  if (!handler) return 0;
  const char* description = handler->GetHXDDescription();
  fprintf(stderr, "\x1b[36;1;4mFileName      : %s\n%s\x1b[0m", path, description ? description : "");
  fprintf(stderr, "\x1b[36;1;4m%s\n\x1b[0m", VexoGetVersion());
  InitMvbXXData(handler, service, panel);

  TIChip* chip = LookUp<TIChip>("hyx.custom.chip");
  if (!chip) return 0;
  chip->VEXOReset();
  kdGAMAEnable(1);
  StartPictureAlgorithms(service);

  THYXModuleHelper::GetInstance(service);
  TPQCallback callbacks = {};
  callbacks.writeModule = THYXModuleHelper::GetWriteModuleFunc();
  callbacks.readModule = THYXModuleHelper::GetReadModuleFunc();
  panelhost::SetPQCallback(&callbacks);

  BexaAudioDrvInit(0);
  TITimerService* timers = LookUp<TITimerService>("hyx.timeservice");
  if (!timers) return 0;
  timers->Start();
  TIMessageManager* messages = LookUp<TIMessageManager>("hyx.messagemanager");
  if (!messages) return 0;
  messages->Start();
  VexoSetHDMIHotPlug(panelhost::g_pendingHotPlug);
  WriteStartupRegisters();
  return 1;
  CLIENT_CATCH_RETURN("VexoClientInit", 0)
}

int32_t VexoClientFinal(void) {
  CLIENT_TRY
  CVEXOInOut trace("VexoClientFinal");
  // The timer service's tick thread stops first: an item the module service still holds would
  // otherwise tick into registers, and they go with the connections below.
  if (TITimerService* timers = LookUp<TITimerService>("hyx.timeservice")) {
    void* stop = nullptr;
    if (ZU_SUCCEEDED(timers->QueryInterface(IID_TITimerServiceTest, &stop)) && stop) {
      static_cast<TITimerServiceTest*>(stop)->StopThread();
      static_cast<TITimerServiceTest*>(stop)->Release();
    }
  }
  if (TIModuleService* service = panelhost::g_moduleService) {
    panelhost::g_moduleService = nullptr;
    service->Release();  // deactivates and releases every module it made
  }
  for (; g_connections > 0; g_connections--) hyxConnTerm();
  if (g_runtimeStarted) {
    zuUninitialize();
    g_runtimeStarted = false;
  }
  THYXModuleHelper::FreeInstance();
  // Nothing cached from the old service may be used with the next one.
  TComponentCommon::ForgetUniqueModules();
  panelhost::ForgetAudioDriver();
  panelhost::ForgetPQFunctions();
  panelhost::ForgetCalibration();
  return 0;
  CLIENT_CATCH_RETURN("VexoClientFinal", 0)
}
