// The host's network stack behind plat::NetCtl: interface ioctls on a datagram socket, the route
// requests and the MII registers; the device list from /proc/net/dev; the DHCP client's lease from
// its files under TV_ROOT.
#include "platform/netctl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"

namespace plat {

std::string DottedQuad(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFFu, (address >> 8) & 0xFFu,
                address & 0xFFu);
  return text;
}

namespace {

// A datagram socket for one request, closed on every path.
class RequestSocket {
 public:
  // When socket() fails, fd_ is -1 and errno still holds the reason, so a caller must test fd()
  // and return errno before making another call.
  RequestSocket() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~RequestSocket() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  RequestSocket(const RequestSocket&) = delete;
  RequestSocket& operator=(const RequestSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The kernel wants network byte order, hence htonl here and ntohl in TakeAddress. Copying the
// bytes avoids reading a sockaddr through a pointer of another type.
void PutAddress(sockaddr* out, uint32_t address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  std::memcpy(out, &in, sizeof in);
}

uint32_t TakeAddress(const sockaddr* from) {
  sockaddr_in in;
  std::memcpy(&in, from, sizeof in);
  return ntohl(in.sin_addr.s_addr);
}

// The request record of a device name that fits (IFNAMSIZ - 1 characters at most).
bool NameRequest(const std::string& device, ifreq* request) {
  // Clearing the record before the length check leaves a zero byte after the copied name, which is
  // not terminated by the memcpy itself.
  std::memset(request, 0, sizeof *request);
  if (device.empty() || device.size() >= IFNAMSIZ) return false;
  std::memcpy(request->ifr_name, device.data(), device.size());
  return true;
}

// The result, errno included, is computed before the socket's destructor runs, so close() cannot
// change the error that is returned.
int Ioctl(unsigned long request, ifreq* record) {
  RequestSocket sock;
  if (sock.fd() < 0) return errno;
  return ioctl(sock.fd(), request, record) == 0 ? 0 : errno;
}

// ifr_addr and ifr_netmask share one union in ifreq, and the flag only picks the matching name.
// The output is written on success alone.
int GetAddressOf(unsigned long request, const std::string& device, uint32_t* out, bool netmask) {
  ifreq record;
  if (!out) return EINVAL;
  if (!NameRequest(device, &record)) return ENODEV;
  const int error = Ioctl(request, &record);
  if (error) return error;
  *out = TakeAddress(netmask ? &record.ifr_netmask : &record.ifr_addr);
  return 0;
}

int SetAddressOf(unsigned long request, const std::string& device, uint32_t value, bool netmask) {
  ifreq record;
  if (!NameRequest(device, &record)) return ENODEV;
  PutAddress(netmask ? &record.ifr_netmask : &record.ifr_addr, value);
  return Ioctl(request, &record);
}

// An mss or window of 0 means not given: the field stays zero and its RTF_ flag is not added. Any
// other value needs the flag as well, or the kernel ignores the field.
int RouteRequest(unsigned long request, const NetRoute& route) {
  rtentry entry{};
  PutAddress(&entry.rt_dst, route.destination);
  PutAddress(&entry.rt_genmask, route.netmask);
  PutAddress(&entry.rt_gateway, route.gateway);
  entry.rt_flags = static_cast<unsigned short>(route.flags);
  if (route.mss) {
    entry.rt_flags |= RTF_MSS;
    entry.rt_mss = route.mss;
  }
  if (route.window) {
    entry.rt_flags |= RTF_WINDOW;
    entry.rt_window = route.window;
  }
  // rt_dev is a pointer, so the buffer must live until the ioctl returns. With no device named it
  // stays null and the kernel picks the interface itself.
  char device[IFNAMSIZ] = {};
  if (!route.device.empty()) {
    if (route.device.size() >= IFNAMSIZ) return ENODEV;
    std::memcpy(device, route.device.data(), route.device.size());
    entry.rt_dev = device;
  }
  RequestSocket sock;
  if (sock.fd() < 0) return errno;
  return ioctl(sock.fd(), request, &entry) == 0 ? 0 : errno;
}

}  // namespace

// The /proc file reports no useful size, so it is read in blocks until read() returns 0. After an
// error, text may hold the part read so far.
int LinuxNetCtl::ReadDeviceList(std::string& text) {
  text.clear();
  const int fd = open("/proc/net/dev", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is taken before close(), which could overwrite it.
      const int error = n < 0 ? errno : 0;
      close(fd);
      return error;
    }
    if (text.size() + static_cast<size_t>(n) > (1u << 20)) {  // a device list is never this long
      close(fd);
      return EFBIG;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

int LinuxNetCtl::GetAddress(const std::string& device, uint32_t* address) {
  return GetAddressOf(SIOCGIFADDR, device, address, false);
}
int LinuxNetCtl::SetAddress(const std::string& device, uint32_t address) {
  return SetAddressOf(SIOCSIFADDR, device, address, false);
}
int LinuxNetCtl::GetNetmask(const std::string& device, uint32_t* netmask) {
  return GetAddressOf(SIOCGIFNETMASK, device, netmask, true);
}
int LinuxNetCtl::SetNetmask(const std::string& device, uint32_t netmask) {
  return SetAddressOf(SIOCSIFNETMASK, device, netmask, true);
}

// ifr_flags is a signed short. Going through uint16_t keeps bit 15 from spreading upwards: 0x9043
// stays 0x9043 and does not become 0xFFFF9043.
int LinuxNetCtl::GetFlags(const std::string& device, uint32_t* flags) {
  ifreq record;
  if (!flags) return EINVAL;
  if (!NameRequest(device, &record)) return ENODEV;
  const int error = Ioctl(SIOCGIFFLAGS, &record);
  if (error) return error;
  *flags = static_cast<uint16_t>(record.ifr_flags);
  return 0;
}

// The whole flag word is replaced, so to raise one flag a caller reads the flags first and adds
// its bit. Bits above 15 are dropped.
int LinuxNetCtl::SetFlags(const std::string& device, uint32_t flags) {
  ifreq record;
  if (!NameRequest(device, &record)) return ENODEV;
  record.ifr_flags = static_cast<short>(flags & 0xFFFFu);
  return Ioctl(SIOCSIFFLAGS, &record);
}

int LinuxNetCtl::AddRoute(const NetRoute& route) { return RouteRequest(SIOCADDRT, route); }
int LinuxNetCtl::DeleteRoute(const NetRoute& route) { return RouteRequest(SIOCDELRT, route); }

// Two requests on one socket: the first fills in the PHY's address, the second reads the register
// at that address. MII register numbers have five bits, hence 0 to 31.
int LinuxNetCtl::ReadMii(const std::string& device, int reg, uint16_t* value) {
  ifreq record;
  if (!value || reg < 0 || reg > 31) return EINVAL;
  if (!NameRequest(device, &record)) return ENODEV;
  RequestSocket sock;
  if (sock.fd() < 0) return errno;
  mii_ioctl_data mii{};
  // The MII data lies in the request's union, after the device name, so copying it in and out
  // leaves the name intact for both calls.
  std::memcpy(&record.ifr_ifru, &mii, sizeof mii);
  if (ioctl(sock.fd(), SIOCGMIIPHY, &record) != 0) return errno;
  std::memcpy(&mii, &record.ifr_ifru, sizeof mii);
  mii.reg_num = static_cast<uint16_t>(reg);
  std::memcpy(&record.ifr_ifru, &mii, sizeof mii);
  if (ioctl(sock.fd(), SIOCGMIIREG, &record) != 0) return errno;
  std::memcpy(&mii, &record.ifr_ifru, sizeof mii);
  *value = mii.val_out;
  return 0;
}

int LinuxNetCtl::GetHwAddress(const std::string& device, uint8_t mac[6]) {
  ifreq record;
  if (!mac) return EINVAL;
  if (!NameRequest(device, &record)) return ENODEV;
  const int error = Ioctl(SIOCGIFHWADDR, &record);
  if (error) return error;
  std::memcpy(mac, record.ifr_hwaddr.sa_data, 6);
  return 0;
}

int LinuxNetCtl::SetHwAddress(const std::string& device, const uint8_t mac[6]) {
  ifreq record;
  if (!mac) return EINVAL;
  if (!NameRequest(device, &record)) return ENODEV;
  // The kernel refuses a hardware address whose family differs from the device's type, so this
  // works for Ethernet-type devices.
  record.ifr_hwaddr.sa_family = ARPHRD_ETHER;
  std::memcpy(record.ifr_hwaddr.sa_data, mac, 6);
  return Ioctl(SIOCSIFHWADDR, &record);
}

std::string DhcpClientPidFile(const std::string& device) {
  return Path(device == "usb0" ? "/etc/dhcpc/dhcpcd-usb0.pid" : "/etc/dhcpc/dhcpcd-eth0.pid");
}

// Both controls read the client's files through this function. The text is emptied first, so a
// failed read leaves no earlier lease behind.
int ReadDhcpClientLease(const std::string& device, std::string& text) {
  text.clear();
  // The name becomes part of a file name below, so one with a slash is refused before a path is
  // built from it.
  if (device.empty() || device.size() >= IFNAMSIZ || device.find('/') != std::string::npos) return ENODEV;
  // An .info file without a readable pid file does not count as a lease. Only the file is tested,
  // not whether its process runs.
  if (access(DhcpClientPidFile(device).c_str(), R_OK) != 0) return ESRCH;
  const int fd = open(Path("/etc/dhcpc/dhcpcd-" + device + ".info").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[NetCtl::kDhcpLeaseMax];
  size_t have = 0;
  // Reading stops at end of file or when the buffer is full; a longer file is cut at kDhcpLeaseMax
  // without an error.
  while (have < sizeof buffer) {
    const ssize_t n = read(fd, buffer + have, sizeof buffer - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return error;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  text.assign(buffer, have);
  return 0;
}

int LinuxNetCtl::ReadDhcpLease(const std::string& device, std::string& text) {
  return ReadDhcpClientLease(device, text);
}

namespace {
LinuxNetCtl host_netctl;
std::atomic<NetCtl*> current{nullptr};
}  // namespace

// The acquire load pairs with the release store in SetNetCtl, so a thread that sees a new control
// also sees it fully constructed.
NetCtl& GetNetCtl() {
  NetCtl* installed = current.load(std::memory_order_acquire);
  return installed ? *installed : host_netctl;
}

// Null brings back the host's control. The pointer is only borrowed: the caller keeps the object
// alive while it is installed.
void SetNetCtl(NetCtl* netctl) { current.store(netctl, std::memory_order_release); }

}  // namespace plat
