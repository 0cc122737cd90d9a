// Interfaces and routes in memory for tests: every change logged as one line, any operation made
// to fail on request.
#include <net/if.h>
#include <net/route.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/netctl.h"

namespace plat {

RecordingNetCtl::RecordingNetCtl() {
  Interface lo;
  lo.address = 0x7F000001u;
  lo.netmask = 0xFF000000u;
  lo.flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  AddInterface("lo", lo);
}

// order_ holds each name once, in the order of first adding, and gives the device list its order.
// Adding a known name replaces its data and keeps its place.
void RecordingNetCtl::AddInterface(const std::string& name, const Interface& interface) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!interfaces_.count(name)) order_.push_back(name);
  interfaces_[name] = interface;
}

// Both the map and order_ must lose the name, or the device list would still show it. Routes and
// leases that mention the device stay.
void RecordingNetCtl::RemoveInterface(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  interfaces_.erase(name);
  order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
}

// The first register set also gives the interface a PHY, without which ReadMii answers EOPNOTSUPP.
// An unknown name is ignored.
void RecordingNetCtl::SetMii(const std::string& name, int reg, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = interfaces_.find(name);
  if (found == interfaces_.end()) return;
  found->second.has_phy = true;
  found->second.mii[reg] = value;
}

// Register 1 is the MII basic status register, which carries the link bit. SetMii takes the mutex,
// so it must not be held here.
void RecordingNetCtl::SetLink(const std::string& name, bool up) {
  SetMii(name, 1, up ? kLinkUpStatus : kLinkDownStatus);
}

// Builds the KEY=value lines of a lease file, so a reader parses scripted and real leases alike.
// The lock is taken in SetDhcpLeaseText.
void RecordingNetCtl::SetDhcpLease(const std::string& device, uint32_t address, uint32_t netmask, uint32_t gateway) {
  SetDhcpLeaseText(device, "IPADDR=" + DottedQuad(address) + "\nNETMASK=" + DottedQuad(netmask) +
                               "\nGATEWAY=" + DottedQuad(gateway) + "\n");
}

// An empty text is stored too and means "no lease": ReadDhcpLease then answers ESRCH and does not
// go on to the client's files.
void RecordingNetCtl::SetDhcpLeaseText(const std::string& device, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  leases_[device] = text;
}

// With the entry gone, ReadDhcpLease goes back to the client's files for this device.
void RecordingNetCtl::ClearDhcpLease(const std::string& device) {
  std::lock_guard<std::mutex> lock(mutex_);
  leases_.erase(device);
}

// The key is the method's name, such as "SetNetmask". The error holds for every later call of that
// method, on whatever device, until it is set to 0.
void RecordingNetCtl::Fail(const std::string& operation, int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error)
    failures_[operation] = error;
  else
    failures_.erase(operation);
}

// The separate flag lets even an empty text replace the generated list.
void RecordingNetCtl::SetDeviceListText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  has_list_text_ = true;
  list_text_ = text;
}

// Returns a copy made under the lock, so the caller can go through it while other threads add
// lines.
std::vector<std::string> RecordingNetCtl::Log() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void RecordingNetCtl::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

std::vector<NetRoute> RecordingNetCtl::Routes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return routes_;
}

// A null out just asks whether the interface exists. The caller gets a copy, so changing it does
// not touch the control.
bool RecordingNetCtl::GetInterface(const std::string& name, Interface* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = interfaces_.find(name);
  if (found == interfaces_.end()) return false;
  if (out) *out = found->second;
  return true;
}

std::string RecordingNetCtl::Describe(const NetRoute& route) {
  std::string text = DottedQuad(route.destination) + "/" + DottedQuad(route.netmask);
  if (route.flags & RTF_GATEWAY) text += " gw " + DottedQuad(route.gateway);
  if (!route.device.empty()) text += " dev " + route.device;
  if (route.mss) text += " mss " + std::to_string(route.mss);
  if (route.window) text += " window " + std::to_string(route.window);
  text += " flags ";
  // The letters come out in table order. A flag without an entry here leaves no trace in the log
  // line.
  static const struct {
    uint32_t bit;
    char letter;
  } kLetters[] = {{RTF_UP, 'U'}, {RTF_GATEWAY, 'G'}, {RTF_HOST, 'H'}, {RTF_REINSTATE, 'R'},
                  {RTF_DYNAMIC, 'D'}, {RTF_MODIFIED, 'M'}};
  for (const auto& l : kLetters)
    if (route.flags & l.bit) text += l.letter;
  return text;
}

// Called with the mutex held: the injected error of `operation` (logged), or 0.
int RecordingNetCtl::Failure(const std::string& operation, const std::string& line) {
  auto found = failures_.find(operation);
  if (found == failures_.end()) return 0;
  Record(line + " failed");
  return found->second;
}

// Called with the mutex held. The oldest lines go once the log holds kLogLines: a set that runs for
// days on this control (the simulated board's) keeps its memory bounded.
void RecordingNetCtl::Record(const std::string& line) {
  // Dropping half at once keeps the costly shift of the vector rare. With a bound of 10, the
  // eleventh line removes the oldest 5 and leaves 6.
  if (log_.size() >= kLogLines) log_.erase(log_.begin(), log_.begin() + kLogLines / 2);
  log_.push_back(line);
}

// An injected error comes first, then a text set by the caller, then a list made from order_.
// Reads like this one are not logged, not even when they fail.
int RecordingNetCtl::ReadDeviceList(std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = failures_.find("ReadDeviceList"); it != failures_.end()) return it->second;
  if (has_list_text_) {
    text = list_text_;
    return 0;
  }
  // Two heading lines come before the devices, as in /proc/net/dev. The names are right-aligned to
  // six columns, so loopback appears as "    lo:".
  text = "Inter-|   Receive                            |  Transmit\n"
         " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n";
  for (const auto& name : order_) {
    char line[128];
    std::snprintf(line, sizeof line, "%6s:       0       0    0    0    0     0          0         0        0       0\n",
                  name.c_str());
    text += line;
  }
  return 0;
}

// An address of 0 stands for "none set" and gives EADDRNOTAVAIL, as the kernel does for an
// interface without an IPv4 address.
int RecordingNetCtl::GetAddress(const std::string& device, uint32_t* address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = failures_.find("GetAddress"); it != failures_.end()) return it->second;
  auto found = interfaces_.find(device);
  if (found == interfaces_.end()) return ENODEV;
  if (!found->second.address) return EADDRNOTAVAIL;
  *address = found->second.address;
  return 0;
}

// The setters share one order: build the log line, try the injected error, look up the device,
// change, log. The change thus happens only after the checks pass, and failed tries are logged
// with " failed" added.
int RecordingNetCtl::SetAddress(const std::string& device, uint32_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = "SetAddress " + device + " " + DottedQuad(address);
  if (const int error = Failure("SetAddress", line)) return error;
  auto found = interfaces_.find(device);
  // The comma expression logs the line first and then returns ENODEV.
  if (found == interfaces_.end()) return Record(line + " failed"), ENODEV;
  found->second.address = address;
  Record(line);
  return 0;
}

// This depends on the address, not on the mask: a mask set before any address is stored but reads
// as EADDRNOTAVAIL until an address is there.
int RecordingNetCtl::GetNetmask(const std::string& device, uint32_t* netmask) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = failures_.find("GetNetmask"); it != failures_.end()) return it->second;
  auto found = interfaces_.find(device);
  if (found == interfaces_.end()) return ENODEV;
  if (!found->second.address) return EADDRNOTAVAIL;
  *netmask = found->second.netmask;
  return 0;
}

int RecordingNetCtl::SetNetmask(const std::string& device, uint32_t netmask) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = "SetNetmask " + device + " " + DottedQuad(netmask);
  if (const int error = Failure("SetNetmask", line)) return error;
  auto found = interfaces_.find(device);
  if (found == interfaces_.end()) return Record(line + " failed"), ENODEV;
  found->second.netmask = netmask;
  Record(line);
  return 0;
}

int RecordingNetCtl::GetFlags(const std::string& device, uint32_t* flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = failures_.find("GetFlags"); it != failures_.end()) return it->second;
  auto found = interfaces_.find(device);
  if (found == interfaces_.end()) return ENODEV;
  *flags = found->second.flags;
  return 0;
}

// All 32 bits are stored and logged in hex, while the host's control passes on just the low 16.
int RecordingNetCtl::SetFlags(const std::string& device, uint32_t flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", flags);
  const std::string line = "SetFlags " + device + " " + hex;
  if (const int error = Failure("SetFlags", line)) return error;
  auto found = interfaces_.find(device);
  if (found == interfaces_.end()) return Record(line + " failed"), ENODEV;
  found->second.flags = flags;
  Record(line);
  return 0;
}

// Destination and netmask identify a route here, so a second default route gives EEXIST even
// through another gateway or device. A route without a device skips the interface check.
int RecordingNetCtl::AddRoute(const NetRoute& route) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = "AddRoute " + Describe(route);
  if (const int error = Failure("AddRoute", line)) return error;
  if (!route.device.empty() && !interfaces_.count(route.device)) return Record(line + " failed"), ENODEV;
  for (const auto& r : routes_)
    if (r.destination == route.destination && r.netmask == route.netmask) return Record(line + " failed"), EEXIST;
  routes_.push_back(route);
  Record(line);
  return 0;
}

// Gateway, device and flags are not compared: the pair of destination and netmask is enough.
// Returning right after the erase matters, since the iterator is no longer valid then.
int RecordingNetCtl::DeleteRoute(const NetRoute& route) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = "DeleteRoute " + Describe(route);
  if (const int error = Failure("DeleteRoute", line)) return error;
  for (auto it = routes_.begin(); it != routes_.end(); ++it) {
    if (it->destination == route.destination && it->netmask == route.netmask) {
      routes_.erase(it);
      Record(line);
      return 0;
    }
  }
  Record(line + " failed");
  return ESRCH;
}

// Once the interface has a PHY, a register that was not set reads as 0 and is no error.
int RecordingNetCtl::ReadMii(const std::string& device, int reg, uint16_t* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = failures_.find("ReadMii"); it != failures_.end()) return it->second;
  auto found = interfaces_.find(device);
  if (found == interfaces_.end()) return ENODEV;
  if (!found->second.has_phy) return EOPNOTSUPP;
  auto r = found->second.mii.find(reg);
  *value = r == found->second.mii.end() ? 0 : r->second;
  return 0;
}

}  // namespace plat

namespace plat {
namespace {

// Six pairs of digits and five colons make 17 characters, plus the terminator.
std::string HwText(const uint8_t* mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

}  // namespace

int RecordingNetCtl::GetHwAddress(const std::string& device, uint8_t mac[6]) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = failures_.find("GetHwAddress"); it != failures_.end()) return it->second;
  if (!mac) return EINVAL;
  auto found = interfaces_.find(device);
  if (found == interfaces_.end()) return ENODEV;
  std::memcpy(mac, found->second.hw_address, 6);
  return 0;
}

int RecordingNetCtl::SetHwAddress(const std::string& device, const uint8_t mac[6]) {
  // This test must come before the log line, because HwText reads all six bytes.
  if (!mac) return EINVAL;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string line = "SetHwAddress " + device + " " + HwText(mac);
  if (const int error = Failure("SetHwAddress", line)) return error;
  auto found = interfaces_.find(device);
  if (found == interfaces_.end()) return Record(line + " failed"), ENODEV;
  std::memcpy(found->second.hw_address, mac, 6);
  Record(line);
  return 0;
}

int RecordingNetCtl::ReadDhcpLease(const std::string& device, std::string& text) {
  {
    // The inner block releases the mutex before the fallback reads files, so slow file access does
    // not hold up other callers.
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = failures_.find("ReadDhcpLease"); it != failures_.end()) return it->second;
    auto lease = leases_.find(device);
    if (lease != leases_.end()) {
      // Scripted text is cut at the same bound as a lease file, so callers see the same limit from
      // either source.
      text = lease->second.substr(0, kDhcpLeaseMax);
      return text.empty() ? ESRCH : 0;
    }
  }
  return ReadDhcpClientLease(device, text);
}

}  // namespace plat
