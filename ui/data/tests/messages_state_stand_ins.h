// Stand-ins for the application classes built on the sets of messages, network and screen state,
// each replacing what its application class replaces: board information and mail built with 0
// items that answer the count, integers and texts from a small store of their own; a network
// settings class that listens for UI events (one count for both faces) and answers a count of 1
// with its own integers and texts; a message box counting its destructions, and the start-up's
// two message boxes of which only the second is kept; a reader of "ManualSettingIndex" through the
// "DataVariable" slot, as the channel list reads it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pelo/data.h"
#include "pelo/interfaces.h"
#include "pelo_data/DBoardInfo.h"
#include "pelo_data/DMail.h"
#include "pelo_data/DMediaOption.h"
#include "pelo_data/DMessageBox.h"

namespace datatest {

// One stored entry of a store: integers and texts by field.
struct StoredEntry {
  std::map<int, int> integers;
  std::map<int, std::string> texts;
};

// Board information's and mail's pattern: 0 items in the set, the entries in a store of their own.
template <class D>
class OwnStore : public D {
 public:
  explicit OwnStore(peloxx::IDataSlot* slot) : D(0, slot) {}
  int GetItemCount() override { return static_cast<int>(entries.size()); }
  int GetInteger(int item, int field) override {
    StoredEntry* e = Entry(item);
    if (!e) return 0;
    auto it = e->integers.find(field);
    return it == e->integers.end() ? 0 : it->second;
  }
  void SetInteger(int item, int field, int value) override {
    if (StoredEntry* e = Entry(item)) e->integers[field] = value;
  }
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override {
    StoredEntry* e = Entry(item);
    auto it = e ? e->texts.find(field) : std::map<int, std::string>::iterator();
    if (!e || it == e->texts.end()) return D::GetString(item, field, bytes, encoding);  // the set's empty answer
    if (bytes) *bytes = static_cast<unsigned int>(it->second.size());
    if (encoding) *encoding = peloxx::TextEncodingByte;
    return it->second.data();
  }

  std::vector<StoredEntry> entries;

 private:
  StoredEntry* Entry(int item) {
    return item >= 0 && item < static_cast<int>(entries.size()) ? &entries[static_cast<size_t>(item)] : nullptr;
  }
};
using BoardInfoStandIn = OwnStore<DBoardInfo>;
using MailStandIn = OwnStore<DMail>;

class ListeningNetwork : public DMediaOption, public peloxx::IEventListener {
 public:
  explicit ListeningNetwork(peloxx::IDataSlot* slot) : DMediaOption(1, slot) {}
  int Hold() override { return DMediaOption::Hold(); }
  int Release() override { return DMediaOption::Release(); }
  int OnEvent(unsigned int id, int* handled) override {
    events.push_back(id);
    if (handled) *handled = 0;
    return 0;
  }
  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override {
    auto it = own.integers.find(field);
    return item == 0 && it != own.integers.end() ? it->second : 0;
  }
  void SetInteger(int item, int field, int value) override {
    if (item == 0 && field >= 0 && field < GetFieldCount() && GetMaxLength(0, field) == 0) own.integers[field] = value;
  }
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override {
    auto it = own.texts.find(field);
    if (item != 0 || it == own.texts.end()) return DMediaOption::GetString(item, field, bytes, encoding);
    if (bytes) *bytes = static_cast<unsigned int>(it->second.size());
    if (encoding) *encoding = peloxx::TextEncodingByte;
    return it->second.data();
  }

  StoredEntry own;
  std::vector<unsigned int> events;
};

class MessageBoxStandIn : public DMessageBox {
 public:
  MessageBoxStandIn(peloxx::IDataSlot* slot, int* destructions) : DMessageBox(1, slot), destructions_(destructions) {}
  ~MessageBoxStandIn() override { ++*destructions_; }
  int GetInteger(int item, int field) override {
    return item == 0 && field == kMessageID ? messageId : DMessageBox::GetInteger(item, field);
  }

  int messageId = 0;

 private:
  int* destructions_;
};

// The start-up's message box: built twice on the slot, only the second kept.
class MessageBoxStartUp {
 public:
  MessageBoxStartUp(peloxx::IDataSlot* slot, int* destructions) {
    new MessageBoxStandIn(slot, destructions);  // the slot's until the next replaces it
    kept_ = new MessageBoxStandIn(slot, destructions);
  }
  MessageBoxStandIn& messageBox() { return *kept_; }

 private:
  MessageBoxStandIn* kept_;  // the slot's reference keeps it
};

// Reads "ManualSettingIndex" of the screens' variables through their slot, as the channel list does
// to choose the list it counts; the field's index is resolved by name once.
class ManualSettingReader {
 public:
  explicit ManualSettingReader(peloxx::IDataSlot* variables)
      : slot_(variables),
        field_(variables->GetDataSet() ? variables->GetDataSet()->GetFieldIndex("ManualSettingIndex") : -1) {}
  int Read() { return field_ < 0 ? 0 : slot_->GetInteger(0, field_); }

 private:
  peloxx::IDataSlot* slot_;
  int field_;
};

}  // namespace datatest
