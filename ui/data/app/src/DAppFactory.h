// The factory and hotel menus (slot "DataFactory"): fields forwarded to the factory and hotel
// settings, identification texts, a few menu values of its own, and the factory actions that the
// menus' scripts raise as events.
#pragma once

#include "dapp.h"
#include "pelo_data/DFactory.h"

class DAppFactory : public peloapp::Listening<DFactory> {
 public:
  // Longest text answered (a hotel channel, a version label), terminator included.
  static constexpr int kTextBytes = 64;

  explicit DAppFactory(peloxx::IDataSlot* slot);

  int GetItemCount() override;
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;

  int OnEvent(unsigned int event, int* result) override;

 private:
  // The member behind a field of the menu's own, or null.
  int* Member(int field);
  void UpdateSlot();
  // The text of the hotel start channel, the panel's version label.
  const char* InitChannelText();
  static const char* VersionLabel();

  int facOption_ = 0;
  int isFac_ = 0;
  int channel_ = 19;  // the channel of the manual search
  int facOptionIndex_ = 0;
  int msgStringIndex_ = 0;
  int isSelectableWBIndex_ = 0;
  int macStart_[6] = {};
  int macEnd_[6] = {};
  char text_[kTextBytes] = {};
};
