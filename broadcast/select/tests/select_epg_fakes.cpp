// The EPG engine as the selection manager's tests see it: every call recorded, the collection steps
// tuned through the selection manager's own step operations, the collection tables and the relay
// and multi-view flags kept here.
#include <atomic>
#include <string>

#include "select_neighbours.h"
#include "select_testutil.h"

using seltest::g_calls;

extern "C" {

// ------------------------------------------------------------------ the EPG engine

uint8_t g_Current_isMVEvent = 0;
uint8_t g_CurrentReliMng[EPG_RELI_MNG_SIZE] = {};

void _prgAirb_EitTuneInitData(void) { g_calls.names.emplace_back("_prgAirb_EitTuneInitData"); }
void _prgArib_InitEitStatus(void) { g_calls.names.emplace_back("_prgArib_InitEitStatus"); }
int _prgArib_EpgDataFiltering(uint8_t) {
  g_calls.names.emplace_back("_prgArib_EpgDataFiltering");
  return g_calls.epg_filtering_result;
}
// The network number becomes part of the recorded text, so a call for network 3 is found as
// "_prgArib_EitpfafterParse 3" and not under the bare name.
uint32_t _prgArib_EitpfafterParse(uint16_t, uint16_t, uint8_t, uint32_t network) {
  g_calls.names.emplace_back("_prgArib_EitpfafterParse " + std::to_string(network));
  return 0;
}
void _prgArib_EitMV_ResetMVData(void) { g_calls.names.emplace_back("_prgArib_EitMV_ResetMVData"); }
int32_t _prgArib_EitMV_GetMVGroupContent(void) {
  g_calls.names.emplace_back("_prgArib_EitMV_GetMVGroupContent");
  // Asking for the group's content overwrites the multi-view flag with the scripted value: the
  // default 1 leaves it set, while a test that puts 0 there sees the flag drop during the call.
  g_Current_isMVEvent = g_calls.mv_group_keeps_flag;
  return 0;
}
uint32_t _prgArib_GetCurParentalControl(uint8_t* buffer, uint32_t* size) {
  g_calls.names.emplace_back("_prgArib_GetCurParentalControl");
  // One byte is written whatever size is reported, so a test that scripts a larger parental_size
  // leaves the rest of the buffer as the caller had it.
  buffer[0] = 0x0C;
  *size = g_calls.parental_size;
  return g_calls.parental_result;
}

// ---- the EPG engine's collection
AribSatServiceEntry Epg_BSservice[EPG_COLLECT_SERVICES];
AribSatServiceEntry Epg_CSservice[EPG_COLLECT_SERVICES];
uint32_t epg_bs_num = 0;
uint32_t epg_cs_num = 0;
uint32_t epg_bs_count = 0;
uint32_t epg_cs_count = 0;
EpgServiceFlags bs_sch_service_flg[EPG_COLLECT_SERVICES];
EpgServiceFlags cs_sch_service_flg[EPG_COLLECT_SERVICES];

#define SEL_FAKE_CALL(name) \
  void name(void) { g_calls.names.emplace_back(#name); }
SEL_FAKE_CALL(_prgArib_BSClearEpgTuneStatus)
SEL_FAKE_CALL(_prgArib_CSClearEpgTuneStatus)
SEL_FAKE_CALL(_prgArib_StopAllEitCollect)
SEL_FAKE_CALL(_prgArib_EitpfFiltering)
SEL_FAKE_CALL(_prgArib_EitSchFiltering)
SEL_FAKE_CALL(_prgArib_EitOtherpfFiltering)
SEL_FAKE_CALL(_prgArib_EitOtherSchFiltering)

// The collections tune their first TS through the step, as the engine does.
static uint32_t Step(const char* name, uint32_t (*step)(uint8_t*)) {
  // The name is recorded before the step runs, so whatever the step itself records comes after it
  // in the list.
  g_calls.names.emplace_back(name);
  // The step wants a plain byte pointer and pContinue_tune is atomic, so it works on a copy that
  // is stored back afterwards. A value written to pContinue_tune while the step runs is
  // overwritten by that store.
  uint8_t more = pContinue_tune;
  const uint32_t tuned = step(&more);
  pContinue_tune = more;
  // Any non-zero result of the step is folded to 1.
  return tuned == 0 ? 0 : 1;
}
uint32_t _prgArib_AllEpgTune(void) { return Step("_prgArib_AllEpgTune", _selArib_SiTuneChan); }
uint32_t _prgArib_BSAllEpgTune(void) { return Step("_prgArib_BSAllEpgTune", _selArib_SiBSTuneChan); }
uint32_t _prgArib_CSAllEpgTune(void) { return Step("_prgArib_CSAllEpgTune", _selArib_SiCSTuneChan); }
uint32_t _prgArib_EpgCollectJudge(uint16_t tableId) {
  g_calls.names.emplace_back("_prgArib_EpgCollectJudge " + std::to_string(tableId));
  return 0;
}
uint32_t _prgArib_StopEitFilter(uint32_t kind) {
  g_calls.names.emplace_back("_prgArib_StopEitFilter " + std::to_string(kind));
  return 1;
}
}

std::atomic<uint8_t> pContinue_tune{0};
