// Fuzz target: the report callback's reading of the two records it walks, the emergency warning
// (report 11) and the parental rating (report 38), over the callback's recording fakes. Byte 0 bit 0
// chooses the report; bytes 1-2 the receiver's area code, 3-4 its wide-area code (byte 5 bit 0: the
// area belongs to a wide-area group), 6 the user's age limit; the rest fills the record from its
// start. The warning must raise its message at most 53 times; the rating must be read at most once per
// entry the record has room for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "APP_callback.h"
#include "callback_fakes.h"

namespace {

size_t Count(const char* prefix) {
  size_t n = 0;
  for (const std::string& c : cbfake::Calls()) n += c.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  cbfake::Reset();
  cbfake::State& given = cbfake::Given();
  given.service_id = 0x400;
  given.area_code = static_cast<uint16_t>(data[1] << 8 | data[2]);
  given.wide_area_code = static_cast<uint16_t>(data[3] << 8 | data[4]);
  given.wide_area_result = (data[5] & 1) ? 0 : -1;
  given.age_limit = data[6];
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  std::memcpy(&param, data + 7, std::min(size - 7, sizeof param));
  const bool warning = (data[0] & 1) == 0;
  APP_SYS_CallbackFunction(warning ? 11 : 38, &param);
  if (warning) {
    if (given.raised[6] + given.lowered[6] > TTK_EWS_AREA_CODES) __builtin_trap();
  } else {
    const size_t entries = sizeof param.ParentalControl.rating / sizeof param.ParentalControl.rating[0];
    if (Count("APP_SYS_SaveCurEventParentCtl") > entries) __builtin_trap();
  }
  return 0;
}
