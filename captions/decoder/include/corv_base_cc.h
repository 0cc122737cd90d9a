/*
 * The caption decoder of tvshell: ARIB captions (caption type 1, PES stream id 0xBD, data
 * identifier 0x80) and superimposed text (caption type 0, stream id 0xBF, data identifier 0x81).
 * Each caption type has a decode thread (here) and a display thread (the display side); they talk
 * through the base library's queues: CCDEC_MS_QID / CCDISP_MS_QID for captions, CCDEC_MS_QID2 /
 * CCDISP_MS_QID2 for superimposed text.
 *
 * Road of a packet. The SI library hands each caption PES packet, in one of its six caption
 * buffers, to Si_Arib_NotifyCcPes on its PES thread. The packet is checked (PES header, data
 * group) and its buffer entered in the decoder's table of buffers in flight; the decoder queue gets
 * a MSGTYPE_CC_DEC_PES message naming the table slot. The decode thread decodes the data group in
 * place (management data, statement bodies into code blocks, DRCS, bitmaps), gives the SI buffer
 * back, packs the result into one unit group of the type's pool and queues it on the display timer
 * for its presentation time (the PES PTS against the PCR for captions, the STM for superimposed
 * text). The base library's 90 ms cyclic thread runs CCCom_Arib_TimerCheck(1), (0), AribCC_Cycle and
 * AribSD_Cycle: due unit groups go to the display queue as MSGTYPE_CC_DISP_PARSE, and a type that
 * has received no management data for 1800 ticks or 180 s gets MSGTYPE_CC_DISP_TIMEOUT. The display
 * thread presents the unit group and hands it back with MSGTYPE_CC_DISP_PARSE_ACK; the decode thread
 * then frees it.
 *
 * Calling order.
 *   1. CCCom_Arib_InitializeCaption (plane geometry) once at start-up: languages to "jpn", the
 *      decoder state of both types, the renderer (CC_Arib_text_init).
 *   2. CCDec_Arib_InstallCaptionHooks before the base library's COM_Arib_Initilze: task rows 2 and 3
 *      (decode threads), 4 and 5 (the display threads given), the timer checks and both no-data
 *      cycles of the cyclic thread, and SI callback id 6 (Si_Arib_NotifyCcPes).
 *   3. CCDec_Arib_StartCaption / StopCaption / SetMute / SetLanguage / GetLanguage /
 *      CCBodyDataReceived from the toolkit and the application, on any thread.
 *   4. The base library's stop (queues removed, threads ended) ends the decode threads: each gives
 *      back every SI buffer still in flight, empties its timer queue and releases its pool. A decode
 *      thread that has ended for any reason takes no more packets: Si_Arib_NotifyCcPes then gives
 *      each buffer back at once.
 *
 * Threads. The control operations write the selection (PID, language, no-data time-out) at once
 * and order everything else through the decoder queue. The per-type state is shared by the
 * callers, the SI PES thread, the decode thread, the cyclic thread and the display thread: words
 * are atomics; the management record, the no-data time-out, the timer queue, the pool and the table
 * of buffers in flight each have a lock of their own per type, so a reader never sees a record half
 * written. All waits and times go through the platform clock (platform/clock.h).
 *
 * Messages carry no addresses. Formats (32-bit words in the host's byte order):
 *   MSGTYPE_CC_DEC_PES (24 bytes, CcPesMsg): slot of the table of buffers in flight; offset of the
 *     data group in the packet; 64-bit time (CAPTION: the PTS, 0 without one; SUPERIMPOSE: the
 *     STM, or CC_TIME_ON_RECEPTION); 16-bit length from the packet start to the end of the data
 *     group; 16-bit offset of the packet in the SI buffer; the slot's sequence number. A message
 *     whose slot is not in flight with that sequence is stale and is dropped.
 *   MSGTYPE_CC_DEC_LANGUAGE (8 bytes): new language id, previous language id.
 *   MSGTYPE_CC_DEC_MUTE (1 byte): 1 mute, 0 unmute.
 *   MSGTYPE_CC_DISP_PARSE (8 bytes, CCDispParseMessage): 1 when the presentation carries caption
 *     management data (read it with CCDec_Arib_GetManagement), else 0; then the unit group's offset
 *     in the type's pool.
 *   MSGTYPE_CC_DISP_PARSE_ACK (4 bytes): the same pool offset, sent back once the unit group has
 *     been presented. Every PARSE must be answered, also when the unit group was refused.
 *   START, STOP, their acknowledgements, END, CLEAR and TIMEOUT carry no data.
 *
 * Pool-offset contract. The display thread turns the offset of a PARSE into the unit group with
 * CCCom_Arib_GetPESPtr(type, offset, &block, &size): 0 only when the offset is the start of a block
 * in use; then the unit group's first word (its total length) + 4 is at most `size`, and every
 * record lies inside it. The block stays untouched by the decoder until the display thread sends
 * the PARSE_ACK with that offset; the decode thread checks the offset again before freeing it.
 *
 * Unit group (CCUnitGroup): u32 total length of the records that follow, then one record per data
 * unit in stream order: u32 length n, u32 data unit parameter (0x20 statement body, 0x30 one-byte
 * DRCS, 0x31 two-byte DRCS, 0x35 bitmap), n bytes, zero padding to a multiple of 4. A DRCS record is
 * the data unit's DRCS_data_structure unchanged; a bitmap record is the bitmap data unit unchanged
 * (x, y, flashing colours, PNG); a statement body record is a code block list:
 *   code block: u32 control count, u32 control length, the control entries, u32 text length t, t
 *     text bytes as received (GL 0x21-0x7E, GR 0xA1-0xFE, SP, DEL, SS2, SS3, macro codes; a 2-byte
 *     character as its two bytes), zero padding to a multiple of 4.
 *   control entry: u32 control id, then n u32 parameter words, where the control id holds n in
 *     bits 31-24, the control byte in bits 23-16 (C0/C1 code, 0x1B for ESC, 0x9B for CSI), the
 *     second byte of an invocation escape or the CSI final byte in bits 15-8, and 1 in bits 7-0
 *     for the palette form of COL. A designation (0x021B0000) has the G element (0x28-0x2B) and
 *     the code set identifier (final byte, + 0x100 for a 2-byte set, + 0x200 for DRCS; the macro
 *     set is always reported as 0x2F0).
 *
 * Results: 0 success; 500-559 as defined below. Failures are logged through Message under trace
 * entry 22 as "\"<function>\" Check(n) Error!".
 */
#ifndef CORV_BASE_CC_H
#define CORV_BASE_CC_H

#include <stdint.h>
#include <sys/time.h>

#include "corv_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ caption types and results */

typedef enum CcType { CC_TYPE_SUPERIMPOSE = 0, CC_TYPE_CAPTION = 1 } CcType;
#define CC_TYPE_COUNT 2

#define CC_TRACE_MODULE 22

#define CC_RESULT_OK 0
#define CC_ERR_TIMER_NULL 500         /* timers and pool: null argument */
#define CC_ERR_TIMER_FULL 501         /* timer queue full, or no room in the pool */
#define CC_ERR_POOL_NOT_IN_USE 502    /* no such block in use */
#define CC_ERR_LANGUAGE 504           /* language not announced, or index beyond the two entries */
#define CC_ERR_TIMER_EMPTY 510
#define CC_ERR_TIMER_ARMED 511
#define CC_ERR_TIMER_DEADLINE 512
#define CC_ERR_TIMER 519              /* bad caption type, pool not initialised, post failed */
#define CC_ERR_NULL_POINTER 520
#define CC_ERR_SMALL_ARRAY 521        /* GetLanguage: array too small; data group: timer queue full */
#define CC_ERR_INVALID_DATA 523       /* malformed PES, data group, data unit or code */
#define CC_ERR_LANGUAGE_TAG 524
#define CC_ERR_SAME_MANAGEMENT 525    /* repeated management data */
#define CC_ERR_OTHER_LANGUAGE 526     /* statement of a language not selected (at reception) */
#define CC_ERR_NO_MANAGEMENT 527      /* no management data accepted yet */
#define CC_ERR_NOT_SELECTED 528       /* statement of a language not selected (on decoding) */
#define CC_ERR_PID 529
#define CC_ERR_NOT_PRESENTED 533      /* statement not to be presented (display mode) */
#define CC_ERR_PRESENT_NOW 534        /* presentation time outside the window: present at once */
#define CC_ERR_INVALID_ARGUMENT 559   /* bad argument, failed queue operation, no room */

/* Time values handed along with a data group: 90 kHz counts; below 2^33 a time stamp. */
#define CC_TIME_ON_RECEPTION (1ULL << 33)

/* ------------------------------------------------------------------ queue messages */

typedef enum CcMsgType {
  MSGTYPE_CC_DEC_START = 1,
  MSGTYPE_CC_DEC_PES = 2,
  MSGTYPE_CC_DEC_STOP = 3,
  MSGTYPE_CC_DEC_LANGUAGE = 5,
  MSGTYPE_CC_DEC_MUTE = 6,
  MSGTYPE_CC_DISP_START = 7,
  MSGTYPE_CC_DISP_START_ACK = 8,
  MSGTYPE_CC_DISP_PARSE = 9,
  MSGTYPE_CC_DISP_PARSE_ACK = 10,
  MSGTYPE_CC_DISP_STOP = 11,
  MSGTYPE_CC_DISP_STOP_ACK = 12,
  MSGTYPE_CC_DISP_END = 13,
  MSGTYPE_CC_DISP_CLEAR = 14,
  MSGTYPE_CC_DISP_TIMEOUT = 15
} CcMsgType;

#define CC_PES_MSG_SIZE 24
typedef struct CcPesMsg {
  uint32_t slot;            /* entry of the decoder's table of SI buffers in flight (0-5) */
  uint32_t dataGroupOffset; /* of the data group, from the packet start */
  uint64_t time;
  uint16_t length;          /* packet start to the end of the data group (without its CRC) */
  uint16_t offset;          /* of the packet in the SI buffer */
  uint32_t sequence;        /* the slot's sequence number when the message was posted */
} CcPesMsg;

/* Message bodies as bytes (host order, the offsets given above) and back. */
void CcPesMsg_Pack(const CcPesMsg* msg, uint8_t out[CC_PES_MSG_SIZE]);
void CcPesMsg_Unpack(const uint8_t in[CC_PES_MSG_SIZE], CcPesMsg* msg);

#define CC_DISP_PARSE_MSG_SIZE 8
typedef struct CCDispParseMessage {
  uint32_t management; /* 1: management data (CCDec_Arib_GetManagement), 0: statement data */
  uint32_t unitGroup;  /* offset of the unit group in the type's pool */
} CCDispParseMessage;
#define CC_DISP_PARSE_ACK_SIZE 4

/* ------------------------------------------------------------------ records */

/* The first five bytes of a data group. */
typedef struct CCDataGroupHeader {
  uint8_t data_group_id; /* 6 bits: group (0x00 A, 0x20 B) and number (0 management, 1-8 statement) */
  uint8_t data_group_version;
  uint8_t data_group_link_number;
  uint8_t last_data_group_link_number;
  uint16_t data_group_size;
} CCDataGroupHeader;

typedef struct CCLanguageInfo {
  uint8_t language_tag; /* 0 or 1 */
  uint8_t DMF;          /* 0x0, 0x2 or 0xA; bits 3-2: display mode at reception */
  uint8_t condition;    /* display condition, always 0 */
  char ISO_639_language_code[4];
  uint8_t format; /* 8-11 */
  uint8_t TCS;    /* 0 */
  uint8_t rollup_mode;
} CCLanguageInfo;

/* Caption management record of a type, replaced whole by each accepted management data group. */
typedef struct CCManagementRecord {
  uint8_t data_group_id;
  uint8_t data_group_version;
  uint8_t data_group_link_number;
  uint8_t last_data_group_link_number;
  uint8_t TMD;
  uint8_t num_languages; /* 1 or 2 */
  uint16_t reserved[4];
  CCLanguageInfo languages[2];
} CCManagementRecord;

/* Data unit parameters kept in a unit group. */
#define CC_UNIT_STATEMENT_BODY 0x20
#define CC_UNIT_DRCS_1BYTE 0x30
#define CC_UNIT_DRCS_2BYTE 0x31
#define CC_UNIT_BITMAP 0x35

/* Control entries: the number of parameter words and the entry's size in bytes. */
#define CC_CONTROL_PARAMS(id) ((uint32_t)(id) >> 24)
#define CC_CONTROL_ENTRY_SIZE(id) (4u + 4u * CC_CONTROL_PARAMS(id))
/* Code set identifiers of designations (see the header comment). */
#define CC_SET_KANJI 0x142
#define CC_SET_ALPHANUMERIC 0x4A
#define CC_SET_HIRAGANA 0x30
#define CC_SET_KATAKANA 0x31
#define CC_SET_MOSAIC_A 0x32
#define CC_SET_MOSAIC_B 0x33
#define CC_SET_MOSAIC_C 0x34
#define CC_SET_MOSAIC_D 0x35
#define CC_SET_DRCS_0 0x340
#define CC_SET_DRCS(n) (0x240 + (n)) /* DRCS-1 to DRCS-15 */
#define CC_SET_MACRO 0x2F0

/* ------------------------------------------------------------------ the display record */

/* Display record of a caption type (gCaptionInfo), owned by that type's display thread; the
 * operation-state initialisation (CCCom_Arib_InitOperation) reads and writes it on that thread.
 * A mng field with every bit set is unset. */
typedef struct CaptionDispInfo {
  uint8_t scrollFlag;
  uint8_t formatNoMng; /* SWF number chosen in statement data, 255 none */
  uint16_t paletteNo;
  CCManagementRecord mngSummary;
  uint8_t mngFormat;
  uint16_t mngWidth;
  uint16_t mngHeight;
  uint16_t mngPosX;
  uint16_t mngPosY;
  uint16_t mngFontSize;
  uint16_t mngCharSpace;
  uint16_t mngLineSpace;
  int8_t designate[4]; /* code-set numbers of the renderer (1 Kanji, 2 alphanumeric, ...) */
  uint8_t invokeGR;
  uint8_t invokeGL;
} CaptionDispInfo;
extern CaptionDispInfo gCaptionInfo[CC_TYPE_COUNT];

/* The common fixed colour table (red, green, blue, alpha); a colour index is palette x 16 + colour. */
#define CC_CLUT_ENTRIES 128
extern const uint16_t gClut[CC_CLUT_ENTRIES][4];

/* ------------------------------------------------------------------ the display threads */

/* Display results ("DispErrCode"). */
#define CC_DISP_ERR_NULL_POINTER 564    /* missing data, or a PARSE naming no unit group */
#define CC_DISP_ERR_UNIT_ID 566         /* unknown data unit parameter */
#define CC_DISP_ERR_CONTROL_ID 567      /* control id without a handler */
#define CC_DISP_ERR_PARAMETER 568       /* parameter out of range, inconsistent code block or unit */
#define CC_DISP_ERR_INIT_REVISE 570
#define CC_DISP_ERR_INIT_RECEIVE 571
#define CC_DISP_ERR_INIT_STATE_BODY 572
#define CC_DISP_ERR_INIT_CS 573
#define CC_DISP_ERR_INIT_SWF 574
#define CC_DISP_ERR_STATE 599           /* roll-up or language lookup, display format, bad DRCS */

/* Display thread entry (task rows 4 and 5; give it to CCDec_Arib_InstallCaptionHooks): the
 * argument is the row's AribTaskArgs (first word: the caption type). It answers START, PARSE and
 * STOP on the decoder queue of its type, presents PARSE through the renderer, clears on STOP, CLEAR
 * and TIMEOUT once management data has been presented, and leaves on END or when the base
 * library's stop removes its queue (COM_Arib_Del_Msg_Thread joins it). A PARSE is answered also
 * when its unit group is refused; a message of the wrong size is dropped with a line. Each
 * handler failure ends the presentation of that PARSE only; what was drawn stays. */
void* CCDisp_Arib_Start(void* args);

/* ------------------------------------------------------------------ decoder control */

/* Both clear the type's decoder state (management record, PID 0xFFFF, time-out off, flags). */
int CCDec_Arib_InitializeCaption(uint32_t type);
int CCDec_Arib_FinalizeCaption(uint32_t type);
/* window must be 0. 0 also when already started (stopped); 529 for a PID of 0x2000 or more. */
int CCDec_Arib_StartCaption(uint32_t window, uint32_t type, uint16_t pid);
int CCDec_Arib_StopCaption(uint32_t window, uint32_t type);
int CCDec_Arib_SetMute(uint32_t type, uint32_t mute);
/* Language ids are rows of the language table: 0 jpn, 1 eng, 2 deu, 3 fra, 4 ita, 5 rus, 6 zho,
 * 7 kor, 8 spa, 9 etc. */
int CCDec_Arib_SetLanguage(uint32_t window, uint32_t type, uint32_t language);
/* *count: capacity of `languages` on entry, the announced languages stored on return. 0; 527
 * before management data; 521 when the array is too small. */
int CCDec_Arib_GetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count);
int CCDec_Arib_CCBodyDataReceived(uint32_t type); /* 1 once a statement was accepted, else 0 */
/* The type's current management record, copied whole: 0, or 527 while none is accepted. */
int CCDec_Arib_GetManagement(uint32_t type, CCManagementRecord* record);
/* Decode thread entry (task rows 2 and 3): the argument is the row's AribTaskArgs (first word:
 * the caption type). */
void* CCDec_Arib_DecodeCaption(void* args);
/* No-data time-outs of captions and superimposed text, run by the cyclic thread. */
void AribCC_Cycle(void);
void AribSD_Cycle(void);
/* Installs the decoder into the base library (see the calling order); display_start is the display
 * threads' entry (null: rows 4 and 5 stay empty). */
void CCDec_Arib_InstallCaptionHooks(AribTaskEntry display_start);

/* The SI library's caption PES callback (id 6). 0 also for packets dropped as normal traffic. */
int Si_Arib_NotifyCcPes(int pid, uint8_t* pes, int offset, int size);

/* ------------------------------------------------------------------ display timers */

int CCCom_Arib_RegistTimer(uint32_t type, uint32_t msgType, const CCManagementRecord* management, void* unitGroup,
                           const struct timeval* time);
int CCCom_Arib_CreateTimer(uint32_t type);
int CCCom_Arib_TimerOpen(uint32_t type, uint32_t delayMs);
int CCCom_Arib_TimerClose(uint32_t type);
int CCCom_Arib_TimerCheck(int type);
int CCCom_Arib_NotifyTimer(uint32_t type);
int CCCom_Arib_ClearTimer(uint32_t type);
#define CC_TIMER_ENTRIES 128 /* at most 127 wait */

/* ------------------------------------------------------------------ unit group pool */

#define CC_PES_POOL_SIZE 0x80000
#define CC_PES_POOL_BLOCKS 128 /* at most 127 in use */
int CCCom_Arib_InitializePESPtr(uint32_t type, uint32_t size);
int CCCom_Arib_AllocPESPtr(uint32_t type, void** block, uint32_t size);
int CCCom_Arib_FreePESPtr(uint32_t type, const void* block);
int CCCom_Arib_ClearPESPtr(uint32_t type);
int CCCom_Arib_FinalizePESPtr(uint32_t type);
/* The block of a pool offset: 0 with its address and its (rounded) size when a block in use starts
 * there; 502 otherwise; 519 for a bad type or no pool. */
int CCCom_Arib_GetPESPtr(uint32_t type, uint32_t offset, void** block, uint32_t* size);
/* The pool offset of a block address: 0, or 519 when it lies outside the pool. */
int CCCom_Arib_GetPESOffset(uint32_t type, const void* block, uint32_t* offset);

/* Hex dump to the trace at `level`: -1 for a null label or data or a length of 0, else 0. */
int CCCom_Arib_DumpData(int level, const char* label, const void* data, uint32_t length);

/* ------------------------------------------------------------------ operation state */

#define CAP_INIT_REVISE_CONTROL 0xE84C
#define CAP_INIT_RECEIVE_DATA 0x1830
#define CAP_INIT_STATE_BODY 0x056E
#define CAP_INIT_C0_CS 0x87FF
#define CAP_INIT_CSI_SWF 0x07EF

/* Runs the steps of the mask for the type (bits 0x8000 down to 0x0001), on that type's display
 * thread. 0, 504 (the selected language was not announced; the first was used), or the code of
 * the step that failed. */
uint32_t CCCom_Arib_InitOperation(uint32_t type, const CCManagementRecord* record, uint32_t initType);
uint32_t CCCom_Arib_Get_Rollup_State(uint32_t type, const CCManagementRecord* record, uint8_t* rollup);
/* Index (0 or 1) of a language id in the record: 0; 504 when it is not announced or no management
 * data is accepted (index 0); 500 null pointer; 519 bad type. */
uint32_t CCCom_Arib_GetLanguageIndex(uint32_t type, const CCManagementRecord* record, uint32_t language,
                                     uint8_t* index);
uint32_t CCCom_Arib_InitializeCaption(int plane, int x, int y, int width, int height);
uint32_t CCCom_Arib_FinalizeCaption(void);

#ifdef __cplusplus
}
#endif

#endif /* CORV_BASE_CC_H */
