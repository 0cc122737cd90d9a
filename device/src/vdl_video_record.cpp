// The range checks of the video settings records as they are read from their files.
#include "vdl_video_record.h"

#include <cinttypes>
#include <cstdio>

namespace vdl {

namespace {

// Widened to 64 bits so that one comparison serves all widths. is_signed counts only for two
// bytes; a four-byte 0xFFFFFFFF reads as -1 and so falls below a low of 0.
int64_t Read(const uint8_t* record, uint32_t at, const VideoField& f) {
  switch (f.width) {
    case 1:
      return record[at];
    case 2: {
      const uint16_t v = plat::LoadBe16(record + at);
      return f.is_signed ? int64_t(static_cast<int16_t>(v)) : int64_t(v);
    }
    default:
      return static_cast<int32_t>(plat::LoadBe32(record + at));
  }
}

// Highest byte first: -4 in a two-byte field is written as FF FC.
void Write(uint8_t* record, uint32_t at, const VideoField& f, int64_t v) {
  for (uint32_t i = 0; i < f.width; i++)
    record[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * (f.width - 1 - i)));
}

// The unset value is tried first because it may lie outside the range or the flag bits.
bool Allowed(const VideoField& f, int64_t v) {
  if (f.unset != kNoUnset && v == f.unset) return true;
  if (f.bits) return (static_cast<uint64_t>(v) & ~uint64_t(f.bits)) == 0;
  return v >= f.low && v <= f.high;
}

}  // namespace

void KeepVideoFieldsInRange(uint8_t* image, const uint8_t* live, const VideoChecks& checks) {
  bool have_defaults = false;
  for (size_t k = 0; k < checks.count; k++) {
    const VideoField& f = checks.fields[k];
    for (uint32_t i = 0; i < f.count; i++) {
      const uint32_t at = f.at + i * f.stride;
      const int64_t v = Read(image, at, f);
      if (Allowed(f, v)) continue;
      // The defaults overwrite the whole live record, so they are asked for once, and only when a
      // field fails.
      if (!have_defaults) {
        // The defaults are written into the record's storage, which the caller then replaces.
        if (checks.set_default) checks.set_default(0, 0, 0);
        have_defaults = true;
      }
      // Read after the defaults are in. A noise reduction of 300 becomes the 2 just written to
      // live; the fallback serves when that value is out of range too.
      int64_t taken = Read(live, at, f);
      if (!Allowed(f, taken)) taken = f.fallback;
      Write(image, at, f, taken);
      char name[48];
      if (f.count == 1) std::snprintf(name, sizeof name, "%s", f.name);
      else std::snprintf(name, sizeof name, "%s[%u]", f.name, static_cast<unsigned>(i));
      VDL_LOG(VDL_TRACE_DISPLAY, -1, checks.source, "%s: %s %" PRId64 " is out of range, %" PRId64 " taken\n",
              SettingsFile(checks.id), name, v, taken);
    }
  }
}

}  // namespace vdl
