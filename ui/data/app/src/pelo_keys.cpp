// Pelo_HandleEvent: every key and notification of the main loop.
#include "app_globals.h"
#include "app_neighbours.h"
#include "pelo_app.h"
#include "ui_trace.h"

int Pelo_HandleEvent(unsigned int code) {
  UI_TRACE(0, "HandleEvent 0x%x\n", code);
  if (!_OSD) return 1;
  return (Pelo_AppCommand(code) & 0xff) != 0 ? 1 : 0;
}
