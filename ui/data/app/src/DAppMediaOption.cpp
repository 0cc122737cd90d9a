// The Ethernet settings data set: the settings in use, the user's edit and how it is applied.
#include "DAppMediaOption.h"

#include <cstdio>

#include "APP_settings.h"
#include "app_globals.h"
#include "app_neighbours.h"

namespace {

// Holds the user's edit in edit_ and hands it to the application only when an event says so: 73
// sends address, mask and gateway, 0xf0000022 the name servers, 0xf000003b and 0xf0000040 the two
// automatic choices. The settings in use come from ipList_ and dns_, refilled only by reading
// kIPAddress1 and kIPDNSPrimary1, so those fields must be read before the rest of their lists.
constexpr auto kEucJp = static_cast<peloxx::TextEncoding>(25);

}  // namespace

DAppMediaOption::DAppMediaOption(peloxx::IDataSlot* slot) : Listening(1, slot) {
  // The two choices start from the application's settings, so applying them unedited keeps what is
  // in force; the other edits start at 0.
  Edit(kIPAuto) = APP_SYS_GetIPEthType();
  int32_t dnsType = 0;
  APP_SYS_GetDNSType(&dnsType);
  Edit(kDNSAuto) = dnsType;
}

int DAppMediaOption::GetInteger(int, int field) {
  switch (field) {
    case kIPAddress1:
      APP_SYS_GetIPlist(ipList_);
      return ipList_[0];
    case kIPAddress2:
    case kIPAddress3:
    case kIPAddress4:
      return ipList_[field - kIPAddress1];
    case kIPMask1:
    case kIPMask2:
    case kIPMask3:
    case kIPMask4:
      // Relies on consecutive field numbers: kIPMask3 is 4 + 2, so ipList_[6].
      return ipList_[4 + field - kIPMask1];
    case kIPGateway1:
    case kIPGateway2:
    case kIPGateway3:
    case kIPGateway4:
      return ipList_[8 + field - kIPGateway1];
    case kIPDNSPrimary1:
      APP_SYS_GetDNSIP(dns_);
      std::printf("\n<<<<<<dns:%d.%d.%d.%d\n", dns_[0], dns_[1], dns_[2], dns_[3]);
      return dns_[0];
    case kIPDNSPrimary2:
    case kIPDNSPrimary3:
    case kIPDNSPrimary4:
      return dns_[field - kIPDNSPrimary1];
    case kIPDNSSecond1:
    case kIPDNSSecond2:
    case kIPDNSSecond3:
    case kIPDNSSecond4:
      return dns_[4 + field - kIPDNSSecond1];
    default:
      return IsEdit(field) ? Edit(field) : 0;
  }
}

void DAppMediaOption::SetInteger(int, int field, int value) {
  if (IsEdit(field)) {
    // Stored unchecked; EditByte later keeps the low eight bits, so 256 would be sent as 0.
    Edit(field) = value;
    return;
  }
  if (field == kConnectTest && value != 0) {
    const int connected = APP_SYS_Ethtest();
    if (_OSD) _OSD->Command(connected ? 0xf0000000 : 0xf0000001);
  }
}

const void* DAppMediaOption::GetString(int, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) {
  if (bytes) *bytes = 0;
  if (encoding) *encoding = kEucJp;
  if (field != kMACAddress) return nullptr;
  int length = std::snprintf(mac_, sizeof mac_, "%02x-%02x-%02x-%02x-%02x-%02x", APP_SYS_GetMACAddress(0) & 0xff,
                             APP_SYS_GetMACAddress(1) & 0xff, APP_SYS_GetMACAddress(2) & 0xff,
                             APP_SYS_GetMACAddress(3) & 0xff, APP_SYS_GetMACAddress(4) & 0xff,
                             APP_SYS_GetMACAddress(5) & 0xff);
  if (length < 0) length = 0;
  if (bytes) *bytes = static_cast<unsigned int>(length);
  return mac_;
}

int DAppMediaOption::OnEvent(unsigned int event, int* result) {
  switch (event) {
    // The type tested is the one in force, not the edit, so a switch to manual counts here only
    // after 0xf0000040 has stored it.
    case 73:
      // The user's address, mask and gateway are applied only while the address is set by hand.
      if (APP_SYS_GetIPEthType() == 0) {
        uint8_t list[12];
        for (int i = 0; i < 4; ++i) {
          list[i] = EditByte(kIPAddress5 + i);
          list[4 + i] = EditByte(kIPMask5 + i);
          list[8 + i] = EditByte(kIPGateway5 + i);
        }
        APP_SYS_SetIPlist(list);
      }
      return 1;
    case 0xf0000022: {
      // Starts at 1 so that a read that leaves it untouched does not overwrite the name servers.
      int32_t dnsType = 1;
      APP_SYS_GetDNSType(&dnsType);
      if (dnsType == 0) {
        uint8_t dns[8];
        for (int i = 0; i < 4; ++i) {
          dns[i] = EditByte(kIPDNSPrimary5 + i);
          dns[4 + i] = EditByte(kIPDNSSecond5 + i);
        }
        APP_SYS_SetDNSIP(dns);
      }
      return 1;
    }
    case 0xf000003b:
      APP_SYS_SetDNSType(Edit(kDNSAuto));
      if (result) *result = 1;
      return 1;
    case 0xf0000040:
      APP_SYS_SetIPEthType(Edit(kIPAuto));
      return 1;
    default:
      return 0;
  }
}
