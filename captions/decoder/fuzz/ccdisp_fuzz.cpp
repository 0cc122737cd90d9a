// Fuzz target of the caption display walk: the input is one presented unit group as the display
// thread reads it from the pool (records of statement bodies, DRCS and bitmaps), drawn by the real
// renderer on a small OSD plane of the simulated board. The first byte picks the caption type (bit
// 0) and management or statement data (bit 1); management data with one language (format 10,
// roll-up when bit 2 is set) is in force. The group lives in a buffer of its own size, so the
// sanitizers see any read past it. Waits (TIME, the renderer's settle and scroll steps) pass at
// once on a clock that jumps to each deadline. The caption palette, the same for every input, is
// written to the board by the first input only: its 772 register writes were 40% of a run. The
// reports of the decoder, the renderer and the engine (the log and standard output, some 800 bytes
// a run) are not what is under test and go nowhere.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "aribcc.h"
#include "aribcc_internal.h"
#include "cc_internal.h"
#include "corv_base_cc.h"
#include "platform/clock.h"
#include "quiet_neighbours.h"
#include "Utility.h"
#include "tvtest/graphics_chips.h"

namespace {

// Management data: one language "jpn" (tag 0, automatic display, format 10, roll-up as asked).
void InForce(uint32_t type, bool rollup) {
  const uint8_t management[] = {0x00, 0x01, 0x00, 0x6A, 0x70, 0x6E, static_cast<uint8_t>(0xA0 | (rollup ? 1 : 0)),
                                0x00, 0x00, 0x00};
  const CCDataGroupHeader header = {0, 0, 0, 0, sizeof management};
  const uint8_t* loop = nullptr;
  uint32_t loop_length = 0;
  _CCDec_Arib_DecodeManagement(type, &header, management, sizeof management, &loop, &loop_length);
}

bool Start() {
  // Never destroyed: the renderer's threads wait on it up to the process's end.
  static plat::JumpingClock* clock = new plat::JumpingClock;
  plat::SetClock(clock);
  if (!tvtest::StartGraphicsBoard(tvtest::kTarq).empty()) return false;
  CcQuietSetup();
  ACGSetAribPaletteOnce(1);
  if (!std::freopen("/dev/null", "w", stdout)) return false;
  MessageSetSink([](int, int, const char*, void*) {}, nullptr);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size < 1) return 0;
  const uint32_t type = data[0] & 1;
  const bool management = data[0] & 2;
  InForce(type, data[0] & 4);
  CCManagementRecord record;
  CCDec_Arib_GetManagement(type, &record);
  const std::vector<uint8_t> group(data + 1, data + size);
  // The renderer started and stopped around each input, so its scroll and sound threads end with it.
  CC_Arib_text_init(9, 0, 0, 320, 180);
  CcDispReset(type);
  CcDispParseUnitGroup(type, management ? &record : nullptr, group.data(), static_cast<uint32_t>(group.size()));
  CC_Arib_text_stop();
  return 0;
}
