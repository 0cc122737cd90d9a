/* The set's own information: the network interface's hardware address. */
#ifndef TVSHELL_APP_INFORMATION_H
#define TVSHELL_APP_INFORMATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the hardware address of "eth0" and logs it. */
void APP_SYS_GetMACInfo(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_INFORMATION_H */
