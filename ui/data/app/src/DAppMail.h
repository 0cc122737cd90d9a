// The broadcaster mailbox data set (slot "DataMail"): one item a stored mail, newest first. The
// application numbers mails 1 to count, newest last, so item i is mail count - i.
#pragma once

#include "pelo_data/DMail.h"

class DAppMail : public DMail {
 public:
  explicit DAppMail(peloxx::IDataSlot* slot);

  int GetItemCount() override;
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;

 private:
  int RefreshCount();
  bool IsMail(int item) const { return item >= 0 && item < count_; }
  int Number(int item) const { return count_ - item; }

  int count_ = 0;
};
