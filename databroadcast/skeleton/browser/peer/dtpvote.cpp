// Voting by telephone: a dial-up of its own over the modem, run by the outside dial program chat in
// a child process and followed through a FIFO ('S' and the dial program's process id as a
// big-endian word, then single status bytes).
//
// chat starts by fork and exec with an argument vector: the number (digits and dial characters
// only) is one argument of it, never shell text.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dbhost_internal.h"
#include "dbhost_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "slim_dtv_peer.h"

// Dials a vote number on the modem and reports how the dial is going. Initialize reads the PPP
// configuration and opens the FIFO, and Connect saves the modem's terminal settings, drops old
// status bytes and forks the child. IsConnected is then polled, first for the header and after
// that for the newest status byte. Disconnect interrupts and reaps the child and restores the
// saved settings; Finalize does the same before it removes the FIFO. All of them share the globals
// below under gMutex, and at most one child is tracked at a time.
extern char** environ;

namespace {

std::mutex gMutex;
int gInits = 0;
std::string gChat = "/etc/ppp/chat", gModem = "/dev/ttyS2", gFifoPath;
int gFifo = -1;
pid_t gDialPid = 0;  // the dial program's, from the FIFO
bool gDialPidRead = false;
pid_t gChild = 0;
termios gSaved{};
bool gSavedValid = false;

// Collects a finished child without waiting for it. Until this has run, gChild stays above zero
// and Connect refuses a new dial. The caller holds gMutex.
void Reap() {
  if (gChild > 0 && waitpid(gChild, nullptr, WNOHANG) == gChild) gChild = 0;
}

// Only async-signal-safe calls between fork and exec.
void ChildWrite(const char* text) {
  if (write(2, text, std::strlen(text)) < 0) {
  }
}

[[noreturn]] void RunChild(const char* device, char* const* argv) {
  close(0);
  close(1);
  // open returns the lowest free descriptor, so with 0 and 1 just closed these two opens must land
  // on 0 and 1, in this order. The check below therefore catches a failed open as well as a wrong
  // number. Descriptor 2 is left alone for the messages.
  const int in = open(device, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  const int out = open(device, O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (in != 0 || out != 1) {
    ChildWrite("can't set tty\nchild is leaving\n");
    _exit(1);
  }
  termios tio{};
  if (tcgetattr(0, &tio) == 0) {
    // Raw line: no echo, no line editing, 8 data bits, no parity, one stop bit, hardware flow
    // control. With CLOCAL cleared the modem's control lines are obeyed, and VMIN 1 with VTIME 0
    // lets a read wait for at least one byte.
    tio.c_iflag = IGNBRK | IGNPAR;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CLOCAL);
    tio.c_cflag |= CS8 | CREAD | HUPCL | CRTSCTS;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B57600);
    cfsetospeed(&tio, B57600);
    tcflush(0, TCIOFLUSH);
  }
  if (tcsetattr(0, TCSANOW, &tio) != 0) {
    ChildWrite("can't set tty\nchild is leaving\n");
    _exit(1);
  }
  // The open needed O_NONBLOCK so as not to wait for a carrier; the dial program's reads should
  // wait, so it is taken off descriptor 0 again. Descriptor 1 comes from its own open and keeps
  // its own flags.
  const int flags = fcntl(0, F_GETFL);
  if (flags < 0 || fcntl(0, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ChildWrite("can't set the O_NONBLOCK flag to modem\nchild is leaving\n");
    _exit(1);
  }
  ChildWrite("dtpvote.c:enter child process\n");
  // Returns only on failure. The child then leaves by _exit, so that the parent's exit handlers
  // and buffered output are not run a second time.
  execve(argv[0], argv, environ);
  ChildWrite("system() return errors\nchild is leaving\n");
  _exit(127);
}

}  // namespace

extern "C" {

SlimDtvResult dtvVote_InitializePeer(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  // A repeated call succeeds without counting, so gInits is 0 or 1 and a single Finalize undoes
  // any number of calls.
  if (gInits > 0) return SLIM_E_DTV_OK;
  const std::string configPath = plat::Path("/etc/ppp/ppp_config");
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(configPath, bytes, 1u << 20)) {
    LINE_DEBUG("can't open %s to get PPP configuration info\n", configPath.c_str());
    return SLIM_E_DTV_GENERIC;
  }
  const std::string text(bytes.begin(), bytes.end());
  gChat = dbhost::ConfigValue(text, "chat", "/etc/ppp/chat");
  gModem = dbhost::ConfigValue(text, "dev-modem", "/dev/ttyS2");
  gFifoPath = plat::Path(dbhost::InDir(dbhost::ConfigValue(text, "fifodir", "/etc/ppp/"), "arib_vote_state_fifo"));
  if (!dbhost::MakeFifo(gFifoPath)) return SLIM_E_DTV_GENERIC;
  // With O_NONBLOCK a FIFO opens for reading even though no writer exists yet, and later reads
  // return at once: 0 without a writer, -1 with EAGAIN when a writer has sent nothing.
  gFifo = open(gFifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (gFifo < 0) return SLIM_E_DTV_GENERIC;
  gDialPid = 0;
  gDialPidRead = false;
  gInits++;
  return SLIM_E_DTV_OK;
}

void dtvVote_FinalizePeer(void) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInits == 0) return;
  }
  // Disconnect takes gMutex itself and the mutex is not recursive, so the lock above must be
  // released before this call.
  dtvVote_DisconnectPeer();
  std::lock_guard<std::mutex> lock(gMutex);
  gInits = 0;
  if (gFifo >= 0) close(gFifo);
  gFifo = -1;
  unlink(gFifoPath.c_str());
}

SlimDtvResult dtvVote_ConnectPeer(const char* number) {
  if (!number || !dbhost::DialDigits(number, 64)) return SLIM_E_DTV_ILLEGALPARAMETER;
  std::lock_guard<std::mutex> lock(gMutex);
  if (gInits == 0) return SLIM_E_DTV_GENERIC;
  // A dial that has already ended must not block the new one.
  Reap();
  if (gChild > 0) return SLIM_E_DTV_GENERIC;  // a dial runs: hang up first
  const std::vector<std::string> args = {plat::Path(gChat), "-o", "-v", "-s", "-t", "30",
                                         "ABORT", "NO CARRIER", "ABORT", "NO DIALTONE", "ABORT", "ERROR",
                                         "ABORT", "NOTREADY", "ABORT", "BUSY",
                                         "", "AT S7=45 S0=0 L2 V1 X4 &C1 E1 Q0", "OK", "AT", "OK",
                                         std::string("ATDT") + number, "'"};
  // The pointers lead into the strings of args, which must stay alive and unchanged until the
  // fork. Everything is built before it, because the child may not allocate memory.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string device = plat::Path(gModem);
  const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // Saved before the child changes the line. If this fails, Disconnect leaves the settings as they
  // are.
  gSavedValid = fd >= 0 && tcgetattr(fd, &gSaved) == 0;
  if (fd >= 0) close(fd);
  // A status left by an earlier dial is not this one's.
  uint8_t stale[64];
  while (read(gFifo, stale, sizeof stale) > 0) {
  }
  gDialPid = 0;
  gDialPidRead = false;
  const pid_t pid = fork();
  // RunChild never returns, so what follows runs in the parent only.
  if (pid == 0) RunChild(device.c_str(), argv.data());
  if (pid < 0) return SLIM_E_DTV_GENERIC;
  gChild = pid;
  return SLIM_E_DTV_OK;
}

int32_t dtvVote_IsConnectedPeer(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  Reap();
  uint8_t buf[64];
  size_t have = 0;
  if (!gDialPidRead) {
    const ssize_t n = gFifo >= 0 ? read(gFifo, buf, 16) : -1;
    if (n <= 0) {
      LINE_DEBUG("can't read PID from FIFO\n");
      return SLIM_E_DTV_GENERIC;
    }
    const uint8_t* s = static_cast<const uint8_t*>(std::memchr(buf, 'S', static_cast<size_t>(n)));
    // The header counts only when all four bytes after the 'S' came in the same read.
    if (!s || s + 5 > buf + n) {
      LINE_DEBUG("return value is still FALSE\n");
      return SLIM_E_DTV_GENERIC;
    }
    // For example 'S' 00 00 04 D2 gives process id 1234. Were a 02 to follow in the same read,
    // have would be 1 and that byte would be moved to buf[0].
    gDialPid = static_cast<pid_t>((static_cast<uint32_t>(s[1]) << 24) | (s[2] << 16) | (s[3] << 8) | s[4]);
    gDialPidRead = true;
    // Status bytes that came in the same read count like later ones.
    have = static_cast<size_t>(buf + n - (s + 5));
    std::memmove(buf, s + 5, have);
  }
  // Only the newest byte decides: 2 followed by 3 answers SLIM_DTV_YES. Bytes are consumed, so a
  // poll that finds no new one answers SLIM_E_DTV_WOULDBLOCK even after an earlier final status.
  int last = have > 0 ? buf[have - 1] : -1;
  for (;;) {
    const ssize_t n = gFifo >= 0 ? read(gFifo, buf, sizeof buf) : -1;
    if (n <= 0) break;
    last = buf[n - 1];
  }
  switch (last) {
    case -1:
    case 2:
      return SLIM_E_DTV_WOULDBLOCK;
    case 3:
      return SLIM_DTV_YES;
    case 4:
    case 8:
      return SLIM_DTV_CUTOFF;
    case 5:
      return 0;
    case 6:
      return SLIM_DTV_NODIATONE;
    case 9:
      return -20;
    default:
      return SLIM_E_DTV_GENERIC;
  }
}

SlimDtvResult dtvVote_DisconnectPeer(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Only the child this module started is signalled; the FIFO's process id is that child's.
  if (gChild > 0) {
    kill(gChild, SIGINT);
    // Waits without a limit and with gMutex held, so other vote calls stand still until the child
    // has ended. An interrupted wait is repeated, since giving up would leave the child unreaped.
    while (waitpid(gChild, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  gChild = 0;
  gDialPid = 0;
  gDialPidRead = false;
  const std::string device = plat::Path(gModem);
  const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    LINE_DEBUG("vote.c:can't open modem\n");
    return -20;
  }
  if (gSavedValid) {
    // Bytes still queued from the call are dropped before the old settings come back.
    tcflush(fd, TCIOFLUSH);
    tcsetattr(fd, TCSANOW, &gSaved);
  }
  close(fd);
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvVote_VotePeer(void) { return SLIM_E_DTV_OK; }

}  // extern "C"
