// The two-state debounce of the picture algorithms, and the VLPF fix: the latter reads the filter's
// settings when the mode changes and leaves the chip alone (nothing in the set asks it to act).
#include <stdint.h>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "pq_algorithms.h"
#include "pq_bbd.h"

void StableStateMachine(uint8_t* r, uint8_t set, uint8_t clear, uint8_t setThreshold, uint8_t setReload,
                        uint8_t clearThreshold, uint8_t clearReload) {
  if (r[0] == 0) {
    if (set) {
      if (r[1] < setThreshold) {
        r[1]++;
      } else {
        r[0] = 1;
        r[2] = clearReload;
      }
    } else if (r[1] < setReload) {
      r[1] = 0;
    } else {
      r[1]--;
    }
    return;
  }
  if (clear) {
    if (r[2] < clearThreshold) {
      r[2]++;
    } else {
      r[0] = 0;
      r[1] = setReload;
    }
  } else if (r[2] < clearReload) {
    r[2] = 0;
  } else {
    r[2]--;
  }
}

namespace {
// The filter's settings at the last mode change; read by nothing else.
struct {
  uint16_t first, second;
  uint8_t control;
  uint8_t nibble;
  uint32_t position;
} s_vlpf;
}  // namespace

void kdVLPFFixInit() {
  kdSetVyroLogicalPage(33);
  s_vlpf.first = uint16_t(kdReadIndexPort(205) << 8 | kdReadIndexPort(206));
  s_vlpf.second = uint16_t(kdReadIndexPort(207) << 8 | kdReadIndexPort(208));
  s_vlpf.control = uint8_t(kdReadIndexPort(209) | 0x40);
  kdSetVyroLogicalPage(23);
  const uint8_t r63 = kdReadIndexPort(63);
  s_vlpf.nibble = (r63 & 0x10) ? (r63 & 0x0F) : 0;
  kdSetVyroLogicalPage(0);
  s_vlpf.position = uint32_t(kdReadReg(10)) * 16 + (kdReadReg(9) >> 4);
}

void kdVLPFFixCheck() { (void)kdGetTickCount(); }
