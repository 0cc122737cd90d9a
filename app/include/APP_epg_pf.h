/*
 * The present and following events the channel banner shows, read from the toolkit's
 * present/following copy (Corv_Ttk_Arib_GetEitpf for terrestrial, Corv_Ttk_Arib_GetBSCSEitpf for BS
 * and CS) and its two event headers (the EPG engine's EpgEvent layout, corv_epg.h).
 *
 * APP_BANNER_GetEventInfo fills, for the present header and then the following one, a banner event
 * record from the event-information item and a banner text record from the short-event item. The
 * walk over the copied items is bounded by the storage: an item that would lie past its end is not
 * read, and an item size of 4097 or more counts as 0.
 *
 * info_data_pf, the application's pair of present/following headers, is written by the banner read and
 * by ap_epg_set_pfinfo under one lock; readers take a copy with ap_epg_get_pfinfo. Callable from any
 * thread (the UI thread and the toolkit's callback thread).
 */
#ifndef TVSHELL_APP_EPG_PF_H
#define TVSHELL_APP_EPG_PF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the storage a present/following copy is made into. */
#define APP_EPG_PF_STORAGE_SIZE 8200u
/* An item block of this size or more is taken as empty. */
#define APP_EPG_PF_ITEM_SIZE_LIMIT 4097u

/* One kind's pair of an EpgEvent header: how many items, and their byte size. */
typedef struct EpgItemCount {
  uint8_t data_num;
  uint8_t reserved[3];
  uint32_t data_size;
} EpgItemCount;

/* The 120-byte event header of the EPG engine, kinds in the engine's order. */
typedef struct EpgEvent {
  uint16_t ts_id;
  uint16_t service_id;
  uint32_t total_size;
  EpgItemCount event_info;
  EpgItemCount short_event;
  EpgItemCount extended_event;
  EpgItemCount series;
  EpgItemCount event_group;
  EpgItemCount component_group;
  EpgItemCount content;
  EpgItemCount video_component;
  EpgItemCount audio_component;
  EpgItemCount reserved9;
  EpgItemCount reserved10;
  EpgItemCount data_content;
  EpgItemCount mme_data_content;
  EpgItemCount parental_rating;
} EpgEvent;

/* The banner's event record: the event-information item's first twelve bytes. */
typedef struct APP_BannerEvent {
  uint16_t service_id;
  uint16_t event_id;
  uint8_t start_time[5]; /* MJD (broadcast order), then BCD hour, minute, second; Japan time */
  uint8_t duration[3];   /* BCD hour, minute, second; all 0xFF: undefined */
} APP_BannerEvent;

/* The banner's text record: the short-event item (ARIB 8-unit coded bytes). */
#define APP_BANNER_NAME_SIZE 96
#define APP_BANNER_TEXT_SIZE 192
typedef struct APP_BannerText {
  uint8_t name_length;
  uint8_t name[APP_BANNER_NAME_SIZE];
  uint8_t text_length;
  uint8_t text[APP_BANNER_TEXT_SIZE];
} APP_BannerText;

/* The application's pair of present/following headers (present first). */
extern EpgEvent info_data_pf[2];

/* Fills events[0..1] and texts[0..1] (cleared first) with the present/following data of a service
 * (network 0 terrestrial, 1 BS, 2 CS; another network fetches nothing and gives 0 with no entries);
 * *count becomes the number of event records filled. 0; the getter's or the header read's non-zero
 * result; -1 for a null count, events or texts. */
int APP_BANNER_GetEventInfo(uint16_t service_id, uint16_t ts_id, APP_BannerEvent events[2], APP_BannerText texts[2],
                            uint32_t network, uint32_t* count);

/* Replaces info_data_pf with the pair (nothing for null). */
void ap_epg_set_pfinfo(const EpgEvent* pair);
/* Copies info_data_pf into the pair (nothing for null). */
void ap_epg_get_pfinfo(EpgEvent* pair);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_EPG_PF_H */
