// Stand-ins for the application classes built on the settings' and the factory's data sets, each
// replacing what its application class replaces and leaving the rest to the set: the sound, screen,
// picture and clock classes that answer one item of their own over a set of 0 items; the setup
// class that answers 0 items and falls back to the set's integers; the listening factory class that
// builds its version text; the value curves whose item chooses the quantity; the white balance; and
// the listening hot-key class that reaches the white balance's drives and cut-offs through it.
#pragma once

#include <array>
#include <cstdio>
#include <vector>

#include "pelo/interfaces.h"
#include "pelo_data/DAudio.h"
#include "pelo_data/DFacHotKey.h"
#include "pelo_data/DFactory.h"
#include "pelo_data/DFactoryValueCurve.h"
#include "pelo_data/DFactoryWB.h"
#include "pelo_data/DScreen.h"
#include "pelo_data/DSetup.h"
#include "pelo_data/DTime.h"
#include "pelo_data/DVideo.h"

namespace datatest {

// One item of integers of its own (as the live settings would be) over a set built with 0 items;
// any other cell is the set's, which has none.
template <class D, int kFields>
class OneItemStandIn : public D {
 public:
  explicit OneItemStandIn(peloxx::IDataSlot* slot) : D(0, slot) {}
  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override {
    return Own(item, field) ? values_[static_cast<size_t>(field)] : D::GetInteger(item, field);
  }
  void SetInteger(int item, int field, int value) override {
    if (Own(item, field))
      values_[static_cast<size_t>(field)] = value;
    else
      D::SetInteger(item, field, value);
  }

 private:
  static bool Own(int item, int field) { return item == 0 && field >= 0 && field < kFields; }
  std::array<int, kFields> values_{};
};

using AudioStandIn = OneItemStandIn<DAudio, 28>;
using ScreenStandIn = OneItemStandIn<DScreen, 9>;
using VideoStandIn = OneItemStandIn<DVideo, 40>;
using TimeStandIn = OneItemStandIn<DTime, 13>;
using WhiteBalanceStandIn = OneItemStandIn<DFactoryWB, 16>;

// Answers 0 items and computes the country; every other integer is the set's (0 with no items).
class SetupStandIn : public DSetup {
 public:
  static constexpr int kCountryCode = 81;
  explicit SetupStandIn(peloxx::IDataSlot* slot) : DSetup(0, slot) {}
  int GetItemCount() override { return 0; }
  int GetInteger(int item, int field) override {
    return field == kCountry ? kCountryCode : DSetup::GetInteger(item, field);
  }
};

// Builds the software version text in GetString; SetString, GetChar and SetChar stay the set's and
// reach the stored string.
class ListeningFactory : public DFactory, public peloxx::IEventListener {
 public:
  explicit ListeningFactory(peloxx::IDataSlot* slot) : DFactory(1, slot) {}
  int Hold() override { return DFactory::Hold(); }
  int Release() override { return DFactory::Release(); }
  int OnEvent(unsigned int id, int* handled) override {
    events.push_back(id);
    if (handled) *handled = 0;
    return 0;
  }
  int GetItemCount() override { return 1; }
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override {
    if (item != 0 || field != kSoftwareVersion) return DFactory::GetString(item, field, bytes, encoding);
    const int n = std::snprintf(version_, sizeof version_, "V%d.%02d", major, minor);
    if (bytes) *bytes = n > 0 ? static_cast<unsigned int>(n) : 0;
    if (encoding) *encoding = peloxx::TextEncodingByte;
    return version_;
  }

  int major = 3;
  int minor = 7;
  std::vector<unsigned int> events;

 private:
  char version_[24] = {};
};

// The item chooses the quantity (0 volume ... 6 backlight), the field the point.
class ValueCurveStandIn : public DFactoryValueCurve {
 public:
  static constexpr int kQuantities = 7;
  explicit ValueCurveStandIn(peloxx::IDataSlot* slot) : DFactoryValueCurve(5, slot) {}
  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override {
    return Own(item, field) ? curves_[static_cast<size_t>(item)][static_cast<size_t>(field)]
                            : DFactoryValueCurve::GetInteger(item, field);
  }
  void SetInteger(int item, int field, int value) override {
    if (Own(item, field))
      curves_[static_cast<size_t>(item)][static_cast<size_t>(field)] = value;
    else
      DFactoryValueCurve::SetInteger(item, field, value);
  }

 private:
  static bool Own(int item, int field) { return item >= 0 && item < kQuantities && field >= 0 && field < 5; }
  std::array<std::array<int, 5>, kQuantities> curves_{};
};

// "RDRV" to "BCUT" are the white balance's gains and first offsets, reached through its set; every
// other field is the hot-key set's own.
class ListeningHotKey : public DFacHotKey, public peloxx::IEventListener {
 public:
  ListeningHotKey(peloxx::IDataSlot* slot, peloxx::IDataSet* whiteBalance) : DFacHotKey(1, slot), wb_(whiteBalance) {}
  int Hold() override { return DFacHotKey::Hold(); }
  int Release() override { return DFacHotKey::Release(); }
  int OnEvent(unsigned int, int* handled) override {
    if (handled) *handled = 0;
    return 0;
  }
  int GetInteger(int item, int field) override {
    const int wb = WhiteBalanceField(field);
    return wb >= 0 && item == 0 ? wb_->GetInteger(0, wb) : DFacHotKey::GetInteger(item, field);
  }
  void SetInteger(int item, int field, int value) override {
    const int wb = WhiteBalanceField(field);
    if (wb >= 0 && item == 0)
      wb_->SetInteger(0, wb, value);
    else
      DFacHotKey::SetInteger(item, field, value);
  }

  static int WhiteBalanceField(int field) {
    switch (field) {
      case kRDRV: return DFactoryWB::kRedGain;
      case kGDRV: return DFactoryWB::kGreenGain;
      case kBDRV: return DFactoryWB::kBlueGain;
      case kRCUT: return DFactoryWB::kRedOffset1;
      case kGCUT: return DFactoryWB::kGreenOffset1;
      case kBCUT: return DFactoryWB::kBlueOffset1;
      default: return -1;
    }
  }

 private:
  peloxx::IDataSet* wb_;  // held by its slot
};

}  // namespace datatest
