// The sound, picture and screen settings data sets (slots "DataAudio", "DataVideo",
// "DataScreen"): every read asks the application for the live value and every write applies it at
// once, translating between the menus' ranges and codes and the application's. Each answers one
// item and stores none; the item argument is not looked at.
#pragma once

#include "dapp.h"
#include "pelo_data/DAudio.h"
#include "pelo_data/DScreen.h"
#include "pelo_data/DVideo.h"

class DAppAudio : public DAudio {
 public:
  explicit DAppAudio(peloxx::IDataSlot* slot);

  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;

 private:
  int valueStep_ = 1;
  int falsePowerOffMute_ = 0;  // the mute the menu shows while the set is in false power-off
};

class DAppVideo : public peloapp::Listening<DVideo> {
 public:
  explicit DAppVideo(peloxx::IDataSlot* slot);

  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  int OnEvent(unsigned int event, int* result) override;

 private:
  void SetPictureMode(int value);
  void UpdateSlot();

  int valueStep_ = 1;
};

class DAppScreen : public peloapp::Listening<DScreen> {
 public:
  explicit DAppScreen(peloxx::IDataSlot* slot);

  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;
  int OnEvent(unsigned int event, int* result) override;

 private:
  int aspectRatio_ = 0;  // the application's code, from the last read or step
};
