// The frames for the CEC microcontroller and the FIFO that carries them to the caller.
#include "remotelink/cec_transport.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "hyxrt/hyx_log.h"
#include "platform/paths.h"

// Builds 28-byte command frames and passes them, along with one-byte events, through a FIFO of
// which this process holds both ends. CEC messages go through Message to MCUSendMessage, which
// wraps them as command 111; the microcontroller's own commands go to SendCECPackage directly, and
// both paths end in WriteAll. MCUGetInfoUpdate is the reading side and takes one record per call.
// MCUCreateCECTransPipe has to succeed first: without open ends, writes return 1 and reads return
// 0. The frame buffer and the two descriptors are shared by the calls.
uint8_t pl[28];

namespace {

const unsigned kFrameSize = 28;
// Four of the 28 frame bytes are framing, so a full payload puts the trailer at index 27, the last
// byte.
const unsigned kMaxPayload = 24;  // 0xF0, count, command, payload, 0xAF
const uint8_t kRawMessage = 111;

// -1 means no open end; WriteAll and MCUGetInfoUpdate test for it before they touch the FIFO.
std::atomic<int> g_writeFd{-1};
std::atomic<int> g_readFd{-1};
std::string g_path;

HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("TCECLib");
  return s_log;
}

// One end of the FIFO: our own FIFO (the same one as `same` when given), else -1. Never creates,
// never truncates, never follows a link.
int OpenEnd(const std::string& path, int flags, const struct stat* same, struct stat* seen) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // The checks run on the open descriptor, so they hold for the very file that will be used even
  // if the path changes meanwhile.
  const bool ours = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == geteuid() &&
                    (st.st_mode & 077) == 0 && (!same || (st.st_dev == same->st_dev && st.st_ino == same->st_ino));
  if (!ours) {
    close(fd);
    return -1;
  }
  if (seen) *seen = st;
  return fd;
}

int WriteAll(const void* data, size_t size) {
  const int fd = g_writeFd.load();
  if (fd < 0) return 1;
  ssize_t n;
  do {
    n = write(fd, data, size);  // at most 29 bytes: the pipe takes it whole or not at all
  } while (n < 0 && errno == EINTR);
  // The descriptor is non-blocking, so a full pipe drops the record and gives 1 instead of making
  // the caller wait.
  return n == ssize_t(size) ? 0 : 1;
}

// Puts the CEC header and opcode before the operands: MCUSetStreamPath(0x1000) comes in with LA
// 15, opcode 0x86 and operands 10 00, and leaves as 0F 86 10 00.
int Message(uint8_t la, uint8_t opcode, const uint8_t* operands, unsigned k) {
  if (k + 2 > kMaxPayload) return 1;
  char message[kMaxPayload];
  // The high nibble is the initiator and stays 0, the TV's own address; the low nibble is the
  // destination, 15 for a broadcast.
  message[0] = char(la & 0x0F);
  message[1] = char(opcode);
  if (k) memcpy(message + 2, operands, k);
  return MCUSendMessage(message, int(k + 2));
}

int Message0(uint8_t la, uint8_t opcode) { return Message(la, opcode, nullptr, 0); }

int Command1(int command, uint8_t value) {
  const char payload[1] = {char(value)};
  return SendCECPackage(command, payload, 1);
}

int Command16(int command, uint16_t value) {
  const char payload[2] = {char(value >> 8), char(value & 0xFF)};
  return SendCECPackage(command, payload, 2);
}

int Broadcast16(uint8_t opcode, uint16_t pa) {
  const uint8_t operands[2] = {uint8_t(pa >> 8), uint8_t(pa)};
  return Message(15, opcode, operands, 2);
}

uint64_t NowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

}  // namespace

extern "C" {

const char* MCUCECTransPipePath(void) {
  // Only a folder that was found is kept: while RunDir gives nothing, the path stays empty and the
  // next call asks again.
  if (g_path.empty()) {
    const std::string dir = plat::RunDir();
    if (!dir.empty()) g_path = dir + "/CECInfo";
  }
  return g_path.c_str();
}

void MCUCloseCECTransPipe(void) {
  // Swapping in -1 first makes a repeated close find nothing; closing a number twice could hit a
  // descriptor the process has since opened for something else.
  const int w = g_writeFd.exchange(-1);
  const int r = g_readFd.exchange(-1);
  if (w >= 0) close(w);
  if (r >= 0) close(r);
}

void MCUCreateCECTransPipe(void) {
  // Ends left from an earlier create would leak if the new ones were stored over them.
  MCUCloseCECTransPipe();
  const std::string path = MCUCECTransPipePath();
  if (path.empty()) {
    HYX_LOG(Log(), HYX_LOG_SEVERE, "No private run folder for the CECInfo FIFO");
    return;
  }
  // This fails when the path already exists; what lies there is then judged by OpenEnd below and
  // used if it passes.
  if (mkfifo(path.c_str(), 0600) == 0) {
    // The umask may have taken bits away; it never adds any.
    const int fd = OpenEnd(path, O_RDONLY, nullptr, nullptr);
    if (fd >= 0) {
      fchmod(fd, 0600);
      close(fd);
    }
  }
  struct stat st;
  const int r = OpenEnd(path, O_RDONLY, nullptr, &st);  // the reader first: the writer's open needs one
  // Passing st ties the writer to the FIFO just opened for reading, so a path that changed between
  // the two opens is refused.
  const int w = r >= 0 ? OpenEnd(path, O_WRONLY, &st, nullptr) : -1;
  if (r < 0 || w < 0) {
    if (r >= 0) close(r);
    HYX_LOG(Log(), HYX_LOG_SEVERE, "%s is not our own FIFO: refused", path.c_str());
    return;
  }
  g_readFd.store(r);
  g_writeFd.store(w);
}

// The value 1 marks a record with a frame behind it and 0 reads back like an empty FIFO, so plain
// events need values from 2 to 255.
int UpdateCECData(int event) {
  const uint8_t byte = uint8_t(event);
  return WriteAll(&byte, 1);
}

// The count byte covers the command and the payload. Message 0F 86 10 00 under command 111 has n =
// 4, so the frame starts F0 05 6F 0F 86 10 00 AF, with the trailer at index 7.
int SendCECPackage(int command, const char* payload, unsigned n) {
  if (n > kMaxPayload || (n && !payload)) return 1;
  pl[0] = 0xF0;
  pl[1] = uint8_t(n + 1);
  pl[2] = uint8_t(command);
  if (n) memcpy(pl + 3, payload, n);
  pl[3 + n] = 0xAF;
  uint8_t record[1 + kFrameSize];
  // Mark and frame go out in one write, so an event from another thread can't land between them.
  record[0] = 1;
  memcpy(record + 1, pl, kFrameSize);
  return WriteAll(record, sizeof record);
}

int MCUSendMessage(const char* message, int n) {
  if (n < 0) return 1;
  return SendCECPackage(kRawMessage, message, unsigned(n));
}

// Returns 0 when nothing was read, 1 for a frame copied to `frame`, which must hold 28 bytes, or
// else the event value itself.
int MCUGetInfoUpdate(void* frame, int timeoutMs) {
  const int fd = g_readFd.load();
  if (fd < 0) return 0;
  // A negative timeout still waits, for 0.2 ms; 0 looks once and returns.
  const uint64_t waitNs = timeoutMs < 0 ? 200000u : uint64_t(timeoutMs) * 1000000u;
  const uint64_t deadline = NowNs() + waitNs;
  for (;;) {
    const uint64_t now = NowNs();
    // Worked out again after a signal, so interruptions don't stretch the wait. A wait of 1500 ms
    // starts as 1 s and 500000000 ns.
    const uint64_t left = deadline > now ? deadline - now : 0;
    struct timespec ts = {time_t(left / 1000000000u), long(left % 1000000000u)};
    struct pollfd p = {fd, POLLIN, 0};
    const int n = ppoll(&p, 1, &ts, nullptr);
    if (n > 0) break;
    if (n == 0) return 0;
    if (errno != EINTR) return 0;
  }
  uint8_t event = 0;
  if (read(fd, &event, 1) != 1) return 0;
  if (event != 1) return event;
  uint8_t buffer[kFrameSize];
  // The frame is read even when `frame` is null, as bytes left behind would be taken for events by
  // the next call.
  if (read(fd, buffer, kFrameSize) != ssize_t(kFrameSize)) return 0;
  if (frame) memcpy(frame, buffer, kFrameSize);
  return 1;
}

// These commands skip Message, so their payload carries no CEC header.
int MCUSwitchCEC(uint8_t on) { return Command1(96, on); }
int MCUStandbyDevice(uint8_t la) { return Command1(100, la); }
int MCUSetTVVendorID(const uint8_t id[3]) { return SendCECPackage(101, reinterpret_cast<const char*>(id), 3); }
int MCUSendDeckCtrl(uint8_t la, uint8_t mode) {
  const char payload[2] = {char(la), char(mode)};
  return SendCECPackage(102, payload, 2);
}
int MCUSendUIKey(uint8_t key) { return Command1(105, key); }
int MCUSetPowerStatus(uint8_t status) { return Command1(106, status); }
int MCUSetActiveDevice(uint8_t value) { return Command1(107, value); }
int MCUPingDevice(uint16_t devices, uint8_t value) {
  const char payload[3] = {char(devices >> 8), char(devices & 0xFF), char(value)};
  return SendCECPackage(112, payload, 3);
}
int MCUGetDevicePA(uint8_t la) { return Command1(114, la); }
int MCUGetVendorID(uint8_t la) { return Command1(117, la); }
int MCUSetAutoOffDevices(uint8_t flags) { return Command1(122, flags); }
int MCUGetCECVersion(void) { return SendCECPackage(123, nullptr, 0); }
int MCUEnableCEConAux(uint8_t value) { return Command1(124, value); }
int MCUChkDevOnline(uint16_t devices) { return Command16(125, devices); }

// Sends the low 24 bits, top byte first: 0x123456 becomes 12 34 56.
int MCUBroadcastVendorID(uint32_t id) {
  const uint8_t operands[3] = {uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
  return Message(15, 0x87, operands, 3);
}
int MCUReportPhysicalAddress(uint16_t pa) {
  const uint8_t operands[3] = {uint8_t(pa >> 8), uint8_t(pa), 0x00};  // device type TV
  return Message(15, 0x84, operands, 3);
}
int MCURoutingChange(uint16_t from, uint16_t to) {
  const uint8_t operands[4] = {uint8_t(from >> 8), uint8_t(from), uint8_t(to >> 8), uint8_t(to)};
  return Message(15, 0x80, operands, 4);
}
int MCUSetStreamPath(uint16_t pa) { return Broadcast16(0x86, pa); }
int MCUActiveSource(uint16_t pa) { return Broadcast16(0x82, pa); }
int MCUGetPowerStatus(uint8_t la) { return Message0(la, 0x8F); }
int MCUSendUsrCtrlPress(uint8_t la, const uint8_t* data, unsigned k) { return Message(la, 0x44, data, k); }
int MCUSendUsrCtrlRelease(uint8_t la) { return Message0(la, 0x45); }
int MCUGetOSDName(uint8_t la) { return Message0(la, 0x46); }
int MCUSendVendorRCPress(uint8_t la, const uint8_t* data, unsigned k) { return Message(la, 0x8A, data, k); }
int MCUSendVendorRCRelease(uint8_t la) { return Message0(la, 0x8B); }
// With withId set, the caller must already have put the three id bytes at the front of data.
int MCUSendVendorCmd(uint8_t la, const uint8_t* data, unsigned k, uint8_t withId) {
  return Message(la, withId ? 0xA0 : 0x89, data, k);
}
int MCUTunerStepInc(uint8_t la) { return Message0(la, 0x05); }
int MCUTunerStepDec(uint8_t la) { return Message0(la, 0x06); }
int MCUSelectDigitService(uint8_t la, const uint8_t ident[7]) { return Message(la, 0x93, ident, 7); }
int MCUSelectAnalogService(uint8_t la, const uint8_t ident[4]) { return Message(la, 0x92, ident, 4); }
int MCUSetDeckPlayMode(uint8_t la, uint8_t mode) { return Message(la, 0x41, &mode, 1); }
int MCUBookTunerStatus(uint8_t la, uint8_t request) { return Message(la, 0x08, &request, 1); }
int MCUBookDeckStatus(uint8_t la, uint8_t request) { return Message(la, 0x1A, &request, 1); }
int MCUSetMenuLang(uint8_t la, const uint8_t lang[3]) { return Message(la, 0x32, lang, 3); }
int MCUGetMenuLang(uint8_t la) { return Message0(la, 0x91); }
int MCURecordSource(uint8_t la, const uint8_t* data, unsigned k) { return Message(la, 0x09, data, k); }

}  // extern "C"
