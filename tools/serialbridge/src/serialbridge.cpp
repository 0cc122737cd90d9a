// serialbridge: carries the microcontroller's frames between its serial line and local sockets.
//
// Two ports, each driven through a table of operations: the serial port (port 1) and the socket
// port (port 2). The main thread is the serial side: it reads frames, acknowledges events and
// routes answers. The socket side runs on its own thread: it takes one datagram at a time from the
// listening socket, frames it onto the serial line and waits (through a pipe from the serial side)
// for the microcontroller's answer, sending again a few times when none comes.
#include "serialbridge/SerialBridge.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Utility.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "serialbridge/Protocol.h"

namespace {

constexpr int kDefaultBaud = 57600;
constexpr int kSerialWaitMs = 5000;
constexpr int kListenWaitMs = 1800000;
constexpr int kDatagramMax = 128;
constexpr int kForwardTimeoutMs = 100;

struct Port;

// Operations of one port.
struct PortOps {
  int (*open)(Port* port);
  void (*close)(Port* port);
  // One datagram or a run of serial bytes; -1 on time-out or error.
  int (*read)(Port* port, uint8_t* buffer, int size, int timeout_ms);
  // Serial: writes all bytes. Socket: sends one datagram to `dest`.
  int (*write)(Port* port, const uint8_t* data, int length, const char* dest);
};

struct Port {
  const PortOps* ops = nullptr;
  int fd = -1;
  // Serial port.
  std::string device;
  int baud = 0;
  struct termios saved {};
  bool saved_ok = false;
  std::mutex write_mutex;  // acknowledgements (serial side) and commands (socket side) share the line
  bool hung_up = false;
  int stop_fd = -1;  // readable once a stop was asked for (SerialBridge_Stop)
  // Socket port.
  std::string listen_name;
};

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

// ---------------------------------------------------------------- serial port

int Create_RS232_port(Port* p) {
  p->fd = open(p->device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p->fd < 0) {
    std::printf("open %s: %s\n", p->device.c_str(), std::strerror(errno));
    return -1;
  }
  p->saved_ok = tcgetattr(p->fd, &p->saved) == 0;
  struct termios raw = p->saved;
  if (p->saved_ok) {
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
    raw.c_cflag |= CS8 | CLOCAL | CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    speed_t speed = SpeedOf(p->baud);
    if (speed) {
      cfsetispeed(&raw, speed);
      cfsetospeed(&raw, speed);
    }
    if (tcsetattr(p->fd, TCSANOW, &raw) != 0) std::printf("tcsetattr %s: %s\n", p->device.c_str(), std::strerror(errno));
  }
  return 0;
}

void SerialClose(Port* p) {
  if (p->fd < 0) return;
  if (p->saved_ok) tcsetattr(p->fd, TCSANOW, &p->saved);
  close(p->fd);
  p->fd = -1;
}

int SerialRead(Port* p, uint8_t* buffer, int size, int timeout_ms) {
  struct pollfd pfd[2] = {{p->fd, POLLIN, 0}, {p->stop_fd, POLLIN, 0}};
  int rc;
  do {
    rc = poll(pfd, p->stop_fd >= 0 ? 2 : 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0 || (pfd[1].revents & POLLIN)) return -1;
  ssize_t n;
  do {
    n = read(p->fd, buffer, static_cast<size_t>(size));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    // The line is gone (the other end of a pseudo-terminal closed): it does not come back.
    p->hung_up = true;
    return -1;
  }
  return static_cast<int>(n);
}

int SerialWrite(Port* p, const uint8_t* data, int length, const char*) {
  std::lock_guard<std::mutex> lock(p->write_mutex);
  int done = 0;
  while (done < length) {
    ssize_t n = write(p->fd, data + done, static_cast<size_t>(length - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd pfd = {p->fd, POLLOUT, 0};
        poll(&pfd, 1, 100);
        continue;
      }
      return -1;
    }
    done += static_cast<int>(n);
  }
  return done;
}

const PortOps kSerialOps = {Create_RS232_port, SerialClose, SerialRead, SerialWrite};

// ---------------------------------------------------------------- socket port

int Create_Socket_port(Port* p) {
  p->fd = SocketComm_Start(p->listen_name.c_str(), 64);
  return p->fd < 0 ? -1 : 0;
}

void SocketClose(Port* p) {
  if (p->fd < 0) return;
  close(p->fd);
  p->fd = -1;
  SocketComm_Unlink(p->listen_name.c_str());
}

int SocketRead(Port* p, uint8_t* buffer, int size, int timeout_ms) {
  return SocketComm_Recv(p->fd, buffer, size, 0, timeout_ms);
}

int SocketWrite(Port* p, const uint8_t* data, int length, const char* dest) {
  return SocketComm_Sendto(p->fd, data, length, dest, kForwardTimeoutMs);
}

const PortOps kSocketOps = {Create_Socket_port, SocketClose, SocketRead, SocketWrite};

// ---------------------------------------------------------------- the bridge

// A stop asked for by SerialBridge_Stop (a signal handler of the program): the flag, and the write
// end of the stop pipe the serial side also waits on (-1 until the first run). Both are lock-free.
std::atomic<bool> g_stop_requested{false};
std::atomic<int> g_stop_fd{-1};

struct Bridge {
  Port serial;
  Port socket;
  std::string gui_name;
  std::string cmd_name;
  int pipe_rd = -1;
  int pipe_wr = -1;
  std::atomic<bool> waiting{false};
  std::atomic<bool> forwarding{false};
  std::atomic<bool> stop{false};
  // Serial bytes read but not yet gathered into a frame.
  uint8_t pending[256];
  int pending_pos = 0;
  int pending_len = 0;
  serialbridge::FrameAssembler assembler;
};

void PrintFrame(const char* what, const uint8_t* frame, size_t size) {
  std::printf("%s", what);
  for (size_t i = 0; i < size; i++) std::printf(" %02x", frame[i]);
  std::printf("\n");
}

// Reads one checked frame: the payload and its length byte in `out`, their count as result (1 for a
// frame without payload). -1 when nothing complete arrived in time.
int ReadFrame(Bridge& b, uint8_t* out) {
  for (;;) {
    if (b.pending_pos == b.pending_len) {
      int n = b.serial.ops->read(&b.serial, b.pending, sizeof b.pending, kSerialWaitMs);
      if (n <= 0) return -1;
      b.pending_pos = 0;
      b.pending_len = n;
    }
    while (b.pending_pos < b.pending_len) {
      if (!b.assembler.Push(b.pending[b.pending_pos++])) continue;
      int length = 0;
      int result = b.assembler.Take(out, &length);
      if (result >= 0) return result;
      std::printf("checksum error: buf[%d]=", length);
      PrintFrame("", out, static_cast<size_t>(length));
    }
  }
}

void SendAnswer(Bridge& b, uint8_t type) {
  unsigned char payload[6] = {type, 0, 0, 0, 0, 0};
  unsigned char frame[16];
  int n = Protocol_wrap_puart(frame, payload, 5);
  b.serial.ops->write(&b.serial, frame, n, nullptr);
}

int64_t NowMs() { return static_cast<int64_t>(plat::GetClock().MonotonicMs()); }

void PassToSocketSide(Bridge& b, uint8_t type) {
  ssize_t rc;
  do {
    rc = write(b.pipe_wr, &type, 1);
  } while (rc < 0 && errno == EINTR);
}

// Waits for the microcontroller's answer to the frame just sent: true for an acknowledgement or a
// reply, false for a negative acknowledgement or when none came in time.
bool AwaitAnswer(Bridge& b, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    struct pollfd pfd = {b.pipe_rd, POLLIN, 0};
    int rc = poll(&pfd, 1, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    uint8_t type = 0;
    if (read(b.pipe_rd, &type, 1) != 1) return false;
    if (type == PUART_TYPE_ACK || type == PUART_TYPE_REPLY) return true;
    if (type == PUART_TYPE_NAK) return false;
    // Anything else is not an answer: keep waiting.
  }
}

void DrainPipe(Bridge& b) {
  uint8_t junk[64];
  struct pollfd pfd = {b.pipe_rd, POLLIN, 0};
  while (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
    if (read(b.pipe_rd, junk, sizeof junk) <= 0) break;
  }
}

void* SocketSide(void* arg) {
  Bridge& b = *static_cast<Bridge*>(arg);
  plat::NameThread("bridge port2");
  uint8_t datagram[kDatagramMax + 1];  // one spare byte for the frame's length byte
  uint8_t frame[kDatagramMax + 4];
  while (!b.stop.load()) {
    int n = b.socket.ops->read(&b.socket, datagram, kDatagramMax, kListenWaitMs);
    if (b.stop.load()) break;
    if (n <= 0) continue;
    if (datagram[0] == PUART_TYPE_CONTROL) {
      if (n >= 2 && datagram[1] == PUART_CONTROL_FORWARD_ON) b.forwarding.store(true);
      continue;
    }
    int length = Protocol_wrap_puart(frame, datagram, n);
    int attempts = n / 8 + 4;
    const int answer_ms = 100 + (25 * n) / 2;
    DrainPipe(b);
    while (attempts > 0) {
      b.waiting.store(true);
      b.serial.ops->write(&b.serial, frame, length, nullptr);
      if (AwaitAnswer(b, answer_ms)) break;
      attempts--;
      std::printf("Send Error:%d, %x\n", attempts, datagram[0]);
      std::fflush(stdout);
    }
    b.waiting.store(false);
  }
  return nullptr;
}

// The serial side: runs until the microcontroller ends the bridge (0) or the line is lost (1).
int SerialSide(Bridge& b) {
  uint8_t payload[PUART_MAX_FRAME + 1];
  for (;;) {
    std::fflush(stdout);
    int n = ReadFrame(b, payload);
    if (n < 0) {
      if (g_stop_requested.load()) {
        std::printf("serialbridge: stopped\n");
        return 0;
      }
      if (b.serial.hung_up) {
        std::printf("serial line closed\n");
        return 1;
      }
      continue;
    }
    if (n <= 1) {
      SendAnswer(b, PUART_TYPE_NAK);
      continue;
    }
    const uint8_t type = payload[0] & 0x7F;
    switch (type) {
      case PUART_TYPE_ACK:
      case PUART_TYPE_NAK:
        if (b.waiting.load()) PassToSocketSide(b, type);
        break;
      case PUART_TYPE_REPLY:
        if (b.waiting.load()) {
          if (b.socket.ops->write(&b.socket, payload, n, b.cmd_name.c_str()) < 0) std::printf("Write port failed!!\n");
          PassToSocketSide(b, type);
        }
        break;
      case PUART_TYPE_CONTROL:
        if (payload[1] == PUART_CONTROL_QUIT) return 0;
        break;
      default:
        SendAnswer(b, PUART_TYPE_ACK);
        if (b.forwarding.load() && b.socket.ops->write(&b.socket, payload, n, b.gui_name.c_str()) < 0) {
          std::printf("Write port failed!!\n");
        }
        break;
    }
  }
}

int ParseBaud(const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || end == text || v <= 0 || v > 4000000) {
    std::printf("invalid BaudRate,use default=%d\n", kDefaultBaud);
    return kDefaultBaud;
  }
  return static_cast<int>(v);
}

}  // namespace

int SerialBridge_Main(int argc, char** argv) {
  if (argc != 6) {
    std::printf("usage:\n$>Server <rs232 device> <baudrate> <gui socket> <cmd socket> <listen socket>\n");
    return 1;
  }
  Bridge b;
  b.serial.ops = &kSerialOps;
  b.serial.device = plat::Path(argv[1]);
  b.serial.baud = ParseBaud(argv[2]);
  b.gui_name = argv[3];
  b.cmd_name = argv[4];
  b.socket.ops = &kSocketOps;
  b.socket.listen_name = argv[5];

  // The stop pipe is made once and kept for the process, so a signal handler never writes to a
  // descriptor that was closed. Bytes of an earlier run are drained; a stop asked for before this
  // point is seen by the flag and put back into the pipe.
  static std::once_flag stop_pipe_once;
  static int stop_pipe[2] = {-1, -1};
  std::call_once(stop_pipe_once, [] {
    if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) == 0) g_stop_fd.store(stop_pipe[1]);
  });
  if (stop_pipe[0] < 0) {
    std::printf("pipe: %s\n", std::strerror(errno));
    return 1;
  }
  auto drain_stop_pipe = [] {
    char junk[16];
    while (read(stop_pipe[0], junk, sizeof junk) > 0) {
    }
  };
  drain_stop_pipe();
  if (g_stop_requested.load()) SerialBridge_Stop();
  b.serial.stop_fd = stop_pipe[0];
  auto end_stop = [&]() {
    g_stop_requested.store(false);
    drain_stop_pipe();
  };
  if (b.serial.ops->open(&b.serial) != 0) {
    std::printf("port1 init failed!\n");
    end_stop();
    return 1;
  }
  if (b.socket.ops->open(&b.socket) != 0) {
    std::printf("port2 init failed\n");
    b.serial.ops->close(&b.serial);
    end_stop();
    return 1;
  }
  int fds[2];
  pthread_t thread;
  if (pipe2(fds, O_CLOEXEC) != 0 ||
      (b.pipe_rd = fds[0], b.pipe_wr = fds[1], plat::CreateThread(&thread, nullptr, SocketSide, &b) != 0)) {
    std::printf("thread create failed\n");
    b.socket.ops->close(&b.socket);
    b.serial.ops->close(&b.serial);
    end_stop();
    return 1;
  }
  std::printf("serialbridge: %s at %d baud, listening on %s\n", b.serial.device.c_str(), b.serial.baud,
              b.socket.listen_name.c_str());

  int status = SerialSide(b);

  // Wake the socket side out of its wait with a control datagram that changes nothing, and let it end.
  b.stop.store(true);
  const uint8_t wake[2] = {PUART_TYPE_CONTROL, 0};
  b.socket.ops->write(&b.socket, wake, 2, b.socket.listen_name.c_str());
  pthread_join(thread, nullptr);
  b.socket.ops->close(&b.socket);
  b.serial.ops->close(&b.serial);
  close(b.pipe_rd);
  close(b.pipe_wr);
  end_stop();
  std::printf("serialbridge: end\n");
  std::fflush(stdout);
  return status;
}

void SerialBridge_Stop(void) {
  g_stop_requested.store(true);
  const int fd = g_stop_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
}
