// The run-time library of the display side (libhyxrt).
#pragma once

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_containers.h"
#include "hyxrt/hyx_display.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "hyxrt/hyx_result.h"
