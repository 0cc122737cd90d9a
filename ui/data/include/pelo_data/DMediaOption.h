// The Ethernet settings screen (slot "DataMediaOption", 1 item): the media screens' options, the
// choice between automatic and manual address ("IPAuto") and name-server ("DNSAuto") setting, the
// address, mask, gateway and the two name servers as groups of eight octets (the first four the
// address in force, the last four the one being entered, in dotted-decimal order), the address and
// mask as text, the MAC address as text and a connection-test command. The application class
// answers the count (1), the integers and the texts itself.
#pragma once

#include "pelo_data/table_data_set.h"

class DMediaOption : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kMultiMediaOption = 0,
    kMediaOption = 1,
    kMultiMediaFlag = 2,
    kLoading = 3,
    kIPAuto = 4,
    kIPAddress1 = 5,
    kIPAddress2 = 6,
    kIPAddress3 = 7,
    kIPAddress4 = 8,
    kIPAddress5 = 9,
    kIPAddress6 = 10,
    kIPAddress7 = 11,
    kIPAddress8 = 12,
    kIPMask1 = 13,
    kIPMask2 = 14,
    kIPMask3 = 15,
    kIPMask4 = 16,
    kIPMask5 = 17,
    kIPMask6 = 18,
    kIPMask7 = 19,
    kIPMask8 = 20,
    kMASK = 21,
    kIP = 22,
    kIPGateway1 = 23,
    kIPGateway2 = 24,
    kIPGateway3 = 25,
    kIPGateway4 = 26,
    kIPGateway5 = 27,
    kIPGateway6 = 28,
    kIPGateway7 = 29,
    kIPGateway8 = 30,
    kDNSAuto = 31,
    kIPDNSPrimary1 = 32,
    kIPDNSPrimary2 = 33,
    kIPDNSPrimary3 = 34,
    kIPDNSPrimary4 = 35,
    kIPDNSPrimary5 = 36,
    kIPDNSPrimary6 = 37,
    kIPDNSPrimary7 = 38,
    kIPDNSPrimary8 = 39,
    kIPDNSSecond1 = 40,
    kIPDNSSecond2 = 41,
    kIPDNSSecond3 = 42,
    kIPDNSSecond4 = 43,
    kIPDNSSecond5 = 44,
    kIPDNSSecond6 = 45,
    kIPDNSSecond7 = 46,
    kIPDNSSecond8 = 47,
    kMACAddress = 48,
    kConnectTest = 49,
  };

  DMediaOption(unsigned int itemCount, peloxx::IDataSlot* slot);
};
