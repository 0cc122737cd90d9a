// Fuzz target: the download notifications over any announcement record, status and burn state
// (over the download tests' fakes). Input: byte 0 the power-on mode, byte 1 the download status,
// byte 2 the mail kind, byte 3 how the collected image and its device look, then the announcement
// record's bytes (zero-padded); its first three schedule starts also serve as the clock and the
// repack period of the mail.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "APP_callback.h"
#include "callback_internal.h"
#include "corv_ttk_chan.h"
#include "download_fakes.h"
#include "poweron_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* quiet = freopen("/dev/null", "w", stdout);  // the assertion lines
  (void)quiet;
  if (size < 4) return 0;
  dlfake::Reset();
  TTK_SWDownloadInfo info;
  std::memset(&info, 0, sizeof info);
  std::memcpy(&info, data + 4, size - 4 < sizeof info ? size - 4 : sizeof info);

  dlfake::State& s = dlfake::S();
  s.power_on_mode = data[0] % 10;
  pwrfake::S().auto_download = data[0] >= 128 ? 0 : 1;
  pwrfake::S().now = info.schedules[0].start;
  s.freq_up_start = info.schedules[1].start;
  s.freq_up_end = info.schedules[2].start;
  s.held_download_time = info.schedules[3].start;
  s.firmware_version = std::to_string(info.new_version);
  s.software_size = info.total_size % 8192;
  if (data[3] & 1) s.buffer.assign(s.software_size, 0);
  dlfake::SetCollectedModules({s.software_size + ((data[3] & 2) ? 1u : 0u)});
  s.device = (data[3] & 4) ? "/dev/mtd" + std::to_string(data[3] >> 3) : "/dev/mtdblock0";

  APP_Arib_NotifyDownloadSchedule(&info);
  APP_Arib_NotifyDownloadStatus(data[1] == 0xFF ? 0xFFFFFFFFu : data[1]);
  APP_Arib_DownMailNotify(static_cast<int8_t>(data[2]));
  const TTK_SDTTResult sdtt{data[2] & 1 ? 4513u : 0u, 0, data[1], data[2]};
  APP_Arib_NotifySDTTResult(&sdtt);
  uint8_t answer = 0;
  APP_Arib_NotifyFreqListUpdate(&answer, data[1]);
  APP_Arib_NotifyFreqDownStatus(data[1] & 1);
  APP_Arib_NotifyBSCSLogoStatus(data[1] & 1, data[2] & 3);
  for (const APP_MailRecord& mail : s.mails)
    if (mail.length > sizeof mail.text) __builtin_trap();
  return 0;
}
