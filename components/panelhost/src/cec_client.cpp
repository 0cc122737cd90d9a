// The HDMI-CEC entries: one entry per operation of the CEC component "hyx.cec" (looked up anew on
// every call, under the display lock), the name enumeration over the component's device mask, the
// library's own open flags and device cursor, and the exported forwarding layer (VexoCECxxx over
// VexoCEC_xxx). Records go to "DisplayAPI" with the source name "ServerCEC".
#include <string.h>

#include "client.h"
#include "remotelink/ticec.h"

namespace {

// Two failure texts for the same lookup. Which one an entry passes changes only its log record,
// since Cec always asks for "hyx.cec".
const char kHyxCecFailed[] = "GetModule hyx.cec failed";
const char kCecFailed[] = "GetModule CEC failed";

// The do/while wrapper makes the macro a single statement, so it can stand before an else. The
// logger is fetched on each use and the message arguments are evaluated only when the level
// passes, so they must not carry side effects. `level` is evaluated twice when it does.
#define CEC_LOG(level, ...)                                                        \
  do {                                                                             \
    HYX_Logger* cec_log_ = panelhost::DisplayLog();                                \
    if (panelhost::Passes(cec_log_, (level)))                                      \
      cec_log_->Log((level), "ServerCEC", __LINE__, __VA_ARGS__);                  \
  } while (0)

// The setters overwrite the whole byte instead of setting or clearing one bit, which is what keeps
// two flags from being on together.
uint8_t g_openFlags = 0;     // 1 menu control, 2 deck control, 4 deck play: one at a time
// Holds a device address, one higher than the matching bit in the device mask: address 5 is bit 4.
// VexoCEC_SetDeviceBegin and VexoCEC_GetOSDNameByIdx also write it, so they move the enumeration
// for every caller.
uint8_t g_deviceCursor = 0;  // where the name enumeration goes on; 0 before anything set it

// The component, or null after the entry's failure record. The caller holds the display lock.
TICEC* Cec(const char* failText) {
  // Starts as null so that a GetModule call that reports success but delivers no pointer is still
  // caught by the last test below.
  void* cec = nullptr;
  TIModuleService* service = panelhost::g_moduleService;
  if (!service || ZU_FAILED(service->GetModule("hyx.cec", IID_TICEC, &cec)) || !cec) {
    // The text is passed through "%s" so that it is never read as a format string itself.
    CEC_LOG(HYX_LOG_FATAL, "%s", failText);
    return nullptr;
  }
  // The pointer travels as void*, so this cast is right only because the lookup above asked for
  // IID_TICEC. The two must be changed together.
  return static_cast<TICEC*>(cec);
}

// The frame of a regular entry: trace, lock, lookup, one call narrowed to R, or `missing`.
template <class R, class Call>
R Entry(const char* trace, const char* failText, R missing, Call call) {
  // The caller gets `missing` when the lookup fails, and the same value is given to the catch
  // macro. The result cast means `call` must return something convertible to R; a void operation
  // does not fit this frame.
  CLIENT_TRY
  CVEXOInOut inOut(trace);
  // Held to the end of the function, so it covers both the lookup that Cec needs it for and the
  // call on the component. It is destroyed before the trace object, so the trace spans the whole
  // locked section.
  TVexoSemAutoLock lock;
  TICEC* cec = Cec(failText);
  // The component's answer is narrowed to R without a range check; with uint8_t only the low eight
  // bits reach the caller.
  return cec ? R(call(cec)) : missing;
  CLIENT_CATCH_RETURN(trace, missing)
}

// Builds the trace name from `name` and pastes `call` behind `cec->`, so EnableCEC(on) becomes
// cec->EnableCEC(on) traced as "VexoCEC_EnableCEC". The lambda captures the entry's parameters by
// reference, which holds because Entry runs it before returning. Commas inside the call are
// protected by its own parentheses.
#define CEC_ENTRY(R, name, missing, failText, call) \
  Entry<R>("VexoCEC_" #name, failText, R(missing), [&](TICEC* cec) { return cec->call; })

}  // namespace

// ------------------------------------------------------------------ regular entries

uint8_t VexoCEC_EnableCEC(uint8_t on) { return CEC_ENTRY(uint8_t, EnableCEC, 1, kHyxCecFailed, EnableCEC(on)); }
// As in the other entries with a `missing` of 1, the component's own answer is passed on
// unexamined, so a returned 1 alone does not tell a failed lookup from a 1 given by the component.
uint8_t VexoCEC_NotifyHDMI(uint8_t la) { return CEC_ENTRY(uint8_t, NotifyHDMI, 1, kHyxCecFailed, NotifyHDMI(la)); }
uint8_t VexoCEC_StandbyDevice(uint8_t la) {
  return CEC_ENTRY(uint8_t, StandbyDevice, 1, kHyxCecFailed, StandbyDevice(la));
}
uint8_t VexoCEC_EnableAutoOff(uint8_t on) {
  return CEC_ENTRY(uint8_t, EnableAutoOff, 1, kHyxCecFailed, EnableAutoOff(on));
}
uint8_t VexoCEC_GetDeviceMenuLang(uint8_t la) {
  return CEC_ENTRY(uint8_t, GetDeviceMenuLang, 1, kHyxCecFailed, GetDeviceMenuLang(la));
}
uint8_t VexoCEC_GetDevicePhysicalAddr(uint8_t la) {
  return CEC_ENTRY(uint8_t, GetDevicePhysicalAddr, 1, kHyxCecFailed, GetDevicePhysicalAddr(la));
}
uint8_t VexoCEC_GetVendorID(uint8_t la) { return CEC_ENTRY(uint8_t, GetVendorID, 1, kHyxCecFailed, GetVendorID(la)); }
uint8_t VexoCEC_SendVendorRCRelease(uint8_t la) {
  return CEC_ENTRY(uint8_t, SendVendorRCRelease, 1, kHyxCecFailed, SendVendorRCRelease(la));
}
uint8_t VexoCEC_UserControlReleased(uint8_t la) {
  return CEC_ENTRY(uint8_t, UserControlReleased, 1, kHyxCecFailed, UserControlReleased(la));
}
uint8_t VexoCEC_GetPowerStatus(uint8_t la) {
  return CEC_ENTRY(uint8_t, GetPowerStatus, 1, kHyxCecFailed, GetPowerStatus(la));
}
uint8_t VexoCEC_SetPowerStatus(uint8_t status) {
  return CEC_ENTRY(uint8_t, SetPowerStatus, 1, kHyxCecFailed, SetPowerStatus(status));
}
// Calls Entry directly because the trace name has no underscore after "VexoCEC", which CEC_ENTRY
// would insert.
uint8_t VexoCEC_ChkDevOnline(uint8_t all) {
  return Entry<uint8_t>("VexoCECChkDevOnline", kCecFailed, 1, [&](TICEC* cec) { return cec->ChkDevOnline(all); });
}
uint8_t VexoCEC_NotifyNonHDMI(void) { return CEC_ENTRY(uint8_t, NotifyNonHDMI, 1, kHyxCecFailed, NotifyNonHDMI()); }
uint8_t VexoCEC_GetCECVersion(void) { return CEC_ENTRY(uint8_t, GetCECVersion, 1, kHyxCecFailed, GetCECVersion()); }
uint8_t VexoCEC_DisconnectSubMCU(void) {
  return CEC_ENTRY(uint8_t, DisconnectSubMCU, 1, kHyxCecFailed, DisconnectSubMCU());
}
uint8_t VexoCEC_CheckPendingUCPT(void) {
  return CEC_ENTRY(uint8_t, CheckPendingUCPT, 1, kHyxCecFailed, CheckPendingUCPT());  // addresses 1 to 8
}
uint8_t VexoCEC_SetTunerStep(uint8_t la, uint8_t up) {
  return CEC_ENTRY(uint8_t, SetTunerStep, 1, kHyxCecFailed, SetTunerStep(la, up));
}
uint8_t VexoCEC_BookTunerStatusChange(uint8_t la, uint8_t request) {
  return CEC_ENTRY(uint8_t, BookTunerStatusChange, 1, kHyxCecFailed, BookTunerStatusChange(la, request));
}
uint8_t VexoCEC_SetDeckPlayMode(uint8_t la, uint8_t mode) {
  return CEC_ENTRY(uint8_t, SetDeckPlayMode, 1, kHyxCecFailed, SetDeckPlayMode(la, mode));
}
uint8_t VexoCEC_DeckControl(uint8_t la, uint8_t mode) {
  return CEC_ENTRY(uint8_t, DeckControl, 1, kHyxCecFailed, DeckControl(la, mode));
}
uint8_t VexoCEC_BookDeckStatusChange(uint8_t la, uint8_t request) {
  return CEC_ENTRY(uint8_t, BookDeckStatusChange, 1, kHyxCecFailed, BookDeckStatusChange(la, request));
}
// Pointer arguments here and in the entries below are handed to the component as they come, with
// no null check in this layer.
uint8_t VexoCEC_SendVendorRCPress(uint8_t la, TVendorRC* key) {
  return CEC_ENTRY(uint8_t, SendVendorRCPress, 1, kHyxCecFailed, SendVendorRCPress(la, key));
}
uint8_t VexoCEC_SendVendorCmdByVI(uint8_t la, TVendorCmd* command) {
  return CEC_ENTRY(uint8_t, SendVendorCmdByVI, 1, kHyxCecFailed, SendVendorCmdByVI(la, command));
}
uint8_t VexoCEC_SendVendorCmdByLA(uint8_t la, TVendorCmd* command) {
  return CEC_ENTRY(uint8_t, SendVendorCmdByLA, 1, kHyxCecFailed, SendVendorCmdByLA(la, command));
}
uint8_t VexoCEC_GetVendorRemoteKey(TVendorRC* key) {
  return CEC_ENTRY(uint8_t, GetVendorRemoteKey, 1, kHyxCecFailed, GetVendorRemoteKey(key));
}
uint8_t VexoCEC_GetVendorCmd(TVendorCmd* command) {
  return CEC_ENTRY(uint8_t, GetVendorCmd, 1, kHyxCecFailed, GetVendorCmd(command));
}
// With no component, nothing is written to the packet. The caller has to look at the result before
// reading the output, as with the other entries that fill a caller's structure.
uint8_t VexoCEC_GetPacket(TCECPacket* packet) { return CEC_ENTRY(uint8_t, GetPacket, 1, kHyxCecFailed, GetPacket(packet)); }
uint8_t VexoCEC_HandleMessage(TCECPacket* packet) {
  return CEC_ENTRY(uint8_t, HandleMessage, 1, kHyxCecFailed, HandleMessage(packet));
}
uint8_t VexoCEC_GetTvMenuLangCode(TLangCode* code) {
  return CEC_ENTRY(uint8_t, GetTvMenuLangCode, 1, kHyxCecFailed, GetTvMenuLangCode(code));
}
uint8_t VexoCEC_GetRecordNotify(uint8_t* la) {
  return CEC_ENTRY(uint8_t, GetRecordNotify, 1, kHyxCecFailed, GetRecordNotify(la));
}
uint8_t VexoCEC_GetResponse(TResponse* response) {
  return CEC_ENTRY(uint8_t, GetResponse, 1, kHyxCecFailed, GetResponse(response));
}
uint8_t VexoCEC_SetTVVendorID(TVendorID id) { return CEC_ENTRY(uint8_t, SetTVVendorID, 1, kHyxCecFailed, SetTVVendorID(id)); }
uint8_t VexoCEC_FindVendorDev(TVendorID id) { return CEC_ENTRY(uint8_t, FindVendorDev, 1, kHyxCecFailed, FindVendorDev(id)); }
uint8_t VexoCEC_SetTvMenuLangCode(TLangCode code) {
  return CEC_ENTRY(uint8_t, SetTvMenuLangCode, 1, kHyxCecFailed, SetTvMenuLangCode(code));
}
uint8_t VexoCEC_RecordSource(TRecordSource source) {
  return CEC_ENTRY(uint8_t, RecordSource, 1, kHyxCecFailed, RecordSource(source));
}
uint8_t VexoCEC_SelectDigitalService(uint8_t la, TDigtalSrvIdt id) {
  return CEC_ENTRY(uint8_t, SelectDigitalService, 1, kHyxCecFailed, SelectDigitalService(la, id));
}
uint8_t VexoCEC_SelectAnalogService(uint8_t la, TAnalogVirtualSrvID id) {
  return CEC_ENTRY(uint8_t, SelectAnalogService, 1, kHyxCecFailed, SelectAnalogService(la, id));
}
uint8_t VexoCEC_UserControlPressed(uint8_t la, uint8_t key, uint8_t* operand) {
  return CEC_ENTRY(uint8_t, UserControlPressed, 1, kHyxCecFailed, UserControlPressed(la, key, operand));
}
uint8_t VexoCEC_EnablePingDevices(uint8_t flag, uint16_t mask) {
  return CEC_ENTRY(uint8_t, EnablePingDevices, 1, kHyxCecFailed, EnablePingDevices(flag, mask));
}
uint8_t VexoCEC_InitPortPhysicalAddr(uint16_t pa, uint8_t port) {
  return CEC_ENTRY(uint8_t, InitPortPhysicalAddr, 1, kHyxCecFailed, InitPortPhysicalAddr(pa, port));
}
uint8_t VexoCEC_RoutingChange(uint16_t from, uint16_t to) {
  return CEC_ENTRY(uint8_t, RoutingChange, 1, kCecFailed, RoutingChange(from, to));
}
// No size travels with `name`, so the caller's buffer must be large enough for whatever the
// component writes. The argument order is buffer first, then address.
uint8_t VexoCEC_GetOSDName(uint8_t* name, uint8_t la) {
  return CEC_ENTRY(uint8_t, GetOSDName, 1, kHyxCecFailed, GetOSDName(name, la));
}
uint8_t VexoCEC_GetOSDStrNotify(uint8_t* text, uint8_t* name) {
  return CEC_ENTRY(uint8_t, GetOSDStrNotify, 1, kCecFailed, GetOSDStrNotify(text, name));
}
// Spelled out because its trace name does not follow the macro's pattern. The const_cast only
// satisfies the component's parameter type; the text still belongs to the caller.
uint8_t VexoCEC_ConnectSubMCU(const char* name, uint32_t value) {
  return Entry<uint8_t>("VexoConnectSubMCU", kHyxCecFailed, 1,
                        [&](TICEC* cec) { return cec->ConnectSubMCU(const_cast<char*>(name), value); });
}
// Unlike most byte-sized entries, this one gives 0 when the component cannot be reached.
uint8_t VexoCEC_GetStat_ChkDevOnline(void) {
  return Entry<uint8_t>("VexoCECGetStat_ChkDevOnline", kCecFailed, 0,
                        [&](TICEC* cec) { return cec->GetStat_ChkDevOnline(); });
}
uint8_t VexoCEC_CheckNewSourceNotify(uint8_t* port, uint8_t* la) {
  // No trace of its own: it is polled.
  CLIENT_TRY
  TVexoSemAutoLock lock;
  // Repeats the steps of Entry by hand, since Entry would trace each poll. A failed lookup gives 0
  // and leaves both output bytes untouched; it still writes its failure record on each poll.
  TICEC* cec = Cec(kHyxCecFailed);
  return cec ? uint8_t(cec->CheckNewSourceNotify(port, la)) : 0;
  CLIENT_CATCH_RETURN("VexoCEC_CheckNewSourceNotify", 0)
}
// The result is a mask in which bit n stands for address n + 1. A failed lookup gives 0, which the
// enumeration functions below cannot tell from an empty bus.
uint16_t VexoCEC_GetAllDevices(void) { return CEC_ENTRY(uint16_t, GetAllDevices, 0, kHyxCecFailed, GetAllDevices()); }
uint16_t VexoCEC_FindDeviceOnPort(uint8_t port) {
  return CEC_ENTRY(uint16_t, FindDeviceOnPort, 0, kHyxCecFailed, FindDeviceOnPort(port));
}
uint16_t VexoCEC_FindTypeOnPort(uint8_t type, uint8_t port) {
  return CEC_ENTRY(uint16_t, FindTypeOnPort, 0, kHyxCecFailed, FindTypeOnPort(type, port));
}
// The port lookups use 0xFF for a failed lookup, so that it does not read as port 0 or 1.
uint8_t VexoCEC_GetPortByName(const char* name) {
  return CEC_ENTRY(uint8_t, GetPortByName, 0xFF, kCecFailed, GetPortByName(name));
}
uint8_t VexoCEC_GetPortByPA(uint16_t pa) { return CEC_ENTRY(uint8_t, GetPortByPA, 0xFF, kCecFailed, GetPortByPA(pa)); }
uint8_t VexoCEC_GetPortByLA(uint8_t la) { return CEC_ENTRY(uint8_t, GetPortByLA, 0xFF, kCecFailed, GetPortByLA(la)); }

uint32_t VexoCEC_GetInfoUpdate(tagPAYLOAD* payload, int32_t ms) {
  CLIENT_TRY
  CVEXOInOut trace("VexoCEC_GetInfoUpdate");
  // Declared outside the block so that the pointer is still at hand after the lock's scope has
  // ended.
  TICEC* cec;
  {
    TVexoSemAutoLock lock;
    cec = Cec(kHyxCecFailed);
  }
  // The wait for the link runs without the display lock, so that no other entry waits behind it.
  return cec ? cec->GetInfoUpdate(payload, ms) : 0;
  CLIENT_CATCH_RETURN("VexoCEC_GetInfoUpdate", 0)
}

// The entry returns nothing, but Entry has to convert a result, so it is instantiated with
// uint32_t and the value is dropped.
void VexoCEC_DelayCECHideOsd(uint16_t ms) {
  Entry<uint32_t>("VexoCEC_DelayCECHideOsd", kCecFailed, 0, [&](TICEC* cec) { return cec->DelayCECHideOsd(ms); });
}

// ------------------------------------------------------------------ entries with their own translation

uint8_t VexoCEC_GetCurLogicAddrOnPort(uint8_t port, uint8_t* la) {
  // The address goes out through `la` and the return value only reports success: 0 once the
  // component was asked, 1 if it could not be found. In the second case *la keeps its old value.
  // `la` must not be null.
  return Entry<uint8_t>("VexoCEC_GetCurLogicAddrOnPort", kCecFailed, 1, [&](TICEC* cec) {
    *la = cec->GetCurLogicAddrOnPort(port);
    return 0;
  });
}

// Sends the language to the other devices, then sets the same code as the TV's own. The first
// three bytes of `lang` are read without a length check, so three must be readable; "eng" gives
// 'e', 'n', 'g', and anything after them is ignored.
uint8_t VexoCEC_SetMenuLang(const char* lang) {
  CLIENT_TRY
  CVEXOInOut trace("VexoCEC_SetMenuLang");
  if (!lang) return 1;  // nothing to send
  // Kept outside the block because the answer to the broadcast is what the caller gets, after the
  // lock has been released.
  uint8_t result;
  {
    TVexoSemAutoLock lock;
    TICEC* cec = Cec(kHyxCecFailed);
    // Leaves before the second step too, so without the component neither language is set.
    if (!cec) return 1;
    TMenuLang menu = {15, {uint8_t(lang[0]), uint8_t(lang[1]), uint8_t(lang[2])}};  // to every device
    result = uint8_t(cec->SetMenuLang(menu));
  }
  // Runs after the block has given up the lock, because VexoCEC_SetTvMenuLangCode takes the lock
  // and looks up the component by itself. Its result is dropped, so a failure in this step does
  // not show in the return value.
  const TLangCode own = {{uint8_t(lang[0]), uint8_t(lang[1]), uint8_t(lang[2])}};
  VexoCEC_SetTvMenuLangCode(own);
  return result;
  CLIENT_CATCH_RETURN("VexoCEC_SetMenuLang", 1)
}

// Only traces and reports success. There is nothing to prepare, because each entry looks up the
// component when it is called.
uint8_t VexoCEC_Init(void) {
  CVEXOInOut trace("VexoCECInit");
  return 0;
}

// ------------------------------------------------------------------ library state

uint32_t VexoCEC_MenuCtrl_IsOpen(void) { return g_openFlags & 1; }
// Returns the flag's bit, not 1: an open deck control reads as 2 and an open deck play as 4. Test
// for nonzero rather than comparing with 1.
uint32_t VexoCEC_DeckCtrl_IsOpen(void) { return g_openFlags & 2; }
uint32_t VexoCEC_DeckPlay_IsOpen(void) { return g_openFlags & 4; }
// Opening one replaces whatever was open: after menu control (1), opening deck play leaves 4 and
// VexoCEC_MenuCtrl_IsOpen gives 0. Passing 0 to any of the three setters clears the byte,
// whichever flag was set.
void VexoCEC_SetMenuCtrlStatus(uint8_t open) { g_openFlags = open ? 1 : 0; }
void VexoCEC_SetDeckCtrlStatus(uint8_t open) { g_openFlags = open ? 2 : 0; }
void VexoCEC_SetDeckPlayStatus(uint8_t open) { g_openFlags = open ? 4 : 0; }
// Address 1 is bit 0, the lowest position in the device mask.
void VexoCEC_SetDeviceBegin(void) { g_deviceCursor = 1; }

// ------------------------------------------------------------------ enumeration

uint32_t VexoCEC_GetLAByIndex(uint8_t* la, uint8_t index) {
  // Finds the address of the index-th set bit, counting from 0. With mask 0x0112 (bits 1, 4 and 8)
  // the addresses are 2, 5 and 9, so index 1 gives 5. The mask is fetched anew on each call, so an
  // index may mean another device once the set of devices has changed.
  const uint16_t mask = VexoCEC_GetAllDevices();
  for (unsigned position = 0; position < 16; position++) {
    if (!(mask & (1u << position))) continue;
    // Reached only for set bits, so `index` counts devices and not positions. The function returns
    // as soon as it is 0, so the decrement cannot wrap into a further match.
    if (index-- == 0) {
      *la = uint8_t(position + 1);
      return 0;
    }
  }
  // Fewer devices than `index` + 1, or an empty mask after a failed lookup; *la is left as it was.
  return 1;
}

uint8_t VexoCEC_GetDeviceNumber(void) {
  CVEXOInOut trace("VexoCEC_GetDeviceNumber");
  const uint16_t mask = VexoCEC_GetAllDevices();
  // Prints the mask as four hex digits, high byte first: 0x0112 appears as [0112].
  CEC_LOG(HYX_LOG_INFO, "**VexoCEC_GetAllDevices [%02x%02x]", unsigned(mask >> 8), unsigned(mask & 0xFF));
  uint8_t count = 0;
  // Adds up bits 0 to 14, so the count is at most 15; bit 15 is left out. Mask 0x0112 gives 3.
  for (unsigned position = 0; position < 15; position++) count += (mask >> position) & 1;
  return count;
}

uint8_t VexoCEC_GetOSDNameNext(uint8_t* name) {
  CVEXOInOut trace("VexoCEC_GetOSDNameNext");
  uint8_t result = 1;
  // Widened to a signed type for the comparison below. The mask has 16 bits, so the value is never
  // negative.
  const int32_t mask = VexoCEC_GetAllDevices();
  // The bit of the cursor's address; a cursor of 0 stands for bit 31, which no mask has.
  const auto bitOf = [](uint8_t cursor) { return uint32_t(1) << ((cursor + 31u) & 31u); };
  // A mask smaller than the cursor's bit has no device at or above the cursor: with 0x0112 and
  // cursor 10, 0x0112 is below 0x0200, so the list has ended. For cursor 0, bit 31 turns into the
  // most negative int32_t, which no mask is below, so the search goes on. An unsigned comparison
  // would report the end there at once.
  if (mask < int32_t(bitOf(g_deviceCursor))) {
    // The end of the list is told by an empty name together with the result 1, and the cursor goes
    // back to address 1 for the next round.
    name[0] = 0;
    VexoCEC_SetDeviceBegin();
    return 1;
  }
  // Skips addresses whose bit is clear. With mask 0x0112 and cursor 3, addresses 3 and 4 are
  // passed over and the search stops at 5. A cursor of 0 matches nothing and moves on to 1.
  while (g_deviceCursor < 16) {
    CEC_LOG(HYX_LOG_INFO, "**VexoCEC_GetOSDNameNext %d\n", int(g_deviceCursor));
    if (uint32_t(mask) & bitOf(g_deviceCursor)) {
      // The return value is not used: a result of 0 says that a device was found in the mask, not
      // that the component supplied its name.
      VexoCEC_GetOSDName(name, g_deviceCursor);
      result = 0;
      break;
    }
    g_deviceCursor++;
  }
  // The loop ran out without a match, as with cursor 0 and an empty mask. The cursor returns to 1
  // so that it stays within the addresses the loop handles.
  if (g_deviceCursor == 16) g_deviceCursor = 1;
  return result;
}

uint8_t VexoCEC_GetOSDNameByIdx(uint8_t index, uint8_t* name) {
  CVEXOInOut trace("VexoCEC_GetOSDNameByIdx");
  uint8_t la = 0;
  // The index counts devices from 0, as in VexoCEC_GetLAByIndex. An index past the last device
  // gives an empty name and 1, and the cursor stays where it was.
  if (VexoCEC_GetLAByIndex(&la, index) != 0) {
    name[0] = 0;
    return 1;
  }
  // Sets the shared cursor so that VexoCEC_GetOSDNameNext stops at this address: index 1 of mask
  // 0x0112 gives cursor 5, whose bit 4 is set. That function reads the mask again, so if the
  // device has gone in the meantime it goes on to a higher address or reports the end.
  g_deviceCursor = la;
  return VexoCEC_GetOSDNameNext(name);
}

// ------------------------------------------------------------------ forwarding layer
// No lock and no trace of their own.

uint8_t VexoCECEnableCEC(uint8_t on) {
  // The values for a failed lookup come through this layer unchanged: 1 for most operations, 0 for
  // masks, 0xFF for port lookups.
  return VexoCEC_EnableCEC(on);
}

uint8_t VexoCECNotifyHDMI(uint8_t la) {
  return VexoCEC_NotifyHDMI(la);
}

uint8_t VexoCECStandbyDevice(uint8_t la) {
  return VexoCEC_StandbyDevice(la);
}

uint8_t VexoCECEnableAutoOff(uint8_t on) {
  return VexoCEC_EnableAutoOff(on);
}

uint8_t VexoCECGetDeviceMenuLang(uint8_t la) {
  return VexoCEC_GetDeviceMenuLang(la);
}

uint8_t VexoCECGetDevicePhysicalAddr(uint8_t la) {
  return VexoCEC_GetDevicePhysicalAddr(la);
}

uint8_t VexoCECGetVendorID(uint8_t la) {
  return VexoCEC_GetVendorID(la);
}

uint8_t VexoCECSendVendorRCRelease(uint8_t la) {
  return VexoCEC_SendVendorRCRelease(la);
}

uint8_t VexoCECUserControlReleased(uint8_t la) {
  return VexoCEC_UserControlReleased(la);
}

uint8_t VexoCECGetPowerStatus(uint8_t la) {
  return VexoCEC_GetPowerStatus(la);
}

uint8_t VexoCECSetPowerStatus(uint8_t status) {
  return VexoCEC_SetPowerStatus(status);
}

uint8_t VexoCECChkDevOnline(uint8_t all) {
  return VexoCEC_ChkDevOnline(all);
}

uint8_t VexoCECNotifyNonHDMI(void) {
  return VexoCEC_NotifyNonHDMI();
}

uint8_t VexoCECGetCECVersion(void) {
  return VexoCEC_GetCECVersion();
}

uint8_t VexoCECCheckPendingUCPT(void) {
  return VexoCEC_CheckPendingUCPT();
}

uint8_t VexoCECSetTunerStep(uint8_t la, uint8_t up) {
  return VexoCEC_SetTunerStep(la, up);
}

uint8_t VexoCECBookTunerStatusChange(uint8_t la, uint8_t request) {
  return VexoCEC_BookTunerStatusChange(la, request);
}

uint8_t VexoCECSetDeckPlayMode(uint8_t la, uint8_t mode) {
  return VexoCEC_SetDeckPlayMode(la, mode);
}

uint8_t VexoCECDeckControl(uint8_t la, uint8_t mode) {
  return VexoCEC_DeckControl(la, mode);
}

uint8_t VexoCECBookDeckStatusChange(uint8_t la, uint8_t request) {
  return VexoCEC_BookDeckStatusChange(la, request);
}

uint8_t VexoCECSendVendorRCPress(uint8_t la, TVendorRC* key) {
  return VexoCEC_SendVendorRCPress(la, key);
}

uint8_t VexoCECSendVendorCmdByVI(uint8_t la, TVendorCmd* command) {
  return VexoCEC_SendVendorCmdByVI(la, command);
}

uint8_t VexoCECSendVendorCmdByLA(uint8_t la, TVendorCmd* command) {
  return VexoCEC_SendVendorCmdByLA(la, command);
}

uint8_t VexoCECGetVendorRemoteKey(TVendorRC* key) {
  return VexoCEC_GetVendorRemoteKey(key);
}

uint8_t VexoCECGetVendorCmd(TVendorCmd* command) {
  return VexoCEC_GetVendorCmd(command);
}

uint8_t VexoCECGetPacket(TCECPacket* packet) {
  return VexoCEC_GetPacket(packet);
}

uint8_t VexoCECHandleMessage(TCECPacket* packet) {
  return VexoCEC_HandleMessage(packet);
}

uint8_t VexoCECGetTvMenuLangCode(TLangCode* code) {
  return VexoCEC_GetTvMenuLangCode(code);
}

uint8_t VexoCECGetRecordNotify(uint8_t* la) {
  return VexoCEC_GetRecordNotify(la);
}

uint8_t VexoCECGetResponse(TResponse* response) {
  return VexoCEC_GetResponse(response);
}

uint8_t VexoCECSetTVVendorID(TVendorID id) {
  return VexoCEC_SetTVVendorID(id);
}

uint8_t VexoCECFindVendorDev(TVendorID id) {
  return VexoCEC_FindVendorDev(id);
}

uint8_t VexoCECSetTvMenuLangCode(TLangCode code) {
  return VexoCEC_SetTvMenuLangCode(code);
}

uint8_t VexoCECRecordSource(TRecordSource source) {
  return VexoCEC_RecordSource(source);
}

uint8_t VexoCECSelectDigitalService(uint8_t la, TDigtalSrvIdt id) {
  return VexoCEC_SelectDigitalService(la, id);
}

uint8_t VexoCECSelectAnalogService(uint8_t la, TAnalogVirtualSrvID id) {
  return VexoCEC_SelectAnalogService(la, id);
}

uint8_t VexoCECUserControlPressed(uint8_t la, uint8_t key, uint8_t* operand) {
  return VexoCEC_UserControlPressed(la, key, operand);
}

uint8_t VexoCECEnablePingDevices(uint8_t flag, uint16_t mask) {
  return VexoCEC_EnablePingDevices(flag, mask);
}

uint8_t VexoCECInitPortPhysicalAddr(uint16_t pa, uint8_t port) {
  return VexoCEC_InitPortPhysicalAddr(pa, port);
}

uint8_t VexoCECRoutingChange(uint16_t from, uint16_t to) {
  return VexoCEC_RoutingChange(from, to);
}

uint8_t VexoCECGetOSDName(uint8_t* name, uint8_t la) {
  return VexoCEC_GetOSDName(name, la);
}

uint8_t VexoCECGetOSDStrNotify(uint8_t* text, uint8_t* name) {
  return VexoCEC_GetOSDStrNotify(text, name);
}

uint8_t VexoCECGetStat_ChkDevOnline(void) {
  return VexoCEC_GetStat_ChkDevOnline();
}

uint8_t VexoCECCheckNewSourceNotify(uint8_t* port, uint8_t* la) {
  return VexoCEC_CheckNewSourceNotify(port, la);
}

uint16_t VexoCECGetAllDevices(void) {
  // An empty mask can also mean that the component was not found; only the log tells the two
  // apart.
  return VexoCEC_GetAllDevices();
}

uint16_t VexoCECFindDeviceOnPort(uint8_t port) {
  return VexoCEC_FindDeviceOnPort(port);
}

uint16_t VexoCECFindTypeOnPort(uint8_t type, uint8_t port) {
  return VexoCEC_FindTypeOnPort(type, port);
}

uint8_t VexoCECGetPortByName(const char* name) {
  return VexoCEC_GetPortByName(name);
}

uint8_t VexoCECGetPortByPA(uint16_t pa) {
  return VexoCEC_GetPortByPA(pa);
}

uint8_t VexoCECGetPortByLA(uint8_t la) {
  return VexoCEC_GetPortByLA(la);
}

uint32_t VexoGetCECInfoUpdate(tagPAYLOAD* payload, int32_t ms) {
  // The pause is added on every call, ahead of the wait in VexoCEC_GetInfoUpdate, and blocks the
  // calling thread. It runs before any lock is taken, so other entries can proceed meanwhile.
  // Calling VexoCEC_GetInfoUpdate directly skips it.
  hyxSleep(2000);  // gives the link time to deliver
  return VexoCEC_GetInfoUpdate(payload, ms);
}

void DelayCECHideOsd(uint16_t ms) {
  VexoCEC_DelayCECHideOsd(ms);
}

uint8_t VexoCECGetCurLogicAddrOnPort(uint8_t port, uint8_t* la) {
  return VexoCEC_GetCurLogicAddrOnPort(port, la);
}

uint8_t VexoCECSetMenuLang(const char* lang) {
  return VexoCEC_SetMenuLang(lang);
}

uint8_t VexoCECInit(void) {
  return VexoCEC_Init();
}

uint32_t VexoCECMenuCtrl_IsOpen(void) {
  return VexoCEC_MenuCtrl_IsOpen();
}

uint32_t VexoCECDeckCtrl_IsOpen(void) {
  return VexoCEC_DeckCtrl_IsOpen();
}

uint32_t VexoCECDeckPlay_IsOpen(void) {
  return VexoCEC_DeckPlay_IsOpen();
}

// Shares the one flag byte with the two setters below, so a call to any of them also changes what
// the other open checks report.
void VexoCECSetMenuCtrlStatus(uint8_t open) {
  VexoCEC_SetMenuCtrlStatus(open);
}

void VexoCECSetDeckCtrlStatus(uint8_t open) {
  VexoCEC_SetDeckCtrlStatus(open);
}

void VexoCECSetDeckPlayStatus(uint8_t open) {
  VexoCEC_SetDeckPlayStatus(open);
}

void VexoCECSetDeviceBegin(void) {
  VexoCEC_SetDeviceBegin();
}

uint32_t VexoCECGetLAByIndex(uint8_t* la, uint8_t index) {
  return VexoCEC_GetLAByIndex(la, index);
}

uint8_t VexoCECGetDeviceNumber(void) {
  return VexoCEC_GetDeviceNumber();
}

uint8_t VexoCECGetOSDNameNext(uint8_t* name) {
  return VexoCEC_GetOSDNameNext(name);
}

// Takes the index first and the buffer second, while VexoCECGetOSDName takes the buffer first and
// an address second.
uint8_t VexoCECGetOSDNameByIdx(uint8_t index, uint8_t* name) {
  return VexoCEC_GetOSDNameByIdx(index, name);
}
