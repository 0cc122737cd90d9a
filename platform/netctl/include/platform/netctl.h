// The one seam between the set and the host's IPv4 network stack: the device list, interface
// addresses, netmasks, flags and hardware addresses, routes, the MII registers of an Ethernet PHY
// (its link state among them) and the lease the DHCP client holds.
//
// Every caller goes through plat::GetNetCtl(). The default is the host's stack (LinuxNetCtl, ioctls
// on a datagram socket, /proc/net/dev); tests install a RecordingNetCtl, which keeps interfaces and
// routes in memory, logs every change as one line and fails any operation on request.
//
// Addresses are IPv4 numbers in host order: 192.168.1.2 is 0xC0A80102. Results are 0 or an errno
// value (ENODEV for an interface that does not exist).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// "a.b.c.d" of a host-order address.
std::string DottedQuad(uint32_t address);

// A route as the kernel's route request carries it. The flags are the kernel's RTF_* bits (up,
// host, gateway, modified, dynamic, reinstate).
struct NetRoute {
  uint32_t destination = 0;
  uint32_t netmask = 0;
  uint32_t gateway = 0;
  uint32_t flags = 0;
  uint32_t mss = 0;     // 0: not given
  uint32_t window = 0;  // 0: not given
  std::string device;   // empty: the kernel chooses
};

class NetCtl {
 public:
  virtual ~NetCtl() = default;

  // The device list as /proc/net/dev gives it (two header lines, then "  name: counters" lines).
  virtual int ReadDeviceList(std::string& text) = 0;

  virtual int GetAddress(const std::string& device, uint32_t* address) = 0;
  virtual int SetAddress(const std::string& device, uint32_t address) = 0;
  virtual int GetNetmask(const std::string& device, uint32_t* netmask) = 0;
  virtual int SetNetmask(const std::string& device, uint32_t netmask) = 0;
  // The interface flags (IFF_UP, IFF_RUNNING, ... of <net/if.h>).
  virtual int GetFlags(const std::string& device, uint32_t* flags) = 0;
  virtual int SetFlags(const std::string& device, uint32_t flags) = 0;

  virtual int AddRoute(const NetRoute& route) = 0;
  virtual int DeleteRoute(const NetRoute& route) = 0;

  // One register of the PHY that the interface names as its own (SIOCGMIIPHY, SIOCGMIIREG).
  virtual int ReadMii(const std::string& device, int reg, uint16_t* value) = 0;

  // The interface's hardware (Ethernet) address, 6 bytes in wire order (SIOCGIFHWADDR,
  // SIOCSIFHWADDR; setting it needs the interface down on most drivers).
  virtual int GetHwAddress(const std::string& device, uint8_t mac[6]) = 0;
  virtual int SetHwAddress(const std::string& device, const uint8_t mac[6]) = 0;

  // The lease the DHCP client holds for the device, as its information file gives it ("IPADDR=",
  // "NETMASK=" and "GATEWAY=" lines; at most kDhcpLeaseMax bytes are read): 0; ESRCH while no client
  // runs for the device (no pid file); the errno value of a lease file that cannot be read.
  // The files are the client's under TV_ROOT: /etc/dhcpc/dhcpcd-<device>.info, and the pid file
  // /etc/dhcpc/dhcpcd-usb0.pid for usb0, /etc/dhcpc/dhcpcd-eth0.pid for every other device.
  virtual int ReadDhcpLease(const std::string& device, std::string& text) = 0;
  static constexpr size_t kDhcpLeaseMax = 4096;
};

// The DHCP client's files as ReadDhcpLease describes them (the host's implementation).
int ReadDhcpClientLease(const std::string& device, std::string& text);
// The DHCP client's pid file of the device under TV_ROOT (usb0 has its own, every other device
// goes by eth0's).
std::string DhcpClientPidFile(const std::string& device);

// The host's network stack. Changes need the right to administer the network (a namespace made by
// `unshare -rn` gives it for its own interfaces).
class LinuxNetCtl : public NetCtl {
 public:
  int ReadDeviceList(std::string& text) override;
  int GetAddress(const std::string& device, uint32_t* address) override;
  int SetAddress(const std::string& device, uint32_t address) override;
  int GetNetmask(const std::string& device, uint32_t* netmask) override;
  int SetNetmask(const std::string& device, uint32_t netmask) override;
  int GetFlags(const std::string& device, uint32_t* flags) override;
  int SetFlags(const std::string& device, uint32_t flags) override;
  int AddRoute(const NetRoute& route) override;
  int DeleteRoute(const NetRoute& route) override;
  int ReadMii(const std::string& device, int reg, uint16_t* value) override;
  int GetHwAddress(const std::string& device, uint8_t mac[6]) override;
  int SetHwAddress(const std::string& device, const uint8_t mac[6]) override;
  int ReadDhcpLease(const std::string& device, std::string& text) override;
};

// Interfaces and routes in memory, every change logged. Starts with "lo" (127.0.0.1/8, up) only.
// Thread-safe; the log and the state are read through the accessors.
class RecordingNetCtl : public NetCtl {
 public:
  struct Interface {
    uint32_t address = 0;
    uint32_t netmask = 0;
    uint32_t flags = 0;
    std::map<int, uint16_t> mii;  // registers; a missing one reads as 0
    bool has_phy = false;         // false: ReadMii gives EOPNOTSUPP
    uint8_t hw_address[6] = {};
  };

  RecordingNetCtl();

  // Set-up (not logged).
  void AddInterface(const std::string& name, const Interface& interface);
  void RemoveInterface(const std::string& name);
  void SetMii(const std::string& name, int reg, uint16_t value);
  // The PHY's link as its status register (MII register 1) shows it: up 0x002C (link, able to
  // negotiate, negotiation complete), down 0x0008. Gives the interface a PHY.
  void SetLink(const std::string& name, bool up);
  static constexpr uint16_t kLinkUpStatus = 0x002C;
  static constexpr uint16_t kLinkDownStatus = 0x0008;
  // The DHCP client's lease of the device, in the lease file's form: ReadDhcpLease gives it in
  // place of the client's files. ClearDhcpLease goes back to the files (tests that run a stand-in
  // DHCP client program).
  void SetDhcpLease(const std::string& device, uint32_t address, uint32_t netmask, uint32_t gateway);
  // A lease whose text is given as it stands; an empty text answers ESRCH (no client runs).
  void SetDhcpLeaseText(const std::string& device, const std::string& text);
  void ClearDhcpLease(const std::string& device);
  // The next calls of `operation` ("SetAddress", "AddRoute", ... as the method names) fail with
  // `error`; 0 ends that. Failed calls are logged with "failed".
  void Fail(const std::string& operation, int error);
  // The device list text given as it stands (unset: made from the interfaces, "lo" first).
  void SetDeviceListText(const std::string& text);

  // One line per change, for example "SetAddress eth0 192.168.1.5",
  // "SetHwAddress eth0 00:1a:2b:3c:4d:5e",
  // "AddRoute 0.0.0.0/0.0.0.0 gw 192.168.1.1 dev eth0 flags UG",
  // "DeleteRoute 0.0.0.0/0.0.0.0 flags U".
  std::vector<std::string> Log();
  void ClearLog();
  // The log is bounded: when it holds kLogLines lines, the oldest half goes.
  static constexpr size_t kLogLines = 4096;
  std::vector<NetRoute> Routes();
  bool GetInterface(const std::string& name, Interface* out);

  int ReadDeviceList(std::string& text) override;
  int GetAddress(const std::string& device, uint32_t* address) override;
  int SetAddress(const std::string& device, uint32_t address) override;
  int GetNetmask(const std::string& device, uint32_t* netmask) override;
  int SetNetmask(const std::string& device, uint32_t netmask) override;
  int GetFlags(const std::string& device, uint32_t* flags) override;
  int SetFlags(const std::string& device, uint32_t flags) override;
  int AddRoute(const NetRoute& route) override;
  int DeleteRoute(const NetRoute& route) override;
  int ReadMii(const std::string& device, int reg, uint16_t* value) override;
  int GetHwAddress(const std::string& device, uint8_t mac[6]) override;
  int SetHwAddress(const std::string& device, const uint8_t mac[6]) override;
  int ReadDhcpLease(const std::string& device, std::string& text) override;

  // A route as the log writes it.
  static std::string Describe(const NetRoute& route);

 private:
  int Failure(const std::string& operation, const std::string& line);
  void Record(const std::string& line);

  std::mutex mutex_;
  std::map<std::string, Interface> interfaces_;
  std::vector<std::string> order_;  // interfaces in the order they were added
  std::vector<NetRoute> routes_;
  std::vector<std::string> log_;
  std::map<std::string, int> failures_;
  bool has_list_text_ = false;
  std::string list_text_;
  std::map<std::string, std::string> leases_;  // device -> lease text
};

// The network control the system uses; SetNetCtl(nullptr) goes back to the host's. Swap only while
// no other thread uses it (tests do it first thing).
NetCtl& GetNetCtl();
void SetNetCtl(NetCtl* netctl);

// Installs a RecordingNetCtl for the lifetime of the object (tests).
class ScopedRecordingNetCtl {
 public:
  ScopedRecordingNetCtl() { SetNetCtl(&netctl_); }
  ~ScopedRecordingNetCtl() { SetNetCtl(nullptr); }
  ScopedRecordingNetCtl(const ScopedRecordingNetCtl&) = delete;
  ScopedRecordingNetCtl& operator=(const ScopedRecordingNetCtl&) = delete;
  RecordingNetCtl& operator*() { return netctl_; }
  RecordingNetCtl* operator->() { return &netctl_; }

 private:
  RecordingNetCtl netctl_;
};

}  // namespace plat
