// Fuzz target: palette files.
#include <cstddef>
#include <cstdint>

#include "pelo/display.h"

// Reads the input as a palette, checks the record count against the table and the input size, then
// looks up colours through a Palette made from the entries and requires entries past the count to
// be zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peloxx::PaletteEntry entries[peloxx::Palette::kColors];
  const unsigned int records =
      peloxx::ReadPaletteFile(data, static_cast<unsigned int>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), entries);
  if (records > peloxx::Palette::kColors || records > size / 4) __builtin_trap();
  peloxx::PELOObjPtr<peloxx::IPalette> palette(new peloxx::Palette(entries));
  volatile unsigned int sum = 0;
  // Runs past 255, where the cast wraps: 256 looks up 0 and 299 looks up 43.
  for (unsigned int i = 0; i < 300; i++) {
    const unsigned char index = static_cast<unsigned char>(i);
    sum += palette->GetColorRed(index) + palette->GetColorGreen(index) + palette->GetColorBlue(index) +
           palette->GetColorBlending(index);
  }
  for (unsigned int i = records; i < peloxx::Palette::kColors; i++)
    if (entries[i].red || entries[i].green || entries[i].blue || entries[i].blending) __builtin_trap();
  (void)sum;
  return 0;
}
