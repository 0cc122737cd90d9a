// dbgsrv: the debug command server, in its safe form (see dbgsrv.h).
#include "dbgsrv/dbgsrv.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kshim/devcall.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"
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

}  // namespace

struct Server::State {
  int reg_fd = -1;
  uint8_t* window_a = nullptr;
  uint8_t* window_b = nullptr;
  unsigned reverse = 3;
  unsigned reverse2 = 2;
  int listener = -1;
  int stop_pipe[2] = {-1, -1};
  std::vector<int> clients;
  std::vector<bool> authed;
  std::vector<uint8_t> request, reply;
  std::string token;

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

  struct Command {
    uint16_t code;
    Handler handler;
  };
  Handler Find(uint16_t code) const {
    static const Command table[] = {
        {0x01, &State::cmd_get_version}, {0x02, &State::cmd_rd_hd_reg},    {0x03, &State::cmd_wr_hd_reg},
        {0x04, &State::cmd_rd_hd_bulk},  {0x05, &State::cmd_wr_hd_bulk},   {0x06, &State::cmd_rd_hd_port},
        {0x07, &State::cmd_wr_hd_port},  {0x08, &State::cmd_rd_hd_idxpt},  {0x09, &State::cmd_wr_hd_idxpt},
        {0x10, &State::cmd_rd_hd_bulk_2}, {0x11, &State::cmd_wr_hd_bulk_2}, {0x12, &State::cmd_endian},
        {0x13, &State::cmd_rw_hd_set},
    };
    for (const Command& c : table)
      if (c.code == code) return c.handler;
    return nullptr;
  }
};

namespace {

// Moves exactly n bytes; false on end of stream or an error.
bool read_sock(int fd, uint8_t* p, size_t n) {
  while (n) {
    const ssize_t r = recv(fd, p, n, 0);
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool write_sock(int fd, const uint8_t* p, size_t n) {
  while (n) {
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool SameToken(const uint8_t* p, size_t n, const std::string& token) {
  if (n != token.size()) return false;
  unsigned diff = 0;
  for (size_t i = 0; i < n; i++) diff |= p[i] ^ static_cast<uint8_t>(token[i]);
  return diff == 0;
}

}  // namespace

Server::Server() : s_(new State) {}
Server::~Server() {
  Close();
  delete s_;
}

bool Server::Open() {
  s_->request.assign(DBGSRV_BUFFER, 0);
  s_->reply.assign(DBGSRV_BUFFER, 0);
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
  if (pipe2(s_->stop_pipe, O_CLOEXEC) != 0) return false;
  return true;
}

void Server::Stop() {
  const char c = 1;
  if (s_->stop_pipe[1] >= 0) (void)!write(s_->stop_pipe[1], &c, 1);
}

void Server::Close() {
  for (int fd : s_->clients) close(fd);
  s_->clients.clear();
  s_->authed.clear();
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
}

int Server::Serve() {
  State& s = *s_;
  if (s.listener < 0) return -1;
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s.listener, &set);
    FD_SET(s.stop_pipe[0], &set);
    int top = s.listener > s.stop_pipe[0] ? s.listener : s.stop_pipe[0];
    for (int fd : s.clients) {
      if (fd >= FD_SETSIZE) continue;
      FD_SET(fd, &set);
      if (fd > top) top = fd;
    }
    const int ready = select(top + 1, &set, nullptr, nullptr, nullptr);
    if (ready <= 0) continue;
    if (FD_ISSET(s.stop_pipe[0], &set)) return 0;
    if (FD_ISSET(s.listener, &set)) {
      struct sockaddr_in peer;
      socklen_t len = sizeof peer;
      const int fd = accept4(s.listener, reinterpret_cast<struct sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd < 0) {
        std::fprintf(stderr, errno == EAGAIN || errno == EWOULDBLOCK ? "accept block\n" : "accept error\n");
      } else if (fd >= FD_SETSIZE) {
        close(fd);
      } else {
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        std::fprintf(stderr, "DbgServer:New connection from %s:%d=>%d.\n", text, ntohs(peer.sin_port), fd);
        s.clients.push_back(fd);
        s.authed.push_back(false);
      }
      continue;
    }
    for (size_t i = 0; i < s.clients.size(); i++) {
      const int fd = s.clients[i];
      if (!FD_ISSET(fd, &set)) continue;
      bool keep = true;
      uint8_t header[4];
      if (!read_sock(fd, header, 4)) {
        keep = false;
      } else {
        const uint16_t code = static_cast<uint16_t>(header[0] | header[1] << 8);
        const uint32_t length = static_cast<uint32_t>(header[2] | header[3] << 8);
        State::Handler h = s.Find(code);
        if (!s.authed[i] && code != 0x00) {
          keep = false;  // nothing is served before the token
        } else if ((code != 0x00 && !h) || length > DBGSRV_BUFFER) {
          uint8_t sink[256];
          for (uint32_t left = length; keep && left;) {
            const uint32_t piece = left < sizeof sink ? left : sizeof sink;
            keep = read_sock(fd, sink, piece);
            left -= piece;
          }
        } else if (!read_sock(fd, s.request.data(), length)) {
          keep = false;
        } else {
          uint32_t rlen = 0;
          if (code == 0x00) {
            s.authed[i] = SameToken(s.request.data(), length, s.token);
            s.reply[0] = s.authed[i] ? 0x00 : 0xFF;
            rlen = 1;
          } else if (!(s.*h)(s.request.data(), length, s.reply.data(), &rlen)) {
            rlen = 0;
          }
          if (rlen > 0) {
            const uint8_t out_header[2] = {static_cast<uint8_t>(rlen), static_cast<uint8_t>(rlen >> 8)};
            keep = write_sock(fd, out_header, 2) && write_sock(fd, s.reply.data(), rlen);
          }
          if (code == 0x00 && !s.authed[i]) keep = false;
        }
      }
      if (!keep) {
        close(fd);
        std::fprintf(stderr, "DbgServer:Connection Closed=>%d.\n", fd);
        s.clients.erase(s.clients.begin() + static_cast<long>(i));
        s.authed.erase(s.authed.begin() + static_cast<long>(i));
      }
      break;  // the set is stale once a request was served; wait again
    }
  }
}

}  // namespace dbgsrv
