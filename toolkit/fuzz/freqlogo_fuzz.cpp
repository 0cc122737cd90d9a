// Fuzz target: whatever an analysed SDTT, a downloaded frequency-list module, a stored list or a
// logo module holds, the frequency-list and logo downloads read only inside it and keep the
// download records within their room. The first byte chooses: 0 a frequency-list announcement,
// 1 a logo announcement, 2 a downloaded frequency-list module, 3 a stored list, 4 a logo module;
// the rest is the data.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corv_ttk_chan.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "ttk_freqlogo_fakes.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"
#include "tvtest/fuzz_scratch.h"

namespace {

// A recorded download keeps its DII time-out within the caps of its kind. The records start
// cleared; one the run left cleared holds no time-out and is not decoded.
void CheckRecords() {
  static const TTK_DownloadRecord cleared{};
  const uint32_t caps[] = {600, 1200, 1200};
  for (int kind = 0; kind < 3; kind++) {
    const TTK_DownloadRecord& r = sysInfo.UserPref.download[1 + kind];
    if (std::memcmp(&r, &cleared, sizeof r) != 0 && flfake::Dii(r) > caps[kind]) std::abort();
  }
}

// A downloaded module of the frequency-list record with the given data.
void Download(int kind, const uint8_t* data, size_t size) {
  TTK_DownloadRecord& r = sysInfo.UserPref.download[1 + kind];
  std::memset(&r, 0, sizeof r);
  flfake::SeedModule(r, 0, 0x57, 1, static_cast<uint32_t>(size));
  flfake::Allocate(kind, {std::vector<uint8_t>(data, data + size)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stored lists go to a scratch root on a memory file system (each save syncs its file).
  static const std::string& root = tvtest::FuzzScratch("ttk-freqlogo", true);
  (void)root;
  if (size < 1) return 0;
  static plat::JumpingClock clock;  // the update's waits pass at once
  plat::SetClock(&clock);
  flfake::Reset();
  flfake::World& w = flfake::W();
  w.areas = {23, 24, 0x3F};
  w.own_area = 23;
  w.reports = {{0, 1}};
  w.services = {flfake::Service(0x7FE1, 0x7FE1, (23 << 10) | 1, 20, 11)};
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  TTK_SDTTResult info{};
  info.word1 = static_cast<uint32_t>(length);
  info.maker_id = 0xFF;
  switch (data[0] % 5) {
    case 0:
      w.analysis.assign(body, body + length);
      info.model_id = 0xF8;
      TTK_Freq_NotifySDTT(&info, 0xFF);
      break;
    case 1:
      w.analysis.assign(body, body + length);
      info.model_id = length && (body[0] & 1) ? 0xFC : 0xFE;
      TTK_BSCSLogo_NotifySDTT(&info);
      break;
    case 2:
      Download(0, body, length);
      TTK_Freq_CompatibilityAnalize(&sysInfo.UserPref.download[1]);
      break;
    case 3: {
      AribFrequencyList list{};
      const size_t n = length < sizeof list ? length : sizeof list;
      std::memcpy(&list, body, n);
      if (Corv_Base_SaveFrequencyList(&list, 23) == 0) {
        AribFrequencyListIndex index{};
        index.area_num = 1;
        index.area_code[0] = 23;
        Corv_Base_SaveFrequencyListInex(&index);
        uint8_t overdue = 0;
        Corv_Ttk_Freq_Check(&overdue);
        static TTK_FreqUpInfo schedule;
        Corv_Ttk_Freq_GetSchedule(&schedule);
      }
      break;
    }
    default:
      Download(2, body, length);
      TTK_BSCSLogo_CompatibilityAnalize(&sysInfo.UserPref.download[3], 2);
      break;
  }
  CheckRecords();
  flfake::Remove();
  plat::SetClock(nullptr);
  return 0;
}
