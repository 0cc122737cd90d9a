// Broadcast time conversion: the 5-byte MJD/BCD times and 3-byte BCD durations of the broadcast
// tables into date-time records, through the base library's converters.
#include "ttk_internal.h"
#include "ttk_section_internal.h"

extern "C" {

TTK_Result Corv_Ttk_Time_MJD_JTCtoSysDateTime(const uint8_t* mjd_time, AribDateTime* t) {
  if (!mjd_time || !t) {
    TTK_ASSERT_REPORT(mjd_time && t);
    return TTK_ERR_NULL;
  }
  // The toolkit's record has the base library's fields in the same order.
  AribDateTime converted{};
  Corv_Ttk_Time_MJD_JTCtoDateTime(mjd_time, &converted);
  *t = converted;
  return TTK_OK;
}

TTK_Result Corv_Ttk_Time_DurationtoDateTime(const uint8_t* duration, AribDateTime* t) {
  if (!duration || !t) {
    TTK_ASSERT_REPORT(duration && t);
    return TTK_ERR_NULL;
  }
  Corv_Base_TotDurationtoDateTime(duration, t);
  return TTK_OK;
}

}  // extern "C"
