// The recording fake, expanded from the table of application calls.
#include "app_fake.h"

#include <cstring>

#include "APP_power.h"
#include "InOut.h"
#include "app_call_args.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

namespace appfake {
namespace {
std::vector<std::string>& Log() {
  // Built on first use, so a fake called during another file's static initialisation still finds a
  // constructed log.
  static std::vector<std::string> calls;
  return calls;
}
void Record(const char* name, std::string arguments) { Log().push_back(std::string(name) + "(" + arguments + ")"); }
}  // namespace

namespace on {
// Each call row becomes an empty std::function, which means no answer is set; data rows expand to
// nothing here because they are variables, not calls.
#define APP_CALL(result, name, parameters, arguments, ...) std::function<result parameters> name;
#define APP_CALL_LIVE(result, name, parameters, arguments, fake, ...) std::function<result parameters> name;
#define APP_DATA(type, name, dimensions, ...)
#include "app_neighbours_table.inc"
#include "landed_fakes.inc"
#undef APP_CALL
#undef APP_CALL_LIVE
#undef APP_DATA
}  // namespace on

namespace initial {
#define APP_CALL(result, name, parameters, arguments, ...)
#define APP_CALL_LIVE(result, name, parameters, arguments, fake, ...)
// Keeps a constant second copy of each data row, from the same initialiser as the live variable,
// for Reset to copy back.
#define APP_DATA(type, name, dimensions, ...) const type name dimensions = __VA_ARGS__;
#include "app_neighbours_table.inc"
#include "landed_fakes.inc"
#undef APP_CALL
#undef APP_CALL_LIVE
#undef APP_DATA
}  // namespace initial

void Reset() {
  Log().clear();
#define APP_CALL(result, name, parameters, arguments, ...) on::name = nullptr;
#define APP_CALL_LIVE(result, name, parameters, arguments, fake, ...) on::name = nullptr;
// Copies bytes because arrays cannot be assigned, so a row's type must be trivially copyable; the
// leading :: picks the live global, not the copy in initial.
#define APP_DATA(type, name, dimensions, ...) std::memcpy(::name, initial::name, sizeof ::name);
#include "app_neighbours_table.inc"
#include "landed_fakes.inc"
#undef APP_CALL
#undef APP_CALL_LIVE
#undef APP_DATA
}

// This is the live log, not a snapshot: later calls extend it and Reset empties it.
const std::vector<std::string>& Calls() { return Log(); }

// The opening bracket is part of the match, so asking for "Foo" finds "Foo(1)" but not
// "FooBar(1)".
std::vector<std::string> CallsTo(const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& c : Log())
    if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
  return out;
}

// Calls form the outer loop, which keeps call order whatever the order of names; a name listed
// twice returns its calls twice.
std::vector<std::string> CallsAmong(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& c : Log())
    for (const std::string& name : names)
      if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
  return out;
}

}  // namespace appfake

extern "C" {
// Recording comes first, so calls made from within a test's answer are logged after the call that
// triggered them.
#define APP_CALL(result, name, parameters, arguments, ...)     \
  result name parameters {                                     \
    appfake::Record(#name, peloapp::CallArguments arguments);  \
    if (appfake::on::name) return appfake::on::name arguments; \
    __VA_ARGS__                                                \
  }
#define APP_CALL_LIVE(result, name, parameters, arguments, fake, ...) \
  result name parameters {                                            \
    appfake::Record(#name, peloapp::CallArguments arguments);         \
    if (appfake::on::name) return appfake::on::name arguments;        \
    APP_CALL_UNPAREN fake                                             \
  }
#define APP_DATA(type, name, dimensions, ...) type name dimensions = __VA_ARGS__;
#include "app_neighbours_table.inc"
#include "landed_fakes.inc"
#undef APP_CALL
#undef APP_CALL_LIVE
#undef APP_DATA
}
