// Seeds of the module start-script target: a board start script in the set's form, lines with
// every parameter type, quoted values, comments and commands that are not insmod.
#include <string>

#include "tvtest/fuzz_scratch.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  ok &= tvtest::PutFile(dir + "/board",
                        "#!/bin/sh\n# drivers\ninsmod /lib/modules/fuzzdrv.ko p_ulong=0x3000 p_charp=\"a b\"\n"
                        "/sbin/insmod fuzzfail.ko code=0\necho done\n");
  ok &= tvtest::PutFile(dir + "/every_type",
                        "insmod fuzzdrv p_ulong=18446744073709551615 p_long=-5 p_uint=4294967295 p_int=-2147483648 "
                        "p_ushort=65535 p_short=-32768 p_byte=255 p_bool=n p_invbool p_charp=x\n");
  ok &= tvtest::PutFile(dir + "/errors",
                        "insmod fuzzdrv p_byte=256\ninsmod nosuch.ko\ninsmod fuzzfail code=-12\ninsmod fuzzdrv nosuch=1\n"
                        "insmod fuzzdrv p_bool=maybe\r\n\tinsmod\tfuzzdrv\tp_int\n");
  ok &= tvtest::PutFile(dir + "/twice", "insmod fuzzdrv\ninsmod fuzzdrv p_int=1\n");
  return ok ? 0 : 1;
}
