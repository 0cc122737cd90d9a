// Fuzz target of the renderer's readers of outside bytes. The first byte picks one: even, a bitmap
// unit's PNG (its upper bits the number of flashing colours, taken from the front of the rest);
// odd, a run of caption text (the next six bytes the designations of G0-G3 and the G-sets in GR
// and GL, bit 1 vertical writing). The bytes live in a buffer of their own size, so the
// sanitizers see any read past them.
#include <cstdlib>
#include <vector>

#include "aribcc_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> body(data + 1, data + size);
  if (data[0] & 1) {
    if (body.size() < 6) return 0;
    static aribcc::CaptionTextState state;
    aribcc::ResetTextState(&state);
    for (int i = 0; i < 4; i++) state.g_sets[i] = body[size_t(i)] % 34;
    state.gr_set = body[4] % 5;
    state.gl_set = body[5] % 5;
    state.direction = (data[0] >> 1) & 1;
    std::vector<uint16_t> out(body.size());
    std::vector<uint8_t> sets(body.size());
    aribcc::ConvertAribText(&state, body.data() + 6, int(body.size() - 6), out.data(), sets.data(), int(out.size()));
    return 0;
  }
  const size_t flash_count = std::min<size_t>(data[0] >> 1, body.size());
  aribcc::DecodedPicture picture;
  OzmoPaletteEntry palette[256];
  int palette_count = 0;
  if (aribcc::DecodeCaptionPng(body.data() + flash_count, uint32_t(body.size() - flash_count), body.data(),
                               int(flash_count), &picture, palette, &palette_count))
    std::free(picture.pixels);
  return 0;
}
