// Browser control queries, first half: what the receiver supports (the capability table), the
// browser-version record, the modules it does not provide, the halt notification, the tuning-link
// bookkeeping, and the carousel and cache requests passed to the DSM-CC engine with their results
// mapped onto SlimDtvResult.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbhost_internal.h"
#include "dsmcc_api.h"

namespace {

// ---- the capability table

// Engine strings compare with one trailing ':' dropped; a null or overlong string matches nothing.
constexpr size_t kStringMax = 255;

bool Same(const char* engine, const char* ours) {
  if (!engine) {
    DB_TRACE(3, "function[STRCMP]: invalid arg!!\n");
    return false;
  }
  // The scan stops after 256 bytes, which is enough to tell an overlong string from one of exactly
  // 255 characters, the longest accepted.
  const size_t n = strnlen(engine, kStringMax + 1);
  if (n > kStringMax) {
    DB_TRACE(3, "function[STRCMP]: invalid arg!!\n");
    return false;
  }
  // The n > 0 test keeps an empty string from reading engine[-1]. One colon goes at most: "ARIB:"
  // has n = 5 and used = 4 and so matches "ARIB", while "ARIB::" keeps 5 characters and does not.
  const size_t used = n > 0 && engine[n - 1] == ':' ? n - 1 : n;
  // The lengths are compared first, so memcmp stays within both strings. The match is exact and
  // case-sensitive, with no prefix matching.
  return std::strlen(ours) == used && std::memcmp(engine, ours, used) == 0;
}

bool InList(const char* s, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (Same(s, list[i])) return true;
  return false;
}
// Takes the length from the array's type, so a list below can grow without a count to keep in
// step. The three-argument call inside picks the pointer overload above.
template <size_t N>
bool InList(const char* s, const char* const (&list)[N]) {
  return InList(s, list, N);
}

const char* const peer_info_BmlVer[] = {"1.0", "2.0", "3.0"};
const char* const peer_info_CharEnc[] = {"EUC-JP", "JIS8TEXT"};
const char* const peer_info_OsdResolution[] = {"1920x1080", "1280x720", "960x540", "720x480"};
const char* const peer_info_Storage[] = {"cachesize"};
const char* const peer_info_ResidentApp[] = {"HTMLBrowser", "ReservedTransmission", "MailClient", "Bookmark",
                                             "JapaneseInput"};
// The first string of a MediaDecoder query selects the list for the second: one of these schemes
// selects kMediaTypes, and "arib" selects kAribMediaTypes.
const char* const kMediaSchemes[] = {"arib-dc", "http", "https"};
// Types are compared as whole strings, parameters and quotes included: "text/X-arib-bml" without
// its charset part does not match the entry here.
const char* const kMediaTypes[] = {"multipart/mixed",
                                   "text/css",
                                   "text/X-arib-bml;charset=\"euc-jp\"",
                                   "text/X-arib-jis8text",
                                   "text/X-arib-ecmascript;charset=\"euc-jp\"",
                                   "image/jpeg",
                                   "image/X-arib-png",
                                   "image/X-arib-mng",
                                   "audio/X-arib-mpeg2-aac",
                                   "audio/X-arib-aiff",
                                   "application/X-arib-bmlclut",
                                   "application/X-arib-btable",
                                   "application/X-arib-drcs",
                                   "application/X-arib-resourceList",
                                   "application/X-aribrootcertificate"};
const char* const kAribMediaTypes[] = {"audio/X-arib-mpeg2-aac", "video/X-arib-mpeg1", "video/X-arib-mpeg2",
                                       "audio/X-arib-romsound"};

struct Pair {
  const char* first;
  const char* second;
};
// Both halves of a pair must match in the same row, case included: {"application", "HTTP"} is
// supported, {"datalink", "HTTP"} is not.
const Pair peer_info_Trancmission[] = {
    {"application", "HTTP"}, {"application", "FTP"}, {"application", "TLS"}, {"datalink", "BASIC"}, {"physical", "basic"}};

struct ApiGroup {
  const char* name;
  bool supported;
};
// Each group stands for itself: "Com.IP" and "Com.IP.Connect" are separate rows, and one says
// nothing about the other. A row marked false gives the same answer, 0, as a name that is not in
// the table.
const ApiGroup peer_info_APIGroup[] = {
    {"Class.BinaryTable", true},    {"EPG.Basic", true},
    {"EPG.Basic2", true},           {"EPG.Series", true},
    {"CC.Control", true},           {"Persistent.Basic", true},
    {"Persistent.MediaSupport", true}, {"Com.IP.Params", true},
    {"Com.IP.Connect", true},       {"Com.IP.Connect.Ext", true},
    {"Com.IP.GetType", true},       {"Com.IP", true},
    {"Com.IP.Http.Ext", true},      {"Com.IP.Http", true},
    {"Com.IP.Ftp.Ext", true},       {"Com.IP.Ftp", true},
    {"Com.IP.Sendmail", true},      {"Com.IP.Transmit", true},
    {"Com.IP.Delayed", true},       {"Com.Common.Delayed", true},
    {"Com.Line.Prefix", true},      {"Com.Certificate", true},
    {"Ctrl.Basic", true},           {"Ctrl.NPT", true},
    {"Ctrl.Time", true},            {"Ctrl.Cache", true},
    {"Ctrl.Link", true},            {"Ctrl.Version", true},
    {"Ctrl.Screen", true},          {"Ctrl.Com", true},
    {"Ctrl.Quit", true},            {"Ctrl.Cache.Ext", true},
    {"Ctrl.Media", true},           {"Ctrl.Basic2", true},
    {"Ctrl.Cache2", true},          {"Ctrl.Status", true},
    {"Ctrl.AppVersion", true},      {"Ctrl.startResidentApp", true},
    {"RomSound.Basic.", true},      {"Timer.Basic", true},
    {"Timer.Ext", true},            {"Timer.DateMode", true},
    {"Misc.DRCS", true},            {"Bookmark.Basic", true},
    {"Bookmark.Extended", true},    {"Bookmark.Resident", true},
    {"Bookmark.Basic2", true},      {"Misc.Basic", true},
    {"Misc.Ureg", true},            {"Misc.Greg", true},
    {"Class.CSVTable", false},      {"Class.XMLDoc", false},
    {"EPG.Ext", false},             {"EPG.Group", false},
    {"CC.Stream", false},           {"Persistent.Ext", false},
    {"Storage.Dir.Dest", false},    {"Storage.Dir", false},
    {"Storage.Dir.Ext", false},     {"Storage.File.Dest", false},
    {"Storage.File", false},        {"Storage.File.Ext", false},
    {"Storage.IO", false},          {"Storage.Basic", false},
    {"Storage.Carousel", false},    {"Storage.Module", false},
    {"Storage.Carousel.Ext", false}, {"Storage.Module.Ext", false},
    {"Storage.Resource.Ext", false}, {"Storage.Resource", false},
    {"Com.BASIC.Basic", false},     {"Com.BASIC.Ext", false},
    {"Com.BASIC.Delay", false},     {"Com.BASIC.Delayed", false},
    {"Com.BASIC.Vote", false},      {"Com.BASIC.Enc", false},
    {"Ctrl.Exec", false},           {"Ctrl.PgmHyperlink", false},
    {"Ctrl.ExtApp", false},         {"Ctrl.MobileDisplay", false},
    {"Misc.DRCS.unload", false},    {"Misc.Peripheral", false},
    {"Misc.Peripheral.pass", false}, {"Misc.Peripheral.Array", false}};

using Handler = int32_t (*)(const char* const* info, int32_t count);

// Asked without a version, the answer is 1, for BML as such. The count test comes first because
// info may be null when count is 0.
int32_t BmlVersion(const char* const* info, int32_t count) { return count == 0 || InList(info[0], peer_info_BmlVer); }
int32_t Never(const char* const*, int32_t) { return 0; }
int32_t Always(const char* const*, int32_t) { return 1; }
// Needs two strings, the scheme and the type. Once the scheme is found in kMediaSchemes the answer
// comes from kMediaTypes alone; for instance {"http", "image/jpeg"} gives 1, but {"arib",
// "image/jpeg"} gives 0 since kAribMediaTypes lacks that type.
int32_t MediaDecoder(const char* const* info, int32_t count) {
  if (count < 2) return 0;
  if (InList(info[0], kMediaSchemes)) return InList(info[1], kMediaTypes);
  return Same(info[0], "arib") && InList(info[1], kAribMediaTypes);
}
int32_t CharacterEncoding(const char* const* info, int32_t count) { return count > 0 && InList(info[0], peer_info_CharEnc); }
int32_t OsdResolution(const char* const* info, int32_t count) {
  return count > 0 && InList(info[0], peer_info_OsdResolution);
}
// The first row with the name decides, so a second row for the same group would have no effect.
int32_t ApiGroupSupport(const char* const* info, int32_t count) {
  if (count == 0) return 0;
  for (const ApiGroup& g : peer_info_APIGroup)
    if (Same(info[0], g.name)) return g.supported ? 1 : 0;
  return 0;
}
int32_t Transmission(const char* const* info, int32_t count) {
  if (count < 2) return 0;
  for (const Pair& p : peer_info_Trancmission)
    if (Same(info[0], p.first) && Same(info[1], p.second)) return 1;
  return 0;
}
// A second string has to be present, but just the first is compared.
int32_t Storage(const char* const* info, int32_t count) { return count >= 2 && InList(info[0], peer_info_Storage); }
// Whatever the strings are, one or more of them gives 1; none gives 0.
int32_t AudioFile(const char* const*, int32_t count) { return count != 0; }
int32_t ResidentApp(const char* const* info, int32_t count) { return count > 0 && InList(info[0], peer_info_ResidentApp); }

// A function name and the handler that answers for it. Handlers rely on
// dtvControl_GetBrowserSupportPeer for their arguments: count is 0 to 3, and info is not null when
// count is above 0. Each handler still checks count itself before it reads a string.
struct SupportRow {
  const char* function;
  Handler handler;
};
// Searched from the top by exact name; the handler's value becomes the query's answer unchanged.
// To answer for a further function, add a row with its handler here.
const SupportRow Support_list[] = {{"BMLversion", BmlVersion},
                                   {"BXMLversion", Never},
                                   {"MediaDecoder", MediaDecoder},
                                   {"CharacterEncoding", CharacterEncoding},
                                   {"OSDResolution", OsdResolution},
                                   {"APIGroup", ApiGroupSupport},
                                   {"TransmissionProtocol", Transmission},
                                   {"Storage", Storage},
                                   {"ResidentBookmark", Always},
                                   {"BookmarkButton", Always},
                                   {"KanaInput", Always},
                                   {"AudioFile", AudioFile},
                                   {"ResidentApp", ResidentApp}};

int32_t EpgFunction(const char* const* info, int32_t count) { return count != 0 && Same(info[0], "seriesReservation"); }

// ---- the DSM-CC engine's results

struct ResultRow {
  int32_t engine;
  int32_t peer;
  const char* name;
};
// Read in two directions: getCorrspondingDtvPeerReturnValue goes from the engine's code to the
// peer's, and ResultName from the peer's code to its text for traces. Engine result -13, for
// example, becomes SLIM_E_DTV_WOULDBLOCK and is traced under that name.
const ResultRow kResults[] = {{0, SLIM_E_DTV_OK, "SLIM_E_DTV_OK"},
                              {-1, SLIM_E_DTV_GENERIC, "SLIM_E_DTV_GENERIC"},
                              {-3, SLIM_E_DTV_ILLEGALPARAMETER, "SLIM_E_DTV_ILLEGALPARAMETER"},
                              {-13, SLIM_E_DTV_WOULDBLOCK, "SLIM_E_DTV_WOULDBLOCK"},
                              {-17, SLIM_E_DTV_COMPONET_NOT_FOUND, "SLIM_E_DTV_COMPONET_NOT_FOUND"},
                              {-32, SLIM_E_DTV_NOMEMORY, "SLIM_E_DTV_NOMEMORY"},
                              {-36, SLIM_E_DTV_TOO_MUCH_COMPONENT, "SLIM_E_DTV_TOO_MUCH_COMPONENT"}};

// Returns an empty string, not null, for a code without a row, so callers can pass the result
// straight to a %s.
const char* ResultName(int32_t result) {
  for (const ResultRow& r : kResults)
    if (r.peer == result) return r.name;
  DB_TRACE(4, "no corresponding dtvPeerMessage\n");
  return "";
}

// ---- host state: the tuning-linkage source, the link status, the error notification flag
std::atomic<int32_t> g_link_onid{0}, g_link_tsid{0}, g_link_sid{0};
// Written by dtvControl_NotifyLinkStatusPeer and dtvControl_SetLinkStatus; the hand-over reaches
// the getter and the setter through its hook table.
std::atomic<int32_t> g_link_status{0};
// A one-shot request: while it is set, the next halt notification presses the data button and then
// clears it.
std::atomic<int32_t> g_notify_err{0};

constexpr SlimDtvBrowserVersion kVersion = {"JW", "NetFrontForDTV", "006", "002"};

}  // namespace

extern "C" {

// An engine code without a row comes back as SLIM_E_DTV_OK after a trace, so a further engine
// error needs a row in kResults before callers see it as a failure.
int32_t getCorrspondingDtvPeerReturnValue(int32_t engineResult) {
  for (const ResultRow& r : kResults)
    if (r.engine == engineResult) return r.peer;
  DB_TRACE(4, "no return value\n");
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvControl_InitializePeer(void) { return SLIM_E_DTV_OK; }
void dtvControl_FinalizePeer(void) {}

// Answers 1 or 0 for supported or not, and -1 when there are four or more strings. The provider
// selects the path: "ARIB" goes through Support_list, "BSP" knows the single function
// "EPGFunction", and others get 0. For example, "ARIB", "APIGroup" with {"Ctrl.Basic"} reaches
// ApiGroupSupport and gives 1.
int32_t dtvControl_GetBrowserSupportPeer(const char* provider, const char* function, const char* const* info,
                                         int32_t count) {
  if (count >= 4) {
    DB_TRACE(3, "dtvControl_GetBrowserSupportPeer ERR\n");
    return -1;
  }
  // This check is what lets the handlers index info without testing it for null.
  if (count < 0 || (count > 0 && !info)) return 0;
  if (Same(provider, "ARIB")) {
    for (const SupportRow& row : Support_list)
      if (Same(function, row.function)) return row.handler(info, count);
    return 0;
  }
  if (Same(provider, "BSP") && Same(function, "EPGFunction")) return EpgFunction(info, count);
  return 0;
}

SlimDtvResult dtvControl_GetBrowserVersionPeer(SlimDtvBrowserVersion* out) {
  if (!out) return SLIM_E_DTV_ILLEGALPARAMETER;
  std::memset(out, 0, sizeof *out);
  *out = kVersion;
  return SLIM_E_DTV_OK;
}

// The Japanese input reports the browser's own version record. The four fields are copied one by
// one after the name check, so on failure out is left untouched.
SlimDtvResult dtvControl_GetResidentAppVersionPeer(const char* name, SlimDtvBrowserVersion* out) {
  if (!out || !Same(name, "JapaneseInput")) return SLIM_E_DTV_GENERIC;
  std::memcpy(out->fMakerCode, kVersion.fMakerCode, sizeof kVersion.fMakerCode);
  std::memcpy(out->fBrowserName, kVersion.fBrowserName, sizeof kVersion.fBrowserName);
  std::memcpy(out->fMajorVersion, kVersion.fMajorVersion, sizeof kVersion.fMajorVersion);
  std::memcpy(out->fMinorVersion, kVersion.fMinorVersion, sizeof kVersion.fMinorVersion);
  return SLIM_E_DTV_OK;
}

// Gives 1 for supported, 0 for known but not supported, and -1 for a null string, a string with no
// leading number or a number outside 1 to 5. Text after the number is ignored: "2x" reads as 2 and
// gives 1.
int32_t dtvControl_IsSupportedMediaPeer(const char* media) {
  if (!media) return -1;
  char* end = nullptr;
  const long n = std::strtol(media, &end, 10);
  // strtol returns 0 when it finds no digits; end still at the start tells that case from a real
  // "0".
  if (end == media) return -1;
  if (n == 1 || n == 2 || n == 4) return 1;
  if (n == 3 || n == 5) return 0;
  return -1;
}

int32_t dtvControl_GetBrowserStatusPeer(void) { return 0; }
void dtvControl_SetTitlePeer(const char*) {}
void dtvControl_NotifyDocumentPeer(const char*) {}
int32_t dtvControl_GetTerrestrialBroadcasterIDPeer(void) { return -1; }
int32_t dtvControl_GetTuningLinkageTypePeer(void) { return -1; }
SlimDtvResult dtvControl_LaunchExAppPeer(const char*) { return SLIM_E_DTV_GENERIC; }
SlimDtvResult dtvControl_StartResidentBookmarkListPeer(void) { return -2; }

// ---- halt and links

int32_t CheckBmlNotifyErr(void) { return g_notify_err.load(); }
void SetBmlNotifyErr(int32_t on) { g_notify_err.store(on); }

// Brings the host to its stopped state in order: graphics cleared, halt parameter kept where it
// applies, channel state reset, keys given up, and last the data button pressed if SetBmlNotifyErr
// asked for it.
void dtvControl_NotifyHaltPeer(int32_t status, int32_t parameter) {
  DB_TRACE(2, "dtvControl_NotifyHaltPeer status=%d parameter=%d\n", static_cast<int>(status), static_cast<int>(parameter));
  clearGraphicPlaneAndShowVideoOnly();
  // The parameter is kept just for status 1 and these three values. The last is the character '4',
  // which is 52, not the number 4. Status 3 is traced and other combinations pass silently.
  if (status == 1 && (parameter == PEER_HALT_PLAIN || parameter == PEER_HALT_POWEROFF || parameter == '4'))
    Peer_SetHaltParameter(static_cast<uint8_t>(parameter));
  else if (status == 3)
    DB_TRACE(2, "halt parameter=%d\n", static_cast<int>(parameter));
  setPeer_SetChanelSt(0);
  // A stopped browser claims no keys. Sending the halt gave them up already, unless the browser
  // task started the engine (claiming groups 1 and 2) after the halt was sent and before the
  // engine took it; a restart claims them again.
  dtvEvent_SetUsedKeyListPeer(0);
  // Comes after the keys are given up, so the press meets a browser already taken down here.
  // Clearing the flag afterwards keeps the next halt from pressing again.
  if (CheckBmlNotifyErr()) {
    TV_Browser_DataButtonPressed();
    SetBmlNotifyErr(0);
  }
}

// Keeps the three ids for dtvControl_GetTuningLinkageSourcePeer, which reports 0, 0, 0 until the
// first call here.
void dtvControl_NotifyServicePeer(int32_t originalNetworkId, int32_t transportStreamId, int32_t serviceId) {
  g_link_onid = originalNetworkId;
  g_link_tsid = transportStreamId;
  g_link_sid = serviceId;
}

// All three pointers are required; if one is null, none of the outputs is written.
SlimDtvResult dtvControl_GetTuningLinkageSourcePeer(int32_t* originalNetworkId, int32_t* transportStreamId,
                                                    int32_t* serviceId) {
  if (!originalNetworkId || !transportStreamId || !serviceId) return SLIM_E_DTV_ILLEGALPARAMETER;
  *originalNetworkId = g_link_onid;
  *transportStreamId = g_link_tsid;
  *serviceId = g_link_sid;
  return SLIM_E_DTV_OK;
}

// Tells the DSM-CC engine as well as storing the status. dtvControl_SetLinkStatus stores it
// without telling the engine.
void dtvControl_NotifyLinkStatusPeer(int32_t status) {
  DsmccAPI_NotifyLinkStatus(status);
  g_link_status = status;
}
int32_t dtvControl_GetLinkStatus(void) { return g_link_status; }
void dtvControl_SetLinkStatus(int32_t status) { g_link_status = status; }

// ---- carousel and cache

SlimDtvResult dtvControl_GetNPTPeer(int32_t* npt) {
  if (!npt) return SLIM_E_DTV_ILLEGALPARAMETER;
  const int r = DsmccAPI_GetNPT(npt);
  // The engine's result is compared with the peer code itself, because "not ready" has no row in
  // kResults. Other nonzero results become SLIM_E_DTV_GENERIC.
  if (r == SLIM_E_DTV_NOTREADY) {
    DB_TRACE(4, "error, return=SLIM_E_DTV_NOTREADY\n");
    return SLIM_E_DTV_NOTREADY;
  }
  return r == 0 ? SLIM_E_DTV_OK : SLIM_E_DTV_GENERIC;
}

SlimDtvResult dtvControl_NotifyComponentPeer(int32_t componentTag) {
  return getCorrspondingDtvPeerReturnValue(DsmccAPI_NotifyComponent(componentTag));
}
SlimDtvResult dtvControl_SetCachePriorityPeer(int32_t componentTag, int32_t moduleId, int32_t priority) {
  return getCorrspondingDtvPeerReturnValue(DsmccAPI_SetCachePriority(componentTag, moduleId, priority));
}
SlimDtvResult dtvControl_LockModuleOnMemoryPeer(int32_t componentTag, int32_t moduleId) {
  return getCorrspondingDtvPeerReturnValue(DsmccAPI_LockModuleOnMemory(componentTag, moduleId));
}
SlimDtvResult dtvControl_LockModuleOnMemoryExPeer(int32_t componentTag, int32_t moduleId, int32_t remaining) {
  return getCorrspondingDtvPeerReturnValue(DsmccAPI_LockModuleOnMemoryEx(componentTag, moduleId, remaining));
}
SlimDtvResult dtvControl_UnlockModuleOnMemoryPeer(int32_t componentTag, int32_t moduleId) {
  const int r = DsmccAPI_UnlockModuleOnMemory(componentTag, moduleId);
  // Does not use kResults: -1 and -3 both become SLIM_E_DTV_GENERIC and other results count as
  // success. The Ex variant below does use the table, so there -3 comes back as
  // SLIM_E_DTV_ILLEGALPARAMETER.
  if (r == -1 || r == -3) {
    DB_TRACE(3, "component_tag=0x%x,module_id=0x%x,Module unlock fail! ret=%ld\n", static_cast<unsigned>(componentTag),
             static_cast<unsigned>(moduleId), static_cast<long>(r));
    return SLIM_E_DTV_GENERIC;
  }
  return SLIM_E_DTV_OK;
}
SlimDtvResult dtvControl_UnlockModuleOnMemoryExPeer(int32_t componentTag, int32_t moduleId) {
  const int32_t r = getCorrspondingDtvPeerReturnValue(DsmccAPI_UnlockModuleOnMemoryEx(componentTag, moduleId));
  // r is already the peer's code here, which is what ResultName looks up; the engine's own number
  // does not appear in the trace.
  if (r != SLIM_E_DTV_OK)
    DB_TRACE(3, "fail, componet_tag=0x%x,module_id=0x%x,ret= %s\n ", static_cast<unsigned>(componentTag),
             static_cast<unsigned>(moduleId), ResultName(r));
  return r;
}
SlimDtvResult dtvControl_UnlockAllModulesOnMemoryPeer(int32_t lockType) {
  const int32_t r = getCorrspondingDtvPeerReturnValue(DsmccAPI_UnlockAllModulesOnMemory(lockType));
  if (r != SLIM_E_DTV_OK) DB_TRACE(3, "fail, in_type=%d,ret=%s\n ", static_cast<int>(lockType), ResultName(r));
  return r;
}
SlimDtvResult dtvControl_OpenLockedModuleInfoPeer(void) {
  return getCorrspondingDtvPeerReturnValue(DsmccAPI_OpenLockedModuleInfo());
}
SlimDtvResult dtvControl_CloseLockedModuleInfoPeer(void) {
  return getCorrspondingDtvPeerReturnValue(DsmccAPI_CloseLockedModuleInfo());
}
// Turns the engine's result into three answers: 0 becomes 1 (out was filled), -1 stays -1, and
// other values become 0. A null out also gives -1, without asking the engine.
int32_t dtvControl_GetLockedModuleInfoPeer(LockModuleInfo* out) {
  if (!out) return -1;
  const int r = DsmccAPI_GetLockedModuleInfo(out);
  if (r == 0) return 1;
  if (r == -1) return -1;
  return 0;
}
int32_t dtvControl_GetFreeContentsMemoryPeer(int32_t argument) {
  const int r = DsmccAPI_GetFreeContentsMemory(argument);
  // Zero or more is the engine's figure, passed on unchanged; its various negative codes are
  // folded into -1.
  return r < 0 ? -1 : r;
}

// ---- the rows of these modules in the browser task's and the hand-over's tables

namespace {
// Returns nothing, so the SlimDtvResult of dtvVideoStream_UpdatePeer is dropped for callers that
// come through the table.
void VideoStreamRow(int32_t kind, const int32_t rect[4], int32_t tag, int32_t reserved) {
  dtvVideoStream_UpdatePeer(kind, rect, tag, reserved);
}
void RamStatusClearRow() { Peer_RamStatusClear(); }
void ReceiverinfoPresetRow() { Peer_ReceiverinfoPreset(); }
}  // namespace

// Sets five entries and leaves the rest of the table as the caller had it. The two NVRAM entries
// are filled in here too, though those functions belong to another module.
void Peer_ControlModuleHooks(DbHostModuleHooks* hooks) {
  if (!hooks) return;
  hooks->dtvControl_InitializePeer = dtvControl_InitializePeer;
  hooks->dtvControl_FinalizePeer = dtvControl_FinalizePeer;
  hooks->dtvNVRAM_InitializePeer = dtvNVRAM_InitializePeer;
  hooks->dtvNVRAM_FinalizePeer = dtvNVRAM_FinalizePeer;
  hooks->dtvVideoStream_UpdatePeer = VideoStreamRow;
}

// Lets the hand-over read and set the link status and run the two preset steps through pointers;
// entries not named here keep their values.
void Peer_ControlHandOverHooks(PeerHandOverHooks* hooks) {
  if (!hooks) return;
  hooks->dtvControl_GetLinkStatus = dtvControl_GetLinkStatus;
  hooks->dtvControl_SetLinkStatus = dtvControl_SetLinkStatus;
  hooks->Peer_RamStatusClear = RamStatusClearRow;
  hooks->Peer_ReceiverinfoPreset = ReceiverinfoPresetRow;
}

}  // extern "C"
