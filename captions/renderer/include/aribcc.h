/*
 * libcaptiondraw: the caption renderer. Draws ARIB captions and superimposed text on an OSD plane
 * through the graphics engine (Corv_Ozmo_*) and plays the built-in sounds through the A/V core's
 * clip player (Corv_Streamhub_*). Both are taken by name from the program that loads the library:
 * tvshell links the engine and the A/V core, the tests link libozmo and a clip player of their own.
 * Until a program brings the clip player, sound requests fail with a line and nothing else changes.
 *
 * Caption types. Every operation that draws takes the caption type first: 1 the caption, 0 the
 * superimposed text. Each type has its own text state (colours, sizes, position, window); a type
 * of 2 or more prints an error and changes nothing.
 *
 * Calling order.
 *   1. CC_Arib_text_init once, from the caption start-up, before anything else.
 *   2. Per caption, from that type's display thread: CC_Arib_text_swf (screen format), then
 *      CC_Arib_window_set_uposition / CC_Arib_window_set_usize (window), then text and controls:
 *      CC_Arib_text_switch_control with the designations and invocations, CC_Arib_text_draw_text
 *      with runs of character bytes, the attribute controls, CC_Arib_text_show to present.
 *      Nothing is drawn before a screen (SWF) and a window (SDF) exist.
 *   3. CC_Arib_Show_Enable from the application's caption switch, on any thread.
 *   4. CC_Arib_text_stop at the end: it ends the library's threads and frees what it holds, so a
 *      later CC_Arib_text_init starts afresh.
 *
 * Threads. Each caption type is driven by its own display thread; the two display threads may call
 * at the same time. The library keeps one lock over both text states, the graphics layer and the
 * scroll thread's hand-over, so calls for the two types never interleave inside an operation. The
 * library runs two threads of its own: a short-lived horizontal scroll thread per scrolled caption
 * (started by CC_Arib_text_show in scroll modes 1 and 2, cancelled by a new scroll or a clear
 * screen) and the built-in sound stop thread (started by the first CC_Arib_text_pra).
 *
 * Diagnostics go to standard output as text; error lines begin "ERROR Func:<name>   ". No operation
 * reports a failure to its caller except where a result is documented.
 *
 * Time: every wait (the 100 ms plane settle of a screen change, the 15 ms roll-up steps, the scroll
 * steps, the sound wait) runs on the platform clock (platform/clock.h), so tests drive it by hand.
 */
#ifndef TV_ARIBCC_H
#define TV_ARIBCC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Colour word: alpha in bits 31-24 (255 opaque, 128 half transparent, 0 transparent), then blue,
 * green, red in bits 23-0. Colour arguments come as four bytes red, green, blue, alpha. */
typedef uint32_t CaptionColour;

/* 0 while captions are hidden (CC_Arib_Show_Enable(0)); drawing operations then return at once. */
extern volatile uint8_t gIs_CCShow_Enable;
/* Set to 1 to stop a running horizontal scroll. */
extern volatile uint8_t gis_hscroll_cancel;

/* ---------------------------------------------------------------- start-up and end */

/* Resets both text states, initialises the graphics layer on the plane (id 8-11, position and
 * size in physical pixels; both caption types share it) and prints the library banner. */
void CC_Arib_text_init(int plane, int start_x, int start_y, int plane_width, int plane_height);
/* Ends the library: cancels and joins a running scroll, stops a sound that plays and the sound
 * stop thread, frees the DRCS patterns, the windows, the plane and the drawing context. Calls on
 * other threads must have ended. Idempotent. */
void CC_Arib_text_stop(void);
/* A run of calls by this thread under one hold of the library's lock: from CC_Arib_text_hold to
 * the matching CC_Arib_text_release the calls of other threads wait, and the graphics engine is
 * taken once for all the run draws instead of once a drawing operation. The library's own waits
 * (settle, roll-up and scroll steps, a scroll's cancel) give the hold up while they wait, as they
 * do every hold; the caller must not wait inside the run for another thread that calls the
 * library. Runs nest. */
void CC_Arib_text_hold(void);
void CC_Arib_text_release(void);
/* 1 shows captions (recreating the screens), 0 hides them. The result of the last screen
 * creation: 0, or -1. Any thread. */
int CC_Arib_Show_Enable(int enable);

/* ---------------------------------------------------------------- screen, window and state */

/* SWF: 0 960 x 540 horizontal, 1 960 x 540 vertical, 2 720 x 480 horizontal, 3 720 x 480
 * vertical. A new size recreates the type's screen. */
void CC_Arib_text_swf(int type, int format);
/* SDP in screen pixels; 1. Coordinates outside the screen become 0 (with an error line). */
int CC_Arib_window_set_uposition(int type, int x, int y);
/* SDF in screen pixels, clamped to the screen. A new size recreates the window. */
void CC_Arib_window_set_usize(int type, int width, int height);
/* Roll-up mode of the caption (type 1). */
void CC_Arib_window_rollup(int mode);
/* Designations of G0-G3 (four code-set numbers: 1 Kanji, 2 alphanumeric, 3 hiragana, 4 katakana,
 * 5-8 mosaic A-D, 9-11 proportional alphanumeric, hiragana, katakana, 12 JIS X 0201 katakana,
 * 13 DRCS-0, 14-28 DRCS-1 to DRCS-15, 29 macro, 30 and 31 JIS compatible Kanji planes 1 and 2,
 * 32 additional symbols) and invocations (two bytes: the G-set index invoked into GR, then the one
 * invoked into GL; 4 means none). */
void CC_Arib_text_switch_control(int type, const uint8_t* designations, const uint8_t* invocations);
/* SCR: mode 0 fixed, 1 horizontal scroll, 2 horizontal scroll with roll-out, 3 roll-up, 4 roll-up
 * with roll-out; speed. */
void CC_Arib_text_scr(int type, int mode, int speed);
void CC_Arib_text_svs(int type, int dots);  /* line spacing */
void CC_Arib_text_shs(int type, int dots);  /* character spacing */
void CC_Arib_text_ssm(int type, int dots);  /* character size in dots */
/* Character size 0 normal, 1 small, 2 middle, 3 double height, 4 double width, 5 double size;
 * larger values are refused with a line. */
void CC_Arib_text_set_size(int type, int size);
void CC_Arib_text_under_line(int type, int on);
void CC_Arib_text_flc(int type, int on);
void CC_Arib_text_rpc(int type, int count);  /* 0: to the end of the line */
void CC_Arib_text_hlc(int type, int bottom, int right, int top, int left);
void CC_Arib_text_pol(int type, int polarity);
/* which: 0 foreground, 1 half-tone foreground, 2 background, 3 half-tone background. */
void CC_Arib_text_set_txtcolor(int type, int which, int red, int green, int blue, int alpha);
void CC_Arib_text_orn(int type, int kind, int red, int green, int blue, int alpha);
void CC_Arib_text_rcs(int type, int red, int green, int blue, int alpha);

/* ---------------------------------------------------------------- text and presentation */

/* kind: 1 APB, 2 APF, 3 APD, 4 APU, 5 PAPF, 6 APR, 7 APS, 8 ACPS (0 nothing). */
void CC_Arib_text_position_control(int type, int kind, int count, int count2, int x, int y);
/* Converts and draws `length` graphic character bytes by the current designations. 1. */
int CC_Arib_text_draw_text(int type, const uint8_t* bytes, int length);
/* 0 a space, 1 a delete (filled box) at the active position. */
void CC_Arib_text_special(int type, int kind);
void CC_Arib_text_show(int type);
void CC_Arib_text_clearscreen(int type);

/* ---------------------------------------------------------------- DRCS */

/* Stores (or replaces) a pattern: group 1 management data, 2 statement data; kind 1 one-byte
 * (code byte 1 0x41-0x4F names DRCS-1 to DRCS-15), 2 two-byte (DRCS-0); depth in bits per dot (1
 * or 2); width and height at most 36; `pattern` holds ceil(width x height x depth / 8) bytes, dots
 * packed most significant first, rows back to back. Anything else is refused with a line. Each
 * group holds at most CC_ARIB_DRCS_PER_GROUP patterns; a new pattern beyond that is refused. */
#define CC_ARIB_DRCS_PER_GROUP 1024
void CC_Arib_text_drcs_entry(int type, int group, int kind, int code1, int code2, int depth, int width, int height,
                             const uint8_t* pattern);
/* 0 both groups, 1 the management-data group, 2 the statement-data group. */
void CC_Arib_text_clear_drcs(int type, int which);

/* ---------------------------------------------------------------- bitmaps and sounds */

/* A bitmap data unit: its bytes as the caption decoder received them and their count. The bytes:
 * x and y (signed 16-bit, big-endian), the number n of flashing colours, n flashing colour indexes,
 * then the PNG stream up to the end of the unit. Nothing past `length` is read. */
typedef struct CC_Arib_bitmap {
  const uint8_t* data;
  uint32_t length;
} CC_Arib_bitmap;
/* Draws into the window of the caption type, presented with that type's text. 0 after a decode,
 * -1 when the record or the picture was refused or the type has no window yet. */
int CC_Arib_text_draw_bitmap(int type, const CC_Arib_bitmap* bitmap);
/* PRA: plays built-in sound 0-13 ("./roms/<n + 1>-12.aifc"). May wait up to 3 s for the previous
 * sound. Any display thread. */
void CC_Arib_text_pra(int number);

/* 1 when the caption window and the superimposed-text window overlap. */
int is_ccsd_overlap(void);

#ifdef __cplusplus
}
#endif

#endif /* TV_ARIBCC_H */
