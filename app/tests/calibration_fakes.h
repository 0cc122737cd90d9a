// Recording fakes of what the calibration module calls outside the factory store: the display
// layer's white balance, value ranges, ADC calibration, spread spectrum, typed parameters and
// set-default operations, and the application's picture, sound and input-source calls. Every call
// is appended to factory_test::Calls() as "name arguments", so one list shows the order of display
// calls and store events. The typed parameters keep what was set, so a get reads it back.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "VDL.h"
#include "VDLVideo.h"

namespace calibfake {

struct Display {
  int32_t video_group = 1;       // VDL_Ext_GetVideoGrpID(0)
  bool digital = false;          // APP_Win_IsDTV(0)
  bool hdmi = false;             // APP_Win_IsHDMI(0)
  VDL_RESULT get_result = VDL_OK;  // VDL_EXT_GetParameter and WB_GetValue
  VDL_RESULT set_result = VDL_OK;  // VDL_EXT_SetParameter
  int32_t colour_temp = 2;       // APP_Video_GetColorTemp
  int32_t wb[6] = {0, 0, 0, 0, 0, 0};
  VDLCalib measured = {};        // what VideoExt_GetADCCalib reads after the tune
  // Typed parameters as set: key (id, first word, second word) -> the record.
  std::map<std::vector<int64_t>, VDLParam> params;
  // Picture-mode records whose bytes outside the named fields were not all zero.
  int dirty_pm_records = 0;
};

Display& State();
void Reset();
// The default entry the fake display layer gives for an ADC calibration type.
VDLCalib DefaultCalib(uint32_t type);

}  // namespace calibfake
