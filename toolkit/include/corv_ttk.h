/*
 * The TV toolkit: the layer through which the application runs the broadcast stack.
 *
 * This header holds the toolkit's result codes, its system information record `sysInfo` (kept in
 * memory in host order, saved item by item into the /etc/arib/TV_* files big-endian) and the
 * configuration operations. The record lock guards `sysInfo` and `BookProgramGroup`.
 */
#ifndef CORV_TTK_H
#define CORV_TTK_H

#include <stddef.h>
#include <stdint.h>

#include "corv_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ results */

typedef uint32_t TTK_Result;
enum {
  TTK_OK = 0,
  TTK_FAIL = 1,
  TTK_ERR_NULL = 1501,
  TTK_ERR_TOO_SMALL = 1503,
};

/* Trace module of the toolkit's log. */
#define TTK_TRACE_MODULE 1

/* ------------------------------------------------------------------ records */

/* Input source ids. */
typedef uint32_t TVInputSrcID;
#define TTK_SRC_NONE 900u

/* AribDateTime, the date-time record of the clock, the bookings and the download schedule, is
 * the broadcast base library's (corv_base.h). */

/* The channel module's channel record (24 bytes). ChanType: 0 cable analog, 3 air analog,
 * 4 terrestrial digital, 6 video input, 7 HDMI input, 8 BS, 9 CS (1 digital cable is known to the
 * cable predicates only; 2, 5 and 10 and above name nothing). */
typedef struct TTK_ChanStruct {
  uint32_t ChanType;
  uint32_t serviceType;      /* ARIB service type of a digital service; 0 otherwise */
  uint16_t chan_3digit_num; /* terrestrial: three-digit number; BS, CS: service id; analog: key */
  uint8_t branch_num;
  uint8_t byte11;
  uint16_t tsid;
  uint16_t half14;
  uint32_t ProgIndex; /* index into the network's table; 0 in a last-channel record: none kept */
  uint32_t ChanExt;   /* carried with the record; 0 in records built from scratch */
} TTK_ChanStruct;

/* Channel types. */
#define TV_CABLE_ANALOG 0u
#define TV_CABLE_DIGITAL 1u
#define TV_AIR_ANALOG 3u
#define TV_AIR_DIGITAL 4u
#define TV_AV_INPUT 6u
#define TV_HDMI_INPUT 7u
#define TV_BS_DIGITAL 8u
#define TV_CS_DIGITAL 9u

/* Flag-word bits of a channel entry. */
#define TTK_CHAN_RADIO (1u << 30)
#define TTK_CHAN_BSKIP (1u << 29)
#define TTK_CHAN_AFT (1u << 28)
#define TTK_CHAN_LOCKED (1u << 27)
#define TTK_CHAN_FAVOURITE (1u << 26)
#define TTK_CHAN_VALID (1u << 25)
#define TTK_CHAN_CABLE (1u << 24)

/* One entry of a channel table (40 bytes, one layout for the four networks). */
typedef struct TTK_ChanEntry {
  uint8_t index;    /* digital: the table index the entry had when it was added */
  uint8_t ChanNo;   /* physical channel (analog channel, terrestrial channel, transponder) */
  uint16_t keynum;  /* analog: key number; terrestrial: three-digit number; BS, CS: 0 */
  uint32_t flags;   /* TTK_CHAN_* bits */
  int32_t FineTune; /* analog fine-tune offset; 0: tuned by the channel number alone */
  uint32_t AnalogPictureMode;
  uint32_t AnalogChanAudioMode;
  uint8_t branch_num;
  uint8_t reserved21;
  uint16_t network_id; /* CS: 6 or 7 select the CS path */
  uint16_t ts_id;
  uint16_t service_id; /* analog: the display number */
  uint8_t service_type;
  uint8_t remote_control_key_id; /* terrestrial: 1..12 */
  uint8_t rate_type;
  uint8_t reserved31[3];
  uint16_t original_network_id;
  uint16_t area_code;
  uint8_t tail; /* terrestrial: the last byte of the selection manager's service record */
  uint8_t reserved39;
} TTK_ChanEntry;

/* One entry of the input-source list (64 bytes). */
typedef struct TTK_InputSrcEntry {
  uint32_t index;
  uint32_t ID;
  uint32_t group;
  char Desc[48];
  uint8_t Enable;
  uint8_t reserved[3];
} TTK_InputSrcEntry;

/* A download record of the user preferences (5,132 bytes). */
typedef struct TTK_DownloadRecord {
  uint8_t compatibility[16]; /* byte 0: number of modules, 0 = nothing recorded */
  uint8_t modules[255][20];
  uint16_t original_network_id;
  uint16_t ts_id;
  uint16_t service_id;
  uint8_t reserved[2];
  uint32_t source;
  uint16_t received_version;
  uint16_t kept_version;
} TTK_DownloadRecord;

/* User preferences (20,564 bytes). */
typedef struct TTK_UserPref {
  uint32_t time_mode; /* 0 automatic, 1 manual */
  uint32_t time_zone;
  uint32_t digital_audio_out;
  uint32_t analog_audio_mode;
  uint32_t audio_pref;
  uint16_t ews_area_code;
  uint8_t parental_rating;
  uint8_t caption_on;     /* caption type 1 */
  uint8_t superimpose_on; /* caption type 0 */
  uint8_t reserved25;
  AribDateTime download_time;
  uint8_t reserved34[2];
  TTK_DownloadRecord download[4]; /* receiver software, frequency list, BS logos, CS logos */
} TTK_UserPref;

#define TTK_MAX_SOURCES 20
#define TTK_ANALOG_ENTRIES 114
#define TTK_DIGITAL_ENTRIES 200
#define TTK_MAX_DIGITAL_CHANNELS 199
#define TTK_MAX_BOOKINGS 10

/* The system information record. */
typedef struct TTK_SysInfo {
  TTK_InputSrcEntry ViSrc[TTK_MAX_SOURCES];
  uint8_t nViSrc;
  uint32_t CurSrcID;
  uint32_t PrevSrcID;
  uint32_t LastSignalFormat[3]; /* format code, second value, aspect last reported */
  TTK_ChanEntry AnalogChan[TTK_ANALOG_ENTRIES];
  TTK_ChanStruct LastAirATV;
  TTK_ChanEntry AirChan[TTK_DIGITAL_ENTRIES];
  TTK_ChanStruct LastAirDTV[4]; /* any, television, radio, data */
  uint32_t AirChanTotal;
  TTK_ChanEntry BSChan[TTK_DIGITAL_ENTRIES];
  TTK_ChanStruct LastBSDTV[4];
  uint16_t BSChanTotal;
  TTK_ChanEntry CSChan[TTK_DIGITAL_ENTRIES];
  TTK_ChanStruct LastCSDTV[3]; /* either path, CS1, CS2 */
  uint16_t CSChanTotal;
  TTK_ChanStruct CurrentChan;
  TTK_UserPref UserPref;
} TTK_SysInfo;

extern TTK_SysInfo sysInfo;

/* A booking (12,436 bytes). A start year of 0 marks an empty record. */
typedef struct TTK_BookRecord {
  AribDateTime start;
  TTK_ChanStruct chan;
  uint8_t programme[12404]; /* the guide's own data */
} TTK_BookRecord;

extern TTK_BookRecord BookProgramGroup[TTK_MAX_BOOKINGS];
extern uint8_t Total_Booked_Event;

/* Positions of the last-channel records: LastAirDTV and LastBSDTV hold the last channel, then the
 * last television, audio (radio) and data service; LastCSDTV the last channel, then the last of
 * CS path 0 and of CS path 1. */
#define TTK_LAST_CHAN 0
#define TTK_LAST_TV_CHAN 1
#define TTK_LAST_AUDIO_CHAN 2
#define TTK_LAST_DATA_CHAN 3
#define TTK_LAST_CS1_CHAN 1
#define TTK_LAST_CS2_CHAN 2

/* The record lock (not recursive): `SYSCritical`, held by the table builders and the configuration
 * save and restore while they change or copy the channel tables. */
void TTK_SYS_Lock(void);
void TTK_SYS_Unlock(void);

/* ------------------------------------------------------------------ clock */

/* The toolkit's time: the platform wall clock minus an offset that follows the broadcast TOT (in
 * automatic mode) or the user's setting. TOT dates are Japanese time taken as they stand, so the
 * seconds called UTC here are broadcast-time seconds; local time adds the selected zone's offset.
 * Seconds are 64-bit; no conversion depends on the host's time zone. */
#define TTK_TIME_AUTO 0u
#define TTK_TIME_MANUAL 1u

int64_t TTK_Time_GetCurUTCSecond(void);
/* Broken down with weekday 1 Monday ... 7 Sunday. */
TTK_Result Corv_Ttk_Time_GetCurUTCTime(AribDateTime* t);
TTK_Result Corv_Ttk_Time_GetSystemTime(AribDateTime* t);
/* Seconds of a record (weekday ignored); 0 for a year before 1900. */
int64_t TTK_Time_ConvertTimeToSeconds(const AribDateTime* t);
/* Broken down with weekday 1 Sunday ... 7 Saturday. */
TTK_Result TTK_Time_ConvertSecondsToTime(int64_t seconds, AribDateTime* t);
TTK_Result TTK_Time_ConvertSecondsToLocalTime(int64_t utc_seconds, AribDateTime* t);
/* -1 when a is earlier than b, 0 when equal, 1 when later. */
int Corv_Ttk_Time_CompareTime(const AribDateTime* a, const AribDateTime* b);
/* Sets the time by hand from a local date-time: 0, or 1 for a null or unconvertible record. */
TTK_Result Corv_Ttk_Time_SetSystemTime(const AribDateTime* local);
void Corv_Ttk_Time_AdjustSystemTime(int64_t tot_seconds);
/* A received TOT: its 5 bytes of MJD date and BCD time. */
void TTK_Time_TOTNotify_Arib(const uint8_t* tot);
TTK_Result TTK_Time_AdjustOffsetAfterSleep(void);
/* Programs the wake-up alarm; with enable set the record holds local time and is rewritten in UTC
 * (weekday 1 Sunday ... 7 Saturday). */
TTK_Result Corv_Ttk_Time_SetAlarmTime(uint8_t enable, AribDateTime* t);
TTK_Result Corv_Ttk_Time_GetMode(uint32_t* mode);
TTK_Result Corv_Ttk_Time_SetMode(uint32_t mode);
TTK_Result Corv_Ttk_Time_GetTimeZone(uint32_t* zone);
TTK_Result Corv_Ttk_Time_SetTimeZone(uint32_t zone);
/* MJD date and BCD time (5 bytes) to a record, through the base library: 0, or 1501 for null. */
TTK_Result Corv_Ttk_Time_MJD_JTCtoDateTime(const uint8_t* mjd_time, AribDateTime* t);

/* The clock chip behind the display layer: year counted from 1900, weekday 1 Sunday ... 7
 * Saturday. The alarm record holds the year modulo 100 and no weekday. */
typedef struct TTK_ClockChipRecord {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t weekday;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
} TTK_ClockChipRecord;

/* ------------------------------------------------------------------ bookings and reservations */

#define TTK_BOOK_SAME_START 18u

/* Books (add nonzero) or cancels the booking with the record's start time: 0 done, 1 refused
 * (table full, nothing to cancel, no booking at that time), 18 a booking with that start exists. */
uint32_t Corv_Ttk_Booking_SetEvent(const TTK_BookRecord* record, uint8_t add);
/* Copies the bookings in use (room for 10 records) and their count: 0, or 1501 for null. */
uint32_t Corv_Ttk_Booking_GetEvent(TTK_BookRecord* records, uint8_t* count);
uint32_t TTK_BookingEvent_Exchange(TTK_BookRecord* a, TTK_BookRecord* b);

/* A data-broadcast reservation: word 0 holds the in-use flag in its top byte; words 1..4 network,
 * TS, service and event ids; words 5..7 as the data-broadcast host passes them. */
typedef struct TTK_EpgReserve {
  uint32_t word[8];
} TTK_EpgReserve;

/* The viewing-reservation table; each has a twin for the recording table (Rec). */
uint32_t Corv_Ttk_EPG_ConfigReserveEvent(uint32_t entries);
uint32_t Corv_Ttk_EPG_ReserveEventInit(void);
uint32_t Corv_Ttk_EPG_ReserveEvent(TTK_EpgReserve event);
uint32_t Corv_Ttk_EPG_CancelReserveEvent(TTK_EpgReserve event);
uint32_t Corv_Ttk_EPG_IsReserveEvent(TTK_EpgReserve event, uint8_t* reserved);
uint32_t Corv_Ttk_EPG_ConfigRecReserveEvent(uint32_t entries);
uint32_t Corv_Ttk_EPG_RecReserveEventInit(void);
uint32_t Corv_Ttk_EPG_RecReserveEvent(TTK_EpgReserve event);
uint32_t Corv_Ttk_EPG_CancelRecReserveEvent(TTK_EpgReserve event);
uint32_t Corv_Ttk_EPG_IsRecReserveEvent(TTK_EpgReserve event, uint8_t* reserved);

/* ------------------------------------------------------------------ background service thread */

/* Services of the background thread, which wakes every 100 ms (a tick). */
typedef uint32_t TTK_BGServiceId;
enum {
  TTK_BG_SIGNAL_FORMAT = 1,
  TTK_BG_SIGNAL_STRENGTH = 2,
  TTK_BG_SAVE_SYSINFO = 3,
  TTK_BG_DISPLAY = 4,
  TTK_BG_TIME = 5,
  TTK_BG_EIAJ = 6,
  TTK_BG_SW_DOWNLOAD = 7,
};
typedef void (*TTK_BGRoutine)(uint32_t arg);

/* The table index of a service id: ids 0 to 7 map to themselves; any other id prints the assertion
 * report and maps to -1. */
int TTK_BG_MapIDToIndex(TTK_BGServiceId id);
uint32_t TTK_BG_InitServiceList(void);
uint32_t TTK_BG_StartServiceThread(void);
/* Orderly stop: the thread ends after its current pass and is joined. */
void TTK_BG_StopServiceThread(void);
uint32_t TTK_BG_RegisterService(TTK_BGServiceId id, TTK_BGRoutine routine, uint32_t arg, uint32_t interval);
uint32_t Corv_Ttk_BG_DeRegisterService(TTK_BGServiceId id);
uint32_t TTK_BG_EnableService(TTK_BGServiceId id, uint8_t enable);
uint32_t TTK_BG_PauseService(TTK_BGServiceId id);
uint32_t TTK_BG_ResumeService(TTK_BGServiceId id);
uint32_t Corv_Ttk_BG_PauseAllService(void);
uint32_t Corv_Ttk_BG_ResumeAllService(void);
/* Disabling waits for a running pass to end; after it no service runs until the matching enable. */
uint32_t TTK_BG_DisableAllService(uint8_t disable);
uint32_t TTK_BG_IsPaused(void);
uint32_t Corv_Ttk_BG_SetServiceInterval(TTK_BGServiceId id, uint32_t msec);
uint32_t Corv_Ttk_BG_GetServiceInterval(TTK_BGServiceId id, uint32_t* msec);
uint32_t TTK_BG_InsertFastService(TTK_BGServiceId id);
/* Background service 3: the save pass of the system information. */
void TTK_BG_SaveSysInfo(uint32_t arg);

/* ------------------------------------------------------------------ configuration items */

typedef uint32_t TTK_CfgItem;
enum {
  TTK_CFG_ANALOG = 0,
  TTK_CFG_DYNAMIC = 3,
  TTK_CFG_USERPREF = 4,
  TTK_CFG_BOOKING = 6,
  TTK_CFG_SOURCE = 9,
  TTK_CFG_ISDBT = 10,
  TTK_CFG_BS = 11,
  TTK_CFG_CS = 12,
};

/* Marks an item for saving (items 3 and 10 are written now): 0, or 1 for an id of 32 or more. */
uint32_t Corv_Ttk_CFG_SaveSingleInfo(TTK_CfgItem item);
/* The marked items not yet written. */
uint32_t TTK_CFG_PendingItems(void);
/* Writes the marked items; an item whose file could not be written stays marked. */
uint32_t TTK_CFG_Save(void);
/* Start-up restore of the five items kept apart from the channel tables. */
uint32_t TTK_CFG_Restore(void);
uint32_t Corv_Ttk_CFG_Reset(void);
uint32_t Corv_Ttk_CFG_CleanAirAnalogChaninfo(void);
uint32_t Corv_Ttk_CFG_CleanAirDigitalChaninfo(void);
uint32_t Corv_Ttk_CFG_CleanBSCSChanInfo(void);

/* Savers: 0 when the file was written, 1 when the store refused it. */
uint32_t TTK_CFG_SaveChanInfo(void);
uint32_t TTK_CFG_SaveDynamicInfo(void);
uint32_t TTK_CFG_SaveUserPerfInfo(void);
uint32_t TTK_CFG_SaveTVSourceInfo(void);
uint32_t TTK_CFG_SaveBookingInfo(void);
uint32_t TTK_CFG_SaveChanISDBTInfo(void);
uint32_t TTK_CFG_SaveChanBSInfo(void);
uint32_t TTK_CFG_SaveChanCSInfo(void);

/* Restorers: 0 when the file was read and applied, 1 when it was missing, short or foreign
 * (nothing changed). */
uint32_t TTK_CFG_RestoreChanInfo(void);
uint32_t TTK_CFG_RestoreUserPerfInfo(void);
uint32_t TTK_CFG_RestoreTVSourceInfo(void);
uint32_t TTK_CFG_RestoreBookingInfo(void);
uint32_t TTK_CFG_RestoreDynamicInfo(void);
/* Reads one digital channel file (network 0 terrestrial, 1 BS, 2 CS) into its table and count. */
uint32_t TTK_CFG_RestoreDigitalChanInfo(uint32_t network);

uint32_t TTK_CFG_RestoreDefaultChannel(void);
/* Maintenance without callers: the EIT flash store asked to clear itself (0 when the request was
 * queued, 1 otherwise); the data-broadcast non-volatile memory and its memory copies cleared (0). */
uint32_t TTK_CFG_CleanEitStore(void);
uint32_t TTK_CFG_ClearBMLStore(void);
uint32_t TTK_CFG_RestoreDefaultUserPerfInfo(void);
uint32_t TTK_CFG_RestoreDefaultTVSourceInfo(void);
uint32_t TTK_CFG_RestoreDefaultDynamicInfo(void);

/* The factory table of input sources, ended by the row of id 900. */
typedef struct TTK_InputSrcRow {
  uint32_t ID;
  uint32_t group;
  const char* Desc;
  uint8_t Enable;
} TTK_InputSrcRow;
extern const TTK_InputSrcRow TV_input_src[];
extern const uint32_t TVInputSize;

/* ------------------------------------------------------------------ the application's callback */

/* Why the toolkit calls the application. Numbers missing here are not used. */
typedef uint32_t TTK_UIReason;
enum {
  _VCHIP_BLOCK_CHANGE_ = 0,     /* handled by the application; not raised here */
  _SIGNAL_FORMAT_ = 1,          /* SignalFormat */
  _SIGNAL_STRENGTH_ = 2,        /* SignalStrength */
  _NEW_PROGRAM_ = 3,            /* no record */
  _EPG_UPDATE_ = 4,             /* EPGUpdate */
  _BOOK_EVENT_ARRIVAL_ = 5,     /* BookEvent */
  _AV_DATA_CHANGE_ = 6,         /* handled by the application; not raised here */
  _CHANNEL_TUNE_ = 7,           /* ChannelTune */
  _AIR_DTV_SERVICE_ = 9,        /* AirDTVService */
  _ABNORMALITY_FILTER_ = 10,    /* AbnormalityFilter */
  _EWS_INFO_ = 11,              /* EWSInfo */
  _TEMP_SERVICE_START_ = 12,    /* no record */
  _ENGINEERING_TUNING_END_ = 17, /* EngineeringTuningEnd */
  _SCAN_PROGRESS_ = 19,         /* ScanProgress */
  _SERVICE_NAME_ = 20,          /* handled by the application; not raised here */
  _SERVICE_PROVIDER_NAME_ = 21, /* handled by the application; not raised here */
  _EITPF_UPDATE_ = 22,          /* EITPfUpdate */
  _TIME_INFO_ = 23,             /* TimeInfo */
  _BOARD_REFERENCE_ = 24,       /* BoardReference */
  _BOARD_INFORMATION_ = 25,     /* NetworkBoardParam */
  _EIT_UPDATE_ = 26,            /* EITUpdate */
  _SDTT_RESULT_INFO_ = 27,      /* SDTTInfoParam */
  _ISDB_T_LOGO_ = 28,           /* ISDBTLogo */
  _EVENT_RELAY_ = 29,           /* EventRelay */
  _MULTI_VIEW_ = 30,            /* MultiView */
  _PPP_STATUS_ = 32,            /* PPPStatus */
  _TABLE_UPDATE_ = 34,          /* TableUpdate */
  _TUNING_CHAN_SISTOP_ = 35,    /* TuningChanSIStop */
  _SW_DOWNLOAD_STATUS_ = 36,    /* SWDownloadStatus */
  _SW_DOWNLOAD_NOTICE_ = 37,    /* SWDownloadNotice */
  _PARENTAL_CONTROL_ = 38,      /* ParentalControl (start) or ParentalControlEnd */
  _SERVICE_LIST_ERROR_ = 39,    /* ServiceListError */
  _FREQ_UPDATE_STATUS = 40,     /* FreqUpdateStatus */
  _FREQ_UPDATE = 41,            /* freqListUpdateParam */
  _FREQ_DOWN_STATUS = 42,       /* freqDownStatusParam */
  _FREQ_UPDATE_TIME = 43,       /* freqUpdateTimeParam */
  _BSCSLOGO_UPDATE_STATUS = 44, /* bscslogoUpdateStatus */
  _BML_TUNE_CHANNEL_ = 45,      /* BMLTuneChannel */
  _MANUAL_SCAN_END_ = 46,       /* ManualScanEnd */
  _TEMP_SERVICE_END_ = 47,      /* no record */
};

/* The SDTT result record a reason 27 points to. */
typedef struct TTK_SDTTResult {
  uint32_t result; /* 4513 SDTT time-out, 4514 SDTT not updated */
  uint32_t word1;
  uint8_t maker_id;
  uint8_t model_id;
} TTK_SDTTResult;

/* The modem connection record of reason 32 (76 bytes). */
typedef struct TTK_PPPStatusRecord {
  char text[31]; /* the connection text data broadcasting reported */
  uint8_t reserved31;
  uint16_t status;
  AribDateTime connect_time;
  AribDateTime status_time;
  uint8_t reserved50[2];
  TTK_ChanStruct chan; /* the main window's current channel at the status */
} TTK_PPPStatusRecord;

#define TTK_EWS_AREA_CODES 53
#define TTK_PARENTAL_RATINGS 256

/* The record handed with a reason: one member per reason, filled by the raiser, in the processor's
 * byte order. It lives on the raiser's stack; the application copies what it needs. */
typedef union TTK_UIParam {
  struct {
    uint32_t zero;
    uint32_t SignalFormat; /* the new format code */
    uint32_t second;       /* long form only */
    uint32_t aspect;       /* long form only */
  } SignalFormat;
  struct {
    uint32_t zero;
    uint32_t kind; /* 4 */
    uint32_t strength;
    uint32_t cn;
  } SignalStrength;
  struct {
    uint8_t all_done;
    uint8_t isdbt_done;
    uint8_t bs_done;
    uint8_t cs_done;
  } EPGUpdate;
  struct {
    TTK_ChanStruct chan; /* the booked programme's channel */
    uint8_t flag;        /* 0xFF */
  } BookEvent;
  struct {
    uint32_t result; /* the last tuning result */
  } ChannelTune;
  struct {
    ServiceListInfo* service; /* the service-list record the table build offers */
    uint32_t* skip;           /* 0 on the way in; the application sets 1 to leave it out */
  } AirDTVService;
  uint32_t AbnormalityFilter;
  struct {
    uint8_t start_end_flag;
    uint8_t signal_level;
    uint16_t service_id;
    uint8_t area_count; /* at most 53 */
    uint16_t EWS_area_code[TTK_EWS_AREA_CODES];
  } EWSInfo;
  uint32_t EngineeringTuningEnd;
  struct {
    uint32_t word[2];
  } ScanProgress;
  struct {
    uint16_t word[2]; /* the low halves of the base event's two words */
  } EITPfUpdate;
  uint32_t TimeInfo;
  NetworkBoardInfo BoardReference;
  NetworkBoardInfo NetworkBoardParam;
  struct {
    uint16_t service_id;
    uint8_t table_id;
    uint8_t section_number;
    uint32_t code;
  } EITUpdate;
  struct {
    const TTK_SDTTResult* SDTTInfo;
  } SDTTInfoParam;
  uint8_t ISDBTLogo;
  uint32_t EventRelay; /* three-digit number of the target channel */
  uint8_t MultiView;   /* 1 start, 0 end */
  TTK_PPPStatusRecord PPPStatus;
  uint32_t TableUpdate; /* UpdatedTable */
  uint8_t TuningChanSIStop;
  uint32_t SWDownloadStatus;
  struct {
    const struct TTK_SWDownloadInfo* info; /* the announced software (corv_ttk_chan.h) */
  } SWDownloadNotice;
  struct {
    uint32_t source; /* 1 EIT, 2 PMT */
    uint32_t privateID;
    uint8_t count;
    uint8_t rating[TTK_PARENTAL_RATINGS][4]; /* 3-byte country code, rating */
  } ParentalControl;
  struct {
    uint32_t word[2];
  } ParentalControlEnd;
  struct {
    uint8_t flag; /* 1 */
    uint32_t error; /* 407 */
  } ServiceListError;
  struct {
    uint8_t status; /* 1 updated, 0 failed */
    uint32_t value; /* the change type */
  } FreqUpdateStatus;
  struct {
    uint8_t* bUpdate; /* the application sets the byte non-zero to allow the update */
    uint32_t updateType;
  } freqListUpdateParam;
  struct {
    uint32_t freqDownStatus; /* 0 success */
  } freqDownStatusParam;
  struct {
    AribDateTime time; /* the next effective time */
    uint32_t updateType;
  } freqUpdateTimeParam;
  struct {
    uint32_t ret; /* 0 success */
    uint32_t kind; /* 1 BS, 2 CS */
  } bscslogoUpdateStatus;
  TTK_ChanStruct BMLTuneChannel;
  uint32_t ManualScanEnd; /* 0 success */
} TTK_UIParam;

/* The application's routine: called synchronously on the raiser's thread with the reason and its
 * record (null for reasons 3, 12 and 47). */
typedef void (*TTK_UICallbackRoutine)(uint32_t reason, TTK_UIParam* param);

/* Installs the routine once: 0, 1501 for null, 1 when one is installed already (it stays). */
TTK_Result Corv_Ttk_SYS_InstallUICallback(TTK_UICallbackRoutine routine);
/* Hands a reason to the installed routine: 0, or 1 when none is installed (the reason is dropped). */
TTK_Result TTK_UICallback(uint32_t reason, TTK_UIParam* param);

/* The present/following EIT size cache (two 120-byte event headers, present first). */
#define TTK_EITPF_SIZE_CACHE 240u
TTK_Result TTK_Arib_EITPfInfoSizeInit(void);
TTK_Result Corv_Ttk_Arib_GetEITPfInfoSize(void* destination);
TTK_Result TTK_Arib_SetEITPfInfoSize(const void* source);
/* Data broadcasting's request to tune another service (source 113, 154 or 155): raises reason 45
 * with the channel when the service is in the network's table. */
void Corv_Ttk_Browser_NotifyBrowserChan(uint32_t source_id, uint32_t service_id);

/* ------------------------------------------------------------------ start-up and power */

struct VDLStartParam;

/* The two start-up phases, run once on the main thread. Phase 1 clears sysInfo and starts the
 * display layer; the second brings up the broadcast stack: 0, or 2 on a second call. */
TTK_Result Corv_Ttk_SYS_Init_phase_1(struct VDLStartParam* display_param);
TTK_Result Corv_Ttk_SYS_Init(uint32_t isdbt_source, uint32_t isdbt_format, uint32_t sat_source,
                             uint32_t sat_format, uint32_t phy_chan_count, uint32_t services_per_chan,
                             uint32_t cap1, uint32_t cap2, uint32_t cap3, uint32_t cap4, uint32_t cap5);
/* The program's orderly stop of everything Corv_Ttk_SYS_Init started (settings saved first); 0.
 * Main thread, never from a toolkit thread or callback. */
TTK_Result Corv_Ttk_SYS_Exit(void);
/* Power modes 0 to 7; 6 sleeps and 7 wakes. 1 before start-up, else 0. */
TTK_Result Corv_Ttk_SYS_Power(uint32_t mode);
TTK_Result Corv_Ttk_SYS_DebugDisplay(uint32_t on);
/* Network type 0 terrestrial, 1 BS, 2 CS. */
TTK_Result Corv_Ttk_SYS_SetTSPath(uint32_t network, uint32_t path);
uint32_t Corv_Ttk_SYS_BMLAvailable(void);
int64_t TTK_Time_GetZoneOffset(void);
TTK_Result TTK_CFG_ClearAirChanTotal(void);
TTK_Result TTK_CFG_ClearCSChanTotal(void);
TTK_Result Corv_Ttk_CFG_SetBMLGraphicMode(uint32_t hd, uint32_t mode);

/* The display layer's routine check: fills every empty slot the toolkit knows with the default
 * routine, which answers 1 ("This routine is not supported"). 1 when a table is missing. */
TTK_Result TTK_SYS_CheckVDLNULLRoutine(void);
/* Any routine pointer, converted; 1 when it is one of the default routines. */
typedef void (*TTK_AnyRoutine)(void);
uint32_t TTK_SYS_VDLIsNull(TTK_AnyRoutine routine);

/* ------------------------------------------------------------------ input sources */

/* Input index: a position in sysInfo.ViSrc; 255 stands for no input (id 900). An id that is not
 * in the list has the index 0xFFFFFFFF. */
#define TTK_INPUT_INDEX_NONE 255u
#define TTK_INPUT_INDEX_INVALID 0xFFFFFFFFu
#define TTK_ERR_NOT_MAIN_WIN 1500u
#define TTK_ERR_NO_SUCH_SOURCE 1510u
#define TTK_ERR_BAD_SOURCE 11u

/* Id predicates: 1 when the id belongs to the class, else 0. */
uint32_t Corv_Ttk_Input_IsCableAnalogID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsCableDigitalID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsCableID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsAirAnalogTVID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsAirDigitalTVID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsAirTVID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsBSDigitalID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsCSDigitalID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsATVID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsDTVID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsTVID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsCVBSID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsSVIDEOID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsComponentID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsVGAID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsAVID(TVInputSrcID id);
uint32_t Corv_Ttk_Input_IsNoInputIndex(uint32_t index);

/* Index predicates: the id predicate applied to the entry; 0 for index 255 and, after a
 * complaint, for an index outside the list. */
uint32_t Corv_Ttk_Input_IsTVIndex(uint32_t index);
uint32_t TTK_Input_IsDTVIndex(uint32_t index);
uint32_t Corv_Ttk_Input_IsATVIndex(uint32_t index);
uint32_t TTK_Input_IsAVIndex(uint32_t index);
uint32_t Corv_Ttk_Input_IsCableAnalogIndex(uint32_t index);
uint32_t Corv_Ttk_Input_IsAirIndex(uint32_t index);
uint32_t Corv_Ttk_Input_IsAirDigitalTVIndex(uint32_t index);
uint32_t Corv_Ttk_Input_IsAirAnalogTVIndex(uint32_t index);

/* Queries on the list and the current source. */
TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t window);
TVInputSrcID Corv_Ttk_Input_GetPrevSrcID(void);
uint32_t TTK_Input_GetIndexByID(TVInputSrcID id);
uint32_t TTK_Input_GetCurIndex(uint32_t window);
uint32_t TTK_Input_GetPrevSrcIndex(void);
TVInputSrcID TTK_Input_GetIDByIndex(uint32_t index);
const char* TTK_Input_GetDescription(void);
/* *count: the capacity on entry, the number written on return (unchanged with 1503). */
TTK_Result Corv_Ttk_Input_GetMPAllSrcIndex(uint32_t* indexes, uint32_t* count);
TTK_Result Corv_Ttk_Input_GetMPAllSrcID(uint32_t* ids, uint32_t* count);
TTK_Result Corv_Ttk_Input_GetAllSrc(TTK_InputSrcEntry* entries, uint32_t* count);
TTK_Result Corv_Ttk_Input_GetNextIndex(uint32_t window_type, uint32_t* index);
TTK_Result Corv_Ttk_Input_GetPrevIndex(uint32_t window_type, uint32_t* index);
TTK_Result Corv_Ttk_Input_GetSrcIDEnable(TVInputSrcID id, uint8_t* enable);
TTK_Result Corv_Ttk_Input_SetSrcIDEnable(TVInputSrcID id, uint8_t enable);
TTK_Result TTK_Input_SetCurSrcID(TVInputSrcID id);

/* Source switches. */
TTK_Result Corv_Ttk_Input_SetSrcByID(uint32_t window, TVInputSrcID id);
TTK_Result TTK_Input_SysSetSrcByIndex(uint32_t window, uint32_t index);
TTK_Result TTK_Input_SetSrcByID(uint32_t window, TVInputSrcID id);
TTK_Result TTK_Input_UpdateSrcIndex(uint32_t window, uint32_t index);
TTK_Result TTK_Input_BeforeChange(uint32_t window);
TTK_Result TTK_Input_AfterChange(uint32_t window);

/* ------------------------------------------------------------------ A/V control */

/* PID kinds: 0 video, anything else audio. */
#define TTK_AV_KIND_VIDEO 0u
#define TTK_AV_NO_PID_NO_PMT 24u
#define TTK_AV_NO_PID_IN_PMT 4502u
#define TTK_AV_TAG_DEFAULT 0xFFFFFFFFu

/* The A/V core's sound-clip reader and player callback, passed through unchanged. */
typedef int (*TTK_AudioClipReader)(uint8_t* buffer, int length);
typedef void (*TTK_AudioPlayerCallback)(int event, int value);

/* Wrappers of the A/V core (window 0 the main decoder): its results. */
TTK_Result TTK_AV_Init(uint32_t ts_input, uint32_t ts_format);
uint32_t TTK_AV_StartVideo(uint32_t window, uint32_t pid);
uint32_t TTK_AV_StopVideo(uint32_t window);
uint32_t TTK_AV_StartAudio(uint32_t window, uint32_t pid, uint32_t path);
uint32_t TTK_AV_StopAudio(uint32_t window, uint32_t path);
uint32_t TTK_AV_StartPCR(uint32_t window, uint32_t pcr_pid, uint32_t unused1, uint32_t unused2);
uint32_t TTK_AV_StopPCR(void);
uint32_t TTK_AV_StartPCRVideoAudio(uint32_t window, uint32_t pcr_pid, uint32_t video_pid, uint32_t audio_pid);
/* Pauses (flag set) or resumes video: 0, or 1 on failure. */
uint32_t TTK_AV_PauseVideo(uint32_t window, uint8_t flag);
uint32_t TTK_AV_SetAudioOutMode(uint32_t mode);
uint32_t TTK_AV_CheckData(uint32_t window, int* video_moved, int* audio_moved);
uint32_t TTK_AV_SetupMPEGStatusCallback(void);
uint32_t TTK_AV_SetAVSyncOn(void);
/* Stops audio (on a digital tuner source) and video; the video result. */
uint32_t TTK_AV_Stop(uint32_t window);
void TTK_AV_Arib_SetCurrentPlayingPid(uint32_t kind, uint32_t pid);
void TTK_AV_SetDefaultPid(uint32_t kind, uint32_t pid);

TTK_Result Corv_Ttk_AV_Start(uint32_t window, uint32_t video_pid, uint32_t audio_pid, uint32_t unused);
TTK_Result Corv_Ttk_AV_Stop(uint32_t window, uint32_t unused);
TTK_Result Corv_Ttk_AV_StartAudio(uint32_t window, uint32_t audio_pid, uint32_t unused);
TTK_Result Corv_Ttk_AV_StopAudio(uint32_t window);
/* 0; with no PID playing 4502 when the current PMT was received, 24 when not. */
TTK_Result Corv_Ttk_AV_Arib_GetCurrentPlayingPid(uint32_t kind, uint32_t* pid);
TTK_Result Corv_Ttk_AV_Arib_GetDefaultPid(uint32_t kind, uint32_t* pid);
/* 0 found, 1 not found or no component information; tag 0xFFFFFFFF gives the default PID. */
TTK_Result Corv_Ttk_AV_Arib_GetPidByComponetTag(uint32_t kind, uint32_t tag, uint32_t* pid);
/* Media type 0 video, 1 audio: 0, or 1 for PID 0. */
TTK_Result Corv_Ttk_AV_BMLPlayMediaWithPid(uint32_t media_type, uint32_t pid);
TTK_Result Corv_Ttk_AV_GetConfigureDualMonoMode(uint32_t window, uint32_t* mode);
TTK_Result Corv_Ttk_AV_ConfigureDualMonoMode(uint32_t window, uint32_t mode);
uint32_t Corv_TTK_AV_AudioClipPlay(TTK_AudioClipReader reader, int type);
uint32_t Corv_TTK_AV_AudioClipPause(void);
uint32_t Corv_TTK_AV_AudioClipResume(void);
uint32_t Corv_TTK_AV_AudioClipStop(void);
uint32_t Corv_TTK_AV_AudioClipRegisterCallback(TTK_AudioPlayerCallback callback);

/* ------------------------------------------------------------------ service lists */

/* Start-up: keeps each digital channel table whose file still matches the broadcast stack's
 * service store and rebuilds the others from the store. 0, or the failure of the CS step. */
uint32_t TTK_CFG_LoadServiceInfo(uint8_t phy_chans, uint8_t services_per_chan);

/* ------------------------------------------------------------------ tuner control */

/* Tuner types of the display layer: 0 analog cable, 2 analog air, 3 terrestrial digital, 5 BS,
 * 7 CS, 8 no tuner. */
#define TTK_TUNER_NONE 8u
struct TunerStateInfo;

uint32_t TTK_Tuner_GetTypeByChanType(uint32_t chan_type);
/* The three tunes of a channel record. The digital ones end later with the tuning end below. */
TTK_Result TTK_Tuner_TuneAirDigitalChan(uint32_t window, const TTK_ChanStruct* chan, uint8_t switch_source);
TTK_Result TTK_Tuner_TuneBSCSDigitalChan(uint32_t window, const TTK_ChanStruct* chan);
/* 0, 7 for a table index of 114 or more, or the source switch's result. */
TTK_Result TTK_Tuner_TuneAnalogChan(uint32_t window, const TTK_ChanStruct* chan, uint32_t freq_khz,
                                    uint8_t switch_source);
/* The analog scan's tune (tuner type 0 cable or 2 air): 0 or 1. */
TTK_Result Corv_Ttk_Chan_TuneAnalogChan(uint32_t window, uint32_t tuner_type, uint8_t phy_chan, uint32_t fine_tune);
/* The display layer's result; 1500 when window 0 is not on a tuner source, 1501 for null. */
TTK_Result Corv_Ttk_Tuner_GetStateInfo(uint32_t tuner_type, struct TunerStateInfo* info);
TTK_Result Corv_Ttk_Tuner_GetSignalStrength(uint32_t tuner_type, uint8_t chan_no, uint16_t* strength);
TTK_Result TTK_Tuner_SetScanMode(uint32_t window, uint8_t mode);
/* The end of a digital tune (base event 66): captions, default A/V, EIT, reason 7. */
void TTK_Chan_NotifyTuningChanEnd_Arib(uint32_t result, uint32_t unused);
TTK_Result TTK_Tuner_StartDefaultContent(void);
/* Quality type 0 plays the streams of level 1, type 1 those of level 0. */
TTK_Result TTK_Tuner_StartContentByQualityType(uint32_t quality_type);
TTK_Result Corv_Ttk_Chan_TuneChanByQualityType(uint32_t quality_type);
uint32_t Corv_Ttk_Chan_HasOtherQuality(void);
/* Start flag 1 starts EIT collection, any other value stops it. */
TTK_Result TTK_Tuner_StartEIT(uint32_t window, uint8_t start);
/* The analog scan's keys: the key marked (0 when none is free); the unmarked ones skipped. */
uint8_t TTK_Scan_MarkAnalogKey(uint8_t key);
uint32_t TTK_Scan_SkipUnmarkedKeys(void);

/* ------------------------------------------------------------------ power-on restore */

#define TTK_START_SOURCE_LAST 1000u
/* What the application asks to restore: start_source 1000 with a null start_chan brings back the
 * source and channel of the last power-off. */
typedef struct TTK_StartMode {
  uint32_t unused0;
  uint32_t start_source;
  uint32_t unused2;
  const TTK_ChanStruct* start_chan;
} TTK_StartMode;
/* Brings the main window back to a source and channel, then starts the background thread: 0, a
 * channel lookup's status when none was found, 1501 for null. */
TTK_Result Corv_Ttk_CFG_RestoreSystem(const TTK_StartMode* pStartMode);

/* ------------------------------------------------------------------ receiver software download */

/* Where the download of this set's own software stands; every change is raised as reason 36. */
typedef uint32_t TTK_DownloadStatus;
enum {
  _TTK_DOWNLOAD_INIT_ = 0,        /* no monitoring */
  _TTK_DOWNLOAD_START_ = 1,       /* SDTT monitoring, nothing scheduled */
  _TTK_DOWNLOAD_SET_TIME_ = 2,    /* a download is scheduled */
  _TTK_DOWNLOAD_ARRIVE_TIME_ = 3, /* the time has come; the user is asked */
  _TTK_DOWNLOAD_GATHERING_ = 4,   /* tuned to the engineering service, collecting modules */
  _TTK_DOWNLOAD_BURNING_ = 5,     /* every module collected; the software is being written */
  _TTK_DOWNLOAD_FINISH_ = 6,
  _TTK_DOWNLOAD_TIMEOUT_ = 7,     /* DII/DDB collection timed out */
  _TTK_DOWNLOAD_FAILURE_ = 8,
};

/* This set's identity, compared with the maker and model an SDTT announces. */
typedef struct TTK_DldMakerIdentity {
  uint8_t maker_id;
  uint8_t model_id;
} TTK_DldMakerIdentity;

#define TTK_DL_MAX_MODULES 255

/* One module of the announced software. In the saved download record an entry is 20 bytes: the
 * first 16 as here (size in the processor's byte order), then 4 bytes where the buffer address
 * was, always 0 there. */
typedef struct TTK_DLModuleInfo {
  uint16_t module_id;
  uint8_t module_version;
  uint8_t ident[8]; /* further identification as the announcement gives it */
  uint8_t download_flag; /* 1: this module is to be downloaded */
  uint32_t size;
  uint8_t* buffer; /* null while the module has no room */
} TTK_DLModuleInfo;

/* The announced software's compatibility record. Saved as 16 bytes: the count, 3 bytes, the two
 * words, 4 bytes where the module-table address was. */
typedef struct TTK_DLCompatibility {
  uint8_t module_count;
  uint8_t reserved[3];
  uint32_t word[2];
  TTK_DLModuleInfo* modules; /* the module table in use; null while no module has room */
} TTK_DLCompatibility;

/* The transport stream that carries the download. */
typedef struct TTK_DLTsInfo {
  uint16_t original_network_id;
  uint16_t ts_id;
  uint16_t service_id;
} TTK_DLTsInfo;

extern TTK_DLModuleInfo gDLModule[TTK_DL_MAX_MODULES];
extern TTK_DLCompatibility gDLCompatibility;
extern TTK_DLTsInfo gDLTsInfo;
extern uint32_t gDownloadSoure;
extern TTK_DldMakerIdentity gDldMakerIdentity;

/* Monitoring: 1 starts (MAKER_ID and MODEL_ID of the environment, each a decimal 0 to 255), 0
 * cancels. 0, 1 on failure, or the SDTT start's error. */
TTK_Result Corv_Ttk_SW_DownloadStart(uint8_t enable);
TTK_Result Corv_Ttk_SW_DownloadReStart(void);
/* The schedule (year 1900: none): 0, or 1 when the time has passed (nothing stored). */
TTK_Result Corv_Ttk_SW_DownloadSetTime(AribDateTime time);
TTK_Result Corv_Ttk_SW_DownloadGetTime(uint16_t* year, uint16_t* month_day, uint16_t* week_hour,
                                      uint16_t* min_sec);
/* The user's answer; accepted, the flagged modules get room in `buffer`: 0, 1 when they do not fit
 * or there is none, 1501 for a null buffer or a zero size. */
TTK_Result Corv_Ttk_SW_SelectDownload(uint8_t accept, uint8_t* buffer, uint32_t size);
TTK_Result TTK_SW_DownloadsGetStatus(TTK_DownloadStatus* status);
TTK_Result TTK_SW_DownloadsSetStatus(TTK_DownloadStatus status);
/* The live state from the saved record: 0, or 2 when it holds no module. */
TTK_Result TTK_SW_DownloadGetInfo(void);
void TTK_SW_Download_CheckTime(AribDateTime now);
/* Writes the flagged modules to the device at `path` (a file under TV_ROOT on the PC) and reads
 * them back: 0 when all were written and read back equal, 1 otherwise. */
TTK_Result TTK_SW_Download_burnDevice(const char* path, uint32_t capacity);
int32_t TTK_SW_Download_realburn(int fd, const uint8_t* buffer, int32_t length);
TTK_Result TTK_SYS_DownloadModuleaAllocate(TTK_DLCompatibility* compat, TTK_DLModuleInfo* modules);
TTK_Result TTK_SYS_DownloadModuleaFree(TTK_DLCompatibility* compat, TTK_DLModuleInfo* modules,
                                       TTK_DLTsInfo* ts);

/* The background checks: the next signal-format check reports the format again. 0. */
TTK_Result TTK_BG_ResetSignalFormat(void);

/* ------------------------------------------------------------------ audio modes */

/* Analog sound modes: 0 mono, 1 stereo, 2 main and sub, 9 main, 10 sub, 13 no preference. The
 * broadcast offer: 0 mono only, 1 bilingual, 2 stereo. Digital output: 0 PCM, 1 bitstream, 2 off,
 * 3 automatic. */
uint32_t TTK_Audio_SetATVAudioMode(uint32_t mode);
/* Also keeps the mode for the current analog channel (saved for the bilingual modes). */
uint32_t Corv_Ttk_Audio_SetATVAudioMode(uint32_t mode);
uint32_t Corv_Ttk_Audio_GetATVAudioMode(uint32_t* mode);
uint32_t Corv_Ttk_Audio_GetPrefATVBTSCMode(uint32_t* mode);
uint32_t Corv_Ttk_Audio_SetPrefATVBTSCMode(uint32_t mode);
/* The offer the adjustment last acted on (0xFFFFFFFF none). */
uint32_t Corv_Ttk_Audio_GetMaxBTSCMode(uint32_t* mode);
/* The offer as the display layer reports it now: 0, or 1 when it cannot tell. */
uint32_t TTK_Audio_GetMaxBTSCMode(uint32_t* mode);
void TTK_Audio_GetSavedMaxBTSCMode(uint32_t* mode);
/* The mode to apply for a broadcast offer and a preferred mode. */
uint32_t TTK_Audio_ConvertBTSCMode(uint32_t offer, uint32_t preferred);
/* 0; 2 for a null pointer. */
uint32_t Corv_Ttk_Audio_GetAudioOutMode(uint32_t* mode);
uint32_t Corv_Ttk_Audio_SetAudioOutMode(uint32_t mode);
uint32_t TTK_Audio_GetUserPrefAudio(uint32_t* value);
uint32_t TTK_Audio_SetUserPrefAudio(uint32_t value);
void TTK_Audio_SetChannelInfoStatus(void);
void TTK_Audio_ClearChannelInfoStatus(void);
uint8_t TTK_Audio_GetChannelInfoStatus(void);
/* Forgets the offer acted on, so that the next adjustment applies the mode again. */
uint32_t TTK_BG_ResetBTSC(void);

/* ------------------------------------------------------------------ window requests */

/* Window 0 the main window, 1 the PIP window. Forwarded to the display layer's video table. */
uint32_t Corv_Ttk_Disp_SetBMLStillPlaneMode(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
uint32_t Corv_Ttk_Disp_ShowBMLStillImage(uint32_t word, uint8_t a, uint8_t b, uint8_t c);
/* The record (a VexoBMLArea of the display client) travels by its address, a whole pointer word. */
uint32_t Corv_Ttk_Disp_SetBMLVideoWindow(uint8_t a, uintptr_t record, uint8_t b);
/* Colour 0xFF000000 covers the window in black, 0 removes the cover: the display layer's result. */
uint32_t Corv_Ttk_Disp_SetWindowColor(uint32_t window, uint32_t color);
/* The PC input's automatic adjustment, with the background services held off: 0, or 1 when the
 * display layer failed. */
uint32_t Corv_Ttk_Disp_SetVGAAutoSync(void);
/* 1 while the data-broadcast page fills the screen (the main picture is not shown full screen). */
uint32_t Corv_Ttk_Win_IsBMLFullScreen(void);
uint32_t Corv_Ttk_Win_CanTuneChan(void);
uint32_t Corv_Ttk_Win_GetSubWinState(void);
uint32_t Corv_Ttk_Win_SetOnOff(uint32_t window, uint8_t on);
uint32_t TTK_Win_SetBMLVisible(uint8_t on);
/* The automatic fine-tuning flag of the current analog channel; 0 for any other channel. */
uint32_t TTK_Win_GetCurATVAFC(void);
/* The measured strength of the window's tuner (written also when it is not locked): the display
 * layer's result; 1500 when the window is not on a tuner source or the channel has no tuner. */
TTK_Result Corv_Ttk_Win_GetSignalStrength(int32_t window, uint32_t* strength);

/* ------------------------------------------------------------------ channel queries, data notifications */

/* What Corv_Ttk_GetChanInfo reports of a terrestrial digital channel (28 bytes). */
typedef struct TTK_ChanInfo {
  uint16_t ts_id;
  uint16_t network_id;
  uint8_t chan_physical_num;
  uint8_t reserved5;
  uint16_t frequency;
  uint8_t remote_control_key_id;
  uint8_t rate_type;
  uint16_t service_id;
  uint16_t service_type;
  uint16_t original_network_id;
  uint16_t chan_3digit_num;
  uint8_t branch_num;
  uint8_t reserved19;
  uint16_t area_code;
  uint8_t tail;
  uint8_t reserved23;
} TTK_ChanInfo;

/* Results: 0; 10 invalid channel index; 1500 channel type not handled; 25 or 1501 null argument;
 * 1503 name buffer of 20 bytes or less; names: 8 no such terrestrial or BS channel, 9 no such CS
 * channel or satellite service. */
uint32_t Corv_Ttk_GetChanInfo(TTK_ChanStruct* chan, TTK_ChanInfo* info);
uint32_t Corv_Ttk_Get_TSID(TTK_ChanStruct* chan, uint16_t* ts_id);
uint32_t Corv_Ttk_Get_ServiceID(TTK_ChanStruct* chan, uint16_t* service_id);
uint32_t Corv_Ttk_Get_OriNetWorkID(TTK_ChanStruct* chan, uint16_t* network_id);
/* A name of at most 20 bytes and its NUL; the whole buffer is cleared first. */
uint32_t Corv_Ttk_GetTSName(TTK_ChanStruct* chan, char* buffer, uint32_t length);
uint32_t Corv_Ttk_GetNetworkName(TTK_ChanStruct* chan, char* buffer, uint32_t length);
uint32_t Corv_Ttk_GetChanName(TTK_ChanStruct* chan, char* buffer, uint32_t length, uint8_t* valid);
/* Of the current BS or CS service: 0 found, 1 not. */
uint32_t Corv_Ttk_GetBroadcasterId(uint8_t* id);
/* The affiliates of the current BIT (ids: room for 16), or a BS service's default ones. */
uint32_t Corv_Ttk_GetAffiliateId(uint8_t* ids, uint32_t* count, uint32_t unused);
uint32_t Corv_Ttk_GetAirBroadcasterId(uint32_t* id);
uint32_t Corv_Ttk_GetNetworkId(uint32_t* id);
/* The first terrestrial channel (1..AirChanTotal) with the remote-control key: 0, or 1 (position 0). */
uint32_t TTK_CFG_FindRemoteKeyService(uint8_t key, uint8_t* position);

/* Collection state of the all-service programme guide: terrestrial, BS, CS done. */
extern uint8_t bEPGUpdate_Status[3];
/* One step of the all-service collection, when a network's collection is complete. The last step
 * waits 30 seconds before the EIT index is written: call it from a worker, not from a thread that
 * others wait for. */
uint32_t TTK_Data_Check_EPGUpdateStatus(void);

/* The data-receiving indicator of data broadcasting: show 1 draws it, 0 clears it. */
typedef uint32_t (*TTK_BMLDataReceiveLogoHandler)(uint32_t context, uint8_t show);
void Corv_Ttk_Data_InsallBMLDataReceveLogoHandler(TTK_BMLDataReceiveLogoHandler handler);
/* The handler's result; 1 without a handler. */
uint32_t Corv_Ttk_Data_ProcessBMLDataReceveLogo(uint32_t context, uint8_t show);
/* Restarts A/V on the next component group of a multi-view event: 0, or 1 when there is none. */
uint32_t Corv_Ttk_MultiView_SelectNext(void);

/* ------------------------------------------------------------------ clock calibration */

/* Calibrates the clock against the broadcast: nothing to do, the clock follows the TOT. 0. */
TTK_Result TTK_Time_CalibrateSystemTime(void);
/* The base library's system seconds (the clock the TOT keeps). 0; 1501 for a null pointer. */
TTK_Result TTK_Time_GetBaseSystemSeconds(uint32_t* seconds);
/* Calibrates the clock when window 0 or, failing that, window 1 shows a digital tuner source. */
void TTK_BG_CalibrateTime(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* Any slot of the display layer's tables. */
template <typename R, typename... A>
inline uint32_t TTK_SYS_VDLIsNull(R (*routine)(A...)) {
  return TTK_SYS_VDLIsNull(reinterpret_cast<TTK_AnyRoutine>(routine));
}
#endif

#endif
