// The channel list: rebuilt from the application's channel tables at each count, read row by row
// by the list's bindings, and the one-touch key, fine tuning and marks written back at once.
#include "DAppChannel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "APP_language.h"
#include "app_neighbours.h"
#include "channel_number.h"
#include "field_text.h"
#include "logo_picture.h"
#include "slot_access.h"
#include "ui_trace.h"

using peloapp::kSourceAnalog;
using peloapp::kSourceBS;
using peloapp::kSourceCS;
using peloapp::kSourceTerrestrial;

namespace {

// The list of the last rebuild, shared by every reader of the slot.
struct ChannelList {
  // The three arrays run in parallel: one row index gives a channel, its service id and its fine
  // tuning. Only entries below rows belong to the last rebuild.
  TTK_ChanStruct channels[DAppChannel::kItems];
  uint32_t serviceIds[DAppChannel::kItems];
  int fineTunes[DAppChannel::kItems];
  int rows = 0;
  int lastKey = 0;
  int lastServiceId = 0;
  char number[16];
};
// GetItemCount refills this, and the other methods read it as it stands, so a change in the
// channel tables shows only after the next count.
ChannelList g_list;

const char kSpace[] = " ";

// The list's service type as the screens number it.
int TypeOfService(uint32_t serviceType) {
  // A service type not listed here answers 0, as a cleared record with type 0 does.
  switch (serviceType) {
    case 2: return 1;
    case 192: return 2;
    case 161: return 3;
    case 162: return 4;
    case 163: return 5;
    default: return 0;
  }
}

// The channel type of the network the channel-setting screen has chosen.
uint32_t ChosenChannelType() {
  peloxx::IDataSlot* variable = peloapp::SlotOf("DataVariable");
  // Without the slot the selector is 0, so the analog list is chosen.
  const int selector = variable ? variable->GetInteger(0, 24) : 0;
  switch (selector) {
    case 0:
      std::printf("\n[Enter TV_AIR_ANALOG]");
      return TV_AIR_ANALOG;
    case 1: return TV_AIR_DIGITAL;
    case 2: return TV_BS_DIGITAL;
    case 3: return TV_CS_DIGITAL;
    case 4: {
      // Starts at -1 so that a network left unset ends in the default case and gives type 0.
      int network = -1;
      APP_Chan_GetCurrentSerType(&network);
      switch (network) {
        case 0: return TV_AIR_DIGITAL;
        case 1: return TV_BS_DIGITAL;
        case 2: return TV_CS_DIGITAL;
        default: return 0;
      }
    }
    default:
      std::printf("\n[Enter Default]");
      return TV_AIR_DIGITAL;
  }
}

// The name of a row as text of `encoding`, or null.
const char* RowName(int item, const TTK_ChanStruct& channel, peloxx::TextEncoding* encoding) {
  // The row index goes straight into the application's own service tables, so those must still be
  // in the order in which g_list was filled.
  if (channel.ChanType == TV_AIR_DIGITAL) {
    const ServiceListInfo& service = AirServiceList[item];
    *encoding = peloxx::TextEncoding(25);
    // The stored length is capped at the field's size, so a bad length cannot read past the name.
    return App_lang_converter(service.service_name, std::min<unsigned>(service.servicenamelen, sizeof service.service_name), 1);
  }
  if (channel.ChanType == TV_BS_DIGITAL || channel.ChanType == TV_CS_DIGITAL) {
    const AribSatService& service = CSBSserviceList[item];
    const unsigned length = std::min<unsigned>(service.servicenamelen, sizeof service.servicename);
    // This flag decides the path: a name with it set goes through the converter as encoding 25,
    // and one without it is copied as it is and marked encoding 0.
    if (service.valid & ARIB_SAT_FROM_SDT) {
      *encoding = peloxx::TextEncoding(25);
      return App_lang_converter(service.servicename, length, 1);
    }
    // A name the application made itself: plain text of at most the field's bytes.
    static char plain[sizeof service.servicename + 1];
    // The static buffer is overwritten by the next such name. Its extra byte leaves room for the
    // terminator when the name fills the whole field.
    std::memcpy(plain, service.servicename, length);
    plain[length] = '\0';
    *encoding = peloxx::TextEncoding(0);
    return plain;
  }
  // Analog rows end here: they get null, and the caller's encoding is left as it was.
  return nullptr;
}

}  // namespace

DAppChannel::DAppChannel(peloxx::IDataSlot* slot) : Listening(kItems, slot) {}

// Before the first GetItemCount rows is 0, so every item is refused.
bool DAppChannel::IsRow(int item) const { return item >= 0 && item < g_list.rows; }


int DAppChannel::GetItemCount() {
  // Clearing first keeps old channels out of the entries past the new count, which GetImage and
  // OnEvent can still reach because they check against kItems.
  std::memset(g_list.channels, 0, sizeof g_list.channels);
  std::memset(g_list.serviceIds, 0, sizeof g_list.serviceIds);
  std::memset(g_list.fineTunes, 0, sizeof g_list.fineTunes);
  const uint32_t type = ChosenChannelType();
  int count = kItems;
  // A result of 1 means no list, whatever count holds by then.
  if (APP_Chan_GetAll(static_cast<int>(type), g_list.channels, g_list.serviceIds, &count, 0) == 1) count = 0;
  // The tables hold at most one list's worth of rows: a larger count reads nothing past them.
  if (count < 0) count = 0;
  if (count > kItems) count = kItems;
  // Takes the channel array as input, so it must come after APP_Chan_GetAll has filled it.
  APP_Chan_GetAllFineTune(g_list.channels, g_list.fineTunes);
  g_list.rows = count;
  return count;
}

int DAppChannel::GetInteger(int item, int field) {
  if (!IsRow(item)) return 0;
  TTK_ChanStruct* record = &g_list.channels[item];
  unsigned char flag = 0;
  switch (field) {
    case kIsFavorite:
      return APP_Chan_GetFav(record, &flag);
    case kIsSkipped:
      return APP_Chan_GetSkip(record, &flag);
    case kIsLocked:
      return APP_Chan_GetLock(record, &flag);
    case kType:
      return TypeOfService(record->serviceType);
    case kPosition: {
      const uint32_t type = record->ChanType;
      if (type != TV_AIR_ANALOG && type != TV_AIR_DIGITAL && type != TV_BS_DIGITAL && type != TV_CS_DIGITAL) return -1;
      // A row without a key answers -1 instead of 0, while lastKey keeps the raw 0.
      const int key = APP_Chan_GetChanRC(record);
      g_list.lastKey = key;
      return key == 0 ? -1 : key;
    }
    case kFineTune:
      // Shifted by 10 so that the screen works from zero: a stored -10 reads as 0 and a stored 3
      // as 13. SetInteger takes the 10 off again.
      return g_list.fineTunes[item] + 10;
    case kIndex:
      // The number is stored in the base class as well as returned, and it counts from 1: item 0
      // gives 1.
      DChannel::SetInteger(item, kIndex, item + 1);
      return item + 1;
    case kSerLogo:
      return DChannel::GetInteger(item, kSerLogo);
    default:
      return 0;
  }
}

// Moves a channel to another key in two writes: 0 for its old key, then its own number for the new
// one. Moving from key 3 to key 5 writes 0 to 3 and the channel to 5.
void DAppChannel::MovePosition(int item, int key) {
  TTK_ChanStruct* record = &g_list.channels[item];
  const uint32_t type = record->ChanType;
  if (type == TV_CABLE_ANALOG) return;
  if (type == TV_AIR_ANALOG || type == TV_BS_DIGITAL || type == TV_CS_DIGITAL) {
    const int network = type == TV_AIR_ANALOG ? kSourceAnalog : type == TV_BS_DIGITAL ? 1 : 2;
    const int oldKey = APP_Chan_GetChanRC(record);
    g_list.lastKey = oldKey;
    // The old key is cleared before the new one is set. In the other order, choosing the key the
    // channel already has would erase it.
    APP_Chan_SetChanRCByChanNumber(network, oldKey, 0);
    g_list.lastServiceId = record->chan_3digit_num;
    APP_Chan_SetChanRCByChanNumber(network, key, record->chan_3digit_num);
  } else {
    // Terrestrial digital channels are filed under their service id, where the branch above uses
    // the three-digit number.
    const int oldKey = APP_Chan_GetChanRC(record);
    g_list.lastKey = oldKey;
    APP_Chan_SetChanRCByChanNumber(0, oldKey, 0);
    const int serviceId = APP_Chan_GetServiceIdByChan(record);
    g_list.lastServiceId = serviceId;
    APP_Chan_SetChanRCByChanNumber(0, key, serviceId);
  }
}

void DAppChannel::ResetKeyMap() {
  // The map is picked by the input now in use, not by the network the list shows. An input without
  // a map leaves before the save.
  switch (APP_Input_GetInputSrcID(0)) {
    case kSourceAnalog: APP_CFG_ResetATVDirectKeyMap(); break;
    case kSourceTerrestrial: APP_CFG_ResetISDBTDirectKeyMap(); break;
    case kSourceBS: APP_CFG_ResetBSDirectKeyMap(); break;
    case kSourceCS:
      if (APP_Win_IsCS1TV()) {
        APP_CFG_ResetCS1DirectKeyMap();
      } else {
        APP_CFG_ResetCS2DirectKeyMap();
      }
      break;
    default: return;
  }
  APP_CFG_SaveInfo();
}

void DAppChannel::SetInteger(int item, int field, int value) {
  // This check comes before every field, so even kReset and the two focus fields, which make no
  // use of the row, need an item inside the list.
  if (!IsRow(item)) return;
  TTK_ChanStruct* record = &g_list.channels[item];
  switch (field) {
    case kIsFavorite: APP_Chan_SetFav(record, static_cast<unsigned char>(value)); break;
    case kIsSkipped: APP_Chan_SetSkip(record, static_cast<unsigned char>(value)); break;
    case kIsLocked: APP_Chan_SetLock(record, static_cast<unsigned char>(value)); break;
    case kPosition:
      MovePosition(item, value);
      peloapp::Redraw("DataChannel");
      break;
    case kFineTune:
      // Undoes the shift of GetInteger: 13 from the screen is set as 3. The copy in
      // g_list.fineTunes stays as it was until the next GetItemCount.
      APP_Chan_ATVSetFineTune(record, value - 10);
      peloapp::Redraw("DataChannel");
      break;
    // Stored without a check, so OnEvent tests the range before it indexes with it.
    case kATVFocusItem: analogFocusRow_ = value; break;
    case kDTVFocusItem: digitalFocusRow_ = value; break;
    case kReset: ResetKeyMap(); break;
    default: break;
  }
}

const void* DAppChannel::GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  const char* text = kSpace;
  peloxx::TextEncoding textEncoding = peloxx::TextEncoding(25);
  // Outside analog and digital TV, or past the list, each field answers a single space.
  if ((APP_Win_IsATV() || APP_Win_IsDTV(0)) && IsRow(item)) {
    const TTK_ChanStruct& record = g_list.channels[item];
    if (field == kNumber) {
      // The number is written into one shared buffer, so the next number read replaces the text.
      peloapp::FormatChannelNumber(g_list.number, sizeof g_list.number, record, APP_Input_GetInputSrcID(0), 2);
      text = g_list.number;
    } else if (field == kName) {
      text = RowName(item, record, &textEncoding);
    }
  }
  return peloapp::AnswerText(text, static_cast<int>(textEncoding), bytes, encoding);
}

peloxx::IImage* DAppChannel::GetImage(int item, int field) {
  // Checked against the array and not against the row count, so an item past the list is looked up
  // with service id 0.
  if (item < 0 || item >= kItems || field != kSerLogo) return nullptr;
  // Nine bits are shared by all rows: items 1, 10 and 19 use bit 1, which then tells only how the
  // latest of them fared.
  const unsigned short bit = static_cast<unsigned short>(1u << (item % 9));
  peloxx::IImage* logo = peloapp::MakeLogoPicture(APP_Input_GetInputSrcID(0), static_cast<int>(g_list.serviceIds[item]), 2);
  if (!logo) {
    logoMask_ = static_cast<unsigned short>(logoMask_ & ~bit);
    return nullptr;
  }
  logoMask_ = static_cast<unsigned short>(logoMask_ | bit);
  logos_[item] = logo;
  return logo;
}

void DAppChannel::SetImage(int item, int field, peloxx::IImage* image) {
  if (item >= 0 && item < kItems && field == kSerLogo) logos_[item] = image;
}

int DAppChannel::OnEvent(unsigned int event, int* result) {
  // 1 tells the caller the event was handled, and 0 leaves it to others.
  switch (event) {
    case 12:
      Pelo_TuneNextChan();
      changedByKey_ = 1;
      UI_TRACE(1, "On tune NextChan\n");
      return 1;
    case 13:
      Pelo_TunePreChan();
      changedByKey_ = 1;
      UI_TRACE(1, "On tune PreChan\n");
      return 1;
    case 0xf000002f:
      if (result) *result = 1;
      return 1;
    case 0xf0000042:
      if (analogFocusRow_ >= 0 && analogFocusRow_ < kItems) APP_Chan_TuneChan(0, &g_list.channels[analogFocusRow_]);
      if (result) *result = 1;
      return 1;
    case 0xf0000049:
      if (digitalFocusRow_ >= 0 && digitalFocusRow_ < kItems) APP_Chan_TuneChan(0, &g_list.channels[digitalFocusRow_]);
      return 1;
    default:
      return 0;
  }
}
