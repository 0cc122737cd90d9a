// The Ethernet settings data set (slot "DataMediaOption", 1 item): address, mask, gateway and the
// two name servers in force (read from the application) beside the user's edit of each, the
// automatic or manual choices, the MAC address and the connection test. In each group of eight
// fields the first four show the setting in use and the last four the user's edit.
#pragma once

#include <cstdint>

#include "dapp.h"
#include "pelo_data/DMediaOption.h"

class DAppMediaOption : public peloapp::Listening<DMediaOption> {
 public:
  // The connection test's answer goes to the root object (_OSD) as a command.
  explicit DAppMediaOption(peloxx::IDataSlot* slot);

  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;
  int OnEvent(unsigned int event, int* result) override;

 private:
  static bool IsEdit(int field) { return field >= kIPAuto && field <= kIPDNSSecond8 && field != kMASK && field != kIP; }
  int& Edit(int field) { return edit_[field - kIPAuto]; }
  uint8_t EditByte(int field) { return static_cast<uint8_t>(Edit(field)); }

  int edit_[kIPDNSSecond8 - kIPAuto + 1] = {};
  uint8_t ipList_[12] = {};  // address, mask, gateway in use, from the last read
  uint8_t dns_[8] = {};      // primary and secondary name server in use, from the last read
  char mac_[24] = {};
};
