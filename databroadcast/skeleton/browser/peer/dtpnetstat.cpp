// Network status: whether IP is available on the interface the priority selects, the kind of
// connection, the interface's address and name servers, the arrival of a DHCP lease, the dialling
// prefix and the proxy. Interfaces are read through the network seam (plat::GetNetCtl).
#include <net/if.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "dbhost_internal.h"
#include "dbhost_line.h"
#include "platform/netctl.h"
#include "platform/paths.h"
#include "slim_dtv_peer.h"

namespace {

// What one interface query gives.
struct Interface {
  // Set by the caller before Query, which fills in the rest.
  std::string name;
  uint32_t address = 0;
  uint32_t netmask = 0;
  uint8_t status = 0;  // the low byte of the interface flags
};

std::mutex gMutex;  // the first-query flag and the cached interface (the application's threads ask too)
// True while a lease is still to be reported; dtvNet_GetIPStatusFlagPeer clears it with its report
// and sets it again once the DHCP start sign is off.
bool gFirstQuery = true;
// The interface as last reported; its netmask is 0 until then.
Interface gCached;

// Takes the address in host byte order and stores its highest byte first: 0xC0A80102 becomes 192,
// 168, 1, 2. Address 0 still gives length 4, which is how an absent name server is shown.
void SetRecord(SlimDtvIPAddress* r, uint32_t address) {
  std::memset(r, 0, sizeof *r);
  r->fLength = 4;
  r->fAddress[0] = static_cast<uint8_t>(address >> 24);
  r->fAddress[1] = static_cast<uint8_t>(address >> 16);
  r->fAddress[2] = static_cast<uint8_t>(address >> 8);
  r->fAddress[3] = static_cast<uint8_t>(address);
}

// dtvNet_UpdateIPInfo: flags, address and netmask; false on any failure.
bool Query(Interface* i) {
  plat::NetCtl& net = plat::GetNetCtl();
  uint32_t flags = 0;
  if (net.GetFlags(i->name, &flags) != 0) {
    LINE_DEBUG("can't get flags\n");
    return false;
  }
  // Stored before the address is read, so status can be set even when the query as a whole fails.
  i->status = static_cast<uint8_t>(flags & 0xFF);
  return net.GetAddress(i->name, &i->address) == 0 && net.GetNetmask(i->name, &i->netmask) == 0;
}

// The interface of the priority: "ppp0" for PPP, the Ethernet device otherwise; false for another
// priority or no device.
bool SelectedInterface(uint32_t* priority, std::string* name) {
  // The priority is handed back even when the result is false.
  if (dtpPara_GetPriority(priority) != 0) return false;
  if (*priority == DTP_PARA_PRIORITY_PPP) {
    *name = "ppp0";
    return true;
  }
  if (*priority != DTP_PARA_PRIORITY_ETH) return false;
  char dev[IFNAMSIZ + 1] = {};
  if (dtpPara_GetNetDevName(dev, sizeof dev) != 0) {
    LINE_DEBUG("Error to Get dev name\n");
    return false;
  }
  *name = dev;
  return true;
}

}  // namespace

extern "C" {

// Answers 1 for connected, 0 for not connected and an error code otherwise. PPP is judged by the
// flags and addresses of ppp0, Ethernet by the link state its PHY reports. The dial-up status poll
// and the cable test both rest on these three answers.
int32_t dtvNet_IsIPConnectedPeer(void) {
  uint32_t priority = 0;
  std::string name;
  if (!SelectedInterface(&priority, &name)) return SLIM_E_DTV_GENERIC;
  LINE_DEBUG("Network name is %s\n", name.c_str());
  if (priority == DTP_PARA_PRIORITY_PPP) {
    Interface i;
    i.name = name;
    // With no ppp0 yet the query fails, and this must read as "not connected" and not as an error:
    // dtvPPP_GetStatusPeer goes on waiting on 0 but gives up on an error.
    if (!Query(&i)) return 0;
    return i.status != 0 ? 1 : 0;
  }
  uint16_t bmsr = 0;
  const int error = plat::GetNetCtl().ReadMii(name, 1, &bmsr);
  if (error != 0) {
    LINE_DEBUG("SIOCGMIIREG on %s failed: %s\n", name.c_str(), std::strerror(error));
    return SLIM_E_DTV_GENERIC;
  }
  if (bmsr & 0x8000) return SLIM_E_DTV_GENERIC;
  // For 0x782D the masked value is 0x04, so 1. With the remote fault bit also set (0x783D) it is
  // 0x14, so 0.
  return (bmsr & 0x16) == 0x04 ? 1 : 0;  // link up, no jabber, no remote fault
}

// Success is answered with 2, not with SLIM_E_DTV_OK. The type is 1 for PPP, 403 for Ethernet with
// DHCP and 402 for Ethernet in another mode.
int32_t dtvNet_GetConnectionTypePeer(uint32_t* type) {
  uint32_t priority = 0;
  if (!type || dtpPara_GetPriority(&priority) != 0) return SLIM_E_DTV_GENERIC;
  if (priority == DTP_PARA_PRIORITY_PPP) {
    *type = 1;
    return 2;
  }
  if (priority != DTP_PARA_PRIORITY_ETH) return SLIM_E_DTV_GENERIC;
  uint32_t mode = 0;
  uint8_t block[16];
  if (dtpPara_GetPriEthType(&mode, block) != 0) return SLIM_E_DTV_GENERIC;
  *type = mode == DTP_PARA_MODE_DHCP ? 403 : 402;
  return 2;
}

int32_t dtvNet_UpdateDNSInfo(SlimDtvIPAddress* primary, SlimDtvIPAddress* secondary, const char* path) {
  if (!primary || !secondary || !path) {
    LINE_DEBUG("dtvNet_UpdateDNSInfo:Parameter error\n");
    return SLIM_E_DTV_GENERIC;
  }
  FILE* f = std::fopen(path, "re");
  if (!f) {
    LINE_DEBUG("can't open %s \n", path);
    return SLIM_E_DTV_GENERIC;
  }
  uint32_t servers[2] = {0, 0};
  char line[1025];
  while ((servers[0] == 0 || servers[1] == 0) && std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\n")] = '\0';
    if (line[0] == '#') continue;
    const char* at = std::strstr(line, "nameserver ");
    if (!at) continue;
    at += std::strlen("nameserver ");
    while (*at == ' ' || *at == '\t') at++;
    unsigned a, b, c, d;
    char tail;
    const int n = std::sscanf(at, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail);
    if ((n != 4 && !(n == 5 && (tail == ' ' || tail == '\t'))) || a > 255 || b > 255 || c > 255 || d > 255) continue;
    const uint32_t v = (a << 24) | (b << 16) | (c << 8) | d;
    if (v == 0) continue;
    servers[servers[0] == 0 ? 0 : 1] = v;
  }
  std::fclose(f);
  SetRecord(primary, servers[0]);
  SetRecord(secondary, servers[1]);
  return SLIM_E_DTV_OK;
}

int32_t dtvNet_GetIPInfoPeer(SlimDtvIPAddress* dns1, SlimDtvIPAddress* dns2, SlimDtvIPAddress* ip) {
  uint32_t priority = 0;
  Interface i;
  if (!dns1 || !dns2 || !ip || !SelectedInterface(&priority, &i.name)) return SLIM_E_DTV_GENERIC;
  // An interface that is down or has no address is no error: the result is OK and the three
  // records stay as the caller passed them.
  if (!Query(&i) || i.status == 0) return SLIM_E_DTV_OK;
  const std::string resolver = plat::Path(strcasecmp(i.name.c_str(), "ppp0") == 0 ? "/etc/ppp/resolv.conf" : "/etc/resolv.conf");
  SlimDtvIPAddress first, second;
  // A failed read leaves the local records unset, so they are zeroed before being copied out.
  if (dtvNet_UpdateDNSInfo(&first, &second, resolver.c_str()) != 0) {
    SetRecord(&first, 0);
    SetRecord(&second, 0);
  }
  SetRecord(ip, i.address);
  *dns1 = first;
  *dns2 = second;
  return SLIM_E_DTV_OK;
}

// Reports a new lease once: 1 on the first poll that finds a netmask after DHCP has started, then
// 0 until the start sign has been seen off and on again. The lock covers the whole poll, so two
// threads can't both get the 1.
int32_t dtvNet_GetIPStatusFlagPeer(void) {
  uint32_t priority = 0;
  if (dtpPara_GetPriority(&priority) != 0 || priority != DTP_PARA_PRIORITY_ETH) return 0;
  std::lock_guard<std::mutex> lock(gMutex);
  if (!dtvNet_GetDhcpStartSign()) {
    gFirstQuery = true;
    gCached = Interface();
    return 0;
  }
  if (!gFirstQuery) return 0;
  Interface i;
  char dev[IFNAMSIZ + 1] = {};
  if (dtpPara_GetNetDevName(dev, sizeof dev) != 0) {
    LINE_DEBUG("Error to Get dev name\n");
    return 0;
  }
  i.name = dev;
  // The cached netmask is 0 after a reset, so an interface whose netmask still reads 0 counts as
  // having no lease yet.
  if (!Query(&i) || i.netmask == gCached.netmask) return 0;
  gCached = i;
  gFirstQuery = false;
  return 1;
}

// The answer is an empty prefix; the caller's buffer must hold at least 85 bytes.
int32_t dtvNet_GetPrefixNumberPeer(char* buffer) {
  if (!buffer) {
    LINE_DEBUG("dtvNet_GetPrefixNumberPeer:Parameter error\n");
    return SLIM_E_DTV_GENERIC;
  }
  std::memset(buffer, 0, 85);
  return SLIM_E_DTV_OK;
}

// Just checks the pointers: on OK the caller's values are left as they were.
int32_t dtvNet_GetProxyInfoPeer(char* host, int32_t* port, int32_t* port2, char* text) {
  return host && port && port2 && text ? SLIM_E_DTV_OK : SLIM_E_DTV_GENERIC;
}

}  // extern "C"
