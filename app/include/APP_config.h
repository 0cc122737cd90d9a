/* The user settings store: the user's choices in one record (/etc/arib/APPInfo, 808 bytes) and the
 * backlight level of each picture mode (/etc/arib/APPBacklightInfo, 20 bytes), restored at start-up
 * and written only when they changed. Every other module reaches the values through these calls.
 *
 * The records live in memory in host order; the store writes them big-endian field by field in the
 * layout documented at each field (record offset in brackets). */
#ifndef TVSHELL_APP_CONFIG_H
#define TVSHELL_APP_CONFIG_H

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define APP_CFG_INFO_FILE "/etc/arib/APPInfo"
#define APP_CFG_INFO_SIZE 808u
#define APP_CFG_INFO_WORD 0x12121212u
#define APP_CFG_BACKLIGHT_FILE "/etc/arib/APPBacklightInfo"
#define APP_CFG_BACKLIGHT_SIZE 20u
#define APP_CFG_BACKLIGHT_WORD 0x68686666u /* "hhff" */

/* The one-touch key tables: 13 entries each, entry k for key k (1 to 12), entry 0 for no key. */
#define APP_CFG_KEYMAP_ENTRIES 13

/* The user settings record (host order; the stored offset of each field in brackets). */
typedef struct APPInfo {
  uint32_t StoreWord;                 /* [0] 0x12121212, set by every save */
  uint8_t BlueScreenEnable;           /* [4] (5..7 zero) */
  uint32_t AspectRatio[6];            /* [8] per video group 0..5 */
  uint32_t AutoTurnOffMode;           /* [32] */
  AribDateTime AutoTurnOffTime;       /* [36] year (16 bits), month, day, week, hour, min, sec */
  uint32_t AutoTurnOnMode;            /* [44] */
  AribDateTime AutoTurnOnTime;        /* [48] */
  char ZipCode[8];                    /* [56] 7 ASCII characters and a zero byte */
  uint32_t DigitalArea;               /* [64] */
  uint32_t AnalogArea;                /* [68] */
  uint8_t SDSetting;                  /* [72] superimposed text display */
  uint8_t CCSetting;                  /* [73] caption display (74..75 zero) */
  uint32_t CCLanguage;                /* [76] */
  uint32_t SDLanguage;                /* [80] */
  uint8_t AutoDownLoad;               /* [84] (85..87 zero) */
  uint32_t BSCSPower;                 /* [88] */
  uint32_t CommSetting0;              /* [92] communication item 0 */
  uint32_t CommPhoneSetting4;         /* [96] telephone item 4 */
  uint32_t CommSetting1;              /* [100] */
  uint32_t CommSetting2;              /* [104] */
  uint32_t Reserved108;               /* [108] */
  uint32_t CommPhoneSetting5;         /* [112] */
  uint32_t Reserved116;               /* [116] */
  /* [120] the ten key tables, back to back */
  uint32_t ISDBTKeyMap[APP_CFG_KEYMAP_ENTRIES];      /* [120] */
  uint32_t BSKeyMap[APP_CFG_KEYMAP_ENTRIES];         /* [172] */
  uint32_t ISDBTValidKeyMap[APP_CFG_KEYMAP_ENTRIES]; /* [224] service ids */
  uint32_t BSValidKeyMap[APP_CFG_KEYMAP_ENTRIES];    /* [276] */
  uint32_t CS1KeyMap[APP_CFG_KEYMAP_ENTRIES];        /* [328] */
  uint32_t CS1ValidKeyMap[APP_CFG_KEYMAP_ENTRIES];   /* [380] */
  uint32_t CS2KeyMap[APP_CFG_KEYMAP_ENTRIES];        /* [432] */
  uint32_t CS2ValidKeyMap[APP_CFG_KEYMAP_ENTRIES];   /* [484] */
  uint32_t ATVKeyMap[APP_CFG_KEYMAP_ENTRIES];        /* [536] */
  uint32_t ATVValidKeyMap[APP_CFG_KEYMAP_ENTRIES];   /* [588] */
  uint32_t OSDTimeOutMode;            /* [640] */
  uint32_t OSDTransparency;           /* [644] */
  uint32_t OSDLanguage;               /* [648] 0 or 23 */
  uint8_t LastCSSource;               /* [652] (653..655 zero) */
  uint32_t LastTVSource;              /* [656] input source id */
  uint32_t DigitalServiceType;        /* [660] */
  /* [664] network block: addresses are octets in wire order (a list is address, mask, gateway and
   * a fourth word), laid out as the network layer's calls take them */
  uint32_t IPEthType;                 /* [664] 1 automatic, 0 fixed */
  uint32_t ProxyUsage;                /* [668] */
  uint32_t DNSType;                   /* [672] 1 automatic, 0 manual */
  uint8_t UserIPList[16];             /* [676] */
  uint8_t CurIPList[16];              /* [692] */
  uint8_t UserDNS[8];                 /* [708] primary, secondary */
  uint8_t AutoDNS[8];                 /* [716] */
  uint32_t ProxyAddress;              /* [724] */
  uint32_t ProxyPort;                 /* [728] */
  uint32_t PowerConsumption;          /* [732] */
  uint8_t bEPGDownLoadFromStandby;    /* [736] */
  uint8_t RainBroadcast;              /* [737] (738..739 zero) */
  uint32_t NoiseReduction;            /* [740] */
  uint8_t DCI;                        /* [744] */
  uint8_t CinemaMode;                 /* [745] */
  uint8_t DynamicBacklight;           /* [746] (747 zero) */
  uint32_t ESDownloadTime;            /* [748] */
  uint32_t BSLogoDownloadTime;        /* [752] */
  uint32_t CSLogoDownloadTime;        /* [756] */
  uint32_t FLDownloadTime;            /* [760] UTC seconds */
  uint32_t DTVSPDIFOutMode;           /* [764] */
  uint32_t LNBFlag;                   /* [768] */
  uint32_t DTVInfoSet;                /* [772] */
  uint32_t ATVDualAudio;              /* [776] */
  uint32_t DTVDualAudio;              /* [780] */
  uint8_t EPGDownloadFinished;        /* [784] */
  uint8_t ExbibionGuiderEnable;       /* [785] showroom guide */
  uint8_t RepackScheduleFlag;         /* [786] (787 zero) */
  uint32_t Reserved788[4];            /* [788] */
  uint32_t RepackChannelStatus;       /* [804] */
} APPInfo;

/* The backlight record: the level of each picture mode. */
typedef struct APPBacklightInfo {
  uint32_t StoreWord;         /* [0] 0x68686666 */
  uint32_t StandardBacklight; /* [4] picture mode 1 */
  uint32_t DynamicBacklight;  /* [8] picture mode 3 */
  uint32_t Mode2Backlight;    /* [12] picture mode 2 */
  uint32_t Mode0Backlight;    /* [16] picture mode 0 */
} APPBacklightInfo;

/* ---- life cycle */
/* Restores the store (its full defaults when no valid copy is stored), hands area and postal code
 * to the data-broadcast layer, restores the backlight record and writes the store. */
void APP_CFG_Init(void);
/* 0 when a valid stored copy was read (whole record, store word); -1 otherwise (record unchanged). */
int APP_CFG_RestoreInfo(void);
/* Writes /etc/arib/APPInfo when the stored copy is missing or differs from the record; 0. */
int APP_CFG_SaveInfo(void);
/* Defaults; full (its low 8 bits 1) first clears the whole record. Does not save; 0. */
int APP_CFG_RestoreDefaultInfo(uint32_t full);
/* The menu's settings restore: partial defaults applied to the running set, both records saved. */
int APP_CFG_UserMenuRestoreDefaultInfo(void);
/* The toolkit's configuration reset; the records here are not touched; 0. */
int APP_CFG_Reset(void);
/* The dial-up settings' start-up (the application keeps none of its own); 0. */
int APP_ModemInfoInit(void);
int Backlight_CFG_Init(void);
int Backlgith_CFG_RestoreInfo(void);
int Backlight_CFG_SaveInfo(void);
int Backlight_CFG_RestoreDefaultInfo(void);

/* ---- the mailbox (MailInfo, /etc/arib/MailInfo): up to 40 notice mails, numbered from 1, oldest
 * first, each with a read flag. Stored big-endian field by field:
 *   [0] store word 0x68686868 ("hhhh"), [4] mail count (one byte, 5..7 zero),
 *   [8 + (n - 1) * 2064] mail n, [82568 + n - 1] read flag of mail n (1 read, 0 unread).
 * Entries beyond the count keep what they last held. One lock orders the toolkit's appends with the
 * UI's reads, marks and deletions; any thread may call. */
#define APP_MAIL_FILE "/etc/arib/MailInfo"
#define APP_MAIL_INFO_SIZE 82608u
#define APP_MAIL_WORD 0x68686868u
#define APP_MAIL_MAX 40
#define APP_MAIL_RECORD_SIZE 2064u
#define APP_MAIL_TEXT_SIZE 2048
/* One mail as the mailbox keeps it and as it is handed in (2064 bytes stored: [0] zero word, [4]
 * year (16 bits), [6] month, [7] day, [8] hour, [9] minute, [10] second, [11] zero, [12] length,
 * [16] text). */
typedef struct APP_MailRecord {
  uint32_t zero;
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t zero2;
  uint32_t length;  /* of the text in bytes */
  char text[2048];  /* EUC-JP, padded with zero bytes */
} APP_MailRecord;
/* Restores the store; when no valid copy is stored (also a stored count above 40) applies the
 * defaults, saves and returns -1. With an unread mail stored posts 0x200030. */
int Mail_CFG_Init(void);
/* 0 when a valid stored copy was taken (whole record, store word, count 0 to 40); -1 leaves the
 * mailbox as it was. */
int Mail_CFG_RestoreInfo(void);
/* Writes the store when the stored copy is missing or differs; 0 (-1 when every write failed). */
int Mail_CFG_SaveInfo(void);
/* No mails, every read flag 0; does not save; 0. */
int Mail_CFG_RestoreDefaultInfo(void);
int Mail_CFG_GetNumberOfMail(void);
/* Adds a mail as the newest, unread (the oldest goes when 40 are kept), and saves the store; 0. */
int Mail_CFG_SaveNewEmail(APP_MailRecord mail);
/* Mail numbers are the low byte of n, 1 to the count; -1 otherwise. Deleting and marking do not
 * save: their callers do. */
int Mail_CFG_DeleteEmailByIndex(uint32_t n);
int Mail_CFG_GetEmailByIndex(APP_MailRecord* out, uint32_t n);
int Mail_CFG_GetReadFlagByIndex(uint8_t* out, uint32_t n);
/* Stores 1 when the low byte of flag is non-zero, else 0. */
int Mail_CFG_SetReadFlag(uint32_t n, uint32_t flag);

/* ---- the CS bulletin-board store (CSBoardInfo, /etc/arib/CSBoardInfo): up to 50 messages for each
 * CS network (original network 6, CS1, and 7, CS2), oldest first. Stored big-endian:
 *   [0] store word 0x16816868, [4] CS1 count, [5] CS2 count (6..7 zero),
 *   [8 + (n - 1) * 448] CS1 message n, [22408 + (n - 1) * 448] CS2 message n.
 * One lock orders the toolkit's appends with the UI's reads and deletions; any thread may call. */
#define APP_CSBOARD_FILE "/etc/arib/CSBoardInfo"
#define APP_CSBOARD_INFO_SIZE 44808u
#define APP_CSBOARD_WORD 0x16816868u
#define APP_CSBOARD_MAX 50
#define APP_CSBOARD_MESSAGE_SIZE 448u
#define APP_CSBOARD_TITLE 40
#define APP_CSBOARD_TEXT 400
#define APP_CSBOARD_CS1 6
#define APP_CSBOARD_CS2 7
/* One stored message (448 bytes: [0] title length, [4] text length, [8] title, [48] text; the
 * texts in the broadcast's ARIB 8-unit coding). */
typedef struct APP_CSBoardMessage {
  uint32_t title_len;
  uint32_t text_len;
  uint8_t title[APP_CSBOARD_TITLE];
  uint8_t text[APP_CSBOARD_TEXT];
} APP_CSBoardMessage;
/* Restores the store; when no valid copy is stored (also a stored count above 50) applies the
 * defaults and saves; 0. */
int CSBoard_CFG_Init(void);
/* 0 when a valid stored copy was taken; -1 leaves the store as it was. */
int CSBoard_CFG_RestoreInfo(void);
/* Writes the store when the stored copy is missing or differs; 0 (-1 when every write failed). */
int CSBoard_CFG_SaveInfo(void);
/* Clears the whole record (both lists empty); does not save; 0. */
int CSBoard_CFG_RestoreDefaultInfo(void);
/* The count of network 6 or 7; 0 for another network. */
int CSBoard_CFG_GetNumberOfBoardInfo(uint32_t network);
/* Appends a batch the toolkit delivered (its first min(info_num, 50) messages, lengths cut to the
 * title's 40 and the text's 400 bytes), dropping the oldest beyond 50; does not save. 0, or -1 for
 * null, an empty batch or a network other than 6 and 7. */
int CSBoard_CFG_SaveNewCSBoardInfo(const NetworkBoardInfo* board);
/* Copies message n (1 to the count); -1 otherwise. */
int CSBoard_CFG_GetCSBoardInfo(uint32_t network, uint32_t n, APP_CSBoardMessage* out);
/* Removes message n and saves; -1 when there is no message n. */
int CSBoard_CFG_DeleteCSBoardInfo(uint32_t network, uint32_t n);

/* ---- value getters */
uint8_t APP_CFG_GetAutoDownLoad(void);
uint8_t APP_CFG_GetCCSetting(void);
uint8_t APP_CFG_GetSDSetting(void);
uint32_t APP_CFG_GetCCLanguage(void);
uint32_t APP_CFG_GetSDLanguage(void);
uint32_t APP_CFG_GetPowerConsumption(void);
uint8_t APP_CFG_GetRainBroadcast(void);
uint8_t APP_CFG_GetEPGDownloadStatus(void);
uint8_t APP_CFG_GetEPGDownloadFinished(void);
uint8_t APP_CFG_GetExbibionGuiderEnable(void);
uint32_t APP_CFG_GetESDownloadTime(void);
uint32_t APP_CFG_GetBSLogoDownloadTime(void);
uint32_t APP_CFG_GetCSLogoDownloadTime(void);
uint32_t APP_CFG_GetFLDownloadTime(void);
uint8_t APP_CFG_GetRepackScheduleFlag(void);
/* The 8-byte postal-code field itself (7 characters and a terminator). */
char* APP_CFG_GetZipCode(void);

/* ---- pointer getters: 0, or -1 for a null pointer */
int APP_CFG_GetNoiseReduction(int32_t* out);
int APP_CFG_GetDCI(int32_t* out);
int APP_CFG_GetCinemaMode(int32_t* out);
int APP_CFG_GetDynamicBacklight(int32_t* out);
int APP_CFG_GetBSCSPower(int32_t* out);
int APP_CFG_GetDTVSPDIFOutMode(int32_t* out);
int APP_CFG_GetOSDTimeOutMode(int32_t* out);
int APP_CFG_GetOSDTransparency(int32_t* out);
int APP_CFG_GetDigitalServiceType(int32_t* out);
/* The last used tuner source id. */
int APP_CFG_GetLastTVSource(int32_t* out);
int APP_CFG_GetAutoTurnOffTime(AribDateTime* out);
int APP_CFG_GetAutoTurnOffMode(int32_t* out);
int APP_CFG_GetAutoTurnOnTime(AribDateTime* out);
int APP_CFG_GetAutoTurnOnMode(int32_t* out);
int APP_CFG_GetATVDualAudio(int32_t* out);
int APP_CFG_GetLNBFlag(int32_t* out);
int APP_CFG_GetBlueScreenEnable(uint8_t* out);
int APP_CFG_GetDigitalArea(int32_t* out);
int APP_CFG_IsDTVInfoSet(int32_t* out);
int APP_CFG_GetOSDLanguage(int32_t* out);
/* Items 0, 1, 2 (communication) and 4, 5 (telephone); other items leave *out unchanged; 0. */
int APP_CFG_GetCommSetting(int32_t item, int32_t* out);
int APP_CFG_GetCommPhoneSetting(int32_t item, int32_t* out);
int APP_CFG_GetRepackChannelStatus(int32_t* out);

/* ---- setters that save only when the value changed (byte fields compare the low 8 bits); 0 */
int APP_CFG_SetBlueScreenEnable(uint32_t on);
int APP_CFG_SetAutoTurnOffMode(uint32_t mode);
int APP_CFG_SetAutoTurnOnMode(uint32_t mode);
int APP_CFG_SetDigitalArea(uint32_t area);
int APP_CFG_SetSDSetting(uint8_t on);
int APP_CFG_SetCCSetting(uint8_t on);
int APP_CFG_SetCCLanguage(uint32_t language);
int APP_CFG_SetSDLanguage(uint32_t language);
int APP_CFG_SetAutoDownLoad(uint32_t on);
int APP_CFG_SetOSDTimeOutMode(uint32_t mode);
int APP_CFG_SetLastCSSource(uint32_t source);
int APP_CFG_SetLastTVSource(uint32_t source);
/* The preferred digital service type. */
int APP_CFG_SetDigitalServiceType(uint32_t type);
int APP_CFG_SetPowerConsumption(uint32_t mode);
int APP_CFG_SetEPGDownloadStatus(uint32_t on);
int APP_CFG_SetRainBroadcast(uint32_t on);
int APP_CFG_SetNoiseReduction(uint32_t level);
int APP_CFG_SetDCI(uint32_t on);
int APP_CFG_SetCinemaMode(uint32_t on);
int APP_CFG_SetDynamicBacklight(uint32_t on);
int APP_CFG_SetESDownloadTime(uint32_t t);
int APP_CFG_SetBSLogoDownloadTime(uint32_t t);
int APP_CFG_SetCSLogoDownloadTime(uint32_t t);
/* UTC seconds. */
int APP_CFG_SetFLDownloadTime(uint32_t t);
int APP_CFG_SetEPGDownloadFinished(uint32_t on);
int APP_CFG_SetExbibionGuiderEnable(uint32_t on);
int APP_CFG_SetRepackScheduleFlag(uint32_t on);
int APP_CFG_SetRepackChannelStatus(uint32_t status);
/* Items as the getters; other items do nothing; 0. */
int APP_CFG_SetCommSetting(int32_t item, int32_t value);
int APP_CFG_SetCommPhoneSetting(int32_t item, int32_t value);
/* Compares all 8 bytes; -1 for null. */
int APP_CFG_SetAutoTurnOnTime(const AribDateTime* t);
/* Compares and keeps the first 7 characters (the eighth byte is set to 0); -1 for null. */
int APP_CFG_SetZipCode(const char* code);

/* ---- setters that always save (the save itself writes only a changed record); 0 */
int APP_CFG_SetBSCSPower(uint32_t on);
int APP_CFG_SetLNBFlag(uint32_t on);
int APP_CFG_SetDTVInfoFlag(uint32_t on);
int APP_CFG_SetATVDualAudio(uint32_t mode);
int APP_CFG_SetDTVSPDIFOutMode(uint32_t mode);
/* 0 and 23 are kept (0); anything else stores 23 and gives -1. */
int APP_CFG_SetOSDLanguage(uint32_t language);

/* ---- computed fields */
/* The aspect ratio of the main window's video group: 1 for an unknown path (-1), 0 without change
 * for a path with no ratio of its own (7). */
int APP_CFG_GetAspectRatio(int32_t* out);
int APP_CFG_SetAspectRatio(int32_t code);
/* The backlight level of the main window's picture mode (modes 0 to 3). The set saves the
 * backlight record when the level changed. */
int APP_CFG_GetVideoBacklight(int32_t* out);
int APP_CFG_SetVideoBacklight(int32_t level);
int APP_CFG_GetVideoStandardBacklight(int32_t* out);
int APP_CFG_GetVideoDynimicBacklight(int32_t* out);
/* Without saving; a level of 0 is refused (-1). */
int APP_CFG_SetVideoStandardBacklight(int32_t level);
int APP_CFG_SetVideoDynimicBacklight(int32_t level);

/* ---- one-touch key maps: pointers into the live record; callers write through them and save */
uint32_t* APP_CFG_GetISDBTDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidISDBTDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetBSDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidBSDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetCS1DirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidCS1DirectKeyMapPointer(void);
uint32_t* APP_CFG_GetCS2DirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidCS2DirectKeyMapPointer(void);
uint32_t* APP_CFG_GetATVDirectKeyMapPointer(void);
uint32_t* APP_CFG_GetValidATVDirectKeyMapPointer(void);
/* Rebuilds keys 1 to 12 of both terrestrial tables from the channel table; does not save; 0. */
int APP_CFG_ResetISDBTDirectKeyMap(void);
/* Both tables of the network to their fixed defaults; do not save; 0. */
int APP_CFG_ResetBSDirectKeyMap(void);
int APP_CFG_ResetCS1DirectKeyMap(void);
int APP_CFG_ResetCS2DirectKeyMap(void);
int APP_CFG_ResetATVDirectKeyMap(void);

/* ---- network settings of the record's network block and the link monitor. Applied through the
 * data-broadcast host's network parameters (dtpPara_*). "The link" below is the debounced eth0 link
 * state. The setters, the monitor's pass and the defaults restore run one at a time under one
 * network lock; any thread may call. */
int APP_CFG_GetIPEthType(uint32_t* out);
/* A changed type asks for a re-apply; a fixed address (0) also makes the name servers manual,
 * applies the user list with the link up and posts 0x200029. Saves; 0. */
int APP_CFG_SetIPEthType(uint32_t type);
/* Under DHCP: the lease's list with the link up; with the link down only the first 4 bytes (the
 * address) are written, as 0. Otherwise the user list (16 bytes). */
int APP_CFG_GetIPlist(uint8_t out[16]);
/* The user's fixed list: -1 under DHCP (nothing stored); stored and saved otherwise, then 0 when it
 * was applied (the link up) or -1 when not. */
int APP_CFG_SetIPlist(const uint8_t list[16]);
int APP_CFG_GetDNSType(uint32_t* out);
/* Stored as given under DHCP, as 0 with a fixed address; saved. -1 for automatic name servers,
 * else the user's are applied and 0. */
int APP_CFG_SetDNSType(uint32_t type);
/* The servers obtained (automatic name servers) or the user's. */
int APP_CFG_GetDNSIP(uint8_t out[8]);
/* The user's servers: -1 with automatic name servers; else stored, applied, saved and 0. */
int APP_CFG_SetDNSIP(const uint8_t pair[8]);
uint8_t APP_CFG_EthIsConnected(void);
/* Asks the link monitor to apply the stored network interface settings again. */
void APP_CFG_ResetEth(void);
/* One debounce poll: a raw link state is taken over on the fifth poll in a row that sees it; 0
 * when the link state has just changed, else -1. */
int APP_CFG_CheckEthernet(void);
/* The link state becomes the opposite of the raw one, so the debounce reports it afresh; 0. */
int APP_ResetEthStatus(void);
/* One pass of the link monitor (the background thread's service checks, once a second): re-applies
 * when asked, follows the link and the DHCP lease, posts 0x200029 when an address is in place and
 * 0x20002a when it is lost (the link down under DHCP, or nine passes without a lease, which also
 * restarts the DHCP client). 0 when it acted, -1 when there was nothing to do. */
int APP_CFG_BGGetDHCPIP(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CONFIG_H */
