/*
 * The display calls here stand in for the toolkit's C functions and note a line of text in the
 * hostfake record, while the network and service queries answer from two global variables. Those
 * hold what SetNetworkAndService last stored, so a test sets them before the code under test asks,
 * and the values outlast that test. The functions report success with 0.
 */
#include "graph_fakes.h"

#include <cstdio>
#include <string>

#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "host_fakes.h"

namespace graphfake {
namespace {
uint32_t g_network = 1;
uint16_t g_service = 0;
}  // namespace

void SetNetworkAndService(uint32_t network, uint16_t service) {
  g_network = network;
  g_service = service;
}

}  // namespace graphfake

using hostfake::Note;

extern "C" {

uint32_t Corv_Ttk_Disp_SetBMLStillPlaneMode(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Note("ttk StillPlaneMode " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
       std::to_string(d));
  return 0;
}
uint32_t Corv_Ttk_Disp_ShowBMLStillImage(uint32_t, uint8_t a, uint8_t b, uint8_t c) {
  Note("ttk ShowStillImage " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  return 0;
}
uint32_t Corv_Ttk_Disp_SetWindowColor(uint32_t window, uint32_t color) {
  char text[64];
  std::snprintf(text, sizeof text, "ttk WindowColor %u 0x%08x", window, color);
  Note(text);
  return 0;
}
uint32_t Corv_Ttk_Win_SetOnOff(uint32_t window, uint8_t on) {
  Note("ttk WinOnOff " + std::to_string(window) + " " + std::to_string(on));
  return 0;
}
uint32_t Corv_Ttk_Data_ProcessBMLDataReceveLogo(uint32_t context, uint8_t show) {
  Note("ttk Logo " + std::to_string(context) + " " + std::to_string(show));
  return 0;
}
uint32_t Corv_Ttk_SYS_Get_Arib_Network(uint32_t* network) {
  *network = graphfake::g_network;
  return 0;
}
// The channel goes back cleared, and the service is not looked up in it: Corv_Ttk_Get_ServiceID
// ignores its channel argument and returns the stored value.
uint32_t Corv_Ttk_Chan_GetCurrentChan(uint32_t, TTK_ChanStruct* chan) {
  *chan = TTK_ChanStruct{};
  return 0;
}
uint32_t Corv_Ttk_Get_ServiceID(TTK_ChanStruct*, uint16_t* service) {
  *service = graphfake::g_service;
  return 0;
}

}  // extern "C"
