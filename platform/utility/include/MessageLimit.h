/*
 * Rate-limited log lines, for what malformed input can repeat at will.
 *
 * Setting a sink (MessageSetSink) starts every limit afresh, so a test that reads the log sees
 * each kind's first line.
 */
#ifndef TV_MESSAGE_LIMIT_H
#define TV_MESSAGE_LIMIT_H

#include <stdint.h>

#include "Utility.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lines about malformed input are rate-limited, so that a flood of bad sections or frames cannot
 * fill the log: each kind of line (one record, static at its call site) goes out at most once a
 * second, and the next one that goes out tells how many were held back meanwhile. */
typedef struct MessageLimit {
  uint64_t nextMs;     /* monotonic time from which the next line may go out */
  uint32_t held;       /* lines held back since the last one went out */
  uint32_t generation; /* records of an older generation start afresh */
} MessageLimit;
/* 1 when a line of this kind goes out now (*held: the lines held back before it), 0 when it is
 * held back. Thread-safe. */
int MessageLimitPass(MessageLimit* limit, uint32_t* held);
/* Adds "(N more held back) " to the line being built; nothing for 0. */
void MessageHeld(uint32_t held);

/* MSG_TRACE_SEP for a kind of line that malformed input can repeat at will. */
#define MSG_TRACE_LIMITED_SEP(module, level, sep, ...)                                        \
  do {                                                                                        \
    static MessageLimit msg_limit_;                                                           \
    uint32_t msg_held_ = 0;                                                                   \
    if (MessageEnabled((module), (level)) && MessageLimitPass(&msg_limit_, &msg_held_)) {     \
      MessageModule(module);                                                                  \
      MessageLevelInfo(level);                                                                \
      Message("file:%s [%d] func:%s" sep, __FILE__, __LINE__, __func__);                      \
      MessageHeld(msg_held_);                                                                 \
      Message(__VA_ARGS__);                                                                   \
      MessageFlush();                                                                         \
    }                                                                                         \
  } while (0)
#define MSG_TRACE_LIMITED(module, level, ...) MSG_TRACE_LIMITED_SEP(module, level, "  ", __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
