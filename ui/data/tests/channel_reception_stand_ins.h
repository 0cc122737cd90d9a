// Stand-ins for the application classes built on the channels' and the reception's sets, each
// replacing what its application class replaces: a banner built with 0 items that listens for UI
// events (one count for both faces) and answers its own count, texts and logo; a channel list
// counting the channels of its current list among its 113 items; a scan and a status built with
// 0 items that answer a count of 1 and keep their own integers; a source list made with an entry
// count that builds the set with 0 items and computes its values.
#pragma once

#include <string>
#include <vector>

#include "pelo/interfaces.h"
#include "pelo_data/DBanner.h"
#include "pelo_data/DChannel.h"
#include "pelo_data/DScan.h"
#include "pelo_data/DSource.h"
#include "pelo_data/DStatus.h"

namespace datatest {

class ListeningBanner : public DBanner, public peloxx::IEventListener {
 public:
  ListeningBanner(peloxx::IDataSlot* slot, peloxx::IImage* logo, bool* destroyed)
      : DBanner(0, slot), logo_(logo), destroyed_(destroyed) {}
  ~ListeningBanner() override {
    if (destroyed_) *destroyed_ = true;
  }
  int Hold() override { return DBanner::Hold(); }
  int Release() override { return DBanner::Release(); }
  int OnEvent(unsigned int id, int* handled) override {
    events.push_back(id);
    if (handled) *handled = 0;
    return 0;
  }
  int GetItemCount() override { return 1; }
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override {
    if (item != 0 || field != kChannelName) return DBanner::GetString(item, field, bytes, encoding);
    if (bytes) *bytes = static_cast<unsigned int>(channelName.size());
    if (encoding) *encoding = channelNameEncoding;
    return channelName.data();
  }
  peloxx::IImage* GetImage(int item, int field) override {
    return item == 0 && field == kServiceLogo ? logo_ : nullptr;
  }

  std::string channelName;
  peloxx::TextEncoding channelNameEncoding = peloxx::TextEncodingByte;
  std::vector<unsigned int> events;

 private:
  peloxx::IImage* logo_;
  bool* destroyed_;
};

class ChannelListStandIn : public DChannel {
 public:
  explicit ChannelListStandIn(peloxx::IDataSlot* slot) : DChannel(113, slot) {}
  int GetItemCount() override { return channels; }

  int channels = 40;  // of the current list
};

// The scan's and the status's pattern: 0 items in the set, one item of integers of its own.
template <class D>
class OwnIntegers : public D {
 public:
  explicit OwnIntegers(peloxx::IDataSlot* slot) : D(0, slot) {}
  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override { return Own(item, field) ? values_[field] : 0; }
  void SetInteger(int item, int field, int value) override {
    if (Own(item, field)) values_[field] = value;
  }

 private:
  // An integer field of the one item (a text field has a maximum length).
  bool Own(int item, int field) {
    return item == 0 && field >= 0 && field < D::GetFieldCount() && field < kFields && D::GetMaxLength(0, field) == 0;
  }
  static constexpr int kFields = 64;
  int values_[kFields] = {};
};
using ScanStandIn = OwnIntegers<DScan>;
using StatusStandIn = OwnIntegers<DStatus>;

class SourceStandIn : public DSource {
 public:
  SourceStandIn(unsigned int entries, peloxx::IDataSlot* slot)
      : DSource(0, slot), entries_(static_cast<int>(entries)) {}
  int GetItemCount() override { return entries_; }
  int GetInteger(int item, int field) override {
    if (item < 0 || item >= entries_) return 0;
    if (field == kNameID) return 10 + item;
    return field == kIsValid ? 1 : 0;
  }

 private:
  int entries_;
};

}  // namespace datatest
