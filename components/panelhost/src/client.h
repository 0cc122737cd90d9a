// Inside the display client library: the loggers and their record convention, the trace object
// and the lock guard of every entry, the module lookup by name, the guard that keeps exceptions
// inside an entry, and the state the parts share.
#pragma once

#include <stdint.h>

#include <atomic>

#include "display/component_common.h"
#include "display/quality.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "panelhost/panelhost.h"

namespace panelhost {

// The logger of the display entries ("DisplayAPI") and of the audio shim ("AudioDrv"), fetched by
// name on the first record and kept for the process.
HYX_Logger* DisplayLog();
HYX_Logger* AudioLog();

inline bool Passes(HYX_Logger* logger, EHYXLogLevel level) { return logger && logger->GetLevel() < uint32_t(level) + 1; }

// The module lookup of an entry: the module service's GetModule(name, iid); null after logging
// `failText` (default "GetModule <name> failed") at FATAL when there is no module service or the
// service has no such module.
void* LookUp(const char* name, uint32_t iid, const char* failText = nullptr);
template <class T>
T* LookUp(const char* name, const char* failText = nullptr) {
  return static_cast<T*>(LookUp(name, *zuTypeInfo<T>::GetIID(), failText));
}

// Logs that an entry ended on an exception (which does not go further).
void LogException(const char* entry);

// The module service of the process (GetModuleService): set by VexoClientInit, cleared by
// VexoClientFinal, which run alone.
extern TIModuleService* g_moduleService;

// The pending hot-plug handler: given before VexoClientInit, installed by it.
extern TVexoHotPlugHandler g_pendingHotPlug;

// The audio shim's cached pointers, forgotten with the module service.
void ForgetAudioDriver();
// The picture-quality algorithms' plain functions, resolved in the library that serves the quality
// items; forgotten with the module service.
void SetPQCallback(TPQCallback* callbacks);
void SetPQMVAttr(uint32_t attribute, uint32_t* value);
void ForgetPQFunctions();
// The calibration item the calibration entries bound; forgotten with the module service.
void ForgetCalibration();

// The debug flag VexoSetDebug keeps.
extern std::atomic<uint8_t> g_debugFlag;

// The window manager's style code of a main-picture style (0 for 9, 11 and above 15).
uint32_t MPWinStyleMapToHXD(uint8_t style);
// Whether rectangle 1 of a custom window lies inside rectangle 0 (signed comparison).
bool WinParaCheck(const TCustomWindow* window);

}  // namespace panelhost

using panelhost::LookUp;

// A record of the display entries, with the source name "Client" and the line.
#define CLIENT_LOG(level, ...)                                                     \
  do {                                                                             \
    HYX_Logger* client_log_ = panelhost::DisplayLog();                             \
    if (panelhost::Passes(client_log_, (level)))                                   \
      client_log_->Log((level), "Client", __LINE__, __VA_ARGS__);                  \
  } while (0)

// A record of the audio shim, with the source name "aud_drvUlbi" and the line.
#define AUDIO_LOG(level, ...)                                                      \
  do {                                                                             \
    HYX_Logger* audio_log_ = panelhost::AudioLog();                                \
    if (panelhost::Passes(audio_log_, (level)))                                    \
      audio_log_->Log((level), "aud_drvUlbi", __LINE__, __VA_ARGS__);              \
  } while (0)

// The trace of an entry: "<name> IN" now and "<name> OUT" when it goes out of scope, at FINE.
class CVEXOInOut {
 public:
  explicit CVEXOInOut(const char* name) : m_name(name) { Trace("%s IN"); }
  ~CVEXOInOut() { Trace("%s OUT"); }
  CVEXOInOut(const CVEXOInOut&) = delete;
  CVEXOInOut& operator=(const CVEXOInOut&) = delete;

 private:
  void Trace(const char* format) {
    HYX_Logger* log = panelhost::DisplayLog();
    if (panelhost::Passes(log, HYX_LOG_FINE)) log->Log(HYX_LOG_FINE, __FILE__, __LINE__, format, m_name);
  }
  const char* m_name;
};

// Holds the display lock for a scope.
class TVexoSemAutoLock {
 public:
  TVexoSemAutoLock() { hyx_vexo_sem_request(); }
  ~TVexoSemAutoLock() { hyx_vexo_sem_release(); }
  TVexoSemAutoLock(const TVexoSemAutoLock&) = delete;
  TVexoSemAutoLock& operator=(const TVexoSemAutoLock&) = delete;
};

// Keeps exceptions inside an entry: the body runs in a try block; an exception is logged and the
// entry returns `fail` (or nothing). Scoped guards inside the body release on the way out.
#define CLIENT_TRY try {
#define CLIENT_CATCH(entry)       \
  }                               \
  catch (...) {                   \
    panelhost::LogException(entry); \
  }
#define CLIENT_CATCH_RETURN(entry, fail) \
  }                                      \
  catch (...) {                          \
    panelhost::LogException(entry);      \
    return (fail);                       \
  }
