// The set-up menus (slot "DataSetup"): menu language, power saving, automatic power-off, age limit
// and PIN entry, guide reception in stand-by, software download, post code, caption and superimpose
// languages, data-broadcast and rain switches, frequency repack, audio mode and software version.
// Fields it does not compute keep the set's stored values. PINs are never written to the log.
#pragma once

#include "dapp.h"
#include "pelo_data/DSetup.h"

class DAppSetup : public peloapp::Listening<DSetup> {
 public:
  static constexpr int kPinLength = 4;
  static constexpr int kPostCodeLength = 7;

  explicit DAppSetup(peloxx::IDataSlot* slot);
  ~DAppSetup() override = default;

  int GetItemCount() override { return 0; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override;
  void SetString(int item, int field, const void* data, unsigned int bytes, peloxx::TextEncoding encoding) override;
  unsigned short GetChar(int item, int field, unsigned int index) override;
  void SetChar(int item, int field, unsigned int index, unsigned short ch) override;
  int OnEvent(unsigned int event, int* result) override;

  int InputCursor() const { return inputCursor_; }
  int ConfirmCursor() const { return confirmCursor_; }

 private:
  const char* NoAudioMessage();
  void SetPostCode(const char* code);
  void TypePinCharacter(char* pin, int* cursor, unsigned short ch, const char* which);

  char inputPin_[kPinLength + 1] = {};
  char confirmPin_[kPinLength + 1] = {};
  char postCode_[kPostCodeLength + 1] = {};
  int inputCursor_ = 0;
  int confirmCursor_ = 0;
  int currentSource_ = 0;
  const char* audioModeText_ = nullptr;
  int mailDisplayFlag_ = 0;
};
