/* The caption service: the user's caption (type 1) and superimposed-text (type 0) choices applied
 * to the toolkit's caption decoder, and the caption planes shown or hidden beside the OSD. Main
 * thread only. Decoder settings are 1 on, 0 off; languages are positions in the programme's list
 * (0 the first announced language, 1 the second). */
#ifndef TVSHELL_APP_CC_H
#define TVSHELL_APP_CC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Applies the stored settings (languages, then decoders) and hides the planes. */
void APP_CC_Init(void);

int APP_CC_GetCCDecoder(void);
int APP_CC_GetSDDecoder(void);
/* 0 started or stopped (or nothing to do outside a digital source), -1 the decoder refused. */
int APP_CC_SetCCDecoder(int on);
int APP_CC_SetSDDecoder(int on);

int APP_CC_GetCCLanguage(void);
int APP_CC_GetSDLanguage(void);
/* 0, or -1 when the decoder gives no language list. */
int APP_CC_SetCCLanguage(int language);
int APP_CC_SetSDLanguage(int language);

/* 1 when the decoder announces a language list of the type. */
int APP_CC_IfHasCCLanguage(void);
int APP_CC_IfHasSDLanguage(void);
/* 1 when the current programme carries captions or superimposed text that can be shown. */
int APP_CC_DoesCurEventHaveCC(void);

/* Shows the planes (OSD off first) when a wanted kind has something to show. */
int APP_CC_ShowEnable(void);
/* Hides the planes when shown and refreshes the OSD. */
int APP_CC_ShowDisable(void);
/* 1 while the planes are shown. */
int APP_CC_GetShowStatus(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_CC_H */
