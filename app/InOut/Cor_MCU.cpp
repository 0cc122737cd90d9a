// The microcontroller driver (CorMCUDriver).
//
// Key and raw frames arrive as datagrams on "kq_gui_server" (the watched descriptor). Commands are
// 5-byte frames sent from "kq_cmd_handler" to serialbridge's "kq_rs232_server"; replies come back on
// "kq_cmd_handler" (data in bytes 1 to 4). Every request runs under one control lock, so a
// request's frames and its reply never interleave with another thread's, and ends by discarding
// whatever input is pending.
#include "Cor_MCU.h"

#include <sys/socket.h>
#include <unistd.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "APP_factory.h"
#include "Cor_Remote.h"
#include "InOut.h"
#include "InOut_internal.h"
#include "Utility.h"
#include "app_assert.h"
#include "app_trace.h"
#include "platform/bytes.h"

namespace inout {

namespace {

// Turns control requests into five-byte command frames and the microcontroller's key datagrams
// into input events. McuControl takes the control lock, checks the argument, lets Perform send the
// frames and then discards pending input. Perform works through SendFrame, or through Request and
// RequestPair when an answer is wanted, and these reach the sockets by way of g_link. McuInit has
// to open the sockets first; until then the real link returns -1. Key frames take another path,
// from McuReceive to DecodeKeyFrame, without the control lock.
const char kGuiSocket[] = "kq_gui_server";
const char kCmdSocket[] = "kq_cmd_handler";
const char kBridgeSocket[] = "kq_rs232_server";

constexpr int kSendTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 2000;
// Has to hold the 29-byte key frame. DecodeKeyFrame tells frames apart by length and recv cuts a
// longer datagram to the buffer, so a value below 29 would spoil that length.
constexpr int kReplyMax = 31;
constexpr int kDiscardPasses = 10;

// Microcontroller command bytes.
enum : uint8_t {
  kCmdPowerOff = 0x01,
  kCmdMuteOn = 0x02,
  kCmdMuteOff = 0x03,
  kCmdProActive = 0x04,
  kCmdWatchdogEnable = 0x05,
  kCmdClockDate = 0x0e,
  kCmdClockTime = 0x0f,
  kCmdPowerState = 0x13,
  kCmdSourceId = 0x14,
  kCmdWatchdogReset = 0x15,
  kCmdAutoReset = 0x16,
  kCmdKeyLock = 0x17,
  kCmdGpio = 0x21,
  kCmdSetPowerOnMode = 0x22,
  kCmdBacklight = 0x2b,
  kCmdServiceDate = 0x2d,
  kCmdServiceTime = 0x2e,
  kCmdSwState = 0x2f,
  kCmdGetPowerOnDriveStatus = 0x31,
  kCmdGetVersion = 0x32,
  kCmdGetClockDate = 0x37,
  kCmdGetClockTime = 0x38,
  kCmdGetMacLow = 0x39,
  kCmdGetMacHigh = 0x40,
  kCmdSetMacLow = 0x41,
  kCmdSetMacHigh = 0x42,
  kCmdReset = 0x43,
  kCmdGetPowerOnMode = 0x53,
  kCmdGetImageAddr1 = 0x54,
  kCmdGetImageAddr2 = 0x55,
  kCmdControl = 0x7D,
};

// Service-time kinds.
enum ServiceKind { kWakeUp = 0, kEpgUpdate = 1, kEsDownload = 2, kFreqLists = 3, kBsLogo = 4, kCsLogo = 5 };

// Holds both descriptors, which McuInit opens and closes. Without a command socket, Send and
// ReadReply fail at once instead of waiting out their timeouts.
class SocketMcuLink : public McuLink {
 public:
  int Send(const uint8_t* frame, int length, int timeout_ms) override {
    if (cmd_fd < 0) return -1;
    return SocketComm_Sendto(cmd_fd, frame, length, kBridgeSocket, timeout_ms);
  }
  int ReadReply(uint8_t* buffer, int size, int timeout_ms) override {
    if (cmd_fd < 0) return -1;
    return SocketComm_Recv(cmd_fd, buffer, size, 0, timeout_ms);
  }
  void DiscardPending() override {
    uint8_t junk[kReplyMax];
    // MSG_DONTWAIT keeps the discard from blocking. The command socket decides when to stop: the
    // first pass that finds it empty or not open is the last. With two replies waiting, the third
    // pass ends the loop.
    for (int pass = 0; pass < kDiscardPasses; pass++) {
      if (gui_fd >= 0) recv(gui_fd, junk, sizeof junk, MSG_DONTWAIT);
      if (cmd_fd < 0 || recv(cmd_fd, junk, sizeof junk, MSG_DONTWAIT) < 0) break;
    }
  }

  int gui_fd = -1;
  int cmd_fd = -1;
};

SocketMcuLink g_sockets;
// Guarded by g_control_lock, so the link cannot be swapped between a request's frame and its
// reply.
McuLink* g_link = &g_sockets;
std::mutex g_control_lock;

// ---------------------------------------------------------------- frames

int SendFrame(uint8_t command, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0,
              int timeout_ms = kSendTimeoutMs) {
  const uint8_t frame[5] = {command, b1, b2, b3, b4};
  return g_link->Send(frame, 5, timeout_ms);
}

// Sends a request and takes the data bytes 1 to 4 of its reply. False when no reply came, or one
// too short to hold them.
bool Request(uint8_t command, uint8_t data[4], int timeout_ms = kSendTimeoutMs) {
  // A failed send is not checked here; it shows up as a missing reply below. timeout_ms covers the
  // send alone, and the wait for the reply stays at kReplyTimeoutMs.
  SendFrame(command, 0, 0, 0, 0, timeout_ms);
  uint8_t reply[kReplyMax];
  int n = g_link->ReadReply(reply, sizeof reply, kReplyTimeoutMs);
  if (n < 1) {
    INOUT_TRACE(-1, "no reply to MCU command %x\n", command);
    return false;
  }
  if (n < 5) {
    INOUT_TRACE(-1, "short reply (%d bytes) to MCU command %x dropped\n", n, command);
    return false;
  }
  std::memcpy(data, reply + 1, 4);
  return true;
}

// Two requests with the pending input discarded between them (MAC address, image address, clock).
bool RequestPair(uint8_t first, uint8_t second, uint8_t data1[4], uint8_t data2[4]) {
  if (!Request(first, data1)) return false;
  // Request does not compare the reply with the command it sent, so a datagram left over from the
  // first exchange would be taken as the second answer.
  g_link->DiscardPending();
  return Request(second, data2);
}

// ---------------------------------------------------------------- time

struct McuTime {
  uint8_t year, month, day, hour, minute, second;
};

// Calendar time in UTC of seconds since 1970, as the microcontroller keeps it. Zero seconds, and
// times before 2000, cannot be converted.
bool ToMcuTime(int32_t seconds, McuTime* out) {
  if (seconds == 0) return false;
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!gmtime_r(&t, &tm)) return false;
  const int year = tm.tm_year + 1900;
  // The year byte counts from 2000, so an earlier year would wrap: 1999 would become 255. For
  // 951782400 the result is 0, 2, 29, 0, 0, 0, which is 2000-02-29 00:00:00.
  if (year < 2000) return false;
  *out = {static_cast<uint8_t>(year - 2000), static_cast<uint8_t>(tm.tm_mon + 1), static_cast<uint8_t>(tm.tm_mday),
          static_cast<uint8_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min), static_cast<uint8_t>(tm.tm_sec)};
  return true;
}

// Gives text for the log. When the text does not fit, strftime returns 0 and leaves the buffer
// unspecified, so that case ends in "?" just as a failed gmtime_r does.
void FormatUtc(int32_t seconds, char* out, size_t size) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!gmtime_r(&t, &tm) || strftime(out, size, "%Y-%m-%d %H:%M:%S", &tm) == 0) std::snprintf(out, size, "?");
}

// A time that ToMcuTime refuses is logged and no frame is sent; the result is 0 in that case too.
int SetClockTime(int32_t seconds) {
  McuTime t;
  if (!ToMcuTime(seconds, &t)) {
    INOUT_TRACE(1, "Set Clock failed!!!\n");
    return 0;
  }
  SendFrame(kCmdClockDate, t.year, t.month, t.day);
  SendFrame(kCmdClockTime, t.hour, t.minute, t.second);
  return 0;
}

int GetClockTime(int32_t* out) {
  uint8_t date[4], time_of_day[4];
  if (!RequestPair(kCmdGetClockDate, kCmdGetClockTime, date, time_of_day)) return -1;
  // Spreads the replies over the layout MCUSysDateConvertToUTC reads: year, month and day at 0, 2
  // and 3, the time at 5 to 7. Places 1 and 4 are not read.
  MCUSysDate record = {{date[0], 0, date[1], date[2], 0, time_of_day[0], time_of_day[1], time_of_day[2]}};
  const uint8_t* b = record.bytes;
  // The check has to come before the conversion, because timegm normalises bad fields without
  // complaint: month 13 of 2024 would turn into January 2025. Second 60 passes and rolls over into
  // the next minute.
  if (b[2] < 1 || b[2] > 12 || b[3] < 1 || b[3] > 31 || b[5] > 23 || b[6] > 59 || b[7] > 60) {
    INOUT_TRACE(-1, "MCU clock %d-%d-%d %d:%d:%d is not a time\n", b[0], b[2], b[3], b[5], b[6], b[7]);
    return -1;
  }
  // The caller's seconds are 32 bits: a later time (from 2038-01-19 03:14:08) would come back as
  // one before 1970.
  const long seconds = MCUSysDateConvertToUTC(&record);
  if (seconds > INT32_MAX) {
    INOUT_TRACE(-1, "MCU clock %d-%d-%d %d:%d:%d is past what the clock reading holds\n", 2000 + b[0], b[2], b[3],
                b[5], b[6], b[7]);
    return -1;
  }
  *out = static_cast<int32_t>(seconds);
  return 0;
}

// A service time of kind k: set (seconds given) or cleared (null).
int ServiceTime(ServiceKind kind, const int32_t* seconds, const char* disable_text) {
  McuTime t;
  bool converted = false;
  if (seconds) {
    char text[32];
    FormatUtc(*seconds, text, sizeof text);
    INOUT_TRACE(1, "Time :%s, UTC:%d\n", text, *seconds);
    // Zero or a time before 2000 leaves converted false, so a request to set such a time clears
    // the service instead.
    converted = ToMcuTime(*seconds, &t);
  } else {
    INOUT_TRACE(1, "%s", disable_text);
  }
  // Goes into byte 4 of both frames, which ties the date and the time to one service. An EPG
  // update at 2024-05-15 03:30:00 is sent as 24, 5, 15, 1 and then 3, 30, 0, 1.
  const uint8_t k = static_cast<uint8_t>(kind);
  if (converted) {
    SendFrame(kCmdServiceDate, t.year, t.month, t.day, k);
    SendFrame(kCmdServiceTime, t.hour, t.minute, t.second, k);
    return 0;
  }
  SendFrame(kCmdServiceDate, 0, 0, 0, k);
  SendFrame(kCmdServiceTime, 0, 0, 0, k);
  // Clearing gives -1 whether it was asked for or came from a time that could not be converted; 0
  // means a time was sent.
  return -1;
}

// ---------------------------------------------------------------- operations

uint8_t SourceCode(int source_id) {
  switch (source_id) {
    case 451: return 14;
    case 501: return 15;
    case 502: return 16;
    case 503: return 17;
    case 504: return 18;
    default: return 0;
  }
}

int SetCurSourceID(int source_id) {
  const uint8_t code = SourceCode(source_id);
  INOUT_TRACE(1, "Set MCU source switching. Source = %d\n", source_id);
  INOUT_TRACE(1, "Set MCU source switching. RealSource = %d\n", code);
  SendFrame(kCmdSourceId, code, 0, 0, 0, 500);
  return 0;
}

// Tells whether Perform reads or writes through the argument for this code. A new code that takes
// none has to be listed here, or a null pointer is refused; listing one that does use it would let
// Perform dereference null.
bool NeedsArgument(unsigned int code) {
  switch (code) {
    case IOCTL_MCU_NOTHING:
    case IOCTL_MCU_BACKLIGHT_ON:
    case IOCTL_MCU_BACKLIGHT_OFF:
    case IOCTL_MCU_DISABLE_WAKEUP:
    case IOCTL_MCU_DISABLE_EPG_UPDATE:
    case IOCTL_MCU_DISABLE_ES_DOWNLOAD:
    case IOCTL_MCU_DISABLE_FREQ_LISTS_UPDATE:
    case IOCTL_MCU_DISABLE_BS_LOGO_UPDATE:
    case IOCTL_MCU_DISABLE_CS_LOGO_UPDATE:
    case IOCTL_MCU_DISCARD_INPUT:
    case IOCTL_MCU_SET_MCU_RESET:
    case IOCTL_MCU_SET_POWER_OFF:
    case IOCTL_MCU_MUTE_ON:
    case IOCTL_MCU_MUTE_OFF:
    case IOCTL_MCU_WATCHDOG_RESET:
    case IOCTL_MCU_SET_AUTO_RESET:
    case IOCTL_MCU_SET_PRO_ACTIVE:
      return false;
    default:
      return true;
  }
}

// Needs g_control_lock held and the argument checked by NeedsArgument. The argument points to six
// bytes for a MAC address, two 32-bit words for the image addresses, and otherwise an int32_t
// where one is used. A failed read returns -1 before writing there.
int Perform(unsigned int code, void* argument) {
  int32_t* value = static_cast<int32_t*>(argument);
  uint8_t* bytes = static_cast<uint8_t*>(argument);
  uint8_t d1[4], d2[4];
  switch (code) {
    case IOCTL_MCU_SET_CUR_SOURCE_ID:
      return SetCurSourceID(*value);
    case IOCTL_MCU_GET_CLOCK_TIME:
    case IOCTL_MCU_GET_CLOCK_TIME_2:
      return GetClockTime(value);
    case IOCTL_MCU_GET_MCU_VERSION:
      // The first reply byte is the highest: 1, 2, 3 gives 0x010203, or 66051. The fourth is
      // ignored.
      if (!Request(kCmdGetVersion, d1)) return -1;
      *value = static_cast<int32_t>((uint32_t(d1[0]) << 16) | (uint32_t(d1[1]) << 8) | d1[2]);
      return 0;
    case IOCTL_MCU_NOTHING:
      return 0;
    case IOCTL_MCU_GET_MAC_ADDR:
      if (!RequestPair(kCmdGetMacLow, kCmdGetMacHigh, d1, d2)) return -1;
      // Each reply supplies three address bytes and its fourth data byte is unused.
      // IOCTL_MCU_SET_MAC_ADDR splits the address at the same place.
      std::memcpy(bytes, d1, 3);
      std::memcpy(bytes + 3, d2, 3);
      return 0;
    case IOCTL_MCU_GET_IMAGE_UPDATE_ADDR: {
      if (!RequestPair(kCmdGetImageAddr1, kCmdGetImageAddr2, d1, d2)) return -1;
      uint32_t* words = static_cast<uint32_t*>(argument);
      words[0] = plat::LoadBe32(d1);
      words[1] = plat::LoadBe32(d2);
      return 0;
    }
    case IOCTL_MCU_BACKLIGHT_ON:
      // The sense of the byte is inverted: 0 stands for on and 1 for off.
      SendFrame(kCmdBacklight, 0);
      return 0;
    case IOCTL_MCU_BACKLIGHT_OFF:
      SendFrame(kCmdBacklight, 1);
      return 0;
    case IOCTL_MCU_SET_WAKEUP_ON_TIME:
      return ServiceTime(kWakeUp, value, nullptr);
    case IOCTL_MCU_DISABLE_WAKEUP:
      return ServiceTime(kWakeUp, nullptr, "Disable Wakeup time!!\n");
    case IOCTL_MCU_SET_CLOCK_TIME:
    case IOCTL_MCU_SET_CLOCK_TIME_2:
      return SetClockTime(*value);
    case IOCTL_MCU_SET_EPG_UPDATE_TIME:
      return ServiceTime(kEpgUpdate, value, nullptr);
    case IOCTL_MCU_DISABLE_EPG_UPDATE:
      return ServiceTime(kEpgUpdate, nullptr, "Disable EPG update time!!\n");
    case IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS:
      if (!Request(kCmdGetPowerOnDriveStatus, d1)) return -1;
      *value = d1[0];
      return 0;
    case IOCTL_MCU_SET_ES_DOWNLOAD_TIME:
      return ServiceTime(kEsDownload, value, nullptr);
    case IOCTL_MCU_DISABLE_ES_DOWNLOAD:
      return ServiceTime(kEsDownload, nullptr, "Disable ES download time!!\n");
    case IOCTL_MCU_GPIO_LINE14:
      SendFrame(kCmdGpio, 14, 0, static_cast<uint8_t>(*value), 0);
      return 0;
    case IOCTL_MCU_SET_FREQ_LISTS_UPDATE_TIME:
      return ServiceTime(kFreqLists, value, nullptr);
    case IOCTL_MCU_DISABLE_FREQ_LISTS_UPDATE:
      return ServiceTime(kFreqLists, nullptr, "Disable frequency lists update time!!\n");
    case IOCTL_MCU_SET_BS_LOGO_UPDATE_TIME:
      return ServiceTime(kBsLogo, value, nullptr);
    case IOCTL_MCU_DISABLE_BS_LOGO_UPDATE:
      return ServiceTime(kBsLogo, nullptr, "Disable BS logo update time!!\n");
    case IOCTL_MCU_SET_POWER_ON_MODE:
      SendFrame(kCmdSetPowerOnMode, static_cast<uint8_t>(*value));
      return 0;
    case IOCTL_MCU_GET_POWER_ON_MODE:
      if (!Request(kCmdGetPowerOnMode, d1, 1000)) return -1;
      *value = d1[0];
      return 0;
    case IOCTL_MCU_SET_KEY_LOCK:
      SendFrame(kCmdKeyLock, static_cast<uint8_t>(*value));
      return 0;
    case IOCTL_MCU_SET_CS_LOGO_UPDATE_TIME:
      return ServiceTime(kCsLogo, value, nullptr);
    case IOCTL_MCU_DISABLE_CS_LOGO_UPDATE:
      return ServiceTime(kCsLogo, nullptr, "Disable CS logo update time!!\n");
    case IOCTL_MCU_DISCARD_INPUT:
      return 0;  // the discard that ends every request is the whole job
    case IOCTL_MCU_SET_POWER_STATE:
      SendFrame(kCmdPowerState, static_cast<uint8_t>(*value));
      return 0;
    case IOCTL_MCU_SET_SW_UPDATE_STATE:
      SendFrame(kCmdSwState, static_cast<uint8_t>(*value));
      return 0;
    case IOCTL_MCU_GPIO_LINE36:
      SendFrame(kCmdGpio, 36, 0, static_cast<uint8_t>(*value), 0);
      return 0;
    case IOCTL_MCU_SET_MAC_ADDR:
      SendFrame(kCmdSetMacLow, bytes[0], bytes[1], bytes[2]);
      return SendFrame(kCmdSetMacHigh, bytes[3], bytes[4], bytes[5]) < 0 ? -1 : 0;
    case IOCTL_MCU_SET_MCU_RESET:
      SendFrame(kCmdReset);
      return 0;
    case IOCTL_MCU_SET_POWER_OFF:
      SendFrame(kCmdPowerOff);
      return 0;
    case IOCTL_MCU_MUTE_ON:
      SendFrame(kCmdMuteOn);
      return 0;
    case IOCTL_MCU_MUTE_OFF:
      SendFrame(kCmdMuteOff);
      return 0;
    case IOCTL_MCU_GPIO_LINE41:
      SendFrame(kCmdGpio, 41, 0, static_cast<uint8_t>(*value), 0);
      return 0;
    case IOCTL_MCU_WATCHDOG_RESET:
      SendFrame(kCmdWatchdogReset);
      return 0;
    case IOCTL_MCU_SET_AUTO_RESET:
      SendFrame(kCmdAutoReset);
      return 0;
    case IOCTL_MCU_SET_PRO_ACTIVE:
      SendFrame(kCmdProActive);
      return 0;
    case IOCTL_MCU_SET_MUTE:
      SendFrame(*value != 0 ? kCmdMuteOn : kCmdMuteOff);
      return 0;
    case IOCTL_MCU_SET_WATCHDOG_ENABLE:
      // Sends the low 16 bits, high byte first: 300 goes out as 1 and 44.
      SendFrame(kCmdWatchdogEnable, static_cast<uint8_t>(*value >> 8), static_cast<uint8_t>(*value));
      return 0;
    default:
      INOUT_TRACE(-1, "unknown MCU control code %x\n", code);
      return -1;
  }
}

// ---------------------------------------------------------------- driver handlers

int McuInit() {
  // A second registration (a new start of the input layer) lets go of the sockets of the first.
  for (int* fd : {&g_sockets.gui_fd, &g_sockets.cmd_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  g_sockets.gui_fd = SocketComm_Start(kGuiSocket, 64);
  g_sockets.cmd_fd = SocketComm_Start(kCmdSocket, 64);
  if (g_sockets.gui_fd < 0 || g_sockets.cmd_fd < 0) {
    INOUT_TRACE(-1, "MCU sockets failed: %s %d, %s %d\n", kGuiSocket, g_sockets.gui_fd, kCmdSocket, g_sockets.cmd_fd);
    return -1;
  }
  // The bridge acknowledges the microcontroller's key frames but forwards them only once a client
  // asks for it; the main program is that client.
  const uint8_t forward_on[5] = {kCmdControl, 1, 0, 0, 0};
  // Goes straight to the socket and not through g_link, so a test link does not see this frame. A
  // failure is only logged, and the driver still registers with both sockets open.
  if (SocketComm_Sendto(g_sockets.cmd_fd, forward_on, sizeof forward_on, kBridgeSocket, kSendTimeoutMs) < 0) {
    INOUT_TRACE(-1, "could not ask %s to forward key frames\n", kBridgeSocket);
  }
  return g_sockets.gui_fd;
}

int McuReceive(InOutEvent* event, InOutDriver* driver) {
  uint8_t frame[kReplyMax];
  // Must not block: select() may have reported a frame that a request on another thread discards
  // before this read. The -1 then sends InOut_GetInput on to the next ready driver.
  ssize_t n = recv(driver->descriptor, frame, sizeof frame, MSG_DONTWAIT);
  if (n <= 0) return -1;
  uint8_t aging = 0;
  APP_FAC_GetAgingMode(&aging);
  return DecodeKeyFrame(KeyLink::kMcu, frame, static_cast<size_t>(n), aging != 0, event) ? 0 : -1;
}

}  // namespace

// Taking the lock waits for a running request to end. The sockets are reported as null, so handing
// the result back to this function restores the link that was in place.
McuLink* SetMcuLinkForTest(McuLink* link) {
  std::lock_guard<std::mutex> lock(g_control_lock);
  McuLink* before = g_link == &g_sockets ? nullptr : g_link;
  g_link = link ? link : &g_sockets;
  return before;
}

int McuControl(unsigned int code, void* argument) {
  // std::mutex is not recursive, so code reached from Perform must not come back through
  // InOut_Ioctl or MCUSetCurSourceID.
  std::lock_guard<std::mutex> lock(g_control_lock);
  int result;
  if (!argument && NeedsArgument(code)) {
    APP_ASSERT_PRINT("argument != ((void *)0)");
    result = -1;
  } else {
    result = Perform(code, argument);
  }
  // Runs after refused and failed requests too, so a late reply that has arrived by now is not
  // taken for the answer to the next request. Waiting key frames can be lost with it.
  g_link->DiscardPending();
  return result;
}

InOutDriver CorMCUDriver = {-1, "MCU Driver", McuInit, McuControl, McuReceive, nullptr, nullptr, nullptr};

}  // namespace inout

extern "C" {

// Reads the fields as UTC through timegm, so the time zone of the process has no effect. Ranges
// are not checked here; GetClockTime does that beforehand. A null date gives -1.
long MCUSysDateConvertToUTC(const MCUSysDate* date) {
  if (!date) return -1;
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  // tm_year counts from 1900 and the byte from 2000, so 24 becomes 124, the year 2024. Months in
  // struct tm count from 0.
  tm.tm_year = 100 + date->bytes[0];
  tm.tm_mon = date->bytes[2] - 1;
  tm.tm_mday = date->bytes[3];
  tm.tm_hour = date->bytes[5];
  tm.tm_min = date->bytes[6];
  tm.tm_sec = date->bytes[7];
  tm.tm_isdst = 0;
  const long seconds = static_cast<long>(timegm(&tm));
  INOUT_TRACE(1, "MCU time %d-%02d-%02d %02d:%02d:%02d = %ld\n", 2000 + date->bytes[0], date->bytes[2], date->bytes[3],
              date->bytes[5], date->bytes[6], date->bytes[7], seconds);
  return seconds;
}

// Passing the parameter's address works because the control handler uses it before returning. With
// no driver registered the result is 0.
int MCUSetCurSourceID(int source_id) { return InOut_Ioctl(IOCTL_MCU_SET_CUR_SOURCE_ID, &source_id); }

}  // extern "C"
