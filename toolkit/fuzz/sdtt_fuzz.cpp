// Fuzz target of the SDTT walk: the input is taken as the base library's analysis of an SDTT and
// handed to the software announcement as this set's own (so it is walked to its end, on the
// terrestrial source with engineering services listed). Every read must stay inside the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_sdtt_layer_fakes.h"
#include "ttk_section_internal.h"

namespace {

std::vector<uint8_t> g_input;

int Started(uint32_t, uint32_t, uint32_t) { return 1; }
int Stopped() { return 1; }
uint32_t Idle() { return 0; }
int32_t Length() { return static_cast<int32_t>(g_input.size()); }
void* Analyze(void* buffer, int32_t size) {
  if (!buffer || g_input.empty() || static_cast<int32_t>(g_input.size()) > size) return nullptr;
  std::memcpy(buffer, g_input.data(), g_input.size());
  return buffer;
}
int Done() { return 0; }
const ttk::SdttCalls kInput = {Started, Stopped, Idle, Length, Analyze, Done, Done};

void Setup() {
  // The shared fakes' stand-ins (the display layer, the satellite database, data broadcasting) come
  // before the core's own, as in the test programs.
  ttkfake::Reset();
  ttk::SetSdttCalls(&kInput);
  sysInfo.CurSrcID = 113;
  ServiceListInfo s{};
  s.service_type = 0xA4;
  for (uint16_t id : {0xFFF2, 0xFFF0, 0xFFF1}) {
    s.service_id = id;
    ttksdtt::Pend().service_list.push_back(s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size < sizeof(SdttDldAnaTable)) return 0;
  g_input.assign(data, data + (size > 4094 ? 4094 : size));
  gDldMakerIdentity = TTK_DldMakerIdentity{data[0], data[1]};
  TTK_SDTTResult info{};
  info.word1 = static_cast<uint32_t>(g_input.size());
  info.maker_id = data[0];
  info.model_id = data[1];
  TTK_Data_NotifySDTT(&info, data[0]);
  TTK_DLTsInfo ts{};
  TTK_SW_ChooseDownloadTS(AribDateTime{2026, 12, 16, 0, 3, 0, 0}, &ts);
  return 0;
}
