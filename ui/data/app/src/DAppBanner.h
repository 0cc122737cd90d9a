// The channel banner (slot "DataBanner"): source label, channel number, the present event's name
// and time, the clock, the signal format and the broadcaster's logo, and the direct entry of
// channel numbers with the remote control (one-touch keys and the three-digit entry).
#pragma once

#include "corv_ttk.h"
#include "dapp.h"
#include "pelo_data/DBanner.h"

class DAppBanner : public peloapp::Listening<DBanner> {
 public:
  static constexpr int kOverlapCapacity = 13;

  explicit DAppBanner(peloxx::IDataSlot* slot);
  ~DAppBanner() override;

  int GetItemCount() override { return 0; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;
  unsigned short GetChar(int item, int field, unsigned int index) override;
  void SetChar(int item, int field, unsigned int index, unsigned short ch) override;
  peloxx::IImage* GetImage(int item, int field) override;
  int OnEvent(unsigned int event, int* result) override;

 private:
  void ResetEntry();
  void TuneEntry();
  int EnteredNumber(int digits) const;

  char entry_[4];
  int oneKeySource_ = 0;
  int overlapCount_ = 1;
  int channelSuffix_ = 0;
  TTK_ChanStruct overlap_[kOverlapCapacity] = {};
  peloxx::IImage* logo_ = nullptr;
};
