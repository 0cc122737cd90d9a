// The service headings and the count of services on the current network.
#include "DAppEPGSerlist.h"

#include <algorithm>
#include <cstdio>

#include "DAppEPGCtrlInfo.h"
#include "app_neighbours.h"
#include "corv_ttk_chan.h"
#include "pelo/image.h"

namespace {

// The only event this data set handles. OnEvent answers 0 to other codes and leaves the heading
// count as it was.
constexpr unsigned int kRecount = 0xF00000E0u;
// The toolkit's lists are read into room for 100 records (9200 bytes of terrestrial records).
constexpr uint32_t kListRoom = 100;

constexpr uint32_t kNetworkTerrestrial = 0, kNetworkBS = 1, kNetworkCS = 2;

// A heading's picture: 57 x 26 pixels of 32 bits, fully transparent.
peloxx::IImage* NewLogo() {
  // The buffer is 57 x 26 x 4 = 5928 zero bytes. Being static, it still exists after the function
  // returns.
  static const unsigned char kClear[DAppEPGSerlist::kLogoWidth * DAppEPGSerlist::kLogoHeight * 4] = {};
  return peloxx::peloCreateImage(peloxx::ColorMode32, DAppEPGSerlist::kLogoWidth, DAppEPGSerlist::kLogoHeight, kClear,
                                 nullptr, 0, 0);
}

bool IsProvisional(uint32_t serviceType) { return serviceType >= 0xA1 && serviceType <= 0xA3; }

}  // namespace

DAppEPGSerlist::DAppEPGSerlist(peloxx::IDataSlot* slot) : Listening(kPositions, slot) {
  for (int i = 0; i < kPositions; ++i) {
    logos_[i] = NewLogo();
    // A failed picture is only logged and its position stays null, so GetImage and LogoAt can
    // answer null even for a heading that shows.
    if (!logos_[i])
      std::printf("[%s]:[%d]:[%s]EEEEEEEE    peloCreateImage fail, a case should not happen!\n",
                  "CorvaneARIB/src/DAppEPGOther", __LINE__, "DAppEPGSerlist");
  }
}

DAppEPGSerlist::~DAppEPGSerlist() = default;  // the pictures go before the data set's storage

int DAppEPGSerlist::GetItemCount() { return shown_; }

peloxx::IImage* DAppEPGSerlist::GetImage(int item, int field) {
  // The limit is shown_, not kPositions, so a hidden heading has no picture here although LogoAt
  // still hands it out for painting.
  if (field != kSerLogo || item < 0 || item >= shown_) return nullptr;
  return LogoAt(item);
}

peloxx::IImage* DAppEPGSerlist::LogoAt(int position) const {
  return position >= 0 && position < kPositions ? static_cast<peloxx::IImage*>(logos_[position]) : nullptr;
}

int DAppEPGSerlist::OnEvent(unsigned int event, int*) {
  if (event != kRecount) return 0;
  Recount();
  return 1;
}

void DAppEPGSerlist::Recount() {
  int services = GetServiceCount();
  // Errors (-1, -2) and an empty network all count as six, so the guide keeps its headings when
  // the toolkit cannot tell. With 4 services and 6 a page 4 headings show; with 20 services and 8
  // a page the limit of 6 positions applies.
  if (services <= 0) services = 6;
  int perPage = 6;
  Read_EPG_SerHourNum_Show(nullptr, &perPage);
  // The scripts may set any page size: the headings never pass the positions this set has.
  shown_ = std::max(0, std::min({services, perPage, static_cast<int>(kPositions)}));
}

int DAppEPGSerlist::GetServiceCount() {
  uint32_t network = 0;
  Corv_Ttk_SYS_Get_Arib_Network(&network);
  TTK_ChanStruct channel{};
  if (Corv_Ttk_Chan_GetCurrentChan(0, &channel) != 0) return -1;
  // A channel with one of these types cannot select a list, so the input source's default channel
  // replaces it. The type comparisons below then use that channel's serviceType.
  if (IsProvisional(channel.serviceType) &&
      Corv_Ttk_Chan_GetDefaultChannel(static_cast<uint32_t>(APP_Input_GetInputSrcID(0)), 255, &channel) != 0)
    return -1;

  if (network == kNetworkBS) {
    if (channel.serviceType != 1 && channel.serviceType != 0xC0 && channel.serviceType != 2) return -1;
    AribSatService list[kListRoom];
    // Going in, count is the room in records; coming back, it is the number of services. The
    // request already names the service type, so nothing is filtered afterwards.
    uint32_t count = kListRoom;
    Corv_Ttk_Chan_Get_SatServices(1, channel.serviceType, list, &count);
    return count > kListRoom ? -2 : static_cast<int>(count);
  }
  if (network == kNetworkCS) {
    AribSatService list[kListRoom];
    uint32_t count = kListRoom;
    uint32_t path = 0;
    if (Corv_Ttk_SYS_GetCurrentCSPath(&path) != 0) return -1;
    const uint32_t result = Corv_Ttk_Chan_Get_SatServices(2, 0xEE, list, &count);
    if (count >= kListRoom) return -2;
    if (result != 0) return -1;
    // The satellite list covers both CS networks, so only the services of the current path are
    // counted. With path 1 and network ids 7, 7, 6 the answer is 2.
    const uint16_t wanted = path != 0 ? 7 : 6;
    return static_cast<int>(std::count_if(list, list + count, [&](const AribSatService& s) { return s.orignetid == wanted; }));
  }
  if (network == kNetworkTerrestrial) {
    ServiceListInfo list[kListRoom];
    uint32_t count = 0;
    // Unlike the satellite call, this one takes the room in bytes. The list holds mixed service
    // types, hence the filter on the channel's own type below.
    Corv_Ttk_Chan_GetServiceList_Arib(list, sizeof list, &count);
    if (count > kListRoom) return -2;
    return static_cast<int>(std::count_if(list, list + count, [&](const ServiceListInfo& s) {
      return s.service_type == channel.serviceType && s.rate_type != 1;
    }));
  }
  return 0;
}
