// The download report handlers (App/callback_internal.h) and the CS board store's message saves
// that the report callback hands reports to, as recorded calls (callback_fakes.h).
#include "APP_config.h"
#include "callback_fakes.h"
#include "callback_internal.h"

using cbfake::Format;
using cbfake::Record;

extern "C" {

// A null result is recorded as 0, so in the call list it looks the same as a record whose result
// is 0.
void APP_Arib_NotifySDTTResult(const TTK_SDTTResult* result) {
  Record(Format("APP_Arib_NotifySDTTResult %u", result ? result->result : 0u));
}
void APP_Arib_NotifyDownloadStatus(uint32_t status) { Record(Format("APP_Arib_NotifyDownloadStatus %u", status)); }
// Notes whether a pointer came and never reads through it, so a test may pass the address of an
// unrelated object.
void APP_Arib_NotifyDownloadSchedule(const TTK_SWDownloadInfo* info) {
  Record(Format("APP_Arib_NotifyDownloadSchedule %s", info ? "record" : "null"));
}
// The answer byte is not written, so a test sees the pointer arrive but no reply in it.
void APP_Arib_NotifyFreqListUpdate(uint8_t* update, uint32_t type) {
  Record(Format("APP_Arib_NotifyFreqListUpdate %s %u", update ? "answer" : "null", type));
}
void APP_Arib_NotifyFreqDownStatus(uint32_t status) { Record(Format("APP_Arib_NotifyFreqDownStatus %u", status)); }
void APP_Arib_NotifyBSCSLogoStatus(uint32_t ret, uint32_t kind) {
  Record(Format("APP_Arib_NotifyBSCSLogoStatus %u %u", ret, kind));
}

// Reads the board without a null check: the handler has to stop a null record before this call.
int CSBoard_CFG_SaveNewCSBoardInfo(const NetworkBoardInfo* board) {
  Record(Format("CSBoard_CFG_SaveNewCSBoardInfo %u %u", board->original_network_id, board->info_num));
  return 0;
}
int CSBoard_CFG_SaveInfo(void) {
  Record("CSBoard_CFG_SaveInfo");
  return 0;
}

}  // extern "C"
