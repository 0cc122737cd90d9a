/* Factory settings of the application (the parts other modules call). */
#ifndef TVSHELL_APP_FACTORY_H
#define TVSHELL_APP_FACTORY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The factory aging mode (1 on): copied to *out; 0, or -1 for a null pointer. */
int APP_FAC_GetAgingMode(uint8_t* out);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_FACTORY_H */
