// Named loggers and the logging configuration file.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include <mutex>
#include <string>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_log.h"

namespace {

// Formats log lines for named loggers and keeps the settings that shape them. GetLogger is the
// entry: its first call reads the configuration text, which ParseLogConfig cuts into keys and
// values and SetConfigData stores as records; ConfigureLogger then copies the records' settings
// onto a logger. Loggers and records live in one global manager behind one lock. Log itself tests
// no level, so a caller compares the logger's level first.
struct LevelInfo {
  const char* name;
  const char* color;
};
// Indexed directly by the log level, so the rows must stay in the order of the enum values, and a
// new level needs its row here.
const LevelInfo kLevels[] = {
    {"FINEST", "36"}, {"FINER", "35"}, {"FINE", "34"}, {"INFO", "32"},
    {"WARNING", "33"}, {"SEVERE", "31"}, {"FATAL", "31"},
};

// The manager's lists are shared by every thread that fetches or changes a logger.
std::recursive_mutex& ManagerMutex() {
  // Allocated once and not deleted, so it still works while static objects are being destroyed at
  // exit. It is recursive because calls nest under it: GetLogger holds it while ParseLogConfig,
  // SetConfigData and FindConfigData take it again.
  static auto* m = new std::recursive_mutex;
  return *m;
}

HYX_LogManager g_manager;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const char* begin, const char* end) {
  while (begin < end && IsBlank(*begin)) begin++;
  while (end > begin && IsBlank(end[-1])) end--;
  return std::string(begin, end);
}

// The stored flags say what is off, so ON and YES give 0 and anything else, a misspelling
// included, gives 1. ConfigureLogger treats a 2 in a record as not given.
uint8_t SwitchOff(const char* value) {
  return (strcasecmp(value, "ON") == 0 || strcasecmp(value, "YES") == 0) ? 0 : 1;
}

}  // namespace

// ------------------------------------------------------------------ HYX_Logger

void HYX_Logger::Console_Output(const char* text) { printf("%s", text); }

void HYX_Logger::Log(EHYXLogLevel msgLevel, const char* file, uint32_t line, const char* format, ...) {
  char part[64];
  if (sourceOff == 0) {
    const char* shown = file ? file : "";
    // Only the part after the last separator is shown: with '/' as separator,
    // "../../MIPS/HYXDynLibMips" becomes "HYXDynLibMips".
    if (fullPathOff == 1) {
      const char* last = strrchr(shown, hyxGetDirSeparator()[0]);
      if (last) shown = last + 1;
    }
    Console_Output(shown);
    Console_Output("(");
    snprintf(part, sizeof part, "%u", line);
    Console_Output(part);
    Console_Output(") ");
  }
  if (loggerOff == 0) {
    Console_Output("[");
    Console_Output(name);
    Console_Output("] ");
  }
  if (timeStampOff == 0) {
    snprintf(part, sizeof part, "{T%u} ", hyxGetTickCount());
    Console_Output(part);
  }
  if (colorOff == 0) {
    snprintf(part, sizeof part, "\x1b[%s;1m", HYX_LogManager::GetLogLevelAnsiColor(msgLevel));
    Console_Output(part);
  }
  Console_Output(HYX_LogManager::GetLogLevelName(msgLevel));
  if (colorOff == 0) Console_Output("\x1b[0m");
  Console_Output(": ");

  // The message: a 512-byte stack buffer first, then heap buffers of twice the size while the
  // text does not fit.
  char stack_buffer[512];
  char* buffer = stack_buffer;
  size_t size = sizeof stack_buffer;
  stack_buffer[0] = '\0';
  for (;;) {
    if (!format) break;  // no format: an empty message
    va_list args;
    // Started anew on each pass, since vsnprintf uses up the argument list.
    va_start(args, format);
    int n = vsnprintf(buffer, size - 1, format, args);
    va_end(args);
    if (n < 0) {  // an encoding error does not go away with a larger buffer
      buffer[0] = '\0';
      break;
    }
    // vsnprintf returns the length the whole text needs. With 512 bytes it is told 511, so 510
    // characters fit; 600 do not, and the second pass formats them again into 1024 bytes.
    if (size_t(n) < size - 1) break;
    if (buffer != stack_buffer) free(buffer);
    size *= 2;
    buffer = static_cast<char*>(malloc(size));
    // The prefix is already printed, so the line ends with an empty message. Going back to the
    // stack buffer also skips the free below.
    if (!buffer) {
      buffer = stack_buffer;
      stack_buffer[0] = '\0';
      break;
    }
  }
  Console_Output(buffer);
  if (buffer != stack_buffer) free(buffer);
  Console_Output("\n");
}

// ------------------------------------------------------------------ HYX_LogManager

HYX_LogManager::HYX_LogManager() = default;

HYX_LogManager::~HYX_LogManager() {
  for (auto it = loggers.Begin(); it; ++it) {
    free((*it)->name);
    delete *it;
  }
  for (auto it = configs.Begin(); it; ++it) delete *it;
}

EHYXLogLevel HYX_LogManager::GetLogLevel(const char* levelName) {
  if (!levelName) return HYX_LOG_FATAL;
  for (int level = HYX_LOG_FATAL; level >= HYX_LOG_FINEST; level--)
    if (strcasecmp(levelName, kLevels[level].name) == 0) return EHYXLogLevel(level);
  return HYX_LOG_FATAL;
}

const char* HYX_LogManager::GetLogLevelName(EHYXLogLevel level) {
  return level <= HYX_LOG_FATAL ? kLevels[level].name : "FATAL";
}

const char* HYX_LogManager::GetLogLevelAnsiColor(EHYXLogLevel level) {
  return level <= HYX_LOG_FATAL ? kLevels[level].color : "";
}

// A null name means the empty one. The manager keeps ownership of the logger, and the result is
// null when it could not be created.
HYX_Logger* HYX_LogManager::GetLogger(const char* name) {
  std::lock_guard<std::recursive_mutex> lock(ManagerMutex());
  if (!name) name = "";
  if (!g_manager.configured) {
    DoConfigure();
    // Set even when no file was found, so the file is looked for once and not again until
    // ResetConfiguration.
    g_manager.configured = 1;
    // Loggers kept across a reset take the configuration just read.
    for (auto it = g_manager.loggers.Begin(); it; ++it) ConfigureLogger(*it);
  }
  HYX_Logger* logger = FindLogger(name);
  if (logger) return logger;
  logger = CreateLogger(name);
  if (logger) ConfigureLogger(logger);
  return logger;
}

// A null or empty name changes every existing logger and returns 1 even when there are none; an
// unknown name returns 0 and creates nothing. The records stay as they are, so a later
// ConfigureLogger can replace the level.
int32_t HYX_LogManager::ChangeLoggerLevel(const char* name, EHYXLogLevel level) {
  std::lock_guard<std::recursive_mutex> lock(ManagerMutex());
  if (name && *name) {
    HYX_Logger* logger = FindLogger(name);
    if (!logger) return 0;
    logger->level = level;
    return 1;
  }
  for (auto it = g_manager.loggers.Begin(); it; ++it) (*it)->level = level;
  return 1;
}

int32_t HYX_LogManager::ChangeLoggerLevelName(const char* name, const char* levelName) {
  return ChangeLoggerLevel(name, GetLogLevel(levelName));
}

void HYX_LogManager::DoConfigure() {
  const char* path = hyxGetEnvironment("HYX_LOG_CONFIG");
  static char composed[512];
  if (!path) {
    char cwd[512];
    if (!hyxGetWorkingDirectory(cwd)) return;
    int n = snprintf(composed, sizeof composed, "%s%s%s", cwd, hyxGetDirSeparator(), "hyx-logging.config");
    if (n < 0 || size_t(n) >= sizeof composed) return;  // a cut name would name another file
    path = composed;
  }
  FILE* file = fopen(path, "rb");
  if (!file) return;
  long length = -1;
  if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
  if (length >= 0 && fseek(file, 0, SEEK_SET) == 0) {
    char* buffer = static_cast<char*>(malloc(size_t(length) + 1));
    if (buffer) {
      size_t got = fread(buffer, 1, size_t(length), file);
      buffer[got] = '\0';
      ParseLogConfig(buffer, uint32_t(got));
      free(buffer);
    }
  }
  fclose(file);
}

// Entries end at a line feed, a carriage return or a semicolon: "Net.level = INFO;Net.Color=OFF"
// sets two attributes. A '#' starts a comment only as the first character of an entry, and a
// semicolon ends that comment too.
void HYX_LogManager::ParseLogConfig(const char* text, uint32_t length) {
  if (!text) return;
  std::lock_guard<std::recursive_mutex> lock(ManagerMutex());
  const char* end = text + length;
  const char* entry = text;
  for (;;) {
    const char* stop = entry;
    while (stop < end && *stop != '\n' && *stop != '\r' && *stop != ';') stop++;
    if (stop > entry && *entry != '#') {
      const char* equals = static_cast<const char*>(memchr(entry, '=', size_t(stop - entry)));
      if (equals) {
        std::string key = Trim(entry, equals);
        std::string value = Trim(equals + 1, stop);
        SetConfigData(key.c_str(), value.c_str());
      }
    }
    if (stop == end) break;
    entry = stop + 1;
  }
}

// Splits at the first dot: "Net.level" sets the level in the record "Net", and ".level" goes to
// the record with the empty name, which applies to all loggers. A later value replaces an earlier
// one. Existing loggers do not change until ConfigureLogger runs on them.
void HYX_LogManager::SetConfigData(const char* key, const char* value) {
  if (!key || !value) return;
  const char* dot = strchr(key, '.');
  if (!dot) return;
  std::lock_guard<std::recursive_mutex> lock(ManagerMutex());
  std::string name(key, dot);
  const char* attribute = dot + 1;
  HYX_LogConfigData* record = FindConfigData(name.c_str());
  if (!record) record = CreateConfigData(name.c_str());
  if (!record) return;
  if (strcasecmp(attribute, "level") == 0) record->level = GetLogLevel(value);
  else if (strcasecmp(attribute, "Source") == 0) record->sourceOff = SwitchOff(value);
  else if (strcasecmp(attribute, "FullPath") == 0) record->fullPathOff = SwitchOff(value);
  else if (strcasecmp(attribute, "Logger") == 0) record->loggerOff = SwitchOff(value);
  else if (strcasecmp(attribute, "Color") == 0) record->colorOff = SwitchOff(value);
  else if (strcasecmp(attribute, "TimeStamp") == 0) record->timeStampOff = SwitchOff(value);
}

// Takes no lock itself; GetLogger and ChangeLoggerLevel hold it around the call.
HYX_Logger* HYX_LogManager::FindLogger(const char* name) {
  for (auto it = g_manager.loggers.Begin(); it; ++it)
    if (strcasecmp((*it)->name, name ? name : "") == 0) return *it;
  return nullptr;
}

namespace {

// Zero in an Off flag shows the part, so a default line looks like "HYXDynLibMips(25)
// [HYX_MipsDynLib] FATAL: text", with the level name colored and no time stamp.
void SetDefaults(HYX_Logger* logger) {
  logger->level = HYX_LOG_FATAL;
  logger->sourceOff = 0;
  logger->fullPathOff = 1;
  logger->loggerOff = 0;
  logger->colorOff = 0;
  logger->timeStampOff = 1;
}

}  // namespace

// Drops the records but keeps the loggers, whose pointers callers may hold. They run on defaults
// until the next GetLogger reads the configuration again.
void HYX_LogManager::ResetConfiguration() {
  std::lock_guard<std::recursive_mutex> lock(ManagerMutex());
  for (auto it = g_manager.configs.Begin(); it; ++it) delete *it;
  g_manager.configs.Clear();
  for (auto it = g_manager.loggers.Begin(); it; ++it) SetDefaults(*it);
  g_manager.configured = 0;
}

HYX_Logger* HYX_LogManager::CreateLogger(const char* name) {
  auto* logger = new HYX_Logger;
  logger->name = strdup(name ? name : "");
  SetDefaults(logger);
  if (!logger->name || ZU_FAILED(g_manager.loggers.Add(logger))) {
    free(logger->name);
    delete logger;
    return nullptr;
  }
  return logger;
}

// The record with the empty name comes first and the logger's own second, so the own one wins.
// With ".level=INFO", ".Color=OFF" and "Net.level=FINE", logger Net gets FINE and no color.
void HYX_LogManager::ConfigureLogger(HYX_Logger* logger) {
  const HYX_LogConfigData* records[] = {FindConfigData(""), FindConfigData(logger->name)};
  for (const HYX_LogConfigData* r : records) {
    if (!r) continue;
    if (r->level != HYX_LOG_NOT_GIVEN) logger->level = r->level;
    if (r->sourceOff != 2) logger->sourceOff = r->sourceOff;
    if (r->fullPathOff != 2) logger->fullPathOff = r->fullPathOff;
    if (r->loggerOff != 2) logger->loggerOff = r->loggerOff;
    if (r->colorOff != 2) logger->colorOff = r->colorOff;
    if (r->timeStampOff != 2) logger->timeStampOff = r->timeStampOff;
  }
}

HYX_LogConfigData* HYX_LogManager::FindConfigData(const char* name) {
  std::lock_guard<std::recursive_mutex> lock(ManagerMutex());
  for (auto it = g_manager.configs.Begin(); it; ++it)
    if (strcasecmp((*it)->name.C_str(), name ? name : "") == 0) return *it;
  return nullptr;
}

HYX_LogConfigData* HYX_LogManager::CreateConfigData(const char* name) {
  auto* record = new HYX_LogConfigData;
  record->name = name ? name : "";
  if (ZU_FAILED(g_manager.configs.Add(record))) {
    delete record;
    return nullptr;
  }
  return record;
}
