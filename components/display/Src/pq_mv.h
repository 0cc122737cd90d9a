// Motion level control: watches the chip's film-cadence and motion detector (page 23, with counters
// on pages 1, 5, 30, 33, 37 and the 32-entry table of page 26) and retunes it cycle by cycle. Each
// cycle captures the detector registers, measures change, detail, dominance and APL oscillation,
// decides a motion level (1..6) and a second motion level (0..5) in up to eight stages, and writes
// the results; switching a function off schedules the restore of the registers it changed, which
// the next cycle performs even while paused.
//
// The parameter block of the current source comes from the attribute database as a big-endian
// byte image of at least 81 words (kdPQMVSetSource); a shorter one is refused. No lock: callers
// hold the display lock.
#pragma once

#include <stdint.h>

const uint32_t kMVParamWords = 81;

// The state record, 504 bytes, cleared by kdPQMVInit.
struct MVLevel3 {
  uint32_t A[3];   // values of page 0 registers 45, 83, 84
  uint32_t B[3];   // page 23 registers 70, 71 and the page 0 register 45 bits
  uint8_t H;       // page 26 register 35
  uint8_t pad[3];
  uint32_t C;      // still switch of page 26 registers 36, 37
  uint32_t M2;     // second motion level 0..5
  uint8_t table[32];  // page 26 registers 0..31
  uint32_t F;      // bit 7 of page 33 register 40
  uint32_t M;      // motion level 1..6
  uint32_t Mprev;  // M of the previous run of the level stage
  uint32_t G;      // page 37 registers 17, 18
};

struct MVOutput {
  uint32_t filmLevel;        // attribute 2
  uint32_t switch4;          // noise reduction at its top level
  uint32_t switch5;          // MPEG noise reduction at its top level
  uint32_t signal;
  uint32_t unused4;
  uint32_t channel;
  uint32_t unused6;
  uint32_t restoreTable;     // pending restores, done by the next cycle
  uint32_t restoreSnapshot;
  uint32_t restoreReadBack;
  uint8_t R[78];             // register capture
  uint8_t pad[6];
  uint32_t stat[14];         // statistics, words 31..44 (stat[w - 31])
  uint32_t snap[31];         // register snapshot, words 45..75 (snap[w - 45])
  uint8_t tableCopy[32];     // page 26 registers 0..31 when switch 4 went on
  uint32_t meterSum;         // word 84
  uint32_t unused85;
  uint32_t L[8];             // level-1 results
  uint32_t level2;
  MVLevel3 l3;
  uint8_t staging[40];
};
static_assert(sizeof(MVOutput) == 504, "the motion control's state record is 504 bytes");

// Statistic words by number.
enum : uint32_t {
  MV_APL = 31,
  MV_CHANGE = 32,
  MV_STAT36 = 36,
  MV_STAT37 = 37,
  MV_STAT39 = 39,
  MV_DETAIL = 41,
  MV_DOMINANCE = 42,
  MV_SCALED_DETAIL = 43,
  MV_STAT44 = 44,
};

// The parameter block of a new source: its big-endian image (null: none, the cycles stop), the
// signal and channel codes. Takes the register snapshot and the read-back values either way.
// Returns 1, or 0 for an image shorter than 81 words (refused with a log line; the cycles stop).
uint32_t kdPQMVSetSource(const uint8_t* block, uint32_t length, uint32_t signal, uint32_t channel);

const MVOutput& kdPQMVState();
// The decoded parameter block, null while none is set.
const uint32_t* kdPQMVParams();
// Back to the state the library loads with (state record, switches, history, filters); tests.
void kdPQMVReset();

// The decision stages and the final writes (pq_mv_levels.cpp).
void mvLevel3Control(const uint32_t* block, MVOutput* out, uint8_t filmDetection);
void mvLevelFinalControl(const uint32_t* block, MVOutput* out, uint8_t filmDetection);
void mvLevel3Reset();
