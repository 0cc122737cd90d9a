/*
 * Script number type of the UI engine: a signed 32-bit integer.
 *
 * Included at the end of Lua's luaconf.h (see lua51.cmake). Numerals are decimal integers, or
 * hexadecimal unsigned integers after 0x; arithmetic wraps modulo 2^32; division truncates toward
 * zero and the remainder takes the sign of the dividend; numbers print as decimal integers.
 * Division or modulo by zero raises a script error (the interpreter checks luai_divzero before
 * dividing); INT_MIN / -1 wraps to INT_MIN and INT_MIN % -1 is 0.
 * Power: repeated multiplication with wrap-around; a negative exponent gives the truncated value of
 * 1 / a^|b| (1 for a = 1, +1 or -1 for a = -1, otherwise 0, and 0 for a = 0).
 */
#ifndef LUA_INT32_H
#define LUA_INT32_H

#include <limits.h>

#undef LUA_NUMBER_DOUBLE
#undef LUA_NUMBER
#define LUA_NUMBER int

#undef LUAI_UACNUMBER
#define LUAI_UACNUMBER int

#undef LUA_NUMBER_SCAN
#define LUA_NUMBER_SCAN "%d"
#undef LUA_NUMBER_FMT
#define LUA_NUMBER_FMT "%d"
#undef lua_number2str
#define lua_number2str(s, n) sprintf((s), LUA_NUMBER_FMT, (int)(n))
#undef LUAI_MAXNUMBER2STR
#define LUAI_MAXNUMBER2STR 16

int luai_i32_str2number(const char *s, char **endptr);
#undef lua_str2number
#define lua_str2number(s, p) luai_i32_str2number((s), (p))

static inline int luai_i32_wrap(unsigned int u) { return (int)u; }

static inline int luai_i32_div(int a, int b) {
  if (b == 0) return 0; /* never reached: the interpreter raises an error first */
  if (b == -1) return luai_i32_wrap(0u - (unsigned int)a);
  return a / b;
}

static inline int luai_i32_mod(int a, int b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

static inline int luai_i32_pow(int a, int b) {
  unsigned int result = 1u, base = (unsigned int)a;
  if (b < 0) {
    if (a == 1) return 1;
    if (a == -1) return (b & 1) ? -1 : 1;
    return 0;
  }
  while (b > 0) {
    if (b & 1) result *= base;
    base *= base;
    b >>= 1;
  }
  return luai_i32_wrap(result);
}

#undef luai_numadd
#undef luai_numsub
#undef luai_nummul
#undef luai_numdiv
#undef luai_nummod
#undef luai_numpow
#undef luai_numunm
#undef luai_numeq
#undef luai_numlt
#undef luai_numle
#undef luai_numisnan
#define luai_numadd(a, b) luai_i32_wrap((unsigned int)(a) + (unsigned int)(b))
#define luai_numsub(a, b) luai_i32_wrap((unsigned int)(a) - (unsigned int)(b))
#define luai_nummul(a, b) luai_i32_wrap((unsigned int)(a) * (unsigned int)(b))
#define luai_numdiv(a, b) luai_i32_div((a), (b))
#define luai_nummod(a, b) luai_i32_mod((a), (b))
#define luai_numpow(a, b) luai_i32_pow((a), (b))
#define luai_numunm(a) luai_i32_wrap(0u - (unsigned int)(a))
#define luai_numeq(a, b) ((a) == (b))
#define luai_numlt(a, b) ((a) < (b))
#define luai_numle(a, b) ((a) <= (b))
#define luai_numisnan(a) 0

/* true when an arithmetic event divides by zero */
#define luai_divzero(tm, c) (((tm) == TM_DIV || (tm) == TM_MOD) && (c) == 0)

#undef lua_number2int
#undef lua_number2integer
#define lua_number2int(i, d) ((i) = (int)(d))
#define lua_number2integer(i, d) ((i) = (lua_Integer)(d))

#endif
