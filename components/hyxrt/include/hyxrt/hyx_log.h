// Named loggers of the display side, configured by "hyx-logging.config".
//
// A source file fetches its logger once by a fixed name and keeps the pointer for the life of the
// process. A record of level L is written when the logger exists and its threshold is at most L:
//
//   static HYX_Logger* s_log = HYX_LogManager::GetLogger("DisplayAPI");
//   HYX_LOG(s_log, HYX_LOG_INFO, "value %d", v);
//
// The configuration file is named by the environment variable HYX_LOG_CONFIG, else it is
// "hyx-logging.config" in the working directory; it is read once, at the first GetLogger of the
// process. Entries ("logger.attribute=value") are separated by line ends or ";"; an entry whose
// first character is "#" is a comment; the logger name may be empty (every logger). Attributes:
// "level" (FINEST, FINER, FINE, INFO, WARNING, SEVERE, FATAL) and the switches "Source",
// "FullPath", "Logger", "Color", "TimeStamp" (ON or YES prints that part of the line).
// Lines go to standard output.
#pragma once

#include <stdint.h>

#include "hyxrt/hyx_containers.h"

typedef uint32_t EHYXLogLevel;
enum {
  HYX_LOG_FINEST = 0,
  HYX_LOG_FINER = 1,
  HYX_LOG_FINE = 2,
  HYX_LOG_INFO = 3,
  HYX_LOG_WARNING = 4,
  HYX_LOG_SEVERE = 5,
  HYX_LOG_FATAL = 6,
  HYX_LOG_NOT_GIVEN = 7,  // inside configuration records only
};

class HYX_Logger {
 public:
  EHYXLogLevel GetLevel() const { return level; }
  const char* GetName() const { return name; }
  // Writes one line; does not compare `level` with the threshold (callers do, see HYX_LOG).
  void Log(EHYXLogLevel level, const char* file, uint32_t line, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  static void Console_Output(const char* text);

  char* name;
  EHYXLogLevel level;
  uint8_t sourceOff;
  uint8_t fullPathOff;
  uint8_t loggerOff;
  uint8_t colorOff;
  uint8_t timeStampOff;
};

// The settings the configuration file gives one logger name: level 7 and switch 2 mean not given.
struct HYX_LogConfigData {
  HYX_String name;
  EHYXLogLevel level = HYX_LOG_NOT_GIVEN;
  uint8_t sourceOff = 2;
  uint8_t fullPathOff = 2;
  uint8_t loggerOff = 2;
  uint8_t colorOff = 2;
  uint8_t timeStampOff = 2;
};

class HYX_LogManager {
 public:
  // The logger of that name (null or "" is the default logger), created and configured on its
  // first request. Names are compared without regard to case.
  static HYX_Logger* GetLogger(const char* name);
  // A non-empty name: that logger's threshold (1), or 0 when no logger has the name. The empty
  // name: every existing logger (1).
  static int32_t ChangeLoggerLevel(const char* name, EHYXLogLevel level);
  static int32_t ChangeLoggerLevelName(const char* name, const char* levelName);
  // The level of a name (case ignored); any other text gives 6.
  static EHYXLogLevel GetLogLevel(const char* levelName);
  static const char* GetLogLevelName(EHYXLogLevel level);
  static const char* GetLogLevelAnsiColor(EHYXLogLevel level);
  // Our own addition, the manager had no reset: forgets the configuration read from the file
  // and every level change, so the next GetLogger reads the file again. Loggers already handed
  // out stay valid (callers keep them in statics); they return to the defaults and take the
  // new configuration on that next read. For tests and for a restart within one process.
  static void ResetConfiguration();

  // Inside the manager (public for tests of the configuration parser).
  static void ParseLogConfig(const char* text, uint32_t length);
  static void SetConfigData(const char* key, const char* value);
  static HYX_LogConfigData* FindConfigData(const char* name);

  HYX_LogManager();
  ~HYX_LogManager();

 private:
  static void DoConfigure();
  static HYX_Logger* FindLogger(const char* name);
  static HYX_Logger* CreateLogger(const char* name);
  static void ConfigureLogger(HYX_Logger* logger);
  static HYX_LogConfigData* CreateConfigData(const char* name);

  uint8_t configured = 0;
  HYX_List<HYX_Logger*> loggers;
  HYX_List<HYX_LogConfigData*> configs;
};

// The callers' convention: fetch-once logger, level test, then the record with file and line.
#define HYX_LOG(logger, lvl, ...)                                                     \
  do {                                                                                \
    HYX_Logger* hyx_log_l_ = (logger);                                                \
    if (hyx_log_l_ && hyx_log_l_->GetLevel() < uint32_t(lvl) + 1)                     \
      hyx_log_l_->Log((lvl), __FILE__, __LINE__, __VA_ARGS__);                       \
  } while (0)
