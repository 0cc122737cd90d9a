// Inside the caption decoder: logging, the per-type state the decoder's files share, and the
// decoding steps between PES reception and the unit group (reached by the tests too).
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>

#include "Utility.h"
#include "MessageLimit.h"
#include "corv_base_cc.h"

// ------------------------------------------------------------------ logging

// The caption decoder's header "file:%s [%d] func:%s\t"; each source file defines kCcSource.
#define CC_LOG_FN(level, func, ...)                                     \
  do {                                                                  \
    if (MessageEnabled(CC_TRACE_MODULE, (level))) {                     \
      MessageModule(CC_TRACE_MODULE);                                   \
      MessageLevelInfo(level);                                          \
      Message("file:%s [%d] func:%s\t", kCcSource, __LINE__, (func));   \
      Message(__VA_ARGS__);                                             \
      MessageFlush();                                                   \
    }                                                                   \
  } while (0)
#define CC_LOG(level, ...) CC_LOG_FN(level, __func__, __VA_ARGS__)
// CC_LOG for lines that damaged captions repeat at will: one a second, with the count held back.
#define CC_LOG_LIMITED(level, ...)                                                              \
  do {                                                                                          \
    static MessageLimit cc_limit_;                                                              \
    uint32_t cc_held_ = 0;                                                                      \
    if (MessageEnabled(CC_TRACE_MODULE, (level)) && MessageLimitPass(&cc_limit_, &cc_held_)) {  \
      MessageModule(CC_TRACE_MODULE);                                                           \
      MessageLevelInfo(level);                                                                  \
      Message("file:%s [%d] func:%s\t", kCcSource, __LINE__, __func__);                         \
      MessageHeld(cc_held_);                                                                    \
      Message(__VA_ARGS__);                                                                     \
      MessageFlush();                                                                           \
    }                                                                                           \
  } while (0)
// "\"name\" Check(n) Error!\n"
#define CC_CHECK(level, name, n) CC_LOG_LIMITED(level, "\"%s\" Check(%d) Error!\n", (name), (n))

inline const char* CcTypeName(uint32_t type) { return type == CC_TYPE_CAPTION ? "CAPTION" : "SUPERIMPOSE"; }
inline bool CcValidType(uint32_t type) { return type < CC_TYPE_COUNT; }

// ------------------------------------------------------------------ per-type state

// Decode thread states.
enum CcDecState : uint32_t {
  CC_DEC_STATE_NONE = 0,
  CC_DEC_STATE_INIT = 1,
  CC_DEC_STATE_READY = 2,
  CC_DEC_STATE_STARTING = 3,
  CC_DEC_STATE_STOPPING = 4,
  CC_DEC_STATE_DECODING = 5,
  CC_DEC_STATE_FINISHING = 6,
  CC_DEC_STATE_ERROR = 8
};

constexpr uint16_t kCcNoPid = 0xFFFF;
constexpr uint32_t kCcTimeoutOff = 0xFFFFFFFF;
constexpr uint32_t kCcLanguages = 10;

extern std::atomic<uint16_t> gSelectPid[CC_TYPE_COUNT];
extern std::atomic<uint32_t> gDecodeState[CC_TYPE_COUNT];
extern std::atomic<uint8_t> gMuteFlag[CC_TYPE_COUNT];
extern std::atomic<uint8_t> gLastLanguageTag[CC_TYPE_COUNT];
extern std::atomic<uint32_t> gCaptionLanguage[CC_TYPE_COUNT];
extern std::atomic<uint8_t> gReception[CC_TYPE_COUNT];
extern std::atomic<uint8_t> gCCBodyReception[CC_TYPE_COUNT];
extern std::atomic<uint32_t> gLastManagementPesSize[CC_TYPE_COUNT];

// The language table: ids 0-9 and their ISO 639-2 codes.
struct CcLanguageRow {
  uint32_t id;
  char code[4];
};
extern const CcLanguageRow gLanguageTable[kCcLanguages];

// The management record of a type (gCaptionData), under its own lock: a copy, with whether
// management data has been accepted (gReception).
struct CcManagementSnapshot {
  CCManagementRecord record;
  bool received;
};
CcManagementSnapshot CcManagement(uint32_t type);
// Replaces the record whole and sets gReception (the management decoder's commit).
void CcCommitManagement(uint32_t type, const CCManagementRecord& record);
void CcClearManagement(uint32_t type);
// The record that presentation entries of management data name.
const CCManagementRecord* CcManagementRecordOf(uint32_t type);

// The no-data time-out: counter (gLastReceptionTime) and time of the last restart
// (gLastReceptionTimeValue), under their own lock.
void CcTimeoutRestart(uint32_t type, const struct timeval& now);
void CcTimeoutDisable(uint32_t type);
uint32_t CcTimeoutTicks(uint32_t type);  // kCcTimeoutOff when disabled

// The wall clock of the platform as seconds and microseconds.
struct timeval CcNow();
int64_t CcMs(const struct timeval& t);

// ------------------------------------------------------------------ SI buffers in flight

// Per type, a table of the SI buffers whose packets wait in the decoder queue. The table is open
// while the decode thread runs; closing it gives every buffer still in it back.
constexpr uint32_t kCcPesSlots = 6;
// Enters the buffer and posts the PES message (with slot and sequence filled in) under the table's
// lock. 0 posted; CC_ERR_INVALID_ARGUMENT when the table is closed or full; the queue's result
// when the post failed. On any failure the buffer is given back.
int CcPesSlotPost(uint32_t type, uint8_t* buffer, CcPesMsg* msg);
// The packet of a PES message: true with its address and size while the slot is in flight with
// the message's sequence.
bool CcPesSlotResolve(uint32_t type, const CcPesMsg& msg, const uint8_t** packet, uint32_t* size);
// Gives the slot's buffer back to the SI library (once; a stale message gives nothing back).
void CcPesSlotRelease(uint32_t type, const CcPesMsg& msg);
void CcPesSlotOpen(uint32_t type);
void CcPesSlotClose(uint32_t type);
uint32_t CcPesSlotsInFlight(uint32_t type);
// Messages the decode thread of the type has taken off its queue and handled.
uint64_t CcDecodeHandled(uint32_t type);

// ------------------------------------------------------------------ the pool and the timers

// Whether a block has been posted to the display thread and not handed back yet; the pool is
// kept at the decode thread's end while one is.
void CcPoolMarkPosted(uint32_t type, uint32_t offset);
bool CcPoolAnyPosted(uint32_t type);
// Blocks in use.
uint32_t CcPoolBlocksInUse(uint32_t type);
// Entries waiting on the timer queue, and whether the timer is armed.
uint32_t CcTimerEntries(uint32_t type);
bool CcTimerArmed(uint32_t type);

// ------------------------------------------------------------------ PES reception and timing

int _Si_Arib_CheckCCPESHeader(uint32_t type, const uint8_t* pes, uint32_t size, uint64_t* pts,
                              const uint8_t** dataGroup);
// `available`: bytes from the data group to the end of the packet; pesSize: the PES size the SI
// library reported (compared between management data groups).
int _SI_Arib_CheckCCPESDataGroup(uint32_t type, const uint8_t* dataGroup, uint32_t available, uint64_t* time,
                                 const uint8_t** data, uint32_t pesSize);
int _CCDec_Arib_GetPresentTimeFromPTS(uint64_t pts, struct timeval* present);
int _CCDec_Arib_NotifyLanguageTag(uint32_t type);

// ------------------------------------------------------------------ data groups and units

// `length`: data_group_size + 5, all of it inside the caller's packet.
int _CCDec_Arib_DecodeDataGroup(uint32_t type, const uint8_t* dataGroup, uint32_t length, uint64_t time);
// data / size: data_group_data_byte. The loop handed out lies inside it.
int _CCDec_Arib_DecodeManagement(uint32_t type, const CCDataGroupHeader* header, const uint8_t* data, uint32_t size,
                                 const uint8_t** loop, uint32_t* loopLength);
int _CCDec_Arib_DecodeStatement(uint32_t type, const CCDataGroupHeader* header, const uint8_t* statement,
                                uint32_t size, const uint8_t** loop, uint32_t* loopLength);
int _CCDec_Arib_DecodeDataUnitLoop(uint32_t type, const uint8_t* loop, uint32_t loopLength, void** unitGroup,
                                   uint32_t* unitGroupLength);
// Unit decoders: `*length` is the room at `record` on entry and the record's length on return.
int _CCDec_Arib_DecodeDrcsData(uint32_t type, uint32_t kind, const uint8_t* data, uint32_t size, uint8_t* record,
                               uint32_t* length);
int _CCDec_Arib_DecodeBitmapData(uint32_t type, const uint8_t* data, uint32_t size, uint8_t* record,
                                 uint32_t* length);
int _CCDec_Arib_DecodeStatementBody(uint32_t type, const uint8_t* body, uint32_t bodyLength, uint8_t* out,
                                    uint32_t* outLength);

// ------------------------------------------------------------------ control codes

// in_Code: the control byte; *inout_CodeSize: body bytes from it to the end on entry, bytes taken
// on return; out_Control: room of *inout_ControlSize bytes on entry, the entry's size on return.
int _CCDec_Arib_DecodeC0Control(uint32_t type, const uint8_t* in_Code, uint32_t* inout_CodeSize, uint32_t* out_Control,
                                uint32_t* inout_ControlSize);
int _CCDec_Arib_DecodeC1Control(uint32_t type, const uint8_t* in_Code, uint32_t* inout_CodeSize, uint32_t* out_Control,
                                uint32_t* inout_ControlSize);
int _CCDec_Arib_DecodeCsiControl(uint32_t type, const uint8_t* in_Code, uint32_t* inout_CodeSize,
                                 uint32_t* out_Control, uint32_t* inout_ControlSize);

// The default macros 0x60-0x6F: per macro the designations of G0-G3 (code set identifiers).
extern const uint16_t kCcDefaultMacros[16][4];

// ------------------------------------------------------------------ the display side

// Per type: management data presented since the last START (gates the clearing of STOP, CLEAR
// and TIMEOUT), and whether the presentation being handled carries management data.
extern uint8_t gRcvManageFlg[CC_TYPE_COUNT];
extern uint8_t gDataFlg[CC_TYPE_COUNT];
// The display thread's start-up state of a type (flags cleared, display record unset).
extern "C" void CcDispReset(uint32_t type);

extern "C" {
// One PARSE: words {management flag, pool offset of the unit group}.
int _CCDisp_Arib_Message_Parse(uint32_t type, const uint32_t* parseData);
// The walk of a unit group of `groupSize` bytes, with the management record presented (a copy) or
// null for statement data.
int CcDispParseUnitGroup(uint32_t type, const CCManagementRecord* management, const uint8_t* group,
                         uint32_t groupSize);
int _CCDisp_Arib_8BitCode_Parse(uint32_t type, const uint8_t* body, uint32_t bodyLength);
int _CCDisp_Arib_8BitCode_Cs(uint32_t type);
// A text record: u32 byte count (host order), then the bytes.
int _CCDisp_Arib_8BitCode_Text(uint32_t type, const uint8_t* text);
int _CCDisp_Arib_Drcs_Entry(uint32_t type, uint32_t unitParameter, const uint8_t* unitData, uint32_t unitLength);
int _CCDisp_Arib_Bitmap(uint32_t type, const uint8_t* unitData, uint32_t unitLength);
// The control handlers: entry = control id, then its first parameter words.
uint32_t _CCDisp_Arib_8BitCode_Position(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Switch_Control(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Special(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_TxtColor(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Set_Size(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Flc(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Pol(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Hlc(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Rpc(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Under_Line(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Time(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Swf(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Sdf(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Ssm(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Shs(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Svs(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Sdp(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Orn(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Scr(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Pra(uint32_t type, const uint32_t* entry);
uint32_t _CCDisp_Arib_8BitCode_Rcs(uint32_t type, const uint32_t* entry);
}
