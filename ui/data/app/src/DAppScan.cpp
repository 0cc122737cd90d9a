// The channel-scan data set: progress, signal-level test and antenna power of the scan screens.
#include "DAppScan.h"

#include "APP_settings.h"
#include "APP_system.h"
#include "app_neighbours.h"
#include "ui_trace.h"

namespace {

constexpr int kTerrestrial = 113;
constexpr int kBS = 154;
constexpr int kCS = 155;

}  // namespace

DAppScan::DAppScan(peloxx::IDataSlot* slot) : Listening(0, slot) {}

// Refreshes currentSource_ at each call, so the channel conversions follow the source in use.
// Without a main picture source, item 0 of Pelo_SourceItem is taken and its -1 becomes 0, which
// matches none of the three codes and makes both conversions answer 0.
int DAppScan::ReadCurrentSource() {
  if (peloapp::g_mainPictureSource) {
    currentSource_ = peloapp::g_mainPictureSource->GetCurrentMP();
  } else {
    const int source = Pelo_SourceItem(0);
    currentSource_ = source == -1 ? 0 : source;
  }
  return currentSource_;
}

int DAppScan::GetCurrentChanPhyNo(int index) {
  switch (ReadCurrentSource()) {
    case kTerrestrial:
      return index;
    case kBS:
      return index * 2 + 1;
    case kCS:
      // Index 8 gives 2 and index 9 gives 4: the CS indices follow the eight BS ones.
      return index * 2 - 14;
    default:
      return 0;
  }
}

int DAppScan::GetCurrentChanIndex(unsigned int physical) {
  const int p = static_cast<int>(physical);
  switch (ReadCurrentSource()) {
    case kTerrestrial:
      return p;
    case kBS:
      // Undoes index * 2 + 1: transponder 15 gives 16 / 2 - 1 = 7.
      return (p + 1) / 2 - 1;
    case kCS:
      // Undoes index * 2 - 14: transponder 2 gives 1 + 7 = 8.
      return p / 2 + 7;
    default:
      return 0;
  }
}

// Measures the channel behind channelIndex_, so the index must be set before the call. The level
// is stored even when there is no slot to update.
void DAppScan::UpdateLevel() {
  digitalLevel_ = APP_Chan_SignalLevelTestSetPhyNo(GetCurrentChanPhyNo(channelIndex_));
  if (peloxx::IDataSlot* slot = GetSlot()) slot->Update();
}

int DAppScan::GetInteger(int, int field) {
  switch (field) {
    case kProgress:
      return progress_;
    case kBSCSPowerSupply: {
      int32_t on = 0;
      APP_SYS_GetBSCSPower(&on);
      return on;
    }
    case kDigitalLevel:
      return digitalLevel_;
    case kBSCSChannel:
    case kISDBChannel:
      return channelIndex_;
    default:
      return 0;
  }
}

void DAppScan::SetInteger(int, int field, int value) {
  switch (field) {
    case kProgress:
      progress_ = value;
      return;
    case kBSCSPowerSupply:
      APP_SYS_SetBSCSPower(value);
      return;
    case kDigitalLevel:
      digitalLevel_ = value;
      return;
    case kBSCSChannel: {
      // The satellite list holds BS transponders below index 8 and CS from 8: an index of the
      // other network is not taken, but the level is read again.
      const int source = ReadCurrentSource();
      if ((source == kBS && value < 8) || (source == kCS && value >= 8)) channelIndex_ = value;
      UpdateLevel();
      return;
    }
    case kISDBChannel:
      channelIndex_ = value;
      UpdateLevel();
      return;
    case kIsInitialScan:
      initialScan_ = value;
      return;
    default:
      return;
  }
}

// Returns 1 for an event handled here and 0 for others; answers go through `result`, which may be
// null.
int DAppScan::OnEvent(unsigned int event, int* result) {
  switch (event) {
    case 1:
    case 0xf0000003:
      // initialScan_ at 1, its starting value, passes 0; other values pass 1.
      Pelo_StartAutoScan(initialScan_ != 1 ? 1 : 0);
      UI_TRACE(1, "On Search Begin\n");
      found_ = 0;
      return 1;
    case 3:
      Pelo_CancelAutoScan();
      return 1;
    case 0xf0000002:
      APP_SYS_RestoreUserSetting();
      if (result) *result = 1;
      return 1;
    case 0xf000000c: {
      int32_t level = 0;
      // Entering the test gives the physical channel and its level; both are taken over so that
      // the screen starts from the channel under test.
      const int physical = APP_Chan_EnterSignalLevelTest(&level);
      digitalLevel_ = level;
      channelIndex_ = GetCurrentChanIndex(static_cast<unsigned int>(physical));
      return 1;
    }
    case 0xf000000d:
      APP_Chan_LeaveSignalLevelTest();
      return 1;
    case 0xf0000011:
      UpdateLevel();
      return 1;
    case 0xf0000037:
    case 0xf0000056:
      if (result) *result = APP_SYS_GetDTVSourceInitStatus() ? 1 : 0;
      return 1;
    case 0xf000003d:
      if (result) *result = APP_SYS_IsDTVInfoSet() ? 1 : 0;
      return 1;
    default:
      return 0;
  }
}
