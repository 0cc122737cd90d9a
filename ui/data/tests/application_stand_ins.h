// Stand-ins for the application classes built on the guide's data sets, each replacing what its
// application class replaces: the service column with its own row count and logos, the hour axis
// that reads items modulo 24, and a detail set that also listens for UI events (one count for both
// faces). Each can tell a test when it is destroyed.
#pragma once

#include "pelo/image.h"
#include "pelo/interfaces.h"
#include "pelo_data/DEPGDetail.h"
#include "pelo_data/DEPGHour.h"
#include "pelo_data/DEPGSerlist.h"

namespace datatest {

// A picture that does nothing, to stand for a service logo.
class LogoStandIn : public peloxx::PELOObject<peloxx::IImage, LogoStandIn> {
 public:
  unsigned short GetWidth() override { return 0; }
  unsigned short GetHeight() override { return 0; }
  unsigned short GetFrameCount() override { return 0; }
  unsigned short GetFrameDelay() override { return 0; }
  int ImageClear(peloxx::ColorMode, short, short, short, short, unsigned int, unsigned char) override { return 0; }
  void SetImageData(unsigned int*, unsigned int, short, short, short, short) override {}
};

class SerlistStandIn : public DEPGSerlist {
 public:
  SerlistStandIn(peloxx::IDataSlot* slot, peloxx::IImage* logo) : DEPGSerlist(6, slot), logo_(logo) {}
  void SetRows(int rows) { rows_ = rows; }
  int GetItemCount() override { return rows_; }
  peloxx::IImage* GetImage(int item, int field) override {
    return field == kSerLogo && item >= 0 && item < rows_ ? logo_ : nullptr;
  }

 private:
  int rows_ = 0;
  peloxx::IImage* logo_;
};

class HourStandIn : public DEPGHour {
 public:
  HourStandIn(peloxx::IDataSlot* slot, bool* destroyed) : DEPGHour(24, slot), destroyed_(destroyed) {}
  ~HourStandIn() override {
    if (destroyed_) *destroyed_ = true;
  }
  int GetInteger(int item, int field) override { return DEPGHour::GetInteger(item >= 0 ? item % 24 : item, field); }
  void Open() override { ++opened; }
  void Close() override { ++closed; }

  int opened = 0;
  int closed = 0;

 private:
  bool* destroyed_;
};

class ListeningDetail : public DEPGDetail, public peloxx::IEventListener {
 public:
  ListeningDetail(peloxx::IDataSlot* slot, bool* destroyed) : DEPGDetail(1, slot), destroyed_(destroyed) {}
  ~ListeningDetail() override { *destroyed_ = true; }
  int Hold() override { return DEPGDetail::Hold(); }
  int Release() override { return DEPGDetail::Release(); }
  int OnEvent(unsigned int id, int* handled) override {
    events.push_back(id);
    if (handled) *handled = 0;
    return 0;
  }

  std::vector<unsigned int> events;

 private:
  bool* destroyed_;
};

}  // namespace datatest
