// The factory shortcut page. Its white-balance fields are those of the white-balance data set,
// its balance and power-consumption fields those of the sound and setup data sets; the modes go
// to the factory store. The reset to user defaults runs on the main thread and blocks it for the
// settle time.
#include "DAppFacHotKey.h"

#include <unistd.h>

#include "APP_factory.h"
#include "APP_system.h"
#include "DAppFactory.h"
#include "DAppFactoryWB.h"
#include "Utility.h"
#include "VDL.h"
#include "app_globals.h"
#include "app_neighbours.h"
#include "pelo_data/DAudio.h"
#include "pelo_data/DSetup.h"
#include "platform/paths.h"

namespace {

// The white-balance field behind a drive or cut-off field, or -1.
int WhiteBalanceFieldOf(int field) {
  switch (field) {
    case DFacHotKey::kRDRV: return DFactoryWB::kRedGain;
    case DFacHotKey::kGDRV: return DFactoryWB::kGreenGain;
    case DFacHotKey::kBDRV: return DFactoryWB::kBlueGain;
    case DFacHotKey::kRCUT: return DFactoryWB::kRedOffset1;
    case DFacHotKey::kGCUT: return DFactoryWB::kGreenOffset1;
    case DFacHotKey::kBCUT: return DFactoryWB::kBlueOffset1;
    default: return -1;
  }
}

int ReadByteFlag(int (*get)(uint8_t*)) {
  uint8_t on = 0;
  get(&on);
  return on != 0 ? 1 : 0;
}

// The sound and setup data sets, reached as the data sets on their slots (the same objects as
// pMPAudio and pSetup); null without a UI or without the slot.
peloxx::IDataSet* DataSetOn(const char* slotName) {
  peloxx::IDataSlot* slot = _OSD ? _OSD->GetDataSlot(slotName) : nullptr;
  return slot ? slot->GetDataSet() : nullptr;
}
peloxx::IDataSet* Sound() { return DataSetOn("DataAudio"); }
peloxx::IDataSet* Setup() { return DataSetOn("DataSetup"); }

int ReadField(peloxx::IDataSet* set, int field) { return set ? set->GetInteger(0, field) : 0; }
void WriteField(peloxx::IDataSet* set, int field, int value) {
  if (set) set->SetInteger(0, field, value);
}

}  // namespace

DAppFacHotKey::DAppFacHotKey(peloxx::IDataSlot* slot) : Listening(1, slot) {}

int DAppFacHotKey::GetInteger(int /*item*/, int field) {
  const int whiteBalance = WhiteBalanceFieldOf(field);
  if (whiteBalance >= 0) return pFacWB ? pFacWB->GetInteger(0, whiteBalance) : 0;
  switch (field) {
    case khkoptav:
      return option_;
    case khkoptbal: {
      peloxx::IDataSet* sound = Sound();
      if (!sound) return 0;
      const int balance = sound->GetInteger(0, DAudio::kBalance);
      return balance == 0 ? 1 : balance == 50 ? 2 : 0;
    }
    case khkgreenM:
      return ReadByteFlag(APP_FAC_GetFacMMode);
    case khkredM:
      return ReadByteFlag(APP_FAC_GetAgingMode);
    case khkAUTO:
      return ReadField(Setup(), DSetup::kPowerConsumption);
    case khkS2:
      return ageingColour_;
    case kIsFalsePowerOff:
      return APP_SYS_IsSystemInFalsePowerOffMode();
    default:
      return 0;
  }
}

void DAppFacHotKey::SetInteger(int /*item*/, int field, int value) {
  const int whiteBalance = WhiteBalanceFieldOf(field);
  if (whiteBalance >= 0) {
    if (pFacWB) pFacWB->SetInteger(0, whiteBalance, value);
    return;
  }
  switch (field) {
    case khkoptav:
      option_ = value;
      return;
    case khkoptbal:
      WriteField(Sound(), DAudio::kBalance, value == 0 ? -50 : value == 1 ? 0 : 50);
      if (peloxx::IDataSlot* slot = GetSlot()) slot->Update();
      return;
    case khkgreenM:
      APP_FAC_SetFacMMode(static_cast<uint8_t>(value & 0xff));
      return;
    case khkredM:
      APP_FAC_SetAgingMode(static_cast<uint8_t>(value & 0xff));
      return;
    case khkAUTO:
      WriteField(Setup(), DSetup::kPowerConsumption, value);
      return;
    case khkS2:
      APP_FAC_ShowAgingColor(value);
      ageingColour_ = value;
      return;
    default:
      return;
  }
}

void DAppFacHotKey::ResetToUserDefaults(int* result) {
  APP_SYS_RestoreUserSetting();
  APP_CFG_Reset();
  WriteField(Sound(), DAudio::kLSVolume, 30);
  WriteField(data_Wizard, DFactory::kFacOption_Fac, 1);
  // Through the page's own field, which switches the factory mode off.
  if (pMPFacHotKey) pMPFacHotKey->SetInteger(0, khkgreenM, 0);
  WriteField(Setup(), DSetup::kMenuLanguage, 0);
  // The volume flag of the last session goes; the file system is flushed before the wait.
  unlink(plat::Path("/etc/backup/VolumeFlag.txt").c_str());
  sync();
  Corv_Util_Delay(kResetSettleMs);
  if (result) *result = 1;
  // Writes every changed settings record of the display layer.
  VDLRoutine_t* vdl = pVDL;
  if (vdl && vdl->Misc && vdl->Misc->Power) vdl->Misc->Power(1);
}

int DAppFacHotKey::OnEvent(unsigned int event, int* result) {
  switch (event) {
    case 0xF1000004u:
      ResetToUserDefaults(result);
      return 1;
    case 0xF1000006u:
      return 1;
    case 0xF1000002u:
      if (result) *result = APP_Win_IsCS1TV() ? 1 : 0;
      return 1;
    default:
      return 0;
  }
}
