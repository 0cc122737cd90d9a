/*
 * Broadcast text to EUC-JP: event names, service names, mails and notices arrive in the ARIB 8-unit
 * character coding (code sets designated into G0-G3 and invoked into GL and GR); the UI draws
 * EUC-JP. The converter is a small state machine whose code-set state lasts between calls: a caller
 * that converts an independent text passes reset 1, which starts from the default state (G0 kanji,
 * G1 alphanumeric, G2 hiragana, G3 katakana; GL = G0, GR = G2).
 *
 * The output is EUC-JP two-byte codes, an ASCII space for SP and a newline for APR, zero-terminated,
 * at most APP_LANG_BUFFER_SIZE bytes with the terminator (a longer text is cut at a whole character).
 * Control functions are skipped with their parameter bytes. A character of an unknown code set or an
 * unknown escape sequence gives an empty text ("illegal 8 unit code!!" in the log); a character or
 * sequence cut short by the end of the input ends the text before it.
 *
 * Both entry points run under one mutex and may be called from any thread. App_lang_converter's
 * result is one of five shared buffers, used in turn: it stays valid until four more calls of it, so
 * callers copy it promptly.
 */
#ifndef TVSHELL_APP_LANGUAGE_H
#define TVSHELL_APP_LANGUAGE_H

#ifdef __cplusplus
extern "C" {
#endif

#define APP_LANG_BUFFER_SIZE 5120

/* The converted text in the next of the five result buffers; null for a null input. */
char* App_lang_converter(const unsigned char* lang_data, unsigned int length, int reset);

/* Converts into `ret_data`, which holds APP_LANG_BUFFER_SIZE bytes and comes cleared; returns the
 * length of the text written there (no terminator is written), 0 for a null input or output. */
int App_lang_converter_with_return_buff(const unsigned char* lang_data, unsigned int length, char* ret_data,
                                        int reset);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_LANGUAGE_H */
