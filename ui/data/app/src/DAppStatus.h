// The set's state as the screens read it (slot "DataStatus"): which forms are open (kept in the
// application's UI flag word from the scripts' writes), the current source and its place in the
// source list, the receiving area of terrestrial digital broadcasting, and stored status values.
#pragma once

#include "pelo_data/DStatus.h"

class DAppStatus : public DStatus {
 public:
  static constexpr int kTopAreas = 9;

  explicit DAppStatus(peloxx::IDataSlot* slot);
  ~DAppStatus() override = default;

  int GetItemCount() override { return 0; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;

  // The position of area `code` in top area `top`'s list (0 when absent or `top` is unknown).
  virtual void GetAreaMappingIndex(int top, int code, int* index);
  // The top area of area `code`; codes from 65 leave `*top` as it is.
  virtual void GetTopAreaIndex(int code, int* top);

  // The UI flag bit of a form number (0: none); `opening` counts form 386, which only sets its bit.
  static unsigned int FlagOfForm(int form, bool opening);
  static bool MenuOpen();

  int CurrentTopArea() const { return currentTopArea_; }
  int SelectedTopArea() const { return selectedTopArea_; }

 private:
  int currentTopArea_ = 0;
  int selectedTopArea_ = 0;
  int pcMode_ = 0;
  int sourceString_ = 0;
};
