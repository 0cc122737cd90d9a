// The on-screen message boxes (slot "DataMessageBox", 1 item): the number of the message to show
// and a message text, the number of a string to show, the answer of an OK/cancel box, the notices
// offering a temporary service, an emergency-warning channel or an event-relay channel with the
// channel text of each and the commands answering them, the date and time of a scheduled download
// as text, and the flag "IsUserSet". The application class answers the integers and texts itself.
// Fields 2, 3, 5, 6 and 8 to 11 are counted among the fields but have no name and no storage: no
// name selects them, they read 0 and the empty text and keep nothing written to them.
// A second set built on the slot replaces the first, which the slot then destroys: nothing may
// keep a pointer to the first.
#pragma once

#include "pelo_data/table_data_set.h"

class DMessageBox : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kMessageID = 0,
    kMessageInfo = 1,
    kUnnamed2 = 2,
    kUnnamed3 = 3,
    kStringID = 4,
    kUnnamed5 = 5,
    kUnnamed6 = 6,
    kOKCancel = 7,
    kUnnamed8 = 8,
    kUnnamed9 = 9,
    kUnnamed10 = 10,
    kUnnamed11 = 11,
    kSpecialService = 12,
    kEWSChannel = 13,
    kEventRelayChannel = 14,
    kTuneEWS = 15,
    kCancelSpecialService = 16,
    kTuneEventRelay = 17,
    kESDownload = 18,
    kIsUserSet = 19,
  };

  // The item record: one member per stored field, in field order, named after the field; its
  // integers start at 0 and its texts empty, each of its field's maximum length + 1 characters.
  // Destroying it destroys the texts in reverse member order.
  struct DataItem {
    DataItem();
    int MessageID = 0;
    peloxx::EncodedString MessageInfo;
    int StringID = 0;
    int OKCancel = 0;
    peloxx::EncodedString SpecialService;
    peloxx::EncodedString EWSChannel;
    peloxx::EncodedString EventRelayChannel;
    int TuneEWS = 0;
    int CancelSpecialService = 0;
    int TuneEventRelay = 0;
    peloxx::EncodedString ESDownload;
    int IsUserSet = 0;
  };

  DMessageBox(unsigned int itemCount, peloxx::IDataSlot* slot);

 protected:
  // The record of a valid item; null for a bad index (reported).
  DataItem* Item(int item) { return static_cast<DataItem*>(Record(item)); }
};
