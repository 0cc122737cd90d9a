// A stand-in for the DHCP client: records its arguments, writes the lease file and, last, the pid
// file of its device under the set's root (TV_ROOT), then waits to be stopped. The lease text comes
// from FAKE_DHCPCD_LEASE when set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  std::string args;
  for (int i = 0; i < argc; i++) args += std::string(argv[i]) + "\n";
  const std::string dir = plat::Path("/etc/dhcpc/");
  plat::MakeDirs(dir, 0755);
  const std::string device = argc > 1 ? argv[1] : "eth0";
  const char* lease_env = std::getenv("FAKE_DHCPCD_LEASE");
  const std::string lease =
      lease_env ? lease_env : "IPADDR=192.168.11.20\nNETMASK=255.255.255.0\nGATEWAY=192.168.11.1\nDNS=192.168.11.1\n";
  const std::string pid = std::to_string(getpid()) + "\n";
  if (!plat::WriteFileAtomic(dir + "dhcpcd-args", args.data(), args.size(), 0600) ||
      !plat::WriteFileAtomic(dir + "dhcpcd-" + device + ".info", lease.data(), lease.size(), 0600) ||
      !plat::WriteFileAtomic(dir + (device == "usb0" ? "dhcpcd-usb0.pid" : "dhcpcd-eth0.pid"), pid.data(), pid.size(),
                             0600)) {
    std::fputs("fake_dhcpcd: cannot write its files\n", stderr);
    return 1;
  }
  for (;;) pause();
}
