// The programme search's results (slot "DataPSResult", 512 items, one a result): writing Search
// runs the search; SetCurrentSerID picks the current result, whose details, logo and booking the
// screen shows; 0xF000004E books or unbooks it.
#pragma once

#include <cstdint>

#include "dapp.h"
#include "corv_ttk.h"
#include "epg_records.h"
#include "pelo/object.h"
#include "pelo_data/DPSResult.h"

class DAppPSResult : public peloapp::Listening<DPSResult> {
 public:
  explicit DAppPSResult(peloxx::IDataSlot* slot);
  ~DAppPSResult() override;

  // The results of the last search (0 before the first).
  int GetItemCount() override;
  void SetInteger(int item, int field, int value) override;
  int GetInteger(int item, int field) override;
  // Texts stay valid until the next GetString of this class.
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;
  // The current result's service logo (PSSerlogo); null without one.
  peloxx::IImage* GetImage(int item, int field) override;
  // 0xF000004F: may the current result be booked without replacing another; 0xF000004E: book or
  // unbook it.
  int OnEvent(unsigned int event, int* result) override;

 private:
  static constexpr int kCapacity = kEpgSearchResults;

  bool IsResult(int index) const { return index >= 0 && index < count_; }
  EPG_SearchResult* ResultAt(int index) const { return IsResult(index) ? &store_->results[index] : nullptr; }
  EPG_SearchResult* Current() const { return ResultAt(currentIndex_); }
  // The start of the current result (that of the result whose time was read last without one).
  int CurrentStart() const { return Current() ? Current()->start_time.uniMin : eventStart_; }
  void Search(int item);
  void MarkBooked(int item, EPG_SearchResult* result);
  int CanBook();
  void BookOrUnbook();

  EPG_SearchStore* store_ = nullptr;
  int count_ = 0;
  int searchTime_ = 0;
  uint16_t currentServiceId_ = 0;
  int eventStart_ = 100;
  int currentIndex_ = 0;
  peloxx::PELOObjPtr<peloxx::IImage> logo_;
};
