// The channel-scan data set (slot "DataScan"): scan progress, the signal-level test of the
// terrestrial, BS and CS channels, the BS/CS antenna power and the start and cancel of the
// automatic scan. One item answered, none stored.
#pragma once

#include "app_globals.h"
#include "dapp.h"
#include "pelo_data/DScan.h"

class DAppScan : public peloapp::Listening<DScan>, public peloapp::ScanChannels {
 public:
  explicit DAppScan(peloxx::IDataSlot* slot);

  int GetItemCount() override { return 1; }
  int GetInteger(int item, int field) override;
  void SetInteger(int item, int field, int value) override;

  // Channel index of the signal-level test <-> physical channel, by the main picture's source:
  // terrestrial (113) as it is; BS (154) indices 0 to 7 are the odd transponders 1 to 15; CS (155)
  // indices from 8 are the even transponders from 2. Other sources give 0.
  int GetCurrentChanIndex(unsigned int physical) override;
  int GetCurrentChanPhyNo(int index) override;
  int OnEvent(unsigned int event, int* result) override;

 private:
  int ReadCurrentSource();
  void UpdateLevel();  // the level of the chosen channel, then the screen redraws

  int found_ = 0;
  int progress_ = 0;
  int digitalLevel_ = 0;
  int channelIndex_ = 0;
  int currentSource_ = 0;
  int initialScan_ = 1;
};

// The area choice's application class: it keeps nothing written to it. The start-up attaches a
// plain DArea to "DataArea" instead, whose fields keep what the scripts write.
#include "pelo_data/DArea.h"
class DAppArea : public DArea {
 public:
  explicit DAppArea(peloxx::IDataSlot* slot) : DArea(1, slot) {}
  void SetInteger(int, int, int) override {}
};
