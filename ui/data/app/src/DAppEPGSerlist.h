// The programme guide's service headings (slot "DataEPGSerlist", 6 items): number, id and name
// texts, which the grid writes, and one logo picture per heading position, which the grid paints
// in place. The description's event 0xF00000E0 recounts how many headings show.
#pragma once

#include "dapp.h"
#include "pelo/object.h"
#include "pelo_data/DEPGSerlist.h"

class DAppEPGSerlist : public peloapp::Listening<DEPGSerlist> {
 public:
  static constexpr int kPositions = 6;
  static constexpr int kLogoWidth = 57;
  static constexpr int kLogoHeight = 26;

  explicit DAppEPGSerlist(peloxx::IDataSlot* slot);
  ~DAppEPGSerlist() override;

  // The headings shown (0 until the first recount).
  int GetItemCount() override;
  // The logo of a shown heading (field SerLogo), without an added reference; null otherwise.
  peloxx::IImage* GetImage(int item, int field) override;
  int OnEvent(unsigned int event, int* result) override;

  // The picture of heading position 0..5 for the grid to paint (null outside, or when it could not
  // be made); shown or not.
  peloxx::IImage* LogoAt(int position) const;

  // The services of the current network and service type: 0 or more; -1 when the toolkit cannot
  // tell, -2 when its list is longer than the room for it.
  static int GetServiceCount();

 private:
  void Recount();

  peloxx::PELOObjPtr<peloxx::IImage> logos_[kPositions];
  int shown_ = 0;
};
