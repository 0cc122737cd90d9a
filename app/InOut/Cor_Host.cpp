// The host test link (CorHostDriver): key frames from a host computer on "hst_gui_server", and test
// output to it ("hst_cmd_handler" to "hst_rs232_server").
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "Cor_Remote.h"
#include "InOut_internal.h"
#include "Utility.h"
#include "app_trace.h"

namespace inout {

namespace {

const char kGuiSocket[] = "hst_gui_server";
const char kCmdSocket[] = "hst_cmd_handler";
const char kPeerSocket[] = "hst_rs232_server";
constexpr int kFrameMax = 31;
constexpr int kSendMax = 28;
constexpr int kSendTimeoutMs = 1000;

int g_cmd_fd = -1;
int g_gui_fd = -1;
std::mutex g_send_lock;

int HostInit() {
  // A second registration (a new start of the input layer) lets go of the sockets of the first.
  for (int* fd : {&g_gui_fd, &g_cmd_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  int gui = SocketComm_Start(kGuiSocket, 64);
  g_gui_fd = gui < 0 ? -1 : gui;
  g_cmd_fd = SocketComm_Start(kCmdSocket, 64);
  if (gui < 0 || g_cmd_fd < 0) INOUT_TRACE(-1, "Host sockets failed: %d, %d\n", gui, g_cmd_fd);
  return gui < 0 ? -1 : gui;
}

int HostReceive(InOutEvent* event, InOutDriver* driver) {
  uint8_t frame[kFrameMax];
  ssize_t n = recv(driver->descriptor, frame, sizeof frame, MSG_DONTWAIT);
  if (n <= 0) return -1;
  return DecodeKeyFrame(KeyLink::kHost, frame, static_cast<size_t>(n), false, event) ? 0 : -1;
}

// The message is a length byte N and the payload; N (at most 28) is also written into byte N, and
// bytes 1 to N go out as one datagram.
int HostSend(unsigned char* message) {
  if (!message) return -1;
  std::lock_guard<std::mutex> lock(g_send_lock);
  int n = message[0];
  if (n > kSendMax) n = kSendMax;
  if (n == 0) return 0;
  message[n] = static_cast<unsigned char>(n);
  INOUT_TRACE(1, "Send %d bytes\n", n);
  if (g_cmd_fd < 0) return -1;
  return SocketComm_Sendto(g_cmd_fd, message + 1, n, kPeerSocket, kSendTimeoutMs) < 0 ? -1 : 0;
}

}  // namespace

InOutDriver CorHostDriver = {-1, "Host Driver", HostInit, nullptr, HostReceive, HostSend, nullptr, nullptr};

}  // namespace inout
