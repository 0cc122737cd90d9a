// The mailbox screen (slot "DataMail"): one item a stored mail, with the screen's position in the
// list, the number of mails, the title and text, a delete command, the read state, whether any
// mail is still unread and the text shown for an unread mail. The application class builds it
// with 0 items and answers the count, the integers and the texts from its mail store.
#pragma once

#include "pelo_data/table_data_set.h"

class DMail : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kCurrentMail = 0,
    kTotalMail = 1,
    kMailName = 2,
    kMailContent = 3,
    kDelete = 4,
    kIsOpen = 5,
    kIsUnReadMail = 6,
    kDisplayContent = 7,
  };

  DMail(unsigned int itemCount, peloxx::IDataSlot* slot);
};
