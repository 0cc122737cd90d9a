/*
 * The input layer of tvshell: every event of the main program comes through InOut_GetInput, a
 * select() over a fixed table of input drivers (event timer, microcontroller, test-event port,
 * host test link); the same drivers carry control requests to the microcontroller (InOut_Ioctl) and
 * test output (InOut_SendOutput).
 */
#ifndef TVSHELL_INOUT_H
#define TVSHELL_INOUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ events */

/* Event types. */
#define INOUT_TYPE_CODE 0 /* code is an AppEventCode */
#define INOUT_TYPE_RAW 4  /* code is a raw 32-bit value from the microcontroller or the host */

typedef struct InOutEvent {
  uint32_t type;
  uint32_t code;
} InOutEvent;

/* AppEventCode: the code space of type-0 events.
 *   0x100001 .. 0x100269   remote-control and panel keys (plus APP_KEY_REPEAT for a repeated key)
 *   0x101200 .. 0x101206   microcontroller power events
 *   0x8010023c             the factory aging key
 *   0x2000nn               application notifications
 *   0x3fff02               event-timer tick
 *   0x3fff10               the guide's present/following refresh is pending (APP_epg.h; main loop only)
 *   any value              test events from the test-event port */
#define APP_KEY_REPEAT 0x1000000u
#define APP_KEY_AGING 0x8010023cu
#define APP_EVENT_TIMER_TICK 0x3fff02u

/* ------------------------------------------------------------------ drivers */

typedef struct InOutDriver {
  int descriptor;                                                  /* watched descriptor (set by init) */
  char name[16];                                                   /* printable name */
  int (*init)(void); /* opens the driver: descriptor, -1 (failed) or INOUT_DRIVER_OFF */
  int (*control)(unsigned int code, void* argument);               /* optional */
  int (*receive)(InOutEvent* event, struct InOutDriver* driver);   /* optional; 0: event delivered */
  int (*send)(unsigned char* message);                             /* optional */
  struct InOutDriver* next;                                        /* Input_Driver_List links */
  struct InOutDriver* prev;
} InOutDriver;

/* An init result: the driver is off by configuration (not a failure; nothing of it is watched). */
#define INOUT_DRIVER_OFF (-2)

/* Registers and opens every driver, in table order. Called once, before anything else uses the layer. */
int InOut_Init(void);

/* Waits (up to 1000 s) for the next event. 0 when an event was delivered, -1 when the wait ran out.
 * Main thread only. */
int InOut_GetInput(InOutEvent* event);

/* Passes a control request to the first driver with a control handler (the microcontroller driver)
 * and returns its result; 0 when no driver has one. Any thread. */
int InOut_Ioctl(unsigned int code, void* argument);

/* Calls every driver's send handler with the message (a length byte N, then the payload; the buffer
 * must hold N + 1 bytes); returns 0. */
int InOut_SendOutput(unsigned char* message);

/* Test seam: the input wait in milliseconds instead of 1000 s (0 restores it). */
void InOut_SetInputWaitForTest(int ms);

/* The board description the test-event port reads its switch from ([Debug] TestEventPort, off unless
 * 1). main sets it before InOut_Init; without it the port stays closed. */
void InOut_SetBoardDescription(const char* path);

/* ------------------------------------------------------------------ microcontroller requests */

/* InOutIoctlCode: the control codes of the microcontroller driver. Arguments point to a 32-bit
 * integer unless stated. */
enum InOutIoctlCode {
  IOCTL_MCU_SET_CUR_SOURCE_ID = 20,                 /* source id */
  IOCTL_MCU_GET_CLOCK_TIME = 0x15f0b004,            /* out: seconds since 1970 (UTC) */
  IOCTL_MCU_GET_MCU_VERSION = 0x15f0c004,           /* out: version bytes as one 24-bit number */
  IOCTL_MCU_GET_CLOCK_TIME_2 = 0x15f0e004,          /* as IOCTL_MCU_GET_CLOCK_TIME */
  IOCTL_MCU_NOTHING = 0x15f0f004,
  IOCTL_MCU_GET_MAC_ADDR = 0x15f10004,              /* out: 6 bytes */
  IOCTL_MCU_GET_IMAGE_UPDATE_ADDR = 0x15f11004,     /* out: two 32-bit words */
  IOCTL_MCU_BACKLIGHT_ON = 0x15f23004,
  IOCTL_MCU_BACKLIGHT_OFF = 0x15f24004,
  IOCTL_MCU_SET_WAKEUP_ON_TIME = 0x15f2a004,        /* seconds */
  IOCTL_MCU_DISABLE_WAKEUP = 0x15f2b004,
  IOCTL_MCU_SET_CLOCK_TIME = 0x15f2c004,            /* seconds */
  IOCTL_MCU_SET_EPG_UPDATE_TIME = 0x15f2d004,       /* seconds */
  IOCTL_MCU_DISABLE_EPG_UPDATE = 0x15f2e004,
  IOCTL_MCU_GET_POWER_ON_DRIVE_STATUS = 0x15f2f004, /* out: power-on mode */
  IOCTL_MCU_SET_ES_DOWNLOAD_TIME = 0x15f31004,      /* seconds */
  IOCTL_MCU_DISABLE_ES_DOWNLOAD = 0x15f32004,
  IOCTL_MCU_GPIO_LINE14 = 0x15f33004,               /* value */
  IOCTL_MCU_SET_FREQ_LISTS_UPDATE_TIME = 0x15f35004,/* seconds */
  IOCTL_MCU_DISABLE_FREQ_LISTS_UPDATE = 0x15f36004,
  IOCTL_MCU_SET_BS_LOGO_UPDATE_TIME = 0x15f37004,   /* seconds */
  IOCTL_MCU_DISABLE_BS_LOGO_UPDATE = 0x15f38004,
  IOCTL_MCU_SET_POWER_ON_MODE = 0x15f39004,         /* mode */
  IOCTL_MCU_GET_POWER_ON_MODE = 0x15f3a004,         /* out: mode */
  IOCTL_MCU_SET_KEY_LOCK = 0x15f3b004,              /* lock */
  IOCTL_MCU_SET_CS_LOGO_UPDATE_TIME = 0x15f3c004,   /* seconds */
  IOCTL_MCU_DISABLE_CS_LOGO_UPDATE = 0x15f3d004,
  IOCTL_MCU_DISCARD_INPUT = 0x15f3e004,
  IOCTL_MCU_SET_POWER_STATE = 0x15f3f004,           /* 0 stand-by, 2 on after false power-off, 3 false power-off */
  IOCTL_MCU_SET_SW_UPDATE_STATE = 0x15f40004,       /* 1 normal, 2 service mode */
  IOCTL_MCU_GPIO_LINE36 = 0x15f41004,               /* value */
  IOCTL_MCU_SET_MAC_ADDR = 0x15f42004,              /* 6 bytes */
  IOCTL_MCU_SET_MCU_RESET = 0x15f43004,
  IOCTL_MCU_SET_POWER_OFF = 0x25f01004,
  IOCTL_MCU_MUTE_ON = 0x25f02004,
  IOCTL_MCU_MUTE_OFF = 0x25f03004,
  IOCTL_MCU_GPIO_LINE41 = 0x25f04004,               /* value: 1 entering stand-by, 0 leaving it */
  IOCTL_MCU_WATCHDOG_RESET = 0x25f05004,
  IOCTL_MCU_SET_AUTO_RESET = 0x25f06004,
  IOCTL_MCU_SET_PRO_ACTIVE = 0x25f08004,
  IOCTL_MCU_SET_CLOCK_TIME_2 = 0x25f0a004,          /* as IOCTL_MCU_SET_CLOCK_TIME */
  IOCTL_MCU_SET_MUTE = 0x25f30004,                  /* flag */
  IOCTL_MCU_SET_WATCHDOG_ENABLE = 0x25f34004        /* factory watchdog flag * 256 + 20; 0 before power-off */
};

/* Microcontroller date record (8 bytes): year - 2000, -, month, day, -, hour, minute, second. */
typedef struct MCUSysDate {
  uint8_t bytes[8];
} MCUSysDate;

/* Seconds since 1970 of a date record, taken as UTC. */
long MCUSysDateConvertToUTC(const MCUSysDate* date);

/* Sends the source switching code of a source id; also reached as control code 20. Returns 0. */
int MCUSetCurSourceID(int source_id);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_INOUT_H */
