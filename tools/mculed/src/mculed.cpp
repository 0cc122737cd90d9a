// mculed: the microcontroller LED and power-off tool.
#include "mculed/mculed.h"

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
#include <string>

#include "platform/clock.h"
#include "platform/paths.h"

namespace {

// Indexed by the `port` argument of UARTOpen, whose range check must match the number of entries.
const char* const kSerialPorts[] = {"/dev/ttyS1", "/dev/ttyS2"};

// The open line and its receive thread. A descriptor of -1 means not open, which lets UARTDestory
// clean up after a setup that stopped halfway.
struct Uart {
  int fd = -1;
  // Set once `old_settings` holds the port's real settings; until then they must not be restored.
  bool saved = false;
  struct termios old_settings;
  // The receive thread polls end 0; UARTDestory writes to end 1 to stop it.
  int stop_pipe[2] = {-1, -1};
  pthread_t thread;
  bool thread_started = false;
};

Uart g_uart;
// Atomic because the receive thread sets reply bits while the main thread may test or clear them.
std::atomic<uint32_t> g_reply{0};
std::atomic<uint32_t> g_reply_param{0};
plat::WaitPoint g_reply_point;
uint64_t g_start_ms = 0;

uint64_t NowMs() { return plat::GetClock().MonotonicNs() / 1000000u; }

// The bits go in before the signal, so a waiter that wakes up finds them.
void SetReply(uint32_t bits) {
  g_reply.fetch_or(bits);
  g_reply_point.Signal();
}

// Waits up to `ms` milliseconds until one of `bits` is set in the reply state.
bool WaitReplyBits(uint32_t bits, uint64_t ms) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.MonotonicNs() + ms * 1000000u;
  for (;;) {
    // Taken before the bits are tested. Taken afterwards, a reply landing in between could count
    // as already seen, and the wait would run on to the deadline.
    const uint64_t seen = g_reply_point.Sequence();
    // Any one of the bits is enough. They stay set, so the caller has to clear what it has
    // consumed.
    if (g_reply.load() & bits) return true;
    if (clock.MonotonicNs() >= deadline) return false;
    clock.Wait(g_reply_point, seen, deadline);
  }
}

// Returns 0 for a rate not listed, and UARTOpen then leaves the port's speed as it was.
speed_t SpeedOf(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------- time

void InitTime() { g_start_ms = NowMs(); }

unsigned long kdGetTickCount() {
  const uint64_t now = NowMs();
  if (now - g_start_ms > 2130707ull * 1000u) {
    g_start_ms = now;
    return 0;
  }
  return static_cast<unsigned long>(now - g_start_ms);
}

void kdSleep(uint16_t ms) { plat::GetClock().SleepMs(ms ? ms : 1); }
void Delay(unsigned ms) { plat::GetClock().SleepMs(ms); }

// ---------------------------------------------------------------- packets

uint8_t CheckSumCalc(const uint8_t* bytes, int n) {
  unsigned sum = 0;
  for (int i = 0; i < n; i++) sum += bytes[i];
  // For 2F 02 00 00 05 the sum is 0x36 and the result 0xCA. A sum whose low byte is 0 gives 0x100,
  // which the cast turns into 0.
  return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

void BuildPacket(uint8_t code, uint32_t parameter, uint8_t out[UARTPACKET_LENGTH]) {
  out[0] = 0xFF;
  // Bit 7 marks answers, so it is cleared in anything sent: 0xAF goes out as 0x2F.
  out[1] = code & 0x7F;
  out[2] = static_cast<uint8_t>(parameter >> 24);
  out[3] = static_cast<uint8_t>(parameter >> 16);
  out[4] = static_cast<uint8_t>(parameter >> 8);
  out[5] = 5;
  // Covers bytes 1 to 5, so it has to come after all of them are filled in.
  out[6] = CheckSumCalc(out + 1, 5);
  out[7] = 0xFE;
}

int CheckUartData(const uint8_t* packet, int n) {
  // The length is compared first, so a packet of another size is never indexed.
  if (n != UARTPACKET_LENGTH || packet[0] != 0xFF || packet[7] != 0xFE) return -1;
  unsigned sum = 0;
  // The checksum byte is included, so an intact packet adds up to a multiple of 256: 0x2F + 0x02 +
  // 0x05 + 0xCA = 0x100.
  for (int i = 1; i <= 6; i++) sum += packet[i];
  if (sum & 0xFF) {
    std::printf(" check sum error!\n");
    return -1;
  }
  return 0;
}

int ParseUARTData(const uint8_t* packet, int n) {
  if (CheckUartData(packet, n) != 0) {
    std::printf("check uart data error\n");
    return -1;
  }
  // An answer with code 0x71 arrives as 0xF1; a plain 0x71 is refused even if its checksum fits.
  if (!(packet[1] & 0x80)) {
    std::printf("send message error\n");
    return -1;
  }
  const int code = packet[1] & 0x7F;
  switch (code) {
    case MCU_MSG_ACK:
      std::printf("recv ACK \n");
      SetReply(MCU_REPLY_ACK);
      break;
    case MCU_MSG_NACK:
      std::printf("recv NACK \n");
      SetReply(MCU_REPLY_NACK);
      break;
    case MCU_MSG_ACK_PARA:
      std::printf("recv ACK_PARA \n");
      // Stored before the reply bit is set, so a thread that sees the bit reads the parameter
      // belonging to it.
      g_reply_param = static_cast<uint32_t>(packet[2]) << 24 | static_cast<uint32_t>(packet[3]) << 16 |
                      static_cast<uint32_t>(packet[4]) << 8 | packet[5];
      SetReply(MCU_REPLY_ACK_PARA);
      // Holds the receive thread until WaitforReply reports the answer as handled, or for 3
      // seconds. No later packet is parsed meanwhile, so the parameter stays in place.
      if (!WaitReplyBits(MCU_REPLY_HANDLED, 3000)) std::printf("HANDLE time out\n");
      g_reply.fetch_and(~MCU_REPLY_HANDLED);
      break;
    default:
      std::printf("other MsgCode\n");
      break;
  }
  std::fflush(stdout);
  return code;
}

uint32_t ReplyState() { return g_reply.load(); }
uint32_t ReplyParameter() { return g_reply_param.load(); }

// ---------------------------------------------------------------- serial port

int UARTOpen(int port, int baud) {
  if (port < 0 || port > 1) {
    std::printf("The Serial Port is not supported!\n");
    return -1;
  }
  const std::string path = plat::Path(kSerialPorts[port]);
  // Non-blocking mode makes a full output queue show up as EAGAIN, which UARTSendData handles.
  // O_NOCTTY keeps the line from becoming the controlling terminal.
  g_uart.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (g_uart.fd < 0) return -1;
  std::printf("UARTPACKET_LENGTH = %d\n", UARTPACKET_LENGTH);
  struct termios t;
  // If the settings can't be read, the port is still used as it is, and `saved` stays false.
  if (tcgetattr(g_uart.fd, &t) == 0) {
    g_uart.old_settings = t;
    g_uart.saved = true;
    // Raw mode turns off echo, line editing and character translation, which would alter binary
    // packets.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    if (speed_t s = SpeedOf(baud)) {
      cfsetispeed(&t, s);
      cfsetospeed(&t, s);
    }
    tcsetattr(g_uart.fd, TCSANOW, &t);
  }
  return 0;
}

int UARTSendData(const uint8_t* data, int n) {
  if (g_uart.fd < 0) {
    std::printf("UART is not opened!\n");
    return -1;
  }
  for (int i = 0; i < n; i++) {
    for (;;) {
      // One byte per call, so there is no partial count to track.
      const ssize_t w = write(g_uart.fd, data + i, 1);
      if (w == 1) break;
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno == EAGAIN) {
        // Waits up to 100 ms for room. The poll result isn't needed because the repeated write
        // decides.
        struct pollfd p = {g_uart.fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      std::printf("fail to send data to MCU !\n");
      return -1;
    }
  }
  return n;
}

// Reads exactly n bytes unless the stop pipe fires: n, or -1.
int UARTReceiveData(uint8_t* data, int n) {
  int got = 0;
  while (got < n) {
    // No timeout is set, so with a silent line the stop pipe is what ends this wait.
    struct pollfd p[2] = {{g_uart.fd, POLLIN, 0}, {g_uart.stop_pipe[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // Tested before the serial line, so a stop request wins over bytes still waiting.
    if (p[1].revents) return -1;
    if (p[0].revents & (POLLERR | POLLNVAL)) return -1;
    const ssize_t r = read(g_uart.fd, data + got, static_cast<size_t>(n - got));
    if (r > 0) got += static_cast<int>(r);
    else if (r == 0 || (errno != EAGAIN && errno != EINTR)) return -1;
  }
  return got;
}

// Collects the line byte by byte into packets, with `have` counting the bytes kept so far. Only
// the first is compared with 0xFF; after eight the packet goes to ParseUARTData, and collection
// starts over even if it is refused. The thread ends when a read fails or the stop pipe fires.
void* UART_thread(void*) {
  uint8_t packet[UARTPACKET_LENGTH];
  int have = 0;
  for (;;) {
    if (UARTReceiveData(packet + have, 1) != 1) return nullptr;
    // Frames start with 0xFF: anything before one is noise on the line.
    if (have == 0 && packet[0] != 0xFF) continue;
    if (++have < UARTPACKET_LENGTH) continue;
    have = 0;
    ParseUARTData(packet, UARTPACKET_LENGTH);
  }
}

// Call after UARTOpen, since the thread polls that descriptor. If the thread can't be created, the
// pipe stays open for UARTDestory to close.
int CreatUARTThread() {
  if (pipe2(g_uart.stop_pipe, O_CLOEXEC) != 0) return -1;
  if (pthread_create(&g_uart.thread, nullptr, UART_thread, nullptr) != 0) return -1;
  g_uart.thread_started = true;
  return 0;
}

// The thread is stopped and joined before anything is closed, because it polls both the pipe and
// the serial descriptor. Everything is reset afterwards, so a second call does nothing.
void UARTDestory() {
  if (g_uart.thread_started) {
    const char stop = 1;
    (void)!write(g_uart.stop_pipe[1], &stop, 1);
    pthread_join(g_uart.thread, nullptr);
    g_uart.thread_started = false;
  }
  for (int& fd : g_uart.stop_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (g_uart.fd >= 0) {
    // Needs the descriptor still open, so it comes before the close.
    if (g_uart.saved) tcsetattr(g_uart.fd, TCSANOW, &g_uart.old_settings);
    close(g_uart.fd);
  }
  g_uart.fd = -1;
  g_uart.saved = false;
}

// ---------------------------------------------------------------- commands

int WaitforReply() {
  g_reply.fetch_and(~(MCU_REPLY_ACK | MCU_REPLY_ACK_PARA | MCU_REPLY_NACK));
  if (WaitReplyBits(MCU_REPLY_ACK | MCU_REPLY_ACK_PARA | MCU_REPLY_NACK, 3000)) {
    const uint32_t r = g_reply.load();
    if (r & MCU_REPLY_ACK_PARA) {
      g_reply.fetch_and(~MCU_REPLY_ACK_PARA);
      // Releases the receive thread, which is waiting in ParseUARTData.
      SetReply(MCU_REPLY_HANDLED);
      return 0;
    }
    if (r & MCU_REPLY_ACK) {
      g_reply.fetch_and(~MCU_REPLY_ACK);
      return 0;
    }
  }
  // A negative acknowledgement ends the wait early and takes this same failure path as a timeout.
  g_reply.fetch_and(~MCU_REPLY_NACK);
  std::printf("reply time out\n");
  return -1;
}

int SendPacket(uint8_t code, uint32_t parameter, bool wait) {
  uint8_t packet[UARTPACKET_LENGTH];
  BuildPacket(code, parameter, packet);
  for (int attempt = 0; attempt < 5; attempt++) {
    for (int i = 0; i < UARTPACKET_LENGTH; i++) std::printf("rpPacket->ucBuffer[%d]=%x\n", i, packet[i]);
    // A write failure ends the whole send; only a missing or negative reply leads to another of
    // the five attempts.
    if (UARTSendData(packet, UARTPACKET_LENGTH) < 0) return -1;
    if (!wait) return 0;
    if (WaitforReply() == 0) return 0;
    kdSleep(5);
  }
  std::printf("send data ERROR\n");
  return -1;
}

// The value sits in bits 24-31, which BuildPacket places in byte 2: 2 becomes 0x02000000.
int MCUSetLED(uint8_t value) { return SendPacket(MCU_MSG_SET_LED, static_cast<uint32_t>(value) << 24, false); }
int MCUSetPowerOff() { return SendPacket(MCU_MSG_POWER_OFF, 0, false); }

int sendMessageToMCU(int value) {
  switch (value) {
    case 0:
    case 2: return MCUSetLED(static_cast<uint8_t>(value));
    case 1:
      // The result is ignored, so the power-off command follows even if this one failed.
      MCUSetLED(1);
      Delay(500);
      return MCUSetPowerOff();
    default:
      std::printf("wrong parameter, should be 0, 1 or 2!!\n");
      return -1;
  }
}

int mculed_main(int argc, char** argv) {
  std::printf("LED program is on going!\n");
  InitTime();
  g_reply = 0;
  // A failed open doesn't end the program: the value is still processed, and UARTSendData then
  // refuses to send.
  if (UARTOpen(0, 57600) != 0) {
    std::printf("Can't Open Serial Port !\n");
    std::printf("UART cant be opened \n");
  } else if (CreatUARTThread() != 0) {
    std::printf("Can't Create UART Thread !\n");
    std::printf("failed to create uart thread,exit main function!\n");
    UARTDestory();
    return 1;
  }
  // A missing or non-numeric value counts as a wrong one.
  int value = -1;
  if (argc >= 2) {
    char* end = nullptr;
    const long v = std::strtol(argv[1], &end, 10);
    // The whole argument must be a number from 0 to 2. "2x" fails on the leftover character, and
    // an empty argument because nothing was converted.
    if (end != argv[1] && *end == '\0' && v >= 0 && v <= 2) value = static_cast<int>(v);
  }
  std::printf("main para=%d\n", value);
  std::fflush(stdout);
  Delay(100);
  // The result is not passed on, so a refused value still ends with status 0.
  sendMessageToMCU(value);
  // Gives the receive thread 100 ms to print answers before it is stopped.
  Delay(100);
  UARTDestory();
  std::fflush(stdout);
  return 0;
}
