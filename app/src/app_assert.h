// The application's failed-check line: printed, never aborting; the caller then returns its error.
#pragma once

#include <cstdio>

#define APP_ASSERT_PRINT(expr_text) APP_ASSERT_PRINT_IN(__func__, expr_text)
// The same line naming another routine (a check made on a caller's behalf).
#define APP_ASSERT_PRINT_IN(routine, expr_text)                                                             \
  std::printf("\n\033[0;34;41m ASSERT corv_failed, File:%s Line:%d Routine:%s, %s failed !!!!ABORT!!!! \033[0m \n", \
              __FILE__, __LINE__, routine, expr_text)
