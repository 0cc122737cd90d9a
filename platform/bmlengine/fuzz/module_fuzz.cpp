// The stand-in engine's reading of carousel modules: module 0 (startup.bml, alone or in a
// multipart/mixed module) and module 1 (what it references), stored plainly or compressed, from the
// input. Input: a flag byte (bit 0 module 0 compressed, bit 1 module 1 compressed, bit 2 module 0
// multipart, bit 3 module 1 multipart), the size after decompression (16-bit), module 0's length
// (16-bit), module 0, then module 1.
#include <cstring>

#include "Utility.h"
#include "bmlengine.h"
#include "fake_porting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    MessageSetSink([](int, int, const char*, void*) {}, nullptr);
    bmlengine::SetModuleWaitMs(0);
    return true;
  }();
  (void)quiet;
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  const int32_t original = (data[1] << 8) | data[2];
  const size_t first = static_cast<size_t>((data[3] << 8) | data[4]);
  if (first > size - 5) return 0;
  bmlfake::Reset();
  bmlengine::ClearLines();
  const uint8_t* m0 = data + 5;
  const uint8_t* m1 = m0 + first;
  const size_t second = size - 5 - first;
  for (int m = 0; m < 2; m++) {
    bmlfake::FakeModule f;
    f.stored.assign(m == 0 ? m0 : m1, (m == 0 ? m0 : m1) + (m == 0 ? first : second));
    f.compression = (flags >> m) & 1;
    f.original = f.compression ? original : static_cast<int32_t>(f.stored.size());
    f.type = (flags >> (2 + m)) & 1 ? 2 : 1;
    bmlfake::g_carousel[{0x40, m}] = f;
  }
  uint8_t context[SLIM_DTV_CONTEXT_BYTES];
  const int32_t block[SLIM_DTV_STATUS_WORDS] = {};
  BrowseWin_Initialize(context, block);
  SlimDtvEvent e{};
  e.fBody[0] = SLIM_DTV_EVENT_SERVICECHANGED;
  e.fBody[4] = 0x40;
  bmlfake::g_events.push_back(e);
  int32_t scratch = 0, record[3] = {};
  BrowseWin_Progress(context, &scratch, record);
  if (!bmlfake::g_requests.empty()) __builtin_trap();  // every request is closed
  return 0;
}
