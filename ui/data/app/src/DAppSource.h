// The input sources of the main picture (slot "DataSourceMP"): one row per enabled source, the two
// CS paths shown as one row that names the active path, and the change of the main picture's
// source. Listens for the composite/S-video socket event.
#pragma once

#include "app_globals.h"
#include "dapp.h"
#include "pelo_data/DSource.h"

class DAppSource : public peloapp::Listening<DSource>, public peloapp::MainPictureSource {
 public:
  // Rows of the input-source table.
  static constexpr int kRowCS1 = 3;
  static constexpr int kRowCS2 = 4;
  static constexpr int kRowAV = 5;
  static constexpr int kRowSVideo = 6;
  static constexpr int kRows = 13;  // also the answer "no such row"

  // `window` 1 is the main picture; every operation acts on the application's window 0.
  DAppSource(int window, peloxx::IDataSlot* slot);
  ~DAppSource() override = default;

  int GetItemCount() override;
  int GetInteger(int item, int field) override;
  int OnEvent(unsigned int event, int* result) override;

  // The table row of list entry `item`; entries are read in increasing order after a count.
  int GetSourceMapping(int item);
  int GetCurrentMP() override;
  void SetCurrentMP(int sourceId);
  int GetCurrentMPIndex();
  int SetCurrentMPIndex(int position);
  // The composite and S-video inputs share one socket: enables the one the socket reports.
  int SVideoInsertProcess();

  int Window() const { return window_; }
  int SourceCount() const { return count_; }

 private:
  void RefreshCount();

  int window_;
  int count_ = 0;
  int cursor_ = 0;
  int position_ = 0;
};
