// System status: the engine's status changes and error notices, turned into the data-receiving
// indication and a browser halt.
#include <cstddef>

#include "corv_ttk.h"
#include "dbhost_internal.h"
#include "dbhost_line.h"
#include "dtpgraph_internal.h"
#include "slim_dtv_peer.h"

namespace {

// Reacts to the engine entering or leaving a status and to its error notices. Status codes are
// turned into names only for the trace lines; loading a document is the one status with a visible
// effect, as entering it draws the receive logo and leaving it clears the logo. Error -1 leads to
// the halt event and a new video size taken from the graphics context. The handlers keep no state
// here and answer OK whatever code they get.
struct StatusName {
  int32_t code;
  const char* name;
};
const StatusName kNames[] = {
    {1, "SLIM_DTV_SYSTEMSTATUS_RECEIVINGVIAARIB"},  {2, "SLIM_DTV_SYSTEMSTATUS_RECEIVINGVIAHTTP"},
    {3, "SLIM_DTV_SYSTEMSTATUS_CALLINGPHONE"},      {4, "SLIM_DTV_SYSTEMSTATUS_CONNECTINGNETWORK"},
    {5, "SLIM_DTV_SYSTEMSTATUS_TRANSFERRINGDATA"},  {6, "SLIM_DTV_SYSTEMSTATUS_ACCESSINGMEMORY"},
    {7, "SLIM_DTV_SYSTEMSTATUS_RUNNINGBROWSER"},    {8, "SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT"},
    {9, "SLIM_DTV_SYSTEMSTATUS_INITIALUPDATE"},     {10, "SLIM_DTV_SYSTEMSTATUS_ACCESSINGBOOKMARK"},
    {11, "SLIM_DTV_SYSTEMSTATUS_SECUREDZONE"},      {12, "SLIM_DTV_SYSTEMSTATUS_OCCUPIEDIP"},
    {10001, "SLIM_DTV_SYSTEMSTATUS_BMLMODE"},
};

const char* Printable(const char* name) { return name ? name : "(unknown)"; }

}  // namespace

extern "C" {

// Linear search; a code outside the table, such as 13, gives null, so the trace lines pass the
// result through Printable before it reaches a %s.
const char* GetSysInfoTextByInfoCode(int32_t code) {
  for (const StatusName& n : kNames) {
    if (n.code == code) return n.name;
  }
  return nullptr;
}

SlimDtvResult dtvSystem_EnterStatusPeer(int32_t status) {
  const uint32_t available = Corv_Ttk_SYS_BMLAvailable();
  if (status == SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT) {
    DB_TRACE(2, "show get data in inDTV=%u\n", available);
    DB_TRACE(2, " Enter %s \n", Printable(GetSysInfoTextByInfoCode(status)));
    if (available) {
      DB_TRACE(2, "show receive data\n");
      bml_graphic_draw_datareceive_logo();
    }
  }
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvSystem_LeaveStatusPeer(int32_t status) {
  DB_TRACE(2, "Leave %s \n", Printable(GetSysInfoTextByInfoCode(status)));
  // Clears without asking for availability again, so a logo drawn on entry goes away even if
  // availability has changed since.
  if (status == SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT) bml_graphic_clear_datareceive_logo();
  if (status == 9) DB_TRACE(2, "clear NotifyErrorCount=0!\n");
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvSystem_NotifyErrorPeer(int32_t error) {
  DB_TRACE(2, " dtvSystem_NotifyErrorPeer error_num = %d,count =%d \n", error, 0);
  // Only -1 halts the browser; any other number is traced and otherwise ignored.
  if (error == -1) {
    SetBmlNotifyErr(1);
    bml_send_halt_event();
    const dtpgraph::Context& c = dtpgraph::Ctx();
    BMLVideoSetFullScreen(c.view_width, c.view_height);
  }
  return SLIM_E_DTV_OK;
}

int32_t dtvSystem_CheckStackPeer(void) { return 1; }

}  // extern "C"
