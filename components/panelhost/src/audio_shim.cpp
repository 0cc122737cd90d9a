// The audio entries: the main program's audio settings and callbacks, forwarded to the audio
// driver component "hyx.audio". The shim keeps its own copy of the module service (handed over by
// the settings start-up) and looks the component up once under each of two interfaces; a failed
// lookup is tried again on the next call. Records go to the logger "AudioDrv".
#include <atomic>

#include "client.h"

namespace {

// Read by any caller's thread; two threads that look up at once store the same pointer.
std::atomic<TIModuleService*> g_audioService{nullptr};
std::atomic<void*> g_audioDriver{nullptr};   // TIAudioUlbi, asked for with IID_TIVexoAudio
std::atomic<void*> g_audioProject{nullptr};  // TIAudioProject

// The cached interface, or the lookup under the display lock.
void* Driver(std::atomic<void*>& cache, uint32_t iid) {
  if (void* cached = cache.load()) return cached;
  TIModuleService* service = g_audioService.load();
  if (!service) {
    AUDIO_LOG(HYX_LOG_FATAL, "Module service not initialized in aud_drv");
    return nullptr;
  }
  TVexoSemAutoLock lock;
  void* found = nullptr;
  if (ZU_FAILED(service->GetModule("hyx.audio", iid, &found)) || !found) {
    AUDIO_LOG(HYX_LOG_FATAL, "GetModule hyx.audio failed");
    return nullptr;
  }
  cache = found;
  return found;
}

TIAudioUlbi* AudioDriver() { return static_cast<TIAudioUlbi*>(Driver(g_audioDriver, IID_TIVexoAudio)); }
TIAudioProject* AudioProject() { return static_cast<TIAudioProject*>(Driver(g_audioProject, IID_TIAudioProject)); }

}  // namespace

namespace panelhost {

void ForgetAudioDriver() {
  g_audioService = nullptr;
  g_audioDriver = nullptr;
  g_audioProject = nullptr;
}

}  // namespace panelhost

void AudioDrvActivate(TIModuleService* service) {
  if (service != g_audioService.load()) panelhost::ForgetAudioDriver();  // pointers of another service
  g_audioService = service;
}

void BexaAudioDrvInit(uint32_t) {
  CLIENT_TRY
  AudioDriver();
  CLIENT_CATCH("BexaAudioDrvInit")
}

void BexaAudioSetAttr(uint32_t attribute, uintptr_t value) {
  CLIENT_TRY
  CVEXOInOut trace("BexaAudioSetAttr");
  AUDIO_LOG(HYX_LOG_INFO, "ucAttr: %X, dwVal: %lX\n", unsigned(uint8_t(attribute)), static_cast<unsigned long>(value));
  if (TIAudioUlbi* driver = AudioDriver()) {
    TVexoSemAutoLock lock;
    driver->SetAttr(uint8_t(attribute), value);
  }
  CLIENT_CATCH("BexaAudioSetAttr")
}

void BexaAudioGetAttr(uint32_t attribute, uint32_t* value) {
  CLIENT_TRY
  CVEXOInOut trace("BexaAudioGetAttr");
  if (!value) return;
  *value = 0;
  if (TIAudioUlbi* driver = AudioDriver()) {
    {
      TVexoSemAutoLock lock;
      driver->GetAttr(uint8_t(attribute), value);
    }
    AUDIO_LOG(HYX_LOG_INFO, "ucAttr: %X, *pdwVal: %X\n", unsigned(uint8_t(attribute)), unsigned(*value));
  }
  CLIENT_CATCH("BexaAudioGetAttr")
}

void AudProjectSetAttr(uint32_t attribute, uint32_t value) {
  CLIENT_TRY
  CVEXOInOut trace("AudProjectSetAttr");
  AUDIO_LOG(HYX_LOG_INFO, "ucAttr: %X, dwVal: %X\n", unsigned(uint8_t(attribute)), unsigned(value));
  if (TIAudioProject* project = AudioProject()) {
    TVexoSemAutoLock lock;
    project->ProjSetAttr(uint8_t(attribute), value);
  }
  CLIENT_CATCH("AudProjectSetAttr")
}

void AudProjectGetAttr(uint32_t attribute, uint32_t* value) {
  CLIENT_TRY
  CVEXOInOut trace("AudProjectGetAttr");
  if (!value) return;
  if (TIAudioProject* project = AudioProject()) {
    {
      TVexoSemAutoLock lock;
      project->ProjGetAttr(uint8_t(attribute), value);
    }
    AUDIO_LOG(HYX_LOG_INFO, "ucAttr: %X, *pdwVal: %X\n", unsigned(uint8_t(attribute)), unsigned(*value));
  }
  CLIENT_CATCH("AudProjectGetAttr")
}

void VEXOAudProjectSetAttr(uint32_t attribute, uint32_t value) {
  CLIENT_TRY
  CVEXOInOut trace("VEXOAudProjectSetAttr");
  if (TIAudioProject* project = AudioProject()) project->ProjSetAttr(uint8_t(attribute), value);
  CLIENT_CATCH("VEXOAudProjectSetAttr")
}

void VEXOAudProjectGetAttr(uint32_t attribute, uint32_t* value) {
  CLIENT_TRY
  CVEXOInOut trace("VEXOAudProjectGetAttr");
  if (!value) return;
  if (TIAudioProject* project = AudioProject()) project->ProjGetAttr(uint8_t(attribute), value);
  CLIENT_CATCH("VEXOAudProjectGetAttr")
}

void AudProjectSetLimitVolume(uint32_t status) {
  CLIENT_TRY
  CVEXOInOut trace("AudProjectSetLimitVolume");
  if (TIAudioProject* project = AudioProject()) {
    TVexoSemAutoLock lock;
    project->ProjSetAVLStatus(uint8_t(status));
  }
  CLIENT_CATCH("AudProjectSetLimitVolume")
}

void kdAudioInstallNotifier(TAudioNotifierFunc notifier) {
  CLIENT_TRY
  if (TIAudioUlbi* driver = AudioDriver()) driver->Install_NotifierFunc(notifier);
  CLIENT_CATCH("kdAudioInstallNotifier")
}

void kdAudioInstallStreamhubCallBackExt(TSOCDataFunc callback) {
  CLIENT_TRY
  if (TIAudioUlbi* driver = AudioDriver()) driver->Install_SOCDataFunc(callback);
  CLIENT_CATCH("kdAudioInstallStreamhubCallBackExt")
}

void kdAudioWriteBackToLipSyncExt(uint8_t* data, uint32_t size, const TOVEXOAUDINFO* info) {
  CLIENT_TRY
  if (TIAudioUlbi* driver = AudioDriver()) driver->WriteLipExt(data, size, info);
  CLIENT_CATCH("kdAudioWriteBackToLipSyncExt")
}

void kdAudioWriteBackToLipSync(void) {}
void kdAudioInstallStreamhubCallBack(TVexoUnusedCallback) {}
void kdAudioInstallFreqChangeNotifier(TVexoUnusedCallback) {}
void kdAudioInstallDataFormatchangeNotifier(TVexoUnusedCallback) {}
void VexoSetAudioDataFormatchangeHandler(TVexoUnusedCallback) {}
void VexoExtAudioDemoSpecify(uint32_t) {}
int32_t kdAudioGetTvSystem(void) { return 0; }
