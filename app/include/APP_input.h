/* Input sources of the windows: the source table the source menu and keys walk, switching a window's
 * source, and the predicates on the kind of source a window shows. */
#ifndef TVSHELL_APP_INPUT_H
#define TVSHELL_APP_INPUT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the source table: 13 rows {name, source id, enabled}; rows 3 and 4 are the two CS paths
 * (both 155). The enabled flags come from the board description's section Source, or in hotel mode
 * from the hotel source-lock word (a set bit locks its source; bit 3 locks both CS rows). */
#define APP_INPUT_SOURCE_ROWS 13
typedef struct InputSourceEnable {
  const char* name;  /* "ATV", "DTV", "BS", "CS1", "CS2", "AV", "S-VIDEO", "D-SUB1", "D-SUB2", "PC", "HDMI1".. */
  int32_t source_id;
  int32_t enabled; /* 0 or 1 */
} InputSourceEnable;
/* The table itself: the UI's source menu reads it and switches single rows (the S-video plug). It
 * belongs to the main thread, where the switches, the rebuild and the menu run. */
extern InputSourceEnable t_InputSourceEnable[APP_INPUT_SOURCE_ROWS];
/* The source menu's source-by-index list {111, 113, 154, 155, 301, 351, 401, 402, 451, 501, 502,
 * 503} (fixed). */
#define APP_INPUT_SOURCE_IDS 12
extern int32_t TVSourceList[APP_INPUT_SOURCE_IDS];
/* Rebuilds the enabled flags and the enabled-source count (kept with the factory store and read
 * with APP_FAC_GetSourceListsCount, APP_factory.h; the two CS rows count once). 0. */
int APP_FAC_InitSourceLists(void);
/* Rebuilds the table and copies 1 + the row of the first enabled row to *out (0 when no row is
 * enabled); 0, or -1 for a null pointer. */
int APP_FAC_GetFirstSourceIndex(int32_t* out);
/* The enabled flag of a row (0 for a row outside the table), and the hotel source locks' switch of
 * single rows (the count stays until the next rebuild); the setter gives -1 for a row outside. */
int APP_Input_IsSourceRowEnabled(int row);
int APP_Input_SetSourceRowEnable(int row, int enabled);

/* ---- the window's source */
/* The window's input source id as the toolkit keeps it (111 analog, 113 terrestrial digital,
 * 154 BS, 155 CS, 301 and above external inputs). */
int APP_Input_GetInputSrcID(int window);
/* The tuner source of a network type: 113 for 0 (terrestrial), 154 for 1 (BS), 155 for any other. */
int APP_Input_GetSourceIndexByNetType(int network);
/* The place of the main window's source in the fixed list {111, 113, 154, 155, 301, 351, 401, 402,
 * 451, 501, 502, 503}; 0 (analog) when the source is not there. */
int APP_Input_GetCurSourceIndex(void);
/* Switches the window's source; -1 for 900 and for the source already selected (CS 155 excepted,
 * its path may change) before anything is touched. A tuner source tunes its latest (or default)
 * channel and turns on its own demodulator: -1 when the switch fails or there is no channel, else 0.
 * The after-switch steps run whatever the switch gives. */
int APP_Input_SetSource(int window, int source_id);
/* APP_Input_SetSource(0, list[index]) of the fixed list above; 1 without switching for an index
 * outside 0 to 11. */
int APP_Input_SetSourceByIndex(int index);
/* Switches to the next / previous enabled row of the table from the window's current source,
 * wrapping round; the switch's result. With no other row enabled the search comes back to the
 * current row (a refused re-selection, -1); with no row enabled at all nothing is switched and
 * the result is -1. */
int APP_Input_SetNextSource(int window);
int APP_Input_SetLastSource(int window);
/* Stores the window's current source as the last TV source of the user settings. 0. */
int APP_Input_UpdateTVInput(int window);

/* ---- predicates on the window's current source id: 1 true, 0 false */
/* A TV source, analog or digital (110, 111, 113, 154, 155). */
int APP_Win_IsTV(int window);
/* A digital TV source (113, 154, 155). */
int APP_Win_IsDTV(int window);
/* Analog TV on the main window (110, 111). */
int APP_Win_IsATV(void);
/* Terrestrial digital TV (113). */
int APP_Win_IsISDB(int window);
/* BS (154) or CS (155). */
int APP_Win_IsBSCS(int window);
/* The toolkit's current CS path is CS1 (0). */
int APP_Win_IsCS1TV(void);
/* HDMI 501 to 504; PC 451 to 454; component 401 to 404; S-video 351 to 354; the toolkit's external
 * video inputs. */
int APP_Win_IsHDMI(int window);
int APP_Win_IsVGA(int window);
int APP_Win_IsHDTV(int window);
int APP_Win_IsSVideo(int window);
int APP_Win_IsAV(int window);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_INPUT_H */
