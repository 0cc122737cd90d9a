// The test-event port (CorInteDriver): UDP datagrams "`" b1 b2 b3 b4 deliver the code b1..b4.
//
// A network entry point into the UI: it listens on loopback only (TV_BIND_ADDR) and is opened only
// when the board description says so ([Debug] TestEventPort = 1).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "InOut_internal.h"
#include "Utility.h"
#include "app_trace.h"
#include "platform/env.h"
#include "platform/bytes.h"

namespace inout {

namespace {

constexpr int kTestEventPort = 54321;
constexpr int kFrameSize = 5;

bool PortEnabled() {
  const char* path = BoardDescription();
  if (!path || !*path || Corv_Util_ParamParser_Init(path) != 0) return false;
  int enabled = 0;
  if (!Corv_Util_ParamParser_GetInt("Debug", "TestEventPort", &enabled)) enabled = 0;
  Corv_Util_ParamParser_Free();
  return enabled == 1;
}

int InteInit() {
  if (!PortEnabled()) return INOUT_DRIVER_OFF;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(plat::Port(kTestEventPort)));
  if (inet_pton(AF_INET, plat::BindAddress(), &addr.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    INOUT_TRACE(-1, "bind error:%s\n", std::strerror(errno));
    close(fd);
    return -1;
  }
  INOUT_TRACE(1, "test event port %s:%d\n", plat::BindAddress(), plat::Port(kTestEventPort));
  return fd;
}

int InteControl(unsigned int, void*) { return -1; }

int InteReceive(InOutEvent* event, InOutDriver* driver) {
  uint8_t data[kFrameSize];
  // MSG_TRUNC gives the datagram's real length, so a longer one is not taken for a 5-byte frame.
  ssize_t n = recvfrom(driver->descriptor, data, sizeof data, MSG_TRUNC | MSG_DONTWAIT, nullptr, nullptr);
  if (n < 0) {
    INOUT_TRACE(-1, "recvfrom error:%s\n", std::strerror(errno));
    return -1;
  }
  if (n != kFrameSize) {
    INOUT_TRACE(1, "InteSocketFd got wrong data! \n");
    return -1;
  }
  if (data[0] != '`') {
    INOUT_TRACE(-1, "Unhandled Inte msg type %x\n", data[0]);
    return -1;
  }
  event->type = INOUT_TYPE_CODE;
  event->code = plat::LoadBe32(data + 1);
  return 0;
}

}  // namespace

InOutDriver CorInteDriver = {-1, "Inte Driver", InteInit, InteControl, InteReceive, nullptr, nullptr, nullptr};

}  // namespace inout
