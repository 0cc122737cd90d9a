// The modem basic procedure: the engine dials a centre, identifies itself with its host number and
// exchanges text in blocks (ENQ, ACK, NAK, EOT, DLE STX ... DLE ETX with a CRC-16/ARC check code).
//
// One context, one mutex: the browser task's porting calls, the receive thread and the time-out
// (on the timer service's thread) each take it. A termination ends the reception by a flag and a
// wake-up of the receive thread, wherever it runs; the receive thread is joined at disconnection.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "Utility.h"
#include "dbhost_internal.h"
#include "dbhost_line.h"
#include "platform/crc.h"
#include "platform/paths.h"
#include "slim_dtv_peer.h"

namespace {

// Drives a serial modem through dialling, identification and block exchange as one state machine
// held in gFsm. Connecting opens the line, starts the receive thread and dials; the thread passes
// what it reads to Corv_FSM_Input, which picks a handler by phase, and the handler answers on the
// line, changes the state and rearms the time-out. The engine's calls start a transmission or poll
// the state that the thread leaves behind. The helpers below expect gMutex to be held already,
// while disconnection has to release it before it joins the thread and destroys the timer group.
constexpr uint8_t kEnq = 0x05, kAck = 0x06, kEot = 0x04, kNak = 0x15;
constexpr uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;

constexpr size_t kOneFrameLimit = 2048;  // shorter texts go as one frame
constexpr size_t kBlock = 256;
constexpr size_t kTextMax = 4096;
constexpr size_t kFrameInMax = 2048;
constexpr size_t kLinkMax = 64;
constexpr size_t kHostMax = 31;
constexpr size_t kEchoMin = 8;  // characters of an echo line before its CR LF
constexpr size_t kReadMax = 255;

// The phase picks the input handler in Corv_FSM_Input; in kIdle input is dropped.
enum Phase : uint32_t { kIdle = 0, kLineConnection = 1, kLinkEstablishment = 2, kDataTransmission = 3 };
enum State : uint32_t {
  INITIAL = 0,
  LCP_CONNECTING = 1,
  CONNECTFAILED = 2,
  INE_CONNECTED = 3,
  LEP_WAITECHO = 4,
  LEP_WAITSERVICESIG = 5,
  LEP_TERMING = 6,
  LINK_SUCCESS = 7,
  DTP_INIT = 8,
  DTP_ENQSENT = 9,
  DTP_ACKRCVD = 10,
  DTP_DATASENT = 11,
  DTP_EOTSENT = 12,
  DTP_ENQRCVD = 13,
  DTP_ACKSENT = 14,
  DTP_NAKSENT = 15,
  DTP_EOTRCVD = 16,
  DTP_DATARCVD = 17,
  TERMING = 18,
};
// Indexed by the State value, so a new state needs its name at the same position and a higher
// bound in StateName.
const char* const kStateNames[] = {"INITIAL",      "LCP_CONNECTING", "CONNECTFAILED", "INE_CONNECTED",
                                   "LEP_WAITECHO", "LEP_WAITSERVICESIG", "LEP_TERMING", "LINK_SUCCESS",
                                   "DTP_INIT",     "DTP_ENQSENT",    "DTP_ACKRCVD",   "DTP_DATASENT",
                                   "DTP_EOTSENT",  "DTP_ENQRCVD",    "DTP_ACKSENT",   "DTP_NAKSENT",
                                   "DTP_EOTRCVD",  "DTP_DATARCVD",   "TERMING"};
const char* StateName(uint32_t s) { return s < 19 ? kStateNames[s] : "?"; }

// What has happened in the current exchange. ResetParameters clears the whole set, so a flag has
// to be raised after that call, not before it.
enum Flags : uint32_t {
  kEnqSent = 0x01,
  kEotSent = 0x02,
  kDataSent = 0x04,
  kEnqRcvd = 0x10,
  kEotRcvd = 0x20,
  kDataRcvd = 0x40,
  kOverflow = 0x100,
};

struct Fsm {
  uint32_t phase = 0;
  uint32_t state = 0;
  uint32_t flags = 0;
  uint32_t t1 = 30;
  uint32_t t2 = 10;
  uint32_t n = 3;
  int32_t retries = 3;
  // 1 while a block of dataOut is still to be encoded. EncodeNext clears it when it takes the last
  // block, before that block has been acknowledged.
  uint32_t sendPending = 0;
  // 1 from the first good block until the engine has emptied dataIn; an empty block sets it too.
  uint32_t dataReceived = 0;
  // Number of the next block to encode, counted from 1.
  uint32_t sendBlock = 1;
  uint8_t rcvBlock = 1;
  bool haveBlock = false;  // a good block came in this exchange (rcvBlock - 1 is its number)
  // Sized for the worst case: 2047 bytes of 0x10 double to 4094, and DLE STX, the number, its
  // complement, DLE ETX and two check bytes add 8, giving 4102.
  uint8_t frameOut[2 * (kOneFrameLimit - 1) + 8];
  uint32_t frameOutLen = 0;
  uint8_t frameIn[kFrameInMax];
  uint8_t dataOut[kTextMax];
  uint8_t dataIn[kTextMax];
  uint32_t dataOutLen = 0, dataInLen = 0, frameInLen = 0;
  char hostNumber[kHostMax + 1];
  uint8_t linkBuf[kLinkMax];
  uint32_t linkBufLen = 0;
};

std::mutex gMutex;  // the context, the line, the time-out and the connection code
Fsm gFsm;
// Either the character of a modem result ('1' is 0x31) or a number of this code's own: -4 before
// dialling, -1 while dialling, 0 once the centre has accepted the host number, 14 after a
// termination. dtvBasicProtocol_IsConnectedPeer turns it into the engine's values.
int32_t gConnCode = -4;
int gFd = -1;
termios gSaved{};
bool gSavedValid = false;
int gTimerGroup = -1;
int gTimerId = 0;
uintptr_t gTimerGen = 0;  // a time-out whose generation is not the current one was cancelled
std::thread gRx;
// An eventfd that is written but not read back, so once signalled it stays readable and wakes
// whichever poll the receive thread is in.
int gWake = -1;
bool gRxStop = false;
bool gInitialised = false;
const char kTimerGroup[] = "BML_BASIC";

std::condition_variable gInputsCond;  // with gMutex
// Chunks read from the line, counted even when a stop kept them from the state machine.
uint64_t gInputs = 0;

// ---------------------------------------------------------------- line output (gMutex held)

bool SerialWrite(const void* data, size_t size) {
  if (gFd < 0) {
    LINE_DEBUG("invalid serial fd!\n");
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(gFd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking, so a full output queue gives EAGAIN. The loop waits up to a
    // second for room; if none comes, n is still -1 and the write fails below. gMutex stays held
    // during the wait, which holds up the time-out and the engine's calls as well.
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{gFd, POLLOUT, 0};
      if (poll(&pfd, 1, 1000) > 0) continue;
    }
    if (n <= 0) {
      LINE_DEBUG("write string to serial failed!\n");
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int modem_write(const char* text) {
  if (!text) {
    LINE_DEBUG("Function modem_write:Invalid char point!!\n");
    return -1;
  }
  if (!*text) {
    LINE_DEBUG("Function modem_atcommand: Invalid command,length is zero!!\n");
    return -1;
  }
  if (!SerialWrite(text, std::strlen(text))) {
    LINE_DEBUG("Function modem_write:write data to modem error!!\n");
    return -1;
  }
  return 0;
}

// Text and carriage return go out as two writes; the caller's hold on gMutex keeps other output
// from coming between them.
int modem_atcommand(const char* command) {
  if (!command) {
    LINE_DEBUG("Function modem_atcommnad:Invalid char point!!\n");
    return -1;
  }
  LINE_DEBUG("ATCommand %s\n", command);
  if (modem_write(command) != 0) {
    LINE_DEBUG("Function modem_atcommnad:write modem error!!\n");
    return -1;
  }
  if (!SerialWrite("\r", 1)) {
    LINE_DEBUG("Function modem_atcommnad:write 0xd to modem error!\n");
    return -1;
  }
  return 0;
}

int modem_back2cmd() {
  if (gFd < 0) {
    LINE_DEBUG("Func modem_back2cmd: Invalid mfd!!\n");
    return -1;
  }
  return modem_write("+++");
}

// A failed write is just logged. Callers move to the next state as if the byte had gone out.
void SendControl(uint8_t c) {
  const char* name = c == kEnq ? "ENQ" : c == kAck ? "ACK" : c == kNak ? "NAK" : "EOT";
  if (c == kEnq) {
    LINE_DEBUG("To Send ENQ\n");
  } else {
    LINE_DEBUG("Send %s!!\n", name);
  }
  if (!SerialWrite(&c, 1)) LINE_DEBUG("Write %s failed!\n", name);
}

// Sends frameOut as it was last encoded, which is what makes a repeat after NAK or a time-out
// possible: sendBlock has moved on by then, so encoding again would give a different block.
void SendFrame() {
  LINE_DEBUG("Send Data!!\n");
  if (!SerialWrite(gFsm.frameOut, gFsm.frameOutLen)) LINE_DEBUG("Write Data failed!\n");
}

bool SendHostNumber() {
  LINE_DEBUG("Send hostnumber %s\n", gFsm.hostNumber);
  const size_t len = std::strlen(gFsm.hostNumber);
  if (!SerialWrite(gFsm.hostNumber, len) || !SerialWrite("\r", 1)) {
    LINE_DEBUG("Write hostnumber failed!\n");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- time-out (gMutex held)

void Corv_FSM_Timeout(uintptr_t generation);

void Cancel() {
  // A callback may already be waiting for gMutex when its timer is deleted. The raised generation
  // makes it return without touching the state.
  gTimerGen++;
  if (gTimerId > 0 && gTimerGroup > 0) Corv_Util_Timer_Del(gTimerGroup, gTimerId);
  gTimerId = 0;
}

// One time-out runs at a time: the earlier one is cancelled first, and the new one carries the
// generation that Cancel has just set. Start(10) asks for 10000 ms. Without a timer group nothing
// is armed.
void Start(uint32_t seconds) {
  Cancel();
  if (gTimerGroup <= 0) return;
  const int id = Corv_Util_Timer_Add(gTimerGroup, "BASIC_FSM_TIMER", Corv_FSM_Timeout, gTimerGen, seconds * 1000u, 0);
  if (id < 0) {
    LINE_DEBUG("Add timer failed\n");
    return;
  }
  gTimerId = id;
}

// ---------------------------------------------------------------- the procedure (gMutex held)

void ResetParameters() {
  LINE_DEBUG("reset parameter of fsm!!\n");
  gFsm.t1 = 30;
  gFsm.t2 = 10;
  gFsm.n = 3;
  // Because this runs on each accepted ACK, the three repeats are granted afresh for every step of
  // a transmission, not once for the whole text.
  gFsm.retries = 3;
  gFsm.flags = 0;
  gFsm.frameInLen = 0;
  // rcvBlock is left alone, so this flag keeps exchanges apart. After a text of one block,
  // rcvBlock is 2; if the flag stayed set, block 1 of the next text would match rcvBlock - 1 and
  // be dropped as a repeat.
  gFsm.haveBlock = false;
}

// Does not join the thread, because Terminate can reach this point on the receive thread itself.
void EndReception() {
  gRxStop = true;
  if (gWake >= 0) {
    const uint64_t one = 1;
    if (write(gWake, &one, sizeof one) < 0) LINE_DEBUG("wake-up of the receive thread failed\n");
  }
}

void Corv_FSM_Stop() {
  Cancel();
  // In these two phases the modem is passing data, so a bare +++ goes out first to bring it back
  // to command mode. If even that cannot be written, the hang-up command is not tried.
  if (gFsm.phase == kLinkEstablishment || gFsm.phase == kDataTransmission) {
    if (modem_back2cmd() != 0) {
      LINE_DEBUG("Write +++ back to cmd mode failed!\n");
      LINE_DEBUG("stop connection!!\n");
      return;
    }
  }
  if (modem_atcommand("+++") != 0 || modem_atcommand("ath") != 0) {
    LINE_DEBUG("Write +++ back to cmd mode failed!\n");
  } else {
    LINE_DEBUG("Stop connection!!\n");
  }
  LINE_DEBUG("stop connection!!\n");
}

// Drops text not yet sent and text the engine has not collected. The descriptor stays open, so a
// new connection is refused until dtvBasicProtocol_DisconnectPeer has run.
void Corv_FSM_Term() {
  gFsm.state = TERMING;
  gFsm.rcvBlock = 1;
  gFsm.dataOutLen = 0;
  gFsm.phase = kIdle;
  gFsm.sendBlock = 1;
  gFsm.dataInLen = 0;
  gFsm.dataReceived = 0;
  gFsm.sendPending = 0;
  ResetParameters();
  gConnCode = 14;
  EndReception();
}

// The order matters: Corv_FSM_Stop looks at the phase to choose how to hang up, and Corv_FSM_Term
// sets it to kIdle.
void Terminate() {
  Corv_FSM_Stop();
  Corv_FSM_Term();
}

// The next block of the text into frameOut.
void EncodeNext() {
  const uint8_t* data = gFsm.dataOut;
  size_t size = gFsm.dataOutLen;
  uint8_t bn;
  if (size < kOneFrameLimit) {
    bn = static_cast<uint8_t>(gFsm.sendBlock & 0xFF);
    gFsm.sendPending = 0;
  } else {
    // A text of 2048 bytes or more goes in blocks of 256. With 2100 bytes, blocks 1 to 8 cover
    // 2048; for block 9 the start is 2048 and 9 * 256 = 2304 is past the end, so it takes the last
    // 52 bytes and clears sendPending. With exactly 2048 bytes, block 8 is the last and is full.
    // dataOut's 4096 bytes allow 16 blocks at most.
    const size_t k = gFsm.sendBlock;
    const size_t start = (k - 1) * kBlock;
    bn = static_cast<uint8_t>(k % 256);
    data += start;
    if (k * kBlock < size) {
      size = kBlock;
      gFsm.sendBlock = static_cast<uint32_t>(k + 1);
    } else {
      size -= start;
      gFsm.sendBlock = 1;
      gFsm.sendPending = 0;
    }
  }
  uint8_t* out = gFsm.frameOut;
  size_t o = 0;
  out[o++] = kDle;
  out[o++] = kStx;
  out[o++] = bn;
  out[o++] = static_cast<uint8_t>(0xFF - bn);
  for (size_t i = 0; i < size; i++) {
    out[o++] = data[i];
    // A data byte 0x10 is sent twice, so that 0x10 0x03 inside the text is not taken for the end
    // of the frame.
    if (data[i] == kDle) out[o++] = kDle;
  }
  // The check code covers the text before doubling and leaves out the block number, and
  // Corv_Frame_decode computes it over the same bytes. An empty text as block 1 becomes 10 02 01
  // FE 10 03 00 00.
  const uint16_t crc = plat::Crc16Arc(data, size);
  out[o++] = kDle;
  out[o++] = kEtx;
  out[o++] = static_cast<uint8_t>(crc >> 8);
  out[o++] = static_cast<uint8_t>(crc & 0xFF);
  gFsm.frameOutLen = static_cast<uint32_t>(o);
}

// The gathered bytes are dropped so that the repeated frame starts at the head of frameIn.
// DataFrame arms the wait for it.
void AnswerBadFrame() {
  gFsm.frameInLen = 0;
  SendControl(kNak);
  gFsm.state = DTP_NAKSENT;
}

// A received data frame (frameIn, frameInLen bytes): its text is appended to dataIn.
void Corv_Frame_decode() {
  const uint8_t* u = gFsm.frameIn;
  const size_t n = gFsm.frameInLen;
  // DLE STX BN ~BN
  size_t i = 0;
  while (i + 1 < n && !(u[i] == kDle && u[i + 1] == kStx)) i++;
  if (i + 3 >= n) {
    LINE_DEBUG("DLE_STX or DLE_ETX error!!\n");
    AnswerBadFrame();
    return;
  }
  const uint8_t bn = u[i + 2];
  // The number travels with its complement: block 5 comes as 05 FA. A mismatch means the header
  // was damaged and the number cannot be relied on.
  if (u[i + 3] != 0xFF - bn) {
    LINE_DEBUG("BN does not match!! error!!\n");
    AnswerBadFrame();
    return;
  }
  // The data, undoubled, through DLE ETX and the two check bytes.
  uint8_t data[kFrameInMax];
  size_t size = 0;
  size_t p = i + 4;
  bool ended = false;
  // Undoubling never lengthens the data, so an array as large as frameIn is enough. A DLE followed
  // by neither DLE nor ETX is kept as an ordinary byte.
  while (p < n) {
    if (u[p] == kDle && p + 1 < n && u[p + 1] == kDle) {
      data[size++] = kDle;
      p += 2;
    } else if (u[p] == kDle && p + 1 < n && u[p + 1] == kEtx) {
      // DLE ETX counts as the end only when both check bytes are present too.
      ended = p + 3 < n;
      break;
    } else {
      data[size++] = u[p++];
    }
  }
  if (!ended) {
    LINE_DEBUG("DLE_STX or DLE_ETX error!!\n");
    AnswerBadFrame();
    return;
  }
  const uint16_t code = static_cast<uint16_t>((u[p + 2] << 8) | u[p + 3]);
  if (code != plat::Crc16Arc(data, size)) {
    LINE_DEBUG("CRC Check error!!\n");
    AnswerBadFrame();
    return;
  }
  gFsm.frameInLen = 0;
  // Block numbers wrap at 256, hence the cast: after block 255 rcvBlock is 0, and 0 - 1 gives 255
  // again. A repeat skips the copy but still reaches the ACK below, without which the centre would
  // go on sending it.
  if (gFsm.haveBlock && bn == static_cast<uint8_t>(gFsm.rcvBlock - 1)) {
    // The centre did not hear our ACK and sent the block again: acknowledged, kept once.
    LINE_DEBUG("block %u again, acknowledged\n", bn);
  } else if (gFsm.dataInLen + size > kTextMax) {
    // No room: the text so far stays, the centre hears NAK.
    LINE_DEBUG("receive buffer full (%u + %zu)\n", gFsm.dataInLen, size);
    // The check comes before the copy, so a refused block leaves dataIn and rcvBlock as they were.
    gFsm.flags |= kOverflow;
    AnswerBadFrame();
    return;
  } else {
    std::memcpy(gFsm.dataIn + gFsm.dataInLen, data, size);
    gFsm.dataInLen += static_cast<uint32_t>(size);
    gFsm.dataReceived = 1;
    gFsm.rcvBlock = static_cast<uint8_t>(bn + 1);
    gFsm.haveBlock = true;
  }
  SendControl(kAck);
  gFsm.state = DTP_ACKSENT;
}

void LineConnected() {
  // Acts once per dial: a later result such as a second '1' finds another state and does not send
  // the host number again.
  if (gFsm.state != LCP_CONNECTING) return;
  gFsm.phase = kLinkEstablishment;
  gFsm.state = INE_CONNECTED;
  gFsm.linkBufLen = 0;
  LINE_DEBUG("Line connection successed!!\n");
  if (!SendHostNumber()) {
    LINE_DEBUG("send host number error!!\n");
    return;
  }
  Start(gFsm.t1);
  gFsm.state = LEP_WAITECHO;
}

void InputLineConnection(const uint8_t* c, size_t n) {
  LINE_DEBUG("Current Phase[%d] Line Connection Phase\n", gFsm.phase);
  // Results are numeric and end with a carriage return. A chunk without one is not interpreted;
  // its code 11 reaches the engine as SLIM_E_DTV_WOULDBLOCK.
  if (n == 0 || c[n - 1] != '\r') {
    LINE_DEBUG("not complete input!!ATcmd_retrun\n");
    gConnCode = 11;
    return;
  }
  const size_t len = n - 1;
  if (len == 0) return;  // a carriage return alone carries no result
  // The two-digit result 10 also means a connection. Longer results that do not begin with 10 are
  // recorded as 11 and change no state.
  if (len >= 2) {
    if (c[0] == '1' && c[1] == '0') {
      gConnCode = 10;
      LineConnected();
    } else {
      gConnCode = 11;
    }
    return;
  }
  // "1\r" has n = 2 and len = 1, so the code becomes 0x31 and the host number goes out. The engine
  // still reads 0, since the centre has yet to accept that number.
  gConnCode = c[0];
  switch (c[0]) {
    case '1':
    case '5':
    case '\n':
      LineConnected();
      break;
    case '3':
    case '4':
    case '6':
    case '7':
    case '8':
      LINE_DEBUG("Received ERROR!\n");
      if (gFsm.state == LCP_CONNECTING) {
        LINE_DEBUG("Line connection failed!!\n");
        Terminate();
      }
      break;
    default:
      break;
  }
}

void ServiceSignal(const uint8_t* s, size_t n) {
  // Seven bytes is the shortest signal: CR LF COM CR LF.
  if (n < 7) return;
  LINE_DEBUG("Received SERVICE SIGNAL\n");
  if (s[0] != '\r' || s[1] != '\n' || s[n - 2] != '\r' || s[n - 1] != '\n') {
    Terminate();
    return;
  }
  const std::string body(reinterpret_cast<const char*>(s) + 2, n - 2);
  // The centre has accepted the host number. From here the line carries blocks, the identification
  // time-out is cancelled, and the engine sees the connection as made.
  if (body.compare(0, 3, "COM") == 0) {
    gFsm.state = DTP_INIT;
    gFsm.phase = kDataTransmission;
    gConnCode = 0;
    Cancel();
    ResetParameters();
  } else if (body.compare(0, 7, "ERR INV") == 0) {
    // A refused host number is sent again while repeats remain. The count is shared with the
    // time-outs of this phase, so silence and refusals use up the same three.
    if (gFsm.retries <= 0) {
      Terminate();
      return;
    }
    gFsm.retries--;
    SendHostNumber();
    LINE_DEBUG("Invalid SERVICE SIGNAL,we will try another %d times!\n", gFsm.retries);
    Start(gFsm.t1);
  } else {
    Terminate();
  }
}

bool CentreHungUp(const uint8_t* c, size_t n) {
  // Matches just a chunk that is exactly '3' and a carriage return, so a '3' inside longer input
  // does not end the connection. Both callers test this before their own handling.
  if (n != 2 || c[0] != '3' || c[1] != '\r') return false;
  LINE_DEBUG("connection cutoff by host end!!\n");
  gConnCode = 51;
  Terminate();
  return true;
}

void InputLinkEstablishment(const uint8_t* c, size_t n) {
  LINE_DEBUG("Current Phase[%d] Link Establishment Phase\n", gFsm.phase);
  if (CentreHungUp(c, n)) return;
  if (gFsm.state != LEP_WAITECHO) {
    if (gFsm.state == LEP_WAITSERVICESIG) ServiceSignal(c, n);
    return;
  }
  // Tested before the copy: an echo that keeps growing without its line end terminates the
  // connection instead of running past linkBuf.
  if (gFsm.linkBufLen + n > kLinkMax) {
    LINE_DEBUG("link text of %zu bytes over %zu refused\n", gFsm.linkBufLen + n, kLinkMax);
    Terminate();
    return;
  }
  std::memcpy(gFsm.linkBuf + gFsm.linkBufLen, c, n);
  gFsm.linkBufLen += static_cast<uint32_t>(n);
  uint8_t* b = gFsm.linkBuf;
  LINE_DEBUG("To check the ECHO, len = %u\n", gFsm.linkBufLen);
  // "82" and a carriage return asks for the host number again. The buffer is emptied so that the
  // three bytes do not end up in front of the echo.
  if (gFsm.linkBufLen == 3 && b[0] == '8' && b[1] == '2' && b[2] == '\r') {
    SendHostNumber();
    gFsm.linkBufLen = 0;
    return;
  }
  if (gFsm.linkBufLen >= 10) {
    size_t at = 0;
    while (at + 1 < gFsm.linkBufLen && !(b[at] == '\r' && b[at + 1] == '\n')) at++;
    // The line end has to come after at least 8 characters: "12345678" CR LF puts it at index 8
    // with 10 bytes gathered. A CR LF found earlier leaves the state waiting for the echo.
    if (at + 1 < gFsm.linkBufLen && at >= kEchoMin) {
      const std::string line(reinterpret_cast<const char*>(b), gFsm.linkBufLen);
      if (line.find(gFsm.hostNumber) == std::string::npos) {
        LINE_DEBUG("error hostnumber\n");
        Terminate();
        return;
      }
      // Bytes behind the echo are moved to the front, since the service signal can come in the
      // same chunk. An echo of 10 bytes followed by CR LF COM CR LF makes 17; 10 are removed and
      // the other 7 go to ServiceSignal below.
      gFsm.linkBufLen -= static_cast<uint32_t>(at + 2);
      std::memmove(b, b + at + 2, gFsm.linkBufLen);
      gFsm.state = LEP_WAITSERVICESIG;
      LINE_DEBUG("Received correct ECHO Current state %s\n", StateName(gFsm.state));
    }
  }
  if (gFsm.linkBufLen >= 7 && gFsm.state == LEP_WAITSERVICESIG) ServiceSignal(b, gFsm.linkBufLen);
}

// A data frame: taken in states 14 and 15 (decoded, or answered NAK when it could not be held),
// a protocol violation elsewhere.
void DataFrame(bool held) {
  if (gFsm.state != DTP_ACKSENT && gFsm.state != DTP_NAKSENT) {
    Terminate();
    return;
  }
  Cancel();
  gFsm.state = DTP_DATARCVD;
  gFsm.flags |= kDataRcvd;
  if (held) {
    Corv_Frame_decode();
  } else {
    AnswerBadFrame();
  }
  // Both branches have set DTP_ACKSENT or DTP_NAKSENT by now, so this waits for the next block, a
  // repeat or EOT.
  Start(gFsm.t2);
}

// Decides by the unit's first byte and the state at entry. A control character that the state does
// not allow terminates the connection, except a NAK in DTP_INIT, which is ignored.
void DispatchUnit(uint8_t first) {
  const uint32_t s = gFsm.state;
  switch (first) {
    case kEnq:
      if (s == DTP_INIT) {
        // Has to come before kEnqRcvd is raised, since it clears the flags; it also makes the
        // first block of the new text count as new.
        ResetParameters();
        gFsm.state = DTP_ENQRCVD;
        SendControl(kAck);
        gFsm.flags |= kEnqRcvd;
        gFsm.state = DTP_ACKSENT;
        Start(gFsm.t2);
      } else if (s == DTP_ACKSENT || s == DTP_NAKSENT) {
        Cancel();
        // A second ENQ is accepted while no data has come, as the centre may have missed our ACK.
        // After data it is out of sequence.
        if ((gFsm.flags & kDataRcvd) || !(gFsm.flags & kEnqRcvd)) {
          Terminate();
          return;
        }
        SendControl(kAck);
        gFsm.state = DTP_ACKSENT;
        Start(gFsm.t2);
      } else {
        Terminate();
      }
      return;
    case kAck:
      if (s == DTP_ENQSENT || s == DTP_DATASENT) {
        Cancel();
        gFsm.state = DTP_ACKRCVD;
        // The ACK pays for the next step: a frame while text remains, then EOT, whose own ACK
        // leads back to DTP_INIT. A text of 2100 bytes takes 11 ACKs: one for ENQ, nine for the
        // frames and one for EOT. kDataSent is raised again after this reset for each frame.
        ResetParameters();
        if (gFsm.sendPending) {
          EncodeNext();
          SendFrame();
          gFsm.state = DTP_DATASENT;
          gFsm.flags |= kDataSent;
        } else {
          SendControl(kEot);
          gFsm.state = DTP_EOTSENT;
          gFsm.flags |= kEotSent;
        }
        Start(gFsm.t2);
      } else if (s == DTP_EOTSENT) {
        Cancel();
        gFsm.state = DTP_INIT;
        ResetParameters();
      } else {
        Terminate();
      }
      return;
    case kNak:
      if (s == DTP_ENQSENT || s == DTP_DATASENT || s == DTP_EOTSENT) {
        Cancel();
        // Three repeats are allowed per step; the fourth NAK in a row terminates. Time-outs draw
        // on the same count, and the state does not change on a repeat.
        if (gFsm.retries <= 0) {
          Terminate();
          return;
        }
        gFsm.retries--;
        if (s == DTP_ENQSENT) SendControl(kEnq);
        if (s == DTP_DATASENT) SendFrame();
        if (s == DTP_EOTSENT) SendControl(kEot);
        Start(gFsm.t2);
      } else if (s == DTP_INIT) {
        LINE_DEBUG("Current state %s,and receive NAK!! Do nothing!!\n", StateName(s));
      } else {
        Terminate();
      }
      return;
    case kEot:
      if (s == DTP_ACKSENT) {
        Cancel();
        // The flags are deliberately left standing in DTP_INIT: together with kEnqRcvd this one
        // lets a repeated EOT be recognised below.
        gFsm.flags |= kEotRcvd;
        SendControl(kAck);
        gFsm.state = DTP_INIT;
      } else if (s == DTP_NAKSENT) {
        Cancel();
        // EOT after our NAK still closes the exchange if it was opened by ENQ and not yet closed.
        if ((gFsm.flags & kEnqRcvd) && !(gFsm.flags & kEotRcvd)) {
          gFsm.flags |= kEotRcvd;
          SendControl(kAck);
          gFsm.state = DTP_INIT;
        } else {
          Terminate();
        }
      } else if (s == DTP_INIT && (gFsm.flags & kEnqRcvd) && (gFsm.flags & kEotRcvd)) {
        // The centre repeats EOT when it has missed our ACK, so the answer is given again and
        // nothing else changes.
        SendControl(kAck);
      } else {
        Terminate();
      }
      return;
    default:
      DataFrame(true);
      return;
  }
}

// The end of a frame in frameIn: the index just past the second check byte, or 0 while it has not
// all come. Doubled DLEs are data, so a data byte 0x10 before 0x03 does not end the frame.
size_t FrameEnd() {
  const uint8_t* u = gFsm.frameIn;
  const size_t n = gFsm.frameInLen;
  for (size_t i = 2; i + 1 < n; i++) {
    if (u[i] != kDle) continue;
    if (u[i + 1] == kDle) {
      i++;
    } else if (u[i + 1] == kEtx) {
      // For 10 02 01 FE 10 03 00 00 the closing DLE is at index 4, and 4 + 3 is below 8, so the
      // result is 8. With one check byte missing the result is 0 and the frame waits for the next
      // chunk.
      return i + 3 < n ? i + 4 : 0;
    }
  }
  return 0;
}

void InputDataTransmission(const uint8_t* c, size_t n) {
  LINE_DEBUG("Current Phase[%d] Data Transmission Phase\n", gFsm.phase);
  if (CentreHungUp(c, n)) return;
  if (gFsm.frameInLen == 0 && n < 6) {
    // A unit by itself: a control character (or the start of a frame that then fails its checks).
    std::memcpy(gFsm.frameIn, c, n);
    gFsm.frameInLen = static_cast<uint32_t>(n);
    const uint8_t first = c[0];
    DispatchUnit(first);
    if (first == kEnq || first == kAck || first == kNak || first == kEot) gFsm.frameInLen = 0;
    return;
  }
  // Tested before the copy into frameIn. The oversized unit is answered with NAK, which also drops
  // the part gathered so far.
  if (gFsm.frameInLen + n > kFrameInMax) {
    LINE_DEBUG("unit of more than %zu bytes refused\n", kFrameInMax);
    DataFrame(false);
    return;
  }
  std::memcpy(gFsm.frameIn + gFsm.frameInLen, c, n);
  gFsm.frameInLen += static_cast<uint32_t>(n);
  const uint8_t first = gFsm.frameIn[0];
  if (first == kEnq || first == kAck || first == kNak || first == kEot) {
    gFsm.frameInLen = 0;  // a control character heads the chunk: what follows it is dropped
    DispatchUnit(first);
    return;
  }
  const size_t end = FrameEnd();
  // A full block makes at least 264 bytes and a read brings at most 255, so this is the normal way
  // for a long frame to arrive. The wait armed after the last answer keeps running; if it ends
  // first, Corv_FSM_Timeout drops the part and sends NAK.
  if (end == 0) return;  // the rest of the frame is still to come
  gFsm.frameInLen = static_cast<uint32_t>(end);  // bytes after the check code are dropped
  DispatchUnit(first);
}

void Corv_FSM_Input(const uint8_t* c, size_t n) {
  if (n == 0) return;
  switch (gFsm.phase) {
    case kLineConnection:
      InputLineConnection(c, n);
      break;
    case kLinkEstablishment:
      InputLinkEstablishment(c, n);
      break;
    case kDataTransmission:
      InputDataTransmission(c, n);
      break;
    default:
      break;
  }
}

void Corv_FSM_Timeout(uintptr_t generation) {
  std::lock_guard<std::mutex> lock(gMutex);
  // gMutex is taken first, so the comparison cannot race with Cancel or Start.
  if (generation != gTimerGen) return;  // cancelled after it fell due
  // This timer has fired, so the next Cancel must not delete it by its number.
  gTimerId = 0;
  LINE_DEBUG("Received Timeout...%d\n", gFsm.retries);
  switch (gFsm.state) {
    case LEP_WAITECHO:
    case LEP_WAITSERVICESIG:
      if (gFsm.retries > 0) {
        SendHostNumber();
        Start(gFsm.t1);
        gFsm.retries--;
      }
      break;
    case DTP_ENQSENT:
    case DTP_DATASENT:
    case DTP_EOTSENT:
      // With three repeats left, a silent centre gets three more sendings at 10-second intervals
      // and the fourth time-out terminates, 40 seconds after the first sending.
      if (gFsm.retries <= 0) {
        Terminate();
        break;
      }
      gFsm.retries--;
      if (gFsm.state == DTP_ENQSENT) SendControl(kEnq);
      if (gFsm.state == DTP_DATASENT) SendFrame();
      if (gFsm.state == DTP_EOTSENT) SendControl(kEot);
      Start(gFsm.t2);
      break;
    case DTP_ACKSENT:
      // Silence after our ACK may mean a lost or broken frame, so NAK asks for it again.
      SendControl(kNak);
      gFsm.state = DTP_NAKSENT;
      gFsm.retries--;
      // Without this, the repeated frame would be appended to the part already gathered.
      gFsm.frameInLen = 0;
      Start(gFsm.t2);
      break;
    case DTP_NAKSENT:
      if (gFsm.retries <= 0) {
        Terminate();
        break;
      }
      SendControl(kNak);
      gFsm.frameInLen = 0;
      gFsm.retries--;
      Start(gFsm.t2);
      break;
    default:
      LINE_DEBUG("current state %s Timeout error!!\n", StateName(gFsm.state));
      break;
  }
}

// ---------------------------------------------------------------- receive thread

void ReceiveThread(int fd, int wake) {
  const int watch = Corv_Utility_Mont_RegisterThread("BML BasicRecieve");
  if (watch == 0) LINE_DEBUG("Failed to register BML BasicRecieve\n");
  uint8_t buf[kReadMax];
  for (;;) {
    if (watch) Corv_Utility_Mont_ResetTick(watch);
    pollfd pfd[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    // Waits without limit; a stop gets through because EndReception makes the wake descriptor
    // readable.
    const int r = poll(pfd, 2, -1);
    if (r < 0) {
      if (errno != EINTR) LINE_DEBUG("Select error!\n");
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(gMutex);
      // Tested before reading, so input that arrives together with a stop is left alone.
      if (gRxStop) break;
    }
    // A hang-up or error goes on to read as well, whose result then leads to the wait for the
    // stop.
    if (!(pfd[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EAGAIN) continue;
      LINE_DEBUG("read data from serial failed!\n");
      LINE_DEBUG("Function modem_response: Read from modem error!!\n");
      if (n == 0 || (errno != EINTR)) {
        // A line that hung up stays readable: wait for the stop instead of spinning.
        pollfd w{wake, POLLIN, 0};
        poll(&w, 1, -1);
      }
      continue;
    }
    LINE_DEBUG("Received [%zd] command from modem: ", n);
    for (ssize_t i = 0; i < n && i < 16; i++) std::printf("%2x ", buf[i]);
    std::printf(n > 16 ? "...\n" : "\n");
    {
      std::lock_guard<std::mutex> lock(gMutex);
      // Tested again, because a stop may have come between the read and this lock.
      if (!gRxStop) Corv_FSM_Input(buf, static_cast<size_t>(n));
      gInputs++;  // in the same hold: whoever read the answer to a chunk sees it counted
    }
    gInputsCond.notify_all();
  }
  if (watch) Corv_Utility_Mont_UnregisterThread(watch);
}

// ---------------------------------------------------------------- line set-up

bool ModemInit() {
  const std::string device = plat::Path("/dev/ttyS2");
  // O_NONBLOCK keeps the open from waiting for a carrier, and is why SerialWrite has to deal with
  // EAGAIN.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio{};
  bool ok = fd >= 0;
  if (!ok) LINE_DEBUG("open serial %s failed: %s\n", device.c_str(), std::strerror(errno));
  if (ok && tcgetattr(fd, &tio) != 0) {
    LINE_DEBUG("get modem attributes failed:%s\n", std::strerror(errno));
    ok = false;
  }
  if (ok) {
    gSaved = tio;
    gSavedValid = true;
    // Raw mode: with line editing or translation on, bytes such as 0x03, 0x04 and carriage return
    // would be acted on by the terminal driver instead of reaching the procedure.
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB);
    // CLOCAL lets the port work before there is a carrier; HUPCL drops the modem control lines at
    // the last close.
    tio.c_cflag |= CS8 | CREAD | HUPCL | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcflush(fd, TCIOFLUSH);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
      LINE_DEBUG("set the termios attributes failed:%s\n", std::strerror(errno));
      ok = false;
    }
  }
  if (!ok) {
    if (fd >= 0) close(fd);
    gSavedValid = false;
    LINE_DEBUG("EEEEEEEEEEEEEEFunction modem_init:open modem device error!!\n");
    return false;
  }
  // Set before the commands below, since SerialWrite sends through gFd.
  gFd = fd;
  // Echo off, numeric results. (The modem reads each command to its carriage return, so no pause
  // between them is needed.)
  if (modem_atcommand("ate0") != 0 || modem_atcommand("atv0") != 0) {
    LINE_DEBUG("Function modem_int:write cmd to modem error!!\n");
    close(gFd);
    gFd = -1;
    return false;
  }
  return true;
}

void Corv_FSM_Init() {
  gFsm.phase = kIdle;
  gFsm.state = INITIAL;
  gFsm.flags = 0;
  gFsm.t1 = 30;
  gFsm.t2 = 10;
  gFsm.n = 3;
  gFsm.retries = 3;
  gFsm.sendBlock = 1;
  gFsm.rcvBlock = 1;
  gFsm.haveBlock = false;
  gFsm.sendPending = 0;
  gFsm.dataReceived = 0;
  gFsm.frameOutLen = gFsm.dataOutLen = gFsm.dataInLen = gFsm.frameInLen = 0;
  std::memset(gFsm.hostNumber, 0, sizeof gFsm.hostNumber);
  gFsm.linkBufLen = 0;
  gConnCode = -4;
}

}  // namespace

namespace dbhost {

uint64_t BasicProtocolInputs() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gInputs;
}

// gInputs counts on across connections, so a caller takes BasicProtocolInputs first and waits for
// that value plus the chunks it expects. Returns false if guard_ms passes before that.
bool BasicProtocolWaitInputs(uint64_t count, int guard_ms) {
  std::unique_lock<std::mutex> lock(gMutex);
  return gInputsCond.wait_for(lock, std::chrono::milliseconds(guard_ms), [&] { return gInputs >= count; });
}

// Puts the context into the given phase and state without opening a line. With no line open, the
// answers fail in SerialWrite and are logged, and without a timer group no time-out is armed.
void BasicProtocolFuzzStart(uint32_t phase, uint32_t state, const char* host) {
  std::lock_guard<std::mutex> lock(gMutex);
  Corv_FSM_Init();
  gFsm.phase = phase;
  gFsm.state = state;
  std::snprintf(gFsm.hostNumber, sizeof gFsm.hostNumber, "%s", host);
}

// Cuts the input to what one read of the receive thread can bring, runs it through the state
// machine and reports whether the buffer lengths are still within their bounds.
bool BasicProtocolFeed(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(gMutex);
  Corv_FSM_Input(data, std::min(size, kReadMax));
  return gFsm.frameInLen <= kFrameInMax && gFsm.dataInLen <= kTextMax && gFsm.linkBufLen <= kLinkMax &&
         gFsm.frameOutLen <= sizeof gFsm.frameOut && gFsm.dataOutLen <= kTextMax;
}

void BasicProtocolPhaseState(uint32_t* phase, uint32_t* state) {
  std::lock_guard<std::mutex> lock(gMutex);
  *phase = gFsm.phase;
  *state = gFsm.state;
}

}  // namespace dbhost

extern "C" {

SlimDtvResult dtvBasicProtocol_InitializePeer(void) {
  gInitialised = true;
  return SLIM_E_DTV_OK;
}

void dtvBasicProtocol_FinalizePeer(void) {
  dtvBasicProtocol_DisconnectPeer();
  gInitialised = false;
}

SlimDtvResult dtvBasicProtocol_ConnectPeer(const char* tel, const char* host, int32_t provider, int32_t speed) {
  LINE_DEBUG("in_tel = %s, in_hostno=%s,in_bProvider=%d,in_speed=%d\n", tel ? tel : "(null)", host ? host : "(null)",
             provider, speed);
  // The number goes onto the dial command line as it stands: digits and the dial characters only.
  if (!tel || !*tel || std::strlen(tel) > 64 || !host || !*host || std::strlen(host) > kHostMax) {
    return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  for (const char* p = tel; *p; p++) {
    if (!std::strchr("0123456789*#,PpTtWw", *p)) return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  bool dialFailed = false;
  {
  std::lock_guard<std::mutex> lock(gMutex);
  // An open descriptor marks the line as taken, even after the centre or a time-out has ended the
  // connection.
  if (gFd >= 0) {
    LINE_DEBUG("It has been connected or being connecting!!\n");
    return SLIM_E_DTV_GENERIC;
  }
  if (!ModemInit()) {
    LINE_DEBUG("Initial modem error!!\n");
    return SLIM_E_DTV_GENERIC;
  }
  // Clears hostNumber, so it must run before the copy below.
  Corv_FSM_Init();
  gTimerGroup = Corv_Util_Timer_Init(kTimerGroup);
  gWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (gTimerGroup <= 0 || gWake < 0) {
    LINE_DEBUG("Add timer failed\n");
    LINE_DEBUG("Initial timer error!!\n");
    if (gWake >= 0) close(gWake);
    gWake = -1;
    if (gSavedValid) tcsetattr(gFd, TCSANOW, &gSaved);
    close(gFd);
    gFd = -1;
    if (gTimerGroup > 0) Corv_Util_Timer_Destroy(kTimerGroup);
    gTimerGroup = -1;
    return SLIM_E_DTV_GENERIC;
  }
  // The last disconnection left this true; a thread started with it set would end at its first
  // wake-up.
  gRxStop = false;
  // Started before the dial command so that the result is read. It cannot process input until this
  // call releases gMutex, and by then the state is LCP_CONNECTING, without which LineConnected
  // would ignore the result.
  gRx = std::thread(ReceiveThread, gFd, gWake);
  // Corv_FSM_Start
  std::snprintf(gFsm.hostNumber, sizeof gFsm.hostNumber, "%s", host);
  LINE_DEBUG("hostnumber is %s\n", gFsm.hostNumber);
  gFsm.phase = kLineConnection;
  const std::string dial = std::string("atdt ") + tel;
  if (modem_atcommand(dial.c_str()) == 0) {
    LINE_DEBUG("Start connecting!!\n");
    gFsm.state = LCP_CONNECTING;
    gConnCode = -1;
  } else {
    LINE_DEBUG("Write command to dail ISP  failed!\n");
    LINE_DEBUG("Dial isp error!!\n");
    dialFailed = true;
  }
  }
  // Handled after the block above has released gMutex, since the disconnection locks it itself.
  if (dialFailed) {
    // The engine hears it at once instead of polling a dial that never went out; the line is given
    // back so that it may try again.
    dtvBasicProtocol_DisconnectPeer();
    return SLIM_E_DTV_GENERIC;
  }
  return SLIM_E_DTV_OK;
}

int32_t dtvBasicProtocol_IsConnectedPeer(void) {
  int32_t code;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    code = gConnCode;
  }
  switch (code) {
    case 0:
      LINE_DEBUG("SLIM_DTV_YES\n");
      return 1;
    // Still under way: dialling, or a carrier is up and the centre has not accepted the host
    // number yet.
    case -1:
    case 10:
    case 0x31:
    case 0x35:
      return 0;
    case 14:
      LINE_DEBUG("SLIM_DTV_CUTOFF\n");
      return -8;
    case 0x33:
      LINE_DEBUG("SLIM_DTV_NOCARRIER\n");
      return -7;
    case 0x36:
      LINE_DEBUG("SLIM_DTV_NODIATONE\n");
      return -6;
    case 0x37:
      LINE_DEBUG("SLIM_DTV_INBUSY\n");
      return -4;
    default:
      return SLIM_E_DTV_WOULDBLOCK;
  }
}

SlimDtvResult dtvBasicProtocol_SendTextDataPeer(const void* data, int32_t length) {
  if (!data || length < 0 || static_cast<size_t>(length) > kTextMax) {
    LINE_DEBUG("send:illegal parameter\n");
    return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFsm.phase != kDataTransmission) return -7;
  // One exchange at a time: a new text is refused until the previous one is finished and while the
  // centre is sending.
  if (gFsm.state != DTP_INIT) return SLIM_E_DTV_GENERIC;
  std::memcpy(gFsm.dataOut, data, static_cast<size_t>(length));
  gFsm.dataOutLen = static_cast<uint32_t>(length);
  // Set before ENQ goes out, because the ACK to it makes DispatchUnit look here for the first
  // frame. A text of length 0 still goes out as one empty frame.
  gFsm.sendPending = 1;
  gFsm.sendBlock = 1;
  ResetParameters();
  SendControl(kEnq);
  gFsm.flags |= kEnqSent;
  gFsm.state = DTP_ENQSENT;
  LINE_DEBUG("Time count start!!\n");
  Start(gFsm.t2);
  LINE_DEBUG("Finish start the timer!\n");
  return SLIM_E_DTV_OK;
}

int32_t dtvBasicProtocol_CheckTransmittedPeer(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  // DTP_INIT is reached again when EOT has been acknowledged, so 1 means the whole text went
  // through. It is also 1 before anything has been sent, and 0 after a termination.
  return gFsm.state == DTP_INIT && !gFsm.sendPending ? 1 : 0;
}

int32_t dtvBasicProtocol_CheckReceivedPeer(uint32_t* length) {
  if (!length) return SLIM_E_DTV_GENERIC;
  std::lock_guard<std::mutex> lock(gMutex);
  // While blocks are still coming in this answers 0, so the engine does not take half a text. Text
  // left from an earlier exchange stays visible while a frame of our own is under way.
  if (gFsm.dataReceived &&
      (gFsm.phase != kDataTransmission || gFsm.state == DTP_INIT || (gFsm.flags & kDataSent))) {
    *length = gFsm.dataInLen;
    return 1;
  }
  *length = 0;
  return 0;
}

int32_t dtvBasicProtocol_ReceiveTextDataPeer(void* buffer, int32_t size) {
  if (!buffer || size < 0 || static_cast<size_t>(size) > kTextMax) return SLIM_E_DTV_GENERIC;
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFsm.phase != kDataTransmission) return -7;
  if (gFsm.state != DTP_INIT && !(gFsm.flags & kDataSent)) {
    LINE_DEBUG("Receiveing data Busy!!\n");
    return SLIM_E_DTV_GENERIC;
  }
  LINE_DEBUG("f->rcvd_data_len = %u\n", gFsm.dataInLen);
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(size), gFsm.dataInLen);
  std::memcpy(buffer, gFsm.dataIn, n);
  // What did not fit moves to the front for the next call: 300 bytes read through a buffer of 100
  // take three calls, and the last one clears dataReceived.
  std::memmove(gFsm.dataIn, gFsm.dataIn + n, gFsm.dataInLen - n);
  gFsm.dataInLen -= n;
  if (gFsm.dataInLen == 0) gFsm.dataReceived = 0;
  return static_cast<int32_t>(n);
}

// May be called with nothing open and still returns SLIM_E_DTV_OK. Hanging up comes first, then
// the end of the thread, then the descriptors, and last the timer group.
SlimDtvResult dtvBasicProtocol_DisconnectPeer(void) {
  std::thread rx;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFd >= 0) Corv_FSM_Stop();
    Cancel();
    EndReception();
    // Moved out under the lock, so a second caller finds no thread to join. The join itself has to
    // be outside, since the thread takes gMutex before it sees the stop.
    rx = std::move(gRx);
  }
  if (rx.joinable()) {
    rx.join();
    LINE_DEBUG("return from disconnectpeer!!\n");
  }
  int group;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFd < 0) {
      LINE_DEBUG("serial already closed or not opened!\n");
    } else {
      if (gSavedValid && tcsetattr(gFd, TCSANOW, &gSaved) != 0) {
        LINE_DEBUG("restore the serial attributes failed:%s\n", std::strerror(errno));
      }
      // Closed after the join: the thread polls these descriptor numbers without a lock, and a
      // number closed earlier could be reused by another open.
      close(gFd);
      gFd = -1;
      gSavedValid = false;
    }
    if (gWake >= 0) close(gWake);
    gWake = -1;
    gFsm.phase = kIdle;  // nothing more to send or take until the next connection
    gFsm.state = INITIAL;
    group = gTimerGroup;
    gTimerGroup = -1;
    gTimerId = 0;
  }
  // Outside the lock: the service's thread may be waiting for it in a time-out.
  if (group > 0) Corv_Util_Timer_Destroy(kTimerGroup);
  return SLIM_E_DTV_OK;
}

}  // extern "C"
