// The bulletin-board list (slot "DataBoardInfo"): the messages of the two CS paths as one list,
// CS1 messages first, with title, text, position and a delete mark.
#pragma once

#include "pelo_data/DBoardInfo.h"

class DAppBoardInfo : public DBoardInfo {
 public:
  // Longest title or text answered, terminator included.
  static constexpr int kTextBytes = 2048;

  explicit DAppBoardInfo(peloxx::IDataSlot* slot);

  int GetItemCount() override;
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;

 private:
  // The path of `item` (1 or 2) and its message number there (from 1); 0 for an item past the list.
  int PathOf(int item, int* number) const;

  int cs1Count_ = 0;
  int cs2Count_ = 0;
  int total_ = 0;
  char text_[kTextBytes] = {};
};
