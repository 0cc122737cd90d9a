/* Numeral reading for the 32-bit integer number type (see lua_int32.h). */
#include <ctype.h>
#include <stddef.h>

/* Reads an optional sign and decimal or hexadecimal digits, wrapping modulo 2^32 in unsigned
   arithmetic: 4294967295 and 0xFFFFFFFF both give -1. */
int luai_i32_str2number(const char *s, char **endptr) {
  const char *p = s;
  unsigned int value = 0;
  int negative = 0;
  int digits = 0;
  while (isspace((unsigned char)*p)) p++;
  if (*p == '-' || *p == '+') {
    negative = (*p == '-');
    p++;
  }
  /* The prefix counts only with a hex digit after it; "0xg" reads as 0 and stops at the x. */
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2])) {
    p += 2;
    while (isxdigit((unsigned char)*p)) {
      int c = (unsigned char)*p;
      int d = isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10);
      value = value * 16u + (unsigned int)d;
      p++;
      digits++;
    }
  } else {
    while (isdigit((unsigned char)*p)) {
      value = value * 10u + (unsigned int)(*p - '0');
      p++;
      digits++;
    }
  }
  /* Without digits the end pointer returns to the very start, before any spaces or sign. */
  if (digits == 0) {
    if (endptr) *endptr = (char *)s;
    return 0;
  }
  if (endptr) *endptr = (char *)p;
  if (negative) value = 0u - value;
  return (int)value;
}
