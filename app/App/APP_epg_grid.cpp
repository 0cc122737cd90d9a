// The programme guide's grid services over the page store: row headings and grid cells, tuning a
// service from the guide, the network type.
#include "APP_epg_grid.h"

#include <cstdio>
#include <cstring>

#include "APP_channel.h"
#include "APP_input.h"
#include "APP_language.h"
#include "APP_logo.h"
#include "app_trace.h"
#include "corv_aribsat.h"
#include "corv_ttk_chan.h"

namespace {

constexpr size_t kNameRoom = sizeof(EPG_SerInfo::service_name) - 1;  // 29 bytes and the NUL
constexpr int kHeadingLogoType = 2;

// Both heading and cell lookups pass through this test first, so a negative index or one equal to
// the channel count is refused before a service list is read.
bool InList(int index) { return index >= 0 && index < EPG_GetChannelCount(); }

// The name into the heading: at most 29 bytes, NUL-terminated.
void PutName(EPG_SerInfo* info, const char* name, size_t length) {
  // A null name is stored as an empty heading rather than reported as an error.
  if (!name) length = 0;
  if (length > kNameRoom) length = kNameRoom;
  if (length) std::memcpy(info->service_name, name, length);
  info->service_name[length] = 0;
  // The length is measured again after the copy, so a NUL inside the name shortens the recorded
  // length too.
  info->service_name_len = static_cast<uint8_t>(std::strlen(reinterpret_cast<const char*>(info->service_name)));
}

// The converted text of broadcast name bytes (the conversion's own buffer, EUC-JP), cut to what
// the heading holds on a whole character.
void PutConverted(EPG_SerInfo* info, const uint8_t* bytes, unsigned length) {
  const char* text = App_lang_converter(bytes, length, 1);
  const size_t size = text ? std::strlen(text) : 0;
  size_t end = 0;
  while (end < size) {
    const uint8_t c = static_cast<uint8_t>(text[end]);
    // EUC-JP takes one byte below 0x80, three after the lead byte 0x8F and two otherwise. With
    // room for 29 bytes, a text of fifteen two-byte characters stops at 28, since a further step
    // would reach 30. A character cut off at the end of the text is dropped the same way.
    const size_t step = c < 0x80 ? 1 : c == 0x8F ? 3 : 2;
    if (end + step > kNameRoom || end + step > size) break;
    end += step;
  }
  PutName(info, text, end);
  info->name_kind = 1;
}

}  // namespace

extern "C" {

int EPG_GetSerInfoByIndex(int serviceIdx, EPG_SerInfo* info) {
  if (!info) return -1;
  // Cleared before the index check, so an out-of-range index returns -1 together with a blank
  // heading.
  std::memset(info, 0, sizeof *info);
  if (!InList(serviceIdx)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  const int network = pageEPG.network_type;
  if (network == 0) {
    const ServiceListInfo& s = pageEPG.air_service_list[serviceIdx];
    info->service_id = s.service_id;
    uint32_t number = 0;
    info->three_digit_num = Corv_Ttk_Chan_Get_3DigitNumByServiceID(s.service_id, &number) == 0 ? number : 0;
    const unsigned length = s.servicenamelen < sizeof s.service_name ? s.servicenamelen : sizeof s.service_name;
    PutConverted(info, s.service_name, length);
  } else {
    const AribSatService& s = pageEPG.bscs_service_list[serviceIdx];
    info->service_id = s.serviceid;
    info->three_digit_num = s.serviceid;
    // The extra zero byte keeps the copy terminated even when the name fills its whole field.
    uint8_t name[sizeof s.servicename + 1] = {};
    const size_t length = s.servicenamelen < sizeof s.servicename ? s.servicenamelen : sizeof s.servicename;
    std::memcpy(name, s.servicename, length);
    // Only names flagged as coming from the SDT are converted. The others are copied byte for byte
    // and marked as kind 2 instead of 1.
    if (s.valid & ARIB_SAT_FROM_SDT) {
      PutConverted(info, name, static_cast<unsigned>(length));
    } else {
      PutName(info, reinterpret_cast<const char*>(name), length);
      info->name_kind = 2;
      std::printf("APP_CHAN_NAME_CREATED!\n");
    }
  }
  // Needs the service id set by either branch above.
  info->remote_key = static_cast<uint32_t>(APP_Chan_GetChanRCByServiceID(network, info->service_id));
  int height = 0, width = 0;
  if (APP_Logo_GetImageInfo(APP_Input_GetInputSrcID(0), static_cast<int>(info->service_id), info->logo_data, &height,
                            &width, info->logo_palette, kHeadingLogoType) == 0) {
    // A missing logo does not fail the heading: image, palette and size are zeroed and the call
    // still returns 0.
    std::memset(info->logo_data, 0, sizeof info->logo_data);
    std::memset(info->logo_palette, 0, sizeof info->logo_palette);
    height = width = 0;
  }
  info->logo_height = static_cast<uint32_t>(height);
  info->logo_width = static_cast<uint32_t>(width);
  return 0;
}

// Counts eventIdx from the row's first shown event. With shown_start_idx 3 and five shown events,
// 0 to 4 read slots 3 to 7, while 5 returns -2. Other failures return -1.
int EPG_Get_APEvt_BysIdxAndeIdx(int serviceIdx, int eventIdx, APEvt* event, int* booked, int* noInfo) {
  if (!event) return -1;
  if (!InList(serviceIdx)) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  const int row = ap_epg_get_idxofpage_by_idxofList(serviceIdx);
  if (row < 0 || row >= EPG_PAGE_ROWS) {
    APP_TRACE(1, "Value is out of range!!!\n");
    return -1;
  }
  if (eventIdx < 0) return -1;
  if (eventIdx >= pageEPG.shown_event_num[row]) return -2;
  const int index = pageEPG.shown_start_idx[row] + eventIdx;
  if (pageEPG.shown_start_idx[row] < 0 || index >= EPG_ROW_EVENTS || index >= pageEPG.event_num[row]) return -1;
  std::memcpy(event, &pageEPG.events[row][index], sizeof *event);
  EPG_EventBInfo info;
  std::memset(&info, 0, sizeof info);
  // The copied event is the page's own entry, but both flags come from the converted information,
  // which for a shared event describes the referenced one.
  ap_epg_get_eventinfo_byidx(row, index, &info);
  if (booked) *booked = info.is_booked;
  if (noInfo) *noInfo = info.is_empty;
  return 0;
}

int APP_EPG_TuneServiceByID(int serviceId) {
  // Outside network type 0 the service id itself serves as the three-digit number, as in the
  // headings.
  if (pageEPG.network_type != 0) {
    APP_Chan_ThreeNumberTune(serviceId);
    return 0;
  }
  TTK_ChanStruct chan;
  std::memset(&chan, 0, sizeof chan);
  if (Corv_Ttk_Chan_Get_ChanByServiceID(0, static_cast<uint32_t>(serviceId), &chan) == 0) APP_Chan_TuneChan(0, &chan);
  return 0;
}

// Asks the toolkit for the network, which is independent of the type stored in the open page.
int APP_EPG_GetNetworkType(void) {
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  return static_cast<int>(network);
}

}  // extern "C"
