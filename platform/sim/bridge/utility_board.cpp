// The Utility library's chip identity and register map, answered by the simulated board.
//
// These are the Utility services that platform/utility will provide by calling the board
// (sim/board.h). Until it does, programs and tests that run the demux path on the board link this
// object library (tvsim_utility_board); its definitions take precedence over plain-memory ones in
// libUtility, so it stays correct once both exist. Remove it when Utility calls the board itself.
#include "Utility.h"
#include "sim/board.h"

extern "C" {

uintptr_t REG1b00BASE = 0;
uintptr_t REG1502BASE = 0;

int CorVeltraRegMap(void) {
  REG1b00BASE = sim::MapRegisterWindow(sim::kReg1b00Phys, sim::kRegWindowSize);
  REG1502BASE = sim::MapRegisterWindow(sim::kReg1502Phys, sim::kRegWindowSize);
  return REG1b00BASE && REG1502BASE ? 0 : -1;
}

int Corv_Util_ChipID_Detect(void) { return sim::BoardChipCode(); }

const char* Corv_Util_ChipID_GetName(int id) {
  switch (id) {
    case 0x400: return "CORV_VELTRAPRO_BEXA_REVA";
    case 0x401: return "CORV_VELTRAPRO_BEXA_REVB";
    case 0x500: return "CORV_VELTRAPRO_TARQ_REVA";
    case 0x501: return "CORV_VELTRAPRO_TARQ_REVB";
    default: return "CORV_VELTRAPRO_UNKNOW";
  }
}

int Corv_Util_ChipID_IsMureSerial(int id) { return id == 0x50; }
int Corv_Util_ChipID_IsNexoSerial(int id) { return id >= 0x320 && id <= 0x323; }
int Corv_Util_ChipID_IsRusk2Serial(int id) { return id >= 0x300 && id <= 0x303; }
int Corv_Util_ChipID_IsTarqSerial(int id) { return id >= 0x500 && id <= 0x502; }
int Corv_Util_ChipID_IsUlboSerial(int id) { return id == 0x550 || id == 0x552; }
int Corv_Util_ChipID_IsUlbeSerial(int id) { return id == 0x610 || id == 0x612; }
int Corv_Util_ChipID_IsUlbaSerial(int id) { return id >= 0x710 && id <= 0x712; }
int Corv_Util_ChipID_IsBexaSerial(int id) { return id >= 0x400 && id <= 0x403; }
int Corv_Util_ChipCap_Check(int) { return 0; }

}  // extern "C"
