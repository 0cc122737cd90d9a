// The channel list screens (slot "DataChannel"): one row per channel of the chosen network with
// its number, name, marks, type, one-touch key, fine tuning and logo, and the tuning of the focused
// row. Listens for the list's UI events.
#pragma once

#include "corv_ttk.h"
#include "dapp.h"
#include "pelo_data/DChannel.h"

class DAppChannel : public peloapp::Listening<DChannel> {
 public:
  static constexpr int kItems = 113;

  explicit DAppChannel(peloxx::IDataSlot* slot);
  ~DAppChannel() override = default;

  int GetItemCount() override;
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;
  peloxx::IImage* GetImage(int item, int field) override;
  void SetImage(int item, int field, peloxx::IImage* image) override;
  int OnEvent(unsigned int event, int* result) override;

  // What the list's screens and tests look at.
  bool ChangedByKey() const { return changedByKey_ != 0; }
  unsigned short LogoMask() const { return logoMask_; }
  int AnalogFocusRow() const { return analogFocusRow_; }
  int DigitalFocusRow() const { return digitalFocusRow_; }

 private:
  bool IsRow(int item) const;
  void MovePosition(int item, int key);
  void ResetKeyMap();

  unsigned char changedByKey_ = 0;
  unsigned short logoMask_ = 0;
  int analogFocusRow_ = 0;
  int digitalFocusRow_ = 0;
  peloxx::IImage* logos_[kItems] = {};
};
