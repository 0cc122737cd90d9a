/* The programme guide's grid services: the row heading of a service (name in EUC, three-digit
 * number, remote key, logo), a page event with its booked and empty flags, tuning a service from
 * the guide and the network type. Main thread only, over the page store (APP_epg.h). */
#ifndef TVSHELL_APP_EPG_GRID_H
#define TVSHELL_APP_EPG_GRID_H

#include <stdint.h>

#include "APP_epg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One service heading of the guide. */
typedef struct EPG_SerInfo {
  uint32_t service_id;
  uint32_t three_digit_num; /* the service id on BS and CS; 0 when unknown */
  uint32_t remote_key;
  uint8_t logo_data[4096]; /* 8-bit palette indices, row after row */
  uint8_t logo_palette[1024];
  uint32_t logo_height; /* 0 without logo */
  uint32_t logo_width;
  uint8_t service_name[30]; /* NUL-terminated */
  uint8_t service_name_len;
  uint8_t name_kind; /* 1 converted from the broadcast name (EUC-JP), 2 made by the set (as it is) */
} EPG_SerInfo;

/* The heading of the service at the list index: 0 filled; -1 for a missing output or an index
 * outside the list. */
int EPG_GetSerInfoByIndex(int serviceIdx, EPG_SerInfo* info);
/* The row's shown event `eventIdx` of the service at the list index, with its booked and empty
 * flags (each optional): 0 filled; -2 beyond the shown events; -1 otherwise. */
int EPG_Get_APEvt_BysIdxAndeIdx(int serviceIdx, int eventIdx, APEvt* event, int* booked, int* noInfo);
/* Tunes the service: by three-digit number on BS and CS, by its channel record on terrestrial
 * (nothing when the record is not found). 0. */
int APP_EPG_TuneServiceByID(int serviceId);
/* The toolkit's network type: 0 terrestrial, 1 BS, 2 CS. */
int APP_EPG_GetNetworkType(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_EPG_GRID_H */
