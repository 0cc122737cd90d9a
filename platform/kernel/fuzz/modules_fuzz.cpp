// Fuzz target of the board's module start script (LoadModules): the input is the script. Two
// modules stand for the drivers it names: "fuzzdrv" with a parameter of every type insmod knows,
// and "fuzzfail" whose init refuses when its parameter says so. Whatever the script holds, a
// module is loaded only by a clean init, its parameters read back, and every module unloads again.
#define KBUILD_MODNAME "fuzzdrv"
#include "kshim/kernel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kshim/control.h"
#include "platform/paths.h"
#include "tvtest/fuzz_scratch.h"

static unsigned long p_ulong;
static long p_long;
static unsigned int p_uint;
static int p_int;
static unsigned short p_ushort;
static short p_short;
static unsigned char p_byte;
static bool p_bool;
static int p_invbool;
static char* p_charp;
module_param(p_ulong, ulong, 0444);
module_param(p_long, long, 0444);
module_param(p_uint, uint, 0444);
module_param(p_int, int, 0444);
module_param(p_ushort, ushort, 0444);
module_param(p_short, short, 0444);
module_param(p_byte, byte, 0444);
module_param(p_bool, bool, 0444);
module_param(p_invbool, invbool, 0444);
module_param(p_charp, charp, 0444);

static int fuzzdrv_init(void) {
  // A string parameter stays readable for as long as the module is loaded.
  if (p_charp) {
    volatile size_t n = std::strlen(p_charp);
    (void)n;
  }
  return 0;
}
static void fuzzdrv_exit(void) {}
module_init(fuzzdrv_init);
module_exit(fuzzdrv_exit);

namespace {

int fail_code;
kshim_param_reg fail_param("fuzzfail", "code", "int", &fail_code, sizeof fail_code, 0444);
int FailInit() { return fail_code < 0 ? fail_code : 0; }
void FailExit() {}
kshim_module_reg fail_module("fuzzfail", FailInit, FailExit);

const char kScript[] = "/etc/init.d/modules";

void Quiet(int, const char*, void*) {}

void MakeRoot() {
  static const bool made = [] {
    const std::string& root = tvtest::FuzzScratch("modulesfuzz", true);
    mkdir((root + "/etc").c_str(), 0755);
    mkdir((root + "/etc/init.d").c_str(), 0755);
    kshim::SetLogSink(Quiet, nullptr);
    return true;
  }();
  (void)made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeRoot();
  if (!tvtest::PutFile(plat::Path(kScript), data, size)) return 0;

  const int r = kshim::LoadModules(kScript);
  if (r > 0) __builtin_trap();  // 0 or a negative error number
  for (const char* module : {"fuzzdrv", "fuzzfail"}) {
    if (!kshim::ModuleLoaded(module)) continue;
    for (const char* param : {"p_ulong", "p_long", "p_uint", "p_int", "p_ushort", "p_short", "p_byte", "p_bool",
                              "p_invbool", "p_charp", "code"})
      kshim::ModuleParam(module, param);
    if (kshim::Rmmod(module) != 0 || kshim::ModuleLoaded(module)) __builtin_trap();
  }
  if (fail_code < 0 && kshim::ModuleLoaded("fuzzfail")) __builtin_trap();
  return 0;
}
