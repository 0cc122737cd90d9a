/* The media mode's input: the main window switched to source 601 while the media screens are in
 * use, and back to the source it had. */
#ifndef TVSHELL_APP_SIMPLEMEDIA_H
#define TVSHELL_APP_SIMPLEMEDIA_H

#ifdef __cplusplus
extern "C" {
#endif

/* Remembers the main window's source, switches it to 601 and pauses the toolkit's background
 * services; 0. */
int APP_SimpleMedia_Enter(void);
/* Removes the window's still image and its still-image type, resumes the background services and
 * switches back to the remembered source (900, which the switch refuses, before any enter); 0. */
int APP_SimpleMedia_Exit(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_SIMPLEMEDIA_H */
