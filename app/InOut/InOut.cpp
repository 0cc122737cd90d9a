// The input layer: a fixed table of input drivers watched with select().
#include <sys/select.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "InOut.h"
#include "InOut_internal.h"
#include "Utility.h"
#include "app_trace.h"

namespace inout {

namespace {

// Opens the input drivers, waits for their descriptors and passes events, control codes and output
// between them and the callers. InitDrivers links the drivers into a ring and fills the watched
// set; InOut_GetInput then selects on that set and asks the ready drivers in ring order until one
// yields an event. InOut_Ioctl goes to the first driver with a control handler, InOut_SendOutput
// to each one with a send handler. The ring and the set have no lock, so registration has to
// finish before the other calls start.
constexpr int kInputWaitSeconds = 1000;

// Input_Driver_List: circular, doubly linked, in table order (head is the first registered).
InOutDriver* Input_Driver_List = nullptr;
fd_set g_watched;
int g_max_fd = -1;
int g_wait_ms_for_test = 0;
std::string g_board_description;

// The tail is the head's prev, so no walk is needed. A driver must not be appended twice, as its
// links would be overwritten and the ring broken.
void Append(InOutDriver* d) {
  if (!Input_Driver_List) {
    d->next = d->prev = d;
    Input_Driver_List = d;
    return;
  }
  InOutDriver* tail = Input_Driver_List->prev;
  d->prev = tail;
  d->next = Input_Driver_List;
  tail->next = d;
  Input_Driver_List->prev = d;
}

// Calls fn for each registered driver in order; stops when fn returns true.
template <typename F>
void ForEachDriver(F fn) {
  InOutDriver* d = Input_Driver_List;
  if (!d) return;
  do {
    if (fn(d)) return;
    // Read after fn returns, so fn must not relink the driver it is given.
    d = d->next;
  } while (d != Input_Driver_List);
}

// ---------------------------------------------------------------- the event-timer driver

int EventTimerInit() {
  int fd = Corv_Util_EventQueue_Init();
  Corv_Util_EventTimer_Init();
  return fd;
}

int EventTimerReceive(InOutEvent* event, InOutDriver*) {
  uint32_t code = 0;
  // A non-zero result means no event; InOut_GetInput then tries the next ready driver.
  if (Corv_Util_EventQueue_Popup(&code) != 0) return 1;
  event->type = INOUT_TYPE_CODE;
  event->code = code;
  return 0;
}

// The order matters: earlier drivers are asked first when several are ready. The event timer has
// no control handler, so control codes go to CorMCUDriver.
InOutDriver* const kDriverTable[] = {&CorEventTimerDriver, &CorMCUDriver, &CorInteDriver, &CorHostDriver};

}  // namespace

InOutDriver CorEventTimerDriver = {-1, "Internal Driver", EventTimerInit, nullptr, EventTimerReceive, nullptr,
                                   nullptr, nullptr};

int InitDrivers(InOutDriver* const* table, size_t count) {
  // Drops the old ring without closing its descriptors; that is left to a driver's own init, as in
  // McuInit.
  Input_Driver_List = nullptr;
  FD_ZERO(&g_watched);
  g_max_fd = -1;
  for (size_t i = 0; i < count; i++) {
    InOutDriver* d = table[i];
    d->descriptor = d->init ? d->init() : -1;
    if (d->descriptor == INOUT_DRIVER_OFF) {
      // Switched off by the board description: skipped, not a failure.
      INOUT_TRACE(0, "%s is off by configuration [%d]\n", d->name, static_cast<int>(i));
      d->descriptor = -1;
    } else if (d->descriptor < 0) {
      INOUT_TRACE(-1, "Initialze failed!![%d]\n", static_cast<int>(i));
      d->descriptor = -1;
    }
    // A driver that failed to open joins the ring too, so its control and send handlers can still
    // be reached.
    Append(d);
    // FD_SET with a descriptor of FD_SETSIZE or more would write outside the set.
    if (d->receive && d->descriptor >= 0 && d->descriptor < FD_SETSIZE) {
      FD_SET(d->descriptor, &g_watched);
      if (d->descriptor > g_max_fd) g_max_fd = d->descriptor;
    }
  }
  return 0;
}

const char* BoardDescription() { return g_board_description.c_str(); }

}  // namespace inout

using namespace inout;

extern "C" {

int InOut_Init(void) { return InitDrivers(kDriverTable, sizeof kDriverTable / sizeof kDriverTable[0]); }

void InOut_SetInputWaitForTest(int ms) { g_wait_ms_for_test = ms > 0 ? ms : 0; }

void InOut_SetBoardDescription(const char* path) { g_board_description = path ? path : ""; }

int InOut_GetInput(InOutEvent* event) {
  if (!event) return -1;
  // One wait for the whole call: select() leaves the time still to go in `wait`.
  struct timeval wait;
  if (g_wait_ms_for_test > 0) {
    // 1500 ms becomes 1 s and 500000 microseconds, which keeps tv_usec below one second.
    wait.tv_sec = g_wait_ms_for_test / 1000;
    wait.tv_usec = (g_wait_ms_for_test % 1000) * 1000;
  } else {
    wait.tv_sec = kInputWaitSeconds;
    wait.tv_usec = 0;
  }
  for (;;) {
    // select() overwrites the set it is given, so each round starts from a fresh copy.
    fd_set ready = g_watched;
    INOUT_TRACE(6, "wait event!\n");
    int rc = select(g_max_fd + 1, &ready, nullptr, nullptr, &wait);
    if (rc == 0) {
      INOUT_TRACE(-1, "timeout\n");
      return -1;
    }
    if (rc < 0) {
      INOUT_TRACE(-1, "select: errno=%d\n", errno);
      continue;
    }
    bool delivered = false;
    ForEachDriver([&](InOutDriver* d) {
      if (!d->receive || d->descriptor < 0 || d->descriptor >= FD_SETSIZE || !FD_ISSET(d->descriptor, &ready)) {
        return false;
      }
      // The first event ends the walk. Input waiting at other drivers stays readable, so the next
      // call's select() reports it again.
      if (d->receive(event, d) == 0) {
        INOUT_TRACE(1, "from-%s\n", d->name);
        delivered = true;
        return true;
      }
      INOUT_TRACE(-1, "receiving fail\n");
      return false;
    });
    // When no ready driver had an event, such as after a dropped frame, the loop waits on with the
    // time left.
    if (delivered) return 0;
  }
}

int InOut_Ioctl(unsigned int code, void* argument) {
  InOutDriver* handler = nullptr;
  ForEachDriver([&](InOutDriver* d) {
    if (!d->control) return false;
    handler = d;
    return true;
  });
  return handler ? handler->control(code, argument) : 0;
}

int InOut_SendOutput(unsigned char* message) {
  ForEachDriver([&](InOutDriver* d) {
    if (d->send) d->send(message);
    return false;
  });
  return 0;
}

}  // extern "C"
