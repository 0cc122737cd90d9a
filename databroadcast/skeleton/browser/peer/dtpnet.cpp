// The network parameters of the set's IP connection: which interface carries IP (Ethernet or the
// PPP link), the Ethernet configuration (DHCP or a fixed address), the DNS servers, and applying
// them to the network stack through plat::NetCtl.
//
// Files (through plat::Path): /etc/arib/Pri_config (the priority word, big-endian),
// /etc/arib/Eth_config (36 bytes: mode, DHCP block, fixed block), /etc/resolv.conf; the DHCP
// client's pid file under /etc/dhcpc/ (its lease is read through plat::NetCtl). The DHCP client
// starts by fork and exec, never through a shell, and only the child this module started is ever
// stopped.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dbhost_internal.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/netctl.h"
#include "platform/paths.h"

namespace {

// Writes the most significant byte first whatever the host's byte order, the inverse of
// plat::LoadBe32: 0x01020304 is stored as the bytes 1, 2, 3, 4, so a stored address also reads in
// dotted order.
void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

constexpr const char* kConfigDir = "/etc/arib/";
constexpr const char* kPriorityFile = "Pri_config";
constexpr const char* kEthFile = "Eth_config";
constexpr const char* kResolver = "/etc/resolv.conf";
constexpr const char* kDhcpProgram = "/etc/ppp/dhcpcd";
// 4 bytes of mode, then two blocks of 16 bytes: 4 + 16 + 16 = 36.
constexpr size_t kEthRecord = 36;
constexpr mode_t kSettingsMode = 0600;
// Readable by every user, because the resolver library reads this file inside whichever process
// looks up a name; the settings files above stay private to their owner.
constexpr mode_t kResolverMode = 0644;

// In both blocks bytes 0-3 are the address, 4-7 the netmask and 8-11 the gateway, in network
// order. The last four bytes are stored and returned but not interpreted here.
struct EthConfig {
  uint32_t mode = DTP_PARA_MODE_DHCP;
  uint8_t dhcp[16] = {};
  uint8_t fixed[16] = {};
};

// Everything here is guarded by g_mutex. The helpers that take a State& expect the caller to hold
// it already and must not lock it again, since std::mutex is not recursive.
struct State {
  // Raised only at the end of a successful dtpPara_init, so an attempt that failed can be repeated
  // from the start.
  int init_count = 0;
  bool priority_valid = false;
  bool config_valid = false;
  uint32_t priority = DTP_PARA_PRIORITY_ETH;
  EthConfig eth;
  std::string device;  // empty when unknown
  // 0 when there is none. The pid is kept until waitpid has reaped the child, because only an
  // unreaped child reserves its number.
  pid_t dhcp_child = 0;
  std::string dhcp_program;  // empty: the default
};

std::mutex g_mutex;
State g_state;
// Kept outside State and atomic because StartDhcp and StopDhcp change it through the exported
// functions while g_mutex is held; a version of those functions that took the mutex would
// deadlock.
std::atomic<int32_t> g_dhcp_sign{0};

std::string ConfigPath(const char* name) {
  char path[128];
  std::snprintf(path, sizeof path, "%s/%s", kConfigDir, name);
  return plat::Path(path);
}

// The longest result, four parts of three digits with three dots, is 15 characters, which with the
// terminator fills the buffer exactly.
std::string Dotted(const uint8_t* a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return text;
}

uint32_t Word(const uint8_t* a) { return plat::LoadBe32(a); }

// The device name, looked up when not cached (the caller holds the mutex).
bool DeviceName(State& s) {
  if (!s.device.empty()) return true;
  std::string text;
  const int error = plat::GetNetCtl().ReadDeviceList(text);
  if (error) {
    DB_TRACE(3, "Open %s failed,%s\n", "/proc/net/dev", std::strerror(error));
    return false;
  }
  std::string name;
  // On failure the cached name stays empty, so the next call searches again; an interface that
  // appears late is still found.
  if (!dbhost::FirstNetDevice(text, &name)) return false;
  s.device = name;
  return true;
}

// The offsets must match those that dtpPara_init reads: mode at 0, DHCP block at 4, fixed block at
// 20.
bool WriteEthRecord(const EthConfig& c) {
  uint8_t bytes[kEthRecord];
  StoreBe32(bytes, c.mode);
  std::memcpy(bytes + 4, c.dhcp, 16);
  std::memcpy(bytes + 20, c.fixed, 16);
  return plat::WriteFileAtomic(ConfigPath(kEthFile), bytes, sizeof bytes, kSettingsMode);
}

bool WritePriority(uint32_t word) {
  uint8_t bytes[4];
  StoreBe32(bytes, word);
  return plat::WriteFileAtomic(ConfigPath(kPriorityFile), bytes, sizeof bytes, kSettingsMode);
}

// A fixed block is accepted with an address other than 0.0.0.0 and a non-zero netmask of leading
// one bits.
bool FixedBlockValid(const uint8_t* block) {
  const uint32_t address = Word(block), mask = Word(block + 4);
  // mask & (0 - mask) isolates the lowest one bit, and adding it to a mask of leading ones carries
  // out of the 32 bits and leaves 0: 0xFFFFFF00 + 0x100 wraps to 0. With a gap the carry stops
  // there: 0xFF00FF00 + 0x100 = 0xFF010000, which is refused.
  return address != 0 && mask != 0 && ((mask & (0u - mask)) + mask) == 0;
}

// ---- the DHCP client

// Whether the client we started still runs; one that has ended is reaped and forgotten, so that
// its number, free again, is never signalled.
bool ChildRunning(State& s) {
  if (s.dhcp_child <= 0) return false;
  int status;
  // WNOHANG makes waitpid return 0 at once while the child runs. Its pid (just reaped) or -1 (no
  // such child) both mean there is nothing left to track.
  if (waitpid(s.dhcp_child, &status, WNOHANG) == 0) return true;
  s.dhcp_child = 0;
  return false;
}

void StartDhcp(State& s) {
  if (!DeviceName(s)) {
    DB_TRACE(3, "Can't get network name\n");
    return;
  }
  if (ChildRunning(s)) return;  // the client we started runs already
  // The sign goes up before the fork, so it is already set when the client begins to run; the
  // failure path below takes it down again.
  dtvNet_SetDhcpStartSign();
  const std::string program = s.dhcp_program.empty() ? plat::Path(kDhcpProgram) : s.dhcp_program;
  // execv wants writable, null-terminated strings. They are built before the fork so that the
  // child calls nothing but execv and _exit; in a process with several threads, allocating memory
  // after the fork could block on a lock that another thread held.
  std::vector<char> arg0(program.begin(), program.end()), arg1(s.device.begin(), s.device.end());
  arg0.push_back('\0');
  arg1.push_back('\0');
  char* const argv[] = {arg0.data(), arg1.data(), nullptr};
  DB_TRACE(13, "Ready to execute %s %s\n", arg0.data(), arg1.data());
  const pid_t child = fork();
  if (child == 0) {
    execv(argv[0], argv);
    // Reached only when execv fails. _exit skips the parent's exit handlers and stdio buffers,
    // which the child has inherited. The parent still counts this as a start; the next
    // ChildRunning call finds the child ended and forgets it.
    _exit(127);
  }
  if (child < 0) {
    DB_TRACE(3, "Can't start %s: %s\n", arg0.data(), std::strerror(errno));
    dtvNet_UnsetDhcpStartSign();
    return;
  }
  s.dhcp_child = child;
  DB_TRACE(13, "DHCP client pid=%d\n", static_cast<int>(child));
}

// Ends the client and waits for it, so that on return a new one can be started for the same
// interface. Without a child it still lowers the sign and removes the pid file.
void StopDhcp(State& s) {
  dtvNet_UnsetDhcpStartSign();
  if (s.dhcp_child > 0) {
    // The child is ours and not yet reaped, so its pid cannot belong to another process.
    DB_TRACE(13, "Wait dhcpcd(%d) exit\n", static_cast<int>(s.dhcp_child));
    kill(s.dhcp_child, SIGKILL);
    int status;
    // SIGKILL cannot be caught, so the wait ends; it is repeated only when a signal interrupts it.
    // Skipping it would leave a zombie.
    while (waitpid(s.dhcp_child, &status, 0) < 0 && errno == EINTR) {
    }
    s.dhcp_child = 0;
  }
  // A client ended by SIGKILL has no chance to remove its own pid file, so that is done here.
  const std::string pid_file = plat::DhcpClientPidFile(s.device);
  if (unlink(pid_file.c_str()) == 0) DB_TRACE(13, "delete %s!\n", pid_file.c_str());
}

// ---- the fixed address

// Sets address and netmask and brings the interface up; on a refusal the interface keeps what it
// had. 0 or -1.
int SetFixedAddress(const std::string& device, const uint8_t* block) {
  plat::NetCtl& net = plat::GetNetCtl();
  uint32_t old_address = 0, old_mask = 0;
  // The old values count only if both could be read; a rollback with just one of them would pair
  // an address with the wrong netmask.
  const bool had_address = net.GetAddress(device, &old_address) == 0 && net.GetNetmask(device, &old_mask) == 0;
  int error = net.SetAddress(device, Word(block));
  if (error) {
    DB_TRACE(3, "Cannot set IP address of interface '%s' to '%s':%s\n", device.c_str(), Dotted(block).c_str(),
             std::strerror(error));
    return -1;
  }
  DB_TRACE(13, "IP address of '%s' set to '%s'\n", device.c_str(), Dotted(block).c_str());
  error = net.SetNetmask(device, Word(block + 4));
  uint32_t flags = 0;
  if (!error) {
    error = net.GetFlags(device, &flags);
    if (error) DB_TRACE(3, "can't get flags\n");
  }
  // The up bit is added to the flags just read, so the others keep their values; an interface
  // already up is not written to.
  if (!error && !(flags & 1u /* IFF_UP */)) {
    error = net.SetFlags(device, flags | 1u);
    if (error) DB_TRACE(3, "can't set flags\n");
  }
  if (error) {
    DB_TRACE(3, "Cannot set netmask of '%s': %s\n", device.c_str(), std::strerror(error));
    // Changing the flags is the last step, so after any failure above only the address and the
    // netmask need to be put back.
    if (had_address) {
      net.SetAddress(device, old_address);
      net.SetNetmask(device, old_mask);
    }
    return -1;
  }
  return 0;
}

int AddDefaultGateway(const std::string& device, const uint8_t* gateway) {
  DB_TRACE(13, "Add default Gate:%d.%d.%d.%d\n", gateway[0], gateway[1], gateway[2], gateway[3]);
  std::string dotted = Dotted(gateway), dev = device;
  // INET_rinput takes writable char pointers, as a main function does. These strings own the text
  // and must outlive the call; the five words and a closing null fill args.
  std::string words[] = {"default", "gw", dotted, "dev", dev};
  char* args[6];
  for (int i = 0; i < 5; i++) args[i] = &words[i][0];
  args[5] = nullptr;
  return INET_rinput(1, 0, args) == 0 ? 0 : -1;
}

// The gateway appears only in the trace; the request itself says just "default". A caller
// replacing a route must therefore delete the old one before it adds the new one.
void DeleteDefaultGateway(const uint8_t* gateway) {
  DB_TRACE(13, "Del default Gate:%d.%d.%d.%d\n", gateway[0], gateway[1], gateway[2], gateway[3]);
  std::string word = "default";
  char* args[] = {&word[0], nullptr};
  INET_rinput(2, 0, args);
}

void LogBlock(const uint8_t* block) {
  DB_TRACE(3, "Fix ip illegal\n");
  DB_TRACE(3, "Ip:%d.%d.%d.%d\n", block[0], block[1], block[2], block[3]);
  DB_TRACE(3, "Mask:%d.%d.%d.%d\n", block[4], block[5], block[6], block[7]);
  DB_TRACE(3, "Gate:%d.%d.%d.%d\n", block[8], block[9], block[10], block[11]);
}

// Applies a fixed block to the device (address, netmask, up, default route): 0 or -1.
int StartFixIp(State& s, const uint8_t* block) {
  if (!DeviceName(s)) {
    DB_TRACE(3, "Error to get device name\n");
    return -1;
  }
  if (SetFixedAddress(s.device, block) != 0) return -1;
  if (Word(block + 8) != 0 && AddDefaultGateway(s.device, block + 8) != 0) return -1;
  return 0;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t max) {
  return plat::ReadWholeFile(path, out, max);
}

}  // namespace

namespace dbhost {

bool ParseDottedQuad(const char* text, uint32_t* address) {
  uint32_t value = 0;
  const char* p = text;
  for (int part = 0; part < 4; part++) {
    if (*p < '0' || *p > '9') return false;
    uint32_t n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + static_cast<uint32_t>(*p - '0');
      // Checked after each digit, so n never exceeds 2559 and cannot overflow however long the run
      // of digits is.
      if (++digits > 3 || n > 255) return false;
      p++;
    }
    value = value << 8 | n;
    if (part < 3) {
      if (*p != '.') return false;
      p++;
    }
  }
  if (*p != '\0') return false;
  *address = value;
  return true;
}

// Takes the text of /proc/net/dev, where an interface line has the form "  eth0: counters", and
// returns the name before the first colon. Loopback and PPP links are passed over, so the order of
// the lines decides among the rest. *name is untouched when none is found.
bool FirstNetDevice(const std::string& text, std::string* name) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;  // a header line
    size_t first = line.find_first_not_of(" \t");
    if (first >= colon) continue;
    std::string candidate = line.substr(first, colon - first);
    if (candidate == "lo") continue;
    if (candidate.compare(0, 3, "ppp") == 0) continue;
    if (candidate.size() > 30) candidate.resize(30);
    *name = candidate;
    return true;
  }
  return false;
}

// Fills pair with the first two usable nameserver lines in file order and returns how many there
// were, 0 to 2. Slots without a server stay 0.0.0.0.
int ParseResolver(const char* text, size_t size, uint8_t pair[8]) {
  std::memset(pair, 0, 8);
  int found = 0;
  size_t start = 0;
  while (start < size && found < 2) {
    size_t end = start;
    while (end < size && text[end] != '\n') end++;
    std::string line(text + start, end - start);
    start = end + 1;
    // The keyword takes indexes 0 to 9 and a separator index 10, so a line shorter than 11
    // characters has no room for an address. This also keeps the substr below within the line.
    if (line.compare(0, 10, "nameserver") != 0 || line.size() < 11) continue;
    size_t at = 11;  // the twelfth character
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
    size_t stop = at;
    while (stop < line.size() && line[stop] != ' ' && line[stop] != '\t' && line[stop] != '\r') stop++;
    uint32_t address;
    // A server that is not a plain IPv4 address, such as an IPv6 one, is passed over without using
    // up one of the two slots.
    if (!ParseDottedQuad(line.substr(at, stop - at).c_str(), &address)) {
      DB_TRACE(13, "ignore %s\n", line.c_str());
      continue;
    }
    StoreBe32(pair + 4 * found, address);
    found++;
  }
  return found;
}

// Writes address, netmask and gateway at offsets 0, 4 and 8, the same layout as the first 12 bytes
// of an EthConfig block. A key that is absent or has a malformed value leaves its four bytes zero.
void ParseLease(const char* text, size_t size, uint8_t block[12]) {
  std::memset(block, 0, 12);
  const std::string lease(text, size);
  static const char* const kKeys[] = {"IPADDR=", "NETMASK=", "GATEWAY="};
  for (int k = 0; k < 3; k++) {
    size_t at = lease.find(kKeys[k]);
    if (at == std::string::npos) continue;
    at += std::strlen(kKeys[k]);
    size_t stop = at;
    // The value ends at the first character that is neither a digit nor a dot, so a newline, a
    // quote or a comma closes it; of a comma-separated list the first entry is taken.
    while (stop < lease.size() && (std::isdigit(static_cast<unsigned char>(lease[stop])) || lease[stop] == '.'))
      stop++;
    uint32_t address;
    if (ParseDottedQuad(lease.substr(at, stop - at).c_str(), &address)) StoreBe32(block + 4 * k, address);
  }
}

}  // namespace dbhost

extern "C" {

void dtvNet_SetDhcpStartSign(void) { g_dhcp_sign.store(1); }
void dtvNet_UnsetDhcpStartSign(void) { g_dhcp_sign.store(0); }
int32_t dtvNet_GetDhcpStartSign(void) { return g_dhcp_sign.load(); }

// Loads both settings files, replacing an unusable one with defaults, and starts the network if
// the environment asks for it. Returns -1 only when a default file cannot be written; a missing
// interface or a failed network start is just traced. Once it has succeeded, further calls do
// nothing.
int32_t dtpPara_init(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  State& s = g_state;
  if (s.init_count > 0) {
    DB_TRACE(13, "Already init\n");
    return 0;
  }
  // These two outlive the reset of the state: without its pid a running client could no longer be
  // stopped or reaped, and the program path may have been set before the first init.
  const pid_t child = s.dhcp_child;
  const std::string program = s.dhcp_program;
  s = State{};
  s.dhcp_child = child;
  s.dhcp_program = program;
  if (!DeviceName(s)) DB_TRACE(3, "Can't Get network name!!!!!!\n");
  const std::string pid_file = plat::DhcpClientPidFile(s.device);
  if (unlink(pid_file.c_str()) == 0) DB_TRACE(13, "delete %s!\n", pid_file.c_str());
  DB_TRACE(13, "Network name is %s!\n", s.device.c_str());

  std::vector<uint8_t> bytes;
  // A file of any other length is treated like an unreadable one and overwritten with the default.
  if (ReadFileBytes(ConfigPath(kPriorityFile), bytes, 4) && bytes.size() == 4) {
    s.priority = plat::LoadBe32(bytes.data()) != 0 ? DTP_PARA_PRIORITY_PPP : DTP_PARA_PRIORITY_ETH;
  } else {
    DB_TRACE(3, "Failed to read config file %s\n", ConfigPath(kPriorityFile).c_str());
    if (!WritePriority(0)) {
      DB_TRACE(3, "Failed to create %s\n", ConfigPath(kPriorityFile).c_str());
      return -1;
    }
    s.priority = DTP_PARA_PRIORITY_ETH;
  }
  s.priority_valid = true;
  DB_TRACE(13, "Use %s first\n", s.priority ? "PPP" : "ETH");

  if (ReadFileBytes(ConfigPath(kEthFile), bytes, kEthRecord) && bytes.size() == kEthRecord) {
    s.eth.mode = plat::LoadBe32(bytes.data());
    std::memcpy(s.eth.dhcp, bytes.data() + 4, 16);
    std::memcpy(s.eth.fixed, bytes.data() + 20, 16);
  } else {
    s.eth = EthConfig{};
    if (!WriteEthRecord(s.eth)) {
      DB_TRACE(3, "Failed to create %s\n", ConfigPath(kEthFile).c_str());
      return -1;
    }
  }
  s.config_valid = true;
  DB_TRACE(13, "Use %s first\n", s.eth.mode ? "DHCP" : "Fix IP");

  const char* start = std::getenv("NETSTART");
  // An unset variable, or text that does not begin with a number, gives 0, and the interface is
  // then left alone.
  const long bootup = start ? std::strtol(start, nullptr, 10) : 0;
  DB_TRACE(13, "NETSTART:%s\n", start ? start : "");
  DB_TRACE(13, "bootup:%d\n", static_cast<int>(bootup));
  if (bootup != 0 && s.priority == DTP_PARA_PRIORITY_ETH) {
    if (s.eth.mode)
      StartDhcp(s);
    else if (StartFixIp(s, s.eth.fixed) == 0)
      DB_TRACE(13, "Succeed to start FIX IP\n");
    else
      DB_TRACE(3, "Failed to start FIX IP\n");
  }
  s.init_count++;
  return 0;
}

int32_t dtpPara_finit(void) {
  DB_TRACE(13, "finit\n");
  return 0;
}

int32_t dtpPara_GetPriority(uint32_t* priority) {
  if (!priority) {
    DB_TRACE(3, "Illegal parameter\n");
    return -2;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.priority_valid) {
    DB_TRACE(3, "priority is not valid\n");
    return -1;
  }
  *priority = g_state.priority;
  return 0;
}

// The file is written first, so a failed write leaves the priority in memory as it was. The file
// keeps the caller's word while memory holds one of the two constants; both agree after a reload,
// because dtpPara_init reads any non-zero word as PPP. The running connection is not switched.
int32_t dtpPara_SetPriority(const uint32_t* priority) {
  if (!priority) {
    DB_TRACE(3, "Illegal parameter\n");
    return -2;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!WritePriority(*priority)) {
    DB_TRACE(3, "Failed to create %s\n", ConfigPath(kPriorityFile).c_str());
    return -1;
  }
  g_state.priority_valid = true;
  g_state.priority = *priority != 0 ? DTP_PARA_PRIORITY_PPP : DTP_PARA_PRIORITY_ETH;
  return 0;
}

int32_t dtpPara_GetNetDevName(char* buffer, uint32_t size) {
  if (!buffer || size == 0) {
    DB_TRACE(3, "Error:wrong parameter\n");
    return -2;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_state.device.empty()) {
    DB_TRACE(13, "Not find dev name yet\n");
    if (!DeviceName(g_state)) {
      DB_TRACE(3, "Can't Get network name!!!!!!\n");
      return -1;
    }
  }
  // A name that does not fit is cut and still terminated: with size 4, "eth0" becomes "eth".
  const size_t n = std::min<size_t>(g_state.device.size(), size - 1);
  std::memcpy(buffer, g_state.device.data(), n);
  buffer[n] = '\0';
  return 0;
}

int32_t dtpPara_GetPriEthType(uint32_t* mode, uint8_t block[16]) {
  if (!mode || !block) {
    DB_TRACE(3, "Illegal parameter\n");
    return -2;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.config_valid) {
    DB_TRACE(3, "eth config is not valid\n");
    return -1;
  }
  *mode = g_state.eth.mode;
  // Returns the stored block of the configured mode; under DHCP that is what was last saved, not
  // the current lease, which dtpPara_GetEthPara reads.
  std::memcpy(block, g_state.eth.mode ? g_state.eth.dhcp : g_state.eth.fixed, 16);
  return 0;
}

// Here *mode is the caller's question, not the configured mode: fixed returns the stored block,
// DHCP the addresses of the live lease.
int32_t dtpPara_GetEthPara(const uint32_t* mode, uint8_t block[16]) {
  if (!mode || !block) {
    DB_TRACE(3, "Illegal parameter\n");
    return -2;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  State& s = g_state;
  if (!s.config_valid) return -1;
  std::memset(block, 0, 16);
  if (*mode != DTP_PARA_MODE_DHCP) {
    std::memcpy(block, s.eth.fixed, 16);
    return 0;
  }
  if (!DeviceName(s)) {
    DB_TRACE(3, "Failed to get dev name\n");
    return -1;
  }
  std::string lease;
  const int error = plat::GetNetCtl().ReadDhcpLease(s.device, lease);
  // No client running counts as success with an all-zero block, and so does an unreadable lease
  // below. Callers have to look at the address, not just at the result.
  if (error == ESRCH) {
    DB_TRACE(13, "dhcpcd is not running yet");
    return 0;
  }
  DB_TRACE(13, s.device == "usb0" ? "dhcpcd-usb0 is running\n" : "dhcpcd-eth0 is running\n");
  if (error) {
    DB_TRACE(3, "Failed to read the lease of %s: %s\n", s.device.c_str(), std::strerror(error));
    return 0;
  }
  dbhost::ParseLease(lease.data(), lease.size(), block);
  return 0;
}

// Switches the running configuration in an order that puts the steps able to refuse first: check
// the block, set the fixed address, write the file. Only then are the old route and client removed
// and the new ones started, and s.eth is replaced last.
int32_t dtpPara_SetPriEthType(const uint32_t* mode, const uint8_t block[16]) {
  if (!mode || !block) {
    DB_TRACE(3, "Illegal parameter\n");
    return -2;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  State& s = g_state;
  if (s.init_count == 0) {
    DB_TRACE(3, "Para not inited yet\n");
    return -1;
  }
  EthConfig next;  // the record holds the new mode and its block only
  next.mode = *mode;
  if (*mode == DTP_PARA_MODE_DHCP) {
    std::memcpy(next.dhcp, block, 16);
  } else {
    if (!FixedBlockValid(block)) {
      LogBlock(block);
      return -1;  // nothing changes: not the file, the record nor the running configuration
    }
    std::memcpy(next.fixed, block, 16);
  }
  // A copy, since the rollback and the removal of the old route both need the previous values.
  const EthConfig old = s.eth;
  const bool old_fixed_route = old.mode == DTP_PARA_MODE_FIXED && Word(old.fixed + 8) != 0;
  // A fixed address goes on first: refused, it leaves everything as it was.
  if (*mode == DTP_PARA_MODE_FIXED) {
    if (!DeviceName(s)) {
      DB_TRACE(3, "Error to get device name\n");
      return -1;
    }
    if (SetFixedAddress(s.device, next.fixed) != 0) return -1;
  }
  if (!WriteEthRecord(next)) {
    DB_TRACE(3, "Failed to create %s\n", ConfigPath(kEthFile).c_str());
    // The old route and the DHCP client have not been removed yet, so between two fixed
    // configurations only the old address and netmask have to be set again.
    if (*mode == DTP_PARA_MODE_FIXED && old.mode == DTP_PARA_MODE_FIXED) SetFixedAddress(s.device, old.fixed);
    return -1;
  }
  // Undo the old configuration.
  if (old_fixed_route) DeleteDefaultGateway(old.fixed + 8);
  // Also done when going from DHCP to DHCP. Otherwise StartDhcp would find the old client running
  // and return without starting a fresh one.
  if (old.mode != DTP_PARA_MODE_FIXED) StopDhcp(s);
  // Apply the new one.
  if (*mode != DTP_PARA_MODE_FIXED)
    StartDhcp(s);
  else if (Word(next.fixed + 8) != 0)
    AddDefaultGateway(s.device, next.fixed + 8);
  s.eth = next;
  s.config_valid = true;
  return 0;
}

// Replaces the whole resolver file, so any other lines in it are lost. Both entries are written
// even when one is 0.0.0.0. g_state is not involved, hence no lock.
int32_t dtpPara_SetDNS(const uint8_t pair[8]) {
  if (!pair) {
    DB_TRACE(3, "NULL pointer\n");
    return -2;
  }
  // Each line needs at most 10 + 1 + 15 + 1 = 27 characters, so two lines and the terminator take
  // 55 and n is the full length.
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%s %s\n%s %s\n", "nameserver", Dotted(pair).c_str(), "nameserver",
                              Dotted(pair + 4).c_str());
  const std::string path = plat::Path(kResolver);
  if (!plat::WriteFileAtomic(path, text, static_cast<size_t>(n), kResolverMode)) {
    DB_TRACE(3, "Failed to open %s\n", path.c_str());
    return -1;
  }
  return 0;
}

int32_t dtpPara_GetDNS(uint8_t pair[8]) {
  if (!pair) {
    DB_TRACE(3, "NULL pointer\n");
    return -2;
  }
  const std::string path = plat::Path(kResolver);
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes, 1u << 16)) {
    DB_TRACE(3, "Failed to open %s\n", path.c_str());
    return -1;
  }
  // The number of servers found is not passed on: a readable file without any gives 0 and a pair
  // of zeros.
  dbhost::ParseResolver(reinterpret_cast<const char*>(bytes.data()), bytes.size(), pair);
  return 0;
}

int32_t dtpPara_GetPPPArg(void) {
  DB_TRACE(13, "GetPPPArg\n");
  return 0;
}

int32_t dtpPara_SetPPPArg(void) {
  DB_TRACE(13, "SetPPPArg\n");
  return 0;
}

// Ends the client and returns to the state before dtpPara_init, so the next init reads the files
// again; dtpPara_finit does not do this. The settings files and the interface's address stay as
// they are, and the program path is kept.
void dtpPara_Reset(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_state.dhcp_child > 0) StopDhcp(g_state);
  const std::string program = g_state.dhcp_program;
  g_state = State{};
  g_state.dhcp_program = program;
  g_dhcp_sign.store(0);
}

// Takes effect at the next start of a client; a running one is not touched. A null or empty path
// selects the default program again.
void dtpPara_SetDhcpProgram(const char* path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state.dhcp_program = path ? path : "";
}

// Returns the recorded pid, or 0 for none, without checking the process, so the pid of a client
// that has ended is reported until ChildRunning or StopDhcp clears it.
int32_t dtpPara_DhcpChild(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.dhcp_child;
}

}  // extern "C"
