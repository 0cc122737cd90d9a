// dbgsrv: the debug command server, in its safe form (see dbgsrv.h).
#include "dbgsrv/dbgsrv.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "busctl.h"
#include "kshim/control.h"
#include "kshim/devcall.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "screenout/screenout.h"
#include "sim/regbus.h"

namespace dbgsrv {

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void PutLe(uint8_t* p, uint32_t v, unsigned width) {
  for (unsigned i = 0; i < width; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe(const uint8_t* p, unsigned width) {
  uint32_t v = 0;
  for (unsigned i = 0; i < width; i++) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The settle delay of the register writes: 64 instruction times.
void Settle() {
  for (int i = 0; i < 64; i++) __asm__ __volatile__("" ::: "memory");
}

speed_t SpeedOf(uint32_t baud) {
  switch (baud) {
    case 9600: return B9600;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

// Raw bytes both ways at `baud` (other speeds keep the port's); size and parity stay as they were.
void set_serial(int fd, uint32_t baud) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return;
  t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE);
  t.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL | IXON | IXANY | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | CRDLY | TABDLY);
  t.c_cc[VTIME] = 0;
  if (const speed_t speed = SpeedOf(baud)) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  }
  tcsetattr(fd, TCSANOW, &t);
  tcflush(fd, TCIOFLUSH);
}

// The serial ports of the board, resolved under the run root as the set's other serial users do.
std::string UartPath(unsigned port) { return plat::Path("/dev/ttyS" + std::to_string(port)); }

// A connection that has not given the token this long after it came is closed; at most this many
// connections are served at once (a further one is closed as it comes).
constexpr int64_t kTokenWaitMs = 5000;
constexpr size_t kMaxClients = 8;

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Loopback(const char* address) {
  struct in_addr a;
  return inet_pton(AF_INET, address, &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// What the device pass-through may reach: a node, a request and its argument's length. Only
// requests whose argument is plain data, and that neither block nor change the picture, are
// listed: an argument holding addresses would let a client steer the driver's memory accesses.
// Each node comes with the driver behind it, which the program loads at start.
struct Passage {
  const char* node;
  const char* (*driver)();
  uint32_t request;
  uint32_t length;
};
const Passage kPassages[] = {
    {DISP_DEVICE, kshim_module_screenout, DISP_GET_HDMI_MUTE, 4},
};

bool PassageNode(const char* node) {
  for (const Passage& p : kPassages)
    if (std::strcmp(p.node, node) == 0) return true;
  return false;
}

}  // namespace

// An I2C node of the board and the offset of its bus's line control block in window B.
struct I2cPort {
  int fd = -1;
  uint32_t lines = 0x7100;
};

struct Server::State {
  Options options;
  I2cPort ports[3];  // the default node, then the nodes of -addr0 and -addr1
  int bus_selected = -1;
  uint32_t curi2creg = 0x7100;
  int reg_fd = -1;
  uint8_t* window_a = nullptr;
  uint8_t* window_b = nullptr;
  unsigned reverse = 3;
  unsigned reverse2 = 2;
  int listener = -1;
  int stop_pipe[2] = {-1, -1};
  std::string token;
  int uarts[4] = {-1, -1, -1, -1};  // /dev/ttyS0-3 as the serial commands opened them
  struct Device {
    int fd;
    std::string node;
  };
  std::vector<Device> devices;  // opened by the pass-through, the only descriptors it serves

  // Address of [address, address + span) inside window A or B, or null.
  uint8_t* At(uint32_t address, uint64_t span) const {
    if (window_a && address >= DBGSRV_WINDOW_A && address - DBGSRV_WINDOW_A + span <= DBGSRV_WINDOW_SIZE)
      return window_a + (address - DBGSRV_WINDOW_A);
    if (window_b && address >= DBGSRV_WINDOW_B && address - DBGSRV_WINDOW_B + span <= DBGSRV_WINDOW_SIZE)
      return window_b + (address - DBGSRV_WINDOW_B);
    return nullptr;
  }
  uint8_t* Refused(uint32_t address) const {
    std::fprintf(stderr, "dbgserver: memory map error: %x\n", address);
    return nullptr;
  }
  // Byte of a window by the byte-lane rule; `base` is the window address of `address`.
  uint8_t* Lane(uint8_t* at, uint32_t address) const {
    return at + (static_cast<int64_t>(address ^ reverse) - static_cast<int64_t>(address));
  }
  uint8_t ReadByte(uint8_t* at, uint32_t address) const { return sim::Read8(Lane(at, address)); }
  void WriteByte(uint8_t* at, uint32_t address, uint8_t v) const { sim::Write8(Lane(at, address), v); }

  using Handler = bool (State::*)(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen);
  bool cmd_get_version(const uint8_t*, uint32_t, uint8_t* r, uint32_t* rlen) {
    r[0] = 0x03;
    r[1] = 0x00;
    *rlen = 2;
    return true;
  }
  bool cmd_rd_hd_reg(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 8) return false;
    const uint32_t base = Le32(p), count = Le32(p + 4);
    if (count > DBGSRV_BUFFER || n < 8 + count) return false;
    uint8_t* at = At(base, 256);
    if (!at) return Refused(base);
    for (uint32_t i = 0; i < count; i++) r[i] = ReadByte(at + p[8 + i], base + p[8 + i]);
    *rlen = count;
    return true;
  }
  bool cmd_wr_hd_reg(const uint8_t* p, uint32_t n, uint8_t*, uint32_t*) {
    if (n < 8) return false;
    const uint32_t base = Le32(p), count = Le32(p + 4);
    if (count > DBGSRV_BUFFER / 2 || n < 8 + 2 * count) return false;
    uint8_t* at = At(base, 256);
    if (!at) return Refused(base);
    for (uint32_t i = 0; i < count; i++) {
      WriteByte(at + p[8 + i], base + p[8 + i], p[8 + count + i]);
      Settle();
    }
    return true;
  }
  bool cmd_rd_hd_bulk(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 8) return false;
    const uint32_t address = Le32(p), count = Le32(p + 4);
    if (count > DBGSRV_BUFFER) return false;
    uint8_t* at = At(address, count);
    if (!at) return Refused(address & ~0xFFFu);
    for (uint32_t i = 0; i < count; i++) r[i] = ReadByte(at + i, address + i);
    *rlen = count;
    return true;
  }
  bool cmd_wr_hd_bulk(const uint8_t* p, uint32_t n, uint8_t*, uint32_t*) {
    if (n < 8) return false;
    const uint32_t address = Le32(p), count = Le32(p + 4);
    if (count > n - 8) return false;
    uint8_t* at = At(address, count);
    if (!at) return Refused(address & ~0xFFFu);
    for (uint32_t i = 0; i < count; i++) {
      WriteByte(at + i, address + i, p[8 + i]);
      Settle();
    }
    return true;
  }
  bool cmd_rd_hd_port(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 8) return false;
    const uint32_t address = Le32(p), count = Le32(p + 4);
    if (count > DBGSRV_BUFFER) return false;
    uint8_t* at = At(address, 1);
    if (!at) return Refused(address & ~0xFFFu);
    for (uint32_t i = 0; i < count; i++) r[i] = ReadByte(at, address);
    *rlen = count;
    return true;
  }
  bool cmd_wr_hd_port(const uint8_t* p, uint32_t n, uint8_t*, uint32_t*) {
    if (n < 8) return false;
    const uint32_t address = Le32(p), count = Le32(p + 4);
    if (count > n - 8) return false;
    uint8_t* at = At(address, 1);
    if (!at) return Refused(address & ~0xFFFu);
    for (uint32_t i = 0; i < count; i++) WriteByte(at, address, p[8 + i]);
    return true;
  }
  bool cmd_rd_hd_idxpt(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 12) return false;
    const uint32_t index = Le32(p), data = Le32(p + 4), count = Le32(p + 8);
    if (count > n - 12) return false;
    uint8_t *ai = At(index, 1), *ad = At(data, 1);
    if (!ai) return Refused(index & ~0xFFFu);
    if (!ad) return Refused(data & ~0xFFFu);
    for (uint32_t i = 0; i < count; i++) {
      WriteByte(ai, index, p[12 + i]);
      Settle();
      r[i] = ReadByte(ad, data);
      Settle();
    }
    *rlen = count;
    return true;
  }
  bool cmd_wr_hd_idxpt(const uint8_t* p, uint32_t n, uint8_t*, uint32_t*) {
    if (n < 12) return false;
    const uint32_t index = Le32(p), data = Le32(p + 4), count = Le32(p + 8);
    if (count > (n - 12) / 2) return false;
    uint8_t *ai = At(index, 1), *ad = At(data, 1);
    if (!ai) return Refused(index & ~0xFFFu);
    if (!ad) return Refused(data & ~0xFFFu);
    for (uint32_t i = 0; i < count; i++) {
      WriteByte(ai, index, p[12 + i]);
      WriteByte(ad, data, p[12 + count + i]);
    }
    return true;
  }
  bool cmd_rd_hd_bulk_2(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 12) return false;
    const unsigned width = p[0];
    const uint32_t address = Le32(p + 4), count = Le32(p + 8);
    const uint64_t bytes = static_cast<uint64_t>(count) * width;
    if (bytes > DBGSRV_BUFFER) return false;
    uint8_t* at = At(address, bytes);
    if (!at) return Refused(address & ~0xFFFu);
    for (uint32_t i = 0; i < count; i++) {
      if (width == 2) {
        const uint32_t a = address + 2 * i;
        PutLe(r + 2 * i, sim::Read16(at + 2 * i + (static_cast<int64_t>(a ^ reverse2) - static_cast<int64_t>(a))), 2);
      } else if (width == 4) {
        PutLe(r + 4 * i, sim::Read32(at + 4 * i), 4);
      }
    }
    if (width != 2 && width != 4)
      for (uint64_t i = 0; i < bytes; i++) r[i] = ReadByte(at + i, address + static_cast<uint32_t>(i));
    *rlen = static_cast<uint32_t>(bytes);
    return true;
  }
  bool cmd_wr_hd_bulk_2(const uint8_t* p, uint32_t n, uint8_t*, uint32_t*) {
    if (n < 12) return false;
    const unsigned width = p[0];
    const uint32_t address = Le32(p + 4), count = Le32(p + 8);
    const uint64_t bytes = static_cast<uint64_t>(count) * width;
    if (bytes > n - 12) return false;
    uint8_t* at = At(address, bytes);
    if (!at) return Refused(address & ~0xFFFu);
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t* v = p + 12 + i * width;
      if (width == 1) WriteByte(at + i, address + i, v[0]);
      else if (width == 2) {
        const uint32_t a = address + 2 * i;
        sim::Write16(at + 2 * i + (static_cast<int64_t>(a ^ reverse2) - static_cast<int64_t>(a)), static_cast<uint16_t>(GetLe(v, 2)));
      } else if (width == 4) {
        sim::Write32(at + 4 * i, GetLe(v, 4));
      } else {
        continue;
      }
      Settle();
    }
    return true;
  }
  bool cmd_endian(const uint8_t* p, uint32_t n, uint8_t*, uint32_t*) {
    if (n < 1) return false;
    reverse = p[0] == 0 ? 3 : 0;
    reverse2 = p[0] == 0 ? 2 : 0;
    return true;
  }
  bool cmd_rw_hd_set(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 12) return false;
    const uint32_t a = Le32(p), b = Le32(p + 4), c = Le32(p + 8);
    if (c > DBGSRV_BUFFER || a > DBGSRV_BUFFER || b > DBGSRV_BUFFER) return false;
    const uint64_t head = 12 + 4ull * a + 2ull * b;
    if (head > n) return false;
    const uint8_t* offsets = p + 12 + 4 * a;
    const uint8_t* ops = offsets + b;
    const uint8_t* values = p + head;
    const uint32_t nvalues = n - static_cast<uint32_t>(head);
    std::memset(r, 0, c);
    uint32_t vi = 0, out = 0;
    uint8_t* at = nullptr;
    uint32_t base = 0;
    bool have_base = false;
    for (uint32_t i = 0; i < b; i++) {
      if (offsets[i] == 0xFF && ops[i] == 1) {
        if (vi >= nvalues) return false;
        const uint8_t mask = values[vi++];
        int found = -1;
        for (uint32_t k = 0; a >= 2 && k <= a - 2 && k < 8; k++)
          if ((1u << k) == mask) {
            found = static_cast<int>(k);
            break;
          }
        if (found < 0) {
          std::fprintf(stderr, "in dbg_rd_reg_set,base address index not found\n");
          return false;
        }
        const uint32_t next = Le32(p + 12 + 4 * (found + 1));
        if (!have_base || next != base) {
          at = At(next, 256);
          if (!at) return Refused(next);
          base = next;
          have_base = true;
        }
        continue;
      }
      if (!have_base) continue;
      if (ops[i] == 0) {
        if (out < c) r[out] = ReadByte(at + offsets[i], base + offsets[i]);
        out++;
      } else {
        if (vi >= nvalues) return false;
        WriteByte(at + offsets[i], base + offsets[i], values[vi++]);
      }
    }
    *rlen = c;
    return true;
  }


  // --- I2C ---

  // The port record of an 8-bit slave address: its own node when it has one, else the default.
  const I2cPort& get_i2c_fd(uint8_t slave) const {
    for (int k = 0; k < 2; k++)
      if (options.i2c_addr[k] == slave && ports[k + 1].fd >= 0) return ports[k + 1];
    return ports[0];
  }
  // The bus interface serving the slave (0 or 1), or -1.
  int BusOf(uint8_t slave) const {
    for (int k = 0; k < 2; k++)
      if (options.bus_addr[k] != 0 && options.bus_addr[k] == slave) return k;
    return -1;
  }
  // Selects the bus interface in window A; false when the window is absent.
  bool SelectBus(int bus) {
    if (!window_a) return false;
    if (bus != bus_selected) {
      uint8_t* word = window_a + 0x100;
      const uint32_t v = sim::Read32(word);
      sim::Write32(word, bus ? v | 1u : v & ~1u);
      bus_selected = bus;
    }
    return true;
  }
  uint8_t BusRead(uint8_t offset) const { return ReadByte(window_a + offset, DBGSRV_WINDOW_A + offset); }
  void BusWrite(uint8_t offset, uint8_t v) const {
    WriteByte(window_a + offset, DBGSRV_WINDOW_A + offset, offset == 0xFE ? 0xFF : v);
  }

  // Sets the slave on the port's node; prints and fails as the set's tool does.
  static bool SetSlave(const I2cPort& port, uint8_t slave) {
    const int r = port.fd < 0 ? -EBADF : DevIoctl(port.fd, I2C_SET_SLAVE, static_cast<unsigned long>(slave >> 1));
    if (r < 0) std::fprintf(stderr, "dbgserver: set slave address error, return=%d, slave_addr=%x\n", r, slave);
    return r >= 0;
  }
  static int Transfer(const I2cPort& port, unsigned long code, uint8_t slave, const uint8_t* sub, uint8_t sub_length,
                      uint8_t* data, uint32_t length) {
    I2cTransfer t;
    t.address = static_cast<uint8_t>(slave >> 1);
    t.subLength = sub_length;
    t.sub = sub;
    t.dataLength = length;
    t.data = data;
    return DevIoctl(port.fd, code, &t);
  }

  // 0x0A slave, L, n (at 2), n x L sub-addresses (at 6) -> status, n bytes
  // 0x0B the same, then n values -> status
  bool I2cRegisters(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen, bool write) {
    if (n < 6) return false;
    const uint8_t slave = p[0], L = p[1];
    const uint32_t count = Le32(p + 2);
    if (count > DBGSRV_BUFFER - 1) return false;
    const uint64_t need = 6 + static_cast<uint64_t>(count) * L + (write ? count : 0);
    if (need > n) return false;
    const uint8_t* subs = p + 6;
    const uint8_t* values = subs + static_cast<size_t>(count) * L;
    std::memset(r, 0, 1 + static_cast<size_t>(count));
    bool ok = true;
    const int bus = BusOf(slave);
    if (bus >= 0) {
      ok = SelectBus(bus);
      for (uint32_t i = 0; ok && L == 1 && i < count; i++) {
        if (write) BusWrite(subs[i], values[i]);
        else r[1 + i] = BusRead(subs[i]);
      }
    } else {
      const I2cPort& port = get_i2c_fd(slave);
      ok = SetSlave(port, slave);
      for (uint32_t i = 0; ok && i < count; i++) {
        uint8_t v = write ? values[i] : 0;
        const int rc = Transfer(port, write ? I2C_DWRITE : I2C_DREAD, slave, subs + static_cast<size_t>(i) * L, L, &v, 1);
        if (rc < 0) {
          if (!write) std::fprintf(stderr, "dbgserver: read i2c reg data error, return=%d, slave_addr=%x\n", rc, slave);
          ok = false;
        } else if (!write) {
          r[1 + i] = v;
        }
      }
    }
    r[0] = ok ? 0x00 : 0xFF;
    *rlen = write ? 1 : 1 + count;
    return true;
  }
  bool cmd_rd_i2c_reg(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) { return I2cRegisters(p, n, r, rlen, false); }
  bool cmd_wr_i2c_reg(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) { return I2cRegisters(p, n, r, rlen, true); }

  // 0x0C slave, L, n (at 2), reserved, L sub-address bytes (at 7) -> status, n bytes
  // 0x0D the same, then n data bytes -> status
  bool I2cBlock(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen, bool write) {
    if (n < 7) return false;
    const uint8_t slave = p[0], L = p[1];
    const uint32_t count = Le32(p + 2);
    if (count > DBGSRV_BUFFER - 1) return false;
    if (7 + static_cast<uint64_t>(L) + (write ? count : 0) > n) return false;
    const uint8_t* sub = p + 7;
    const uint8_t* data = sub + L;
    std::memset(r, 0, 1 + static_cast<size_t>(count));
    bool ok = true;
    const int bus = BusOf(slave);
    if (bus >= 0) {
      ok = SelectBus(bus);
      for (uint32_t i = 0; ok && L == 1 && i < count; i++) {
        if (write) BusWrite(sub[0], data[i]);
        else r[1 + i] = BusRead(sub[0]);
      }
    } else {
      const I2cPort& port = get_i2c_fd(slave);
      ok = SetSlave(port, slave);
      if (ok) {
        const int rc = write ? Transfer(port, I2C_DWRITE, slave, sub, L, const_cast<uint8_t*>(data), count)
                             : Transfer(port, I2C_DREAD, slave, sub, L, r + 1, count);
        if (rc < 0 && write) std::printf("dbgserver: write i2c data error, return=%d, slave_addr=%x\n", rc, slave);
        ok = rc >= 0;
      }
    }
    r[0] = ok ? 0x00 : 0xFF;
    *rlen = write ? 1 : 1 + count;
    return true;
  }
  bool cmd_rd_i2c(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) { return I2cBlock(p, n, r, rlen, false); }
  bool cmd_wr_i2c(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) { return I2cBlock(p, n, r, rlen, true); }

  // 0x0E slave, index register, data register, n (at 3), n index bytes (at 7) -> status, n bytes
  // 0x0F the same, then n data bytes -> status
  bool I2cIndexPort(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen, bool write) {
    if (n < 7) return false;
    const uint8_t slave = p[0];
    const uint8_t index_reg = p[1], data_reg = p[2];
    const uint32_t count = Le32(p + 3);
    if (count > DBGSRV_BUFFER - 1) return false;
    if (7 + static_cast<uint64_t>(count) * (write ? 2 : 1) > n) return false;
    const uint8_t* index = p + 7;
    const uint8_t* data = index + count;
    std::memset(r, 0, 1 + static_cast<size_t>(count));
    bool ok = true;
    const int bus = BusOf(slave);
    if (bus >= 0) {
      ok = SelectBus(bus);
      for (uint32_t i = 0; ok && i < count; i++) {
        BusWrite(index_reg, index[i]);
        if (write) BusWrite(data_reg, data[i]);
        else r[1 + i] = BusRead(data_reg);
      }
    } else {
      const I2cPort& port = get_i2c_fd(slave);
      ok = SetSlave(port, slave);
      for (uint32_t i = 0; ok && i < count; i++) {
        uint8_t v = index[i];
        ok = Transfer(port, I2C_DWRITE, slave, &index_reg, 1, &v, 1) >= 0;
        if (!ok) break;
        v = write ? data[i] : 0;
        ok = Transfer(port, write ? I2C_DWRITE : I2C_DREAD, slave, &data_reg, 1, &v, 1) >= 0;
        if (ok && !write) r[1 + i] = v;
      }
    }
    r[0] = ok ? 0x00 : 0xFF;
    *rlen = write ? 1 : 1 + count;
    return true;
  }
  bool cmd_rd_i2c_idxpt(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) { return I2cIndexPort(p, n, r, rlen, false); }
  bool cmd_wr_i2c_idxpt(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) { return I2cIndexPort(p, n, r, rlen, true); }

  // --- the I2C lines by hand: the line control register of the chosen bus (window B) ---
  // bit 0 software control, 1 SCL driven, 2 SDA driven, 3 SCL as it is, 4 SDA as it is

  uint8_t* LineRegister() const { return window_b ? window_b + curi2creg + 0x14 : nullptr; }
  // Drives a line and waits until it shows the level (at most 100000 reads); false when it never does.
  bool DriveLine(uint8_t drive, uint8_t sense, bool level, int settles) {
    uint8_t* reg = LineRegister();
    const uint8_t v = static_cast<uint8_t>(sim::Read8(reg) & 0x07);
    sim::Write8(reg, static_cast<uint8_t>(level ? v | drive : v & ~drive));
    for (int i = 0; i < 100000; i++) {
      if (((sim::Read8(reg) & sense) != 0) == level) {
        for (int k = 0; k < settles; k++) Settle();
        return true;
      }
    }
    return false;
  }
  bool kdI2CSCL(bool level) { return DriveLine(0x02, 0x08, level, 3); }
  bool kdI2CSDA(bool level) { return DriveLine(0x04, 0x10, level, 1); }
  bool kdI2CReadSCL() const { return (sim::Read8(LineRegister()) & 0x08) != 0; }
  bool kdI2CReadSDA() const { return (sim::Read8(LineRegister()) & 0x10) != 0; }
  void Clock() {
    kdI2CSCL(true);
    kdI2CSCL(false);
  }

  int dbg_i2c_start(uint8_t address) {
    uint8_t* reg = LineRegister();
    sim::Write8(reg, static_cast<uint8_t>((sim::Read8(reg) & 0x07) | 0x01));
    kdI2CSDA(true);
    kdI2CSCL(true);
    kdI2CSDA(false);
    kdI2CSCL(false);
    for (int bit = 7; bit >= 0; bit--) {
      kdI2CSDA(((address >> bit) & 1) != 0);
      Clock();
    }
    // The acknowledge clock, with SDA let go so that the slave can pull it down.
    kdI2CSDA(true);
    kdI2CSCL(true);
    if (!kdI2CReadSCL()) return 0;
    const bool acked = !kdI2CReadSDA();
    kdI2CSCL(false);
    return acked ? 1 : 0;
  }
  uint8_t dbg_i2c_readbyte(bool acknowledge_first) {
    if (acknowledge_first) {
      kdI2CSDA(false);
      Clock();
    }
    kdI2CSDA(true);  // let go of SDA: the slave drives the bits
    uint8_t v = 0;
    for (int bit = 0; bit < 8; bit++) {
      kdI2CSCL(true);
      v = static_cast<uint8_t>(v << 1 | (kdI2CReadSDA() ? 1 : 0));
      kdI2CSCL(false);
    }
    return v;
  }
  void dbg_i2c_sendnak() {
    kdI2CSDA(true);
    Clock();
  }
  void dbg_i2c_sendstop() {
    kdI2CSDA(false);
    kdI2CSCL(true);
    kdI2CSDA(true);
    uint8_t* reg = LineRegister();
    sim::Write8(reg, static_cast<uint8_t>(sim::Read8(reg) & 0x06));
  }

  bool cmd_i2c_start(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 1) return false;
    curi2creg = get_i2c_fd(static_cast<uint8_t>(p[0] & 0xFE)).lines;
    r[0] = window_b ? static_cast<uint8_t>(dbg_i2c_start(p[0])) : 0;
    *rlen = 1;
    return true;
  }
  bool cmd_i2c_readbyte(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 1) return false;
    r[0] = window_b ? dbg_i2c_readbyte(p[0] != 0) : 0;
    *rlen = 1;
    return true;
  }
  bool cmd_i2c_sendnak(const uint8_t*, uint32_t, uint8_t*, uint32_t*) {
    if (window_b) dbg_i2c_sendnak();
    return true;
  }
  bool cmd_i2c_sendstop(const uint8_t*, uint32_t, uint8_t*, uint32_t*) {
    if (window_b) dbg_i2c_sendstop();
    return true;
  }

  // --- the board's serial ports ---

  bool dbg_uart_open(uint8_t port, uint32_t baud) {
    if (port >= 4) return false;
    if (uarts[port] < 0) {
      const std::string name = "/dev/ttyS" + std::to_string(port);
      const int fd = open(UartPath(port).c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        std::fprintf(stderr, "open %s failed\n", name.c_str());
        return false;
      }
      std::fprintf(stderr, "open %s successed[%d]\r\n", name.c_str(), fd);
      uarts[port] = fd;
    }
    set_serial(uarts[port], baud);
    return true;
  }
  bool cmd_uart_open(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 5) return false;
    r[0] = dbg_uart_open(p[0], Le32(p + 1)) ? 0x00 : 0xFF;
    *rlen = 1;
    return true;
  }
  // One read of up to the count asked, at most what the reply can carry.
  bool cmd_uart_read(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 5) return false;
    const uint32_t want = std::min<uint32_t>(Le32(p + 1), DBGSRV_BUFFER - 4);
    uint32_t count = 0;
    if (p[0] < 4 && uarts[p[0]] >= 0 && want > 0) {
      const ssize_t got = read(uarts[p[0]], r + 4, want);
      if (got > 0) count = static_cast<uint32_t>(got);
    }
    PutLe(r, count, 4);
    *rlen = 4 + count;
    return true;
  }
  bool cmd_uart_write(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 5) return false;
    const uint32_t count = Le32(p + 1);
    if (count > n - 5) return false;
    uint32_t done = 0;
    if (p[0] < 4 && uarts[p[0]] >= 0 && count > 0) {
      const ssize_t w = write(uarts[p[0]], p + 5, count);
      if (w > 0) done = static_cast<uint32_t>(w);
    }
    PutLe(r, done, 4);
    *rlen = 4;
    return true;
  }
  bool cmd_uart_close(const uint8_t* p, uint32_t n, uint8_t*, uint32_t*) {
    if (n < 1) return false;
    if (p[0] < 4 && uarts[p[0]] >= 0) {
      close(uarts[p[0]]);
      uarts[p[0]] = -1;
    }
    return true;
  }

  // --- device pass-through, limited to the listed nodes and requests ---

  Device* OpenedDevice(uint32_t fd) {
    for (Device& d : devices)
      if (static_cast<uint32_t>(d.fd) == fd) return &d;
    return nullptr;
  }
  bool cmd_device_open(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    const void* end = std::memchr(p, 0, n);
    if (!end) return false;
    const std::string node(reinterpret_cast<const char*>(p));
    int fd = -1;
    if (PassageNode(node.c_str())) fd = DevOpen(node.c_str(), O_RDWR);
    else std::fprintf(stderr, "dbgserver: %s is not open to the pass-through\n", node.c_str());
    if (fd >= 0) devices.push_back({fd, node});
    PutLe(r, static_cast<uint32_t>(fd), 4);
    *rlen = 4;
    return true;
  }
  bool cmd_device_close(const uint8_t* p, uint32_t n, uint8_t*, uint32_t*) {
    if (n < 4) return false;
    Device* d = OpenedDevice(Le32(p));
    if (!d) return true;
    DevClose(d->fd);
    devices.erase(devices.begin() + (d - devices.data()));
    return true;
  }
  bool cmd_device_ioctl(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 12) return false;
    const uint32_t request = Le32(p + 4), length = Le32(p + 8);
    const Device* d = OpenedDevice(Le32(p));
    const Passage* allowed = nullptr;
    for (const Passage& k : kPassages)
      if (d && d->node == k.node && k.request == request && k.length == length) allowed = &k;
    if (!allowed) {
      std::fprintf(stderr, "dbgserver: request %x with %u bytes is not open to the pass-through\n", request, length);
      return false;
    }
    std::memset(r + 4, 0, length);
    const int result = DevIoctl(d->fd, request, r + 4);
    PutLe(r, static_cast<uint32_t>(result), 4);
    *rlen = 4 + length;
    return true;
  }

  // --- the second CPU's registers: not reachable from here; reads answer zeros, writes nothing ---

  bool cmd_rd_cpu2_reg(const uint8_t* p, uint32_t n, uint8_t* r, uint32_t* rlen) {
    if (n < 12) return false;
    const uint64_t bytes = uint64_t(p[0]) * Le32(p + 8);
    if (bytes > DBGSRV_BUFFER) return false;
    std::memset(r, 0, static_cast<size_t>(bytes));
    *rlen = static_cast<uint32_t>(bytes);
    return true;
  }
  bool cmd_wr_cpu2_reg(const uint8_t*, uint32_t n, uint8_t*, uint32_t*) { return n >= 12; }

  // --- the transports: every connection and the serial link, none waiting on another ---

  // One transport's request as its bytes come in and its answer as it goes out. Nothing blocks:
  // a peer that sends half a request, or none, or reads no answer, holds up only itself.
  // TCP: code (u16), length (u16), payload; answered with length (u16) and the bytes. An unknown
  // code or a length past the buffer is drained and answered with nothing; anything but the token
  // before the token, or a wrong token (answered 0xFF), closes the connection.
  // Serial: 0xFE, tag, code (u16), length (u16), payload; answered with 0xFE, the tag, length (u16)
  // and the bytes. A header without 0xFE is dropped whole; an unknown code or a length past the
  // buffer is ignored (its payload stays in the line); nothing but the token is served before it.
  struct Link {
    int fd = -1;
    bool serial = false;
    bool authed = false;
    bool closing = false;      // closes once its answer went out (a wrong token)
    std::vector<uint8_t> in;   // the request so far: header, then payload
    size_t have = 0;           // bytes of `in` received
    uint32_t drain = 0;        // payload bytes of a drained request still to come
    std::vector<uint8_t> out;  // the answer: `pending` bytes, sent from `sent` on
    size_t pending = 0;
    size_t sent = 0;
    int64_t deadline = 0;      // monotonic ms by which the token must be in; 0 for none
    std::string name;          // for the messages
    size_t HeaderSize() const { return serial ? 6 : 4; }
  };
  std::vector<Link> clients;
  Link line;  // the server's own serial link (-uart); fd -1 when there is none or it hung up

  // Bytes from the link: > 0 taken, 0 none for now, -1 at its end (end of stream, a hung-up line,
  // an error).
  static ssize_t Receive(const Link& l, uint8_t* p, size_t n) {
    for (;;) {
      const ssize_t r = l.serial ? read(l.fd, p, n) : recv(l.fd, p, n, MSG_DONTWAIT);
      if (r > 0) return r;
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      return -1;
    }
  }
  // Sends what the answer has left; false when the link failed (or is to close and is done).
  static bool Flush(Link& l) {
    while (l.sent < l.pending) {
      const size_t n = l.pending - l.sent;
      const ssize_t w = l.serial ? write(l.fd, l.out.data() + l.sent, n)
                                 : send(l.fd, l.out.data() + l.sent, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) {
        l.sent += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;  // the rest when there is room
      return false;
    }
    l.pending = l.sent = 0;
    return !l.closing;
  }

  // The link's whole request, at `in`: runs it and starts its answer. False to close the link.
  bool Answer(Link& l) {
    const size_t header = l.HeaderSize();
    const uint8_t* h = l.in.data();
    const uint16_t code = static_cast<uint16_t>(h[header - 4] | h[header - 3] << 8);
    const uint8_t tag = h[1];
    const uint32_t length = static_cast<uint32_t>(l.have - header);
    const size_t framing = l.serial ? 4 : 2;
    if (l.out.size() < framing + DBGSRV_BUFFER) l.out.resize(framing + DBGSRV_BUFFER);
    uint32_t rlen = 0;
    if (code == 0x00) {
      l.authed = SameTokenOf(h + header, length);
      l.out[framing] = l.authed ? 0x00 : 0xFF;
      rlen = 1;
      if (l.authed) l.deadline = 0;
      else if (!l.serial) l.closing = true;
    } else if (!l.authed || !(this->*Find(code))(h + header, length, l.out.data() + framing, &rlen)) {
      rlen = 0;
    }
    l.have = 0;
    if (rlen == 0) return true;
    l.pending = framing + rlen;
    if (l.serial) {
      l.out[0] = 0xFE;
      l.out[1] = tag;
    }
    l.out[framing - 2] = static_cast<uint8_t>(rlen);
    l.out[framing - 1] = static_cast<uint8_t>(rlen >> 8);
    l.sent = 0;
    return Flush(l);
  }

  // The request's header is in: what follows it. False to close the link.
  bool Header(Link& l) {
    const uint8_t* h = l.in.data();
    const size_t header = l.HeaderSize();
    const uint16_t code = static_cast<uint16_t>(h[header - 4] | h[header - 3] << 8);
    const uint32_t length = static_cast<uint32_t>(h[header - 2] | h[header - 1] << 8);
    const bool known = code == 0x00 || Find(code) != nullptr;
    if (l.serial) {
      if (h[0] != 0xFE || !known || length > DBGSRV_BUFFER) l.have = 0;  // dropped; a payload stays in the line
      return true;
    }
    if (!l.authed && code != 0x00) return false;  // nothing is served before the token
    if (!known || length > DBGSRV_BUFFER) {
      l.drain = length;
      l.have = 0;
    }
    return true;
  }

  // Bytes of the request being read: its header until that is in, then header and payload.
  static size_t Want(const Link& l) {
    const size_t header = l.HeaderSize();
    if (l.have < header) return header;
    return header + (l.in[header - 2] | static_cast<size_t>(l.in[header - 1]) << 8);
  }

  // Takes in what the link has for now and serves at most one whole request. False to close it.
  bool TakeIn(Link& l) {
    const size_t header = l.HeaderSize();
    if (l.in.size() < header + DBGSRV_BUFFER) l.in.resize(header + DBGSRV_BUFFER);
    for (;;) {
      if (l.drain) {
        uint8_t sink[256];
        const ssize_t r = Receive(l, sink, std::min<size_t>(l.drain, sizeof sink));
        if (r <= 0) return r == 0;
        l.drain -= static_cast<uint32_t>(r);
        continue;
      }
      const size_t want = Want(l);
      const ssize_t r = Receive(l, l.in.data() + l.have, want - l.have);
      if (r <= 0) return r == 0;
      l.have += static_cast<size_t>(r);
      if (l.have < want) continue;
      // The header just came in: it may drop or drain the request, or announce a payload.
      if (want == header) {
        if (!Header(l)) return false;
        if (l.have == 0 || Want(l) > header) continue;
      }
      return Answer(l);
    }
  }

  // Works a link the wait found ready: its answer first, then its next request.
  bool Work(Link& l, short events) {
    if (events & POLLNVAL) return false;
    if (l.pending) return Flush(l);
    return TakeIn(l);
  }

  void CloseClient(size_t i) {
    close(clients[i].fd);
    std::fprintf(stderr, "DbgServer:Connection Closed=>%d.\n", clients[i].fd);
    clients.erase(clients.begin() + static_cast<long>(i));
  }
  // The serial line hung up (or failed): it leaves the wait for good, the network side goes on.
  void DropLine() {
    std::fprintf(stderr, "dbgserver: the serial line %s hung up; it is no longer served\n", line.name.c_str());
    close(line.fd);
    line = Link();
  }

  void Accept() {
    struct sockaddr_in peer;
    socklen_t len = sizeof peer;
    const int fd = accept4(listener, reinterpret_cast<struct sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      std::fprintf(stderr, errno == EAGAIN || errno == EWOULDBLOCK ? "accept block\n" : "accept error\n");
      return;
    }
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    if (clients.size() >= kMaxClients) {
      std::fprintf(stderr, "DbgServer:Connection from %s:%d refused, %zu connections open.\n", text,
                   ntohs(peer.sin_port), clients.size());
      close(fd);
      return;
    }
    std::fprintf(stderr, "DbgServer:New connection from %s:%d=>%d.\n", text, ntohs(peer.sin_port), fd);
    Link l;
    l.fd = fd;
    l.deadline = NowMs() + kTokenWaitMs;
    clients.push_back(std::move(l));
  }

  // Closes the connections whose token is late; the time until the next deadline (-1 for none).
  int CloseLate() {
    const int64_t now = NowMs();
    int64_t next = -1;
    for (size_t i = clients.size(); i-- > 0;) {
      const int64_t deadline = clients[i].deadline;
      if (deadline == 0) continue;
      if (deadline <= now) {
        std::fprintf(stderr, "DbgServer:no token from %d within %lld ms.\n", clients[i].fd,
                     static_cast<long long>(kTokenWaitMs));
        CloseClient(i);
      } else if (next < 0 || deadline - now < next) {
        next = deadline - now;
      }
    }
    return static_cast<int>(next);
  }

  bool SameTokenOf(const uint8_t* p, size_t n) const;

  struct Command {
    uint16_t code;
    Handler handler;
  };
  Handler Find(uint16_t code) const {
    static const Command table[] = {
        {0x01, &State::cmd_get_version}, {0x02, &State::cmd_rd_hd_reg},    {0x03, &State::cmd_wr_hd_reg},
        {0x04, &State::cmd_rd_hd_bulk},  {0x05, &State::cmd_wr_hd_bulk},   {0x06, &State::cmd_rd_hd_port},
        {0x07, &State::cmd_wr_hd_port},  {0x08, &State::cmd_rd_hd_idxpt},  {0x09, &State::cmd_wr_hd_idxpt},
        {0x0A, &State::cmd_rd_i2c_reg},  {0x0B, &State::cmd_wr_i2c_reg},   {0x0C, &State::cmd_rd_i2c},
        {0x0D, &State::cmd_wr_i2c},      {0x0E, &State::cmd_rd_i2c_idxpt}, {0x0F, &State::cmd_wr_i2c_idxpt},
        {0x10, &State::cmd_rd_hd_bulk_2}, {0x11, &State::cmd_wr_hd_bulk_2}, {0x12, &State::cmd_endian},
        {0x13, &State::cmd_rw_hd_set},   {0x14, &State::cmd_uart_open},    {0x15, &State::cmd_uart_read},
        {0x16, &State::cmd_uart_write},  {0x17, &State::cmd_uart_close},   {0x18, &State::cmd_device_open},
        {0x19, &State::cmd_device_close}, {0x1A, &State::cmd_device_ioctl}, {0x1B, &State::cmd_rd_cpu2_reg},
        {0x1C, &State::cmd_wr_cpu2_reg},
        {0x1D, &State::cmd_i2c_start},   {0x1E, &State::cmd_i2c_readbyte}, {0x1F, &State::cmd_i2c_sendnak},
        {0x20, &State::cmd_i2c_sendstop},
    };
    for (const Command& c : table)
      if (c.code == code) return c.handler;
    return nullptr;
  }
};

namespace {

bool SameToken(const uint8_t* p, size_t n, const std::string& token) {
  if (n != token.size()) return false;
  unsigned diff = 0;
  for (size_t i = 0; i < n; i++) diff |= p[i] ^ static_cast<uint8_t>(token[i]);
  return diff == 0;
}

}  // namespace

bool Server::State::SameTokenOf(const uint8_t* p, size_t n) const { return SameToken(p, n, token); }

namespace {

// The offset of a node's line control block in window B: bus 0's for /dev/i2c-0, else bus 1's.
uint32_t LineBlockOf(const std::string& node) {
  const std::string prefix = "/dev/i2c-";
  return node.size() > prefix.size() && node[prefix.size()] == '0' ? 0x7100 : 0x7200;
}

bool BoardI2cNode(const std::string& node) {
  return node == "/dev/i2c-0" || node == "/dev/i2c-1" || node == "/dev/i2c-2";
}

bool Hex8(const char* text, uint8_t* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 16);
  if (errno || end == text || *end || v > 0xFF) return false;
  *out = static_cast<uint8_t>(v);
  return true;
}

}  // namespace

bool LoadPassageDrivers() {
  bool ok = true;
  for (const Passage& p : kPassages) {
    const char* driver = p.driver();
    if (kshim::ModuleLoaded(driver)) continue;
    // The driver's load messages go to the kernel log, not the tool's output.
    kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
    const int r = kshim::Insmod(driver);
    kshim::SetLogSink(nullptr, nullptr);
    if (r != 0) {
      std::fprintf(stderr, "dbgserver: the driver of %s did not load (%d)\n", p.node, r);
      ok = false;
    }
  }
  return ok;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    bool ok = true;
    if (name == "-bus0" || name == "-bus1") ok = Hex8(value, &options->bus_addr[name[4] - '0']);
    else if (name == "-addr0" || name == "-addr1") ok = Hex8(value, &options->i2c_addr[name[5] - '0']);
    else if (name == "-dev0" || name == "-dev1") options->i2c_dev2[name[4] - '0'] = value;
    else if (name == "-dev") options->i2c_dev = value;
    else if (name == "-uart") {
      ok = value[0] >= '0' && value[0] <= '3';
      options->uart_enabled = ok;
      options->uart_port = ok ? value[0] - '0' : 0;
    } else if (name == "-baudrate") {
      char* end = nullptr;
      const unsigned long baud = std::strtoul(value, &end, 10);
      ok = end != value && *end == 0 && baud > 0 && baud <= 4000000;
      if (ok) options->uart_baudrate = static_cast<uint32_t>(baud);
    }
    else
      std::fprintf(stderr, "dbgserver: unknown option %s ignored\n", name.c_str());
    if (!ok) {
      std::fprintf(stderr, "dbgserver: %s does not take %s\n", name.c_str(), value);
      return false;
    }
  }
  const std::string* nodes[] = {&options->i2c_dev, &options->i2c_dev2[0], &options->i2c_dev2[1]};
  for (const std::string* node : nodes)
    if (!node->empty() && !BoardI2cNode(*node)) {
      std::fprintf(stderr, "dbgserver: %s is not an I2C node of the board\n", node->c_str());
      return false;
    }
  return true;
}

Server::Server(const Options& options) : s_(new State) { s_->options = options; }
Server::~Server() {
  Close();
  delete s_;
}

bool Server::Open() {
  s_->reg_fd = DevOpen("/dev/veltrareg", O_RDWR);
  if (s_->reg_fd < 0) {
    std::fprintf(stderr, "dbgserver: memory device open error\n");
    return false;
  }
  void* a = DevMmap(nullptr, DBGSRV_WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, s_->reg_fd, DBGSRV_WINDOW_A);
  void* b = DevMmap(nullptr, DBGSRV_WINDOW_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, s_->reg_fd, DBGSRV_WINDOW_B);
  if (a == MAP_FAILED || b == MAP_FAILED) {
    std::fprintf(stderr,
                 "dbgserver: error occured while mapping bus interface addr VEXO_BASE_ADDR. the bus interface will be "
                 "disabled\n");
    if (a != MAP_FAILED) DevMunmap(a, DBGSRV_WINDOW_SIZE);
    if (b != MAP_FAILED) DevMunmap(b, DBGSRV_WINDOW_SIZE);
  } else {
    s_->window_a = static_cast<uint8_t*>(a);
    s_->window_b = static_cast<uint8_t*>(b);
  }

  // The token a client presents first; only the run root's owner can read it.
  uint8_t random[16];
  const int rnd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (rnd < 0 || read(rnd, random, sizeof random) != static_cast<ssize_t>(sizeof random)) {
    if (rnd >= 0) close(rnd);
    std::fprintf(stderr, "dbgserver: no random source for the token\n");
    return false;
  }
  close(rnd);
  char hex[33];
  for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
  token_.assign(hex, 32);
  s_->token = token_;
  const std::string token_path = plat::Path(DBGSRV_TOKEN_PATH);
  plat::MakeDirs(token_path.substr(0, token_path.rfind('/')), 0755);
  if (!plat::WriteFileAtomic(token_path, token_.data(), token_.size(), 0600)) {
    std::fprintf(stderr, "dbgserver: cannot write %s\n", token_path.c_str());
    return false;
  }

  s_->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s_->listener < 0) return false;
  const int one = 1;
  setsockopt(s_->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(s_->listener, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  setsockopt(s_->listener, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  port_ = plat::Port(DBGSRV_PORT);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  if (inet_pton(AF_INET, plat::BindAddress(), &addr.sin_addr) != 1 ||
      bind(s_->listener, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || listen(s_->listener, 100) != 0) {
    std::fprintf(stderr, "dbgserver: cannot listen on %s:%d\n", plat::BindAddress(), port_);
    return false;
  }
  if (!Loopback(plat::BindAddress()))
    std::fprintf(stderr, "dbgserver: warning: listening on %s:%d, reachable from other hosts (TV_BIND_ADDR)\n",
                 plat::BindAddress(), port_);
  if (pipe2(s_->stop_pipe, O_CLOEXEC) != 0) return false;
  if (s_->options.uart_enabled) {
    const std::string path = UartPath(static_cast<unsigned>(s_->options.uart_port));
    s_->line.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    s_->line.serial = true;
    s_->line.name = "/dev/ttyS" + std::to_string(s_->options.uart_port);
    if (s_->line.fd < 0) std::fprintf(stderr, "dbgserver: cannot open %s\n", path.c_str());
    else set_serial(s_->line.fd, s_->options.uart_baudrate);
  }

  // The I2C nodes: the default one, and those of the slaves with a node of their own.
  const Options& o = s_->options;
  const std::string nodes[3] = {o.i2c_dev, o.i2c_addr[0] ? o.i2c_dev2[0] : "", o.i2c_addr[1] ? o.i2c_dev2[1] : ""};
  for (int k = 0; k < 3; k++) {
    if (nodes[k].empty()) continue;
    s_->ports[k].lines = LineBlockOf(nodes[k]);
    s_->ports[k].fd = DevOpen(nodes[k].c_str(), O_RDWR);
    if (s_->ports[k].fd < 0) std::fprintf(stderr, "dbgserver: cannot open %s\n", nodes[k].c_str());
  }
  return true;
}

void Server::Stop() {
  const char c = 1;
  if (s_->stop_pipe[1] >= 0) (void)!write(s_->stop_pipe[1], &c, 1);
}

void Server::Close() {
  for (const State::Link& l : s_->clients) close(l.fd);
  s_->clients.clear();
  if (s_->listener >= 0) close(s_->listener);
  s_->listener = -1;
  for (int& fd : s_->stop_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (s_->window_a) DevMunmap(s_->window_a, DBGSRV_WINDOW_SIZE);
  if (s_->window_b) DevMunmap(s_->window_b, DBGSRV_WINDOW_SIZE);
  s_->window_a = s_->window_b = nullptr;
  if (s_->reg_fd >= 0) DevClose(s_->reg_fd);
  s_->reg_fd = -1;
  for (I2cPort& port : s_->ports) {
    if (port.fd >= 0) DevClose(port.fd);
    port.fd = -1;
  }
  s_->bus_selected = -1;
  for (int& fd : s_->uarts) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (s_->line.fd >= 0) close(s_->line.fd);
  s_->line = State::Link();
  for (const State::Device& d : s_->devices) DevClose(d.fd);
  s_->devices.clear();
}

int Server::Serve() {
  State& s = *s_;
  if (s.listener < 0 && s.line.fd < 0) return -1;
  std::vector<struct pollfd> fds;
  for (;;) {
    const int timeout = s.CloseLate();
    fds.clear();
    fds.push_back({s.stop_pipe[0], POLLIN, 0});
    fds.push_back({s.listener, POLLIN, 0});
    fds.push_back({s.line.fd, static_cast<short>(s.line.pending ? POLLOUT : POLLIN), 0});
    for (const State::Link& l : s.clients) fds.push_back({l.fd, static_cast<short>(l.pending ? POLLOUT : POLLIN), 0});
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "dbgserver: poll: %s\n", std::strerror(errno));
      return -1;
    }
    if (ready <= 0) continue;
    if (fds[0].revents) return 0;
    if (s.line.fd >= 0 && fds[2].revents && !s.Work(s.line, fds[2].revents)) s.DropLine();
    for (size_t i = s.clients.size(); i-- > 0;)
      if (fds[3 + i].revents && !s.Work(s.clients[i], fds[3 + i].revents)) s.CloseClient(i);
    if (fds[1].revents & POLLIN) s.Accept();
  }
}

}  // namespace dbgsrv
