// Stand-in of the UI entry points: logs what tvshell hands to the UI. Goes when the UI application
// data is linked into tvshell.
#include "Utility.h"
#include "app_trace.h"
#include "neighbours.h"

namespace {
unsigned long g_updates = 0;
}

int Pelo_Initialize() {
  APP_TRACE(0, "Pelo stand-in: Initialize\n");
  return 0;
}

int Pelo_AppInitialize(int start_x, int start_y, int width, int height, int osd_plane) {
  APP_TRACE(0, "Pelo stand-in: AppInitialize x=%d y=%d w=%d h=%d plane=%d\n", start_x, start_y, width, height,
            osd_plane);
  return 0;
}

int Pelo_HandleEvent(unsigned int code) {
  APP_TRACE(0, "Pelo stand-in: HandleEvent 0x%x\n", code);
  return 0;
}

void Pelo_Update() { g_updates++; }

void Pelo_UpdateTick() { APP_TRACE(2, "Pelo stand-in: UpdateTick (%lu updates)\n", g_updates); }

void Pelo_UpdateEPG() { APP_TRACE(2, "Pelo stand-in: UpdateEPG\n"); }

int Pelo_CloseOSD() {
  APP_TRACE(0, "Pelo stand-in: CloseOSD\n");
  return 0;
}

int Pelo_RestoreOSD() {
  APP_TRACE(0, "Pelo stand-in: RestoreOSD\n");
  return 0;
}
